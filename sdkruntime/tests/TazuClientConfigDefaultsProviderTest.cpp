// Each SDK setting from code, variable, profile and default, with the texts each one rejects; the profile that
// TAZU_PROFILE selects; the load that fails whatever the caller gave; the retry options.
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/SettingConverters.h"
#include "sdkruntime/TazuClientConfigDefaultsProvider.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/CredentialResolvers.h"
#include "clientruntime/ExponentialBackoffStrategy.h"

#include "runtimekit/CommonRunTimeError.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace sdkruntime::defaultsprovidertest {
namespace {

using clientruntime::TazuChecksumCalculationMode;
using Provider = TazuClientConfigDefaultsProvider;
using testsupport::setVariable;
using testsupport::writeConfig;

// Gives the lower-case text that the table below uses in its answers, such as "when_required".
std::string text(TazuChecksumCalculationMode mode) {
    return clientruntime::rawValue(mode);
}

// One setting: how it is asked (with the value in code or without), rendered as text.
struct Setting {
    // Used only to name the setting in a failure message.
    const char *name;
    // The variable and the key are two places for the same text. Two entries may share them: the
    // retry mode and the rate limiting are both read from TAZU_RETRY_MODE and retry_mode.
    const char *variable;
    const char *key;
    // Asks the provider anew at each call, so it sees the variables and files as they are at that
    // moment and not as they were when the table was built.
    std::function<std::string(bool withCode)> ask;
    // Differs from defaultAnswer in each entry; otherwise a value in code that was ignored could
    // pass for one that was used.
    std::string fromCode;
    std::string defaultAnswer;
    // Texts the variable or the key may hold, each with the answer it gives (none: rejected).
    std::vector<std::pair<std::string, std::optional<std::string>>> texts;
};

// The attempts count the first try and the retries do not, so the answer is one less: 10 attempts
// give 9 retries. Nothing is raised to zero: "0" gives -1 and "-2" gives -3.
std::string retries(std::optional<TazuRetryMode> mode, std::optional<std::int64_t> attempts) {
    return std::to_string(Provider::retryStrategyOptions(mode, attempts).maxRetriesBase());
}

const std::vector<Setting> &settings() {
    static const std::vector<Setting> kSettings = {
        {"application id",
         "TAZU_SDK_UA_APP_ID",
         "sdk_ua_app_id",
         [](bool withCode) {
             return Provider::appID(withCode ? std::optional<std::string>("code-app") : std::nullopt)
                 .value_or("<none>");
         },
         "code-app",
         "<none>",
         {{"my-app", "my-app"}, {"", std::nullopt}}},
        {"request checksum calculation",
         "TAZU_REQUEST_CHECKSUM_CALCULATION",
         "request_checksum_calculation",
         [](bool withCode) {
             // Both checksum settings ignore letter case but want the whole text: "WHEN_REQUIRED"
             // is accepted and "required" is not. The retry mode and the account-id endpoint mode
             // further down match exactly, so "Adaptive" and "Required" are rejected there.
             return text(Provider::requestChecksumCalculation(
                 withCode ? std::optional(TazuChecksumCalculationMode::whenRequired) : std::nullopt));
         },
         "when_required",
         "when_supported",
         {{"when_required", "when_required"},
          {"WHEN_REQUIRED", "when_required"},
          {"When_Supported", "when_supported"},
          {"required", std::nullopt},
          {"", std::nullopt}}},
        {"response checksum validation",
         "TAZU_RESPONSE_CHECKSUM_VALIDATION",
         "response_checksum_validation",
         [](bool withCode) {
             return text(Provider::responseChecksumValidation(
                 withCode ? std::optional(TazuChecksumCalculationMode::whenRequired) : std::nullopt));
         },
         "when_required",
         "when_supported",
         {{"WHEN_REQUIRED", "when_required"}, {"when supported", std::nullopt}}},
        {"retry mode",
         "TAZU_RETRY_MODE",
         "retry_mode",
         [](bool withCode) {
             return std::string(
                 rawValue(Provider::retryMode(withCode ? std::optional(TazuRetryMode::standard) : std::nullopt)));
         },
         "standard",
         "legacy",
         {{"adaptive", "adaptive"}, {"standard", "standard"}, {"Adaptive", std::nullopt}, {"ADAPTIVE", std::nullopt}}},
        {"rate limiting of the retry options",
         "TAZU_RETRY_MODE",
         "retry_mode",
         [](bool withCode) {
             // Follows the same variable and key as the retry mode, but with two outcomes: only
             // adaptive turns adaptive rate limiting on, while legacy and standard both give
             // standard. The default here is "standard" although the default retry mode is legacy.
             auto options = Provider::retryStrategyOptions(
                 withCode ? std::optional(TazuRetryMode::adaptive) : std::nullopt, std::nullopt);
             return std::string(
                 options.rateLimitingMode() == clientruntime::RetryStrategyOptions::RateLimitingMode::adaptive
                     ? "adaptive"
                     : "standard");
         },
         "adaptive",
         "standard",
         {{"adaptive", "adaptive"}, {"legacy", "standard"}, {"standard", "standard"}, {"Adaptive", std::nullopt}}},
        {"maximum attempts, as retries",
         "TAZU_MAX_ATTEMPTS",
         "max_attempts",
         [](bool withCode) { return retries(std::nullopt, withCode ? std::optional<std::int64_t>(10) : std::nullopt); },
         "9",
         "2",
         {{"5", "4"},
          {"+5", "4"},
          {"-2", "-3"},
          {"0", "-1"},
          {"007", "6"},
          {"9223372036854775807", "9223372036854775806"},
          {"-9223372036854775807", "-9223372036854775808"},
          {"-9223372036854775808", std::nullopt}, // one below would overflow
          {"9223372036854775808", std::nullopt},
          {"-9223372036854775809", std::nullopt},
          {"5x", std::nullopt},
          {"", std::nullopt},
          {"+", std::nullopt},
          {"+-5", std::nullopt},
          {"0x10", std::nullopt},
          {"5.0", std::nullopt}}},
        {"account-id endpoint mode",
         "TAZU_ACCOUNT_ID_ENDPOINT_MODE",
         "account_id_endpoint_mode",
         [](bool withCode) {
             return std::string(rawValue(Provider::accountIDEndpointMode(
                 withCode ? std::optional(AccountIDEndpointMode::disabled) : std::nullopt)));
         },
         "disabled",
         "preferred",
         {{"required", "required"}, {"disabled", "disabled"}, {"Required", std::nullopt}, {"", std::nullopt}}},
    };
    return kSettings;
}

TEST(TazuClientConfigDefaultsProvider, NothingSetGivesTheDefaults) {
    for (const Setting &s : settings()) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.ask(false), s.defaultAnswer);
    }
    const clientruntime::RetryStrategyOptions options = Provider::retryStrategyOptions(std::nullopt, std::nullopt);
    EXPECT_EQ(options.maxRetriesBase(), 2);
    EXPECT_EQ(options.rateLimitingMode(), clientruntime::RetryStrategyOptions::RateLimitingMode::standard);
    EXPECT_EQ(options.availableCapacity(), 500);
    EXPECT_EQ(options.maxCapacity(), 500);
    // The cast gives null for any other type, so this checks which strategy is made and not merely
    // that there is one.
    EXPECT_NE(
        dynamic_cast<const clientruntime::ExponentialBackoffStrategy *>(options.backoffStrategy().get()), nullptr);
}

