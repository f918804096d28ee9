// The operation methods from DescribeUserPool on, over the in-process engine: each error code is modeled only by the
// methods whose list holds it, and the full log of an exchange keeps every secret out.

#include "clients/userpool/Errors.h"
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/MethodCalls.h"
#include "support/clean_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace clients::userpool::methodslasterrors {
namespace {

using namespace clients::userpool::testing;
namespace types = OstrelIdentityProviderClientTypes;
using Client = OstrelIdentityProviderClient;

TEST(MethodsLast, EachCodeIsModeledOnlyByTheMethodsThatListIt) {
    const struct {
        const char *code;
        MethodCall listing;
        MethodCall lacking;
    } contrasts[] = {
        {"TooManyRequestsException",
         [](const Client &c) { (void)waitFor(c.describeUserPool({})); },
         [](const Client &c) { (void)waitFor(c.describeUserPoolDomain({})); }},
        {"TooManyRequestsException",
         [](const Client &c) { (void)waitFor(c.getUser({})); },
         [](const Client &c) { (void)waitFor(c.getSigningCertificate({})); }},
        {"UserPoolTaggingException",
         [](const Client &c) { (void)waitFor(c.describeUserPool({})); },
         [](const Client &c) { (void)waitFor(c.describeUserPoolClient({})); }},
        {"RefreshTokenReuseException",
         [](const Client &c) { (void)waitFor(c.getTokensFromRefreshToken({})); },
         [](const Client &c) { (void)waitFor(c.getUser({})); }},
        {"ResourceNotFoundException",
         [](const Client &c) { (void)waitFor(c.listUsers({})); },
         [](const Client &c) { (void)waitFor(c.listUserPools({})); }},
        {"UnsupportedTokenTypeException",
         [](const Client &c) { (void)waitFor(c.revokeToken({})); },
         [](const Client &c) { (void)waitFor(c.globalSignOut({})); }},
        {"PreconditionNotMetException",
         [](const Client &c) { (void)waitFor(c.startUserImportJob({})); },
         [](const Client &c) { (void)waitFor(c.tagResource({})); }},
        {"PreconditionNotMetException",
         [](const Client &c) { (void)waitFor(c.stopUserImportJob({})); },
         [](const Client &c) { (void)waitFor(c.startWebAuthnRegistration({})); }},
        {"UnsupportedIdentityProviderException",
         [](const Client &c) { (void)waitFor(c.updateIdentityProvider({})); },
         [](const Client &c) { (void)waitFor(c.updateResourceServer({})); }},
        {"UnsupportedIdentityProviderException",
         [](const Client &c) { (void)waitFor(c.updateIdentityProvider({})); },
         [](const Client &c) { (void)waitFor(c.updateManagedLoginBranding({})); }},
        {"ConcurrentModificationException",
         [](const Client &c) { (void)waitFor(c.updateManagedLoginBranding({})); },
         [](const Client &c) { (void)waitFor(c.updateResourceServer({})); }},
        {"CodeMismatchException",
         [](const Client &c) { (void)waitFor(c.verifySoftwareToken({})); },
         [](const Client &c) { (void)waitFor(c.updateUserPool({})); }},
        {"CodeMismatchException",
         [](const Client &c) { (void)waitFor(c.verifyUserAttribute({})); },
         [](const Client &c) { (void)waitFor(c.updateUserPoolDomain({})); }},
        {"ExpiredCodeException",
         [](const Client &c) { (void)waitFor(c.verifyUserAttribute({})); },
         [](const Client &c) { (void)waitFor(c.verifySoftwareToken({})); }},
        {"ScopeDoesNotExistException",
         [](const Client &c) { (void)waitFor(c.updateUserPoolClient({})); },
         [](const Client &c) { (void)waitFor(c.updateUserPool({})); }},
        {"TierChangeNotAllowedException",
         [](const Client &c) { (void)waitFor(c.updateUserPool({})); },
         [](const Client &c) { (void)waitFor(c.updateUserPoolClient({})); }},
        {"UserNotFoundException",
         [](const Client &c) { (void)waitFor(c.updateDeviceStatus({})); },
         [](const Client &c) { (void)waitFor(c.updateGroup({})); }},
        {"UserNotFoundException",
         [](const Client &c) { (void)waitFor(c.updateAuthEventFeedback({})); },
         [](const Client &c) { (void)waitFor(c.untagResource({})); }},
        {"UserNotFoundException",
         [](const Client &c) { (void)waitFor(c.forgetDevice({})); },
         [](const Client &c) { (void)waitFor(c.globalSignOut({})); }},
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
        "proposed-secret-8",
        "hash-secret-9",
        "feedback-secret-10"};
    const struct {
        const char *name;
        MethodCall call;
        std::string answer;
    } calls[] = {
        {"RevokeToken",
         [](const Client &c) {
             (void)waitFor(
                 c.revokeToken({.clientId = "c1", .clientSecret = "client-secret-2", .token = "rt-secret-1"}));
         },
         "{}"},
        {"GetTokensFromRefreshToken",
         [](const Client &c) {
             (void)waitFor(c.getTokensFromRefreshToken(
                 {.clientId = "c1", .clientSecret = "client-secret-2", .refreshToken = "rt-secret-1"}));
         },
         R"({"AuthenticationResult": {"AccessToken": "at-secret-6", "IdToken": "id-secret-7",
             "RefreshToken": "rt-secret-1"}})"},
        {"SignUp",
         [](const Client &c) {
             (void)waitFor(c.signUp(
                 {.clientId = "c1", .password = "pw-secret-3", .secretHash = "hash-secret-9", .username = "ana"}));
         },
         R"({"Session": "session-secret-4", "UserConfirmed": false})"},
        {"ForgotPassword",
         [](const Client &c) {
             (void)waitFor(c.forgotPassword({.clientId = "c1", .secretHash = "hash-secret-9", .username = "ana"}));
         },
         "{}"},
        {"ResendConfirmationCode",
         [](const Client &c) {
             (void)waitFor(
                 c.resendConfirmationCode({.clientId = "c1", .secretHash = "hash-secret-9", .username = "ana"}));
         },
         "{}"},
        {"VerifySoftwareToken",
         [](const Client &c) {
             (void)waitFor(c.verifySoftwareToken(
                 {.accessToken = "at-secret-6", .session = "session-secret-4", .userCode = "code-secret-5"}));
         },
         R"({"Session": "session-secret-4", "Status": "SUCCESS"})"},
        {"RespondToAuthChallenge",
         [](const Client &c) {
             (void)waitFor(c.respondToAuthChallenge(
                 {.challengeResponses = std::map<std::string, std::string>{{"NEW_PASSWORD", "proposed-secret-8"}},
                  .clientId = "c1",
                  .session = "session-secret-4"}));
         },
         R"({"AuthenticationResult": {"AccessToken": "at-secret-6", "IdToken": "id-secret-7"},
             "Session": "session-secret-4"})"},
        {"GetUser",
         [](const Client &c) { (void)waitFor(c.getUser({.accessToken = "at-secret-6"})); },
         R"({"Username": "ana"})"},
        {"GlobalSignOut",
         [](const Client &c) { (void)waitFor(c.globalSignOut({.accessToken = "at-secret-6"})); },
         "{}"},
        {"GetUserAuthFactors",
         [](const Client &c) { (void)waitFor(c.getUserAuthFactors({.accessToken = "at-secret-6"})); },
         "{}"},
        {"GetUserAttributeVerificationCode",
         [](const Client &c) {
             (void)waitFor(
                 c.getUserAttributeVerificationCode({.accessToken = "at-secret-6", .attributeName = "email"}));
         },
         "{}"},
        {"ListDevices", [](const Client &c) { (void)waitFor(c.listDevices({.accessToken = "at-secret-6"})); }, "{}"},
        {"ListWebAuthnCredentials",
         [](const Client &c) { (void)waitFor(c.listWebAuthnCredentials({.accessToken = "at-secret-6"})); },
         "{}"},
        {"SetUserMFAPreference",
         [](const Client &c) { (void)waitFor(c.setUserMFAPreference({.accessToken = "at-secret-6"})); },
         "{}"},
        {"SetUserSettings",
         [](const Client &c) { (void)waitFor(c.setUserSettings({.accessToken = "at-secret-6"})); },
         "{}"},
        {"UpdateDeviceStatus",
         [](const Client &c) { (void)waitFor(c.updateDeviceStatus({.accessToken = "at-secret-6", .deviceKey = "d"})); },
         "{}"},
        {"UpdateAuthEventFeedback",
         [](const Client &c) {
             (void)waitFor(c.updateAuthEventFeedback(
                 {.eventId = "e1", .feedbackToken = "feedback-secret-10", .userPoolId = "p1", .username = "ana"}));
         },
         "{}"},
        {"VerifyUserAttribute",
         [](const Client &c) {
             (void)waitFor(c.verifyUserAttribute(
                 {.accessToken = "at-secret-6", .attributeName = "email", .code = "code-secret-5"}));
         },
         "{}"},
        {"UpdateUserAttributes",
         [](const Client &c) {
             (void)waitFor(c.updateUserAttributes(
                 {.accessToken = "at-secret-6",
                  .userAttributes = std::vector<types::AttributeType>{{.name = "email", .value = "e@x"}}}));
         },
         "{}"},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.name);
        const MethodOutcome outcome =
            callThrough(call.call, {{200, call.answer, {}}}, clientruntime::ClientLogMode::requestAndResponseWithBody);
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
} // namespace clients::userpool::methodslasterrors
