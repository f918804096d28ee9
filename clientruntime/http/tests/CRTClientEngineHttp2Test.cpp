// The common-runtime engine's forced HTTP/2 path: against nghttpd (which speaks nothing but "h2" over TLS) and the
// scripted h2 peer that answers with the DATA frames it received.
#include "clientruntime/CRTClientEngine.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/URIBuilder.h"

#include "runtimekit/CommonRunTimeError.h"

#include "support/BundleResources.h"
#include "support/EnginePeer.h"
#include "support/EngineTestSupport.h"
#include "support/RecordingTelemetry.h"

#include "platform/async/Executor.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/testing/Nghttpd.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

namespace clientruntime::crt_engine_http2_test {

using ::testsupport::BundleResources;

std::string text(const Data &data) {
    return std::string(data.begin(), data.end());
}

// The private CA of the bundle's localhost certificate, which both peers serve.
std::shared_ptr<HttpClientConfiguration> configuration(std::shared_ptr<HttpTelemetry> telemetry = nullptr) {
    auto &resources = BundleResources::shared();
    auto configuration = std::make_shared<HttpClientConfiguration>();
    configuration->setTlsConfiguration(std::make_shared<CRTClientTLSOptions>(
        resources.file("ca.pem").parent_path().string(), resources.file("ca.pem").string()));
    configuration->setSocketTimeout(20);
    configuration->setTelemetry(std::move(telemetry));
    return configuration;
}

std::shared_ptr<HTTPRequest> request(
    URIScheme scheme,
    std::uint16_t port,
    const std::string &path,
    HTTPMethodType method = HTTPMethodType::get,
    ByteStream body = ByteStream()) {
    URI uri = URIBuilder().withScheme(scheme).withHost("localhost").withPort(port).withPath(path).build();
    Headers headers;
    headers.add("Host", "localhost:" + std::to_string(port));
    return std::make_shared<HTTPRequest>(method, uri, std::move(headers), std::move(body));
}

// The response and its headers as its caller got it, before its body is read.
struct Received {
    std::shared_ptr<HTTPResponse> response;
    std::vector<Header> headers;
};

Data exchange(
    CRTClientEngine &engine, std::shared_ptr<HTTPRequest> request, int *status = nullptr, Received *kept = nullptr) {
    auto response = platform::async::syncWait(engine.executeHTTP2Request(std::move(request)));
    if (status != nullptr) {
        *status = rawValue(response->statusCode());
    }
    if (kept != nullptr) {
        *kept = {response, response->headers().headers()};
    }
    return platform::async::syncWait(response->body().stream()->readToEndAsync()).value_or(Data());
}

// The same from a job of the shared pool, where the body's writer starts in place rather than as a posted job.
platform::async::Task<Data>
fromPool(CRTClientEngine &engine, std::shared_ptr<HTTPRequest> request, int *status, Received *kept = nullptr) {
    co_await platform::async::resumeOn(platform::async::ThreadPool::shared());
    EXPECT_EQ(platform::async::currentExecutor(), &platform::async::ThreadPool::shared());
    auto response = co_await engine.executeHTTP2Request(std::move(request));
    *status = rawValue(response->statusCode());
    if (kept != nullptr) {
        *kept = {response, response->headers().headers()};
    }
    co_return (co_await response->body().stream()->readToEndAsync()).value_or(Data());
}

// One verbose nghttpd for the executable, serving "file" and echoing uploads.
class Server {
public:
    static Server &shared() {
        static Server server;
        return server;
    }
    [[nodiscard]] const ::testsupport::Nghttpd &nghttpd() const { return nghttpd_; }
    [[nodiscard]] const Data &file() const { return file_; }

private:
    Server() : nghttpd_(options()) {}
    ::testsupport::Nghttpd::Options options() {
        std::ofstream(documents_.path() / "file", std::ios::binary)
            .write(reinterpret_cast<const char *>(file_.data()), static_cast<std::streamsize>(file_.size()));
        auto &resources = BundleResources::shared();
        return {documents_.path(), resources.file("server.pem"), resources.file("server.key"), true, true};
    }

