// The operation methods from DescribeUserPool on, called on the client over the in-process engine: the target and
// body each sends, whether it is signed, what it gives back from a scripted answer, the errors it dispatches and
// what its logging keeps out.

#include "clients/userpool/Errors.h"
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Bodies.h"
#include "support/Clients.h"
#include "support/Probes.h"
#include "support/clean_environment.h"

#include "sdkruntime/TazuServiceError.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/Document.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/ModeledError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clients::userpool::methodslast {
namespace {

using namespace clients::userpool::testing;
using Settings = OstrelIdentityProviderClientConfiguration::Settings;
namespace types = OstrelIdentityProviderClientTypes;
using clientruntime::Document;
using Client = OstrelIdentityProviderClient;

template <typename T> T wait(platform::async::Task<T> task) {
    return platform::async::syncWait(std::move(task));
}

// A method called on a client; it checks what the method gave and lets its error through.
using Call = std::function<void(const Client &)>;

struct Outcome {
    std::vector<SentRequest> sent;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::exception_ptr error;
    std::string log;
};

Outcome through(
    const Call &call,
    std::vector<ScriptedAnswer> script,
    clientruntime::ClientLogMode mode = clientruntime::ClientLogMode::request) {
    Outcome outcome;
    auto engine = std::make_shared<FakeEngine>(std::move(script));
    auto logs = std::make_shared<LogRecordingTelemetry>();
    Settings settings = settingsOver(engine);
    settings.interceptorProviders = {{std::make_shared<ProbeProvider>("general", outcome.journal)}};
    settings.telemetryProvider = logs;
    settings.clientLogMode = mode;
    const Client client(OstrelIdentityProviderClientConfiguration::make(std::move(settings)));
    try {
        call(client);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.sent = engine->sent();
    for (const std::string &line : logs->lines()) {
        outcome.log += line + "\n";
    }
    return outcome;
}

std::string lowerFirst(std::string name) {
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name;
}

struct Row {
    const char *name;
    const char *operation; // the target's operation, upper camel case
    bool isSigned;
    const char *body;
    ScriptedAnswer answer;
    Call call;
};

const Row kRows[] = {
    {"DescribeUserPool, nothing set",
     "DescribeUserPool",
     true,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(wait(c.describeUserPool({})).userPool); }},
    {"GetUser, nothing set; an answer without Username or attributes",
     "GetUser",
     false,
     "{}",
     {200, "{}", {}},
     [](const Client &c) {
         const GetUserOutput o = wait(c.getUser({}));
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
         const GetUserOutput o = wait(c.getUser({.accessToken = "at-1"}));
         EXPECT_EQ(o.username, "ana");
         ASSERT_TRUE(o.userAttributes && o.userAttributes->size() == 1);
         EXPECT_EQ((*o.userAttributes)[0].value, "ana@example.com");
     }},
    {"GetTokensFromRefreshToken without secret or device key",
     "GetTokensFromRefreshToken",
     true,
     R"({"ClientId": "c1", "RefreshToken": "rt-1"})",
     {200, R"({"AuthenticationResult": {"AccessToken": "at-2", "ExpiresIn": 60}})", {}},
     [](const Client &c) {
         const GetTokensFromRefreshTokenOutput o =
             wait(c.getTokensFromRefreshToken({.clientId = "c1", .refreshToken = "rt-1"}));
         ASSERT_TRUE(o.authenticationResult);
         EXPECT_EQ(o.authenticationResult->accessToken, "at-2");
     }},
    {"ListUsers: an empty AttributesToGet is sent; an answer without Users leaves them absent",
     "ListUsers",
     true,
     R"({"AttributesToGet": [], "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(wait(c.listUsers({.attributesToGet = std::vector<std::string>{}, .userPoolId = "p1"})).users);
     }},
    {"ListUsersInGroup: a limit of 0 and an empty token are sent",
     "ListUsersInGroup",
     true,
     R"({"GroupName": "g", "Limit": 0, "NextToken": "", "UserPoolId": "p1"})",
     {200, R"({"Users": [{"Username": "u1"}], "NextToken": "n2"})", {}},
     [](const Client &c) {
         const ListUsersInGroupOutput o =
             wait(c.listUsersInGroup({.groupName = "g", .limit = 0, .nextToken = "", .userPoolId = "p1"}));
         EXPECT_EQ(o.nextToken, "n2");
         ASSERT_TRUE(o.users && o.users->size() == 1);
         EXPECT_EQ((*o.users)[0].username, "u1");
     }},
    {"ListIdentityProviders without Providers: an empty list",
     "ListIdentityProviders",
     true,
     "{}",
     {200, "{}", {}},
     [](const Client &c) {
         const ListIdentityProvidersOutput o = wait(c.listIdentityProviders({}));
         ASSERT_TRUE(o.providers);
         EXPECT_TRUE(o.providers->empty());
     }},
    {"ListGroups without Groups: none",
     "ListGroups",
     true,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(wait(c.listGroups({})).groups); }},
    {"RevokeToken: unsigned, its empty output whatever the body",
     "RevokeToken",
     false,
     R"({"ClientId": "c1", "Token": "rt-1"})",
     {200, "not JSON at all", {}},
     [](const Client &c) { (void)wait(c.revokeToken({.clientId = "c1", .token = "rt-1"})); }},
    {"SetUserPoolMfaConfig",
     "SetUserPoolMfaConfig",
     true,
     R"({"MfaConfiguration": "OFF", "UserPoolId": "p1"})",
     {200, R"({"MfaConfiguration": "OFF"})", {}},
     [](const Client &c) {
         EXPECT_EQ(
             wait(c.setUserPoolMfaConfig({.mfaConfiguration = types::UserPoolMfaType::off, .userPoolId = "p1"}))
                 .mfaConfiguration,
             types::UserPoolMfaType::off);
     }},
    {"SetUICustomization: zero bytes of image are an empty text",
     "SetUICustomization",
     true,
     R"({"ImageFile": "", "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         (void)wait(c.setUICustomization({.imageFile = clientruntime::Data{}, .userPoolId = "p1"}));
     }},
    {"SignUp: attributes with and without a value, an empty validation record",
     "SignUp",
     false,
     R"({"ClientId": "c1", "Password": "pw-1", "UserAttributes": [{"Name": "email", "Value": "e@x"},
         {"Name": "nickname"}], "Username": "ana", "ValidationData": [{}]})",
     {200, R"({"UserConfirmed": true, "UserSub": "sub-1"})", {}},
     [](const Client &c) {
         const SignUpOutput o = wait(c.signUp(
             {.clientId = "c1",
              .password = "pw-1",
              .userAttributes =
                  std::vector<types::AttributeType>{{.name = "email", .value = "e@x"}, {.name = "nickname"}},
              .username = "ana",
              .validationData = std::vector<types::AttributeType>{{}}}));
         EXPECT_TRUE(o.userConfirmed);
         EXPECT_EQ(o.userSub, "sub-1");
     }},
    {"StartUserImportJob",
     "StartUserImportJob",
     true,
     R"({"JobId": "j1", "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(wait(c.startUserImportJob({.jobId = "j1", .userPoolId = "p1"})).userImportJob);
     }},
    {"StopUserImportJob: the same body",
     "StopUserImportJob",
     true,
     R"({"JobId": "j1", "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(wait(c.stopUserImportJob({.jobId = "j1", .userPoolId = "p1"})).userImportJob);
     }},
    {"StartWebAuthnRegistration without options: an empty document",
     "StartWebAuthnRegistration",
     false,
     R"({"AccessToken": "at-1"})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_EQ(
             wait(c.startWebAuthnRegistration({.accessToken = "at-1"})).credentialCreationOptions, Document::map({}));
     }},
    {"UpdateGroup: precedence 0 and an empty description are sent",
     "UpdateGroup",
     true,
     R"({"Description": "", "GroupName": "g", "Precedence": 0, "UserPoolId": "p1"})",
     {200, R"({"Group": {"GroupName": "g", "Precedence": 0}})", {}},
     [](const Client &c) {
         const UpdateGroupOutput o =
             wait(c.updateGroup({.description = "", .groupName = "g", .precedence = 0, .userPoolId = "p1"}));
         ASSERT_TRUE(o.group);
         EXPECT_EQ(o.group->precedence, 0);
     }},
    {"UpdateResourceServer: a scope with its name alone",
     "UpdateResourceServer",
     true,
     R"({"Identifier": "api", "Name": "API", "Scopes": [{"ScopeName": "read"}], "UserPoolId": "p1"})",
     {200, R"({"ResourceServer": {"Identifier": "api"}})", {}},
     [](const Client &c) {
         const UpdateResourceServerOutput o = wait(c.updateResourceServer(
             {.identifier = "api",
              .name = "API",
              .scopes = std::vector<types::ResourceServerScopeType>{{.scopeName = "read"}},
              .userPoolId = "p1"}));
         ASSERT_TRUE(o.resourceServer);
         EXPECT_EQ(o.resourceServer->identifier, "api");
     }},
    {"UpdateUserAttributes: unsigned; an attribute without value, an empty one",
     "UpdateUserAttributes",
     false,
     R"({"AccessToken": "at-1", "UserAttributes": [{"Name": "nickname"}, {}]})",
     {200, "{}", {}},
     [](const Client &c) {
         EXPECT_FALSE(wait(c.updateUserAttributes(
                               {.accessToken = "at-1",
                                .userAttributes = std::vector<types::AttributeType>{{.name = "nickname"}, {}}}))
                          .codeDeliveryDetailsList);
     }},
    {"UpdateUserPool: nothing set; its empty output whatever the body",
     "UpdateUserPool",
     true,
     "{}",
     {200, R"([1, 2, "not an object"])", {}},
     [](const Client &c) { (void)wait(c.updateUserPool({})); }},
    {"UpdateUserPoolDomain: a domain setting without certificate, version 0",
     "UpdateUserPoolDomain",
     true,
     R"({"CustomDomainConfig": {}, "Domain": "auth.example.com", "ManagedLoginVersion": 0, "UserPoolId": "p1"})",
     {200, R"({"ManagedLoginVersion": 2, "SkyrelDomain": "d1.example.net"})", {}},
     [](const Client &c) {
         const UpdateUserPoolDomainOutput o = wait(c.updateUserPoolDomain(
             {.customDomainConfig = types::CustomDomainConfigType{},
              .domain = "auth.example.com",
              .managedLoginVersion = 0,
              .userPoolId = "p1"}));
         EXPECT_EQ(o.managedLoginVersion, 2);
         EXPECT_EQ(o.skyrelDomain, "d1.example.net");
     }},
    {"VerifySoftwareToken: unsigned; an unknown status kept",
     "VerifySoftwareToken",
     false,
     R"({"FriendlyDeviceName": "", "Session": "s-1", "UserCode": "123456"})",
     {200, R"({"Status": "PENDING", "Session": "s-2"})", {}},
     [](const Client &c) {
         const VerifySoftwareTokenOutput o =
             wait(c.verifySoftwareToken({.friendlyDeviceName = "", .session = "s-1", .userCode = "123456"}));
         EXPECT_EQ(o.status, types::VerifySoftwareTokenResponseType::sdkUnknown("PENDING"));
         EXPECT_EQ(o.session, "s-2");
     }},
    {"VerifySoftwareToken without Status: none",
     "VerifySoftwareToken",
     false,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { EXPECT_FALSE(wait(c.verifySoftwareToken({})).status); }},
    {"VerifyUserAttribute: unsigned; its empty output whatever the body",
     "VerifyUserAttribute",
     false,
     R"({"AccessToken": "at-1", "AttributeName": "email", "Code": "999"})",
     {200, "{\"truncated", {}},
     [](const Client &c) {
         (void)wait(c.verifyUserAttribute({.accessToken = "at-1", .attributeName = "email", .code = "999"}));
     }},
    // The bodies of two text members: both, the second alone, none.
    {"DescribeUserPoolClient, both",
     "DescribeUserPoolClient",
     true,
     R"({"ClientId": "c1", "UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) { (void)wait(c.describeUserPoolClient({.clientId = "c1", .userPoolId = "p1"})); }},
    {"DescribeUserPoolClient, the second alone",
     "DescribeUserPoolClient",
     true,
     R"({"UserPoolId": "p1"})",
     {200, "{}", {}},
     [](const Client &c) { (void)wait(c.describeUserPoolClient({.userPoolId = "p1"})); }},
    {"GetDevice, none",
     "GetDevice",
     false,
     "{}",
     {200, "{}", {}},
     [](const Client &c) { (void)wait(c.getDevice({})); }},
    {"GetDevice, the first alone",
     "GetDevice",
     false,
     R"({"AccessToken": "at-1"})",
     {200, "{}", {}},
     [](const Client &c) { (void)wait(c.getDevice({.accessToken = "at-1"})); }},
};

