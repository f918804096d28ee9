// A presigned URL end to end: made by TazuSigV4Signer::sigV4SignedURL (a session token, an expiry, a query of its
// own), fetched by curl from the Python signer's checking server on loopback, which rebuilds the signature from what
// it received: 200, and 403 once one byte of the query changes.
#include "clientruntime/TazuSigV4Signer.h"

#include "support/AuthTestSupport.h"
#include "support/clean_environment.h"
#include "support/signing_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace clientruntime::presignedurltest {
namespace {

using platform::async::syncWait;

// "<status> <body>" of a GET of |url| by curl.
std::string fetchedByCurl(const std::string &url) {
    const std::string command = "curl -s --max-time 10 -w ' %{http_code}' '" + url + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "curl did not start";
    }
    std::string out;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        out.append(buffer, n);
    }
    ::pclose(pipe);
    const std::size_t space = out.rfind(' ');
    return space == std::string::npos ? out : out.substr(space + 1) + " " + out.substr(0, space);
}

TEST(PresignedURL, CurlFetchesItAndAChangedQueryByteIsRefused) {
    // This signer hashes the empty body of a presigned request, and the server is told so.
    httptest::PortPeer server(
        {httptest::kPython,
         "-u",
         "-c",
         authtest::kSigningRules + "\nPRESIGNED_PAYLOAD = EMPTY_SHA.encode()\n" + authtest::kSignatureCheckingServer},
        "PORT ([0-9]+)");
    ASSERT_NE(server.port, 0u) << server.process.text();
    const auto port = static_cast<std::uint16_t>(server.port);

    auto builder = std::make_shared<HTTPRequestBuilder>();
    builder->withProtocol(URIScheme::http)
        .withHost("127.0.0.1")
        .withPort(port)
        .withPath("/shared/report.pdf")
        .withQueryItem(URIQueryItem{"versionId", "3"})
        .withHeader("Host", "127.0.0.1:" + std::to_string(port));
    auto resolver = std::make_shared<StaticTazuCredentialIdentityResolver>(TazuCredentialIdentity(
        "AKIDEXAMPLE",
        "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
        std::nullopt,
        std::nullopt,
        std::string("SessionTokenForThePresignedURL")));
    TazuSigV4Signer signer;
    const std::optional<std::string> url = syncWait(signer.sigV4SignedURL(
        builder, resolver, "svc", "us-east-1", std::chrono::system_clock::now(), 300, SigningAlgorithm::sigv4));
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("http://127.0.0.1:" + std::to_string(port) + "/shared/report.pdf?")) << *url;

    EXPECT_EQ(fetchedByCurl(*url), "200 signature ok");
    std::string changed = *url;
    const std::size_t at = changed.find("versionId=3");
    ASSERT_NE(at, std::string::npos) << *url;
    changed[at + 10] = '4';
    EXPECT_EQ(fetchedByCurl(changed), "403 signature mismatch");
}

} // namespace
} // namespace clientruntime::presignedurltest
