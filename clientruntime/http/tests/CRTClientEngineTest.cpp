// The common-runtime engine over HTTP/1.1: its pools, its settings, and exchanges with the simulator (over TLS, its CA
// named in CRTClientTLSOptions) and with a scripted h11 peer (cleartext).
#include "clientruntime/CRTClientEngine.h"

#include "clientruntime/ByteStreamError.h"
#include "clientruntime/ChunkedBody.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/URIBuilder.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "runtimekit/CommonRunTimeError.h"

#include "support/EnginePeer.h"
#include "support/EngineTestSupport.h"
#include "support/RecordingTelemetry.h"

#include "platform/async/Continuation.h"
#include "platform/async/SyncWait.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <thread>

namespace clientruntime::crt_client_engine_test {

using ::testsupport::EnginePeer;
using ::testsupport::sha256Hex;
using ::testsupport::Simulator;

// Drives CRTClientEngine through real exchanges and checks what it hands back. The helpers build a
// request, block on the engine's coroutine until a response is there, and drain its body, so a
// failure in the engine reaches a test as a thrown exception either from send or from readBody.
// Which of the two throws is part of what is checked. One group of tests looks only at pools and
// settings without sending, one talks TLS to the shared simulator, and one talks cleartext to the
// h11 peer. FramedBody supplies the upload tests with chunks that it frames itself and with a
// failure they can time.
std::string text(const Data &data) {
    return std::string(data.begin(), data.end());
}

// The host is fixed to localhost, so requests from one engine to one port with the same scheme
// share a pool, which the pool counts below rely on.
std::shared_ptr<HTTPRequest> request(
    URIScheme scheme,
    std::uint16_t port,
    const std::string &path,
    HTTPMethodType method = HTTPMethodType::get,
    ByteStream body = ByteStream(),
    Headers headers = Headers()) {
    URI uri = URIBuilder().withScheme(scheme).withHost("localhost").withPort(port).withPath(path).build();
    return std::make_shared<HTTPRequest>(method, uri, std::move(headers), std::move(body));
}

// Blocks the calling thread until the engine hands over a response, and rethrows what the
// coroutine threw. The body may still be arriving when it returns, so a connection that dies later
// shows up in readBody instead.
std::shared_ptr<HTTPResponse> send(CRTClientEngine &engine, std::shared_ptr<HTTPRequest> request) {
    return platform::async::syncWait(engine.send(std::move(request)));
}

// Reads what is left of the body, not what an earlier read already took. A stream that ends with
// no data gives an empty Data, so the two cases look alike to the caller, while a broken body
// throws.
Data readBody(const std::shared_ptr<HTTPResponse> &response) {
    return platform::async::syncWait(response->body().stream()->readToEndAsync()).value_or(Data());
}

// Compares pool pointers: two endpoints share a pool when scheme, host and effective port agree. A
// port left out counts as the scheme's default, the path plays no part, and the host is compared
// letter for letter.
TEST(CRTClientEngine, KeysItsPoolsBySchemeHostAndPort) {
    CRTClientEngine engine(HttpClientConfiguration{});
    auto &pools = engine.serialExecutor();
    struct Case {
        const char *name;
        const char *first;
        const char *second;
        bool shared;
    };
    const Case cases[] = {
        {"https with and without 443", "https://h.test/a", "https://h.test:443/b", true},
        {"http with and without 80", "http://h.test/", "http://h.test:80/", true},
        {"hosts apart in letter case", "https://h.test/", "https://H.test/", false},
        {"schemes apart", "http://h.test:8080/", "https://h.test:8080/", false},
        {"ports apart", "https://h.test/", "https://h.test:8443/", false},
        {"https on 80 and http", "https://h.test:80/", "http://h.test/", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto first = pools.getOrCreateConnectionPool(Endpoint(c.first));
        EXPECT_EQ(first == pools.getOrCreateConnectionPool(Endpoint(c.second)), c.shared);
        // Asked again after the second endpoint was looked up, so that making another pool is
        // shown not to replace the first.
        EXPECT_EQ(first, pools.getOrCreateConnectionPool(Endpoint(c.first)));
    }
    // One engine serves all the cases, so pools carry over between them. The distinct keys are
    // https h.test on 443, 80, 8080 and 8443, http h.test on 80 and 8080, and https H.test on 443,
    // which makes seven.
    EXPECT_EQ(pools.connectionPoolCount(), 7u);
    // The HTTP/2 managers are a map of their own.
    EXPECT_EQ(pools.http2ConnectionPoolCount(), 0u);
    // The same default-port rule holds here: naming 443 finds the manager made without a port, so
    // the count stays at one.
    auto h2 = pools.getOrCreateHTTP2ConnectionPool(Endpoint("https://h.test/"));
    EXPECT_EQ(h2, pools.getOrCreateHTTP2ConnectionPool(Endpoint("https://h.test:443/")));
    EXPECT_EQ(pools.http2ConnectionPoolCount(), 1u);
    // Keys that compare equal must also hash equal, or a hash map would miss the existing pool and
    // make a second one for the same endpoint.
    EXPECT_EQ(
        std::hash<ConnectionPoolID>()(ConnectionPoolID::of(Endpoint("https://h.test/"))),
        std::hash<ConnectionPoolID>()(ConnectionPoolID::of(Endpoint("https://h.test:443/"))));
}

// Timeouts are configured in seconds as doubles, and the settings hold whole 32-bit numbers,
// milliseconds for connecting and seconds for the socket. A value that cannot be expressed that
// way becomes no timeout at all instead of a wrapped or clamped number.
TEST(CRTClientEngine, TakesItsSettingsFromTheConfiguration) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        std::optional<double> connectTimeout;
        double socketTimeout;
        std::optional<std::uint32_t> connectTimeoutMs;
        std::optional<std::uint32_t> socketTimeoutSeconds;
    };
    // Rounding goes up, so a short timeout never turns into zero: 0.0015 s is 1.5 ms and becomes
    // 2, and 0.2 s becomes 1. The limit is 4294967295 in the target unit: 4.3e6 s is 4300000000 ms
    // and is dropped, while 4294967.295 s lands exactly on the limit and is kept.
    const Case cases[] = {
        {"defaults", std::nullopt, 60, std::nullopt, 60},
        {"fractions round up", 0.0015, 0.2, 2, 1},
        {"not finite", inf, std::nan(""), std::nullopt, std::nullopt},
        {"beyond 32 bits", 4.3e6, 4.3e9, std::nullopt, std::nullopt},
        {"the largest that fits", 4294967.295, 4294967295.0, 4294967295u, 4294967295u},
        {"zero and below", 0, -1, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpClientConfiguration configuration(c.connectTimeout, c.socketTimeout);
        CRTClientEngine engine(configuration);
        EXPECT_EQ(engine.serialExecutor().settings().connectTimeoutMs, c.connectTimeoutMs);
        EXPECT_EQ(engine.serialExecutor().settings().socketTimeout, c.socketTimeoutSeconds);
    }
    // Carries the TLS options of a different engine and a limit of 7 connections, to show that the
    // first are ignored and the second reaches both the engine and its pool settings.
    HttpClientConfiguration configuration(
        std::nullopt, 60, URIScheme::https, Headers(), std::make_shared<URLSessionTLSOptions>("ca"), nullptr, 7);
    CRTClientEngine engine(configuration);
    // Another engine's TLS options are not this one's.
    EXPECT_EQ(engine.serialExecutor().settings().crtTLSOptions, nullptr);
    EXPECT_EQ(engine.maxConnectionsPerEndpoint(), 7);
    EXPECT_EQ(engine.serialExecutor().settings().maxConnectionsPerEndpoint, 7);
    EXPECT_EQ(engine.windowSize(), CRTClientEngine::DEFAULT_STREAM_WINDOW_SIZE);
    EXPECT_EQ(engine.telemetry(), CRTClientEngine::noOpCrtClientEngineTelemetry());
    EXPECT_EQ(engine.telemetry()->tracerScope(), "CRTClientEngine");
    EXPECT_TRUE(engine.supportsForcedHTTP2());
}

// The simulator's CA through the engine's TLS options: a directory and a file in it.
std::shared_ptr<CRTClientTLSOptions> simulatorTrust() {
    // The options need the directory as well as the file before they count as naming a CA, so both
    // are derived from the one path.
    const std::filesystem::path ca = Simulator::shared().caFile();
    return std::make_shared<CRTClientTLSOptions>(ca.parent_path().string(), ca.string());
}

// Returned by pointer so that a test can still change telemetry or TLS options. Such changes are
// made before the engine is constructed from it.
std::shared_ptr<HttpClientConfiguration> simulatorConfiguration() {
    auto configuration = std::make_shared<HttpClientConfiguration>();
    configuration->setTlsConfiguration(simulatorTrust());
    configuration->setSocketTimeout(20);
    return configuration;
}

std::shared_ptr<HTTPRequest> simulatorRequest(const std::string &path) {
    return request(URIScheme::https, static_cast<std::uint16_t>(Simulator::shared().port()), path);
}

// The simulator is one shared instance for the whole process, so tests that script it use this
// fixture to start from a reset one.
class CRTClientEngineAgainstSimulator : public ::testing::Test {
protected:
    void SetUp() override { Simulator::shared().reset(); }
};

TEST_F(CRTClientEngineAgainstSimulator, HandsOverTheHeadBeforeTheBodyAndKeepsTheStatusReceived) {
    auto recording = std::make_shared<::testsupport::RecordingTelemetry>();
    auto configuration = simulatorConfiguration();
    configuration->setTelemetry(std::make_shared<HttpTelemetry>("CRTClientEngine", recording));
    CRTClientEngine engine(*configuration);
    // The second piece is held behind the gate "g", which makes the order of arrival certain
    // instead of a matter of timing. The status 299 has no common name, and the two spellings of
    // X-One test that header names are matched without regard to case.
    Simulator::shared().script(
        "GET",
        "/pieces",
        R"([{"status": 299, "pieces": ["first", "second"], "gate": "g", "headers": [["X-One", "a"], ["x-one", "b"]]}])");
    // Returns although the gate is still closed. An engine that waited for the whole body would
    // block here, since the gate is opened only further down.
    auto response = send(engine, simulatorRequest("/pieces"));
    // Neither a missing resource nor anything else: the number received.
    EXPECT_EQ(rawValue(response->statusCode()), 299);
    EXPECT_EQ(response->headers().values("X-One"), (std::vector<std::string>{"a", "b"}));
    auto body = response->body().stream();
    // Only the first piece has come: the head was handed over before the rest of the body.
    EXPECT_EQ(text(platform::async::syncWait(body->readAsync(100)).value_or(Data())), "first");
    (void)Simulator::shared().control("POST", "gate", platform::foundation::readJson(R"({"name": "g"})"));
    // The first piece was consumed by the read above, so only the second is left.
    EXPECT_EQ(text(readBody(response)), "second");

    // A status outside the usual 1xx to 5xx classes has to come through as the bare number too.
    Simulator::shared().script("GET", "/600", R"([{"status": 600, "body": "x"}])");
    auto unnamed = send(engine, simulatorRequest("/600"));
    EXPECT_EQ(text(readBody(unnamed)), "x");
    EXPECT_EQ(rawValue(unnamed->statusCode()), 600);

    // Both requests went to the same scheme, host and port, so there is one pool.
    EXPECT_EQ(engine.serialExecutor().connectionPoolCount(), 1u);
    // Only body bytes are counted, over both exchanges: "first" is 5, "second" is 6 and "x" is 1,
    // which makes 12.
    EXPECT_EQ(
        ::testsupport::countedFor(
            *recording,
            "wrenfold.client.http.bytes_received",
            "localhost:" + std::to_string(Simulator::shared().port())),
        12);
    auto spans = recording->spans();
    // One span per request. The size is asserted, not just expected, because the next line indexes
    // into the vector.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_TRUE(spans[0].ended);
    EXPECT_EQ(recording->valuesOf("wrenfold.client.http.connections.acquire_duration").size(), 2u);
    EXPECT_EQ(engine.telemetry()->httpMetricsUsage().connectionsLimit, 50);
}

// Where the connection dies decides who gets the error. Before the head there is no response, so
// send throws. After the head the caller already holds a response with status 200, and the error
// comes out of reading its body.
TEST_F(CRTClientEngineAgainstSimulator, FailsWithTheRuntimesErrorWhenTheConnectionDies) {
    CRTClientEngine engine(*simulatorConfiguration());
    Simulator::shared().script("GET", "/drop", R"([{"closeBeforeHead": true}])");
    EXPECT_THROW(send(engine, simulatorRequest("/drop")), runtimekit::CommonRunTimeError);

    Simulator::shared().script("GET", "/cut", R"([{"pieces": ["half"], "cutAfterPieces": true}])");
    auto response = send(engine, simulatorRequest("/cut"));
    EXPECT_EQ(rawValue(response->statusCode()), 200);
    EXPECT_THROW(readBody(response), runtimekit::CommonRunTimeError);
}

// A trust store that cannot be loaded fails the pool and leaves nothing: the system's trust never stands in, and
// once the file is there the next request makes the pool.
TEST_F(CRTClientEngineAgainstSimulator, AFailedPoolIsMadeAgainByTheNextRequest) {
    ::testsupport::TempFolder folder;
    // Names a file that does not exist yet. The folder does exist, so the CA file is the one thing
    // that cannot be loaded.
    const auto ca = folder.path() / "ca.pem";
    auto configuration = simulatorConfiguration();
    configuration->setTlsConfiguration(std::make_shared<CRTClientTLSOptions>(folder.path().string(), ca.string()));
    CRTClientEngine engine(*configuration);
    EXPECT_THROW(send(engine, simulatorRequest("/api/sping")), runtimekit::CommonRunTimeError);
    // The failed attempt must not stay in the map, or the later request would find the broken
    // entry instead of making a pool.
    EXPECT_EQ(engine.serialExecutor().connectionPoolCount(), 0u);

    // The same engine and the same options are used from here on. Only the file on disk has
    // changed, so success shows that the trust store is read again when the pool is made.
    std::filesystem::copy_file(Simulator::shared().caFile(), ca);
    auto response = send(engine, simulatorRequest("/api/sping"));
    EXPECT_EQ(rawValue(response->statusCode()), 200);
    (void)readBody(response);
    EXPECT_EQ(engine.serialExecutor().connectionPoolCount(), 1u);
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. If the peer did not
// start, its output is printed with the failure.
EnginePeer &h1Peer() {
    EnginePeer &peer = EnginePeer::h1();
    EXPECT_NE(peer.port(), 0) << peer.output();
    return peer;
}

std::shared_ptr<HTTPRequest> peerRequest(
    const std::string &path,
    HTTPMethodType method = HTTPMethodType::get,
    ByteStream body = ByteStream(),
    Headers headers = Headers()) {
    // As the pipeline's host step gives every request; h11 refuses a request without it.
    headers.add("Host", "localhost");
    return request(URIScheme::http, h1Peer().port(), path, method, std::move(body), std::move(headers));
}

// Headers of one response come in up to three parts, and the response object gathers them as they
// arrive. Headers from an interim head stay in front of those of the main head, and trailers are
// added to a response the caller already holds.
TEST(CRTClientEngineAgainstH11, AccumulatesInterimMainAndTrailingHeadersInArrivalOrder) {
    CRTClientEngine engine(HttpClientConfiguration{});
    auto interim = send(engine, peerRequest("/interim"));
    EXPECT_EQ(interim->statusCode(), HTTPStatusCode::ok);
    const auto headers = interim->headers().headers();
    ASSERT_GE(headers.size(), 2u);
    EXPECT_EQ(headers[0].name, "X-Interim");
    EXPECT_EQ(headers[1].name, "X-Main");
    EXPECT_EQ(text(readBody(interim)), "ok");

    auto trailing = send(engine, peerRequest("/trailers"));
    EXPECT_EQ(trailing->headers().value("X-Main"), "2");
    // Has to be checked before the body is read to its end, since the trailer turns up in the same
    // object afterwards.
    EXPECT_FALSE(trailing->headers().exists("X-Trailer"));
    // Sent while the /trailers body is still unread, so the engine has to serve a second exchange
    // beside an unfinished one.
    auto open = send(engine, peerRequest("/open"));
    EXPECT_EQ(open->statusCode(), HTTPStatusCode::noContent);
    EXPECT_EQ(text(readBody(trailing)), "firstsecond");
    // Added before the body stream closed.
    EXPECT_EQ(trailing->headers().value("X-Trailer"), "t");
}

// Races the first lookup of a pool: with nothing in the map yet, sixteen threads ask for the same
// endpoint at once, and exactly one pool may come of it.
TEST(CRTClientEngineAgainstH11, SixteenConcurrentFirstRequestsMakeOneManager) {
    CRTClientEngine engine(HttpClientConfiguration{});
    constexpr int kCallers = 16;
    std::latch ready(kCallers);
    // Sized before the threads start. Each thread writes only its own element and the main thread
    // reads after joining, so no lock is needed.
    std::vector<std::string> outcomes(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            auto sent = peerRequest("/status/" + std::to_string(i % 2 == 0 ? 200 : 201));
            // The request is built before the latch, so that the threads leave it together and go
            // straight into send.
            ready.arrive_and_wait();
            try {
                auto response = send(engine, sent);
                outcomes[i] = std::to_string(rawValue(response->statusCode())) + " " + text(readBody(response));
            } catch (const platform::core::Error &error) {
                // An exception that leaves a thread's function ends the process, so the error is
                // stored as text and shows up in the comparison below.
                outcomes[i] = error.description();
            }
        });
    }
    for (auto &caller : callers) {
        caller.join();
    }
    for (int i = 0; i < kCallers; ++i) {
        EXPECT_EQ(outcomes[i], i % 2 == 0 ? "200 s" : "201 s");
    }
    EXPECT_EQ(engine.serialExecutor().connectionPoolCount(), 1u);
}