TEST(MethodsLast, EachMethodsRequestAndAnswer) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = through(row.call, {row.answer});
        if (outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "threw " << typeid(e).name() << ": " << e.what();
            }
            continue;
        }
        ASSERT_EQ(outcome.sent.size(), 1u);
        const SentRequest &sent = outcome.sent[0];
        EXPECT_EQ(
            sent.request->headers().value("X-Kexo-Target"),
            std::string("TazuOstrelIdentityProviderService.") + row.operation);
        EXPECT_TRUE(sameJSON(bytes(sent.body), row.body));
        const std::optional<std::string> authorization = sent.request->headers().value("Authorization");
        EXPECT_EQ(authorization.has_value(), row.isSigned) << authorization.value_or("");
        ASSERT_FALSE(outcome.journal->contexts.empty());
        const clientruntime::Context &context = *outcome.journal->contexts[0];
        EXPECT_EQ(clientruntime::getOperation(context), lowerFirst(row.operation));
        EXPECT_EQ(
            clientruntime::signingName(context),
            row.isSigned ? std::optional<std::string>("ostrel-idp") : std::nullopt);
        EXPECT_EQ(
            clientruntime::signingRegion(context),
            row.isSigned ? std::optional<std::string>("us-east-1") : std::nullopt);
    }
}

