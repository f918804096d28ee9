#pragma once

// Client configurations for tests: the general settings, the HTTP settings, each on its own or both together
// (greeting::Configuration). Their starting values are not the defaults (11 retries, a 5 s connect time-out, no
// engine), so a test sees what a plug-in wrote.

#include "clientruntime/ClientConfiguration.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/ExponentialBackoffStrategy.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace configtest {

using namespace clientruntime;

inline RetryStrategyOptions options(std::int64_t retries) {
    return RetryStrategyOptions(
        std::make_shared<ExponentialBackoffStrategy>(),
        retries,
        7,
        9,
        RetryStrategyOptions::RateLimitingMode::adaptive);
}

// The configurations the plug-ins meet: both interfaces, either one, or neither.
struct GeneralSettings : DefaultClientConfiguration {
    RetryStrategyOptions retry = options(11);
    ClientLogMode logMode = ClientLogMode::none;
    std::optional<std::string> endpointURL;
    std::shared_ptr<IdempotencyTokenGenerator> generator = std::make_shared<DefaultIdempotencyTokenGenerator>();
    std::shared_ptr<TelemetryProvider> telemetry = DefaultTelemetry::provider();
    std::vector<std::shared_ptr<InterceptorProvider>> interceptorProviders;

    RetryStrategyOptions retryStrategyOptions() const override { return retry; }
    void setRetryStrategyOptions(RetryStrategyOptions value) override { retry = std::move(value); }
    ClientLogMode clientLogMode() const override { return logMode; }
    void setClientLogMode(ClientLogMode value) override { logMode = value; }
    std::optional<std::string> endpoint() const override { return endpointURL; }
    void setEndpoint(std::optional<std::string> value) override { endpointURL = std::move(value); }
    std::shared_ptr<IdempotencyTokenGenerator> idempotencyTokenGenerator() const override { return generator; }
    void setIdempotencyTokenGenerator(std::shared_ptr<IdempotencyTokenGenerator> value) override {
        generator = std::move(value);
    }
    std::shared_ptr<TelemetryProvider> telemetryProvider() const override { return telemetry; }
    void setTelemetryProvider(std::shared_ptr<TelemetryProvider> value) override { telemetry = std::move(value); }
    void addInterceptorProvider(std::shared_ptr<InterceptorProvider> provider) override {
        interceptorProviders.push_back(std::move(provider));
    }
};

struct HttpSettings : DefaultHttpClientConfiguration {
    std::shared_ptr<HttpClientConfiguration> configuration = std::make_shared<HttpClientConfiguration>(5.0);
    std::shared_ptr<HTTPClient> engine;
    std::optional<std::vector<std::shared_ptr<AuthScheme>>> schemes;
    std::shared_ptr<AuthSchemeResolver> resolver;
    std::shared_ptr<BearerTokenIdentityResolver> bearer;
    std::vector<std::shared_ptr<HttpInterceptorProvider>> httpInterceptorProviders;

    std::shared_ptr<HTTPClient> httpClientEngine() const override { return engine; }
    void setHttpClientEngine(std::shared_ptr<HTTPClient> value) override { engine = std::move(value); }
    std::shared_ptr<HttpClientConfiguration> httpClientConfiguration() const override { return configuration; }
    void setHttpClientConfiguration(std::shared_ptr<HttpClientConfiguration> value) override {
        configuration = std::move(value);
    }
    std::optional<std::vector<std::shared_ptr<AuthScheme>>> authSchemes() const override { return schemes; }
    void setAuthSchemes(std::optional<std::vector<std::shared_ptr<AuthScheme>>> value) override {
        schemes = std::move(value);
    }
    std::shared_ptr<AuthSchemeResolver> authSchemeResolver() const override { return resolver; }
    void setAuthSchemeResolver(std::shared_ptr<AuthSchemeResolver> value) override { resolver = std::move(value); }
    std::shared_ptr<BearerTokenIdentityResolver> bearerTokenIdentityResolver() const override { return bearer; }
    void setBearerTokenIdentityResolver(std::shared_ptr<BearerTokenIdentityResolver> value) override {
        bearer = std::move(value);
    }
    void addInterceptorProvider(std::shared_ptr<HttpInterceptorProvider> provider) override {
        httpInterceptorProviders.push_back(std::move(provider));
    }
};

} // namespace configtest
