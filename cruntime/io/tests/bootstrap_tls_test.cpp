/*
 * Drives TLS connections through the client and server bootstraps, against the openssl
 * command-line tools and against each other, and checks which callbacks arrive, in what order and
 * with what error. Each request or listener gets an End as user data: callbacks on loop threads
 * append strings to its journal and set its signals, and the test thread waits on a signal before
 * it compares. Application bytes pass through a TestHandler at the end of the channel, put there
 * by the ALPN callback or by the set-up callback. The fixture owns the Ends, contexts, bootstraps
 * and loop group, and waits for the group to finish before the Ends are destroyed.
 */
#include "channel_test_support.h"
#include "socket_test_support.h"
#include "tls_test_support.h"

#include <tazu/common/error.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/tls_channel_handler.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using iotest::IoLibrary;
using iotest::Peer;
using iotest::Pki;
using iotest::Signal;
using iotest::TestHandler;

// What one end (a client request or a listener) saw, in order.
struct End {
    // Guards |events| alone. |channel| and |appSlot| are plain pointers: onSetup writes them
    // before it sets |setup|, and the tests read them after waiting for that signal.
    std::mutex mutex;
    std::vector<std::string> events;
    Signal setup; // set-up on a client, the incoming callback on a server
    Signal shut;
    // Starts at -1, because 0 means success and a callback that did not run must not look like
    // one.
    std::atomic<int> setupError{-1};
    std::atomic<int> shutdownError{-1};
    std::atomic<int> setupCalls{0};
    std::atomic<int> shutdownCalls{0};
    // The latest channel reported. A listener's End is shared by all its connections, so a later
    // report replaces the pointer, and a failed one leaves it null.
    tazu_channel *channel = nullptr;
    tazu_channel_slot *appSlot = nullptr;
    bool appByAlpn = false; // else the set-up callback appends |app|
    // Part of the End itself. The channel's slot points at |app.base|, so the End has to stay
    // alive until the channel is gone.
    TestHandler app{"app", nullptr, SIZE_MAX, false};
    Signal listenerGone;

