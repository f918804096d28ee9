// The sync client's three plug-ins: what each sets on a sync configuration, what it leaves, and that a
// configuration of another client is left alone.

#include "clients/sync/Plugins.h"
#include "clients/sync/OstrelSyncClient.h"

#include "support/Clients.h"
#include "support/clean_environment.h"

#include "clientruntime/TazuSigV4Signer.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace clients::sync::pluginstest {
namespace {

using namespace clients::sync::testing;
using Config = OstrelSyncClientConfiguration;
using Home = runtimekit::testsupport::CleanEnvironment;

// A configuration of some other client: it offers the general interfaces and nothing of the sync service.
class OtherConfiguration final : public clientruntime::ClientConfiguration {};

struct CustomResolver final : OstrelSyncAuthSchemeResolver {
    std::vector<clientruntime::AuthOption>
    resolveAuthScheme(const clientruntime::AuthSchemeResolverParameters &) override {
        return {};
    }
    std::shared_ptr<clientruntime::AuthSchemeResolverParameters>
    constructParameters(const clientruntime::Context &) override {
        return nullptr;
    }
};

struct Snapshot {
    std::shared_ptr<EndpointResolver> endpointResolver;
    std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> authSchemes;
    std::shared_ptr<clientruntime::AuthSchemeResolver> authSchemeResolver;
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> credentials;
    std::shared_ptr<clientruntime::BearerTokenIdentityResolver> bearer;

