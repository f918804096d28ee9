// HTTP/2 client connections and their streams against nghttpd (over TLS with ALPN "h2" and with prior knowledge) and
// against the scripted peer of tests/support/h2_peer.py for what nghttpd will not do.

#include "support/h2_harness.h"

#include "private/h2_connection.h"

#include <tazu/common/clock.h>
#include <tazu/common/encoding.h>
#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>

#include <openssl/sha.h>

#include <algorithm>
#include <sstream>

namespace httptest::h2client {

using httptest::Exchange;
using httptest::H2Request;
using httptest::kH2Wait;
using httptest::NghttpdKind;

// Owns the exchanges and the log capture of a test, on top of the connections kept by the base
// class. Requests made through send live until TearDown, so a check that fails early leaves
// nothing dangling.
class Http2Client : public httptest::H2Client {
protected:
    void TearDown() override {
        // A stream left unfinished by a failed check would keep its connection (and the loops) alive.
        for (auto *connection : connections)
            tazu_http_connection_close(connection);
        // Exchanges hold on to their connections, so they go before the base class waits for those
        // to end. The logger goes last because loop threads can still log until the base class is
        // done.
        exchanges.clear();
        httptest::H2Client::TearDown();
        logger.reset();
    }
    // The reference stays valid when later calls grow the vector, as the vector moves only the
    // pointers and not the exchanges. A refused request is kept too, with a null stream and its
    // error set.
    Exchange &send(tazu_http_connection *connection, const H2Request &spec) {
        exchanges.push_back(httptest::h2request(connection, spec));
        return *exchanges.back();
    }
    // Exchanges go before the connections they hold.
    std::vector<std::unique_ptr<Exchange>> exchanges;
    std::unique_ptr<httptest::CapturingLogger> logger;
};

// With manual windows the test opens both windows by what arrived, from the body callback.
struct WindowOpener {
    tazu_http_connection *connection;
    static int onBody(tazu_http_stream *stream, const tazu_byte_cursor *data, void *ud) {
        auto *exchange = static_cast<Exchange *>(ud);
        Exchange::onBody(stream, data, ud);
        (void)exchange;
        // Both windows were charged for these bytes, so both get them back. After a piece of 16384
        // bytes, each 65535-byte window is down to 49151 until this runs. Returning only one of
        // the two would still stall a long body once the other is used up.
        tazu_http_stream_update_window(stream, data->len);
        tazu_http2_connection_update_window(tazu_http_stream_get_connection(stream), static_cast<uint32_t>(data->len));
        return 0;
    }
};

std::unique_ptr<Exchange> requestWithWindowOpener(tazu_http_connection *connection, const H2Request &spec) {
    H2Request inactive = spec;
    // Made inactive so that the body callback can be swapped before the stream starts. After
    // activation the loop thread may deliver data at any moment, and bytes that reached the
    // ordinary callback would not reopen the windows.
    inactive.activate = false;
    auto exchange = httptest::h2request(connection, inactive);
    // Creation failed and the exchange holds the error. There is nothing to activate, and the
    // caller's checks report it.
    if (exchange->stream == nullptr)
        return exchange;
    // Set directly on the stream through the private header. The user data stays the exchange,
    // which is what the callback casts it to.
    exchange->stream->on_incoming_body = WindowOpener::onBody;
    EXPECT_EQ(tazu_http_stream_activate(exchange->stream), 0);
    return exchange;
}

TEST_F(Http2Client, BodiesOfEverySizeArriveIntactWithAutomaticAndManualWindows) {
    // 64 MiB each way once (the sanitizer build on a shared machine is slow); 1 MiB for the other modes.
    struct Mode {
        const char *name;
        bool tls;
        bool manualWindows;
        // Upper limit for the bodies sent and fetched in this mode; larger sizes are left out of
        // both lists.
        size_t largest;
    } modes[] = {
        {"plain automatic", false, false, 64u << 20},
        {"tls automatic", true, false, 1u << 20},
        {"tls manual", true, true, 1u << 20},
        {"plain manual", false, true, 1u << 20},
    };
    // The expected bodies are prefixes of this one string: /size-N must return its first N bytes,
    // and /echo gets a prefix and must send the same back.
    const std::string big = httptest::DocRoot::content(64u << 20);
    httptest::docRoot().ensureLarge();
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        auto adjust = [&](tazu_http_client_connection_options &o) {
            o.manual_window_management = mode.manualWindows;
            // The protocol's default window, small enough that the bigger bodies depend on window
            // updates: 1 MiB is 16 such windows and 16 bytes more.
            o.initial_window_size = 65535;
        };
        tazu_http2_connection_options h2options{};
        h2options.conn_manual_window_management = mode.manualWindows;
        auto withH2 = [&](tazu_http_client_connection_options &o) {
            adjust(o);
            o.http2_options = &h2options;
        };
        tazu_http_connection *connection = mode.tls ? connectTls(httptest::nghttpd(NghttpdKind::Tls).port, withH2)
                                                    : connectPlain(httptest::nghttpd(NghttpdKind::Plain).port, withH2);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(tazu_http_connection_get_version(connection), TAZU_HTTP_VERSION_2);

        std::vector<std::unique_ptr<Exchange>> gets, posts;
        // Chosen around the limits: an empty body, a single byte, exactly one frame of the default
        // maximum size (16384), one byte more than the default window (65536), and then bodies
        // that take many windows.
        std::vector<size_t> postSizes = {0, 1, 16384, 65536, 1u << 20, 64u << 20};
        std::vector<size_t> getSizes;
        for (size_t size : httptest::docRoot().sizes)
            if (size <= mode.largest)
                getSizes.push_back(size);
        // remove_if keeps the order of what stays, so posts[i] below still belongs to
        // postSizes[i].
        postSizes.erase(
            std::remove_if(postSizes.begin(), postSizes.end(), [&](size_t size) { return size > mode.largest; }),
            postSizes.end());
        // The requests are started without waiting in between, so downloads and uploads share the
        // connection and compete for its window.
        for (size_t size : getSizes) {
            H2Request spec;
            spec.path = "/size-" + std::to_string(size);
            gets.push_back(
                mode.manualWindows ? requestWithWindowOpener(connection, spec) : httptest::h2request(connection, spec));
        }
        for (size_t size : postSizes) {
            H2Request spec;
            spec.method = "POST";
            spec.path = "/echo";
            spec.body = big.substr(0, size);
            spec.sendEmptyBody = true;
            posts.push_back(
                mode.manualWindows ? requestWithWindowOpener(connection, spec) : httptest::h2request(connection, spec));
        }
        // Far longer than the usual wait, since the first mode moves 64 MiB in each direction.
        waitAll(gets, std::chrono::milliseconds(120000));
        waitAll(posts, std::chrono::milliseconds(120000));
        for (size_t i = 0; i < gets.size(); ++i) {
            size_t size = getSizes[i];
            SCOPED_TRACE("GET " + std::to_string(size));
            EXPECT_EQ(gets[i]->error, 0) << httptest::errorName(gets[i]->error);
            EXPECT_EQ(gets[i]->status, 200);
            std::string body = httptest::bodyOf(*gets[i]);
            EXPECT_EQ(body.size(), size);
            // Compared inside EXPECT_TRUE and not with EXPECT_EQ, which would print both strings
            // on a failure, up to 64 MiB each.
            EXPECT_TRUE(body == big.substr(0, size));
        }
        for (size_t i = 0; i < posts.size(); ++i) {
            SCOPED_TRACE("POST " + std::to_string(postSizes[i]));
            EXPECT_EQ(posts[i]->error, 0) << httptest::errorName(posts[i]->error);
            std::string body = httptest::bodyOf(*posts[i]);
            EXPECT_EQ(body.size(), postSizes[i]);
            EXPECT_TRUE(body == big.substr(0, postSizes[i]));
        }
    }
}

