// HTTP/1.1 connections from a connection manager and the streams made on them, against the HTTP/1.1 peer of the C
// HTTP tests (plain): bodies by length and chunked with a trailer, interim responses, chunked uploads and every way a
// chunk write fails, requests that never go out, cut responses, throwing closures; the manager's counts, limits and
// shutdown; and a proxy taken from the environment (tinyproxy).
#include "support/NetworkTestSupport.h"

#include "runtimekit/HTTP1Stream.h"

#include <tazu/common/error.h>
#include <tazu/http/http.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace runtimekit {
namespace {

using testsupport::await;
using testsupport::errorCodeOf;
using testsupport::Exchange;
using testsupport::http1Request;
using testsupport::kWait;
using testsupport::textBytes;

// Sends HTTP/1.1 requests to one local peer, started on first use and kept for the whole test
// process, first directly and at the end through a proxy. The HTTP1Exchanges tests mostly go
// through send(), which acquires a connection, makes a stream and activates it; the
// ConnectionManager tests make their own managers to watch counts, refusals and shutdown. An
// Exchange records what a request's closures are told, and its wait() comes before its events are
// read. A port of 0 means that a helper process did not start.
httptest::PortPeer &http1Peer() {
    static std::unique_ptr<httptest::PortPeer> peer = httptest::startHttp1Peer();
    return *peer;
}

class HTTP1Exchanges : public testsupport::Network {
protected:
    // The base is set up first because connectionOptions() is inherited from it. A fatal assertion
    // here keeps the test's body from running, and the peer's output is printed to show why it did
    // not start.
    void SetUp() override {
        Network::SetUp();
        ASSERT_NE(http1Peer().port, 0u) << http1Peer().process.text();
        manager = HTTPClientConnectionManager::make(connectionOptions(http1Peer().port));
    }
    // The reverse of SetUp(): the manager goes while the base it was built on is still in place.
    void TearDown() override {
        manager.reset();
        Network::TearDown();
    }

    // The connection stays leased while the returned pointer is held; dropping it gives the
    // connection back to the manager.
    std::shared_ptr<HTTPClientConnection> connection() { return await(manager->acquireConnection()); }

    // An active stream for |request| on a connection of its own.
    std::shared_ptr<HTTPStream>
    send(const std::shared_ptr<Exchange> &exchange, std::shared_ptr<HTTPRequestBase> request) {
        // The connection pointer is a temporary that is gone after this statement, so the stream
        // has to keep its connection in use by itself.
        std::shared_ptr<HTTPStream> stream = connection()->makeRequest(exchange->options(std::move(request)));
        // makeRequest() only prepares the stream; the request goes out from here. Tests that need
        // an inactive stream call makeRequest() themselves.
        stream->activate();
        return stream;
    }

