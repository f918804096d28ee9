/*
 * Checks how a client connection is set up and shut down, along with version choice, ALPN maps,
 * stream ids, monitoring limits and the HTTP/1 read buffer. Many tests put FakeSystem into the
 * library's system vtable: connect then only records the channel options, and the test calls the
 * captured set-up and shutdown callbacks itself. These lead to Outcome, which counts the reports,
 * so that one, none and two can be told apart. FakeSystem's state is static, so install() has to
 * run before each use and the vtable has to be reset afterwards. Other tests go through the real
 * bootstrap, over loopback TCP and TLS.
 */
#include "http_test_support.h"
#include "peer_support.h"

#include "channel_test_support.h"
#include "socket_test_support.h"

#include "private/connection_impl.h"
#include "private/h1_connection.h"
#include "private/h2_connection.h"

#include <tazu/common/string.h>
#include <tazu/http/connection.h>
#include <tazu/http/connection_monitor.h>
#include <tazu/http/proxy.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/tls_channel_handler.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace httptest::connection {

using httptest::CapturingLogger;
using httptest::cursor;
using httptest::HttpLibrary;
using iotest::Signal;

// What a connect attempt reported, and how often.
struct Outcome {
    Signal setup;
    Signal shutdown;
    // The callbacks can run on an event loop thread while the test thread reads these fields,
    // hence the atomics.
    std::atomic<int> setupCalls{0};
    std::atomic<int> shutdownCalls{0};
    // Starts at -1 so that a callback that did not come is not mistaken for success, which is
    // reported as 0.
    std::atomic<int> setupError{-1};
    std::atomic<int> shutdownError{-1};
    std::atomic<tazu_http_connection *> connection{nullptr};
    std::atomic<tazu_http_connection *> shutdownConnection{nullptr};

    // The signal is set last: a thread that wakes from waiting on it finds the connection, the
    // error and the count already stored.
    static void onSetup(tazu_http_connection *connection, int error, void *ud) {
        auto *o = static_cast<Outcome *>(ud);
        o->connection = connection;
        o->setupError = error;
        o->setupCalls++;
        o->setup.set();
    }
    static void onShutdown(tazu_http_connection *connection, int error, void *ud) {
        auto *o = static_cast<Outcome *>(ud);
        // Kept apart from the connection given at set-up, so a test can compare the two pointers.
        o->shutdownConnection = connection;
        o->shutdownError = error;
        o->shutdownCalls++;
        o->shutdown.set();
    }
};

// Stands in for the bootstrap: keeps what it was asked, and lets the test play the bootstrap's callbacks.
struct FakeSystem {
    static inline tazu_socket_channel_bootstrap_options captured{};
    static inline std::string host;
    static inline int calls = 0;
    static inline bool fail = false;
    // Starts nothing. On success the attempt stays open until the test calls the captured
    // callbacks; on failure the error is raised here and connect sees it at once.
    static int newSocketChannel(tazu_socket_channel_bootstrap_options *options) {
        ++calls;
        captured = *options;
        // The struct copy above takes only the pointer to the host name, so the text is saved
        // separately to stay readable after connect has returned.
        host = options->host_name;
        return fail ? tazu_raise_error(TAZU_IO_SOCKET_CONNECTION_REFUSED) : 0;
    }
    static inline const tazu_http_connection_system_vtable kVtable = {newSocketChannel};
    static void install() {
        // These are static members, so counts, the failure switch and captured callbacks would
        // otherwise carry over from the test before.
        calls = 0;
        fail = false;
        captured = {};
        host.clear();
        tazu_http_connection_set_system_vtable(&kVtable);
    }
};

class ConnectOptions : public HttpLibrary {
protected:
    // Builds options that pass all checks, so that a test can break one thing and know what caused
    // the failure. No bootstrap is set, since the fake does not use one.
    void SetUp() override {
        HttpLibrary::SetUp();
        FakeSystem::install();
        socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
        options.self_size = sizeof(options);
        options.allocator = tazu_default_allocator();
        options.host_name = cursor("example.com");
        options.port = 443;
        options.socket_options = &socketOptions;
        options.on_setup = Outcome::onSetup;
        options.on_shutdown = Outcome::onShutdown;
        options.user_data = &outcome;
    }
    void TearDown() override {
        // Takes the fake out again, because tests such as ClientConnect need the real bootstrap
        // behind the same vtable.
        tazu_http_connection_set_system_vtable(nullptr);
        HttpLibrary::TearDown();
    }

    tazu_socket_options socketOptions{};
    tazu_http_client_connection_options options{};
    Outcome outcome;
};

