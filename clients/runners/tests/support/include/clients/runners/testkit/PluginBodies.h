/*
 * Runs a client's endpoint and auth plug-ins on fresh configurations and checks what each one
 * changed, for whichever client the traits struct T describes. In table(), each case gets a new
 * configuration, a Snapshot of it is taken, the plug-in runs, and the case's check compares the
 * two. The other function templates cover what needs its own setup: restoring the defaults, a
 * failure part way through, and one plug-in applied to two configurations. Checks that something
 * is unchanged compare shared pointers, so a replaced object is noticed even if it behaves like
 * the old one.
 */
#pragma once

// The checks of a generated client's three plug-ins every client makes: what each sets on the client's
// configuration, what it leaves, and that a configuration of another client is left alone. Function templates over
// a traits struct naming Config, EndpointResolver (the client's resolver interface), DefaultEndpointResolver,
// AuthSchemeResolverBase, DefaultAuthSchemeResolver, EndpointPlugin, AuthSchemePlugin (the configurable one),
// DefaultAuthPlugin, the text fipsEndpointInUsEast1 and staticCredentials().

#include "support/clean_environment.h"

#include "clientruntime/TazuSigV4Signer.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clients::runners::testkit::pluginbodies {

// A configuration of some other client: it offers the general interfaces and nothing of the client under test.
class OtherConfiguration final : public clientruntime::ClientConfiguration {};

// A stand-alone resolver that is recognisable by its address and type. The checks only store it in
// a configuration and then compare or cast the pointer, so no auth options and null parameters are
// enough. It is not meant to take part in a real request.
template <class Base> struct CustomResolver final : Base {
    std::vector<clientruntime::AuthOption>
    resolveAuthScheme(const clientruntime::AuthSchemeResolverParameters &) override {
        return {};
    }
    std::shared_ptr<clientruntime::AuthSchemeResolverParameters>
    constructParameters(const clientruntime::Context &) override {
        return nullptr;
    }
};

// The plug-in changes the configuration in place, so the earlier state has to be copied out before
// configureClient runs. Holding shared pointers also keeps the old objects alive, so a new object
// cannot reuse an old address and pass for unchanged.
template <class T> struct Snapshot {
    using Config = typename T::Config;

    std::shared_ptr<typename T::EndpointResolver> endpointResolver;
    // The optional keeps a list that was never set apart from one that was set to empty.
    std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> authSchemes;
    std::shared_ptr<clientruntime::AuthSchemeResolver> authSchemeResolver;
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> credentials;
    std::shared_ptr<clientruntime::BearerTokenIdentityResolver> bearer;

    explicit Snapshot(const Config &c)
        : endpointResolver(c.endpointResolver()), authSchemes(c.authSchemes()),
          authSchemeResolver(c.authSchemeResolver()), credentials(c.tazuCredentialIdentityResolver()),
          bearer(c.bearerTokenIdentityResolver()) {}
};

// One row of the table. The plug-in is given as a factory, so it is built inside the loop under
// that row's trace, and the check receives the state from before and the live configuration after.
template <class T> struct PluginCase {
    const char *name;
    std::function<std::shared_ptr<clientruntime::Plugin>()> plugin;
    std::function<void(const Snapshot<T> &before, const typename T::Config &after)> check;
};

