// The identity-pool client and its configuration: the bodies every generated client shares, over this client's types
// and texts.

#include "clients/identitypool/OstrelIdentityClient.h"
#include "clients/identitypool/Plugins.h"

#include "support/Clients.h"
#include "support/Probes.h"

#include "clients/runners/testkit/ClientConfigurationBodies.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>

namespace clients::identitypool::configurationtest {
namespace {

namespace shared = clients::runners::testkit::configuration;

// Gives the shared test bodies everything that is particular to this client: its types, its
// expected texts and a few helpers. Each test below passes it as the only template argument, so
// the member names are an interface and renaming one breaks the bodies that use it. Within this
// namespace, testing means the identity pool's own support namespace, which unqualified lookup
// finds before GoogleTest's global one.
struct Traits {
    using Client = OstrelIdentityClient;
    using Config = OstrelIdentityClientConfiguration;
    using AuthSchemeResolver = DefaultOstrelIdentityAuthSchemeResolver;
    using AuthSchemePlugin = DefaultTazuAuthSchemePlugin;
    using EndpointResolver = DefaultEndpointResolver;
    using FakeEngine = testing::FakeEngine;
    using Journal = testing::Journal;
    using ProbeProvider = testing::ProbeProvider;
    using HttpProbeProvider = testing::HttpProbeProvider;

    static constexpr std::string_view clientName = "OstrelIdentityClient";
    static constexpr std::string_view serviceName = "Ostrel Identity";
    // The region is a label of the host name between the service's prefix and the partition's
    // suffix, so this text fits eu-west-3 only.
    static constexpr std::string_view endpointInEuWest3 = "https://ostrel-identity.eu-west-3.tazucloud.com";
    // An input with no member set is sent as an empty JSON object, not as an empty body.
    static constexpr std::string_view emptyInputBody = "{}";

    static auto staticCredentials() { return testing::staticCredentials(); }
    static auto retriesWithoutWaiting() { return testing::retriesWithoutWaiting(); }
    // The engine is shared: a caller that keeps its own pointer can still ask it what was sent
    // after the settings have gone into a client.
    static auto settingsOver(std::shared_ptr<FakeEngine> engine) { return testing::settingsOver(std::move(engine)); }
    // Runs one whole getId call and blocks until it ends. The output is dropped, but a failed call
    // still throws out of here. An empty GetIdInput is enough, because the runtime does not demand
    // any member before sending.
    static void callOnce(const Client &client) { (void)platform::async::syncWait(client.getId(GetIdInput{})); }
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
} // namespace clients::identitypool::configurationtest