    void log(const std::string &event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    // Returns a copy, so that a test can compare it while a loop thread goes on logging.
    std::vector<std::string> journal() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    // Runs on the channel's thread.
    void onSetup(int error, tazu_channel *ch) {
        // Gives "setup:0:channel" on success and, on failure, the error code followed by ":none".
        // Logged before the counter goes up, so whoever sees the new count also finds the entry.
        log("setup:" + std::to_string(error) + (ch ? ":channel" : ":none"));
        setupError = error;
        ++setupCalls;
        channel = ch;
        if (ch != nullptr) {
            if (appByAlpn) {
                // The ALPN callback has already chosen the handler, so nothing is added here. The
                // walk ends at the rightmost slot; if that does not hold |app|, |appSlot| stays
                // null and the test can tell that the handler is missing.
                tazu_channel_slot *last = tazu_channel_get_first_slot(ch);
                while (last->adj_right)
                    last = last->adj_right;
                appSlot = last->handler == &app.base ? last : nullptr;
            } else {
                // Nobody has supplied an application handler in this case, so |app| gets a slot of
                // its own behind whatever the channel already contains.
                appSlot = tazu_channel_slot_new(ch);
                tazu_channel_slot_insert_end(ch, appSlot);
                tazu_channel_slot_set_handler(appSlot, &app.base);
            }
        }
        // Comes last and on failure too: a woken test may use |channel| and |appSlot| at once.
        setup.set();
    }
    void onShutdown(int error) {
        log("shutdown:" + std::to_string(error));
        shutdownError = error;
        ++shutdownCalls;
        // Set after the error and the count are stored, so both are current for a test that
        // waited.
        shut.set();
    }

    // The C callbacks get the End back from |ud|. Client and server versions lead to the same two
    // methods, which lets one End type serve either side.
    static void clientSetup(tazu_client_bootstrap *, int error, tazu_channel *ch, void *ud) {
        static_cast<End *>(ud)->onSetup(error, ch);
    }
    static void clientShutdown(tazu_client_bootstrap *, int error, tazu_channel *, void *ud) {
        static_cast<End *>(ud)->onShutdown(error);
    }
    static void serverIncoming(tazu_server_bootstrap *, int error, tazu_channel *ch, void *ud) {
        static_cast<End *>(ud)->onSetup(error, ch);
    }
    static void serverShutdown(tazu_server_bootstrap *, int error, tazu_channel *, void *ud) {
        static_cast<End *>(ud)->onShutdown(error);
    }
    // The result of the TLS negotiation, separate from the set-up report. Logging both into one
    // journal makes their order testable.
    static void negotiated(tazu_channel_handler *, tazu_channel_slot *, int error, void *ud) {
        static_cast<End *>(ud)->log("negotiated:" + std::to_string(error));
    }
    // The ALPN choice: |app| for "h2", nothing otherwise. |ud| is the request's (or listener's) user data.
    static tazu_channel_handler *pick(tazu_channel_slot *, tazu_byte_buf *protocol, void *ud) {
        auto *end = static_cast<End *>(ud);
        // The protocol comes as a pointer and a length, so the string is built from both and does
        // not rely on a terminating null.
        std::string name(reinterpret_cast<char *>(protocol->buffer), protocol->len);
        end->log("alpn:" + name);
        // Null declines the protocol: for "http/1.1" the journal gets "alpn:http/1.1" and set-up
        // then fails with the unhandled-protocol error.
        return name == "h2" ? &end->app.base : nullptr;
    }

    // Writes |data| through |appSlot| towards the peer.
    void send(const std::string &data) {
        // The channel is used on its own loop's thread. The lambda captures locals by reference,
        // which relies on runOnLoop returning only after it has run.
        iotest::runOnLoop(tazu_channel_get_event_loop(channel), [&] {
            size_t offset = 0;
            while (offset < data.size()) {
                // A message may have less room than was asked for, so the data goes out in as many
                // messages as it takes. With 25 bytes to send and a capacity of 16, the rounds
                // would carry 16 and 9.
                tazu_io_message *msg = tazu_channel_acquire_message_from_pool(
                    channel, TAZU_IO_MESSAGE_APPLICATION_DATA, data.size() - offset);
                size_t take = std::min(msg->message_data.capacity, data.size() - offset);
                tazu_byte_buf_write(&msg->message_data, reinterpret_cast<const uint8_t *>(data.data()) + offset, take);
                offset += take;
                // A failed assertion leaves just the lambda: the sending stops and the test is
                // marked as failed, but the caller carries on.
                ASSERT_EQ(tazu_channel_slot_send_message(appSlot, msg, TAZU_CHANNEL_DIR_WRITE), 0);
            }
        });
    }
    bool receives(const std::string &needle) {
        // Polls, because the text can arrive in pieces. |read_data| is copied on the loop thread,
        // where the handler fills it, and |needle| may stand anywhere in it.
        return Signal::waitFor([&] {
            std::string got;
            iotest::runOnLoop(tazu_channel_get_event_loop(channel), [&] { got = app.read_data; });
            return got.find(needle) != std::string::npos;
        });
    }
};

class BootstrapTls : public IoLibrary {
protected:
    void SetUp() override {
        IoLibrary::SetUp();
        // Stops before anything is created. The members are still null then, and googletest calls
        // TearDown all the same.
        ASSERT_TRUE(pki.ok) << "the openssl command line could not make the test certificates";
        groupShutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &groupGone};
        group = tazu_event_loop_group_new_default(tazu_default_allocator(), 2, &groupShutdown);
        tazu_host_resolver_default_options resolver_options{4, group, nullptr, nullptr};
        resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolver_options);
        tazu_client_bootstrap_options client_options{};
        client_options.event_loop_group = group;
        client_options.host_resolver = resolver;
        client = tazu_client_bootstrap_new(tazu_default_allocator(), &client_options);
        server = tazu_server_bootstrap_new(tazu_default_allocator(), group);
        ASSERT_NE(client, nullptr);
        ASSERT_NE(server, nullptr);
        socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
    }
    void TearDown() override {
        // The bootstraps and the resolver were created on top of the group, so they are released
        // ahead of it.
        tazu_client_bootstrap_release(client);
        tazu_server_bootstrap_release(server);
        tazu_host_resolver_release(resolver);
        // Without a group nothing would ever set |groupGone|, and the wait would fail on top of
        // the original error.
        if (group) {
            tazu_event_loop_group_release(group);
            // The ends' handlers must outlive every channel.
            EXPECT_TRUE(groupGone.wait());
        }
        // Released when the loops have ended and no channel can still be using a context.
        for (auto *c : ctxs)
            tazu_tls_ctx_release(c);
        IoLibrary::TearDown();
    }

    // Takes over the caller's reference, so tests never release a context themselves. A null
    // context fails the test but is still returned.
    tazu_tls_ctx *keep(tazu_tls_ctx *ctx) {
        EXPECT_NE(ctx, nullptr);
        if (ctx)
            ctxs.push_back(ctx);
        return ctx;
    }
    // Trusts |ca|; with |identity| ("client") it presents that certificate.
    tazu_tls_ctx *clientCtx(const char *ca, const char *alpn = nullptr, const char *identity = nullptr) {
        tazu_tls_ctx_options options;
        if (identity) {
            std::string name(identity);
            // The identity names two files: "client" stands for client.pem and client.key. The
            // temporary strings behind c_str() live until the call has returned.
            EXPECT_EQ(
                tazu_tls_ctx_options_init_client_mtls_from_path(
                    &options,
                    tazu_default_allocator(),
                    pki.path((name + ".pem").c_str()).c_str(),
                    pki.path((name + ".key").c_str()).c_str()),
                0);
        } else {
            tazu_tls_ctx_options_init_default_client(&options, tazu_default_allocator());
        }
        // Decides whether the server's chain verifies: "root.pem" accepts the test server's
        // certificate, "other.pem" makes the handshake fail.
        EXPECT_EQ(
            tazu_tls_ctx_options_override_default_trust_store_from_path(&options, nullptr, pki.path(ca).c_str()), 0);
        if (alpn)
            tazu_tls_ctx_options_set_alpn_list(&options, alpn);
        tazu_tls_ctx *ctx = tazu_tls_client_ctx_new(tazu_default_allocator(), &options);
        tazu_tls_ctx_options_clean_up(&options);
        return keep(ctx);
    }
    // Serves "server"; with |clientCa| it demands a client certificate chaining to it.
    tazu_tls_ctx *serverCtx(const char *alpn = nullptr, const char *clientCa = nullptr) {
        tazu_tls_ctx_options options;
        EXPECT_EQ(
            tazu_tls_ctx_options_init_default_server_from_path(
                &options, tazu_default_allocator(), pki.path("server.pem").c_str(), pki.path("server.key").c_str()),
            0);
        if (alpn)
            tazu_tls_ctx_options_set_alpn_list(&options, alpn);
        if (clientCa) {
            // These two belong together: the first turns on the check of the client's certificate,
            // the second names the root it is checked against.
            tazu_tls_ctx_options_set_verify_peer(&options, true);
            EXPECT_EQ(
                tazu_tls_ctx_options_override_default_trust_store_from_path(
                    &options, nullptr, pki.path(clientCa).c_str()),
                0);
        }
        tazu_tls_ctx *ctx = tazu_tls_server_ctx_new(tazu_default_allocator(), &options);
        tazu_tls_ctx_options_clean_up(&options);
        return keep(ctx);
    }

    // Asks the client bootstrap for a TLS channel to 127.0.0.1:|port|; the options are copied by the request.
    int connect(End &end, tazu_tls_ctx *ctx, uint32_t port, const char *serverName = "localhost") {
        tazu_tls_connection_options tls;
        tazu_tls_connection_options_init_from_ctx(&tls, ctx);
        if (serverName) {
            tazu_byte_cursor name = tazu_byte_cursor_from_c_str(serverName);
            tazu_tls_connection_options_set_server_name(&tls, tazu_default_allocator(), &name);
        }
        tazu_tls_connection_options_set_callbacks(&tls, End::negotiated, nullptr, nullptr, &end);
        tazu_socket_channel_bootstrap_options options{};
        options.bootstrap = client;
        options.host_name = "127.0.0.1";
        options.port = port;
        options.socket_options = &socketOptions;
        options.tls_options = &tls;
        options.setup_callback = End::clientSetup;
        options.shutdown_callback = End::clientShutdown;
        options.user_data = &end;
        // Zero means that the request was taken, no more. Refused handshakes, and even a missing
        // server name, are reported through the set-up callback.
        int rc = tazu_client_bootstrap_new_socket_channel(&options);
        tazu_tls_connection_options_clean_up(&tls);
        return rc;
    }

    // A TLS listener on 127.0.0.1 (ephemeral port) reporting to |end|.
    tazu_socket *listen(End &end, tazu_tls_ctx *ctx) {
        tazu_tls_connection_options tls;
        tazu_tls_connection_options_init_from_ctx(&tls, ctx);
        tazu_tls_connection_options_set_callbacks(&tls, End::negotiated, nullptr, nullptr, &end);
        tazu_server_socket_channel_bootstrap_options options{};
        options.bootstrap = server;
        options.host_name = "127.0.0.1";
        // Port 0 lets the system pick a free one; callers read it from the listener's
        // |local_endpoint|.
        options.port = 0;
        options.socket_options = &socketOptions;
        options.tls_options = &tls;
        options.incoming_callback = End::serverIncoming;
        options.shutdown_callback = End::serverShutdown;
        options.destroy_callback = [](tazu_server_bootstrap *, void *ud) {
            static_cast<End *>(ud)->listenerGone.set();
        };
        // Shared by all connections of this listener, so |setupCalls| counts them together.
        options.user_data = &end;
        tazu_socket *listener = tazu_server_bootstrap_new_socket_listener(&options);
        tazu_tls_connection_options_clean_up(&tls);
        return listener;
    }
    void unlisten(End &end, tazu_socket *listener) {
        // The listener holds |end| as its user data until the destroy callback has run, hence the
        // wait.
        tazu_server_bootstrap_destroy_socket_listener(server, listener);
        EXPECT_TRUE(end.listenerGone.wait());
    }

    void close(End &end) {
        // Needs a channel, so set-up must have succeeded before. Returns after the shutdown
        // callback, when the counters can be checked.
        tazu_channel_shutdown(end.channel, 0);
        EXPECT_TRUE(end.shut.wait());
    }

    End &makeEnd() {
        // Each End is allocated on its own, so a reference stays valid while more are added, as
        // when one test holds three of them.
        ends.push_back(std::make_unique<End>());
        return *ends.back();
    }

    static constexpr std::chrono::milliseconds kNegotiation{10000};

    std::deque<std::unique_ptr<End>> ends; // destroyed after TearDown waited for the loops
    Pki pki;
    tazu_shutdown_callback_options groupShutdown{};
    Signal groupGone;
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_client_bootstrap *client = nullptr;
    tazu_server_bootstrap *server = nullptr;
    tazu_socket_options socketOptions{};
    std::vector<tazu_tls_ctx *> ctxs;
};