// Puts each text first in the profile alone, then in the variable over a valid profile, then under
// a value in code. A rejected text is passed over without an error and the next source answers.
// For the attempts, "5x" in the profile gives the default 2, and in the variable over a profile of
// "5" it gives 4.
TEST(TazuClientConfigDefaultsProvider, EachSettingFromCodeVariableProfileAndDefault) {
    for (const Setting &s : settings()) {
        SCOPED_TRACE(s.name);
        for (const auto &[value, answer] : s.texts) {
            SCOPED_TRACE("text \"" + value + "\"");
            // From the profile alone: an accepted text, else the default.
            ::unsetenv(s.variable);
            // The variable left by the previous round has just been removed, so an answer other
            // than the default can come only from this file.
            writeConfig(std::string("[default]\n") + s.key + " = " + value + "\n");
            EXPECT_EQ(s.ask(false), answer.value_or(s.defaultAnswer)) << "from the profile";

            // From the variable over a profile holding the first accepted text; a rejected one falls to it.
            const auto &[profileText, profileAnswer] = s.texts.front();
            writeConfig(std::string("[default]\n") + s.key + " = " + profileText + "\n");
            setVariable(s.variable, value);
            // Dereferencing the profile's answer relies on the first text of each entry being
            // accepted.
            EXPECT_EQ(s.ask(false), answer.value_or(*profileAnswer)) << "from the variable";

            // The value in code over both.
            EXPECT_EQ(s.ask(true), s.fromCode) << "from code";
        }
    }
}

// The file writes the section as "[profile other]" while the variable holds the bare name "other".
// Each key then comes from that section, so max_attempts = 6 gives 5 retries.
TEST(TazuClientConfigDefaultsProvider, TazuProfileSelectsTheProfileOfEveryKey) {
    writeConfig("[default]\nretry_mode = standard\nmax_attempts = 4\nsdk_ua_app_id = default-app\n"
                "[profile other]\nretry_mode = adaptive\nmax_attempts = 6\nsdk_ua_app_id = other-app\n");
    setVariable("TAZU_PROFILE", "other");
    EXPECT_EQ(Provider::retryMode(std::nullopt), TazuRetryMode::adaptive);
    EXPECT_EQ(Provider::retryStrategyOptions(std::nullopt, std::nullopt).maxRetriesBase(), 5);
    EXPECT_EQ(Provider::appID(std::nullopt), "other-app");
    // A profile that is not in the file does not fall back to [default]: the answers are the
    // built-in legacy, 2 and none, not standard, 3 and default-app.
    setVariable("TAZU_PROFILE", "missing");
    EXPECT_EQ(Provider::retryMode(std::nullopt), TazuRetryMode::legacy);
    EXPECT_EQ(Provider::retryStrategyOptions(std::nullopt, std::nullopt).maxRetriesBase(), 2);
    EXPECT_EQ(Provider::appID(std::nullopt), std::nullopt);
}

