/*
 * Supplies the defaults a client starts from: an HTTP client with its configuration, an
 * idempotency token generator, retry options and an auth scheme resolver.
 * DefaultSDKRuntimeConfiguration fills its HTTP, token and retry members through helpers that
 * forward to ClientConfigDefaultsProvider, so both paths give the same values. The resolver builds
 * its parameters from the operation name in the context, which must therefore be set first.
 */
#include "clientruntime/ClientConfigDefaultsProvider.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/ExponentialBackoffStrategy.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/URLSessionHTTPClient.h"

#include <utility>

namespace clientruntime {

std::shared_ptr<HTTPClient>
ClientConfigDefaultsProvider::httpClientEngine(std::shared_ptr<HttpClientConfiguration> configuration) {
    // A null configuration is replaced by the default one, so the client gets a configuration
    // either way.
    return std::make_shared<URLSessionHTTPClient>(configuration ? std::move(configuration) : httpClientConfiguration());
}

std::shared_ptr<HttpClientConfiguration> ClientConfigDefaultsProvider::httpClientConfiguration() {
    return std::make_shared<HttpClientConfiguration>(
        std::nullopt, 60.0, URIScheme::https, Headers(), nullptr, nullptr, 50);
}

std::shared_ptr<IdempotencyTokenGenerator> ClientConfigDefaultsProvider::idempotencyTokenGenerator() {
    return std::make_shared<DefaultIdempotencyTokenGenerator>();
}

RetryStrategyOptions
ClientConfigDefaultsProvider::backoffRetryStrategyOptions(std::optional<std::int64_t> maxAttempts) {
    // The caller counts attempts, the first one included, while the options take one less: 3
    // attempts, also the fallback when no value is given, become 2 retries, and 1 attempt becomes
    // 0.
    return RetryStrategyOptions(
        std::make_shared<ExponentialBackoffStrategy>(),
        maxAttempts.value_or(3) - 1,
        500,
        500,
        RetryStrategyOptions::RateLimitingMode::standard);
}

std::shared_ptr<AuthSchemeResolverParameters> DefaultAuthSchemeResolver::constructParameters(const Context &context) {
    std::optional<std::string> operation = getOperation(context);
    // Without an operation name no parameters can be built, so this throws instead of going on
    // with an empty name.
    if (!operation) {
        throw ClientError::dataNotFound(
            "Operation name not configured in middleware context for auth scheme resolver params construction.");
    }
    return std::make_shared<DefaultAuthSchemeResolverParameters>(std::move(*operation));
}

// Offers no auth option, whatever the parameters are.
std::vector<AuthOption> DefaultAuthSchemeResolver::resolveAuthScheme(const AuthSchemeResolverParameters &) {
    return {};
}

// The client is made from the member configuration, so the class has to declare
// httpClientConfiguration before httpClientEngine: members are initialized in declaration order,
// not in the order of this list.
DefaultSDKRuntimeConfiguration::DefaultSDKRuntimeConfiguration(std::string serviceName, std::string clientName)
    : httpClientConfiguration(defaultHttpClientConfiguration()), httpClientEngine(makeClient(httpClientConfiguration)),
      idempotencyTokenGenerator(defaultIdempotencyTokenGenerator()), telemetryProvider(DefaultTelemetry::provider()),
      retryStrategyOptions(defaultRetryStrategyOptions()), serviceName_(std::move(serviceName)),
      clientName_(std::move(clientName)) {}

std::shared_ptr<HttpClientConfiguration> DefaultSDKRuntimeConfiguration::defaultHttpClientConfiguration() {
    return ClientConfigDefaultsProvider::httpClientConfiguration();
}

std::shared_ptr<IdempotencyTokenGenerator> DefaultSDKRuntimeConfiguration::defaultIdempotencyTokenGenerator() {
    return ClientConfigDefaultsProvider::idempotencyTokenGenerator();
}

RetryStrategyOptions DefaultSDKRuntimeConfiguration::defaultRetryStrategyOptions() {
    return ClientConfigDefaultsProvider::backoffRetryStrategyOptions(3);
}

std::shared_ptr<AuthSchemeResolver> DefaultSDKRuntimeConfiguration::defaultAuthSchemeResolver() {
    return std::make_shared<DefaultAuthSchemeResolver>();
}

std::shared_ptr<HTTPClient>
DefaultSDKRuntimeConfiguration::makeClient(std::shared_ptr<HttpClientConfiguration> httpClientConfiguration) {
    return ClientConfigDefaultsProvider::httpClientEngine(std::move(httpClientConfiguration));
}

} // namespace clientruntime