// Fails without stopping: the checks use EXPECT, so one bad row still lets the later ones run. A
// new row needs no cleanup, because nothing but the objects built just below is shared between
// rows.
template <class T> void table() {
    using Config = typename T::Config;
    using Snapshot = pluginbodies::Snapshot<T>;
    using EndpointPlugin = typename T::EndpointPlugin;
    using AuthSchemePlugin = typename T::AuthSchemePlugin;
    // These objects are created once and captured by value in the rows. Copying a shared pointer
    // keeps the address, so the plug-in and its check refer to the same object and EXPECT_EQ can
    // test identity.
    const auto schemes = std::vector<std::shared_ptr<clientruntime::AuthScheme>>{
        std::make_shared<clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme>(),
        std::make_shared<clientruntime::SigV4AAuthScheme>()};
    const auto custom = std::make_shared<CustomResolver<typename T::AuthSchemeResolverBase>>();
    const auto bearer =
        std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(clientruntime::BearerTokenIdentity("t"));
    const auto credentials = T::staticCredentials();
    const auto resolver = std::make_shared<typename T::DefaultEndpointResolver>();
    const PluginCase<T> cases[] = {
        {"the endpoint plug-in given a resolver sets it",
         [resolver] { return std::make_shared<EndpointPlugin>(resolver); },
         [resolver](const Snapshot &, const Config &after) { EXPECT_EQ(after.endpointResolver(), resolver); }},
        {"the endpoint plug-in's own resolver is the client's rules",
         [] { return std::make_shared<EndpointPlugin>(); },
         [](const Snapshot &before, const Config &after) {
             // A different pointer only shows that the resolver was replaced. The check below
             // therefore also resolves an endpoint and compares its URL with the text from the
             // traits, which shows that the new one applies this client's rules.
             EXPECT_NE(after.endpointResolver(), before.endpointResolver);
             EXPECT_EQ(
                 after.endpointResolver()->resolve({std::nullopt, "us-east-1", false, true}).url()->absoluteString(),
                 T::fipsEndpointInUsEast1);
         }},
        {"the configurable plug-in with nothing given changes nothing",
         [] { return std::make_shared<AuthSchemePlugin>(); },
         [](const Snapshot &before, const Config &after) {
             // The lists are compared element by element by address, so swapping a scheme for a
             // new one of the same kind would count as a change.
             EXPECT_EQ(after.authSchemes(), before.authSchemes);
             EXPECT_EQ(after.authSchemeResolver(), before.authSchemeResolver);
             EXPECT_EQ(after.tazuCredentialIdentityResolver(), before.credentials);
             EXPECT_EQ(after.bearerTokenIdentityResolver(), before.bearer);
         }},
        {"the configurable plug-in with a bearer resolver alone replaces only that",
         [bearer] { return std::make_shared<AuthSchemePlugin>(std::nullopt, nullptr, nullptr, bearer); },
         [bearer](const Snapshot &before, const Config &after) {
             // The first three constructor arguments are passed as not given, so each of those
             // settings must still hold the pointer from the snapshot, while the bearer resolver
             // must be the very one passed in.
             EXPECT_EQ(after.bearerTokenIdentityResolver(), bearer);
             EXPECT_EQ(after.authSchemes(), before.authSchemes);
             EXPECT_EQ(after.authSchemeResolver(), before.authSchemeResolver);
             EXPECT_EQ(after.tazuCredentialIdentityResolver(), before.credentials);
         }},
        {"the configurable plug-in with all four sets all four",
         [=] { return std::make_shared<AuthSchemePlugin>(schemes, custom, credentials, bearer); },
         [=](const Snapshot &, const Config &after) {
             // An unset optional is unequal to any list, so this also fails if the plug-in left
             // the schemes unset.
             EXPECT_EQ(after.authSchemes(), schemes);
             EXPECT_EQ(after.authSchemeResolver(), custom);
             EXPECT_EQ(after.tazuCredentialIdentityResolver(), credentials);
             EXPECT_EQ(after.bearerTokenIdentityResolver(), bearer);
         }},
    };
    for (const PluginCase<T> &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from its own configuration, otherwise the settings of one row would
        // appear in the snapshot of the next.
        const std::shared_ptr<Config> config = Config::forRegion("us-east-1");
        const Snapshot before(*config);
        const std::shared_ptr<clientruntime::Plugin> plugin = c.plugin();
        // Blocks until the plug-in's task is done, so the check sees the final state. An exception
        // from the plug-in comes out here and fails the test.
        platform::async::syncWait(plugin->configureClient(config));
        c.check(before, *config);
        // Any other client's configuration is left alone, without failing.
        platform::async::syncWait(plugin->configureClient(std::make_shared<OtherConfiguration>()));
    }
}

