// The URLs the desktop hands over: "quorvel:" and the real URL's Base64.

#include "support/ClientManagerFixture.h"

#include "platform/foundation/StringExtensions.h"

namespace app::clientmanagerlaunchurltest {

using namespace app::testsupport;
using platform::logging::Level;

platform::foundation::Url launchUrl(const std::string &text) {
    return *platform::foundation::Url::parse("quorvel:" + platform::foundation::toBase64(text));
}

TEST_F(ClientManagerTest, LaunchUrlsOpenThePortalTheSignInOrItsRedirect) {
    const std::string portal = "https://portal.us-west-2.quorvel.example/app?stack=s1";
    const std::string start = "https://sso.us-west-2.quorvel.example/start?sessionid=s-1";
    const std::string redirect = "https://portal.us-west-2.quorvel.example/saml2/acs?code=c1";
    const std::string foreign = "https://idp.example/saml2/acs?code=c1";
    // Each refusal says why on the error page, with the address it carried, masked as in the log.
    const auto refused = [](const std::string &title, const std::string &why) {
        return "windows.navigateTo(/error-page, errorModel=error(" + title +
               ", The link that opened the client was not used. " + why + "))";
    };
    // The main window shows what the URL opened, in front: all but the SAML start, which goes to the browser.
    const std::string inFront = "windows.activateMainWindow()";
    const std::string notPortal = refused(
        "Application error",
        "The address it carries is not a portal of the service. (https://idp.example/saml2/acs?xxx)");
    const std::string notStarted = refused(
        "Application error",
        "It finishes a single sign-on this client did not start, or one finished already. "
        "(https://portal.us-west-2.quorvel.example/saml2/acs?xxx)");
    struct Case {
        const char *name;
        platform::foundation::Url url;
        std::vector<std::string> want;
        bool externalSamlAfter;
    };
    // In this order: the SAML manager keeps a started sign-in until its redirect is completed.
    const std::vector<Case> cases = {
        {"not Base64",
         *platform::foundation::Url::parse("quorvel:aHR0cHM"),
         {refused(
              "Validation error",
              "It carries no address the client can read: the text after its last \":\" is not Base64."),
          inFront},
         false},
        {"longer than 64 KiB",
         launchUrl(portal + "&q=" + std::string(64 * 1024, 'a')),
         {refused("Validation error", "It is longer than the client takes (64 KiB)."), inFront},
         false},
        {"Base64 of text that is no URL",
         launchUrl("no url at all"),
         {refused("Validation error", "The address it carries is not a URL."), inFront},
         false},
        {"a portal URL", launchUrl(portal), {"windows.navigateTo(/pre-session, url=" + portal + ")", inFront}, false},
        {"saml2 on a foreign host: nothing appended or loaded", launchUrl(foreign), {notPortal, inFront}, false},
        {"a redirect without a started sign-in",
         launchUrl(redirect),
         {"saml.authenticate(" + redirect + ")", notStarted, inFront},
         false},
        {"a SAML start",
         launchUrl(start),
         {"saml.create(" + start + ")", "browser.open(" + start + "&state=c3RhdGU)"},
         false},
        {"its redirect",
         launchUrl(redirect),
         {"saml.authenticate(" + redirect + ")",
          "windows.navigateTo(/pre-session, url=" + redirect + "&pkceCodeVerifier=verifier&sessionid=sid)",
          "saml.destroy()",
          inFront},
         true},
        {"the same redirect again",
         launchUrl(redirect),
         {"saml.authenticate(" + redirect + ")", notStarted, inFront},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        calls->clear();
        manager->launchUrlFromBrowser(c.url);
        EXPECT_EQ(calls->calls(), c.want);
        EXPECT_EQ(context->isExternalSamlSession(), c.externalSamlAfter);
    }
    EXPECT_TRUE(log->records->containsPrefix(Level::error, "launchUrlFromBrowser received invalid URL: "));
    EXPECT_TRUE(log->records->contains(Level::error, "Failed to authenticate SAML redirect"));
    for (const auto &entry : log->records->entries()) {
        EXPECT_EQ(entry.message.find("code=c1"), std::string::npos) << "URLs are logged masked: " << entry.message;
    }
}

TEST_F(ClientManagerTest, ALaunchUrlWhoseNavigationFailsShowsTheNavigationError) {
    windows->navigationFails = true;
    manager->launchUrlFromBrowser(launchUrl("https://portal.us-west-2.quorvel.example/app"));
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "windows.navigateTo(/pre-session, url=https://portal.us-west-2.quorvel.example/app)",
            "windows.navigateTo(/error-page, errorModel=error(Navigation error, An unexpected error occurred.))",
            "windows.activateMainWindow()"}));
    EXPECT_TRUE(log->records->contains(Level::error, "Failed to navigate to presession with authenticated url"));
    EXPECT_TRUE(log->records->containsPrefix(Level::error, "Navigation to error page failed: "));
}

} // namespace app::clientmanagerlaunchurltest
