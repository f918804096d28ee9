#include "channel_test_support.h"
#include "openssl_tls_private.h"
#include "socket_test_support.h"
#include "tls_test_support.h"

#include <tazu/common/error.h>
#include <tazu/io/alpn_handler.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/tls_channel_handler.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using iotest::IoLibrary;
using iotest::Peer;
using iotest::Pki;
using iotest::Signal;
using iotest::TestHandler;

// ---- options ----

class TlsOptions : public IoLibrary {};

TEST_F(TlsOptions, DefaultsDifferForClientsAndServers) {
    tazu_tls_ctx_options client;
    tazu_tls_ctx_options_init_default_client(&client, tazu_default_allocator());
    EXPECT_TRUE(client.verify_peer);
    EXPECT_EQ(client.minimum_tls_version, TAZU_IO_TLS_VER_SYS_DEFAULTS);
    EXPECT_EQ(client.max_fragment_size, 16384u);
    tazu_tls_ctx_options_clean_up(&client);

    const char *pem = "-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n";
    tazu_byte_cursor cert = tazu_byte_cursor_from_c_str(pem);
    tazu_byte_cursor key =
        tazu_byte_cursor_from_c_str("junk -----BEGIN PRIVATE KEY-----\nYWJj\n-----END PRIVATE KEY-----");
    tazu_tls_ctx_options server;
    ASSERT_EQ(tazu_tls_ctx_options_init_default_server(&server, tazu_default_allocator(), &cert, &key), 0);
    EXPECT_FALSE(server.verify_peer);
    EXPECT_EQ(
        std::string(reinterpret_cast<char *>(server.private_key.buffer), server.private_key.len),
        "-----BEGIN PRIVATE KEY-----\nYWJj\n-----END PRIVATE KEY-----\n");
    tazu_tls_ctx_options_clean_up(&server);

    tazu_byte_cursor nopem = tazu_byte_cursor_from_c_str("not a pem file");
    tazu_reset_error();
    EXPECT_EQ(tazu_tls_ctx_options_init_client_mtls(&server, tazu_default_allocator(), &nopem, &key), -1);
    EXPECT_EQ(server.allocator, nullptr); // cleaned and zeroed
    EXPECT_EQ(server.private_key.buffer, nullptr);
}

