#pragma once

#include "clientruntime/ClientConfiguration.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <vector>

// The runtime's plug-ins. Each writes through the configuration interfaces it finds the configuration implementing
// and leaves a configuration that implements none of them as it was; none reads the configuration or fails.
namespace clientruntime {

// Sets the schemes and the resolver, each only when given.
class AuthSchemePlugin final : public Plugin {
public:
    AuthSchemePlugin(
        std::shared_ptr<AuthSchemeResolver> authSchemeResolver,
        std::optional<std::vector<std::shared_ptr<AuthScheme>>> authSchemes)
        : authSchemes(std::move(authSchemes)), authSchemeResolver(std::move(authSchemeResolver)) {}

    platform::async::Task<void> configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) override;

    const std::optional<std::vector<std::shared_ptr<AuthScheme>>> authSchemes;
    const std::shared_ptr<AuthSchemeResolver> authSchemeResolver;
};

// The default retry options; a new default HTTP configuration and a URL-session engine over that very object.
class DefaultClientPlugin final : public Plugin {
public:
    platform::async::Task<void> configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) override;
};

// Its HTTP configuration and engine. Made from a configuration alone, it makes its engine once, here, so every
// configuration it is applied to shares that engine.
class DefaultHttpClientPlugin final : public Plugin {
public:
    DefaultHttpClientPlugin(
        std::shared_ptr<HTTPClient> httpClient, std::shared_ptr<HttpClientConfiguration> httpClientConfiguration)
        : httpClientConfiguration(std::move(httpClientConfiguration)), httpClient(std::move(httpClient)) {}
    explicit DefaultHttpClientPlugin(std::shared_ptr<HttpClientConfiguration> httpClientConfiguration);

    platform::async::Task<void> configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) override;

    const std::shared_ptr<HttpClientConfiguration> httpClientConfiguration;
    const std::shared_ptr<HTTPClient> httpClient;
};

class RetryPlugin final : public Plugin {
public:
    explicit RetryPlugin(RetryStrategyOptions retryStrategyOptions)
        : retryStrategyOptions(std::move(retryStrategyOptions)) {}

    platform::async::Task<void> configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) override;

    const RetryStrategyOptions retryStrategyOptions;
};

// A telemetry provider of four given parts.
class BasicTelemetryProvider final : public TelemetryProvider {
public:
    BasicTelemetryProvider(
        std::shared_ptr<TelemetryContextManager> contextManager,
        std::shared_ptr<LoggerProvider> loggerProvider,
        std::shared_ptr<MeterProvider> meterProvider,
        std::shared_ptr<TracerProvider> tracerProvider)
        : contextManager_(std::move(contextManager)), loggerProvider_(std::move(loggerProvider)),
          meterProvider_(std::move(meterProvider)), tracerProvider_(std::move(tracerProvider)) {}

    [[nodiscard]] const std::shared_ptr<TelemetryContextManager> &contextManager() const override {
        return contextManager_;
    }
    [[nodiscard]] const std::shared_ptr<LoggerProvider> &loggerProvider() const override { return loggerProvider_; }
    [[nodiscard]] const std::shared_ptr<MeterProvider> &meterProvider() const override { return meterProvider_; }
    [[nodiscard]] const std::shared_ptr<TracerProvider> &tracerProvider() const override { return tracerProvider_; }

private:
    std::shared_ptr<TelemetryContextManager> contextManager_;
    std::shared_ptr<LoggerProvider> loggerProvider_;
    std::shared_ptr<MeterProvider> meterProvider_;
    std::shared_ptr<TracerProvider> tracerProvider_;
};

// A BasicTelemetryProvider of the four parts, every one required: a null one stops the program.
class TelemetryPlugin final : public Plugin {
public:
    TelemetryPlugin(
        std::shared_ptr<TelemetryContextManager> contextManager,
        std::shared_ptr<LoggerProvider> loggerProvider,
        std::shared_ptr<MeterProvider> meterProvider,
        std::shared_ptr<TracerProvider> tracerProvider);

    platform::async::Task<void> configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) override;

    const std::shared_ptr<TelemetryProvider> telemetryProvider;
};

} // namespace clientruntime
