// The HTTP/1.1 client connection against real peers on loopback: the Python peer of tests/support (plain and over
// TLS), openssl s_server, and sockets of the test's own.
#include "support/h1_harness.h"

#include "channel_test_support.h"
#include "tls_test_support.h"

#include "private/h1_connection.h"

#include <tazu/http/connection.h>

#include <string>
#include <vector>

namespace httptest::h1client {

using httptest::cursor;
using httptest::Exchange;
using httptest::RequestSpec;
using iotest::Signal;

// An upper bound, not a delay: the waits return as soon as their event arrives, so a passing test
// spends far less. Only a test that is stuck runs the full ten seconds.
constexpr auto kWait = std::chrono::milliseconds(10000);

// Copies the body under the exchange's lock, because some tests look at it while the response is
// still arriving on the loop thread. Returning a copy lets go of the lock before the caller
// compares or searches.
std::string bodyOf(Exchange &exchange) {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    return exchange.body;
}

// Gives each test a Python peer process of its own, so what the peer counts or remembers cannot
// leak from one test into the next. The connections come from the inherited connect(), and
// onChannel() runs code on the channel's thread wherever a test needs state that belongs to it.
class Http1Client : public httptest::ClientLoops {
protected:
    void SetUp() override {
        ClientLoops::SetUp();
        peer = httptest::startHttp1Peer();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
        // port without checking it again.
        ASSERT_NE(peer->port, 0u) << peer->process.text();
    }
    // Members are destroyed after TearDown, so the peer is still running while the base class
    // tears down what was connected to it.
    std::unique_ptr<httptest::PortPeer> peer;
    // A handler put on a channel lives until the channel is gone, after TearDown.
    std::unique_ptr<iotest::TestHandler> nextHandler;
    // Loop threads log until TearDown has joined them.
    std::unique_ptr<httptest::CapturingLogger> logger;
};

// Runs one table of requests twice, over plain TCP and over TLS, with a single connection per
// pass. Each request waits for the one before it, so a response whose end was misjudged would
// spoil the next case on the same connection.
TEST_F(Http1Client, KeepAliveConnectionAnswersEveryKindOfResponse) {
    iotest::Pki pki;
    ASSERT_TRUE(pki.ok);
    struct Transport {
        const char *name;
        bool tls;
    } transports[] = {{"plain", false}, {"tls", true}};
    for (const auto &transport : transports) {
        SCOPED_TRACE(transport.name);
        std::unique_ptr<httptest::PortPeer> tlsPeer;
        // Zeroed because the clean-up after connect() runs in the plain pass too, where nothing
        // else fills it in.
        tazu_tls_connection_options tlsOptions{};
        uint32_t port = peer->port;
        if (transport.tls) {
            tlsPeer = httptest::startHttp1Peer(pki.path("server.pem"), pki.path("server.key"));
            ASSERT_NE(tlsPeer->port, 0u) << tlsPeer->process.text();
            port = tlsPeer->port;
            tazu_tls_ctx_options ctxOptions;
            tazu_tls_ctx_options_init_default_client(&ctxOptions, tazu_default_allocator());
            // The server's certificate comes from the test's own PKI, so the default trust store
            // would not accept it. Its root has to be put in place before the context is made from
            // these options.
            ASSERT_EQ(
                tazu_tls_ctx_options_override_default_trust_store_from_path(
                    &ctxOptions, nullptr, pki.path("root.pem").c_str()),
                0);
            // The context goes into the inherited fixture member rather than a local, so it
            // outlives this pass of the loop and the connection made with it.
            if (tls == nullptr)
                tls = tazu_tls_client_ctx_new(tazu_default_allocator(), &ctxOptions);
            tazu_tls_ctx_options_clean_up(&ctxOptions);
            tazu_tls_connection_options_init_from_ctx(&tlsOptions, tls);
            // The name sent to the server and checked against its certificate. The connection
            // itself goes to a loopback port.
            tazu_byte_cursor serverName = cursor("localhost");
            tazu_tls_connection_options_set_server_name(&tlsOptions, tazu_default_allocator(), &serverName);
        }
        tazu_http_connection *connection = connect(port, [&](tazu_http_client_connection_options &o) {
            if (transport.tls)
                o.tls_options = &tlsOptions;
        });
        tazu_tls_connection_options_clean_up(&tlsOptions);
        ASSERT_NE(connection, nullptr);

        // HEAD, 204 and 304 responses end with their headers, whatever length those headers
        // announce. A client that waited for a body would hang until kWait or swallow the start of
        // the next response.
        struct Case {
            const char *name;
            RequestSpec spec;
            int wantStatus;
            std::string wantBody; // a prefix for /echo
            httptest::HeaderPairs wantTrailers;
            bool wantContinue;
        } cases[] = {
            {"length", {"GET", "/length"}, 200, "fixed length body\r\n", {}, false},
            {"chunked with trailer",
             {"GET", "/chunked"},
             200,
             "hello chunked world",
             {{"X-Checksum", "5d41402a"}},
             false},
            {"HEAD has no body", {"HEAD", "/length"}, 200, "", {}, false},
            {"HEAD of a chunked resource", {"HEAD", "/chunked"}, 200, "", {}, false},
            {"204", {"GET", "/nocontent"}, 204, "", {}, false},
            {"304", {"GET", "/cached", {{"Host", "x"}, {"If-None-Match", "\"v1\""}}}, 304, "", {}, false},
            {"100-continue before the final response",
             {"POST", "/echo", {{"Host", "x"}, {"Expect", "100-continue"}}, "uploaded"},
             200,
             "method POST\npath /echo\n",
             {},
             true},
        };
        for (auto &c : cases) {
            SCOPED_TRACE(c.name);
            auto exchange = httptest::request(connection, c.spec);
            ASSERT_NE(exchange->stream, nullptr) << httptest::errorName(exchange->error);
            ASSERT_TRUE(exchange->complete.wait(kWait));
            EXPECT_EQ(exchange->error, 0) << httptest::errorName(exchange->error);
            EXPECT_EQ(exchange->completions, 1);
            EXPECT_EQ(exchange->status, c.wantStatus);
            std::string body = bodyOf(*exchange);
            EXPECT_EQ(body.substr(0, c.wantBody.size()), c.wantBody);
            // The prefix comparison above compares nothing when wantBody is empty and would pass
            // with any body, so an empty expectation needs this exact check.
            if (c.wantBody.empty()) {
                EXPECT_EQ(body, "");
            }
            EXPECT_EQ(exchange->trailers, c.wantTrailers);
            // The interim 100 has its own header block before that of the final 200, and the
            // status checked above is the final one. Finding the uploaded text in the echo shows
            // that the request body did go out.
            if (c.wantContinue) {
                ASSERT_EQ(exchange->blocksDone.size(), 2u);
                EXPECT_EQ(exchange->blocksDone[0], TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL);
                EXPECT_EQ(exchange->blocksDone[1], TAZU_HTTP_HEADER_BLOCK_MAIN);
                EXPECT_NE(body.find("body uploaded"), std::string::npos) << body;
            } else {
                // This holds for the chunked case with a trailer as well: its trailer is checked
                // through the trailers field and adds no entry to blocksDone.
                EXPECT_EQ(exchange->blocksDone, std::vector<int>{TAZU_HTTP_HEADER_BLOCK_MAIN});
            }
        }
        // The peer reports how many connections it has had. The TLS pass talks to a second peer
        // process, so the answer is 1 in both passes.
        auto count = httptest::request(connection, {"GET", "/connections"});
        ASSERT_TRUE(count->complete.wait(kWait));
        EXPECT_EQ(bodyOf(*count), "1") << "every request went over the one kept-alive connection";
        EXPECT_TRUE(tazu_http_connection_is_open(connection));
    }
}

// Sends eight requests without waiting for any answer. The differing query strings, which the peer
// returns in X-Path, would expose a response matched to the wrong stream.
TEST_F(Http1Client, PipelinedRequestsAreAnsweredInOrder) {
    tazu_http_connection *connection = connect(peer->port);
    ASSERT_NE(connection, nullptr);
    std::vector<std::unique_ptr<Exchange>> exchanges;
    for (int i = 0; i < 8; ++i)
        exchanges.push_back(httptest::request(connection, {"GET", "/length?i=" + std::to_string(i)}));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(exchanges[i]->complete.wait(kWait));
        EXPECT_EQ(exchanges[i]->error, 0);
        EXPECT_EQ(exchanges[i]->header("X-Path"), "/length?i=" + std::to_string(i));
        // Client streams get odd ids in the order of the requests: i = 0 gives 1, i = 1 gives 3
        // and i = 7 gives 15.
        EXPECT_EQ(tazu_http_stream_get_id(exchanges[i]->stream), static_cast<uint32_t>(2 * i + 1));
    }
}

