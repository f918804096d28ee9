// The operations from AddCustomAttributes to DescribeUserImportJob called through the client's methods over the
// in-process engine: the target each sends, whether it is signed, its body, the output read from a scripted answer,
// and what a body-logging client keeps of the exchange.

#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Bodies.h"
#include "support/Methods.h"

#include "clientruntime/HTTPContextKeys.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool::methodsfirsttest {
namespace {

using namespace clients::userpool::methodstesting;
using platform::async::syncWait;
namespace types = OstrelIdentityProviderClientTypes;

constexpr std::string_view kTargetPrefix = "TazuOstrelIdentityProviderService.";

struct Row {
    const char *name;
    std::string_view operation;
    bool signedCall;
    // Calls the method and checks its output.
    std::function<void(const Client &)> call;
    std::string_view body;
    ScriptedAnswer answer = {};
};

const Row kRows[] = {
    // Empty inputs, and empty outputs whatever the successful answer holds.
    {"AddCustomAttributes, nothing set, a body that is not JSON",
     "AddCustomAttributes",
     true,
     [](const Client &c) { (void)syncWait(c.addCustomAttributes({})); },
     "{}",
     {200, "<html>not json</html>", {}}},
    {"AddCustomAttributes, an empty list beside the pool, an empty body",
     "AddCustomAttributes",
     true,
     [](const Client &c) {
         (void)syncWait(
             c.addCustomAttributes({.customAttributes = std::vector<types::SchemaAttributeType>{}, .userPoolId = "p"}));
     },
     R"({"CustomAttributes": [], "UserPoolId": "p"})",
     {200, "", {}}},
    {"AdminConfirmSignUp, signed, an empty map, an arbitrary body",
     "AdminConfirmSignUp",
     true,
     [](const Client &c) {
         (void)syncWait(
             c.adminConfirmSignUp({.clientMetadata = std::map<std::string, std::string>{}, .username = "jo"}));
     },
     R"({"ClientMetadata": {}, "Username": "jo"})",
     {200, R"([1, {"x": null}])", {}}},
    {"ConfirmSignUp, unsigned, forceAliasCreation false written, a session read",
     "ConfirmSignUp",
     false,
     [](const Client &c) {
         const auto out = syncWait(c.confirmSignUp({.clientId = "c", .forceAliasCreation = false, .username = "jo"}));
         EXPECT_EQ(out.session, "s1");
     },
     R"({"ClientId": "c", "ForceAliasCreation": false, "Username": "jo"})",
     {200, R"({"Session": "s1"})", {}}},
    {"ConfirmSignUp, empty user context data, a Session that is a number read as absent",
     "ConfirmSignUp",
     false,
     [](const Client &c) {
         const auto out = syncWait(c.confirmSignUp({.userContextData = types::UserContextDataType{}}));
         EXPECT_FALSE(out.session);
     },
     R"({"UserContextData": {}})",
     {200, R"({"Session": 7})", {}}},
    {"AdminCreateUser, the media and an unknown action as their texts, the user read",
     "AdminCreateUser",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.adminCreateUser(
             {.desiredDeliveryMediums = {{types::DeliveryMediumType::email}},
              .forceAliasCreation = false,
              .messageAction = types::MessageActionType::sdkUnknown("DEFER"),
              .userAttributes = std::vector<types::AttributeType>{},
              .username = "jo"}));
         ASSERT_TRUE(out.user);
         EXPECT_EQ(out.user->username, "jo");
         EXPECT_EQ(out.user->userStatus, types::UserStatusType::sdkUnknown("PENDING_REVIEW"));
     },
     R"({"DesiredDeliveryMediums": ["EMAIL"], "ForceAliasCreation": false, "MessageAction": "DEFER",
         "UserAttributes": [], "Username": "jo"})",
     {200, R"({"User": {"Username": "jo", "UserStatus": "PENDING_REVIEW"}})", {}}},
    {"AdminDeleteUserAttributes, the names in order, duplicates kept",
     "AdminDeleteUserAttributes",
     true,
     [](const Client &c) {
         (void)syncWait(c.adminDeleteUserAttributes({.userAttributeNames = {{"b", "a", "b"}}, .userPoolId = "p"}));
     },
     R"({"UserAttributeNames": ["b", "a", "b"], "UserPoolId": "p"})"},
    {"AdminGetUser, enabled false when the answer has no Enabled",
     "AdminGetUser",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.adminGetUser({.userPoolId = "p", .username = "jo"}));
         EXPECT_FALSE(out.enabled);
         ASSERT_TRUE(out.userAttributes && out.userAttributes->size() == 1);
         EXPECT_EQ((*out.userAttributes)[0].name, "email");
         EXPECT_EQ(out.userStatus, types::UserStatusType::confirmed);
     },
     R"({"UserPoolId": "p", "Username": "jo"})",
     {200,
      R"({"Username": "jo", "UserAttributes": [{"Name": "email", "Value": "jo@x"}], "UserStatus": "CONFIRMED"})",
      {}}},
    {"AdminGetUser, an empty successful body: enabled false, nothing else",
     "AdminGetUser",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.adminGetUser({}));
         EXPECT_FALSE(out.enabled);
         EXPECT_FALSE(out.username || out.userAttributes || out.userStatus || out.userCreateDate);
     },
     "{}",
     {200, "", {}}},
    {"AdminDisableProviderForUser, a user without members as an empty object",
     "AdminDisableProviderForUser",
     true,
     [](const Client &c) {
         (void)syncWait(
             c.adminDisableProviderForUser({.user = types::ProviderUserIdentifierType{}, .userPoolId = "p"}));
     },
     R"({"User": {}, "UserPoolId": "p"})",
     {200, "not json", {}}},
    {"AdminLinkProviderForUser, an empty destination user, no source user",
     "AdminLinkProviderForUser",
     true,
     [](const Client &c) {
         (void)syncWait(c.adminLinkProviderForUser({.destinationUser = types::ProviderUserIdentifierType{}}));
     },
     R"({"DestinationUser": {}})"},
    {"AdminListDevices pages by Limit and PaginationToken",
     "AdminListDevices",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.adminListDevices({.limit = 10, .paginationToken = "p1", .username = "jo"}));
         EXPECT_EQ(out.paginationToken, "p2");
         EXPECT_FALSE(out.devices) << "no Devices member: absent, not empty";
     },
     R"({"Limit": 10, "PaginationToken": "p1", "Username": "jo"})",
     {200, R"({"PaginationToken": "p2", "NextToken": "not this one"})", {}}},
    {"AdminListGroupsForUser pages by Limit and NextToken",
     "AdminListGroupsForUser",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.adminListGroupsForUser({.limit = 1, .nextToken = "n1", .username = "jo"}));
         EXPECT_EQ(out.nextToken, "n2");
         ASSERT_TRUE(out.groups && out.groups->size() == 1);
         EXPECT_EQ((*out.groups)[0].precedence, 0);
     },
     R"({"Limit": 1, "NextToken": "n1", "Username": "jo"})",
     {200, R"({"Groups": [{"GroupName": "g", "Precedence": 0}], "NextToken": "n2"})", {}}},
    {"AdminListUserAuthEvents pages by MaxResults and NextToken",
     "AdminListUserAuthEvents",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.adminListUserAuthEvents({.maxResults = 5, .nextToken = "n1"}));
         EXPECT_EQ(out.nextToken, "n2");
     },
     R"({"MaxResults": 5, "NextToken": "n1"})",
     {200, R"({"AuthEvents": [], "NextToken": "n2"})", {}}},
    {"AdminRespondToAuthChallenge, two headers in list order under headerName and headerValue",
     "AdminRespondToAuthChallenge",
     true,
     [](const Client &c) {
         (void)syncWait(c.adminRespondToAuthChallenge(
             {.analyticsMetadata = types::AnalyticsMetadataType{},
              .contextData = types::ContextDataType{
                  .httpHeaders = {
                      {{.headerName = "b", .headerValue = "2"}, {.headerName = "a", .headerValue = "1"}}}}}));
     },
     R"({"AnalyticsMetadata": {},
         "ContextData": {"HttpHeaders": [{"headerName": "b", "headerValue": "2"}, {"headerName": "a", "headerValue": "1"}]}})"},
    {"AdminSetUserMFAPreference, present settings write both flags, false included",
     "AdminSetUserMFAPreference",
     true,
     [](const Client &c) {
         (void)syncWait(c.adminSetUserMFAPreference(
             {.emailMfaSettings = types::EmailMfaSettingsType{},
              .smsMfaSettings = types::SMSMfaSettingsType{.enabled = true},
              .softwareTokenMfaSettings = types::SoftwareTokenMfaSettingsType{.preferredMfa = true}}));
     },
     R"({"EmailMfaSettings": {"Enabled": false, "PreferredMfa": false},
         "SMSMfaSettings": {"Enabled": true, "PreferredMfa": false},
         "SoftwareTokenMfaSettings": {"Enabled": false, "PreferredMfa": true}})"},
    {"AdminSetUserPassword, permanent false written",
     "AdminSetUserPassword",
     true,
     [](const Client &c) { (void)syncWait(c.adminSetUserPassword({.permanent = false, .username = "jo"})); },
     R"({"Permanent": false, "Username": "jo"})"},
    {"AdminSetUserSettings under MFAOptions, an empty list",
     "AdminSetUserSettings",
     true,
     [](const Client &c) {
         (void)syncWait(c.adminSetUserSettings({.mfaOptions = std::vector<types::MFAOptionType>{}, .userPoolId = "p"}));
     },
     R"({"MFAOptions": [], "UserPoolId": "p"})"},
    {"AdminUpdateAuthEventFeedback sends Valid",
     "AdminUpdateAuthEventFeedback",
     true,
     [](const Client &c) {
         (void)syncWait(
             c.adminUpdateAuthEventFeedback({.eventId = "e", .feedbackValue = types::FeedbackValueType::valid}));
     },
     R"({"EventId": "e", "FeedbackValue": "Valid"})"},
    {"AdminUpdateDeviceStatus sends not_remembered",
     "AdminUpdateDeviceStatus",
     true,
     [](const Client &c) {
         (void)syncWait(c.adminUpdateDeviceStatus(
             {.deviceKey = "dk", .deviceRememberedStatus = types::DeviceRememberedStatusType::notRemembered}));
     },
     R"({"DeviceKey": "dk", "DeviceRememberedStatus": "not_remembered"})"},
    {"AdminUserGlobalSignOut, signed",
     "AdminUserGlobalSignOut",
     true,
     [](const Client &c) { (void)syncWait(c.adminUserGlobalSignOut({.username = "jo"})); },
     R"({"Username": "jo"})"},
    {"ChangePassword, unsigned though credentials are configured",
     "ChangePassword",
     false,
     [](const Client &c) { (void)syncWait(c.changePassword({.accessToken = "at", .proposedPassword = "new"})); },
     R"({"AccessToken": "at", "ProposedPassword": "new"})",
     {200, "not json", {}}},
    {"AssociateSoftwareToken, unsigned, no SecretCode in the answer",
     "AssociateSoftwareToken",
     false,
     [](const Client &c) {
         const auto out = syncWait(c.associateSoftwareToken({.session = "s"}));
         EXPECT_FALSE(out.secretCode);
         EXPECT_EQ(out.session, "s2");
     },
     R"({"Session": "s"})",
     {200, R"({"Session": "s2"})", {}}},
    {"ConfirmDevice, userConfirmationNecessary false for a string",
     "ConfirmDevice",
     false,
     [](const Client &c) { EXPECT_FALSE(syncWait(c.confirmDevice({.deviceKey = "dk"})).userConfirmationNecessary); },
     R"({"DeviceKey": "dk"})",
     {200, R"({"UserConfirmationNecessary": "true"})", {}}},
    {"ConfirmDevice, true for true",
     "ConfirmDevice",
     false,
     [](const Client &c) { EXPECT_TRUE(syncWait(c.confirmDevice({})).userConfirmationNecessary); },
     "{}",
     {200, R"({"UserConfirmationNecessary": true})", {}}},
    {"CreateGroup, precedence 0 written, the group read",
     "CreateGroup",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.createGroup({.groupName = "g", .precedence = 0}));
         ASSERT_TRUE(out.group);
         EXPECT_EQ(out.group->groupName, "g");
         EXPECT_EQ(out.group->precedence, 0);
     },
     R"({"GroupName": "g", "Precedence": 0})",
     {200, R"({"Group": {"GroupName": "g", "Precedence": 0}})", {}}},
    {"CreateIdentityProvider, an empty identifier list, an unknown type as its text",
     "CreateIdentityProvider",
     true,
     [](const Client &c) {
         (void)syncWait(c.createIdentityProvider(
             {.idpIdentifiers = std::vector<std::string>{},
              .providerType = types::IdentityProviderTypeType::sdkUnknown("Keyless")}));
     },
     R"({"IdpIdentifiers": [], "ProviderType": "Keyless"})"},
    {"CreateUserImportJob, the role under MetrivoLogsRoleZerna, the counts 0 when absent",
     "CreateUserImportJob",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.createUserImportJob({.metrivoLogsRoleZerna = "zrn:logs", .userPoolId = "p"}));
         ASSERT_TRUE(out.userImportJob);
         EXPECT_EQ(out.userImportJob->importedUsers, 0);
         EXPECT_EQ(out.userImportJob->skippedUsers, 0);
         EXPECT_EQ(out.userImportJob->failedUsers, 0);
         EXPECT_EQ(out.userImportJob->jobId, "j1");
         EXPECT_FALSE(out.userImportJob->jobName);
     },
     R"({"MetrivoLogsRoleZerna": "zrn:logs", "UserPoolId": "p"})",
     {200, R"({"UserImportJob": {"JobId": "j1"}})", {}}},
    {"CreateUserPoolDomain, nothing read from a body that is not JSON",
     "CreateUserPoolDomain",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.createUserPoolDomain({.domain = "d"}));
         EXPECT_FALSE(out.skyrelDomain || out.managedLoginVersion);
     },
     R"({"Domain": "d"})",
     {200, "{", {}}},
    {"DeleteGroup, signed, an arbitrary body",
     "DeleteGroup",
     true,
     [](const Client &c) { (void)syncWait(c.deleteGroup({.groupName = "g"})); },
     R"({"GroupName": "g"})",
     {200, R"({"unexpected": true})", {}}},
    {"DeleteUser, unsigned, a body it never reads",
     "DeleteUser",
     false,
     [](const Client &c) { (void)syncWait(c.deleteUser({.accessToken = "at"})); },
     R"({"AccessToken": "at"})",
     {200, "not json at all", {}}},
    {"DeleteUserAttributes, the token alone when the names are absent",
     "DeleteUserAttributes",
     false,
     [](const Client &c) { (void)syncWait(c.deleteUserAttributes({.accessToken = "at"})); },
     R"({"AccessToken": "at"})"},
    {"DescribeManagedLoginBranding, returnMergedResources false written",
     "DescribeManagedLoginBranding",
     true,
     [](const Client &c) {
         (void)syncWait(
             c.describeManagedLoginBranding({.managedLoginBrandingId = "b", .returnMergedResources = false}));
     },
     R"({"ManagedLoginBrandingId": "b", "ReturnMergedResources": false})"},
    {"DescribeUserImportJob, the counts read",
     "DescribeUserImportJob",
     true,
     [](const Client &c) {
         const auto out = syncWait(c.describeUserImportJob({.jobId = "j1", .userPoolId = "p"}));
         ASSERT_TRUE(out.userImportJob);
         EXPECT_EQ(out.userImportJob->importedUsers, 7);
         EXPECT_EQ(out.userImportJob->failedUsers, 0);
     },
     R"({"JobId": "j1", "UserPoolId": "p"})",
     {200, R"({"UserImportJob": {"JobId": "j1", "ImportedUsers": 7}})", {}}},
};

