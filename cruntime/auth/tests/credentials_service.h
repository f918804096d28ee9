#pragma once

// The loopback credentials service of tests/support (one per test process), a test CA whose server certificate
// names the providers' own hosts, an HTTP operation table that records the host and port each provider asked for and
// connects to the service instead, and a fixture with loops, a bootstrap and a TLS context trusting the test CA.

#include <tazu/auth/credentials_providers.h>

#include <tazu/common/json.h>
#include <tazu/http/connection_manager.h>
#include <tazu/http/http.h>
#include <tazu/http/request_response.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/tls_channel_handler.h>

#include "peer_support.h"
#include "provider_test_support.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace authtest {

// The hosts the providers name, all in the server certificate.
constexpr const char *kTokraHost = "tokra.us-east-1.tazucloud.com";
constexpr const char *kTokraGlobalHost = "tokra.tazucloud.com";
constexpr const char *kContainerHost = "creds.container.test";
constexpr const char *kOrvaneHost = "orvane.device.test";
constexpr const char *kSsoHost = "portal.sso.us-east-1.tazucloud.com";
constexpr const char *kOstrelHost = "ostrel-identity.us-east-1.tazucloud.com";

struct ServicePki {
    std::filesystem::path dir;
    bool ok = false;
    std::string path(const char *name) const { return (dir / name).string(); }
    static bool run(const std::string &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
    ServicePki() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tazu-auth-pki-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        dir = tmpl;
        std::ofstream(path("server.ext"))
            << "subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:" << kTokraHost << ",DNS:" << kTokraGlobalHost
            << ",DNS:" << kContainerHost << ",DNS:" << kOrvaneHost << ",DNS:" << kSsoHost << ",DNS:" << kOstrelHost
            << ",DNS:sts.override.test\n";
        std::ofstream(path("client.ext")) << "extendedKeyUsage=clientAuth\n";
        std::string d = dir.string() + "/";
        ok = run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + d + "ca.key -out " +
                 d + "ca.pem") &&
             run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=service -keyout " + d +
                 "server.key -out " + d + "server.csr") &&
             run("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.pem -CAkey " + d +
                 "ca.key -CAcreateserial -days 2 -extfile " + d + "server.ext -out " + d + "server.pem") &&
             run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=device-thing -keyout " + d +
                 "client.key -out " + d + "client.csr") &&
             run("openssl x509 -req -in " + d + "client.csr -CA " + d + "ca.pem -CAkey " + d +
                 "ca.key -CAcreateserial -days 2 -extfile " + d + "client.ext -out " + d + "client.pem");
    }
    ~ServicePki() {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

inline ServicePki &servicePki() {
    static ServicePki pki;
    return pki;
}

struct CredentialsService {
    iotest::Peer process;
    uint32_t plain = 0, tls = 0, mtls = 0;
    CredentialsService()
        : process(
              {httptest::kPython,
               "-u",
               std::string(TAZU_AUTH_TEST_SUPPORT_DIR) + "/credentials_service.py",
               servicePki().path("server.pem"),
               servicePki().path("server.key"),
               servicePki().path("ca.pem")}) {
        std::regex re("PORTS ([0-9]+) ([0-9]+) ([0-9]+)");
        (void)iotest::Signal::waitFor(
            [&] {
                std::smatch m;
                std::string t = process.text();
                if (std::regex_search(t, m, re)) {
                    plain = static_cast<uint32_t>(std::stoul(m[1]));
                    tls = static_cast<uint32_t>(std::stoul(m[2]));
                    mtls = static_cast<uint32_t>(std::stoul(m[3]));
                }
                return mtls != 0;
            },
            std::chrono::milliseconds(20000));
    }

    std::string control(const std::string &method, const std::string &path, const std::string &body = "") {
        std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        std::string response = httptest::exchange(plain, request);
        auto at = response.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : response.substr(at + 4);
    }
    void reset() { control("POST", "/__reset"); }
    // |answers| is a JSON array text.
    void script(const std::string &route, const std::string &answers) {
        control("POST", "/__script", "{\"route\":\"" + route + "\",\"answers\":" + answers + "}");
    }
    void mode(const std::string &json) { control("POST", "/__mode", json); }

    struct Request {
        std::string route, method, path, body, clientCert;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string header(const std::string &name) const {
            for (const auto &[n, v] : headers)
                if (tazu_http_header_name_eq(cursor(n), cursor(name)))
                    return v;
            return "<absent>";
        }
    };
    std::vector<Request> requests(const std::string &route = "") {
        std::string text = control("GET", "/__requests");
        std::vector<Request> out;
        tazu_json_value *root = tazu_json_value_new_from_string(tazu_default_allocator(), cursor(text));
        if (root == nullptr)
            return out;
        auto field = [](tazu_json_value *object, const char *name) {
            tazu_byte_cursor c{};
            tazu_json_value *v = tazu_json_value_get_from_object_c_str(object, name);
            if (v != nullptr && tazu_json_value_is_string(v))
                tazu_json_value_get_string(v, &c);
            return str(c);
        };
        for (size_t i = 0; i < tazu_json_get_array_size(root); ++i) {
            tazu_json_value *item = tazu_json_get_array_element(root, i);
            Request r{
                field(item, "route"),
                field(item, "method"),
                field(item, "path"),
                field(item, "body"),
                field(item, "client_cert"),
                {}};
            tazu_json_value *headers = tazu_json_value_get_from_object_c_str(item, "headers");
            for (size_t h = 0; headers != nullptr && h < tazu_json_get_array_size(headers); ++h) {
                tazu_json_value *pair = tazu_json_get_array_element(headers, h);
                tazu_byte_cursor n{}, v{};
                tazu_json_value_get_string(tazu_json_get_array_element(pair, 0), &n);
                tazu_json_value_get_string(tazu_json_get_array_element(pair, 1), &v);
                r.headers.emplace_back(str(n), str(v));
            }
            if (route.empty() || r.route == route)
                out.push_back(std::move(r));
        }
        tazu_json_value_destroy(root);
        return out;
    }
};

inline CredentialsService &service() {
    static CredentialsService s;
    return s;
}

// The real operations, but every connection manager goes to the loopback service: plain managers to its plain
// listener, TLS ones to its TLS listener (the device endpoint to the one asking for a client certificate). The
// TLS options, and so the host name the certificate must carry, are the provider's own.
struct Redirect {
    struct Asked {
        std::string host;
        uint32_t port;
        bool tls;
    };
    static inline std::mutex mutex;
    static inline std::vector<Asked> asked;

    static tazu_http_connection_manager *newManager(tazu_allocator *a, const tazu_http_connection_manager_options *o) {
        std::string host = str(o->host);
        {
            std::lock_guard<std::mutex> lock(mutex);
            asked.push_back({host, o->port, o->tls_connection_options != nullptr});
        }
        tazu_http_connection_manager_options copy = *o;
        copy.host = cursor("127.0.0.1");
        copy.port = o->tls_connection_options == nullptr ? service().plain
                    : host == kOrvaneHost                ? service().mtls
                                                         : service().tls;
        tazu_socket_options socket = *o->socket_options;
        socket.domain = TAZU_SOCKET_IPV4;
        copy.socket_options = &socket;
        return tazu_http_connection_manager_new(a, &copy);
    }
    static std::vector<Asked> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Asked> out;
        out.swap(asked);
        return out;
    }
    static const tazu_auth_http_system_vtable *table() {
        static tazu_auth_http_system_vtable t = [] {
            tazu_auth_http_system_vtable v = *g_tazu_credentials_provider_http_function_table;
            v.tazu_http_connection_manager_new = newManager;
            return v;
        }();
        return &t;
    }
};