// Cleartext counterpart of the simulator's test: a drop before the head fails send, and a cut body
// fails only the reader.
TEST(CRTClientEngineAgainstH11, FailsWhenThePeerDropsBeforeTheHeadOrCutsTheBody) {
    CRTClientEngine engine(HttpClientConfiguration{});
    EXPECT_THROW(send(engine, peerRequest("/drop")), runtimekit::CommonRunTimeError);
    auto cut = send(engine, peerRequest("/cut"));
    EXPECT_THROW(readBody(cut), runtimekit::CommonRunTimeError);
}

// A body framed as chunks of its own (a size line, the bytes, a line end; "0" and a blank line at the end): what a
// signing chunked stream does. Chunk |failAt| waits until open() and then fails.
class FramedBody final : public ChunkedBody, public ChunkSource, public std::enable_shared_from_this<FramedBody> {
public:
    // A chunk size of zero would make the first chunk empty, which reads as the end of the body.
    FramedBody(Data bytes, std::size_t chunkSize) : bytes_(std::move(bytes)), chunkSize_(chunkSize) {}

    // shared_from_this needs the object to be owned by a shared_ptr, so a body given to the engine
    // is made with make_shared. One that lives on the stack can still be stepped by hand.
    std::shared_ptr<ChunkSource> chunkSource() override { return shared_from_this(); }