TEST_F(ConnectOptions, InvalidOptionsFailAtOnceWithTheirReason) {
    // Claims two settings while the array pointer stays null.
    tazu_http2_connection_options h2WithoutArray{};
    h2WithoutArray.num_initial_settings = 2;
    // Has a minimum throughput, but the failure interval stays 0, which makes the pair invalid.
    tazu_http_connection_monitoring_options badMonitoring{};
    badMonitoring.minimum_throughput_bytes_per_second = 100;
    tazu_tls_connection_options tls{};
    tazu_http_proxy_options proxy{};

    struct Case {
        const char *name;
        // A std::function rather than a plain pointer, because some of the changes capture the
        // local option structs by reference.
        std::function<void(tazu_http_client_connection_options &)> change;
        const char *wantMessage;
    } cases[] = {
        {"no size", [](auto &o) { o.self_size = 0; }, "static: Invalid connection options, self size not initialized"},
        {"no allocator",
         [](auto &o) { o.allocator = nullptr; },
         "static: Invalid connection options, no allocator supplied"},
        {"empty host",
         [](auto &o) { o.host_name = cursor(""); },
         "static: Invalid connection options, empty host name."},
        {"no socket options",
         [](auto &o) { o.socket_options = nullptr; },
         "static: Invalid connection options, socket options are null."},
        {"no set-up callback",
         [](auto &o) { o.on_setup = nullptr; },
         "static: Invalid connection options, setup callback is null"},
        {"settings count without settings",
         [&](auto &o) { o.http2_options = &h2WithoutArray; },
         "static: Invalid connection options, h2 settings count is non-zero but settings array is null"},
        {"monitoring without an interval",
         [&](auto &o) { o.monitoring_options = &badMonitoring; },
         "static: Invalid connection options, invalid monitoring options"},
        {"prior knowledge with TLS",
         [&](auto &o) {
             o.prior_knowledge_http2 = true;
             o.tls_options = &tls;
         },
         "static: HTTP/2 prior knowledge only works with cleartext TCP."},
        {"prior knowledge with TLS, before any proxy",
         [&](auto &o) {
             o.prior_knowledge_http2 = true;
             o.tls_options = &tls;
             // The proxy options are left empty: the TLS check has to answer before the attempt is
             // handed to the proxy code.
             o.proxy_options = &proxy;
         },
         "static: HTTP/2 prior knowledge only works with cleartext TCP."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CapturingLogger logger;
        // Each case changes its own copy, so the faults do not add up from one row to the next.
        tazu_http_client_connection_options o = options;
        c.change(o);
        EXPECT_EQ(tazu_http_client_connect(&o), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
        EXPECT_TRUE(logger.contains(c.wantMessage)) << logger.joined();
    }
    {
        CapturingLogger logger;
        // The internal entry point is called directly here to reach the check for missing options.
        EXPECT_EQ(tazu_http_client_connect_internal(nullptr, nullptr), -1);
        EXPECT_TRUE(logger.contains("static: http connection options are null.")) << logger.joined();
    }
    // Checked once after the loop, this covers all the cases: none of them got as far as asking
    // for a channel, and none called back.
    EXPECT_EQ(FakeSystem::calls, 0);
    EXPECT_EQ(outcome.setupCalls, 0);
}

TEST_F(ConnectOptions, ProxySettingsHandTheAttemptToTheProxyLayer) {
    tazu_http_proxy_options proxy{};
    proxy.host = cursor("proxy");
    tazu_http_proxy_ev_settings fromEnvironment{};
    fromEnvironment.env_var_type = TAZU_HPEV_ENABLE;
    tazu_http_proxy_ev_settings environmentOff{};
    environmentOff.env_var_type = TAZU_HPEV_DISABLE;

    // Proxy options send the attempt to the proxy (here forwarding, the origin being in clear).
    proxy.port = 3128;
    // The origin stays example.com on port 443 in these options. The fake must nevertheless be
    // asked for the proxy's host and port 3128, as the checks below show.
    tazu_http_client_connection_options viaProxy = options;
    viaProxy.proxy_options = &proxy;
    ASSERT_EQ(tazu_http_client_connect(&viaProxy), 0);
    EXPECT_EQ(FakeSystem::calls, 1);
    EXPECT_EQ(FakeSystem::host, "proxy");
    EXPECT_EQ(FakeSystem::captured.port, 3128u);
    // Plays a connect timeout. The error code has to come through the proxy code unchanged and
    // arrive at the caller's own set-up callback.
    FakeSystem::captured.setup_callback(nullptr, TAZU_IO_SOCKET_TIMEOUT, nullptr, FakeSystem::captured.user_data);
    EXPECT_EQ(outcome.setupError, TAZU_IO_SOCKET_TIMEOUT);
    EXPECT_EQ(outcome.setupCalls, 1);

    // Environment settings without any proxy variable set: straight to the host.
    for (const char *name : {"http_proxy", "HTTP_PROXY"})
        ::unsetenv(name);
    // Both spellings of the variable were cleared first, since the environment the tests run in
    // may hold one of them. The attempt then falls back to example.com.
    tazu_http_client_connection_options viaEnvironment = options;
    viaEnvironment.proxy_ev_settings = &fromEnvironment;
    ASSERT_EQ(tazu_http_client_connect(&viaEnvironment), 0);
    EXPECT_EQ(FakeSystem::calls, 2);
    EXPECT_EQ(FakeSystem::host, "example.com");
    FakeSystem::captured.setup_callback(nullptr, TAZU_IO_SOCKET_TIMEOUT, nullptr, FakeSystem::captured.user_data);
    EXPECT_EQ(outcome.setupCalls, 2);

    // A proxy variable that is no URI fails the attempt at once.
    ::setenv("http_proxy", "http://127.0.0.1:99999", 1);
    EXPECT_EQ(tazu_http_client_connect(&viaEnvironment), -1);
    ::unsetenv("http_proxy");
    // Still 2, because the bad variable made connect return -1 before a channel was asked for.
    EXPECT_EQ(FakeSystem::calls, 2);

    tazu_http_client_connection_options direct = options;
    direct.proxy_ev_settings = &environmentOff;
    ASSERT_EQ(tazu_http_client_connect(&direct), 0);
    EXPECT_EQ(FakeSystem::calls, 3);
    EXPECT_EQ(FakeSystem::host, "example.com");
    EXPECT_EQ(FakeSystem::captured.port, 443u);
    // The attempt still owns its record: let the bootstrap report a failure to free it.
    FakeSystem::captured.setup_callback(nullptr, TAZU_IO_SOCKET_TIMEOUT, nullptr, FakeSystem::captured.user_data);
    EXPECT_EQ(outcome.setupError, TAZU_IO_SOCKET_TIMEOUT);
    // Three reports for the three attempts that started. The one that returned -1 added none, or
    // the count would be 4.
    EXPECT_EQ(outcome.setupCalls, 3);
}

TEST_F(ConnectOptions, ChannelThatCannotStartCallsNothing) {
    // Must come after SetUp, because install() switches it off.
    FakeSystem::fail = true;
    CapturingLogger logger;
    EXPECT_EQ(tazu_http_client_connect(&options), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SOCKET_CONNECTION_REFUSED);
    EXPECT_TRUE(logger.contains("Failed to initiate socket channel for new client connection")) << logger.joined();
    // The return value has already told the caller about the failure, so a set-up callback on top
    // would report it twice.
    EXPECT_EQ(outcome.setupCalls, 0);
}

// Here connect succeeds and the channel fails later, so the return value cannot carry the error
// and the set-up callback has to.
TEST_F(ConnectOptions, FailedChannelIsReportedOnceThroughSetUp) {
    ASSERT_EQ(tazu_http_client_connect(&options), 0);
    FakeSystem::captured.setup_callback(nullptr, TAZU_IO_DNS_INVALID_NAME, nullptr, FakeSystem::captured.user_data);
    EXPECT_EQ(outcome.setupCalls, 1);
    EXPECT_EQ(outcome.setupError, TAZU_IO_DNS_INVALID_NAME);
    EXPECT_EQ(outcome.connection, nullptr);
    // No connection was handed out, so there is no shutdown to report either.
    EXPECT_EQ(outcome.shutdownCalls, 0);
}

// Set-up over a real channel whose first handler stands in for the socket.
class ConnectSetUp : public iotest::ChannelFixture {
protected:
    void SetUp() override {
        iotest::ChannelFixture::SetUp();
        tazu_http_library_init(tazu_default_allocator());
        FakeSystem::install();
        socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
        options.self_size = sizeof(options);
        options.allocator = tazu_default_allocator();
        options.host_name = cursor("127.0.0.1");
        options.socket_options = &socketOptions;
        options.on_setup = Outcome::onSetup;
        options.on_shutdown = Outcome::onShutdown;
        options.user_data = &outcome;
        startChannel(false);
        onLoop([this] { addHandler(make("socket", nullptr)); });
    }
    void TearDown() override {
        tazu_http_connection_set_system_vtable(nullptr);
        // The channel goes before the library is cleaned up, since a connection's handler may
        // still be in it.
        iotest::ChannelFixture::TearDown();
        tazu_http_library_clean_up();
    }
    // Plays the bootstrap: the channel is up.
    void channelUp() {
        // Runs on the loop thread, as the connection adds its handler to the channel during this
        // call. When it returns, a successful set-up has been reported.
        onLoop([this] { FakeSystem::captured.setup_callback(nullptr, 0, channel, FakeSystem::captured.user_data); });
    }
    // Plays the bootstrap: the channel has shut down with |error|.
    void channelDown(int error) {
        // Runs on the test's own thread. Tests in which the channel was up first wait for
        // shutdown_done, so that nothing on the loop is still shutting it down.
        FakeSystem::captured.shutdown_callback(nullptr, error, channel, FakeSystem::captured.user_data);
    }

    tazu_socket_options socketOptions{};
    tazu_http_client_connection_options options{};
    Outcome outcome;
};

// Follows a cleartext attempt without prior knowledge, which gives HTTP/1.1, from connect to the
// last report, and checks that each option arrives where it is used.
TEST_F(ConnectSetUp, SuccessThenShutdownEachReportedOnce) {
    tazu_http1_connection_options h1{};
    // Differs from the window of 777 set below, so the checks can tell the read buffer's size from
    // the stream window.
    h1.read_buffer_capacity = 12345;
    std::vector<tazu_http2_setting> settings = {
        {TAZU_HTTP2_SETTINGS_ENABLE_PUSH, 0}, {TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE, 32768}};
    tazu_http2_connection_options h2{};
    h2.initial_settings_array = settings.data();
    h2.num_initial_settings = settings.size();
    options.http1_options = &h1;
    options.http2_options = &h2;
    options.manual_window_management = true;
    options.initial_window_size = 777;
    options.response_first_byte_timeout_ms = 250;
    ASSERT_EQ(tazu_http_client_connect(&options), 0);
    // Follows from the manual window management chosen above: the channel has to hold back reads
    // while the window is closed.
    EXPECT_TRUE(FakeSystem::captured.enable_read_back_pressure);
    // The caller's settings may go as soon as connect returns.
    settings.assign(2, {TAZU_HTTP2_SETTINGS_HEADER_TABLE_SIZE, 1});

    channelUp();
    ASSERT_EQ(outcome.setupCalls, 1);
    ASSERT_EQ(outcome.setupError, 0);
    tazu_http_connection *connection = outcome.connection;
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(tazu_http_connection_get_version(connection), TAZU_HTTP_VERSION_1_1);
    EXPECT_TRUE(tazu_http_connection_is_client(connection));
    EXPECT_FALSE(tazu_http_connection_is_server(connection));
    EXPECT_EQ(tazu_http_connection_get_channel(connection), channel);
    EXPECT_EQ(connection->user_data, &outcome);
    EXPECT_EQ(connection->client_data->response_first_byte_timeout_ms, 250u);
    // The cast works only while the common connection struct sits at the very start of the HTTP/1
    // one.
    auto *made = reinterpret_cast<tazu_h1_connection *>(connection);
    EXPECT_TRUE(connection->stream_manual_window_management);
    EXPECT_EQ(made->initial_stream_window_size, 777u);
    EXPECT_EQ(made->thread_data.read_buffer.capacity, 12345u);

    // The creator's release starts the channel's shutdown; the bootstrap then reports it.
    onLoop([&] { tazu_http_connection_release(connection); });
    ASSERT_TRUE(shutdown_done.wait());
    EXPECT_EQ(shutdown_error, 0);
    // With a connection already handed out, this goes to the shutdown callback. The set-up count
    // checked below must stay at 1.
    channelDown(shutdown_error);
    EXPECT_EQ(outcome.shutdownCalls, 1);
    // Only the address is compared, as the test has already given up its reference.
    EXPECT_EQ(outcome.shutdownConnection, connection);
    EXPECT_EQ(outcome.shutdownError, 0);
    EXPECT_EQ(outcome.setupCalls, 1);
}

TEST_F(ConnectSetUp, PriorKnowledgeMakesAnHttp2ConnectionWithTheSettings) {
    std::vector<tazu_http2_setting> settings = {{TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 10}};
    tazu_http2_connection_options h2{};
    h2.initial_settings_array = settings.data();
    h2.num_initial_settings = settings.size();
    options.http2_options = &h2;
    options.prior_knowledge_http2 = true;
    ASSERT_EQ(tazu_http_client_connect(&options), 0);
    // Changed after connect but before the channel is up. The frame written later must still carry
    // 10; a 99 there would mean that the caller's array was read too late.
    settings[0].value = 99;
    channelUp();
    ASSERT_EQ(outcome.setupError, 0);
    EXPECT_EQ(tazu_http_connection_get_version(outcome.connection), TAZU_HTTP_VERSION_2);
    // On the wire: the preface, SETTINGS with exactly the caller's settings (copied at connect), then the connection
    // window opened to its largest. The first SETTINGS frame waits for its acknowledgement.
    std::string expected = std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") +
                           std::string("\0\0\x06\x04\0\0\0\0\0\0\x03\0\0\0\x0a", 15) +
                           std::string("\0\0\x04\x08\0\0\0\0\0\x7f\xff\0\0", 13);
    onLoop([&] {
        EXPECT_EQ(owned[0]->write_data, expected);
        auto *made = reinterpret_cast<tazu_h2_connection *>(outcome.connection.load());
        // Nobody answers for the peer here, so the settings sent first must still be waiting.
        EXPECT_FALSE(tazu_linked_list_empty(&made->thread_data.pending_settings_queue));
    });
    onLoop([&] { tazu_http_connection_release(outcome.connection); });
    ASSERT_TRUE(shutdown_done.wait());
    channelDown(shutdown_error);
    EXPECT_EQ(outcome.shutdownCalls, 1);
}

TEST_F(ConnectSetUp, ConnectionThatCannotBeMadeFailsSetUpAndNeverShutsDown) {
    // A closed-stream cache that cannot be sized makes the HTTP/2 connection fail.
    tazu_http2_connection_options h2{};
    // A cache of this many entries needs more bytes than a size_t can count, so its creation fails
    // whatever memory is free.
    h2.max_closed_streams = SIZE_MAX;
    options.http2_options = &h2;
    options.prior_knowledge_http2 = true;
    ASSERT_EQ(tazu_http_client_connect(&options), 0);
    // The bootstrap reports success, yet the connection cannot be made on the channel. The library
    // then shuts the channel down and holds the report back until that is done.
    channelUp();
    EXPECT_EQ(outcome.setupCalls, 0) << "reported only once the channel is down";
    ASSERT_TRUE(shutdown_done.wait());
    EXPECT_NE(shutdown_error, 0);
    // The same callback that reports a shutdown after success has to report a failed set-up here,
    // because the caller was not given a connection.
    channelDown(shutdown_error);
    EXPECT_EQ(outcome.setupCalls, 1);
    EXPECT_EQ(outcome.setupError, shutdown_error);
    EXPECT_EQ(outcome.connection, nullptr);
    EXPECT_EQ(outcome.shutdownCalls, 0);
}

TEST_F(ConnectSetUp, ValidMonitoringOptionsPutTheMonitorOnTheChannel) {
    // The observer sets this local from the loop thread through a raw pointer, so it has to
    // outlive the sampling.
    Signal sampled;
    tazu_http_connection_monitoring_options monitoring{};
    monitoring.minimum_throughput_bytes_per_second = 1000;
    monitoring.allowable_throughput_failure_interval_seconds = 2;
    monitoring.statistics_observer_fn = [](size_t, const tazu_array_list *, void *ud) {
        static_cast<Signal *>(ud)->set();
    };
    monitoring.statistics_observer_user_data = &sampled;
    options.monitoring_options = &monitoring;
    ASSERT_EQ(tazu_http_client_connect(&options), 0);
    channelUp();
    EXPECT_EQ(outcome.setupError, 0);
    // These samples come from the channel itself in real time, so the wait leaves room for several
    // report intervals.
    EXPECT_TRUE(sampled.wait(std::chrono::milliseconds(5000))) << "the channel reports its samples to the monitor";
    onLoop([&] { tazu_http_connection_release(outcome.connection); });
    ASSERT_TRUE(shutdown_done.wait());
    channelDown(shutdown_error);
    EXPECT_EQ(outcome.shutdownCalls, 1);
}

TEST_F(ConnectSetUp, ShutdownBeforeSetUpIsAFailedSetUp) {
    ASSERT_EQ(tazu_http_client_connect(&options), 0);
    // The channel went down without an error before set-up was reported. Passing on the 0 would
    // look like success without a connection, so the library puts TAZU_ERROR_UNKNOWN in its place.
    channelDown(0);
    EXPECT_EQ(outcome.setupCalls, 1);
    EXPECT_EQ(outcome.setupError, TAZU_ERROR_UNKNOWN);
    EXPECT_EQ(outcome.shutdownCalls, 0);
}

class AlpnMap : public HttpLibrary {};

TEST_F(AlpnMap, CopiesAreDeep) {
    tazu_hash_table map{};
    ASSERT_EQ(tazu_http_alpn_map_init(tazu_default_allocator(), &map), 0);
    // The version number itself is stored in the value pointer, so it needs no memory of its own.
    // The keys are allocated strings that the map frees.
    for (auto [name, version] : {std::pair{"h2", TAZU_HTTP_VERSION_2}, std::pair{"x-old", TAZU_HTTP_VERSION_1_0}}) {
        ASSERT_EQ(
            tazu_hash_table_put(
                &map, tazu_string_new_from_c_str(tazu_default_allocator(), name), (void *)(size_t)version, nullptr),
            0);
    }
    tazu_hash_table copy{};
    ASSERT_EQ(tazu_http_alpn_map_init_copy(tazu_default_allocator(), &copy, &map), 0);
    // The original goes before the copy is used: a copy that shared its keys would now be looking
    // at freed strings.
    tazu_hash_table_clean_up(&map);
    EXPECT_EQ(tazu_hash_table_get_entry_count(&copy), 2u);
    enum tazu_http_version version = TAZU_HTTP_VERSION_UNKNOWN;
    ASSERT_EQ(tazu_http_connection_choose_version(true, cursor("h2"), false, &copy, &version), 0);
    EXPECT_EQ(version, TAZU_HTTP_VERSION_2);
    tazu_hash_table_clean_up(&copy);

    // A null source and one that was not initialised both count as no map. Copying succeeds and
    // the target stays without a table, which is different from a table with no entries.
    tazu_hash_table none{};
    EXPECT_EQ(tazu_http_alpn_map_init_copy(tazu_default_allocator(), &none, nullptr), 0);
    EXPECT_EQ(none.p_impl, nullptr);
    tazu_hash_table never{};
    EXPECT_EQ(tazu_http_alpn_map_init_copy(tazu_default_allocator(), &none, &never), 0);
    EXPECT_EQ(none.p_impl, nullptr);
}

TEST_F(AlpnMap, VersionFollowsTheNegotiatedProtocol) {
    tazu_hash_table custom{};
    ASSERT_EQ(tazu_http_alpn_map_init(tazu_default_allocator(), &custom), 0);
    // 3 is the numeric value of TAZU_HTTP_VERSION_2, and the 1 used below stands for HTTP/1.0, as
    // the expected results and log lines show.
    tazu_hash_table_put(
        &custom, tazu_string_new_from_c_str(tazu_default_allocator(), "x-fast"), (void *)(size_t)3, nullptr);
    tazu_hash_table_put(
        &custom, tazu_string_new_from_c_str(tazu_default_allocator(), "x-old"), (void *)(size_t)1, nullptr);
    // Initialised but without entries. It still counts as a map, so h2 is refused with it, while a
    // null map falls back on the built-in names.
    tazu_hash_table empty{};
    ASSERT_EQ(tazu_http_alpn_map_init(tazu_default_allocator(), &empty), 0);

    // The order of decisions shows in the rows. Without TLS only prior knowledge matters. With TLS
    // and no protocol negotiated the result is HTTP/1.1, map or not. Otherwise a given map decides
    // alone: h2 fails with the custom map because it lists only x-fast and x-old. Without a map an
    // unknown name such as h2c falls back to HTTP/1.1.
    struct Case {
        const char *name;
        bool tls;
        const char *protocol;
        bool priorKnowledge;
        tazu_hash_table *map;
        // An int rather than the enum, so that -1 can mark the rows that must fail.
        int wantVersion; // -1: unsupported protocol
        const char *wantLog;
    } cases[] = {
        {"cleartext", false, "", false, nullptr, TAZU_HTTP_VERSION_1_1, nullptr},
        {"cleartext with prior knowledge", false, "", true, nullptr, TAZU_HTTP_VERSION_2, "Using prior knowledge"},
        {"nothing negotiated", true, "", false, nullptr, TAZU_HTTP_VERSION_1_1, nullptr},
        {"nothing negotiated, with a map", true, "", false, &empty, TAZU_HTTP_VERSION_1_1, nullptr},
        {"h2", true, "h2", false, nullptr, TAZU_HTTP_VERSION_2, nullptr},
        {"http/1.1", true, "http/1.1", false, nullptr, TAZU_HTTP_VERSION_1_1, nullptr},
        {"h2c", true, "h2c", false, nullptr, TAZU_HTTP_VERSION_1_1, "Unrecognized ALPN protocol. Assuming HTTP/1.1"},
        {"names compare exactly", true, "H2", false, nullptr, TAZU_HTTP_VERSION_1_1, "Unrecognized ALPN protocol"},
        {"mapped", true, "x-fast", false, &custom, TAZU_HTTP_VERSION_2, "Customized ALPN protocol x-fast used. HTTP/2"},
        {"the map decides, even for h2", true, "h2", false, &custom, -1, "it's not found in the ALPN map provided"},
        {"an empty map refuses everything", true, "h2", false, &empty, -1, "not found in the ALPN map"},
        {"mapped to a version we do not speak", true, "x-old", false, &custom, -1, "Unsupported version HTTP/1.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CapturingLogger logger;
        // Starts as unknown, which no row expects, so a call that succeeds without writing the
        // version is caught.
        enum tazu_http_version version = TAZU_HTTP_VERSION_UNKNOWN;
        int result = tazu_http_connection_choose_version(c.tls, cursor(c.protocol), c.priorKnowledge, c.map, &version);
        if (c.wantVersion < 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(version, c.wantVersion);
        }
        // A null entry means that the log is not checked, not that it must be empty.
        if (c.wantLog != nullptr) {
            EXPECT_TRUE(logger.contains(c.wantLog)) << logger.joined();
        }
    }
    tazu_hash_table_clean_up(&custom);
    tazu_hash_table_clean_up(&empty);
}

class ConnectionInterface : public HttpLibrary {};

TEST_F(ConnectionInterface, StreamIdsRunOutAfterTheLargestOdd) {
    // A zeroed struct is enough here, since the id counter is the part under test and no channel
    // is involved.
    tazu_http_connection connection{};
    connection.next_stream_id = 1;
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 1u);
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 3u);
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 5u);
    // Ids go up by 2 and must fit in 31 bits. From 2147483645 there is room for one more,
    // 2147483647; the step after that would be 2147483649.
    connection.next_stream_id = 2147483645;
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 2147483645u);
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 2147483647u);
    CapturingLogger logger;
    // 0 is not a valid id for a new stream, so it can serve as the failure value. The second call
    // below shows that the counter does not wrap round and start again.
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 0u);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_STREAM_IDS_EXHAUSTED);
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 0u);
    EXPECT_TRUE(logger.contains("All available stream ids are gone"));
    // A server's even ids end one earlier.
    connection.next_stream_id = 2147483646;
    // The next even number is 2147483648, one more than 31 bits can hold.
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 2147483646u);
    EXPECT_EQ(tazu_http_connection_get_next_stream_id(&connection), 0u);
}

