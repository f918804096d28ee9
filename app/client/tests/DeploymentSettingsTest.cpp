/*
 * Checks how deployment settings are read from a JSON file under a temporary home and how they
 * reach the rest of the program. Values in the file replace the built-in ones, and what is wrong
 * with the file is collected in a list of problems instead of being thrown. Loaded settings take
 * effect in two ways: apply() hands the hosts to the session constants, and setCurrent() makes
 * them the ones the container's services work with. The early tests cover loading and file
 * permissions; the last two run container-made services against the simulator.
 */
#include "app/client/DeploymentSettings.h"

#include "services/IKalvorPortalApiGateway.h"
#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/IQuorvelUserpoolService.h"
#include "services/SessionConstants.h"

#include "support/DelegateFixture.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/net/UrlSession.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace app::deploymentsettingstest {

using app::DeploymentSettings;

class DeploymentSettingsTest : public ::testing::Test {
protected:
    // Settings, session constants and metrics are shared by the whole process, so what one test
    // installs would otherwise carry over into the next.
    void TearDown() override {
        DeploymentSettings::setCurrent(nullptr);
        services::SessionConstants::configure({});
        services::Metrics::resetForTesting();
    }

    // The stream is a temporary, closed and flushed at the end of its statement, before the mode
    // is set. The chmod is needed because opening a stream applies the umask to a new file and
    // leaves an existing file's mode alone.
    void write(const std::string &json, mode_t mode = 0600) const {
        std::filesystem::create_directories(DeploymentSettings::file().parent_path());
        std::ofstream(DeploymentSettings::file()) << json;
        ::chmod(DeploymentSettings::file().c_str(), mode);
    }

    ::testsupport::TempHome home;
};

TEST_F(DeploymentSettingsTest, WithoutAFileTheProductionValuesHold) {
    auto settings = DeploymentSettings::load();
    EXPECT_EQ(DeploymentSettings::file(), home.home() / "defaults" / "com.quorvel.client.deployment.json");
    EXPECT_FALSE(settings.caFile);
    EXPECT_FALSE(settings.identityProviderEndpoint);
    EXPECT_EQ(settings.hosts.commercialDomain, services::SessionConstants::Hosts{}.commercialDomain);
    EXPECT_EQ(settings.updateHost, "downloads.quorvel.example");
    EXPECT_TRUE(settings.updatePublicKey.empty());
    EXPECT_TRUE(settings.problems.empty());
    // With no CA file set, session() gives the shared session instead of one made for the
    // deployment.
    EXPECT_EQ(settings.session(), platform::net::UrlSession::shared());
}

TEST_F(DeploymentSettingsTest, TheFilesValuesReplaceTheProductionOnesAndPointTheHostChecksAtThem) {
    ::testsupport::TempFolder folder;
    // The file holds only the opening line of a certificate, yet load() reports no problem: at
    // this stage it has to exist, not to parse.
    std::ofstream(folder.path() / "ca.pem") << "-----BEGIN CERTIFICATE-----\n";
    write(R"({"CAFile": ")" + (folder.path() / "ca.pem").string() + R"(",
              "PortalHostLabel": "p", "SingleSignOnHostLabel": "s", "CommercialDomain": "example.test",
              "NonProdDomains": ["localhost"], "UpdateHost": "localhost:1", "BetaUpdateHost": "localhost:2",
              "UpdatePublicKey": "key", "LogUploadEndpoint": "https://localhost:3",
              "BetaLogUploadEndpoint": "https://localhost:4", "IdentityProviderEndpoint": "https://idp.localhost:5/",
              "Unknown": 1})");
    auto settings = DeploymentSettings::load();
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list. The key "Unknown" adds no problem either.
    EXPECT_TRUE(settings.problems.empty()) << settings.problems.front();
    EXPECT_EQ(settings.caFile, folder.path() / "ca.pem");
    EXPECT_EQ(settings.hosts.portalLabel, "p");
    // The JSON has no key for this label, which shows that values are replaced one by one: a key
    // left out keeps its default beside the replaced ones.
    EXPECT_EQ(settings.hosts.gammaPortalLabel, services::SessionConstants::Hosts{}.gammaPortalLabel);
    EXPECT_EQ(settings.hosts.singleSignOnLabel, "s");
    EXPECT_EQ(settings.hosts.commercialDomain, "example.test");
    EXPECT_EQ(settings.hosts.nonProdDomains, std::set<std::string>{"localhost"});
    EXPECT_EQ(settings.updateHost, "localhost:1");
    EXPECT_EQ(settings.betaUpdateHost, "localhost:2");
    EXPECT_EQ(settings.updatePublicKey, "key");
    EXPECT_EQ(settings.logUploadEndpoints.production, "https://localhost:3");
    EXPECT_EQ(settings.logUploadEndpoints.beta, "https://localhost:4");
    EXPECT_EQ(settings.identityProvider().endpoint, "https://idp.localhost:5/");
    EXPECT_EQ(settings.identityProvider().caFile, folder.path() / "ca.pem");
    settings.apply();
    EXPECT_EQ(services::SessionConstants::supportedNonProdDomains(), std::set<std::string>{"localhost"});
    // The expression is built from the applied hosts: "p" is the portal label and "example.test"
    // the commercial domain, with "r1" as the part between them.
    EXPECT_TRUE(services::SessionConstants::prodDomainRegularExp()->firstMatch("p.r1.example.test").has_value());
}