    // Loads the next slice into body_ and tells whether there was one. With 100000 bytes and
    // chunks of 65536, the calls load 65536, 34464 and then 0 bytes, and the last returns false.
    // The caller then takes getFinalChunk instead of the current chunk.
    platform::async::Task<bool> processNextChunk() override {
        // Compared before the count goes up, so the index starts at zero: with failAt at 3, three
        // chunks are delivered and the fourth call waits.
        if (failAt && chunks == *failAt) {
            co_await platform::async::withContinuation<void>([this](platform::async::Continuation<void> gate) {
                // Checking opened_ and storing the gate happen under one lock. Otherwise open()
                // could run between the two, find no gate to resume, and leave this coroutine
                // suspended for good.
                std::lock_guard lock(mutex_);
                if (opened_) {
                    gate.resume();
                } else {
                    gate_ = gate;
                }
            });
            throw ClientError::unknownError("the source went away");
        }
        // Keeps both iterators within bytes_. At the end start equals the size and count is 0, so
        // body_ becomes empty.
        const std::size_t start = std::min(offset_, bytes_.size());
        const std::size_t count = std::min(chunkSize_, bytes_.size() - start);
        body_.assign(
            bytes_.begin() + static_cast<std::ptrdiff_t>(start),
            bytes_.begin() + static_cast<std::ptrdiff_t>(start + count));
        offset_ += count;
        // Counts the empty step that ends the body as well, which is why the total is one more
        // than the number of framed chunks.
        ++chunks;
        co_return count > 0;
    }
    // Adds the framing around body_: the length in hexadecimal, a line end, the bytes and another
    // line end. For 65536 bytes the size line is "10000" and its line end, 7 bytes, so the chunk
    // is 7 + 65536 + 2 = 65545 bytes.
    Data getCurrentChunk() const override {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", body_.size());
        Data chunk(size, size + std::strlen(size));
        chunk.insert(chunk.end(), body_.begin(), body_.end());
        chunk.insert(chunk.end(), {'\r', '\n'});
        return chunk;
    }
    Data getCurrentChunkBody() const override { return body_; }
    platform::async::Task<Data> getFinalChunk() override { co_return Data{'0', '\r', '\n', '\r', '\n'}; }

