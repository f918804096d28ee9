// Connections through real proxies on loopback: tinyproxy (with BasicAuth) and the scriptable proxy of tools/ for
// what tinyproxy will not play, in front of the HTTP/1.1 peer of tests/support, plain and over TLS.
#include "support/h1_harness.h"

#include "private/proxy_impl.h"

#include <tazu/http/connection_manager.h>
#include <tazu/http/proxy.h>

#include <cstdlib>
#include <regex>

namespace httptest::proxy {

using httptest::Connected;
using httptest::cursor;
using httptest::errorName;

// These two values go into tinyproxy's BasicAuth line and the scripted proxy's --auth argument as
// well as the client's options, so all sides agree. The percent-encoded password in the
// environment test must be changed along with them.
constexpr const char *kUser = "alice";
constexpr const char *kPassword = "s3cret-pw";

// A port that was free a moment ago (tinyproxy needs it in its configuration).
uint32_t freePort() {
    // The return value is copied out before the probe is destroyed. Besides configuring tinyproxy,
    // the port serves the environment test as an address where nobody should be listening.
    httptest::Listener probe;
    return probe.port;
}

// Opens a connection and closes it at once without sending anything, which is enough to tell that
// somebody listens on the port.
bool accepts(uint32_t port) {
    int fd = httptest::connectLoopback(port);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// tinyproxy with BasicAuth, once per test process.
struct Tinyproxy {
    // Declared before the process, so it is destroyed after it: the directory with the
    // configuration outlives the Peer that was started from it.
    httptest::TempDir dir;
    // Zero means that tinyproxy did not come up. Tests assert that it is not zero before they use
    // the proxy.
    uint32_t port = 0;
    std::unique_ptr<iotest::Peer> process;
    Tinyproxy() {
        port = freePort();
        std::string conf = "Port " + std::to_string(port) +
                           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 32\nAllow 127.0.0.1\nBasicAuth " + kUser + " " +
                           kPassword + "\nLogLevel Connect\n";
        // The -d flag keeps tinyproxy in the foreground, so the process that Peer started is the
        // proxy itself and not a parent that exits after forking.
        process = std::make_unique<iotest::Peer>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", dir.write("tinyproxy.conf", conf)});
        // Starting the process does not mean that it listens yet, so the port is polled for up to
        // ten seconds. A constructor cannot use the ASSERT macros, so failure is recorded as port
        // 0 for each test to check.
        if (!iotest::Signal::waitFor([&] { return accepts(port); }, std::chrono::milliseconds(10000)))
            port = 0;
    }
};

// A function-local static is built on the first call, so a run whose tests need no tinyproxy never
// starts one, and the tests that do need it share one instance and its accumulated output.
Tinyproxy &tinyproxy() {
    static Tinyproxy proxy;
    return proxy;
}

// Test certificates and the origins, once per test process.
iotest::Pki &pki() {
    static iotest::Pki instance;
    return instance;
}
httptest::PortPeer &plainOrigin() {
    static auto peer = httptest::startHttp1Peer();
    return *peer;
}
httptest::PortPeer &tlsOrigin() {
    // The call to pki() finishes building the certificates before this peer exists. Statics are
    // destroyed in reverse order, so the certificate files also outlast the origin that was given
    // their paths.
    static auto peer = httptest::startHttp1Peer(pki().path("server.pem"), pki().path("server.key"));
    return *peer;
}

// The proxy of tools/, started per test with its script.
std::unique_ptr<httptest::PortPeer> pythonProxy(std::vector<std::string> args = {}) {
    // The -u flag turns off Python's output buffering. Without it the PORT line, and later the
    // REQUEST and HEADER lines that tests look for, could sit in the child's buffer while a test
    // waits for them.
    std::vector<std::string> argv = {httptest::kPython, "-u", TAZU_HTTP_PROXY_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    // The port is taken from the captured digits of the proxy's own PORT line, so no port has to
    // be chosen beforehand. Tests check it for zero before they connect.
    return std::make_unique<httptest::PortPeer>(argv, "PORT ([0-9]+)");
}

int countLines(const std::string &text, const std::string &prefix) {
    int n = 0;
    // Each search resumes one character after the last match and the loop ends at npos. For
    // example, "REQUEST CONNECT a" followed by "REQUEST GET b" counts 2 for "REQUEST " but 1 for
    // "REQUEST CONNECT". Text without a match gives 0.
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        ++n;
    return n;
}

// The lines of |peer| that start with |prefix|, once there are |atLeast| (bounded). The proxy prints a request's
// lines before it answers, but they reach us through a reader thread that may lag behind the answer.
int countLinesOnceThere(iotest::Peer &peer, const std::string &prefix, int atLeast) {
    (void)iotest::Signal::waitFor([&] { return countLines(peer.text(), prefix) >= atLeast; }, std::chrono::seconds(10));
    // Counts afresh after the wait, whose result is ignored: on a time-out this returns the
    // smaller number, and when more matches arrived than asked for it returns the larger one.
    // Either way the caller's comparison fails with the real count. With atLeast 0 the condition
    // holds at once.
    return countLines(peer.text(), prefix);
}

// Sets environment variables for its lifetime.
struct Environment {
    // The destructor unsets these names and does not bring back earlier values. That suits these
    // tests because the fixture's SetUp has already cleared the variables they set.
    std::vector<std::string> names;
    // An existing value is overwritten. An empty value still defines the variable, which the case
    // with an empty https_proxy depends on.
    void set(const std::string &name, const std::string &value) {
        ::setenv(name.c_str(), value.c_str(), 1);
        names.push_back(name);
    }
    ~Environment() {
        for (const auto &name : names)
            ::unsetenv(name.c_str());
    }
};

// Fixture for client connections through a proxy. A test calls attempt() with a lambda that fills
// in the proxy settings, then get() on the resulting connection. The fixture owns each attempt
// until TearDown has closed its connection and joined the loops, so callbacks that arrive late
// still find their target.
class Proxy : public httptest::ClientLoops {
protected:
    void SetUp() override {
        // Proxy variables inherited from the machine running the tests would otherwise steer the
        // cases that read the environment, above all the one that expects a direct connection when
        // nothing is set.
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "TAZU_PROXY_NO_VERIFY_PEER"})
            ::unsetenv(name);
        ClientLoops::SetUp();
        ASSERT_TRUE(pki().ok);
        tazu_tls_ctx_options ctxOptions;
        tazu_tls_ctx_options_init_default_client(&ctxOptions, tazu_default_allocator());
        // Client contexts made from these options trust the test root, which lets the origin's
        // test certificate pass verification without switching verification off.
        ASSERT_EQ(
            tazu_tls_ctx_options_override_default_trust_store_from_path(
                &ctxOptions, nullptr, pki().path("root.pem").c_str()),
            0);
        tls = tazu_tls_client_ctx_new(tazu_default_allocator(), &ctxOptions);
        // Cleaned up before the assertion on the context, because a failing ASSERT returns from
        // SetUp immediately and would skip it.
        tazu_tls_ctx_options_clean_up(&ctxOptions);
        ASSERT_NE(tls, nullptr);
        tazu_tls_connection_options_init_from_ctx(&originTls, tls);
        tazu_byte_cursor serverName = cursor("localhost");
        tazu_tls_connection_options_set_server_name(&originTls, tazu_default_allocator(), &serverName);
        tazu_tls_connection_options_init_from_ctx(&proxyTls, tls);
        tazu_tls_connection_options_set_server_name(&proxyTls, tazu_default_allocator(), &serverName);
    }
    // The order matters. Connections are released and their shutdown awaited while the loops still
    // run, then the TLS options are cleaned up, then the base class joins the loops. Only after
    // that can the number of set-up reports no longer change.
    void TearDown() override {
        for (auto &attempt : attempts) {
            // A failed attempt has no connection, so there is nothing to release and no shutdown
            // to wait for.
            if (attempt->connection != nullptr) {
                tazu_http_connection_release(attempt->connection);
                EXPECT_TRUE(attempt->shutdown.wait(std::chrono::milliseconds(10000)));
            }
        }
        tazu_tls_connection_options_clean_up(&originTls);
        tazu_tls_connection_options_clean_up(&proxyTls);
        ClientLoops::TearDown();
        // The loops are joined: every callback that was ever going to come has come.
        for (size_t i = 0; i < attempts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(attempts[i]->setups, 1) << "exactly one set-up report per attempt";
        }
    }

    // Starts an attempt to 127.0.0.1:|port| and waits for its set-up report.
    Connected &attempt(
        uint32_t port,
        const std::function<void(tazu_http_client_connection_options &)> &adjust = {},
        std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        // Each outcome is allocated on its own, so the reference returned here stays valid when
        // later attempts make the vector grow, as happens in the tests that loop over cases.
        attempts.push_back(std::make_unique<Connected>());
        Connected &outcome = *attempts.back();
        // The defaults come first and the caller's changes second, so a test can override any of
        // them. An empty function leaves the defaults as they are.
        auto options = optionsFor(port, outcome);
        if (adjust)
            adjust(options);
        EXPECT_EQ(tazu_http_client_connect(&options), 0) << errorName(tazu_last_error());
        // Blocking here also covers lifetimes: the proxy, TLS and environment settings that the
        // options point to are locals of the calling test, and they stay alive while set-up is
        // under way. A time-out is recorded as a failure, but the outcome is still returned.
        EXPECT_TRUE(outcome.setup.wait(limit)) << "no set-up report in time";
        return outcome;
    }

    // GET |path| on a connection: the status and body.
    std::pair<int, std::string> get(tazu_http_connection *connection, const std::string &path) {
        // Sends the request and blocks for up to ten seconds. The checks are EXPECT and not ASSERT
        // because ASSERT cannot be used in a function that returns a value. The callers compare
        // the status themselves.
        auto exchange = httptest::request(connection, {"GET", path});
        EXPECT_TRUE(exchange->complete.wait(std::chrono::milliseconds(10000)));
        EXPECT_EQ(exchange->error, 0) << errorName(exchange->error);
        // The exchange is filled from a loop thread. The pair is built as a copy of status and
        // body before the lock is released on return.
        std::lock_guard<std::mutex> lock(exchange->mutex);
        return {exchange->status, exchange->body};
    }

    // Both start from the same context and server name. This one describes the session with the
    // origin, which runs inside the tunnel, and proxyTls the outer session with an HTTPS proxy.
    // SetUp fills them and TearDown cleans them up.
    tazu_tls_connection_options originTls{};
    tazu_tls_connection_options proxyTls{};
    std::vector<std::unique_ptr<Connected>> attempts;
    // Loop threads log until TearDown has joined them.
    std::unique_ptr<httptest::CapturingLogger> logger;
};

tazu_http_proxy_options proxyAt(uint32_t port, tazu_http_proxy_connection_type type = TAZU_HPCT_HTTP_LEGACY) {
    // Zero-initialised, so credentials, proxy TLS and strategy stay unset until a test fills them
    // in. The default legacy type lets the origin decide: with TLS the proxy sees a CONNECT,
    // without it a forwarded request. The host is a string literal, so the returned struct points
    // at nothing local.
    tazu_http_proxy_options proxy{};
    proxy.connection_type = type;
    proxy.host = cursor("127.0.0.1");
    proxy.port = port;
    return proxy;
}

TEST_F(Proxy, TunnelsHttp11OverTlsToTheOrigin) {
    ASSERT_NE(tinyproxy().port, 0u) << tinyproxy().process->text();
    ASSERT_NE(tlsOrigin().port, 0u);
    auto scripted = pythonProxy();
    ASSERT_NE(scripted->port, 0u) << scripted->process.text();
    struct Case {
        const char *name;
        uint32_t proxyPort;
        bool credentials;
    } cases[] = {{"tinyproxy with BasicAuth", tinyproxy().port, true}, {"scripted proxy", scripted->port, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_http_proxy_options proxy = proxyAt(c.proxyPort);
        if (c.credentials) {
            proxy.auth_type = TAZU_HPAT_BASIC;
            proxy.auth_username = cursor(kUser);
            proxy.auth_password = cursor(kPassword);
        }
        Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
            o.tls_options = &originTls;
            o.proxy_options = &proxy;
        });
        ASSERT_EQ(outcome.setupError, 0) << errorName(outcome.setupError);
        ASSERT_NE(outcome.connection, nullptr);
        EXPECT_EQ(tazu_http_connection_get_version(outcome.connection), TAZU_HTTP_VERSION_1_1);
        // Two requests on the same connection show that the tunnel stays usable after the first
        // exchange. The index in the path ties each echoed body to its own request.
        for (int i = 0; i < 2; ++i) {
            auto [status, body] = get(outcome.connection, "/echo/" + std::to_string(i));
            EXPECT_EQ(status, 200);
            EXPECT_NE(body.find("path /echo/" + std::to_string(i)), std::string::npos) << body;
        }
    }
    // The CONNECT names the origin as host:port, twice, and asks the proxy to keep the connection.
    std::string port = std::to_string(tlsOrigin().port);
    std::string seen = scripted->process.text();
    EXPECT_NE(seen.find("REQUEST CONNECT 127.0.0.1:" + port + " HTTP/1.1"), std::string::npos) << seen;
    EXPECT_NE(seen.find("HEADER Host: 127.0.0.1:" + port), std::string::npos) << seen;
    EXPECT_NE(seen.find("HEADER Proxy-Connection: Keep-Alive"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Proxy-Authorization"), std::string::npos) << "no credentials were given";
}

// With read back-pressure on, every window between the socket and the stream opens through the tunnel.
TEST_F(Proxy, ManualWindowsOpenThroughTheTunnel) {
    ASSERT_NE(tlsOrigin().port, 0u);
    auto scripted = pythonProxy();
    ASSERT_NE(scripted->port, 0u);
    tazu_http_proxy_options proxy = proxyAt(scripted->port);
    Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
        o.tls_options = &originTls;
        o.proxy_options = &proxy;
        o.manual_window_management = true;
        // One MiB is 1048576 bytes and the echoed body about 204800, so the stream's own window
        // never runs out and the test need not open it by hand. A stall would therefore come from
        // a window further down, towards the socket.
        o.initial_window_size = 1024 * 1024;
    });
    ASSERT_EQ(outcome.setupError, 0) << errorName(outcome.setupError);
    std::string body = httptest::randomBytes(200 * 1024, 7);
    auto exchange = httptest::request(outcome.connection, {"POST", "/echo", {{"Host", "127.0.0.1"}}, body});
    ASSERT_TRUE(exchange->complete.wait(std::chrono::milliseconds(10000)));
    EXPECT_EQ(exchange->error, 0) << errorName(exchange->error);
    std::lock_guard<std::mutex> lock(exchange->mutex);
    EXPECT_EQ(exchange->status, 200);
    // The origin repeats the request body after the word "body". Searching for the entire string
    // proves that no byte was lost, changed or reordered on the way there and back.
    EXPECT_NE(exchange->body.find("body " + body + "\n"), std::string::npos) << "the whole body came back";
}

