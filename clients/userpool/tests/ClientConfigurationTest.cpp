// The user-pool client and its configuration: the bodies every generated client shares, over this client's types
// and texts.

#include "clients/userpool/OstrelIdentityProviderClient.h"
#include "clients/userpool/Plugins.h"

#include "support/ClientTraits.h"

#include "clients/runners/testkit/ClientConfigurationBodies.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>

namespace clients::userpool::configurationtest {
namespace {

struct Traits : testing::ClientTraits {
    static constexpr std::string_view endpointInEuWest3 = "https://ostrel-idp.eu-west-3.tazucloud.com";
    static constexpr std::string_view emptyInputBody = "{}";

    static void callOnce(const Client &client) {
        (void)platform::async::syncWait(client.initiateAuth(InitiateAuthInput{}));
    }
};

QUORVEL_CLIENT_CONFIGURATION_TESTS(Traits)

} // namespace
} // namespace clients::userpool::configurationtest