    // Lets the waiting chunk fail. It may be called before or after the body reaches that chunk,
    // because opened_ is remembered.
    void open() {
        std::optional<platform::async::Continuation<void>> gate;
        {
            std::lock_guard lock(mutex_);
            opened_ = true;
            gate = std::move(gate_);
        }
        // Resumed after the lock is released, so that whatever the resumption runs does not hold
        // mutex_.
        if (gate) {
            gate->resume();
        }
    }

    // Stream: a known length that makes it eligible for chunks; nothing reads it as a plain stream.
    std::int64_t position() const override { return static_cast<std::int64_t>(offset_); }
    std::optional<std::int64_t> length() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool isEmpty() const override { return bytes_.empty(); }
    bool isSeekable() const override { return false; }
    // This and the other read methods throw, so an engine that treated the body as a plain stream
    // would fail the test instead of sending unframed bytes.
    std::optional<Data> read(std::size_t) override { throw std::logic_error("read as chunks only"); }
    platform::async::Task<std::optional<Data>> readAsync(std::size_t) override {
        throw std::logic_error("read as chunks only");
    }
    std::optional<Data> readToEnd() override { throw std::logic_error("read as chunks only"); }
    platform::async::Task<std::optional<Data>> readToEndAsync() override {
        throw std::logic_error("read as chunks only");
    }
    void write(const Data &) override {}
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

