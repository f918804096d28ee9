// The record operations end to end against the simulator's sync service over loopback TLS, once over each engine
// (the common-runtime one trusting the simulator's CA file, the URL-session one trusting it as its anchor): a record
// written and read back from sync count 0 under labels holding ":" and "/" and a token holding "+" and "=", every
// request's signature checked by the simulator for "ostrel-sync" over the path as sent; a wrong secret refused; a
// stale patch refused; and a 503 retried under one invocation id.
#include "clients/sync/Errors.h"
#include "clients/sync/OstrelSyncClient.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include "support/Clients.h"
#include "support/clean_environment.h"

#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/URLSessionHTTPClient.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clients::sync::simulatortest {
namespace {

using namespace clients::sync::testing;
using Home = runtimekit::testsupport::CleanEnvironment;
using testsupport::Simulator;
using Value = platform::foundation::Value;
namespace types = OstrelSyncClientTypes;

Simulator &sim() {
    return Simulator::shared();
}

// The main bundle of this executable holds the simulator's CA as "simca.der", the URL-session engine's anchor.
void putTheAnchorInTheBundle() {
    static testsupport::TempFolder folder;
    static const bool done = [] {
        const std::string command = "openssl x509 -in '" + sim().caFile().string() + "' -outform der -out '" +
                                    (folder.path() / "simca.der").string() + "'";
        if (std::system(command.c_str()) != 0) {
            return false;
        }
        platform::foundation::Bundle::setMain(
            std::make_shared<platform::foundation::Bundle>(platform::foundation::Bundle::Info{}, folder.path()));
        return true;
    }();
    ASSERT_TRUE(done);
}

struct Engine {
    const char *name;
    std::function<void(OstrelSyncClientConfiguration::Settings &)> apply;
};

const Engine kEngines[] = {
    {"common-runtime engine", [](OstrelSyncClientConfiguration::Settings &s) { s.trustedCAFile = sim().caFile(); }},
    {"URL-session engine",
     [](OstrelSyncClientConfiguration::Settings &s) {
         putTheAnchorInTheBundle();
         auto http = std::make_shared<clientruntime::HttpClientConfiguration>();
         http->setTlsConfiguration(std::make_shared<clientruntime::URLSessionTLSOptions>("simca"));
         s.httpClientConfiguration = http;
         s.httpClientEngine = std::make_shared<clientruntime::URLSessionHTTPClient>(http);
     }},
};

class SyncAgainstSimulator : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        (void)sim().control("POST", "reset", Value());
        // The simulator expects the tests' static credentials.
        Value signer = Value::emptyObject();
        signer.set("accessKeyId", Value(std::string(kAccessKey)));
        signer.set("secretAccessKey", Value(std::string(kSecret)));
        (void)sim().control("POST", "sync/signing", signer);
        client = makeClient(staticCredentials());
    }

    [[nodiscard]] std::shared_ptr<OstrelSyncClient>
    makeClient(std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> credentials) const {
        const Value &ready = *sim().ready().find("sync");
        OstrelSyncClientConfiguration::Settings settings{
            .tazuCredentialIdentityResolver = std::move(credentials),
            .region = *ready.find("region")->ifString(),
            .signingRegion = *ready.find("region")->ifString(),
            .retryStrategyOptions = retriesWithoutWaiting(),
            .endpoint = *ready.find("endpoint")->ifString(),
        };
        GetParam().apply(settings);
        return std::make_shared<OstrelSyncClient>(OstrelSyncClientConfiguration::make(std::move(settings)));
    }

    [[nodiscard]] ListRecordsOutput list(std::int64_t lastSyncCount) const {
        return platform::async::syncWait(client->listRecords(ListRecordsInput{
            .datasetName = kDataset,
            .identityId = kIdentity,
            .identityPoolId = kPool,
            .lastSyncCount = lastSyncCount,
            .syncSessionToken = "a+b=c"}));
    }

    [[nodiscard]] UpdateRecordsOutput write(std::string token, std::int64_t syncCount, std::string value) const {
        return platform::async::syncWait(client->updateRecords(UpdateRecordsInput{
            .clientContext = "eyJjbGllbnQiOiJxIn0=",
            .datasetName = kDataset,
            .deviceId = "dev-1",
            .identityId = kIdentity,
            .identityPoolId = kPool,
            .recordPatches = std::vector<types::RecordPatch>{types::RecordPatch{
                .key = "theme", .op = types::Operation::replace, .syncCount = syncCount, .value = value}},
            .syncSessionToken = std::move(token)}));
    }

    static Value::Array requests() {
        Value answer = sim().control("GET", "sync/requests", Value());
        return *answer.find("requests")->ifArray();
    }

    static constexpr const char *kAccessKey = "AKIDEXAMPLE";
    static constexpr const char *kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    static constexpr const char *kPool = "us-west-2:pool";
    static constexpr const char *kIdentity = "us-west-2:id/1";
    static constexpr const char *kDataset = "a/b:c";
    Home home;
    std::shared_ptr<OstrelSyncClient> client;
};