TEST_F(TlsOptions, TrustStoreOverridesOnlyOnce) {
    tazu_tls_ctx_options options;
    tazu_tls_ctx_options_init_default_client(&options, tazu_default_allocator());
    tazu_byte_cursor ca = tazu_byte_cursor_from_c_str("-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n");
    ASSERT_EQ(tazu_tls_ctx_options_override_default_trust_store(&options, &ca), 0);
    size_t len = options.ca_file.len;
    tazu_reset_error();
    EXPECT_EQ(tazu_tls_ctx_options_override_default_trust_store(&options, &ca), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    EXPECT_EQ(tazu_tls_ctx_options_override_default_trust_store_from_path(&options, nullptr, "/nonexistent"), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    EXPECT_EQ(options.ca_file.len, len);
    tazu_tls_ctx_options_clean_up(&options);
}

// The system's bundle is read once for the process; a CA file of the caller's still replaces it for its context.
TEST_F(TlsOptions, ContextsWithoutACaFileShareTheSystemAnchors) {
    auto storeOf = [](tazu_tls_ctx *ctx) {
        return SSL_CTX_get_cert_store(static_cast<tazu_openssl_tls_ctx *>(ctx->impl)->ssl_ctx);
    };
    tazu_tls_ctx_options system;
    tazu_tls_ctx_options_init_default_client(&system, tazu_default_allocator());
    tazu_tls_ctx *first = tazu_tls_client_ctx_new(tazu_default_allocator(), &system);
    tazu_tls_ctx *second = tazu_tls_client_ctx_new(tazu_default_allocator(), &system);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(storeOf(first), storeOf(second));

    // One of the system's own roots as the caller's CA file.
    STACK_OF(X509_OBJECT) *anchors = X509_STORE_get0_objects(storeOf(first));
    ASSERT_GT(sk_X509_OBJECT_num(anchors), 0);
    BIO *pem = BIO_new(BIO_s_mem());
    ASSERT_EQ(PEM_write_bio_X509(pem, X509_OBJECT_get0_X509(sk_X509_OBJECT_value(anchors, 0))), 1);
    char *pemText = nullptr;
    const long pemLength = BIO_get_mem_data(pem, &pemText);
    tazu_byte_cursor ca = tazu_byte_cursor_from_array(pemText, static_cast<size_t>(pemLength));
    tazu_tls_ctx_options own;
    tazu_tls_ctx_options_init_default_client(&own, tazu_default_allocator());
    ASSERT_EQ(tazu_tls_ctx_options_override_default_trust_store(&own, &ca), 0);
    tazu_tls_ctx *withCa = tazu_tls_client_ctx_new(tazu_default_allocator(), &own);
    ASSERT_NE(withCa, nullptr);
    EXPECT_NE(storeOf(withCa), storeOf(first));
    // Contexts going away leave the shared anchors to the others.
    tazu_tls_ctx_release(first);
    tazu_tls_ctx *third = tazu_tls_client_ctx_new(tazu_default_allocator(), &system);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(storeOf(third), storeOf(second));
    for (tazu_tls_ctx *ctx : {second, third, withCa}) {
        tazu_tls_ctx_release(ctx);
    }
    tazu_tls_ctx_options_clean_up(&system);
    tazu_tls_ctx_options_clean_up(&own);
    BIO_free(pem);
}

TEST_F(TlsOptions, TextsOfKeyOperationEnumerations) {
    EXPECT_STREQ(tazu_tls_hash_algorithm_str(TAZU_TLS_HASH_SHA256), "SHA256");
    EXPECT_STREQ(tazu_tls_hash_algorithm_str(static_cast<tazu_tls_hash_algorithm>(0)), "<UNKNOWN HASH ALGORITHM>");
    EXPECT_STREQ(tazu_tls_hash_algorithm_str(static_cast<tazu_tls_hash_algorithm>(6)), "<UNKNOWN HASH ALGORITHM>");
    EXPECT_STREQ(tazu_tls_signature_algorithm_str(TAZU_TLS_SIGNATURE_ECDSA), "ECDSA");
    EXPECT_STREQ(
        tazu_tls_key_operation_type_str(static_cast<tazu_tls_key_operation_type>(3)), "<UNKNOWN OPERATION TYPE>");
}

TEST_F(TlsOptions, ContextRefusesSsl3FloorAndForeignCipherPreferences) {
    struct Case {
        const char *name;
        tazu_tls_versions version;
        int cipher;
        int error; // 0: a context is made
    } cases[] = {
        {"SSL 3.0 floor", TAZU_IO_SSLv3, 0, TAZU_IO_TLS_VERSION_UNSUPPORTED},
        {"cipher preference 1", TAZU_IO_TLS_VER_SYS_DEFAULTS, 1, TAZU_IO_TLS_CIPHER_PREF_UNSUPPORTED},
        {"TLS 1.1 floor", TAZU_IO_TLSv1_1, 0, 0},
        {"TLS 1.3 floor", TAZU_IO_TLSv1_3, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_tls_ctx_options options;
        tazu_tls_ctx_options_init_default_client(&options, tazu_default_allocator());
        tazu_tls_ctx_options_set_minimum_tls_version(&options, c.version);
        tazu_tls_ctx_options_set_tls_cipher_preference(&options, static_cast<tazu_tls_cipher_pref>(c.cipher));
        tazu_tls_ctx *ctx = tazu_tls_client_ctx_new(tazu_default_allocator(), &options);
        if (c.error) {
            EXPECT_EQ(ctx, nullptr);
            EXPECT_EQ(tazu_last_error(), c.error);
        } else {
            ASSERT_NE(ctx, nullptr);
            // Connection options hold their own references.
            tazu_tls_connection_options a, b{};
            tazu_tls_connection_options_init_from_ctx(&a, ctx);
            EXPECT_EQ(a.timeout_ms, 10000u);
            tazu_byte_cursor name = tazu_byte_cursor_from_c_str("example.test");
            ASSERT_EQ(tazu_tls_connection_options_set_server_name(&a, tazu_default_allocator(), &name), 0);
            ASSERT_EQ(tazu_tls_connection_options_copy(&b, &a), 0);
            EXPECT_NE(b.server_name, a.server_name);
            EXPECT_STREQ(tazu_string_c_str(b.server_name), "example.test");
            tazu_tls_ctx_release(ctx);
            tazu_tls_connection_options_clean_up(&a);
            tazu_tls_connection_options_clean_up(&b);
        }
        tazu_tls_ctx_options_clean_up(&options);
    }
}

// ---- against OpenSSL's own peers over loopback ----

struct Client {
    Signal negotiated;
    Signal shut;
    std::atomic<int> negotiationError{-1};
    std::atomic<int> shutdownError{-1};
    std::atomic<bool> setupFailed{false};
    tazu_channel *channel = nullptr;
    tazu_channel_slot *tlsSlot = nullptr;
    tazu_channel_slot *appSlot = nullptr;
    TestHandler app{"app", nullptr, SIZE_MAX, false};
    std::string protocol;
    tazu_tls_connection_options *tls = nullptr;
    bool alpnHandler = false; // an ALPN handler in the last slot, replaced by |app| for "h2"
    std::string alpnSeen;
    tazu_channel_handler *last = nullptr; // the last handler in place of |app|
    bool backPressure = false;
    static tazu_channel_handler *pick(tazu_channel_slot *, tazu_byte_buf *protocol, void *ud) {
        auto *c = static_cast<Client *>(ud);
        c->alpnSeen.assign(reinterpret_cast<char *>(protocol->buffer), protocol->len);
        return c->alpnSeen == "h2" ? &c->app.base : nullptr;
    }
};

// Client channels over a bootstrap of their own, with TLS set up on the socket and a last handler after it.
class TlsChannels : public IoLibrary {
protected:
    void SetUp() override {
        IoLibrary::SetUp();
        groupShutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &groupGone};
        group = tazu_event_loop_group_new_default(tazu_default_allocator(), 1, &groupShutdown);
        tazu_host_resolver_default_options resolver_options{4, group, nullptr, nullptr};
        resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolver_options);
        tazu_client_bootstrap_options client_options{};
        client_options.event_loop_group = group;
        client_options.host_resolver = resolver;
        bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &client_options);
        ASSERT_NE(bootstrap, nullptr);
    }
    void TearDown() override {
        if (bootstrap)
            tazu_client_bootstrap_release(bootstrap);
        if (resolver)
            tazu_host_resolver_release(resolver);
        if (group)
            tazu_event_loop_group_release(group);
        for (auto *c : ctxs)
            tazu_tls_ctx_release(c);
        IoLibrary::TearDown();
    }

    static void onNegotiated(tazu_channel_handler *handler, tazu_channel_slot *, int error, void *ud) {
        auto *c = static_cast<Client *>(ud);
        if (error == 0) {
            tazu_byte_buf p = tazu_tls_handler_protocol(handler);
            c->protocol.assign(reinterpret_cast<char *>(p.buffer), p.len);
        }
        c->negotiationError = error;
        c->negotiated.set();
    }
    static void onSetup(tazu_client_bootstrap *, int error, tazu_channel *channel, void *ud) {
        auto *c = static_cast<Client *>(ud);
        if (error) {
            c->setupFailed = true;
            c->negotiationError = error;
            c->negotiated.set();
            return;
        }
        c->channel = channel;
        tazu_channel_slot *first = tazu_channel_get_first_slot(channel);
        if (tazu_channel_setup_client_tls(first, c->tls)) {
            c->negotiationError = tazu_last_error();
            c->negotiated.set();
            tazu_channel_shutdown(channel, tazu_last_error());
            return;
        }
        c->tlsSlot = first->adj_right;
        c->appSlot = tazu_channel_slot_new(channel);
        tazu_channel_slot_insert_end(channel, c->appSlot);
        if (c->alpnHandler) {
            tazu_channel_slot_set_handler(
                c->appSlot, tazu_tls_alpn_handler_new(tazu_default_allocator(), Client::pick, c));
        } else if (c->last != nullptr) {
            tazu_channel_slot_set_handler(c->appSlot, c->last);
        } else {
            tazu_channel_slot_set_handler(c->appSlot, &c->app.base);
        }
    }
    static void onShutdown(tazu_client_bootstrap *, int error, tazu_channel *, void *ud) {
        auto *c = static_cast<Client *>(ud);
        c->shutdownError = error;
        c->shut.set();
    }

    // Connects with |ctx| to 127.0.0.1:|port| and waits for the negotiation result.
    void connect(
        Client &c, tazu_tls_ctx *ctx, uint32_t port, const char *serverName = "localhost", const char *alpn = nullptr) {
        auto *tls = new tazu_tls_connection_options;
        tazu_tls_connection_options_init_from_ctx(tls, ctx);
        if (serverName) {
            tazu_byte_cursor name = tazu_byte_cursor_from_c_str(serverName);
            tazu_tls_connection_options_set_server_name(tls, tazu_default_allocator(), &name);
        }
        if (alpn)
            tazu_tls_connection_options_set_alpn_list(tls, tazu_default_allocator(), alpn);
        tazu_tls_connection_options_set_callbacks(tls, onNegotiated, nullptr, nullptr, &c);
        tls->advertise_alpn_message = c.alpnHandler;
        c.tls = tls;
        conns.emplace_back(tls);
        socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
        tazu_socket_channel_bootstrap_options options{};
        options.bootstrap = bootstrap;
        options.host_name = "127.0.0.1";
        options.port = port;
        options.socket_options = &socketOptions;
        options.setup_callback = onSetup;
        options.shutdown_callback = onShutdown;
        options.enable_read_back_pressure = c.backPressure;
        options.user_data = &c;
        ASSERT_EQ(tazu_client_bootstrap_new_socket_channel(&options), 0);
        ASSERT_TRUE(c.negotiated.wait(std::chrono::milliseconds(10000)));
    }
    void finish(Client &c) {
        if (c.channel && !c.setupFailed) {
            tazu_channel_shutdown(c.channel, 0);
            EXPECT_TRUE(c.shut.wait());
        }
    }
    void send(Client &c, const std::string &data) {
        iotest::runOnLoop(tazu_channel_get_event_loop(c.channel), [&] {
            size_t offset = 0;
            while (offset < data.size()) {
                tazu_io_message *msg = tazu_channel_acquire_message_from_pool(
                    c.channel, TAZU_IO_MESSAGE_APPLICATION_DATA, data.size() - offset);
                size_t take = std::min(msg->message_data.capacity, data.size() - offset);
                tazu_byte_buf_write(&msg->message_data, reinterpret_cast<const uint8_t *>(data.data()) + offset, take);
                offset += take;
                ASSERT_EQ(tazu_channel_slot_send_message(c.appSlot, msg, TAZU_CHANNEL_DIR_WRITE), 0);
            }
        });
    }
    std::string received(Client &c) {
        std::string copy;
        iotest::runOnLoop(tazu_channel_get_event_loop(c.channel), [&] { copy = c.app.read_data; });
        return copy;
    }

    struct ConnOptions {
        tazu_tls_connection_options *p;
        explicit ConnOptions(tazu_tls_connection_options *o) : p(o) {}
        ConnOptions(ConnOptions &&o) noexcept : p(o.p) { o.p = nullptr; }
        ~ConnOptions() {
            if (p) {
                tazu_tls_connection_options_clean_up(p);
                delete p;
            }
        }
    };

    Client &makeClient() {
        clients.push_back(std::make_unique<Client>());
        return *clients.back();
    }

    std::deque<std::unique_ptr<Client>> clients;
    std::vector<std::shared_ptr<void>> keep;
    tazu_shutdown_callback_options groupShutdown{};
    Signal groupGone;
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_client_bootstrap *bootstrap = nullptr;
    tazu_socket_options socketOptions{};
    std::vector<tazu_tls_ctx *> ctxs;
    std::vector<ConnOptions> conns;
};