// Takes a chunked upload through its whole order: chunks are refused before activation, then come
// data chunks, one trailer and the empty last chunk, after which both chunks and trailers are
// refused.
TEST_F(Http1Client, ChunkedUploadCarriesItsChunksAndTrailer) {
    tazu_http_connection *connection = connect(peer->port);
    ASSERT_NE(connection, nullptr);
    RequestSpec spec{"POST", "/echo", {{"Host", "x"}, {"Transfer-Encoding", "chunked"}}};
    // Activation is held back so that the write before it can be tried below.
    spec.activate = false;
    auto exchange = httptest::request(connection, spec);
    ASSERT_NE(exchange->stream, nullptr);

    std::vector<std::string> pieces = {"first piece ", "second"};
    // Atomic because the completion callbacks run on the loop thread while the test thread reads
    // the counts.
    std::atomic<int> chunkErrors{0};
    std::atomic<int> chunksDone{0};
    // Builds the options for one chunk and hands the new input stream back through |stream|, which
    // the caller has to release. The caller must also set user_data before writing the chunk: it
    // is null here, and on_complete dereferences it without a check.
    auto chunkOptions = [&](std::string &data, tazu_input_stream **stream) {
        tazu_byte_cursor c = cursor(data);
        *stream = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &c);
        tazu_http1_chunk_options o{};
        o.chunk_data = *stream;
        o.chunk_data_size = data.size();
        o.user_data = nullptr;
        // Has no captures so that it converts to a plain C function pointer, which is why the
        // counters travel through user_data. The pair holds the error count first and the
        // completion count second.
        o.on_complete = [](tazu_http_stream *, int error, void *ud) {
            auto *counters = static_cast<std::pair<std::atomic<int> *, std::atomic<int> *> *>(ud);
            if (error != 0)
                (*counters->first)++;
            (*counters->second)++;
        };
        return o;
    };
    std::pair<std::atomic<int> *, std::atomic<int> *> counters{&chunkErrors, &chunksDone};

    tazu_input_stream *early = nullptr;
    auto beforeActivation = chunkOptions(pieces[0], &early);
    beforeActivation.user_data = &counters;
    // A refused write fails on the spot and its callback never runs, so the input stream can be
    // released straight away and the count must still be 0.
    EXPECT_EQ(tazu_http1_stream_write_chunk(exchange->stream, &beforeActivation), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED);
    tazu_input_stream_release(early);
    EXPECT_EQ(chunksDone, 0) << "a refused chunk is not called back";

    ASSERT_EQ(tazu_http_stream_activate(exchange->stream), 0);
    std::vector<tazu_input_stream *> streams(pieces.size());
    // The chunk sizes are those of the strings, 12 and 6 bytes, which the peer's echo is checked
    // for below.
    for (size_t i = 0; i < pieces.size(); ++i) {
        auto o = chunkOptions(pieces[i], &streams[i]);
        o.user_data = &counters;
        ASSERT_EQ(tazu_http1_stream_write_chunk(exchange->stream, &o), 0);
    }
    // The trailer has to be added before the last chunk is written. Once that chunk is queued the
    // body is closed, and the same call fails further down.
    tazu_http_headers *trailer = tazu_http_headers_new(tazu_default_allocator());
    tazu_http_headers_add(trailer, cursor("X-Digest"), cursor("abc123"));
    ASSERT_EQ(tazu_http1_stream_add_chunked_trailer(exchange->stream, trailer), 0);
    EXPECT_EQ(tazu_http1_stream_add_chunked_trailer(exchange->stream, trailer), -1) << "one trailer only";
    // A chunk with no data and size 0 ends the body. It has a callback like the others, so three
    // completions are expected: two pieces and this one.
    tazu_http1_chunk_options last{};
    last.on_complete = beforeActivation.on_complete;
    last.user_data = &counters;
    ASSERT_EQ(tazu_http1_stream_write_chunk(exchange->stream, &last), 0);
    // Nothing may follow the last chunk. This refused write is not called back either, or the
    // final count would be 4.
    EXPECT_EQ(tazu_http1_stream_write_chunk(exchange->stream, &last), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    EXPECT_EQ(tazu_http1_stream_add_chunked_trailer(exchange->stream, trailer), -1);
    tazu_http_headers_release(trailer);

    ASSERT_TRUE(exchange->complete.wait(kWait));
    EXPECT_EQ(exchange->error, 0);
    std::string body = bodyOf(*exchange);
    for (const char *line :
         {"chunk 12\n", "chunk 6\n", "chunk 0\n", "trailer X-Digest: abc123\n", "body first piece second\n"})
        EXPECT_NE(body.find(line), std::string::npos) << line << " in\n" << body;
    EXPECT_EQ(chunksDone, 3);
    EXPECT_EQ(chunkErrors, 0);
    // The test keeps its own references until the exchange is complete, when the loop thread has
    // finished reading the chunks.
    for (auto *s : streams)
        tazu_input_stream_release(s);
}