// TLS to the origin inside the tunnel checks the origin's name like any other.
TEST_F(Proxy, OriginCertificateIsCheckedInsideTheTunnel) {
    ASSERT_NE(tlsOrigin().port, 0u);
    auto scripted = pythonProxy();
    ASSERT_NE(scripted->port, 0u);
    tazu_tls_connection_options wrongName{};
    tazu_tls_connection_options_init_from_ctx(&wrongName, tls);
    tazu_byte_cursor name = cursor("not-the-origin.example");
    tazu_tls_connection_options_set_server_name(&wrongName, tazu_default_allocator(), &name);
    tazu_http_proxy_options proxy = proxyAt(scripted->port);
    Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
        o.tls_options = &wrongName;
        o.proxy_options = &proxy;
    });
    // attempt() has waited for the set-up report by now, so these options can go before the
    // checks. The fixture's TearDown does not know about them.
    tazu_tls_connection_options_clean_up(&wrongName);
    EXPECT_EQ(outcome.connection, nullptr);
    EXPECT_NE(outcome.setupError, 0);
    // Seeing the CONNECT at the proxy places the failure after the proxy was reached. Without this
    // check, a proxy that could not be contacted at all would pass the two expectations above.
    EXPECT_EQ(countLinesOnceThere(scripted->process, "REQUEST CONNECT", 1), 1) << "the tunnel itself was made";
}

