// Requests per second through our HTTP/2 stream manager against h2load (Debian's nghttp2-client) on the same nghttpd in
// the same run, with the same figures (httptest::LoadFigures: 5000 requests over 4 connections of 25 concurrent streams
// each, h2load -n -c -m). BM_StreamManagerVersusH2load reports "ratio" = our rate / h2load's rate (above 1: ours is
// faster); machines here are shared, so the ratio is the figure to read.
#include "support/h2_load.h"

#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>

#include <benchmark/benchmark.h>

namespace {

// Seconds for the figures through a stream manager of our own, on loops made for the run.
double ours(uint32_t port, const httptest::LoadFigures &figures, int *failures) {
    tazu_http_library_init(tazu_default_allocator());
    tazu_event_loop_group *group = tazu_event_loop_group_new_default(tazu_default_allocator(), 2, nullptr);
    tazu_host_resolver_default_options resolverOptions{4, group, nullptr, nullptr};
    tazu_host_resolver *resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
    tazu_client_bootstrap_options bootstrapOptions{};
    bootstrapOptions.event_loop_group = group;
    bootstrapOptions.host_resolver = resolver;
    tazu_client_bootstrap *bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &bootstrapOptions);
    double seconds = httptest::cStreamManagerSeconds(bootstrap, port, figures, failures);
    tazu_client_bootstrap_release(bootstrap);
    tazu_host_resolver_release(resolver);
    tazu_event_loop_group_release(group);
    tazu_http_library_clean_up();
    return seconds;
}

void BM_StreamManagerVersusH2load(benchmark::State &state) {
    uint32_t port = httptest::nghttpd(httptest::NghttpdKind::Plain).port;
    const httptest::LoadFigures figures;
    for (auto _ : state) {
        int failures = 0;
        double our = ours(port, figures, &failures);
        double their = httptest::h2loadSeconds(port, figures);
        state.counters["ours_per_s"] = figures.requests / our;
        state.counters["h2load_per_s"] = their > 0 ? figures.requests / their : 0;
        state.counters["ratio"] = their > 0 ? their / our : 0;
        state.counters["failures"] = failures;
    }
}

} // namespace

BENCHMARK(BM_StreamManagerVersusH2load)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(QUORVEL_BENCH_SMOKE ? 1 : 3)
    ->UseRealTime();
