#include "clientruntime/ClientBuilder.h"
#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/ExponentialBackoffStrategy.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/Plugins.h"
#include "clientruntime/URLSessionHTTPClient.h"

#include "support/TestConfigurations.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace configtest {

using namespace clientruntime;
using platform::async::syncWait;

void expectDefaultRetryOptions(const RetryStrategyOptions &options, std::int64_t maxRetriesBase) {
    EXPECT_EQ(options.maxRetriesBase(), maxRetriesBase);
    EXPECT_EQ(options.availableCapacity(), 500);
    EXPECT_EQ(options.maxCapacity(), 500);
    EXPECT_EQ(options.rateLimitingMode(), RetryStrategyOptions::RateLimitingMode::standard);
    const auto *backoff = dynamic_cast<const ExponentialBackoffStrategy *>(options.backoffStrategy().get());
    ASSERT_NE(backoff, nullptr);
    EXPECT_EQ(backoff->r, 2.0);
}

void expectDefaultHttpConfiguration(const std::shared_ptr<HttpClientConfiguration> &configuration) {
    ASSERT_TRUE(configuration);
    EXPECT_FALSE(configuration->connectTimeout());
    EXPECT_EQ(configuration->socketTimeout(), 60.0);
    EXPECT_EQ(configuration->protocolType(), URIScheme::https);
    EXPECT_TRUE(configuration->defaultHeaders().isEmpty());
    EXPECT_EQ(configuration->maxConnections(), 50);
    EXPECT_FALSE(configuration->tlsConfiguration());
    EXPECT_FALSE(configuration->telemetry());
}

struct BothSettings final : GeneralSettings, HttpSettings {
    static platform::async::Task<std::shared_ptr<BothSettings>> makeDefault() {
        ++made;
        if (failNext) {
            failNext = false;
            throw ClientError::invalidValue("no configuration today");
        }
        co_return std::make_shared<BothSettings>();
    }
    static inline int made = 0;
    static inline bool failNext = false;
};
struct GeneralOnly final : GeneralSettings {};
struct HttpOnly final : HttpSettings {};
struct Neither final : ClientConfiguration {};

struct TestClient {
    using Config = BothSettings;
    explicit TestClient(std::shared_ptr<BothSettings> config) : config(std::move(config)) {}
    std::shared_ptr<BothSettings> config;
};

// Runs |body| against the configuration and records its name in |log|.
class RecordingPlugin final : public Plugin {
public:
    RecordingPlugin(std::string name, std::vector<std::string> &log, std::function<void(BothSettings &)> body = {})
        : name_(std::move(name)), log_(log), body_(std::move(body)) {}
    platform::async::Task<void> configureClient(std::shared_ptr<ClientConfiguration> configuration) override {
        log_.push_back(name_);
        if (body_) {
            body_(dynamic_cast<BothSettings &>(*configuration));
        }
        co_return;
    }

private:
    std::string name_;
    std::vector<std::string> &log_;
    std::function<void(BothSettings &)> body_;
};

struct TestScheme final : AuthScheme {
    std::string schemeID() const override { return "test"; }
    std::shared_ptr<Signer> signer() const override { return nullptr; }
    Attributes customizeSigningProperties(Attributes properties, const Context &) override { return properties; }
};

} // namespace configtest

