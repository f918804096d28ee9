// Requests per second through our connection manager against libcurl's multi interface, both keeping the same number
// of connections alive to the same loopback server (our HTTP server, on loops of its own) in the same run.
// BM_ManagerVersusCurl runs a batch through each in turn and reports "ratio" = our rate / curl's rate (above 1: ours
// is faster); machines here are shared, so the ratio is the figure to read.
#include "support/h1_server_harness.h"

#include <tazu/http/connection_manager.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Used for the manager's connection limit and for both of curl's, so the two sides compete on
// equal terms.
constexpr int kConnections = 8;
constexpr int kBatch = 2000;

// State shared between the benchmark thread, which waits in runManager, and the callbacks that
// finish requests. The counters are atomic for that reason; failures is not reset between runs.
struct Batch {
    tazu_http_connection_manager *manager = nullptr;
    std::atomic<int> remaining{0};
    std::atomic<int> failures{0};
    std::mutex mutex;
    std::condition_variable done;
    tazu_http_message *request = nullptr;
};

// One per request: runManager allocates it, it travels as user_data through the callbacks, and
// finish deletes it.
struct Job {
    Batch *batch = nullptr;
    tazu_http_connection *connection = nullptr;
};

void finish(Job *job, bool ok) {
    // Copied out first because the job is deleted before the counter is touched.
    Batch *batch = job->batch;
    if (!ok)
        batch->failures++;
    delete job;
    if (--batch->remaining == 0) {
        // Taking the mutex keeps the notification from falling between the waiter's check of
        // remaining and its going to sleep, where it would be lost and the wait would not end.
        std::lock_guard<std::mutex> lock(batch->mutex);
        batch->done.notify_all();
    }
}

void onAcquired(tazu_http_connection *connection, int error, void *ud) {
    auto *job = static_cast<Job *>(ud);
    // There is no connection to give back here, but the job must still be counted or runManager
    // would wait forever.
    if (connection == nullptr || error != 0)
        return finish(job, false);
    job->connection = connection;
    tazu_http_make_request_options o{};
    o.self_size = sizeof(o);
    o.request = job->batch->request;
    o.user_data = job;
    // The job is deleted by finish, so the connection is handed back while job can still be read.
    // Counting last also means that a batch does not end while one of these connections is still
    // out.
    o.on_complete = [](tazu_http_stream *stream, int error, void *ud) {
        auto *job = static_cast<Job *>(ud);
        tazu_http_stream_release(stream);
        tazu_http_connection_manager_release_connection(job->batch->manager, job->connection);
        finish(job, error == 0);
    };
    tazu_http_stream *stream = tazu_http_connection_make_request(connection, &o);
    if (stream == nullptr || tazu_http_stream_activate(stream) != 0) {
        tazu_http_stream_release(stream);
        tazu_http_connection_manager_release_connection(job->batch->manager, connection);
        finish(job, false);
    }
}