// Tells a close that ends a body from one that cuts it short. With neither a length nor chunks the
// close is the proper end and the error is 0. With a length or chunk framing still unfinished it
// is an error, yet the bytes that did arrive are delivered: 10 and 5 here.
TEST_F(Http1Client, BodiesEndingWithTheConnectionEndWhole) {
    struct Case {
        const char *name;
        const char *path;
        int wantError;
        size_t wantBodySize;
    } cases[] = {
        {"HTTP/1.0 body delimited by the close", "/http10", 0, 13000},
        {"length cut short", "/cut", TAZU_ERROR_HTTP_CONNECTION_CLOSED, 10},
        {"chunks cut short", "/cutchunked", TAZU_ERROR_HTTP_CONNECTION_CLOSED, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, since each of these responses ends the one it came on.
        tazu_http_connection *connection = connect(peer->port);
        ASSERT_NE(connection, nullptr);
        auto exchange = httptest::request(connection, {"GET", c.path});
        ASSERT_TRUE(exchange->complete.wait(kWait));
        EXPECT_EQ(exchange->error, c.wantError) << httptest::errorName(exchange->error);
        EXPECT_EQ(bodyOf(*exchange).size(), c.wantBodySize);
        // The stream can complete before the channel has finished shutting down, so the shutdown
        // is awaited before the connection is asked whether it is open.
        EXPECT_TRUE(lastConnected().shutdown.wait(kWait));
        EXPECT_FALSE(tazu_http_connection_is_open(connection));
    }
}

TEST_F(Http1Client, OpensslWwwPageOverTlsIsReadWhole) {
    iotest::Pki pki;
    ASSERT_TRUE(pki.ok);
    // Port 0 lets the system pick a free port, which is then read from the server's output. With
    // -www the server answers with a status page that has no length and ends with the close, and
    // -naccept 1 makes it exit after this one connection.
    iotest::Peer server(
        {"openssl",
         "s_server",
         "-accept",
         "127.0.0.1:0",
         "-naccept",
         "1",
         "-www",
         "-cert",
         pki.path("server.pem"),
         "-key",
         pki.path("server.key")});
    uint32_t port = server.acceptPort();
    ASSERT_NE(port, 0u) << server.text();
    tazu_tls_ctx_options ctxOptions;
    tazu_tls_ctx_options_init_default_client(&ctxOptions, tazu_default_allocator());
    ASSERT_EQ(
        tazu_tls_ctx_options_override_default_trust_store_from_path(&ctxOptions, nullptr, pki.path("root.pem").c_str()),
        0);
    tls = tazu_tls_client_ctx_new(tazu_default_allocator(), &ctxOptions);
    tazu_tls_ctx_options_clean_up(&ctxOptions);
    tazu_tls_connection_options tlsOptions;
    tazu_tls_connection_options_init_from_ctx(&tlsOptions, tls);
    tazu_byte_cursor serverName = cursor("localhost");
    tazu_tls_connection_options_set_server_name(&tlsOptions, tazu_default_allocator(), &serverName);
    tazu_http_connection *connection =
        connect(port, [&](tazu_http_client_connection_options &o) { o.tls_options = &tlsOptions; });
    tazu_tls_connection_options_clean_up(&tlsOptions);
    ASSERT_NE(connection, nullptr);
    auto exchange = httptest::request(connection, {"GET", "/"});
    ASSERT_TRUE(exchange->complete.wait(kWait)) << server.text();
    EXPECT_EQ(exchange->error, 0) << httptest::errorName(exchange->error);
    EXPECT_EQ(exchange->status, 200);
    std::string body = bodyOf(*exchange);
    // The page's size depends on the openssl in use, so the closing tag stands as proof that
    // nothing was lost at the close.
    EXPECT_NE(body.find("</HTML>"), std::string::npos) << "the page's last line arrived:\n" << body;
}

TEST_F(Http1Client, ConnectionCloseEndsTheConnectionAfterTheFinalStream) {
    tazu_http_connection *connection = connect(peer->port);
    ASSERT_NE(connection, nullptr);
    // Both are made on the channel's thread, so the peer's answer to the first cannot be read in between.
    std::unique_ptr<Exchange> final;
    std::unique_ptr<Exchange> after;
    onChannel(connection, [&] {
        final = httptest::request(connection, {"GET", "/close"});
        after = httptest::request(connection, {"GET", "/length"});
    });
    // The second request is accepted because the connection does not yet know that it will close.
    // It fails later through its completion, while the request made after the shutdown is refused
    // at once and gets no stream.
    ASSERT_NE(after->stream, nullptr);
    ASSERT_TRUE(final->complete.wait(kWait));
    ASSERT_TRUE(after->complete.wait(kWait));
    EXPECT_EQ(final->error, 0);
    EXPECT_EQ(bodyOf(*final), "last one");
    EXPECT_EQ(after->error, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    EXPECT_TRUE(lastConnected().shutdown.wait(kWait));
    EXPECT_FALSE(tazu_http_connection_new_requests_allowed(connection));
    auto refused = httptest::request(connection, {"GET", "/length"});
    EXPECT_EQ(refused->stream, nullptr);
    EXPECT_EQ(refused->error, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
}

// After a 101 the connection stops speaking HTTP and passes what follows down the channel. New
// requests are refused from then on, while the upgraded stream stays open until the connection
// goes.
TEST_F(Http1Client, SwitchingProtocolsHandsLaterBytesToTheNextHandler) {
    tazu_http_connection *connection = connect(peer->port);
    ASSERT_NE(connection, nullptr);
    nextHandler = std::make_unique<iotest::TestHandler>("next", nullptr, SIZE_MAX, false);
    iotest::TestHandler &next = *nextHandler;
    RequestSpec spec{"GET", "/upgrade", {{"Host", "x"}, {"Upgrade", "x-test"}, {"Connection", "Upgrade"}}};
    // The header callback is replaced below, which must happen before the request can be answered.
    spec.activate = false;
    auto exchange = httptest::request(connection, spec);
    ASSERT_NE(exchange->stream, nullptr);
    // The 101's header block installs the next protocol's handler, as a websocket client would.
    static iotest::TestHandler *s_next = nullptr;
    // The callback is a plain function pointer and cannot capture, so it reaches the handler
    // through this static. It is set again on each run of the test.
    s_next = &next;
    exchange->stream->on_incoming_header_block_done =
        [](tazu_http_stream *stream, tazu_http_header_block block, void *) {
            // A 101 counts as an informational block. The slot is added inside the callback so
            // that the new handler is already in place when the bytes behind the 101 are passed
            // on.
            if (block == TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL) {
                tazu_channel_slot *slot =
                    tazu_channel_slot_new(tazu_http_connection_get_channel(stream->owning_connection));
                tazu_channel_slot_insert_end(tazu_http_connection_get_channel(stream->owning_connection), slot);
                tazu_channel_slot_set_handler(slot, &s_next->base);
            }
            return 0;
        };
    ASSERT_EQ(tazu_http_stream_activate(exchange->stream), 0);
    ASSERT_TRUE(Signal::waitFor(
        [&] {
            std::string got;
            // The handler's data belongs to the channel's thread, so it is copied there rather
            // than read from the test thread.
            onChannel(connection, [&] { got = next.read_data; });
            return got == "bytes of the next protocol";
        },
        kWait));
    EXPECT_FALSE(tazu_http_connection_new_requests_allowed(connection));
    auto refused = httptest::request(connection, {"GET", "/length"});
    EXPECT_EQ(refused->error, TAZU_ERROR_HTTP_SWITCHED_PROTOCOLS);
    // The upgraded stream ends with the connection.
    tazu_http_connection_release(connection);
    // The connection was just released by hand, so the fixture's record of it is dropped as well.
    connections.clear();
    ASSERT_TRUE(exchange->complete.wait(kWait));
}

TEST_F(Http1Client, SuccessfulConnectEndsWithoutABodyAndSwitchesProtocols) {
    // A bare socket stands in for the proxy, so the test decides exactly which bytes are sent and
    // when.
    httptest::Listener proxy;
    tazu_http_connection *connection = connect(proxy.port);
    ASSERT_NE(connection, nullptr);
    int accepted = proxy.accept();
    ASSERT_GE(accepted, 0);
    auto tunnel = httptest::request(connection, {"CONNECT", "example.com:443", {{"Host", "example.com:443"}}});
    bool closed = false;
    // The request has to be read before the answer is sent. A response that arrives with no
    // request outstanding closes the connection, as a later test checks.
    EXPECT_NE(httptest::readSome(accepted, &closed).find("CONNECT example.com:443 HTTP/1.1"), std::string::npos);
    // No length and no chunks: for any other request this body would run to the close.
    ASSERT_TRUE(httptest::sendAll(accepted, "HTTP/1.1 200 Connection established\r\n\r\n"));
    // The accepted socket is still open here, so the stream can only have completed because the
    // headers alone ended it.
    ASSERT_TRUE(tunnel->complete.wait(kWait));
    EXPECT_EQ(tunnel->error, 0) << httptest::errorName(tunnel->error);
    EXPECT_EQ(tunnel->status, 200);
    auto refused = httptest::request(connection, {"GET", "/"});
    EXPECT_EQ(refused->error, TAZU_ERROR_HTTP_SWITCHED_PROTOCOLS);
    ::close(accepted);
}

TEST_F(Http1Client, SecretHeaderValuesAreMaskedInTraceLines) {
    // Installed before connecting so that the whole life of the connection is traced.
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_TRACE);
    tazu_http_connection *connection = connect(peer->port);
    ASSERT_NE(connection, nullptr);
    auto exchange = httptest::request(connection, {"GET", "/length"});
    ASSERT_TRUE(exchange->complete.wait(kWait));
    EXPECT_EQ(exchange->header("Set-Cookie"), "session=sekrit") << "the stream itself sees the value";
    // Shows that headers really are traced. Without this, the check that the value is absent would
    // also pass on an empty log.
    EXPECT_TRUE(logger->contains("Incoming header: X-Path: /length")) << logger->joined();
    EXPECT_TRUE(logger->contains("Incoming header: Set-Cookie:"));
    EXPECT_FALSE(logger->contains("sekrit")) << logger->joined();
}

// ---- windows and time-outs ----

TEST_F(Http1Client, StreamWindowOfZeroStopsDecodingWithinTheBuffer) {
    // The body is 13000 bytes, the stream's window 100 and the read buffer 4096, so the response
    // can neither be decoded whole nor held whole until the window is opened.
    tazu_http1_connection_options h1{};
    h1.read_buffer_capacity = 4096;
    tazu_http_connection *connection = connect(peer->port, [&](tazu_http_client_connection_options &o) {
        o.manual_window_management = true;
        o.initial_window_size = 100;
        o.http1_options = &h1;
    });
    ASSERT_NE(connection, nullptr);
    auto exchange = httptest::request(connection, {"GET", "/http10"});
    tazu_h1_window_stats stats{};
    // Each reading of recent_window_increments is added up, as the polling loop takes it many
    // times before its condition holds.
    size_t increments = 0;
    ASSERT_TRUE(Signal::waitFor(
        [&] {
            onChannel(connection, [&] {
                stats = tazu_h1_connection_window_stats(connection);
                increments += stats.recent_window_increments;
            });
            // Waiting for 3000 buffered bytes makes sure that the peer's data has piled up behind
            // the closed window, so the limits below are tested under load.
            return stats.has_incoming_stream && stats.stream_window == 0 && stats.buffer_pending_bytes >= 3000;
        },
        kWait));
    // Exactly 100 also shows that the header bytes do not count against the stream's window.
    EXPECT_EQ(bodyOf(*exchange).size(), 100u) << "nothing beyond the stream's window was decoded";
    EXPECT_LE(stats.buffer_pending_bytes, stats.buffer_capacity);
    // The peer may send no more than the buffer has room for: with 3500 bytes pending, the
    // channel's window can be at most 596.
    EXPECT_LE(stats.connection_window + stats.buffer_pending_bytes, stats.buffer_capacity);
    EXPECT_LE(increments, 4096u) << "the channel window only reopened for what was consumed";

    // Far more than the 12900 bytes still to come, so one update is enough to finish the body.
    tazu_http_stream_update_window(exchange->stream, 1 << 20);
    ASSERT_TRUE(exchange->complete.wait(kWait));
    EXPECT_EQ(exchange->error, 0);
    EXPECT_EQ(bodyOf(*exchange).size(), 13000u);
}

TEST_F(Http1Client, ReadShutdownWithBufferedDataWaitsForTheWindow) {
    tazu_http1_connection_options h1{};
    // Larger than the whole response, so the peer can send everything and close while only 10
    // bytes have been decoded.
    h1.read_buffer_capacity = 64 * 1024;
    tazu_http_connection *connection = connect(peer->port, [&](tazu_http_client_connection_options &o) {
        o.manual_window_management = true;
        o.initial_window_size = 10;
        o.http1_options = &h1;
    });
    ASSERT_NE(connection, nullptr);
    auto exchange = httptest::request(connection, {"GET", "/http10"});
    // The test looks at the connection's private read state, which the public interface does not
    // offer. The field belongs to the channel's thread and is read there.
    tazu_h1_connection *h1connection = reinterpret_cast<tazu_h1_connection *>(connection);
    int readState = 0;
    ASSERT_TRUE(Signal::waitFor(
        [&] {
            onChannel(connection, [&] { readState = h1connection->thread_data.read_state; });
            return readState == TAZU_CONNECTION_READ_SHUTTING_DOWN;
        },
        kWait))
        << "the peer's close waits while the body is buffered";
    // The close must not complete the stream while 12990 bytes of its body still sit in the
    // buffer. Opening the window releases them, and only then does the close count as the end of
    // the body.
    EXPECT_EQ(exchange->completions, 0);
    EXPECT_EQ(bodyOf(*exchange).size(), 10u);
    tazu_http_stream_update_window(exchange->stream, 1 << 20);
    ASSERT_TRUE(exchange->complete.wait(kWait));
    EXPECT_EQ(exchange->error, 0) << httptest::errorName(exchange->error);
    EXPECT_EQ(bodyOf(*exchange).size(), 13000u);
    EXPECT_TRUE(lastConnected().shutdown.wait(kWait));
}

TEST_F(Http1Client, FirstByteTimeOutFiresAgainstAServerThatNeverAnswers) {
    // A 0 leaves that level's time-out unset. In the last case the stream's 150 ms must win: if
    // the connection's 60000 ms applied, the wait of ten seconds would run out first.
    struct Case {
        const char *name;
        uint64_t streamMs;
        uint64_t connectionMs;
    } cases[] = {
        {"the stream's", 150, 0}, {"the connection's", 0, 150}, {"the stream's before the connection's", 150, 60000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        httptest::Listener silent;
        tazu_http_connection *connection = connect(silent.port, [&](tazu_http_client_connection_options &o) {
            o.response_first_byte_timeout_ms = c.connectionMs;
        });
        ASSERT_NE(connection, nullptr);
        int accepted = silent.accept();
        ASSERT_GE(accepted, 0);
        RequestSpec spec{"GET", "/"};
        spec.firstByteTimeoutMs = c.streamMs;
        auto start = std::chrono::steady_clock::now();
        auto exchange = httptest::request(connection, spec);
        bool closed = false;
        // The server takes the request and then keeps the socket open without a word, so it is the
        // time-out and not a close that ends the stream.
        EXPECT_NE(httptest::readSome(accepted, &closed), "") << "the server reads the request";
        ASSERT_TRUE(exchange->complete.wait(kWait));
        EXPECT_EQ(exchange->error, TAZU_ERROR_HTTP_RESPONSE_FIRST_BYTE_TIMEOUT);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ::close(accepted);
    }
}

// A response that nobody asked for cannot be matched to a stream, so the connection shuts down
// with an error instead of keeping the bytes for a later request.
TEST_F(Http1Client, DataWithNoRequestOutstandingClosesTheConnection) {
    httptest::Listener server;
    tazu_http_connection *connection = connect(server.port);
    ASSERT_NE(connection, nullptr);
    int accepted = server.accept();
    ASSERT_GE(accepted, 0);
    ASSERT_TRUE(httptest::sendAll(accepted, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_TRUE(lastConnected().shutdown.wait(kWait));
    EXPECT_EQ(lastConnected().shutdownError, TAZU_ERROR_INVALID_STATE);
    ::close(accepted);
}

// The header's whole value is compared, without regard to case: "keep-alive, close" leaves the
// connection usable, while "CLOSE" ends it after the response.
TEST_F(Http1Client, ConnectionHeaderMustBeExactlyCloseToEndTheConnection) {
    httptest::Listener server;
    tazu_http_connection *connection = connect(server.port);
    ASSERT_NE(connection, nullptr);
    int accepted = server.accept();
    auto first = httptest::request(connection, {"GET", "/a"});
    bool closed = false;
    EXPECT_NE(httptest::readSome(accepted, &closed), "");
    ASSERT_TRUE(
        httptest::sendAll(accepted, "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(first->complete.wait(kWait));
    EXPECT_EQ(first->error, 0);
    EXPECT_TRUE(tazu_http_connection_new_requests_allowed(connection));
    auto second = httptest::request(connection, {"GET", "/b"});
    EXPECT_NE(httptest::readSome(accepted, &closed), "");
    ASSERT_TRUE(httptest::sendAll(accepted, "HTTP/1.1 200 OK\r\nConnection: CLOSE\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(second->complete.wait(kWait));
    EXPECT_EQ(second->error, 0);
    EXPECT_FALSE(tazu_http_connection_new_requests_allowed(connection));
    EXPECT_TRUE(lastConnected().shutdown.wait(kWait));
    ::close(accepted);
}

// The server never answers, so neither stream could finish without the cancel. HTTP/1.1 cannot
// drop one response and keep the rest in step, so the second stream ends with the error given for
// the first.
TEST_F(Http1Client, CancelledStreamClosesTheWholeConnection) {
    httptest::Listener server;
    tazu_http_connection *connection = connect(server.port);
    ASSERT_NE(connection, nullptr);
    int accepted = server.accept();
    auto first = httptest::request(connection, {"GET", "/a"});
    auto second = httptest::request(connection, {"GET", "/b"});
    tazu_http_stream_cancel(first->stream, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    ASSERT_TRUE(first->complete.wait(kWait));
    ASSERT_TRUE(second->complete.wait(kWait));
    EXPECT_EQ(first->error, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    EXPECT_EQ(second->error, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    EXPECT_FALSE(tazu_http_connection_is_open(connection));
    ::close(accepted);
}

} // namespace httptest::h1client

namespace httptest::h1client {

// Twenty times as fast as the real clock: the writer's pauses run on the loop's clock, so they pass quickly here.
int fastClock(uint64_t *timestamp) {
    // One real millisecond reads as 20. If the real clock fails, the time stays 0 and the failure
    // is passed on.
    uint64_t real = 0;
    int result = tazu_high_res_clock_get_ticks(&real);
    *timestamp = real * 20;
    return result;
}

// A body with a known length that has nothing ready for its first |stalls| reads.
struct StallingBody {
    // The base's impl points back at this object, so a StallingBody must stay where it was
    // constructed and must not be copied.
    tazu_input_stream base{};
    std::string data = "payload after the stall";
    int stalls = 20;
    int emptyReads = 0;
    size_t at = 0;
    // Zero means that no read has happened yet. Both times come from fastClock, so they can be
    // compared with the writer's pause, which runs on the same clock.
    uint64_t firstReadNs = 0;
    uint64_t lastEmptyReadNs = 0;

    StallingBody() {
        // The entries are matched by position: seek, read, status, length, and two left null. The
        // table is static because it is the same for each object and must outlive the constructor.
        static const tazu_input_stream_vtable vtable = {
            [](tazu_input_stream *, int64_t, tazu_stream_seek_basis) {
                return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
            },
            read,
            [](tazu_input_stream *s, tazu_stream_status *status) {
                auto *self = static_cast<StallingBody *>(s->impl);
                // During the stall the stream reports itself valid and not at its end. This is
                // what makes an empty read mean "nothing yet" rather than a body shorter than its
                // declared length.
                status->is_end_of_stream = self->at == self->data.size();
                status->is_valid = true;
                return 0;
            },
            [](tazu_input_stream *s, int64_t *length) {
                *length = static_cast<int64_t>(static_cast<StallingBody *>(s->impl)->data.size());
                return 0;
            },
            nullptr,
            nullptr,
        };
        base.impl = this;
        base.vtable = &vtable;
        // The release callback does nothing because the object is a member of the fixture:
        // dropping the last reference must not free it.
        tazu_ref_count_init(&base.ref_count, this, [](void *) {});
    }
    static int read(tazu_input_stream *s, tazu_byte_buf *dest) {
        auto *self = static_cast<StallingBody *>(s->impl);
        uint64_t now = 0;
        fastClock(&now);
        if (self->firstReadNs == 0)
            self->firstReadNs = now;
        // The stall is counted in reads, not in time: with 20 stalls, reads 1 to 20 succeed with
        // no bytes and read 21 is the first to deliver.
        if (self->emptyReads < self->stalls) {
            self->emptyReads++;
            self->lastEmptyReadNs = now;
            return 0;
        }
        // Limited to the room left in the buffer, so the append fits. If the room is less than the
        // 23 bytes of data, the rest follows in later reads from |at|.
        size_t n = std::min(self->data.size() - self->at, dest->capacity - dest->len);
        tazu_byte_cursor piece = tazu_byte_cursor_from_array(self->data.data() + self->at, n);
        tazu_byte_buf_append(dest, &piece);
        self->at += n;
        return 0;
    }
};

class Http1Writer : public Http1Client {
protected:
    void SetUp() override {
        // Set before the base SetUp so that whatever it creates already runs on the fast clock.
        clockOverride = fastClock;
        Http1Client::SetUp();
    }
    StallingBody body; // read on the loop thread until the exchange completes
};

TEST_F(Http1Writer, BodyWithNothingReadyIsPolledAfterAPauseWithOneWarning) {
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_WARN);
    tazu_http_connection *connection = connect(peer->port);
    ASSERT_NE(connection, nullptr);
    // The length is declared up front as 23, so the writer knows that bytes are still owed when a
    // read gives it none.
    httptest::RequestSpec spec{"PUT", "/echo", {{"Host", "x"}, {"Content-Length", std::to_string(body.data.size())}}};
    // The request gets a reference of its own, and the fixture's body keeps the one it was created
    // with.
    spec.bodyStream = tazu_input_stream_acquire(&body.base);
    auto exchange = httptest::request(connection, spec);
    ASSERT_TRUE(exchange->complete.wait(kWait));
    EXPECT_EQ(exchange->error, 0) << httptest::errorName(exchange->error);
    EXPECT_NE(bodyOf(*exchange).find("body payload after the stall"), std::string::npos) << bodyOf(*exchange);
    EXPECT_EQ(body.emptyReads, 20);
    // The first empty read rides with the head; each later one waited out the pause on the loop's clock.
    EXPECT_GE(body.lastEmptyReadNs - body.firstReadNs, 19 * TAZU_H1_WRITE_RETRY_DELAY_NS);
    // Adds 1 for each log line that holds the text. Twenty empty reads must produce a single
    // warning, not one per retry.
    size_t warnings = 0;
    for (const auto &line : logger->lines())
        warnings += line.find("sent no data") != std::string::npos;
    EXPECT_EQ(warnings, 1u) << logger->joined();
}

} // namespace httptest::h1client
