#include "clients/sync/OstrelSyncClientConfiguration.h"
#include "clients/sync/AuthSchemeResolver.h"

#include "sdkruntime/TazuClientConfigDefaultsProvider.h"

#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/IdempotencyTokenGenerator.h"
#include "clientruntime/TazuSigV4Signer.h"

#include <utility>

namespace clients::sync {

namespace {

using Config = OstrelSyncClientConfiguration;
using sdkruntime::TazuClientConfigDefaultsProvider;

// The SDK settings resolved first, in their order; the region comes between them and the rest.
struct FirstDefaults {
    std::optional<std::string> appID;
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> credentials;
    sdkruntime::TazuRetryMode retryMode;
    clientruntime::TazuChecksumCalculationMode requestChecksums;
    clientruntime::TazuChecksumCalculationMode responseChecksums;
};

FirstDefaults firstDefaults(const Config::Settings &given) {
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

std::shared_ptr<Config> finish(
    Config::Settings given,
    FirstDefaults first,
    std::optional<std::string> region,
    std::optional<std::string> signingRegion) {
    std::shared_ptr<EndpointResolver> endpointResolver =
        given.endpointResolver ? std::move(given.endpointResolver) : std::make_shared<DefaultEndpointResolver>();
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

    Config::Values values{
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
                                                       : std::make_shared<DefaultOstrelSyncAuthSchemeResolver>(),
        .bearerTokenIdentityResolver = given.bearerTokenIdentityResolver
                                           ? std::move(given.bearerTokenIdentityResolver)
                                           : std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(
                                                 clientruntime::BearerTokenIdentity("")),
        .interceptorProviders =
            given.interceptorProviders.value_or(std::vector<std::shared_ptr<clientruntime::InterceptorProvider>>()),
        .httpInterceptorProviders = given.httpInterceptorProviders.value_or(
            std::vector<std::shared_ptr<clientruntime::HttpInterceptorProvider>>()),
    };
    return std::make_shared<Config>(std::move(values));
}

} // namespace

OstrelSyncClientConfiguration::OstrelSyncClientConfiguration(Values values)
    : v_(std::move(values)), logger_(v_.telemetryProvider->loggerProvider()->getLogger("OstrelSyncClient")) {}

std::shared_ptr<Config> OstrelSyncClientConfiguration::make(Settings settings) {
    FirstDefaults first = firstDefaults(settings);
    std::optional<std::string> region = settings.region;
    std::optional<std::string> signingRegion = settings.signingRegion;
    return finish(std::move(settings), std::move(first), std::move(region), std::move(signingRegion));
}

platform::async::Task<std::shared_ptr<Config>> OstrelSyncClientConfiguration::makeAsync(Settings settings) {
    FirstDefaults first = firstDefaults(settings);
    platform::async::Task<std::optional<std::string>> regionLookup =
        TazuClientConfigDefaultsProvider::region(settings.region);
    std::optional<std::string> region = co_await regionLookup;
    // A signing region given by the caller is kept; otherwise the provider is asked again.
    std::optional<std::string> signingRegion = settings.signingRegion;
    if (!signingRegion) {
        platform::async::Task<std::optional<std::string>> signingLookup =
            TazuClientConfigDefaultsProvider::region(settings.region);
        signingRegion = co_await signingLookup;
    }
    co_return finish(std::move(settings), std::move(first), std::move(region), std::move(signingRegion));
}

platform::async::Task<std::shared_ptr<Config>> OstrelSyncClientConfiguration::makeDefault() {
    return makeAsync(Settings{});
}

std::shared_ptr<Config> OstrelSyncClientConfiguration::forRegion(std::string region) {
    return make(Settings{.region = region, .signingRegion = region});
}

std::optional<std::string> OstrelSyncClientConfiguration::partitionID() const {
    return "OstrelSyncClient - " + v_.region.value_or(std::string());
}

} // namespace clients::sync