TEST_F(Proxy, TunnelsTlsInsideTlsToAnHttpsProxy) {
    ASSERT_NE(tlsOrigin().port, 0u);
    // The proxy presents the same certificate as the origin, so proxyTls and originTls can both
    // expect the name localhost.
    auto scripted = pythonProxy({"--tls", pki().path("server.pem"), pki().path("server.key")});
    ASSERT_NE(scripted->port, 0u) << scripted->process.text();
    tazu_http_proxy_options proxy = proxyAt(scripted->port, TAZU_HPCT_HTTP_TUNNEL);
    proxy.tls_options = &proxyTls;
    Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
        o.tls_options = &originTls;
        o.proxy_options = &proxy;
    });
    ASSERT_EQ(outcome.setupError, 0) << errorName(outcome.setupError) << scripted->process.text();
    auto [status, body] = get(outcome.connection, "/echo");
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("path /echo"), std::string::npos) << body;
}

TEST_F(Proxy, ForwardsToAPlainOriginWithTheAbsoluteUri) {
    ASSERT_NE(plainOrigin().port, 0u);
    ASSERT_NE(tinyproxy().port, 0u);
    auto scripted = pythonProxy({"--auth", std::string(kUser) + ":" + kPassword});
    ASSERT_NE(scripted->port, 0u) << scripted->process.text();
    std::string origin = "127.0.0.1:" + std::to_string(plainOrigin().port);
    // The two proxies prove different things: tinyproxy is a real implementation that accepts the
    // request and its credentials, while the scripted one prints what it received, which the
    // checks after the loop read.
    for (uint32_t proxyPort : {scripted->port, tinyproxy().port}) {
        SCOPED_TRACE(proxyPort);
        tazu_http_proxy_options proxy = proxyAt(proxyPort);
        proxy.auth_type = TAZU_HPAT_BASIC;
        proxy.auth_username = cursor(kUser);
        proxy.auth_password = cursor(kPassword);
        Connected &outcome =
            attempt(plainOrigin().port, [&](tazu_http_client_connection_options &o) { o.proxy_options = &proxy; });
        ASSERT_EQ(outcome.setupError, 0) << errorName(outcome.setupError);
        auto [status, body] = get(outcome.connection, "/echo?x=1");
        EXPECT_EQ(status, 200);
        EXPECT_NE(body.find("path /echo?x=1"), std::string::npos) << "the origin got the origin form back: " << body;
    }
    EXPECT_TRUE(scripted->process.waitForText("REQUEST GET http://" + origin + "/echo?x=1 HTTP/1.1"))
        << scripted->process.text();
    EXPECT_TRUE(scripted->process.waitForText("HEADER Proxy-Authorization: Basic ")) << scripted->process.text();
    // The origin has no TLS options here, so the legacy type must forward the request and not open
    // a tunnel.
    EXPECT_EQ(countLines(scripted->process.text(), "REQUEST CONNECT"), 0);
}

