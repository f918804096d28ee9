/*
 * Checks that the debug texts of the user pool records show their plain members and hide the
 * secret ones behind a fixed placeholder. Each row builds a record, takes its debugDescription()
 * at once and carries only the resulting string onwards. One group of tests compares whole texts
 * through expectTexts; the sweep at the end checks the type name, the number of placeholders and
 * the member names beside them. Both then search the text for every entry of kMarkers, which ties
 * them to the shared sample values: values starting with "x-" stand in secret members, values
 * starting with "m-" in members that may be printed.
 */
#include "clients/userpool/Structures.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The redacting debug texts of the app-client, risk, device, password, token and UI-customisation types and of the
// later inputs, outputs and user types: exact texts, and a sweep that sets every redacted member to its own marker.
namespace clients::userpool::redactedtext {

namespace types = OstrelIdentityProviderClientTypes;

// The quotes belong to the placeholder, so a search for it matches only the quoted form that the
// texts print after a member name.
constexpr const char *kRedacted = "\"CONTENT_REDACTED\"";

// Counts the places where part starts in text. The helpers here have external linkage, so another
// source file linked into the same test program must not define the same names in this namespace.
std::size_t countOf(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    // The search moves on by one character, not by the length of part, so overlapping matches
    // would each count: "aa" occurs twice in "aaa". An empty part matches at every position and at
    // the end, giving 4 for "abc"; the callers here pass only non-empty parts.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// One marker per kind of secret; no text below may hold any of them.
const char *const kMarkers[] = {
    "x-access-token",
    "x-id-token",
    "x-refresh-token",
    "x-client-id",
    "x-client-secret",
    "x-secret-hash",
    "x-user-name",
    "x-session",
    "x-code",
    "x-user-code",
    "x-password",
    "x-token",
    "x-feedback-token",
    "x-challenge-response",
    "x-auth-parameter",
    "x-encoded-data",
    "x-user-ip",
    "x-attribute-value"};

// Plain data for the clientMetadata members. Neither string is in kMarkers, so the exact texts can
// require it to be printed in full as ["m-key": "m-value"].
const std::map<std::string, std::string> kMetadata{{"m-key", "m-value"}};
const types::AnalyticsMetadataType kAnalytics{.analyticsEndpointId = "m-endpoint"};
// Both values are markers. The inputs that take this record replace it as a whole, so it adds one
// placeholder under userContextData and not one for each of its own members. In the sweep it
// therefore belongs to the redacted names and not to the nested count.
const types::UserContextDataType kUserContext{.encodedData = "x-encoded-data", .ipAddress = "x-user-ip"};
// A list holding one attribute. The list itself is printed and so is the name "email"; only the
// value is redacted, inside the element's own text. Each member set to this list therefore adds
// one nested placeholder to the text of the record around it.
const std::vector<types::AttributeType> kAttributes{{.name = "email", .value = "x-attribute-value"}};

// A result with all three tokens set and newDeviceMetadata left unset. An output that holds it
// prints it in place, which brings three nested placeholders into the outer text.
types::AuthenticationResultType tokens() {
    return {
        .accessToken = "x-access-token",
        .expiresIn = 3600,
        .idToken = "x-id-token",
        .refreshToken = "x-refresh-token",
        .tokenType = "Bearer"};
}

// The text expected for tokens(), to be changed together with it. The plain members come first and
// the three tokens last, although accessToken is the first one set above. The lifetime appears as
// a bare 3600, without the Optional(...) that surrounds the token type.
const std::string kTokensText = "AuthenticationResultType(expiresIn: 3600, newDeviceMetadata: nil, tokenType: "
                                "Optional(\"Bearer\"), accessToken: \"CONTENT_REDACTED\", idToken: "
                                "\"CONTENT_REDACTED\", refreshToken: \"CONTENT_REDACTED\")";

// One exact comparison. Both texts are owned strings, as the vector of rows outlives the records
// they were taken from and one wanted text is joined together at run time around kTokensText.
struct TextCase {
    const char *name;
    std::string got;
    std::string want;
};

// Compares each text in full, then searches it for the markers. A failure does not stop the loop,
// so one run reports every row that differs.
void expectTexts(const std::vector<TextCase> &cases) {
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
        // Equality alone would accept a secret that had also been copied into the wanted text, for
        // instance when real output is pasted in as the new expectation. This search fails in that
        // case too. It knows only the strings listed in kMarkers, so a new secret sample value has
        // to be added there to be looked for.
        for (const char *marker : kMarkers) {
            // The marker is added to the message because the comparison itself would report only a
            // position in the text.
            EXPECT_EQ(c.got.find(marker), std::string::npos) << marker;
        }
    }
}

// The order of printing differs from the order of the members: GetTokensFromRefreshTokenInput has
// clientId first, yet its text starts with clientMetadata and deviceKey and puts the three
// redacted members at the end. The designated initialisers must follow the order of declaration,
// so the rows cannot be arranged like their texts.
TEST(RedactedTexts, TokenPasswordAndDeviceInputsPrintTheirPlainMembersFirst) {
    // A member that is set prints as Optional(...) and an unset one as nil, which is why a limit
    // of 0 needs its own row: it must give Optional(0) and not look like a missing limit. The
    // redacted members make no such difference, since the empty ListDevicesInput still prints the
    // placeholder for its access token. A nested record, such as the analytics metadata, prints
    // its own full text inside the Optional(...).
    expectTexts({
        {"GetTokensFromRefreshTokenInput",
         GetTokensFromRefreshTokenInput{
             .clientId = "x-client-id",
             .clientMetadata = kMetadata,
             .clientSecret = "x-client-secret",
             .deviceKey = "m-device",
             .refreshToken = "x-refresh-token"}
             .debugDescription(),
         "GetTokensFromRefreshTokenInput(clientMetadata: Optional([\"m-key\": \"m-value\"]), deviceKey: "
         "Optional(\"m-device\"), clientId: \"CONTENT_REDACTED\", clientSecret: \"CONTENT_REDACTED\", refreshToken: "
         "\"CONTENT_REDACTED\")"},
        {"ForgotPasswordInput",
         ForgotPasswordInput{
             .analyticsMetadata = kAnalytics,
             .clientId = "x-client-id",
             .clientMetadata = kMetadata,
             .secretHash = "x-secret-hash",
             .userContextData = kUserContext,
             .username = "x-user-name"}
             .debugDescription(),
         "ForgotPasswordInput(analyticsMetadata: Optional(AnalyticsMetadataType(analyticsEndpointId: "
         "Optional(\"m-endpoint\"))), clientMetadata: Optional([\"m-key\": \"m-value\"]), clientId: "
         "\"CONTENT_REDACTED\", secretHash: \"CONTENT_REDACTED\", userContextData: \"CONTENT_REDACTED\", username: "
         "\"CONTENT_REDACTED\")"},
        {"DescribeManagedLoginBrandingByClientInput",
         DescribeManagedLoginBrandingByClientInput{
             .clientId = "x-client-id", .returnMergedResources = true, .userPoolId = "m-pool"}
             .debugDescription(),
         "DescribeManagedLoginBrandingByClientInput(returnMergedResources: Optional(true), userPoolId: "
         "Optional(\"m-pool\"), clientId: \"CONTENT_REDACTED\")"},
        {"ListDevicesInput with a present zero",
         ListDevicesInput{.accessToken = "x-access-token", .limit = 0}.debugDescription(),
         R"(ListDevicesInput(limit: Optional(0), paginationToken: nil, accessToken: "CONTENT_REDACTED"))"},
        {"ListDevicesInput without a limit",
         ListDevicesInput{}.debugDescription(),
         R"(ListDevicesInput(limit: nil, paginationToken: nil, accessToken: "CONTENT_REDACTED"))"},
        {"VerifyUserAttributeInput",
         VerifyUserAttributeInput{.accessToken = "x-access-token", .attributeName = "email", .code = "x-code"}
             .debugDescription(),
         R"(VerifyUserAttributeInput(attributeName: Optional("email"), accessToken: "CONTENT_REDACTED", code: "CONTENT_REDACTED"))"},
        {"VerifySoftwareTokenInput",
         VerifySoftwareTokenInput{
             .accessToken = "x-access-token",
             .friendlyDeviceName = "m-phone",
             .session = "x-session",
             .userCode = "x-user-code"}
             .debugDescription(),
         "VerifySoftwareTokenInput(friendlyDeviceName: Optional(\"m-phone\"), accessToken: \"CONTENT_REDACTED\", "
         "session: \"CONTENT_REDACTED\", userCode: \"CONTENT_REDACTED\")"},
        {"UICustomizationType",
         types::UICustomizationType{
             .clientId = "x-client-id", .css = ".b{}", .cssVersion = "3", .imageUrl = "m-image", .userPoolId = "m-pool"}
             .debugDescription(),
         "UICustomizationType(creationDate: nil, css: Optional(\".b{}\"), cssVersion: Optional(\"3\"), imageUrl: "
         "Optional(\"m-image\"), lastModifiedDate: nil, userPoolId: Optional(\"m-pool\"), clientId: "
         "\"CONTENT_REDACTED\")"},
        {"UserPoolClientDescription",
         types::UserPoolClientDescription{
             .clientId = "x-client-id", .clientName = "m-client-name", .userPoolId = "m-pool"}
             .debugDescription(),
         "UserPoolClientDescription(clientName: Optional(\"m-client-name\"), userPoolId: Optional(\"m-pool\"), "
         "clientId: \"CONTENT_REDACTED\")"},
    });
}

// Covers how the less simple values print. Enumerations appear as the name of their case, such as
// smsMfa, without quotes. Quotes inside a string are escaped with a backslash, so the challenge
// parameter ["SOFTWARE_TOKEN_MFA"] comes out as "[\"SOFTWARE_TOKEN_MFA\"]". An empty list that is
// set gives Optional([]), not nil, and userConfirmed prints as a bare false when nothing sets it.
TEST(RedactedTexts, ChallengesSignUpAndClientUpdates) {
    // In the output row the wanted text is put together around kTokensText, so a change to the
    // text of the token record has to be made only there. In the sign-up row the attribute list
    // shows that redaction also works one level down: the element is printed, its value is not.
    expectTexts({
        {"RespondToAuthChallengeInput",
         RespondToAuthChallengeInput{
             .analyticsMetadata = kAnalytics,
             .challengeName = types::ChallengeNameType::smsMfa,
             .challengeResponses = {{{"SMS_MFA_CODE", "x-challenge-response"}}},
             .clientId = "x-client-id",
             .clientMetadata = kMetadata,
             .session = "x-session",
             .userContextData = kUserContext}
             .debugDescription(),
         "RespondToAuthChallengeInput(analyticsMetadata: Optional(AnalyticsMetadataType(analyticsEndpointId: "
         "Optional(\"m-endpoint\"))), challengeName: Optional(smsMfa), clientMetadata: Optional([\"m-key\": "
         "\"m-value\"]), challengeResponses: \"CONTENT_REDACTED\", clientId: \"CONTENT_REDACTED\", session: "
         "\"CONTENT_REDACTED\", userContextData: \"CONTENT_REDACTED\")"},
        // Challenge parameters are the service's challenge data, not a user secret: printed.
        {"RespondToAuthChallengeOutput",
         RespondToAuthChallengeOutput{
             .authenticationResult = tokens(),
             .challengeName = types::ChallengeNameType::mfaSetup,
             .challengeParameters = {{{"MFAS_CAN_SETUP", "[\"SOFTWARE_TOKEN_MFA\"]"}}},
             .session = "x-session"}
             .debugDescription(),
         "RespondToAuthChallengeOutput(authenticationResult: Optional(" + kTokensText +
             "), challengeName: Optional(mfaSetup), challengeParameters: Optional([\"MFAS_CAN_SETUP\": "
             "\"[\\\"SOFTWARE_TOKEN_MFA\\\"]\"]), session: \"CONTENT_REDACTED\")"},
        {"SignUpInput",
         SignUpInput{
             .clientId = "x-client-id",
             .password = "x-password",
             .secretHash = "x-secret-hash",
             .userAttributes = kAttributes,
             .userContextData = kUserContext,
             .username = "x-user-name",
             .validationData = std::vector<types::AttributeType>{}}
             .debugDescription(),
         "SignUpInput(analyticsMetadata: nil, clientMetadata: nil, userAttributes: "
         "Optional([AttributeType(name: Optional(\"email\"), value: \"CONTENT_REDACTED\")]), validationData: "
         "Optional([]), clientId: \"CONTENT_REDACTED\", password: \"CONTENT_REDACTED\", secretHash: "
         "\"CONTENT_REDACTED\", userContextData: \"CONTENT_REDACTED\", username: \"CONTENT_REDACTED\")"},
        {"SignUpOutput",
         SignUpOutput{
             .codeDeliveryDetails =
                 types::CodeDeliveryDetailsType{
                     .attributeName = "email",
                     .deliveryMedium = types::DeliveryMediumType::email,
                     .destination = "m***@e.com"},
             .session = "x-session",
             .userSub = "m-sub"}
             .debugDescription(),
         "SignUpOutput(codeDeliveryDetails: Optional(CodeDeliveryDetailsType(attributeName: Optional(\"email\"), "
         "deliveryMedium: Optional(email), destination: Optional(\"m***@e.com\"))), userConfirmed: false, userSub: "
         "Optional(\"m-sub\"), session: \"CONTENT_REDACTED\")"},
        {"SignUpOutput, confirmed",
         SignUpOutput{.userConfirmed = true}.debugDescription(),
         R"(SignUpOutput(codeDeliveryDetails: nil, userConfirmed: true, userSub: nil, session: "CONTENT_REDACTED"))"},
        {"UpdateUserPoolClientInput",
         UpdateUserPoolClientInput{
             .allowedOAuthFlows = {{types::OAuthFlowType::code}},
             .clientId = "x-client-id",
             .refreshTokenValidity = 0,
             .userPoolId = "m-pool"}
             .debugDescription(),
         "UpdateUserPoolClientInput(accessTokenValidity: nil, allowedOAuthFlows: Optional([code]), "
         "allowedOAuthFlowsUserPoolClient: nil, allowedOAuthScopes: nil, analyticsConfiguration: nil, "
         "authSessionValidity: nil, callbackURLs: nil, clientName: nil, defaultRedirectURI: nil, "
         "enablePropagateAdditionalUserContextData: nil, enableTokenRevocation: nil, explicitAuthFlows: nil, "
         "idTokenValidity: nil, logoutURLs: nil, preventUserExistenceErrors: nil, readAttributes: nil, "
         "refreshTokenRotation: nil, refreshTokenValidity: Optional(0), supportedIdentityProviders: nil, "
         "tokenValidityUnits: nil, userPoolId: Optional(\"m-pool\"), writeAttributes: nil, clientId: "
         "\"CONTENT_REDACTED\")"},
    });
    // An input with nothing set, to count its members without writing the long text a second time.
    const std::string update = UpdateUserPoolClientInput{}.debugDescription();
    // One nil for each plain member. The row above sets three of the 22, allowedOAuthFlows,
    // refreshTokenValidity and userPoolId, so its text holds 19. A plain member added to the type
    // or taken away changes this number as well as that text.
    EXPECT_EQ(countOf(update, ": nil"), 22u);
    // The client id counts although it is unset here, because the placeholder does not depend on
    // whether there is a value.
    EXPECT_EQ(countOf(update, kRedacted), 1u);
}

// For the first three types an empty and a filled value must give the same string, so a log line
// cannot even tell whether a token or client secret was present. The last three types are checked
// with a filled value only.
TEST(RedactedTexts, TypesWithNothingPrintedGiveOneTextForEveryValue) {
    // Each of these strings is the wanted text of two rows, the empty and the full one, so that
    // the two cannot drift apart.
    const std::string deleteUser = R"(DeleteUserInput(accessToken: "CONTENT_REDACTED"))";
    const std::string getUser = R"(GetUserInput(accessToken: "CONTENT_REDACTED"))";
    const std::string revoke =
        R"(RevokeTokenInput(clientId: "CONTENT_REDACTED", clientSecret: "CONTENT_REDACTED", token: "CONTENT_REDACTED"))";
    expectTexts({
        {"DeleteUserInput, empty", DeleteUserInput{}.debugDescription(), deleteUser},
        {"DeleteUserInput, full", DeleteUserInput{.accessToken = "x-access-token"}.debugDescription(), deleteUser},
        {"GetUserInput, empty", GetUserInput{}.debugDescription(), getUser},
        {"GetUserInput, full", GetUserInput{.accessToken = "x-access-token"}.debugDescription(), getUser},
        {"RevokeTokenInput, empty", RevokeTokenInput{}.debugDescription(), revoke},
        {"RevokeTokenInput, full",
         RevokeTokenInput{.clientId = "x-client-id", .clientSecret = "x-client-secret", .token = "x-token"}
             .debugDescription(),
         revoke},
        {"GetUserAuthFactorsInput",
         GetUserAuthFactorsInput{.accessToken = "x-access-token"}.debugDescription(),
         R"(GetUserAuthFactorsInput(accessToken: "CONTENT_REDACTED"))"},
        {"GlobalSignOutInput",
         GlobalSignOutInput{.accessToken = "x-access-token"}.debugDescription(),
         R"(GlobalSignOutInput(accessToken: "CONTENT_REDACTED"))"},
        {"StartWebAuthnRegistrationInput",
         StartWebAuthnRegistrationInput{.accessToken = "x-access-token"}.debugDescription(),
         R"(StartWebAuthnRegistrationInput(accessToken: "CONTENT_REDACTED"))"},
    });
}

// Every type with a redacting text, its redacted members each set to a marker: the text starts with the short type
// name, redacts exactly the listed members (plus the nested ones counted apart) and shows no marker.
struct SweepCase {
    // Used both as the trace label and as the expected start of the text, so it must be the exact
    // type name without a namespace. A remark such as ", empty", as the exact-text rows have it,
    // would make the row fail.
    const char *name;
    std::string text;
    // The names as they are printed, of the record's own redacted members only. Their number
    // enters the expected count, so a name left out or listed twice fails the row.
    std::vector<const char *> redacted;
    // Placeholders that come from records printed inside this one: one for each attribute in a
    // list and three for a set of tokens. Rows without such records leave it out and get 0.
    std::size_t nested = 0;
};

// Works without the full texts, so a change in a plain member does not touch it. For
// InitiateAuthOutput the count must be 4, from session and the three tokens; for SignUpInput it
// must be 7, from five members of its own and one value in each of userAttributes and
// validationData.
TEST(RedactedTexts, NoMarkerShowsInAnyTypeAlsoWhereNested) {
    // A new type with a redacted member needs a row here, with each of those members set to a
    // string from kMarkers. A member left unset still prints the placeholder, so its row would
    // pass without showing that a real value stays hidden.
    const SweepCase cases[] = {
        {"UserPoolClientType",
         types::UserPoolClientType{.clientId = "x-client-id", .clientSecret = "x-client-secret"}.debugDescription(),
         {"clientId", "clientSecret"}},
        {"DeleteUserPoolClientInput",
         DeleteUserPoolClientInput{.clientId = "x-client-id"}.debugDescription(),
         {"clientId"}},
        {"DescribeUserPoolClientInput",
         DescribeUserPoolClientInput{.clientId = "x-client-id"}.debugDescription(),
         {"clientId"}},
        {"RiskConfigurationType",
         types::RiskConfigurationType{.clientId = "x-client-id"}.debugDescription(),
         {"clientId"}},
        {"DescribeRiskConfigurationInput",
         DescribeRiskConfigurationInput{.clientId = "x-client-id"}.debugDescription(),
         {"clientId"}},
        {"DeleteUserInput", DeleteUserInput{.accessToken = "x-access-token"}.debugDescription(), {"accessToken"}},
        {"DeleteUserAttributesInput",
         DeleteUserAttributesInput{.accessToken = "x-access-token", .userAttributeNames = {{"m-attribute"}}}
             .debugDescription(),
         {"accessToken"}},
        {"DeleteWebAuthnCredentialInput",
         DeleteWebAuthnCredentialInput{.accessToken = "x-access-token", .credentialId = "m-credential"}
             .debugDescription(),
         {"accessToken"}},
        {"DescribeManagedLoginBrandingByClientInput",
         DescribeManagedLoginBrandingByClientInput{.clientId = "x-client-id"}.debugDescription(),
         {"clientId"}},
        {"ForgetDeviceInput",
         ForgetDeviceInput{.accessToken = "x-access-token", .deviceKey = "m-device"}.debugDescription(),
         {"accessToken"}},
        {"ForgotPasswordInput",
         ForgotPasswordInput{
             .clientId = "x-client-id",
             .secretHash = "x-secret-hash",
             .userContextData = kUserContext,
             .username = "x-user-name"}
             .debugDescription(),
         {"clientId", "secretHash", "userContextData", "username"}},
        {"GetDeviceInput",
         GetDeviceInput{.accessToken = "x-access-token", .deviceKey = "m-device"}.debugDescription(),
         {"accessToken"}},
        {"GetTokensFromRefreshTokenInput",
         GetTokensFromRefreshTokenInput{
             .clientId = "x-client-id", .clientSecret = "x-client-secret", .refreshToken = "x-refresh-token"}
             .debugDescription(),
         {"clientId", "clientSecret", "refreshToken"}},
        {"GetUICustomizationInput",
         GetUICustomizationInput{.clientId = "x-client-id", .userPoolId = "m-pool"}.debugDescription(),
         {"clientId"}},
        {"UICustomizationType", types::UICustomizationType{.clientId = "x-client-id"}.debugDescription(), {"clientId"}},
        {"GetUserInput", GetUserInput{.accessToken = "x-access-token"}.debugDescription(), {"accessToken"}},

        {"AdminAddUserToGroupInput",
         AdminAddUserToGroupInput{.groupName = "m-group", .username = "x-user-name"}.debugDescription(),
         {"username"}},
        {"AdminConfirmSignUpInput",
         AdminConfirmSignUpInput{.clientMetadata = kMetadata, .username = "x-user-name"}.debugDescription(),
         {"username"}},
        {"AdminDeleteUserAttributesInput",
         AdminDeleteUserAttributesInput{.username = "x-user-name"}.debugDescription(),
         {"username"}},
        {"AdminDeleteUserInput", AdminDeleteUserInput{.username = "x-user-name"}.debugDescription(), {"username"}},
        {"AdminDisableUserInput", AdminDisableUserInput{.username = "x-user-name"}.debugDescription(), {"username"}},
        {"AdminEnableUserInput", AdminEnableUserInput{.username = "x-user-name"}.debugDescription(), {"username"}},
        {"AdminForgetDeviceInput", AdminForgetDeviceInput{.username = "x-user-name"}.debugDescription(), {"username"}},
        {"AdminGetDeviceInput", AdminGetDeviceInput{.username = "x-user-name"}.debugDescription(), {"username"}},
        {"AdminGetUserInput", AdminGetUserInput{.username = "x-user-name"}.debugDescription(), {"username"}},
        {"AdminRemoveUserFromGroupInput",
         AdminRemoveUserFromGroupInput{.username = "x-user-name"}.debugDescription(),
         {"username"}},
        {"AdminResetUserPasswordInput",
         AdminResetUserPasswordInput{.username = "x-user-name"}.debugDescription(),
         {"username"}},
        {"AdminSetUserSettingsInput",
         AdminSetUserSettingsInput{.username = "x-user-name"}.debugDescription(),
         {"username"}},
        {"AdminUpdateUserAttributesInput",
         AdminUpdateUserAttributesInput{.userAttributes = kAttributes, .username = "x-user-name"}.debugDescription(),
         {"username"},
         1},
        {"AdminUserGlobalSignOutInput",
         AdminUserGlobalSignOutInput{.username = "x-user-name"}.debugDescription(),
         {"username"}},
        {"AttributeType", kAttributes.front().debugDescription(), {"value"}},
        {"GetUserAttributeVerificationCodeInput",
         GetUserAttributeVerificationCodeInput{.accessToken = "x-access-token", .attributeName = "email"}
             .debugDescription(),
         {"accessToken"}},
        {"GetUserAuthFactorsInput",
         GetUserAuthFactorsInput{.accessToken = "x-access-token"}.debugDescription(),
         {"accessToken"}},
        {"GetUserAuthFactorsOutput",
         GetUserAuthFactorsOutput{
             .configuredUserAuthFactors = {{types::AuthFactorType::password}}, .username = "x-user-name"}
             .debugDescription(),
         {"username"}},
        {"GetUserOutput",
         GetUserOutput{.userAttributes = kAttributes, .username = "x-user-name"}.debugDescription(),
         {"username"},
         1},
        {"GlobalSignOutInput", GlobalSignOutInput{.accessToken = "x-access-token"}.debugDescription(), {"accessToken"}},
        {"InitiateAuthInput",
         InitiateAuthInput{
             .authParameters = {{{"REFRESH_TOKEN", "x-auth-parameter"}}},
             .clientId = "x-client-id",
             .session = "x-session",
             .userContextData = kUserContext}
             .debugDescription(),
         {"authParameters", "clientId", "session", "userContextData"}},
        {"InitiateAuthOutput",
         InitiateAuthOutput{.authenticationResult = tokens(), .session = "x-session"}.debugDescription(),
         {"session"},
         3},
        {"ListDevicesInput", ListDevicesInput{.accessToken = "x-access-token"}.debugDescription(), {"accessToken"}},
        {"ListWebAuthnCredentialsInput",
         ListWebAuthnCredentialsInput{.accessToken = "x-access-token", .maxResults = 5}.debugDescription(),
         {"accessToken"}},
        {"ResendConfirmationCodeInput",
         ResendConfirmationCodeInput{
             .clientId = "x-client-id",
             .secretHash = "x-secret-hash",
             .userContextData = kUserContext,
             .username = "x-user-name"}
             .debugDescription(),
         {"clientId", "secretHash", "userContextData", "username"}},
        {"RespondToAuthChallengeInput",
         RespondToAuthChallengeInput{
             .challengeResponses = {{{"ANSWER", "x-challenge-response"}}},
             .clientId = "x-client-id",
             .session = "x-session",
             .userContextData = kUserContext}
             .debugDescription(),
         {"challengeResponses", "clientId", "session", "userContextData"}},
        {"RespondToAuthChallengeOutput",
         RespondToAuthChallengeOutput{.authenticationResult = tokens(), .session = "x-session"}.debugDescription(),
         {"session"},
         3},
        {"RevokeTokenInput",
         RevokeTokenInput{.clientId = "x-client-id", .clientSecret = "x-client-secret", .token = "x-token"}
             .debugDescription(),
         {"clientId", "clientSecret", "token"}},
        {"SetRiskConfigurationInput",
         SetRiskConfigurationInput{.clientId = "x-client-id", .userPoolId = "m-pool"}.debugDescription(),
         {"clientId"}},
        {"SetUICustomizationInput",
         SetUICustomizationInput{.clientId = "x-client-id", .imageFile = clientruntime::Data{1, 2}}.debugDescription(),
         {"clientId"}},
        {"SetUserMFAPreferenceInput",
         SetUserMFAPreferenceInput{.accessToken = "x-access-token"}.debugDescription(),
         {"accessToken"}},
        {"SetUserSettingsInput",
         SetUserSettingsInput{.accessToken = "x-access-token"}.debugDescription(),
         {"accessToken"}},
        {"SignUpInput",
         SignUpInput{
             .clientId = "x-client-id",
             .password = "x-password",
             .secretHash = "x-secret-hash",
             .userAttributes = kAttributes,
             .userContextData = kUserContext,
             .username = "x-user-name",
             .validationData = kAttributes}
             .debugDescription(),
         {"clientId", "password", "secretHash", "userContextData", "username"},
         2},
        {"SignUpOutput", SignUpOutput{.session = "x-session"}.debugDescription(), {"session"}},
        {"StartWebAuthnRegistrationInput",
         StartWebAuthnRegistrationInput{.accessToken = "x-access-token"}.debugDescription(),
         {"accessToken"}},
        {"UpdateAuthEventFeedbackInput",
         UpdateAuthEventFeedbackInput{
             .eventId = "m-event",
             .feedbackToken = "x-feedback-token",
             .feedbackValue = types::FeedbackValueType::valid,
             .username = "x-user-name"}
             .debugDescription(),
         {"feedbackToken", "username"}},
        {"UpdateDeviceStatusInput",
         UpdateDeviceStatusInput{
             .accessToken = "x-access-token",
             .deviceRememberedStatus = types::DeviceRememberedStatusType::notRemembered}
             .debugDescription(),
         {"accessToken"}},
        {"UpdateUserAttributesInput",
         UpdateUserAttributesInput{.accessToken = "x-access-token", .userAttributes = kAttributes}.debugDescription(),
         {"accessToken"},
         1},
        {"UpdateUserPoolClientInput",
         UpdateUserPoolClientInput{.clientId = "x-client-id"}.debugDescription(),
         {"clientId"}},
        {"UserPoolClientDescription",
         types::UserPoolClientDescription{.clientId = "x-client-id"}.debugDescription(),
         {"clientId"}},
        {"VerifySoftwareTokenInput",
         VerifySoftwareTokenInput{.accessToken = "x-access-token", .session = "x-session", .userCode = "x-user-code"}
             .debugDescription(),
         {"accessToken", "session", "userCode"}},
        {"VerifySoftwareTokenOutput",
         VerifySoftwareTokenOutput{.session = "x-session", .status = types::VerifySoftwareTokenResponseType::success}
             .debugDescription(),
         {"session"}},
        {"VerifyUserAttributeInput",
         VerifyUserAttributeInput{.accessToken = "x-access-token", .code = "x-code"}.debugDescription(),
         {"accessToken", "code"}},
    };
    // Catches a row lost by accident, and has to be raised with each row added. It cannot notice a
    // type that was never given a row.
    EXPECT_EQ(std::size(cases), 59u);
    for (const SweepCase &c : cases) {
        SCOPED_TRACE(c.name);
        // With a start position of 0, rfind can match only at the very beginning, so the result is
        // 0 for a text that starts this way and npos otherwise. The bracket ends the name:
        // "GetUser" would not pass for a text that starts with "GetUserInput(".
        EXPECT_EQ(c.text.rfind(std::string(c.name) + "(", 0), 0u) << c.text;
        // The total also has to fit, so a plain member that becomes redacted without being listed
        // is noticed, as is a nested record that stops redacting its values.
        EXPECT_EQ(countOf(c.text, kRedacted), c.redacted.size() + c.nested) << c.text;
        for (const char *member : c.redacted) {
            // The count alone would pass if one member were redacted in place of another. Here
            // each listed name must stand directly before a placeholder.
            EXPECT_NE(c.text.find(std::string(member) + ": " + kRedacted), std::string::npos) << member;
        }
        // Checks the values themselves: a text could have the right placeholders and still show a
        // secret under another member or in a nested record.
        for (const char *marker : kMarkers) {
            EXPECT_EQ(c.text.find(marker), std::string::npos) << marker;
        }
    }
}

} // namespace clients::userpool::redactedtext