TEST_F(ConnectionInterface, Http2OnlyCallsOnAnotherVersionStopTheProcess) {
    tazu_http_connection connection{};
    connection.http_version = TAZU_HTTP_VERSION_1_1;
    // The call runs in a child process that is expected to die, so the test itself goes on. The
    // empty pattern accepts whatever the child prints.
    EXPECT_DEATH(tazu_http2_connection_update_window(&connection, 1), "");
    // Releasing a null connection must do nothing; if it crashed, the test would fail here.
    tazu_http_connection_release(nullptr);
}

// Steps through the four combinations of the two limits being zero or not, and only the one with
// both set is valid. A null pointer counts as invalid.
TEST(MonitoringOptions, ValidOnlyWithBothLimits) {
    tazu_http_connection_monitoring_options options{};
    EXPECT_FALSE(tazu_http_connection_monitoring_options_is_valid(nullptr));
    EXPECT_FALSE(tazu_http_connection_monitoring_options_is_valid(&options));
    options.minimum_throughput_bytes_per_second = 1;
    EXPECT_FALSE(tazu_http_connection_monitoring_options_is_valid(&options));
    options.allowable_throughput_failure_interval_seconds = 1;
    EXPECT_TRUE(tazu_http_connection_monitoring_options_is_valid(&options));
    options.minimum_throughput_bytes_per_second = 0;
    EXPECT_FALSE(tazu_http_connection_monitoring_options_is_valid(&options));
}

