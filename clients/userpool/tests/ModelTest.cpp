#include "clients/userpool/Errors.h"
#include "clients/userpool/Operations.h"

#include "support/Bodies.h"

#include "clientruntime/HTTPStatusCode.h"
#include "clientruntime/ModeledError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using types::AuthFlowType;
using types::ChallengeNameType;

template <typename E> std::vector<std::string> rawValuesOf() {
    std::vector<std::string> raws;
    for (const E &value : E::allCases()) {
        raws.emplace_back(value.rawValue());
    }
    return raws;
}

template <typename E> std::vector<std::string> caseNamesOf() {
    std::vector<std::string> names;
    for (const E &value : E::allCases()) {
        names.emplace_back(value.caseName());
    }
    return names;
}

TEST(Enumerations, CasesInTableOrderWithTheirRawValues) {
    struct Case {
        const char *name;
        std::vector<std::string> got;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"RecoveryOptionNameType",
         rawValuesOf<types::RecoveryOptionNameType>(),
         {"admin_only", "verified_email", "verified_phone_number"}},
        {"AccountTakeoverEventActionType",
         rawValuesOf<types::AccountTakeoverEventActionType>(),
         {"BLOCK", "MFA_IF_CONFIGURED", "MFA_REQUIRED", "NO_ACTION"}},
        {"AttributeDataType", rawValuesOf<types::AttributeDataType>(), {"Boolean", "DateTime", "Number", "String"}},
        {"AttributeDataType names",
         caseNamesOf<types::AttributeDataType>(),
         {"boolean", "datetime", "number", "string"}},
        {"DeliveryMediumType", rawValuesOf<types::DeliveryMediumType>(), {"EMAIL", "SMS"}},
        {"MessageActionType", rawValuesOf<types::MessageActionType>(), {"RESEND", "SUPPRESS"}},
        {"UserStatusType",
         rawValuesOf<types::UserStatusType>(),
         {"ARCHIVED",
          "COMPROMISED",
          "CONFIRMED",
          "EXTERNAL_PROVIDER",
          "FORCE_CHANGE_PASSWORD",
          "RESET_REQUIRED",
          "UNCONFIRMED",
          "UNKNOWN"}},
        {"AuthFlowType",
         rawValuesOf<AuthFlowType>(),
         {"ADMIN_NO_SRP_AUTH",
          "ADMIN_USER_PASSWORD_AUTH",
          "CUSTOM_AUTH",
          "REFRESH_TOKEN",
          "REFRESH_TOKEN_AUTH",
          "USER_AUTH",
          "USER_PASSWORD_AUTH",
          "USER_SRP_AUTH"}},
        {"AuthFlowType names",
         caseNamesOf<AuthFlowType>(),
         {"adminNoSrpAuth",
          "adminUserPasswordAuth",
          "customAuth",
          "refreshToken",
          "refreshTokenAuth",
          "userAuth",
          "userPasswordAuth",
          "userSrpAuth"}},
        {"ChallengeNameType",
         rawValuesOf<ChallengeNameType>(),
         {"ADMIN_NO_SRP_AUTH",
          "CUSTOM_CHALLENGE",
          "DEVICE_PASSWORD_VERIFIER",
          "DEVICE_SRP_AUTH",
          "EMAIL_OTP",
          "MFA_SETUP",
          "NEW_PASSWORD_REQUIRED",
          "PASSWORD",
          "PASSWORD_SRP",
          "PASSWORD_VERIFIER",
          "SELECT_CHALLENGE",
          "SELECT_MFA_TYPE",
          "SMS_MFA",
          "SMS_OTP",
          "SOFTWARE_TOKEN_MFA",
          "WEB_AUTHN"}},
        {"ChallengeNameType names",
         caseNamesOf<ChallengeNameType>(),
         {"adminNoSrpAuth",
          "customChallenge",
          "devicePasswordVerifier",
          "deviceSrpAuth",
          "emailOtp",
          "mfaSetup",
          "newPasswordRequired",
          "password",
          "passwordSrp",
          "passwordVerifier",
          "selectChallenge",
          "selectMfaType",
          "smsMfa",
          "smsOtp",
          "softwareTokenMfa",
          "webAuthn"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_EQ(AuthFlowType::allCases().size(), 8u);
    EXPECT_EQ(ChallengeNameType::allCases().size(), 16u);
}

TEST(Enumerations, RawValueConstructorIsExactAndNeverFails) {
    struct Case {
        const char *name;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"REFRESH_TOKEN_AUTH",
         [] { return AuthFlowType("REFRESH_TOKEN_AUTH").kind() == AuthFlowType::Case::refreshTokenAuth; }},
        {"REFRESH_TOKEN", [] { return AuthFlowType("REFRESH_TOKEN").kind() == AuthFlowType::Case::refreshToken; }},
        {"lower case",
         [] { return AuthFlowType("refresh_token_auth") == AuthFlowType::sdkUnknown("refresh_token_auth"); }},
        {"lower case keeps its text",
         [] { return AuthFlowType("refresh_token_auth").rawValue() == "refresh_token_auth"; }},
        {"empty", [] { return AuthFlowType("").isUnknown() && AuthFlowType("").rawValue().empty(); }},
        {"trailing blank",
         [] {
             return AuthFlowType("USER_AUTH ").isUnknown() && AuthFlowType("USER_AUTH ").rawValue() == "USER_AUTH ";
         }},
        {"UNKNOWN is a named case",
         [] { return types::UserStatusType("UNKNOWN").kind() == types::UserStatusType::Case::unknown; }},
        {"Unknown is not", [] { return types::UserStatusType("Unknown").isUnknown(); }},
        {"DateTime",
         [] { return types::AttributeDataType("DateTime").kind() == types::AttributeDataType::Case::datetime; }},
        {"DATETIME", [] { return types::AttributeDataType("DATETIME").isUnknown(); }},
        {"ADMIN_ONLY", [] { return types::RecoveryOptionNameType("ADMIN_ONLY").isUnknown(); }},
        {"shared raw value, own type",
         [] { return ChallengeNameType("ADMIN_NO_SRP_AUTH").kind() == ChallengeNameType::Case::adminNoSrpAuth; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.holds());
    }
    EXPECT_EQ(AuthFlowType::refreshTokenAuth.rawValue(), "REFRESH_TOKEN_AUTH");
}

TEST(Enumerations, EqualityAndHashGoByRawValue) {
    const std::hash<AuthFlowType> hash;
    EXPECT_EQ(AuthFlowType::sdkUnknown("USER_AUTH"), AuthFlowType::userAuth);
    EXPECT_EQ(hash(AuthFlowType::sdkUnknown("USER_AUTH")), hash(AuthFlowType::userAuth));
    EXPECT_EQ(AuthFlowType::sdkUnknown("x"), AuthFlowType::sdkUnknown("x"));
    EXPECT_FALSE(AuthFlowType::sdkUnknown("x") == AuthFlowType::sdkUnknown("y"));
    EXPECT_FALSE(AuthFlowType::refreshToken == AuthFlowType::refreshTokenAuth);
    EXPECT_EQ(
        std::hash<ChallengeNameType>{}(ChallengeNameType::sdkUnknown("SMS_MFA")),
        std::hash<ChallengeNameType>{}(ChallengeNameType::smsMfa));
}

TEST(Structures, MembersStartAbsentAndPlainOnesAtTheirDefaults) {
    const types::AuthenticationResultType result;
    EXPECT_EQ(result.expiresIn, 0);
    EXPECT_FALSE(
        result.accessToken || result.idToken || result.refreshToken || result.tokenType || result.newDeviceMetadata);
    const types::AccountTakeoverActionType action;
    EXPECT_FALSE(action.eventAction);
    EXPECT_FALSE(action.notify);
    const types::AdminCreateUserConfigType config;
    EXPECT_FALSE(config.allowAdminCreateUserOnly);
    EXPECT_EQ(config.unusedAccountValidityDays, 0);
    EXPECT_FALSE(config.inviteMessageTemplate);
    EXPECT_FALSE(AdminGetUserOutput().enabled);
    EXPECT_FALSE(types::UserType().enabled);
    const types::SchemaAttributeType schema{.mutable_ = true};
    EXPECT_EQ(schema.mutable_, true);
    EXPECT_FALSE(schema.required);
}

// Every error of the model: the code it reports, its fault, and neither retryable nor throttling.
template <typename E> void expectFacts(const char *code, clientruntime::ErrorFault fault) {
    SCOPED_TRACE(code);
    const E error;
    EXPECT_EQ(E::kTypeName, code);
    EXPECT_EQ(error.typeName(), code);
    EXPECT_EQ(error.errorCode(), code);
    EXPECT_EQ(E::fault, fault);
    const clientruntime::ModeledError &modeled = error;
    EXPECT_EQ(modeled.properties().typeName, code);
    EXPECT_EQ(modeled.properties().fault, fault);
    EXPECT_FALSE(modeled.properties().isRetryable);
    EXPECT_FALSE(modeled.properties().isThrottling);
    EXPECT_FALSE(E::isRetryable || E::isThrottling);
    EXPECT_EQ(error.httpResponse()->statusCode(), clientruntime::HTTPStatusCode::processing);
    EXPECT_FALSE(error.message());
    EXPECT_FALSE(error.requestID());
}

TEST(Errors, EveryErrorReportsItsCodeAndFault) {
    using clientruntime::ErrorFault;
    expectFacts<InternalErrorException>("InternalErrorException", ErrorFault::server);
    expectFacts<InvalidParameterException>("InvalidParameterException", ErrorFault::client);
    expectFacts<NotAuthorizedException>("NotAuthorizedException", ErrorFault::client);
    expectFacts<ResourceNotFoundException>("ResourceNotFoundException", ErrorFault::client);
    expectFacts<TooManyRequestsException>("TooManyRequestsException", ErrorFault::client);
    expectFacts<UserImportInProgressException>("UserImportInProgressException", ErrorFault::client);
    expectFacts<UserNotFoundException>("UserNotFoundException", ErrorFault::client);
    expectFacts<InvalidFunqoResponseException>("InvalidFunqoResponseException", ErrorFault::client);
    expectFacts<LimitExceededException>("LimitExceededException", ErrorFault::client);
    expectFacts<TooManyFailedAttemptsException>("TooManyFailedAttemptsException", ErrorFault::client);
    expectFacts<UnexpectedFunqoException>("UnexpectedFunqoException", ErrorFault::client);
    expectFacts<UserFunqoValidationException>("UserFunqoValidationException", ErrorFault::client);
    expectFacts<CodeDeliveryFailureException>("CodeDeliveryFailureException", ErrorFault::client);
    expectFacts<InvalidPasswordException>("InvalidPasswordException", ErrorFault::client);
    expectFacts<InvalidSmsRoleAccessPolicyException>("InvalidSmsRoleAccessPolicyException", ErrorFault::client);
    expectFacts<InvalidSmsRoleTrustRelationshipException>(
        "InvalidSmsRoleTrustRelationshipException", ErrorFault::client);
    expectFacts<PreconditionNotMetException>("PreconditionNotMetException", ErrorFault::client);
    expectFacts<UnsupportedUserStateException>("UnsupportedUserStateException", ErrorFault::client);
    expectFacts<UsernameExistsException>("UsernameExistsException", ErrorFault::client);
    expectFacts<AliasExistsException>("AliasExistsException", ErrorFault::client);
    expectFacts<InvalidUserPoolConfigurationException>("InvalidUserPoolConfigurationException", ErrorFault::client);
    expectFacts<InvalidEmailRoleAccessPolicyException>("InvalidEmailRoleAccessPolicyException", ErrorFault::client);
    expectFacts<MFAMethodNotFoundException>("MFAMethodNotFoundException", ErrorFault::client);
    expectFacts<PasswordResetRequiredException>("PasswordResetRequiredException", ErrorFault::client);
    expectFacts<UnsupportedOperationException>("UnsupportedOperationException", ErrorFault::client);
    expectFacts<UserNotConfirmedException>("UserNotConfirmedException", ErrorFault::client);
    expectFacts<ForbiddenException>("ForbiddenException", ErrorFault::client);
    expectFacts<InvalidOAuthFlowException>("InvalidOAuthFlowException", ErrorFault::client);
    expectFacts<ScopeDoesNotExistException>("ScopeDoesNotExistException", ErrorFault::client);
    expectFacts<UnsupportedIdentityProviderException>("UnsupportedIdentityProviderException", ErrorFault::client);
    expectFacts<RefreshTokenReuseException>("RefreshTokenReuseException", ErrorFault::client);
    expectFacts<UnauthorizedException>("UnauthorizedException", ErrorFault::client);
    expectFacts<UnsupportedTokenTypeException>("UnsupportedTokenTypeException", ErrorFault::client);
    expectFacts<WebAuthnConfigurationMissingException>("WebAuthnConfigurationMissingException", ErrorFault::client);
    expectFacts<EnableSoftwareTokenMFAException>("EnableSoftwareTokenMFAException", ErrorFault::client);
}

TEST(Errors, TheConstructorFillsPropertiesOnly) {
    const InvalidParameterException invalid("bad value", "INVALID_SMS");
    EXPECT_EQ(invalid.properties.message, "bad value");
    EXPECT_EQ(invalid.properties.reasonCode, "INVALID_SMS");
    EXPECT_FALSE(invalid.message());
    EXPECT_FALSE(invalid.requestID());
    EXPECT_EQ(static_cast<int>(invalid.httpResponse()->statusCode()), 102);
    EXPECT_TRUE(invalid.httpResponse()->headers().isEmpty());
    EXPECT_EQ(invalid.httpResponse()->body().kind(), clientruntime::ByteStream::Case::noStream);
    EXPECT_FALSE(invalid.httpResponse()->reason());
    const UnauthorizedException unauthorized("who are you");
    EXPECT_EQ(unauthorized.properties.message, "who are you");
    EXPECT_FALSE(unauthorized.message());
    const ForbiddenException forbidden("nope");
    EXPECT_EQ(forbidden.typeName(), "ForbiddenException");
    // Two errors never share a placeholder response.
    EXPECT_NE(InternalErrorException().httpResponse(), InternalErrorException().httpResponse());
}

TEST(DebugTexts, SensitiveMembersAreRedactedAndPrintedLast) {
    using types::AttributeType;
    const std::vector<AttributeType> attributes{{.name = "email", .value = "a@b.c"}};
    struct Case {
        const char *name;
        std::string got;
        std::string want;
    };
    const Case cases[] = {
        {"AdminAddUserToGroupInput",
         AdminAddUserToGroupInput{.groupName = "g", .userPoolId = "p", .username = "u"}.debugDescription(),
         R"(AdminAddUserToGroupInput(groupName: Optional("g"), userPoolId: Optional("p"), username: "CONTENT_REDACTED"))"},
        {"AdminConfirmSignUpInput",
         AdminConfirmSignUpInput{.clientMetadata = {{{"k", "v"}}}}.debugDescription(),
         R"(AdminConfirmSignUpInput(clientMetadata: Optional(["k": "v"]), userPoolId: nil, username: "CONTENT_REDACTED"))"},
        {"AttributeType",
         attributes[0].debugDescription(),
         R"(AttributeType(name: Optional("email"), value: "CONTENT_REDACTED"))"},
        {"AdminCreateUserInput",
         AdminCreateUserInput{
             .desiredDeliveryMediums = {{types::DeliveryMediumType::email}},
             .forceAliasCreation = true,
             .messageAction = types::MessageActionType::suppress,
             .temporaryPassword = "Secret1!",
             .userAttributes = attributes,
             .username = "jo"}
             .debugDescription(),
         "AdminCreateUserInput(clientMetadata: nil, desiredDeliveryMediums: Optional([email]), forceAliasCreation: "
         "Optional(true), messageAction: Optional(suppress), userAttributes: Optional([AttributeType(name: "
         "Optional(\"email\"), value: \"CONTENT_REDACTED\")]), userPoolId: nil, validationData: nil, "
         "temporaryPassword: \"CONTENT_REDACTED\", username: \"CONTENT_REDACTED\")"},
        {"AdminCreateUserInput, nothing set",
         AdminCreateUserInput{}.debugDescription(),
         "AdminCreateUserInput(clientMetadata: nil, desiredDeliveryMediums: nil, forceAliasCreation: nil, "
         "messageAction: nil, userAttributes: nil, userPoolId: nil, validationData: nil, temporaryPassword: "
         "\"CONTENT_REDACTED\", username: \"CONTENT_REDACTED\")"},
        {"UserType",
         types::UserType{
             .attributes = attributes,
             .enabled = true,
             .userCreateDate = clientruntime::Instant(std::chrono::duration<double>(1766160000)),
             .userStatus = types::UserStatusType::sdkUnknown("NEW"),
             .username = "jo"}
             .debugDescription(),
         "UserType(attributes: Optional([AttributeType(name: Optional(\"email\"), value: \"CONTENT_REDACTED\")]), "
         "enabled: true, mfaOptions: nil, userCreateDate: Optional(2025-12-19 16:00:00 +0000), "
         "userLastModifiedDate: nil, userStatus: Optional(sdkUnknown(\"NEW\")), username: \"CONTENT_REDACTED\")"},
        {"AdminDeleteUserInput",
         AdminDeleteUserInput{.userPoolId = "p", .username = "u"}.debugDescription(),
         R"(AdminDeleteUserInput(userPoolId: Optional("p"), username: "CONTENT_REDACTED"))"},
        {"AdminDeleteUserAttributesInput",
         AdminDeleteUserAttributesInput{.userAttributeNames = {{"a", "b"}}}.debugDescription(),
         R"(AdminDeleteUserAttributesInput(userAttributeNames: Optional(["a", "b"]), userPoolId: nil, username: "CONTENT_REDACTED"))"},
        {"AdminDisableUserInput",
         AdminDisableUserInput{}.debugDescription(),
         R"(AdminDisableUserInput(userPoolId: nil, username: "CONTENT_REDACTED"))"},
        {"AdminEnableUserInput",
         AdminEnableUserInput{.username = "u"}.debugDescription(),
         R"(AdminEnableUserInput(userPoolId: nil, username: "CONTENT_REDACTED"))"},
        {"AdminForgetDeviceInput",
         AdminForgetDeviceInput{.deviceKey = "d"}.debugDescription(),
         R"(AdminForgetDeviceInput(deviceKey: Optional("d"), userPoolId: nil, username: "CONTENT_REDACTED"))"},
        {"AdminGetDeviceInput",
         AdminGetDeviceInput{.userPoolId = "p"}.debugDescription(),
         R"(AdminGetDeviceInput(deviceKey: nil, userPoolId: Optional("p"), username: "CONTENT_REDACTED"))"},
        {"AdminGetUserInput",
         AdminGetUserInput{}.debugDescription(),
         R"(AdminGetUserInput(userPoolId: nil, username: "CONTENT_REDACTED"))"},
        {"AdminGetUserOutput",
         AdminGetUserOutput{.userMFASettingList = {{"SMS_MFA"}}}.debugDescription(),
         "AdminGetUserOutput(enabled: false, mfaOptions: nil, preferredMfaSetting: nil, userAttributes: nil, "
         "userCreateDate: nil, userLastModifiedDate: nil, userMFASettingList: Optional([\"SMS_MFA\"]), userStatus: "
         "nil, username: \"CONTENT_REDACTED\")"},
        {"AdminInitiateAuthInput",
         AdminInitiateAuthInput{
             .authFlow = AuthFlowType::adminUserPasswordAuth,
             .authParameters = {{{"PASSWORD", "pw"}}},
             .clientId = "client",
             .userPoolId = "p"}
             .debugDescription(),
         "AdminInitiateAuthInput(analyticsMetadata: nil, authFlow: Optional(adminUserPasswordAuth), clientMetadata: "
         "nil, contextData: nil, userPoolId: Optional(\"p\"), authParameters: \"CONTENT_REDACTED\", clientId: "
         "\"CONTENT_REDACTED\", session: \"CONTENT_REDACTED\")"},
        {"AuthenticationResultType",
         types::AuthenticationResultType{
             .accessToken = "at",
             .expiresIn = 3600,
             .idToken = "it",
             .newDeviceMetadata = types::NewDeviceMetadataType{.deviceKey = "dk"},
             .refreshToken = "rt",
             .tokenType = "Bearer"}
             .debugDescription(),
         "AuthenticationResultType(expiresIn: 3600, newDeviceMetadata: Optional(NewDeviceMetadataType("
         "deviceGroupKey: nil, deviceKey: Optional(\"dk\"))), tokenType: Optional(\"Bearer\"), accessToken: "
         "\"CONTENT_REDACTED\", idToken: \"CONTENT_REDACTED\", refreshToken: \"CONTENT_REDACTED\")"},
        {"AdminInitiateAuthOutput",
         AdminInitiateAuthOutput{
             .authenticationResult = types::AuthenticationResultType{.idToken = "it"},
             .availableChallenges = {{ChallengeNameType::password}},
             .challengeParameters = std::map<std::string, std::string>{},
             .session = "s"}
             .debugDescription(),
         "AdminInitiateAuthOutput(authenticationResult: Optional(AuthenticationResultType(expiresIn: 0, "
         "newDeviceMetadata: nil, tokenType: nil, accessToken: \"CONTENT_REDACTED\", idToken: \"CONTENT_REDACTED\", "
         "refreshToken: \"CONTENT_REDACTED\")), availableChallenges: Optional([password]), challengeName: nil, "
         "challengeParameters: Optional([:]), session: \"CONTENT_REDACTED\")"},
        {"UserContextDataType",
         types::UserContextDataType{.encodedData = "e", .ipAddress = "10.0.0.1"}.debugDescription(),
         "CONTENT_REDACTED"},
        {"UserContextDataType, empty", types::UserContextDataType{}.debugDescription(), "CONTENT_REDACTED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(DebugTexts, TheRenewalInputShowsNeitherTokenNorClientId) {
    const InitiateAuthInput input{
        .authFlow = AuthFlowType::refreshTokenAuth,
        .authParameters = {{{"REFRESH_TOKEN", "eyJ-refresh-token"}}},
        .clientId = "4l9client1d"};
    const std::string text = input.debugDescription();
    EXPECT_EQ(
        text,
        "InitiateAuthInput(analyticsMetadata: nil, authFlow: Optional(refreshTokenAuth), clientMetadata: "
        "nil, authParameters: \"CONTENT_REDACTED\", clientId: \"CONTENT_REDACTED\", session: "
        "\"CONTENT_REDACTED\", userContextData: \"CONTENT_REDACTED\")");
    std::size_t markers = 0;
    for (std::size_t at = text.find("CONTENT_REDACTED"); at != std::string::npos;
         at = text.find("CONTENT_REDACTED", at + 1)) {
        ++markers;
    }
    EXPECT_EQ(markers, 4u);
    EXPECT_EQ(text.find("eyJ-refresh-token"), std::string::npos);
    EXPECT_EQ(text.find("4l9client1d"), std::string::npos);
    const InitiateAuthOutput output{.authenticationResult = types::AuthenticationResultType{.idToken = "eyJ-id"}};
    EXPECT_EQ(output.debugDescription().find("eyJ-id"), std::string::npos);
}

} // namespace
} // namespace clients::userpool