double runManager(Batch &batch, int count) {
    auto start = std::chrono::steady_clock::now();
    // Set before the first acquire, since a callback may count down while the loop is still
    // handing out jobs. Just one batch may therefore run at a time.
    batch.remaining = count;
    for (int i = 0; i < count; ++i)
        tazu_http_connection_manager_acquire_connection(batch.manager, onAcquired, new Job{&batch, nullptr});
    std::unique_lock<std::mutex> lock(batch.mutex);
    // The predicate covers a batch that finishes before the wait begins, when the notification has
    // already passed.
    batch.done.wait(lock, [&] { return batch.remaining == 0; });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t discard(char *, size_t size, size_t n, void *) {
    // libcurl treats a count other than the one it passed as a write error and fails the transfer;
    // without this callback it would write the bodies to standard output.
    return size * n;
}

// Drives the transfers on the calling thread. The easy handles last for one call, but the
// connections belong to |multi|, so a later call finds them open.
double runCurl(CURLM *multi, const std::string &url, int count, int *failures) {
    auto start = std::chrono::steady_clock::now();
    std::vector<CURL *> idle;
    int started = 0;
    int finished = 0;
    auto add = [&] {
        CURL *easy = idle.empty() ? curl_easy_init() : idle.back();
        if (!idle.empty())
            idle.pop_back();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_multi_add_handle(multi, easy);
        ++started;
    };
    // curl walks its queue of waiting handles on every completion: a few per connection in flight keeps it at its
    // best, where the manager takes the whole batch at once.
    while (started < count && started - finished < kConnections * 4)
        add();
    while (finished < count) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            // This counts failed transfers; an HTTP error status is still CURLE_OK, as
            // CURLOPT_FAILONERROR is not set.
            if (msg->data.result != CURLE_OK)
                ++*failures;
            curl_multi_remove_handle(multi, msg->easy_handle);
            idle.push_back(msg->easy_handle);
            ++finished;
            // Each completion starts one more transfer, which holds the number in flight at 32
            // until the batch runs out.
            if (started < count)
                add();
        }
        // Sleeps until a socket is ready or 100 ms have passed; skipped after the last completion
        // so that no idle wait enters the measured time.
        if (finished < count)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL *easy : idle)
        curl_easy_cleanup(easy);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ManagerVersusCurl(benchmark::State &state) {
    tazu_http_library_init(tazu_default_allocator());
    curl_global_init(CURL_GLOBAL_DEFAULT);
    tazu_event_loop_group_options serverLoops{};
    serverLoops.loop_count = 1;
    tazu_event_loop_group *serverGroup = tazu_event_loop_group_new(tazu_default_allocator(), &serverLoops);
    tazu_event_loop_group_options clientLoops{};
    clientLoops.loop_count = 2;
    tazu_event_loop_group *clientGroup = tazu_event_loop_group_new(tazu_default_allocator(), &clientLoops);
    {
        // Lives in an inner scope so that it is destroyed before the event loop group it runs on
        // is released.
        httptest::TestServer server(serverGroup);
        tazu_host_resolver_default_options resolverOptions{4, clientGroup, nullptr, nullptr};
        tazu_host_resolver *resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
        tazu_client_bootstrap_options bootstrapOptions{};
        bootstrapOptions.event_loop_group = clientGroup;
        bootstrapOptions.host_resolver = resolver;
        tazu_client_bootstrap *bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &bootstrapOptions);
        tazu_socket_options socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
        tazu_http_connection_manager_options o{};
        o.bootstrap = bootstrap;
        o.socket_options = &socketOptions;
        o.host = httptest::cursor("127.0.0.1");
        o.port = server.port;
        o.max_connections = kConnections;
        Batch batch;
        batch.manager = tazu_http_connection_manager_new(tazu_default_allocator(), &o);
        batch.request = tazu_http_message_new_request(tazu_default_allocator());
        tazu_http_message_set_request_method(batch.request, httptest::cursor("GET"));
        tazu_http_message_set_request_path(batch.request, httptest::cursor("/hello"));
        tazu_http_message_add_header(
            batch.request,
            {httptest::cursor("Host"), httptest::cursor("127.0.0.1"), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});

        CURLM *multi = curl_multi_init();
        // curl_multi_setopt is variadic and reads these options as long, so a plain int would have
        // the wrong type.
        curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kConnections));
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kConnections));
        std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/hello";

        // Warm both pools up first.
        int curlFailures = 0;
        // Runs 32 requests a side outside the timed loop. Their times are dropped, but their
        // failures stay in the counter.
        runManager(batch, kConnections * 4);
        runCurl(multi, url, kConnections * 4, &curlFailures);
        double ours = 0;
        double theirs = 0;
        for (auto _ : state) {
            ours += runManager(batch, kBatch);
            theirs += runCurl(multi, url, kBatch, &curlFailures);
        }
        double n = static_cast<double>(state.iterations()) * kBatch;
        state.counters["ours_per_s"] = n / ours;
        state.counters["curl_per_s"] = n / theirs;
        // The request count cancels out of (n / ours) / (n / theirs). With 2 s for ours and 3 s
        // for curl the ratio is 1.5.
        state.counters["ratio"] = theirs / ours;
        state.counters["failures"] = batch.failures + curlFailures;

        // What uses a resource goes before the resource: request and manager first, then the
        // bootstrap, the resolver and, outside the scope, the loop groups.
        curl_multi_cleanup(multi);
        tazu_http_message_release(batch.request);
        tazu_http_connection_manager_release(batch.manager);
        tazu_client_bootstrap_release(bootstrap);
        tazu_host_resolver_release(resolver);
    }
    tazu_event_loop_group_release(clientGroup);
    tazu_event_loop_group_release(serverGroup);
    curl_global_cleanup();
    tazu_http_library_clean_up();
}

// Real time is used because much of the work runs on event loop threads, which the calling
// thread's CPU time would miss.
BENCHMARK(BM_ManagerVersusCurl)->Unit(benchmark::kMillisecond)->Iterations(QUORVEL_BENCH_SMOKE ? 1 : 5)->UseRealTime();

} // namespace