// Through the real bootstrap: loopback TCP, and TLS against openssl s_server with ALPN.
class ClientConnect : public HttpLibrary {
protected:
    void SetUp() override {
        HttpLibrary::SetUp();
        // The group ends in the background, so it gets a callback that sets the signal TearDown
        // waits for.
        groupShutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &groupGone};
        group = tazu_event_loop_group_new_default(tazu_default_allocator(), 1, &groupShutdown);
        // The resolver runs on the event loop group, and the bootstrap made below uses both, so
        // they are created in this order and released in reverse.
        tazu_host_resolver_default_options resolverOptions{4, group, nullptr, nullptr};
        resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
        tazu_client_bootstrap_options bootstrapOptions{};
        bootstrapOptions.event_loop_group = group;
        bootstrapOptions.host_resolver = resolver;
        bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &bootstrapOptions);
        ASSERT_NE(bootstrap, nullptr);
        socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
    }
    void TearDown() override {
        tazu_client_bootstrap_release(bootstrap);
        tazu_host_resolver_release(resolver);
        tazu_event_loop_group_release(group);
        // Releasing the group only starts its end. Until this signal comes, loop threads may still
        // log or touch members of the fixture.
        EXPECT_TRUE(groupGone.wait());
        // Only the TLS test sets this. It is released once the loops are gone, when no connection
        // can be using the context.
        if (tls != nullptr)
            tazu_tls_ctx_release(tls);
        HttpLibrary::TearDown();
    }
    tazu_http_client_connection_options optionsFor(uint32_t port, Outcome &outcome) {
        tazu_http_client_connection_options o{};
        o.self_size = sizeof(o);
        o.allocator = tazu_default_allocator();
        o.bootstrap = bootstrap;
        // A numeric address, so the tests do not depend on name lookup working on the machine.
        o.host_name = cursor("127.0.0.1");
        o.port = port;
        o.socket_options = &socketOptions;
        o.on_setup = Outcome::onSetup;
        o.on_shutdown = Outcome::onShutdown;
        o.user_data = &outcome;
        return o;
    }
    // The connection ends with the creator's release, and its shutdown follows.
    void releaseAndWait(Outcome &outcome) {
        tazu_http_connection_release(outcome.connection);
        EXPECT_TRUE(outcome.shutdown.wait());
        EXPECT_EQ(outcome.shutdownCalls, 1);
        EXPECT_EQ(outcome.setupCalls, 1);
    }

    CapturingLogger logger; // outlives the loop threads
    tazu_shutdown_callback_options groupShutdown{};
    Signal groupGone;
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_client_bootstrap *bootstrap = nullptr;
    tazu_socket_options socketOptions{};
    tazu_tls_ctx *tls = nullptr;
};