// What a method threw for an error answer: a modeled error's code, or "unknown:" and the code.
std::string thrownFor(const Call &call, const std::string &code) {
    const std::string body = R"({"__type": ")" + code + R"(", "message": "seen"})";
    const Outcome outcome = through(call, {{400, body, {}}});
    if (!outcome.error) {
        return "nothing";
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &unknown) {
        return "unknown:" + unknown.typeName().value_or("");
    } catch (const clientruntime::ModeledError &modeled) {
        return modeled.properties().typeName;
    } catch (const std::exception &other) {
        return std::string("other: ") + other.what();
    }
}

TEST(MethodsLast, EachCodeIsModeledOnlyByTheMethodsThatListIt) {
    const struct {
        const char *code;
        Call listing;
        Call lacking;
    } contrasts[] = {
        {"TooManyRequestsException",
         [](const Client &c) { (void)wait(c.describeUserPool({})); },
         [](const Client &c) { (void)wait(c.describeUserPoolDomain({})); }},
        {"ResourceNotFoundException",
         [](const Client &c) { (void)wait(c.listUsers({})); },
         [](const Client &c) { (void)wait(c.listUserPools({})); }},
        {"PreconditionNotMetException",
         [](const Client &c) { (void)wait(c.startUserImportJob({})); },
         [](const Client &c) { (void)wait(c.tagResource({})); }},
        {"PreconditionNotMetException",
         [](const Client &c) { (void)wait(c.stopUserImportJob({})); },
         [](const Client &c) { (void)wait(c.startWebAuthnRegistration({})); }},
        {"UnsupportedIdentityProviderException",
         [](const Client &c) { (void)wait(c.updateIdentityProvider({})); },
         [](const Client &c) { (void)wait(c.updateResourceServer({})); }},
        {"CodeMismatchException",
         [](const Client &c) { (void)wait(c.verifySoftwareToken({})); },
         [](const Client &c) { (void)wait(c.updateUserPool({})); }},
        {"CodeMismatchException",
         [](const Client &c) { (void)wait(c.verifyUserAttribute({})); },
         [](const Client &c) { (void)wait(c.updateUserPoolDomain({})); }},
        {"UserNotFoundException",
         [](const Client &c) { (void)wait(c.updateDeviceStatus({})); },
         [](const Client &c) { (void)wait(c.updateGroup({})); }},
    };
    for (const auto &contrast : contrasts) {
        SCOPED_TRACE(contrast.code);
        EXPECT_EQ(thrownFor(contrast.listing, contrast.code), contrast.code);
        EXPECT_EQ(thrownFor(contrast.lacking, contrast.code), std::string("unknown:") + contrast.code);
    }
}