// Turning attempts into retries takes one away, which the smallest 64-bit number does not allow.
// Such a text is therefore rejected like any malformed one, and the profile's 7 answers with 6
// retries.
TEST(TazuClientConfigDefaultsProvider, TheSmallestAttemptsCannotBeLoweredAndTheNextSourceApplies) {
    writeConfig("[default]\nmax_attempts = 7\n");
    setVariable("TAZU_MAX_ATTEMPTS", "-9223372036854775808");
    EXPECT_EQ(Provider::retryStrategyOptions(std::nullopt, std::nullopt).maxRetriesBase(), 6);
    EXPECT_EQ(settingconverters::maxAttempts("-9223372036854775808"), std::nullopt);
    setVariable("TAZU_MAX_ATTEMPTS", " 5"); // the files trim their values, the environment does not
    EXPECT_EQ(Provider::retryStrategyOptions(std::nullopt, std::nullopt).maxRetriesBase(), 6);
    // One above the smallest number is still accepted, as taking one away lands exactly on the
    // smallest.
    EXPECT_EQ(settingconverters::maxAttempts("-9223372036854775807"), std::numeric_limits<std::int64_t>::min() + 1);
    // Given in code there is no next source: it is refused.
    try {
        (void)Provider::retryStrategyOptions(std::nullopt, std::numeric_limits<std::int64_t>::min());
        // Reached only if the call returns; without it a missing error would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const clientruntime::ClientError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ClientError::Case::invalidValue);
    }
}

// The rejection of empty texts applies to the variable and the profile. An empty string given in
// code counts as a given value and hides the variable.
TEST(TazuClientConfigDefaultsProvider, AnEmptyAppIDInCodeIsAnsweredUnchanged) {
    setVariable("TAZU_SDK_UA_APP_ID", "from-env");
    EXPECT_EQ(Provider::appID(std::string()), "");
}

// A value in code wins over the files but does not spare the caller from loading them: each of
// these calls throws although most of them are given an answer. Code that returned the given value
// before loading would break this.
TEST(TazuClientConfigDefaultsProvider, FilesThatCannotBeLoadedFailEveryOperationWhateverWasGiven) {
    setVariable("TAZU_CONFIG_FILE", ""); // a path that cannot be worked out
    EXPECT_THROW((void)Provider::appID("given"), runtimekit::CommonRunTimeError);
    EXPECT_THROW((void)Provider::retryMode(TazuRetryMode::standard), runtimekit::CommonRunTimeError);
    EXPECT_THROW((void)Provider::retryStrategyOptions(TazuRetryMode::standard, 3), runtimekit::CommonRunTimeError);
    EXPECT_THROW(
        (void)Provider::requestChecksumCalculation(TazuChecksumCalculationMode::whenRequired),
        runtimekit::CommonRunTimeError);
    EXPECT_THROW((void)Provider::configuredEndpoint("Ostrel Identity Provider", true), runtimekit::CommonRunTimeError);
    EXPECT_THROW(
        (void)Provider::accountIDEndpointMode(AccountIDEndpointMode::required), runtimekit::CommonRunTimeError);
    EXPECT_THROW((void)Provider::tazuCredentialIdentityResolver(nullptr), runtimekit::CommonRunTimeError);
    // The region is answered asynchronously, so the call has to be awaited for its error to come
    // out.
    EXPECT_THROW((void)testsupport::await(Provider::region("us-east-1")), runtimekit::CommonRunTimeError);
}

TEST(TazuClientConfigDefaultsProvider, AGivenResolverIsAnsweredAndOtherwiseTheDefaultChain) {
    auto given = std::make_shared<clientruntime::EnvironmentTazuCredentialIdentityResolver>();
    // Shared pointers compare by address, so this asks for the very same resolver and not an equal
    // one.
    EXPECT_EQ(Provider::tazuCredentialIdentityResolver(given), given);
    auto made = Provider::tazuCredentialIdentityResolver(nullptr);
    // The cast is null unless the resolver made is the default chain.
    EXPECT_NE(dynamic_cast<clientruntime::DefaultTazuCredentialIdentityResolverChain *>(made.get()), nullptr);
}

} // namespace
} // namespace sdkruntime::defaultsprovidertest
