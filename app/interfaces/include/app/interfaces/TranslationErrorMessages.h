/*
 * Maps between an enumerator and its string-table key through one array, kRawValues, indexed by
 * the enumerator's number. rawValue() goes from case to key by direct lookup, and fromRawValue()
 * goes back by searching the same array. Both depend on the enum and the array listing the same
 * names in the same order.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Keys of the string table "LocalizableErrorMessages" (error texts). A key's raw value is its case name.
class TranslationErrorMessages {
public:
    // The numbering starts at 0 with no gaps because the values serve as indexes into kRawValues.
    // A new case needs its key at the same position in the array and a higher count.
    enum Case : std::uint8_t {
        InvalidApplicationStartUrl,
        LoadingApplicationUrlTimeout,
        UnexpectedErrorOccured,
        UnexpectedValidationErrorOccured,
        ReserveInstanceOnDemandPollingFailureMessage,
        ReserveInstanceErrorTitleMessage,
        KalvorDataChannelErrorCode,
        InvalidUsernameOrPassword,
        LoadUserProfilePersistenceFailedContentMessage,
        LifecycleHookFailedContentMessage,
        CtrlAltDeleteShortcutFailed,
        ElasticFleetAppDeploymentTimeout,
        UnknownErrorOccured,
        KalvorPortalLaunchUserSessionApi_500,
        KalvorPortalLaunchUserSessionApiError,
        NoApplicationAvailableError,
        SessionEvictionError
    };

    static constexpr std::string_view tableName = "LocalizableErrorMessages";
    // Sizes kRawValues and bounds the search. With too small a count the array's initialiser does
    // not compile; with too large a one the spare entries are empty keys.
    static constexpr std::size_t count = 17;

    // Not explicit, so a bare enumerator can be passed where this class is expected.
    constexpr TranslationErrorMessages(Case c) : case_(c) {}

    [[nodiscard]] constexpr Case value() const { return case_; }
    [[nodiscard]] constexpr std::string_view rawValue() const { return kRawValues[case_]; }
    // The case whose key is exactly |raw| (case-sensitive).
    [[nodiscard]] static std::optional<TranslationErrorMessages> fromRawValue(std::string_view raw) {
        for (std::size_t i = 0; i < count; ++i) {
            if (kRawValues[i] == raw) {
                // The position found is the enumerator's number: "InvalidUsernameOrPassword"
                // matches at i = 7, which casts back to InvalidUsernameOrPassword.
                return TranslationErrorMessages(static_cast<Case>(i));
            }
        }
        return std::nullopt;
    }

    // The text of |key| in the stored language's table; |defaultValue| when the table lacks the key
    // or its text is the key itself.
    [[nodiscard]] static std::string localizedString(std::string_view key, std::string_view defaultValue);

    friend constexpr bool operator==(TranslationErrorMessages a, TranslationErrorMessages b) {
        return a.case_ == b.case_;
    }

private:
    static constexpr std::array<std::string_view, count> kRawValues = {
        "InvalidApplicationStartUrl",
        "LoadingApplicationUrlTimeout",
        "UnexpectedErrorOccured",
        "UnexpectedValidationErrorOccured",
        "ReserveInstanceOnDemandPollingFailureMessage",
        "ReserveInstanceErrorTitleMessage",
        "KalvorDataChannelErrorCode",
        "InvalidUsernameOrPassword",
        "LoadUserProfilePersistenceFailedContentMessage",
        "LifecycleHookFailedContentMessage",
        "CtrlAltDeleteShortcutFailed",
        "ElasticFleetAppDeploymentTimeout",
        "UnknownErrorOccured",
        "KalvorPortalLaunchUserSessionApi_500",
        "KalvorPortalLaunchUserSessionApiError",
        "NoApplicationAvailableError",
        "SessionEvictionError"};
    Case case_;
};

} // namespace app
