#pragma once

// The load the stream-manager benchmarks put on nghttpd, in the same figures for every client: a number of GET
// requests over a number of connections of so many concurrent streams each (h2load -n -c -m). Measured through a C
// stream manager of our own as a caller of the C library drives it, and through h2load (Debian's nghttp2-client).

#include "h2_harness.h"

#include <tazu/http/http2_stream_manager.h>

#include <chrono>
#include <condition_variable>
#include <regex>

namespace httptest {

struct LoadFigures {
    int requests = 5000;
    int connections = 4;
    int streams = 25;
    std::string path = "/size-1";
};

// Counts requests down to zero; waiters wake at zero.
struct LoadRun {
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
    // False when the requests did not all end within |limit|.
    bool wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, limit, [&] { return remaining == 0; });
    }
};

// Seconds for the figures' requests to 127.0.0.1:|port| (prior knowledge) through a C stream manager over
// |bootstrap|, made for the run and gone before it returns; *|failures| counts the requests that did not succeed.
inline double
cStreamManagerSeconds(tazu_client_bootstrap *bootstrap, uint32_t port, const LoadFigures &figures, int *failures) {
    tazu_socket_options socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
    iotest::Signal gone;
    tazu_http2_stream_manager_options o{};
    o.bootstrap = bootstrap;
    o.socket_options = &socketOptions;
    o.http2_prior_knowledge = true;
    o.host = cursor("127.0.0.1");
    o.port = port;
    o.max_connections = static_cast<size_t>(figures.connections);
    o.ideal_concurrent_streams_per_connection = static_cast<size_t>(figures.streams);
    o.max_concurrent_streams_per_connection = static_cast<size_t>(figures.streams);
    o.shutdown_complete_callback = [](void *ud) { static_cast<iotest::Signal *>(ud)->set(); };
    o.shutdown_complete_user_data = &gone;
    tazu_http2_stream_manager *manager = tazu_http2_stream_manager_new(tazu_default_allocator(), &o);

    tazu_http_message *request = tazu_http2_message_new_request(tazu_default_allocator());
    tazu_http_headers *headers = tazu_http_message_get_headers(request);
    tazu_http2_headers_set_request_method(headers, cursor("GET"));
    tazu_http2_headers_set_request_scheme(headers, cursor("http"));
    tazu_http2_headers_set_request_authority(headers, cursor("127.0.0.1"));
    tazu_http2_headers_set_request_path(headers, cursor(figures.path));

    LoadRun run;
    run.remaining = figures.requests;
    tazu_http_make_request_options options{};
    options.self_size = sizeof(options);
    options.request = request;
    options.user_data = &run;
    options.on_complete = [](tazu_http_stream *stream, int error, void *ud) {
        tazu_http_stream_release(stream);
        static_cast<LoadRun *>(ud)->finishOne(error == 0);
    };
    tazu_http2_stream_manager_acquire_stream_options acquire{
        &options,
        [](tazu_http_stream *stream, int error, void *ud) {
            if (stream == nullptr || error != 0)
                static_cast<LoadRun *>(ud)->finishOne(false);
        },
        &run};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < figures.requests; ++i)
        tazu_http2_stream_manager_acquire_stream(manager, &acquire);
    (void)run.wait();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *failures = run.failures + run.remaining;

    tazu_http2_stream_manager_release(manager);
    (void)gone.wait(std::chrono::seconds(30));
    tazu_http_message_release(request);
    return seconds;
}

// Seconds h2load reports for the figures against 127.0.0.1:|port| (cleartext), or 0 when its output has none.
inline double h2loadSeconds(uint32_t port, const LoadFigures &figures) {
    iotest::Peer h2load(
        {"h2load",
         "-n",
         std::to_string(figures.requests),
         "-c",
         std::to_string(figures.connections),
         "-m",
         std::to_string(figures.streams),
         "http://127.0.0.1:" + std::to_string(port) + figures.path});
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

} // namespace httptest
