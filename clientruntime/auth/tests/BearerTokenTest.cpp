// Bearer tokens: the single-sign-on resolver reading the cache file that hashlib.sha1 of the session names, the
// token file's eight members, and the chain's walk.
#include "clientruntime/BearerTokenResolvers.h"
#include "clientruntime/ClientError.h"

#include "platform/testing/Python.h"
#include "support/AuthTestSupport.h"
#include "support/clean_environment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace clientruntime::bearertokentest {
namespace {

using authtestsupport::expectClientError;
using platform::async::syncWait;
using runtimekit::testsupport::CleanEnvironment;

const std::string kLoadFailure = "Failed to load token file.";
const std::string kNoSession = "Failed to retrieve name of sso-session name in the config file.";

// The cache file's name as Python's hashlib names it.
std::string sha1ByPython(const std::string &text) {
    // The script opens its argument as a file in binary mode, so a name such as "my-session ü" is
    // hashed as its raw bytes, with no text decoding in between.
    const auto python = testsupport::runPython(
        "import hashlib, sys\nprint(hashlib.sha1(open(sys.argv[1], 'rb').read()).hexdigest())\n", text);
    EXPECT_EQ(python.status, 0) << python.out;
    // print ends the digest with a newline, which must not get into the file name.
    return python.out.substr(0, python.out.find('\n'));
}

// Builds a complete, valid token file. Tests start from it and spoil one member at a time, so a
// failure can be traced to that member.
nlohmann::json tokenFile(const std::string &accessToken, const std::string &expiresAt = "2099-01-01T00:00:00Z") {
    return {
        {"startUrl", "https://portal.example/start"},
        {"region", "us-east-1"},
        {"accessToken", accessToken},
        {"expiresAt", expiresAt},
        {"clientId", "client"},
        {"clientSecret", "client-secret"},
        {"registrationExpiresAt", "2099-01-01T00:00:00Z"},
        {"refreshToken", "refresh"}};
}

// Takes the session name, not the profile name, since the cache file is named after the session.
void writeCache(const std::string &session, const nlohmann::json &document) {
    CleanEnvironment::writeHomeFile(".tazu/sso/cache/" + sha1ByPython(session) + ".json", document.dump());
}

std::string tokenOf(const std::shared_ptr<BearerTokenIdentityResolver> &resolver) {
    return syncWait(resolveBearerTokenIdentity(resolver, std::nullopt)).token;
}

TEST(SSOBearerToken, ReadsTheCacheFileNamedBySha1OfTheSession) {
    // Three profiles: the default one with a non-ASCII session name, one with a plain session, and
    // one that exists but has no session.
    CleanEnvironment::writeHomeFile(
        ".tazu/config",
        "[profile default]\nsso_session = my-session ü\n[profile other]\nsso_session = other\n[profile none]\n"
        "region = us-east-1\n");
    // This profile is missing from the config file, so resolving it shows that the credentials
    // file is searched for sessions too.
    CleanEnvironment::writeHomeFile(".tazu/credentials", "[only-in-credentials]\nsso_session = from-credentials\n");
    writeCache("my-session ü", tokenFile("SSOAccessTokenDefault", "2001-01-01T00:00:00Z"));
    writeCache("other", tokenFile("SSOAccessTokenOther"));
    writeCache("from-credentials", tokenFile("SSOAccessTokenCredentials"));
    EXPECT_EQ(
        SSOBearerTokenIdentityResolver::tokenFilePath("other"),
        CleanEnvironment::home() / ".tazu/sso/cache" / (sha1ByPython("other") + ".json"));

    // An expired token is handed out all the same, without an expiration.
    auto resolver = std::make_shared<SSOBearerTokenIdentityResolver>();
    // The file behind this token says it expired in 2001. The resolver neither refuses it nor
    // passes the date on, so a caller can't learn from the identity that the token is old.
    const BearerTokenIdentity identity = syncWait(resolveBearerTokenIdentity(resolver, std::nullopt));
    EXPECT_EQ(identity.token, "SSOAccessTokenDefault");
    EXPECT_EQ(identity.expiration(), std::nullopt);
    // The constructor argument is a profile name, while tokenFilePath above takes a session name.
    // Here both happen to be "other"; in the next check the profile only-in-credentials leads to
    // the session from-credentials.
    EXPECT_EQ(tokenOf(std::make_shared<SSOBearerTokenIdentityResolver>("other")), "SSOAccessTokenOther");
    EXPECT_EQ(
        tokenOf(std::make_shared<SSOBearerTokenIdentityResolver>("only-in-credentials")), "SSOAccessTokenCredentials");
    ::setenv("TAZU_PROFILE", "other", 1);
    // With no argument the profile comes from TAZU_PROFILE, so the resolver is made after the
    // variable is set. Without the variable, the first resolver above used the default profile.
    EXPECT_EQ(tokenOf(std::make_shared<SSOBearerTokenIdentityResolver>()), "SSOAccessTokenOther");

    // A profile without a session and, next, a profile that does not exist give the same error, so
    // callers can't tell the two apart by it.
    expectClientError(
        std::make_shared<SSOBearerTokenIdentityResolver>("none")->getIdentity(std::nullopt),
        ClientError::Case::dataNotFound,
        kNoSession);
    expectClientError(
        std::make_shared<SSOBearerTokenIdentityResolver>("missing")->getIdentity(std::nullopt),
        ClientError::Case::dataNotFound,
        kNoSession);
    // The default chain fails with the resolver's error, not its own.
    ::setenv("TAZU_PROFILE", "none", 1);
    expectClientError(
        std::make_shared<DefaultBearerTokenIdentityResolverChain>()->getIdentity(std::nullopt),
        ClientError::Case::dataNotFound,
        kNoSession);
}

TEST(SSOBearerToken, TheTokenFileNeedsAllEightTextMembers) {
    const std::filesystem::path path = CleanEnvironment::home() / "token.json";
    // Each member is spoiled in two ways, first left out and then given as a number, though only
    // accessToken is returned. Both ways give the same error and message.
    for (const char *key :
         {"startUrl",
          "region",
          "accessToken",
          "expiresAt",
          "clientId",
          "clientSecret",
          "registrationExpiresAt",
          "refreshToken"}) {
        SCOPED_TRACE(key);
        nlohmann::json without = tokenFile("t");
        without.erase(key);
        CleanEnvironment::writeHomeFile("token.json", without.dump());
        authtestsupport::expectClientErrorOf(
            [&] { (void)loadTokenFile(path); }, ClientError::Case::dataNotFound, kLoadFailure);
        nlohmann::json notText = tokenFile("t");
        notText[key] = 7;
        CleanEnvironment::writeHomeFile("token.json", notText.dump());
        authtestsupport::expectClientErrorOf(
            [&] { (void)loadTokenFile(path); }, ClientError::Case::dataNotFound, kLoadFailure);
    }
    // The first two texts are not JSON, the third is JSON but not an object, and the fourth is an
    // object whose one member is spelled with a capital A.
    for (const char *text : {"", "not json", "[]", R"({"AccessToken": "t"})"}) {
        SCOPED_TRACE(text);
        CleanEnvironment::writeHomeFile("token.json", text);
        authtestsupport::expectClientErrorOf(
            [&] { (void)loadTokenFile(path); }, ClientError::Case::dataNotFound, kLoadFailure);
    }
    // Unknown members are tolerated, even ones that are not text, so the check covers the eight
    // names and nothing else in the file.
    nlohmann::json more = tokenFile("the-access-token");
    more["extra"] = {1, 2};
    CleanEnvironment::writeHomeFile("token.json", more.dump());
    EXPECT_EQ(loadTokenFile(path), "the-access-token");
    authtestsupport::expectClientErrorOf(
        [&] { (void)loadTokenFile(CleanEnvironment::home() / "absent.json"); },
        ClientError::Case::dataNotFound,
        kLoadFailure);
}

// Stands in for a real resolver: a given text, even an empty one, is returned as a token, and an
// absent one makes the call throw.
class ScriptedResolver final : public BearerTokenIdentityResolver {
public:
    explicit ScriptedResolver(std::optional<std::string> token) : token_(std::move(token)) {}
    platform::async::Task<std::shared_ptr<Identity>> getIdentity(std::optional<Attributes>) override {
        // Counted before the throw, so a failing call is counted like a successful one.
        ++calls;
        if (!token_) {
            throw ClientError::unknownError("scripted failure");
        }
        co_return std::make_shared<BearerTokenIdentity>(*token_);
    }
    std::atomic<int> calls{0};

private:
    std::optional<std::string> token_;
};

TEST(BearerTokenChain, FirstNonEmptyTokenAndAFailureEndsTheWalk) {
    const std::string none = "Bearer token identity could not be resolved.";
    struct Case {
        const char *name;
        std::vector<std::optional<std::string>> tokens;
        std::optional<std::string> want;
        // Expected calls for each resolver, in the order of tokens. A 0 shows that the walk ended
        // before reaching that resolver.
        std::vector<int> calls;
    };
    const std::vector<Case> kCases = {
        {"empty, then a token", {"", "second"}, "second", {1, 1}},
        {"a token first", {"first", "second"}, "first", {1, 0}},
        {"a failure first", {std::nullopt, "second"}, std::nullopt, {1, 0}},
        {"only empty tokens", {"", ""}, std::nullopt, {1, 1}},
        {"no resolvers", {}, std::nullopt, {}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<ScriptedResolver>> scripted;
        std::vector<std::shared_ptr<BearerTokenIdentityResolver>> chain;
        for (const auto &token : c.tokens) {
            scripted.push_back(std::make_shared<ScriptedResolver>(token));
            // The chain and the scripted list share the same objects, which lets the test read the
            // counters after the walk.
            chain.push_back(scripted.back());
        }
        auto resolver = std::make_shared<DefaultBearerTokenIdentityResolverChain>(chain);
        if (c.want) {
            EXPECT_EQ(tokenOf(resolver), *c.want);
        } else if (!c.tokens.empty() && !c.tokens.front()) {
            // This tests for an absent first token, not an empty one: {"", ""} falls through to
            // the chain's own error below. A case whose failure comes later in the list would need
            // a branch of its own.
            expectClientError(resolver->getIdentity(std::nullopt), ClientError::Case::unknownError, "scripted failure");
        } else {
            expectClientError(resolver->getIdentity(std::nullopt), ClientError::Case::authError, none);
        }
        for (std::size_t i = 0; i < scripted.size(); ++i) {
            EXPECT_EQ(scripted[i]->calls.load(), c.calls[i]) << i;
        }
    }
}

} // namespace
} // namespace clientruntime::bearertokentest
