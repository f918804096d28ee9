// The websocket client against real peers on loopback: a python3-websockets server, plain and over TLS, and a raw
// peer of ours that completes a real handshake and then writes crafted bytes.
#include "support/websocket_harness.h"

#include "channel_test_support.h"

#include "private/websocket_impl.h"

#include <tazu/common/encoding.h>
#include <tazu/common/mem_trace.h>
#include <tazu/io/tls_channel_handler.h>

#include <openssl/evp.h>

#include <climits>
#include <functional>
#include <thread>

namespace httptest::websocketclient {

using httptest::cursor;
using httptest::str;
using wstest::Client;
using wstest::Message;
using wstest::peers;

// An upper bound for things that should happen promptly. Waits end as soon as their condition
// holds, so a generous value costs time only when a test fails.
constexpr auto kWait = std::chrono::milliseconds(20000);

// Two digits a byte, high half first. The loop variable is unsigned so that bytes from 0x80 up
// shift to 0..15: 0xE2 gives 14, where a signed char would give a negative number. The second call
// passes the whole byte and relies on tazu_hex_digit looking at the low four bits.
std::string hexOf(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(tazu_hex_digit(c >> 4, false));
        out.push_back(tazu_hex_digit(c, false));
    }
    return out;
}

// Reads as the remoting transport does (platform/remoting's WebSocketConnector): a manual window that opens by 32 MiB
// once the receiver is there, then by every payload byte handed over. Binary payload is hashed, not kept; the text
// message that ends the stream is kept.
struct Stream {
    // 33,554,432 bytes. Since each payload piece is given back as it is consumed, this stays the
    // most the peer may have under way at any time.
    static constexpr size_t kWindow = 32u << 20;
    iotest::Signal setup;
    iotest::Signal ended; // the text message came
    iotest::Signal shutdown;
    std::atomic<int> setupError{-1};
    std::atomic<int> shutdownError{-1};
    std::atomic<uint64_t> received{0};
    tazu_websocket *websocket = nullptr;
    // On the loop thread until |ended|.
    uint64_t messages = 0;
    // The server's own hash of the binary bytes, as text, for comparison with digestHex().
    std::string text;
    // Fed on the loop thread piece by piece, so the stream's volume never has to sit in memory.
    EVP_MD_CTX *sha = EVP_MD_CTX_new();

    Stream() { EVP_DigestInit_ex(sha, EVP_sha256(), nullptr); }
    ~Stream() { EVP_MD_CTX_free(sha); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Finalises the running hash, so it can be called once, and only after |ended|, when the loop
    // thread no longer feeds it.
    std::string digestHex() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(sha, out, &len);
        return hexOf(std::string(reinterpret_cast<char *>(out), len));
    }

    // Takes over |user_data| and the callbacks and leaves address, request and TLS to the caller.
    // The initial window of 0 holds the server's payload back until the test opens it, which it
    // does after set-up has delivered the websocket. There is no frame-begin callback, as nothing
    // here needs one.
    void into(tazu_websocket_client_connection_options &o) {
        o.initial_window_size = 0;
        o.manual_window_management = true;
        o.user_data = this;
        o.on_connection_setup = [](const tazu_websocket_on_connection_setup_data *d, void *ud) {
            auto *self = static_cast<Stream *>(ud);
            self->websocket = d->websocket;
            self->setupError = d->error_code;
            self->setup.set();
        };
        o.on_connection_shutdown = [](tazu_websocket *, int error, void *ud) {
            auto *self = static_cast<Stream *>(ud);
            self->shutdownError = error;
            self->shutdown.set();
        };
        o.on_incoming_frame_payload =
            [](tazu_websocket *ws, const tazu_websocket_incoming_frame *f, tazu_byte_cursor data, void *ud) {
                auto *self = static_cast<Stream *>(ud);
                // The choice goes by the opcode of the frame, so the closing text has to come in a
                // single frame: a continuation of it would be hashed as if it were binary payload.
                if (f->opcode == TAZU_WEBSOCKET_OPCODE_TEXT) {
                    self->text += str(data);
                } else {
                    EVP_DigestUpdate(self->sha, data.ptr, data.len);
                    self->received += data.len;
                }
                // Gives back exactly what was consumed, keeping the total open window constant.
                // Without this the stream would stop once the first 32 MiB had arrived.
                if (data.len > 0)
                    tazu_websocket_increment_read_window(ws, data.len);
                return true;
            };
        // |ended| is set at the end of the text frame, after its payload callback has stored the
        // text, so the waiter reads it complete. Only frames with the binary opcode count as
        // messages.
        o.on_incoming_frame_complete = [](tazu_websocket *, const tazu_websocket_incoming_frame *f, int, void *ud) {
            auto *self = static_cast<Stream *>(ud);
            if (f->opcode == TAZU_WEBSOCKET_OPCODE_TEXT)
                self->ended.set();
            else if (f->opcode == TAZU_WEBSOCKET_OPCODE_BINARY)
                self->messages++;
            return true;
        };
    }
};

