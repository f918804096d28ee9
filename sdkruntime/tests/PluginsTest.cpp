// The SDK's two plug-ins on configurations that offer their interfaces and on ones that do not.
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/DefaultTazuClientPlugin.h"
#include "sdkruntime/RegionPlugin.h"
#include "sdkruntime/TazuDefaultClientConfiguration.h"
#include "sdkruntime/TazuRegionClientConfiguration.h"

#include "clientruntime/ClientLogMode.h"
#include "clientruntime/CredentialResolvers.h"
#include "clientruntime/ExponentialBackoffStrategy.h"

#include "runtimekit/CommonRunTimeError.h"

#include <gtest/gtest.h>

namespace sdkruntime::pluginstest {
namespace {

using clientruntime::RetryStrategyOptions;
using clientruntime::TazuChecksumCalculationMode;
using testsupport::await;
using testsupport::setVariable;
using testsupport::writeConfig;

struct RegionSettings : virtual TazuRegionClientConfiguration {
    std::optional<std::string> region() const override { return region_; }
    void setRegion(std::optional<std::string> value) override { region_ = std::move(value); }
    std::optional<std::string> signingRegion() const override { return signingRegion_; }
    void setSigningRegion(std::optional<std::string> value) override { signingRegion_ = std::move(value); }
    std::optional<std::string> region_ = "us-east-1";
    std::optional<std::string> signingRegion_ = "us-east-1";
};

// A configuration with the SDK, region and general settings, its retry options marked with 99 retries.
struct SdkConfiguration final : RegionSettings,
                                TazuDefaultClientConfiguration,
                                clientruntime::DefaultClientConfiguration {
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver() const override {
        return resolver;
    }
    void
    setTazuCredentialIdentityResolver(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> value) override {
        resolver = std::move(value);
    }
    std::optional<bool> useFIPS() const override { return std::nullopt; }
    void setUseFIPS(std::optional<bool>) override {}
    std::optional<bool> useDualStack() const override { return std::nullopt; }
    void setUseDualStack(std::optional<bool>) override {}
    std::optional<std::string> appID() const override { return std::nullopt; }
    void setAppID(std::optional<std::string>) override {}
    TazuRetryMode tazuRetryMode() const override { return retryMode; }
    void setTazuRetryMode(TazuRetryMode value) override { retryMode = value; }
    std::optional<std::int64_t> maxAttempts() const override { return attempts; }
    void setMaxAttempts(std::optional<std::int64_t> value) override { attempts = value; }
    TazuChecksumCalculationMode requestChecksumCalculation() const override {
        return TazuChecksumCalculationMode::whenSupported;
    }
    void setRequestChecksumCalculation(TazuChecksumCalculationMode) override {}
    TazuChecksumCalculationMode responseChecksumValidation() const override {
        return TazuChecksumCalculationMode::whenSupported;
    }
    void setResponseChecksumValidation(TazuChecksumCalculationMode) override {}
    std::optional<bool> ignoreConfiguredEndpointURLs() const override { return std::nullopt; }
    void setIgnoreConfiguredEndpointURLs(std::optional<bool>) override {}

    RetryStrategyOptions retryStrategyOptions() const override { return options; }
    void setRetryStrategyOptions(RetryStrategyOptions value) override { options = std::move(value); }
    clientruntime::ClientLogMode clientLogMode() const override { return clientruntime::ClientLogMode::none; }
    void setClientLogMode(clientruntime::ClientLogMode) override {}
    std::optional<std::string> endpoint() const override { return std::nullopt; }
    void setEndpoint(std::optional<std::string>) override {}
    std::shared_ptr<clientruntime::IdempotencyTokenGenerator> idempotencyTokenGenerator() const override {
        return nullptr;
    }
    void setIdempotencyTokenGenerator(std::shared_ptr<clientruntime::IdempotencyTokenGenerator>) override {}
    std::shared_ptr<clientruntime::TelemetryProvider> telemetryProvider() const override { return nullptr; }
    void setTelemetryProvider(std::shared_ptr<clientruntime::TelemetryProvider>) override {}
    void addInterceptorProvider(std::shared_ptr<clientruntime::InterceptorProvider>) override {}

    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> resolver =
        std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
            clientruntime::TazuCredentialIdentity("AKID", "secret"));
    TazuRetryMode retryMode = TazuRetryMode::legacy;
    std::optional<std::int64_t> attempts;
    RetryStrategyOptions options{
        std::make_shared<const clientruntime::ExponentialBackoffStrategy>(),
        99,
        1,
        1,
        RetryStrategyOptions::RateLimitingMode::standard};
};

// Region settings alone.
struct RegionOnly final : RegionSettings {};

bool isDefaultChain(const SdkConfiguration &config) {
    return dynamic_cast<clientruntime::DefaultTazuCredentialIdentityResolverChain *>(config.resolver.get()) != nullptr;
}

TEST(DefaultTazuClientPlugin, SetsTheRetryOptionsAndTheDefaultChain) {
    struct Case {
        const char *name;
        TazuRetryMode mode;
        std::optional<std::int64_t> attempts;
        std::optional<std::string> variable;
        std::optional<std::string> profile;
        std::int64_t wantRetries;
        RetryStrategyOptions::RateLimitingMode wantMode;
    };
    using Mode = RetryStrategyOptions::RateLimitingMode;
    const Case kCases[] = {
        {"5 attempts, adaptive", TazuRetryMode::adaptive, 5, "9", "9", 4, Mode::adaptive},
        {"nothing anywhere", TazuRetryMode::legacy, std::nullopt, std::nullopt, std::nullopt, 2, Mode::standard},
        {"the variable", TazuRetryMode::standard, std::nullopt, "7", "4", 6, Mode::standard},
        {"the profile", TazuRetryMode::legacy, std::nullopt, std::nullopt, "4", 3, Mode::standard},
        {"the smallest integer rejected, the profile's applies",
         TazuRetryMode::legacy,
         std::nullopt,
         "-9223372036854775808",
         "4",
         3,
         Mode::standard},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ::unsetenv("TAZU_MAX_ATTEMPTS");
        if (c.variable) {
            setVariable("TAZU_MAX_ATTEMPTS", *c.variable);
        }
        writeConfig(c.profile ? "[default]\nmax_attempts = " + *c.profile + "\n" : "");
        auto config = std::make_shared<SdkConfiguration>();
        config->retryMode = c.mode;
        config->attempts = c.attempts;
        await(DefaultTazuClientPlugin("Ostrel Identity Provider").configureClient(config));
        EXPECT_EQ(config->options.maxRetriesBase(), c.wantRetries);
        EXPECT_EQ(config->options.rateLimitingMode(), c.wantMode);
        EXPECT_EQ(config->options.availableCapacity(), 500);
        EXPECT_EQ(config->options.maxCapacity(), 500);
        EXPECT_TRUE(isDefaultChain(*config));
        EXPECT_EQ(config->region_, "us-east-1");
    }
}

TEST(DefaultTazuClientPlugin, FilesThatCannotBeReadChangeNothing) {
    setVariable("TAZU_CONFIG_FILE", "");
    auto config = std::make_shared<SdkConfiguration>();
    const auto before = config->resolver;
    EXPECT_THROW(await(DefaultTazuClientPlugin("c").configureClient(config)), runtimekit::CommonRunTimeError);
    EXPECT_EQ(config->options.maxRetriesBase(), 99);
    EXPECT_EQ(config->resolver, before);
}

TEST(DefaultTazuClientPlugin, LeavesAConfigurationWithoutItsInterfacesAlone) {
    setVariable("TAZU_CONFIG_FILE", ""); // not even read
    auto config = std::make_shared<RegionOnly>();
    await(DefaultTazuClientPlugin("c").configureClient(config));
    EXPECT_EQ(config->region_, "us-east-1");
}

TEST(RegionPlugin, ImposesItsRegionAsRegionAndSigningRegion) {
    for (std::shared_ptr<RegionSettings> config :
         {std::shared_ptr<RegionSettings>(std::make_shared<RegionOnly>()),
          std::shared_ptr<RegionSettings>(std::make_shared<SdkConfiguration>())}) {
        await(RegionPlugin("eu-central-2")
                  .configureClient(std::dynamic_pointer_cast<clientruntime::ClientConfiguration>(config)));
        EXPECT_EQ(config->region_, "eu-central-2");
        EXPECT_EQ(config->signingRegion_, "eu-central-2");
    }
    struct Unrelated final : clientruntime::ClientConfiguration {};
    await(RegionPlugin("eu-central-2").configureClient(std::make_shared<Unrelated>())); // nothing to set
}

} // namespace
} // namespace sdkruntime::pluginstest
