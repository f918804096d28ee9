// The token and listing methods against the simulator's user pool over loopback TLS, trusted through the simulator's
// CA file: the user an access token names, revoked and signed-out sessions whose renewal then fails, and a listing
// gathered page by page under a signature the simulator checks.

#include "clients/userpool/Errors.h"
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Clients.h"
#include "support/clean_environment.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace clients::userpool::tokensagainstsimulator {
namespace {

using namespace clients::userpool::testing;
using platform::async::syncWait;
using platform::foundation::Value;
using testsupport::Simulator;
using Config = OstrelIdentityProviderClientConfiguration;
namespace types = OstrelIdentityProviderClientTypes;

// SetUp gives this same pair to the simulator and to the client. The listing test expects the
// signatures to hold, which needs both sides to use the same secret.
const char *const kAccessKey = "AKIDQVUSERPOOLTESTS01";
const char *const kSecret = "user-pool-tests-secret-0000000000000001";

// Each test gets a new client, while the simulator behind it is one shared object. The tests act
// through the client and then ask the simulator what it received, so they can check both the
// answer and the request that led to it.
class TokensAgainstSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the signer is registered; in the other order it would wipe the
        // signer, as TearDown relies on.
        simulator_.reset();
        Value signer = Value::emptyObject();
        signer.set("accessKeyId", Value(kAccessKey));
        signer.set("secretAccessKey", Value(kSecret));
        (void)simulator_.control("POST", "userpool/signing", signer);
        const Value &pool = *simulator_.ready().find("identityProvider");
        clientId_ = *pool.find("clientId")->ifString();
        userPoolId_ = *pool.find("userPoolId")->ifString();
        // The region, endpoint and CA file come from the running simulator and not from constants,
        // so the client follows wherever it listens. The retry count is 0 because the tests
        // compare exact numbers of recorded requests.
        client_ = std::make_unique<OstrelIdentityProviderClient>(Config::make(Config::Settings{
            .tazuCredentialIdentityResolver = std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
                clientruntime::TazuCredentialIdentity(kAccessKey, kSecret)),
            .ignoreConfiguredEndpointURLs = true,
            .region = *pool.find("region")->ifString(),
            .retryStrategyOptions = retriesWithoutWaiting(0),
            .endpoint = *pool.find("endpoint")->ifString(),
            .trustedCAFile = simulator_.caFile(),
        }));
    }

    // The simulator is the executable's: the next suite finds it as it was, without this signer or these users.
    void TearDown() override { simulator_.reset(); }

    // A sign-in of the pages' user with its password.
    types::AuthenticationResultType signIn() {
        const InitiateAuthOutput output = syncWait(client_->initiateAuth(
            {.authFlow = types::AuthFlowType::userPasswordAuth,
             .authParameters =
                 std::map<std::string, std::string>{{"USERNAME", "sim-user"}, {"PASSWORD", "sim-password"}},
             .clientId = clientId_}));
        // A missing result is recorded as a failure but does not stop the caller, which receives
        // an empty result. Callers that need the refresh token therefore assert that it is present
        // before they dereference it.
        EXPECT_TRUE(output.authenticationResult);
        return output.authenticationResult.value_or(types::AuthenticationResultType{});
    }

    // Renews with |refreshToken|; what the pool answered: "renewed", the modeled error's description (its code and
    // the message the pool wrote), or what else was thrown.
    std::string renewal(const std::string &refreshToken) {
        // Nothing derived from std::exception leaves this method, so a test can compare each
        // outcome as a string. The specific handler must stay ahead of the general one, or a
        // refusal would come back with the "other: " prefix.
        try {
            const InitiateAuthOutput output = syncWait(client_->initiateAuth(
                {.authFlow = types::AuthFlowType::refreshTokenAuth,
                 .authParameters = std::map<std::string, std::string>{{"REFRESH_TOKEN", refreshToken}},
                 .clientId = clientId_}));
            // An answer counts as a renewal only when it carries an ID token; a result without one
            // gives "no tokens".
            return output.authenticationResult && output.authenticationResult->idToken ? "renewed" : "no tokens";
        } catch (const NotAuthorizedException &e) {
            return e.description();
        } catch (const std::exception &e) {
            return std::string("other: ") + e.what();
        }
    }

    // The pool's recorded requests of |operation|, by their target header.
    std::vector<Value> recorded(const std::string &operation) {
        const Value answer = simulator_.control("GET", "userpool/requests", Value());
        std::vector<Value> found;
        for (const Value &request : *answer.find("requests")->ifArray()) {
            // The whole header is compared, not its beginning, so asking for "GetUser" does not
            // pick up "GetUserPoolMfaConfig". Matches keep the order of the simulator's answer,
            // which the page checks depend on.
            if (Simulator::header(request, "X-Kexo-Target") == "TazuOstrelIdentityProviderService." + operation) {
                found.push_back(request);
            }
        }
        return found;
    }

    // A missing key, a value that is not a boolean and a plain false all give false.
    static bool flag(const Value &request, const char *key) {
        const Value *value = request.find(key);
        return value != nullptr && value->ifBool() != nullptr && *value->ifBool();
    }

    // A reference to the shared simulator, so whatever a test changes in it outlives the fixture
    // until the next reset. The members below belong to one test and are filled by SetUp.
    Simulator &simulator_ = Simulator::shared();
    std::string clientId_;
    std::string userPoolId_;
    std::unique_ptr<OstrelIdentityProviderClient> client_;
};