// Loops, a bootstrap and a client TLS context that trusts the test CA.
class ServiceTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        ASSERT_TRUE(servicePki().ok);
        ASSERT_NE(service().tls, 0u);
        service().reset();
        Redirect::take();
        groupShutdown = {[](void *ud) { static_cast<iotest::Signal *>(ud)->set(); }, &groupGone};
        tazu_event_loop_group_options groupOptions{};
        groupOptions.loop_count = loopCount;
        groupOptions.shutdown_options = &groupShutdown;
        group = tazu_event_loop_group_new(tazu_default_allocator(), &groupOptions);
        ASSERT_NE(group, nullptr);
        tazu_host_resolver_default_options resolverOptions{4, group, nullptr, nullptr};
        resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
        tazu_client_bootstrap_options bootstrapOptions{};
        bootstrapOptions.event_loop_group = group;
        bootstrapOptions.host_resolver = resolver;
        bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &bootstrapOptions);
        ASSERT_NE(bootstrap, nullptr);
        tls = clientTls(false);
        ASSERT_NE(tls, nullptr);
    }
    void TearDown() override {
        tazu_tls_ctx_release(tls);
        tazu_client_bootstrap_release(bootstrap);
        tazu_host_resolver_release(resolver);
        tazu_event_loop_group_release(group);
        EXPECT_TRUE(groupGone.wait(std::chrono::milliseconds(20000)));
        AuthTest::TearDown();
    }
    static tazu_tls_ctx *clientTls(bool withClientCertificate) {
        tazu_tls_ctx_options options{};
        if (withClientCertificate) {
            if (tazu_tls_ctx_options_init_client_mtls_from_path(
                    &options,
                    tazu_default_allocator(),
                    servicePki().path("client.pem").c_str(),
                    servicePki().path("client.key").c_str()) != 0)
                return nullptr;
        } else {
            tazu_tls_ctx_options_init_default_client(&options, tazu_default_allocator());
        }
        tazu_tls_ctx_options_override_default_trust_store_from_path(
            &options, nullptr, servicePki().path("ca.pem").c_str());
        tazu_tls_ctx *ctx = tazu_tls_client_ctx_new(tazu_default_allocator(), &options);
        tazu_tls_ctx_options_clean_up(&options);
        return ctx;
    }

    // Asks once and waits for the answer; the provider stays the caller's.
    static void ask(tazu_credentials_provider *provider, Answer &answer) {
        ASSERT_EQ(tazu_credentials_provider_get_credentials(provider, Answer::callback, &answer), 0)
            << tazu_error_name(tazu_last_error());
        ASSERT_TRUE(answer.wait());
    }

    // Releases |provider| and waits for its shutdown callback, which must come exactly once.
    struct Shutdown {
        iotest::Signal signal;
        std::atomic<int> count{0};
        tazu_credentials_provider_shutdown_options options() {
            return {
                [](void *ud) {
                    auto *self = static_cast<Shutdown *>(ud);
                    self->count++;
                    self->signal.set();
                },
                this};
        }
        void await(tazu_credentials_provider *provider) {
            tazu_credentials_provider_release(provider);
            EXPECT_TRUE(signal.wait(std::chrono::milliseconds(20000)));
            EXPECT_EQ(count, 1);
        }
    };

    uint16_t loopCount = 2; // set before SetUp
    tazu_shutdown_callback_options groupShutdown{};
    iotest::Signal groupGone;
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_client_bootstrap *bootstrap = nullptr;
    tazu_tls_ctx *tls = nullptr;
};

} // namespace authtest
