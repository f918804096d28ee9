/*
 * Checks a generated client's configuration and client through function templates over one traits
 * type, which the macro at the end turns into named tests. The expectations cover settings left
 * out, settings given or taken from the environment, and object identity, that is whether two
 * holders have the very same engine, settings or resolver. The environment is process-wide state
 * that the bodies read and change, so a variable left over from elsewhere can alter the results;
 * initialisers() clears it before each of its cases. Calls go to a fake engine, whose record of
 * sent requests shows which client used it.
 */
#pragma once

// What every generated client's configuration and client share, checked once over a small traits struct: the
// defaults with nothing set, each initialiser's edge cases, what the client shares with its configuration and what
// it keeps, and construction that fails as a whole. A client's test file names its own types and texts in the
// traits and runs the bodies as its tests (QUORVEL_CLIENT_CONFIGURATION_TESTS).
//
// The traits give: Client, Config, DefaultAuthSchemeResolver, DefaultAuthPlugin, DefaultEndpointResolver, the test
// engine and probes (FakeEngine, Journal, ProbeProvider, HttpProbeProvider), the texts clientName, serviceName,
// endpointInEuWest3 and emptyInputBody (the body of the call callOnce makes with nothing set), and the settings
// helpers staticCredentials(), retriesWithoutWaiting() and settingsOver(engine); the generated
// support/ClientTraits.h holds all but the three texts and callOnce, which are the test's.

#include "support/clean_environment.h"

#include "sdkruntime/DefaultTazuClientPlugin.h"
#include "sdkruntime/TazuPartitionJSON.h"

#include "runtimekit/CommonRunTimeError.h"

#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/Plugins.h"
#include "clientruntime/TazuSigV4Signer.h"
#include "clientruntime/URLSessionHTTPClient.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace clients::runners::testkit::configuration {

using Home = runtimekit::testsupport::CleanEnvironment;
using clientruntime::TazuChecksumCalculationMode;
using sdkruntime::TazuRetryMode;