// Waits for |done| while |progress| keeps moving: gives up once it has stood still for |still|.
bool waitWhileMoving(
    const std::function<bool()> &done,
    const std::function<uint64_t()> &progress,
    std::chrono::milliseconds still = std::chrono::milliseconds(10000),
    std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
    // |moved| is the time of the last change seen in |progress|. Both bounds are looked at only on
    // a poll that saw no change. With the defaults, a transfer whose last byte comes at 3 s is
    // given up shortly after 13 s, while a slow one that keeps moving is left to run.
    auto start = std::chrono::steady_clock::now();
    auto moved = start;
    uint64_t last = progress();
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        uint64_t at = progress();
        if (at != last) {
            last = at;
            moved = now;
        } else if (now - moved > still || now - start > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Loops, bootstrap and socket options are inherited. The fixture keeps each attempt's recorder
// until the test object goes, because callbacks on the loop thread write into it until the
// shutdown report.
class WebsocketClient : public httptest::ClientLoops {
protected:
    void SetUp() override {
        ClientLoops::SetUp();
        // A fatal failure in SetUp keeps the test body from running against port 0. The message
        // shows the peer's output, or says that there were no certificates to start it with.
        ASSERT_NE(peers().plain, 0u) << (peers().process ? peers().process->text() : "no certificates");
    }
    // The release comes first and the wait second: a test may leave its connection open, and
    // giving up the test's hold is what lets it shut down. Waiting matters because the recorders
    // are freed after this returns. An attempt that failed has a null websocket and reports no
    // shutdown, so it is not waited for.
    void TearDown() override {
        for (auto &stream : streams_) {
            tazu_websocket_release(stream->websocket);
            if (stream->websocket != nullptr) {
                EXPECT_TRUE(stream->shutdown.wait(kWait)) << "the websocket shut down";
            }
        }
        for (auto &c : clients_) {
            tazu_websocket_release(c->websocket);
            if (c->websocket != nullptr) {
                EXPECT_TRUE(c->shutdown.wait(kWait)) << "the websocket shut down";
            }
            // Checked for every client, whatever its test looked at: neither report may come
            // twice.
            EXPECT_LE(c->setupCalls.load(), 1);
            EXPECT_LE(c->shutdownCalls.load(), 1);
        }
        // Freed only after the waits above, when no connection of this test is using them any
        // more.
        for (auto *t : tlsOptions_) {
            tazu_tls_connection_options_clean_up(t);
            delete t;
        }
        ClientLoops::TearDown();
    }

    // The client context is made on the first TLS attempt of a test and reused by the later ones;
    // it trusts the root certificate the peers' key pair was issued under. The per-connection
    // options are new for each call and stay allocated until TearDown, so the returned pointer is
    // good for the whole test.
    const tazu_tls_connection_options *tlsTo() {
        if (tls == nullptr) {
            tazu_tls_ctx_options ctxOptions;
            tazu_tls_ctx_options_init_default_client(&ctxOptions, tazu_default_allocator());
            EXPECT_EQ(
                tazu_tls_ctx_options_override_default_trust_store_from_path(
                    &ctxOptions, nullptr, peers().pki.path("root.pem").c_str()),
                0);
            tls = tazu_tls_client_ctx_new(tazu_default_allocator(), &ctxOptions);
            // The context has been built from the options by now, so they can go.
            tazu_tls_ctx_options_clean_up(&ctxOptions);
        }
        auto *options = new tazu_tls_connection_options{};
        tazu_tls_connection_options_init_from_ctx(options, tls);
        tazu_byte_cursor serverName = cursor("localhost");
        tazu_tls_connection_options_set_server_name(options, tazu_default_allocator(), &serverName);
        tlsOptions_.push_back(options);
        return options;
    }

    // The port to connect to, and whether to speak TLS there. The flag also decides the host name
    // in open(): "localhost" with TLS, the loopback address without.
    struct Target {
        uint32_t port;
        bool tls = false;
    };

    // A websocket attempt on |path|; waits for its set-up report.
    Client &open(
        Target target,
        const std::string &path,
        const std::function<void(tazu_websocket_client_connection_options &, tazu_http_message *)> &adjust = {}) {
        // Held by pointer so that the Client keeps its address when the vector grows: the
        // connection has that address as |user_data|, and tests hold references to earlier
        // clients.
        clients_.push_back(std::make_unique<Client>());
        Client &c = *clients_.back();
        tazu_http_message *request = tazu_http_message_new_websocket_handshake_request(
            tazu_default_allocator(), cursor(path), cursor(target.tls ? "localhost" : "127.0.0.1"));
        EXPECT_NE(request, nullptr);
        auto o = c.options(bootstrap, &socketOptions);
        o.port = target.port;
        o.handshake_request = request;
        if (target.tls) {
            o.tls_options = tlsTo();
            o.host = cursor("localhost");
        }
        // Runs last, so a test can override any option set above and add headers to the request
        // before it is sent.
        if (adjust)
            adjust(o, request);
        // These checks are not fatal, because a function that returns a reference cannot use
        // ASSERT. When connect fails at once no set-up report comes, and the wait below then runs
        // its full 20 s.
        EXPECT_EQ(tazu_websocket_client_connect(&o), 0) << httptest::errorName(tazu_last_error());
        // Only the test's own reference goes; the attempt is still under way and has to hold the
        // request for itself.
        tazu_http_message_release(request);
        EXPECT_TRUE(c.setup.wait(kWait));
        return c;
    }
    // Failures here are recorded but do not stop the test, hence the ASSERT_NE on |websocket| in
    // callers before they send.
    Client &openOk(Target target, const std::string &path) {
        Client &c = open(target, path);
        EXPECT_EQ(c.setupError, 0) << httptest::errorName(c.setupError);
        EXPECT_NE(c.websocket, nullptr);
        return c;
    }

    Target plain() { return {peers().plain, false}; }
    Target secure() { return {peers().tls, true}; }
    Target raw() { return {peers().raw, false}; }

    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<tazu_tls_connection_options *> tlsOptions_;
    // Handlers put on a channel live until the channel is gone, after TearDown.
    std::vector<std::unique_ptr<iotest::TestHandler>> handlers_;
};

// Needs no network and no peer: only the accept value and the request builder are exercised, so
// the library is set up and torn down by hand instead of by the fixture.
TEST(WebsocketHandshake, AcceptValueAndRequestFollowTheRfc) {
    tazu_http_library_init(tazu_default_allocator());
    tazu_byte_buf accept;
    // Starts with no capacity, so the function has to grow the buffer itself.
    tazu_byte_buf_init(&accept, tazu_default_allocator(), 0);
    // The key and the accept value are the sample pair of RFC 6455. The accept value is the base64
    // of a SHA-1 over the key joined with the RFC's fixed GUID, so a mistake in any step changes
    // the whole string.
    ASSERT_EQ(tazu_websocket_compute_accept(tazu_default_allocator(), cursor("dGhlIHNhbXBsZSBub25jZQ=="), &accept), 0);
    EXPECT_EQ(str(tazu_byte_cursor_from_buf(&accept)), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    tazu_byte_buf_clean_up(&accept);

    tazu_http_message *request =
        tazu_http_message_new_websocket_handshake_request(tazu_default_allocator(), cursor("/chat?x=1"), cursor("h"));
    ASSERT_NE(request, nullptr);
    tazu_byte_cursor method, path;
    ASSERT_EQ(tazu_http_message_get_request_method(request, &method), 0);
    ASSERT_EQ(tazu_http_message_get_request_path(request, &path), 0);
    EXPECT_EQ(str(method), "GET");
    EXPECT_EQ(str(path), "/chat?x=1");
    std::vector<std::string> names;
    std::string key;
    for (size_t i = 0; i < tazu_http_message_get_header_count(request); ++i) {
        tazu_http_header h;
        ASSERT_EQ(tazu_http_message_get_header(request, &h, i), 0);
        names.push_back(str(h.name));
        if (str(h.name) == "Sec-WebSocket-Key")
            key = str(h.value);
    }
    // Compares order as well as names; the lookup by index 3 further down depends on that order.
    EXPECT_EQ(
        names,
        (std::vector<std::string>{"Host", "Upgrade", "Connection", "Sec-WebSocket-Key", "Sec-WebSocket-Version"}));
    // 16 random bytes in base64, new for every request.
    EXPECT_EQ(key.size(), 24u);
    // 16 bytes are five groups of three and one byte over. Base64 writes six groups of four
    // characters, 24 in all, and pads the last group with two equal signs.
    EXPECT_EQ(key.substr(22), "==");
    tazu_http_message *second =
        tazu_http_message_new_websocket_handshake_request(tazu_default_allocator(), cursor("/"), cursor("h"));
    tazu_http_header h;
    // Index 3 is Sec-WebSocket-Key, by the header order checked above.
    ASSERT_EQ(tazu_http_message_get_header(second, &h, 3), 0);
    EXPECT_NE(str(h.value), key);
    tazu_http_message_release(second);
    tazu_http_message_release(request);
    tazu_http_library_clean_up();
}

// Globals because the stub below goes into a C function pointer, which a lambda can fill only when
// it captures nothing.
uint32_t g_portAsked = 0;
bool g_tlsAsked = false;

TEST(WebsocketHandshake, PortZeroMeans443WithTlsAnd80Without) {
    tazu_http_library_init(tazu_default_allocator());
    tazu_websocket_client_bootstrap_system_vtable table{};
    // Stands in for the real connect: it notes what the websocket layer asked for and fails at
    // once, so no socket is opened. The error it raises is one the test can recognise afterwards.
    table.tazu_http_client_connect = [](const tazu_http_client_connection_options *o) {
        g_portAsked = o->port;
        g_tlsAsked = o->tls_options != nullptr;
        return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    };
    tazu_websocket_client_bootstrap_set_system_vtable(&table);
    tazu_http_message *request =
        tazu_http_message_new_websocket_handshake_request(tazu_default_allocator(), cursor("/"), cursor("h"));
    tazu_socket_options socketOptions{};
    tazu_tls_connection_options tlsOptions{};
    Client c;
    // The bootstrap only has to be non-null here. It is really the address of the socket options,
    // so nothing on this path may use it as a bootstrap; the stub does not touch it. |o.port|
    // keeps the 0 of a fresh options struct, which is the case under test.
    auto o = c.options(reinterpret_cast<tazu_client_bootstrap *>(&socketOptions), &socketOptions);
    o.handshake_request = request;
    // The same options serve both rounds and only |tls_options| changes, so the port seen by the
    // stub can depend on nothing else.
    for (bool tls : {true, false}) {
        SCOPED_TRACE(tls);
        o.tls_options = tls ? &tlsOptions : nullptr;
        EXPECT_EQ(tazu_websocket_client_connect(&o), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_UNIMPLEMENTED) << "the connection's own error is kept";
        EXPECT_EQ(g_portAsked, tls ? 443u : 80u);
        EXPECT_EQ(g_tlsAsked, tls);
    }
    EXPECT_EQ(c.setupCalls, 0) << "a connect that fails at once reports nothing";
    // Puts the real functions back. The table is a local variable and the setting outlives this
    // test, so later tests in the process would otherwise connect through a dangling pointer.
    tazu_websocket_client_bootstrap_set_system_vtable(nullptr);
    tazu_http_message_release(request);
    tazu_http_library_clean_up();
}

TEST_F(WebsocketClient, EchoesTextBinaryAnd16MiBMessagesPlainAndOverTls) {
    // The four payloads cover the three ways a frame states its length: 19 bytes of text and the
    // empty message fit the 7-bit form, 1000 bytes need the 16-bit form, and 16 MiB, being over
    // 65,535, needs the 64-bit one.
    const std::string big = httptest::randomBytes(16 * 1024 * 1024, 16);
    const std::string text = "hello, \xE2\x82\xAC and \xF0\x9F\x98\x80";
    const std::string binary = httptest::randomBytes(1000, 3);
    for (Target target : {plain(), secure()}) {
        SCOPED_TRACE(target.tls ? "tls" : "plain");
        Client &c = openOk(target, "/echo");
        ASSERT_NE(c.websocket, nullptr);
        EXPECT_EQ(c.status, 101);
        ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_TEXT, text), nullptr);
        ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_BINARY, binary), nullptr);
        // An empty message carries no payload, yet it must come back as a message of its own. The
        // recorder files it when the frame completes, so it is counted like the others.
        ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_BINARY, ""), nullptr);
        wstest::Outgoing *large = c.send(TAZU_WEBSOCKET_OPCODE_BINARY, big);
        ASSERT_NE(large, nullptr);
        // The four echoes share one longer limit, as 16 MiB have to travel both ways, once of them
        // through TLS.
        ASSERT_TRUE(c.waitMessages(4, std::chrono::milliseconds(60000)));
        ASSERT_TRUE(large->done.wait(kWait));
        EXPECT_EQ(large->error, 0);
        // Exactly one completion, however many calls of the payload callback the frame took.
        EXPECT_EQ(large->completions, 1);
        auto messages = c.takeMessages();
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(messages[0].opcode, TAZU_WEBSOCKET_OPCODE_TEXT);
        EXPECT_EQ(messages[0].data, text);
        EXPECT_EQ(messages[1].opcode, TAZU_WEBSOCKET_OPCODE_BINARY);
        EXPECT_EQ(messages[1].data, binary);
        EXPECT_EQ(messages[2].data, "");
        EXPECT_EQ(messages[3].data.size(), big.size());
        // Compared inside EXPECT_TRUE so that a mismatch prints the sentence and not two 16 MiB
        // strings.
        EXPECT_TRUE(messages[3].data == big) << "the 16 MiB message came back intact";
    }
}

