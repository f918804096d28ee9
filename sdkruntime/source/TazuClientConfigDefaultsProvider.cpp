/*
 * Fills in client settings by combining the caller's optional value with an environment variable,
 * a config file key and, for some settings, a built-in default. Each method loads the shared
 * configuration for itself, and most then pass it through one helper that builds a FieldResolver
 * and reads its value. The credential resolver, region and endpoint lookups hand the loaded
 * configuration to other resolvers instead. No state is kept here between calls.
 */
#include "sdkruntime/TazuClientConfigDefaultsProvider.h"

#include "sdkruntime/DefaultRegionResolver.h"
#include "sdkruntime/FieldResolver.h"
#include "sdkruntime/FileBasedConfiguration.h"
#include "sdkruntime/SettingConverters.h"
#include "sdkruntime/TazuEndpointConfig.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/CredentialResolvers.h"
#include "clientruntime/ExponentialBackoffStrategy.h"

#include <limits>

namespace sdkruntime {

namespace {

using clientruntime::TazuChecksumCalculationMode;

std::shared_ptr<FileBasedConfiguration> loadFiles() {
    return FileBasedConfiguration::make(std::nullopt, std::nullopt);
}

// Callers name T explicitly, which lets a plain function or lambda convert to the std::function
// parameter. The resolver gets no default of its own, so an empty result means nothing was found
// and the caller applies its default with value_or.
template <typename T>
std::optional<T> resolve(
    std::optional<T> given,
    const char *variable,
    const char *key,
    std::shared_ptr<const FileBasedConfiguration> files,
    std::function<std::optional<T>(const std::string &)> converter) {
    return FieldResolver<T>{std::move(given), variable, key, std::move(files), std::nullopt, std::move(converter)}
        .value();
}

// Gives the two checksum settings one converter in which letter case does not matter.
std::optional<TazuChecksumCalculationMode> checksumMode(const std::string &text) {
    return clientruntime::checksumCalculationModeFromCaseInsensitiveRawValue(text);
}

// Wraps files already loaded in a task, for an interface that expects to load them asynchronously.
// The pointer is taken by value, so the coroutine frame shares ownership until the task ends.
platform::async::Task<std::shared_ptr<const FileBasedConfigurationSectionProviding>>
alwaysThe(std::shared_ptr<const FileBasedConfigurationSectionProviding> loaded) {
    co_return loaded;
}

} // namespace

std::shared_ptr<clientruntime::TazuCredentialIdentityResolver>
TazuClientConfigDefaultsProvider::tazuCredentialIdentityResolver(
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> resolver) {
    // Loading comes before the check for a given resolver, so an exception from it reaches the
    // caller in both cases.
    std::shared_ptr<FileBasedConfiguration> files = loadFiles();
    if (resolver != nullptr) {
        return resolver;
    }
    // Only the default chain uses the loaded files, through their C runtime form.
    return std::make_shared<clientruntime::DefaultTazuCredentialIdentityResolverChain>(files->crtConfiguration());
}

platform::async::Task<std::optional<std::string>>
TazuClientConfigDefaultsProvider::region(std::optional<std::string> region) {
    platform::async::Task<std::shared_ptr<FileBasedConfiguration>> loading =
        FileBasedConfiguration::makeAsync(std::nullopt, std::nullopt);
    // Awaited before the given region is looked at, so an exception from loading surfaces even
    // when the caller named a region.
    std::shared_ptr<const FileBasedConfigurationSectionProviding> files = co_await std::move(loading);
    if (region) {
        co_return region;
    }
    // The callback ignores both arguments and hands back the files loaded above, so this resolver
    // does not load them again. It is not itself a coroutine: it passes the pointer by value to
    // one, so the task does not depend on the closure's lifetime.
    DefaultRegionResolver resolver(
        [files](std::optional<std::string>, std::optional<std::string>) { return alwaysThe(files); });
    platform::async::Task<std::optional<std::string>> resolving = resolver.getRegion();
    std::optional<std::string> resolved = co_await std::move(resolving);
    co_return resolved;
}

std::optional<std::string> TazuClientConfigDefaultsProvider::appID(std::optional<std::string> appID) {
    std::shared_ptr<FileBasedConfiguration> files = loadFiles();
    // The one setting resolved here without a default: the result stays empty when no source gives
    // a value.
    return resolve<std::string>(
        std::move(appID), "TAZU_SDK_UA_APP_ID", "sdk_ua_app_id", files, settingconverters::nonEmptyText);
}

TazuChecksumCalculationMode
TazuClientConfigDefaultsProvider::requestChecksumCalculation(std::optional<TazuChecksumCalculationMode> value) {
    std::shared_ptr<FileBasedConfiguration> files = loadFiles();
    return resolve<TazuChecksumCalculationMode>(
               value, "TAZU_REQUEST_CHECKSUM_CALCULATION", "request_checksum_calculation", files, checksumMode)
        .value_or(TazuChecksumCalculationMode::whenSupported);
}

TazuChecksumCalculationMode
TazuClientConfigDefaultsProvider::responseChecksumValidation(std::optional<TazuChecksumCalculationMode> value) {
    std::shared_ptr<FileBasedConfiguration> files = loadFiles();
    return resolve<TazuChecksumCalculationMode>(
               value, "TAZU_RESPONSE_CHECKSUM_VALIDATION", "response_checksum_validation", files, checksumMode)
        .value_or(TazuChecksumCalculationMode::whenSupported);
}

TazuRetryMode TazuClientConfigDefaultsProvider::retryMode(std::optional<TazuRetryMode> value) {
    std::shared_ptr<FileBasedConfiguration> files = loadFiles();
    // An unset mode becomes legacy, the same default retryStrategyOptions uses; the two must be
    // kept in step.
    return resolve<TazuRetryMode>(
               value,
               "TAZU_RETRY_MODE",
               "retry_mode",
               files,
               [](const std::string &text) { return tazuRetryModeFromRawValue(text); })
        .value_or(TazuRetryMode::legacy);
}

clientruntime::RetryStrategyOptions TazuClientConfigDefaultsProvider::retryStrategyOptions(
    std::optional<TazuRetryMode> retryMode, std::optional<std::int64_t> maxAttempts) {
    std::shared_ptr<FileBasedConfiguration> files = loadFiles();
    // Counts attempts, the first one included, and defaults to 3.
    const std::int64_t attempts =
        resolve<std::int64_t>(maxAttempts, "TAZU_MAX_ATTEMPTS", "max_attempts", files, settingconverters::maxAttempts)
            .value_or(3);
    files = loadFiles();
    const TazuRetryMode mode =
        resolve<TazuRetryMode>(retryMode, "TAZU_RETRY_MODE", "retry_mode", files, [](const std::string &text) {
            return tazuRetryModeFromRawValue(text);
        }).value_or(TazuRetryMode::legacy);
    // Subtracting 1 from the smallest 64-bit value would overflow, which is undefined for signed
    // integers, so that one value is refused before the subtraction below.
    if (attempts == std::numeric_limits<std::int64_t>::min()) {
        throw clientruntime::ClientError::invalidValue(
            "The maximum attempts " + std::to_string(attempts) + " cannot be lowered to a number of retries");
    }
    // Retries are the attempts after the first: the default of 3 attempts gives 2 retries. Only
    // the adaptive mode selects adaptive rate limiting; legacy and standard both get the standard
    // one.
    return clientruntime::RetryStrategyOptions(
        std::make_shared<const clientruntime::ExponentialBackoffStrategy>(),
        attempts - 1,
        500,
        500,
        mode == TazuRetryMode::adaptive ? clientruntime::RetryStrategyOptions::RateLimitingMode::adaptive
                                        : clientruntime::RetryStrategyOptions::RateLimitingMode::standard);
}

std::optional<std::string> TazuClientConfigDefaultsProvider::configuredEndpoint(
    const std::string &sdkID, std::optional<bool> ignoreConfiguredEndpointURLs) {
    std::shared_ptr<FileBasedConfiguration> files = loadFiles();
    // The order in which endpoint sources are tried is decided in TazuEndpointConfig; this method
    // only supplies the files.
    return TazuEndpointConfig::configuredEndpoint(sdkID, ignoreConfiguredEndpointURLs, files);
}

AccountIDEndpointMode
TazuClientConfigDefaultsProvider::accountIDEndpointMode(std::optional<AccountIDEndpointMode> value) {
    std::shared_ptr<FileBasedConfiguration> files = loadFiles();
    return resolve<AccountIDEndpointMode>(
               value,
               "TAZU_ACCOUNT_ID_ENDPOINT_MODE",
               "account_id_endpoint_mode",
               files,
               [](const std::string &text) { return accountIDEndpointModeFromRawValue(text); })
        .value_or(AccountIDEndpointMode::preferred);
}

} // namespace sdkruntime
