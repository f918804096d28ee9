#pragma once

#include "sdkruntime/TazuDefaultClientConfiguration.h"
#include "sdkruntime/TazuRegionClientConfiguration.h"
#include "sdkruntime/TazuRetryMode.h"

#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/ClientConfiguration.h"
#include "clientruntime/ClientLogMode.h"
#include "clientruntime/HTTPClient.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/HttpInterceptorProvider.h"
#include "clientruntime/IdempotencyTokenGenerator.h"
#include "clientruntime/InterceptorProvider.h"
#include "clientruntime/LogAgent.h"
#include "clientruntime/RetryStrategyOptions.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/TazuChecksumCalculationMode.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"
#include "clientruntime/TelemetryProvider.h"

#include "platform/async/Task.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::runners {

// Everything a generated client's configuration holds: one object, shared by the client and every operation, which
// read its fields when they run (the engine and HTTP settings only when the client is made). The initialisers fill
// what the caller leaves absent from the runtime's default providers (explicit value, environment, shared profile,
// built-in default); the first provider that throws ends the construction with its error and no configuration
// exists. No lock: set it up before sharing the client.
//
// |Derived| is the client's own configuration class (the factories make it, from its `Values` constructor);
// |Traits| names what differs between clients:
//   using EndpointResolver = ...;           // the client's endpoint resolver interface
//   using DefaultEndpointResolver = ...;    // made when none is given
//   using DefaultAuthSchemeResolver = ...;  // made when none is given
//   static constexpr std::string_view clientName = "...";  // the logger's name and the partition id's prefix
// The members other than the accessors are defined in ServiceClientConfigurationImpl.h: each client instantiates
// them once in its own library behind an `extern template` in its header.
template <typename Derived, typename Traits>
class ServiceClientConfiguration : public sdkruntime::TazuDefaultClientConfiguration,
                                   public sdkruntime::TazuRegionClientConfiguration,
                                   public clientruntime::DefaultClientConfiguration,
                                   public clientruntime::DefaultHttpClientConfiguration {
public:
    using EndpointResolver = typename Traits::EndpointResolver;

    // The initialisers' arguments, each absent by default (designated initialisers name the ones given). A present
    // value is stored unchanged: an empty authSchemes list stays empty.
    struct Settings {
        std::optional<bool> useFIPS{};
        std::optional<bool> useDualStack{};
        std::optional<std::string> appID{};
        std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver{};
        std::optional<sdkruntime::TazuRetryMode> tazuRetryMode{};
        std::optional<std::int64_t> maxAttempts{};
        std::optional<clientruntime::TazuChecksumCalculationMode> requestChecksumCalculation{};
        std::optional<clientruntime::TazuChecksumCalculationMode> responseChecksumValidation{};
        // Skips the endpoint URLs of "TAZU_ENDPOINT_URL", its service form and the profile's endpoint settings.
        std::optional<bool> ignoreConfiguredEndpointURLs{};
        std::optional<std::string> region{};
        std::optional<std::string> signingRegion{};
        std::shared_ptr<EndpointResolver> endpointResolver{};
        std::shared_ptr<clientruntime::TelemetryProvider> telemetryProvider{};
        std::optional<clientruntime::RetryStrategyOptions> retryStrategyOptions{};
        std::optional<clientruntime::ClientLogMode> clientLogMode{};
        // Replaces endpoint resolution by the rule set (no FIPS or dual stack with it).
        std::optional<std::string> endpoint{};
        std::shared_ptr<clientruntime::IdempotencyTokenGenerator> idempotencyTokenGenerator{};
        std::shared_ptr<clientruntime::HTTPClient> httpClientEngine{};
        std::shared_ptr<clientruntime::HttpClientConfiguration> httpClientConfiguration{};
        std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> authSchemes{};
        std::shared_ptr<clientruntime::AuthSchemeResolver> authSchemeResolver{};
        std::shared_ptr<clientruntime::BearerTokenIdentityResolver> bearerTokenIdentityResolver{};
        std::optional<std::vector<std::shared_ptr<clientruntime::InterceptorProvider>>> interceptorProviders{};
        std::optional<std::vector<std::shared_ptr<clientruntime::HttpInterceptorProvider>>> httpInterceptorProviders{};
        // Not stored: a PEM file of certificate authorities that the default engine trusts. When it is set and no
        // engine is given, the engine is the common-runtime one, whose TLS options name this file (its anchors take
        // the place of the system's); the HTTP settings (given or default) carry those options.
        std::optional<std::filesystem::path> trustedCAFile{};
    };

    // What the designated initialiser stores, every default already resolved.
    struct Values {
        std::optional<bool> useFIPS;
        std::optional<bool> useDualStack;
        std::optional<std::string> appID;
        std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver;
        sdkruntime::TazuRetryMode tazuRetryMode = sdkruntime::TazuRetryMode::legacy;
        std::optional<std::int64_t> maxAttempts;
        clientruntime::TazuChecksumCalculationMode requestChecksumCalculation =
            clientruntime::TazuChecksumCalculationMode::whenSupported;
        clientruntime::TazuChecksumCalculationMode responseChecksumValidation =
            clientruntime::TazuChecksumCalculationMode::whenSupported;
        std::optional<bool> ignoreConfiguredEndpointURLs;
        std::optional<std::string> region;
        std::optional<std::string> signingRegion;
        std::shared_ptr<EndpointResolver> endpointResolver;
        std::shared_ptr<clientruntime::TelemetryProvider> telemetryProvider;
        clientruntime::RetryStrategyOptions retryStrategyOptions;
        clientruntime::ClientLogMode clientLogMode = clientruntime::ClientLogMode::none;
        std::optional<std::string> endpoint;
        std::shared_ptr<clientruntime::IdempotencyTokenGenerator> idempotencyTokenGenerator;
        std::shared_ptr<clientruntime::HTTPClient> httpClientEngine;
        std::shared_ptr<clientruntime::HttpClientConfiguration> httpClientConfiguration;
        std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> authSchemes;
        std::shared_ptr<clientruntime::AuthSchemeResolver> authSchemeResolver;
        std::shared_ptr<clientruntime::BearerTokenIdentityResolver> bearerTokenIdentityResolver;
        std::vector<std::shared_ptr<clientruntime::InterceptorProvider>> interceptorProviders;
        std::vector<std::shared_ptr<clientruntime::HttpInterceptorProvider>> httpInterceptorProviders;
    };

    // The synchronous initialiser: region and signing region stored as given (absent stays absent).
    [[nodiscard]] static std::shared_ptr<Derived> make(Settings settings);
    // The asynchronous one: the region from the region provider (the given one, else "TAZU_REGION", the profile's
    // "region", instance metadata); the signing region as given, else the same provider's answer.
    [[nodiscard]] static platform::async::Task<std::shared_ptr<Derived>> makeAsync(Settings settings);
    // makeAsync with nothing given.
    [[nodiscard]] static platform::async::Task<std::shared_ptr<Derived>> makeDefault();
    // Region and signing region both |region|, everything else the defaults; nothing awaited.
    [[nodiscard]] static std::shared_ptr<Derived> forRegion(std::string region);

    // The client's name and " - ", followed by the region, or by nothing without one.
    [[nodiscard]] std::optional<std::string> partitionID() const;

    std::optional<bool> useFIPS() const override { return v_.useFIPS; }
    void setUseFIPS(std::optional<bool> value) override { v_.useFIPS = value; }
    std::optional<bool> useDualStack() const override { return v_.useDualStack; }
    void setUseDualStack(std::optional<bool> value) override { v_.useDualStack = value; }
    std::optional<std::string> appID() const override { return v_.appID; }
    void setAppID(std::optional<std::string> value) override { v_.appID = std::move(value); }
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver() const override {
        return v_.tazuCredentialIdentityResolver;
    }
    void
    setTazuCredentialIdentityResolver(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> value) override {
        v_.tazuCredentialIdentityResolver = std::move(value);
    }
    sdkruntime::TazuRetryMode tazuRetryMode() const override { return v_.tazuRetryMode; }
    void setTazuRetryMode(sdkruntime::TazuRetryMode value) override { v_.tazuRetryMode = value; }
    std::optional<std::int64_t> maxAttempts() const override { return v_.maxAttempts; }
    void setMaxAttempts(std::optional<std::int64_t> value) override { v_.maxAttempts = value; }
    clientruntime::TazuChecksumCalculationMode requestChecksumCalculation() const override {
        return v_.requestChecksumCalculation;
    }
    void setRequestChecksumCalculation(clientruntime::TazuChecksumCalculationMode value) override {
        v_.requestChecksumCalculation = value;
    }
    clientruntime::TazuChecksumCalculationMode responseChecksumValidation() const override {
        return v_.responseChecksumValidation;
    }
    void setResponseChecksumValidation(clientruntime::TazuChecksumCalculationMode value) override {
        v_.responseChecksumValidation = value;
    }
    std::optional<bool> ignoreConfiguredEndpointURLs() const override { return v_.ignoreConfiguredEndpointURLs; }
    void setIgnoreConfiguredEndpointURLs(std::optional<bool> value) override {
        v_.ignoreConfiguredEndpointURLs = value;
    }
    std::optional<std::string> region() const override { return v_.region; }
    void setRegion(std::optional<std::string> value) override { v_.region = std::move(value); }
    std::optional<std::string> signingRegion() const override { return v_.signingRegion; }
    void setSigningRegion(std::optional<std::string> value) override { v_.signingRegion = std::move(value); }
    [[nodiscard]] std::shared_ptr<EndpointResolver> endpointResolver() const { return v_.endpointResolver; }
    void setEndpointResolver(std::shared_ptr<EndpointResolver> value) { v_.endpointResolver = std::move(value); }
    std::shared_ptr<clientruntime::TelemetryProvider> telemetryProvider() const override {
        return v_.telemetryProvider;
    }
    void setTelemetryProvider(std::shared_ptr<clientruntime::TelemetryProvider> value) override {
        v_.telemetryProvider = std::move(value);
    }
    clientruntime::RetryStrategyOptions retryStrategyOptions() const override { return v_.retryStrategyOptions; }
    void setRetryStrategyOptions(clientruntime::RetryStrategyOptions value) override {
        v_.retryStrategyOptions = std::move(value);
    }
    clientruntime::ClientLogMode clientLogMode() const override { return v_.clientLogMode; }
    void setClientLogMode(clientruntime::ClientLogMode value) override { v_.clientLogMode = value; }
    std::optional<std::string> endpoint() const override { return v_.endpoint; }
    void setEndpoint(std::optional<std::string> value) override { v_.endpoint = std::move(value); }
    std::shared_ptr<clientruntime::IdempotencyTokenGenerator> idempotencyTokenGenerator() const override {
        return v_.idempotencyTokenGenerator;
    }
    void setIdempotencyTokenGenerator(std::shared_ptr<clientruntime::IdempotencyTokenGenerator> value) override {
        v_.idempotencyTokenGenerator = std::move(value);
    }
    std::shared_ptr<clientruntime::HTTPClient> httpClientEngine() const override { return v_.httpClientEngine; }
    void setHttpClientEngine(std::shared_ptr<clientruntime::HTTPClient> value) override {
        v_.httpClientEngine = std::move(value);
    }
    std::shared_ptr<clientruntime::HttpClientConfiguration> httpClientConfiguration() const override {
        return v_.httpClientConfiguration;
    }
    void setHttpClientConfiguration(std::shared_ptr<clientruntime::HttpClientConfiguration> value) override {
        v_.httpClientConfiguration = std::move(value);
    }
    std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> authSchemes() const override {
        return v_.authSchemes;
    }
    void setAuthSchemes(std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> value) override {
        v_.authSchemes = std::move(value);
    }
    std::shared_ptr<clientruntime::AuthSchemeResolver> authSchemeResolver() const override {
        return v_.authSchemeResolver;
    }
    void setAuthSchemeResolver(std::shared_ptr<clientruntime::AuthSchemeResolver> value) override {
        v_.authSchemeResolver = std::move(value);
    }
    std::shared_ptr<clientruntime::BearerTokenIdentityResolver> bearerTokenIdentityResolver() const override {
        return v_.bearerTokenIdentityResolver;
    }
    void setBearerTokenIdentityResolver(std::shared_ptr<clientruntime::BearerTokenIdentityResolver> value) override {
        v_.bearerTokenIdentityResolver = std::move(value);
    }
    [[nodiscard]] const std::vector<std::shared_ptr<clientruntime::InterceptorProvider>> &interceptorProviders() const {
        return v_.interceptorProviders;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<clientruntime::HttpInterceptorProvider>> &
    httpInterceptorProviders() const {
        return v_.httpInterceptorProviders;
    }
    // Appended at the end, in the order of adding; the same provider added twice is listed twice.
    void addInterceptorProvider(std::shared_ptr<clientruntime::InterceptorProvider> provider) override {
        v_.interceptorProviders.push_back(std::move(provider));
    }
    void addInterceptorProvider(std::shared_ptr<clientruntime::HttpInterceptorProvider> provider) override {
        v_.httpInterceptorProviders.push_back(std::move(provider));
    }
    [[nodiscard]] const std::shared_ptr<clientruntime::LogAgent> &logger() const { return logger_; }

protected:
    // The designated initialiser: stores |values| as they are; the logger is the telemetry provider's, named after
    // the client. Never throws.
    explicit ServiceClientConfiguration(Values values);

private:
    Values v_;
    std::shared_ptr<clientruntime::LogAgent> logger_;
};

} // namespace clients::runners
