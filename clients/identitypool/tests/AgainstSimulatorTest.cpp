// The client against the simulator's identity pool over loopback TLS, on each of the two engines, trusting only the
// simulator's CA: the unsigned identity and credential calls, a signed listing the simulator's signature check
// accepts, a wrong secret refused, a 503 retried, and the configured endpoint of a profile taken or skipped.

#include "clients/identitypool/OstrelIdentityClient.h"

#include "support/Clients.h"
#include "support/Probes.h"
#include "support/clean_environment.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/URLSessionHTTPClient.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace clients::identitypool::simulatortest {
namespace {

using namespace clients::identitypool::testing;
using Home = runtimekit::testsupport::CleanEnvironment;
using platform::async::syncWait;
using platform::foundation::Value;
using testsupport::Simulator;

// The signer the simulator expects unless told otherwise.
const char *const kAccessKey = "AKIDQVSIMPOOL0000001";
const char *const kSecret = "qv-sim-pool-secret-access-key-0000000001";
const char *const kLogin = "login-token-5e1d-not-for-logs";

Simulator &sim() {
    return Simulator::shared();
}

// The URL-session engine finds its anchors in the main bundle: the simulator's CA as "simca.der", made once.
const std::string &bundleWithTheSimulatorsCA() {
    static testsupport::TempFolder folder;
    static const std::string name = [] {
        const std::string command = "openssl x509 -in '" + sim().caFile().string() + "' -outform der -out '" +
                                    (folder.path() / "simca.der").string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        platform::foundation::Bundle::setMain(
            std::make_shared<platform::foundation::Bundle>(platform::foundation::Bundle::Info{}, folder.path()));
        return std::string("simca");
    }();
    return name;
}

enum class Engine { crt, urlSession };

std::string nameOf(const ::testing::TestParamInfo<Engine> &info) {
    return info.param == Engine::crt ? "CRT" : "URLSession";
}

class AgainstSimulator : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        Home::clean();
        sim().reset();
        const Value &pool = *sim().ready().find("identityPool");
        endpoint = *pool.find("endpoint")->ifString();
        region = *pool.find("region")->ifString();
        poolId = *pool.find("identityPoolId")->ifString();
        logs = std::make_shared<LogRecordingTelemetry>();
    }

    [[nodiscard]] OstrelIdentityClientConfiguration::Settings settings(std::string secret = kSecret) const {
        OstrelIdentityClientConfiguration::Settings s{
            .tazuCredentialIdentityResolver = std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
                clientruntime::TazuCredentialIdentity(kAccessKey, std::move(secret))),
            .region = region,
            .signingRegion = region,
            .telemetryProvider = logs,
            .retryStrategyOptions = retriesWithoutWaiting(),
            .clientLogMode = clientruntime::ClientLogMode::requestAndResponseWithBody,
            .endpoint = endpoint,
        };
        if (GetParam() == Engine::crt) {
            s.trustedCAFile = sim().caFile();
        } else {
            auto http = clientruntime::ClientConfigDefaultsProvider::httpClientConfiguration();
            http->setTlsConfiguration(
                std::make_shared<clientruntime::URLSessionTLSOptions>(bundleWithTheSimulatorsCA()));
            s.httpClientConfiguration = http;
            s.httpClientEngine = std::make_shared<clientruntime::URLSessionHTTPClient>(http);
        }
        return s;
    }

    [[nodiscard]] static Value::Array requests() {
        return *sim().control("GET", "identitypool/requests", Value()).find("requests")->ifArray();
    }

    // No secret of the simulator's answers nor the login in anything the client logged.
    void expectNoSecretLogged() const {
        const Value issued = sim().control("GET", "identitypool", Value());
        std::vector<std::string> secrets = {kLogin, kSecret};
        for (const Value &entry : *issued.find("issued")->ifArray()) {
            for (const char *key : {"secretKey", "sessionToken", "token"}) {
                if (const Value *v = entry.find(key); v != nullptr && v->ifString() != nullptr) {
                    secrets.push_back(*v->ifString());
                }
            }
        }
        const std::vector<std::string> lines = logs->lines();
        ASSERT_FALSE(lines.empty()) << "nothing logged";
        for (const std::string &line : lines) {
            for (const std::string &secret : secrets) {
                EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
            }
        }
    }

    std::string endpoint;
    std::string region;
    std::string poolId;
    std::shared_ptr<LogRecordingTelemetry> logs;
};

