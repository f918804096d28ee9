// A signed ListIdentityPools call through the whole client over the in-process engine (context, interceptors, auth
// scheme, endpoint rules, signing, the answer read) against signing the same request alone with the runtime's
// signer: the ratio says what the client costs beyond the signature. Allocations are counted per call, on every
// thread.
#include "clients/identitypool/OstrelIdentityClient.h"

#include "../tests/support/Clients.h"

#include "clientruntime/ContextBuilder.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/SigningProperties.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/TazuSigV4Signer.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/AllocationCount.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace clients::identitypool;

const std::string kAnswer =
    R"({"IdentityPools": [{"IdentityPoolId": "us-east-1:0001", "IdentityPoolName": "one"}, {"IdentityPoolId": "us-east-1:0002", "IdentityPoolName": "two"}], "NextToken": "t2"})";
const std::string kBody = R"({"MaxResults":10,"NextToken":"t1"})";

void SignedListIdentityPoolsCall(benchmark::State &state) {
    auto engine = std::make_shared<testing::FakeEngine>(
        std::vector<testing::ScriptedAnswer>{{200, kAnswer, {}}}, testing::FakeEngine::Recording::none);
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(testing::settingsOver(engine)));
    const ListIdentityPoolsInput input{.maxResults = 10, .nextToken = "t1"};
    std::size_t allocations = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        const std::size_t before = testsupport::AllocationCount::everyThreadSoFar();
        ListIdentityPoolsOutput output = platform::async::syncWait(client.listIdentityPools(input));
        allocations += testsupport::AllocationCount::everyThreadSoFar() - before;
        ++calls;
        benchmark::DoNotOptimize(output);
    }
    state.counters["allocationsPerCall"] = static_cast<double>(allocations) / static_cast<double>(calls);
}

void SigningTheRequestAlone(benchmark::State &state) {
    clientruntime::TazuSigV4Signer signer;
    clientruntime::ContextBuilder context;
    clientruntime::withSigningName(context, "ostrel-identity");
    clientruntime::withSigningRegion(context, std::string("us-east-1"));
    const clientruntime::Attributes properties =
        clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme().customizeSigningProperties({}, *context.build());
    const auto identity = std::make_shared<clientruntime::TazuCredentialIdentity>(
        "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
    std::size_t allocations = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        const std::size_t before = testsupport::AllocationCount::everyThreadSoFar();
        auto builder = std::make_shared<clientruntime::HTTPRequestBuilder>();
        builder->withMethod(clientruntime::HTTPMethodType::post)
            .withProtocol(clientruntime::URIScheme::https)
            .withHost("ostrel-identity.us-east-1.tazucloud.com")
            .withPath("/")
            .withHeader("Host", "ostrel-identity.us-east-1.tazucloud.com")
            .withHeader("Content-Type", "application/x-kexo-json-1.1")
            .withHeader("X-Kexo-Target", "TazuOstrelIdentityService.ListIdentityPools")
            .withHeader("Content-Length", std::to_string(kBody.size()))
            .withBody(clientruntime::ByteStream::data(clientruntime::Data(kBody.begin(), kBody.end())));
        std::shared_ptr<clientruntime::HTTPRequestBuilder> signedRequest =
            platform::async::syncWait(signer.signRequest(builder, identity, properties));
        allocations += testsupport::AllocationCount::everyThreadSoFar() - before;
        ++calls;
        benchmark::DoNotOptimize(signedRequest);
    }
    state.counters["allocationsPerCall"] = static_cast<double>(allocations) / static_cast<double>(calls);
}

// The signer first: it must bring the C libraries up itself, as no client has been made before it (CTest runs the
// benchmarks once in this order).
BENCHMARK(SigningTheRequestAlone);
BENCHMARK(SignedListIdentityPoolsCall);

} // namespace