    Data file_ = ::testsupport::pattern(300'000);
    ::testsupport::TempFolder documents_;
    ::testsupport::Nghttpd nghttpd_;
};

TEST(CRTClientEngineOverHttp2, CarriesRequestsToNghttpdOverH2WhateverTheScheme) {
    const auto &server = Server::shared().nghttpd();
    ASSERT_NE(server.port(), 0) << server.log();
    CRTClientEngine engine(*configuration());
    for (URIScheme scheme : {URIScheme::https, URIScheme::http}) {
        SCOPED_TRACE(std::string(rawValue(scheme)));
        int status = 0;
        EXPECT_TRUE(exchange(engine, request(scheme, server.port(), "/file"), &status) == Server::shared().file());
        EXPECT_EQ(status, 200);
    }
    const Data upload = ::testsupport::pattern(100'000);
    EXPECT_TRUE(
        exchange(
            engine,
            request(
                URIScheme::https,
                server.port(),
                "/echo",
                HTTPMethodType::put,
                ByteStream::stream(std::make_shared<::testsupport::MemoryStream>(upload)))) == upload);
    EXPECT_TRUE(
        exchange(
            engine,
            request(URIScheme::https, server.port(), "/echo", HTTPMethodType::post, ByteStream::data(upload))) ==
        upload);
    // Separate pools for the two schemes, both speaking h2 over TLS; nothing went through HTTP/1.1.
    EXPECT_EQ(engine.serialExecutor().http2ConnectionPoolCount(), 2u);
    EXPECT_EQ(engine.serialExecutor().connectionPoolCount(), 0u);
    EXPECT_EQ(server.negotiatedProtocols(), (std::vector<std::string>{"h2", "h2"}));
}

::testsupport::EnginePeer &h2Peer() {
    auto &resources = BundleResources::shared();
    auto &peer =
        ::testsupport::EnginePeer::h2(resources.file("server.pem").string(), resources.file("server.key").string());
    EXPECT_NE(peer.port(), 0) << peer.output();
    return peer;
}

TEST(CRTClientEngineOverHttp2, WritesAStreamBodyInPiecesOf1024AndDataInOneFrame) {
    auto recording = std::make_shared<::testsupport::RecordingTelemetry>();
    CRTClientEngine engine(*configuration(std::make_shared<HttpTelemetry>("CRTClientEngine", recording)));
    const auto port = h2Peer().port();
    struct Case {
        const char *name;
        ByteStream body;
        const char *frames;
    };
    const Case cases[] = {
        {"a stream of 2,500 bytes",
         ByteStream::stream(std::make_shared<::testsupport::MemoryStream>(::testsupport::pattern(2500))),
         "1024,1024,452,0e"},
        {"300 bytes of data", ByteStream::data(::testsupport::pattern(300)), "300e"},
        {"no body", ByteStream::noStream(), "0e"},
    };
    for (bool onPool : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onPool ? ", from the pool" : ""));
            int status = 0;
            // A stream body is read once: each round gets its own.
            ByteStream body =
                c.body.kind() == ByteStream::Case::stream
                    ? ByteStream::stream(std::make_shared<::testsupport::MemoryStream>(::testsupport::pattern(2500)))
                    : c.body;
            auto made = request(URIScheme::https, port, "/record", HTTPMethodType::put, body);
            const Data answer =
                onPool ? platform::async::syncWait(fromPool(engine, made, &status)) : exchange(engine, made, &status);
            EXPECT_EQ(text(answer), c.frames);
            EXPECT_EQ(status, 200);
        }
    }
    EXPECT_EQ(
        ::testsupport::countedFor(*recording, "wrenfold.client.http.bytes_sent", "localhost:" + std::to_string(port)),
        2 * 2800);
    // Each stream's uptime is recorded by the task that wrote its body, which may end after its answer is in.
    const auto uptimes = [&] { return recording->valuesOf("wrenfold.client.http.connections.uptime").size(); };
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         uptimes() < 6 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::yield();
    }
    EXPECT_EQ(uptimes(), 6u);
}

