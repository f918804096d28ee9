// The URL-session engine against bare libcurl on one loopback nghttpd (HTTP/2 over TLS, the same certificate on
// both sides): 200 GETs of 16 KiB at once through one engine against the same through one libcurl multi handle
// (BM_EngineGetsRatio: "ratio" on open connections, "ratioNewConnections" for the first batch, which opens them),
// and a 64 MiB stream body uploaded through the engine's stream bridge against the same bytes given to libcurl's
// read callback (BM_BridgeUploadRatio). Each benchmark times both sides in the same run and reports libcurl's time
// over the engine's (below 1: what the engine's records, tasks, bridge, buffered bodies and per-connection trust
// cost); machines here are shared, so the ratios are the figures to read.
#include "clientruntime/BufferedStream.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/URIBuilder.h"
#include "clientruntime/URLSessionHTTPClient.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "LocalhostNghttpd.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/foundation/Bundle.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

using namespace clientruntime;
using Clock = std::chrono::steady_clock;

constexpr int kGets = 200;
constexpr std::size_t kGetSize = 16 << 10;
constexpr std::size_t kUploadSize = std::size_t{64} << 20;

// One nghttpd for the run under a self-signed localhost certificate, which is also the main bundle's "bench-ca"
// anchor: "/get" holds 16 KiB, "/sink" takes uploads and answers nothing.
class Server {
public:
    static Server &shared() {
        static Server server;
        return server;
    }
    [[nodiscard]] std::string url(const std::string &path) const {
        return "https://localhost:" + std::to_string(nghttpd_.port()) + path;
    }
    [[nodiscard]] std::uint16_t port() const { return nghttpd_.port(); }
    [[nodiscard]] std::string caFile() const { return nghttpd_.caFile(); }

private:
    Server() {
        std::ofstream(nghttpd_.documents() / "get", std::ios::binary) << std::string(kGetSize, 'q');
        std::ofstream(nghttpd_.documents() / "sink", std::ios::binary);
        platform::foundation::Bundle::setMain(
            std::make_shared<platform::foundation::Bundle>(platform::foundation::Bundle::Info{}, nghttpd_.folder()));
    }

    benchsupport::LocalhostNghttpd nghttpd_;
};

// An engine as a client would configure it, trusting the server's certificate.
std::unique_ptr<URLSessionHTTPClient> makeEngine() {
    auto configuration = std::make_shared<HttpClientConfiguration>();
    configuration->setTlsConfiguration(std::make_shared<URLSessionTLSOptions>("bench-ca"));
    return std::make_unique<URLSessionHTTPClient>(configuration);
}

std::shared_ptr<HTTPRequest> request(HTTPMethodType method, const std::string &path, ByteStream body = ByteStream()) {
    URI uri = URIBuilder()
                  .withScheme(URIScheme::https)
                  .withHost("localhost")
                  .withPort(Server::shared().port())
                  .withPath(path)
                  .build();
    return std::make_shared<HTTPRequest>(method, uri, Headers(), std::move(body));
}

// Counts answers down to zero; remembers whether any failed and the bytes of the bodies.
class Countdown {
public:
    explicit Countdown(int count) : remaining_(count) {}
    void arrive(std::size_t bytes, bool failed) {
        std::lock_guard lock(mutex_);
        bytes_ += bytes;
        failed_ = failed_ || failed;
        if (--remaining_ == 0) {
            changed_.notify_all();
        }
    }
    // The bytes of all bodies, or none when one failed.
    std::optional<std::size_t> wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return remaining_ == 0; });
        return failed_ ? std::nullopt : std::optional<std::size_t>(bytes_);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int remaining_;
    std::size_t bytes_ = 0;
    bool failed_ = false;
};

platform::async::Task<void> fetch(URLSessionHTTPClient &engine, std::shared_ptr<HTTPRequest> sent, Countdown &done) {
    std::size_t bytes = 0;
    bool failed = false;
    try {
        auto sending = engine.send(std::move(sent));
        auto response = co_await std::move(sending);
        auto reading = response->data();
        bytes = (co_await std::move(reading)).size();
        failed = rawValue(response->statusCode()) != 200;
    } catch (...) {
        failed = true;
    }
    done.arrive(bytes, failed);
}

