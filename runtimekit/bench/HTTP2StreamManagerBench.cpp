// Requests per second through the facade's HTTP2StreamManager against the C stream manager alone and against h2load,
// on the same nghttpd (cleartext, prior knowledge) in the same run, with the same figures (httptest::LoadFigures:
// 5000 GET requests over 4 connections of 25 concurrent streams). Every facade request is one task on the shared
// pool awaiting its stream, as a caller of the facade makes it; the C manager runs over the same loops. "ratio"
// (against the C manager) and "vs_h2load" are the facade's rate over the other's (above 1: the facade is faster),
// over all iterations; machines here are shared, so the ratios are the figures to read.
#include "runtimekit/ClientBootstrap.h"
#include "runtimekit/CommonRuntimeKit.h"
#include "runtimekit/EventLoopGroup.h"
#include "runtimekit/HTTP2Request.h"
#include "runtimekit/HTTP2Stream.h"
#include "runtimekit/HTTP2StreamManager.h"
#include "runtimekit/HostResolver.h"

#include "support/h2_load.h"

#include <platform/async/Spawn.h>
#include <platform/async/ThreadPool.h>

#include <benchmark/benchmark.h>

namespace runtimekit {
namespace {

// The loops of one iteration, gone (their group's shutdown seen) before the next.
struct Loops {
    iotest::Signal gone;
    std::shared_ptr<EventLoopGroup> group = std::make_shared<EventLoopGroup>(2, [this] { gone.set(); });
    std::shared_ptr<HostResolver> resolver = HostResolver::makeDefault(*group, 4, 30);
    std::shared_ptr<ClientBootstrap> bootstrap = std::make_shared<ClientBootstrap>(*group, *resolver);

    ~Loops() {
        bootstrap.reset();
        resolver.reset();
        group.reset();
        (void)gone.wait(std::chrono::milliseconds(30000));
    }
};

// Seconds for the figures through a stream manager of the facade's over |loops|.
double facadeSeconds(const Loops &loops, std::uint32_t port, const httptest::LoadFigures &figures, int *failures) {
    iotest::Signal managerGone;
    HTTP2StreamManagerOptions options;
    options.clientBootstrap = loops.bootstrap;
    options.hostName = "127.0.0.1";
    options.port = port;
    options.priorKnowledge = true;
    options.maxConnections = static_cast<std::size_t>(figures.connections);
    options.idealConcurrentStreamsPerConnection = static_cast<std::size_t>(figures.streams);
    options.maxConcurrentStreamsPerConnection = static_cast<std::size_t>(figures.streams);
    options.shutdownCallback = [&managerGone] { managerGone.set(); };
    std::shared_ptr<HTTP2StreamManager> manager = HTTP2StreamManager::make(options);

    httptest::LoadRun run;
    run.remaining = figures.requests;
    HTTPRequestOptions requestOptions;
    requestOptions.request = std::make_shared<HTTP2Request>(std::vector<HTTPHeader>{
        {":method", "GET"}, {":scheme", "http"}, {":authority", "127.0.0.1"}, {":path", figures.path}});
    requestOptions.onStreamComplete = [&run](const HTTPStreamResult &result) {
        run.finishOne(std::holds_alternative<std::uint32_t>(result));
    };
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < figures.requests; ++i) {
        platform::async::spawn(
            platform::async::ThreadPool::shared(), [manager, requestOptions, &run]() -> platform::async::Task<void> {
                try {
                    (void)co_await manager->acquireStream(requestOptions);
                } catch (const CommonRunTimeError &) {
                    run.finishOne(false);
                }
            });
    }
    (void)run.wait();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *failures = run.failures + run.remaining;
    manager.reset();
    (void)managerGone.wait(std::chrono::milliseconds(30000));
    return seconds;
}

void BM_HTTP2StreamManager_AgainstTheCManagerAndH2load(benchmark::State &state) {
    CommonRuntimeKit::initialize();
    const std::uint32_t port = httptest::nghttpd(httptest::NghttpdKind::Plain).port;
    const httptest::LoadFigures figures;
    double facade = 0;
    double c = 0;
    double h2load = 0;
    int failures = 0;
    for (auto _ : state) {
        Loops loops;
        int facadeFailures = 0;
        int cFailures = 0;
        facade += facadeSeconds(loops, port, figures, &facadeFailures);
        c += httptest::cStreamManagerSeconds(loops.bootstrap->rawValue(), port, figures, &cFailures);
        h2load += httptest::h2loadSeconds(port, figures);
        failures += facadeFailures + cFailures;
    }
    const double requests = static_cast<double>(figures.requests) * static_cast<double>(state.iterations());
    state.counters["facade_per_s"] = requests / facade;
    state.counters["c_per_s"] = requests / c;
    state.counters["h2load_per_s"] = h2load > 0 ? requests / h2load : 0;
    state.counters["ratio"] = c / facade;
    state.counters["vs_h2load"] = h2load > 0 ? h2load / facade : 0;
    state.counters["failures"] = failures;
    if (failures != 0) {
        state.SkipWithError("requests failed");
    }
}
BENCHMARK(BM_HTTP2StreamManager_AgainstTheCManagerAndH2load)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(QUORVEL_BENCH_SMOKE ? 1 : 3)
    ->UseRealTime();

} // namespace
} // namespace runtimekit
