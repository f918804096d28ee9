// The user-pool client and its configuration: the bodies every generated client shares, over this client's types
// and texts.

#include "clients/userpool/OstrelIdentityProviderClient.h"
#include "clients/userpool/Plugins.h"

#include "support/Clients.h"
#include "support/Probes.h"

#include "clients/runners/testkit/ClientConfigurationBodies.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>

namespace clients::userpool::configurationtest {
namespace {

namespace shared = clients::runners::testkit::configuration;

struct Traits {
    using Client = OstrelIdentityProviderClient;
    using Config = OstrelIdentityProviderClientConfiguration;
    using AuthSchemeResolver = DefaultOstrelIdentityProviderAuthSchemeResolver;
    using AuthSchemePlugin = DefaultTazuAuthSchemePlugin;
    using EndpointResolver = DefaultEndpointResolver;
    using FakeEngine = testing::FakeEngine;
    using Journal = testing::Journal;
    using ProbeProvider = testing::ProbeProvider;
    using HttpProbeProvider = testing::HttpProbeProvider;

    static constexpr std::string_view clientName = "OstrelIdentityProviderClient";
    static constexpr std::string_view serviceName = "Ostrel Identity Provider";
    static constexpr std::string_view endpointInEuWest3 = "https://ostrel-idp.eu-west-3.tazucloud.com";
    static constexpr std::string_view emptyInputBody = "{}";

    static auto staticCredentials() { return testing::staticCredentials(); }
    static auto retriesWithoutWaiting() { return testing::retriesWithoutWaiting(); }
    static auto settingsOver(std::shared_ptr<FakeEngine> engine) { return testing::settingsOver(std::move(engine)); }
    static void callOnce(const Client &client) {
        (void)platform::async::syncWait(client.initiateAuth(InitiateAuthInput{}));
    }
};

TEST(ClientConfiguration, DefaultsWithNothingSet) {
    shared::defaultsWithNothingSet<Traits>();
}
TEST(ClientConfiguration, Initialisers) {
    shared::initialisers<Traits>();
}
TEST(ClientConfiguration, TwoConfigurationsShareNothing) {
    shared::twoConfigurationsShareNothing<Traits>();
}
TEST(ClientConfiguration, UnreadableSharedFilesGiveNoConfiguration) {
    shared::unreadableSharedFilesGiveNoConfiguration<Traits>();
}
TEST(Client, NamesAndTheRegionInitialiser) {
    shared::namesAndTheRegionInitialiser<Traits>();
}
TEST(Client, SharesItsConfigurationButKeepsItsEngine) {
    shared::sharesItsConfigurationButKeepsItsEngine<Traits>();
}
TEST(Client, TheBuildersDefaultPlugins) {
    shared::theBuildersDefaultPlugins<Traits>();
}

} // namespace
} // namespace clients::userpool::configurationtest