    explicit Snapshot(const Config &c)
        : endpointResolver(c.endpointResolver()), authSchemes(c.authSchemes()),
          authSchemeResolver(c.authSchemeResolver()), credentials(c.tazuCredentialIdentityResolver()),
          bearer(c.bearerTokenIdentityResolver()) {}
};

struct PluginCase {
    const char *name;
    std::function<std::shared_ptr<clientruntime::Plugin>()> plugin;
    std::function<void(const Snapshot &before, const Config &after)> check;
};

TEST(Plugins, Table) {
    const auto schemes = std::vector<std::shared_ptr<clientruntime::AuthScheme>>{
        std::make_shared<clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme>(),
        std::make_shared<clientruntime::SigV4AAuthScheme>()};
    const auto custom = std::make_shared<CustomResolver>();
    const auto bearer =
        std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(clientruntime::BearerTokenIdentity("t"));
    const auto credentials = staticCredentials();
    const auto resolver = std::make_shared<DefaultEndpointResolver>();
    const PluginCase cases[] = {
        {"the endpoint plug-in given a resolver sets it",
         [resolver] { return std::make_shared<OstrelSyncClientEndpointPlugin>(resolver); },
         [resolver](const Snapshot &, const Config &after) { EXPECT_EQ(after.endpointResolver(), resolver); }},
        {"the endpoint plug-in's own resolver is the sync rules",
         [] { return std::make_shared<OstrelSyncClientEndpointPlugin>(); },
         [](const Snapshot &before, const Config &after) {
             EXPECT_NE(after.endpointResolver(), before.endpointResolver);
             EXPECT_EQ(
                 after.endpointResolver()->resolve({std::nullopt, "us-east-1", false, true}).url()->absoluteString(),
                 "https://ostrel-sync-fips.us-east-1.tazucloud.com");
         }},
        {"the configurable plug-in with nothing given changes nothing",
         [] { return std::make_shared<OstrelSyncClientAuthSchemePlugin>(); },
         [](const Snapshot &before, const Config &after) {
             EXPECT_EQ(after.authSchemes(), before.authSchemes);
             EXPECT_EQ(after.authSchemeResolver(), before.authSchemeResolver);
             EXPECT_EQ(after.tazuCredentialIdentityResolver(), before.credentials);
             EXPECT_EQ(after.bearerTokenIdentityResolver(), before.bearer);
         }},
        {"the configurable plug-in with a bearer resolver alone replaces only that",
         [bearer] {
             return std::make_shared<OstrelSyncClientAuthSchemePlugin>(std::nullopt, nullptr, nullptr, bearer);
         },
         [bearer](const Snapshot &before, const Config &after) {
             EXPECT_EQ(after.bearerTokenIdentityResolver(), bearer);
             EXPECT_EQ(after.authSchemes(), before.authSchemes);
             EXPECT_EQ(after.authSchemeResolver(), before.authSchemeResolver);
             EXPECT_EQ(after.tazuCredentialIdentityResolver(), before.credentials);
         }},
        {"the configurable plug-in with all four sets all four",
         [=] { return std::make_shared<OstrelSyncClientAuthSchemePlugin>(schemes, custom, credentials, bearer); },
         [=](const Snapshot &, const Config &after) {
             EXPECT_EQ(after.authSchemes(), schemes);
             EXPECT_EQ(after.authSchemeResolver(), custom);
             EXPECT_EQ(after.tazuCredentialIdentityResolver(), credentials);
             EXPECT_EQ(after.bearerTokenIdentityResolver(), bearer);
         }},
    };
    for (const PluginCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Config> config = Config::forRegion("us-east-1");
        const Snapshot before(*config);
        const std::shared_ptr<clientruntime::Plugin> plugin = c.plugin();
        platform::async::syncWait(plugin->configureClient(config));
        c.check(before, *config);
        // Any other client's configuration is left alone, without failing.
        platform::async::syncWait(plugin->configureClient(std::make_shared<OtherConfiguration>()));
    }
}

TEST(Plugins, TheDefaultAuthPluginRestoresTheSyncsDefaults) {
    const std::shared_ptr<Config> config = Config::forRegion("us-east-1");
    config->setAuthSchemes(std::vector<std::shared_ptr<clientruntime::AuthScheme>>{
        std::make_shared<clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme>(),
        std::make_shared<clientruntime::SigV4AAuthScheme>()});
    config->setAuthSchemeResolver(std::make_shared<CustomResolver>());
    config->setBearerTokenIdentityResolver(
        std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(clientruntime::BearerTokenIdentity("t")));
    const auto before = config->tazuCredentialIdentityResolver();
    platform::async::syncWait(DefaultTazuAuthSchemePlugin().configureClient(config));
    ASSERT_TRUE(config->authSchemes());
    ASSERT_EQ(config->authSchemes()->size(), 1u);
    EXPECT_EQ((*config->authSchemes())[0]->schemeID(), "tazu.auth#sigv4");
    EXPECT_NE(dynamic_cast<DefaultOstrelSyncAuthSchemeResolver *>(config->authSchemeResolver().get()), nullptr);
    EXPECT_NE(config->tazuCredentialIdentityResolver(), before);
    const auto *bearer = dynamic_cast<const clientruntime::StaticBearerTokenIdentityResolver *>(
        config->bearerTokenIdentityResolver().get());
    ASSERT_NE(bearer, nullptr);
    EXPECT_EQ(bearer->token().token, "");
}

TEST(Plugins, TheDefaultAuthPluginsCredentialFailureKeepsItsFirstTwoSteps) {
    const std::shared_ptr<Config> config = Config::forRegion("us-east-1");
    config->setAuthSchemeResolver(std::make_shared<CustomResolver>());
    config->setAuthSchemes(std::vector<std::shared_ptr<clientruntime::AuthScheme>>{});
    const auto bearer =
        std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(clientruntime::BearerTokenIdentity("t"));
    config->setBearerTokenIdentityResolver(bearer);
    ::setenv("TAZU_CONFIG_FILE", "", 1);
    EXPECT_ANY_THROW(platform::async::syncWait(DefaultTazuAuthSchemePlugin().configureClient(config)));
    EXPECT_NE(dynamic_cast<DefaultOstrelSyncAuthSchemeResolver *>(config->authSchemeResolver().get()), nullptr);
    EXPECT_EQ(config->authSchemes()->size(), 1u);
    EXPECT_EQ(config->bearerTokenIdentityResolver(), bearer) << "the fourth step is not done";
}

TEST(Plugins, OneEndpointPluginGivesTwoConfigurationsOneRulesEngine) {
    auto a = Config::forRegion("us-east-1");
    auto b = Config::forRegion("us-east-1");
    auto shared = std::make_shared<OstrelSyncClientEndpointPlugin>();
    platform::async::syncWait(shared->configureClient(a));
    platform::async::syncWait(shared->configureClient(b));
    const auto *ra = dynamic_cast<const DefaultEndpointResolver *>(a->endpointResolver().get());
    const auto *rb = dynamic_cast<const DefaultEndpointResolver *>(b->endpointResolver().get());
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(ra->resolver.engine, rb->resolver.engine);
}

} // namespace
} // namespace clients::sync::pluginstest
