// The common-runtime engine's TLS options turned into contexts, and the process-wide I/O objects.
#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/CRTClientEngineLogHandlerFactory.h"
#include "clientruntime/SDKDefaultIO.h"
#include "clientruntime/URIBuilder.h"

#include "runtimekit/CommonRunTimeError.h"

#include "platform/async/SyncWait.h"
#include "platform/logging/StreamLogHandler.h"
#include "platform/testing/OpenSslServer.h"

#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace clientruntime::crt_tls_options_test {

// Checks how CRTClientTLSOptions become TLS contexts, first directly through resolveContext and
// then through an engine talking to openssl servers. Certificates and keys come from one PKI,
// built on first use and shared by the tests that need it. The same rule is followed at each
// level: material that is named must load, or the context, the request and the pool fail with the
// runtime's error. The remaining tests cover the engine's log handler factory and SDKDefaultIO,
// whose shared instance and runtime logger belong to the whole process, so the logger case runs in
// a child process.
iotest::Pki &pki() {
    static iotest::Pki pki;
    return pki;
}

// Collects error messages so that a test can compare them with the exact list it expects. Other
// levels are dropped.
class ErrorLines final : public LogAgent {
public:
    const std::string &name() const override { return name_; }
    // The message is deferred and is evaluated only for errors. The method is const by its
    // interface, which is why the vector and the mutex are mutable.
    void
    log(LogAgentLevel level,
        Message message,
        Deferred<std::optional<Metadata>>,
        Deferred<std::string>,
        std::string_view,
        std::string_view,
        std::uint64_t) const override {
        if (level == LogAgentLevel::error) {
            std::lock_guard lock(mutex_);
            lines.push_back(message());
        }
    }
    // Read directly by the test, without the lock, once the call that logs has returned.
    mutable std::vector<std::string> lines;

private:
    std::string name_ = "HTTPClientConfiguration";
    mutable std::mutex mutex_;
};

// Partly filled options count as not given. A CA needs its directory and its file. An identity
// needs either a PKCS#12 path with its password, or a key file together with both the directory
// and the CA file.
TEST(CRTClientTLSOptions, FlagsNeedTheirWholeSets) {
    EXPECT_FALSE(CRTClientTLSOptions(std::nullopt, "ca.pem").useSelfSignedCertificate());
    EXPECT_TRUE(CRTClientTLSOptions("/dir", "ca.pem").useSelfSignedCertificate());
    EXPECT_FALSE(CRTClientTLSOptions(std::nullopt, std::nullopt, "id.p12").useProvidedKeystore());
    EXPECT_TRUE(CRTClientTLSOptions(std::nullopt, std::nullopt, "id.p12", "pass").useProvidedKeystore());
    EXPECT_FALSE(
        CRTClientTLSOptions("/dir", std::nullopt, std::nullopt, std::nullopt, "key.pem").useProvidedKeystore());
    EXPECT_TRUE(CRTClientTLSOptions("/dir", "ca.pem", std::nullopt, std::nullopt, "key.pem").useProvidedKeystore());
}

