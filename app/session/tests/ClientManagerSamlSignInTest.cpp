// A SAML sign-in through the client manager with the real SAML manager: the start URL from the desktop, the system
// browser at the simulator's identity provider, the launch URL back, and the completed redirect at the portal.

#include "support/ClientManagerFixture.h"
#include "support/SamlBrowser.h"
#include "support/SimulatorHosts.h"

#include "app/signin/ExternalSAMLManager.h"

#include "services/ExternalSAMLService.h"
#include "services/SessionConstants.h"

#include "platform/foundation/StringExtensions.h"

#include "platform/foundation/JsonCoding.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

using namespace app;
using namespace app::testsupport;

class ClientManagerSamlSignInTest : public ClientManagerTest {
protected:
    void SetUp() override {
        services::SessionConstants::configure(::testsupport::simulatorHosts());
        ClientManagerTest::SetUp();
    }
    void TearDown() override {
        ClientManagerTest::TearDown();
        services::SessionConstants::configure({});
    }
    std::shared_ptr<IExternalSAMLManager> externalSAMLManager() override {
        return std::make_shared<ExternalSAMLManager>(std::make_shared<services::ExternalSAMLService>());
    }

    static platform::foundation::Url launchUrl(const std::string &text) {
        return *platform::foundation::Url::parse("quorvel:" + platform::foundation::toBase64(text));
    }
    // The URL of the last page the client manager opened at "/pre-session".
    [[nodiscard]] std::optional<std::string> preSessionUrl() const {
        const std::string prefix = "windows.navigateTo(/pre-session, url=";
        std::optional<std::string> found;
        for (const auto &call : calls->calls()) {
            if (call.rfind(prefix, 0) == 0 && call.back() == ')') {
                found = call.substr(prefix.size(), call.size() - prefix.size() - 1);
            }
        }
        return found;
    }
    [[nodiscard]] bool madeCallStarting(const std::string &prefix) const {
        const auto all = calls->calls();
        return std::any_of(all.begin(), all.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
    }
    static std::string queryValue(const std::string &url, const std::string &name) {
        const auto at = url.find("&" + name + "=");
        if (at == std::string::npos) {
            return {};
        }
        const auto begin = at + name.size() + 2;
        return url.substr(begin, url.find('&', begin) - begin);
    }
};

TEST_F(ClientManagerSamlSignInTest, TheBrowsersLaunchUrlCompletesTheSignInAtThePortalAndNoLogHoldsItsSecrets) {
    auto &sim = simulator();
    const std::string sessionId = "sim-saml-session-c41e";
    const std::string portal = sim.readyText("pages", "portal");
    std::string launch;
    browserFollows = [&](const platform::foundation::Url &url) {
        launch = ::testsupport::samlBrowserLaunchUrl(url.absoluteString(), sim.caFile());
    };

    manager->launchUrlFromBrowser(launchUrl(sim.readyText("pages", "sso") + "saml/start?sessionid=" + sessionId));
    ASSERT_FALSE(madeCallStarting("windows.navigateTo(/error-page")) << ::testing::PrintToString(calls->calls());
    ASSERT_EQ(launch.rfind("quorvel:", 0), 0u) << "the browser was not sent to the identity provider: " << launch;
    EXPECT_FALSE(context->isExternalSamlSession());

    calls->clear();
    manager->launchUrlFromBrowser(*platform::foundation::Url::parse(launch));
    const auto completed = preSessionUrl();
    ASSERT_TRUE(completed) << ::testing::PrintToString(calls->calls());
    EXPECT_EQ(completed->rfind(portal + "saml2?SAMLart=", 0), 0u) << *completed;
    EXPECT_EQ(queryValue(*completed, "sessionid"), sessionId);
    const std::string verifier = queryValue(*completed, "pkceCodeVerifier");
    ASSERT_EQ(verifier.size(), 43u) << *completed;
    EXPECT_TRUE(context->isExternalSamlSession());

    // The portal page loads the completed redirect; the portal's verdict says it took the verifier and session.
    platform::net::UrlSessionConfiguration configuration;
    configuration.caFile = sim.caFile();
    configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
    auto answer =
        platform::async::syncWait(platform::net::UrlSession::create(configuration)
                                      ->load(platform::net::UrlRequest(*platform::foundation::Url::parse(*completed))));
    ASSERT_FALSE(answer.error) << answer.error->description();
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->statusCode, 200);
    auto verdicts = sim.control("GET", "pages", platform::foundation::Value());
    EXPECT_EQ(
        platform::foundation::writeJson(*verdicts.find("saml")),
        R"([{"artifactKnown":true,"oneVerifier":true,"oneSessionId":true,"sessionMatches":true,)"
        R"("verifierMatches":true,"accepted":true}])");

    // The sign-in is over: the same launch URL again finds no start to complete.
    calls->clear();
    manager->launchUrlFromBrowser(*platform::foundation::Url::parse(launch));
    EXPECT_FALSE(preSessionUrl());
    EXPECT_TRUE(madeCallStarting("windows.navigateTo(/error-page")) << ::testing::PrintToString(calls->calls());

    ASSERT_EQ(log->records->logLevel(), platform::logging::Level::trace);
    const auto all = lines();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string &line) {
        return line.find("Received EUC SAML Streaming URL") != std::string::npos;
    })) << "trace lines are written";
    for (const auto &line : all) {
        EXPECT_EQ(line.find(verifier), std::string::npos) << line;
        EXPECT_EQ(line.find(sessionId), std::string::npos) << line;
    }
}

} // namespace
