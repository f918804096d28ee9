// The record operations end to end against the simulator's sync service over loopback TLS, once over each engine
// (the common-runtime one trusting the simulator's CA file, the URL-session one trusting it as its anchor): a record
// written and read back from sync count 0 under labels holding ":" and "/" and a token holding "+" and "=", every
// request's signature checked by the simulator for "ostrel-sync" over the path as sent; a wrong secret refused; a
// stale patch refused; and a 503 retried under one invocation id. The dataset family over both engines, the usage,
// bulk-publish, event, configuration and device families over one.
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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clients::sync::simulatortest {
namespace {

using namespace clients::sync::testing;
using Home = runtimekit::testsupport::CleanEnvironment;
using testsupport::Simulator;
using Value = platform::foundation::Value;
namespace types = OstrelSyncClientTypes;

// One simulator serves the whole process, so its state passes from test to test until SetUp resets
// it.
Simulator &sim() {
    return Simulator::shared();
}

// The main bundle of this executable holds the simulator's CA as "simca.der", the URL-session engine's anchor.
void putTheAnchorInTheBundle() {
    // Both statics are made on the first call, so openssl runs at most once in the process, and a
    // failure is remembered too. The folder comes first because the lambda writes into it, and it
    // is static because the bundle points at its path long after this call returns.
    static testsupport::TempFolder folder;
    static const bool done = [] {
        const std::string command = "openssl x509 -in '" + sim().caFile().string() + "' -outform der -out '" +
                                    (folder.path() / "simca.der").string() + "'";
        if (std::system(command.c_str()) != 0) {
            return false;
        }
        // This replaces the main bundle for the rest of the process, not just for the current
        // test.
        platform::foundation::Bundle::setMain(
            std::make_shared<platform::foundation::Bundle>(platform::foundation::Bundle::Info{}, folder.path()));
        return true;
    }();
    // A failed assertion returns from this function only: the test is marked as failed, but the
    // caller goes on setting up its engine.
    ASSERT_TRUE(done);
}

// One way of sending requests. apply edits the settings makeClient has already filled in, so it
// adds the engine and its trust to the common region, endpoint and credentials.
struct Engine {
    const char *name;
    std::function<void(OstrelSyncClientConfiguration::Settings &)> apply;
};

// The order counts: the suites at the end name index 0 CommonRuntime and the other URLSession, and
// the pool tests take the first entry alone. The lambdas run inside makeClient, so sim() is not
// reached while this array is being built.
const Engine kEngines[] = {
    {"common-runtime engine", [](OstrelSyncClientConfiguration::Settings &s) { s.trustedCAFile = sim().caFile(); }},
    {"URL-session engine",
     [](OstrelSyncClientConfiguration::Settings &s) {
         // Done first, so that the name "simca" given below can be found in the main bundle
         // whenever it is looked up.
         putTheAnchorInTheBundle();
         auto http = std::make_shared<clientruntime::HttpClientConfiguration>();
         http->setTlsConfiguration(std::make_shared<clientruntime::URLSessionTLSOptions>("simca"));
         // The same object goes to the settings and to the engine, because the client's
         // constructor hands both to its HTTP client and they should not describe different TLS
         // set-ups.
         s.httpClientConfiguration = http;
         s.httpClientEngine = std::make_shared<clientruntime::URLSessionHTTPClient>(http);
     }},
};

// Each test gets a reset simulator, the key pair it must expect and a client over the parameter's
// engine. The helpers fix the pool, identity, dataset and record key, so a test varies only the
// token, sync count and value. What was really sent is then read back from the simulator's own log
// through requests().
class SyncAgainstSimulator : public ::testing::TestWithParam<Engine> {
protected:
    // The reset goes first, so that it cannot undo the signing keys set for this test.
    void SetUp() override {
        (void)sim().control("POST", "reset", Value());
        // The simulator expects the tests' static credentials.
        Value signer = Value::emptyObject();
        signer.set("accessKeyId", Value(std::string(kAccessKey)));
        signer.set("secretAccessKey", Value(std::string(kSecret)));
        (void)sim().control("POST", "sync/signing", signer);
        client = makeClient(staticCredentials());
    }

    // Separate from SetUp so that a test can swap in a client that differs only in its
    // credentials.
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
        // The engine's changes must be in before make(), which takes the settings over.
        GetParam().apply(settings);
        return std::make_shared<OstrelSyncClient>(OstrelSyncClientConfiguration::make(std::move(settings)));
    }

    // The token is a fixed text whose "+" and "=" need encoding in a query. syncWait blocks until
    // the call ends and rethrows its error, which the tests' catch blocks rely on.
    [[nodiscard]] ListRecordsOutput list(std::int64_t lastSyncCount) const {
        return platform::async::syncWait(client->listRecords(ListRecordsInput{
            .datasetName = kDataset,
            .identityId = kIdentity,
            .identityPoolId = kPool,
            .lastSyncCount = lastSyncCount,
            .syncSessionToken = "a+b=c"}));
    }

    // Sends one patch that sets "theme". syncCount is the count the writer believes the record
    // has: 0 for a new record, and 0 again once it stands at 1 is a conflict. The device "dev-1"
    // is what later reads report as lastModifiedBy.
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

    // Every request the simulator saw carried a signature that held.
    static void everyRequestSigned() {
        const Value::Array sent = requests();
        // Without this an empty log would pass, as the loop would check nothing.
        EXPECT_FALSE(sent.empty());
        for (const Value &request : sent) {
            EXPECT_TRUE(*request.find("signatureHeld")->ifBool()) << *request.find("target")->ifString();
        }
    }

    // Returns a copy, since the array belongs to the local answer. The tests index it in sending
    // order, the first request at 0.
    static Value::Array requests() {
        Value answer = sim().control("GET", "sync/requests", Value());
        return *answer.find("requests")->ifArray();
    }

    // This pair must match what staticCredentials() signs with, or the simulator would refuse
    // every call.
    static constexpr const char *kAccessKey = "AKIDEXAMPLE";
    static constexpr const char *kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    static constexpr const char *kPool = "us-west-2:pool";
    static constexpr const char *kIdentity = "us-west-2:id/1";
    // A "/" left as it is would split this label into two path segments, so the name shows whether
    // labels are encoded.
    static constexpr const char *kDataset = "a/b:c";
    // Declared before client, so it is in place before SetUp makes one and is destroyed only after
    // the client is gone.
    Home home;
    std::shared_ptr<OstrelSyncClient> client;
};

// Three calls: a list that yields the session token, a write from sync count 0, and a second list
// from 0. The write takes the count from 0 to 1, and the record and its dataset must both report
// 1.
TEST_P(SyncAgainstSimulator, ARecordWrittenIsReadBackFromSyncCountZero) {
    const ListRecordsOutput first = list(0);
    // Listing a dataset that does not exist yet is no error: it still gives the token that the
    // first write needs.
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
    // Traced by label: "us-west-2:pool" becomes us-west-2%3Apool, "us-west-2:id/1" becomes
    // us-west-2%3Aid%2F1 and "a/b:c" becomes a%2Fb%3Ac. In the query "a+b=c" becomes a%2Bb%3Dc; a
    // bare "+" could be read as a space.
    EXPECT_EQ(
        *sent[0].find("target")->ifString(),
        "/identitypools/us-west-2%3Apool/identities/us-west-2%3Aid%2F1/datasets/a%2Fb%3Ac/records"
        "?syncSessionToken=a%2Bb%3Dc&lastSyncCount=0");
    EXPECT_EQ(Simulator::header(sent[1], "x-kexo-Client-Context"), "eyJjbGllbnQiOiJxIn0=");
    // The SigV4 credential scope holds the region followed by the signing name, so this shows that
    // the auth resolver's two signing properties reached the header.
    EXPECT_NE(Simulator::header(sent[1], "Authorization").find("/us-west-2/ostrel-sync/"), std::string::npos);
    for (const Value &request : sent) {
        EXPECT_TRUE(*request.find("signatureHeld")->ifBool()) << *request.find("target")->ifString();
    }
}

// The access key stays right and only the secret differs, so what fails is the signature itself.
// The service's code has no modeled error, so it arrives as the unknown-error type carrying that
// code as its name.
TEST_P(SyncAgainstSimulator, AWrongSecretIsRefused) {
    client = makeClient(std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
        clientruntime::TazuCredentialIdentity(kAccessKey, "not-the-secret")));
    try {
        (void)list(0);
        // FAIL returns from the test, so a call that wrongly succeeds ends here; an error of
        // another type escapes the catch and fails the test as well.
        FAIL() << "no error";
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &error) {
        EXPECT_EQ(error.typeName(), "InvalidSignature");
    }
    const Value::Array sent = requests();
    // One request only: a 403 is not retried, although the client has a retry strategy.
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(*sent[0].find("status")->ifInteger(), 403);
    EXPECT_FALSE(*sent[0].find("signatureHeld")->ifBool());
}

