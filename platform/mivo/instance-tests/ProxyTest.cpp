// The library through HTTP proxies to the simulator's instance: tinyproxy (with and without Basic credentials) and
// the scriptable proxy of tools/proxy (its refusals), given as the custom proxy or named by the system's settings.
// The proxy's password is in no log line and no error text.
#include "InstanceSession.h"

#include "platform/foundation/SystemProxy.h"
#include "platform/testing/Tinyproxy.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

// Inside the helpers' namespace: the files of a unity batch share one anonymous namespace.
namespace instancetest {
namespace {

const std::string kUser = "proxy-user";
const std::string kPassword = "proxy-s3cret";

std::string instanceTarget() {
    return "localhost:" + std::to_string(sim().port());
}

ProxyConfig custom(std::uint16_t port, std::optional<std::string> user = {}, std::optional<std::string> password = {}) {
    return ProxyConfig{ProxyConfig::kCustom, "127.0.0.1", port, std::move(user), std::move(password)};
}

void expectNoPassword(Session &s) {
    for (const auto &line : s.logLines()) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }
    if (!s.connected()) {
        EXPECT_EQ(s.error()->description().find(kPassword), std::string::npos) << s.error()->description();
    }
}

// tools/proxy/connect_proxy.py with a script, its request lines written down; ended with its process.
class ScriptedProxy {
public:
    explicit ScriptedProxy(const std::string &script) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execl(
                QUORVEL_PYTHON,
                QUORVEL_PYTHON,
                "-u",
                QUORVEL_CONNECT_PROXY,
                "--script",
                script.c_str(),
                static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        const auto line = readLine(std::chrono::seconds(10));
        if (line.rfind("PORT ", 0) == 0) {
            port = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
        }
    }
    ~ScriptedProxy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }
    ScriptedProxy(const ScriptedProxy &) = delete;
    ScriptedProxy &operator=(const ScriptedProxy &) = delete;