// Needs an environment without TAZU_ settings or shared files that name one, because the
// configuration falls back to them and nothing is cleared here. Some settings stay nullopt when
// left out while others already hold a built-in default, and both kinds are pinned.
template <class T> void defaultsWithNothingSet() {
    using Config = typename T::Config;
    const std::shared_ptr<Config> config = Config::forRegion("eu-west-3");
    EXPECT_EQ(config->useFIPS(), std::nullopt);
    EXPECT_EQ(config->useDualStack(), std::nullopt);
    EXPECT_EQ(config->appID(), std::nullopt);
    EXPECT_NE(config->tazuCredentialIdentityResolver(), nullptr);
    EXPECT_EQ(config->tazuRetryMode(), TazuRetryMode::legacy);
    // No attempt count is stored, yet the retry options below allow two retries, which makes three
    // attempts with the first try.
    EXPECT_EQ(config->maxAttempts(), std::nullopt);
    EXPECT_EQ(config->requestChecksumCalculation(), TazuChecksumCalculationMode::whenSupported);
    EXPECT_EQ(config->responseChecksumValidation(), TazuChecksumCalculationMode::whenSupported);
    EXPECT_EQ(config->ignoreConfiguredEndpointURLs(), std::nullopt);
    EXPECT_EQ(config->region(), "eu-west-3");
    // forRegion() fills both regions from its one argument; make() with only a region leaves the
    // signing region absent.
    EXPECT_EQ(config->signingRegion(), "eu-west-3");
    EXPECT_EQ(config->partitionID(), std::string(T::clientName) + " - eu-west-3");
    EXPECT_EQ(
        config->endpointResolver()->resolve({std::nullopt, "eu-west-3", false, false}).url()->absoluteString(),
        T::endpointInEuWest3);
    EXPECT_EQ(config->telemetryProvider(), clientruntime::DefaultTelemetry::provider());
    const clientruntime::RetryStrategyOptions retry = config->retryStrategyOptions();
    EXPECT_EQ(retry.maxRetriesBase(), 2);
    EXPECT_EQ(retry.availableCapacity(), 500);
    EXPECT_EQ(retry.maxCapacity(), 500);
    EXPECT_EQ(retry.rateLimitingMode(), clientruntime::RetryStrategyOptions::RateLimitingMode::standard);
    EXPECT_EQ(config->clientLogMode(), clientruntime::ClientLogMode::none);
    EXPECT_EQ(config->endpoint(), std::nullopt);
    EXPECT_NE(config->idempotencyTokenGenerator(), nullptr);
    // The engine over its own default HTTP settings; the configuration holds a second object.
    const auto *engine = dynamic_cast<const clientruntime::URLSessionHTTPClient *>(config->httpClientEngine().get());
    // Fatal, since the pointer is used below; a failed cast would mean that another engine type
    // had become the default.
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(config->httpClientConfiguration(), nullptr);
    EXPECT_NE(engine->config(), config->httpClientConfiguration());
    EXPECT_EQ(config->httpClientConfiguration()->socketTimeout(), 60.0);
    ASSERT_TRUE(config->authSchemes());
    ASSERT_EQ(config->authSchemes()->size(), 1u);
    EXPECT_NE(
        dynamic_cast<clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme *>((*config->authSchemes())[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<typename T::DefaultAuthSchemeResolver *>(config->authSchemeResolver().get()), nullptr);
    const auto *bearer = dynamic_cast<const clientruntime::StaticBearerTokenIdentityResolver *>(
        config->bearerTokenIdentityResolver().get());
    ASSERT_NE(bearer, nullptr);
    EXPECT_EQ(bearer->token().token, "");
    EXPECT_EQ(bearer->token().expires, std::nullopt);
    EXPECT_TRUE(config->interceptorProviders().empty());
    EXPECT_TRUE(config->httpInterceptorProviders().empty());
    // The logger takes the client's name, the same text that starts the partition ID.
    EXPECT_EQ(config->logger()->name(), T::clientName);
}

// One row of the table in initialisers(). The environment step runs before |make|, since settings
// are read while the configuration is being built, and |check| sees only the finished result.
// |make| and |check| have no default and must be given, as calling an empty std::function throws.
template <class Config> struct InitialiserCase {
    const char *name;
    std::function<void()> environment = [] {};
    std::function<std::shared_ptr<Config>()> make;
    std::function<void(const Config &)> check;
};

// Runs each row from a cleaned environment, so rows neither depend on their order nor see each
// other's variables. An ASSERT inside a |check| lambda ends that lambda only, and the loop goes on
// to the next row.
template <class T> void initialisers() {
    using Config = typename T::Config;
    using Settings = typename Config::Settings;
    // Captured by value in the row that uses it, so its lambdas hold this same object and can
    // compare by pointer.
    const auto given = std::make_shared<clientruntime::HttpClientConfiguration>(5.0, 7.0);
    const InitialiserCase<Config> cases[] = {
        {.name = "an empty region is kept in both fields",
         .make = [] { return Config::forRegion(""); },
         .check =
             [](const Config &c) {
                 EXPECT_EQ(c.region(), "");
                 EXPECT_EQ(c.signingRegion(), "");
                 EXPECT_EQ(c.partitionID(), std::string(T::clientName) + " - ");
             }},
        {.name = "the synchronous initialiser leaves an absent signing region absent",
         .make = [] { return Config::make(Settings{.region = "us-east-2"}); },
         .check =
             [](const Config &c) {
                 EXPECT_EQ(c.region(), "us-east-2");
                 // Nothing copies the region over here, unlike in forRegion() and the asynchronous
                 // initialisers, which fill both fields.
                 EXPECT_EQ(c.signingRegion(), std::nullopt);
             }},
        {.name = "no region: the partition id keeps its trailing blank",
         .make = [] { return Config::make(Settings{}); },
         .check =
             [](const Config &c) {
                 EXPECT_EQ(c.region(), std::nullopt);
                 // An absent region leads to the same ID as an empty one, so the ID cannot tell
                 // the two apart.
                 EXPECT_EQ(c.partitionID(), std::string(T::clientName) + " - ");
             }},
        {.name = "an empty scheme list stays empty",
         .make =
             [] {
                 return Config::make(
                     Settings{.authSchemes = std::vector<std::shared_ptr<clientruntime::AuthScheme>>()});
             },
         .check =
             [](const Config &c) {
                 // A list that is present but empty counts as given and must not be replaced by
                 // the default scheme.
                 ASSERT_TRUE(c.authSchemes());
                 EXPECT_TRUE(c.authSchemes()->empty());
             }},
        {.name = "five attempts given: the retry options from them, the attempts kept",
         .make = [] { return Config::make(Settings{.maxAttempts = 5}); },
         .check =
             [](const Config &c) {
                 EXPECT_EQ(c.maxAttempts(), 5);
                 // The attempt count includes the first try, so 5 attempts give 5 - 1 = 4 retries.
                 EXPECT_EQ(c.retryStrategyOptions().maxRetriesBase(), 4);
             }},
        {.name = "attempts and mode from the environment shape the options but are not stored",
         .environment =
             [] {
                 ::setenv("TAZU_MAX_ATTEMPTS", "6", 1);
                 ::setenv("TAZU_RETRY_MODE", "adaptive", 1);
                 ::setenv("TAZU_SDK_UA_APP_ID", "renewer", 1);
                 ::setenv("TAZU_REQUEST_CHECKSUM_CALCULATION", "WHEN_REQUIRED", 1);
             },
         .make = [] { return Config::forRegion("us-east-1"); },
         .check =
             [](const Config &c) {
                 // The variable only feeds the retry options: 6 attempts become 5 retries below,
                 // while maxAttempts() keeps showing that the caller gave none.
                 EXPECT_EQ(c.maxAttempts(), std::nullopt);
                 EXPECT_EQ(c.tazuRetryMode(), TazuRetryMode::adaptive);
                 EXPECT_EQ(c.retryStrategyOptions().maxRetriesBase(), 5);
                 EXPECT_EQ(
                     c.retryStrategyOptions().rateLimitingMode(),
                     clientruntime::RetryStrategyOptions::RateLimitingMode::adaptive);
                 EXPECT_EQ(c.appID(), "renewer");
                 EXPECT_EQ(c.requestChecksumCalculation(), TazuChecksumCalculationMode::whenRequired);
                 // Only the request variable was set, so the response side keeps its default; the
                 // two are looked up separately.
                 EXPECT_EQ(c.responseChecksumValidation(), TazuChecksumCalculationMode::whenSupported);
             }},
        {.name = "HTTP settings given without an engine: the default engine is made over them",
         .make = [given] { return Config::make(Settings{.httpClientConfiguration = given}); },
         .check =
             [given](const Config &c) {
                 // The same object must reach both the configuration and the engine, whereas with
                 // nothing given the two hold different ones.
                 EXPECT_EQ(c.httpClientConfiguration(), given);
                 const auto *engine =
                     dynamic_cast<const clientruntime::URLSessionHTTPClient *>(c.httpClientEngine().get());
                 ASSERT_NE(engine, nullptr);
                 EXPECT_EQ(engine->config(), given);
             }},
        {.name = "a trusted CA file: the common-runtime engine, its TLS options naming the file",
         .make = [] { return Config::make(Settings{.trustedCAFile = "/etc/quorvel/deployment-ca.pem"}); },
         .check =
             [](const Config &c) {
                 // Naming a CA file changes the engine type as well as the TLS settings; without
                 // it the URLSession engine is the default.
                 EXPECT_NE(dynamic_cast<const clientruntime::CRTClientEngine *>(c.httpClientEngine().get()), nullptr);
                 const auto *tls = dynamic_cast<const clientruntime::CRTClientTLSOptions *>(
                     c.httpClientConfiguration()->tlsConfiguration().get());
                 ASSERT_NE(tls, nullptr);
                 EXPECT_EQ(tls->certificate(), "/etc/quorvel/deployment-ca.pem");
                 EXPECT_EQ(tls->certificateDir(), "/etc/quorvel");
             }},
        {.name = "the asynchronous initialiser: the region from the environment for both fields",
         .environment = [] { ::setenv("TAZU_REGION", "ap-south-1", 1); },
         .make = [] { return platform::async::syncWait(Config::makeDefault()); },
         .check =
             [](const Config &c) {
                 EXPECT_EQ(c.region(), "ap-south-1");
                 EXPECT_EQ(c.signingRegion(), "ap-south-1");
             }},
        {.name = "the asynchronous initialiser keeps a given region and signing region",
         .environment = [] { ::setenv("TAZU_REGION", "ap-south-1", 1); },
         .make =
             [] {
                 // The asynchronous call is waited for here, so |make| hands back a finished
                 // configuration like the other rows.
                 return platform::async::syncWait(
                     Config::makeAsync(Settings{.region = "eu-north-1", .signingRegion = "eu-central-1"}));
             },
         .check =
             [](const Config &c) {
                 EXPECT_EQ(c.region(), "eu-north-1");
                 // Given values win over TAZU_REGION, and the signing region is not overwritten by
                 // the region.
                 EXPECT_EQ(c.signingRegion(), "eu-central-1");
             }},
        {.name = "the asynchronous initialiser: the profile's region when nothing else names one",
         .environment = [] { Home::writeHomeFile(".tazu/config", "[default]\nregion = sa-east-1\n"); },
         .make = [] { return platform::async::syncWait(Config::makeAsync(Settings{})); },
         .check =
             [](const Config &c) {
                 // Relies on the loop's cleaning: a TAZU_REGION left from the row before would
                 // name a region first.
                 EXPECT_EQ(c.region(), "sa-east-1");
                 EXPECT_EQ(c.signingRegion(), "sa-east-1");
             }},
        {.name = "interceptor providers in the order added, one added twice listed twice",
         .make =
             [] {
                 auto journal = std::make_shared<typename T::Journal>();
                 auto config = Config::forRegion("us-east-1");
                 auto a = std::make_shared<typename T::ProbeProvider>("a", journal);
                 auto b = std::make_shared<typename T::ProbeProvider>("b", journal);
                 config->addInterceptorProvider(a);
                 config->addInterceptorProvider(b);
                 config->addInterceptorProvider(a);
                 // The HTTP provider ends up in a separate list, so it does not add to the three
                 // counted below.
                 config->addInterceptorProvider(std::make_shared<typename T::HttpProbeProvider>("h", journal));
                 return config;
             },
         .check =
             [](const Config &c) {
                 ASSERT_EQ(c.interceptorProviders().size(), 3u);
                 // Equality is by pointer: entries 0 and 2 are the one provider |a|, so nothing
                 // removes duplicates.
                 EXPECT_EQ(c.interceptorProviders()[0], c.interceptorProviders()[2]);
                 EXPECT_NE(c.interceptorProviders()[0], c.interceptorProviders()[1]);
                 EXPECT_EQ(c.httpInterceptorProviders().size(), 1u);
             }},
    };
    for (const InitialiserCase<Config> &c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: clean first, then the row's own variables, then construction, which
        // reads them.
        Home::clean();
        c.environment();
        const std::shared_ptr<Config> config = c.make();
        // Ends the whole table, not just the row, because it stands in the loop itself; the check
        // below would otherwise dereference null.
        ASSERT_NE(config, nullptr);
        c.check(*config);
    }
}

// Equal arguments still have to give separate objects; otherwise a change made through one
// configuration could show in another.
template <class T> void twoConfigurationsShareNothing() {
    using Config = typename T::Config;
    const auto a = Config::forRegion("us-east-1");
    const auto b = Config::forRegion("us-east-1");
    // Shared pointers are compared by address, so objects with equal contents still count as
    // different.
    EXPECT_NE(a->endpointResolver(), b->endpointResolver());
    EXPECT_NE(a->httpClientEngine(), b->httpClientEngine());
    EXPECT_NE(a->httpClientConfiguration(), b->httpClientConfiguration());
    EXPECT_NE(a->tazuCredentialIdentityResolver(), b->tazuCredentialIdentityResolver());
}

// Shared files that cannot be loaded end every initialiser and the client's, and leave nothing made.
template <class T> void unreadableSharedFilesGiveNoConfiguration() {
    using Client = typename T::Client;
    using Config = typename T::Config;
    using Settings = typename Config::Settings;
    ::setenv("TAZU_CONFIG_FILE", "", 1);
    // forRegion() is given nothing but the region, so the other settings have to be looked up and
    // the lookup fails.
    EXPECT_ANY_THROW((void)Config::forRegion("us-east-1"));
    // Given credentials alone do not help, since other settings are still looked up; compare the
    // fuller set further down, which succeeds.
    EXPECT_ANY_THROW((void)Config::make(Settings{.tazuCredentialIdentityResolver = T::staticCredentials()}));
    // With every setting before it given, the default credential chain is the first provider asked, and its failure
    // ends the construction.
    try {
        (void)Config::make(Settings{
            .appID = "app",
            .tazuRetryMode = TazuRetryMode::standard,
            .requestChecksumCalculation = TazuChecksumCalculationMode::whenRequired,
            .responseChecksumValidation = TazuChecksumCalculationMode::whenRequired,
            .region = "us-east-1"});
        // Reached only when no exception came. The handler takes CommonRunTimeError alone, so an
        // error of another type would leave the function and fail the test as well.
        ADD_FAILURE() << "no error";
    } catch (const runtimekit::CommonRunTimeError &) {
    }
    // Every provider given, nothing is read: the configuration is made.
    EXPECT_NE(
        Config::make(Settings{
            .appID = "app",
            .tazuCredentialIdentityResolver = T::staticCredentials(),
            .tazuRetryMode = TazuRetryMode::standard,
            .requestChecksumCalculation = TazuChecksumCalculationMode::whenRequired,
            .responseChecksumValidation = TazuChecksumCalculationMode::whenRequired,
            .retryStrategyOptions = T::retriesWithoutWaiting()}),
        nullptr);
    // The error must come out of the wait and not be lost in the asynchronous work.
    EXPECT_ANY_THROW((void)platform::async::syncWait(Config::makeDefault()));
    // The client builds its configuration in its constructor, so the same failure means that no
    // client comes to exist.
    EXPECT_ANY_THROW(Client("us-east-1"));
    EXPECT_ANY_THROW((void)platform::async::syncWait(Client::makeDefault()));
    EXPECT_ANY_THROW((void)platform::async::syncWait(Client::builder().build()));
}

template <class T> void namesAndTheRegionInitialiser() {
    using Client = typename T::Client;
    EXPECT_EQ(Client::clientName, T::clientName);
    // A fixed text for every client run through this body, so a version change has to be made here
    // too.
    EXPECT_EQ(Client::version, "1.3.7");
    const Client client("ca-central-1");
    EXPECT_EQ(client.serviceName, T::serviceName);
    // The region constructor acts like forRegion(): one argument, both fields.
    EXPECT_EQ(client.config->region(), "ca-central-1");
    EXPECT_EQ(client.config->signingRegion(), "ca-central-1");
}

// A client refers to its configuration but takes the engine once, when it is made. The body
// therefore changes the configuration after making two clients, sends one call through each, and
// then makes a third client to show the new engine in use.
template <class T> void sharesItsConfigurationButKeepsItsEngine() {
    using Client = typename T::Client;
    using Config = typename T::Config;
    auto first = std::make_shared<typename T::FakeEngine>();
    auto config = Config::make(T::settingsOver(first));
    const Client one(config);
    const Client two(config);
    EXPECT_EQ(one.config, two.config);

    // A provider added afterwards is seen by the calls of both clients.
    auto journal = std::make_shared<typename T::Journal>();
    config->addInterceptorProvider(std::make_shared<typename T::ProbeProvider>("late", journal));
    // A replaced engine does not reach the clients made before; a replaced resolver does.
    auto second = std::make_shared<typename T::FakeEngine>();
    // The engine is replaced before the first call, so the result shows that clients took theirs
    // at construction and not at first use.
    config->setHttpClientEngine(second);
    // The replacement's only rule has no conditions, so every region resolves to one host, which
    // the recorded request can be checked for.
    config->setEndpointResolver(std::make_shared<typename T::DefaultEndpointResolver>(
        sdkruntime::tazuPartitionJSON,
        R"({"version": "1.0", "parameters": {"Region": {"type": "String"}, "Endpoint": {"type": "String"},
            "UseFIPS": {"type": "Boolean", "required": true, "default": false},
            "UseDualStack": {"type": "Boolean", "required": true, "default": false}},
            "rules": [{"type": "endpoint", "conditions": [],
                       "endpoint": {"url": "https://replaced.example.test", "properties": {}, "headers": {}}}]})"));
    T::callOnce(one);
    T::callOnce(two);
    // One interceptor is made per call: two clients with one call each give 2.
    EXPECT_EQ(journal->interceptorsMade, 2);
    ASSERT_EQ(first->sent().size(), 2u);
    EXPECT_TRUE(second->sent().empty());
    // The host comes from the resolver set after construction, yet the request was sent by the
    // engine set before it: both halves of the rule in one request.
    EXPECT_EQ(first->sent()[0].request->destination().host(), "replaced.example.test");
    EXPECT_EQ(first->sent()[0].body, T::emptyInputBody);
    // A client made now takes the new engine.
    const Client three(config);
    T::callOnce(three);
    // The size is 1 and not 3, as the two earlier calls stayed with |first|.
    EXPECT_EQ(second->sent().size(), 1u);
}

// The order of the plugins is checked as well as their types, as each is looked up at a fixed
// index.
template <class T> void theBuildersDefaultPlugins() {
    using Client = typename T::Client;
    const auto builder = Client::builder();
    ASSERT_EQ(builder.plugins.size(), 3u);
    EXPECT_NE(dynamic_cast<clientruntime::DefaultClientPlugin *>(builder.plugins[0].get()), nullptr);
    // Kept in a variable because its client name is checked too; the other two are judged by type
    // alone.
    const auto *sdk = dynamic_cast<sdkruntime::DefaultTazuClientPlugin *>(builder.plugins[1].get());
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(sdk->clientName, T::clientName);
    EXPECT_NE(dynamic_cast<typename T::DefaultAuthPlugin *>(builder.plugins[2].get()), nullptr);

    ::setenv("TAZU_REGION", "eu-south-1", 1);
    // The region is set after the builder was made and still takes effect, so it is read during
    // build() and not in builder().
    const std::shared_ptr<Client> client = platform::async::syncWait(builder.build());
    EXPECT_EQ(client->config->region(), "eu-south-1");
    // No scheme was set here, so the one counted below comes from the defaults; the optional must
    // hold a list before its size is read.
    ASSERT_TRUE(client->config->authSchemes());
    EXPECT_EQ(client->config->authSchemes()->size(), 1u);
}

} // namespace clients::runners::testkit::configuration