TEST(MethodsLast, BodiesWithSecretsNeverReachTheLog) {
    const char *const secrets[] = {
        "rt-secret-1",
        "client-secret-2",
        "pw-secret-3",
        "session-secret-4",
        "code-secret-5",
        "at-secret-6",
        "id-secret-7",
        "proposed-secret-8"};
    const struct {
        const char *name;
        Call call;
        std::string answer;
    } calls[] = {
        {"RevokeToken",
         [](const Client &c) {
             (void)wait(c.revokeToken({.clientId = "c1", .clientSecret = "client-secret-2", .token = "rt-secret-1"}));
         },
         "{}"},
        {"GetTokensFromRefreshToken",
         [](const Client &c) {
             (void)wait(c.getTokensFromRefreshToken(
                 {.clientId = "c1", .clientSecret = "client-secret-2", .refreshToken = "rt-secret-1"}));
         },
         R"({"AuthenticationResult": {"AccessToken": "at-secret-6", "IdToken": "id-secret-7",
             "RefreshToken": "rt-secret-1"}})"},
        {"SignUp",
         [](const Client &c) {
             (void)wait(c.signUp({.clientId = "c1", .password = "pw-secret-3", .username = "ana"}));
         },
         R"({"Session": "session-secret-4", "UserConfirmed": false})"},
        {"VerifySoftwareToken",
         [](const Client &c) {
             (void)wait(c.verifySoftwareToken(
                 {.accessToken = "at-secret-6", .session = "session-secret-4", .userCode = "code-secret-5"}));
         },
         R"({"Session": "session-secret-4", "Status": "SUCCESS"})"},
        {"RespondToAuthChallenge",
         [](const Client &c) {
             (void)wait(c.respondToAuthChallenge(
                 {.challengeResponses = std::map<std::string, std::string>{{"NEW_PASSWORD", "proposed-secret-8"}},
                  .clientId = "c1",
                  .session = "session-secret-4"}));
         },
         R"({"AuthenticationResult": {"AccessToken": "at-secret-6", "IdToken": "id-secret-7"}})"},
        {"GetUser",
         [](const Client &c) { (void)wait(c.getUser({.accessToken = "at-secret-6"})); },
         R"({"Username": "ana"})"},
        {"VerifyUserAttribute",
         [](const Client &c) {
             (void)wait(c.verifyUserAttribute(
                 {.accessToken = "at-secret-6", .attributeName = "email", .code = "code-secret-5"}));
         },
         "{}"},
        {"UpdateUserAttributes",
         [](const Client &c) {
             (void)wait(c.updateUserAttributes(
                 {.accessToken = "at-secret-6",
                  .userAttributes = std::vector<types::AttributeType>{{.name = "email", .value = "e@x"}}}));
         },
         "{}"},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        const Outcome outcome =
            through(call.call, {{200, call.answer, {}}}, clientruntime::ClientLogMode::requestAndResponseWithBody);
        ASSERT_FALSE(outcome.error);
        ASSERT_EQ(outcome.sent.size(), 1u);
        // The exchange was logged, its bodies as byte counts.
        EXPECT_NE(outcome.log.find(std::to_string(outcome.sent[0].body.size()) + " bytes"), std::string::npos)
            << outcome.log;
        for (const char *secret : secrets) {
            EXPECT_EQ(outcome.log.find(secret), std::string::npos) << secret << " in\n" << outcome.log;
        }
    }
}

} // namespace
} // namespace clients::userpool::methodslast
