/*
 * Checks verifyServerCertificateChain against certificates from a shared fixture. One test runs a
 * table of chains, CA files and hosts and looks only at whether each is accepted; the other pins
 * the text of two refusals. Both read nullopt as success, as the function's callers do.
 */
#include "app/signin/webview/CertificateChainTrust.h"

#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::TestCertificates;

TEST(CertificateChainTrust, OnlyAServerCertificateOfTheCaForTheHostVerifies) {
    const auto &certs = TestCertificates::shared();
    struct Case {
        const char *what;
        std::vector<std::string> chain;
        std::string caFile;
        std::string host;
        bool verifies;
    };
    // Most rows change one input of an accepted call, so a wrong result points at the rule that
    // broke. The rows with no chain and no host end at the function's first guard, and the row
    // that is not PEM ends before the CA file is opened.
    const std::vector<Case> cases = {
        {"the CA's server, by name", {certs.pem("server.pem")}, "ca.pem", "right.localhost", true},
        {"the CA's server, by address", {certs.pem("server.pem")}, "ca.pem", "127.0.0.1", true},
        {"names are case-blind", {certs.pem("server.pem")}, "ca.pem", "RIGHT.localhost", true},
        {"another host", {certs.pem("server.pem")}, "ca.pem", "wrong.localhost", false},
        {"another address", {certs.pem("server.pem")}, "ca.pem", "127.0.0.2", false},
        {"another CA's server", {certs.pem("other.pem")}, "ca.pem", "right.localhost", false},
        {"against another CA", {certs.pem("server.pem")}, "otherca.pem", "right.localhost", false},
        {"a client certificate", {certs.pem("client.pem")}, "ca.pem", "right.localhost", false},
        {"the CA itself", {certs.pem("ca.pem")}, "ca.pem", "right.localhost", false},
        {"not PEM",
         {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"},
         "ca.pem",
         "right.localhost",
         false},
        {"no chain", {}, "ca.pem", "right.localhost", false},
        {"no host", {certs.pem("server.pem")}, "ca.pem", "", false},
        {"no CA file", {certs.pem("server.pem")}, "missing.pem", "right.localhost", false},
    };
    for (const auto &c : cases) {
        auto refusal = app::verifyServerCertificateChain(c.chain, certs.file(c.caFile), c.host);
        // On a mismatch the output names the row and gives the refusal's reason, or "verified"
        // when there was none.
        EXPECT_EQ(!refusal.has_value(), c.verifies) << c.what << ": " << refusal.value_or("verified");
    }
}

// These texts come from OpenSSL's own error strings, so a change of wording there would fail this
// test though the refusals still worked.
TEST(CertificateChainTrust, RefusalsSayWhy) {
    const auto &certs = TestCertificates::shared();
    EXPECT_EQ(
        app::verifyServerCertificateChain({certs.pem("server.pem")}, certs.file("ca.pem"), "wrong.localhost"),
        "hostname mismatch");
    EXPECT_EQ(
        app::verifyServerCertificateChain({certs.pem("other.pem")}, certs.file("ca.pem"), "right.localhost"),
        "unable to get local issuer certificate");
}

} // namespace