// The configuration's and the client's tests of a client over |Traits|, with the names every client's tests have.
#define QUORVEL_CLIENT_CONFIGURATION_TESTS(Traits)                                                                     \
    TEST(ClientConfiguration, DefaultsWithNothingSet) {                                                                \
        clients::runners::testkit::configuration::defaultsWithNothingSet<Traits>();                                    \
    }                                                                                                                  \
    TEST(ClientConfiguration, Initialisers) {                                                                          \
        clients::runners::testkit::configuration::initialisers<Traits>();                                              \
    }                                                                                                                  \
    TEST(ClientConfiguration, TwoConfigurationsShareNothing) {                                                         \
        clients::runners::testkit::configuration::twoConfigurationsShareNothing<Traits>();                             \
    }                                                                                                                  \
    TEST(ClientConfiguration, UnreadableSharedFilesGiveNoConfiguration) {                                              \
        clients::runners::testkit::configuration::unreadableSharedFilesGiveNoConfiguration<Traits>();                  \
    }                                                                                                                  \
    TEST(Client, NamesAndTheRegionInitialiser) {                                                                       \
        clients::runners::testkit::configuration::namesAndTheRegionInitialiser<Traits>();                              \
    }                                                                                                                  \
    TEST(Client, SharesItsConfigurationButKeepsItsEngine) {                                                            \
        clients::runners::testkit::configuration::sharesItsConfigurationButKeepsItsEngine<Traits>();                   \
    }                                                                                                                  \
    TEST(Client, TheBuildersDefaultPlugins) {                                                                          \
        clients::runners::testkit::configuration::theBuildersDefaultPlugins<Traits>();                                 \
    }
