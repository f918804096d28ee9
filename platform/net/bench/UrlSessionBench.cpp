// UrlSession against bare libcurl multi: the same batch of HTTP/2 GETs over TLS to one loopback nghttpd, with the
// same CA file, so that the ratio of the two is what the session's worker, its queue and its records cost.
#include "platform/net/UrlSession.h"

#include "platform/testing/TempFolder.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace platform::foundation;
using namespace platform::net;

// Binds to port 0, which the zeroed address already holds, so the kernel picks a port and
// getsockname() tells which. The socket is closed before returning so that nghttpd can bind the
// same port.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Tells whether something listens on the loopback port, by opening a connection and dropping it at
// once.
bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// One nghttpd for the whole run, serving a 4 KiB file under a certificate for 127.0.0.1 and localhost.
class Server {
public:
    // Started by the first benchmark that asks and shared by the later ones; being a local static,
    // it is destroyed at process exit, which stops nghttpd.
    static Server &shared() {
        static Server server;
        return server;
    }
    [[nodiscard]] std::string url() const { return "https://localhost:" + std::to_string(port_) + "/body"; }
    [[nodiscard]] std::string caFile() const { return (folder_.path() / "cert.pem").string(); }
    ~Server() {
        // kill() takes 0 and -1 as whole sets of processes, so only a real child's id may reach
        // it. The wait reaps the child, and it is gone before folder_ is destroyed.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    Server() {
        const auto dir = folder_.path();
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the server starts.
        std::ofstream(dir / "body", std::ios::binary) << std::string(4096, 'q');
        // The certificate is self-signed, so cert.pem serves both as nghttpd's certificate and as
        // the clients' CA file. Its names have to cover the host in url(), or verification would
        // fail.
        const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "
                                 "/CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                                 (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() +
                                 " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) {
            throw std::runtime_error("openssl could not make a certificate");
        }
        // Chosen before the fork, so that parent and child know the same port.
        port_ = freePort();
        pid_ = ::fork();
        // The child builds its argument strings as locals, which stay alive until execl() replaces
        // the process. execl() returns only on failure; _exit() then ends the child without
        // running the exit handlers and static destructors it copied from the parent.
        if (pid_ == 0) {
            const std::string port = std::to_string(port_);
            const std::string docroot = "--htdocs=" + dir.string();
            const std::string key = (dir / "key.pem").string();
            const std::string cert = (dir / "cert.pem").string();
            ::execl(
                "/usr/sbin/nghttpd",
                "nghttpd",
                "--address=127.0.0.1",
                docroot.c_str(),
                port.c_str(),
                key.c_str(),
                cert.c_str(),
                static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // Up to 500 tries 10 ms apart, so about 5 s at most, ending as soon as the port answers.
        for (int i = 0; i < 500 && !accepts(port_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Asked again because the loop also ends when its tries run out.
        if (!accepts(port_)) {
            throw std::runtime_error("nghttpd did not start");
        }
    }

    // As a member it exists before the constructor body writes into it, and it outlives the
    // destructor body that stops the server.
    testsupport::TempFolder folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Counts the body and throws it away. It has to return the full size, since libcurl takes any
// other count as a write error and aborts the transfer.
std::size_t sink(char *, std::size_t size, std::size_t count, void *user) {
    *static_cast<std::size_t *>(user) += size * count;
    return size * count;
}

// |state.range(0)| concurrent GETs per iteration through one multi handle (and its connections) kept across
// iterations.
void BM_BareCurlMulti(benchmark::State &state) {
    // Fetched before the timed loop, so making the certificate and starting nghttpd are not
    // measured.
    Server &server = Server::shared();
    const auto batch = static_cast<int>(state.range(0));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM *multi = curl_multi_init();
    // The session's own connection limit, so that both wait for connections alike.
    curl_multi_setopt(
        multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(UrlSessionConfiguration{}.maximumConnectionsPerHost));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new handle per request, as the session makes one.
        for (int i = 0; i < batch; ++i) {
            CURL *easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, server.url().c_str());
            curl_easy_setopt(easy, CURLOPT_CAINFO, server.caFile().c_str());
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
            // Makes a request wait for a connection that can multiplex, so a batch of 32 shares
            // HTTP/2 connections where it would otherwise open more of them.
            curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &sink);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
            curl_multi_add_handle(multi, easy);
        }
        int running = 0;
        int done = 0;
        // Performs, collects the finished transfers and sleeps until there is more to do, until
        // the whole batch is done.
        while (done < batch) {
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    if (message->data.result != CURLE_OK) {
                        // Marks the run as failed without leaving the loop, so the rest of the
                        // batch is still drained and counted.
                        state.SkipWithError("a bare libcurl request failed");
                    }
                    curl_multi_remove_handle(multi, message->easy_handle);
                    curl_easy_cleanup(message->easy_handle);
                    ++done;
                }
            }
            // Skipped once the batch is done: with no transfer left to wake it, the poll could
            // sleep its full 1000 ms inside the measured time.
            if (done < batch) {
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
        }
    }
    curl_multi_cleanup(multi);
    // Counts requests and not batches, so the rates for 1 and 32 can be compared.
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BareCurlMulti)->Arg(1)->Arg(32)->UseRealTime();

// The same batch through one session, each request a dataTask whose completion counts down.
void BM_UrlSession(benchmark::State &state) {
    Server &server = Server::shared();
    const auto batch = static_cast<int>(state.range(0));
    UrlSessionConfiguration configuration;
    configuration.caFile = server.caFile();
    // A store of its own, so the run neither reads nor fills the process-wide one.
    configuration.cookieStorage = std::make_shared<HttpCookieStorage>();
    auto session = UrlSession::create(configuration);
    const Url url = *Url::parse(server.url());
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The completions capture these locals by reference; the wait at the end of the iteration
        // keeps them alive until the last one has run. They are set without the lock because no
        // request of this batch has started yet.
        int remaining = batch;
        bool failed = false;
        for (int i = 0; i < batch; ++i) {
            session->dataTask(UrlRequest(url), [&](UrlLoadResult result) {
                std::lock_guard lock(mutex);
                // One failed request marks the batch and still counts down, or the wait would
                // never end.
                failed = failed || !result.data;
                bytes += result.data ? result.data->size() : 0;
                --remaining;
                // Notified under the lock, so the waiting thread cannot go on before this call has
                // returned.
                changed.notify_one();
            });
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return remaining == 0; });
        if (failed) {
            state.SkipWithError("a UrlSession request failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// Real time, because the benchmark thread mostly sleeps while the session works, and its own CPU
// time would leave that work out.
BENCHMARK(BM_UrlSession)->Arg(1)->Arg(32)->UseRealTime();

} // namespace
