/*
 * Tests the two halves of an external SAML sign-in: opening a start URL with a state attached, and
 * completing the redirect with the verifier and session id. Each test gets a new manager on the
 * real service and a handler that records the log. Python reads the resulting URLs, so the
 * encoding and the hash are checked by a second implementation. The last test sends the result
 * through the simulator's sign-in page and portal, then searches the log for the secrets.
 */
#include "app/signin/ExternalSAMLManager.h"

#include "support/SamlBrowser.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"

#include "services/ExternalSAMLService.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/Python.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using platform::logging::Level;

// Logging is shared by the whole process, so it is reset both before and after each test. The
// recorder is installed before the manager is built, so what the manager logs from its
// construction on is kept.
class ExternalSAMLManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::logging::LogManager::resetForTesting();
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
        manager = std::make_unique<app::ExternalSAMLManager>(std::make_shared<services::ExternalSAMLService>());
    }
    void TearDown() override { platform::logging::LogManager::resetForTesting(); }

    // Python's reading of a start URL as opened and of the redirect as completed: their query items, the state's
    // fields, and whether the verifier is 43 URL-safe characters whose S256 is the state's challenge.
    static platform::foundation::Value pythonReads(const std::string &opened, const std::string &completed) {
        // Python's modulo is never negative, so the padding term restores what base64 dropped: a
        // state of 42 characters gets two "=", one of 43 gets one, one of 44 none. Blank items are
        // kept and names are returned as lists, so an empty or doubled query item shows up. Strict
        // parsing makes a malformed state end the script with an error. The expected 43 characters
        // are 32 bytes in base64 without padding.
        static const char *script = R"PY(
import base64, hashlib, json, sys, urllib.parse
opened, completed = open(sys.argv[1]).read().split("\n")
items = urllib.parse.parse_qsl(urllib.parse.urlsplit(opened).query, keep_blank_values=True)
state = dict(items)["state"]
fields = urllib.parse.parse_qsl(base64.urlsafe_b64decode(state + "=" * (-len(state) % 4)).decode("utf-8"),
                                strict_parsing=True)
redirect = urllib.parse.parse_qsl(urllib.parse.urlsplit(completed).query, keep_blank_values=True)
verifier = dict(redirect).get("pkceCodeVerifier", "")
challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")
print(json.dumps({
    "opened": [name for name, _ in items], "stateFields": fields, "statePadded": state.endswith("="),
    "completed": [name for name, _ in redirect], "sessionid": dict(redirect).get("sessionid"),
    "verifierLength": len(verifier),
    "verifierUrlSafe": all(c.isalnum() or c in "-_" for c in verifier),
    "challengeMatches": dict(fields).get("pkcecode") == challenge}))
)PY";
        // Both URLs travel in one input, split at the newline; a newline inside either would break
        // the unpacking into two names.
        auto result = testsupport::runPython(script, opened + "\n" + completed);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(result.status, 0) << result.out;
        return platform::foundation::readJson(result.out);
    }
    // Cuts the verifier out of a redirect that contains it; 17 is the length of
    // "pkceCodeVerifier=". If the name starts at 10 and the next "&" is at 29, the value starts at
    // 27 and has 29 - 10 - 17 = 2 characters. With no "&" after it, the count becomes huge and
    // substr stops at the end of the string.
    static std::string verifierOf(const std::string &completed) {
        auto at = completed.find("pkceCodeVerifier=");
        return completed.substr(at + 17, completed.find('&', at) - at - 17);
    }

    std::shared_ptr<testsupport::RecordingHandler> log = std::make_shared<testsupport::RecordingHandler>();
    std::unique_ptr<app::ExternalSAMLManager> manager;
};

TEST_F(ExternalSAMLManagerTest, AStartCarriesTheStateAndTheRedirectTheVerifierAndSession) {
    auto opened = manager->createExternalSAMLSession("https://sso.example/saml?sessionid=abc&x=1");
    ASSERT_TRUE(opened);
    // rfind with position 0 tests for a prefix: the start URL must come back unchanged, with the
    // state added behind its own items.
    EXPECT_EQ(opened->rfind("https://sso.example/saml?sessionid=abc&x=1&state=", 0), 0u) << *opened;
    auto completed = manager->authenticateRedirectedSAMLRequest("https://portal.example/saml2?SAMLart=z");
    ASSERT_TRUE(completed);
    auto read = pythonReads(*opened, *completed);
    EXPECT_EQ(platform::foundation::writeJson(*read.find("opened")), R"(["sessionid","x","state"])");
    // The challenge differs from run to run, so only its field name is compared here;
    // challengeMatches checks its value further down.
    const auto &fields = *read.find("stateFields")->ifArray();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(*fields[0].ifArray()->at(0).ifString(), "pkcecode");
    EXPECT_EQ(platform::foundation::writeJson(fields[1]), R"(["sessionid","abc"])");
    EXPECT_FALSE(*read.find("statePadded")->ifBool());
    EXPECT_EQ(
        platform::foundation::writeJson(*read.find("completed")), R"(["SAMLart","pkceCodeVerifier","sessionid"])");
    EXPECT_EQ(*read.find("sessionid")->ifString(), "abc");
    EXPECT_EQ(*read.find("verifierLength")->ifInteger(), 43);
    EXPECT_TRUE(*read.find("verifierUrlSafe")->ifBool());
    EXPECT_TRUE(*read.find("challengeMatches")->ifBool());
    EXPECT_TRUE(manager->isStarted()) << "the redirect leaves the start in place";
}