TEST_F(WebsocketClient, FragmentedMessagesTravelBothWays) {
    Client &c = openOk(plain(), "/fragments");
    ASSERT_NE(c.websocket, nullptr);
    ASSERT_TRUE(c.waitMessages(1));
    // Three fragments, and the empty final one python3-websockets ends a fragmented message with.
    auto frames = c.takeFrames();
    // At least three and not exactly four, so the test also accepts a server that sets the final
    // flag on its last piece.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].opcode, TAZU_WEBSOCKET_OPCODE_TEXT);
    // Goes over all but the last frame. Writing i + 1 < size avoids the unsigned wrap that size -
    // 1 would give for an empty list.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        EXPECT_FALSE(frames[i].fin);
        if (i > 0) {
            EXPECT_EQ(frames[i].opcode, TAZU_WEBSOCKET_OPCODE_CONTINUATION);
        }
    }
    EXPECT_TRUE(frames.back().fin);
    EXPECT_EQ(c.takeMessages()[0].data, "fragmented");

    // Our fragments: a binary message in three frames, and a text one whose euro sign is split across two.
    const std::string a = httptest::randomBytes(70000, 4), b = "middle", d = httptest::randomBytes(5, 5);
    // 70,000 bytes exceed the 16-bit length form, so this fragment goes out with a 64-bit length,
    // while the next two are only 6 and 5 bytes long. Only the first frame names the type; the
    // rest are continuations and the last one carries the final flag.
    ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_BINARY, a, false), nullptr);
    ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_CONTINUATION, b, false), nullptr);
    ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_CONTINUATION, d, true), nullptr);
    // The euro sign is E2 82 AC. Neither fragment is valid UTF-8 alone, so text can be judged only
    // over the joined message, and a client that checked each frame would wrongly refuse this one.
    ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_TEXT, "price \xE2", false), nullptr);
    ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_CONTINUATION, "\x82\xAC", true), nullptr);
    // Three in all: the server's "fragmented" is message 0, and the two echoes follow it.
    ASSERT_TRUE(c.waitMessages(3));
    auto messages = c.takeMessages();
    EXPECT_EQ(messages[1].opcode, TAZU_WEBSOCKET_OPCODE_BINARY);
    EXPECT_TRUE(messages[1].data == a + b + d) << "the server joined our three fragments";
    EXPECT_EQ(messages[2].opcode, TAZU_WEBSOCKET_OPCODE_TEXT);
    EXPECT_EQ(messages[2].data, "price \xE2\x82\xAC");
}

