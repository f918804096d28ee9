/*
 * Applies groups of settings to a client's configuration, one group per plugin. Each
 * configureClient asks by dynamic_cast whether the configuration is a type that has the setters it
 * needs; any other type, or a null pointer, is left alone without an error. The work is done
 * without suspending, although each method returns a Task.
 */
#include "clientruntime/Plugins.h"

#include "clientruntime/ClientConfigDefaultsProvider.h"

#include "platform/logging/LoggingSystem.h"

#include <utility>

namespace clientruntime {

platform::async::Task<void>
AuthSchemePlugin::configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) {
    if (auto *http = dynamic_cast<DefaultHttpClientConfiguration *>(clientConfiguration.get())) {
        // A part that was not given leaves the configuration's present value in place.
        if (authSchemes) {
            http->setAuthSchemes(authSchemes);
        }
        if (authSchemeResolver) {
            http->setAuthSchemeResolver(authSchemeResolver);
        }
    }
    // This makes the function a coroutine; without it no Task would be returned.
    co_return;
}

platform::async::Task<void>
DefaultClientPlugin::configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) {
    // The two casts are independent: a configuration may match one type, both or neither, and gets
    // the settings that fit.
    if (auto *general = dynamic_cast<DefaultClientConfiguration *>(clientConfiguration.get())) {
        general->setRetryStrategyOptions(DefaultSDKRuntimeConfiguration::defaultRetryStrategyOptions());
    }
    if (auto *http = dynamic_cast<DefaultHttpClientConfiguration *>(clientConfiguration.get())) {
        // The same object is stored and used to make the engine, so the two agree on their
        // settings.
        std::shared_ptr<HttpClientConfiguration> configuration =
            ClientConfigDefaultsProvider::httpClientConfiguration();
        http->setHttpClientConfiguration(configuration);
        http->setHttpClientEngine(ClientConfigDefaultsProvider::httpClientEngine(configuration));
    }
    co_return;
}

// The configuration is passed twice and deliberately not moved, as the order in which arguments
// are evaluated is unspecified and the engine might otherwise be made from an emptied pointer.
DefaultHttpClientPlugin::DefaultHttpClientPlugin(std::shared_ptr<HttpClientConfiguration> httpClientConfiguration)
    : DefaultHttpClientPlugin(
          ClientConfigDefaultsProvider::httpClientEngine(httpClientConfiguration), httpClientConfiguration) {}

platform::async::Task<void>
DefaultHttpClientPlugin::configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) {
    // The engine was settled when the plugin was built, so each client configured by this plugin
    // is handed the same one.
    if (auto *http = dynamic_cast<DefaultHttpClientConfiguration *>(clientConfiguration.get())) {
        http->setHttpClientConfiguration(httpClientConfiguration);
        http->setHttpClientEngine(httpClient);
    }
    co_return;
}

platform::async::Task<void> RetryPlugin::configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) {
    if (auto *general = dynamic_cast<DefaultClientConfiguration *>(clientConfiguration.get())) {
        general->setRetryStrategyOptions(retryStrategyOptions);
    }
    co_return;
}

namespace {

// Checks a part while the plugin is being built, so that a null one is reported by name there and
// not at its first use.
template <typename Part> std::shared_ptr<Part> required(std::shared_ptr<Part> part, const char *name) {
    if (!part) {
        platform::logging::fatalError(std::string("TelemetryPlugin needs a ") + name);
    }
    return part;
}

} // namespace

TelemetryPlugin::TelemetryPlugin(
    std::shared_ptr<TelemetryContextManager> contextManager,
    std::shared_ptr<LoggerProvider> loggerProvider,
    std::shared_ptr<MeterProvider> meterProvider,
    std::shared_ptr<TracerProvider> tracerProvider)
    : telemetryProvider(std::make_shared<BasicTelemetryProvider>(
          required(std::move(contextManager), "contextManager"),
          required(std::move(loggerProvider), "loggerProvider"),
          required(std::move(meterProvider), "meterProvider"),
          required(std::move(tracerProvider), "tracerProvider"))) {}

// Hands over the provider assembled in the constructor, so its four parts are set together.
platform::async::Task<void> TelemetryPlugin::configureClient(std::shared_ptr<ClientConfiguration> clientConfiguration) {
    if (auto *general = dynamic_cast<DefaultClientConfiguration *>(clientConfiguration.get())) {
        general->setTelemetryProvider(telemetryProvider);
    }
    co_return;
}

} // namespace clientruntime