    // Unset means the body never fails. It is read without a lock, so it has to be set before the
    // body is given to the engine.
    std::optional<std::size_t> failAt;
    std::size_t chunks = 0;

private:
    Data bytes_;
    std::size_t chunkSize_;
    std::size_t offset_ = 0;
    // The slice loaded by the latest processNextChunk, without framing. The getters only look at
    // it, so they can be called repeatedly between steps.
    Data body_;
    // Guards opened_ and gate_, which open() and the sending side may touch from different
    // threads. The other members are not covered.
    std::mutex mutex_;
    bool opened_ = false;
    std::optional<platform::async::Continuation<void>> gate_;
};

Headers chunkedHeaders() {
    Headers headers;
    headers.add("Transfer-Encoding", "chunked");
    return headers;
}

// Checks that the engine passes the source's framing through untouched. Framing it a second time,
// or joining and splitting chunks, would change the sizes the peer reports.
TEST(CRTClientEngineAgainstH11, SendsAChunkedBodyAsItsSourceFramedIt) {
    auto recording = std::make_shared<::testsupport::RecordingTelemetry>();
    HttpClientConfiguration configuration;
    configuration.setTelemetry(std::make_shared<HttpTelemetry>("CRTClientEngine", recording));
    CRTClientEngine engine(configuration);
    const Data bytes = ::testsupport::pattern(5u << 20);
    auto body = std::make_shared<FramedBody>(bytes, 65536);
    auto response =
        send(engine, peerRequest("/upload", HTTPMethodType::put, ByteStream::stream(body), chunkedHeaders()));
    const std::string answer = text(readBody(response));

    // What the peer parsed is what the source framed: every framed chunk one HTTP chunk, then the final one.
    FramedBody again(bytes, 65536);
    Data framed;
    std::string sizes;
    while (platform::async::syncWait(again.processNextChunk())) {
        const Data chunk = again.getCurrentChunk();
        framed.insert(framed.end(), chunk.begin(), chunk.end());
        sizes += std::to_string(chunk.size()) + ",";
    }
    const Data last = platform::async::syncWait(again.getFinalChunk());
    framed.insert(framed.end(), last.begin(), last.end());
    sizes += std::to_string(last.size());
    EXPECT_EQ(answer, std::to_string(framed.size()) + " " + sha256Hex(framed) + " " + sizes + " -");
    // 5 MiB in pieces of 65536 bytes is 80 chunks, plus the empty step that reported the end.
    EXPECT_EQ(body->chunks, 81u);

    // The metric counts bytes as sent, framing included: 5243605, not the 5242880 bytes of
    // payload.
    EXPECT_EQ(
        ::testsupport::countedFor(
            *recording, "wrenfold.client.http.bytes_sent", "localhost:" + std::to_string(h1Peer().port())),
        static_cast<std::int64_t>(framed.size()));
}