// The first write moves the record to count 1. The second takes a fresh token but still patches
// from 0, so only the patch's count is out of date.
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
    // The refused write must have left the earlier value in place.
    EXPECT_EQ(list(0).records->front().value, "dark");
}

TEST_P(SyncAgainstSimulator, A503IsRetriedUnderOneInvocationId) {
    Value body = Value::emptyObject();
    // The script holds a single answer, so the first attempt gets the 503 and the second gets the
    // simulator's ordinary reply. The two raw literals join into one JSON text, in which the body
    // is itself JSON inside a string.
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
    // The id names the call, not the attempt, so the retry must repeat it while the attempt number
    // in the other header goes up.
    const std::string id = Simulator::header(sent[0], "kexo-sdk-invocation-id");
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(Simulator::header(sent[1], "kexo-sdk-invocation-id"), id);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Simulator::header(sent[0], "kexo-sdk-request").rfind("attempt=1", 0), 0U);
    // Searched for anywhere in the value, so other fields may stand before it on a retry.
    EXPECT_NE(Simulator::header(sent[1], "kexo-sdk-request").find("attempt=2"), std::string::npos);
}

TEST_P(SyncAgainstSimulator, ADatasetWrittenIsListedDescribedAndDeleted) {
    (void)write(*list(0).syncSessionToken, 0, "dark");
    const ListDatasetsOutput listed = platform::async::syncWait(
        client->listDatasets(ListDatasetsInput{.identityId = kIdentity, .identityPoolId = kPool, .maxResults = 10}));
    EXPECT_EQ(listed.count, 1);
    ASSERT_TRUE(listed.datasets);
    ASSERT_EQ(listed.datasets->size(), 1U);
    EXPECT_EQ(listed.datasets->front().datasetName, kDataset);
    // Kept for a second use: the same input that is answered here must be refused once the dataset
    // is deleted.
    const DescribeDatasetInput named{.datasetName = kDataset, .identityId = kIdentity, .identityPoolId = kPool};
    const DescribeDatasetOutput described = platform::async::syncWait(client->describeDataset(named));
    ASSERT_TRUE(described.dataset);
    EXPECT_EQ(described.dataset->numRecords, 1);
    EXPECT_EQ(described.dataset->identityId, kIdentity);
    EXPECT_EQ(described.dataset->lastModifiedBy, "dev-1");
    EXPECT_TRUE(described.dataset->creationDate);
    const DeleteDatasetOutput deleted = platform::async::syncWait(client->deleteDataset(
        DeleteDatasetInput{.datasetName = kDataset, .identityId = kIdentity, .identityPoolId = kPool}));
    ASSERT_TRUE(deleted.dataset);
    EXPECT_EQ(deleted.dataset->datasetName, kDataset);
    EXPECT_THROW((void)platform::async::syncWait(client->describeDataset(named)), ResourceNotFoundException);
    const ListDatasetsOutput after = platform::async::syncWait(
        client->listDatasets(ListDatasetsInput{.identityId = kIdentity, .identityPoolId = kPool}));
    // An identity with no datasets left is still listed without an error: the count is 0 and the
    // list is present but empty.
    EXPECT_EQ(after.count, 0);
    ASSERT_TRUE(after.datasets);
    EXPECT_TRUE(after.datasets->empty());
    everyRequestSigned();
}

