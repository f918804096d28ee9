#pragma once

#include "sdkruntime/AccountIDEndpointMode.h"
#include "sdkruntime/TazuRetryMode.h"

#include "clientruntime/RetryStrategyOptions.h"
#include "clientruntime/TazuChecksumCalculationMode.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include "platform/async/Task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The checksum settings and the retry settings: names without values of their own.
struct TazuChecksumsConfig {};
struct TazuRetryConfig {};

// Every SDK setting a generated client's caller left unset. Each operation first loads the shared files afresh
// (their failure is thrown, whatever the caller gave), then answers the caller's value unchanged, else the first
// of the variable and the selected profile's key whose text is accepted, else the built-in default:
//
//   setting                   variable                              profile key                      default
//   region                    TAZU_REGION                           region                           metadata, none
//   application id            TAZU_SDK_UA_APP_ID                    sdk_ua_app_id                    none
//   request checksums         TAZU_REQUEST_CHECKSUM_CALCULATION     request_checksum_calculation     whenSupported
//   response checksums        TAZU_RESPONSE_CHECKSUM_VALIDATION     response_checksum_validation     whenSupported
//   retry mode                TAZU_RETRY_MODE                       retry_mode                       legacy
//   maximum attempts          TAZU_MAX_ATTEMPTS                     max_attempts                     3
//   account-id endpoint mode  TAZU_ACCOUNT_ID_ENDPOINT_MODE         account_id_endpoint_mode         preferred
//
// Nothing is cached; any thread, any number at once.
class TazuClientConfigDefaultsProvider {
public:
    TazuClientConfigDefaultsProvider() = delete;

    // |resolver|, else the default credential chain over the loaded files (its creation's failure thrown).
    [[nodiscard]] static std::shared_ptr<clientruntime::TazuCredentialIdentityResolver>
    tazuCredentialIdentityResolver(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> resolver = nullptr);

    // |region|, else what DefaultRegionResolver finds over the files loaded here (which may be none).
    [[nodiscard]] static platform::async::Task<std::optional<std::string>> region(std::optional<std::string> region);

    // An empty text from a variable or a profile is rejected; an empty one given here is answered unchanged.
    [[nodiscard]] static std::optional<std::string> appID(std::optional<std::string> appID);

    // "when_supported" or "when_required" in any letter case.
    [[nodiscard]] static clientruntime::TazuChecksumCalculationMode
    requestChecksumCalculation(std::optional<clientruntime::TazuChecksumCalculationMode> value);
    [[nodiscard]] static clientruntime::TazuChecksumCalculationMode
    responseChecksumValidation(std::optional<clientruntime::TazuChecksumCalculationMode> value);

    // "legacy", "standard" or "adaptive", exactly.
    [[nodiscard]] static TazuRetryMode retryMode(std::optional<TazuRetryMode> value);

    // The exponential back-off with its defaults, maximum attempts minus 1 retries, rate limiting adaptive for the
    // adaptive mode and standard otherwise, both capacities 500. Attempts resolve from a decimal text (see
    // settingconverters::maxAttempts); given here as the smallest 64-bit integer, which cannot be lowered by one,
    // they throw ClientError::invalidValue.
    [[nodiscard]] static clientruntime::RetryStrategyOptions
    retryStrategyOptions(std::optional<TazuRetryMode> retryMode, std::optional<std::int64_t> maxAttempts);

    // TazuEndpointConfig::configuredEndpoint over the loaded files; its failure thrown.
    [[nodiscard]] static std::optional<std::string>
    configuredEndpoint(const std::string &sdkID, std::optional<bool> ignoreConfiguredEndpointURLs);

    // "preferred", "disabled" or "required", exactly.
    [[nodiscard]] static AccountIDEndpointMode accountIDEndpointMode(std::optional<AccountIDEndpointMode> value);
};

} // namespace sdkruntime
