// The system's proxy for a server: GIO's answer (through glib-networking's libproxy module, which reads the
// environment's "https_proxy" and "no_proxy"), else, without a resolver of GIO's own, the environment's variable for
// the C runtime to read. GIO picks its resolver once per process, so each suite names the one it wants before it asks.
#include "platform/remoting/SystemProxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::remoting::systemProxyFor;
using platform::remoting::TransportProxy;
using namespace std::chrono_literals;

struct Environment {
    Environment(const char *httpsProxy, const char *noProxy) {
        set("https_proxy", httpsProxy);
        set("no_proxy", noProxy);
        ::unsetenv("HTTPS_PROXY");
    }
    ~Environment() {
        ::unsetenv("https_proxy");
        ::unsetenv("no_proxy");
    }
    static void set(const char *name, const char *value) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
};

TEST(SystemProxy, IsTheOneGioNamesWithItsCredentialsAndNoneWhereNoProxySaysSo) {
    ::setenv("GIO_USE_PROXY_RESOLVER", "libproxy", 1);
    {
        Environment e("http://proxy-user:pa%40ss@127.0.0.1:3128", nullptr);
        const auto proxy = systemProxyFor("instance.test", 8443, 5s);
        EXPECT_EQ(proxy.kind, TransportProxy::Kind::custom);
        EXPECT_EQ(proxy.name(), "127.0.0.1:3128");
        EXPECT_EQ(proxy.username, "proxy-user");
        EXPECT_EQ(proxy.password, "pa@ss");
    }
    {
        Environment e("http://127.0.0.1:3128", "example.test,instance.test");
        EXPECT_EQ(systemProxyFor("instance.test", 8443, 5s).kind, TransportProxy::Kind::none);
        const auto other = systemProxyFor("other.test", 8443, 5s);
        EXPECT_EQ(other.kind, TransportProxy::Kind::custom);
        EXPECT_FALSE(other.username.has_value());
    }
    {
        Environment e(nullptr, nullptr);
        EXPECT_EQ(systemProxyFor("instance.test", 8443, 5s).kind, TransportProxy::Kind::none);
    }
}

TEST(SystemProxyWithoutGio, LeavesTheEnvironmentsVariableToTheRuntime) {
    ::setenv("GIO_USE_PROXY_RESOLVER", "dummy", 1);
    {
        Environment e("http://proxy-user:secret@127.0.0.1:3128", nullptr);
        const auto proxy = systemProxyFor("instance.test", 8443, 5s);
        EXPECT_EQ(proxy.kind, TransportProxy::Kind::environment);
        EXPECT_EQ(proxy.name(), "the environment's proxy");
    }
    Environment e(nullptr, nullptr);
    EXPECT_EQ(systemProxyFor("instance.test", 8443, 5s).kind, TransportProxy::Kind::none);
}

} // namespace