TEST_P(SyncAgainstSimulator, ARecordWrittenIsReadBackFromSyncCountZero) {
    const ListRecordsOutput first = list(0);
    EXPECT_FALSE(first.datasetExists);
    ASSERT_TRUE(first.syncSessionToken);
    const UpdateRecordsOutput written = write(*first.syncSessionToken, 0, "dark");
    ASSERT_TRUE(written.records);
    ASSERT_EQ(written.records->size(), 1U);
    EXPECT_EQ(written.records->front().syncCount, 1);
    const ListRecordsOutput back = list(0);
    EXPECT_TRUE(back.datasetExists);
    EXPECT_EQ(back.datasetSyncCount, 1);
    EXPECT_EQ(back.count, 1);
    ASSERT_TRUE(back.records);
    ASSERT_EQ(back.records->size(), 1U);
    EXPECT_EQ(back.records->front().key, "theme");
    EXPECT_EQ(back.records->front().value, "dark");
    EXPECT_EQ(back.records->front().lastModifiedBy, "dev-1");
    // The labels travel encoded, each in one segment; the token's "+" and "=" too.
    const Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(
        *sent[0].find("target")->ifString(),
        "/identitypools/us-west-2%3Apool/identities/us-west-2%3Aid%2F1/datasets/a%2Fb%3Ac/records"
        "?syncSessionToken=a%2Bb%3Dc&lastSyncCount=0");
    EXPECT_EQ(Simulator::header(sent[1], "x-kexo-Client-Context"), "eyJjbGllbnQiOiJxIn0=");
    EXPECT_NE(Simulator::header(sent[1], "Authorization").find("/us-west-2/ostrel-sync/"), std::string::npos);
    for (const Value &request : sent) {
        EXPECT_TRUE(*request.find("signatureHeld")->ifBool()) << *request.find("target")->ifString();
    }
}

TEST_P(SyncAgainstSimulator, AWrongSecretIsRefused) {
    client = makeClient(std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
        clientruntime::TazuCredentialIdentity(kAccessKey, "not-the-secret")));
    try {
        (void)list(0);
        FAIL() << "no error";
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &error) {
        EXPECT_EQ(error.typeName(), "InvalidSignature");
    }
    const Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(*sent[0].find("status")->ifInteger(), 403);
    EXPECT_FALSE(*sent[0].find("signatureHeld")->ifBool());
}

TEST_P(SyncAgainstSimulator, AStalePatchIsAResourceConflict) {
    const ListRecordsOutput first = list(0);
    (void)write(*first.syncSessionToken, 0, "dark");
    const ListRecordsOutput second = list(0);
    try {
        (void)write(*second.syncSessionToken, 0, "light");
        FAIL() << "no error";
    } catch (const ResourceConflictException &error) {
        EXPECT_TRUE(error.requestID());
        EXPECT_NE(error.properties.message, std::nullopt);
    }
    EXPECT_EQ(list(0).records->front().value, "dark");
}

TEST_P(SyncAgainstSimulator, A503IsRetriedUnderOneInvocationId) {
    Value body = Value::emptyObject();
    body.set(
        "answers",
        platform::foundation::readJson(R"([{"status": 503, "body": "{\"code\": \"ServiceUnavailable\"}",)"
                                       R"( "headers": {"X-Kexon-Errortype": "ServiceUnavailable"}}])"));
    (void)sim().control("POST", "sync/script", body);
    const ListRecordsOutput out = list(0);
    EXPECT_TRUE(out.syncSessionToken);
    const Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(*sent[0].find("status")->ifInteger(), 503);
    EXPECT_EQ(*sent[1].find("status")->ifInteger(), 200);
    const std::string id = Simulator::header(sent[0], "kexo-sdk-invocation-id");
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(Simulator::header(sent[1], "kexo-sdk-invocation-id"), id);
    EXPECT_EQ(Simulator::header(sent[0], "kexo-sdk-request").rfind("attempt=1", 0), 0U);
    EXPECT_NE(Simulator::header(sent[1], "kexo-sdk-request").find("attempt=2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, SyncAgainstSimulator, ::testing::ValuesIn(kEngines), [](const auto &info) {
    return std::string(info.index == 0 ? "CommonRuntime" : "URLSession");
});

} // namespace
} // namespace clients::sync::simulatortest