// A body whose stream fails mid-way resets the stream, so the peer stops waiting for the rest, and the caller gets
// the stream's error rather than waiting for an answer that cannot come.
TEST(CRTClientEngineOverHttp2, ABodyThatFailsResetsTheStreamAndFailsTheCaller) {
    CRTClientEngine engine(*configuration());
    auto &peer = h2Peer();
    for (bool onPool : {false, true}) {
        SCOPED_TRACE(onPool ? "from the pool" : "from a plain thread");
        auto body = std::make_shared<::testsupport::MemoryStream>(::testsupport::pattern(10'000));
        body->failAt = 2048;
        auto made = request(URIScheme::https, peer.port(), "/record", HTTPMethodType::put, ByteStream::stream(body));
        try {
            int status = 0;
            (void)(onPool ? platform::async::syncWait(fromPool(engine, made, &status)) : exchange(engine, made));
            ADD_FAILURE() << "answered";
        } catch (const ClientError &error) {
            EXPECT_EQ(error.description(), "the disk went away");
        }
    }
    EXPECT_TRUE(peer.printed("EVENT reset /record 2")) << peer.output();
}

// The response carries its interim, main and trailing headers in arrival order, the main ones merged by name and
// there as its caller gets it, whether that caller continues on the pool or not; the trailer is in once the body has
// ended.
TEST(CRTClientEngineOverHttp2, HandsOverInterimMainAndTrailingHeadersInArrivalOrder) {
    using Seen = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const auto named = [](const std::vector<Header> &headers) {
        Seen seen;
        for (const Header &header : headers) {
            if (header.name.rfind("x-", 0) == 0) {
                seen.emplace_back(header.name, header.value);
            }
        }
        return seen;
    };
    CRTClientEngine engine(*configuration());
    for (bool onPool : {false, true}) {
        SCOPED_TRACE(onPool ? "from the pool" : "from the test's thread");
        int status = 0;
        auto made = request(URIScheme::https, h2Peer().port(), "/blocks");
        Received received;
        const Data body = onPool ? platform::async::syncWait(fromPool(engine, made, &status, &received))
                                 : exchange(engine, made, &status, &received);
        EXPECT_EQ(text(body), "body");
        EXPECT_EQ(status, 200);
        // The trailer may or may not be in yet.
        Seen atReceipt = named(received.headers);
        if (atReceipt.size() == 3) {
            atReceipt.pop_back();
        }
        EXPECT_EQ(atReceipt, (Seen{{"x-interim", {"1"}}, {"x-main", {"a", "b"}}}));
        ASSERT_NE(received.response, nullptr);
        EXPECT_EQ(
            named(received.response->headers().headers()),
            (Seen{{"x-interim", {"1"}}, {"x-main", {"a", "b"}}, {"x-trailer", {"t"}}}));
    }
}

// Streams end on their loop, whether their readers take the whole body or give it up after the head: each reader
// that gave up sees its body fail or end short, and the connection goes on carrying the next requests.
TEST(CRTClientEngineOverHttp2, ReadersThatGiveUpEndTheirStreamsAndTheConnectionGoesOn) {
    const auto &server = Server::shared().nghttpd();
    ASSERT_NE(server.port(), 0) << server.log();
    CRTClientEngine engine(*configuration());
    constexpr int kCallers = 24;
    std::mutex mutex;
    std::condition_variable finished;
    int whole = 0;
    int cut = 0;
    const auto caller = [&](bool givesUp) -> platform::async::Task<void> {
        auto response = co_await engine.executeHTTP2Request(request(URIScheme::https, server.port(), "/file"));
        if (givesUp) {
            response->cancelTransfer();
        }
        std::optional<Data> body;
        try {
            body = co_await response->body().stream()->readToEndAsync();
        } catch (const std::exception &) {
        }
        std::lock_guard lock(mutex);
        if (body && *body == Server::shared().file()) {
            ++whole;
        } else if (givesUp) {
            ++cut;
        }
        finished.notify_all();
    };
    for (int i = 0; i < kCallers; ++i) {
        platform::async::spawn(platform::async::ThreadPool::shared(), caller(i % 2 == 1));
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(finished.wait_for(lock, std::chrono::seconds(60), [&] { return whole + cut == kCallers; }))
        << whole << " whole, " << cut << " cut";
    // A reader that gave up after the whole body had come in may still have it.
    EXPECT_GE(whole, kCallers / 2);
    lock.unlock();
    EXPECT_TRUE(exchange(engine, request(URIScheme::https, server.port(), "/file")) == Server::shared().file());
}

// A server that takes the stream and never answers: the connection's monitoring ends it with the runtime's error
// after the socket time-out.
TEST(CRTClientEngineOverHttp2, AStreamTheServerNeverAnswersEnds) {
    auto settings = configuration();
    settings->setSocketTimeout(1);
    CRTClientEngine engine(*settings);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(
        (void)exchange(engine, request(URIScheme::https, h2Peer().port(), "/silent")), runtimekit::CommonRunTimeError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

} // namespace clientruntime::crt_engine_http2_test