// Moves the schemes, the scheme resolver and the bearer resolver away from their defaults first,
// so that finding defaults afterwards proves the plug-in put them there. The credentials resolver
// is not set here; for it the check is that the object was exchanged.
template <class T> void theDefaultAuthPluginRestoresTheDefaults() {
    using Config = typename T::Config;
    using DefaultAuthPlugin = typename T::DefaultAuthPlugin;
    const std::shared_ptr<Config> config = Config::forRegion("us-east-1");
    // Two schemes go in and one must come out, so a plug-in that appended to the list or left it
    // alone would fail the size check.
    config->setAuthSchemes(std::vector<std::shared_ptr<clientruntime::AuthScheme>>{
        std::make_shared<clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme>(),
        std::make_shared<clientruntime::SigV4AAuthScheme>()});
    config->setAuthSchemeResolver(std::make_shared<CustomResolver<typename T::AuthSchemeResolverBase>>());
    config->setBearerTokenIdentityResolver(
        std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(clientruntime::BearerTokenIdentity("t")));
    const auto before = config->tazuCredentialIdentityResolver();
    platform::async::syncWait(DefaultAuthPlugin().configureClient(config));
    // These two are ASSERTs because the lines after them dereference the optional and read element
    // 0.
    ASSERT_TRUE(config->authSchemes());
    ASSERT_EQ(config->authSchemes()->size(), 1u);
    EXPECT_EQ((*config->authSchemes())[0]->schemeID(), "tazu.auth#sigv4");
    // The cast gives null for any resolver of another type, including the custom one set above.
    EXPECT_NE(dynamic_cast<typename T::DefaultAuthSchemeResolver *>(config->authSchemeResolver().get()), nullptr);
    EXPECT_NE(config->tazuCredentialIdentityResolver(), before);
    const auto *bearer = dynamic_cast<const clientruntime::StaticBearerTokenIdentityResolver *>(
        config->bearerTokenIdentityResolver().get());
    ASSERT_NE(bearer, nullptr);
    EXPECT_EQ(bearer->token().token, "");
}

// Checks how far the plug-in gets when its credentials step throws: the scheme resolver and the
// schemes have already been replaced and stay so, while the bearer resolver is untouched. Changing
// the order of the plug-in's steps breaks this test. The configuration is built before the
// environment variable is set, so only the plug-in runs under that setting.
template <class T> void theDefaultAuthPluginsCredentialFailureKeepsItsFirstTwoSteps() {
    using Config = typename T::Config;
    using DefaultAuthPlugin = typename T::DefaultAuthPlugin;
    const std::shared_ptr<Config> config = Config::forRegion("us-east-1");
    config->setAuthSchemeResolver(std::make_shared<CustomResolver<typename T::AuthSchemeResolverBase>>());
    // Starts from an empty list, so the size of 1 expected later can only come from the plug-in.
    config->setAuthSchemes(std::vector<std::shared_ptr<clientruntime::AuthScheme>>{});
    const auto bearer =
        std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(clientruntime::BearerTokenIdentity("t"));
    config->setBearerTokenIdentityResolver(bearer);
    ::setenv("TAZU_CONFIG_FILE", "", 1);
    EXPECT_ANY_THROW(platform::async::syncWait(DefaultAuthPlugin().configureClient(config)));
    EXPECT_NE(dynamic_cast<typename T::DefaultAuthSchemeResolver *>(config->authSchemeResolver().get()), nullptr);
    EXPECT_EQ(config->authSchemes()->size(), 1u);
    // The same pointer as was set above, which shows that the exception ended the work before the
    // bearer resolver was reached.
    EXPECT_EQ(config->bearerTokenIdentityResolver(), bearer) << "the fourth step is not done";
}

// Applies a single plug-in object to two separate configurations and expects their resolvers to
// hold the same engine, so that the engine is not built again for each configuration.
template <class T> void oneEndpointPluginGivesTwoConfigurationsOneRulesEngine() {
    using Config = typename T::Config;
    using EndpointPlugin = typename T::EndpointPlugin;
    using DefaultEndpointResolver = typename T::DefaultEndpointResolver;
    auto a = Config::forRegion("us-east-1");
    auto b = Config::forRegion("us-east-1");
    auto shared = std::make_shared<EndpointPlugin>();
    platform::async::syncWait(shared->configureClient(a));
    platform::async::syncWait(shared->configureClient(b));
    // Borrowed pointers: a and b own the resolvers and live until the end of the function.
    const auto *ra = dynamic_cast<const DefaultEndpointResolver *>(a->endpointResolver().get());
    const auto *rb = dynamic_cast<const DefaultEndpointResolver *>(b->endpointResolver().get());
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(ra->resolver.engine, rb->resolver.engine);
}

} // namespace clients::runners::testkit::pluginbodies