// What names a trust store or an identity that cannot be loaded fails with the runtime's error (logged as well):
// the caller's pool is never made with the system's trust store in place of the one it named.
TEST(CRTClientTLSOptions, ResolveContextLoadsWhatIsNamedOrFails) {
    // Without the generated files the failing cases would fail for the wrong reason, so the test
    // stops here.
    ASSERT_TRUE(pki().ok);
    const std::string folder = pki().dir.string();
    struct Case {
        const char *name;
        CRTClientTLSOptions options;
        bool builds;
    };
    // The PKCS#12 path without a password names a file that does not exist and still builds, which
    // shows that an incomplete pair is not even opened. The same path with a password has to fail.
    const Case cases[] = {
        {"nothing named: the defaults", CRTClientTLSOptions(), true},
        {"a private CA", CRTClientTLSOptions(folder, pki().path("root.pem")), true},
        {"a PKCS#12 identity",
         CRTClientTLSOptions(std::nullopt, std::nullopt, pki().path("client.p12"), "p12pass"),
         true},
        {"a PKCS#12 path without its password loads no identity",
         CRTClientTLSOptions(std::nullopt, std::nullopt, pki().path("missing.p12")),
         true},
        {"a CA file that does not exist", CRTClientTLSOptions(folder, pki().path("missing.pem")), false},
        {"a PKCS#12 identity with the wrong password",
         CRTClientTLSOptions(std::nullopt, std::nullopt, pki().path("client.p12"), "wrong"),
         false},
        {"a PKCS#12 file that does not exist",
         CRTClientTLSOptions(std::nullopt, std::nullopt, pki().path("missing.p12"), "p12pass"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh logger for each case, so that the lines found belong to this case alone.
        ErrorLines logger;
        if (c.builds) {
            EXPECT_NE(c.options.resolveContext(&logger), nullptr);
            EXPECT_TRUE(logger.lines.empty());
        } else {
            EXPECT_THROW((void)c.options.resolveContext(&logger), runtimekit::CommonRunTimeError);
            // Compares the whole list, so the error must be logged exactly once, and the text must
            // match letter for letter, spelling included.
            EXPECT_EQ(
                logger.lines,
                std::vector<std::string>{
                    "TLS Options provided are invliad! Could not create TLSContext. Using default options."});
        }
    }
}

// The engine against openssl s_server under the PKI's localhost certificate: it trusts what its options name and
// nothing else, and shows its PKCS#12 identity to a server that asks for one.
TEST(CRTClientEngineTls, TrustsWhatItsOptionsNameAndShowsItsIdentity) {
    ASSERT_TRUE(pki().ok);
    const std::string folder = pki().dir.string();
    const std::vector<std::string> serving = {"-cert", pki().path("server.pem"), "-key", pki().path("server.key")};
    std::vector<std::string> verifying = serving;
    // With -Verify the server demands a client certificate and ends the handshake if none comes;
    // -CAfile names the root it checks that certificate against.
    verifying.insert(verifying.end(), {"-Verify", "1", "-CAfile", pki().path("root.pem")});
    ::testsupport::OpenSslServer plain(serving);
    ::testsupport::OpenSslServer askingForIdentity(verifying);
    struct Case {
        const char *name;
        std::shared_ptr<CRTClientTLSOptions> options;
        bool asksForIdentity;
        bool answered;
    };
    // Fills in the directory each time, since a CA file without it would not count as named.
    const auto trust = [&](const char *ca,
                           std::optional<std::string> pkcs12 = std::nullopt,
                           std::optional<std::string> password = std::nullopt) {
        return std::make_shared<CRTClientTLSOptions>(folder, pki().path(ca), std::move(pkcs12), std::move(password));
    };
    // The server's certificate stays the same and only the client's options change. The null entry
    // leaves the choice to the system's trust store, which does not know the private root. The
    // last two rows differ only in the identity.
    const Case cases[] = {
        {"the private CA", trust("root.pem"), false, true},
        {"another CA", trust("other.pem"), false, false},
        {"the system's trust", nullptr, false, false},
        {"an identity asked for", trust("root.pem", pki().path("client.p12"), "p12pass"), true, true},
        {"no identity to show", trust("root.pem"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpClientConfiguration configuration;
        configuration.setTlsConfiguration(c.options);
        CRTClientEngine engine(configuration);
        // Each case picks its server by whether an identity is demanded. Every case has its own
        // engine, so no pooled connection carries over from other options.
        const int port = (c.asksForIdentity ? askingForIdentity : plain).port();
        auto request = std::make_shared<HTTPRequest>(
            HTTPMethodType::get,
            URIBuilder().withScheme(URIScheme::https).withHost("localhost").withPort(port).withPath("/").build(),
            Headers(),
            ByteStream());
        // Sending and reading are both inside the try, because under TLS 1.3 a server can refuse
        // the client's certificate after the client has finished its own side of the handshake.
        // Either outcome is checked against the table, so an unexpected success fails as well.
        try {
            auto response = platform::async::syncWait(engine.send(request));
            const Data page = platform::async::syncWait(response->body().stream()->readToEndAsync()).value_or(Data());
            EXPECT_TRUE(c.answered);
            EXPECT_EQ(rawValue(response->statusCode()), 200);
            // Being answered is not enough: the server's status page must also not say that it saw
            // no client certificate.
            if (c.asksForIdentity) {
                EXPECT_EQ(
                    std::string(page.begin(), page.end()).find("no client certificate available"), std::string::npos);
            }
        } catch (const runtimekit::CommonRunTimeError &error) {
            EXPECT_FALSE(c.answered) << error.description();
        }
    }
}

// An identity that does not load fails the request, and no pool is kept: the engine never goes on without the
// identity, or with the system's trust in place of the one named.
TEST(CRTClientEngineTls, MaterialThatDoesNotLoadFailsThePoolAndKeepsNone) {
    ASSERT_TRUE(pki().ok);
    const std::string folder = pki().dir.string();
    ::testsupport::OpenSslServer server({"-cert", pki().path("server.pem"), "-key", pki().path("server.key")});
    HttpClientConfiguration configuration;
    // The CA is the right one and only the password is wrong, so a failure can come only from the
    // identity.
    configuration.setTlsConfiguration(
        std::make_shared<CRTClientTLSOptions>(folder, pki().path("root.pem"), pki().path("client.p12"), "wrong"));
    CRTClientEngine engine(configuration);
    // Both protocols run on one engine, because each has its own map of pools and its own way of
    // making them.
    for (bool http2 : {false, true}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
        auto request = std::make_shared<HTTPRequest>(
            HTTPMethodType::get,
            URIBuilder().withScheme(URIScheme::https).withHost("localhost").withPort(server.port()).build(),
            Headers(),
            ByteStream());
        EXPECT_THROW(
            (void)platform::async::syncWait(http2 ? engine.executeHTTP2Request(request) : engine.send(request)),
            runtimekit::CommonRunTimeError);
    }
    // Checked after both attempts, so neither path may have left an entry behind.
    EXPECT_EQ(engine.serialExecutor().connectionPoolCount(), 0u);
    EXPECT_EQ(engine.serialExecutor().http2ConnectionPoolCount(), 0u);
}

// Two labels are involved: the factory's own says which component it serves, while a handler
// prints the label of the logger that uses it. A line that showed the factory's label would hide
// where the message came from.
TEST(CRTClientEngineLogHandlerFactory, ServesItsLabelWithStandardOutputHandlersOfTheLoggersOwnLabel) {
    CRTClientEngineLogHandlerFactory factory(SDKLogLevel::warning);
    EXPECT_EQ(factory.label(), "CRTClientEngine");
    auto handler = factory.construct("ClientRuntime.Other");
    // Asserted, because the handler is dereferenced right after.
    ASSERT_NE(std::dynamic_pointer_cast<platform::logging::StreamLogHandler>(handler), nullptr);
    EXPECT_EQ(handler->logLevel(), platform::logging::Level::warning);
    ::testing::internal::CaptureStdout();
    platform::logging::LogRecord record;
    record.level = platform::logging::Level::warning;
    record.label = "ClientRuntime.Other";
    record.message = "careful";
    handler->log(record);
    // Ends the capture as well as returning the text, so the checks below can print normally if
    // they fail.
    const std::string line = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(line.find("warning ClientRuntime.Other :"), std::string::npos) << line;
    EXPECT_EQ(line.find("CRTClientEngine"), std::string::npos) << line;
    // A second level shows that the handler takes the level given to the factory and not a fixed
    // one.
    EXPECT_EQ(
        CRTClientEngineLogHandlerFactory(SDKLogLevel::critical).construct("x")->logLevel(),
        platform::logging::Level::critical);
}

// Eight threads ask for the shared object at once, and a set of the addresses they saw must hold a
// single one.
TEST(SDKDefaultIO, IsBuiltOnceForEveryThread) {
    std::vector<const SDKDefaultIO *> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element, so the vector needs no lock.
        threads.emplace_back([&seen, i] { seen[i] = &SDKDefaultIO::shared(); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<const SDKDefaultIO *>(seen.begin(), seen.end()).size(), 1U);
    const SDKDefaultIO &io = *seen[0];
    EXPECT_NE(io.eventLoopGroup(), nullptr);
    EXPECT_NE(io.hostResolver(), nullptr);
    EXPECT_NE(io.clientBootstrap(), nullptr);
    EXPECT_NE(io.tlsContext(), nullptr);
}

// In a process of its own, whose runtime logger another component set up first.
TEST(SDKDefaultIOAfterAnotherLogger, KeepsThatLogger) {
    // In this style gtest starts the test program anew for the child and runs only this test in
    // it, so no logger set up by earlier tests is there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child sets up a logger, builds SDKDefaultIO, and then tries a third initialization. The
    // order is the point: SDKDefaultIO has to accept that a logger already exists without
    // throwing.
    EXPECT_EXIT(
        {
            runtimekit::Logger::initialize(runtimekit::LogTarget::standardError(), runtimekit::LogLevel::warn);
            (void)SDKDefaultIO::shared();
            try {
                // Expected to throw, since the first logger is still in place. If it returned, the
                // child would leave with status 1 and the exit check would fail.
                runtimekit::Logger::initialize(runtimekit::LogTarget::standardOutput(), runtimekit::LogLevel::none);
            } catch (const runtimekit::CommonRunTimeError &error) {
                // The parent matches this text against the child's standard error, so the error
                // code is checked together with the exit status.
                std::fprintf(stderr, "still the first logger: %d\n", error.crtError().code);
                // Flushed explicitly because std::_Exit skips static destructors and exit handlers
                // and need not flush open streams.
                std::fflush(stderr);
                std::_Exit(0);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0),
        "still the first logger: 6");
}

} // namespace clientruntime::crt_tls_options_test
