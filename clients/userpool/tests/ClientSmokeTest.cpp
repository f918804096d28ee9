#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Clients.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

namespace clients::userpool {
namespace {

using namespace clients::userpool::testing;

TEST(ClientSmoke, RenewalReachesTheEngine) {
    auto engine = std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{
        {200, R"({"AuthenticationResult": {"IdToken": "id", "AccessToken": "access", "ExpiresIn": 3600}})", {}}});
    auto config = OstrelIdentityProviderClientConfiguration::make(settingsOver(engine));
    const OstrelIdentityProviderClient client(config);
    InitiateAuthOutput output = platform::async::syncWait(client.initiateAuth(InitiateAuthInput{
        .authFlow = OstrelIdentityProviderClientTypes::AuthFlowType::refreshTokenAuth,
        .authParameters = {{{"REFRESH_TOKEN", "r"}}},
        .clientId = "c"}));
    ASSERT_TRUE(output.authenticationResult);
    EXPECT_EQ(output.authenticationResult->idToken, "id");
    ASSERT_EQ(engine->sent().size(), 1u);
    EXPECT_EQ(engine->sent()[0].request->destination().host(), "ostrel-idp.us-east-1.tazucloud.com");
}

} // namespace
} // namespace clients::userpool
