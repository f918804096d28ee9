// The container provider against the loopback service: where it connects, what it sends, which answers it retries.

#include "credentials_service.h"

#include <cstdlib>

using namespace authtest;

namespace {

class ContainerProvider : public ServiceTest {
protected:
    struct Env {
        std::vector<std::string> names;
        void set(const std::string &n, const std::string &v) {
            names.push_back(n);
            ::setenv(n.c_str(), v.c_str(), 1);
        }
        ~Env() {
            for (auto &n : names)
                ::unsetenv(n.c_str());
        }
    };
    tazu_credentials_provider *fromEnvironment(Shutdown &shutdown) {
        tazu_credentials_provider_pondix_environment_options options{};
        options.shutdown_options = shutdown.options();
        options.bootstrap = bootstrap;
        options.tls_ctx = tls;
        options.function_table = Redirect::table();
        return tazu_credentials_provider_new_pondix_from_environment(tazu_default_allocator(), &options);
    }
};

TEST_F(ContainerProvider, EndpointsFromTheEnvironment) {
    struct Case {
        const char *name;
        std::string relative;
        std::string full;
        std::string askedHost;
        uint32_t askedPort;
        bool tls;
        std::string path;
    };
    const std::string tlsUrl = std::string("https://") + kContainerHost + "/container/full?x=1";
    const Case cases[] = {
        {"relative: the platform address, plain, no lookup",
         "/container/rel",
         "",
         "169.254.170.2",
         80,
         false,
         "/container/rel"},
        {"full https: no lookup, the certificate names the host",
         "",
         tlsUrl,
         kContainerHost,
         443,
         true,
         "/container/full?x=1"},
        {"full plain on loopback: looked up and allowed",
         "",
         "http://localhost:" + std::to_string(service().plain) + "/container/lo",
         "localhost",
         service().plain,
         false,
         "/container/lo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        Env env;
        if (!c.relative.empty())
            env.set("TAZU_CONTAINER_CREDENTIALS_RELATIVE_URI", c.relative);
        if (!c.full.empty())
            env.set("TAZU_CONTAINER_CREDENTIALS_FULL_URI", c.full);
        env.set("TAZU_CONTAINER_AUTHORIZATION_TOKEN", "ContainerAuthTokenValue");
        Shutdown shutdown;
        tazu_credentials_provider *provider = fromEnvironment(shutdown);
        ASSERT_NE(provider, nullptr);
        auto asked = Redirect::take();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].host, c.askedHost);
        EXPECT_EQ(asked[0].port, c.askedPort);
        EXPECT_EQ(asked[0].tls, c.tls);

        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.error, 0) << tazu_error_name(answer.error);
        EXPECT_EQ(answer.accessKeyId, "AKIDSERVICE");
        EXPECT_EQ(answer.accountId, "444455556666");
        EXPECT_EQ(answer.sessionToken, "SessionTokenFromTheService+abc");
        EXPECT_EQ(answer.expiration, 4070908800u);
        auto requests = service().requests("pondix");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].header("Host"), c.askedHost);
        EXPECT_EQ(requests[0].header("Authorization"), "ContainerAuthTokenValue");
        EXPECT_EQ(requests[0].header("Accept"), "application/json");
        EXPECT_EQ(requests[0].header("User-Agent"), "tazu-sdk-crt/pondix-credentials-provider");
        shutdown.await(provider);
    }
}

TEST_F(ContainerProvider, PlainHttpToOtherHostsIsRefused) {
    {
        Env env;
        env.set("TAZU_CONTAINER_CREDENTIALS_FULL_URI", "http://0.0.0.0:9/container/x");
        Shutdown shutdown;
        tazu_credentials_provider *provider = fromEnvironment(shutdown);
        ASSERT_NE(provider, nullptr);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.error, TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_HOST);
        shutdown.await(provider);
    }
    {
        Env env;
        EXPECT_EQ(fromEnvironment(*std::make_unique<Shutdown>()), nullptr);
        EXPECT_EQ(tazu_last_error(), TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT);
    }
    EXPECT_EQ(service().requests("pondix").size(), 0u);
}

TEST_F(ContainerProvider, AnswersRetriedOrNot) {
    const std::string good = R"({"AccessKeyId":"AKPAD","SecretAccessKey":"SK","Token":"T",)"
                             R"("Expiration":"2099-01-01T00:00:00Z"})";
    auto quoted = [](const std::string &s) {
        std::string out = "\"";
        for (char ch : s)
            out += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        return out + "\"";
    };
    const std::string html = R"({"status":500,"body":"<html><body>Internal error</body></html>"})";
    struct Case {
        const char *name;
        std::string answers;
        size_t requests;
        int error; // 0: success; -1: any failure
    };
    const Case cases[] = {
        {"404 is not retried",
         R"([{"status":404,"body":"<html>no</html>"}])",
         1,
         TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE},
        {"403 is not retried", R"([{"status":403}])", 1, TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE},
        {"500 pages are retried, three times at most", "[" + html + "," + html + "," + html + "," + html + "]", 4, -1},
        {"500 then success", "[" + html + "]", 2, 0},
        {"200 without Token is retried", R"([{"body":{"AccessKeyId":"A","SecretAccessKey":"S"}}])", 2, 0},
        {"garbage is retried", R"([{"body":"\u0000\u0001garbage"}])", 2, 0},
        {"slower than the first-byte time-out is retried", R"([{"delay":6}])", 2, 0},
        {"exactly 10000 bytes", "[{\"body\":" + quoted(good) + ",\"pad\":10000}]", 1, 0},
        {"one byte more fails", "[{\"body\":" + quoted(good) + ",\"pad\":10001}]", 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().script("pondix", c.answers);
        Env env;
        env.set("TAZU_CONTAINER_CREDENTIALS_RELATIVE_URI", "/container/r");
        Shutdown shutdown;
        tazu_credentials_provider *provider = fromEnvironment(shutdown);
        ASSERT_NE(provider, nullptr);
        Answer answer;
        ask(provider, answer);
        EXPECT_EQ(answer.count, 1);
        if (c.error == -1)
            EXPECT_NE(answer.error, 0);
        else
            EXPECT_EQ(answer.error, c.error) << tazu_error_name(answer.error);
        EXPECT_EQ(service().requests("pondix").size(), c.requests);
        shutdown.await(provider);
    }
}

TEST_F(ContainerProvider, UnreadableTokenFileRefusesAtOnce) {
    Env env;
    env.set("TAZU_CONTAINER_CREDENTIALS_RELATIVE_URI", "/container/r");
    env.set("TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE", "/nonexistent/token/file");
    Shutdown shutdown;
    tazu_credentials_provider *provider = fromEnvironment(shutdown);
    ASSERT_NE(provider, nullptr);
    Answer answer;
    EXPECT_EQ(tazu_credentials_provider_get_credentials(provider, Answer::callback, &answer), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_TOKEN_FILE_PATH);
    EXPECT_EQ(answer.count, 0);
    shutdown.await(provider);
}

} // namespace
