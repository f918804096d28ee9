// The administrator's operations and ChangePassword through the client against the simulator's user pool, over
// loopback TLS trusted through the simulator's CA file: the pool checks each signed request with the tests' Python
// signer under the client's static credentials.

#include "clients/userpool/Errors.h"
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Clients.h"
#include "support/clean_environment.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace clients::userpool::methodssimtest {
namespace {

using namespace clients::userpool::testing;
using Config = OstrelIdentityProviderClientConfiguration;
using platform::async::syncWait;
using platform::foundation::Value;
using testsupport::Simulator;
namespace types = OstrelIdentityProviderClientTypes;

constexpr const char *kUser = "sim-user";
constexpr const char *kPassword = "sim-password";

class MethodsAgainstSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        runtimekit::testsupport::CleanEnvironment::clean();
        sim().reset();
        const Value &pool = *sim().ready().find("identityProvider");
        endpoint = *pool.find("endpoint")->ifString();
        region = *pool.find("region")->ifString();
        poolId = *pool.find("userPoolId")->ifString();
        clientId = *pool.find("clientId")->ifString();
        // The pool expects the static credentials every client test signs with (support/Clients.h).
        Value signer = Value::emptyObject();
        signer.set("accessKeyId", Value(std::string("AKIDEXAMPLE")));
        signer.set("secretAccessKey", Value(std::string("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY")));
        signer.set("region", Value(region));
        (void)sim().control("POST", "userpool/signing", signer);
    }

    static Simulator &sim() { return Simulator::shared(); }

    [[nodiscard]] std::unique_ptr<OstrelIdentityProviderClient>
    client(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> credentials = staticCredentials()) const {
        return std::make_unique<OstrelIdentityProviderClient>(Config::make(Config::Settings{
            .tazuCredentialIdentityResolver = std::move(credentials),
            .ignoreConfiguredEndpointURLs = true,
            .region = region,
            .signingRegion = region,
            .retryStrategyOptions = retriesWithoutWaiting(0),
            .endpoint = endpoint,
            .trustedCAFile = sim().caFile(),
        }));
    }

    [[nodiscard]] static InitiateAuthInput passwordSignIn(const std::string &clientId, const std::string &password) {
        return {
            .authFlow = types::AuthFlowType::userPasswordAuth,
            .authParameters = {{{"USERNAME", kUser}, {"PASSWORD", password}}},
            .clientId = clientId};
    }

    [[nodiscard]] static Value::Array poolRequests() {
        return *sim().control("GET", "userpool/requests", Value()).find("requests")->ifArray();
    }

    // A recorded request's flag |key|; absent when it is not a Boolean.
    [[nodiscard]] static std::optional<bool> flag(const Value &request, const char *key) {
        const Value *value = request.find(key);
        const bool *b = value != nullptr ? value->ifBool() : nullptr;
        return b != nullptr ? std::optional<bool>(*b) : std::nullopt;
    }

    // The message of the NotAuthorizedException a call throws (the modeled member: the pool writes "message"), or what
    // else happened.
    template <typename Call> static std::string notAuthorized(Call &&call) {
        try {
            call();
        } catch (const NotAuthorizedException &e) {
            return e.properties.message.value_or("");
        } catch (...) {
            return "another error";
        }
        return "no error";
    }

    std::string endpoint;
    std::string region;
    std::string poolId;
    std::string clientId;
};

TEST_F(MethodsAgainstSimulator, AdminGetUserIsSignedAndAcceptedGivingTheUserAndItsAttributes) {
    const auto idp = client();
    const AdminGetUserOutput user = syncWait(idp->adminGetUser({.userPoolId = poolId, .username = kUser}));
    EXPECT_EQ(user.username, kUser);
    EXPECT_TRUE(user.enabled);
    EXPECT_EQ(user.userStatus, types::UserStatusType::confirmed);
    ASSERT_TRUE(user.userAttributes);
    ASSERT_EQ(user.userAttributes->size(), 3u);
    EXPECT_EQ((*user.userAttributes)[1].name, "email");
    EXPECT_EQ((*user.userAttributes)[1].value, std::string(kUser) + "@quorvel.example");
    EXPECT_TRUE(user.userCreateDate);
    const Value::Array recorded = poolRequests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(flag(recorded[0], "signed"), std::optional<bool>(true));
    EXPECT_EQ(flag(recorded[0], "signatureHeld"), std::optional<bool>(true));
}

TEST_F(MethodsAgainstSimulator, AWrongSecretGivesTheUnknownErrorWithTheSimulatorsCode) {
    const auto idp = client(std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
        clientruntime::TazuCredentialIdentity("AKIDEXAMPLE", "not-the-secret")));
    try {
        (void)syncWait(idp->adminGetUser({.userPoolId = poolId, .username = kUser}));
        ADD_FAILURE() << "accepted";
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &e) {
        EXPECT_EQ(e.typeName(), "InvalidSignatureException");
        ASSERT_TRUE(e.httpResponse());
        EXPECT_EQ(static_cast<int>(e.httpResponse()->statusCode()), 403);
    }
    const Value::Array recorded = poolRequests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(flag(recorded[0], "signatureHeld"), std::optional<bool>(false));
}