    std::shared_ptr<HTTPClientConnectionManager> manager;
};

// A request has to carry this header for writeChunk() to be accepted; without it an active
// HTTP/1.1 stream answers TAZU_ERROR_INVALID_STATE.
HTTPHeader chunked() {
    return {"Transfer-Encoding", "chunked"};
}

TEST_F(HTTP1Exchanges, ABodyOfKnownLengthArrivesAfterItsHeadersAndTheStreamCompletesOnce) {
    auto exchange = Exchange::make();
    std::shared_ptr<HTTPStream> stream = send(exchange, http1Request("GET", "/length"));
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(exchange->events(), (std::vector<std::string>{"response 200", "body", "complete 200"}));
    // The closing CR LF belongs to the body that the length covers, so it must not be trimmed.
    EXPECT_EQ(exchange->body(), "fixed length body\r\n");
    EXPECT_EQ(exchange->header("X-Path"), "/length");
    EXPECT_EQ(stream->statusCode(), 200);
    EXPECT_EQ(exchange->completions(), 1);
    // The connection is reached through HTTP1Stream, hence the cast from the general stream type.
    EXPECT_EQ(
        std::dynamic_pointer_cast<HTTP1Stream>(stream)->httpConnection()->httpVersion(), HTTPVersion::version_1_1);
}

TEST_F(HTTP1Exchanges, AChunkedBodysTrailerComesAfterEveryBodyPiece) {
    auto exchange = Exchange::make();
    std::shared_ptr<HTTPStream> stream = send(exchange, http1Request("GET", "/chunked"));
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(exchange->events(), (std::vector<std::string>{"response 200", "body", "trailer", "complete 200"}));
    EXPECT_EQ(exchange->body(), "hello chunked world");
    EXPECT_EQ(exchange->trailers(), (std::vector<HTTPHeader>{{"X-Checksum", "5d41402a"}}));
    // The trailer has to be kept apart from the headers, not merely reported later as well.
    for (const HTTPHeader &header : exchange->headers()) {
        EXPECT_NE(header.name, "X-Checksum") << "a trailer among the headers";
    }
}

TEST_F(HTTP1Exchanges, AnExpectedContinueArrivesAsAnInterimResponseBeforeTheResponse) {
    auto exchange = Exchange::make();
    // The length is given by hand and has to match the body set below: "hello" is 5 bytes.
    auto request = http1Request("POST", "/echo", {{"Expect", "100-continue"}, {"Content-Length", "5"}});
    request->setBody(std::make_shared<ByteBuffer>(textBytes("hello")));
    std::shared_ptr<HTTPStream> stream = send(exchange, request);
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(exchange->events(), (std::vector<std::string>{"interim 100", "response 200", "body", "complete 200"}));
    // This shows that the final response does carry a Content-Type, which gives its absence among
    // the interim headers below a meaning.
    EXPECT_EQ(exchange->header("Content-Type"), "text/plain");
    for (const HTTPHeader &header : exchange->interimHeaders()) {
        EXPECT_NE(header.name, "Content-Type") << "the final headers among the interim ones";
    }
    // /echo describes the request it received, so this line shows that the upload arrived after
    // the interim response.
    EXPECT_NE(exchange->body().find("body hello\n"), std::string::npos) << exchange->body();
}

TEST_F(HTTP1Exchanges, ChunkedUploadsReachThePeerWholeAndAnEmptyChunkInMidBodyEndsNothing) {
    // One call of writeChunk(): its bytes, and whether it also ends the body.
    struct Write {
        std::string bytes;
        bool endOfStream;
    };
    struct Case {
        const char *name;
        std::vector<Write> writes;
        std::string wantChunks;
        std::string wantBody;
    };
    // In chunked coding a chunk of size 0 ends the body, so an empty write in mid-body must put
    // nothing on the wire. In the first case the writes of 3, 0 and 4 bytes reach the peer as
    // chunks 3 and 4, followed by the closing 0. A final write with bytes yields two chunks, its
    // own and the closing one, while an empty final write yields the closing one alone.
    const Case kCases[] = {
        {"a source with nothing yet, in mid-body",
         {{"abc", false}, {"", false}, {"defg", true}},
         "chunk 3\nchunk 4\nchunk 0\n",
         "abcdefg"},
        {"bytes that end the body", {{"abc", true}}, "chunk 3\nchunk 0\n", "abc"},
        {"nothing that ends the body", {{"ab", false}, {"", true}}, "chunk 2\nchunk 0\n", "ab"},
        {"an empty body", {{"", false}, {"", true}}, "chunk 0\n", ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        auto exchange = Exchange::make();
        std::shared_ptr<HTTPStream> stream = send(exchange, http1Request("POST", "/echo", {chunked()}));
        for (const Write &write : c.writes) {
            EXPECT_EQ(errorCodeOf(stream->writeChunk(textBytes(write.bytes), write.endOfStream)), 0);
        }
        ASSERT_TRUE(exchange->wait());
        EXPECT_EQ(exchange->error(), 0);
        // The two parts are searched for as one text, so the last chunk line must stand directly
        // before the body. For the first case that is "chunk 3\nchunk 4\nchunk 0\nbody abcdefg\n".
        EXPECT_NE(exchange->body().find(c.wantChunks + "body " + c.wantBody + "\n"), std::string::npos)
            << exchange->body();
    }
}

TEST_F(HTTP1Exchanges, ChunkWritesFailWhenTheStreamCannotTakeThem) {
    // /trickle answers one byte at a time and never reads the request body: its streams stay active.
    std::shared_ptr<HTTPClientConnection> trickling = connection();
    // Made without send(), which would activate it. The chunked header is present, so the missing
    // activation is the only reason left for the refusal.
    auto inactive = trickling->makeRequest(Exchange::make()->options(http1Request("POST", "/trickle", {chunked()})));
    EXPECT_EQ(errorCodeOf(inactive->writeChunk(textBytes("x"), false)), TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED);

    auto ended = Exchange::make();
    auto afterLastChunk = send(ended, http1Request("POST", "/trickle", {chunked()}));
    // An empty final write is accepted and ends the request body, but the slow response keeps the
    // stream itself active. The write after it therefore fails for the ended body and not for a
    // completed stream.
    EXPECT_EQ(errorCodeOf(afterLastChunk->writeChunk({}, true)), 0);
    EXPECT_EQ(errorCodeOf(afterLastChunk->writeChunk(textBytes("late"), false)), TAZU_ERROR_INVALID_STATE);

    // This stream is active too, but its request has no chunked header, so it takes no chunks at
    // all.
    auto notChunked = send(Exchange::make(), http1Request("GET", "/trickle"));
    EXPECT_EQ(errorCodeOf(notChunked->writeChunk(textBytes("x"), false)), TAZU_ERROR_INVALID_STATE);

    auto done = Exchange::make();
    auto completed = send(done, http1Request("POST", "/echo", {chunked()}));
    EXPECT_EQ(errorCodeOf(completed->writeChunk(textBytes("abc"), true)), 0);
    // The wait matters: only once the response has completed the stream is the error sure to be
    // the one for a completed stream.
    ASSERT_TRUE(done->wait());
    EXPECT_EQ(errorCodeOf(completed->writeChunk(textBytes("x"), false)), TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED);

    // Closing ends the trickles: each stream completes once, with the connection's error.
    std::dynamic_pointer_cast<HTTP1Stream>(afterLastChunk)->httpConnection()->close();
    std::dynamic_pointer_cast<HTTP1Stream>(notChunked)->httpConnection()->close();
    ASSERT_TRUE(ended->wait());
    EXPECT_NE(ended->error(), 0);
    // The request body had ended normally and the response had not, so the close has to be
    // reported, and reported once.
    EXPECT_EQ(ended->completions(), 1);
}

TEST_F(HTTP1Exchanges, RequestsThatNeverGoOutCallNoClosure) {
    struct Case {
        const char *name;
        // A function and not a request, so that the request is built only when its case runs.
        std::function<std::shared_ptr<HTTPRequest>()> request;
        bool closeFirst;
        int wantError;
    };
    const Case kCases[] = {
        {"on a closed connection",
         [] { return http1Request("GET", "/length"); },
         true,
         TAZU_ERROR_HTTP_CONNECTION_CLOSED},
        {"with CR LF in a header value",
         [] {
             // Sent as it is, this value would break into two header lines, the second being
             // "X-Injected: yes".
             return http1Request("GET", "/echo", {{"X-Value", "ok\r\nX-Injected: yes"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<HTTPClientConnection> open = connection();
        if (c.closeFirst) {
            open->close();
        }
        auto exchange = Exchange::make();
        // The lambda is needed because makeRequest() throws from the call itself. The options are
        // a temporary inside it, so their closures are gone when it returns.
        EXPECT_EQ(errorCodeOf([&] { (void)open->makeRequest(exchange->options(c.request())); }), c.wantError);
        // Checked at once, without polling: nothing was handed to another thread that could still
        // hold a reference.
        EXPECT_EQ(exchange.use_count(), 1) << "the request's closures outlived it";
        EXPECT_TRUE(exchange->events().empty());
        // Only the connection that was left open can take another request to show what the peer
        // has seen.
        if (!c.closeFirst) {
            // Nothing reached the peer: the next request on the connection shows no such header.
            auto next = Exchange::make();
            auto stream = open->makeRequest(next->options(http1Request("GET", "/echo")));
            stream->activate();
            ASSERT_TRUE(next->wait());
            EXPECT_EQ(next->error(), 0);
            EXPECT_EQ(next->body().find("X-Injected"), std::string::npos) << next->body();
            EXPECT_EQ(next->body().find("X-Value"), std::string::npos) << next->body();
        }
    }
}

// wait() also succeeds for a failed exchange, since a failure is delivered as a completion too.
// The status had already arrived, so "response 200" is followed by "failed" and not by "complete
// 200".
TEST_F(HTTP1Exchanges, ABodyCutShortEndsWithTheCError) {
    auto exchange = Exchange::make();
    std::shared_ptr<HTTPStream> stream = send(exchange, http1Request("GET", "/cut"));
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(
        exchange->events(),
        (std::vector<std::string>{"response 200", "body", "failed TAZU_ERROR_HTTP_CONNECTION_CLOSED"}));
    // The 10 bytes that arrived before the cut are delivered, not thrown away with the error.
    EXPECT_EQ(exchange->body(), "only ten b");
    EXPECT_EQ(exchange->completions(), 1);
}

TEST_F(HTTP1Exchanges, HeaderBytesThatAreNotUtf8ArriveWithReplacementCharacters) {
    auto exchange = Exchange::make();
    std::shared_ptr<HTTPStream> stream = send(exchange, http1Request("GET", "/length?caf\xE9\xFF"));
    ASSERT_TRUE(exchange->wait());
    // Each invalid byte becomes one U+FFFD, which is EF BF BD in UTF-8. E9 would begin a sequence
    // of three bytes, but FF cannot continue it, so the two bytes give two replacement characters
    // and "caf" stays as it was.
    EXPECT_EQ(exchange->header("X-Path"), "/length?caf\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(HTTP1Exchanges, AThrowingClosureEndsTheStreamOnceThroughItsCompletion) {
    auto exchange = Exchange::make();
    // The exception is thrown inside a callback and must not leave it as an exception; it reaches
    // the caller as the error code of the completion.
    exchange->onResponse = [] { throw std::runtime_error("the closure's own failure"); };
    std::shared_ptr<HTTPStream> stream = send(exchange, http1Request("GET", "/length"));
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(exchange->events(), (std::vector<std::string>{"failed TAZU_ERROR_HTTP_CALLBACK_FAILURE"}));
    EXPECT_EQ(exchange->completions(), 1);
}

TEST_F(HTTP1Exchanges, TheStatusIsUnknownUntilItArrives) {
    std::shared_ptr<HTTPClientConnection> open = connection();
    // Never activated, so no response can arrive between making the stream and asking for its
    // status.
    auto stream = open->makeRequest(Exchange::make()->options(http1Request("GET", "/length")));
    EXPECT_EQ(errorCodeOf([&] { (void)stream->statusCode(); }), TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    // Asking too early is an error of that call alone and leaves the connection usable.
    EXPECT_TRUE(open->isOpen());
}

// Holds no manager, unlike HTTP1Exchanges: these tests make their own and decide when to let it
// go, which is what several of them are about.
class ConnectionManager : public testsupport::Network {
protected:
    void SetUp() override {
        Network::SetUp();
        ASSERT_NE(http1Peer().port, 0u) << http1Peer().process.text();
    }
};

TEST_F(ConnectionManager, CountsALeaseAndThenTheIdleConnection) {
    auto manager = HTTPClientConnectionManager::make(connectionOptions(http1Peer().port));
    EXPECT_EQ(manager->fetchMetrics(), (HTTPClientConnectionManagerMetrics{0, 0, 0}));
    std::shared_ptr<HTTPClientConnection> connection = await(manager->acquireConnection());
    // The third number counts leased connections and the first those that are idle and available.
    EXPECT_EQ(manager->fetchMetrics(), (HTTPClientConnectionManagerMetrics{0, 0, 1}));
    connection.reset();
    // Giving the connection back moves it from leased to idle instead of closing it. The count is
    // read without polling, so the return has to be finished when reset() is.
    EXPECT_EQ(manager->fetchMetrics(), (HTTPClientConnectionManagerMetrics{1, 0, 0}));
}

// The closure form of an acquisition hands over what the waiting form gives, once, on the connection's loop: a
// connection that takes a request, or the error the waiting form throws (nothing listens on a free port).
TEST_F(ConnectionManager, AClosureGetsWhatTheWaitingFormGivesOnceOnTheLoop) {
    // Filled in on the connection's loop and read by the test after done is set. It is shared with
    // the closure, so it stays valid even if the test stops waiting early.
    struct Heard {
        std::atomic<int> calls{0};
        std::shared_ptr<HTTPClientConnection> connection;
        int code = 0;
        std::thread::id thread;
        iotest::Signal done;
    };
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "a peer" : "nothing listening");
        const std::uint32_t port = live ? http1Peer().port : httptest::freePort();
        auto manager = HTTPClientConnectionManager::make(connectionOptions(port));
        auto heard = std::make_shared<Heard>();
        manager->acquireConnection([heard](std::shared_ptr<HTTPClientConnection> connection, std::exception_ptr error) {
            heard->connection = std::move(connection);
            // Turns the exception pointer into a code by rethrowing it; without an error the
            // lambda does nothing and the code is 0.
            heard->code = errorCodeOf([&] {
                if (error) {
                    std::rethrow_exception(error);
                }
            });
            heard->thread = std::this_thread::get_id();
            ++heard->calls;
            // Set last, so that the waiting test finds all the fields above already written.
            heard->done.set();
        });
        ASSERT_TRUE(heard->done.wait(kWait));
        // The closure must not run on the thread that asked for the connection.
        EXPECT_NE(heard->thread, std::this_thread::get_id());
        if (live) {
            ASSERT_NE(heard->connection, nullptr);
            EXPECT_EQ(heard->code, 0);
            auto exchange = Exchange::make();
            auto stream = heard->connection->makeRequest(exchange->options(http1Request("GET", "/length")));
            stream->activate();
            ASSERT_TRUE(exchange->wait());
            EXPECT_EQ(exchange->events(), (std::vector<std::string>{"response 200", "body", "complete 200"}));
        } else {
            EXPECT_EQ(heard->connection, nullptr);
            EXPECT_NE(heard->code, 0);
            // A second acquisition in the waiting form, to the same port, has to fail with the
            // very code that the closure was given.
            EXPECT_EQ(heard->code, errorCodeOf(manager->acquireConnection()));
        }
        heard->connection.reset();
        manager.reset();
        // Read after the connection and the manager have been let go, so that a second call made
        // on their release could still show.
        EXPECT_EQ(heard->calls, 1);
    }
}

TEST_F(ConnectionManager, RefusesOptionsTheCManagerRefusesAndNeverCallsBack) {
    struct Case {
        const char *name;
        // Spoils one field of otherwise valid options, so the refusal can only come from that
        // field.
        std::function<void(HTTPClientConnectionOptions &)> adjust;
    };
    const Case kCases[] = {
        {"maxConnections 0", [](HTTPClientConnectionOptions &o) { o.maxConnections = 0; }},
        {"no bootstrap", [](HTTPClientConnectionOptions &o) { o.clientBootstrap = nullptr; }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        auto witness = std::make_shared<int>(0);
        HTTPClientConnectionOptions options = connectionOptions(http1Peer().port);
        options.shutdownCallback = [witness] { ++*witness; };
        c.adjust(options);
        EXPECT_EQ(errorCodeOf([&] { (void)HTTPClientConnectionManager::make(options); }), TAZU_ERROR_INVALID_ARGUMENT);
        // The test's own copy of the closure has to go first, or it would hold a second reference
        // to the witness.
        options.shutdownCallback = nullptr;
        EXPECT_EQ(witness.use_count(), 1) << "the shutdown closure outlived the failed construction";
        // No manager came into being, so its shutdown must not be announced either.
        EXPECT_EQ(*witness, 0);
    }
}

TEST_F(ConnectionManager, ShutsDownOnceAfterItsLastConnectionIsGone) {
    testsupport::ShutdownProbe shutdown;
    HTTPClientConnectionOptions options = connectionOptions(http1Peer().port);
    options.shutdownCallback = shutdown.callback();
    auto manager = HTTPClientConnectionManager::make(options);
    std::shared_ptr<HTTPClientConnection> connection = await(manager->acquireConnection());
    // Only the caller's pointer goes here. The leased connection still needs the manager, so the
    // shutdown has to wait.
    manager.reset();

    // The connection keeps its manager: a request on it still goes out and the manager has not shut down.
    auto exchange = Exchange::make();
    auto stream = connection->makeRequest(exchange->options(http1Request("GET", "/length")));
    stream->activate();
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(exchange->error(), 0);
    EXPECT_EQ(shutdown.runs, 0);

    // The stream goes as well as the connection, because a stream keeps its connection in use.
    // Only when both are gone can the manager shut down.
    stream.reset();
    connection.reset();
    ASSERT_TRUE(shutdown.done.wait(kWait));
    EXPECT_EQ(shutdown.runs, 1);
}

// tinyproxy without authentication, once per test process: it names itself in a Via header of what it forwards.
struct Tinyproxy {
    httptest::TempDir dir;
    uint32_t port = httptest::freePort();
    std::unique_ptr<iotest::Peer> process;
    Tinyproxy() {
        std::string conf = "Port " + std::to_string(port) +
                           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nAllow 127.0.0.1\nLogLevel Connect\n";
        process = std::make_unique<iotest::Peer>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", dir.write("tinyproxy.conf", conf)});
        // A started process is not yet a listening one, so the port is tried until a connection
        // succeeds, for at most 10 seconds.
        bool up = iotest::Signal::waitFor(
            [&] {
                int fd = httptest::connectLoopback(port);
                // The descriptor of a successful try served only as a probe and is closed at once.
                if (fd >= 0) {
                    ::close(fd);
                }
                return fd >= 0;
            },
            std::chrono::milliseconds(10000));
        if (!up) {
            // Port 0 marks the failure for SetUp(), which then reports the proxy's output instead
            // of letting the requests fail.
            port = 0;
        }
    }
};

Tinyproxy &tinyproxy() {
    static Tinyproxy proxy;
    return proxy;
}

class ProxyFromTheEnvironment : public ConnectionManager {
protected:
    void SetUp() override {
        ConnectionManager::SetUp();
        ASSERT_NE(tinyproxy().port, 0u) << tinyproxy().process->text();
        for (const char *name : {"https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
            ::unsetenv(name);
        }
        ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(tinyproxy().port)).c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable is removed before another test
    // can pick it up.
    void TearDown() override {
        ::unsetenv("http_proxy");
        ConnectionManager::TearDown();
    }
};

TEST_F(ProxyFromTheEnvironment, IsUsedOnlyWhenEnabled) {
    struct Case {
        const char *name;
        std::optional<HTTPProxyEnvSettings> settings;
        bool wantProxied;
    };
    // http_proxy is set in all three cases. Leaving the settings out must act like disabling them:
    // the variable alone does not send requests through the proxy.
    const Case kCases[] = {
        {"no settings", std::nullopt, false},
        {"disabled", HTTPProxyEnvSettings{HTTPProxyEnvType::disable}, false},
        {"enabled", HTTPProxyEnvSettings{HTTPProxyEnvType::enable}, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        HTTPClientConnectionOptions options = connectionOptions(http1Peer().port);
        options.proxyEnvSettings = c.settings;
        auto manager = HTTPClientConnectionManager::make(options);
        auto exchange = Exchange::make();
        auto stream = await(manager->acquireConnection())->makeRequest(exchange->options(http1Request("GET", "/echo")));
        stream->activate();
        ASSERT_TRUE(exchange->wait());
        EXPECT_EQ(exchange->error(), 0);
        // /echo returns the request as the peer received it, so the proxy's name in the Via header
        // shows up in the response body exactly when the request went through it.
        bool proxied = exchange->body().find("(tinyproxy/") != std::string::npos;
        EXPECT_EQ(proxied, c.wantProxied) << exchange->body();
    }
}

} // namespace
} // namespace runtimekit
