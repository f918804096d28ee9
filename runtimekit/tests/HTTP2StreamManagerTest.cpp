// The HTTP/2 stream manager against nghttpd (cleartext with prior knowledge, and TLS with ALPN) and the scripted peer
// of the C HTTP tests: active streams, trailers, counts while streams are open, options refused or clamped,
// acquisitions that fail, throwing closures and the manager's shutdown.
#include "support/NetworkTestSupport.h"

#include "runtimekit/HTTP2Stream.h"
#include "runtimekit/HTTP2StreamManager.h"
#include "runtimekit/TLSContext.h"
#include "runtimekit/TLSContextOptions.h"

#include <platform/async/Spawn.h>
#include <platform/async/ThreadPool.h>

#include <tazu/common/error.h>
#include <tazu/http/connection.h>
#include <tazu/http/http.h>
#include <tazu/http/request_response.h>

#include <atomic>
#include <mutex>
#include <set>

namespace runtimekit {
namespace {

using testsupport::await;
using testsupport::errorCodeOf;
using testsupport::Exchange;
using testsupport::http2Request;
using testsupport::kWait;
using testsupport::textBytes;

// Drives HTTP2StreamManager through whole exchanges with local peers and checks what a caller can
// observe: the order of events, counts, error codes and how long closures are kept. A test starts
// from optionsFor(), changes the fields it is about, makes a manager and awaits acquireStream()
// with the options of an Exchange, which records what the closures are told. Results are read only
// after exchange->wait(), because the acquisition hands over a stream whose response may still be
// on its way.
class StreamManager : public testsupport::Network {
protected:
    // A cleartext baseline. Without TLS there is no ALPN to settle on HTTP/2, so priorKnowledge
    // has to be true or make() refuses the options. A test that wants TLS must supply tlsOptions
    // and turn priorKnowledge off again.
    HTTP2StreamManagerOptions optionsFor(std::uint32_t port) const {
        HTTP2StreamManagerOptions options;
        options.clientBootstrap = bootstrap;
        options.hostName = "127.0.0.1";
        options.port = port;
        options.maxConnections = 2;
        options.priorKnowledge = true;
        return options;
    }
    static std::uint32_t plainNghttpd() { return httptest::nghttpd(httptest::NghttpdKind::Plain).port; }
    static std::uint32_t scriptedPeer() { return httptest::h2Peer().port; }
};

TEST_F(StreamManager, HandsOutActiveStreamsOverPriorKnowledgeAndOverTls) {
    ASSERT_TRUE(httptest::pki().ok);
    auto contextOptions = TLSContextOptions::makeDefault();
    // The peer's certificate comes from the tests' own PKI, so its root has to replace the default
    // trust store for the handshake to succeed.
    contextOptions->overrideDefaultTrustStore(std::nullopt, httptest::pki().path("root.pem"));
    contextOptions->setAlpnList({"h2"});
    HTTP2StreamManagerOptions overTls = optionsFor(httptest::nghttpd(httptest::NghttpdKind::Tls).port);
    // optionsFor() set this for cleartext; here ALPN chooses "h2" during the handshake instead.
    overTls.priorKnowledge = false;
    overTls.tlsOptions =
        TLSConnectionOptions{std::make_shared<TLSContext>(*contextOptions, TLSMode::client), std::nullopt, "localhost"};
    struct Case {
        const char *name;
        HTTP2StreamManagerOptions options;
        const char *scheme;
    };
    // The scheme goes into the request itself and has to match the transport of its case, "http"
    // for cleartext and "https" for TLS.
    const Case kCases[] = {{"prior knowledge", optionsFor(plainNghttpd()), "http"}, {"TLS", overTls, "https"}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        auto manager = HTTP2StreamManager::make(c.options);
        auto exchange = Exchange::make();
        // The stream comes back already active: there is no activate() call, unlike a stream made
        // on a connection with makeRequest().
        std::shared_ptr<HTTP2Stream> stream =
            await(manager->acquireStream(exchange->options(http2Request("GET", "/size-16384", c.scheme))));
        ASSERT_TRUE(exchange->wait());
        EXPECT_EQ(exchange->events(), (std::vector<std::string>{"response 200", "body", "complete 200"}));
        EXPECT_EQ(exchange->body(), httptest::DocRoot::content(16384));
        // A stream from the manager does not hand out its connection. A test that needs to know
        // the connection has to ask the C stream through rawValue().
        EXPECT_EQ(stream->httpConnection(), nullptr);
        EXPECT_EQ(stream->statusCode(), 200);
    }
}

TEST_F(StreamManager, TrailersArriveAfterTheWholeBody) {
    auto manager = HTTP2StreamManager::make(optionsFor(scriptedPeer()));
    auto exchange = Exchange::make();
    auto stream = await(manager->acquireStream(exchange->options(http2Request("GET", "/trailers", "http"))));
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(exchange->events(), (std::vector<std::string>{"response 200", "body", "trailer", "complete 200"}));
    EXPECT_EQ(exchange->body(), "body with trailers");
    // Compared as a list, so the order of the trailers counts as well as their names and values.
    EXPECT_EQ(exchange->trailers(), (std::vector<HTTPHeader>{{"x-checksum", "abc123"}, {"x-count", "2"}}));
}

TEST_F(StreamManager, CountsTheStreamsOpenOnItsConnections) {
    HTTP2StreamManagerOptions options = optionsFor(scriptedPeer());
    // One connection with room for five streams makes the counts below predictable: both streams
    // must share it.
    options.maxConnections = 1;
    options.maxConcurrentStreamsPerConnection = 5;
    auto manager = HTTP2StreamManager::make(options);
    // No connection has been opened yet, so even the room for streams counts as zero.
    EXPECT_EQ(manager->fetchMetrics(), (HTTPClientConnectionManagerMetrics{0, 0, 0}));
    // The scripted peer answers once a body has ended: streams with bodies written by hand stay open until then.
    std::vector<std::shared_ptr<Exchange>> exchanges;
    std::vector<std::shared_ptr<HTTP2Stream>> streams;
    for (int i = 0; i < 2; ++i) {
        exchanges.push_back(Exchange::make());
        // Each acquisition is awaited before the next, so both streams are open when the counts
        // are read. The last argument asks for manual writes, which keeps the request bodies
        // unfinished.
        streams.push_back(await(manager->acquireStream(
            exchanges.back()->options(http2Request("POST", "/open-" + std::to_string(i), "http"), true))));
    }
    // Five streams fit on the one connection and two are leased: 5 - 2 = 3 are available, and no
    // acquisition is waiting.
    EXPECT_EQ(manager->fetchMetrics(), (HTTPClientConnectionManagerMetrics{3, 0, 2}));
    for (const auto &stream : streams) {
        await(stream->writeChunk(textBytes("done"), true));
    }
    for (const auto &exchange : exchanges) {
        ASSERT_TRUE(exchange->wait());
        EXPECT_EQ(exchange->body(), "done");
    }
    // The count is polled because the manager may lower it slightly after the exchange has heard
    // of its completion.
    EXPECT_TRUE(iotest::Signal::waitFor([&] { return manager->fetchMetrics().leasedConcurrency == 0; }, kWait));
}

// closeConnectionOnServerError through the facade, whose streams always observe their headers: a 5xx answer retires
// its connection (no new stream goes on it), and without the option the connection stays in use.
TEST_F(StreamManager, AServerErrorRetiresItsConnectionOnlyWhenAsked) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "asked" : "not asked");
        HTTP2StreamManagerOptions options = optionsFor(scriptedPeer());
        // With a single connection allowed, the second stream lands on the first one's connection
        // unless that has been retired, which gives the pointer comparison below its meaning.
        options.maxConnections = 1;
        options.closeConnectionOnServerError = close;
        auto manager = HTTP2StreamManager::make(options);
        auto failing = Exchange::make();
        auto failed = await(manager->acquireStream(failing->options(http2Request("GET", "/status/503", "http"))));
        ASSERT_TRUE(failing->wait());
        EXPECT_EQ(failed->statusCode(), 503);
        tazu_http_connection *first = tazu_http_stream_get_connection(failed->rawValue());
        ASSERT_NE(first, nullptr);
        // Expected true in the "not asked" pass and false in the "asked" pass. It is checked
        // before the next acquisition, so the retirement has to be the answer's doing and not the
        // next request's.
        EXPECT_EQ(tazu_http_connection_new_requests_allowed(first), !close);
        auto next = Exchange::make();
        auto answered = await(manager->acquireStream(next->options(http2Request("GET", "/status/200", "http"))));
        ASSERT_TRUE(next->wait());
        EXPECT_EQ(answered->statusCode(), 200);
        // When asked (close is true) the pointers must differ; otherwise the same connection must
        // have served both streams.
        EXPECT_EQ(tazu_http_stream_get_connection(answered->rawValue()) != first, close)
            << "the next stream's connection";
    }
}