TEST_F(WebsocketClient, PingsAreAnsweredWithTheirPayloadAndOurPingsGetPongs) {
    const std::string payload = "\x01\x02 payload \xFF";
    // The payload holds control bytes and one byte that is not UTF-8, so it goes into the path as
    // hex; the server is to send it back to us as a ping.
    Client &c = openOk(plain(), "/ping/" + hexOf(payload));
    ASSERT_NE(c.websocket, nullptr);
    ASSERT_TRUE(c.waitMessages(1));
    // The recorder answers close frames only, so the pong the server saw was sent by the websocket
    // itself.
    EXPECT_EQ(c.takeMessages()[0].data, "pong " + hexOf(payload)) << "the server saw our pong with its payload";
    auto frames = c.takeFrames();
    ASSERT_GE(frames.size(), 1u);
    // The ping is also reported to the frame callbacks, although its answer needs nothing from
    // them.
    EXPECT_EQ(frames[0].opcode, TAZU_WEBSOCKET_OPCODE_PING);
    EXPECT_EQ(frames[0].payload, payload);

    ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_PING, "are you there?"), nullptr);
    // Polls the frame list because waitMessages() counts data messages only, and a pong is a
    // control frame. The first completed pong decides.
    ASSERT_TRUE(iotest::Signal::waitFor(
        [&] {
            for (const auto &f : c.takeFrames())
                if (f.opcode == TAZU_WEBSOCKET_OPCODE_PONG && f.completed)
                    return f.payload == "are you there?";
            return false;
        },
        kWait));
    // A control frame over 125 bytes is refused before it is queued; the connection goes on.
    int refused = 0;
    // 126 is one byte past what RFC 6455 allows for a control frame. The refusal comes from the
    // send call itself, so no completion follows.
    EXPECT_EQ(c.send(TAZU_WEBSOCKET_OPCODE_PING, std::string(126, 'p'), true, &refused), nullptr);
    EXPECT_EQ(refused, TAZU_ERROR_INVALID_ARGUMENT);
    // The longest control payload allowed. That it comes back also shows that the refused ping did
    // no harm to the connection.
    ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_PING, std::string(125, 'p')), nullptr);
    ASSERT_TRUE(iotest::Signal::waitFor(
        [&] {
            auto all = c.takeFrames();
            // Looks at the last frame, since the pong for "are you there?" is already in the list
            // and would be found first.
            return all.back().opcode == TAZU_WEBSOCKET_OPCODE_PONG && all.back().completed &&
                   all.back().payload == std::string(125, 'p');
        },
        kWait));
}

TEST_F(WebsocketClient, CloseCodesFromEitherSide) {
    // Two codes that RFC 6455 defines and one from the 4000 to 4999 range it leaves to
    // applications.
    for (uint16_t code : {1000, 1001, 4000}) {
        SCOPED_TRACE(code);
        // The server closes; we answer with its code.
        Client &byServer = openOk(plain(), "/close/" + std::to_string(code));
        // The recorder's echo of the code completes the closing handshake, so the connection shuts
        // down without the test sending anything.
        ASSERT_TRUE(byServer.shutdown.wait(kWait));
        auto frames = byServer.takeFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].opcode, TAZU_WEBSOCKET_OPCODE_CLOSE);
        // The recorder gets the whole close payload: two bytes of code, then the reason.
        EXPECT_EQ(frames[0].payload, wstest::closePayload(code, "server says bye"));
        EXPECT_EQ(frames[0].error, 0);

        // We close; the server answers with ours.
        Client &byUs = openOk(plain(), "/echo");
        ASSERT_NE(byUs.websocket, nullptr);
        // Set before our close goes out. The server answers with a close frame of its own, and an
        // echo of that would be a second close from our side.
        byUs.echoClose = false;
        wstest::Outgoing *close = byUs.send(TAZU_WEBSOCKET_OPCODE_CLOSE, wstest::closePayload(code, "client done"));
        ASSERT_NE(close, nullptr);
        // Waits until the close frame has been written, so that the next send is surely made after
        // it.
        ASSERT_TRUE(close->done.wait(kWait));
        EXPECT_EQ(close->error, 0);
        int refused = 0;
        EXPECT_EQ(byUs.send(TAZU_WEBSOCKET_OPCODE_TEXT, "late", true, &refused), nullptr);
        // Refused with an error of its own, which tells a caller that it closed the connection
        // itself and did not lose it.
        EXPECT_EQ(refused, TAZU_ERROR_HTTP_WEBSOCKET_CLOSE_FRAME_SENT);
        ASSERT_TRUE(byUs.shutdown.wait(kWait));
        auto answer = byUs.takeFrames();
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0].opcode, TAZU_WEBSOCKET_OPCODE_CLOSE);
        // Only the two bytes of the code are compared; the reason in the answer is up to the
        // server.
        EXPECT_EQ(answer[0].payload.substr(0, 2), wstest::closePayload(code, ""));
    }
}

TEST_F(WebsocketClient, ManualReadWindowHoldsDataPayloadUntilGivenBack) {
    constexpr size_t kSize = 1024 * 1024;
    constexpr size_t kInitial = 16 * 1024;
    constexpr size_t kStep = 64 * 1024;
    Client &opened = open(plain(), "/send/" + std::to_string(kSize), [](auto &o, tazu_http_message *) {
        o.manual_window_management = true;
        o.initial_window_size = kInitial;
        // Set before connecting, so the recorder knows the window when the first payload arrives.
        // A |granted| of 0 would leave its overrun check switched off.
        static_cast<Client *>(o.user_data)->granted = kInitial;
    });
    ASSERT_EQ(opened.setupError, 0);
    int increments = 0;
    // The window goes 16 KiB, 80 KiB, 144 KiB and so on. After 15 steps it stands at 999,424
    // bytes, short of 1,048,576; the 16th takes it to 1,064,960, past the message's end. The 200
    // rounds only keep a broken run from looping for ever.
    for (int round = 0; round < 200; ++round) {
        bool done = false;
        // Wait until the window given so far is used up, or the message is whole.
        ASSERT_TRUE(iotest::Signal::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(opened.mutex);
                done = !opened.messages.empty();
                // Waits for equality: the whole window must be usable, as a client that stopped
                // short of it would leave both sides waiting. Payload beyond it is caught by
                // |exceededWindow|.
                return done || opened.dataReceived == opened.granted;
            },
            kWait))
            << "received " << opened.dataReceived << " of " << opened.granted;
        if (done)
            break;
        // Called without the lock, which the predicate has released by now, as give() takes it
        // itself.
        opened.give(kStep);
        ++increments;
    }
    ASSERT_TRUE(opened.waitMessages(1));
    // Taken only after waitMessages(), which locks the same mutex.
    std::lock_guard<std::mutex> lock(opened.mutex);
    EXPECT_FALSE(opened.exceededWindow) << "payload never ran ahead of the window given back";
    // (1,048,576 - 16,384) / 65,536 is 15.75 and rounds down to 15. Fewer steps would mean that
    // payload was delivered without a window for it.
    EXPECT_GE(increments, static_cast<int>((kSize - kInitial) / kStep));
    ASSERT_EQ(opened.messages[0].data.size(), kSize);
    EXPECT_EQ(static_cast<unsigned char>(opened.messages[0].data[252]), 1u);
}