TEST_F(Http2Client, SmallPeerWindowsStallDataUntilTheyOpen) {
    // Debug level, because the checks at the end look for messages about the stall and the
    // resumption.
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_DEBUG);
    tazu_http_connection *connection = connectPlain(httptest::nghttpd(NghttpdKind::SmallWindows).port);
    ASSERT_NE(connection, nullptr);
    const std::string big = httptest::DocRoot::content(1u << 20);
    std::vector<std::unique_ptr<Exchange>> all;
    // Three uploads at once, of 256, 512 and 768 KiB. Their different lengths make them end at
    // different times, so the streams have to stall and resume independently of each other.
    for (int i = 0; i < 3; ++i) {
        H2Request spec;
        spec.method = "POST";
        spec.path = "/echo";
        spec.body = big.substr(0, (256u << 10) * (i + 1));
        all.push_back(httptest::h2request(connection, spec));
    }
    waitAll(all);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->error, 0) << httptest::errorName(all[i]->error);
        EXPECT_TRUE(httptest::bodyOf(*all[i]) == big.substr(0, (256u << 10) * (i + 1)));
    }
    // The bodies would also arrive intact if no window had ever run out. These two lines prove
    // that the stall really happened and ended.
    EXPECT_TRUE(logger->contains("Peer stream's flow-control window is too small"));
    EXPECT_TRUE(logger->contains("Stream will resume sending data"));
    // nghttpd gives its connection window back as the bytes come in: it runs out only when our DATA left before
    // nghttpd's SETTINGS shrank the stream windows, which is a race. Http2ScriptedPeer's
    // AConnectionWindowUsedUpStallsTheBodyUntilTheWindowUpdate makes that stall every time.
}

TEST_F(Http2Client, HundredConcurrentStreamsEachCompleteOnce) {
    tazu_http_connection *connection = connectTls(httptest::nghttpd(NghttpdKind::Tls).port);
    ASSERT_NE(connection, nullptr);
    std::vector<std::unique_ptr<Exchange>> all;
    for (int i = 0; i < 100; ++i) {
        H2Request spec;
        // Even numbers fetch 64 KiB and odd ones 16 KiB, so short and long responses are mixed on
        // the connection and a body given to the wrong stream shows in its size.
        spec.path = i % 2 ? "/size-16384" : "/size-65536";
        all.push_back(httptest::h2request(connection, spec));
    }
    waitAll(all);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->error, 0) << httptest::errorName(all[i]->error);
        EXPECT_EQ(httptest::bodyOf(*all[i]).size(), i % 2 ? 16384u : 65536u);
        ids.push_back(tazu_http_stream_get_id(all[i]->stream));
    }
    std::sort(ids.begin(), ids.end());
    // After sorting, equal ids would be neighbours, so finding no equal pair means no id was used
    // twice.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.front(), 1u);
    // A client uses odd ids counting up from 1, so the hundredth stream has 2 * 100 - 1 = 199.
    // With no duplicates and these two ends, no id was skipped either.
    EXPECT_EQ(ids.back(), 199u);
}

TEST_F(Http2Client, PeerMaxConcurrentStreamsFailsTheExtraStreamsOnly) {
    tazu_http_connection *connection = connectPlain(httptest::nghttpd(NghttpdKind::MaxTen).port);
    ASSERT_NE(connection, nullptr);
    // Until the peer's SETTINGS arrive its limit is not known here, and the extra streams would
    // not be refused. Setting ids start at 1 and the array at 0, so MAX_CONCURRENT_STREAMS, id 3,
    // is at index 2.
    ASSERT_TRUE(iotest::Signal::waitFor([&] {
        tazu_http2_setting remote[6];
        tazu_http2_connection_get_remote_settings(connection, remote);
        return remote[TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS - 1].value == 10;
    }));
    // Activated together on the connection's thread, so that the connection takes all 30 over in one go.
    std::vector<std::unique_ptr<Exchange>> all;
    iotest::runOnLoop(tazu_channel_get_event_loop(tazu_http_connection_get_channel(connection)), [&] {
        for (int i = 0; i < 30; ++i) {
            H2Request spec;
            spec.path = "/size-65536";
            all.push_back(httptest::h2request(connection, spec));
        }
    });
    waitAll(all);
    int ok = 0, refused = 0;
    for (const auto &e : all) {
        // The comparisons add up as 0 or 1. As 10 and 20 make up all 30 requests, no stream ended
        // with another error.
        ok += e->error == 0;
        refused += e->error == TAZU_ERROR_HTTP_MAX_CONCURRENT_STREAMS_EXCEEDED;
    }
    EXPECT_EQ(ok, 10);
    EXPECT_EQ(refused, 20);
    EXPECT_TRUE(tazu_http_connection_is_open(connection));
    // The ten streams have ended and no longer count against the limit, so one more request must
    // go through.
    Exchange &after = send(connection, H2Request{});
    ASSERT_TRUE(after.complete.wait(kH2Wait));
    EXPECT_EQ(after.error, 0);
}