TEST_F(StreamManager, RefusesCleartextWithoutPriorKnowledgeAndNeverCallsBack) {
    auto witness = std::make_shared<int>(0);
    HTTP2StreamManagerOptions options = optionsFor(plainNghttpd());
    options.priorKnowledge = false;
    // The capture holds a reference to the witness, so each copy of this closure that is still
    // alive raises its use count.
    options.shutdownCallback = [witness] { ++*witness; };
    EXPECT_EQ(errorCodeOf([&] { (void)HTTP2StreamManager::make(options); }), TAZU_ERROR_INVALID_ARGUMENT);
    // The closure in the options has to go first: with it the count would be 2 even if the failed
    // construction had kept nothing.
    options.shutdownCallback = nullptr;
    EXPECT_EQ(witness.use_count(), 1) << "the shutdown closure outlived the failed construction";
}

TEST_F(StreamManager, APingPeriodOf1000MsCutsTheDefaultTimeOut) {
    // Installed before make(), because the warning is logged while the manager is being made.
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_WARN);
    HTTP2StreamManagerOptions options = optionsFor(plainNghttpd());
    options.connectionPingPeriodMs = 1000;
    auto manager = HTTP2StreamManager::make(options);
    // The library's message is matched to the letter, its spelling included. The period of 1000 is
    // below the default time-out of 3000, so the time-out is lowered to 1000.
    EXPECT_TRUE(logger->contains("connection_ping_period_ms: 1000 is shorter than connection_ping_timeout_ms: 3000. "
                                 "Clapping connection_ping_timeout_ms to 1000"))
        << logger->joined();
    auto exchange = Exchange::make();
    auto stream = await(manager->acquireStream(exchange->options(http2Request("GET", "/size-1", "http"))));
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(exchange->error(), 0);
}

