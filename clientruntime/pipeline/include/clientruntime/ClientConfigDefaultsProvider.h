#pragma once

#include "clientruntime/ClientLogMode.h"
#include "clientruntime/HTTPClient.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/IdempotencyTokenGenerator.h"
#include "clientruntime/RetryStrategyOptions.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/TelemetryProvider.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// The defaults of a client configuration, every one made new on each call.
class ClientConfigDefaultsProvider {
public:
    ClientConfigDefaultsProvider() = delete;

    // A URL-session engine over |configuration|, or over a new default configuration when it is null.
    [[nodiscard]] static std::shared_ptr<HTTPClient>
    httpClientEngine(std::shared_ptr<HttpClientConfiguration> configuration = nullptr);
    // No connect time-out, 60 s socket time-out, https, no default headers, 50 connections, no TLS, no telemetry.
    [[nodiscard]] static std::shared_ptr<HttpClientConfiguration> httpClientConfiguration();
    [[nodiscard]] static std::shared_ptr<IdempotencyTokenGenerator> idempotencyTokenGenerator();
    // The default retry options with maxRetriesBase one less than |maxAttempts| (3 when none).
    [[nodiscard]] static RetryStrategyOptions backoffRetryStrategyOptions(std::optional<std::int64_t> maxAttempts);
    [[nodiscard]] static ClientLogMode clientLogMode() { return ClientLogMode::none; }
};

// Auth options for no operation: a configuration's resolver until the service gives its own.
class DefaultAuthSchemeResolverParameters final : public AuthSchemeResolverParameters {
public:
    explicit DefaultAuthSchemeResolverParameters(std::string operation) : operation_(std::move(operation)) {}
    [[nodiscard]] std::string operation() const override { return operation_; }

private:
    std::string operation_;
};

class DefaultAuthSchemeResolver final : public AuthSchemeResolver {
public:
    // The context's "Operation"; without it ClientError::dataNotFound.
    [[nodiscard]] std::shared_ptr<AuthSchemeResolverParameters> constructParameters(const Context &context) override;
    // Always empty.
    [[nodiscard]] std::vector<AuthOption> resolveAuthScheme(const AuthSchemeResolverParameters &params) override;
};

// One full set of defaults. The two names have no readers; every other field may be read and replaced.
class DefaultSDKRuntimeConfiguration {
public:
    DefaultSDKRuntimeConfiguration(std::string serviceName, std::string clientName);

    // A new default HTTP client configuration.
    [[nodiscard]] static std::shared_ptr<HttpClientConfiguration> defaultHttpClientConfiguration();
    [[nodiscard]] static std::shared_ptr<IdempotencyTokenGenerator> defaultIdempotencyTokenGenerator();
    // ExponentialBackoffStrategy with its defaults, 2 retries, standard, capacities 500 and 500.
    [[nodiscard]] static RetryStrategyOptions defaultRetryStrategyOptions();
    [[nodiscard]] static std::shared_ptr<AuthSchemeResolver> defaultAuthSchemeResolver();
    [[nodiscard]] static ClientLogMode defaultClientLogMode() { return ClientLogMode::none; }
    // A new URL-session engine over |httpClientConfiguration|.
    [[nodiscard]] static std::shared_ptr<HTTPClient>
    makeClient(std::shared_ptr<HttpClientConfiguration> httpClientConfiguration);

    std::shared_ptr<HttpClientConfiguration> httpClientConfiguration;
    std::shared_ptr<HTTPClient> httpClientEngine;
    std::shared_ptr<IdempotencyTokenGenerator> idempotencyTokenGenerator;
    std::shared_ptr<TelemetryProvider> telemetryProvider;
    RetryStrategyOptions retryStrategyOptions;
    ClientLogMode clientLogMode = ClientLogMode::none;
    std::optional<std::string> endpoint;

private:
    std::string serviceName_;
    std::string clientName_;
};

// Anchors this module's resources: nothing uses it, the resources come from platform::foundation::Bundle.
class BundleFinder {};

} // namespace clientruntime
