// The operation template of the REST-JSON runner as the sync client's calls show it: the context each call builds,
// the interceptors the configuration's providers make for every call (running before the template's own), one
// invocation id per call kept over its retries, and a client without a region.
#include "clients/sync/OstrelSyncClient.h"

#include "support/Clients.h"
#include "support/Probes.h"
#include "support/clean_environment.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace clients::sync::templatetest {
namespace {

using namespace clients::sync::testing;
using Home = runtimekit::testsupport::CleanEnvironment;

// Fixed inputs for calls made through a real client whose HTTP engine is a fake that plays back
// scripted answers. A helper wires engine, probes and client together, and the probes note
// contexts and hook lines in a shared journal. The tests make their calls synchronously and
// afterwards inspect the journal and the requests the engine kept. The journal fills in call
// order, so its indexes depend on how many probes are installed.
const ListRecordsInput kList{.datasetName = "d", .identityId = "i", .identityPoolId = "p"};
const UpdateRecordsInput kUpdate{.datasetName = "d", .identityId = "i", .identityPoolId = "p"};

// The engine and journal are shared with the client's settings, so a test can still read what they
// recorded after the calls, even when a call threw.
struct Calls {
    std::shared_ptr<FakeEngine> engine;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<OstrelSyncClient> client;
};

// Builds a client over the script with two probes installed. The edit runs after the defaults and
// probes are set and before the configuration is made, so it can override any of them.
Calls over(
    std::vector<ScriptedAnswer> script,
    const std::function<void(OstrelSyncClientConfiguration::Settings &)> &edit =
        [](OstrelSyncClientConfiguration::Settings &) {}) {
    Calls run;
    run.engine = std::make_shared<FakeEngine>(std::move(script));
    OstrelSyncClientConfiguration::Settings settings = settingsOver(run.engine);
    settings.interceptorProviders = {{std::make_shared<ProbeProvider>("general", run.journal)}};
    settings.httpInterceptorProviders = {{std::make_shared<HttpProbeProvider>("http", run.journal)}};
    edit(settings);
    run.client = std::make_shared<OstrelSyncClient>(OstrelSyncClientConfiguration::make(std::move(settings)));
    return run;
}

TEST(OperationTemplate, TheContextOfEachOperation) {
    // Declared before the client, and therefore destroyed after it.
    Home home;
    Calls run = over({});
    (void)platform::async::syncWait(run.client->listRecords(kList));
    (void)platform::async::syncWait(run.client->updateRecords(kUpdate));
    ASSERT_EQ(run.journal->contexts.size(), 4U); // the general and the HTTP probe, per call
    struct Row {
        std::size_t index;
        const char *operation;
        clientruntime::HTTPMethodType method;
    };
    // Two probes record per call, so entries 0 and 1 belong to the first call and 2 and 3 to the
    // second. Indexes 0 and 2 pick the first entry of each.
    const Row rows[] = {
        {0, "listRecords", clientruntime::HTTPMethodType::get},
        {2, "updateRecords", clientruntime::HTTPMethodType::post},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.operation);
        const clientruntime::Context &context = *run.journal->contexts[row.index];
        EXPECT_EQ(clientruntime::getOperation(context), row.operation);
        EXPECT_EQ(clientruntime::method(context), row.method);
        EXPECT_EQ(clientruntime::getServiceName(context), "Ostrel Sync");
        EXPECT_EQ(clientruntime::getRegion(context), "us-east-1");
        EXPECT_EQ(clientruntime::partitionID(context), "OstrelSyncClient - us-east-1");
        EXPECT_EQ(clientruntime::signingName(context), "ostrel-sync");
        EXPECT_EQ(clientruntime::signingRegion(context), "us-east-1");
        EXPECT_FALSE(clientruntime::hasUnsignedPayloadTrait(context));
        const std::optional<clientruntime::Attributes> resolvers = clientruntime::getIdentityResolvers(context);
        ASSERT_TRUE(resolvers);
        EXPECT_EQ(resolvers->size(), 3U);
    }
    // The general provider was asked once per call, and the providers' interceptors ran before the template's path
    // step.
    EXPECT_EQ(run.journal->interceptorsMade, 2);
    const std::vector<std::string> lines = run.journal->copy();
    // Stops the test before the two indexed reads below if fewer lines were recorded.
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[0], "general readBeforeExecution");
    EXPECT_EQ(lines[1], "http readBeforeExecution");
}

TEST(OperationTemplate, OneInvocationIdPerCallKeptOverItsRetries) {
    Home home;
    Calls run = over({{503, R"({"code": "ServiceUnavailable"})", {}}, {200, "{}", {}}});
    (void)platform::async::syncWait(run.client->listRecords(kList));
    (void)platform::async::syncWait(run.client->listRecords(kList));
    const std::vector<SentRequest> sent = run.engine->sent();
    // The 503 makes the first call send twice, and the second call sends once, after both scripted
    // answers are used up: 2 + 1 = 3.
    ASSERT_EQ(sent.size(), 3U);
    const auto id = [&](std::size_t i) { return sent[i].request->headers().value("kexo-sdk-invocation-id"); };
    // Without this check, two missing headers would compare equal and the next line would pass
    // with no id sent.
    ASSERT_TRUE(id(0));
    EXPECT_EQ(id(0), id(1));
    EXPECT_NE(id(1), id(2));
    EXPECT_EQ(sent[0].request->headers().value("kexo-sdk-request"), "attempt=1; max=2");
}

TEST(OperationTemplate, WithoutARegionThePartitionIdIsBareAndNothingIsSigned) {
    Home home;
    // The explicit endpoint resolves without a region, so the missing region shows up as an
    // authentication error and not as an endpoint error.
    Calls run = over({}, [](OstrelSyncClientConfiguration::Settings &s) {
        s.region.reset();
        s.endpoint = "https://sync.example.test";
    });
    try {
        (void)platform::async::syncWait(run.client->listRecords(kList));
        FAIL() << "no error";
    } catch (const clientruntime::ClientError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ClientError::Case::authError);
        EXPECT_EQ(error.message(), "Missing region in auth scheme parameters for SigV4 auth scheme.");
    }
    // The probes run before authentication, so a context is recorded although the call fails.
    ASSERT_FALSE(run.journal->contexts.empty());
    // The separator stays, with its trailing space, when there is no region to follow it.
    EXPECT_EQ(clientruntime::partitionID(*run.journal->contexts[0]), "OstrelSyncClient - ");
    EXPECT_EQ(clientruntime::getRegion(*run.journal->contexts[0]), std::nullopt);
    // The call fails before anything reaches the engine, so no unsigned request goes out.
    EXPECT_TRUE(run.engine->sent().empty());
}

} // namespace
} // namespace clients::sync::templatetest
