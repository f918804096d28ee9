#pragma once

// The out-of-line members of ServiceClientConfiguration: included by the one source of each client that
// instantiates them.

#include "clients/runners/ServiceClientConfiguration.h"

#include "sdkruntime/TazuClientConfigDefaultsProvider.h"

#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/IdempotencyTokenGenerator.h"
#include "clientruntime/TazuSigV4Signer.h"

#include <utility>

namespace clients::runners {

namespace detail {

using sdkruntime::TazuClientConfigDefaultsProvider;

// The SDK settings resolved first, in their order; the region comes between them and the rest.
struct FirstDefaults {
    std::optional<std::string> appID;
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> credentials;
    sdkruntime::TazuRetryMode retryMode;
    clientruntime::TazuChecksumCalculationMode requestChecksums;
    clientruntime::TazuChecksumCalculationMode responseChecksums;
};

template <typename Settings> FirstDefaults firstDefaults(const Settings &given) {
    FirstDefaults first{
        given.appID ? given.appID : TazuClientConfigDefaultsProvider::appID(std::nullopt),
        given.tazuCredentialIdentityResolver ? given.tazuCredentialIdentityResolver
                                             : TazuClientConfigDefaultsProvider::tazuCredentialIdentityResolver(),
        given.tazuRetryMode ? *given.tazuRetryMode : TazuClientConfigDefaultsProvider::retryMode(std::nullopt),
        clientruntime::TazuChecksumCalculationMode::whenSupported,
        clientruntime::TazuChecksumCalculationMode::whenSupported};
    first.requestChecksums = given.requestChecksumCalculation
                                 ? *given.requestChecksumCalculation
                                 : TazuClientConfigDefaultsProvider::requestChecksumCalculation(std::nullopt);
    first.responseChecksums = given.responseChecksumValidation
                                  ? *given.responseChecksumValidation
                                  : TazuClientConfigDefaultsProvider::responseChecksumValidation(std::nullopt);
    return first;
}

template <typename Derived, typename Traits>
std::shared_ptr<Derived> finishConfiguration(
    typename ServiceClientConfiguration<Derived, Traits>::Settings given,
    FirstDefaults first,
    std::optional<std::string> region,
    std::optional<std::string> signingRegion) {
    std::shared_ptr<typename Traits::EndpointResolver> endpointResolver =
        given.endpointResolver ? std::move(given.endpointResolver)
                               : std::make_shared<typename Traits::DefaultEndpointResolver>();
    std::shared_ptr<clientruntime::TelemetryProvider> telemetry =
        given.telemetryProvider ? std::move(given.telemetryProvider) : clientruntime::DefaultTelemetry::provider();
    // The caller's own retry mode and attempts, not the resolved ones: the provider resolves both itself.
    clientruntime::RetryStrategyOptions retry =
        given.retryStrategyOptions
            ? *given.retryStrategyOptions
            : TazuClientConfigDefaultsProvider::retryStrategyOptions(given.tazuRetryMode, given.maxAttempts);

    std::shared_ptr<clientruntime::HttpClientConfiguration> http = std::move(given.httpClientConfiguration);
    std::shared_ptr<clientruntime::HTTPClient> engine = std::move(given.httpClientEngine);
    if (given.trustedCAFile) {
        if (!http) {
            http = clientruntime::ClientConfigDefaultsProvider::httpClientConfiguration();
        }
        http->setTlsConfiguration(std::make_shared<clientruntime::CRTClientTLSOptions>(
            given.trustedCAFile->parent_path().string(), given.trustedCAFile->string()));
        if (!engine) {
            engine = std::make_shared<clientruntime::CRTClientEngine>(*http);
        }
    }
    if (!engine) {
        engine = clientruntime::ClientConfigDefaultsProvider::httpClientEngine(http);
    }
    if (!http) {
        http = clientruntime::ClientConfigDefaultsProvider::httpClientConfiguration();
    }

    typename ServiceClientConfiguration<Derived, Traits>::Values values{
        .useFIPS = given.useFIPS,
        .useDualStack = given.useDualStack,
        .appID = std::move(first.appID),
        .tazuCredentialIdentityResolver = std::move(first.credentials),
        .tazuRetryMode = first.retryMode,
        .maxAttempts = given.maxAttempts,
        .requestChecksumCalculation = first.requestChecksums,
        .responseChecksumValidation = first.responseChecksums,
        .ignoreConfiguredEndpointURLs = given.ignoreConfiguredEndpointURLs,
        .region = std::move(region),
        .signingRegion = std::move(signingRegion),
        .endpointResolver = std::move(endpointResolver),
        .telemetryProvider = std::move(telemetry),
        .retryStrategyOptions = std::move(retry),
        .clientLogMode = given.clientLogMode.value_or(clientruntime::ClientLogMode::none),
        .endpoint = std::move(given.endpoint),
        .idempotencyTokenGenerator = given.idempotencyTokenGenerator
                                         ? std::move(given.idempotencyTokenGenerator)
                                         : clientruntime::ClientConfigDefaultsProvider::idempotencyTokenGenerator(),
        .httpClientEngine = std::move(engine),
        .httpClientConfiguration = std::move(http),
        .authSchemes = given.authSchemes ? std::move(given.authSchemes)
                                         : std::optional(std::vector<std::shared_ptr<clientruntime::AuthScheme>>{
                                               std::make_shared<clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme>()}),
        .authSchemeResolver = given.authSchemeResolver ? std::move(given.authSchemeResolver)
                                                       : std::make_shared<typename Traits::DefaultAuthSchemeResolver>(),
        .bearerTokenIdentityResolver = given.bearerTokenIdentityResolver
                                           ? std::move(given.bearerTokenIdentityResolver)
                                           : std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(
                                                 clientruntime::BearerTokenIdentity("")),
        .interceptorProviders =
            given.interceptorProviders.value_or(std::vector<std::shared_ptr<clientruntime::InterceptorProvider>>()),
        .httpInterceptorProviders = given.httpInterceptorProviders.value_or(
            std::vector<std::shared_ptr<clientruntime::HttpInterceptorProvider>>()),
    };
    return std::make_shared<Derived>(std::move(values));
}

} // namespace detail

template <typename Derived, typename Traits>
ServiceClientConfiguration<Derived, Traits>::ServiceClientConfiguration(Values values)
    : v_(std::move(values)), logger_(v_.telemetryProvider->loggerProvider()->getLogger(Traits::clientName)) {}

template <typename Derived, typename Traits>
std::shared_ptr<Derived> ServiceClientConfiguration<Derived, Traits>::make(Settings settings) {
    detail::FirstDefaults first = detail::firstDefaults(settings);
    std::optional<std::string> region = settings.region;
    std::optional<std::string> signingRegion = settings.signingRegion;
    return detail::finishConfiguration<Derived, Traits>(
        std::move(settings), std::move(first), std::move(region), std::move(signingRegion));
}

template <typename Derived, typename Traits>
platform::async::Task<std::shared_ptr<Derived>>
ServiceClientConfiguration<Derived, Traits>::makeAsync(Settings settings) {
    detail::FirstDefaults first = detail::firstDefaults(settings);
    platform::async::Task<std::optional<std::string>> regionLookup =
        sdkruntime::TazuClientConfigDefaultsProvider::region(settings.region);
    std::optional<std::string> region = co_await regionLookup;
    // A signing region given by the caller is kept; otherwise the provider is asked again.
    std::optional<std::string> signingRegion = settings.signingRegion;
    if (!signingRegion) {
        platform::async::Task<std::optional<std::string>> signingLookup =
            sdkruntime::TazuClientConfigDefaultsProvider::region(settings.region);
        signingRegion = co_await signingLookup;
    }
    co_return detail::finishConfiguration<Derived, Traits>(
        std::move(settings), std::move(first), std::move(region), std::move(signingRegion));
}

template <typename Derived, typename Traits>
platform::async::Task<std::shared_ptr<Derived>> ServiceClientConfiguration<Derived, Traits>::makeDefault() {
    return makeAsync(Settings{});
}

template <typename Derived, typename Traits>
std::shared_ptr<Derived> ServiceClientConfiguration<Derived, Traits>::forRegion(std::string region) {
    return make(Settings{.region = region, .signingRegion = region});
}

template <typename Derived, typename Traits>
std::optional<std::string> ServiceClientConfiguration<Derived, Traits>::partitionID() const {
    return std::string(Traits::clientName) + " - " + v_.region.value_or(std::string());
}

} // namespace clients::runners
