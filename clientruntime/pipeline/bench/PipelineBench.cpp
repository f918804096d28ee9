// Calls of one orchestrator over an in-process engine, with 0, 5 and 20 interceptors that override no hook, against
// the same steps awaited directly one after the other in a plain loop. Each benchmark times both sides in the same
// run and reports the loop's time over the orchestrator's ("ratio": below 1, the orchestrator's share of the
// work), the orchestrator's calls a second, and the allocations a call of each side (counted on every thread: the
// dispatches run on the thread pool). Machines here are shared, so the ratios are the figures to read.
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/OrchestratorBuilder.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/AllocationCount.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace clientruntime;
using platform::async::Task;
using Clock = std::chrono::steady_clock;

struct Input {
    std::string name;
};
struct Output {
    std::size_t bodySize = 0;
};
using Builder = OrchestratorBuilder<Input, Output, HTTPRequest, HTTPResponse>;
using OrchestratorType = Builder::OrchestratorType;

// Each timed span covers this many calls, so one syncWait and one pair of clock readings are
// spread over 200 calls.
constexpr int kOrchestratorCalls = 200;

// It inherits every hook unchanged, so adding more of them changes only what the orchestrator
// spends on its list.
struct Passive final : Interceptor<Input, Output, HTTPRequest, HTTPResponse> {};

// The steps, shared by both sides.
struct Steps {
    // Built once and handed out by every execute, so neither side's figures include making a
    // response. Its 64-byte body is what deserialize measures.
    std::shared_ptr<HTTPResponse> response =
        std::make_shared<HTTPResponse>(Headers(), HTTPStatusCode::ok, ByteStream::data(Data(64, 'x')));

    static void serialize(const Input &input, HTTPRequestBuilder &builder, clientruntime::Context &) {
        builder.withHost("bench.example").withPath("/" + input.name).withBody(ByteStream::data(Data(32, 'y')));
    }
    // Like the other step coroutines here, it awaits nothing, so the steps cost little beyond the
    // coroutine itself and the orchestrator's share stands out.
    static Task<std::optional<SelectedAuthScheme>> select(std::shared_ptr<clientruntime::Context>) {
        co_return SelectedAuthScheme{"wrenfold.api#noAuth", nullptr, std::nullopt, nullptr};
    }
    // Stands in for both the endpoint and the signer step; it gives back the pointer it got, so no
    // second request is made.
    static Task<std::shared_ptr<HTTPRequest>> unchanged(
        std::shared_ptr<HTTPRequest> request,
        std::optional<SelectedAuthScheme>,
        std::shared_ptr<clientruntime::Context>) {
        co_return request;
    }
    Task<std::shared_ptr<HTTPResponse>>
    execute(std::shared_ptr<HTTPRequest>, std::shared_ptr<clientruntime::Context>) const {
        co_return response;
    }
    static Task<Output> deserialize(std::shared_ptr<HTTPResponse> response, std::shared_ptr<clientruntime::Context>) {
        // Takes the body's in-memory data without checking that there is any, which holds because
        // the response above is built from Data.
        co_return Output{response->body().data()->size()};
    }
};

// The request step captures |steps| by reference, because execute reads its response member. The
// caller must therefore keep |steps| alive for as long as the orchestrator is used.
OrchestratorType orchestrator(const Steps &steps, int interceptors) {
    Attributes attributes;
    attributes.set(OrchestratorMetricsAttributesKeys::service, "Bench");
    attributes.set(OrchestratorMetricsAttributesKeys::method, "Call");
    Builder builder;
    builder.telemetry(std::make_shared<OrchestratorTelemetry>(DefaultTelemetry::provider(), attributes, "bench"))
        .serialize(Steps::serialize)
        .selectAuthScheme(Steps::select)
        .applyEndpoint(Steps::unchanged)
        .applySigner(Steps::unchanged)
        .executeRequest(
            [&steps](std::shared_ptr<HTTPRequest> request, std::shared_ptr<clientruntime::Context> context) {
                return steps.execute(std::move(request), std::move(context));
            })
        .deserialize(Steps::deserialize);
    // Zero leaves the list as the builder made it, which gives the baseline for the runs with 5
    // and 20.
    for (int i = 0; i < interceptors; ++i) {
        builder.interceptors().add(Passive());
    }
    return builder.build();
}

