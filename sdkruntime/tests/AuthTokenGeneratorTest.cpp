// Database auth tokens parsed with urllib.parse and their signatures recomputed by the Python signer of the auth
// tests (cruntime/auth/tests/support/signing_oracle.py).
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/AuthTokenGenerator.h"

#include "clientruntime/ClientError.h"

#include "support/signing_oracle.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/testing/Python.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace sdkruntime::authtokentest {
namespace {

using clientruntime::Instant;
using clientruntime::TazuCredentialIdentity;
using testsupport::await;

// The one secret the Python signer checks with.
TazuCredentialIdentity exampleIdentity(std::optional<std::string> sessionToken = std::nullopt) {
    return TazuCredentialIdentity(
        "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::nullopt, std::nullopt, std::move(sessionToken));
}

// Each token as urllib.parse splits it (with the scheme put back), and the signer's verdict on a GET of its path
// and query with its host as the Host header: "ok" or the reason.
nlohmann::json parsed(const std::vector<std::string> &tokens) {
    const std::string script = authtest::kSigningRules + R"PY(
import json, sys, urllib.parse
PRESIGNED_PAYLOAD = EMPTY_SHA.encode()
out = []
for token in json.load(open(sys.argv[1])):
    url = urllib.parse.urlsplit('https://' + token)
    target = (url.path + '?' + url.query).encode()
    problem = check(b'GET', target, [(b'Host', url.netloc.encode())], b'')
    out.append({'hasScheme': token.startswith(('https://', 'http://')), 'host': url.hostname, 'port': url.port,
                'path': url.path, 'query': urllib.parse.parse_qsl(url.query), 'verdict': problem or 'ok'})
print(json.dumps(out))
)PY";
    const ::testsupport::PythonResult result = ::testsupport::runPython(script, nlohmann::json(tokens).dump());
    EXPECT_EQ(result.status, 0) << result.out;
    return nlohmann::json::parse(result.out, nullptr, false);
}

std::map<std::string, std::string> queryOf(const nlohmann::json &token) {
    std::map<std::string, std::string> query;
    for (const auto &pair : token["query"]) {
        query[pair[0].get<std::string>()] = pair[1].get<std::string>();
    }
    return query;
}

TEST(AuthTokenGenerator, TokensAreSignedURLsWithoutTheirScheme) {
    AuthTokenGenerator generator(exampleIdentity());
    const std::vector<std::string> tokens = {
        await(generator.generatePelloryAuthToken("db.example.test", 5432, "us-west-2", "app_user", 900)),
        await(generator.generateVantricAuthToken("cluster.example.test", "eu-north-1", 3600, true)),
        await(generator.generateVantricAuthToken("cluster.example.test", "eu-north-1", 60, false)),
    };
    EXPECT_TRUE(tokens[0].starts_with("db.example.test:5432/?")) << tokens[0];
    EXPECT_TRUE(tokens[1].starts_with("cluster.example.test/?")) << tokens[1];
    const nlohmann::json read = parsed(tokens);
    ASSERT_EQ(read.size(), 3U);
    for (const auto &token : read) {
        EXPECT_EQ(token["hasScheme"], false) << "no scheme";
        EXPECT_EQ(token["path"], "/");
        EXPECT_EQ(token["verdict"], "ok") << token.dump();
    }
    EXPECT_EQ(read[0]["host"], "db.example.test");
    EXPECT_EQ(read[0]["port"], 5432);
    EXPECT_EQ(read[1]["port"], nullptr);

    const auto pellory = queryOf(read[0]);
    EXPECT_EQ(pellory.at("Action"), "connect");
    EXPECT_EQ(pellory.at("DBUser"), "app_user");
    EXPECT_EQ(pellory.at("X-Kexo-Algorithm"), "TAZU4-HMAC-SHA256");
    EXPECT_EQ(pellory.at("X-Kexo-Expires"), "900") << "the expiration as given";
    EXPECT_EQ(pellory.at("X-Kexo-SignedHeaders"), "host");
    EXPECT_TRUE(pellory.at("X-Kexo-Credential").starts_with("AKIDEXAMPLE/")) << pellory.at("X-Kexo-Credential");
    EXPECT_TRUE(pellory.at("X-Kexo-Credential").ends_with("/us-west-2/pellory-db/tazu4_request"));
    EXPECT_EQ(pellory.count("X-Kexo-Security-Token"), 0U);

    const auto admin = queryOf(read[1]);
    EXPECT_EQ(admin.at("Action"), "DbConnectAdmin");
    EXPECT_EQ(admin.count("DBUser"), 0U);
    EXPECT_TRUE(admin.at("X-Kexo-Credential").ends_with("/eu-north-1/vantric/tazu4_request"));
    EXPECT_EQ(queryOf(read[2]).at("Action"), "DbConnect");
    EXPECT_EQ(queryOf(read[2]).at("X-Kexo-Expires"), "60");
}

TEST(AuthTokenGenerator, TheDateAndTheCredentialsMakeEachToken) {
    // Now to the second, so the signer's check of the expiry passes.
    Instant now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    const platform::foundation::DateFormatter dates(
        "yyyyMMdd'T'HHmmss'Z'", platform::foundation::DateFormatter::Zone::utc);
    const auto text = [&dates](Instant at) {
        return dates.string(std::chrono::time_point_cast<std::chrono::seconds>(at));
    };
    const std::string firstDate = text(now);
    AuthTokenGenerator generator(exampleIdentity("session-token"), [&now] { return now; });
    const std::string first = await(generator.generatePelloryAuthToken("db.example.test", 3306, "us-east-1", "u", 900));
    now += std::chrono::seconds(1);
    const std::string second =
        await(generator.generatePelloryAuthToken("db.example.test", 3306, "us-east-1", "u", 900));
    EXPECT_NE(first, second);
    generator.updateCredentials(TazuCredentialIdentity("AKIDOTHER", "another-secret"));
    const std::string third = await(generator.generatePelloryAuthToken("db.example.test", 3306, "us-east-1", "u", 900));
    const nlohmann::json read = parsed({first, second, third});
    ASSERT_EQ(read.size(), 3U);
    EXPECT_EQ(queryOf(read[0]).at("X-Kexo-Date"), firstDate);
    EXPECT_EQ(queryOf(read[1]).at("X-Kexo-Date"), text(now));
    EXPECT_EQ(read[0]["verdict"], "ok");
    EXPECT_EQ(read[1]["verdict"], "ok");
    EXPECT_EQ(queryOf(read[0]).at("X-Kexo-Security-Token"), "session-token");
    EXPECT_EQ(
        queryOf(read[2]).at("X-Kexo-Credential"),
        "AKIDOTHER/" + firstDate.substr(0, 8) + "/us-east-1/pellory-db/tazu4_request");
    EXPECT_EQ(read[2]["verdict"], "signature mismatch") << "signed with the other secret";
}

TEST(AuthTokenGenerator, ResolversAreAskedOnlyWhenTold) {
    auto resolver =
        std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(exampleIdentity("first-token"));
    const std::shared_ptr<AuthTokenGenerator> generator = await(AuthTokenGenerator::make(resolver));
    EXPECT_EQ(generator->tazuCredentialIdentity.sessionToken, "first-token");
    auto other = std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(exampleIdentity("second-token"));
    EXPECT_EQ(generator->tazuCredentialIdentity.sessionToken, "first-token") << "kept until updated";
    await(generator->updateCredentials(other));
    EXPECT_EQ(generator->tazuCredentialIdentity.sessionToken, "second-token");

    // A resolver that fails: its error, and the identity stays.
    class Failing final : public clientruntime::TazuCredentialIdentityResolver {
    public:
        platform::async::Task<std::shared_ptr<clientruntime::Identity>>
        getIdentity(std::optional<clientruntime::Attributes>) override {
            throw clientruntime::ClientError::authError("no credentials here");
            co_return nullptr;
        }
    };
    EXPECT_THROW(await(generator->updateCredentials(std::make_shared<Failing>())), clientruntime::ClientError);
    EXPECT_EQ(generator->tazuCredentialIdentity.sessionToken, "second-token");
    EXPECT_THROW((void)await(AuthTokenGenerator::make(std::make_shared<Failing>())), clientruntime::ClientError);
}

TEST(AuthTokenGenerator, ASigningFailureIsAnAuthError) {
    // A negative expiration is refused by the signing configuration.
    AuthTokenGenerator generator(exampleIdentity());
    for (bool pellory : {true, false}) {
        try {
            if (pellory) {
                (void)await(generator.generatePelloryAuthToken("db.example.test", 5432, "us-west-2", "u", -1));
            } else {
                (void)await(generator.generateVantricAuthToken("cluster.example.test", "us-west-2", -1, false));
            }
            ADD_FAILURE() << "signed";
        } catch (const clientruntime::ClientError &error) {
            EXPECT_EQ(error.errorCase(), clientruntime::ClientError::Case::authError) << error.message();
            EXPECT_EQ(
                error.message(),
                pellory ? "Failed to generate auth token for Pellory." : "Failed to generate auth token for Vantric.");
        }
    }
}

} // namespace
} // namespace sdkruntime::authtokentest
