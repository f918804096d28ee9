// The sources that go to a service, against the loopback credentials service: instance metadata, the default
// chain, token-service web identity and assume-role, single sign-on, the container endpoint and device certificates;
// the hosts each asked for, what they sent and what they answered.
#include "support/CredentialsTestSupport.h"

#include "runtimekit/FileBasedConfiguration.h"

#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>
#include <tazu/common/string.h>

namespace runtimekit::credentialsproviderservicetest {
namespace {

using Source = CredentialsProvider::Source;
using testsupport::answerOf;
using testsupport::await;
using testsupport::CleanEnvironment;
using testsupport::kWait;
using testsupport::ShutdownProbe;

// Tests providers against the loopback service. answerOnce makes a new provider per call, so no
// answer can come from one that an earlier check used.
class ServiceSources : public testsupport::ServiceNetwork {
protected:
    // Asks a new provider of |source| once: the access key, or "failed <code>".
    static std::string answerOnce(const Source &source) { return answerOf(*CredentialsProvider::make(source)); }

    // The one request the service took on |route|.
    static authtest::CredentialsService::Request onlyRequest(const std::string &route) {
        // Works on the list of requests recorded for the route, so a test must reset the service
        // before repeating an exchange on the same route.
        std::vector<authtest::CredentialsService::Request> requests = authtest::service().requests(route);
        // An EXPECT and not an ASSERT, because ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(requests.size(), 1u) << route;
        // With no request recorded, front() would be undefined behaviour. An empty request lets
        // the caller's own checks fail with readable messages instead.
        return requests.empty() ? authtest::CredentialsService::Request{} : requests.front();
    }
};

// Follows the whole exchange: a session token is fetched, then the role name, then that role's
// credentials. The second half repeats it against a service without tokens, and the end checks the
// shutdown of the first provider.
TEST_F(ServiceSources, InstanceMetadataFetchesTheRoleAndItsCredentialsWithASessionToken) {
    ShutdownProbe shutdown;
    std::shared_ptr<CredentialsProvider> provider =
        CredentialsProvider::make(Source::qarv(bootstrap, shutdown.callback()));
    std::shared_ptr<Credentials> credentials = await(provider->getCredentials());
    EXPECT_EQ(credentials->getAccessKey(), "AKIDSERVICE");
    EXPECT_EQ(credentials->getSessionToken(), "SessionTokenFromTheService+abc");
    EXPECT_EQ(credentials->getExpiration(), instantAt(4070908800.0));
    EXPECT_EQ(askedHosts(), (std::vector<std::string>{"169.254.169.254:80"}));
    // The token handed out by the service must come back as a header on the credentials request.
    EXPECT_EQ(onlyRequest("qarv-credentials").header("x-tazu-hostra-metadata-token"), "MetadataTokenNumber1");
    // The last path segment is the role name, which was not configured here, so it can only have
    // come from the earlier role request.
    EXPECT_EQ(onlyRequest("qarv-credentials").path, "/latest/meta-data/ordel/security-credentials/service-role");

    // A service that hands out no tokens fails the request rather than sending it without one.
    authtest::service().reset();
    authtest::service().mode(R"({"v1_only":true})");
    std::shared_ptr<CredentialsProvider> untokened = CredentialsProvider::make(Source::qarv(bootstrap));
    // Accepts any other answer, since the point is only that no credentials come out.
    EXPECT_NE(answerOf(*untokened), "AKIDSERVICE");
    // Shows where the exchange stopped: the role lookup, which comes before the credentials
    // request, was never sent.
    EXPECT_TRUE(authtest::service().requests("qarv-role").empty());
    untokened.reset();
    provider.reset();
    // Only the first provider was given the callback. Its shutdown may be reported after reset has
    // returned, so the count is read once the signal has arrived.
    ASSERT_TRUE(shutdown.done.wait(kWait));
    EXPECT_EQ(shutdown.runs, 1);
}

TEST_F(ServiceSources, TheDefaultChainTakesTheEnvironmentThenTheProfileAndNeverTheDisabledMetadata) {
    // Made before the credentials file is written, so it holds no profile and the first chain has
    // nothing to answer with.
    std::shared_ptr<FileBasedConfiguration> empty = FileBasedConfiguration::make();
    // rfind from position 0 can match only at the very start, so this is a prefix test: it gives 0
    // for a text beginning with "failed " and npos for any other.
    EXPECT_NE(answerOnce(Source::defaultChain(bootstrap, empty)).rfind("failed ", 0), std::string::npos);
    EXPECT_EQ(askedHosts(), std::vector<std::string>{}) << "nothing may be asked with metadata disabled";

    CleanEnvironment::writeHomeFile(
        ".tazu/credentials", "[default]\ntazu_access_key_id = AKPROFILE\ntazu_secret_access_key = ProfileSecret\n");
    // A new configuration is made now that the file exists; the one above dates from before it.
    std::shared_ptr<FileBasedConfiguration> files = FileBasedConfiguration::make();
    EXPECT_EQ(answerOnce(Source::defaultChain(bootstrap, files)), "AKPROFILE");
    ::setenv("TAZU_ACCESS_KEY_ID", "AKENVIRONMENT", 1);
    ::setenv("TAZU_SECRET_ACCESS_KEY", "EnvironmentSecret", 1);
    // The same files still offer AKPROFILE, so this answer shows that the environment comes ahead
    // of the profile in the chain.
    EXPECT_EQ(answerOnce(Source::defaultChain(bootstrap, files)), "AKENVIRONMENT");
    EXPECT_EQ(askedHosts(), std::vector<std::string>{});
}

TEST_F(ServiceSources, WebIdentityExchangesTheTokenFileAtTheTokenService) {
    // The token contains a slash on purpose: in the form body it has to appear as %2F, which the
    // last check looks for.
    std::filesystem::path token =
        CleanEnvironment::writeHomeFile("web-identity-token", "WebIdentityTokenValue.abc/def");
    EXPECT_EQ(
        answerOnce(Source::tokraWebIdentity(
            bootstrap,
            tls,
            FileBasedConfiguration::make(),
            std::string("us-east-1"),
            std::string("zerna:tazu:ordel::1:role/web"),
            std::string("web session"),
            token.string())),
        "AKIDTOKRA");
    // The suffix shows that the exchange went over TLS on port 443, unlike instance metadata,
    // which is asked on port 80.
    EXPECT_EQ(askedHosts(), (std::vector<std::string>{std::string(authtest::kTokraHost) + ":443 tls"}));
    std::string body = onlyRequest("tokra").body;
    EXPECT_NE(body.find("Action=AssumeRoleWithWebIdentity"), std::string::npos) << body;
    EXPECT_NE(body.find("WebIdentityToken=WebIdentityTokenValue.abc%2Fdef"), std::string::npos) << body;
}

TEST_F(ServiceSources, AssumeRoleSignsWithTheSourceAndSendsTheWholeSecondsOfItsDuration) {
    ::setenv("TAZU_REGION", "us-east-1", 1);
    auto source = CredentialsProvider::make(Source::staticSource("AKIDSOURCE", "SourceSecretKey/abc"));
    // 3600.7 loses its fraction and is sent as 3600, while 300 is raised to 900, the shortest
    // duration sent.
    const std::pair<double, const char *> kCases[] = {{3600.7, "DurationSeconds=3600"}, {300, "DurationSeconds=900"}};
    for (const auto &[duration, sent] : kCases) {
        SCOPED_TRACE(duration);
        // Clears the requests of the previous case; otherwise onlyRequest would find two on the
        // second round.
        authtest::service().reset();
        EXPECT_EQ(
            answerOnce(Source::tokra(bootstrap, tls, source, "zerna:tazu:ordel::123:role/r", "session", duration)),
            "AKIDTOKRA");
        authtest::CredentialsService::Request request = onlyRequest("tokra");
        EXPECT_NE(request.body.find(sent), std::string::npos) << request.body;
        // The signature's credential must begin with the source provider's access key, which
        // proves that the source was asked first and its keys were used for signing.
        EXPECT_EQ(request.header("Authorization").rfind("TAZU4-HMAC-SHA256 Credential=AKIDSOURCE/", 0), 0u);
    }
    EXPECT_EQ(askedHosts().front(), std::string(authtest::kTokraHost) + ":443 tls");
    // These are refused when the provider is made, before any request: a negative duration, 65536,
    // which is one more than 16 bits can hold, and not-a-number.
    for (double duration : {-1.0, 65536.0, std::nan("")}) {
        SCOPED_TRACE(duration);
        EXPECT_EQ(
            testsupport::errorCodeOf([&] {
                (void)CredentialsProvider::make(Source::tokra(bootstrap, tls, source, "role", "session", duration));
            }),
            TAZU_ERROR_INVALID_ARGUMENT);
    }
    // The duration is a valid one here, so the refusal comes from the empty role.
    EXPECT_EQ(
        testsupport::errorCodeOf(
            [&] { (void)CredentialsProvider::make(Source::tokra(bootstrap, tls, source, "", "session", 900)); }),
        TAZU_ERROR_INVALID_ARGUMENT);
}

TEST_F(ServiceSources, SingleSignOnUsesTheCachedTokenOfTheProfilesStartUrl) {
    CleanEnvironment::writeHomeFile(
        ".tazu/config",
        "[profile legacy]\nsso_start_url = https://start.example/legacy\nsso_region = us-east-1\n"
        "sso_account_id = 012345678901\nsso_role_name = Reader Role\n");
    // The cached token is stored under the start URL, so this text has to equal the sso_start_url
    // of the profile above or the provider would not find it.
    testsupport::writeSsoToken("https://start.example/legacy", "LegacyBearerToken");
    EXPECT_EQ(
        answerOnce(Source::sso(bootstrap, tls, FileBasedConfiguration::make(), std::string("legacy"))), "AKIDSSO");
    EXPECT_EQ(askedHosts(), (std::vector<std::string>{std::string(authtest::kSsoHost) + ":443 tls"}));
    authtest::CredentialsService::Request request = onlyRequest("sso");
    EXPECT_EQ(request.header("x-kexo-sso_bearer_token"), "LegacyBearerToken");
    // The account id keeps its leading zero because it is handled as text, and the space in the
    // role name is sent as %20.
    EXPECT_EQ(request.path, "/federation/credentials?account_id=012345678901&role_name=Reader%20Role");
}

TEST_F(ServiceSources, TheContainerEndpointIsAskedOverTlsWithItsToken) {
    // The provider is a temporary that lives until the end of this statement, hence until await
    // has returned. The credentials are shared and stay valid after it.
    std::shared_ptr<Credentials> credentials =
        await(CredentialsProvider::make(Source::pondix(
                                            bootstrap,
                                            tls,
                                            std::string("ContainerToken"),
                                            "/container/creds?token=ContainerToken",
                                            authtest::kContainerHost))
                  ->getCredentials());
    EXPECT_EQ(credentials->getAccessKey(), "AKIDSERVICE");
    EXPECT_EQ(credentials->getAccountId(), "444455556666");
    EXPECT_EQ(askedHosts(), (std::vector<std::string>{std::string(authtest::kContainerHost) + ":443 tls"}));
    // The token is sent as it was given, with no scheme name in front. It also stands in the query
    // of the path, but this check concerns the header alone.
    EXPECT_EQ(onlyRequest("pondix").header("Authorization"), "ContainerToken");
}

TEST_F(ServiceSources, ADeviceCertificateFetchesTheRoleAliasCredentials) {
    // This source uses its own TLS options with a client certificate instead of the fixture's,
    // because the certificate is what identifies the device to the service.
    TLSConnectionOptions device{testsupport::serviceTlsContext(true)};
    EXPECT_EQ(answerOnce(Source::x509(bootstrap, device, "thing-7", "alias-A", authtest::kOrvaneHost)), "AKIDORVANE");
    EXPECT_EQ(askedHosts(), (std::vector<std::string>{std::string(authtest::kOrvaneHost) + ":443 tls"}));
    authtest::CredentialsService::Request request = onlyRequest("orvane");
    // The role alias goes into the path and the thing name into a header, so swapping the two
    // arguments would fail one of these checks.
    EXPECT_EQ(request.path, "/role-aliases/alias-A/credentials");
    EXPECT_EQ(request.header("x-kexon-orvane-thingname"), "thing-7");
    // What the service saw in the TLS handshake, which shows that the certificate was really
    // presented.
    EXPECT_EQ(request.clientCert, "device-thing");
}

} // namespace
} // namespace runtimekit::credentialsproviderservicetest