    // The next line it printed ("REQUEST <request line>", "HEADER <name>: <value>"), or empty after |wait|.
    std::string readLine(std::chrono::milliseconds wait) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            if (::read(out_, &c, 1) != 1 || c == '\n') {
                return line;
            }
            line += c;
        }
        return line;
    }

    std::uint16_t port = 0;

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(MivoProxy, StreamsThroughTinyproxyWithAndWithoutCredentialsAndAutoSkipsQuic) {
    testsupport::Tinyproxy open;
    testsupport::Tinyproxy guarded({{kUser, kPassword}});
    ASSERT_NE(open.port(), 0);
    ASSERT_NE(guarded.port(), 0);
    struct Case {
        const char *name;
        testsupport::Tinyproxy &proxy;
        ProxyConfig config;
    };
    const Case cases[] = {
        {"no credentials", open, custom(open.port())},
        {"Basic credentials", guarded, custom(guarded.port(), kUser, kPassword)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // AUTO: QUIC cannot pass the proxy, so WEBSOCKET is the first try.
        Session s(0, c.config);
        s.connect();
        ASSERT_TRUE(s.connected()) << s.error()->description();
        EXPECT_EQ(s.client->info().transportType, 0);
        EXPECT_EQ(Session::log().find("hellos")->ifArray()->size(), 1u);
        s.mapOne(200, 100);
        ASSERT_TRUE(until([&] { return s.surface->buffer()->framesCompleted() >= 2; }));
        EXPECT_EQ(c.proxy.connects(instanceTarget()), 1u) << c.proxy.log();
        expectNoPassword(s);
    }
    // QUIC alone fails at once, naming the proxy.
    Session quic(2, custom(open.port()));
    quic.connect();
    ASSERT_FALSE(quic.connected());
    EXPECT_EQ(quic.error()->code(), MivoError::transportUnavailable);
    EXPECT_EQ(quic.error()->description(), "QUIC cannot pass the HTTP proxy 127.0.0.1:" + std::to_string(open.port()));
    EXPECT_TRUE(Session::log().find("hellos")->ifArray()->empty());
}

// Every refusal of the proxy ends the attempt with a connect failure that names the proxy.
TEST(MivoProxy, AProxysRefusalEndsTheAttemptNamingTheProxy) {
    testsupport::Tinyproxy guarded({{kUser, kPassword}});
    ASSERT_NE(guarded.port(), 0);
    {
        SCOPED_TRACE("tinyproxy, a wrong password");
        Session s(1, custom(guarded.port(), kUser, "not-" + kPassword));
        s.connect();
        ASSERT_FALSE(s.connected());
        EXPECT_EQ(s.error()->code(), MivoError::connectFailed);
        EXPECT_NE(s.error()->description().find("PROXY_CONNECT_FAILED"), std::string::npos) << s.error()->description();
        EXPECT_NE(s.error()->description().find("127.0.0.1:" + std::to_string(guarded.port())), std::string::npos);
        EXPECT_EQ(s.error()->description().find("not-" + kPassword), std::string::npos);
        expectNoPassword(s);
    }
    for (const char *script : {"reject-close", "forbidden", "close-tunnel"}) {
        SCOPED_TRACE(script);
        ScriptedProxy proxy(script);
        ASSERT_NE(proxy.port, 0);
        Session s(1, custom(proxy.port, kUser, kPassword));
        s.connect();
        ASSERT_FALSE(s.connected());
        EXPECT_EQ(s.error()->code(), MivoError::connectFailed);
        EXPECT_NE(s.error()->description().find("127.0.0.1:" + std::to_string(proxy.port)), std::string::npos)
            << s.error()->description();
        EXPECT_EQ(proxy.readLine(std::chrono::seconds(5)), "REQUEST CONNECT " + instanceTarget() + " HTTP/1.1");
        EXPECT_TRUE(Session::log().find("hellos")->ifArray()->empty());
        expectNoPassword(s);
    }
}

// Type 1: the proxy the system's settings name (GIO, here libproxy reading the environment), and none for a host
// "no_proxy" names.
TEST(MivoProxy, TheSystemsProxyCarriesTheSessionUnlessNoProxyNamesTheHost) {
    testsupport::Tinyproxy proxy({{kUser, kPassword}});
    ASSERT_NE(proxy.port(), 0);
    const std::string url = "http://" + kUser + ":" + kPassword + "@127.0.0.1:" + std::to_string(proxy.port());
    ::setenv("https_proxy", url.c_str(), 1);
    ::unsetenv("no_proxy");
    const ProxyConfig system{ProxyConfig::kSystem, {}, 0, {}, {}};
    // The simulator's control requests take the environment's proxy too: only the connect is counted.
    {
        Session s(0, system);
        const auto before = proxy.connects(instanceTarget());
        s.connect();
        ASSERT_TRUE(s.connected()) << s.error()->description();
        EXPECT_EQ(s.client->info().transportType, 0); // AUTO through a proxy: straight to WEBSOCKET
        EXPECT_EQ(proxy.connects(instanceTarget()), before + 1) << proxy.log();
        expectNoPassword(s);
    }
    ::setenv("no_proxy", "localhost", 1);
    {
        Session s(0, system);
        const auto before = proxy.connects(instanceTarget());
        s.connect();
        ASSERT_TRUE(s.connected()) << s.error()->description();
        EXPECT_EQ(s.client->info().transportType, 1); // straight to the server: QUIC first
        EXPECT_EQ(proxy.connects(instanceTarget()), before);
    }
    ::unsetenv("https_proxy");
    ::unsetenv("no_proxy");
}

// Without a proxy resolver of GIO's own (its dummy answers for everything without looking), the environment's
// "https_proxy" is read by the C runtime as it connects. GIO picks its resolver once per process: this suite's
// process must choose the dummy before anything asks GIO.
TEST(MivoProxyWithoutGio, TheEnvironmentsProxyCarriesTheSession) {
    ::setenv("GIO_USE_PROXY_RESOLVER", "dummy", 1);
    testsupport::Tinyproxy proxy;
    ASSERT_NE(proxy.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(proxy.port());
    ::setenv("https_proxy", url.c_str(), 1);
    ::unsetenv("no_proxy");
    if (platform::foundation::systemProxyFor("https://localhost:1", std::chrono::seconds(5)).kind !=
        platform::foundation::SystemProxy::Kind::noAnswer) {
        ::unsetenv("https_proxy");
        GTEST_SKIP() << "GIO chose its resolver in this process before this suite ran";
    }
    Session s(1, ProxyConfig{ProxyConfig::kSystem, {}, 0, {}, {}});
    const auto before = proxy.connects(instanceTarget()); // the simulator's control requests take it too
    s.connect();
    ::unsetenv("https_proxy");
    ASSERT_TRUE(s.connected()) << s.error()->description();
    EXPECT_EQ(proxy.connects(instanceTarget()), before + 1) << proxy.log();
}

} // namespace
} // namespace instancetest