TEST_F(ClientConnect, OverLoopbackTcp) {
    httptest::Listener listener;
    ASSERT_NE(listener.port, 0u);
    Outcome outcome;
    auto options = optionsFor(listener.port, outcome);
    ASSERT_EQ(tazu_http_client_connect(&options), 0);
    int accepted = listener.accept();
    ASSERT_GE(accepted, 0);
    ASSERT_TRUE(outcome.setup.wait());
    ASSERT_EQ(outcome.setupError, 0);
    EXPECT_EQ(tazu_http_connection_get_version(outcome.connection), TAZU_HTTP_VERSION_1_1);
    // Read before the release below, because the endpoint is reached through the connection.
    const tazu_socket_endpoint *remote = tazu_http_connection_get_remote_endpoint(outcome.connection);
    EXPECT_EQ(remote->port, listener.port);
    EXPECT_STREQ(remote->address, "127.0.0.1");
    // The accepted socket stays open until this is over, so the shutdown comes from the release
    // and not from the peer closing, and its error must be 0.
    releaseAndWait(outcome);
    EXPECT_EQ(outcome.shutdownError, 0);
    ::close(accepted);
}

TEST_F(ClientConnect, RefusedConnectionIsReportedThroughSetUp) {
    // The listener in the inner scope gets a free port and closes it again at the end of the
    // scope. The connect that follows then meets a port on which nobody listens.
    uint32_t closedPort = 0;
    {
        httptest::Listener gone;
        closedPort = gone.port;
    }
    Outcome outcome;
    auto options = optionsFor(closedPort, outcome);
    // Starting the attempt still succeeds; the refusal is only known later and arrives through the
    // callback.
    ASSERT_EQ(tazu_http_client_connect(&options), 0);
    ASSERT_TRUE(outcome.setup.wait());
    EXPECT_EQ(outcome.setupError, TAZU_IO_SOCKET_CONNECTION_REFUSED);
    EXPECT_EQ(outcome.connection, nullptr);
    EXPECT_EQ(outcome.setupCalls, 1);
    EXPECT_EQ(outcome.shutdownCalls, 0);
}