// The other families, over one engine.
class PoolAgainstSimulator : public SyncAgainstSimulator {};

TEST_P(PoolAgainstSimulator, UsageReflectsWhatWasWritten) {
    (void)write(*list(0).syncSessionToken, 0, "dark");
    const auto pool = platform::async::syncWait(
        client->describeIdentityPoolUsage(DescribeIdentityPoolUsageInput{.identityPoolId = kPool}));
    ASSERT_TRUE(pool.identityPoolUsage);
    EXPECT_EQ(pool.identityPoolUsage->identityPoolId, kPool);
    EXPECT_EQ(pool.identityPoolUsage->dataStorage, 9); // "theme" and "dark"
    EXPECT_EQ(pool.identityPoolUsage->syncSessionsCount, 1);
    EXPECT_TRUE(pool.identityPoolUsage->lastModifiedDate);
    const auto identity = platform::async::syncWait(
        client->describeIdentityUsage(DescribeIdentityUsageInput{.identityId = kIdentity, .identityPoolId = kPool}));
    ASSERT_TRUE(identity.identityUsage);
    EXPECT_EQ(identity.identityUsage->datasetCount, 1);
    // The same 9 as for the pool, since this identity holds the only record written since the
    // reset.
    EXPECT_EQ(identity.identityUsage->dataStorage, 9);
    const ListIdentityPoolUsageOutput pools =
        platform::async::syncWait(client->listIdentityPoolUsage(ListIdentityPoolUsageInput{.maxResults = 5}));
    EXPECT_EQ(pools.count, 1);
    // The limit asked for comes back as 5, although only one pool was found.
    EXPECT_EQ(pools.maxResults, 5);
    ASSERT_TRUE(pools.identityPoolUsages);
    ASSERT_EQ(pools.identityPoolUsages->size(), 1U);
    EXPECT_EQ(pools.identityPoolUsages->front().identityPoolId, kPool);
    everyRequestSigned();
}