// The opened URL given to Python is the second one, so the challenge matches only if the redirect
// was completed with the second start's verifier. The first redirect is completed before the
// second start, to have both verifiers for comparison.
TEST_F(ExternalSAMLManagerTest, EveryStartHasItsOwnVerifierAndTheLatestStartCompletesTheRedirect) {
    ASSERT_TRUE(manager->createExternalSAMLSession("https://sso.example/saml?sessionid=first"));
    auto firstRedirect = manager->authenticateRedirectedSAMLRequest("https://portal.example/saml2");
    auto opened = manager->createExternalSAMLSession("https://sso.example/saml?sessionid=second&sessionid=third");
    ASSERT_TRUE(opened);
    auto completed = manager->authenticateRedirectedSAMLRequest("https://portal.example/saml2");
    ASSERT_TRUE(firstRedirect && completed);
    EXPECT_NE(verifierOf(*firstRedirect), verifierOf(*completed));
    auto read = pythonReads(*opened, *completed);
    EXPECT_EQ(*read.find("sessionid")->ifString(), "second") << "the first session item counts";
    EXPECT_TRUE(*read.find("challengeMatches")->ifBool()) << "the second start's verifier";
}

TEST_F(ExternalSAMLManagerTest, NoAnswerWithoutASessionIdOrWithoutAStart) {
    EXPECT_FALSE(manager->authenticateRedirectedSAMLRequest("https://portal.example/saml2"));
    EXPECT_TRUE(log->contains(Level::error, "Session not initialized"));
    // Three ways to lack a session id: the name in another case, no query, and text that is not a
    // URL. Each logs one error, hence the count of 3 below.
    for (const char *start : {"https://sso.example/saml?SessionId=abc", "https://sso.example/saml", "not a url"}) {
        EXPECT_FALSE(manager->createExternalSAMLSession(start)) << start;
    }
    EXPECT_EQ(log->count(Level::error, "Failed to extract sessionId from URL"), 3);
    EXPECT_FALSE(manager->isStarted());

    ASSERT_TRUE(manager->createExternalSAMLSession("https://sso.example/saml?sessionid=abc"));
    // A refused start must not clear the state of the one before it.
    EXPECT_FALSE(manager->createExternalSAMLSession("https://sso.example/saml"));
    EXPECT_TRUE(manager->isStarted()) << "a start without a session id keeps the earlier one";
    manager->destroySession();
    // The same message was logged at the top of this test, so without clearing the last check
    // would pass on the old record.
    log->clear();
    EXPECT_FALSE(manager->authenticateRedirectedSAMLRequest("https://portal.example/saml2"));
    EXPECT_TRUE(log->contains(Level::error, "Session not initialized"));
}

TEST_F(ExternalSAMLManagerTest, TheSimulatorsPortalTakesTheCompletedRedirectAndNoLogHoldsItsSecrets) {
    auto &sim = testsupport::Simulator::shared();
    // The simulator is shared between tests; after the reset, the verdicts read below belong to
    // this sign-in.
    sim.reset();
    const std::string sso = sim.readyText("pages", "sso");
    const std::string sessionId = "sim-saml-session-7f3a";
    auto opened = manager->createExternalSAMLSession(sso + "saml/start?sessionid=" + sessionId);
    ASSERT_TRUE(opened);

    std::string launch = testsupport::samlBrowserLaunchUrl(*opened, sim.caFile());
    // The sign-in page hands over to the client with "quorvel:" followed by the redirect in
    // base64. That prefix has 8 characters, hence substr(8).
    ASSERT_EQ(launch.rfind("quorvel:", 0), 0u) << launch;
    std::string redirect = platform::foundation::fromBase64(launch.substr(8));
    EXPECT_EQ(redirect.rfind(sim.readyText("pages", "portal") + "saml2?", 0), 0u) << redirect;
    auto completed = manager->authenticateRedirectedSAMLRequest(redirect);
    ASSERT_TRUE(completed);
    // The completed redirect carries what the portal needs, so it must work after the manager has
    // dropped its session.
    manager->destroySession();

    // The portal page loads the completed redirect; the portal signs the user in and hands over the catalog.
    platform::net::UrlSessionConfiguration configuration;
    configuration.caFile = sim.caFile();
    // A fresh cookie store, so the portal's answer depends on the redirect and not on earlier
    // cookies.
    configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
    auto session = platform::net::UrlSession::create(configuration);
    auto answer = platform::async::syncWait(
        session->load(platform::net::UrlRequest(*platform::foundation::Url::parse(*completed))));
    ASSERT_FALSE(answer.error) << answer.error->description();
    ASSERT_TRUE(answer.response && answer.data);
    EXPECT_EQ(answer.response->statusCode, 200);
    EXPECT_NE(std::string(answer.data->begin(), answer.data->end()).find("startNativeCatalog"), std::string::npos);
    // The portal's own record of the sign-in. Comparing the whole array also proves that it saw
    // exactly one completed redirect.
    auto verdicts = sim.control("GET", "pages", platform::foundation::Value());
    EXPECT_EQ(
        platform::foundation::writeJson(*verdicts.find("saml")),
        R"([{"artifactKnown":true,"oneVerifier":true,"oneSessionId":true,"sessionMatches":true,)"
        R"("verifierMatches":true,"accepted":true}])");

    const std::string verifier = verifierOf(*completed);
    // These two checks keep the search below from passing for nothing: a wrongly cut verifier
    // would never be found, and an empty log would skip the loop.
    ASSERT_EQ(verifier.size(), 43u);
    ASSERT_FALSE(log->lines().empty());
    for (const auto &line : log->lines()) {
        EXPECT_EQ(line.find(verifier), std::string::npos) << line;
        EXPECT_EQ(line.find(sessionId), std::string::npos) << line;
    }
}

} // namespace
