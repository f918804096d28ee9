// A signed AdminGetUser through the client over the in-process engine (context, pipeline, body, signing, the answer
// read) against signing the same request alone with the runtime's SigV4 signer, timed in turns, with the
// allocations of one call of each. The client's call ends on the shared pool, which syncWait on the main thread would
// notice only at its next tick of 2 ms: it is started on the pool and waited for on a future, as a caller on another
// thread sees it. The signer finishes where it starts, so syncWait times it as it is.
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Clients.h"

#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/SigningProperties.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuSigV4Signer.h"

#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "platform/testing/AllocationCount.h"

#include "InTurns.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace clients::userpool;
using namespace clients::userpool::testing;
using Settings = OstrelIdentityProviderClientConfiguration::Settings;

template <typename T> platform::async::Task<void> signalling(platform::async::Task<T> task, std::promise<void> &done) {
    try {
        T value = co_await std::move(task);
        benchmark::DoNotOptimize(value);
        done.set_value();
    } catch (...) {
        done.set_exception(std::current_exception());
    }
}

// Runs |task| on the shared pool and blocks until it has ended, rethrowing its failure.
template <typename T> void onThePool(platform::async::Task<T> task) {
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    platform::async::spawn(platform::async::ThreadPool::shared(), signalling(std::move(task), done));
    ended.get();
}

const std::string kAnswer =
    R"({"Enabled":true,"UserAttributes":[{"Name":"sub","Value":"8d2f6b1e-5b8e-4c1a-9a57-0f4d3c2b1a90"},)"
    R"({"Name":"email","Value":"jo@example.com"},{"Name":"email_verified","Value":"true"}],)"
    R"("UserCreateDate":1700000000.5,"UserLastModifiedDate":1700000500.25,"UserStatus":"CONFIRMED","Username":"jo"})";
const std::string kBody = R"({"UserPoolId":"us-east-1_QvBench01","Username":"jo"})";

void BM_SignedAdminGetUser_AgainstSigningAlone(benchmark::State &state) {
    Settings settings = settingsOver(
        std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{{200, kAnswer, {}}}, FakeEngine::Recording::none));
    settings.ignoreConfiguredEndpointURLs = true;
    const OstrelIdentityProviderClient client(OstrelIdentityProviderClientConfiguration::make(std::move(settings)));
    const AdminGetUserInput input{.userPoolId = "us-east-1_QvBench01", .username = "jo"};

    clientruntime::TazuSigV4Signer signer;
    auto identity = std::make_shared<clientruntime::TazuCredentialIdentity>(
        "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt, std::nullopt, std::nullopt);
    clientruntime::Attributes properties;
    properties.set(clientruntime::SigningPropertyKeys::signingName, std::string("ostrel-idp"));
    properties.set(clientruntime::SigningPropertyKeys::signingRegion, std::string("us-east-1"));
    properties.set(clientruntime::SigningPropertyKeys::signingAlgorithm, clientruntime::SigningAlgorithm::sigv4);
    properties.set(clientruntime::SigningPropertyKeys::bidirectionalStreaming, false);
    properties.set(clientruntime::SigningPropertyKeys::unsignedBody, false);
    const std::string length = std::to_string(kBody.size());

    std::size_t ourAllocations = 0;
    std::size_t signerAllocations = 0;
    runtimekit::inTurns(
        state,
        [&] {
            const std::size_t before = testsupport::AllocationCount::everyThreadSoFar();
            onThePool(client.adminGetUser(input));
            ourAllocations += testsupport::AllocationCount::everyThreadSoFar() - before;
        },
        [&] {
            const std::size_t before = testsupport::AllocationCount::everyThreadSoFar();
            auto builder = std::make_shared<clientruntime::HTTPRequestBuilder>();
            builder->withMethod(clientruntime::HTTPMethodType::post)
                .withHost("ostrel-idp.us-east-1.tazucloud.com")
                .withPath("/")
                .withHeader("Content-Type", "application/x-kexo-json-1.1")
                .withHeader("X-Kexo-Target", "TazuOstrelIdentityProviderService.AdminGetUser")
                .withHeader("Content-Length", length)
                .withHeader("kexo-sdk-invocation-id", "5b7d1c9e-0f2a-4e6b-8c3d-9a1b2c3d4e5f")
                .withHeader("kexo-sdk-request", "attempt=1; max=3")
                .withBody(clientruntime::ByteStream::data(clientruntime::Data(kBody.begin(), kBody.end())));
            benchmark::DoNotOptimize(
                platform::async::syncWait(signer.signRequest(std::move(builder), identity, properties)));
            signerAllocations += testsupport::AllocationCount::everyThreadSoFar() - before;
        });
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_allocs"] = static_cast<double>(ourAllocations) / n;
    state.counters["signer_allocs"] = static_cast<double>(signerAllocations) / n;
}
BENCHMARK(BM_SignedAdminGetUser_AgainstSigningAlone)->UseRealTime();

} // namespace
