// The trusted CA file of the configuration's settings, over loopback TLS: a peer whose certificate only that CA
// signed is reached with it and refused without it.

#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "clientruntime/CRTClientEngine.h"

#include "support/BundleResources.h"
#include "support/Clients.h"

#include "platform/async/SyncWait.h"
#include "platform/net/UrlError.h"
#include "platform/testing/LoopbackServerProcess.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <string>

namespace clients::userpool::trustedcatest {
namespace {

using namespace clients::userpool::testing;
using Config = OstrelIdentityProviderClientConfiguration;

// Every client below sends this same input, so a different outcome comes from the client's
// settings and not from the request.
const InitiateAuthInput kRenewal{
    .authFlow = OstrelIdentityProviderClientTypes::AuthFlowType::refreshTokenAuth,
    .authParameters = {{{"REFRESH_TOKEN", "rt"}}},
    .clientId = "app-client-1"};

// One peer process serves the whole test. The trusting client goes first, which proves that the
// peer is up and answering; without that, the refusals that follow could just as well come from a
// dead server.
TEST(TrustedCAFile, TheRenewalReachesAPeerOnlyThatCATrusts) {
    const auto &resources = ::testsupport::BundleResources::shared();
    // Declared before the peer so that it is destroyed after it: the process is gone before the
    // folder that holds its record file.
    const ::testsupport::TempFolder folder;
    const std::filesystem::path record = folder.path() / "record.jsonl";
    // Zero means that no port was found. The number is needed twice, as text for the script that
    // listens and as a value for the helper that runs it.
    const std::uint16_t port = ::testsupport::unusedLoopbackPort();
    ASSERT_NE(port, 0);
    const ::testsupport::LoopbackServerProcess peer(
        QUORVEL_PYTHON,
        {"python3",
         USERPOOL_TEST_SUPPORT_DIR "/tls_peer.py",
         std::to_string(port),
         resources.file("server.pem").string(),
         resources.file("server.key").string(),
         record.string()},
        port);
    ASSERT_TRUE(peer.started());
    const std::string endpoint = "https://localhost:" + std::to_string(port);

    const OstrelIdentityProviderClient trusting(Config::make(Config::Settings{
        .tazuCredentialIdentityResolver = staticCredentials(),
        .ignoreConfiguredEndpointURLs = true,
        .region = "us-east-1",
        .signingRegion = "us-east-1",
        .retryStrategyOptions = retriesWithoutWaiting(0),
        .endpoint = endpoint,
        .trustedCAFile = resources.file("ca.pem"),
    }));
    const InitiateAuthOutput output = platform::async::syncWait(trusting.initiateAuth(kRenewal));
    ASSERT_TRUE(output.authenticationResult);
    EXPECT_EQ(output.authenticationResult->idToken, "peer-id");
    // Kept as the baseline for the last check, which compares the file with this text once the
    // refused attempts are over.
    const std::string recorded = ::testsupport::fileText(record);
    EXPECT_NE(recorded.find("\"target\": \"TazuOstrelIdentityProviderService.InitiateAuth\""), std::string::npos)
        << recorded;
    EXPECT_NE(recorded.find("\"REFRESH_TOKEN\": \"rt\""), std::string::npos) << recorded;

    for (const bool crtEngine : {false, true}) {
        SCOPED_TRACE(crtEngine ? "the common-runtime engine without the CA" : "the default engine");
        // The trusted CA file is left out on purpose, while the endpoint is the same one that has
        // just answered.
        Config::Settings settings{
            .tazuCredentialIdentityResolver = staticCredentials(),
            .region = "us-east-1",
            .retryStrategyOptions = retriesWithoutWaiting(0),
            .endpoint = endpoint,
        };
        // Only the second pass sets an engine; the first leaves the choice to the configuration.
        if (crtEngine) {
            settings.httpClientEngine =
                std::make_shared<clientruntime::CRTClientEngine>(clientruntime::HttpClientConfiguration());
        }
        const OstrelIdentityProviderClient untrusting(Config::make(std::move(settings)));
        // The handlers sort the outcomes by engine. The default engine must throw a UrlError with
        // the certificate code. The common-runtime engine must throw something else, of whatever
        // type, since a UrlError from it fails the first check in that handler.
        try {
            (void)platform::async::syncWait(untrusting.initiateAuth(kRenewal));
            ADD_FAILURE() << "an untrusted peer was reached";
        } catch (const platform::net::UrlError &error) {
            // The refusal says why, as OpenSSL gave it.
            EXPECT_FALSE(crtEngine);
            EXPECT_EQ(error.code(), platform::net::UrlError::Code::serverCertificateUntrusted);
            const std::string prefix = "the server's certificate was refused: ";
            // Requires at least five characters after the prefix, so an empty or token reason does
            // not pass.
            EXPECT_TRUE(error.detail().starts_with(prefix) && error.detail().size() > prefix.size() + 4)
                << error.detail();
        } catch (...) {
            EXPECT_TRUE(crtEngine);
        }
    }
    // Equal text shows that no refused client got as far as having a request recorded.
    EXPECT_EQ(::testsupport::fileText(record), recorded) << "nothing more reached the peer";
}

} // namespace
} // namespace clients::userpool::trustedcatest