// The header asks for a chunked body but the stream cannot supply chunks. The caller gets the
// specific ByteStreamError, which names the stream's actual type, and not a runtime error.
TEST(CRTClientEngineAgainstH11, AChunkedBodyOfTheWrongKindFailsTheCaller) {
    CRTClientEngine engine(HttpClientConfiguration{});
    auto plain = std::make_shared<::testsupport::MemoryStream>(::testsupport::pattern(1u << 20));
    try {
        (void)send(engine, peerRequest("/upload", HTTPMethodType::put, ByteStream::stream(plain), chunkedHeaders()));
        ADD_FAILURE() << "answered";
    } catch (const ByteStreamError &error) {
        EXPECT_EQ(error.errorCase(), ByteStreamError::Case::streamDoesNotConformToChunkedStream);
        EXPECT_EQ(error.description(), "Stream does not conform to ChunkedStream! Type is testsupport::MemoryStream.");
    }
}

// The peer answers before it reads the body; the source fails once the answer is in the caller's hands. The
// connection is closed, so the peer does not wait for the rest, and the body's reader gets the source's error.
TEST(CRTClientEngineAgainstH11, AChunkedBodyThatFailsAfterTheAnswerFailsItsReader) {
    CRTClientEngine engine(HttpClientConfiguration{});
    auto body = std::make_shared<FramedBody>(::testsupport::pattern(2u << 20), 65536);
    // Set before sending: 3 of the 32 chunks go out, then the source waits until the test calls
    // open().
    body->failAt = 3;
    const auto started = std::chrono::steady_clock::now();
    std::shared_ptr<HTTPResponse> response;
    try {
        response = send(engine, peerRequest("/early", HTTPMethodType::put, ByteStream::stream(body), chunkedHeaders()));
    } catch (const ClientError &error) {
        ADD_FAILURE() << "the answer came after the failure: " << error.description();
        // There is no response to go on with, and the lines below would dereference a null
        // pointer.
        return;
    }
    EXPECT_EQ(response->statusCode(), HTTPStatusCode::ok);
    // Called only now that the answer is in hand, which fixes the order of answer first and
    // failure second.
    body->open();
    try {
        (void)readBody(response);
        ADD_FAILURE() << "the body ended well";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.description(), "the source went away");
    }
    // Well before the peer would have given up on the rest of the body (10 s).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

} // namespace clientruntime::crt_client_engine_test