TEST_F(Proxy, RefusedCredentialsFailTheConnectOnce) {
    ASSERT_NE(tinyproxy().port, 0u);
    ASSERT_NE(tlsOrigin().port, 0u);
    auto rejecting = pythonProxy({"--script", "reject-close"});
    ASSERT_NE(rejecting->port, 0u);
    struct Case {
        const char *name;
        uint32_t proxyPort;
        const char *password; // nullptr: no credentials
    } cases[] = {
        {"tinyproxy, wrong password", tinyproxy().port, "wrong"},
        {"tinyproxy, no credentials", tinyproxy().port, nullptr},
        {"407 and close", rejecting->port, nullptr},
    };
    // Each refusal must appear as a set-up error without a connection, not as a 407 response
    // handed to the user. That it is reported exactly once per attempt is checked in TearDown.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_http_proxy_options proxy = proxyAt(c.proxyPort);
        if (c.password != nullptr) {
            proxy.auth_type = TAZU_HPAT_BASIC;
            proxy.auth_username = cursor(kUser);
            proxy.auth_password = cursor(c.password);
        }
        Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
            o.tls_options = &originTls;
            o.proxy_options = &proxy;
        });
        EXPECT_EQ(outcome.connection, nullptr);
        EXPECT_EQ(outcome.setupError, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED) << errorName(outcome.setupError);
    }
}