TEST_F(DeploymentSettingsTest, WhatIsWrongWithTheFileIsSaid) {
    struct Case {
        const char *name;
        std::string json;
        mode_t mode;
        std::string problem;
    };
    // Each row has a single defect, so exactly one problem is expected. The first row's JSON is
    // valid and only its mode is at fault. The texts are fragments, since the full message may
    // also hold details such as a path.
    const Case cases[] = {
        {"readable by others", R"({"UpdateHost": "h"})", 0644, "can be read by other users; it should have mode 0600"},
        {"no list", R"({"NonProdDomains": "localhost"})", 0600, "NonProdDomains is no list"},
        {"no text in the list",
         R"({"NonProdDomains": ["a", 1]})",
         0600,
         "NonProdDomains holds a value that is no text"},
        {"no CA file there",
         R"({"CAFile": "/nonexistent/ca.pem"})",
         0600,
         "the CA file /nonexistent/ca.pem is not a file"},
        {"no JSON object", "[1, 2", 0600, "is no JSON object; it was moved to"},
        {"a plain-http identity provider",
         R"({"IdentityProviderEndpoint": "http://127.0.0.1:8080/"})",
         0600,
         "IdentityProviderEndpoint http://127.0.0.1:8080/ is not an https URL: the user pool's tokens are not renewed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.json, c.mode);
        auto settings = DeploymentSettings::load();
        // An ASSERT, because front() on the next line needs a non-empty list.
        ASSERT_EQ(settings.problems.size(), 1u);
        EXPECT_NE(settings.problems.front().find(c.problem), std::string::npos) << settings.problems.front();
    }
}

TEST_F(DeploymentSettingsTest, AFileOtherUsersCouldHaveWrittenIsNotUsed) {
    // "used" means the value holds with no problem noted, "reported" that it holds but one problem
    // is noted, and "refused" that the default stays and one problem says so.
    enum class Want { used, reported, refused };
    struct Case {
        mode_t file;
        mode_t folder;
        Want want;
    };
    // Write access decides before read access. 0644 and 0640 only let others read, so the file
    // still counts; 0620 and 0602 let the group or others write, so it does not. 0666 allows both
    // and yields just the refusal. A folder writable by others refuses even a 0600 file, since the
    // file could be replaced there, and the sticky bit in 01777 does not change that.
    const Case cases[] = {
        {0600, 0700, Want::used},
        {0400, 0755, Want::used},
        {0644, 0700, Want::reported},
        {0640, 0755, Want::reported},
        {0620, 0700, Want::refused},
        {0602, 0700, Want::refused},
        {0666, 0755, Want::refused},
        {0600, 0770, Want::refused},
        {0600, 0777, Want::refused},
        {0600, 01777, Want::refused},
    };
    const auto folder = DeploymentSettings::file().parent_path();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "file " << c.file << " in a folder " << c.folder);
        // Keep this text the same in each case: an ordinary user cannot reopen the file left at
        // 0400 for writing, so the case after it relies on the content already there.
        write(R"({"UpdateHost": "deployed.example"})", c.file);
        ::chmod(folder.c_str(), c.folder);
        // The folder goes back to 0700 right after loading, before an ASSERT can leave the test,
        // so the next case and the clean-up of the temporary home find it accessible.
        auto settings = DeploymentSettings::load();
        ::chmod(folder.c_str(), 0700);
        switch (c.want) {
            case Want::used:
                EXPECT_EQ(settings.updateHost, "deployed.example");
                EXPECT_TRUE(settings.problems.empty()) << settings.problems.front();
                break;
            case Want::reported:
                EXPECT_EQ(settings.updateHost, "deployed.example");
                ASSERT_EQ(settings.problems.size(), 1u);
                EXPECT_NE(settings.problems.front().find("can be read by other users"), std::string::npos)
                    << settings.problems.front();
                break;
            case Want::refused:
                EXPECT_EQ(settings.updateHost, DeploymentSettings{}.updateHost) << "the production value holds";
                ASSERT_EQ(settings.problems.size(), 1u);
                EXPECT_NE(settings.problems.front().find("is not used"), std::string::npos)
                    << settings.problems.front();
                break;
        }
    }
}

