/*
 * Pairs each message enumerator with its string-table key by position in kRawValues. A caller
 * holding a case gets the key from rawValue(), while fromRawValue() turns a key back into a case
 * or reports that there is none. The class stores just the enumerator, so copying and comparing
 * are as cheap as for a small integer.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Keys of the string table "LocalizableMessages" (longer user-visible messages). A key's raw value is its case name.
class TranslationMessages {
public:
    // Each enumerator's implicit number is its index in kRawValues, so inserting, removing or
    // moving one here calls for the same change there. The compiler does not notice two swapped
    // entries; rawValue() would then return another message's key.
    enum Case : std::uint8_t {
        EnterApplicationUrlToConnect,
        RememberStartURL,
        ProductiveFromAnywhere,
        DisconnectedDueToInactivity,
        DisconnectedDueToTransportError,
        ReserveInstanceOnDemandExtendedReservationTimeMessage,
        FleetLoginDescriptionSmartcard,
        FleetLoginDescriptionPassword,
        FleetLoginDescriptionSmartcardAndPassword,
        SwitchUserLoginAdminUserDescription,
        SwitchUserLoginTemplateUserDescription,
        SwitchUserLoginTestUserDescription,
        SwitchUserNotSupportedDescription,
        ClientLoggingDescription,
        SessionAboutToEndAlertMessage,
        IdleWarningNotificationMessage,
        ApplicationCopyright,
        FeedbackOverallExperienceQuestion,
        FeedbackSessionLoadQuestion,
        FeedbackOtherQuestion,
        ConnectButtonDisableForUserpoolMessage,
        FeedbackOtherQuestionDescription,
        UserpoolRefreshTokenFailedMessage,
        RelativeMouseModeUnavailableMessage
    };

    static constexpr std::string_view tableName = "LocalizableMessages";
    // Must equal the number of enumerators, 0 to 23. It is both the array's size and the loop
    // limit in fromRawValue, so a key beyond it could not be found.
    static constexpr std::size_t count = 24;

    // The implicit conversion also lets an object be compared directly with an enumerator through
    // operator==.
    constexpr TranslationMessages(Case c) : case_(c) {}

    [[nodiscard]] constexpr Case value() const { return case_; }
    [[nodiscard]] constexpr std::string_view rawValue() const { return kRawValues[case_]; }
    // The case whose key is exactly |raw| (case-sensitive).
    [[nodiscard]] static std::optional<TranslationMessages> fromRawValue(std::string_view raw) {
        // A linear scan is enough for 24 short keys. Text that matches none of them, including an
        // empty string, falls through to nullopt.
        for (std::size_t i = 0; i < count; ++i) {
            if (kRawValues[i] == raw) {
                return TranslationMessages(static_cast<Case>(i));
            }
        }
        return std::nullopt;
    }

    // The text of |key| in the stored language's table; |defaultValue| when the table lacks the key
    // or its text is the key itself.
    [[nodiscard]] static std::string localizedString(std::string_view key, std::string_view defaultValue);

    friend constexpr bool operator==(TranslationMessages a, TranslationMessages b) { return a.case_ == b.case_; }

private:
    // Related names are not always neighbours: FeedbackOtherQuestion is entry 19 and
    // FeedbackOtherQuestionDescription is entry 21, with ConnectButtonDisableForUserpoolMessage
    // between them, just as in the enum.
    static constexpr std::array<std::string_view, count> kRawValues = {
        "EnterApplicationUrlToConnect",
        "RememberStartURL",
        "ProductiveFromAnywhere",
        "DisconnectedDueToInactivity",
        "DisconnectedDueToTransportError",
        "ReserveInstanceOnDemandExtendedReservationTimeMessage",
        "FleetLoginDescriptionSmartcard",
        "FleetLoginDescriptionPassword",
        "FleetLoginDescriptionSmartcardAndPassword",
        "SwitchUserLoginAdminUserDescription",
        "SwitchUserLoginTemplateUserDescription",
        "SwitchUserLoginTestUserDescription",
        "SwitchUserNotSupportedDescription",
        "ClientLoggingDescription",
        "SessionAboutToEndAlertMessage",
        "IdleWarningNotificationMessage",
        "ApplicationCopyright",
        "FeedbackOverallExperienceQuestion",
        "FeedbackSessionLoadQuestion",
        "FeedbackOtherQuestion",
        "ConnectButtonDisableForUserpoolMessage",
        "FeedbackOtherQuestionDescription",
        "UserpoolRefreshTokenFailedMessage",
        "RelativeMouseModeUnavailableMessage"};
    Case case_;
};

} // namespace app