// A sequence whose first member is refused goes on with the next one on a new connection; the user hears once.
TEST_F(Proxy, RefusedFirstStepOfASequenceRetriesOnANewConnection) {
    ASSERT_NE(tinyproxy().port, 0u);
    ASSERT_NE(tlsOrigin().port, 0u);
    // The first member sends its CONNECT without credentials, which this tinyproxy refuses, as the
    // test above shows. The second then supplies the user and password, so success means that the
    // sequence moved on.
    tazu_http_proxy_strategy_basic_auth_options basic{TAZU_HPCT_HTTP_TUNNEL, cursor(kUser), cursor(kPassword)};
    tazu_http_proxy_strategy *members[] = {
        tazu_http_proxy_strategy_new_tunneling_one_time_identity(tazu_default_allocator()),
        tazu_http_proxy_strategy_new_basic_auth(tazu_default_allocator(), &basic),
    };
    // The number is the length of the members array and has to change with it.
    tazu_http_proxy_strategy_tunneling_sequence_options sequenceOptions{members, 2};
    tazu_http_proxy_strategy *sequence =
        tazu_http_proxy_strategy_new_tunneling_sequence(tazu_default_allocator(), &sequenceOptions);
    // The test gives up its references as soon as the sequence exists and before the assertion, so
    // the sequence has to hold its own on the members it will use later.
    for (auto *member : members)
        tazu_http_proxy_strategy_release(member);
    ASSERT_NE(sequence, nullptr);
    tazu_http_proxy_options proxy = proxyAt(tinyproxy().port, TAZU_HPCT_HTTP_TUNNEL);
    proxy.proxy_strategy = sequence;
    Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
        o.tls_options = &originTls;
        o.proxy_options = &proxy;
    });
    tazu_http_proxy_strategy_release(sequence);
    ASSERT_EQ(outcome.setupError, 0) << errorName(outcome.setupError);
    EXPECT_EQ(get(outcome.connection, "/echo").first, 200);
}

TEST_F(Proxy, TunnelBytesAfterA200AndSlowAnswers) {
    ASSERT_NE(tlsOrigin().port, 0u);
    struct Case {
        const char *name;
        std::vector<std::string> script;
        uint64_t firstByteTimeoutMs;
        bool wantTunnel;
        int wantError; // 0 with !wantTunnel: any error
    } cases[] = {
        // A 2xx to CONNECT has no body: its "body" is the tunnel's first bytes, which TLS cannot take.
        {"200 with a body", {"--script", "body200"}, 0, false, 0},
        {"answer dribbled a byte at a time", {"--dribble", "--delay-ms", "100"}, 5000, true, 0},
        {"answer later than the first-byte time-out",
         {"--delay-ms", "5000"},
         200,
         false,
         TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = pythonProxy(c.script);
        ASSERT_NE(scripted->port, 0u);
        tazu_http_proxy_options proxy = proxyAt(scripted->port);
        // Started after the proxy is up, so the limit at the end of the loop covers only the
        // attempt and its request, not the start of Python.
        auto started = std::chrono::steady_clock::now();
        Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
            o.tls_options = &originTls;
            o.proxy_options = &proxy;
            o.response_first_byte_timeout_ms = c.firstByteTimeoutMs;
        });
        if (c.wantTunnel) {
            ASSERT_EQ(outcome.setupError, 0) << errorName(outcome.setupError);
            EXPECT_EQ(get(outcome.connection, "/echo").first, 200);
        } else {
            EXPECT_EQ(outcome.connection, nullptr);
            EXPECT_NE(outcome.setupError, 0);
            if (c.wantError != 0) {
                EXPECT_EQ(outcome.setupError, c.wantError) << errorName(outcome.setupError);
            }
        }
        // This gives the time-out case its meaning. The proxy answers after 5000 ms and the limit
        // is 200 ms, so a failure within 4000 ms cannot have waited for the late answer.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4000));
    }
}

