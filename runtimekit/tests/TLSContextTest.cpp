// TLS context options, contexts and per-connection options: their C forms, the identities they are made from (PEM
// files, PEM bytes, PKCS#12) and their failures, and real handshakes against openssl s_server (a private CA trusted
// or not, a client certificate demanded) and nghttpd (ALPN choosing h2).
#include "support/NetworkTestSupport.h"

#include "runtimekit/HTTP2ClientConnection.h"
#include "runtimekit/TLSConnectionOptions.h"
#include "runtimekit/TLSContext.h"
#include "runtimekit/TLSContextOptions.h"

#include <platform/testing/OpenSslServer.h>

#include <tazu/common/error.h>
#include <tazu/common/string.h>
#include <tazu/io/io.h>

#include <fstream>
#include <iterator>

namespace runtimekit {
namespace {

using testsupport::await;
using testsupport::errorCodeOf;
using testsupport::Exchange;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, since an
// ifstream does not throw by default.
std::vector<std::uint8_t> fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string pkiPath(const char *name) {
    return httptest::pki().path(name);
}

// Maps a null pointer to readable text, so a missing string fails a comparison instead of building
// a std::string from null.
std::string cString(const tazu_string *string) {
    return string == nullptr ? "(none)" : tazu_string_c_str(string);
}

// openssl s_server -www with the test PKI's server identity, once per test process; the second demands a client
// certificate issued by the test root.
::testsupport::OpenSslServer &plainServer() {
    // The static starts the server on the first call and keeps it until the process exits, so the
    // tests that use it share one port.
    static ::testsupport::OpenSslServer server({"-cert", pkiPath("server.pem"), "-key", pkiPath("server.key")});
    return server;
}
::testsupport::OpenSslServer &verifyingServer() {
    // The capital -Verify makes the client certificate mandatory; the lower-case option would ask
    // for one and still accept a client that sends none.
    static ::testsupport::OpenSslServer server(
        {"-cert",
         pkiPath("server.pem"),
         "-key",
         pkiPath("server.key"),
         "-Verify",
         "1",
         "-CAfile",
         pkiPath("root.pem")});
    return server;
}

TEST(TLSVersion, IsMadeFromTheCCodesOnly) {
    EXPECT_EQ(tlsVersionFromRawValue(128), TLSVersion::systemDefault);
    EXPECT_EQ(tlsVersionFromRawValue(4), TLSVersion::TLSv1_3);
    EXPECT_EQ(tlsVersionFromRawValue(0), TLSVersion::SSLv3);
    // The probes sit just outside accepted values: 5 follows 4, and 127 and 129 surround 128. Such
    // a code gives an empty optional, not a cast to an enumerator that does not exist.
    for (std::uint32_t raw : {5u, 127u, 129u}) {
        EXPECT_EQ(tlsVersionFromRawValue(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(rawValue(TLSVersion::systemDefault), 128u);
}

TEST(TLSConnectionOptions, CarryTheContextATimeOutOf3000MsAndWhatIsGivenBesides) {
    auto context = std::make_shared<TLSContext>(*TLSContextOptions::makeDefault(), TLSMode::client);
    TLSConnectionOptions bare{context};
    // With just a context given, the unset ALPN list and server name are null pointers in the C
    // struct, not empty strings.
    bare.withCStruct([&](const tazu_tls_connection_options &raw) {
        EXPECT_EQ(raw.ctx, context->rawValue());
        EXPECT_EQ(raw.timeout_ms, 3000u);
        EXPECT_EQ(raw.alpn_list, nullptr);
        EXPECT_EQ(raw.server_name, nullptr);
        return 0;
    });
    TLSConnectionOptions full{context, std::vector<std::string>{"h2", "http/1.1"}, "localhost"};
    full.withCStruct([&](const tazu_tls_connection_options &raw) {
        EXPECT_EQ(cString(raw.alpn_list), "h2;http/1.1");
        EXPECT_EQ(cString(raw.server_name), "localhost");
        return 0;
    });
    EXPECT_EQ(alpnListText({"h2", "http/1.1"}), "h2;http/1.1");
}

class TLSContexts : public testsupport::Network {
protected:
    // The base is set up first. A failed assertion in SetUp keeps the test body from running, so
    // no test goes on without its certificates.
    void SetUp() override {
        Network::SetUp();
        ASSERT_TRUE(httptest::pki().ok);
    }

    // A pool of connections through |context| to 127.0.0.1:|port| as "localhost".
    std::shared_ptr<HTTPClientConnectionManager>
    managerFor(std::uint32_t port, const std::shared_ptr<TLSContext> &context) {
        HTTPClientConnectionOptions options = connectionOptions(port);
        // No ALPN list is given per connection, so the one set on the context's options is what
        // gets offered; the ALPN test relies on this.
        options.tlsOptions = TLSConnectionOptions{context, std::nullopt, "localhost"};
        return HTTPClientConnectionManager::make(options);
    }

    // GET / through |context| to 127.0.0.1:|port|: the completion's error, or the acquisition's.
    int get(std::uint32_t port, const std::shared_ptr<TLSContext> &context) {
        // A pool of its own for each call means a new connection, so the handshake runs with the
        // given context and not over a connection kept from an earlier call.
        auto manager = managerFor(port, context);
        std::shared_ptr<HTTPClientConnection> connection;
        if (int code = errorCodeOf([&] { connection = await(manager->acquireConnection()); }); code != 0) {
            return code;
        }
        // A server that refuses the client's certificate does so once the handshake is over: the connection may
        // close before the request goes out.
        auto exchange = Exchange::make();
        std::shared_ptr<HTTPStream> stream;
        if (int code = errorCodeOf([&] {
                stream = connection->makeRequest(exchange->options(testsupport::http1Request("GET", "/")));
                stream->activate();
            });
            code != 0) {
            return code;
        }
        EXPECT_TRUE(exchange->wait());
        // 0 means that the exchange ended without an error; the HTTP status is not looked at.
        return exchange->error();
    }

    // Makes a client context whose trust anchor is the PEM file |root|. It changes the options it
    // is given, and a second override on the same options throws, so an options object can go
    // through here once. The override has to come before the context is made from the options.
    static std::shared_ptr<TLSContext> trusting(std::shared_ptr<TLSContextOptions> options, const char *root) {
        options->overrideDefaultTrustStore(std::nullopt, pkiPath(root));
        return std::make_shared<TLSContext>(*options, TLSMode::client);
    }
};

TEST_F(TLSContexts, FailuresCarryTheCError) {
    const std::vector<std::uint8_t> notPem = testsupport::textBytes("not a certificate");
    struct Case {
        const char *name;
        // Held as a callable so that the throw happens inside errorCodeOf in the loop, and not
        // while the table is being built.
        std::function<void()> fails;
        int wantCode;
    };
    const Case kCases[] = {
        {"bytes that are not PEM",
         [&] { (void)TLSContextOptions::makeMTLSFromCertificateData(notPem, notPem); },
         TAZU_ERROR_INVALID_ARGUMENT},
        {"a missing PEM file",
         [] { (void)TLSContextOptions::makeMTLSFromCertificatePath(pkiPath("missing.pem"), pkiPath("client.key")); },
         TAZU_ERROR_FILE_INVALID_PATH},
        {"a missing PKCS#12 file",
         [] { (void)TLSContextOptions::makeMTLSFromPKCS12Path(pkiPath("missing.p12"), "p12pass"); },
         TAZU_ERROR_FILE_INVALID_PATH},
        // A wrong password is found when the identity is read, as the context is made.
        {"a wrong password",
         [] {
             TLSContext(*TLSContextOptions::makeMTLSFromPKCS12Path(pkiPath("client.p12"), "wrong"), TLSMode::client);
         },
         TAZU_IO_FILE_VALIDATION_FAILURE},
        {"a second trust override",
         [] {
             // Other tests load both files without an error, so the expected failure comes from
             // the repetition and not from the files.
             auto options = TLSContextOptions::makeDefault();
             options->overrideDefaultTrustStore(std::nullopt, pkiPath("root.pem"));
             options->overrideDefaultTrustStore(std::nullopt, pkiPath("other.pem"));
         },
         TAZU_ERROR_INVALID_STATE},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        int code = errorCodeOf(c.fails);
        EXPECT_EQ(code, c.wantCode) << CRTError(code).name;
    }
}

TEST_F(TLSContexts, APrivateCaIsTrustedOnlyWhenItIsTheAnchor) {
    auto trusted = trusting(TLSContextOptions::makeDefault(), "root.pem");
    EXPECT_EQ(get(static_cast<std::uint32_t>(plainServer().port()), trusted), 0);

    auto untrusted = trusting(TLSContextOptions::makeDefault(), "other.pem");
    int code = get(static_cast<std::uint32_t>(plainServer().port()), untrusted);
    EXPECT_NE(code, 0);
    // Searching backwards from position 0 makes this a starts-with test: the code must belong to
    // the TLS family, without being pinned to one member of it.
    EXPECT_EQ(CRTError(code).name.rfind("TAZU_IO_TLS", 0), 0u) << CRTError(code).name;

    // The anchor is the same wrong one as above, so turning verification off is the one difference
    // that lets the request through.
    auto unverifying = TLSContextOptions::makeDefault();
    unverifying->overrideDefaultTrustStore(std::nullopt, pkiPath("other.pem"));
    unverifying->setVerifyPeer(false);
    EXPECT_EQ(
        get(static_cast<std::uint32_t>(plainServer().port()),
            std::make_shared<TLSContext>(*unverifying, TLSMode::client)),
        0);
}

TEST_F(TLSContexts, AServerThatDemandsAClientCertificateGetsTheIdentity) {
    const std::uint32_t port = static_cast<std::uint32_t>(verifyingServer().port());
    // Without an identity the request must fail although the server's root is trusted, which ties
    // the successes below to the client certificate.
    EXPECT_NE(get(port, trusting(TLSContextOptions::makeDefault(), "root.pem")), 0);
    const std::vector<std::uint8_t> certificate = fileBytes(pkiPath("client.pem"));
    const std::vector<std::uint8_t> key = fileBytes(pkiPath("client.key"));
    struct Case {
        const char *name;
        std::shared_ptr<TLSContextOptions> options;
    };
    // Each row has its own options object, because trusting sets the override on it and that works
    // once.
    const Case kCases[] = {
        {"PEM files", TLSContextOptions::makeMTLSFromCertificatePath(pkiPath("client.pem"), pkiPath("client.key"))},
        {"PEM bytes", TLSContextOptions::makeMTLSFromCertificateData(certificate, key)},
        {"PKCS#12", TLSContextOptions::makeMTLSFromPKCS12Path(pkiPath("client.p12"), "p12pass")},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get(port, trusting(c.options, "root.pem")), 0);
    }
}

TEST_F(TLSContexts, AlpnOfferingH2AndHttp11ChoosesH2AtNghttpd) {
    ASSERT_TRUE(TLSContextOptions::isAlpnSupported());
    auto options = TLSContextOptions::makeDefault();
    options->setAlpnList({"h2", "http/1.1"});
    // HTTP/2 over TLS needs at least TLS 1.2, so older versions are ruled out before h2 is
    // offered.
    options->setMinimumTLSVersion(TLSVersion::TLSv1_2);
    auto manager = managerFor(httptest::nghttpd(httptest::NghttpdKind::Tls).port, trusting(options, "root.pem"));
    std::shared_ptr<HTTPClientConnection> connection = await(manager->acquireConnection());
    EXPECT_EQ(connection->httpVersion(), HTTPVersion::version_2);
    // Checks the object as well as the version it reports: the cast gives null if the pool built a
    // connection that is not of this class.
    EXPECT_NE(std::dynamic_pointer_cast<HTTP2ClientConnection>(connection), nullptr);
}

} // namespace
} // namespace runtimekit
