// Websockets over TLS through a proxy's tunnel: tinyproxy with BasicAuth and the scriptable proxy of tools/ in front
// of the python3-websockets peer.
#include "support/websocket_harness.h"

#include <tazu/io/tls_channel_handler.h>

namespace httptest::websocketproxy {

using httptest::cursor;
using wstest::Client;
using wstest::peers;

// An upper limit rather than a delay: a wait returns as soon as its signal is set.
constexpr auto kWait = std::chrono::milliseconds(20000);

// The proxy's configuration needs a port number before the process starts. The listener finds one
// and goes out of scope on return, leaving the port for the proxy to bind.
uint32_t freePort() {
    httptest::Listener probe;
    return probe.port;
}

// tinyproxy with BasicAuth, once per test process.
struct Tinyproxy {
    // Declared before process, so it is destroyed after it, and the configuration file's directory
    // outlasts the proxy that was started with it.
    httptest::TempDir dir;
    uint32_t port = 0;
    std::unique_ptr<iotest::Peer> process;
    // Picks a port, writes the configuration, starts the proxy and waits until it answers. A port
    // of 0 afterwards marks a failed start, which the test checks before using it.
    Tinyproxy() {
        port = freePort();
        std::string conf = "Port " + std::to_string(port) +
                           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nAllow 127.0.0.1\nBasicAuth ws pw\n";
        process = std::make_unique<iotest::Peer>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", dir.write("tinyproxy.conf", conf)});
        // A process that has just started may not be listening yet, so this tries to connect until
        // it succeeds or 10 seconds pass.
        bool up = iotest::Signal::waitFor(
            [&] {
                int fd = httptest::connectLoopback(port);
                if (fd < 0)
                    return false;
                ::close(fd);
                return true;
            },
            std::chrono::milliseconds(10000));
        if (!up)
            port = 0;
    }
};

class WebsocketThroughProxy : public httptest::ClientLoops {
protected:
    void SetUp() override {
        ClientLoops::SetUp();
        // Port 0 means there is no TLS peer. The message shows that peer's output if it was
        // started, and otherwise blames the certificates.
        ASSERT_NE(peers().tls, 0u) << (peers().process ? peers().process->text() : "no certificates");
        tazu_tls_ctx_options ctxOptions;
        tazu_tls_ctx_options_init_default_client(&ctxOptions, tazu_default_allocator());
        // The peer's certificate comes from the test's own PKI, so its root replaces the default
        // trust store.
        ASSERT_EQ(
            tazu_tls_ctx_options_override_default_trust_store_from_path(
                &ctxOptions, nullptr, peers().pki.path("root.pem").c_str()),
            0);
        tls = tazu_tls_client_ctx_new(tazu_default_allocator(), &ctxOptions);
        tazu_tls_ctx_options_clean_up(&ctxOptions);
        tazu_tls_connection_options_init_from_ctx(&originTls, tls);
        tazu_byte_cursor serverName = cursor("localhost");
        tazu_tls_connection_options_set_server_name(&originTls, tazu_default_allocator(), &serverName);
    }
    // Releases the websockets and waits for their shutdown before the event loops go away. A
    // client whose setup failed has no websocket and nothing to wait for. The setup counts are
    // checked last, so a late second callback would be caught too.
    void TearDown() override {
        for (auto &c : clients) {
            tazu_websocket_release(c->websocket);
            if (c->websocket != nullptr) {
                EXPECT_TRUE(c->shutdown.wait(kWait));
            }
        }
        tazu_tls_connection_options_clean_up(&originTls);
        ClientLoops::TearDown();
        for (auto &c : clients)
            EXPECT_EQ(c->setupCalls, 1);
    }

    // Starts a connection and returns once its setup has been reported, whether it succeeded or
    // not; the caller checks setupError. Clients are held by pointer, so the returned reference
    // stays valid when the vector grows.
    Client &open(const tazu_http_proxy_options &proxy) {
        clients.push_back(std::make_unique<Client>());
        Client &c = *clients.back();
        tazu_http_message *request = tazu_http_message_new_websocket_handshake_request(
            tazu_default_allocator(), cursor("/echo"), cursor("localhost"));
        auto o = c.options(bootstrap, &socketOptions);
        o.host = cursor("127.0.0.1"); // the TLS options name the server "localhost"
        o.port = peers().tls;
        o.tls_options = &originTls;
        o.proxy_options = &proxy;
        o.handshake_request = request;
        EXPECT_EQ(tazu_websocket_client_connect(&o), 0) << httptest::errorName(tazu_last_error());
        tazu_http_message_release(request);
        EXPECT_TRUE(c.setup.wait(kWait));
        return c;
    }

    tazu_tls_connection_options originTls{};
    std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(WebsocketThroughProxy, EchoesOverTlsThroughTheTunnel) {
    static Tinyproxy tiny;
    ASSERT_NE(tiny.port, 0u) << tiny.process->text();
    httptest::PortPeer scripted({httptest::kPython, "-u", TAZU_HTTP_PROXY_TOOL}, "PORT ([0-9]+)");
    ASSERT_NE(scripted.port, 0u);
    struct Case {
        const char *name;
        uint32_t port;
        bool credentials;
    } cases[] = {{"tinyproxy with BasicAuth", tiny.port, true}, {"scripted proxy", scripted.port, false}};
    // 4 MiB is well past 65535 bytes, so its frame needs the eight-byte length.
    std::string big = httptest::randomBytes(4 * 1024 * 1024, 19);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_http_proxy_options proxy{};
        proxy.connection_type = TAZU_HPCT_HTTP_TUNNEL;
        proxy.host = cursor("127.0.0.1");
        proxy.port = c.port;
        if (c.credentials) {
            proxy.auth_type = TAZU_HPAT_BASIC;
            proxy.auth_username = cursor("ws");
            proxy.auth_password = cursor("pw");
        }
        Client &client = open(proxy);
        ASSERT_EQ(client.setupError, 0) << httptest::errorName(client.setupError);
        EXPECT_EQ(client.status, 101);
        ASSERT_NE(client.send(TAZU_WEBSOCKET_OPCODE_TEXT, "through the tunnel"), nullptr);
        ASSERT_NE(client.send(TAZU_WEBSOCKET_OPCODE_BINARY, big), nullptr);
        // Waits for both echoes before taking them, since the checks below index two messages.
        ASSERT_TRUE(client.waitMessages(2));
        auto messages = client.takeMessages();
        EXPECT_EQ(messages[0].opcode, TAZU_WEBSOCKET_OPCODE_TEXT);
        EXPECT_EQ(messages[0].data, "through the tunnel");
        EXPECT_EQ(messages[1].opcode, TAZU_WEBSOCKET_OPCODE_BINARY);
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two 4 MiB strings.
        EXPECT_TRUE(messages[1].data == big) << "4 MiB arrived intact";
    }
    // An echo alone would also pass on a direct connection. The CONNECT line in the scripted
    // proxy's output shows that the tunnel was used.
    EXPECT_NE(scripted.process.text().find("REQUEST CONNECT 127.0.0.1:"), std::string::npos);
}

} // namespace httptest::websocketproxy