// Against OpenSSL's command-line peers, with certificates of the test's own.
class TlsLoopback : public TlsChannels {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki.ok) << "the openssl command line could not make the test certificates";
        TlsChannels::SetUp();
    }

    tazu_tls_ctx *clientCtx(
        const char *ca,
        const char *alpn = nullptr,
        bool pkcs12 = false,
        tazu_tls_versions floor = TAZU_IO_TLS_VER_SYS_DEFAULTS) {
        tazu_tls_ctx_options options;
        if (pkcs12) {
            std::ifstream in(pki.path("client.p12"), std::ios::binary);
            std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            tazu_byte_cursor bytes = tazu_byte_cursor_from_array(der.data(), der.size());
            tazu_byte_cursor pwd = tazu_byte_cursor_from_c_str("p12pass");
            EXPECT_EQ(
                tazu_tls_ctx_options_init_client_mtls_pkcs12(&options, tazu_default_allocator(), &bytes, &pwd), 0);
        } else {
            tazu_tls_ctx_options_init_default_client(&options, tazu_default_allocator());
        }
        EXPECT_EQ(
            tazu_tls_ctx_options_override_default_trust_store_from_path(&options, nullptr, pki.path(ca).c_str()), 0);
        if (alpn)
            tazu_tls_ctx_options_set_alpn_list(&options, alpn);
        tazu_tls_ctx_options_set_minimum_tls_version(&options, floor);
        tazu_tls_ctx *ctx = tazu_tls_client_ctx_new(tazu_default_allocator(), &options);
        tazu_tls_ctx_options_clean_up(&options);
        EXPECT_NE(ctx, nullptr);
        if (ctx)
            ctxs.push_back(ctx);
        return ctx;
    }

    std::vector<std::string> server(const char *cert, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{
            "openssl",
            "s_server",
            "-accept",
            "127.0.0.1:0",
            "-naccept",
            "1",
            "-cert",
            pki.path((std::string(cert) + ".pem").c_str()),
            "-key",
            pki.path((std::string(cert) + ".key").c_str())};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    Pki pki;
};

