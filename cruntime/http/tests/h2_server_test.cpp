// Our HTTP server speaking HTTP/2 over TLS with ALPN "h2", under nghttp (Debian's nghttp2-client): server connections
// exchange the preface and SETTINGS, and the first request ends the connection with GOAWAY.

#include "support/h2_harness.h"

#include <tazu/http/server.h>
#include <tazu/io/channel_bootstrap.h>

#include <cstring>

namespace httptest::h2server {

using httptest::kH2Wait;

// One connection is expected per test: the callbacks write what happened into this fixture,
// reached through the user data pointer, and the test body waits on the signals before it reads
// the results.
class Http2Server : public httptest::ClientLoops {
public:
    void TearDown() override {
        // Teardown runs from the user to what it uses. The destroy callback writes to serverGone
        // in this object, so the wait has to end before the bootstrap, the TLS context and the
        // loops go. The null checks cover a test that an ASSERT stopped halfway through setting
        // up.
        if (server != nullptr) {
            tazu_http_server_release(server);
            EXPECT_TRUE(serverGone.wait(kH2Wait));
        }
        if (serverBootstrap != nullptr)
            tazu_server_bootstrap_release(serverBootstrap);
        if (serverTls != nullptr)
            tazu_tls_ctx_release(serverTls);
        httptest::ClientLoops::TearDown();
    }

    static void onIncomingConnection(tazu_http_server *, tazu_http_connection *connection, int error, void *ud) {
        auto *self = static_cast<Http2Server *>(ud);
        if (error != 0 || connection == nullptr)
            return;
        self->version = tazu_http_connection_get_version(connection);
        tazu_http_server_connection_options o{};
        o.self_size = sizeof(o);
        o.connection_user_data = self;
        // The test expects this to stay uncalled: the counter would reveal a request that got as
        // far as the application.
        o.on_incoming_request = [](tazu_http_connection *, void *ud) -> tazu_http_stream * {
            static_cast<Http2Server *>(ud)->requests++;
            return nullptr;
        };
        // The error is stored before the signal is set, so a test that has waited on
        // connectionGone reads the final value. The connection is released here because the
        // fixture keeps no pointer to it.
        o.on_shutdown = [](tazu_http_connection *connection, int error, void *ud) {
            auto *self = static_cast<Http2Server *>(ud);
            self->shutdownError = error;
            tazu_http_connection_release(connection);
            self->connectionGone.set();
        };
        EXPECT_EQ(tazu_http_connection_configure_server(connection, &o), 0);
    }

    tazu_server_bootstrap *serverBootstrap = nullptr;
    tazu_tls_ctx *serverTls = nullptr;
    tazu_http_server *server = nullptr;
    iotest::Signal serverGone;
    iotest::Signal connectionGone;
    std::atomic<int> version{0};
    std::atomic<int> requests{0};
    // Starts at -1 so that a shutdown that was not reported differs from one reported with error
    // 0.
    std::atomic<int> shutdownError{-1};
};

TEST_F(Http2Server, TlsConnectionExchangesSettingsThenSendsGoawayAtTheFirstRequest) {
    ASSERT_TRUE(httptest::pki().ok);
    tazu_tls_ctx_options ctxOptions;
    ASSERT_EQ(
        tazu_tls_ctx_options_init_default_server_from_path(
            &ctxOptions,
            tazu_default_allocator(),
            httptest::pki().path("server.pem").c_str(),
            httptest::pki().path("server.key").c_str()),
        0);
    tazu_tls_ctx_options_set_alpn_list(&ctxOptions, "h2");
    serverTls = tazu_tls_server_ctx_new(tazu_default_allocator(), &ctxOptions);
    // Cleaned up ahead of the ASSERT, which returns from the test at once on failure and would
    // skip it.
    tazu_tls_ctx_options_clean_up(&ctxOptions);
    ASSERT_NE(serverTls, nullptr);
    tazu_tls_connection_options tlsOptions;
    tazu_tls_connection_options_init_from_ctx(&tlsOptions, serverTls);

    serverBootstrap = tazu_server_bootstrap_new(tazu_default_allocator(), group);
    // The port stays 0, so the system picks a free one, and the listener is asked for it once the
    // server exists.
    tazu_socket_endpoint endpoint{};
    std::strcpy(endpoint.address, "127.0.0.1");
    tazu_http_server_options options{};
    options.self_size = sizeof(options);
    options.allocator = tazu_default_allocator();
    options.bootstrap = serverBootstrap;
    options.endpoint = &endpoint;
    options.socket_options = &socketOptions;
    options.tls_options = &tlsOptions;
    options.server_user_data = this;
    options.on_incoming_connection = onIncomingConnection;
    options.on_destroy_complete = [](void *ud) { static_cast<Http2Server *>(ud)->serverGone.set(); };
    server = tazu_http_server_new(&options);
    tazu_tls_connection_options_clean_up(&tlsOptions);
    ASSERT_NE(server, nullptr);
    uint32_t port = tazu_http_server_get_listener_endpoint(server)->port;

    // With -v nghttp prints the frames it sends and receives, and with -n it discards the response
    // body, so its output serves as the record of the wire.
    iotest::Peer nghttp({"nghttp", "-nv", "https://127.0.0.1:" + std::to_string(port) + "/"});
    ASSERT_TRUE(
        iotest::Signal::waitFor([&] { return nghttp.text().find("recv GOAWAY frame") != std::string::npos; }, kH2Wait))
        << nghttp.text();
    ASSERT_TRUE(connectionGone.wait(kH2Wait));
    std::string out = nghttp.text();
    EXPECT_EQ(version, TAZU_HTTP_VERSION_2);
    // Our SETTINGS, our acknowledgement of theirs, then the GOAWAY for their request.
    EXPECT_NE(out.find("recv SETTINGS frame <length=0, flags=0x00, stream_id=0>"), std::string::npos) << out;
    // Flag 0x01 on SETTINGS is ACK, which has to be empty. The line checked before it, with flags
    // 0x00 and length 0, is the server's own SETTINGS carrying no entries.
    EXPECT_NE(out.find("recv SETTINGS frame <length=0, flags=0x01, stream_id=0>"), std::string::npos) << out;
    EXPECT_NE(out.find("send HEADERS frame"), std::string::npos) << out;
    // A last stream id of 0 tells the client that none of its streams was processed, which agrees
    // with the request count of 0 below.
    EXPECT_NE(out.find("last_stream_id=0, error_code=INTERNAL_ERROR(0x02)"), std::string::npos) << out;
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(shutdownError, TAZU_ERROR_UNIMPLEMENTED) << httptest::errorName(shutdownError);
}

} // namespace httptest::h2server