// The portal's gateways that the container makes trust the deployment's CA file alone: the simulator's portal
// answers through them, while the system's roots do not know its certificate.
TEST_F(DeploymentSettingsTest, TheContainersPortalGatewaysTrustTheDeploymentsCaFile) {
    auto &simulator = ::testsupport::Simulator::shared();
    // Each call builds a new provider, so the gateway is made under the settings current at that
    // moment and nothing is reused from the earlier call.
    auto ping = [&] {
        app::AppDependencyProvider provider;
        provider.registerDependencies(app::testsupport::programAssemblies());
        // The gateway measures its calls.
        services::Metrics::resetForTesting();
        // The metric service belongs to this call's provider, hence the reset just before: the
        // second ping must not meet the first one's metrics.
        services::Metrics::bootstrap(provider.resolveService<services::IMetricService>());
        auto gateway = provider.resolveService<services::IKalvorPortalApiGatewayFactory>()->create(
            services::GatewaySettingsEntity(simulator.portalUrl(), {}, {}));
        return platform::async::syncWait(gateway->pingAsync({})).success;
    };
    write(R"({"CAFile": ")" + simulator.caFile().string() + R"("})");
    DeploymentSettings::setCurrent(std::make_shared<DeploymentSettings>(DeploymentSettings::load()));
    EXPECT_TRUE(ping());
    // The counter-check: default settings name no CA file, so the same ping to the same simulator
    // now fails. Without it, the first success would not show that the CA file made the
    // difference.
    DeploymentSettings::setCurrent(std::make_shared<DeploymentSettings>());
    EXPECT_FALSE(ping());
}

// The container's user-pool service renews at the deployment's identity provider, trusting its CA file: the
// simulator's user pool answers, although the environment names another endpoint for the service.
TEST_F(DeploymentSettingsTest, TheContainersUserpoolServiceRenewsAtTheDeploymentsIdentityProvider) {
    auto &simulator = ::testsupport::Simulator::shared();
    // Starts from a clean simulator, because the test ends by counting the requests its user pool
    // received.
    simulator.reset();
    const auto &identityProvider = *simulator.ready().find("identityProvider");
    write(
        R"({"CAFile": ")" + simulator.caFile().string() + R"(", "IdentityProviderEndpoint": ")" +
        *identityProvider.find("endpoint")->ifString() + R"("})");
    DeploymentSettings::setCurrent(std::make_shared<DeploymentSettings>(DeploymentSettings::load()));
    ::setenv("TAZU_ENDPOINT_URL", "http://127.0.0.1:9", 1);
    // The variable is set before the service is made and removed only after the refresh, so it
    // would be in force whether the endpoint were read at construction or at the call.
    app::AppDependencyProvider provider;
    provider.registerDependencies(app::testsupport::programAssemblies());
    auto userpool = provider.resolveService<services::IQuorvelUserpoolService>();
    // The simulator issues the refresh token itself, so that its user pool recognises the one sent
    // below.
    const auto tokens = simulator.control("POST", "userpool/issue", platform::foundation::Value::emptyObject());
    const auto output = platform::async::syncWait(userpool->refreshToken(
        services::UserPoolInfoEntity(
            "sim-user",
            *identityProvider.find("userPoolId")->ifString(),
            *identityProvider.find("clientId")->ifString(),
            *tokens.find("RefreshToken")->ifString()),
        *identityProvider.find("region")->ifString()));
    ::unsetenv("TAZU_ENDPOINT_URL");
    // Checked only after the variable is unset, so a failure here does not leave it behind for
    // later tests.
    ASSERT_TRUE(output && output->authenticationResult && output->authenticationResult->idToken);
    const auto requests = *simulator.control("GET", "userpool/requests", {}).find("requests")->ifArray();
    // One request with status 200 shows that the renewal reached the simulator and succeeded
    // without a retry. The ASSERT also guards the index below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(*requests[0].find("status")->ifInteger(), 200);
}

} // namespace app::deploymentsettingstest