TEST_F(StreamManager, AFailedAcquisitionCallsNoClosure) {
    auto manager = HTTP2StreamManager::make(optionsFor(plainNghttpd()));
    auto exchange = Exchange::make();
    auto request = http2Request("GET", "/size-1", "http", {{"x-value", "ok\r\nx-injected: yes"}});
    // The acquisition is passed as a value and not wrapped in a lambda, so the error has to arrive
    // through awaiting it, not be thrown by the call.
    EXPECT_EQ(errorCodeOf(manager->acquireStream(exchange->options(request))), TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
    EXPECT_TRUE(exchange->events().empty());
    // The last copies of the closures may be let go a little after the error is reported, hence
    // the polling. A count of 1 leaves just the test's own reference.
    EXPECT_TRUE(iotest::Signal::waitFor([&] { return exchange.use_count() == 1; }, kWait))
        << "the request's closures outlived it";
}

TEST_F(StreamManager, AThrowingClosureEndsTheStreamOnceThroughItsCompletion) {
    auto manager = HTTP2StreamManager::make(optionsFor(plainNghttpd()));
    auto exchange = Exchange::make();
    // This throws while a body of 65536 bytes is still due, so the stream has to be ended early
    // and not merely reported as failed at its natural end.
    exchange->onResponse = [] { throw std::runtime_error("the closure's own failure"); };
    auto stream = await(manager->acquireStream(exchange->options(http2Request("GET", "/size-65536", "http"))));
    ASSERT_TRUE(exchange->wait());
    // Neither the response nor a body piece is listed: the failure is the one event recorded.
    EXPECT_EQ(exchange->events(), (std::vector<std::string>{"failed TAZU_ERROR_HTTP_CALLBACK_FAILURE"}));
    EXPECT_EQ(exchange->completions(), 1);
}

// Callers on the pool's threads at once, as a burst of requests makes them: their acquisitions reach C in batches,
// and each caller gets its own active stream, whose exchange completes once.
TEST_F(StreamManager, ABurstOfCallersOnThePoolEachGetsItsOwnStream) {
    HTTP2StreamManagerOptions options = optionsFor(plainNghttpd());
    // Two connections of 20 streams each carry at most 40 at a time, so most of the 300 callers
    // have to wait for a place. The finished streams kept below must not occupy places, or the
    // later callers would never get one.
    options.maxConcurrentStreamsPerConnection = 20;
    auto manager = HTTP2StreamManager::make(options);
    constexpr int kCallers = 300;
    std::vector<std::shared_ptr<Exchange>> exchanges;
    for (int i = 0; i < kCallers; ++i) {
        exchanges.push_back(Exchange::make());
    }
    // Each stream is kept until the count: a stream freed before it could leave its address to the next one.
    std::mutex mutex;
    std::vector<std::shared_ptr<HTTP2Stream>> streams;
    std::atomic<int> ended{0};
    for (int i = 0; i < kCallers; ++i) {
        // The locals are captured by reference, so the test must not leave this scope before every
        // caller has counted itself in ended. The exchange is copied, one for each caller.
        platform::async::spawn(
            platform::async::ThreadPool::shared(),
            [&, exchange = exchanges[static_cast<std::size_t>(i)]]() -> platform::async::Task<void> {
                try {
                    std::shared_ptr<HTTP2Stream> stream =
                        co_await manager->acquireStream(exchange->options(http2Request("GET", "/size-1", "http")));
                    // Taken only after the co_await, so no caller holds the mutex while suspended.
                    std::lock_guard lock(mutex);
                    streams.push_back(std::move(stream));
                } catch (const CommonRunTimeError &) {
                }
                // Counted after a CommonRunTimeError as well, or one failed acquisition would
                // leave the wait below to run out. It follows the push_back, so a full count means
                // that every acquired stream is in the list.
                ++ended;
            });
    }
    ASSERT_TRUE(iotest::Signal::waitFor([&] { return ended == kCallers; }, kWait));
    for (const auto &exchange : exchanges) {
        ASSERT_TRUE(exchange->wait());
        EXPECT_EQ(exchange->events(), (std::vector<std::string>{"response 200", "body", "complete 200"}));
        EXPECT_EQ(exchange->completions(), 1);
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(streams.size(), static_cast<std::size_t>(kCallers));
    std::set<HTTP2Stream *> distinct;
    for (const auto &stream : streams) {
        distinct.insert(stream.get());
    }
    // All streams are still alive here, so two equal addresses could only mean that two callers
    // were given the same stream.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kCallers));
}

TEST_F(StreamManager, ShutsDownOnceItAndItsStreamsAreGone) {
    testsupport::ShutdownProbe shutdown;
    HTTP2StreamManagerOptions options = optionsFor(plainNghttpd());
    options.shutdownCallback = shutdown.callback();
    auto manager = HTTP2StreamManager::make(options);
    auto exchange = Exchange::make();
    auto stream = await(manager->acquireStream(exchange->options(http2Request("GET", "/size-1", "http"))));
    ASSERT_TRUE(exchange->wait());
    // Both references are given up before the wait, the manager's first, so the shutdown has to
    // work when a stream outlasts the caller's manager pointer.
    manager.reset();
    stream.reset();
    ASSERT_TRUE(shutdown.done.wait(kWait));
    EXPECT_EQ(shutdown.runs, 1);
}

} // namespace
} // namespace runtimekit
