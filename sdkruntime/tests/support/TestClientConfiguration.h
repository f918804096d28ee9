#pragma once

// A client configuration of the tests' own with both the general and the SDK settings, plain fields behind them.
#include "sdkruntime/TazuDefaultClientConfiguration.h"

#include "clientruntime/ClientConfiguration.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/ExponentialBackoffStrategy.h"

namespace sdkruntime::testsupport {

struct TestClientConfiguration : clientruntime::DefaultClientConfiguration, TazuDefaultClientConfiguration {
    clientruntime::RetryStrategyOptions retry = clientruntime::RetryStrategyOptions(
        std::make_shared<clientruntime::ExponentialBackoffStrategy>(),
        3,
        500,
        500,
        clientruntime::RetryStrategyOptions::RateLimitingMode::standard);
    clientruntime::ClientLogMode logMode = clientruntime::ClientLogMode::none;
    std::optional<std::string> endpointURL;
    std::shared_ptr<clientruntime::IdempotencyTokenGenerator> generator;
    std::shared_ptr<clientruntime::TelemetryProvider> telemetry = clientruntime::DefaultTelemetry::provider();
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> resolver;
    std::optional<bool> fips;
    std::optional<bool> dualStack;
    std::optional<std::string> app;
    TazuRetryMode retryMode = TazuRetryMode::standard;
    std::optional<std::int64_t> attempts;
    clientruntime::TazuChecksumCalculationMode requestChecksum =
        clientruntime::TazuChecksumCalculationMode::whenSupported;
    clientruntime::TazuChecksumCalculationMode responseChecksum =
        clientruntime::TazuChecksumCalculationMode::whenSupported;
    std::optional<bool> ignoreConfigured;

    clientruntime::RetryStrategyOptions retryStrategyOptions() const override { return retry; }
    void setRetryStrategyOptions(clientruntime::RetryStrategyOptions value) override { retry = std::move(value); }
    clientruntime::ClientLogMode clientLogMode() const override { return logMode; }
    void setClientLogMode(clientruntime::ClientLogMode value) override { logMode = value; }
    std::optional<std::string> endpoint() const override { return endpointURL; }
    void setEndpoint(std::optional<std::string> value) override { endpointURL = std::move(value); }
    std::shared_ptr<clientruntime::IdempotencyTokenGenerator> idempotencyTokenGenerator() const override {
        return generator;
    }
    void setIdempotencyTokenGenerator(std::shared_ptr<clientruntime::IdempotencyTokenGenerator> value) override {
        generator = std::move(value);
    }
    std::shared_ptr<clientruntime::TelemetryProvider> telemetryProvider() const override { return telemetry; }
    void setTelemetryProvider(std::shared_ptr<clientruntime::TelemetryProvider> value) override {
        telemetry = std::move(value);
    }
    void addInterceptorProvider(std::shared_ptr<clientruntime::InterceptorProvider>) override {}

    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver() const override {
        return resolver;
    }
    void
    setTazuCredentialIdentityResolver(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> value) override {
        resolver = std::move(value);
    }
    std::optional<bool> useFIPS() const override { return fips; }
    void setUseFIPS(std::optional<bool> value) override { fips = value; }
    std::optional<bool> useDualStack() const override { return dualStack; }
    void setUseDualStack(std::optional<bool> value) override { dualStack = value; }
    std::optional<std::string> appID() const override { return app; }
    void setAppID(std::optional<std::string> value) override { app = std::move(value); }
    TazuRetryMode tazuRetryMode() const override { return retryMode; }
    void setTazuRetryMode(TazuRetryMode value) override { retryMode = value; }
    std::optional<std::int64_t> maxAttempts() const override { return attempts; }
    void setMaxAttempts(std::optional<std::int64_t> value) override { attempts = value; }
    clientruntime::TazuChecksumCalculationMode requestChecksumCalculation() const override { return requestChecksum; }
    void setRequestChecksumCalculation(clientruntime::TazuChecksumCalculationMode value) override {
        requestChecksum = value;
    }
    clientruntime::TazuChecksumCalculationMode responseChecksumValidation() const override { return responseChecksum; }
    void setResponseChecksumValidation(clientruntime::TazuChecksumCalculationMode value) override {
        responseChecksum = value;
    }
    std::optional<bool> ignoreConfiguredEndpointURLs() const override { return ignoreConfigured; }
    void setIgnoreConfiguredEndpointURLs(std::optional<bool> value) override { ignoreConfigured = value; }
};

} // namespace sdkruntime::testsupport
