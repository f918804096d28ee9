// The operation methods from ResendConfirmationCode to VerifyUserAttribute, called on the client over the in-process
// engine: the target and body each sends, whether it is signed, and what it gives back from a scripted answer. The
// operations that share a writer with a create operation are called beside it with equal members.

#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/MethodCalls.h"
#include "support/clean_environment.h"

#include "clientruntime/Document.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace clients::userpool::methodslastupdates {
namespace {

using namespace clients::userpool::testing;
namespace types = OstrelIdentityProviderClientTypes;
using clientruntime::Document;
using Client = OstrelIdentityProviderClient;

const char *const kResourceServerBody =
    R"({"Identifier": "api", "Name": "API", "Scopes": [{"ScopeName": "read"}], "UserPoolId": "p1"})";
const char *const kDomainBody =
    R"({"CustomDomainConfig": {}, "Domain": "auth.example.com", "ManagedLoginVersion": 0, "UserPoolId": "p1"})";
const char *const kImportJobBody = R"({"JobId": "j1", "UserPoolId": "p1"})";

const MethodRow kRows[] = {
    {"ResendConfirmationCode: unsigned",
     "ResendConfirmationCode",
     false,
     R"({"ClientId": "c1", "SecretHash": "", "Username": "ana"})",
     {200, R"({"CodeDeliveryDetails": {"DeliveryMedium": "SMS", "Destination": "+1***"}})", {}},
     [](const Client &c) {
         const ResendConfirmationCodeOutput o =
             waitFor(c.resendConfirmationCode({.clientId = "c1", .secretHash = "", .username = "ana"}));
         ASSERT_TRUE(o.codeDeliveryDetails);
         EXPECT_EQ(o.codeDeliveryDetails->destination, "+1***");
     }},
    {"RespondToAuthChallenge: unsigned; a new password's challenge",
     "RespondToAuthChallenge",
     false,
     R"({"ChallengeName": "NEW_PASSWORD_REQUIRED", "ChallengeResponses": {"USERNAME": "ana"}, "ClientId": "c1",
         "Session": "s-1"})",
     {200, R"({"AuthenticationResult": {"IdToken": "id-1"}, "ChallengeParameters": {}})", {}},
     [](const Client &c) {
         const RespondToAuthChallengeOutput o = waitFor(c.respondToAuthChallenge(
             {.challengeName = types::ChallengeNameType::newPasswordRequired,
              .challengeResponses = std::map<std::string, std::string>{{"USERNAME", "ana"}},
              .clientId = "c1",
              .session = "s-1"}));
         ASSERT_TRUE(o.authenticationResult);
         EXPECT_EQ(o.authenticationResult->idToken, "id-1");
         EXPECT_FALSE(o.challengeName);
     }},
    {"RevokeToken: unsigned, its empty output whatever the body",
     "RevokeToken",
     false,
     R"({"ClientId": "c1", "Token": "rt-1"})",
     {200, "not JSON at all", {}},
     [](const Client &c) { (void)waitFor(c.revokeToken({.clientId = "c1", .token = "rt-1"})); }},
    {"RevokeToken, nothing set",
     "RevokeToken",
     false,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { (void)waitFor(c.revokeToken({})); }},
    {"SetLogDeliveryConfiguration: an empty list of configurations is sent",
     "SetLogDeliveryConfiguration",
     true,
     R"({"LogConfigurations": [], "UserPoolId": "p1"})",
     {200, R"({"LogDeliveryConfiguration": {"LogConfigurations": [], "UserPoolId": "p1"}})", {}},
     [](const Client &c) {
         const SetLogDeliveryConfigurationOutput o = waitFor(c.setLogDeliveryConfiguration(
             {.logConfigurations = std::vector<types::LogConfigurationType>{}, .userPoolId = "p1"}));
         ASSERT_TRUE(o.logDeliveryConfiguration);
         EXPECT_EQ(o.logDeliveryConfiguration->userPoolId, "p1");
     }},
    {"SetRiskConfiguration: a takeover configuration without members is an empty object",
     "SetRiskConfiguration",
     true,
     R"({"AccountTakeoverRiskConfiguration": {}, "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(waitFor(c.setRiskConfiguration(
                                  {.accountTakeoverRiskConfiguration = types::AccountTakeoverRiskConfigurationType{},
                                   .userPoolId = "p1"}))
                          .riskConfiguration);
     }},
    {"SetUICustomization: zero bytes of image are an empty text",
     "SetUICustomization",
     true,
     R"({"ImageFile": "", "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         (void)waitFor(c.setUICustomization({.imageFile = clientruntime::Data{}, .userPoolId = "p1"}));
     }},
    {"SetUserMFAPreference: unsigned; settings both false are written; its empty output whatever the body",
     "SetUserMFAPreference",
     false,
     R"({"AccessToken": "at-1", "SMSMfaSettings": {"Enabled": false, "PreferredMfa": false}})",
     {200, "[1, 2, 3]", {}},
     [](const Client &c) {
         (void)waitFor(c.setUserMFAPreference({.accessToken = "at-1", .smsMfaSettings = types::SMSMfaSettingsType{}}));
     }},
    {"SetUserPoolMfaConfig: signed",
     "SetUserPoolMfaConfig",
     true,
     R"({"MfaConfiguration": "OFF", "UserPoolId": "p1"})",
     {200, R"({"MfaConfiguration": "OFF"})", {}},
     [](const Client &c) {
         EXPECT_EQ(
             waitFor(c.setUserPoolMfaConfig({.mfaConfiguration = types::UserPoolMfaType::off, .userPoolId = "p1"}))
                 .mfaConfiguration,
             types::UserPoolMfaType::off);
     }},
    {"SetUserSettings: unsigned; an option and an empty one; its empty output from an empty body",
     "SetUserSettings",
     false,
     R"({"AccessToken": "at-1", "MFAOptions": [{"AttributeName": "phone_number", "DeliveryMedium": "SMS"}, {}]})",
     {200, "", {}},
     [](const Client &c) {
         (void)waitFor(c.setUserSettings(
             {.accessToken = "at-1",
              .mfaOptions = std::vector<types::MFAOptionType>{
                  {.attributeName = "phone_number", .deliveryMedium = types::DeliveryMediumType::sms}, {}}}));
     }},
    {"SetUserSettings: an empty list of options",
     "SetUserSettings",
     false,
     R"({"MFAOptions": []})",
     {200, "{}", {}},
     [](const Client &c) { (void)waitFor(c.setUserSettings({.mfaOptions = std::vector<types::MFAOptionType>{}})); }},
    {"SignUp: unsigned; attributes with and without a value, an empty validation record",
     "SignUp",
     false,
     R"({"ClientId": "c1", "Password": "pw-1", "UserAttributes": [{"Name": "email", "Value": "e@x"},
         {"Name": "nickname"}], "Username": "ana", "ValidationData": [{}]})",
     {200, R"({"UserConfirmed": true, "UserSub": "sub-1"})", {}},
     [](const Client &c) {
         const SignUpOutput o = waitFor(c.signUp(
             {.clientId = "c1",
              .password = "pw-1",
              .userAttributes =
                  std::vector<types::AttributeType>{{.name = "email", .value = "e@x"}, {.name = "nickname"}},
              .username = "ana",
              .validationData = std::vector<types::AttributeType>{{}}}));
         EXPECT_TRUE(o.userConfirmed);
         EXPECT_EQ(o.userSub, "sub-1");
     }},
    {"SignUp: an answer without UserConfirmed or UserSub",
     "SignUp",
     false,
     "{}",
     {200, "{}", {}},
     [](const Client &c) {
         const SignUpOutput o = waitFor(c.signUp({}));
         EXPECT_FALSE(o.userConfirmed);
         EXPECT_EQ(o.userSub, "");
     }},
    {"StartUserImportJob",
     "StartUserImportJob",
     true,
     kImportJobBody,
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(waitFor(c.startUserImportJob({.jobId = "j1", .userPoolId = "p1"})).userImportJob);
     }},
    {"StopUserImportJob: the same body",
     "StopUserImportJob",
     true,
     kImportJobBody,
     {200, R"({"UserImportJob": {"JobId": "j1", "Status": "Stopping"}})", {}},
     [](const Client &c) {
         const StopUserImportJobOutput o = waitFor(c.stopUserImportJob({.jobId = "j1", .userPoolId = "p1"}));
         ASSERT_TRUE(o.userImportJob);
         EXPECT_EQ(o.userImportJob->jobId, "j1");
     }},
    {"StopUserImportJob: the pool alone",
     "StopUserImportJob",
     true,
     R"({"UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) { (void)waitFor(c.stopUserImportJob({.userPoolId = "p1"})); }},
    {"StartWebAuthnRegistration: unsigned; without options an empty document",
     "StartWebAuthnRegistration",
     false,
     R"({"AccessToken": "at-1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_EQ(
             waitFor(c.startWebAuthnRegistration({.accessToken = "at-1"})).credentialCreationOptions,
             Document::map({}));
     }},
    {"TagResource: an empty map of tags; its empty output whatever the body",
     "TagResource",
     true,
     R"({"ResourceZerna": "zrn:pool:p1", "Tags": {}})",
     {200, "{\"unterminated", {}},
     [](const Client &c) {
         (void)waitFor(c.tagResource({.resourceZerna = "zrn:pool:p1", .tags = std::map<std::string, std::string>{}}));
     }},
    {"UntagResource: an empty list of keys; its empty output from an empty body",
     "UntagResource",
     true,
     R"({"ResourceZerna": "zrn:pool:p1", "TagKeys": []})",
     {200, "", {}},
     [](const Client &c) {
         (void)waitFor(c.untagResource({.resourceZerna = "zrn:pool:p1", .tagKeys = std::vector<std::string>{}}));
     }},
    {"UpdateAuthEventFeedback: unsigned; a valid feedback; its empty output whatever the body",
     "UpdateAuthEventFeedback",
     false,
     R"({"EventId": "e1", "FeedbackToken": "ft-1", "FeedbackValue": "Valid", "UserPoolId": "p1",
         "Username": "ana"})",
     {200, "null", {}},
     [](const Client &c) {
         (void)waitFor(c.updateAuthEventFeedback(
             {.eventId = "e1",
              .feedbackToken = "ft-1",
              .feedbackValue = types::FeedbackValueType::valid,
              .userPoolId = "p1",
              .username = "ana"}));
     }},
    {"UpdateAuthEventFeedback: an unknown feedback value is sent as it holds it",
     "UpdateAuthEventFeedback",
     false,
     R"({"FeedbackValue": "Unsure"})",
     {200, "{}", {}},
     [](const Client &c) {
         (void)waitFor(c.updateAuthEventFeedback({.feedbackValue = types::FeedbackValueType::sdkUnknown("Unsure")}));
     }},
    {"UpdateDeviceStatus: unsigned; not remembered; its empty output from an empty body",
     "UpdateDeviceStatus",
     false,
     R"({"AccessToken": "at-1", "DeviceKey": "dk-1", "DeviceRememberedStatus": "not_remembered"})",
     {200, "", {}},
     [](const Client &c) {
         (void)waitFor(c.updateDeviceStatus(
             {.accessToken = "at-1",
              .deviceKey = "dk-1",
              .deviceRememberedStatus = types::DeviceRememberedStatusType::notRemembered}));
     }},
    {"UpdateGroup: precedence 0 and an empty description are sent",
     "UpdateGroup",
     true,
     R"({"Description": "", "GroupName": "g", "Precedence": 0, "UserPoolId": "p1"})",
     {200, R"({"Group": {"GroupName": "g", "Precedence": 0}})", {}},
     [](const Client &c) {
         const UpdateGroupOutput o =
             waitFor(c.updateGroup({.description = "", .groupName = "g", .precedence = 0, .userPoolId = "p1"}));
         ASSERT_TRUE(o.group);
         EXPECT_EQ(o.group->precedence, 0);
     }},
    {"UpdateGroup: an answer without Group",
     "UpdateGroup",
     true,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.updateGroup({})).group); }},
    {"UpdateIdentityProvider: the name and the pool alone; a body that is no JSON reads as the empty object",
     "UpdateIdentityProvider",
     true,
     R"({"ProviderName": "Corp", "UserPoolId": "p1"})",
     {200, "<html>busy</html>", {}},
     [](const Client &c) {
         EXPECT_FALSE(waitFor(c.updateIdentityProvider({.providerName = "Corp", .userPoolId = "p1"})).identityProvider);
     }},
    {"UpdateIdentityProvider: an empty mapping and an empty list of identifiers are sent",
     "UpdateIdentityProvider",
     true,
     R"({"AttributeMapping": {}, "IdpIdentifiers": [], "ProviderName": "Corp"})",
     {200, R"({"IdentityProvider": {"ProviderName": "Corp"}})", {}},
     [](const Client &c) {
         const UpdateIdentityProviderOutput o = waitFor(c.updateIdentityProvider(
             {.attributeMapping = std::map<std::string, std::string>{},
              .idpIdentifiers = std::vector<std::string>{},
              .providerName = "Corp"}));
         ASSERT_TRUE(o.identityProvider);
         EXPECT_EQ(o.identityProvider->providerName, "Corp");
     }},
    {"UpdateManagedLoginBranding: false is written",
     "UpdateManagedLoginBranding",
     true,
     R"({"ManagedLoginBrandingId": "b1", "UseOstrelProvidedValues": false, "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(
             waitFor(c.updateManagedLoginBranding(
                         {.managedLoginBrandingId = "b1", .useOstrelProvidedValues = false, .userPoolId = "p1"}))
                 .managedLoginBranding);
     }},
    {"UpdateResourceServer: a scope with its name alone",
     "UpdateResourceServer",
     true,
     kResourceServerBody,
     {200, R"({"ResourceServer": {"Identifier": "api"}})", {}},
     [](const Client &c) {
         const UpdateResourceServerOutput o = waitFor(c.updateResourceServer(
             {.identifier = "api",
              .name = "API",
              .scopes = std::vector<types::ResourceServerScopeType>{{.scopeName = "read"}},
              .userPoolId = "p1"}));
         ASSERT_TRUE(o.resourceServer);
         EXPECT_EQ(o.resourceServer->identifier, "api");
     }},
    {"CreateResourceServer: the same body",
     "CreateResourceServer",
     true,
     kResourceServerBody,
     {200, "{}", {}},
     [](const Client &c) {
         (void)waitFor(c.createResourceServer(
             {.identifier = "api",
              .name = "API",
              .scopes = std::vector<types::ResourceServerScopeType>{{.scopeName = "read"}},
              .userPoolId = "p1"}));
     }},
    {"UpdateUserAttributes: unsigned; an attribute without value, an empty one",
     "UpdateUserAttributes",
     false,
     R"({"AccessToken": "at-1", "UserAttributes": [{"Name": "nickname"}, {}]})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(waitFor(c.updateUserAttributes(
                                  {.accessToken = "at-1",
                                   .userAttributes = std::vector<types::AttributeType>{{.name = "nickname"}, {}}}))
                          .codeDeliveryDetailsList);
     }},
    {"UpdateUserPool: nothing set; its empty output whatever the body",
     "UpdateUserPool",
     true,
     "{}",
     {200, R"([1, 2, "not an object"])", {}},
     [](const Client &c) { (void)waitFor(c.updateUserPool({})); }},
    {"UpdateUserPoolClient: a validity of 0 is written; an answer without the client",
     "UpdateUserPoolClient",
     true,
     R"({"ClientId": "c1", "EnableTokenRevocation": false, "RefreshTokenValidity": 0, "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(
             waitFor(
                 c.updateUserPoolClient(
                     {.clientId = "c1", .enableTokenRevocation = false, .refreshTokenValidity = 0, .userPoolId = "p1"}))
                 .userPoolClient);
     }},
    {"UpdateUserPoolDomain: a domain setting without certificate, version 0",
     "UpdateUserPoolDomain",
     true,
     kDomainBody,
     {200, R"({"ManagedLoginVersion": 2, "SkyrelDomain": "d1.example.net"})", {}},
     [](const Client &c) {
         const UpdateUserPoolDomainOutput o = waitFor(c.updateUserPoolDomain(
             {.customDomainConfig = types::CustomDomainConfigType{},
              .domain = "auth.example.com",
              .managedLoginVersion = 0,
              .userPoolId = "p1"}));
         EXPECT_EQ(o.managedLoginVersion, 2);
         EXPECT_EQ(o.skyrelDomain, "d1.example.net");
     }},
    {"CreateUserPoolDomain: the same body",
     "CreateUserPoolDomain",
     true,
     kDomainBody,
     {200, "{}", {}},
     [](const Client &c) {
         (void)waitFor(c.createUserPoolDomain(
             {.customDomainConfig = types::CustomDomainConfigType{},
              .domain = "auth.example.com",
              .managedLoginVersion = 0,
              .userPoolId = "p1"}));
     }},
    {"VerifySoftwareToken: unsigned; an empty device name is sent; an unknown status kept",
     "VerifySoftwareToken",
     false,
     R"({"FriendlyDeviceName": "", "Session": "s-1", "UserCode": "123456"})",
     {200, R"({"Status": "PENDING", "Session": "s-2"})", {}},
     [](const Client &c) {
         const VerifySoftwareTokenOutput o =
             waitFor(c.verifySoftwareToken({.friendlyDeviceName = "", .session = "s-1", .userCode = "123456"}));
         EXPECT_EQ(o.status, types::VerifySoftwareTokenResponseType::sdkUnknown("PENDING"));
         EXPECT_EQ(o.session, "s-2");
     }},
    {"VerifySoftwareToken without Status: none",
     "VerifySoftwareToken",
     false,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.verifySoftwareToken({})).status); }},
    {"VerifyUserAttribute: unsigned; its empty output whatever the body",
     "VerifyUserAttribute",
     false,
     R"({"AccessToken": "at-1", "AttributeName": "email", "Code": "999"})",
     {200, "{\"truncated", {}},
     [](const Client &c) {
         (void)waitFor(c.verifyUserAttribute({.accessToken = "at-1", .attributeName = "email", .code = "999"}));
     }},
};

TEST(MethodsLast, ResendToVerifyMethodsSendAndRead) {
    checkMethodRows(kRows);
}

} // namespace
} // namespace clients::userpool::methodslastupdates