TEST_F(Proxy, EnvironmentVariablesChooseTheProxyInTheirOrder) {
    ASSERT_NE(plainOrigin().port, 0u);
    ASSERT_NE(tlsOrigin().port, 0u);
    auto scripted = pythonProxy();
    ASSERT_NE(scripted->port, 0u);
    std::string live = "http://127.0.0.1:" + std::to_string(scripted->port);
    // Variables that must not be chosen point to this port. Picking one of them makes the
    // connection fail, where a second working proxy would hide the mistake.
    std::string dead = "http://127.0.0.1:" + std::to_string(freePort());
    struct Case {
        const char *name;
        bool originTls;
        std::vector<std::pair<std::string, std::string>> variables;
        bool wantProxied;
    } cases[] = {
        {"https_proxy before HTTPS_PROXY",
         true,
         {{"https_proxy", live}, {"HTTPS_PROXY", dead}, {"http_proxy", dead}},
         true},
        {"HTTPS_PROXY alone", true, {{"HTTPS_PROXY", live}, {"http_proxy", dead}, {"HTTP_PROXY", dead}}, true},
        {"an empty https_proxy is skipped", true, {{"https_proxy", ""}, {"HTTPS_PROXY", live}}, true},
        {"TLS origin ignores HTTP_PROXY", true, {{"HTTP_PROXY", dead}}, false},
        {"http_proxy before HTTP_PROXY",
         false,
         {{"http_proxy", live}, {"HTTP_PROXY", dead}, {"https_proxy", dead}},
         true},
        {"HTTP_PROXY alone", false, {{"HTTP_PROXY", live}, {"HTTPS_PROXY", dead}}, true},
        {"nothing set connects directly", false, {}, false},
    };
    tazu_http_proxy_ev_settings environment{TAZU_HPEV_ENABLE, TAZU_HPCT_HTTP_LEGACY, nullptr};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case and destroyed at the end of the iteration, so no variable leaks
        // into the next case.
        Environment env;
        for (const auto &[name, value] : c.variables)
            env.set(name, value);
        // One proxy serves all the cases and its output only grows, so each case measures the
        // difference. If two requests were seen before, a proxied case waits for the third and
        // reports 3 - 2 = 1.
        int before = countLines(scripted->process.text(), "REQUEST ");
        uint32_t port = c.originTls ? tlsOrigin().port : plainOrigin().port;
        Connected &outcome = attempt(port, [&](tazu_http_client_connection_options &o) {
            o.tls_options = c.originTls ? &originTls : nullptr;
            o.proxy_ev_settings = &environment;
        });
        ASSERT_EQ(outcome.setupError, 0) << errorName(outcome.setupError);
        EXPECT_EQ(get(outcome.connection, "/echo").first, 200);
        // A request that should not have crossed the proxy would show up in a later case's count or the totals.
        int proxied = countLinesOnceThere(scripted->process, "REQUEST ", before + (c.wantProxied ? 1 : 0)) - before;
        EXPECT_EQ(proxied, c.wantProxied ? 1 : 0);
    }
    // Three of the TLS cases are proxied: https_proxy first, HTTPS_PROXY alone and the empty
    // https_proxy. Two plain cases are: http_proxy first and HTTP_PROXY alone. The totals 3 and 2
    // must follow any change to the table.
    EXPECT_EQ(countLinesOnceThere(scripted->process, "REQUEST CONNECT", 3), 3) << "TLS origins are tunnelled";
    EXPECT_EQ(countLinesOnceThere(scripted->process, "REQUEST GET http://", 2), 2) << "plain origins are forwarded";
}

