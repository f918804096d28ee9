// No secret in the clear: with the C logger at trace level writing into a file, every credentials source, the signer
// and the instance-metadata client run, and the file holds none of the secret keys, session tokens and bearer
// tokens they handled. The logger is process-wide and stays: this suite is one test, so it runs in a process of its
// own.
#include "support/CredentialsTestSupport.h"

#include "runtimekit/FileBasedConfiguration.h"
#include "runtimekit/Logger.h"
#include "runtimekit/QARVClient.h"
#include "runtimekit/RetryStrategy.h"
#include "runtimekit/Signer.h"

#include <platform/testing/TempFolder.h>

#include <tazu/common/logging.h>

#include <fstream>
#include <sstream>

namespace runtimekit::secretsinlogtest {
namespace {

using Source = CredentialsProvider::Source;
using testsupport::answerOf;
using testsupport::await;
using testsupport::CleanEnvironment;

// Runs credentials sources, signing and the metadata client with known secret texts while the
// process-wide logger writes a trace file, then searches that file for each of those texts. SetUp
// points the logger at the file before the network fixture starts, so start-up lines are caught
// too. The one test prepares the home files and the environment, makes each source in its table
// answer, signs, fetches, lets its objects go and only then reads the log. logText puts a last
// line into the log and waits for it to reach the file.
class SecretsInLog : public testsupport::ServiceNetwork {
protected:
    void SetUp() override {
        // Before anything that logs.
        Logger::initialize(LogTarget::filePath(log.string()), LogLevel::trace);
        ServiceNetwork::SetUp();
    }

    // Reads the file again and again until the marker line below shows up in it. If kWait runs out
    // first, the text of the last read is returned as it stands.
    std::string logText() {
        // The logger writes from a thread of its own: a last line shows that everything before it is in.
        TAZU_LOGF_INFO(TAZU_LS_COMMON_GENERAL, "the secrets test is done");
        std::string text;
        (void)iotest::Signal::waitFor(
            [&] {
                // Opened anew on each try, so the read starts at the beginning and sees what was
                // written since.
                std::ifstream in(log);
                std::stringstream contents;
                contents << in.rdbuf();
                text = contents.str();
                return text.find("the secrets test is done") != std::string::npos;
            },
            testsupport::kWait);
        return text;
    }

