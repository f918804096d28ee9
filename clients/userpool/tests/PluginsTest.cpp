// The user-pool client's three plug-ins: the checks every generated client shares, over this client's types.

#include "clients/userpool/Plugins.h"
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/ClientTraits.h"

#include "clients/runners/testkit/PluginBodies.h"

#include <gtest/gtest.h>

#include <string_view>

namespace clients::userpool::pluginstest {
namespace {

namespace shared = clients::runners::testkit::pluginbodies;

// The shared bodies are templates that reach this client's types through the inherited
// ClientTraits. A change to one of those bodies therefore affects each client that instantiates
// it, while a change here affects this client's tests alone.
struct Traits : testing::ClientTraits {
    // Views a string literal, so it stays valid for the whole run.
    static constexpr std::string_view fipsEndpointInUsEast1 = "https://ostrel-idp-fips.us-east-1.tazucloud.com";
};

TEST(Plugins, Table) {
    shared::table<Traits>();
}
TEST(Plugins, TheDefaultAuthPluginRestoresTheUserPoolsDefaults) {
    shared::theDefaultAuthPluginRestoresTheDefaults<Traits>();
}
TEST(Plugins, TheDefaultAuthPluginsCredentialFailureKeepsItsFirstTwoSteps) {
    shared::theDefaultAuthPluginsCredentialFailureKeepsItsFirstTwoSteps<Traits>();
}
TEST(Plugins, OneEndpointPluginGivesTwoConfigurationsOneRulesEngine) {
    shared::oneEndpointPluginGivesTwoConfigurationsOneRulesEngine<Traits>();
}

} // namespace
} // namespace clients::userpool::pluginstest