TEST_F(BootstrapTls, ClientReportsSetUpAfterNegotiationWithTheAlpnHandlerInPlace) {
    // With port 0 s_server picks a port itself and acceptPort finds out which. "-naccept 1" makes
    // the process finish after one connection.
    Peer peer(
        {"openssl",
         "s_server",
         "-accept",
         "127.0.0.1:0",
         "-naccept",
         "1",
         "-cert",
         pki.path("server.pem"),
         "-key",
         pki.path("server.key"),
         "-alpn",
         "h2"});
    uint32_t port = peer.acceptPort();
    ASSERT_NE(port, 0u) << peer.text();
    ASSERT_EQ(tazu_client_bootstrap_set_alpn_callback(client, End::pick), 0);
    End &end = makeEnd();
    // Has to be set before connecting, because onSetup reads it on a loop thread.
    end.appByAlpn = true;
    // The client offers h2 and http/1.1 and the server knows h2 alone, so h2 is the outcome.
    ASSERT_EQ(connect(end, clientCtx("root.pem", "h2;http/1.1"), port), 0);
    ASSERT_TRUE(end.setup.wait(kNegotiation)) << peer.text();
    ASSERT_EQ(end.setupError, 0) << peer.text();
    // The protocol was handed over before the result, and set-up came last.
    EXPECT_EQ(end.journal(), (std::vector<std::string>{"alpn:h2", "negotiated:0", "setup:0:channel"}));
    ASSERT_NE(end.appSlot, nullptr) << "the handler picked for h2 is not last in the channel";

    end.send("hello from the bootstrap\n");
    EXPECT_TRUE(peer.waitForText("hello from the bootstrap")) << peer.text();
    // What s_server reads on its standard input it sends to the client. The 20 bytes are 19
    // characters and the newline.
    ASSERT_EQ(write(peer.in, "hello from s_server\n", 20), 20);
    EXPECT_TRUE(end.receives("hello from s_server"));
    close(end);
    EXPECT_EQ(end.shutdownError, 0);
    // Counted after the shutdown, so that a repeated report during the connection's life would
    // show.
    EXPECT_EQ(end.setupCalls, 1);
    EXPECT_EQ(end.shutdownCalls, 1);
}