// Starts a publish, polls its status until it has succeeded, then checks that a second publish for
// the same pool is refused.
TEST_P(PoolAgainstSimulator, ABulkPublishIsFollowedUntilItSucceeds) {
    const BulkPublishOutput started =
        platform::async::syncWait(client->bulkPublish(BulkPublishInput{.identityPoolId = kPool}));
    EXPECT_EQ(started.identityPoolId, kPool);
    std::optional<GetBulkPublishDetailsOutput> details;
    std::vector<std::string> seen;
    // The limit of five keeps a publish that never succeeds from hanging the test; the comparison
    // after the loop then fails.
    for (int call = 0; call < 5; ++call) {
        details = platform::async::syncWait(
            client->getBulkPublishDetails(GetBulkPublishDetailsInput{.identityPoolId = kPool}));
        ASSERT_TRUE(details->bulkPublishStatus);
        seen.emplace_back(details->bulkPublishStatus->rawValue());
        if (details->bulkPublishStatus == types::BulkPublishStatus::succeeded) {
            break;
        }
    }
    // The exact sequence is required: the first poll must find the publish running and the second
    // must find it done.
    EXPECT_EQ(seen, (std::vector<std::string>{"IN_PROGRESS", "SUCCEEDED"}));
    ASSERT_TRUE(details->bulkPublishStartTime);
    ASSERT_TRUE(details->bulkPublishCompleteTime);
    // Equal times are allowed, as start and end may fall on the same clock reading.
    EXPECT_LE(*details->bulkPublishStartTime, *details->bulkPublishCompleteTime);
    EXPECT_EQ(details->identityPoolId, kPool);
    EXPECT_THROW(
        (void)platform::async::syncWait(client->bulkPublish(BulkPublishInput{.identityPoolId = kPool})),
        AlreadyStreamedException);
    everyRequestSigned();
}