namespace {

using namespace clientruntime;
using namespace configtest;
using platform::async::syncWait;

TEST(ClientConfigDefaults, EveryDefaultIsAFreshObjectWithItsValues) {
    expectDefaultHttpConfiguration(ClientConfigDefaultsProvider::httpClientConfiguration());
    EXPECT_NE(
        ClientConfigDefaultsProvider::httpClientConfiguration(),
        ClientConfigDefaultsProvider::httpClientConfiguration());
    EXPECT_NE(
        ClientConfigDefaultsProvider::idempotencyTokenGenerator(),
        ClientConfigDefaultsProvider::idempotencyTokenGenerator());
    EXPECT_NE(ClientConfigDefaultsProvider::httpClientEngine(), ClientConfigDefaultsProvider::httpClientEngine());
    EXPECT_TRUE(dynamic_cast<URLSessionHTTPClient *>(ClientConfigDefaultsProvider::httpClientEngine().get()));
    EXPECT_EQ(ClientConfigDefaultsProvider::clientLogMode(), ClientLogMode::none);

    const struct {
        std::optional<std::int64_t> attempts;
        std::int64_t retries;
    } counts[] = {{std::nullopt, 2}, {1, 0}, {5, 4}};
    for (const auto &c : counts) {
        SCOPED_TRACE(c.attempts ? std::to_string(*c.attempts) : "absent");
        expectDefaultRetryOptions(ClientConfigDefaultsProvider::backoffRetryStrategyOptions(c.attempts), c.retries);
    }
    EXPECT_NE(
        DefaultSDKRuntimeConfiguration::defaultRetryStrategyOptions().backoffStrategy(),
        DefaultSDKRuntimeConfiguration::defaultRetryStrategyOptions().backoffStrategy());

    DefaultSDKRuntimeConfiguration runtime("Pool", "PoolClient");
    expectDefaultHttpConfiguration(runtime.httpClientConfiguration);
    EXPECT_TRUE(dynamic_cast<URLSessionHTTPClient *>(runtime.httpClientEngine.get()));
    EXPECT_TRUE(dynamic_cast<DefaultIdempotencyTokenGenerator *>(runtime.idempotencyTokenGenerator.get()));
    EXPECT_EQ(runtime.telemetryProvider, DefaultTelemetry::provider());
    expectDefaultRetryOptions(runtime.retryStrategyOptions, 2);
    EXPECT_EQ(runtime.clientLogMode, ClientLogMode::none);
    EXPECT_FALSE(runtime.endpoint);
    DefaultSDKRuntimeConfiguration other("Pool", "PoolClient");
    EXPECT_NE(runtime.httpClientConfiguration, other.httpClientConfiguration);
    EXPECT_NE(runtime.httpClientEngine, other.httpClientEngine);
    EXPECT_NE(
        DefaultSDKRuntimeConfiguration::defaultAuthSchemeResolver(),
        DefaultSDKRuntimeConfiguration::defaultAuthSchemeResolver());
}

TEST(ClientConfigDefaults, TokensAreDistinctUpperCaseUuids) {
    DefaultIdempotencyTokenGenerator generator;
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string token = generator.generateToken();
        ASSERT_EQ(token.size(), 36u) << token;
        for (std::size_t at = 0; at < token.size(); ++at) {
            const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
            EXPECT_TRUE(dash ? token[at] == '-' : std::isxdigit(token[at]) && !std::islower(token[at])) << token;
        }
        EXPECT_TRUE(seen.insert(token).second) << token;
    }
}

TEST(ClientConfigDefaults, TheAuthSchemeResolverNeedsTheOperationAndOffersNothing) {
    DefaultAuthSchemeResolver resolver;
    try {
        (void)resolver.constructParameters(*ContextBuilder().build());
        ADD_FAILURE() << "parameters without an operation";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), ClientError::Case::dataNotFound);
        EXPECT_EQ(
            error.message(),
            "Operation name not configured in middleware context for auth scheme resolver params construction.");
    }
    ContextBuilder builder;
    auto params = resolver.constructParameters(*withOperation(builder, "InitiateAuth").build());
    EXPECT_EQ(params->operation(), "InitiateAuth");
    EXPECT_TRUE(resolver.resolveAuthScheme(*params).empty());
    EXPECT_TRUE(resolver.resolveAuthScheme(DefaultAuthSchemeResolverParameters("")).empty());
}