TEST_F(BootstrapTls, ClientSetUpFailsWithTheTlsErrorAndNoShutdownReport) {
    // One row per way to fail. The expected journal is built from it: "wrong host name" gives
    // "negotiated:" and "setup:" entries with the same code, while "protocol without a handler"
    // gives "alpn:http/1.1" and then the set-up entry.
    struct Case {
        const char *name;
        const char *ca;
        const char *serverName;
        int error;
        const char *negotiated;           // the caller's negotiation-result event, nullptr when none is expected
        const char *serverAlpn = nullptr; // set: the bootstrap has an ALPN callback, which declines this protocol
    } cases[] = {
        {"wrong host name", "root.pem", "wrong.example", TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE, "negotiated:"},
        {"chain to another root", "other.pem", "localhost", TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE, "negotiated:"},
        // Verification without a name to check is refused before any byte is sent.
        {"no server name", "root.pem", nullptr, TAZU_ERROR_INVALID_ARGUMENT, nullptr},
        {"protocol without a handler",
         "root.pem",
         "localhost",
         TAZU_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE,
         nullptr,
         "http/1.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{
            "openssl",
            "s_server",
            "-accept",
            "127.0.0.1:0",
            "-naccept",
            "1",
            "-cert",
            pki.path("server.pem"),
            "-key",
            pki.path("server.key")};
        if (c.serverAlpn) {
            args.insert(args.end(), {"-alpn", c.serverAlpn});
        }
        Peer peer(args);
        uint32_t port = peer.acceptPort();
        ASSERT_NE(port, 0u) << peer.text();
        // The rows share one bootstrap, so each sets the callback anew, null included, and does
        // not depend on the row before.
        ASSERT_EQ(tazu_client_bootstrap_set_alpn_callback(client, c.serverAlpn ? End::pick : nullptr), 0);
        End &end = makeEnd();
        // In the ALPN row the server knows just http/1.1, which the client offers too. The
        // protocol is thus agreed on, and the failure comes from pick() declining it.
        ASSERT_EQ(connect(end, clientCtx(c.ca, c.serverAlpn ? "h2;http/1.1" : nullptr), port, c.serverName), 0);
        ASSERT_TRUE(end.setup.wait(kNegotiation));
        EXPECT_EQ(end.setupError, c.error);
        EXPECT_EQ(end.channel, nullptr);
        std::vector<std::string> expected;
        if (c.serverAlpn)
            expected.push_back(std::string("alpn:") + c.serverAlpn);
        if (c.negotiated)
            expected.push_back(c.negotiated + std::to_string(c.error));
        expected.push_back("setup:" + std::to_string(c.error) + ":none");
        // A channel that was never handed over must not report a shutdown. The pause comes before
        // the journal is compared, so a stray "shutdown:" entry would be caught there as well.
        EXPECT_FALSE(end.shut.wait(std::chrono::milliseconds(50)));
        EXPECT_EQ(end.journal(), expected);
    }
}