TEST_F(TokensAgainstSimulator, GetUserNamesThePagesUserUnsigned) {
    const types::AuthenticationResultType tokens = signIn();
    const GetUserOutput user = syncWait(client_->getUser({.accessToken = tokens.accessToken}));
    EXPECT_EQ(user.username, "sim-user");
    ASSERT_TRUE(user.userAttributes);
    std::map<std::string, std::string> attributes;
    for (const types::AttributeType &attribute : *user.userAttributes) {
        // Absent names or values become empty strings, so an attribute without a name cannot stop
        // the loop.
        attributes[attribute.name.value_or("")] = attribute.value.value_or("");
    }
    EXPECT_TRUE(attributes.contains("sub"));
    EXPECT_TRUE(attributes.contains("email"));

    const std::vector<Value> requests = recorded("GetUser");
    // The count must be asserted before requests[0] is read, and it holds only if the log starts
    // empty for this test.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(flag(requests[0], "signed"));
    EXPECT_EQ(*requests[0].find("status")->ifInteger(), 200);
}

// Each session is renewed once successfully before it is ended, so the later refusal can be put
// down to the revocation or the sign-out and not to a token that never worked. The second part
// needs its own sign-in because the first session is already revoked.
TEST_F(TokensAgainstSimulator, RevokedAndSignedOutSessionsNoLongerRenew) {
    const types::AuthenticationResultType first = signIn();
    ASSERT_TRUE(first.refreshToken);
    EXPECT_EQ(renewal(*first.refreshToken), "renewed");
    (void)syncWait(client_->revokeToken({.clientId = clientId_, .token = first.refreshToken}));
    EXPECT_EQ(renewal(*first.refreshToken), "NotAuthorizedException: Refresh Token has been revoked");

    const types::AuthenticationResultType second = signIn();
    ASSERT_TRUE(second.refreshToken);
    EXPECT_EQ(renewal(*second.refreshToken), "renewed");
    (void)syncWait(client_->globalSignOut({.accessToken = second.accessToken}));
    EXPECT_EQ(renewal(*second.refreshToken), "NotAuthorizedException: Refresh Token has been revoked");
    // The signed-out access token no longer names the user either.
    EXPECT_THROW((void)syncWait(client_->getUser({.accessToken = second.accessToken})), NotAuthorizedException);

    // Only revokeToken is counted here: the global sign-out has another target, although it leads
    // to the same refusal.
    const std::vector<Value> revocations = recorded("RevokeToken");
    ASSERT_EQ(revocations.size(), 1u);
    EXPECT_FALSE(flag(revocations[0], "signed"));
    EXPECT_EQ(*revocations[0].find("status")->ifInteger(), 200);
}

// With 25 users and a limit of 10, the pages hold 10, 10 and 5 users, which gives the three
// requests expected below.
TEST_F(TokensAgainstSimulator, UsersGathersEveryPageSignedAndInOrder) {
    std::vector<std::string> added;
    Value users = Value::emptyArray();
    for (int i = 1; i <= 25; ++i) {
        char name[16];
        // The two-digit padding makes name order and creation order the same: "user-02" sorts
        // before "user-10", which "user-2" would not. A name takes 8 bytes with its terminator,
        // well within the buffer.
        std::snprintf(name, sizeof name, "user-%02d", i);
        added.emplace_back(name);
        Value user = Value::emptyObject();
        user.set("username", Value(added.back()));
        user.set("groups", Value::emptyArray());
        users.append(std::move(user));
    }
    Value body = Value::emptyObject();
    body.set("users", std::move(users));
    (void)simulator_.control("POST", "userpool/users", body);

    // The paginator requests page after page, and users() joins them into one list, so a single
    // wait covers all three requests.
    const std::vector<types::UserType> listed =
        syncWait(client_->listUsersPaginated({.limit = 10, .userPoolId = userPoolId_}).users());
    std::vector<std::string> names;
    for (const types::UserType &user : listed) {
        names.push_back(user.username.value_or("<none>"));
    }
    // Compares order as well as content, so a repeated, dropped or extra user fails, including one
    // that was not posted above.
    EXPECT_EQ(names, added);

    const std::vector<Value> pages = recorded("ListUsers");
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_TRUE(flag(pages[i], "signed"));
        EXPECT_TRUE(flag(pages[i], "signatureHeld")) << platform::foundation::writeJson(pages[i]);
        EXPECT_EQ(*pages[i].find("status")->ifInteger(), 200);
        const Value &json = *pages[i].find("json");
        EXPECT_EQ(*json.find("Limit")->ifInteger(), 10);
        // The first request must carry no pagination token and each later one must carry one; a
        // token on page 1 fails just as a missing one on page 2 does.
        EXPECT_EQ(json.find("PaginationToken") != nullptr, i > 0);
    }
}

} // namespace
} // namespace clients::userpool::tokensagainstsimulator