TEST_F(Proxy, EnvironmentUserInformationMakesBasicAuthAndIsNeverLogged) {
    ASSERT_NE(tinyproxy().port, 0u);
    ASSERT_NE(tlsOrigin().port, 0u);
    // Installed before the first attempt and at trace level, so that even the most detailed
    // messages are searched for credentials. It is a fixture member because the loops still log
    // after the test body ends.
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_TRACE);
    std::string where = "127.0.0.1:" + std::to_string(tinyproxy().port);
    struct Case {
        const char *name;
        std::string uri;
        int wantError;
    } cases[] = {
        {"user and password", "http://" + std::string(kUser) + ":" + kPassword + "@" + where, 0},
        {"percent-encoded password", "http://" + std::string(kUser) + ":s3cret%2Dpw@" + where, 0},
        {"user without password", "http://" + std::string(kUser) + "@" + where, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED},
    };
    tazu_http_proxy_ev_settings environment{TAZU_HPEV_ENABLE, TAZU_HPCT_HTTP_LEGACY, nullptr};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        env.set("https_proxy", c.uri);
        Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
            o.tls_options = &originTls;
            o.proxy_ev_settings = &environment;
        });
        EXPECT_EQ(outcome.setupError, c.wantError) << errorName(outcome.setupError);
        if (c.wantError == 0) {
            EXPECT_EQ(get(outcome.connection, "/echo").first, 200);
        }
    }
    std::string all = logger->joined();
    // The log must name the variable and the proxy's address, but with the user information cut
    // out of the URI. This also proves that the logger captured something, without which the
    // search for secrets would pass on empty text.
    EXPECT_NE(all.find("https_proxy environment found, http://" + where), std::string::npos) << all;
    // The password is searched for both as configured and as written in the URI, because either
    // form would give it away. The user name is searched for together with the separators that
    // follow it in a URI.
    for (const char *secret : {kPassword, "s3cret%2Dpw", "alice@", "alice:", "YWppW4M5giRhxiL7XNO1"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

TEST_F(Proxy, SelfSignedHttpsProxyIsRefusedEvenWithNoVerifyPeerSet) {
    ASSERT_NE(tlsOrigin().port, 0u);
    // The test root itself: a self-signed certificate for CN=root that no system store trusts.
    auto scripted = pythonProxy({"--tls", pki().path("root.pem"), pki().path("root.key")});
    ASSERT_NE(scripted->port, 0u) << scripted->process.text();
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_WARN);
    Environment env;
    env.set("https_proxy", "https://127.0.0.1:" + std::to_string(scripted->port));
    // The variable may cause a warning but must not relax the check: the attempt still has to
    // fail, with exactly one warning that names it.
    env.set("TAZU_PROXY_NO_VERIFY_PEER", "1");
    tazu_http_proxy_ev_settings environment{TAZU_HPEV_ENABLE, TAZU_HPCT_HTTP_LEGACY, nullptr};
    Connected &outcome = attempt(tlsOrigin().port, [&](tazu_http_client_connection_options &o) {
        o.tls_options = &originTls;
        o.proxy_ev_settings = &environment;
    });
    EXPECT_EQ(outcome.connection, nullptr);
    EXPECT_NE(outcome.setupError, 0);
    EXPECT_EQ(countLines(scripted->process.text(), "REQUEST "), 0) << "no CONNECT crossed an unverified TLS session";
    int warnings = 0;
    // rfind with position 0 matches only at the start of the line, so this counts lines of level
    // WARN that mention the variable. Each comparison adds 0 or 1.
    for (const auto &line : logger->lines())
        warnings += line.rfind("WARN", 0) == 0 && line.find("TAZU_PROXY_NO_VERIFY_PEER") != std::string::npos;
    EXPECT_EQ(warnings, 1) << logger->joined();
}

// A connection manager keeps its own copy of the proxy settings, credentials included, for every connection it makes.
TEST_F(Proxy, ConnectionManagerReachesItsHostThroughTheProxy) {
    ASSERT_NE(tinyproxy().port, 0u);
    ASSERT_NE(tlsOrigin().port, 0u);
    // Declared ahead of the manager and waited for at the end, because the shutdown callback
    // writes to it from outside the test's thread.
    iotest::Signal managerGone;
    tazu_http_connection_manager *manager = nullptr;
    {
        std::string user = kUser;
        std::string password = kPassword;
        tazu_http_proxy_options proxy = proxyAt(tinyproxy().port);
        proxy.auth_type = TAZU_HPAT_BASIC;
        proxy.auth_username = cursor(user);
        proxy.auth_password = cursor(password);
        tazu_http_connection_manager_options options{};
        options.bootstrap = bootstrap;
        options.socket_options = &socketOptions;
        options.tls_connection_options = &originTls;
        options.host = cursor("127.0.0.1");
        options.port = tlsOrigin().port;
        options.proxy_options = &proxy;
        // Two connections for two leases that are held at the same time, so the second acquisition
        // cannot be served by reusing the first connection and must go through the proxy on its
        // own.
        options.max_connections = 2;
        options.shutdown_complete_user_data = &managerGone;
        options.shutdown_complete_callback = [](void *ud) { static_cast<iotest::Signal *>(ud)->set(); };
        manager = tazu_http_connection_manager_new(tazu_default_allocator(), &options);
        ASSERT_NE(manager, nullptr);
        // Overwrites the caller's strings before any connection is acquired. A manager that still
        // pointed at them would send a row of x characters, and tinyproxy would refuse the
        // CONNECT.
        user.assign(user.size(), 'x');
        password.assign(password.size(), 'x');
    }
    // Written by the acquire callback and read by the test after the signal. The error starts at
    // -1, so a lease that was never reported cannot be taken for a success.
    struct Lease {
        iotest::Signal done;
        std::atomic<tazu_http_connection *> connection{nullptr};
        std::atomic<int> error{-1};
    } leases[2];
    for (auto &lease : leases) {
        tazu_http_connection_manager_acquire_connection(
            manager,
            [](tazu_http_connection *connection, int error, void *ud) {
                auto *self = static_cast<Lease *>(ud);
                self->connection = connection;
                self->error = error;
                self->done.set();
            },
            &lease);
    }
    // Both leases are used before either is given back in the next loop, which keeps two
    // connections open at once. They are not among the fixture's attempts, so the test must return
    // them itself.
    for (auto &lease : leases) {
        ASSERT_TRUE(lease.done.wait(std::chrono::milliseconds(10000)));
        ASSERT_EQ(lease.error, 0) << errorName(lease.error);
        EXPECT_EQ(get(lease.connection, "/echo").first, 200);
    }
    for (auto &lease : leases)
        EXPECT_EQ(tazu_http_connection_manager_release_connection(manager, lease.connection), 0);
    // The wait that follows is needed because the completion callback sets a signal on this
    // function's stack.
    tazu_http_connection_manager_release(manager);
    EXPECT_TRUE(managerGone.wait(std::chrono::milliseconds(10000)));
}

// A raw channel through the tunnel: the caller gets the channel with TLS to the origin on its end.
TEST_F(Proxy, RawChannelThroughATunnelReachesTheOrigin) {
    ASSERT_NE(tlsOrigin().port, 0u);
    auto scripted = pythonProxy();
    ASSERT_NE(scripted->port, 0u);
    struct Outcome {
        iotest::Signal setup;
        iotest::Signal shutdown;
        std::atomic<int> setups{0};
        std::atomic<int> error{-1};
        std::atomic<tazu_channel *> channel{nullptr};
    } outcome;
    tazu_socket_channel_bootstrap_options channel{};
    channel.bootstrap = bootstrap;
    channel.host_name = "127.0.0.1";
    channel.port = tlsOrigin().port;
    channel.socket_options = &socketOptions;
    channel.tls_options = &originTls;
    channel.user_data = &outcome;
    // The lambdas capture nothing, so they convert to plain function pointers and reach the
    // outcome through user_data. The signal is set last, once the error and channel are stored for
    // the waiting test.
    channel.setup_callback = [](tazu_client_bootstrap *, int error, tazu_channel *c, void *ud) {
        auto *self = static_cast<Outcome *>(ud);
        self->setups++;
        self->error = error;
        self->channel = c;
        self->setup.set();
    };
    channel.shutdown_callback = [](tazu_client_bootstrap *, int, tazu_channel *, void *ud) {
        static_cast<Outcome *>(ud)->shutdown.set();
    };
    tazu_http_proxy_options proxy = proxyAt(scripted->port, TAZU_HPCT_HTTP_TUNNEL);
    ASSERT_EQ(tazu_http_proxy_new_socket_channel(&channel, &proxy), 0);
    ASSERT_TRUE(outcome.setup.wait(std::chrono::milliseconds(10000)));
    ASSERT_EQ(outcome.error, 0) << errorName(outcome.error);
    ASSERT_NE(outcome.channel.load(), nullptr);
    // Socket, the proxy's HTTP/1.1 handler, then TLS to the origin at the end.
    tazu_channel_slot *slot = tazu_channel_get_first_slot(outcome.channel);
    // Starts at 1 for the first slot and adds one for each step to the right, so two steps give 3.
    // The loop leaves slot on the rightmost one, whose handler the protocol check below takes to
    // be TLS.
    int slots = 1;
    while (slot->adj_right != nullptr) {
        slot = slot->adj_right;
        ++slots;
    }
    EXPECT_EQ(slots, 3);
    EXPECT_EQ(tazu_tls_handler_protocol(slot->handler).len, 0u) << "no ALPN was asked for";
    // Shutdown is only started here. The wait after it keeps the outcome on the stack until the
    // shutdown callback has run, and the set-up count is read last so that a second report before
    // that point would show.
    tazu_channel_shutdown(outcome.channel, 0);
    EXPECT_TRUE(outcome.shutdown.wait(std::chrono::milliseconds(10000)));
    EXPECT_EQ(outcome.setups, 1);
}

} // namespace httptest::proxy
