// The operation methods from DescribeUserPool to ListWebAuthnCredentials, called on the client over the in-process
// engine: the target and body each sends, whether it is signed, and what it gives back from a scripted answer.

#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/MethodCalls.h"
#include "support/clean_environment.h"

#include "clientruntime/ReaderError.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace clients::userpool::methodslast {
namespace {

using namespace clients::userpool::testing;
namespace types = OstrelIdentityProviderClientTypes;
using Client = OstrelIdentityProviderClient;

// The call fails reading its answer, as a value that must be present and is not.
template <typename T> void failsNotPresent(platform::async::Task<T> call) {
    try {
        (void)waitFor(std::move(call));
        ADD_FAILURE() << "read without failing";
    } catch (const clientruntime::ReaderError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ReaderError::Case::requiredValueNotPresent);
    }
}

const MethodRow kRows[] = {
    {"DescribeUserPool, nothing set",
     "DescribeUserPool",
     true,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.describeUserPool({})).userPool); }},
    {"DescribeUserPoolDomain without a domain",
     "DescribeUserPoolDomain",
     true,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.describeUserPoolDomain({})).domainDescription); }},
    // The bodies of two text members: both, the second alone, the first alone, none.
    {"DescribeUserPoolClient, both",
     "DescribeUserPoolClient",
     true,
     R"({"ClientId": "c1", "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) { (void)waitFor(c.describeUserPoolClient({.clientId = "c1", .userPoolId = "p1"})); }},
    {"DescribeUserPoolClient, the second alone",
     "DescribeUserPoolClient",
     true,
     R"({"UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) { (void)waitFor(c.describeUserPoolClient({.userPoolId = "p1"})); }},
    {"GetDevice, none",
     "GetDevice",
     false,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { (void)waitFor(c.getDevice({})); }},
    {"GetDevice, the first alone",
     "GetDevice",
     false,
     R"({"AccessToken": "at-1"})",
     {200, "{}", {}},
     [](const Client &c) { (void)waitFor(c.getDevice({.accessToken = "at-1"})); }},
    {"ForgetDevice: unsigned, its empty output whatever the body",
     "ForgetDevice",
     false,
     R"({"AccessToken": "at-1", "DeviceKey": "dk-1"})",
     {200, "<html>not JSON</html>", {}},
     [](const Client &c) { (void)waitFor(c.forgetDevice({.accessToken = "at-1", .deviceKey = "dk-1"})); }},
    {"ForgotPassword: nested records without members and an empty map are empty objects",
     "ForgotPassword",
     false,
     R"({"AnalyticsMetadata": {}, "ClientId": "c1", "ClientMetadata": {}, "UserContextData": {},
         "Username": "ana"})",
     {200, R"({"CodeDeliveryDetails": {"DeliveryMedium": "EMAIL", "Destination": "a***@example.com"}})", {}},
     [](const Client &c) {
         const ForgotPasswordOutput o = waitFor(c.forgotPassword(
             {.analyticsMetadata = types::AnalyticsMetadataType{},
              .clientId = "c1",
              .clientMetadata = std::map<std::string, std::string>{},
              .userContextData = types::UserContextDataType{},
              .username = "ana"}));
         ASSERT_TRUE(o.codeDeliveryDetails);
         EXPECT_EQ(o.codeDeliveryDetails->deliveryMedium, types::DeliveryMediumType::email);
         EXPECT_EQ(o.codeDeliveryDetails->destination, "a***@example.com");
     }},
    {"GetCSVHeader",
     "GetCSVHeader",
     true,
     R"({"UserPoolId": "p1"})",
     {200, R"({"CSVHeader": ["name", "email"], "UserPoolId": "p1"})", {}},
     [](const Client &c) {
         const GetCSVHeaderOutput o = waitFor(c.getCSVHeader({.userPoolId = "p1"}));
         EXPECT_EQ(o.csvHeader, (std::vector<std::string>{"name", "email"}));
         EXPECT_EQ(o.userPoolId, "p1");
     }},
    {"GetCSVHeader: a header that is no list is absent",
     "GetCSVHeader",
     true,
     "{}",
     {200, R"({"CSVHeader": "name,email"})", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.getCSVHeader({})).csvHeader); }},
    {"GetCSVHeader: an element that is no text fails the whole read",
     "GetCSVHeader",
     true,
     "{}",
     {200, R"({"CSVHeader": ["name", 7]})", {}},
     [](const Client &c) { failsNotPresent(c.getCSVHeader({})); }},
    {"GetGroup, the second member alone",
     "GetGroup",
     true,
     R"({"UserPoolId": "p1"})",
     {200, R"({"Group": {"GroupName": "g", "Precedence": 3}})", {}},
     [](const Client &c) {
         const GetGroupOutput o = waitFor(c.getGroup({.userPoolId = "p1"}));
         ASSERT_TRUE(o.group);
         EXPECT_EQ(o.group->groupName, "g");
         EXPECT_EQ(o.group->precedence, 3);
     }},
    {"GetIdentityProviderByIdentifier",
     "GetIdentityProviderByIdentifier",
     true,
     R"({"IdpIdentifier": "corp", "UserPoolId": "p1"})",
     {200, R"({"IdentityProvider": {"ProviderName": "Corp", "IdpIdentifiers": ["corp"]}})", {}},
     [](const Client &c) {
         const GetIdentityProviderByIdentifierOutput o =
             waitFor(c.getIdentityProviderByIdentifier({.idpIdentifier = "corp", .userPoolId = "p1"}));
         ASSERT_TRUE(o.identityProvider);
         EXPECT_EQ(o.identityProvider->providerName, "Corp");
         EXPECT_EQ(o.identityProvider->idpIdentifiers, (std::vector<std::string>{"corp"}));
     }},
    {"GetLogDeliveryConfiguration without a configuration",
     "GetLogDeliveryConfiguration",
     true,
     R"({"UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(waitFor(c.getLogDeliveryConfiguration({.userPoolId = "p1"})).logDeliveryConfiguration);
     }},
    {"GetSigningCertificate: an empty body leaves the certificate absent",
     "GetSigningCertificate",
     true,
     R"({"UserPoolId": "p1"})",
     {200, "", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.getSigningCertificate({.userPoolId = "p1"})).certificate); }},
    {"GetSigningCertificate",
     "GetSigningCertificate",
     true,
     "{}",
     {200, R"({"Certificate": "MIIBcert"})", {}},
     [](const Client &c) { EXPECT_EQ(waitFor(c.getSigningCertificate({})).certificate, "MIIBcert"); }},
    {"GetTokensFromRefreshToken: signed; without secret or device key",
     "GetTokensFromRefreshToken",
     true,
     R"({"ClientId": "c1", "RefreshToken": "rt-1"})",
     {200, R"({"AuthenticationResult": {"AccessToken": "at-2", "ExpiresIn": 60}})", {}},
     [](const Client &c) {
         const GetTokensFromRefreshTokenOutput o =
             waitFor(c.getTokensFromRefreshToken({.clientId = "c1", .refreshToken = "rt-1"}));
         ASSERT_TRUE(o.authenticationResult);
         EXPECT_EQ(o.authenticationResult->accessToken, "at-2");
     }},
    {"GetUICustomization",
     "GetUICustomization",
     true,
     R"({"ClientId": "c1", "UserPoolId": "p1"})",
     {200, R"({"UICustomization": {"CSS": ".banner {}", "ClientId": "c1"}})", {}},
     [](const Client &c) {
         const GetUICustomizationOutput o = waitFor(c.getUICustomization({.clientId = "c1", .userPoolId = "p1"}));
         ASSERT_TRUE(o.uiCustomization);
         EXPECT_EQ(o.uiCustomization->css, ".banner {}");
     }},
    {"GetUser, nothing set; an answer without Username or attributes",
     "GetUser",
     false,
     "{}",
     {200, "{}", {}},
     [](const Client &c) {
         const GetUserOutput o = waitFor(c.getUser({}));
         EXPECT_EQ(o.username, "");
         ASSERT_TRUE(o.userAttributes);
         EXPECT_TRUE(o.userAttributes->empty());
     }},
    {"GetUser by access token",
     "GetUser",
     false,
     R"({"AccessToken": "at-1"})",
     {200, R"({"Username": "ana", "UserAttributes": [{"Name": "email", "Value": "ana@example.com"}]})", {}},
     [](const Client &c) {
         const GetUserOutput o = waitFor(c.getUser({.accessToken = "at-1"}));
         EXPECT_EQ(o.username, "ana");
         ASSERT_TRUE(o.userAttributes && o.userAttributes->size() == 1);
         EXPECT_EQ((*o.userAttributes)[0].value, "ana@example.com");
     }},
    {"GetUserAttributeVerificationCode: unsigned; the token and the attribute alone",
     "GetUserAttributeVerificationCode",
     false,
     R"({"AccessToken": "at-1", "AttributeName": "email"})",
     {200, R"({"CodeDeliveryDetails": {"AttributeName": "email", "DeliveryMedium": "SMS"}})", {}},
     [](const Client &c) {
         const GetUserAttributeVerificationCodeOutput o =
             waitFor(c.getUserAttributeVerificationCode({.accessToken = "at-1", .attributeName = "email"}));
         ASSERT_TRUE(o.codeDeliveryDetails);
         EXPECT_EQ(o.codeDeliveryDetails->deliveryMedium, types::DeliveryMediumType::sms);
     }},
    {"GetUserAuthFactors: unsigned; an answer without Username",
     "GetUserAuthFactors",
     false,
     R"({"AccessToken": "at-1"})",
     {200, "{}", {}},
     [](const Client &c) {
         const GetUserAuthFactorsOutput o = waitFor(c.getUserAuthFactors({.accessToken = "at-1"}));
         EXPECT_EQ(o.username, "");
         EXPECT_FALSE(o.configuredUserAuthFactors);
         EXPECT_FALSE(o.preferredMfaSetting);
         EXPECT_FALSE(o.userMFASettingList);
     }},
    {"GetUserPoolMfaConfig",
     "GetUserPoolMfaConfig",
     true,
     R"({"UserPoolId": "p1"})",
     {200, R"({"MfaConfiguration": "OPTIONAL"})", {}},
     [](const Client &c) {
         const GetUserPoolMfaConfigOutput o = waitFor(c.getUserPoolMfaConfig({.userPoolId = "p1"}));
         EXPECT_EQ(o.mfaConfiguration, types::UserPoolMfaType::optional);
         EXPECT_FALSE(o.smsMfaConfiguration);
     }},
    {"GlobalSignOut: unsigned, its empty output whatever the body",
     "GlobalSignOut",
     false,
     R"({"AccessToken": "at-1"})",
     {200, "", {}},
     [](const Client &c) { (void)waitFor(c.globalSignOut({.accessToken = "at-1"})); }},
    {"ListDevices: unsigned; a limit of 0 and an empty token are sent; no devices in the answer",
     "ListDevices",
     false,
     R"({"AccessToken": "at-1", "Limit": 0, "PaginationToken": ""})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(waitFor(c.listDevices({.accessToken = "at-1", .limit = 0, .paginationToken = ""})).devices);
     }},
    {"ListGroups without Groups: none",
     "ListGroups",
     true,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.listGroups({})).groups); }},
    {"ListIdentityProviders without Providers: an empty list",
     "ListIdentityProviders",
     true,
     "{}",
     {200, "{}", {}},
     [](const Client &c) {
         const ListIdentityProvidersOutput o = waitFor(c.listIdentityProviders({}));
         ASSERT_TRUE(o.providers);
         EXPECT_TRUE(o.providers->empty());
     }},
    {"ListResourceServers without ResourceServers: an empty list; no page token",
     "ListResourceServers",
     true,
     R"({"MaxResults": 5, "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         const ListResourceServersOutput o = waitFor(c.listResourceServers({.maxResults = 5, .userPoolId = "p1"}));
         ASSERT_TRUE(o.resourceServers);
         EXPECT_TRUE(o.resourceServers->empty());
         EXPECT_FALSE(o.nextToken);
     }},
    {"ListTagsForResource",
     "ListTagsForResource",
     true,
     R"({"ResourceZerna": "zrn:pool:p1"})",
     {200, R"({"Tags": {"team": "ops", "tier": ""}})", {}},
     [](const Client &c) {
         EXPECT_EQ(
             waitFor(c.listTagsForResource({.resourceZerna = "zrn:pool:p1"})).tags,
             (std::map<std::string, std::string>{{"team", "ops"}, {"tier", ""}}));
     }},
    {"ListTagsForResource: null tags are absent",
     "ListTagsForResource",
     true,
     "{}",
     {200, R"({"Tags": null})", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.listTagsForResource({})).tags); }},
    {"ListTagsForResource: a tag whose value is no text fails the read",
     "ListTagsForResource",
     true,
     "{}",
     {200, R"({"Tags": {"team": 7}})", {}},
     [](const Client &c) { failsNotPresent(c.listTagsForResource({})); }},
    {"ListUserImportJobs: the page token both ways; no jobs in the answer",
     "ListUserImportJobs",
     true,
     R"({"MaxResults": 1, "PaginationToken": "pt-1", "UserPoolId": "p1"})",
     {200, R"({"PaginationToken": "pt-2"})", {}},
     [](const Client &c) {
         const ListUserImportJobsOutput o =
             waitFor(c.listUserImportJobs({.maxResults = 1, .paginationToken = "pt-1", .userPoolId = "p1"}));
         EXPECT_EQ(o.paginationToken, "pt-2");
         EXPECT_FALSE(o.userImportJobs);
     }},
    {"ListUserPoolClients without clients: none",
     "ListUserPoolClients",
     true,
     R"({"NextToken": "n1", "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         const ListUserPoolClientsOutput o = waitFor(c.listUserPoolClients({.nextToken = "n1", .userPoolId = "p1"}));
         EXPECT_FALSE(o.userPoolClients);
         EXPECT_FALSE(o.nextToken);
     }},
    {"ListUserPools: the page size alone, the input having no pool",
     "ListUserPools",
     true,
     R"({"MaxResults": 60})",
     {200, R"({"UserPools": [{"Id": "p1", "Name": "Staff"}], "NextToken": "n2"})", {}},
     [](const Client &c) {
         const ListUserPoolsOutput o = waitFor(c.listUserPools({.maxResults = 60}));
         ASSERT_TRUE(o.userPools && o.userPools->size() == 1);
         EXPECT_EQ((*o.userPools)[0].id, "p1");
         EXPECT_EQ(o.nextToken, "n2");
     }},
    {"ListUsers: an empty AttributesToGet is sent; an answer without Users leaves them absent",
     "ListUsers",
     true,
     R"({"AttributesToGet": [], "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(waitFor(c.listUsers({.attributesToGet = std::vector<std::string>{}, .userPoolId = "p1"})).users);
     }},
    {"ListUsersInGroup: signed; a limit of 0 and an empty token are sent",
     "ListUsersInGroup",
     true,
     R"({"GroupName": "g", "Limit": 0, "NextToken": "", "UserPoolId": "p1"})",
     {200, R"({"Users": [{"Username": "u1"}], "NextToken": "n2"})", {}},
     [](const Client &c) {
         const ListUsersInGroupOutput o =
             waitFor(c.listUsersInGroup({.groupName = "g", .limit = 0, .nextToken = "", .userPoolId = "p1"}));
         EXPECT_EQ(o.nextToken, "n2");
         ASSERT_TRUE(o.users && o.users->size() == 1);
         EXPECT_EQ((*o.users)[0].username, "u1");
     }},
    {"ListUsersInGroup: the group and the pool alone",
     "ListUsersInGroup",
     true,
     R"({"GroupName": "g", "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(waitFor(c.listUsersInGroup({.groupName = "g", .userPoolId = "p1"})).users); }},
    {"ListWebAuthnCredentials: unsigned; 0 results and an empty token are sent",
     "ListWebAuthnCredentials",
     false,
     R"({"AccessToken": "at-1", "MaxResults": 0, "NextToken": ""})",
     {200, R"({"Credentials": [{"CredentialId": "cred-1", "FriendlyCredentialName": "key"}]})", {}},
     [](const Client &c) {
         const ListWebAuthnCredentialsOutput o =
             waitFor(c.listWebAuthnCredentials({.accessToken = "at-1", .maxResults = 0, .nextToken = ""}));
         ASSERT_TRUE(o.credentials && o.credentials->size() == 1);
         EXPECT_EQ((*o.credentials)[0].credentialId, "cred-1");
         EXPECT_FALSE(o.nextToken);
     }},
};

TEST(MethodsLast, DescribeToListMethodsSendAndRead) {
    checkMethodRows(kRows);
}

} // namespace
} // namespace clients::userpool::methodslast