// Runs the calls strictly one after another, each awaited before the next starts, and sums the
// body sizes: 200 calls of 64 bytes give 12800. The sum gives the caller a result that depends on
// every call.
Task<std::size_t> callOrchestrator(const OrchestratorType &orchestrator) {
    std::size_t total = 0;
    for (int i = 0; i < kOrchestratorCalls; ++i) {
        Task<Output> call = orchestrator.execute(Input{"call"});
        total += (co_await std::move(call)).bodySize;
    }
    co_return total;
}

// The peer side: the same steps in the order the orchestrator is given them, with the same input
// and the same sum. A step added to one side must be added to the other, or the ratio compares
// different work.
Task<std::size_t> callDirectly(const Steps &steps, std::shared_ptr<clientruntime::Context> attributes) {
    std::size_t total = 0;
    for (int i = 0; i < kOrchestratorCalls; ++i) {
        const Input input{"call"};
        // Builder and request are made anew for each call, while the one context is shared by all
        // of them and was built before timing began.
        HTTPRequestBuilder builder;
        Steps::serialize(input, builder, *attributes);
        std::shared_ptr<HTTPRequest> request = builder.build();
        const std::optional<SelectedAuthScheme> scheme = co_await Steps::select(attributes);
        // Awaited twice on purpose: once for the endpoint step and once for the signer step, both
        // of which the orchestrator is given as this function.
        request = co_await Steps::unchanged(request, scheme, attributes);
        request = co_await Steps::unchanged(request, scheme, attributes);
        const std::shared_ptr<HTTPResponse> response = co_await steps.execute(request, attributes);
        total += (co_await Steps::deserialize(response, attributes)).bodySize;
    }
    co_return total;
}

void BM_OrchestratorRatio(benchmark::State &state) {
    // Declared before the orchestrator that refers to it, so it is destroyed after it.
    const Steps steps;
    const OrchestratorType subject = orchestrator(steps, static_cast<int>(state.range(0)));
    const auto attributes = ContextBuilder().build();
    double ours = 0;
    double peer = 0;
    std::size_t ourAllocations = 0;
    std::size_t peerAllocations = 0;
    for (auto _ : state) {
        // The counter is a running total, so each side takes the difference across its own span.
        // It is read outside the clock, and what it counts includes the frames of syncWait and the
        // loop coroutine, shared out over 200 calls.
        std::size_t allocations = testsupport::AllocationCount::everyThreadSoFar();
        auto start = Clock::now();
        benchmark::DoNotOptimize(platform::async::syncWait(callOrchestrator(subject)));
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        ourAllocations += testsupport::AllocationCount::everyThreadSoFar() - allocations;

        // Read afresh so that the first side's allocations are not charged to the second.
        allocations = testsupport::AllocationCount::everyThreadSoFar();
        start = Clock::now();
        benchmark::DoNotOptimize(platform::async::syncWait(callDirectly(steps, attributes)));
        peer += std::chrono::duration<double>(Clock::now() - start).count();
        peerAllocations += testsupport::AllocationCount::everyThreadSoFar() - allocations;
    }
    // Calls made by each side over the whole run: 50 iterations give 10000, so 300000 allocations
    // would be reported as 30 per call.
    const double calls = static_cast<double>(state.iterations()) * kOrchestratorCalls;
    state.counters["ratio"] = peer / ours;
    state.counters["callsPerSecond"] = calls / ours;
    state.counters["allocationsPerCall"] = static_cast<double>(ourAllocations) / calls;
    state.counters["directAllocationsPerCall"] = static_cast<double>(peerAllocations) / calls;
}
// The arguments are the interceptor counts read through state.range(0). Wall time is used because
// work done on pool threads would not show in this thread's CPU time.
BENCHMARK(BM_OrchestratorRatio)->Arg(0)->Arg(5)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