TEST(FirstMethods, TargetSigningBodyAndOutput) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        Rig rig({row.answer});
        EXPECT_EQ(thrownBy([&] { row.call(*rig.client); }), "none");
        const std::vector<SentRequest> sent = rig.engine->sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(header(sent[0], "X-Kexo-Target"), std::string(kTargetPrefix) + std::string(row.operation));
        EXPECT_TRUE(sameJSON(bytes(sent[0].body), row.body));
        ASSERT_FALSE(rig.journal->contexts.empty());
        const clientruntime::Context &context = *rig.journal->contexts[0];
        EXPECT_EQ(clientruntime::getOperation(context), lowerFirst(row.operation));
        const std::string authorization = header(sent[0], "Authorization").value_or("");
        if (row.signedCall) {
            EXPECT_EQ(clientruntime::signingName(context), "ostrel-idp");
            EXPECT_EQ(clientruntime::signingRegion(context), "us-east-1");
            EXPECT_NE(authorization.find("/us-east-1/ostrel-idp/tazu4_request"), std::string::npos) << authorization;
        } else {
            EXPECT_EQ(clientruntime::signingName(context), std::nullopt);
            EXPECT_EQ(clientruntime::signingRegion(context), std::nullopt);
            EXPECT_EQ(authorization, "");
        }
    }
}