TEST_F(BootstrapTls, ServerHandsOpensslClientsChannelOverOnlyAfterNegotiation) {
    ASSERT_EQ(tazu_server_bootstrap_set_alpn_callback(server, End::pick), 0);
    End &end = makeEnd();
    end.appByAlpn = true;
    tazu_socket *listener = listen(end, serverCtx("h2;http/1.1"));
    ASSERT_NE(listener, nullptr);
    std::string port = std::to_string(listener->local_endpoint.port);
    {
        // "-verify_return_error" makes s_client give up on a bad certificate instead of carrying
        // on. The block lets the Peer go out of scope before the listener is taken down.
        Peer peer(
            {"openssl",
             "s_client",
             "-connect",
             "127.0.0.1:" + port,
             "-servername",
             "localhost",
             "-CAfile",
             pki.path("root.pem"),
             "-verify_return_error",
             "-verify_hostname",
             "localhost",
             "-alpn",
             "h2"});
        ASSERT_TRUE(end.setup.wait(kNegotiation)) << peer.text();
        ASSERT_EQ(end.setupError, 0) << peer.text();
        EXPECT_EQ(end.journal(), (std::vector<std::string>{"alpn:h2", "negotiated:0", "setup:0:channel"}));
        ASSERT_NE(end.appSlot, nullptr);
        // The client's own view of the handshake: it accepted chain and host name, and it agrees
        // on the protocol.
        EXPECT_TRUE(peer.waitForText("Verify return code: 0 (ok)")) << peer.text();
        EXPECT_TRUE(peer.waitForText("ALPN protocol: h2")) << peer.text();

        ASSERT_EQ(write(peer.in, "hello server\n", 13), 13);
        EXPECT_TRUE(end.receives("hello server"));
        end.send("hello s_client\n");
        EXPECT_TRUE(peer.waitForText("hello s_client")) << peer.text();
        close(end);
    }
    unlisten(end, listener);
    EXPECT_EQ(end.setupCalls, 1);
    EXPECT_EQ(end.shutdownCalls, 1);
}