TEST_P(PoolAgainstSimulator, EventsAndConfigurationAreSetAndReadBackUnchanged) {
    // The empty value must come back as an entry of its own; were it dropped, the maps would
    // differ.
    const std::map<std::string, std::string> events{{"SyncTrigger", "fn:sync/1"}, {"Other", ""}};
    (void)platform::async::syncWait(
        client->setOstrelEvents(SetOstrelEventsInput{.events = events, .identityPoolId = kPool}));
    const GetOstrelEventsOutput back =
        platform::async::syncWait(client->getOstrelEvents(GetOstrelEventsInput{.identityPoolId = kPool}));
    EXPECT_EQ(back.events, events);
    const types::PushSync push{.applicationZernas = std::vector<std::string>{"zerna:app/1"}, .roleZerna = "zerna:r"};
    const types::OstrelStreams streams{
        .roleZerna = "zerna:s", .streamName = "s1", .streamingStatus = types::StreamingStatus::enabled};
    // Both halves go in one call, and each is then read back and compared field by field.
    const SetIdentityPoolConfigurationOutput set = platform::async::syncWait(client->setIdentityPoolConfiguration(
        SetIdentityPoolConfigurationInput{.ostrelStreams = streams, .identityPoolId = kPool, .pushSync = push}));
    EXPECT_EQ(set.identityPoolId, kPool);
    const GetIdentityPoolConfigurationOutput got = platform::async::syncWait(
        client->getIdentityPoolConfiguration(GetIdentityPoolConfigurationInput{.identityPoolId = kPool}));
    EXPECT_EQ(got.identityPoolId, kPool);
    ASSERT_TRUE(got.pushSync);
    EXPECT_EQ(got.pushSync->applicationZernas, push.applicationZernas);
    EXPECT_EQ(got.pushSync->roleZerna, push.roleZerna);
    ASSERT_TRUE(got.ostrelStreams);
    EXPECT_EQ(got.ostrelStreams->roleZerna, streams.roleZerna);
    EXPECT_EQ(got.ostrelStreams->streamName, streams.streamName);
    EXPECT_EQ(got.ostrelStreams->streamingStatus, streams.streamingStatus);
    everyRequestSigned();
}

// The device id is given out by the service and passed on to the later calls, so registration has
// to come first.
TEST_P(PoolAgainstSimulator, ADeviceIsRegisteredSubscribedAndUnsubscribed) {
    const RegisterDeviceOutput device = platform::async::syncWait(client->registerDevice(RegisterDeviceInput{
        .identityId = kIdentity, .identityPoolId = kPool, .platform = types::Platform::gcm, .token = "tok"}));
    ASSERT_TRUE(device.deviceId);
    EXPECT_FALSE(device.deviceId->empty());
    (void)platform::async::syncWait(client->subscribeToDataset(SubscribeToDatasetInput{
        .datasetName = kDataset, .deviceId = device.deviceId, .identityId = kIdentity, .identityPoolId = kPool}));
    const UnsubscribeFromDatasetInput unsubscribe{
        .datasetName = kDataset, .deviceId = device.deviceId, .identityId = kIdentity, .identityPoolId = kPool};
    (void)platform::async::syncWait(client->unsubscribeFromDataset(unsubscribe));
    // Unsubscribing is not repeatable: the first call removed the subscription, so the same input
    // now finds nothing.
    EXPECT_THROW(
        (void)platform::async::syncWait(client->unsubscribeFromDataset(unsubscribe)), ResourceNotFoundException);
    const Value::Array sent = requests();
    // Register, subscribe, unsubscribe and the refused unsubscribe: the refusal is logged as well
    // and was not retried.
    ASSERT_EQ(sent.size(), 4U);
    // This path has "identity" in the singular, where the record calls have "identities".
    EXPECT_EQ(
        *sent[0].find("target")->ifString(), "/identitypools/us-west-2%3Apool/identity/us-west-2%3Aid%2F1/device");
    EXPECT_EQ(*sent[1].find("method")->ifString(), "POST");
    EXPECT_EQ(*sent[2].find("method")->ifString(), "DELETE");
    // Subscribing and unsubscribing share one target, so the method alone tells them apart.
    EXPECT_EQ(*sent[1].find("target")->ifString(), *sent[2].find("target")->ifString());
    everyRequestSigned();
}

// The index is the position in kEngines, so a third engine would need a name of its own here, as
// test names must be unique.
INSTANTIATE_TEST_SUITE_P(BothEngines, SyncAgainstSimulator, ::testing::ValuesIn(kEngines), [](const auto &info) {
    return std::string(info.index == 0 ? "CommonRuntime" : "URLSession");
});
// The derived fixture is a suite of its own, so its tests run only over the engine given here and
// not over both.
INSTANTIATE_TEST_SUITE_P(OneEngine, PoolAgainstSimulator, ::testing::Values(kEngines[0]), [](const auto &) {
    return std::string("CommonRuntime");
});

} // namespace
} // namespace clients::sync::simulatortest