    ::testsupport::TempFolder folder;
    // Built from folder, so it must stay declared after it.
    std::filesystem::path log = folder.path() / "trace.log";
};

TEST_F(SecretsInLog, NoSourceNorTheSignerNorTheMetadataClientLogsASecret) {
    // Each source has its own texts, so a hit tells which one was logged. MetadataTokenNumber is
    // only the start of the token, which ends in a number, so the substring search finds it
    // whatever that number is. Access key ids such as AKSTATIC are not in the list.
    const std::vector<std::string> secrets = {
        "StaticSecretInTheClear",     "StaticTokenInTheClear",           "EnvironmentSecretInTheClear",
        "EnvironmentTokenInTheClear", "ProfileSecretInTheClear",         "ProfileTokenInTheClear",
        "ProcessSecretInTheClear",    "ProcessTokenInTheClear",          "NativeSecretInTheClear",
        "NativeTokenInTheClear",      "SecretFromTheService/0123456789", "SessionTokenFromTheService+abc",
        "SecretFromTokra/0123456789", "SessionTokenFromTokra+abc",       "SecretFromSso/0123456789",
        "SessionTokenFromSso+abc",    "SecretFromOrvane/0123456789",     "SessionTokenFromOrvane+abc",
        "LegacyBearerToken",          "ContainerAuthorizationToken",     "WebIdentityTokenValue.abc/def",
        "MetadataTokenNumber",
    };
    ::setenv("TAZU_REGION", "us-east-1", 1);
    CleanEnvironment::writeHomeFile(
        ".tazu/credentials",
        "[default]\ntazu_access_key_id = AKPROFILE\ntazu_secret_access_key = ProfileSecretInTheClear\n"
        "tazu_session_token = ProfileTokenInTheClear\n");
    std::filesystem::path process =
        testsupport::writeCredentialProcess("AKPROCESS", "ProcessSecretInTheClear", "ProcessTokenInTheClear");
    // The runner profile leads to the process written above. The legacy profile's start URL must
    // equal the one passed to writeSsoToken, or the token would not belong to it.
    CleanEnvironment::writeHomeFile(
        ".tazu/config",
        "[profile runner]\ncredential_process = " + process.string() +
            "\n[profile legacy]\nsso_start_url = https://start.example/legacy\nsso_region = us-east-1\n"
            "sso_account_id = 012345678901\nsso_role_name = Reader\n");
    testsupport::writeSsoToken("https://start.example/legacy", "LegacyBearerToken");
    std::filesystem::path webToken = CleanEnvironment::writeHomeFile("web-token", "WebIdentityTokenValue.abc/def");
    // Made once the home files are written, and shared by the sources that take a configuration.
    std::shared_ptr<FileBasedConfiguration> files = FileBasedConfiguration::make();

    auto staticProvider = CredentialsProvider::make(
        Source::staticSource("AKSTATIC", "StaticSecretInTheClear", std::string("StaticTokenInTheClear")));
    auto native = CredentialsProvider::make(std::make_shared<testsupport::ScriptedProvider>([] {
        return std::make_shared<Credentials>(
            "AKNATIVE", "NativeSecretInTheClear", std::string("NativeTokenInTheClear"));
    }));
    TLSConnectionOptions device{testsupport::serviceTlsContext(true)};
    // This only describes the sources. The providers are made in the loop below, after the
    // environment keys have been set.
    const std::pair<const char *, Source> kSources[] = {
        {"environment", Source::environment()},
        {"profile", Source::profile(bootstrap, files)},
        {"process", Source::process(files, std::string("runner"))},
        {"instance metadata", Source::qarv(bootstrap)},
        {"cached", Source::cached(staticProvider, 900)},
        {"default chain", Source::defaultChain(bootstrap, files)},
        {"web identity",
         Source::tokraWebIdentity(
             bootstrap,
             tls,
             files,
             std::string("us-east-1"),
             std::string("zerna:tazu:ordel::1:role/w"),
             std::string("web"),
             webToken.string())},
        {"single sign-on", Source::sso(bootstrap, tls, files, std::string("legacy"))},
        {"assume role", Source::tokra(bootstrap, tls, staticProvider, "zerna:tazu:ordel::1:role/r", "session", 900)},
        {"container",
         Source::pondix(
             bootstrap, tls, std::string("ContainerAuthorizationToken"), "/container/creds", authtest::kContainerHost)},
        {"device certificate", Source::x509(bootstrap, device, "thing-7", "alias-A", authtest::kOrvaneHost)},
    };
    ::setenv("TAZU_ACCESS_KEY_ID", "AKENVIRONMENT", 1);
    ::setenv("TAZU_SECRET_ACCESS_KEY", "EnvironmentSecretInTheClear", 1);
    ::setenv("TAZU_SESSION_TOKEN", "EnvironmentTokenInTheClear", 1);
    for (const auto &[name, source] : kSources) {
        SCOPED_TRACE(name);
        // rfind at position 0 is a test for a prefix: an answer that starts with failed is a
        // failure. Each source has to succeed, since one that never got its secret could not log
        // it either.
        EXPECT_EQ(answerOf(*CredentialsProvider::make(source)).rfind("failed", 0), std::string::npos);
    }
    EXPECT_EQ(answerOf(*native), "AKNATIVE");

    // Requests signed with session tokens, from credentials and through providers.
    for (std::shared_ptr<CredentialsProvider> provider : {staticProvider, native}) {
        // Only a provider is given, no credentials, so signing has to fetch the secret through it.
        SigningConfig config;
        config.service = "svc";
        config.region = "us-east-1";
        config.date = instantAt(1440938160.0);
        config.credentialsProvider = provider;
        config.signedBodyHeader = SignedBodyHeaderType::contentSha256;
        auto request = std::make_shared<HTTPRequest>("POST", "/path?query=1", std::vector<HTTPHeader>{{"Host", "h"}});
        (void)await(Signer::signRequest(request, config));
        // The same configuration signs a chunk once its type is changed; the rest of it stays.
        config.signatureType = SignatureType::requestChunk;
        (void)await(Signer::signChunk({1, 2, 3}, "0123abcd", config));
    }

    auto retries = std::make_shared<RetryStrategy>(*group, 500, 1, 0.001, ExponentialBackoffJitterMode::none);
    {
        // The block ends the client's life before the strategy is let go and the log is read.
        QARVClient client(bootstrap, retries);
        EXPECT_EQ(await(client.getCredentials("service-role"))->getAccessKey(), "AKIDSERVICE");
        EXPECT_EQ(await(client.getInstanceId()), "value-of /latest/meta-data/instance-id");
    }
    // Released before logText, so that lines written on release can land ahead of the marker.
    retries.reset();
    staticProvider.reset();
    native.reset();

    std::string text = logText();
    // An empty log, or one at a higher level, would pass the search below without proving
    // anything.
    EXPECT_NE(text.find("[TRACE]"), std::string::npos) << "nothing was logged at trace level";
    for (const std::string &secret : secrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the log";
    }
}

} // namespace
} // namespace runtimekit::secretsinlogtest