double engineGetsSeconds(URLSessionHTTPClient &engine, int count) {
    const auto start = Clock::now();
    Countdown done(count);
    for (int i = 0; i < count; ++i) {
        platform::async::spawn(
            platform::async::ThreadPool::shared(), fetch(engine, request(HTTPMethodType::get, "/get"), done));
    }
    if (done.wait() != count * kGetSize) {
        throw std::runtime_error("an engine GET failed");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t sink(char *, std::size_t size, std::size_t count, void *user) {
    *static_cast<std::size_t *>(user) += size * count;
    return size * count;
}

void setCommonOptions(CURL *easy, const std::string &url) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, Server::shared().caFile().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
}

// The same GETs through one multi handle kept across iterations (and so its connection), a new easy handle for
// each request as the engine makes one, and the engine's connection limit.
double curlGetsSeconds(CURLM *multi, int count) {
    const auto start = Clock::now();
    const std::string url = Server::shared().url("/get");
    std::size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        CURL *easy = curl_easy_init();
        setCommonOptions(easy, url);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &sink);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
        curl_multi_add_handle(multi, easy);
    }
    int done = 0;
    bool failed = false;
    while (done < count) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                failed = failed || message->data.result != CURLE_OK;
                curl_multi_remove_handle(multi, message->easy_handle);
                curl_easy_cleanup(message->easy_handle);
                ++done;
            }
        }
        if (done < count) {
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
    if (failed || bytes != count * kGetSize) {
        throw std::runtime_error("a libcurl GET failed");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_EngineGetsRatio(benchmark::State &state) {
    (void)Server::shared();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto engine = makeEngine();
    CURLM *multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(engine->config()->maxConnections()));
    double ours = 0;
    double peer = 0;
    double oursCold = 0;
    double peerCold = 0;
    try {
        // The first batch on each side opens its connections (libcurl puts at most 100 streams on one, and opens
        // more, up to the limit, for the rest); it is timed apart.
        oursCold = engineGetsSeconds(*engine, kGets);
        peerCold = curlGetsSeconds(multi, kGets);
        for (auto _ : state) {
            ours += engineGetsSeconds(*engine, kGets);
            peer += curlGetsSeconds(multi, kGets);
        }
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kGets);
    state.counters["ratio"] = ours > 0 ? peer / ours : 0;
    state.counters["ratioNewConnections"] = oursCold > 0 ? peerCold / oursCold : 0;
}
BENCHMARK(BM_EngineGetsRatio)->UseRealTime()->Unit(benchmark::kMillisecond);

double engineUploadSeconds(URLSessionHTTPClient &engine, const Data &bytes) {
    // A closed buffered stream of the bytes: its length is known, it is read in the bridge's pieces.
    auto body = std::make_shared<BufferedStream>(bytes, true);
    const auto start = Clock::now();
    Countdown done(1);
    platform::async::spawn(
        platform::async::ThreadPool::shared(),
        fetch(engine, request(HTTPMethodType::put, "/sink", ByteStream::stream(body)), done));
    if (!done.wait()) {
        throw std::runtime_error("the engine's upload failed");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Upload {
    const Data *bytes;
    std::size_t offset = 0;
};

std::size_t readUpload(char *buffer, std::size_t size, std::size_t count, void *user) {
    auto &upload = *static_cast<Upload *>(user);
    const std::size_t n = std::min(size * count, upload.bytes->size() - upload.offset);
    std::memcpy(buffer, upload.bytes->data() + upload.offset, n);
    upload.offset += n;
    return n;
}

// The same PUT as the engine makes it, from a read callback over the bytes, on one easy handle kept across
// iterations (and so its connection).
double curlUploadSeconds(CURL *easy, const Data &bytes) {
    const auto start = Clock::now();
    Upload upload{&bytes};
    std::size_t received = 0;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK || curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200 || upload.offset != bytes.size()) {
        throw std::runtime_error("the libcurl upload failed");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_BridgeUploadRatio(benchmark::State &state) {
    (void)Server::shared();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const Data bytes(kUploadSize, 0x5a);
    auto engine = makeEngine();
    CURL *easy = curl_easy_init();
    setCommonOptions(easy, Server::shared().url("/sink"));
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &sink);
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    double ours = 0;
    double peer = 0;
    try {
        // Each side's connection first.
        (void)engineGetsSeconds(*engine, 1);
        (void)curlUploadSeconds(easy, Data(16, 0x5a));
        for (auto _ : state) {
            ours += engineUploadSeconds(*engine, bytes);
            peer += curlUploadSeconds(easy, bytes);
        }
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kUploadSize));
    state.counters["ratio"] = ours > 0 ? peer / ours : 0;
}
BENCHMARK(BM_BridgeUploadRatio)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
