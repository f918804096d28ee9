/*
 * Checks the user-pool model structs as plain values, without a client or a network. The
 * debug-text tests fill structs with marker strings and compare debugDescription() with an exact
 * text; two of them also search the text for markers that must stay hidden. A table then records
 * which types have that method at all. The paging tests copy an input with a new token and drive a
 * paginator over GroupPages, a fake service that records each request. The last test pins member
 * types and the values a struct starts with.
 */
#include "clients/userpool/Structures.h"

#include "clientruntime/PaginateToken.h"
#include "clientruntime/PaginatorSequence.h"

#include "platform/async/SyncWait.h"
#include "platform/async/Task.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// The models of admin sign-in and settings, software tokens, sign-up, groups, providers, branding, resource
// servers, import jobs and pool creation: their debug texts, the page-token copy, and values made without arguments.
// Outside an anonymous namespace: the paginator's coroutine frames hold the fake service by pointer.
namespace clients::userpool::adminandpool {

namespace types = OstrelIdentityProviderClientTypes;

// True only when a const value has a debugDescription() that returns std::string by value; a
// method returning a reference or a string view would give false. For a type without the method
// the answer is false too, not a compile error, which is what lets the table below list such
// types.
template <typename T> constexpr bool hasDebugDescription = requires(const T &value) {
    { value.debugDescription() } -> std::same_as<std::string>;
};

// Counts the places where part begins in text. The search resumes one character after the last
// hit, so overlapping hits count: "aa" is found twice in "aaa". An empty part matches at each
// position including the end, which gives the length plus one.
std::size_t countOf(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Holds a single entry, so the printed text does not depend on the map's order. Neither marker is
// in kSecrets: the expected texts show this map in full as ["m-key": "m-value"].
const std::map<std::string, std::string> kMetadata{{"m-key", "m-value"}};

// A sign-in result with three markers that must be hidden, the tokens, next to members that must
// show. Nested in a challenge answer it prints expiresIn as a bare 3600, the device keys and
// "Bearer" first, then the three tokens as CONTENT_REDACTED.
types::AuthenticationResultType fullResult() {
    return {
        .accessToken = "m-access-token",
        .expiresIn = 3600,
        .idToken = "m-id-token",
        .newDeviceMetadata = types::NewDeviceMetadataType{.deviceGroupKey = "m-group-key", .deviceKey = "m-device-key"},
        .refreshToken = "m-refresh-token",
        .tokenType = "Bearer"};
}

// The markers of every sensitive member below; none may show in any text.
const char *const kSecrets[] = {
    "m-user",
    "m-password",
    "m-access-token",
    "m-id-token",
    "m-refresh-token",
    "m-session",
    "m-client",
    "m-response",
    "m-secret-code",
    "m-previous",
    "m-proposed",
    "m-hash",
    "m-encoded-user",
    "m-user-ip",
    "m-attribute-value"};

// One row of a text table. The rows are written in the order name, got, want, and since got is
// computed while the table is being built, an exception from a debugDescription() ends the test
// before the first comparison.
struct TextCase {
    // Shown by SCOPED_TRACE when a row fails.
    const char *name;
    std::string got;
    std::string want;
};

// Pins the layout of the text: the visible members come first in declaration order, then the
// redacted ones in declaration order. AdminSetUserPasswordInput declares password, permanent,
// userPoolId, username and prints permanent, userPoolId, password, username. A visible optional
// that is set is wrapped in Optional(...), strings are quoted and enum values are bare, while a
// redacted member is the same quoted word without the wrapper.
TEST(ModelDebugTexts, AdminSignInAndSettingsWithMarkersInEveryMember) {
    // Designated initialisers must follow the declaration order, so moving a member in a struct
    // stops these rows from compiling. For an optional list or map the outer braces belong to the
    // optional, the next to the container and the inner ones to the element. The three MFA
    // settings carry different mixes of enabled and preferredMfa (true and false, false and true,
    // true and true), so printing one in place of another would show. In
    // AdminUpdateUserAttributesInput the hiding happens inside the list: the attribute's name is
    // printed and only its value is redacted.
    const TextCase cases[] = {
        {"AdminListDevicesInput",
         AdminListDevicesInput{.limit = 25, .paginationToken = "m-page", .userPoolId = "m-pool", .username = "m-user"}
             .debugDescription(),
         R"(AdminListDevicesInput(limit: Optional(25), paginationToken: Optional("m-page"), userPoolId: Optional("m-pool"), username: "CONTENT_REDACTED"))"},
        {"AdminListGroupsForUserInput",
         AdminListGroupsForUserInput{.limit = 10, .nextToken = "m-next", .userPoolId = "m-pool", .username = "m-user"}
             .debugDescription(),
         R"(AdminListGroupsForUserInput(limit: Optional(10), nextToken: Optional("m-next"), userPoolId: Optional("m-pool"), username: "CONTENT_REDACTED"))"},
        {"AdminListUserAuthEventsInput",
         AdminListUserAuthEventsInput{
             .maxResults = 60, .nextToken = "m-next", .userPoolId = "m-pool", .username = "m-user"}
             .debugDescription(),
         R"(AdminListUserAuthEventsInput(maxResults: Optional(60), nextToken: Optional("m-next"), userPoolId: Optional("m-pool"), username: "CONTENT_REDACTED"))"},
        {"AdminRemoveUserFromGroupInput",
         AdminRemoveUserFromGroupInput{.groupName = "m-group", .userPoolId = "m-pool", .username = "m-user"}
             .debugDescription(),
         R"(AdminRemoveUserFromGroupInput(groupName: Optional("m-group"), userPoolId: Optional("m-pool"), username: "CONTENT_REDACTED"))"},
        {"AdminResetUserPasswordInput",
         AdminResetUserPasswordInput{.clientMetadata = kMetadata, .userPoolId = "m-pool", .username = "m-user"}
             .debugDescription(),
         R"(AdminResetUserPasswordInput(clientMetadata: Optional(["m-key": "m-value"]), userPoolId: Optional("m-pool"), username: "CONTENT_REDACTED"))"},
        {"AdminRespondToAuthChallengeInput",
         AdminRespondToAuthChallengeInput{
             .analyticsMetadata = types::AnalyticsMetadataType{.analyticsEndpointId = "m-endpoint"},
             .challengeName = types::ChallengeNameType::smsMfa,
             .challengeResponses = {{{"SMS_MFA_CODE", "m-response"}}},
             .clientId = "m-client",
             .clientMetadata = kMetadata,
             .contextData =
                 types::ContextDataType{
                     .encodedData = "m-encoded",
                     .httpHeaders = {{{.headerName = "m-header", .headerValue = "m-header-value"}}},
                     .ipAddress = "m-ip",
                     .serverName = "m-server",
                     .serverPath = "m-path"},
             .session = "m-session",
             .userPoolId = "m-pool"}
             .debugDescription(),
         "AdminRespondToAuthChallengeInput(analyticsMetadata: Optional(AnalyticsMetadataType(analyticsEndpointId: "
         "Optional(\"m-endpoint\"))), challengeName: Optional(smsMfa), clientMetadata: Optional([\"m-key\": "
         "\"m-value\"]), contextData: Optional(ContextDataType(encodedData: Optional(\"m-encoded\"), httpHeaders: "
         "Optional([HttpHeader(headerName: Optional(\"m-header\"), headerValue: Optional(\"m-header-value\"))]), "
         "ipAddress: Optional(\"m-ip\"), serverName: Optional(\"m-server\"), serverPath: Optional(\"m-path\"))), "
         "userPoolId: Optional(\"m-pool\"), challengeResponses: \"CONTENT_REDACTED\", clientId: "
         "\"CONTENT_REDACTED\", session: \"CONTENT_REDACTED\")"},
        {"AdminRespondToAuthChallengeOutput",
         AdminRespondToAuthChallengeOutput{
             .authenticationResult = fullResult(),
             .challengeName = types::ChallengeNameType::mfaSetup,
             .challengeParameters = {{{"m-parameter", "m-parameter-value"}}},
             .session = "m-session"}
             .debugDescription(),
         "AdminRespondToAuthChallengeOutput(authenticationResult: Optional(AuthenticationResultType(expiresIn: 3600, "
         "newDeviceMetadata: Optional(NewDeviceMetadataType(deviceGroupKey: Optional(\"m-group-key\"), deviceKey: "
         "Optional(\"m-device-key\"))), tokenType: Optional(\"Bearer\"), accessToken: \"CONTENT_REDACTED\", idToken: "
         "\"CONTENT_REDACTED\", refreshToken: \"CONTENT_REDACTED\")), challengeName: Optional(mfaSetup), "
         "challengeParameters: Optional([\"m-parameter\": \"m-parameter-value\"]), session: \"CONTENT_REDACTED\")"},
        {"AdminSetUserMFAPreferenceInput",
         AdminSetUserMFAPreferenceInput{
             .emailMfaSettings = types::EmailMfaSettingsType{.enabled = true},
             .smsMfaSettings = types::SMSMfaSettingsType{.preferredMfa = true},
             .softwareTokenMfaSettings = types::SoftwareTokenMfaSettingsType{.enabled = true, .preferredMfa = true},
             .userPoolId = "m-pool",
             .username = "m-user"}
             .debugDescription(),
         "AdminSetUserMFAPreferenceInput(emailMfaSettings: Optional(EmailMfaSettingsType(enabled: true, "
         "preferredMfa: false)), smsMfaSettings: Optional(SMSMfaSettingsType(enabled: false, preferredMfa: true)), "
         "softwareTokenMfaSettings: Optional(SoftwareTokenMfaSettingsType(enabled: true, preferredMfa: true)), "
         "userPoolId: Optional(\"m-pool\"), username: \"CONTENT_REDACTED\")"},
        {"AdminSetUserPasswordInput",
         AdminSetUserPasswordInput{
             .password = "m-password", .permanent = true, .userPoolId = "m-pool", .username = "m-user"}
             .debugDescription(),
         R"(AdminSetUserPasswordInput(permanent: Optional(true), userPoolId: Optional("m-pool"), password: "CONTENT_REDACTED", username: "CONTENT_REDACTED"))"},
        {"AdminSetUserSettingsInput",
         AdminSetUserSettingsInput{
             .mfaOptions = {{{.attributeName = "m-attribute", .deliveryMedium = types::DeliveryMediumType::sms}}},
             .userPoolId = "m-pool",
             .username = "m-user"}
             .debugDescription(),
         "AdminSetUserSettingsInput(mfaOptions: Optional([MFAOptionType(attributeName: Optional(\"m-attribute\"), "
         "deliveryMedium: Optional(sms))]), userPoolId: Optional(\"m-pool\"), username: \"CONTENT_REDACTED\")"},
        {"AdminUpdateAuthEventFeedbackInput",
         AdminUpdateAuthEventFeedbackInput{
             .eventId = "m-event",
             .feedbackValue = types::FeedbackValueType::invalid,
             .userPoolId = "m-pool",
             .username = "m-user"}
             .debugDescription(),
         R"(AdminUpdateAuthEventFeedbackInput(eventId: Optional("m-event"), feedbackValue: Optional(invalid), userPoolId: Optional("m-pool"), username: "CONTENT_REDACTED"))"},
        {"AdminUpdateDeviceStatusInput",
         AdminUpdateDeviceStatusInput{
             .deviceKey = "m-device",
             .deviceRememberedStatus = types::DeviceRememberedStatusType::notRemembered,
             .userPoolId = "m-pool",
             .username = "m-user"}
             .debugDescription(),
         R"(AdminUpdateDeviceStatusInput(deviceKey: Optional("m-device"), deviceRememberedStatus: Optional(notRemembered), userPoolId: Optional("m-pool"), username: "CONTENT_REDACTED"))"},
        {"AdminUpdateUserAttributesInput",
         AdminUpdateUserAttributesInput{
             .clientMetadata = kMetadata,
             .userAttributes = {{{.name = "m-name", .value = "m-attribute-value"}}},
             .userPoolId = "m-pool",
             .username = "m-user"}
             .debugDescription(),
         "AdminUpdateUserAttributesInput(clientMetadata: Optional([\"m-key\": \"m-value\"]), userAttributes: "
         "Optional([AttributeType(name: Optional(\"m-name\"), value: \"CONTENT_REDACTED\")]), userPoolId: "
         "Optional(\"m-pool\"), username: \"CONTENT_REDACTED\")"},
        {"AdminUserGlobalSignOutInput",
         AdminUserGlobalSignOutInput{.userPoolId = "m-pool", .username = "m-user"}.debugDescription(),
         R"(AdminUserGlobalSignOutInput(userPoolId: Optional("m-pool"), username: "CONTENT_REDACTED"))"},
    };
    // The checks in this loop are non-fatal, so one run reports every row that differs and not
    // just the first.
    for (const TextCase &c : cases) {
        // Adds the row's name to failures until the end of this iteration; without it a failure
        // would point at the same source line for all rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
        // The comparison above already fails if a marker leaks into got alone. This search also
        // catches a marker that was written into the expected text by mistake, for example when
        // want is pasted from the output.
        for (const char *secret : kSecrets) {
            // The search is for substrings, so a marker meant to be visible must not contain one
            // from kSecrets. "m-encoded" and "m-attribute" may show because only the longer
            // "m-encoded-user" and "m-attribute-value" are listed, whereas a visible "m-user-pool"
            // would fail on "m-user".
            EXPECT_EQ(c.got.find(secret), std::string::npos) << secret;
        }
    }
}

// Covers the same layout for members that are not printed literally even though they are visible.
// A Document appears only as the word Document and binary data only as its size, so the three
// bytes of the logo print as "3 bytes". It also shows a set flag with the value false, which
// prints as Optional(false) and not as nil.
TEST(ModelDebugTexts, SignUpDevicesAndBrandingWithMarkersInEveryMember) {
    // Used by both confirm rows that take analytics metadata; it is a visible member, so its
    // endpoint marker is expected in their texts.
    const types::AnalyticsMetadataType analytics{.analyticsEndpointId = "m-endpoint"};
    // Both markers are in kSecrets because userContextData is redacted as a whole: the text has
    // one CONTENT_REDACTED for it and no nested member names. The ContextDataType of the admin
    // challenge in the test above differs, as its encoded data and IP address are printed.
    const types::UserContextDataType userContext{.encodedData = "m-encoded-user", .ipAddress = "m-user-ip"};
    // The marker "m-credential" is not in kSecrets, so only the exact comparison shows that the
    // content of the credential document stays out of the text.
    const TextCase cases[] = {
        {"CompleteWebAuthnRegistrationInput",
         CompleteWebAuthnRegistrationInput{
             .accessToken = "m-access-token", .credential = clientruntime::Document::map({{"id", "m-credential"}})}
             .debugDescription(),
         R"(CompleteWebAuthnRegistrationInput(credential: Optional(Document), accessToken: "CONTENT_REDACTED"))"},
        // The verifier and salt of a random device secret, not the secret: printed as they are.
        {"ConfirmDeviceInput",
         ConfirmDeviceInput{
             .accessToken = "m-access-token",
             .deviceKey = "m-device",
             .deviceName = "m-device-name",
             .deviceSecretVerifierConfig =
                 types::DeviceSecretVerifierConfigType{.passwordVerifier = "m-verifier", .salt = "m-salt"}}
             .debugDescription(),
         "ConfirmDeviceInput(deviceKey: Optional(\"m-device\"), deviceName: Optional(\"m-device-name\"), "
         "deviceSecretVerifierConfig: Optional(DeviceSecretVerifierConfigType(passwordVerifier: "
         "Optional(\"m-verifier\"), salt: Optional(\"m-salt\"))), accessToken: \"CONTENT_REDACTED\")"},
        {"ConfirmForgotPasswordInput",
         ConfirmForgotPasswordInput{
             .analyticsMetadata = analytics,
             .clientId = "m-client",
             .clientMetadata = kMetadata,
             .confirmationCode = "m-code",
             .password = "m-password",
             .secretHash = "m-hash",
             .userContextData = userContext,
             .username = "m-user"}
             .debugDescription(),
         "ConfirmForgotPasswordInput(analyticsMetadata: Optional(AnalyticsMetadataType(analyticsEndpointId: "
         "Optional(\"m-endpoint\"))), clientMetadata: Optional([\"m-key\": \"m-value\"]), confirmationCode: "
         "Optional(\"m-code\"), clientId: \"CONTENT_REDACTED\", password: \"CONTENT_REDACTED\", secretHash: "
         "\"CONTENT_REDACTED\", userContextData: \"CONTENT_REDACTED\", username: \"CONTENT_REDACTED\")"},
        {"ConfirmSignUpInput",
         ConfirmSignUpInput{
             .analyticsMetadata = analytics,
             .clientId = "m-client",
             .clientMetadata = kMetadata,
             .confirmationCode = "m-code",
             .forceAliasCreation = true,
             .secretHash = "m-hash",
             .session = "m-session",
             .userContextData = userContext,
             .username = "m-user"}
             .debugDescription(),
         "ConfirmSignUpInput(analyticsMetadata: Optional(AnalyticsMetadataType(analyticsEndpointId: "
         "Optional(\"m-endpoint\"))), clientMetadata: Optional([\"m-key\": \"m-value\"]), confirmationCode: "
         "Optional(\"m-code\"), forceAliasCreation: Optional(true), clientId: \"CONTENT_REDACTED\", secretHash: "
         "\"CONTENT_REDACTED\", session: \"CONTENT_REDACTED\", userContextData: \"CONTENT_REDACTED\", username: "
         "\"CONTENT_REDACTED\")"},
        {"CreateManagedLoginBrandingInput",
         CreateManagedLoginBrandingInput{
             .assets = {{{
                 .bytes = clientruntime::Data{0x89, 0x50, 0x4e},
                 .category = types::AssetCategoryType::formLogo,
                 .colorMode = types::ColorSchemeModeType::dark,
                 .extension = types::AssetExtensionType::png,
                 .resourceId = "m-resource",
             }}},
             .clientId = "m-client",
             .settings = clientruntime::Document::map({{"m-setting", true}}),
             .useOstrelProvidedValues = false,
             .userPoolId = "m-pool"}
             .debugDescription(),
         "CreateManagedLoginBrandingInput(assets: Optional([AssetType(bytes: Optional(3 bytes), category: "
         "Optional(formLogo), colorMode: Optional(dark), extension: Optional(png), resourceId: "
         "Optional(\"m-resource\"))]), settings: Optional(Document), useOstrelProvidedValues: Optional(false), "
         "userPoolId: Optional(\"m-pool\"), clientId: \"CONTENT_REDACTED\")"},
    };
    // Works as the loop of the admin test does, with the row's name on each failure and all rows
    // checked.
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
        // The whole list is searched for every row, including markers the row never sets, so
        // adding a row needs no choice of what to look for.
        for (const char *secret : kSecrets) {
            EXPECT_EQ(c.got.find(secret), std::string::npos) << secret;
        }
    }
}

// When every member of a type is sensitive, its text must not even tell whether a member was set.
// Each type is therefore printed once empty and once full, and both rows expect the same text.
TEST(ModelDebugTexts, AllRedactedTypesPrintAFixedText) {
    // The rows come in pairs, and the two want strings of a pair must be changed together. An
    // absent session prints as CONTENT_REDACTED and not as nil, which is how the visible members
    // of other types show absence.
    const TextCase cases[] = {
        {"AssociateSoftwareTokenInput, empty",
         AssociateSoftwareTokenInput{}.debugDescription(),
         R"(AssociateSoftwareTokenInput(accessToken: "CONTENT_REDACTED", session: "CONTENT_REDACTED"))"},
        {"AssociateSoftwareTokenInput, full",
         AssociateSoftwareTokenInput{.accessToken = "m-access-token", .session = "m-session"}.debugDescription(),
         R"(AssociateSoftwareTokenInput(accessToken: "CONTENT_REDACTED", session: "CONTENT_REDACTED"))"},
        {"AssociateSoftwareTokenOutput, empty",
         AssociateSoftwareTokenOutput{}.debugDescription(),
         R"(AssociateSoftwareTokenOutput(secretCode: "CONTENT_REDACTED", session: "CONTENT_REDACTED"))"},
        {"AssociateSoftwareTokenOutput, full",
         AssociateSoftwareTokenOutput{.secretCode = "m-secret-code", .session = "m-session"}.debugDescription(),
         R"(AssociateSoftwareTokenOutput(secretCode: "CONTENT_REDACTED", session: "CONTENT_REDACTED"))"},
        {"ChangePasswordInput, empty",
         ChangePasswordInput{}.debugDescription(),
         R"(ChangePasswordInput(accessToken: "CONTENT_REDACTED", previousPassword: "CONTENT_REDACTED", proposedPassword: "CONTENT_REDACTED"))"},
        {"ChangePasswordInput, full",
         ChangePasswordInput{
             .accessToken = "m-access-token", .previousPassword = "m-previous", .proposedPassword = "m-proposed"}
             .debugDescription(),
         R"(ChangePasswordInput(accessToken: "CONTENT_REDACTED", previousPassword: "CONTENT_REDACTED", proposedPassword: "CONTENT_REDACTED"))"},
        {"ConfirmSignUpOutput, empty",
         ConfirmSignUpOutput{}.debugDescription(),
         R"(ConfirmSignUpOutput(session: "CONTENT_REDACTED"))"},
        {"ConfirmSignUpOutput, full",
         ConfirmSignUpOutput{.session = "m-session"}.debugDescription(),
         R"(ConfirmSignUpOutput(session: "CONTENT_REDACTED"))"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        // There is no search for markers here: the expected texts contain none, so equality alone
        // proves that no value got through.
        EXPECT_EQ(c.got, c.want);
    }
}

// Shows how the two kinds of member behave when nothing is set. Of the nine members of
// ConfirmSignUpInput, the four visible ones print as nil and the five sensitive ones still print
// as CONTENT_REDACTED.
TEST(ModelDebugTexts, AnEmptySignUpStillRedactsItsFiveMembers) {
    // Braces with nothing in them leave each member at its own starting value, so no marker is
    // involved and the text depends on the type alone.
    const std::string text = ConfirmSignUpInput{}.debugDescription();
    EXPECT_EQ(
        text,
        "ConfirmSignUpInput(analyticsMetadata: nil, clientMetadata: nil, confirmationCode: nil, forceAliasCreation: "
        "nil, clientId: \"CONTENT_REDACTED\", secretHash: \"CONTENT_REDACTED\", session: \"CONTENT_REDACTED\", "
        "userContextData: \"CONTENT_REDACTED\", username: \"CONTENT_REDACTED\")");
    // Repeats in one number what the long text shows, so that a lost or added redaction is
    // reported as a count, such as 4 against 5.
    EXPECT_EQ(countOf(text, "CONTENT_REDACTED"), 5u);
    // A set false must stay distinct from an absent value: permanent prints as Optional(false),
    // while userPoolId, which was left out, prints as nil.
    const std::string password = AdminSetUserPasswordInput{.permanent = false}.debugDescription();
    EXPECT_EQ(
        password,
        R"(AdminSetUserPasswordInput(permanent: Optional(false), userPoolId: nil, password: "CONTENT_REDACTED", username: "CONTENT_REDACTED"))");
}

// Records for each listed type whether it has a debugDescription() of its own. The expected answer
// is written out by hand, so giving a type its first sensitive member, or removing its last one,
// means changing its row here too.
TEST(ModelDebugTexts, OnlyTheTypesWithSensitiveMembersHaveOne) {
    // The row type is local to this test, as it compares two flags where TextCase compares two
    // strings.
    struct Case {
        const char *name;
        // Worked out by the compiler, but stored as an ordinary bool. A wrong answer is then one
        // failed row with a name, where a static_assert would stop the whole file from compiling.
        bool has;
        bool want;
    };
    // Rows that expect the method come first and those that expect none follow the blank line.
    // Having no method does not keep a type out of the texts: EmailMfaSettingsType, AssetType and
    // DeviceSecretVerifierConfigType are false here, yet appear member by member inside the texts
    // expected above. An input and its output are separate rows because they can differ, as
    // ChangePasswordInput and ChangePasswordOutput do.
    const Case cases[] = {
        {"AdminListDevicesInput", hasDebugDescription<AdminListDevicesInput>, true},
        {"AdminListGroupsForUserInput", hasDebugDescription<AdminListGroupsForUserInput>, true},
        {"AdminListUserAuthEventsInput", hasDebugDescription<AdminListUserAuthEventsInput>, true},
        {"AdminRemoveUserFromGroupInput", hasDebugDescription<AdminRemoveUserFromGroupInput>, true},
        {"AdminResetUserPasswordInput", hasDebugDescription<AdminResetUserPasswordInput>, true},
        {"AdminRespondToAuthChallengeInput", hasDebugDescription<AdminRespondToAuthChallengeInput>, true},
        {"AdminRespondToAuthChallengeOutput", hasDebugDescription<AdminRespondToAuthChallengeOutput>, true},
        {"AdminSetUserMFAPreferenceInput", hasDebugDescription<AdminSetUserMFAPreferenceInput>, true},
        {"AdminSetUserPasswordInput", hasDebugDescription<AdminSetUserPasswordInput>, true},
        {"AdminSetUserSettingsInput", hasDebugDescription<AdminSetUserSettingsInput>, true},
        {"AdminUpdateAuthEventFeedbackInput", hasDebugDescription<AdminUpdateAuthEventFeedbackInput>, true},
        {"AdminUpdateDeviceStatusInput", hasDebugDescription<AdminUpdateDeviceStatusInput>, true},
        {"AdminUpdateUserAttributesInput", hasDebugDescription<AdminUpdateUserAttributesInput>, true},
        {"AdminUserGlobalSignOutInput", hasDebugDescription<AdminUserGlobalSignOutInput>, true},
        {"AssociateSoftwareTokenInput", hasDebugDescription<AssociateSoftwareTokenInput>, true},
        {"AssociateSoftwareTokenOutput", hasDebugDescription<AssociateSoftwareTokenOutput>, true},
        {"ChangePasswordInput", hasDebugDescription<ChangePasswordInput>, true},
        {"CompleteWebAuthnRegistrationInput", hasDebugDescription<CompleteWebAuthnRegistrationInput>, true},
        {"ConfirmDeviceInput", hasDebugDescription<ConfirmDeviceInput>, true},
        {"ConfirmForgotPasswordInput", hasDebugDescription<ConfirmForgotPasswordInput>, true},
        {"ConfirmSignUpInput", hasDebugDescription<ConfirmSignUpInput>, true},
        {"ConfirmSignUpOutput", hasDebugDescription<ConfirmSignUpOutput>, true},
        {"CreateManagedLoginBrandingInput", hasDebugDescription<CreateManagedLoginBrandingInput>, true},

        {"AdminLinkProviderForUserInput", hasDebugDescription<AdminLinkProviderForUserInput>, false},
        {"AdminLinkProviderForUserOutput", hasDebugDescription<AdminLinkProviderForUserOutput>, false},
        {"AdminListDevicesOutput", hasDebugDescription<AdminListDevicesOutput>, false},
        {"AdminListGroupsForUserOutput", hasDebugDescription<AdminListGroupsForUserOutput>, false},
        {"AdminListUserAuthEventsOutput", hasDebugDescription<AdminListUserAuthEventsOutput>, false},
        {"AdminRemoveUserFromGroupOutput", hasDebugDescription<AdminRemoveUserFromGroupOutput>, false},
        {"AdminResetUserPasswordOutput", hasDebugDescription<AdminResetUserPasswordOutput>, false},
        {"AdminSetUserMFAPreferenceOutput", hasDebugDescription<AdminSetUserMFAPreferenceOutput>, false},
        {"AdminSetUserPasswordOutput", hasDebugDescription<AdminSetUserPasswordOutput>, false},
        {"AdminSetUserSettingsOutput", hasDebugDescription<AdminSetUserSettingsOutput>, false},
        {"AdminUpdateAuthEventFeedbackOutput", hasDebugDescription<AdminUpdateAuthEventFeedbackOutput>, false},
        {"AdminUpdateDeviceStatusOutput", hasDebugDescription<AdminUpdateDeviceStatusOutput>, false},
        {"AdminUpdateUserAttributesOutput", hasDebugDescription<AdminUpdateUserAttributesOutput>, false},
        {"AdminUserGlobalSignOutOutput", hasDebugDescription<AdminUserGlobalSignOutOutput>, false},
        {"ChangePasswordOutput", hasDebugDescription<ChangePasswordOutput>, false},
        {"CompleteWebAuthnRegistrationOutput", hasDebugDescription<CompleteWebAuthnRegistrationOutput>, false},
        {"ConfirmDeviceOutput", hasDebugDescription<ConfirmDeviceOutput>, false},
        {"ConfirmForgotPasswordOutput", hasDebugDescription<ConfirmForgotPasswordOutput>, false},
        {"CreateGroupInput", hasDebugDescription<CreateGroupInput>, false},
        {"CreateGroupOutput", hasDebugDescription<CreateGroupOutput>, false},
        {"CreateIdentityProviderInput", hasDebugDescription<CreateIdentityProviderInput>, false},
        {"CreateIdentityProviderOutput", hasDebugDescription<CreateIdentityProviderOutput>, false},
        {"CreateManagedLoginBrandingOutput", hasDebugDescription<CreateManagedLoginBrandingOutput>, false},
        {"CreateResourceServerInput", hasDebugDescription<CreateResourceServerInput>, false},
        {"CreateResourceServerOutput", hasDebugDescription<CreateResourceServerOutput>, false},
        {"CreateUserImportJobInput", hasDebugDescription<CreateUserImportJobInput>, false},
        {"CreateUserImportJobOutput", hasDebugDescription<CreateUserImportJobOutput>, false},
        {"CreateUserPoolInput", hasDebugDescription<CreateUserPoolInput>, false},
        {"GroupType", hasDebugDescription<types::GroupType>, false},
        {"ChallengeResponseType", hasDebugDescription<types::ChallengeResponseType>, false},
        {"EventContextDataType", hasDebugDescription<types::EventContextDataType>, false},
        {"EventFeedbackType", hasDebugDescription<types::EventFeedbackType>, false},
        {"EventRiskType", hasDebugDescription<types::EventRiskType>, false},
        {"AuthEventType", hasDebugDescription<types::AuthEventType>, false},
        {"EmailMfaSettingsType", hasDebugDescription<types::EmailMfaSettingsType>, false},
        {"SMSMfaSettingsType", hasDebugDescription<types::SMSMfaSettingsType>, false},
        {"SoftwareTokenMfaSettingsType", hasDebugDescription<types::SoftwareTokenMfaSettingsType>, false},
        {"AdvancedSecurityAdditionalFlowsType", hasDebugDescription<types::AdvancedSecurityAdditionalFlowsType>, false},
        {"AnalyticsConfigurationType", hasDebugDescription<types::AnalyticsConfigurationType>, false},
        {"AssetType", hasDebugDescription<types::AssetType>, false},
        {"DeviceSecretVerifierConfigType", hasDebugDescription<types::DeviceSecretVerifierConfigType>, false},
        {"IdentityProviderType", hasDebugDescription<types::IdentityProviderType>, false},
        {"ManagedLoginBrandingType", hasDebugDescription<types::ManagedLoginBrandingType>, false},
        {"ResourceServerScopeType", hasDebugDescription<types::ResourceServerScopeType>, false},
        {"ResourceServerType", hasDebugDescription<types::ResourceServerType>, false},
        {"UserImportJobType", hasDebugDescription<types::UserImportJobType>, false},
        {"DeviceConfigurationType", hasDebugDescription<types::DeviceConfigurationType>, false},
        {"EmailConfigurationType", hasDebugDescription<types::EmailConfigurationType>, false},
        {"CustomEmailFunqoVersionConfigType", hasDebugDescription<types::CustomEmailFunqoVersionConfigType>, false},
        {"CustomSMSFunqoVersionConfigType", hasDebugDescription<types::CustomSMSFunqoVersionConfigType>, false},
        {"PreTokenGenerationVersionConfigType", hasDebugDescription<types::PreTokenGenerationVersionConfigType>, false},
        {"FunqoConfigType", hasDebugDescription<types::FunqoConfigType>, false},
        {"PasswordPolicyType", hasDebugDescription<types::PasswordPolicyType>, false},
        {"SignInPolicyType", hasDebugDescription<types::SignInPolicyType>, false},
        {"UserPoolPolicyType", hasDebugDescription<types::UserPoolPolicyType>, false},
        {"SmsConfigurationType", hasDebugDescription<types::SmsConfigurationType>, false},
        {"UserAttributeUpdateSettingsType", hasDebugDescription<types::UserAttributeUpdateSettingsType>, false},
        {"UsernameConfigurationType", hasDebugDescription<types::UsernameConfigurationType>, false},
        {"UserPoolAddOnsType", hasDebugDescription<types::UserPoolAddOnsType>, false},
        {"VerificationMessageTemplateType", hasDebugDescription<types::VerificationMessageTemplateType>, false},
    };
    for (const Case &c : cases) {
        // Needed to identify the type, since the comparison below prints just two bools.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.has, c.want);
    }
}

// usingPaginationToken returns a new input that differs from the old one in nextToken alone. A
// page request that lost its limit, pool or user on the way would ask the service a different
// question from the first one.
TEST(PageTokenCopy, OnlyTheTokenChanges) {
    // These two are checked at compile time, so an input that stops meeting the paginator's
    // requirement breaks the build of this test.
    static_assert(clientruntime::PaginateToken<AdminListGroupsForUserInput>);
    static_assert(clientruntime::PaginateToken<AdminListUserAuthEventsInput>);
    // The token type is the bare string, although the nextToken member it goes into can be absent.
    static_assert(std::is_same_v<AdminListGroupsForUserInput::Token, std::string>);
    // It pages with paginationToken and has no page-token copy.
    static_assert(!clientruntime::PaginateToken<AdminListDevicesInput>);

    // Starts with all four members set, including a token, so the copy has to replace "page-1" and
    // not merely fill a gap.
    const AdminListGroupsForUserInput groups{
        .limit = 7, .nextToken = "page-1", .userPoolId = "pool-1", .username = "jo"};
    const AdminListGroupsForUserInput nextGroups = groups.usingPaginationToken("page-2");
    // The member is an optional compared with a plain value: if the copy had lost it, the
    // comparison would be false and the test would fail without reading an empty optional.
    EXPECT_EQ(nextGroups.limit, 7);
    EXPECT_EQ(nextGroups.userPoolId, "pool-1");
    EXPECT_EQ(nextGroups.username, "jo");
    EXPECT_EQ(nextGroups.nextToken, "page-2");
    // The source keeps its own token, which shows that the copy shares no state with it.
    EXPECT_EQ(groups.nextToken, "page-1");

    // The usual first request, with neither limit nor token. The copy must gain a token and
    // nothing else.
    const AdminListGroupsForUserInput first{.userPoolId = "pool-1", .username = "jo"};
    const AdminListGroupsForUserInput second = first.usingPaginationToken("page-2");
    // Absent has to stay absent; a copy that turned the missing limit into 0 would hold a value
    // and fail here.
    EXPECT_FALSE(second.limit);
    EXPECT_EQ(second.userPoolId, "pool-1");
    EXPECT_EQ(second.username, "jo");
    EXPECT_EQ(second.nextToken, "page-2");
    // Checked on the source: giving the copy a token must not give one to the request it was made
    // from.
    EXPECT_FALSE(first.nextToken);

    // The same rule for the second input type, whose page size is called maxResults and not limit.
    // It has no token at first, so the copy goes from none to "events-2".
    const AdminListUserAuthEventsInput events{.maxResults = 20, .userPoolId = "pool-2", .username = "al"};
    const AdminListUserAuthEventsInput nextEvents = events.usingPaginationToken("events-2");
    EXPECT_EQ(nextEvents.maxResults, 20);
    EXPECT_EQ(nextEvents.userPoolId, "pool-2");
    EXPECT_EQ(nextEvents.username, "al");
    EXPECT_EQ(nextEvents.nextToken, "events-2");
}

// Answers pages by the token a request carries, noting each request.
struct GroupPages {
    // Keyed by the token of the request, with std::nullopt as the key of the first page. An empty
    // optional orders before any held string, so it works as a map key beside "t2" and "t3".
    std::map<std::optional<std::string>, AdminListGroupsForUserOutput> pages;
    // Copies of the requests in the order they arrived, read by the test after the paging is over.
    std::vector<AdminListGroupsForUserInput> sent;

    // A coroutine that takes the input by value, so its frame owns it for as long as the task
    // lives. The service comes in as a pointer and is not owned, so it must outlive every task
    // made here.
    static platform::async::Task<AdminListGroupsForUserOutput>
    call(GroupPages *self, AdminListGroupsForUserInput input) {
        // Noted before the lookup, so a request with an unexpected token is still on record when
        // the lookup fails.
        self->sent.push_back(input);
        // A token with no page makes at() throw std::out_of_range, so a wrong token cannot pass as
        // an empty page. The page is copied out and stays in the map.
        co_return self->pages.at(input.nextToken);
    }
};

// Runs the paginator over three linked pages and checks both sides: the pages that come out and
// the requests that go in. The chain is no token to "a" and "t2", then "t2" to "b" and "t3", then
// "t3" to "c" with no further token.
TEST(PageTokenCopy, APaginatorAsksForEachPageThroughIt) {
    // Declared before the paginator, whose last argument captures it by reference, so it is
    // destroyed after it.
    GroupPages service;
    service.pages[std::nullopt] = {.groups = {{{.groupName = "a"}}}, .nextToken = "t2"};
    service.pages["t2"] = {.groups = {{{.groupName = "b"}}}, .nextToken = "t3"};
    // No nextToken is set on this page, and that absence is what ends the paging.
    service.pages["t3"] = {.groups = {{{.groupName = "c"}}}};
    // The two readers tell the paginator where the token sits in a request and in an answer, and
    // the last lambda performs one request. The first input has no token, so the first lookup uses
    // the std::nullopt key.
    const clientruntime::PaginatorSequence<AdminListGroupsForUserInput, AdminListGroupsForUserOutput> paginator(
        AdminListGroupsForUserInput{.limit = 1, .userPoolId = "pool", .username = "jo"},
        [](const AdminListGroupsForUserInput &input) { return input.nextToken; },
        [](const AdminListGroupsForUserOutput &output) { return output.nextToken; },
        {},
        [&service](AdminListGroupsForUserInput input) { return GroupPages::call(&service, std::move(input)); });
    auto pages = paginator.makeAsyncIterator();
    std::vector<std::string> names;
    // Four calls are enough: three pages and one empty answer. The bound of five keeps a paginator
    // that never ends from hanging the test; it would collect too many names and fail the
    // comparison below.
    for (int i = 0; i < 5; ++i) {
        auto next = pages.next();
        // Blocks this thread until the page is there, so at most one request is under way and the
        // order in sent is fixed.
        const std::optional<AdminListGroupsForUserOutput> page = platform::async::syncWait(std::move(next));
        // An empty optional is the paginator's end mark, distinct from a page whose group list is
        // empty.
        if (!page) {
            break;
        }
        // Each fake page holds exactly one group, so index 0 stands for the page. A group without
        // a name would add "?" and show up as a difference in the list, not as an exception.
        names.push_back(page->groups->at(0).groupName.value_or("?"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    // Fatal, unlike the checks around it, because the lines below index up to sent[2]. The count
    // also shows that the end was found without a fourth request: the missing token of the third
    // page was enough.
    ASSERT_EQ(service.sent.size(), 3u);
    // Every request, not just the first, must carry the original limit, pool and user, which ties
    // the paginator to the copy tested above.
    for (const AdminListGroupsForUserInput &input : service.sent) {
        EXPECT_EQ(input.limit, 1);
        EXPECT_EQ(input.userPoolId, "pool");
        EXPECT_EQ(input.username, "jo");
    }
    // Each request after the first carries the token of the answer before it: none, then "t2" from
    // the first page, then "t3" from the second.
    EXPECT_FALSE(service.sent[0].nextToken);
    EXPECT_EQ(service.sent[1].nextToken, "t2");
    EXPECT_EQ(service.sent[2].nextToken, "t3");
}

// Fixes which members are plain and which are optional, and what each kind holds in a struct made
// without arguments. The difference reaches callers: a plain member reads as false or 0 when
// nothing was given, while an optional one can say that nothing was given.
TEST(ValuesWithoutArguments, PlainMembersStartAtFalseOrZeroAndTheRestAbsent) {
    // The types are pinned at compile time because the value checks further down cannot tell them
    // apart: EXPECT_FALSE accepts a plain false and an absent optional alike.
    static_assert(std::is_same_v<decltype(types::UserImportJobType::failedUsers), std::int64_t>);
    static_assert(std::is_same_v<decltype(types::PasswordPolicyType::requireSymbols), bool>);
    // Within the same password policy the minimum length may be absent, while the requirement
    // flags are plain bools.
    static_assert(std::is_same_v<decltype(types::PasswordPolicyType::minimumLength), std::optional<std::int64_t>>);
    static_assert(std::is_same_v<decltype(types::EventRiskType::compromisedCredentialsDetected), std::optional<bool>>);
    static_assert(std::is_same_v<decltype(types::AssetType::bytes), std::optional<clientruntime::Data>>);
    static_assert(
        std::
            is_same_v<decltype(CompleteWebAuthnRegistrationInput::credential), std::optional<clientruntime::Document>>);
    static_assert(
        std::is_same_v<decltype(CreateManagedLoginBrandingInput::settings), std::optional<clientruntime::Document>>);
    // This name has two types: optional in the request that creates a branding, where it may be
    // left out, and a plain bool in ManagedLoginBrandingType.
    static_assert(
        std::is_same_v<decltype(CreateManagedLoginBrandingInput::useOstrelProvidedValues), std::optional<bool>>);
    static_assert(std::is_same_v<decltype(types::ManagedLoginBrandingType::useOstrelProvidedValues), bool>);

    // Declared const and without an initialiser. For a simple struct this compiles only if its
    // plain numbers have initialisers of their own, so dropping one from the model would be
    // noticed here.
    const types::UserImportJobType job;
    EXPECT_EQ(job.failedUsers, 0);
    EXPECT_EQ(job.importedUsers, 0);
    EXPECT_EQ(job.skippedUsers, 0);
    // Each name stands for "holds a value", so the whole is false only when all ten are absent. A
    // failure does not say which member was set.
    EXPECT_FALSE(
        job.metrivoLogsRoleZerna || job.completionDate || job.completionMessage || job.creationDate || job.jobId ||
        job.jobName || job.preSignedUrl || job.startDate || job.status || job.userPoolId);

    const types::DeviceConfigurationType device;
    EXPECT_FALSE(device.challengeRequiredOnNewDevice);
    EXPECT_FALSE(device.deviceOnlyRememberedOnUserPrompt);

    // Mixes both kinds: the flags and the validity days start at false and 0, while the minimum
    // length and the history size start absent.
    const types::PasswordPolicyType policy;
    EXPECT_FALSE(policy.requireLowercase || policy.requireNumbers || policy.requireSymbols || policy.requireUppercase);
    // Compared with 0 and not tested for absence, so an optional without a value would fail here.
    EXPECT_EQ(policy.temporaryPasswordValidityDays, 0);
    EXPECT_FALSE(policy.minimumLength || policy.passwordHistorySize);

    // Each pair of parentheses makes a new temporary, so the two halves look at separate objects
    // with the same starting values.
    EXPECT_FALSE(types::EmailMfaSettingsType().enabled || types::EmailMfaSettingsType().preferredMfa);
    EXPECT_FALSE(types::SMSMfaSettingsType().enabled || types::SMSMfaSettingsType().preferredMfa);
    EXPECT_FALSE(types::SoftwareTokenMfaSettingsType().enabled || types::SoftwareTokenMfaSettingsType().preferredMfa);
    EXPECT_FALSE(types::AnalyticsConfigurationType().userDataShared);
    EXPECT_FALSE(types::ManagedLoginBrandingType().useOstrelProvidedValues);
    EXPECT_FALSE(types::ManagedLoginBrandingType().settings);
    EXPECT_FALSE(ConfirmDeviceOutput().userConfirmationNecessary);
    // Passes because no value is held. An optional<bool> that holds false converts to true and
    // would fail, so this check tells "not reported" from "reported as false".
    EXPECT_FALSE(types::EventRiskType().compromisedCredentialsDetected);
    EXPECT_FALSE(types::UsernameConfigurationType().caseSensitive);
    EXPECT_FALSE(CompleteWebAuthnRegistrationInput().credential);
    // Absent data and empty data are different states: a zero-length value would count as held and
    // fail.
    EXPECT_FALSE(types::AssetType().bytes);
    const CreateUserPoolInput pool;
    // Checks five members of the pool request, nested structs and the tag map among them: leaving
    // one out must give an absent value and not an empty struct or map.
    EXPECT_FALSE(pool.policies || pool.funqoConfig || pool.userPoolTags || pool.schema || pool.poolName);
}

} // namespace clients::userpool::adminandpool