TEST_F(ClientConnect, VersionNegotiatedWithOpensslServer) {
    iotest::Pki pki;
    ASSERT_TRUE(pki.ok) << "the openssl command line could not make the test certificates";
    tazu_tls_ctx_options ctxOptions;
    tazu_tls_ctx_options_init_default_client(&ctxOptions, tazu_default_allocator());
    // The client is made to trust the root certificate created for this test, so the server's
    // certificate can be verified without touching the machine's own trust store.
    ASSERT_EQ(
        tazu_tls_ctx_options_override_default_trust_store_from_path(&ctxOptions, nullptr, pki.path("root.pem").c_str()),
        0);
    // Stored in the fixture so that TearDown releases it after the event loops have ended, even
    // when an assertion leaves the test early.
    tls = tazu_tls_client_ctx_new(tazu_default_allocator(), &ctxOptions);
    tazu_tls_ctx_options_clean_up(&ctxOptions);
    ASSERT_NE(tls, nullptr);

    tazu_hash_table custom{};
    ASSERT_EQ(tazu_http_alpn_map_init(tazu_default_allocator(), &custom), 0);
    tazu_hash_table_put(
        &custom, tazu_string_new_from_c_str(tazu_default_allocator(), "x-fast"), (void *)(size_t)3, nullptr);

    // Each row fixes what both sides offer. In the last one both agree on h2 and the handshake
    // works, but the map holds only x-fast, so the failure comes from choosing the version.
    struct Case {
        const char *name;
        const char *serverAlpn; // nullptr: the server offers none
        const char *clientAlpn;
        tazu_hash_table *map;
        int wantError;
        tazu_http_version wantVersion;
    } cases[] = {
        {"h2", "h2", "h2;http/1.1", nullptr, 0, TAZU_HTTP_VERSION_2},
        {"http/1.1", "http/1.1", "h2;http/1.1", nullptr, 0, TAZU_HTTP_VERSION_1_1},
        {"no protocol negotiated", nullptr, "h2;http/1.1", nullptr, 0, TAZU_HTTP_VERSION_1_1},
        {"unknown protocol without a map", "x-fast", "x-fast", nullptr, 0, TAZU_HTTP_VERSION_1_1},
        {"the caller's map", "x-fast", "x-fast", &custom, 0, TAZU_HTTP_VERSION_2},
        {"a protocol the map lacks",
         "h2",
         "h2",
         &custom,
         TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL,
         TAZU_HTTP_VERSION_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Port 0 lets the system pick a free port, which acceptPort() then finds out. The server
        // takes one connection and ends, so each row starts its own.
        std::vector<std::string> args = {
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
        // Without this argument the server ignores the client's list and nothing is negotiated.
        if (c.serverAlpn != nullptr)
            args.insert(args.end(), {"-alpn", c.serverAlpn});
        iotest::Peer server(args);
        uint32_t port = server.acceptPort();
        ASSERT_NE(port, 0u) << server.text();

        tazu_tls_connection_options connection;
        tazu_tls_connection_options_init_from_ctx(&connection, tls);
        tazu_byte_cursor serverName = cursor("localhost");
        tazu_tls_connection_options_set_server_name(&connection, tazu_default_allocator(), &serverName);
        tazu_tls_connection_options_set_alpn_list(&connection, tazu_default_allocator(), c.clientAlpn);
        Outcome outcome;
        auto options = optionsFor(port, outcome);
        options.tls_options = &connection;
        options.alpn_string_map = c.map;
        ASSERT_EQ(tazu_http_client_connect(&options), 0);
        // Cleaned up while the handshake may still be running: connect must have taken its own
        // copy of the TLS options by the time it returns.
        tazu_tls_connection_options_clean_up(&connection);
        ASSERT_TRUE(outcome.setup.wait(std::chrono::milliseconds(15000))) << server.text();
        EXPECT_EQ(outcome.setupError, c.wantError) << httptest::errorName(outcome.setupError) << "\n" << server.text();
        // The null check keeps a row that fails unexpectedly from releasing a connection that does
        // not exist.
        if (c.wantError == 0 && outcome.connection != nullptr) {
            EXPECT_EQ(tazu_http_connection_get_version(outcome.connection), c.wantVersion);
            releaseAndWait(outcome);
        } else {
            EXPECT_EQ(outcome.connection, nullptr);
            // A connection that failed during set-up is reported there alone, even though the TCP
            // and TLS layers had come up.
            EXPECT_EQ(outcome.shutdownCalls, 0);
        }
    }
    tazu_hash_table_clean_up(&custom);
}

} // namespace httptest::connection

namespace httptest::connection {

TEST(Http1ReadBuffer, CapacityFollowsTheWindowWithinItsBounds) {
    tazu_http_library_init(tazu_default_allocator());
    // With manual windows and no option, the capacity is the window, raised to at least four
    // fragments and cut at 1 MiB: 64 KiB stays as it is, 4 MiB becomes 1 MiB. An option of 12345
    // replaces that result. Without manual windows both numbers are ignored.
    struct Case {
        const char *name;
        bool manual;
        size_t window;
        size_t option;
        size_t wantCapacity;
    } cases[] = {
        {"window above four fragments", true, 64 * 1024, 0, 64 * 1024},
        {"window capped at 1 MiB", true, 4 * 1024 * 1024, 0, 1024 * 1024},
        {"small window: four fragments", true, 1024, 0, 4 * g_tazu_channel_max_fragment_size},
        {"the option wins", true, 64 * 1024, 12345, 12345},
        {"unmanaged windows: unbounded", false, 1024, 12345, SIZE_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_http1_connection_options h1{};
        h1.read_buffer_capacity = c.option;
        tazu_http_connection *connection =
            tazu_http_connection_new_http1_1_client(tazu_default_allocator(), c.manual, c.window, &h1);
        ASSERT_NE(connection, nullptr);
        auto *made = reinterpret_cast<tazu_h1_connection *>(connection);
        EXPECT_EQ(made->thread_data.read_buffer.capacity, c.wantCapacity);
        // The connection window opens at the full capacity, so the peer can send as much as the
        // buffer may hold.
        EXPECT_EQ(made->thread_data.connection_window, c.wantCapacity);
        // The stream window is not bounded like the buffer: in the 4 MiB row it stays at 4 MiB
        // although the capacity is 1 MiB.
        EXPECT_EQ(made->initial_stream_window_size, c.manual ? c.window : SIZE_MAX);
        // The connection was not put into a channel, so there is nothing else to destroy its
        // handler, and the test does it through the vtable.
        connection->channel_handler.vtable->destroy(&connection->channel_handler);
    }
    tazu_http_library_clean_up();
}

} // namespace httptest::connection
