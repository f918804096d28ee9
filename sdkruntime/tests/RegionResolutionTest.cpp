// Region resolution against the loopback metadata service: the default resolver's order and its debug lines, a
// variable, then a profile, then the metadata service; a provider that fails; the static resolver; and the SDK's
// metadata client with its retries.
#include "support/MetadataService.h"
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/DefaultRegionResolver.h"
#include "sdkruntime/EnvironmentRegionProvider.h"
#include "sdkruntime/FileBasedConfiguration.h"
#include "sdkruntime/QARVClient.h"
#include "sdkruntime/QARVRegionProvider.h"
#include "sdkruntime/StaticRegionResolver.h"
#include "sdkruntime/TazuClientConfigDefaultsProvider.h"
#include "sdkruntime/Utils.h"

#include "clientruntime/ClientError.h"

#include "runtimekit/CommonRunTimeError.h"

#include <tazu/auth/auth.h>
#include <tazu/http/http.h>

#include <gtest/gtest.h>

namespace sdkruntime::regionresolutiontest {
namespace {

using testsupport::await;
using testsupport::setVariable;
using testsupport::writeConfig;

constexpr const char *kRegionPath = "/latest/meta-data/placement/region";
constexpr const char *kMetadataHost = "169.254.169.254:80";

class RegionResolution : public testsupport::MetadataServiceTest {
protected:
    static platform::async::Task<std::shared_ptr<const FileBasedConfigurationSectionProviding>>
    loadFiles(std::optional<std::string> config, std::optional<std::string> credentials) {
        co_return FileBasedConfiguration::make(config, credentials);
    }
    static std::optional<std::string> resolveDefault() {
        DefaultRegionResolver resolver(loadFiles);
        return await(resolver.getRegion());
    }
};

TEST_F(RegionResolution, AVariableWinsAndNothingElseIsAsked) {
    writeConfig("[default]\nregion = from-profile\n");
    for (const char *value : {"eu-west-3", ""}) {
        SCOPED_TRACE(value);
        setVariable("TAZU_REGION", value);
        EXPECT_EQ(resolveDefault(), value) << "an empty value is a region";
    }
    EXPECT_TRUE(metadataPaths().empty());
    EXPECT_TRUE(authtest::service().requests("qarv-token").empty());
    EXPECT_EQ(
        debugLines("DefaultRegionProvider"),
        (std::vector<std::string>{
            "Attempting to resolve region with: EnvironmentRegionProvider",
            "Resolved region with: EnvironmentRegionProvider",
            "Attempting to resolve region with: EnvironmentRegionProvider",
            "Resolved region with: EnvironmentRegionProvider"}));
}

TEST_F(RegionResolution, TheProfileThenTheMetadataService) {
    writeConfig("[default]\nregion = ap-south-2\n[profile other]\noutput = json\n");
    EXPECT_EQ(resolveDefault(), "ap-south-2");
    EXPECT_TRUE(metadataPaths().empty());

    // A profile without the key, then one the files lack: the metadata service answers.
    scriptMetadata(R"([{"body":"us-gov-west-1"},{"body":"us-gov-east-1"}])");
    setVariable("TAZU_PROFILE", "other");
    EXPECT_EQ(resolveDefault(), "us-gov-west-1");
    handler->clear();
    setVariable("TAZU_PROFILE", "missing");
    EXPECT_EQ(resolveDefault(), "us-gov-east-1");
    EXPECT_EQ(metadataPaths(), (std::vector<std::string>{kRegionPath, kRegionPath}));
    for (const std::string &host : askedHosts()) {
        EXPECT_EQ(host, kMetadataHost) << "every connection goes to the metadata address, redirected to loopback";
    }
    EXPECT_EQ(
        debugLines("ProfileRegionResolver"),
        (std::vector<std::string>{"Failed to resolve region from configuration file. No profile with name: missing"}));
    EXPECT_EQ(
        debugLines("DefaultRegionProvider"),
        (std::vector<std::string>{
            "Attempting to resolve region with: EnvironmentRegionProvider",
            "Attempting to resolve region with: ProfileRegionProvider",
            "Attempting to resolve region with: QARVRegionProvider",
            "Resolved region with: QARVRegionProvider"}));
}

TEST_F(RegionResolution, AFailingServiceGivesNoRegion) {
    authtest::service().mode(R"({"v1_only":true})"); // no session token, so every request fails
    EXPECT_EQ(resolveDefault(), std::nullopt);
    const std::vector<std::string> lines = debugLines("DefaultRegionProvider");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Attempting to resolve region with: QARVRegionProvider");
    EXPECT_TRUE(lines[3].starts_with("Failed to resolve region with: QARVRegionProvider\nError: ")) << lines[3];
    EXPECT_EQ(lines[4], "Unable to resolve region");
    EXPECT_TRUE(metadataPaths().empty()) << "asked without a token";
}

TEST_F(RegionResolution, AProviderThatFailsIsLoggedAndTheNextAsked) {
    struct Failing final : RegionProvider {
        platform::async::Task<std::optional<std::string>> getRegion() override {
            throw clientruntime::ClientError::dataNotFound("no region here");
            co_return std::nullopt;
        }
    };
    struct FixedEnvironment final : Environment {
        std::optional<std::string> environmentVariable(std::string_view key) const override {
            return key == "TAZU_REGION" ? std::optional<std::string>("from-given-environment") : std::nullopt;
        }
    };
    DefaultRegionResolver resolver(std::vector<std::shared_ptr<RegionProvider>>{
        std::make_shared<Failing>(),
        std::make_shared<EnvironmentRegionProvider>(std::make_shared<FixedEnvironment>())});
    EXPECT_EQ(await(resolver.getRegion()), "from-given-environment");
    EXPECT_EQ(
        debugLines("DefaultRegionProvider"),
        (std::vector<std::string>{
            "Attempting to resolve region with: Failing",
            "Failed to resolve region with: Failing\nError: no region here",
            "Attempting to resolve region with: EnvironmentRegionProvider",
            "Resolved region with: EnvironmentRegionProvider"}));

    handler->clear();
    DefaultRegionResolver none(std::vector<std::shared_ptr<RegionProvider>>{});
    EXPECT_EQ(await(none.getRegion()), std::nullopt);
    EXPECT_EQ(debugLines("DefaultRegionProvider"), (std::vector<std::string>{"Unable to resolve region"}));

    StaticRegionResolver fixed("il-central-1");
    EXPECT_EQ(await(fixed.getRegion()), "il-central-1");
    EXPECT_TRUE(fixed.providers().empty());
}

TEST_F(RegionResolution, TheDefaultsProviderResolvesOnlyWhatWasNotGiven) {
    writeConfig("[default]\nregion = sa-east-1\n");
    EXPECT_EQ(await(TazuClientConfigDefaultsProvider::region("given-region")), "given-region");
    EXPECT_TRUE(debugLines("DefaultRegionProvider").empty()) << "a given region asks no provider";
    EXPECT_EQ(await(TazuClientConfigDefaultsProvider::region(std::nullopt)), "sa-east-1");
    setVariable("TAZU_REGION", "me-central-1");
    EXPECT_EQ(await(TazuClientConfigDefaultsProvider::region(std::nullopt)), "me-central-1");
    ::unsetenv("TAZU_REGION");
    std::filesystem::remove_all(testsupport::Home::home() / ".tazu");
    scriptMetadata(R"([{"body":"mx-central-1"}])");
    EXPECT_EQ(await(TazuClientConfigDefaultsProvider::region(std::nullopt)), "mx-central-1");
    EXPECT_EQ(metadataPaths(), (std::vector<std::string>{kRegionPath}));
}

TEST_F(RegionResolution, TheMetadataClientRetriesThreeTimes) {
    QARVClient client(QARVConfig{3});
    EXPECT_EQ(askedHosts(), (std::vector<std::string>{kMetadataHost}));
    // Two connections dropped without an answer, then the answer.
    scriptMetadata(R"([{"close":true},{"close":true}])");
    EXPECT_EQ(await(client.get(kRegionPath)), std::string("value-of ") + kRegionPath);
    EXPECT_EQ(metadataPaths(), (std::vector<std::string>{kRegionPath, kRegionPath, kRegionPath}));

    struct Case {
        const char *name;
        const char *answers;
        std::size_t attempts;
        int code;
    };
    const Case kCases[] = {
        {"one attempt and three retries, all dropped",
         R"([{"close":true},{"close":true},{"close":true},{"close":true},{"body":"too late"}])",
         4,
         TAZU_ERROR_HTTP_CONNECTION_CLOSED},
        {"an error page is the service's answer, not retried",
         R"([{"status":500,"body":"busy"}])",
         1,
         TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        authtest::service().reset();
        scriptMetadata(c.answers);
        try {
            (void)await(client.get(kRegionPath));
            ADD_FAILURE() << "no error";
        } catch (const runtimekit::CommonRunTimeError &error) {
            EXPECT_EQ(error.crtError().code, c.code);
        }
        EXPECT_EQ(metadataPaths().size(), c.attempts);
    }
}

TEST(Utils, MinutesInSeconds) {
    EXPECT_EQ(minutes(1.5), 90.0);
    Utils::setupCRT();
    Utils::setupCRT();
}

} // namespace
} // namespace sdkruntime::regionresolutiontest