TEST_F(WebsocketClient, StreamOfSmallMessagesOverTlsArrivesWholeThroughAManualWindow) {
    // Each 3000-byte message comes in a TLS record of its own, 22 bytes beyond its plaintext, more than the window the
    // TLS handler propagates allows per record: after about 32 MiB that allowance is spent, while the websocket's own
    // window still has room above the channel's batching threshold. Three times that volume must arrive.
    constexpr size_t kMessage = 3000;
    // 100,663,296 bytes. A third of that is about 11,185 messages, and at 22 extra bytes each the
    // records then run some 246,000 bytes ahead of their plaintext.
    constexpr uint64_t kTotal = 96u << 20;
    // Kept by the fixture so that TearDown releases the websocket and waits for its shutdown while
    // the Stream still exists.
    streams_.push_back(std::make_unique<Stream>());
    Stream &stream = *streams_.back();
    const std::string path = "/stream/" + std::to_string(kMessage) + "/" + std::to_string(kTotal);
    tazu_http_message *request =
        tazu_http_message_new_websocket_handshake_request(tazu_default_allocator(), cursor(path), cursor("localhost"));
    ASSERT_NE(request, nullptr);
    // Filled in by hand because the usual recorder would keep every frame, and these are tens of
    // thousands.
    tazu_websocket_client_connection_options o{};
    o.allocator = tazu_default_allocator();
    o.bootstrap = bootstrap;
    o.socket_options = &socketOptions;
    o.port = secure().port;
    o.host = cursor("localhost");
    o.tls_options = tlsTo();
    o.handshake_request = request;
    // Replaces |user_data|, the callbacks and the window settings together, as they belong to one
    // another.
    stream.into(o);
    ASSERT_EQ(tazu_websocket_client_connect(&o), 0) << httptest::errorName(tazu_last_error());
    tazu_http_message_release(request);
    ASSERT_TRUE(stream.setup.wait(kWait));
    ASSERT_EQ(stream.setupError, 0) << httptest::errorName(stream.setupError);
    // First opening of a window that was 0 until now; the payload callback keeps it at this size
    // by giving back what it consumes.
    tazu_websocket_increment_read_window(stream.websocket, Stream::kWindow);

    // A wait of zero only asks whether the signal is set. The byte count serves as progress, so a
    // stall shows after 10 s without a byte rather than at one fixed limit for the transfer.
    bool ended = waitWhileMoving(
        [&] { return stream.ended.wait(std::chrono::milliseconds(0)); }, [&] { return stream.received.load(); });
    ASSERT_TRUE(ended) << "stalled after " << stream.received << " of " << kTotal << " bytes";
    EXPECT_EQ(stream.received, kTotal);
    // Rounds up: 33,554 messages of 3,000 bytes make 100,662,000, and one more carries the
    // remaining 1,296, so 33,555 are expected.
    EXPECT_EQ(stream.messages, (kTotal + kMessage - 1) / kMessage);
    // Both hashes are hex strings. A lost, doubled or reordered piece that left the byte count
    // right would still show here.
    EXPECT_EQ(stream.text, stream.digestHex()) << "the bytes arrived as the server hashed them";
}