TEST_P(AgainstSimulator, AnIdentityAndItsCredentialsUnsigned) {
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const std::map<std::string, std::string> logins{{"idp.example.test", kLogin}};
    const GetIdOutput id = syncWait(client.getId(GetIdInput{.identityPoolId = poolId, .logins = logins}));
    ASSERT_TRUE(id.identityId);
    const GetCredentialsForIdentityOutput credentials = syncWait(client.getCredentialsForIdentity(
        GetCredentialsForIdentityInput{.identityId = id.identityId, .logins = logins}));
    EXPECT_EQ(credentials.identityId, id.identityId);
    ASSERT_TRUE(credentials.credentials && credentials.credentials->secretKey && credentials.credentials->expiration);
    EXPECT_GT(credentials.credentials->expiration->time_since_epoch().count(), 1.7e9);
    const Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const Value &request : sent) {
        EXPECT_FALSE(*request.find("signed")->ifBool());
        EXPECT_EQ(Simulator::header(request, "Authorization"), "");
    }
    expectNoSecretLogged();
}

TEST_P(AgainstSimulator, ASignedListingIsAcceptedAndAWrongSecretRefused) {
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const ListIdentityPoolsOutput pools = syncWait(client.listIdentityPools(ListIdentityPoolsInput{.maxResults = 10}));
    ASSERT_TRUE(pools.identityPools);
    ASSERT_EQ(pools.identityPools->size(), 1u);
    EXPECT_EQ((*pools.identityPools)[0].identityPoolId, poolId);
    Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(*sent[0].find("signed")->ifBool());
    EXPECT_TRUE(*sent[0].find("signatureHeld")->ifBool());

    const OstrelIdentityClient wrong(OstrelIdentityClientConfiguration::make(settings("not-the-secret")));
    try {
        (void)syncWait(wrong.listIdentityPools(ListIdentityPoolsInput{.maxResults = 10}));
        FAIL() << "a wrong secret was accepted";
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &error) {
        EXPECT_EQ(error.typeName(), "InvalidSignatureException");
    }
    sent = requests();
    ASSERT_EQ(sent.size(), 2u) << "a 403 is not retried";
    EXPECT_FALSE(*sent[1].find("signatureHeld")->ifBool());
    expectNoSecretLogged();
}

TEST_P(AgainstSimulator, A503IsRetriedUnderOneInvocationId) {
    (void)sim().control(
        "POST",
        "identitypool/script",
        platform::foundation::readJson(R"({"answers": [{"status": 503, "json": {"__type": "ServiceUnavailable"}}]})"));
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const GetIdOutput id = syncWait(client.getId(GetIdInput{.identityPoolId = poolId}));
    EXPECT_TRUE(id.identityId);
    const Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(*sent[0].find("status")->ifInteger(), 503);
    EXPECT_EQ(*sent[1].find("status")->ifInteger(), 200);
    const std::string invocation = Simulator::header(sent[0], "kexo-sdk-invocation-id");
    EXPECT_FALSE(invocation.empty());
    EXPECT_EQ(Simulator::header(sent[1], "kexo-sdk-invocation-id"), invocation);
    EXPECT_EQ(Simulator::header(sent[0], "kexo-sdk-request"), "attempt=1; max=2");
}

TEST_P(AgainstSimulator, TheProfilesServiceEndpointIsUsedUnlessIgnored) {
    Home::writeHomeFile(
        ".tazu/config",
        "[default]\nservices = sim\n\n[services sim]\nostrel_identity =\n  endpoint_url = " + endpoint + "\n");
    OstrelIdentityClientConfiguration::Settings configured = settings();
    configured.endpoint.reset();
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(configured));
    EXPECT_TRUE(syncWait(client.getId(GetIdInput{.identityPoolId = poolId})).identityId);
    EXPECT_EQ(requests().size(), 1u);

    // Skipped: the rule set's host, which the in-process engine records without any network.
    auto engine = std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{{200, R"({"IdentityId": "x"})", {}}});
    OstrelIdentityClientConfiguration::Settings ignoring = settingsOver(engine);
    ignoring.ignoreConfiguredEndpointURLs = true;
    ignoring.region = region;
    const OstrelIdentityClient skipping(OstrelIdentityClientConfiguration::make(ignoring));
    (void)syncWait(skipping.getId(GetIdInput{.identityPoolId = poolId}));
    ASSERT_EQ(engine->sent().size(), 1u);
    EXPECT_EQ(engine->sent()[0].request->destination().host(), "ostrel-identity." + region + ".tazucloud.com");
    EXPECT_EQ(requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, AgainstSimulator, ::testing::Values(Engine::crt, Engine::urlSession), nameOf);

} // namespace
} // namespace clients::identitypool::simulatortest