TEST_F(BootstrapTls, MutualTlsBetweenOurOwnBootstraps) {
    End &serverEnd = makeEnd();
    // No ALPN on either side in this test, so onSetup appends the handlers. The server demands a
    // certificate that chains to root.pem.
    tazu_socket *listener = listen(serverEnd, serverCtx(nullptr, "root.pem"));
    ASSERT_NE(listener, nullptr);
    uint32_t port = listener->local_endpoint.port;

    End &clientEnd = makeEnd();
    ASSERT_EQ(connect(clientEnd, clientCtx("root.pem", nullptr, "client"), port), 0);
    ASSERT_TRUE(clientEnd.setup.wait(kNegotiation));
    ASSERT_EQ(clientEnd.setupError, 0);
    // Each side finishes its set-up in its own time, so the client's success does not mean that
    // the server's callback has run.
    ASSERT_TRUE(serverEnd.setup.wait(kNegotiation));
    ASSERT_EQ(serverEnd.setupError, 0);
    EXPECT_EQ(serverEnd.journal(), (std::vector<std::string>{"negotiated:0", "setup:0:channel"}));

    clientEnd.send("ping from the client\n");
    EXPECT_TRUE(serverEnd.receives("ping from the client"));
    serverEnd.send("pong from the server\n");
    EXPECT_TRUE(clientEnd.receives("pong from the server"));
    close(clientEnd);
    EXPECT_TRUE(serverEnd.shut.wait()); // the server's channel follows the client's close

    // Without a certificate the server refuses: its incoming callback gets the error and no channel, once.
    End &anonymous = makeEnd();
    ASSERT_EQ(connect(anonymous, clientCtx("root.pem"), port), 0);
    ASSERT_TRUE(anonymous.setup.wait(kNegotiation));
    if (anonymous.setupError == 0) { // with TLS 1.3 the client learns of the refusal only after its handshake
        EXPECT_TRUE(anonymous.shut.wait(kNegotiation));
    }
    // |setup| is still set from the first connection and cannot announce the second, so the count
    // is polled instead.
    ASSERT_TRUE(Signal::waitFor([&] { return serverEnd.setupCalls == 2; }, kNegotiation));
    std::vector<std::string> events = serverEnd.journal();
    // Keeps the index below from wrapping around. The first connection's entries are still at the
    // front, so just the last two are compared.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "negotiated:" + std::to_string(TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE));
    EXPECT_EQ(events.back(), "setup:" + std::to_string(TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE) + ":none");
    // Still the one shutdown of the first connection; the refused one adds none.
    EXPECT_EQ(serverEnd.shutdownCalls, 1);
    unlisten(serverEnd, listener);
}

} // namespace
