// Requests per second through our HTTP/2 stream manager against h2load (Debian's nghttp2-client) on the same nghttpd in
// the same run, with the same figures: kRequests requests over kConnections connections of kStreams concurrent streams
// each (h2load -n -c -m). BM_StreamManagerVersusH2load reports "ratio" = our rate / h2load's rate (above 1: ours is
// faster); machines here are shared, so the ratio is the figure to read.
#include "support/h2_harness.h"

#include <tazu/http/http2_stream_manager.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <regex>

namespace {

constexpr int kRequests = 5000;
constexpr int kConnections = 4;
constexpr int kStreams = 25;

struct Run {
    std::atomic<int> remaining{0};
    std::atomic<int> failures{0};
    std::mutex mutex;
    std::condition_variable done;
    void finishOne(bool ok) {
        if (!ok)
            failures++;
        if (--remaining == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            done.notify_all();
        }
    }
};

void onAcquired(tazu_http_stream *stream, int error, void *ud) {
    if (stream == nullptr || error != 0)
        static_cast<Run *>(ud)->finishOne(false);
}

void onComplete(tazu_http_stream *stream, int error, void *ud) {
    tazu_http_stream_release(stream);
    static_cast<Run *>(ud)->finishOne(error == 0);
}

// Seconds for kRequests through a stream manager of our own.
double ours(uint32_t port, int *failures) {
    tazu_http_library_init(tazu_default_allocator());
    tazu_event_loop_group *group = tazu_event_loop_group_new_default(tazu_default_allocator(), 2, nullptr);
    tazu_host_resolver_default_options resolverOptions{4, group, nullptr, nullptr};
    tazu_host_resolver *resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
    tazu_client_bootstrap_options bootstrapOptions{};
    bootstrapOptions.event_loop_group = group;
    bootstrapOptions.host_resolver = resolver;
    tazu_client_bootstrap *bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &bootstrapOptions);
    tazu_socket_options socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);

    iotest::Signal gone;
    tazu_http2_stream_manager_options o{};
    o.bootstrap = bootstrap;
    o.socket_options = &socketOptions;
    o.http2_prior_knowledge = true;
    o.host = httptest::cursor("127.0.0.1");
    o.port = port;
    o.max_connections = kConnections;
    o.ideal_concurrent_streams_per_connection = kStreams;
    o.max_concurrent_streams_per_connection = kStreams;
    o.shutdown_complete_callback = [](void *ud) { static_cast<iotest::Signal *>(ud)->set(); };
    o.shutdown_complete_user_data = &gone;
    tazu_http2_stream_manager *manager = tazu_http2_stream_manager_new(tazu_default_allocator(), &o);

    tazu_http_message *request = tazu_http2_message_new_request(tazu_default_allocator());
    tazu_http_headers *headers = tazu_http_message_get_headers(request);
    tazu_http2_headers_set_request_method(headers, httptest::cursor("GET"));
    tazu_http2_headers_set_request_scheme(headers, httptest::cursor("http"));
    tazu_http2_headers_set_request_authority(headers, httptest::cursor("127.0.0.1"));
    tazu_http2_headers_set_request_path(headers, httptest::cursor("/size-1"));

    Run run;
    run.remaining = kRequests;
    tazu_http_make_request_options options{};
    options.self_size = sizeof(options);
    options.request = request;
    options.user_data = &run;
    options.on_complete = onComplete;
    tazu_http2_stream_manager_acquire_stream_options acquire{&options, onAcquired, &run};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i)
        tazu_http2_stream_manager_acquire_stream(manager, &acquire);
    {
        std::unique_lock<std::mutex> lock(run.mutex);
        run.done.wait_for(lock, std::chrono::seconds(120), [&] { return run.remaining == 0; });
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *failures = run.failures + run.remaining;

    tazu_http2_stream_manager_release(manager);
    (void)gone.wait(std::chrono::seconds(30));
    tazu_http_message_release(request);
    tazu_client_bootstrap_release(bootstrap);
    tazu_host_resolver_release(resolver);
    tazu_event_loop_group_release(group);
    tazu_http_library_clean_up();
    return seconds;
}

// Seconds h2load reports for the same figures, or 0 when its output has none.
double theirs(uint32_t port) {
    iotest::Peer h2load(
        {"h2load",
         "-n",
         std::to_string(kRequests),
         "-c",
         std::to_string(kConnections),
         "-m",
         std::to_string(kStreams),
         "http://127.0.0.1:" + std::to_string(port) + "/size-1"});
    std::regex finished("finished in ([0-9.]+)(ms|s),");
    double seconds = 0;
    (void)iotest::Signal::waitFor(
        [&] {
            std::smatch m;
            std::string text = h2load.text();
            if (!std::regex_search(text, m, finished))
                return false;
            seconds = std::stod(m[1]) / (m[2] == "ms" ? 1000.0 : 1.0);
            return true;
        },
        std::chrono::milliseconds(120000));
    return seconds;
}

void BM_StreamManagerVersusH2load(benchmark::State &state) {
    uint32_t port = httptest::nghttpd(httptest::NghttpdKind::Plain).port;
    for (auto _ : state) {
        int failures = 0;
        double our = ours(port, &failures);
        double their = theirs(port);
        state.counters["ours_per_s"] = kRequests / our;
        state.counters["h2load_per_s"] = their > 0 ? kRequests / their : 0;
        state.counters["ratio"] = their > 0 ? their / our : 0;
        state.counters["failures"] = failures;
    }
}

} // namespace

BENCHMARK(BM_StreamManagerVersusH2load)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
