#pragma once

#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/ClientLogMode.h"
#include "clientruntime/HTTPClient.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/HttpInterceptorProvider.h"
#include "clientruntime/IdempotencyTokenGenerator.h"
#include "clientruntime/InterceptorProvider.h"
#include "clientruntime/RetryStrategyOptions.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/TelemetryProvider.h"

#include "platform/async/Task.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clientruntime {

// What every client configuration is: an object that plug-ins change in place through the interfaces below, which
// they find with dynamic_cast. A configuration type also has the asynchronous default constructor
// `static Task<std::shared_ptr<Config>> makeDefault()`, which may fail (ConfigurationType).
class ClientConfiguration {
public:
    virtual ~ClientConfiguration() = default;
};

template <typename Config>
concept ConfigurationType = std::derived_from<Config, ClientConfiguration> && requires {
    { Config::makeDefault() } -> std::same_as<platform::async::Task<std::shared_ptr<Config>>>;
};

// The general settings of a client.
class DefaultClientConfiguration : public virtual ClientConfiguration {
public:
    [[nodiscard]] virtual RetryStrategyOptions retryStrategyOptions() const = 0;
    virtual void setRetryStrategyOptions(RetryStrategyOptions value) = 0;
    [[nodiscard]] virtual ClientLogMode clientLogMode() const = 0;
    virtual void setClientLogMode(ClientLogMode value) = 0;
    // An endpoint URL that replaces endpoint resolution.
    [[nodiscard]] virtual std::optional<std::string> endpoint() const = 0;
    virtual void setEndpoint(std::optional<std::string> value) = 0;
    [[nodiscard]] virtual std::shared_ptr<IdempotencyTokenGenerator> idempotencyTokenGenerator() const = 0;
    virtual void setIdempotencyTokenGenerator(std::shared_ptr<IdempotencyTokenGenerator> value) = 0;
    [[nodiscard]] virtual std::shared_ptr<TelemetryProvider> telemetryProvider() const = 0;
    virtual void setTelemetryProvider(std::shared_ptr<TelemetryProvider> value) = 0;
    // Appends to interceptorProviders, which every execution asks in order.
    virtual void addInterceptorProvider(std::shared_ptr<InterceptorProvider> provider) = 0;
};

// The HTTP settings of a client.
class DefaultHttpClientConfiguration : public virtual ClientConfiguration {
public:
    [[nodiscard]] virtual std::shared_ptr<HTTPClient> httpClientEngine() const = 0;
    virtual void setHttpClientEngine(std::shared_ptr<HTTPClient> value) = 0;
    [[nodiscard]] virtual std::shared_ptr<HttpClientConfiguration> httpClientConfiguration() const = 0;
    virtual void setHttpClientConfiguration(std::shared_ptr<HttpClientConfiguration> value) = 0;
    [[nodiscard]] virtual std::optional<std::vector<std::shared_ptr<AuthScheme>>> authSchemes() const = 0;
    virtual void setAuthSchemes(std::optional<std::vector<std::shared_ptr<AuthScheme>>> value) = 0;
    [[nodiscard]] virtual std::shared_ptr<AuthSchemeResolver> authSchemeResolver() const = 0;
    virtual void setAuthSchemeResolver(std::shared_ptr<AuthSchemeResolver> value) = 0;
    [[nodiscard]] virtual std::shared_ptr<BearerTokenIdentityResolver> bearerTokenIdentityResolver() const = 0;
    virtual void setBearerTokenIdentityResolver(std::shared_ptr<BearerTokenIdentityResolver> value) = 0;
    // Appends to httpInterceptorProviders, asked after the general ones.
    virtual void addInterceptorProvider(std::shared_ptr<HttpInterceptorProvider> provider) = 0;
};

// Changes a configuration in place before its client is made; a failure is thrown. Plug-ins may be shared between
// builders and threads.
class Plugin {
public:
    virtual ~Plugin() = default;

    [[nodiscard]] virtual platform::async::Task<void>
    configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) = 0;
};

// A service client class: made from its configuration type.
template <typename ClientType>
concept Client = ConfigurationType<typename ClientType::Config> &&
    std::constructible_from<ClientType, std::shared_ptr<typename ClientType::Config>>;

} // namespace clientruntime