TEST_F(MethodsAgainstSimulator, ADisabledUserCannotSignInUntilEnabledAgain) {
    const auto idp = client();
    (void)syncWait(idp->adminDisableUser({.userPoolId = poolId, .username = kUser}));
    EXPECT_EQ(
        notAuthorized([&] { (void)syncWait(idp->initiateAuth(passwordSignIn(clientId, kPassword))); }),
        "User is disabled.");
    (void)syncWait(idp->adminEnableUser({.userPoolId = poolId, .username = kUser}));
    const InitiateAuthOutput signedIn = syncWait(idp->initiateAuth(passwordSignIn(clientId, kPassword)));
    ASSERT_TRUE(signedIn.authenticationResult);
    EXPECT_TRUE(signedIn.authenticationResult->idToken);
}

TEST_F(MethodsAgainstSimulator, AGlobalSignOutEndsTheRefreshTokensRenewal) {
    const auto idp = client();
    const InitiateAuthOutput signedIn = syncWait(idp->initiateAuth(passwordSignIn(clientId, kPassword)));
    ASSERT_TRUE(signedIn.authenticationResult && signedIn.authenticationResult->refreshToken);
    const InitiateAuthInput renewal{
        .authFlow = types::AuthFlowType::refreshTokenAuth,
        .authParameters = {{{"REFRESH_TOKEN", *signedIn.authenticationResult->refreshToken}}},
        .clientId = clientId};
    EXPECT_TRUE(syncWait(idp->initiateAuth(renewal)).authenticationResult);
    (void)syncWait(idp->adminUserGlobalSignOut({.userPoolId = poolId, .username = kUser}));
    EXPECT_EQ(notAuthorized([&] { (void)syncWait(idp->initiateAuth(renewal)); }), "Refresh Token has been revoked");
}

TEST_F(MethodsAgainstSimulator, ChangePasswordGoesUnsignedWithTheAccessTokenAndTheNewPasswordSignsIn) {
    const auto idp = client();
    const InitiateAuthOutput signedIn = syncWait(idp->initiateAuth(passwordSignIn(clientId, kPassword)));
    ASSERT_TRUE(signedIn.authenticationResult && signedIn.authenticationResult->accessToken);
    (void)syncWait(idp->changePassword(
        {.accessToken = signedIn.authenticationResult->accessToken,
         .previousPassword = kPassword,
         .proposedPassword = "a-new-password"}));
    EXPECT_EQ(
        notAuthorized([&] { (void)syncWait(idp->initiateAuth(passwordSignIn(clientId, kPassword))); }),
        "Incorrect username or password.");
    EXPECT_TRUE(syncWait(idp->initiateAuth(passwordSignIn(clientId, "a-new-password"))).authenticationResult);
    EXPECT_EQ(
        notAuthorized(
            [&] { (void)syncWait(idp->changePassword({.accessToken = "not-a-token", .proposedPassword = "x"})); }),
        "Invalid Access Token");
    const Value::Array recorded = poolRequests();
    ASSERT_EQ(recorded.size(), 5u);
    EXPECT_EQ(Simulator::header(recorded[1], "X-Kexo-Target"), "TazuOstrelIdentityProviderService.ChangePassword");
    EXPECT_EQ(flag(recorded[1], "signed"), std::optional<bool>(false));
}

TEST_F(MethodsAgainstSimulator, AGroupIsCreatedJoinedAndListed) {
    const auto idp = client();
    const CreateGroupOutput created = syncWait(idp->createGroup(
        {.description = "readers of the pool", .groupName = "readers", .precedence = 0, .userPoolId = poolId}));
    ASSERT_TRUE(created.group);
    EXPECT_EQ(created.group->precedence, 0);
    try {
        (void)syncWait(idp->createGroup({.groupName = "readers", .userPoolId = poolId}));
        ADD_FAILURE() << "created twice";
    } catch (const GroupExistsException &) {
    }
    (void)syncWait(idp->adminAddUserToGroup({.groupName = "readers", .userPoolId = poolId, .username = kUser}));
    const AdminListGroupsForUserOutput listed =
        syncWait(idp->adminListGroupsForUser({.userPoolId = poolId, .username = kUser}));
    ASSERT_TRUE(listed.groups);
    ASSERT_EQ(listed.groups->size(), 1u);
    EXPECT_EQ((*listed.groups)[0].groupName, "readers");
    EXPECT_EQ((*listed.groups)[0].description, "readers of the pool");
    EXPECT_FALSE(listed.nextToken);
}

} // namespace
} // namespace clients::userpool::methodssimtest