TEST_F(Http2Client, LargeRequestHeadersGoThroughContinuation) {
    tazu_http_connection *connection = connectPlain(httptest::nghttpd(NghttpdKind::Plain).port);
    ASSERT_NE(connection, nullptr);
    H2Request spec;
    spec.path = "/size-1";
    // Random text does not compress: the block stays above the 16384-byte frame.
    std::string value;
    // Goes through unsigned char because a negative char would give a negative remainder: -1 % 26
    // is -1, which lands on the character before 'a'. HPACK's shortest Huffman codes take 5 bits,
    // so 40000 letters need at least 25000 bytes, more than one frame holds.
    for (char c : httptest::randomBytes(40000, 7))
        value += static_cast<char>('a' + (static_cast<unsigned char>(c) % 26));
    spec.headers = {{"x-large", value}};
    Exchange &exchange = send(connection, spec);
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    EXPECT_EQ(exchange.error, 0) << httptest::errorName(exchange.error);
    EXPECT_EQ(exchange.status, 200);
    EXPECT_EQ(httptest::bodyOf(exchange).size(), 1u);
}

TEST_F(Http2Client, AHeaderValueThatIsNoFieldValueIsRefusedBeforeAnythingIsSent) {
    tazu_http_connection *connection = connectPlain(httptest::nghttpd(NghttpdKind::Plain).port);
    ASSERT_NE(connection, nullptr);
    struct Case {
        const char *name;
        // A std::string and not a C string, so that the NUL case can be built with its length and
        // keeps all five bytes instead of ending after "ok".
        std::string value;
    };
    // HTTP/2 sends values with a length, so a line break would travel unharmed. Passed on over
    // HTTP/1.1, though, it would become a header line of its own, which is why the value is
    // refused here.
    const Case kCases[] = {
        {"CR LF", "ok\r\nx-injected: yes"},
        {"LF", "ok\nx-injected: yes"},
        {"NUL", std::string("ok\0no", 5)},
        {"another control", "ok\x01"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        H2Request spec;
        spec.path = "/size-1";
        spec.headers = {{"x-value", c.value}};
        Exchange &refused = send(connection, spec);
        // The refusal comes from the request itself, before there is a stream, so there is no
        // completion to wait for. The connection is not touched, as the request after the loop
        // shows.
        EXPECT_EQ(refused.stream, nullptr);
        EXPECT_EQ(refused.error, TAZU_ERROR_HTTP_INVALID_HEADER_VALUE) << httptest::errorName(refused.error);
    }
    // Tabs and bytes above 0x7F are field values; the connection goes on.
    H2Request fine;
    fine.path = "/size-1";
    fine.headers = {{"x-value", "a\tb\xE9"}};
    Exchange &exchange = send(connection, fine);
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    EXPECT_EQ(exchange.error, 0) << httptest::errorName(exchange.error);
    EXPECT_EQ(exchange.status, 200);
}

TEST_F(Http2Client, PingAndSettingsQueries) {
    tazu_http_connection *connection = connectTls(httptest::nghttpd(NghttpdKind::Tls).port);
    ASSERT_NE(connection, nullptr);

    httptest::Completion ping;
    // A PING carries exactly eight bytes of payload.
    tazu_byte_cursor opaque = httptest::cursor("12345678");
    ASSERT_EQ(tazu_http2_connection_ping(connection, &opaque, httptest::Completion::onPing, &ping), 0);
    ASSERT_TRUE(ping.done.wait(kH2Wait));
    EXPECT_EQ(ping.error, 0);
    EXPECT_GT(ping.value.load(), 0u);
    // One byte short: the call itself must fail, so nothing is waited for here.
    tazu_byte_cursor seven = httptest::cursor("1234567");
    EXPECT_EQ(tazu_http2_connection_ping(connection, &seven, httptest::Completion::onPing, &ping), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);

    tazu_http2_setting change[] = {
        {TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 100000}, {TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 50}};
    httptest::Completion settings;
    // Changed settings count once the peer has acknowledged them, so the local values are read
    // only after the callback has reported success.
    ASSERT_EQ(
        tazu_http2_connection_change_settings(connection, change, 2, httptest::Completion::onSettings, &settings), 0);
    ASSERT_TRUE(settings.done.wait(kH2Wait));
    EXPECT_EQ(settings.error, 0);
    // One entry for each of the six settings, at index id - 1: INITIAL_WINDOW_SIZE has id 4 and is
    // at index 3.
    tazu_http2_setting local[6];
    tazu_http2_connection_get_local_settings(connection, local);
    EXPECT_EQ(local[TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE - 1].value, 100000u);
    EXPECT_EQ(local[TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS - 1].value, 50u);
    // A stream made after the change receives within the larger window.
    Exchange &exchange = send(connection, httptest::h2spec("GET", "/size-65536"));
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    EXPECT_EQ(httptest::bodyOf(exchange).size(), 65536u);
}

TEST_F(Http2Client, CancelAndResetSendRstStreamAndTheConnectionGoesOn) {
    tazu_http_connection *connection = connectPlain(httptest::nghttpd(NghttpdKind::Plain).port);
    ASSERT_NE(connection, nullptr);
    H2Request pending;
    pending.method = "POST";
    pending.path = "/echo";
    // The bodies are left open, so neither request can finish by itself before it is cancelled or
    // reset.
    pending.manualWrites = true;
    Exchange &cancelled = send(connection, pending);
    Exchange &reset = send(connection, pending);
    ASSERT_NE(cancelled.stream, nullptr);
    // The error given here is for our side only. The peer sees the code CANCEL, as checked below,
    // whereas a reset sends the code it was given and completes with RST_STREAM_SENT.
    tazu_http_stream_cancel(cancelled.stream, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    ASSERT_EQ(tazu_http2_stream_reset(reset.stream, TAZU_HTTP2_ERR_REFUSED_STREAM), 0);
    EXPECT_EQ(tazu_http2_stream_reset(reset.stream, TAZU_HTTP2_ERR_CANCEL), 0); // ignored: once only
    ASSERT_TRUE(cancelled.complete.wait(kH2Wait));
    ASSERT_TRUE(reset.complete.wait(kH2Wait));
    EXPECT_EQ(cancelled.error, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    EXPECT_EQ(reset.error, TAZU_ERROR_HTTP_RST_STREAM_SENT);
    uint32_t code = 0;
    ASSERT_EQ(tazu_http2_stream_get_sent_reset_error_code(cancelled.stream, &code), 0);
    EXPECT_EQ(code, TAZU_HTTP2_ERR_CANCEL);
    ASSERT_EQ(tazu_http2_stream_get_sent_reset_error_code(reset.stream, &code), 0);
    EXPECT_EQ(code, TAZU_HTTP2_ERR_REFUSED_STREAM);
    // Only our side sent a reset; sent and received codes are kept apart, so this query has
    // nothing to report.
    EXPECT_EQ(tazu_http2_stream_get_received_reset_error_code(reset.stream, &code), -1);
    // Cancelling a stream never activated does nothing.
    H2Request idle;
    idle.activate = false;
    Exchange &inactive = send(connection, idle);
    tazu_http_stream_cancel(inactive.stream, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    // No completion either: a stream that was not started has no end to report.
    EXPECT_EQ(inactive.completions.load(), 0);
    Exchange &after = send(connection, H2Request{});
    ASSERT_TRUE(after.complete.wait(kH2Wait));
    EXPECT_EQ(after.error, 0);
    // Checked last, after another request has run on the same connection, so a late second
    // completion had time to show up.
    EXPECT_EQ(cancelled.completions.load(), 1);
}

TEST_F(Http2Client, ManualWritesEndTheBodyOnceAndRefuseWritesOutsideTheirTime) {
    tazu_http_connection *connection = connectTls(httptest::nghttpd(NghttpdKind::Tls).port);
    ASSERT_NE(connection, nullptr);
    H2Request spec;
    spec.method = "POST";
    spec.path = "/echo";
    spec.manualWrites = true;
    // Left inactive so that the first write can be tried before activation.
    spec.activate = false;
    Exchange &exchange = send(connection, spec);
    ASSERT_NE(exchange.stream, nullptr);

    // Makes one write from a text and returns the result of the call, while done records what the
    // write callback gets. The local reference to the input stream is dropped whether the write
    // was accepted or not.
    auto write = [&](const char *text, bool end, httptest::Completion &done) {
        tazu_byte_cursor data = httptest::cursor(text);
        tazu_input_stream *input = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &data);
        tazu_http2_stream_write_data_options options{input, end, httptest::Completion::onWrite, &done};
        int result = tazu_http2_stream_write_data(exchange.stream, &options);
        tazu_input_stream_release(input);
        return result;
    };
    httptest::Completion early, first, second, late;
    EXPECT_EQ(write("too early", false, early), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED);
    // Read without a wait: a refused write also runs its callback, and has done so by the time the
    // call returns.
    EXPECT_EQ(early.error, TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED);
    ASSERT_EQ(tazu_http_stream_activate(exchange.stream), 0);
    ASSERT_EQ(write("hello ", false, first), 0);
    ASSERT_EQ(write("world", true, second), 0);
    // Refused because the write before it carried the end flag, whether or not that one has gone
    // out yet.
    EXPECT_EQ(write("after the end", false, late), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_MANUAL_WRITE_HAS_COMPLETED);
    EXPECT_EQ(late.error, TAZU_ERROR_HTTP_MANUAL_WRITE_HAS_COMPLETED);
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    EXPECT_EQ(exchange.error, 0);
    EXPECT_EQ(httptest::bodyOf(exchange), "hello world");
    ASSERT_TRUE(second.done.wait(kH2Wait));
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(second.error, 0);
    httptest::Completion completed;
    EXPECT_EQ(write("completed", true, completed), -1);
    // Now both reasons hold, the ended body and the finished stream. The error must name the
    // stream, unlike the refusal made while it was still running.
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED);

    // Without manual writes enabled.
    Exchange &plain = send(connection, H2Request{});
    // No data and the end flag set, which on a stream with manual writes would just end the body.
    // Here the request was made without them, and that alone must refuse the call.
    tazu_http2_stream_write_data_options none{nullptr, true, nullptr, nullptr};
    EXPECT_EQ(tazu_http2_stream_write_data(plain.stream, &none), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_MANUAL_WRITE_NOT_ENABLED);
    ASSERT_TRUE(plain.complete.wait(kH2Wait));
}

TEST_F(Http2Client, WindowUpdatesBeyondTheLargestWindowAreNeverSent) {
    // The windows already open count: 65535 + 2147418113 passes 2^31 - 1 although the increment alone does not.
    tazu_http2_connection_options h2options{};
    h2options.conn_manual_window_management = true;
    tazu_http_connection *connection = connectPlain(httptest::nghttpd(NghttpdKind::Plain).port, [&](auto &o) {
        o.http2_options = &h2options;
        o.manual_window_management = true;
        o.initial_window_size = 65535;
    });
    ASSERT_NE(connection, nullptr);
    H2Request pending;
    pending.method = "POST";
    pending.path = "/echo";
    pending.manualWrites = true;
    Exchange &stream = send(connection, pending);
    // The sum is 2147483648, exactly one past the maximum, so this tests the boundary itself.
    tazu_http_stream_update_window(stream.stream, 2147418113u);
    ASSERT_TRUE(stream.complete.wait(kH2Wait));
    // Our own reset, not the peer's answer to a WINDOW_UPDATE past the maximum.
    EXPECT_EQ(stream.error, TAZU_ERROR_OVERFLOW_DETECTED) << httptest::errorName(stream.error);
    uint32_t code = 0;
    ASSERT_EQ(tazu_http2_stream_get_sent_reset_error_code(stream.stream, &code), 0);
    // The peer did nothing wrong, so the code on the wire is INTERNAL_ERROR, while our caller gets
    // the overflow as its error.
    EXPECT_EQ(code, TAZU_HTTP2_ERR_INTERNAL_ERROR);
    EXPECT_EQ(tazu_http2_stream_get_received_reset_error_code(stream.stream, &code), -1);

    // Up to the largest window is fine, for a stream and for the connection.
    Exchange &fine = send(connection, pending);
    // 65535 + 2147418112 is 2147483647, exactly the maximum. The connection's window also starts
    // at 65535 because it is managed by hand, so the same increment fits there.
    tazu_http_stream_update_window(fine.stream, 2147418112u);
    tazu_http2_connection_update_window(connection, 2147418112u);
    // Sent after both updates, so its response shows that the connection took them without harm.
    Exchange &get = send(connection, httptest::h2spec("GET", "/size-16384"));
    ASSERT_TRUE(get.complete.wait(kH2Wait));
    EXPECT_EQ(get.error, 0) << httptest::errorName(get.error);
    EXPECT_TRUE(tazu_http_connection_is_open(connection));
    // Its body would stay open for good, so it is cancelled and waited for before the connection
    // is brought down.
    tazu_http_stream_cancel(fine.stream, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    ASSERT_TRUE(fine.complete.wait(kH2Wait));

    // Whatever the window is now, the largest increment on top of it is too much.
    tazu_http2_connection_update_window(connection, TAZU_H2_WINDOW_UPDATE_MAX);
    // An overflow on a stream cost only that stream. The connection's window belongs to all
    // streams, so here the whole connection ends.
    ASSERT_TRUE(lastConnected().shutdown.wait(kH2Wait));
    EXPECT_EQ(lastConnected().shutdownError, TAZU_ERROR_OVERFLOW_DETECTED)
        << httptest::errorName(lastConnected().shutdownError);
}

// ---- a body with nothing ready ----

int fastClock(uint64_t *timestamp) {
    // If the real clock fails, this stays 0, so the caller gets 0 and the error code instead of a
    // random time. Otherwise time runs 20 times faster: a pause of 10 ms on the loop takes 0.5 ms
    // for the test.
    uint64_t real = 0;
    int result = tazu_high_res_clock_get_ticks(&real);
    *timestamp = real * 20;
    return result;
}

// A body that has nothing ready until the test lets it go.
struct GatedBody {
    // The input stream handed to the library. Its impl points back to this object, so the object
    // must stay where it is while the stream is in use.
    tazu_input_stream base{};
    // More than the default window of 65535 bytes, and 100 reads at 1000 bytes each.
    std::string data = std::string(100000, 'g');
    // Set by the test's thread and read on the loop thread; emptyReads goes the other way. The
    // position at has no such protection because only reads on the loop use it.
    std::atomic<bool> open{false};
    std::atomic<int> emptyReads{0};
    size_t at = 0;

    GatedBody() {
        static const tazu_input_stream_vtable vtable = {
            [](tazu_input_stream *, int64_t, tazu_stream_seek_basis) {
                return tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
            },
            read,
            [](tazu_input_stream *s, tazu_stream_status *status) {
                auto *self = static_cast<GatedBody *>(s->impl);
                // While the gate is closed this stays false. It is what tells "nothing yet" from
                // the end of the body, since a read gives 0 bytes in both cases.
                status->is_end_of_stream = self->at == self->data.size();
                status->is_valid = true;
                return 0;
            },
            [](tazu_input_stream *s, int64_t *length) {
                *length = static_cast<int64_t>(static_cast<GatedBody *>(s->impl)->data.size());
                return 0;
            },
            nullptr,
            nullptr,
        };
        base.impl = this;
        base.vtable = &vtable;
        // The last release does nothing: the object is a member of the fixture and is destroyed
        // with it, so the library must not free it.
        tazu_ref_count_init(&base.ref_count, this, [](void *) {});
    }
    static int read(tazu_input_stream *s, tazu_byte_buf *dest) {
        auto *self = static_cast<GatedBody *>(s->impl);
        // The first piece comes at once; then nothing until opened.
        if (self->at > 0 && !self->open) {
            // Success with the buffer unchanged means nothing is ready. An error here would fail
            // the request instead of pausing it.
            self->emptyReads++;
            return 0;
        }
        // The smallest of what is left, what fits and 1000. With 16384 bytes free, a read at
        // position 0 gives 1000, the one at 99000 gives the last 1000, and a further one would
        // give 0.
        size_t n = std::min(self->data.size() - self->at, std::min<size_t>(dest->capacity - dest->len, 1000));
        tazu_byte_cursor piece = tazu_byte_cursor_from_array(self->data.data() + self->at, n);
        tazu_byte_buf_append(dest, &piece);
        self->at += n;
        return 0;
    }
};

class Http2StalledBody : public Http2Client {
protected:
    void SetUp() override {
        // Has to be set before the base class creates the loops, which take their clock at that
        // point.
        clockOverride = fastClock;
        Http2Client::SetUp();
    }
    GatedBody body; // read on the loop thread until the exchange completes
};

TEST_F(Http2StalledBody, IsAskedAgainAfterAPauseWhileOtherFramesGoOn) {
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_DEBUG);
    tazu_http_connection *connection = connectPlain(httptest::nghttpd(NghttpdKind::Plain).port);
    ASSERT_NE(connection, nullptr);
    H2Request spec;
    spec.method = "POST";
    spec.path = "/echo";
    // The request gets a reference of its own; the first one stays with the fixture.
    spec.bodyStream = tazu_input_stream_acquire(&body.base);
    Exchange &upload = send(connection, spec);
    // One empty read would only show the stall. Three show that the body is asked again without
    // anything from the test to prompt it.
    ASSERT_TRUE(iotest::Signal::waitFor([&] { return body.emptyReads >= 3; }));

    // Neither control frames nor other streams wait for the stalled body.
    httptest::Completion ping;
    ASSERT_EQ(tazu_http2_connection_ping(connection, nullptr, httptest::Completion::onPing, &ping), 0);
    Exchange &other = send(connection, httptest::h2spec("GET", "/size-65536"));
    ASSERT_TRUE(ping.done.wait(kH2Wait));
    ASSERT_TRUE(other.complete.wait(kH2Wait));
    EXPECT_EQ(other.error, 0);
    // The other stream and the ping are done while this one is still open, so they really overtook
    // it.
    EXPECT_EQ(upload.completions.load(), 0);

    // At 0.5 ms of real time between reads, the bound of 2000 below allows about a second of
    // stalling, which a slow machine keeps to and a busy loop would soon exceed.
    int readsBefore = body.emptyReads;
    body.open = true;
    ASSERT_TRUE(upload.complete.wait(kH2Wait));
    EXPECT_EQ(upload.error, 0) << httptest::errorName(upload.error);
    EXPECT_TRUE(httptest::bodyOf(upload) == body.data);
    // Asked about every 10 ms of the loop's (20 times faster) clock, not in a busy loop.
    EXPECT_LT(readsBefore, 2000);
    int stallLines = 0, warnings = 0;
    for (const auto &line : logger->lines()) {
        // Counted and not just looked for: the stall had at least three empty reads but must be
        // logged once, when it begins.
        stallLines += line.find("Body stream has no data ready") != std::string::npos;
        // rfind from position 0 matches only at the start of the line, so "WARN" further along in
        // a message does not count.
        warnings += line.rfind("WARN", 0) == 0 || line.find("produced 0 bytes") != std::string::npos;
    }
    EXPECT_EQ(stallLines, 1);
    EXPECT_EQ(warnings, 0);
}

// ---- the scripted peer ----

std::string sha256Hex(const std::string &data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
    std::string out;
    for (unsigned char b : digest) {
        // The high half comes first: 0xA7 gives the digit for 10 and then the one for 7. The
        // second call passes the whole byte and relies on tazu_hex_digit looking at the low four
        // bits only.
        out += tazu_hex_digit(b >> 4, false);
        out += tazu_hex_digit(b, false);
    }
    return out;
}

// For what a well-behaved server would not send. The path of a request selects what the peer does
// on that connection, so the paths in these tests must match its script.
class Http2ScriptedPeer : public Http2Client {
protected:
    tazu_http_connection *connectPeer(const std::function<void(tazu_http_client_connection_options &)> &adjust = {}) {
        // Port 0 means the peer did not come up, and its own output then says why. EXPECT and not
        // ASSERT, because ASSERT returns without a value and cannot be used in a function that
        // returns one.
        EXPECT_NE(httptest::h2Peer().port, 0u) << httptest::h2Peer().process.text();
        return connectPlain(httptest::h2Peer().port, adjust);
    }
    void expectShutdown(int error) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(lastConnected().shutdown.wait(kH2Wait));
        EXPECT_EQ(lastConnected().shutdownError, error) << httptest::errorName(lastConnected().shutdownError);
    }
};

// The scripted peer keeps the connection after a GOAWAY (nghttpd closes it, and the close sends a final one), so
// what the queries report can be checked against what reached the peer.
TEST_F(Http2ScriptedPeer, SentGoawaysAreQueryableAndOnlyEverLowerTheLastStreamId) {
    tazu_http_connection *connection = connectPeer();
    ASSERT_NE(connection, nullptr);
    Exchange &exchange = send(connection, httptest::h2spec("GET", "/goaway-queries"));
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    EXPECT_EQ(exchange.error, 0);

    // 99 is not a code the peer or the test uses, so an output that was not written stands out.
    uint32_t code = 99, last = 0;
    // Nothing was sent yet, which must be an error and not a GOAWAY with zeros.
    EXPECT_EQ(tazu_http2_connection_get_sent_goaway(connection, &code, &last), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    tazu_http2_connection_send_goaway(connection, TAZU_HTTP2_ERR_NO_ERROR, true, nullptr);
    // The GOAWAY leaves on the loop thread, so the query waits until the peer has it. The highest
    // possible id, 2^31 - 1, announces the end without giving up any stream.
    ASSERT_TRUE(httptest::h2PeerSaw("/goaway-queries", "GOAWAY last=2147483647 code=0"));
    ASSERT_EQ(tazu_http2_connection_get_sent_goaway(connection, &code, &last), 0);
    EXPECT_EQ(last, TAZU_H2_STREAM_ID_MAX);
    EXPECT_EQ(code, 0u);

    // A final one names the last stream the peer began: none here.
    tazu_http2_connection_send_goaway(connection, TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM, false, nullptr);
    // Code 11 is ENHANCE_YOUR_CALM. The id went from 2147483647 down to 0; it may not go up again,
    // as the peer may already have acted on the lower one.
    ASSERT_TRUE(httptest::h2PeerSaw("/goaway-queries", "GOAWAY last=0 code=11"));
    ASSERT_EQ(tazu_http2_connection_get_sent_goaway(connection, &code, &last), 0);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(code, TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM);
    // What we sent must not show up as received.
    EXPECT_EQ(tazu_http2_connection_get_received_goaway(connection, &code, &last), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
}

TEST_F(Http2ScriptedPeer, GoawayWithAHigherLastStreamIdIsAProtocolError) {
    tazu_http_connection *connection = connectPeer();
    ASSERT_NE(connection, nullptr);
    Exchange &exchange = send(connection, httptest::h2spec("GET", "/goaway-higher"));
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    // The response was complete before the faulty GOAWAY counted, so the request still succeeds
    // and only the connection fails.
    EXPECT_EQ(exchange.error, 0);
    expectShutdown(TAZU_ERROR_HTTP_PROTOCOL_ERROR);
    // Our own GOAWAY: code 1 is PROTOCOL_ERROR, and the last id is 0 because the peer opened no
    // stream.
    EXPECT_TRUE(httptest::h2PeerSaw("/goaway-higher", "GOAWAY last=0 code=1"));
}

TEST_F(Http2ScriptedPeer, GoawayMidFlightFailsTheStreamsAboveItsLastId) {
    tazu_http_connection *connection = connectPeer();
    ASSERT_NE(connection, nullptr);
    std::vector<std::unique_ptr<Exchange>> all;
    // Started in one task on the connection's thread, so the three get the ids 1, 3 and 5 in this
    // order and are under way together when the GOAWAY comes.
    iotest::runOnLoop(tazu_channel_get_event_loop(tazu_http_connection_get_channel(connection)), [&] {
        all.push_back(httptest::h2request(connection, httptest::h2spec("GET", "/goaway-midflight")));
        all.push_back(httptest::h2request(connection, httptest::h2spec("GET", "/second")));
        all.push_back(httptest::h2request(connection, httptest::h2spec("GET", "/third")));
    });
    waitAll(all);
    EXPECT_EQ(all[0]->error, 0);
    EXPECT_EQ(httptest::bodyOf(*all[0]), "/goaway-midflight");
    // Streams 3 and 5 are above the last id of 1, so the peer did not process them. The separate
    // error tells the caller so, and that they can be sent again elsewhere.
    EXPECT_EQ(all[1]->error, TAZU_ERROR_HTTP_GOAWAY_RECEIVED);
    EXPECT_EQ(all[2]->error, TAZU_ERROR_HTTP_GOAWAY_RECEIVED);
    EXPECT_FALSE(tazu_http_connection_new_requests_allowed(connection));
    uint32_t code = 99, last = 0;
    ASSERT_EQ(tazu_http2_connection_get_received_goaway(connection, &code, &last), 0);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(code, 0u);
    // New requests are refused when they are made, so there is no stream and nothing to wait for.
    Exchange &refused = send(connection, H2Request{});
    EXPECT_EQ(refused.stream, nullptr);
    EXPECT_EQ(refused.error, TAZU_ERROR_HTTP_GOAWAY_RECEIVED);
}

TEST_F(Http2ScriptedPeer, ConnectionErrorsSendGoawayWithTheirCode) {
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_ERROR);
    struct Case {
        const char *path;
        bool connManualWindow;
        const char *goaway;
    } cases[] = {
        {"/stray-ping-ack", false, "Sending GOAWAY PROTOCOL_ERROR(0x1)"},
        {"/continuation-interleaved", false, "Sending GOAWAY PROTOCOL_ERROR(0x1)"},
        // Our connection window is 65535 only when we manage it ourselves.
        {"/data-beyond-window?connection", true, "Sending GOAWAY FLOW_CONTROL_ERROR(0x3)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        tazu_http2_connection_options h2options{};
        h2options.conn_manual_window_management = c.connManualWindow;
        // A new connection for each case, since each one ends in a connection error.
        tazu_http_connection *connection = connectPeer([&](auto &o) { o.http2_options = &h2options; });
        ASSERT_NE(connection, nullptr);
        // The log keeps growing over the cases and the first two expect the same text, so only
        // lines from here on count. Otherwise the first case's GOAWAY would also satisfy the
        // second.
        size_t linesBefore = logger->lines().size();
        Exchange &exchange = send(connection, httptest::h2spec("GET", c.path));
        ASSERT_TRUE(exchange.complete.wait(kH2Wait));
        EXPECT_NE(exchange.error, 0);
        // The same error locally in the three cases, even for the flow-control one. Only the code
        // in the GOAWAY tells them apart, which is why the log is searched.
        expectShutdown(TAZU_ERROR_HTTP_PROTOCOL_ERROR);
        auto lines = logger->lines();
        bool found = false;
        for (size_t i = linesBefore; i < lines.size(); ++i)
            found = found || lines[i].find(c.goaway) != std::string::npos;
        EXPECT_TRUE(found) << logger->joined();
    }
    // The peer reads the GOAWAY when nothing of its own was left unread at the close.
    EXPECT_TRUE(httptest::h2PeerSaw("/stray-ping-ack", "GOAWAY last=0 code=1"));
}

TEST_F(Http2ScriptedPeer, DataBeyondAStreamWindowResetsOnlyThatStream) {
    // With manual windows that the test does not reopen, the stream can take exactly 65535 bytes
    // in total, so the peer can overrun it by a known amount.
    tazu_http_connection *connection = connectPeer([](auto &o) {
        o.manual_window_management = true;
        o.initial_window_size = 65535;
    });
    ASSERT_NE(connection, nullptr);
    Exchange &exchange = send(connection, httptest::h2spec("GET", "/data-beyond-window"));
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    EXPECT_EQ(exchange.error, TAZU_ERROR_HTTP_PROTOCOL_ERROR) << httptest::errorName(exchange.error);
    // Code 3 is FLOW_CONTROL_ERROR, more exact than the general protocol error that the caller
    // gets.
    EXPECT_TRUE(httptest::h2PeerSaw("/data-beyond-window", "RST_STREAM 1 code=3"));
    // That is 49152 bytes, three frames of 16384. Only 16383 are left after them, so another full
    // frame is one byte too long, and none of it may reach the body callback.
    EXPECT_EQ(httptest::bodyOf(exchange).size(), 65535u - 16383u);
    Exchange &after = send(connection, httptest::h2spec("GET", "/after"));
    ASSERT_TRUE(after.complete.wait(kH2Wait));
    EXPECT_EQ(after.error, 0);
}

TEST_F(Http2ScriptedPeer, LateWindowUpdateAndRstStreamAfterHundredClosedStreamsAreIgnored) {
    tazu_http_connection *connection = connectPeer();
    ASSERT_NE(connection, nullptr);
    std::vector<std::unique_ptr<Exchange>> first;
    // These take the ids 1 to 199, so many other streams have closed since the first ones when the
    // late frames arrive.
    for (int i = 0; i < 100; ++i)
        first.push_back(httptest::h2request(connection, httptest::h2spec("GET", "/many/" + std::to_string(i))));
    waitAll(first);
    // Streams 1 and 3 closed long ago: the peer's late frames for them must not end the connection.
    Exchange &late = send(connection, httptest::h2spec("GET", "/late-frames"));
    ASSERT_TRUE(late.complete.wait(kH2Wait));
    // Frames can cross with the end of a stream, so a late WINDOW_UPDATE or RST_STREAM is normal.
    // It must not be taken for one on a stream that was never opened, which would be a connection
    // error.
    EXPECT_EQ(late.error, 0);
    Exchange &after = send(connection, httptest::h2spec("GET", "/after-late"));
    ASSERT_TRUE(after.complete.wait(kH2Wait));
    EXPECT_EQ(after.error, 0);
    EXPECT_EQ(httptest::bodyOf(after), "/after-late");
    EXPECT_TRUE(tazu_http_connection_is_open(connection));
}

TEST_F(Http2ScriptedPeer, ResponsesOfEveryShape) {
    tazu_http_connection *connection = connectPeer();
    ASSERT_NE(connection, nullptr);
    struct Case {
        const char *method;
        // The two numbers are the announced length and the bytes really sent: 10/12 is too long
        // and 10/8 too short. For HEAD, 10/0 is right, as the length describes a body that is not
        // sent.
        const char *path;
        int error;
        // 0 cannot stand for "none", because it is itself a reset code, NO_ERROR.
        uint32_t sentReset; // 99: none
    } cases[] = {
        {"GET", "/content-length/10/12", TAZU_ERROR_HTTP_PROTOCOL_ERROR, TAZU_HTTP2_ERR_PROTOCOL_ERROR},
        {"GET", "/content-length/10/8", TAZU_ERROR_HTTP_PROTOCOL_ERROR, TAZU_HTTP2_ERR_PROTOCOL_ERROR},
        {"HEAD", "/content-length/10/0", 0, 99},
        {"GET", "/content-length/3/3", 0, 99},
        {"GET", "/trailers", 0, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        Exchange &exchange = send(connection, httptest::h2spec(c.method, c.path));
        ASSERT_TRUE(exchange.complete.wait(kH2Wait));
        EXPECT_EQ(exchange.error, c.error) << httptest::errorName(exchange.error);
        uint32_t code = 0;
        if (c.sentReset == 99) {
            EXPECT_EQ(tazu_http2_stream_get_sent_reset_error_code(exchange.stream, &code), -1);
        } else {
            ASSERT_EQ(tazu_http2_stream_get_sent_reset_error_code(exchange.stream, &code), 0);
            EXPECT_EQ(code, c.sentReset);
        }
    }
    // The last case must stay "/trailers", since its exchange is taken from the end of the list.
    Exchange &trailers = *exchanges.back();
    EXPECT_EQ(httptest::bodyOf(trailers), "body with trailers");
    EXPECT_EQ(trailers.trailers, (httptest::HeaderPairs{{"x-checksum", "abc123"}, {"x-count", "2"}}));

    // The response is complete; the peer's RST_STREAM NO_ERROR only stops the rest of our body.
    H2Request unfinished;
    unfinished.method = "POST";
    unfinished.path = "/rst-after-end";
    // The body is not ended, so our half of the stream is still open when the response is
    // complete. Without that there would be nothing for the peer to stop.
    unfinished.manualWrites = true;
    Exchange &early = send(connection, unfinished);
    ASSERT_TRUE(early.complete.wait(kH2Wait));
    EXPECT_EQ(early.error, 0) << httptest::errorName(early.error);
    EXPECT_EQ(httptest::bodyOf(early), "early answer");
    uint32_t code = 99;
    // The reset is recorded although the request counts as a success; code starts at 99, so the 0
    // below really comes from the peer.
    ASSERT_EQ(tazu_http2_stream_get_received_reset_error_code(early.stream, &code), 0);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(tazu_http_connection_is_open(connection));
}

TEST_F(Http2ScriptedPeer, InitialWindowLoweredToZeroStallsTheBodyAndRaisedResumesIt) {
    tazu_http_connection *connection = connectPeer();
    ASSERT_NE(connection, nullptr);
    // Larger than both windows of this test, 65535 and 131070, so the body has to stop twice
    // before it is through.
    std::string upload = httptest::randomBytes(200000, 3);
    H2Request spec;
    spec.method = "POST";
    spec.path = "/window-zero";
    spec.body = upload;
    Exchange &exchange = send(connection, spec);
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    EXPECT_EQ(exchange.error, 0) << httptest::errorName(exchange.error);
    // The peer answers with three numbers and a digest: the bytes it had at the first stop, those
    // at the second, the total, and the SHA-256 of what it received. If the answer has another
    // form, total stays 0 and the checks fail.
    std::istringstream answer(httptest::bodyOf(exchange));
    size_t stalled = 0, resumed = 0, total = 0;
    std::string digest;
    answer >> stalled >> resumed >> total >> digest;
    // Before the window was raised, the stream could use no more than the default initial window.
    EXPECT_LE(stalled, 65535u);
    // The larger INITIAL_WINDOW_SIZE alone let the stream write up to the new window.
    EXPECT_GE(resumed, 131070u - 256u);
    // 131070 is twice 65535. The sender may stop up to 256 bytes short of the limit but must not
    // go past it.
    EXPECT_LE(resumed, 131070u);
    EXPECT_EQ(total, upload.size());
    // The digest proves order and content of the 200000 bytes without sending them back.
    EXPECT_EQ(digest, sha256Hex(upload));
}

TEST_F(Http2ScriptedPeer, AConnectionWindowUsedUpStallsTheBodyUntilTheWindowUpdate) {
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_DEBUG);
    tazu_http_connection *connection = connectPeer();
    ASSERT_NE(connection, nullptr);
    std::string upload = httptest::randomBytes(200000, 5);
    H2Request spec;
    spec.method = "POST";
    spec.path = "/connection-window-held";
    spec.body = upload;
    Exchange &exchange = send(connection, spec);
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    EXPECT_EQ(exchange.error, 0) << httptest::errorName(exchange.error);
    std::istringstream answer(httptest::bodyOf(exchange));
    // held is the number of bytes the peer had when the body stopped.
    size_t held = 0, total = 0;
    std::string digest;
    answer >> held >> total >> digest;
    // A connection's window starts at 65535 and SETTINGS cannot change it, only a WINDOW_UPDATE
    // for the connection can. So between 65279 and 65535 bytes must have come when the peer held
    // that update back.
    EXPECT_GE(held, 65535u - 256u);
    EXPECT_LE(held, 65535u) << "nothing beyond the connection's window";
    EXPECT_EQ(total, upload.size());
    EXPECT_EQ(digest, sha256Hex(upload));
    // Shows that it was the connection's window that stopped the body, not the stream's.
    EXPECT_TRUE(logger->contains("Connection will resume sending DATA")) << logger->joined();
}

TEST_F(Http2ScriptedPeer, PingFloodFromAPeerThatDoesNotReadEndsWithEnhanceYourCalm) {
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_ERROR);
    tazu_http_connection *connection = connectPeer();
    ASSERT_NE(connection, nullptr);
    Exchange &exchange = send(connection, httptest::h2spec("GET", "/ping-flood"));
    // Only the end is awaited; which error the request gets is left open, as the connection's end
    // is what counts.
    ASSERT_TRUE(exchange.complete.wait(kH2Wait));
    // Each PING asks for an answer, and answers to a peer that does not read pile up on our side.
    // The connection therefore gives up: a protocol error for us, ENHANCE_YOUR_CALM (0xb) in the
    // GOAWAY.
    expectShutdown(TAZU_ERROR_HTTP_PROTOCOL_ERROR);
    EXPECT_TRUE(logger->contains("Sending GOAWAY ENHANCE_YOUR_CALM(0xb)")) << logger->joined();
}

} // namespace httptest::h2client
