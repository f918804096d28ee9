// Requests per second of the common-runtime engine's forced HTTP/2 path against h2load on the same loopback nghttpd
// (HTTP/2 over TLS) in the same run: 2,000 GETs of 1 KiB, 100 in flight at once, each a task on the shared pool that
// awaits its response and reads its body to the end, as a caller of the engine does; h2load makes the same requests
// over one connection of 100 concurrent streams. "ratio" is the engine's rate over h2load's (above 1: the engine is
// faster); machines here are shared, so the ratio is the figure to read.
#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/URIBuilder.h"

#include "LocalhostNghttpd.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>

namespace {

using namespace clientruntime;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 2000;
constexpr int kInFlight = 100;

// One nghttpd for the run, whose certificate the engine trusts; "/get" holds 1 KiB.
class Http2Server {
public:
    static Http2Server &shared() {
        static Http2Server server;
        return server;
    }
    [[nodiscard]] std::uint16_t port() const { return nghttpd_.port(); }
    [[nodiscard]] std::string folder() const { return nghttpd_.folder().string(); }
    [[nodiscard]] std::string caFile() const { return nghttpd_.caFile(); }

private:
    Http2Server() { std::ofstream(nghttpd_.documents() / "get", std::ios::binary) << std::string(1024, 'q'); }

    benchsupport::LocalhostNghttpd nghttpd_;
};

// Counts requests down; the one that makes the count zero starts no successor.
class Run {
public:
    explicit Run(int requests) : remaining_(requests) {}
    void finish(bool failed) {
        std::lock_guard lock(mutex_);
        failures_ += failed ? 1 : 0;
        if (--remaining_ == 0) {
            changed_.notify_all();
        }
    }
    // Whether a request is still to be started (taking it).
    bool take() {
        std::lock_guard lock(mutex_);
        if (toStart_ == 0) {
            return false;
        }
        --toStart_;
        return true;
    }
    int wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return remaining_ == 0; });
        return failures_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int remaining_;
    int toStart_ = kRequests;
    int failures_ = 0;
};

// One of the kInFlight callers: requests one after another until none is left to start.
platform::async::Task<void> caller(CRTClientEngine &engine, std::shared_ptr<HTTPRequest> request, Run &run) {
    while (run.take()) {
        bool failed = false;
        try {
            auto response = co_await engine.executeHTTP2Request(request);
            auto body = co_await response->body().stream()->readToEndAsync();
            failed = response->statusCode() != HTTPStatusCode::ok || !body || body->size() != 1024;
        } catch (...) {
            failed = true;
        }
        run.finish(failed);
    }
}

// Seconds h2load reports for the same requests, or 0 when its output has none.
double h2loadSeconds(std::uint16_t port) {
    const std::string command = "h2load -n " + std::to_string(kRequests) + " -c 1 -m " + std::to_string(kInFlight) +
                                " https://localhost:" + std::to_string(port) + "/get 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return 0;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), n);
    }
    (void)::pclose(pipe);
    std::smatch match;
    if (!std::regex_search(output, match, std::regex("finished in ([0-9.]+)(ms|s),"))) {
        return 0;
    }
    return std::stod(match[1]) / (match[2] == "ms" ? 1000.0 : 1.0);
}

void BM_CRTClientEngineHttp2AgainstH2load(benchmark::State &state) {
    Http2Server &server = Http2Server::shared();
    HttpClientConfiguration configuration;
    configuration.setTlsConfiguration(std::make_shared<CRTClientTLSOptions>(server.folder(), server.caFile()));
    CRTClientEngine engine(configuration);
    // With the Host header that the pipeline's host step gives every request: HTTP/2's ":authority".
    Headers headers;
    headers.add("Host", "localhost:" + std::to_string(server.port()));
    auto request = std::make_shared<HTTPRequest>(
        HTTPMethodType::get,
        URIBuilder()
            .withScheme(URIScheme::https)
            .withHost("localhost")
            .withPort(server.port())
            .withPath("/get")
            .build(),
        std::move(headers),
        ByteStream());
    double engineSeconds = 0;
    double h2load = 0;
    int failures = 0;
    for (auto _ : state) {
        Run run(kRequests);
        const auto started = Clock::now();
        for (int i = 0; i < kInFlight; ++i) {
            platform::async::spawn(platform::async::ThreadPool::shared(), caller(engine, request, run));
        }
        failures += run.wait();
        engineSeconds += std::chrono::duration<double>(Clock::now() - started).count();
        h2load += h2loadSeconds(server.port());
    }
    const double requests = static_cast<double>(kRequests) * static_cast<double>(state.iterations());
    state.counters["engine_per_s"] = requests / engineSeconds;
    state.counters["h2load_per_s"] = h2load > 0 ? requests / h2load : 0;
    state.counters["ratio"] = h2load > 0 ? h2load / engineSeconds : 0;
    state.counters["failures"] = failures;
    if (failures != 0 || h2load == 0) {
        state.SkipWithError(failures != 0 ? "requests failed" : "h2load gave no figure");
    }
}
BENCHMARK(BM_CRTClientEngineHttp2AgainstH2load)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(QUORVEL_BENCH_SMOKE ? 1 : 3)
    ->UseRealTime();

} // namespace