// The two rows cover both ways of offering a list: one header with a comma between the names, and
// one header for each name. In the first row the second name must win, so an offer cut off at the
// comma would fail.
TEST_F(WebsocketClient, ChoosesOneOfTwoOfferedSubprotocols) {
    struct Case {
        const char *name;
        std::vector<std::string> offered; // one header per entry
        std::string wantChosen;
    } cases[] = {
        {"two in one header", {"other.v1, quorvel.v2"}, "quorvel.v2"},
        {"two headers", {"chat", "legacy"}, "chat"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The headers are added in the adjust step, after the request was built and before it is
        // sent.
        Client &c = open(plain(), "/protocol", [&](auto &, tazu_http_message *request) {
            for (const auto &value : k.offered)
                tazu_http_message_add_header(
                    request, {cursor("Sec-WebSocket-Protocol"), cursor(value), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
        });
        ASSERT_EQ(c.setupError, 0) << httptest::errorName(c.setupError);
        EXPECT_EQ(c.header("Sec-WebSocket-Protocol"), k.wantChosen);
        ASSERT_TRUE(c.waitMessages(1));
        // The server also sends the subprotocol it settled on as a message, so both ends are seen
        // to agree.
        EXPECT_EQ(c.takeMessages()[0].data, k.wantChosen);
    }
}

TEST_F(WebsocketClient, FramesFromSeveralThreadsGoOutInQueuingOrder) {
    Client &c = openOk(plain(), "/echo");
    ASSERT_NE(c.websocket, nullptr);
    constexpr int kThreads = 4, kEach = 50;
    // One list for each thread, with the outer vector sized beforehand, so the threads append
    // without sharing anything.
    std::vector<std::vector<wstest::Outgoing *>> sent(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                sent[t].push_back(c.send(TAZU_WEBSOCKET_OPCODE_TEXT, std::to_string(t) + ":" + std::to_string(i)));
        });
    // Joined before the next frame is queued, which puts that frame behind all 200 and makes its
    // echo the last.
    for (auto &t : threads)
        t.join();
    // A payload that has nothing at first is asked again later.
    wstest::Outgoing &slow = c.prepare();
    slow.data = "slow but sure";
    // The first three calls append nothing and still return true; the fourth delivers. The frame
    // must wait without being completed, dropped or sent short.
    slow.stallCalls = 3;
    ASSERT_NE(c.submit(slow, TAZU_WEBSOCKET_OPCODE_TEXT, true), nullptr);
    ASSERT_TRUE(c.waitMessages(kThreads * kEach + 1));
    auto messages = c.takeMessages();
    // next[t] is the number expected next from thread t. Frames of different threads may mix
    // freely, while those of one thread must count up from 0. After "2:0" and "0:0", for example,
    // "2:1" is fine and "2:2" fails.
    std::vector<int> next(kThreads, 0);
    for (size_t i = 0; i < kThreads * kEach; ++i) {
        // One digit is enough for the thread number, as there are fewer than ten threads.
        int t = messages[i].data[0] - '0';
        ASSERT_EQ(messages[i].data, std::to_string(t) + ":" + std::to_string(next[t])) << "per-thread order kept";
        ++next[t];
    }
    EXPECT_EQ(messages.back().data, "slow but sure");
    for (const auto &list : sent)
        for (auto *o : list) {
            // Stops at a refused send, which left a null pointer in the list.
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->completions, 1);
            EXPECT_EQ(o->error, 0);
        }
    // A payload callback that fails ends the connection, and later frames get the stored error.
    wstest::Outgoing &bad = c.prepare();
    bad.data = "never";
    // The flag has to be set before the frame is queued, since the loop thread may ask for its
    // payload right after.
    bad.fail = true;
    ASSERT_NE(c.submit(bad, TAZU_WEBSOCKET_OPCODE_BINARY, true), nullptr);
    ASSERT_TRUE(bad.done.wait(kWait));
    // The failing frame completes with the same error that the shutdown report then carries, so
    // both callers learn the cause.
    EXPECT_EQ(bad.error, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    ASSERT_TRUE(c.shutdown.wait(kWait));
    EXPECT_EQ(c.shutdownError, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
}

// An allocator over the default one that counts what is acquired through it; kept for the process, as a websocket's
// memory goes with its last release.
struct CountingAllocator {
    // The functions find their counter through the last field, which holds this object's address,
    // so the object must stay where it was made.
    tazu_allocator allocator{
        [](tazu_allocator *a, size_t size) {
            ++static_cast<CountingAllocator *>(a->impl)->acquired;
            return tazu_mem_acquire(tazu_default_allocator(), size);
        },
        [](tazu_allocator *, void *p) { tazu_mem_release(tazu_default_allocator(), p); },
        nullptr,
        nullptr,
        this};
    // Counts acquisitions only. A block that is freed and acquired again still raises it, where a
    // figure of bytes in use would hide that.
    std::atomic<int> acquired{0};
};

TEST_F(WebsocketClient, ARunningConnectionsSendsReuseTheirFrames) {
    static CountingAllocator *counting = new CountingAllocator();
    Client &c = open(plain(), "/echo", [](tazu_websocket_client_connection_options &o, tazu_http_message *) {
        o.allocator = &counting->allocator;
    });
    ASSERT_EQ(c.setupError, 0) << httptest::errorName(c.setupError);
    // The first send may allocate what later ones reuse, so it is made before the count is taken.
    ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_BINARY, "first"), nullptr);
    ASSERT_TRUE(c.waitMessages(1));
    const int before = counting->acquired.load();
    constexpr size_t kSends = 100;
    // Waits for each echo before sending again, so one echo at a time is outstanding. Message 0 is
    // "first", which is why send i waits for 1 + i messages.
    for (size_t i = 1; i <= kSends; ++i) {
        ASSERT_NE(c.send(TAZU_WEBSOCKET_OPCODE_BINARY, "ack " + std::to_string(i)), nullptr);
        ASSERT_TRUE(c.waitMessages(1 + i));
    }
    // Covers the whole round trip: neither sending the 100 frames nor receiving their echoes went
    // to this allocator. The recorder's own strings and lists do not count, as they do not use it.
    EXPECT_EQ(counting->acquired.load(), before) << "a send allocated";
    EXPECT_EQ(c.takeMessages().back().data, "ack 100");
}

TEST_F(WebsocketClient, ClosingGivesUpOnItsCloseFrameAfterOneSecond) {
    Client &c = openOk(plain(), "/echo");
    ASSERT_NE(c.websocket, nullptr);
    // A frame whose payload never comes holds the close frame back.
    wstest::Outgoing &stuck = c.prepare();
    stuck.data = "never sent";
    // So many empty answers that the payload will not start during the test.
    stuck.stallCalls = INT_MAX;
    ASSERT_NE(c.submit(stuck, TAZU_WEBSOCKET_OPCODE_BINARY, true), nullptr);
    auto start = std::chrono::steady_clock::now();
    tazu_websocket_close(c.websocket, false);
    ASSERT_TRUE(c.shutdown.wait(kWait));
    auto took = std::chrono::steady_clock::now() - start;
    // The bound is one second; the 100 ms less leave room for timer granularity. The upper limit
    // is the 20 s of the wait above.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    // The frame that never got out is still completed, once and with an error, so its owner learns
    // that it may let go of the payload.
    EXPECT_EQ(stuck.completions, 1);
    EXPECT_EQ(stuck.error, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    int refused = 0;
    EXPECT_EQ(c.send(TAZU_WEBSOCKET_OPCODE_TEXT, "late", true, &refused), nullptr);
    // Not the error of a caller that sent its own close frame: here the connection is gone before
    // one went out.
    EXPECT_EQ(refused, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
}

TEST_F(WebsocketClient, AfterConversionBinaryPayloadTravelsToTheNextHandler) {
    Client &c = openOk(plain(), "/echo");
    ASSERT_NE(c.websocket, nullptr);
    tazu_channel *channel = tazu_websocket_get_channel(c.websocket);
    tazu_event_loop *loop = tazu_channel_get_event_loop(channel);
    // The test thread is not the channel's loop thread, so this is refused. It must also change
    // nothing, as the conversion on the loop below has to succeed.
    EXPECT_EQ(tazu_websocket_convert_to_midchannel_handler(c.websocket), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);

    // Owned by the fixture, since the channel goes on using the handler after the test body has
    // returned.
    handlers_.push_back(std::make_unique<iotest::TestHandler>("next", nullptr, SIZE_MAX, false));
    iotest::TestHandler *next = handlers_.back().get();
    const std::string bytes = httptest::randomBytes(40000, 9);
    std::string sent;
    // The conversion and the new slot are set up in one loop task, so no read can arrive between
    // them and find the websocket converted but without a next handler. An ASSERT in here leaves
    // only the lambda.
    iotest::runOnLoop(loop, [&] {
        ASSERT_EQ(tazu_websocket_convert_to_midchannel_handler(c.websocket), 0);
        EXPECT_EQ(tazu_websocket_convert_to_midchannel_handler(c.websocket), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_WEBSOCKET_IS_MIDCHANNEL_HANDLER);
        tazu_channel_slot *slot = tazu_channel_slot_new(channel);
        ASSERT_EQ(tazu_channel_slot_insert_end(channel, slot), 0);
        ASSERT_EQ(tazu_channel_slot_set_handler(slot, &next->base), 0);
        tazu_io_message *message =
            tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, bytes.size());
        // The pool may hand out a message smaller than asked for, so only what fits is sent, and
        // |sent| is what the echo is compared with.
        sent = bytes.substr(0, message->message_data.capacity);
        tazu_byte_cursor from = cursor(sent);
        ASSERT_EQ(tazu_byte_buf_append(&message->message_data, &from), 0);
        // Travels in the write direction from the new slot towards the websocket, which turns it
        // into a frame.
        ASSERT_EQ(tazu_channel_slot_send_message(slot, message, TAZU_CHANNEL_DIR_WRITE), 0);
    });
    // Once converted, the channel alone feeds the websocket, and the public send call is refused.
    int refused = 0;
    EXPECT_EQ(c.send(TAZU_WEBSOCKET_OPCODE_TEXT, "public", true, &refused), nullptr);
    EXPECT_EQ(refused, TAZU_ERROR_HTTP_WEBSOCKET_IS_MIDCHANNEL_HANDLER);
    // What the next handler wrote went out as one binary frame, and the echo came back to it as plain bytes.
    std::string got;
    ASSERT_TRUE(iotest::Signal::waitFor(
        [&] {
            // The handler's buffer is written on the loop thread, so it is copied there and not
            // read from this one.
            iotest::runOnLoop(loop, [&] { got = next->read_data; });
            return got.size() >= sent.size();
        },
        kWait))
        << got.size() << " of " << sent.size();
    EXPECT_TRUE(got == sent);
    EXPECT_TRUE(c.takeFrames().empty()) << "frame callbacks stop after conversion";
}

TEST_F(WebsocketClient, FramesThePeerMayNotSendEndTheConnection) {
    struct Case {
        const char *path;
        bool badFrameBegins; // the bad frame's header was fine, so it was reported before its payload failed
    } cases[] = {
        {"/rsv", false},
        {"/masked", false},
        {"/ping126", false},
        {"/fragmented-ping", false},
        {"/non-minimal-length", false},
        {"/invalid-utf8", true},
        {"/bad-close-code", true},
        {"/one-byte-close", true},
        {"/close-reason-not-utf8", true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.path);
        // Set-up succeeds in every case, as the raw peer completes a real handshake and breaks the
        // rules only afterwards.
        Client &c = openOk(raw(), k.path);
        ASSERT_NE(c.websocket, nullptr);
        ASSERT_TRUE(c.shutdown.wait(kWait)) << "nothing hangs";
        EXPECT_EQ(c.shutdownError, TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR) << httptest::errorName(c.shutdownError);
        auto frames = c.takeFrames();
        // Frame 0 is the good "first" that precedes each violation. A fault in the header itself
        // leaves it alone in the list; a fault in the payload adds the bad frame as a second
        // entry.
        ASSERT_EQ(frames.size(), k.badFrameBegins ? 2u : 1u) << "no frame is reported after the bad one";
        EXPECT_EQ(frames[0].payload, "first");
        EXPECT_EQ(frames[0].error, 0);
        if (k.badFrameBegins) {
            EXPECT_TRUE(frames[1].completed);
            EXPECT_EQ(frames[1].error, TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR);
        }
        // The bad frame never turns into a message: the recorder files a message only when its
        // last frame completes without error.
        EXPECT_EQ(c.takeMessages().size(), 1u);
    }
}

// The counterpart of the test above: unusual openings and endings that must be accepted.
TEST_F(WebsocketClient, AcceptsWhatTheHandshakeAndFramingAllow) {
    struct Case {
        const char *path;
        std::vector<uint8_t> wantOpcodes;
    } cases[] = {
        {"/continue-first", {TAZU_WEBSOCKET_OPCODE_TEXT}},
        {"/capital-upgrade", {TAZU_WEBSOCKET_OPCODE_TEXT}},
        {"/close-then-text", {TAZU_WEBSOCKET_OPCODE_TEXT, TAZU_WEBSOCKET_OPCODE_CLOSE}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.path);
        Client &c = openOk(raw(), k.path);
        ASSERT_NE(c.websocket, nullptr);
        EXPECT_EQ(c.status, 101);
        EXPECT_EQ(c.header("X-Interim"), "") << "an interim response's headers are not reported";
        ASSERT_TRUE(c.waitMessages(1));
        // Waits for the end of the connection before looking, so a frame reported after the close
        // would be in the list and fail the comparison.
        if (k.wantOpcodes.size() > 1) {
            ASSERT_TRUE(c.shutdown.wait(kWait));
        }
        std::vector<uint8_t> opcodes;
        for (const auto &f : c.takeFrames())
            opcodes.push_back(f.opcode);
        EXPECT_EQ(opcodes, k.wantOpcodes);
        EXPECT_EQ(c.takeMessages()[0].data, "first");
    }
}

TEST_F(WebsocketClient, RefusesHandshakesThatDoNotUpgrade) {
    // Binding a listener and closing it again yields a port on which nothing listens, for the
    // refused connection below.
    httptest::Listener closed;
    uint32_t closedPort = closed.port;
    ::close(closed.fd);
    // The descriptor was closed by hand; -1 records that it is no longer open.
    closed.fd = -1;
    struct Case {
        const char *name;
        Target target;
        std::string path;
        int wantError;
        int wantStatus; // -1: no response head
        std::string wantBody;
    } cases[] = {
        {"wrong accept value", raw(), "/wrong-accept", TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE, 101, ""},
        {"accept value in the other letter case",
         raw(),
         "/accept-case",
         TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE,
         101,
         ""},
        {"an extension the client never asked for",
         raw(),
         "/extensions",
         TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE,
         101,
         ""},
        {"200 instead of 101",
         raw(),
         "/status-200",
         TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE,
         200,
         "no websocket here"},
        {"nobody listening", {closedPort, false}, "/", TAZU_IO_SOCKET_CONNECTION_REFUSED, -1, ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Client &c = open(k.target, k.path);
        EXPECT_EQ(c.setupError, k.wantError) << httptest::errorName(c.setupError);
        EXPECT_EQ(c.websocket, nullptr);
        // A response head that came is reported even though the upgrade failed, including a 101
        // that was turned down; without a connection there is none.
        EXPECT_EQ(c.hasStatus, k.wantStatus != -1);
        if (k.wantStatus != -1) {
            EXPECT_EQ(c.status, k.wantStatus);
        }
        if (!k.wantBody.empty()) {
            EXPECT_TRUE(c.hasBody);
            EXPECT_EQ(c.body, k.wantBody);
        }
        EXPECT_TRUE(c.takeFrames().empty());
        // An attempt that never got a websocket ends with its set-up report, and no shutdown
        // report may follow.
        EXPECT_EQ(c.shutdownCalls, 0);
    }
}

TEST_F(WebsocketClient, RefusesRequestsItCannotStart) {
    Client c;
    tazu_http_message *request =
        tazu_http_message_new_websocket_handshake_request(tazu_default_allocator(), cursor("/echo"), cursor("h"));
    // Each variant below is a copy of |o| with one thing changed, so a refusal can only come from
    // that change.
    auto o = c.options(bootstrap, &socketOptions);
    o.port = peers().plain;
    o.handshake_request = request;

    auto missingSetup = o;
    missingSetup.on_connection_setup = nullptr;
    EXPECT_EQ(tazu_websocket_client_connect(&missingSetup), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);

    // A request of its own, as adding the header to the shared one would carry over into the proxy
    // case.
    tazu_http_message *extensions =
        tazu_http_message_new_websocket_handshake_request(tazu_default_allocator(), cursor("/echo"), cursor("h"));
    tazu_http_message_add_header(
        extensions,
        {cursor("Sec-WebSocket-Extensions"), cursor("permessage-deflate"), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
    auto withExtensions = o;
    withExtensions.handshake_request = extensions;
    // The client implements no extensions, so offering one is refused before anything is sent.
    EXPECT_EQ(tazu_websocket_client_connect(&withExtensions), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);

    // Through a proxy: whatever the connection set-up does with proxies decides.
    tazu_http_proxy_options proxy{};
    proxy.host = cursor("127.0.0.1");
    proxy.port = 3128;
    auto viaProxy = o;
    viaProxy.proxy_options = &proxy;
    int result = tazu_websocket_client_connect(&viaProxy);
    if (result != 0) {
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_UNIMPLEMENTED);
    } else {
        // Waits also because |c| lives on the stack: the attempt reports into it, and it goes when
        // the test ends.
        EXPECT_TRUE(c.setup.wait(kWait));
        EXPECT_NE(c.setupError, 0) << "no proxy listens there";
    }
    // The two ways of failing exclude each other: an error from connect itself brings no callback,
    // and a 0 brings exactly one set-up report.
    EXPECT_EQ(c.setupCalls, result == 0 ? 1 : 0);
    tazu_http_message_release(extensions);
    tazu_http_message_release(request);
}

// A peer that misbehaves on purpose (support/hostile_peer.py), started once for this suite: every attempt ends by
// itself, through the bound that names its error.
class WebsocketHostilePeer : public WebsocketClient {
protected:
    // Both statics are set up on the first call. |process| is kept alongside the number so that
    // the peer goes on running after the lambda returns. When no port line comes within 15 s the
    // result stays 0 and each test of the suite fails in SetUp.
    static uint32_t port() {
        static std::unique_ptr<iotest::Peer> process;
        static uint32_t port = [] {
            process = std::make_unique<iotest::Peer>(std::vector<std::string>{
                httptest::kPython, "-u", std::string(TAZU_HTTP_TEST_SUPPORT_DIR) + "/hostile_peer.py"});
            uint32_t found = 0;
            std::regex re("PORT ([0-9]+)");
            (void)iotest::Signal::waitFor(
                [&] {
                    std::smatch m;
                    std::string t = process->text();
                    if (!std::regex_search(t, m, re))
                        return false;
                    found = static_cast<uint32_t>(std::stoul(m[1]));
                    return true;
                },
                std::chrono::milliseconds(15000));
            return found;
        }();
        return port;
    }
    // The base comes first, as it builds the loops every attempt needs.
    void SetUp() override {
        WebsocketClient::SetUp();
        ASSERT_NE(port(), 0u) << "the hostile peer did not start";
    }
};

TEST_F(WebsocketHostilePeer, AnUpgradeThatNeverCompletesEndsWithinTheHandshakeTimeOut) {
    struct Case {
        const char *path;
        int wantError;
    } cases[] = {
        {"/silent", TAZU_ERROR_HTTP_RESPONSE_TIMEOUT},
        // The first byte comes at once, so only the bound of the whole answer ends these.
        {"/dribble-101", TAZU_ERROR_HTTP_RESPONSE_TIMEOUT},
        {"/dribble-body", TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE},
        // The decoder's limit of a line ends it before any time-out.
        {"/endless-header", TAZU_ERROR_HTTP_PROTOCOL_ERROR},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.path);
        // Taken before open(), which returns once set-up has been reported, so |took| covers
        // connecting and the whole handshake.
        const auto start = std::chrono::steady_clock::now();
        Client &c = open({port(), false}, k.path, [](tazu_websocket_client_connection_options &o, tazu_http_message *) {
            o.handshake_timeout_ms = 400;
        });
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(c.setupError, k.wantError) << httptest::errorName(c.setupError);
        EXPECT_EQ(c.websocket, nullptr);
        // Far above the 400 ms time-out to allow for a slow machine, and well below the 20 s after
        // which open() itself would give up.
        EXPECT_LT(took, std::chrono::milliseconds(5000));
        if (k.wantError == TAZU_ERROR_HTTP_RESPONSE_TIMEOUT) {
            // Not before the time-out either, with 50 ms of slack. The other two errors are left
            // out, as they need not come from the clock.
            EXPECT_GE(took, std::chrono::milliseconds(350));
        }
        EXPECT_FALSE(c.hasBody) << "no body was received whole";
    }
}

TEST_F(WebsocketHostilePeer, APingFloodNeverReadKeepsTheClientsMemoryFlat) {
    // Everything the attempt allocates, counted; kept for the process, as the websocket's memory goes with its
    // channel, later than this test.
    static tazu_allocator *traced = tazu_mem_tracer_new(tazu_default_allocator(), nullptr, TAZU_MEMTRACE_BYTES, 0);
    // Counts, and keeps no frame: the flood is a quarter of a million of them.
    struct Flood {
        tazu_websocket *websocket = nullptr;
        std::atomic<int> setupError{-1};
        // Atomic because the test thread reads it while the flood is still running.
        std::atomic<uint64_t> pings{0};
        iotest::Signal setup;
        iotest::Signal done;
        iotest::Signal shutdown;
    } flood;
    // An unmasked ping of 125 bytes takes 127 with its header, and 33,554,432 / 127 is about
    // 264,200.
    constexpr uint64_t kFloodBytes = 32u << 20; // pings of 125 bytes: 264,000 of them
    // Used only to fill in the options; none of its callbacks may stay in place, as the lines
    // below explain by what they replace.
    Client c;
    auto o = c.options(bootstrap, &socketOptions);
    tazu_http_message *request = tazu_http_message_new_websocket_handshake_request(
        tazu_default_allocator(), cursor("/ping-flood/" + std::to_string(kFloodBytes)), cursor("127.0.0.1"));
    o.port = port();
    o.handshake_request = request;
    o.allocator = traced;
    o.handshake_timeout_ms = 5000;
    // From here on |user_data| is a Flood. The callbacks of Client would cast it to the wrong
    // type, so all five are replaced or cleared below.
    o.user_data = &flood;
    o.on_connection_setup = [](const tazu_websocket_on_connection_setup_data *d, void *ud) {
        auto *self = static_cast<Flood *>(ud);
        self->websocket = d->websocket;
        self->setupError = d->error_code;
        self->setup.set();
    };
    o.on_connection_shutdown = [](tazu_websocket *, int, void *ud) { static_cast<Flood *>(ud)->shutdown.set(); };
    o.on_incoming_frame_begin = nullptr;
    o.on_incoming_frame_payload = nullptr;
    // The text message follows the flood and marks its end, so |done| means that the pings before
    // it were handled.
    o.on_incoming_frame_complete = [](tazu_websocket *, const tazu_websocket_incoming_frame *f, int, void *ud) {
        auto *self = static_cast<Flood *>(ud);
        if (f->opcode == TAZU_WEBSOCKET_OPCODE_PING)
            self->pings++;
        else if (f->opcode == TAZU_WEBSOCKET_OPCODE_TEXT)
            self->done.set();
        return true;
    };
    ASSERT_EQ(tazu_websocket_client_connect(&o), 0);
    tazu_http_message_release(request);
    ASSERT_TRUE(flood.setup.wait(kWait));
    ASSERT_EQ(flood.setupError, 0) << httptest::errorName(flood.setupError);
    // Not fatal, so that after a failure the test still closes the websocket and waits for its
    // shutdown.
    EXPECT_TRUE(flood.done.wait(std::chrono::milliseconds(60000))) << flood.pings << " pings so far";
    // A little under the 264,200 worked out above, which leaves the server some freedom in how it
    // rounds.
    EXPECT_GT(flood.pings, 260000u);
    // One pong at most waits: a queue of one per ping would hold tens of megabytes here.
    EXPECT_LT(tazu_mem_tracer_bytes(traced), 1u << 20) << tazu_mem_tracer_count(traced) << " blocks";
    // The close frame cannot be written to a peer that reads nothing: the closing sequence gives up after 1 s.
    tazu_websocket_close(flood.websocket, false);
    // |flood| is a local variable that the shutdown callback writes to, so the test must not
    // return before that callback has run.
    EXPECT_TRUE(flood.shutdown.wait(kWait));
    // This websocket is not in the fixture's lists, so the test gives up its reference itself.
    tazu_websocket_release(flood.websocket);
}
} // namespace httptest::websocketclient