TEST(ClientBuilder, AppliesDefaultThenAddedPluginsInOrderToOneFreshConfiguration) {
    std::vector<std::string> log;
    std::vector<const BothSettings *> seen;
    auto note = [&seen](BothSettings &config) { seen.push_back(&config); };
    ClientBuilder<TestClient> builder(
        {std::make_shared<RecordingPlugin>("default 1", log, note),
         std::make_shared<RecordingPlugin>(
             "default 2", log, [](BothSettings &c) { c.setEndpoint("https://first.test"); })});
    builder
        .withPlugin(std::make_shared<RecordingPlugin>(
            "added 1", log, [](BothSettings &c) { c.setEndpoint("https://later.test"); }))
        .withPlugin(std::make_shared<RecordingPlugin>("added 2", log, note));
    auto client = syncWait(builder.build());
    EXPECT_EQ(log, (std::vector<std::string>{"default 1", "default 2", "added 1", "added 2"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], client->config.get());
    EXPECT_EQ(client->config->endpoint(), "https://later.test");

    // Building again starts from a new default configuration.
    auto again = syncWait(builder.build());
    EXPECT_NE(again->config, client->config);
    EXPECT_EQ(builder.plugins.size(), 4u);

    auto untouched = syncWait(ClientBuilder<TestClient>().build());
    EXPECT_FALSE(untouched->config->endpoint());
    EXPECT_EQ(untouched->config->retryStrategyOptions().maxRetriesBase(), 11);
}

TEST(ClientBuilder, TheFirstFailureEndsTheBuild) {
    struct Failing final : Plugin {
        platform::async::Task<void> configureClient(std::shared_ptr<ClientConfiguration>) override {
            throw ClientError::unknownError("plug-in broke");
            co_return;
        }
    };
    std::vector<std::string> log;
    ClientBuilder<TestClient> builder;
    builder.withPlugin(std::make_shared<RecordingPlugin>("before", log))
        .withPlugin(std::make_shared<Failing>())
        .withPlugin(std::make_shared<RecordingPlugin>("after", log));
    EXPECT_THROW((void)syncWait(builder.build()), ClientError);
    EXPECT_EQ(log, std::vector<std::string>{"before"});

    log.clear();
    BothSettings::failNext = true;
    EXPECT_THROW((void)syncWait(builder.build()), ClientError);
    EXPECT_TRUE(log.empty());
}

// Each plug-in on configurations implementing both interfaces, one or neither.
TEST(Plugins, WriteThroughTheInterfacesTheConfigurationImplements) {
    auto scheme = std::make_shared<TestScheme>();
    auto resolver = std::make_shared<DefaultAuthSchemeResolver>();
    auto sharedConfiguration = std::make_shared<HttpClientConfiguration>(1.0);
    auto engine = std::make_shared<URLSessionHTTPClient>(sharedConfiguration);
    auto telemetry = std::make_shared<BasicTelemetryProvider>(
        DefaultTelemetry::defaultContextManager(),
        DefaultTelemetry::defaultLoggerProvider(),
        DefaultTelemetry::defaultMeterProvider(),
        DefaultTelemetry::defaultTracerProvider());

    struct Expect {
        std::function<void(GeneralSettings &)> general;
        std::function<void(HttpSettings &)> http;
    };
    struct Case {
        const char *name;
        std::shared_ptr<Plugin> plugin;
        Expect expect;
    };
    auto unchangedGeneral = [](GeneralSettings &c) {
        EXPECT_EQ(c.retry.maxRetriesBase(), 11);
        EXPECT_EQ(c.telemetry, DefaultTelemetry::provider());
    };
    auto unchangedHttp = [](HttpSettings &c) {
        EXPECT_EQ(c.configuration->connectTimeout(), 5.0);
        EXPECT_FALSE(c.engine);
        EXPECT_FALSE(c.schemes);
        EXPECT_FALSE(c.resolver);
    };
    const Case cases[] = {
        {"auth schemes and resolver",
         std::make_shared<AuthSchemePlugin>(resolver, std::vector<std::shared_ptr<AuthScheme>>{scheme}),
         {unchangedGeneral,
          [&](HttpSettings &c) {
              ASSERT_TRUE(c.schemes);
              EXPECT_EQ(*c.schemes, std::vector<std::shared_ptr<AuthScheme>>{scheme});
              EXPECT_EQ(c.resolver, resolver);
          }}},
        {"auth resolver alone keeps the schemes",
         std::make_shared<AuthSchemePlugin>(resolver, std::nullopt),
         {unchangedGeneral,
          [&](HttpSettings &c) {
              EXPECT_FALSE(c.schemes);
              EXPECT_EQ(c.resolver, resolver);
          }}},
        {"auth with neither",
         std::make_shared<AuthSchemePlugin>(nullptr, std::nullopt),
         {unchangedGeneral, unchangedHttp}},
        {"defaults",
         std::make_shared<DefaultClientPlugin>(),
         {[](GeneralSettings &c) { expectDefaultRetryOptions(c.retry, 2); },
          [](HttpSettings &c) {
              expectDefaultHttpConfiguration(c.configuration);
              auto *made = dynamic_cast<URLSessionHTTPClient *>(c.engine.get());
              ASSERT_NE(made, nullptr);
              EXPECT_EQ(made->config(), c.configuration);
          }}},
        {"http engine and configuration",
         std::make_shared<DefaultHttpClientPlugin>(engine, sharedConfiguration),
         {unchangedGeneral,
          [&](HttpSettings &c) {
              EXPECT_EQ(c.configuration, sharedConfiguration);
              EXPECT_EQ(c.engine, engine);
          }}},
        {"retry",
         std::make_shared<RetryPlugin>(options(3)),
         {[](GeneralSettings &c) {
              EXPECT_EQ(c.retry.maxRetriesBase(), 3);
              EXPECT_EQ(c.retry.availableCapacity(), 7);
          },
          unchangedHttp}},
        {"telemetry",
         std::make_shared<TelemetryPlugin>(
             DefaultTelemetry::defaultContextManager(),
             DefaultTelemetry::defaultLoggerProvider(),
             DefaultTelemetry::defaultMeterProvider(),
             DefaultTelemetry::defaultTracerProvider()),
         {[](GeneralSettings &c) {
              ASSERT_NE(c.telemetry, DefaultTelemetry::provider());
              ASSERT_TRUE(dynamic_cast<BasicTelemetryProvider *>(c.telemetry.get()));
              EXPECT_EQ(c.telemetry->meterProvider(), DefaultTelemetry::defaultMeterProvider());
              EXPECT_EQ(c.telemetry->tracerProvider(), DefaultTelemetry::defaultTracerProvider());
          },
          unchangedHttp}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto both = std::make_shared<BothSettings>();
        auto general = std::make_shared<GeneralOnly>();
        auto http = std::make_shared<HttpOnly>();
        auto neither = std::make_shared<Neither>();
        for (std::shared_ptr<ClientConfiguration> config :
             std::vector<std::shared_ptr<ClientConfiguration>>{both, general, http, neither}) {
            syncWait(c.plugin->configureClient(config));
        }
        c.expect.general(*both);
        c.expect.http(*both);
        c.expect.general(*general);
        c.expect.http(*http);
    }
    EXPECT_EQ(telemetry->contextManager(), DefaultTelemetry::defaultContextManager());
    EXPECT_EQ(telemetry->loggerProvider(), DefaultTelemetry::defaultLoggerProvider());
}

TEST(Plugins, AnHttpPluginMadeFromAConfigurationSharesOneEngine) {
    auto configuration = std::make_shared<HttpClientConfiguration>(2.0);
    DefaultHttpClientPlugin plugin(configuration);
    auto *engine = dynamic_cast<URLSessionHTTPClient *>(plugin.httpClient.get());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->config(), configuration);
    auto first = std::make_shared<HttpOnly>();
    auto second = std::make_shared<BothSettings>();
    syncWait(plugin.configureClient(first));
    syncWait(plugin.configureClient(second));
    EXPECT_EQ(first->engine, plugin.httpClient);
    EXPECT_EQ(second->engine, plugin.httpClient);
    EXPECT_EQ(second->configuration, configuration);
}

} // namespace