TEST_F(TlsLoopback, NegotiatesTheServersAlpnChoice) {
    struct Case {
        const char *serverAlpn; // nullptr: the server speaks no ALPN
        const char *expected;
    } cases[] = {{"h2", "h2"}, {"http/1.1", "http/1.1"}, {nullptr, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> extra;
        if (c.serverAlpn)
            extra = {"-alpn", c.serverAlpn};
        Peer peer(server("server", extra));
        uint32_t port = peer.acceptPort();
        ASSERT_NE(port, 0u) << peer.text();
        Client &client = makeClient();
        connect(client, clientCtx("root.pem", "h2;http/1.1"), port);
        EXPECT_EQ(client.negotiationError, 0) << peer.text();
        EXPECT_EQ(client.protocol, c.expected);
        finish(client);
    }
}

TEST_F(TlsLoopback, VerificationFailuresEndTheNegotiation) {
    struct Case {
        const char *name;
        const char *cert;
        const char *ca;
        const char *serverName;
    } cases[] = {
        {"chain to another root", "server", "other.pem", "localhost"},
        {"wrong host name", "server", "root.pem", "wrong.example"},
        {"expired certificate", "expired", "root.pem", "localhost"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(server(c.cert));
        uint32_t port = peer.acceptPort();
        ASSERT_NE(port, 0u) << peer.text();
        Client &client = makeClient();
        connect(client, clientCtx(c.ca), port, c.serverName);
        EXPECT_EQ(client.negotiationError, TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE);
        EXPECT_TRUE(client.shut.wait());
        EXPECT_EQ(client.shutdownError, TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE);
    }
}

TEST_F(TlsLoopback, VerifyingWithoutAServerNameIsRefused) {
    Peer peer(server("server"));
    uint32_t port = peer.acceptPort();
    ASSERT_NE(port, 0u);
    Client &client = makeClient();
    connect(client, clientCtx("root.pem"), port, nullptr);
    EXPECT_EQ(client.negotiationError, TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(client.shut.wait());
}

TEST_F(TlsLoopback, DefaultFloorRefusesTls10And11Servers) {
    // AES128-SHA needs an RSA certificate; Debian's OpenSSL offers TLS 1.0 and 1.1 only at security level 0.
    std::string d = pki.dir.string() + "/";
    ASSERT_TRUE(
        Pki::run("openssl req -newkey rsa:2048 -nodes -subj /CN=rsa -keyout " + d + "rsa.key -out " + d + "rsa.csr") &&
        Pki::run(
            "openssl x509 -req -in " + d + "rsa.csr -CA " + d + "root.pem -CAkey " + d +
            "root.key -CAcreateserial -extfile " + d + "san.ext -days 2 -out " + d + "rsa.pem"));
    const std::string cipher = "AES128-SHA:@SECLEVEL=0";
    struct Case {
        const char *name;
        const char *protocol; // s_server's and the control s_client's option
        const char *shown;    // s_client's line for it
        tazu_tls_versions floor;
        int error;
    } cases[] = {
        {"TLS 1.0, default floor",
         "-tls1",
         "Protocol  : TLSv1\n",
         TAZU_IO_TLS_VER_SYS_DEFAULTS,
         TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE},
        {"TLS 1.1, default floor",
         "-tls1_1",
         "Protocol  : TLSv1.1\n",
         TAZU_IO_TLS_VER_SYS_DEFAULTS,
         TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE},
        {"TLS 1.1, a TLS 1.1 floor is raised to 1.2",
         "-tls1_1",
         "Protocol  : TLSv1.1\n",
         TAZU_IO_TLSv1_1,
         TAZU_IO_TLS_ERROR_NEGOTIATION_FAILURE},
        {"TLS 1.0, a TLS 1.0 floor asked for", "-tls1", "Protocol  : TLSv1\n", TAZU_IO_TLSv1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two connections: OpenSSL's own client pinned to the old protocol, then ours.
        Peer peer(
            {"openssl",
             "s_server",
             "-accept",
             "127.0.0.1:0",
             "-naccept",
             "2",
             "-cert",
             pki.path("rsa.pem"),
             "-key",
             pki.path("rsa.key"),
             c.protocol,
             "-cipher",
             cipher});
        uint32_t port = peer.acceptPort();
        ASSERT_NE(port, 0u) << peer.text();
        {
            Peer control(
                {"openssl",
                 "s_client",
                 "-connect",
                 "127.0.0.1:" + std::to_string(port),
                 c.protocol,
                 "-cipher",
                 cipher});
            ASSERT_TRUE(control.waitForText("Cipher is AES128-SHA")) << control.text();
            EXPECT_TRUE(control.waitForText(c.shown)) << control.text();
        }
        Client &client = makeClient();
        connect(client, clientCtx("root.pem", nullptr, false, c.floor), port);
        EXPECT_EQ(client.negotiationError, c.error) << peer.text();
        if (client.negotiationError == 0) {
            finish(client);
        } else {
            EXPECT_TRUE(client.shut.wait());
            EXPECT_TRUE(peer.waitForText("unsupported protocol")) << peer.text();
        }
    }
}

TEST_F(TlsLoopback, MutualTlsWithAPkcs12Identity) {
    Peer peer(server("server", {"-Verify", "1", "-CAfile", pki.path("root.pem")}));
    uint32_t port = peer.acceptPort();
    ASSERT_NE(port, 0u);
    Client &client = makeClient();
    connect(client, clientCtx("root.pem", nullptr, true), port);
    ASSERT_EQ(client.negotiationError, 0) << peer.text();
    send(client, "hello from the client\n");
    EXPECT_TRUE(peer.waitForText("hello from the client")) << peer.text();
    EXPECT_NE(peer.text().find("CN = client"), std::string::npos) << peer.text();
    finish(client);
}

TEST_F(TlsLoopback, LargeTransferToTheServerArrivesIntact) {
    Peer peer(server("server"));
    uint32_t port = peer.acceptPort();
    ASSERT_NE(port, 0u);
    Client &client = makeClient();
    connect(client, clientCtx("root.pem"), port);
    ASSERT_EQ(client.negotiationError, 0);
    std::string payload;
    for (int i = 0; payload.size() < (1u << 20); ++i)
        payload += "line " + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz\n";
    send(client, payload);
    EXPECT_TRUE(peer.waitForText(payload.substr(payload.size() - 64)));
    EXPECT_NE(peer.text().find(payload), std::string::npos);
    finish(client);
}

TEST_F(TlsLoopback, LargeTransferFromTheServerThenCloseNotify) {
    std::string body;
    for (int i = 0; body.size() < (1u << 20); ++i)
        body += "row " + std::to_string(i) + " 0123456789\n";
    std::ofstream(pki.path("big.txt"), std::ios::binary) << body;
    std::vector<std::string> args = server("server", {"-WWW"});
    Peer peer(args, pki.dir.string()); // -WWW serves files relative to its working directory
    uint32_t port = peer.acceptPort();
    ASSERT_NE(port, 0u);
    Client &client = makeClient();
    connect(client, clientCtx("root.pem"), port);
    ASSERT_EQ(client.negotiationError, 0);
    send(client, "GET /big.txt HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(client.shut.wait(std::chrono::milliseconds(15000)));
    EXPECT_EQ(client.shutdownError, 0); // the server ended with close_notify
    std::string got = client.app.read_data;
    ASSERT_GE(got.size(), body.size()) << got;
    EXPECT_EQ(got.substr(got.size() - body.size()), body);
}

TEST_F(TlsLoopback, ConnectionCutWithoutCloseNotifyIsAReadFailure) {
    Peer peer(server("server"));
    uint32_t port = peer.acceptPort();
    ASSERT_NE(port, 0u);
    Client &client = makeClient();
    connect(client, clientCtx("root.pem"), port);
    ASSERT_EQ(client.negotiationError, 0);
    send(client, "ping\n");
    ASSERT_TRUE(peer.waitForText("ping"));
    peer.kill();
    ASSERT_TRUE(client.shut.wait());
    EXPECT_EQ(client.shutdownError, TAZU_IO_TLS_ERROR_READ_FAILURE);
}

TEST_F(TlsLoopback, WritingBeforeNegotiationFails) {
    // The handler alone, with a sink on its left standing in for the socket.
    tazu_tls_ctx *ctx = clientCtx("root.pem");
    ASSERT_NE(ctx, nullptr);
    tazu_tls_connection_options tls;
    tazu_tls_connection_options_init_from_ctx(&tls, ctx);
    tazu_byte_cursor name = tazu_byte_cursor_from_c_str("localhost");
    tazu_tls_connection_options_set_server_name(&tls, tazu_default_allocator(), &name);
    tazu_event_loop *loop = tazu_event_loop_group_get_loop_at(group, 0);
    Signal ready;
    tazu_channel_options options{};
    options.event_loop = loop;
    options.on_setup_completed = [](tazu_channel *, int, void *ud) { static_cast<Signal *>(ud)->set(); };
    options.setup_user_data = &ready;
    Signal gone;
    options.on_shutdown_completed = [](tazu_channel *, int, void *ud) { static_cast<Signal *>(ud)->set(); };
    options.shutdown_user_data = &gone;
    tazu_channel *channel = tazu_channel_new(tazu_default_allocator(), &options);
    ASSERT_TRUE(ready.wait());
    TestHandler sink("sink", nullptr, SIZE_MAX, false);
    iotest::runOnLoop(loop, [&] {
        tazu_channel_slot *first = tazu_channel_slot_new(channel);
        tazu_channel_slot_set_handler(first, &sink.base);
        tazu_channel_slot *slot = tazu_channel_slot_new(channel);
        tazu_channel_slot_insert_right(first, slot);
        tazu_channel_handler *handler = tazu_tls_client_handler_new(tazu_default_allocator(), &tls, slot);
        ASSERT_NE(handler, nullptr);
        tazu_channel_slot_set_handler(slot, handler);
        tazu_io_message *msg = tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, 4);
        tazu_byte_buf_write(&msg->message_data, reinterpret_cast<const uint8_t *>("data"), 4);
        tazu_reset_error();
        EXPECT_EQ(tazu_channel_handler_process_write_message(handler, slot, msg), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_IO_TLS_ERROR_NOT_NEGOTIATED);
        tazu_mem_release(msg->allocator, msg);
        // Starting the negotiation writes a ClientHello to the left.
        EXPECT_EQ(tazu_tls_client_handler_start_negotiation(handler), 0);
        EXPECT_GT(sink.write_data.size(), 0u);
        EXPECT_EQ(static_cast<uint8_t>(sink.write_data[0]), 0x16); // a handshake record
    });
    tazu_channel_shutdown(channel, 0);
    ASSERT_TRUE(gone.wait());
    iotest::runOnLoop(loop, [&] { tazu_channel_destroy(channel); });
    tazu_tls_connection_options_clean_up(&tls);
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(TlsLoopback, ContextsImportPemKeysOfEveryFormAndRefuseBadIdentities) {
    std::string d = pki.dir.string() + "/";
    ASSERT_TRUE(Pki::run("openssl genrsa -traditional -out " + d + "rsa1.key 2048"));
    ASSERT_TRUE(Pki::run("openssl pkcs8 -topk8 -nocrypt -in " + d + "rsa1.key -out " + d + "rsa8.key"));
    ASSERT_TRUE(Pki::run("openssl req -x509 -key " + d + "rsa1.key -subj /CN=rsa -days 1 -out " + d + "rsa.pem"));
    ASSERT_TRUE(Pki::run("openssl ecparam -name prime256v1 -genkey -noout -out " + d + "sec1.key"));
    ASSERT_TRUE(Pki::run("openssl req -x509 -key " + d + "sec1.key -subj /CN=ec -days 1 -out " + d + "sec1.pem"));
    ASSERT_NE(slurp(d + "rsa1.key").find("BEGIN RSA PRIVATE KEY"), std::string::npos);
    ASSERT_NE(slurp(d + "sec1.key").find("BEGIN EC PRIVATE KEY"), std::string::npos);
    std::string utf16 = std::string("\xFF\xFE", 2) + slurp(d + "sec1.pem");
    struct Case {
        const char *name;
        std::string cert, key;
        int error; // 0: a context is made
    } cases[] = {
        {"RSA PKCS#1 key", d + "rsa.pem", d + "rsa1.key", 0},
        {"RSA PKCS#8 key", d + "rsa.pem", d + "rsa8.key", 0},
        {"EC SEC1 key", d + "sec1.pem", d + "sec1.key", 0},
        {"chain with its key", d + "server.pem", d + "server.key", 0},
        {"key of another certificate", d + "rsa.pem", d + "sec1.key", TAZU_IO_FILE_VALIDATION_FAILURE},
        // Set as it is (the option initialisers would have cut the mark away with the text before BEGIN).
        {"UTF-16 certificate", d + "sec1.pem", d + "sec1.key", TAZU_IO_FILE_VALIDATION_FAILURE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_tls_ctx_options options;
        ASSERT_EQ(
            tazu_tls_ctx_options_init_client_mtls_from_path(
                &options, tazu_default_allocator(), c.cert.c_str(), c.key.c_str()),
            0);
        if (std::string(c.name) == "UTF-16 certificate") {
            tazu_byte_buf_clean_up(&options.certificate);
            tazu_byte_buf_init_copy_from_cursor(
                &options.certificate,
                tazu_default_allocator(),
                tazu_byte_cursor_from_array(utf16.data(), utf16.size()));
        }
        tazu_reset_error();
        tazu_tls_ctx *ctx = tazu_tls_client_ctx_new(tazu_default_allocator(), &options);
        if (c.error) {
            EXPECT_EQ(ctx, nullptr);
            EXPECT_EQ(tazu_last_error(), c.error);
        } else {
            EXPECT_NE(ctx, nullptr);
        }
        tazu_tls_ctx_release(ctx);
        tazu_tls_ctx_options_clean_up(&options);
    }

    std::string p12 = slurp(d + "client.p12");
    for (const char *password : {"p12pass", "wrong"}) {
        SCOPED_TRACE(password);
        tazu_byte_cursor bytes = tazu_byte_cursor_from_array(p12.data(), p12.size());
        tazu_byte_cursor pwd = tazu_byte_cursor_from_c_str(password);
        tazu_tls_ctx_options options;
        ASSERT_EQ(tazu_tls_ctx_options_init_client_mtls_pkcs12(&options, tazu_default_allocator(), &bytes, &pwd), 0);
        tazu_tls_ctx *ctx = tazu_tls_client_ctx_new(tazu_default_allocator(), &options);
        EXPECT_EQ(ctx != nullptr, std::string(password) == "p12pass");
        tazu_tls_ctx_release(ctx);
        tazu_tls_ctx_options_clean_up(&options);
    }
}

struct Accepted {
    Signal ready;
    Signal negotiated;
    Signal shut;
    Signal listenerGone;
    std::atomic<int> negotiationError{-1};
    std::atomic<int> shutdownError{-1};
    tazu_channel *channel = nullptr;
    tazu_channel_slot *appSlot = nullptr;
    TestHandler app{"server-app", nullptr, SIZE_MAX, false};
    std::string protocol;
    tazu_tls_connection_options *tls = nullptr;
};

TEST_F(TlsLoopback, ServerHandlerServesOpensslClient) {
    tazu_tls_ctx_options options;
    ASSERT_EQ(
        tazu_tls_ctx_options_init_default_server_from_path(
            &options, tazu_default_allocator(), pki.path("server.pem").c_str(), pki.path("server.key").c_str()),
        0);
    tazu_tls_ctx_options_set_alpn_list(&options, "h2;http/1.1");
    tazu_tls_ctx *ctx = tazu_tls_server_ctx_new(tazu_default_allocator(), &options);
    tazu_tls_ctx_options_clean_up(&options);
    ASSERT_NE(ctx, nullptr);
    ctxs.push_back(ctx);
    tazu_tls_connection_options tls;
    tazu_tls_connection_options_init_from_ctx(&tls, ctx);
    auto accepted = std::make_shared<Accepted>();
    keep.push_back(accepted);
    Accepted &acc = *accepted;
    acc.tls = &tls;
    tazu_tls_connection_options_set_callbacks(
        &tls,
        [](tazu_channel_handler *handler, tazu_channel_slot *, int error, void *ud) {
            auto *a = static_cast<Accepted *>(ud);
            tazu_byte_buf p = tazu_tls_handler_protocol(handler);
            a->protocol.assign(reinterpret_cast<char *>(p.buffer), p.len);
            a->negotiationError = error;
            a->negotiated.set();
        },
        nullptr,
        nullptr,
        &acc);

    tazu_server_bootstrap *serverBootstrap = tazu_server_bootstrap_new(tazu_default_allocator(), group);
    tazu_socket_options socket = iotest::streamOptions(TAZU_SOCKET_IPV4);
    tazu_server_socket_channel_bootstrap_options listen{};
    listen.bootstrap = serverBootstrap;
    listen.host_name = "127.0.0.1";
    listen.port = 0;
    listen.socket_options = &socket;
    listen.incoming_callback = [](tazu_server_bootstrap *, int error, tazu_channel *channel, void *ud) {
        auto *a = static_cast<Accepted *>(ud);
        if (error)
            return;
        a->channel = channel;
        tazu_channel_slot *first = tazu_channel_get_first_slot(channel);
        tazu_channel_slot *slot = tazu_channel_slot_new(channel);
        tazu_channel_slot_insert_right(first, slot);
        tazu_channel_handler *handler = tazu_tls_server_handler_new(tazu_default_allocator(), a->tls, slot);
        tazu_channel_slot_set_handler(slot, handler);
        a->appSlot = tazu_channel_slot_new(channel);
        tazu_channel_slot_insert_end(channel, a->appSlot);
        tazu_channel_slot_set_handler(a->appSlot, &a->app.base);
        a->ready.set();
    };
    listen.shutdown_callback = [](tazu_server_bootstrap *, int error, tazu_channel *, void *ud) {
        auto *a = static_cast<Accepted *>(ud);
        a->shutdownError = error;
        a->shut.set();
    };
    listen.destroy_callback = [](tazu_server_bootstrap *, void *ud) {
        static_cast<Accepted *>(ud)->listenerGone.set();
    };
    listen.user_data = &acc;
    tazu_socket *listener = tazu_server_bootstrap_new_socket_listener(&listen);
    ASSERT_NE(listener, nullptr);
    std::string port = std::to_string(listener->local_endpoint.port);

    {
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
             "http/1.1"});
        ASSERT_TRUE(acc.negotiated.wait(std::chrono::milliseconds(10000))) << peer.text();
        EXPECT_EQ(acc.negotiationError, 0);
        EXPECT_EQ(acc.protocol, "http/1.1");
        EXPECT_TRUE(peer.waitForText("Verify return code: 0 (ok)")) << peer.text();
        EXPECT_TRUE(peer.waitForText("ALPN protocol: http/1.1")) << peer.text();

        ASSERT_EQ(write(peer.in, "hello server\n", 13), 13);
        EXPECT_TRUE(Signal::waitFor([&] {
            std::string got;
            iotest::runOnLoop(tazu_channel_get_event_loop(acc.channel), [&] { got = acc.app.read_data; });
            return got.find("hello server") != std::string::npos;
        }));

        std::string payload;
        for (int i = 0; payload.size() < (1u << 20); ++i)
            payload += "srv " + std::to_string(i) + " xyz\n";
        iotest::runOnLoop(tazu_channel_get_event_loop(acc.channel), [&] {
            size_t offset = 0;
            while (offset < payload.size()) {
                tazu_io_message *msg = tazu_channel_acquire_message_from_pool(
                    acc.channel, TAZU_IO_MESSAGE_APPLICATION_DATA, payload.size() - offset);
                size_t take = std::min(msg->message_data.capacity, payload.size() - offset);
                tazu_byte_buf_write(
                    &msg->message_data, reinterpret_cast<const uint8_t *>(payload.data()) + offset, take);
                offset += take;
                ASSERT_EQ(tazu_channel_slot_send_message(acc.appSlot, msg, TAZU_CHANNEL_DIR_WRITE), 0);
            }
        });
        EXPECT_TRUE(peer.waitForText(payload.substr(payload.size() - 40)));
        EXPECT_NE(peer.text().find(payload), std::string::npos);
        tazu_channel_shutdown(acc.channel, 0);
        EXPECT_TRUE(acc.shut.wait());
    }
    tazu_server_bootstrap_destroy_socket_listener(serverBootstrap, listener);
    EXPECT_TRUE(acc.listenerGone.wait());
    tazu_server_bootstrap_release(serverBootstrap);
    tazu_tls_connection_options_clean_up(&tls);
}

TEST_F(TlsLoopback, AlpnHandlerHandsTheChannelToTheHandlerForTheProtocol) {
    Peer peer(server("server", {"-alpn", "h2"}));
    uint32_t port = peer.acceptPort();
    ASSERT_NE(port, 0u);
    Client &client = makeClient();
    client.alpnHandler = true;
    connect(client, clientCtx("root.pem", "h2;http/1.1"), port);
    ASSERT_EQ(client.negotiationError, 0);
    tazu_channel_slot *last = nullptr;
    iotest::runOnLoop(tazu_channel_get_event_loop(client.channel), [&] {
        last = client.tlsSlot->adj_right;
        EXPECT_EQ(last->handler, &client.app.base);
    });
    EXPECT_EQ(client.alpnSeen, "h2");
    client.appSlot = last;
    // What the server types reaches the new handler.
    ASSERT_EQ(write(peer.in, "from the server\n", 16), 16);
    EXPECT_TRUE(Signal::waitFor([&] { return received(client).find("from the server") != std::string::npos; }));
    finish(client);
}

TEST_F(TlsOptions, AlpnHandlerRefusesOtherMessagesAndUnknownProtocols) {
    tazu_event_loop *loop = tazu_event_loop_new_default(tazu_default_allocator(), tazu_high_res_clock_get_ticks);
    ASSERT_EQ(tazu_event_loop_run(loop), 0);
    Signal ready, gone;
    tazu_channel_options options{};
    options.event_loop = loop;
    options.on_setup_completed = [](tazu_channel *, int, void *ud) { static_cast<Signal *>(ud)->set(); };
    options.setup_user_data = &ready;
    options.on_shutdown_completed = [](tazu_channel *, int, void *ud) { static_cast<Signal *>(ud)->set(); };
    options.shutdown_user_data = &gone;
    tazu_channel *channel = tazu_channel_new(tazu_default_allocator(), &options);
    ASSERT_TRUE(ready.wait());
    TestHandler first("first", nullptr);
    iotest::runOnLoop(loop, [&] {
        tazu_channel_slot *a = tazu_channel_slot_new(channel);
        tazu_channel_slot_set_handler(a, &first.base);
        tazu_channel_slot *b = tazu_channel_slot_new(channel);
        tazu_channel_slot_insert_right(a, b);
        auto none = [](tazu_channel_slot *, tazu_byte_buf *, void *) -> tazu_channel_handler * { return nullptr; };
        tazu_channel_handler *alpn = tazu_tls_alpn_handler_new(tazu_default_allocator(), none, nullptr);
        tazu_channel_slot_set_handler(b, alpn);
        struct Case {
            int tag;
            int error;
        } cases[] = {
            {0, TAZU_IO_MISSING_ALPN_MESSAGE},
            {TAZU_TLS_NEGOTIATED_PROTOCOL_MESSAGE, TAZU_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.tag);
            tazu_io_message *msg = tazu_channel_acquire_message_from_pool(
                channel, TAZU_IO_MESSAGE_APPLICATION_DATA, sizeof(tazu_byte_buf));
            tazu_byte_buf protocol = tazu_byte_buf_from_c_str("spdy/1");
            tazu_byte_buf_write(&msg->message_data, reinterpret_cast<const uint8_t *>(&protocol), sizeof protocol);
            msg->message_tag = c.tag;
            tazu_reset_error();
            EXPECT_EQ(tazu_channel_slot_send_message(a, msg, TAZU_CHANNEL_DIR_READ), -1);
            EXPECT_EQ(tazu_last_error(), c.error);
            tazu_mem_release(msg->allocator, msg);
        }
    });
    tazu_channel_shutdown(channel, 0);
    ASSERT_TRUE(gone.wait());
    iotest::runOnLoop(loop, [&] { tazu_channel_destroy(channel); });
    tazu_event_loop_destroy(loop);
}

// ---- what records cost the read window, against Python's ssl module ----

// The peer of support/tls_record_peer.py, started once per test process, with certificates of its own.
struct RecordPeer {
    Pki pki;
    std::unique_ptr<Peer> process;
    uint32_t port = 0;      // TLS 1.3
    uint32_t tls12Port = 0; // at most TLS 1.2
    RecordPeer() {
        if (!pki.ok)
            return;
        process = std::make_unique<Peer>(std::vector<std::string>{
            QUORVEL_PYTHON,
            "-u",
            std::string(TAZU_IO_TEST_SUPPORT_DIR) + "/tls_record_peer.py",
            pki.path("server.pem"),
            pki.path("server.key")});
        std::regex re("PORT ([0-9]+) TLS12PORT ([0-9]+)");
        (void)Signal::waitFor(
            [&] {
                std::smatch m;
                std::string t = process->text();
                if (!std::regex_search(t, m, re))
                    return false;
                port = static_cast<uint32_t>(std::stoul(m[1]));
                tls12Port = static_cast<uint32_t>(std::stoul(m[2]));
                return true;
            },
            std::chrono::milliseconds(15000));
    }
};

RecordPeer &recordPeer() {
    static RecordPeer peer;
    return peer;
}

// The last handler: takes what TLS decrypts against a window of its own, which it reopens by what it has consumed, or
// never. The first |payload| bytes are hashed; some of the bytes after them are kept.
struct Reader {
    tazu_channel_handler base{};
    size_t window;
    bool consumes;
    uint64_t payload;
    std::atomic<uint64_t> received{0};
    std::string rest; // loop thread
    EVP_MD_CTX *sha = EVP_MD_CTX_new();

    Reader(size_t w, bool c, uint64_t p) : window(w), consumes(c), payload(p) {
        base.vtable = &kVtable;
        base.alloc = tazu_default_allocator();
        base.impl = this;
        EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    }
    ~Reader() { EVP_MD_CTX_free(sha); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    std::string digest() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(sha, out, &len);
        return std::string(reinterpret_cast<char *>(out), len);
    }

    static Reader *self(tazu_channel_handler *h) { return static_cast<Reader *>(h->impl); }
    static int read(tazu_channel_handler *h, tazu_channel_slot *slot, tazu_io_message *msg) {
        Reader *r = self(h);
        const uint8_t *data = msg->message_data.buffer;
        size_t len = msg->message_data.len;
        uint64_t before = r->received;
        size_t hashed = before >= r->payload ? 0 : static_cast<size_t>(std::min<uint64_t>(len, r->payload - before));
        EVP_DigestUpdate(r->sha, data, hashed);
        if (r->rest.size() < 4096)
            r->rest.append(reinterpret_cast<const char *>(data) + hashed, len - hashed);
        r->received = before + len;
        tazu_mem_release(msg->allocator, msg);
        return r->consumes ? tazu_channel_slot_increment_read_window(slot, len) : 0;
    }
    static int write(tazu_channel_handler *, tazu_channel_slot *slot, tazu_io_message *msg) {
        return tazu_channel_slot_send_message(slot, msg, TAZU_CHANNEL_DIR_WRITE);
    }
    static int increment(tazu_channel_handler *, tazu_channel_slot *, size_t) { return 0; }
    static int
    shutdown(tazu_channel_handler *, tazu_channel_slot *slot, tazu_channel_direction dir, int err, bool now) {
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, err, now);
    }
    static size_t initialWindow(tazu_channel_handler *h) { return self(h)->window; }
    static size_t overhead(tazu_channel_handler *) { return 0; }
    static void destroy(tazu_channel_handler *) {}

    static constexpr tazu_channel_handler_vtable kVtable = {
        read, write, increment, shutdown, initialWindow, overhead, destroy, nullptr, nullptr, nullptr};
};

// Waits for |done| while |progress| keeps moving: gives up once it has stood still for |still|.
bool waitWhileMoving(
    const std::function<bool()> &done,
    const std::function<uint64_t()> &progress,
    std::chrono::milliseconds still = std::chrono::milliseconds(10000),
    std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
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

// Channels with read back-pressure whose last handler is a Reader, to the record peer.
class TlsRecordSizes : public TlsChannels {
protected:
    void SetUp() override {
        TlsChannels::SetUp();
        RecordPeer &peer = recordPeer();
        ASSERT_NE(peer.port, 0u) << (peer.process ? peer.process->text() : "no certificates");
        tazu_tls_ctx_options options;
        tazu_tls_ctx_options_init_default_client(&options, tazu_default_allocator());
        ASSERT_EQ(
            tazu_tls_ctx_options_override_default_trust_store_from_path(
                &options, nullptr, peer.pki.path("root.pem").c_str()),
            0);
        ctx = tazu_tls_client_ctx_new(tazu_default_allocator(), &options);
        tazu_tls_ctx_options_clean_up(&options);
        ASSERT_NE(ctx, nullptr);
        ctxs.push_back(ctx);
    }

    Reader &reader(size_t window, bool consumes, uint64_t payload) {
        readers.push_back(std::make_unique<Reader>(window, consumes, payload));
        return *readers.back();
    }
    Client &open(Reader &r, uint32_t port) {
        Client &c = makeClient();
        c.last = &r.base;
        c.backPressure = true;
        connect(c, ctx, port);
        return c;
    }
    // What the TLS slot may still take (its window and the increments batched for it) beyond what the reader may.
    int64_t spare(Client &c) {
        int64_t room = 0;
        iotest::runOnLoop(tazu_channel_get_event_loop(c.channel), [&] {
            room = static_cast<int64_t>(c.tlsSlot->window_size + c.tlsSlot->current_window_update_batch_size) -
                   static_cast<int64_t>(c.appSlot->window_size);
        });
        return room;
    }

    tazu_tls_ctx *ctx = nullptr;
    // Handlers on a channel live until the channel is gone, after TearDown.
    std::deque<std::unique_ptr<Reader>> readers;
};

TEST_F(TlsRecordSizes, WindowKeepsItsSpareRoomWhateverTheRecordsCost) {
    // The reader consumes nothing, so only the TLS handler moves its own window: each record takes its size, and the
    // plaintext it gives takes the same from the reader's window.
    struct Case {
        const char *name;
        bool tls12;
        const char *sizes;
        uint64_t total;
    } cases[] = {
        {"TLS 1.3, 1-byte records", false, "1", 4000},
        {"TLS 1.3, 100-byte records", false, "100", 100000},
        {"TLS 1.3, 3000-byte records", false, "3000", 300000},
        {"TLS 1.3, 16 KiB records", false, "16384", 655360},
        {"TLS 1.3, mixed records", false, "1,16384,100,3000,7", 300000},
        {"TLS 1.2, 100-byte records", true, "100", 100000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Reader &r = reader(1u << 20, false, 0);
        Client &client = open(r, c.tls12 ? recordPeer().tls12Port : recordPeer().port);
        ASSERT_EQ(client.negotiationError, 0);
        // After the answer, the handshake and any session tickets have been read.
        send(client, "PING\n");
        ASSERT_TRUE(Signal::waitFor([&] { return r.received == 5; })) << r.received;
        int64_t before = spare(client);
        EXPECT_GT(before, 0);
        send(client, std::string("SEND ") + c.sizes + " " + std::to_string(c.total) + " spare\n");
        ASSERT_TRUE(Signal::waitFor([&] { return r.received == 5 + c.total + 32; }, std::chrono::milliseconds(20000)))
            << r.received;
        EXPECT_EQ(spare(client), before) << "the window lost what the records cost beyond their plaintext";
        finish(client);
    }
}

TEST_F(TlsRecordSizes, EveryByteArrivesThroughAWindowReopenedByWhatWasConsumed) {
    // Each record costs 22 bytes beyond its plaintext here (TLS 1.3 with AES-GCM), while the window propagated left
    // allows 53 per 16 KiB of the reader's window. Once that allowance is spent, the TLS window is shut; the reader's
    // own, still above the channel's batching threshold, holds back the increments that would reopen it. Each volume
    // is many times what the allowance alone lasts for at its record size and window.
    struct Case {
        const char *name;
        const char *sizes;
        size_t window;
        uint64_t total;
    } cases[] = {
        // The allowance alone lasts for about 11 KiB.
        {"1-byte records", "1", 256u << 10, 512u << 10},
        // About 850 KiB.
        {"100-byte records", "100", 1u << 20, 32u << 20},
        // About 10 MiB (with the 32 MiB window of a remoting websocket: about 32 MiB).
        {"3000-byte records", "3000", 10u << 20, 128u << 20},
        // About 8 MiB.
        {"mixed records", "1,100,3000,16384,1,100,3000,40,700,5", 8u << 20, 128u << 20},
        // The allowance keeps up with full-size records.
        {"16 KiB records", "16384", 1u << 20, 64u << 20},
        // A record larger than the reader's window never fits in what the allowance leaves.
        {"16 KiB records, 4 KiB window", "16384", 4u << 10, 4u << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Reader &r = reader(c.window, true, c.total);
        Client &client = open(r, recordPeer().port);
        ASSERT_EQ(client.negotiationError, 0);
        send(
            client,
            std::string("SEND ") + c.sizes + " " + std::to_string(c.total) + " seed" + std::to_string(&c - cases) +
                "\nBYE\n");
        bool ended = waitWhileMoving(
            [&] { return client.shut.wait(std::chrono::milliseconds(0)); }, [&] { return r.received.load(); });
        EXPECT_TRUE(ended) << "stalled after " << r.received << " of " << c.total + 32 << " bytes";
        if (!ended) {
            finish(client);
            continue;
        }
        EXPECT_EQ(client.shutdownError, 0) << "the peer ended with close_notify";
        EXPECT_EQ(r.received, c.total + 32);
        EXPECT_TRUE(r.rest == r.digest()) << "the bytes arrived as the peer hashed them";
    }
}

} // namespace