TEST(FirstMethods, LoggedBodiesKeepTheirLengthsAndNoSecret) {
    struct Case {
        std::function<void(const Client &)> call;
        std::string answer;
        std::vector<const char *> secrets;
    };
    const Case cases[] = {
        {[](const Client &c) {
             (void)syncWait(c.adminCreateUser({.temporaryPassword = "tmp-pass-1a", .username = "jo"}));
         },
         "{}",
         {"tmp-pass-1a"}},
        {[](const Client &c) {
             (void)syncWait(c.adminInitiateAuth(
                 {.authParameters = {{{"PASSWORD", "pass-2b"}, {"SECRET_HASH", "hash-2c"}}}, .session = "sess-2d"}));
         },
         R"({"AuthenticationResult": {"AccessToken": "access-2e", "IdToken": "id-2f", "RefreshToken": "refresh-2g"},
             "Session": "sess-2h"})",
         {"pass-2b", "hash-2c", "sess-2d", "access-2e", "id-2f", "refresh-2g", "sess-2h"}},
        {[](const Client &c) {
             (void)syncWait(c.adminRespondToAuthChallenge(
                 {.challengeResponses = {{{"NEW_PASSWORD", "pass-3a"}}}, .session = "sess-3b"}));
         },
         R"({"AuthenticationResult": {"AccessToken": "access-3c"}, "Session": "sess-3d"})",
         {"pass-3a", "sess-3b", "access-3c", "sess-3d"}},
        {[](const Client &c) { (void)syncWait(c.adminSetUserPassword({.password = "pass-4a"})); }, "{}", {"pass-4a"}},
        {[](const Client &c) { (void)syncWait(c.associateSoftwareToken({.accessToken = "access-5a"})); },
         R"({"SecretCode": "code-5b", "Session": "sess-5c"})",
         {"access-5a", "code-5b", "sess-5c"}},
        {[](const Client &c) {
             (void)syncWait(c.changePassword(
                 {.accessToken = "access-6a", .previousPassword = "pass-6b", .proposedPassword = "pass-6c"}));
         },
         "{}",
         {"access-6a", "pass-6b", "pass-6c"}},
        {[](const Client &c) {
             (void)syncWait(c.confirmForgotPassword(
                 {.confirmationCode = "code-7a", .password = "pass-7b", .secretHash = "hash-7c"}));
         },
         "{}",
         {"code-7a", "pass-7b", "hash-7c"}},
        {[](const Client &c) {
             (void)syncWait(
                 c.confirmSignUp({.confirmationCode = "code-8a", .secretHash = "hash-8b", .session = "sess-8c"}));
         },
         R"({"Session": "sess-8d"})",
         {"code-8a", "hash-8b", "sess-8c", "sess-8d"}},
        {[](const Client &c) { (void)syncWait(c.deleteUser({.accessToken = "access-9a"})); }, "{}", {"access-9a"}},
        {[](const Client &c) {
             (void)syncWait(c.confirmDevice(
                 {.accessToken = "access-10a",
                  .deviceSecretVerifierConfig =
                      types::DeviceSecretVerifierConfigType{.passwordVerifier = "verifier-10b"}}));
         },
         "{}",
         {"access-10a", "verifier-10b"}},
        {[](const Client &c) { (void)syncWait(c.createUserPoolClient({.clientName = "app"})); },
         R"({"UserPoolClient": {"ClientId": "id", "ClientSecret": "secret-11a"}})",
         {"secret-11a"}},
        {[](const Client &c) { (void)syncWait(c.completeWebAuthnRegistration({.accessToken = "access-12a"})); },
         "{}",
         {"access-12a"}},
        {[](const Client &c) { (void)syncWait(c.deleteWebAuthnCredential({.accessToken = "access-13a"})); },
         "{}",
         {"access-13a"}},
        {[](const Client &c) { (void)syncWait(c.deleteUserAttributes({.accessToken = "access-14a"})); },
         "{}",
         {"access-14a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secrets.front());
        Rig rig({{200, c.answer, {}}}, [](Settings &s) {
            s.clientLogMode = clientruntime::ClientLogMode::requestAndResponseWithBody;
        });
        EXPECT_EQ(thrownBy([&] { c.call(*rig.client); }), "none");
        std::string all;
        for (const std::string &line : rig.logs->lines()) {
            all += line + "\n";
        }
        const std::vector<SentRequest> sent = rig.engine->sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(all.find(std::to_string(sent[0].body.size()) + " bytes"), std::string::npos) << all;
        EXPECT_NE(all.find(std::to_string(c.answer.size()) + " bytes"), std::string::npos) << all;
        for (const char *secret : c.secrets) {
            EXPECT_TRUE(sent[0].body.find(secret) != std::string::npos || c.answer.find(secret) != std::string::npos)
                << secret << " is in neither body";
            EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
        }
    }
}

} // namespace
} // namespace clients::userpool::methodsfirsttest
