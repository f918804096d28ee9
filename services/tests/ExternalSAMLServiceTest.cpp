#include "services/ExternalSAMLService.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Python.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using platform::foundation::Value;
using services::ExternalSAMLService;

// RFC 7636, Appendix B.
constexpr const char *rfcVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr const char *rfcChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// For each URL, one line read back by Python's urllib.parse and base64: the names of the query items, the
// decoded "state" item (when there is one) and the fields parsed from it, as compact JSON.
std::vector<std::string> readBackWithPython(const std::vector<std::string> &urls) {
    std::string input;
    for (const auto &url : urls) {
        input += url + "\n";
    }
    auto result = ::testsupport::runPython(
        R"(
import base64, json, sys, urllib.parse
for url in open(sys.argv[1], encoding='utf-8').read().splitlines():
    items = urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query, keep_blank_values=True)
    line = [[name for name, _ in items]]
    states = [value for name, value in items if name == 'state']
    if states:
        state = states[0]
        assert '=' not in state and '+' not in state and '/' not in state, state
        text = base64.b64decode(state + '=' * (-len(state) % 4), altchars=b'-_', validate=True).decode('utf-8')
        line += [text, urllib.parse.parse_qsl(text, keep_blank_values=True, strict_parsing=True)]
    print(json.dumps(line, ensure_ascii=False, separators=(',', ':')))
)",
        input);
    EXPECT_EQ(result.status, 0) << result.out;
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Value strings(const std::vector<std::string> &texts) {
    Value::Array out;
    for (const auto &t : texts) {
        out.emplace_back(t);
    }
    return Value(std::move(out));
}

Value pair(const std::string &name, const std::string &value) {
    return strings({name, value});
}

class SamlTest : public ::testing::Test {
protected:
    std::shared_ptr<::testsupport::RecordingHandler> log;
    ExternalSAMLService service{::testsupport::recordingLogger(log)};
};

TEST_F(SamlTest, TheStateCarriesTheRfc7636ChallengeAndEverySessionIdAsOneField) {
    struct Case {
        const char *name;
        std::string sessionId;
        std::string stateText; // the decoded state as the service builds it
    };
    const std::string challenge = std::string("pkcecode=") + rfcChallenge + "&sessionid=";
    const Case cases[] = {
        {"ordinary id, unchanged",
         "3f2c9a1e-77b0-4c41-9d2b-0a6c1d5e8f10",
         challenge + "3f2c9a1e-77b0-4c41-9d2b-0a6c1d5e8f10"},
        {"an id that would add a field", "s1&pkcecode=evil", challenge + "s1%26pkcecode%3Devil"},
        {"an id that would split its value", "a=b", challenge + "a%3Db"},
        {"plus and blank", "a+b c", challenge + "a%2Bb%20c"},
        {"an escape of its own", "%41", challenge + "%2541"},
        {"non-ASCII", "J\xC3\xBCrgen", challenge + "J%C3%BCrgen"},
        {"empty", "", challenge},
    };
    std::vector<std::string> urls;
    for (const auto &c : cases) {
        auto url = service.getURLWithSamlState(
            "https://sso.eu-west-1.quorvel.example/start?relay=x%2By&flag", c.sessionId, rfcVerifier);
        ASSERT_TRUE(url) << c.name;
        urls.push_back(url->absoluteString());
    }
    const auto lines = readBackWithPython(urls);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(urls[i].starts_with("https://sso.eu-west-1.quorvel.example/start?relay=x%2By&flag&state="))
            << "the URL's own items stay first, as written: " << urls[i];
        Value want(Value::Array{
            strings({"relay", "flag", "state"}),
            Value(c.stateText),
            Value(Value::Array{pair("pkcecode", rfcChallenge), pair("sessionid", c.sessionId)})});
        EXPECT_EQ(lines[i], platform::foundation::writeJson(want));
    }
    EXPECT_TRUE(log->contains(platform::logging::Level::trace, "Generating PKCE Code Challenge"));
}

TEST_F(SamlTest, TheRedirectGainsTheVerifierThenTheSessionIdAfterItsOwnItems) {
    auto url = service.updateSamlUri("https://portal.example/saml?RelayState=x%2By", "s&1", rfcVerifier);
    ASSERT_TRUE(url);
    EXPECT_EQ(
        url->absoluteString(),
        std::string("https://portal.example/saml?RelayState=x%2By&pkceCodeVerifier=") + rfcVerifier +
            "&sessionid=s%261");
    auto bare = service.updateSamlUri("https://portal.example/saml", "s1", "v");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->absoluteString(), "https://portal.example/saml?pkceCodeVerifier=v&sessionid=s1");

    for (const char *text : {"https://exa mple.example/", "http://[::1/", "https://h.example/%zz"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(service.updateSamlUri(text, "s1", "v"), std::nullopt);
        EXPECT_EQ(service.getURLWithSamlState(text, "s1", "v"), std::nullopt);
        EXPECT_EQ(service.extractSessionID(text), std::nullopt);
    }
}

TEST_F(SamlTest, ExtractsTheFirstExactSessionId) {
    struct Case {
        const char *url;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"https://sso.example/start?sessionid=abc&x=1", "abc"},
        {"https://sso.example/start?SessionId=abc", std::nullopt},
        {"https://sso.example/start?sessionid=first&sessionid=second", "first"},
        {"https://sso.example/start?sessionid&sessionid=later", std::nullopt},
        {"https://sso.example/start?sessionid=a%26b%3Dc", "a&b=c"},
        {"https://sso.example/start", std::nullopt},
        {"https://sso.example/start?other=1", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(service.extractSessionID(c.url), c.want);
    }
}

TEST_F(SamlTest, VerifiersAre43UnpaddedBase64UrlCharactersOf32FreshBytes) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::set<std::string> seen;
    std::set<char> used;
    for (int i = 0; i < 2000; ++i) {
        std::string verifier = service.generateCodeVerifier();
        ASSERT_EQ(verifier.size(), 43u) << verifier;
        ASSERT_EQ(verifier.find_first_not_of(alphabet), std::string::npos) << verifier;
        auto bytes = platform::foundation::base64UrlDecoded(verifier);
        ASSERT_TRUE(bytes) << verifier;
        ASSERT_EQ(bytes->size(), 32u);
        seen.insert(verifier);
        used.insert(verifier.begin(), verifier.end());
    }
    EXPECT_EQ(seen.size(), 2000u) << "every draw is new";
    EXPECT_EQ(used.size(), alphabet.size()) << "the whole alphabet turns up over many draws";
}

} // namespace
