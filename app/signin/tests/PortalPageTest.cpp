/*
 * Follows a visit to the portal page from the navigation until it is left: loading the address,
 * judging the completed page by its address and HTML, and ending the wait for the load or for the
 * portal's callback when time runs out. The tests play the web engine by hand, with commit, finish
 * or fail and then settle, which delivers the answer of the page's script, and they move the clock
 * with advance. complete() stands for a whole successful load. Several loops go to
 * /application-url after a case, so that the next one is a new visit.
 */
#include "support/SignInFixture.h"

#include "app/windows/TransitionView.h"

#include "platform/ui/Box.h"
#include "platform/ui/Button.h"

namespace {

using namespace std::chrono_literals;
using platform::logging::Level;
using testsupport::errorMessage;
using testsupport::label;

// Opens nothing by itself: each test starts its own visit, since whether and when the load
// completes is what the tests vary.
class PortalPageTest : public testsupport::SignInTest {
protected:
    [[nodiscard]] std::string at(const std::string &path) const { return std::string(portal) + path; }
    [[nodiscard]] std::vector<std::string> requested() const {
        std::vector<std::string> out;
        for (const auto &r : web->requests) {
            out.push_back(r.url);
        }
        return out;
    }
    // fleet goes unescaped into the JSON, so it must hold no double quote or backslash. The frame
    // test passes the name of its case here and finds it again in the context.
    [[nodiscard]] std::string catalogPayload(const std::string &fleet) const {
        return R"({"ApiEndpoint":")" + std::string(api) +
               R"(","Region":"us-west-2","CSRFToken":{"TokenName":"x-csrf","TokenValue":"t"},"FleetName":")" + fleet +
               R"("})";
    }
    [[nodiscard]] std::string loadFailed(const char *description) const {
        return label("LoadingApplicationUrlFailed") + " / " + description;
    }
};

TEST_F(PortalPageTest, AVisitLoadsTheFirstUrlParameterOrFails) {
    struct Case {
        const char *what;
        app::NavParams params;
        std::vector<std::string> errors;
    };
    const std::string valid = at("/stack/sim");
    // Only the first address counts: ::bad behind a valid one does no harm, but alone it ends the
    // visit. A parameter of another kind gives a navigation error instead of a validation error.
    const std::vector<Case> cases = {
        {"a portal address", {app::PreSessionNavParam{valid}}, {}},
        {"the first of two", {app::PreSessionNavParam{valid}, app::PreSessionNavParam{"::bad"}}, {}},
        {"no address",
         {app::AppLauncherNavParam{true}},
         {label("NavigationError") + " / " + errorMessage("UnexpectedErrorOccured")}},
        {"not a URL",
         {app::PreSessionNavParam{"::bad"}},
         {label("ValidationError") + " / " + errorMessage("InvalidApplicationStartUrl")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errorPage->models.clear();
        // Leaving the page loads about:blank, so the case before has left a request that must not
        // count in this one.
        web->requests.clear();
        navigator->navigateTo("/pre-session", c.params);
        EXPECT_EQ(errorPages(), c.errors);
        if (c.errors.empty()) {
            EXPECT_EQ(requested(), (std::vector<std::string>{valid}));
            EXPECT_TRUE(portalPage->isLoadUrlTimerRunning());
            EXPECT_TRUE(portalPage->loadUrlInProgress());
            EXPECT_EQ(portalPage->loadingUrl(), valid);
            EXPECT_TRUE(overlayVisible());
            EXPECT_TRUE(showsLoadingContent());
        } else {
            EXPECT_FALSE(portalPage->isLoadUrlTimerRunning()) << "no timer for a failed visit";
            EXPECT_EQ(requested(), (std::vector<std::string>{"about:blank"})) << "only the blank page of leaving";
        }
        navigator->navigateTo("/application-url", {});
    }
}

TEST_F(PortalPageTest, ACompletionShowsTheSignInWaitsForThePortalOrFails) {
    enum class Outcome { showsPortal, waits, fails };
    struct Case {
        std::string url;
        std::string html;
        Outcome outcome;
        const char *metric;
        bool afterAWait = false; // an ordinary completion of the same visit came first and started its guard
    };
    const std::string ordinary = "<html><body>Loading your apps</body></html>";
    // The HTML outweighs the address: a sign-in address whose page holds the 400 heading fails.
    // The words Bad Request alone are no failure; they need the errorPage id or the 400 heading. A
    // small difference in the path matters too, for /saml/multi-stack shows the web view while the
    // same path with a trailing slash waits.
    const std::vector<Case> cases = {
        {at("/userpools#/signin"), ordinary, Outcome::showsPortal, "UserpoolStreaming 1", true},
        {at("/multi-stack"), ordinary, Outcome::showsPortal, "MultiStackCatalogClassic.Saml 1", true},
        {at("/userpools#/signin?stack=sim"), ordinary, Outcome::showsPortal, "UserpoolStreaming 1"},
        {at("/saml/multi-stack"), ordinary, Outcome::showsPortal, "MultiStackCatalogClassic.Saml 1"},
        {at("/saml/multi-stack/"), ordinary, Outcome::waits, nullptr},
        {at("/catalog"), ordinary, Outcome::waits, nullptr},
        {at("/catalog"), "<div id='errorPage'>Bad Request</div>", Outcome::fails, nullptr},
        {at("/catalog"), "<h1>400. Bad Request</h1>", Outcome::fails, nullptr},
        {at("/catalog"), "<p>Bad Request</p>", Outcome::waits, nullptr},
        {at("/userpools#/signin"), "<h1>400. Bad Request</h1>", Outcome::fails, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url + " " + c.html);
        errorPage->models.clear();
        (void)metrics->take();
        openPortal(at("/stack/sim"));
        if (c.afterAWait) {
            // Puts the visit into the wait first, so that the later check finds the callback guard
            // stopped by the sign-in page, not merely never started.
            complete(at("/catalog"));
            ASSERT_TRUE(portalPage->isKalvorJsTimerRunning());
        }
        const int focusRequests = portalPage->outlets().webView->keyboardFocusRequests();
        complete(c.url, c.html);
        // Shown for typing into: the web view takes the keyboard each time its page is shown, and only then.
        EXPECT_EQ(
            portalPage->outlets().webView->keyboardFocusRequests() - focusRequests,
            c.outcome == Outcome::showsPortal ? 1 : 0);
        EXPECT_FALSE(portalPage->isLoadUrlTimerRunning());
        EXPECT_FALSE(portalPage->loadUrlInProgress());
        switch (c.outcome) {
            case Outcome::showsPortal:
                EXPECT_TRUE(showsWebView());
                EXPECT_FALSE(overlayVisible());
                // No guard may run while the user is typing, or it would replace the sign-in with
                // the error page.
                EXPECT_FALSE(portalPage->isKalvorJsTimerRunning());
                EXPECT_EQ(metrics->take(), (std::vector<std::string>{c.metric}));
                break;
            case Outcome::waits:
                EXPECT_TRUE(showsLoadingContent());
                EXPECT_TRUE(overlayVisible());
                EXPECT_TRUE(portalPage->isKalvorJsTimerRunning());
                EXPECT_TRUE(metrics->take().empty());
                break;
            case Outcome::fails:
                EXPECT_EQ(
                    errorPages(),
                    (std::vector<std::string>{loadFailed(errorMessage("UnexpectedErrorOccured").c_str())}));
                break;
        }
        navigator->navigateTo("/application-url", {});
    }
    // The HTML is fetched by a script run in the page, so the first script evaluated has to be the
    // one that returns the outer HTML.
    EXPECT_EQ(web->evaluated.front(), app::PreSessionViewController::outerHtmlScript);
}

TEST_F(PortalPageTest, FailuresOfTheLoadOrOfItsScriptEndOnTheErrorPageAtOnce) {
    // Before the commit (refused, unreachable, a certificate refused) and after it: the engine's own message.
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "after the commit" : "before the commit");
        errorPage->models.clear();
        openPortal(at("/stack/sim"));
        if (committed) {
            web->commit(at("/stack/sim"));
        }
        web->fail({-1, "network", "The network connection was lost.", at("/stack/sim")}, committed);
        // A finish without an address follows the failure. The list below holds one entry, so this
        // finish must not open a second error page.
        web->finish("");
        settle();
        EXPECT_EQ(errorPages(), (std::vector<std::string>{loadFailed("The network connection was lost.")}));
        EXPECT_FALSE(portalPage->isLoadUrlTimerRunning());
        EXPECT_TRUE(logged(Level::error, "PreSession UrlLoad failed. error: The network connection was lost."));
    }

    errorPage->models.clear();
    openPortal(at("/stack/sim"));
    // The script gives an error and no value, so there is no HTML to judge; the script's own
    // message goes to the error page.
    web->scriptResponder = [](const std::string &) {
        return platform::web::ScriptResult{std::nullopt, "TypeError: null"};
    };
    web->commit(at("/catalog"));
    web->finish(at("/catalog"));
    settle();
    EXPECT_EQ(errorPages(), (std::vector<std::string>{loadFailed("TypeError: null")}));
}

TEST_F(PortalPageTest, TheLoadGuardEndsALoadThatNeverCompletesAndOnlyThat) {
    openPortal(at("/stack/sim"));
    // Replaced by the portal's own next navigation: no failure, and the guard still runs.
    web->fail(
        {platform::web::errors::networkCancelled,
         std::string(platform::web::errors::networkDomain),
         "Load request cancelled",
         at("/stack/sim")},
        false);
    web->finish("");
    // The guard allows sixty seconds from the start of the load: at 59 the load is still in
    // progress, and one second more ends it.
    advance(59s);
    EXPECT_TRUE(errorPages().empty()) << "a cancelled load is no failure";
    EXPECT_TRUE(portalPage->loadUrlInProgress());
    advance(1s);
    EXPECT_EQ(
        errorPages(), (std::vector<std::string>{loadFailed(errorMessage("LoadingApplicationUrlTimeout").c_str())}));
    EXPECT_TRUE(logged(Level::error, "Timed out without getting notified by the webkit browser."));
    // The error page replaced the portal page, which stopped its guards and its page.
    EXPECT_FALSE(portalPage->isLoadUrlTimerRunning());
    EXPECT_FALSE(portalPage->isKalvorJsTimerRunning());
    EXPECT_EQ(web->requests.back().url, "about:blank");

    errorPage->models.clear();
    openPortal(at("/stack/sim"));
    complete(at("/userpools#/signin"));
    advance(120s);
    EXPECT_TRUE(errorPages().empty()) << "a completed load has no time-out";
}

TEST_F(PortalPageTest, TheCallbackGuardWaitsSixtySecondsFromTheLatestCompletion) {
    openPortal(at("/stack/sim"));
    complete(at("/catalog"));
    // Counted from the first completion, the second comes at 30 seconds. At 60 the first guard
    // would have fired; the second fires at 90, which is 60 after the later completion.
    advance(30s);
    complete(at("/catalog/next"));
    advance(30s);
    EXPECT_TRUE(errorPages().empty()) << "the first completion's guard was stopped by the second";
    EXPECT_TRUE(portalPage->isKalvorJsTimerRunning());
    advance(30s);
    EXPECT_EQ(errorPages(), (std::vector<std::string>{loadFailed(errorMessage("UnexpectedErrorOccured").c_str())}));
    EXPECT_TRUE(logged(
        Level::error,
        "KalvorPortal javascript callback(onStartStreaming/onStartCatalog) did not happen within timeout period: 60.0 "
        "seconds."));
}

TEST_F(PortalPageTest, ACallbackSilencesTheGuardsOfTheVisit) {
    // Before the completion: the completion then shows the loading content and starts no guard.
    openPortal(at("/stack/sim"));
    web->commit(at("/catalog"));
    // An empty object is enough to count as the callback, yet it has no ApiEndpoint, so the
    // application goes nowhere and the page stays up to be examined.
    post("startNativeCatalog", "{}");
    complete(at("/catalog"));
    EXPECT_FALSE(portalPage->isKalvorJsTimerRunning());
    EXPECT_TRUE(showsLoadingContent());
    EXPECT_FALSE(overlayVisible());

    // After it: the guard ends the wait without an error page.
    openPortal(at("/stack/sim"));
    complete(at("/catalog"));
    post("startNativeCatalog", "{}");
    EXPECT_TRUE(logged(Level::error, "ApiEndpoint is null"));
    advance(60s);
    EXPECT_TRUE(errorPages().empty());
    EXPECT_FALSE(overlayVisible());
    EXPECT_TRUE(showsLoadingContent());
}

TEST_F(PortalPageTest, NothingOfAVisitActsAfterThePageIsLeft) {
    struct Case {
        const char *what;
        std::function<void()> beforeLeaving;
        std::function<void()> afterLeaving;
    };
    const std::vector<Case> cases = {
        {"the blank page's own completion", [] {}, [this] { complete("about:blank"); }},
        {"a late completion of the portal", [] {}, [this] { complete(at("/catalog")); }},
        {"a late sign-in page", [] {}, [this] { complete(at("/userpools#/signin")); }},
        {"the script answer of a completion before leaving",
         [this] {
             // The answer is JSON text, hence the inner quotes. It holds the 400 heading, which
             // would open the error page if the page still acted on it. commit and finish only set
             // the script going; its answer waits for the settle() after leaving.
             web->scriptResponder = [](const std::string &) {
                 return platform::web::ScriptResult{R"("<h1>400. Bad Request</h1>")", std::nullopt};
             };
             web->commit(at("/catalog"));
             web->finish(at("/catalog"));
         },
         [this] { settle(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        openPortal(at("/stack/sim"));
        c.beforeLeaving();
        // Cleared before the navigation home, so the two entries counted at the end are those of
        // leaving the page.
        journal->clear();
        navigator->navigateTo("/application-url", {});
        ASSERT_EQ(web->requests.back().url, "about:blank");
        c.afterLeaving();
        // Longer than either sixty-second guard, so one left running would show itself here.
        advance(120s);
        EXPECT_TRUE(errorPages().empty());
        EXPECT_FALSE(portalPage->isKalvorJsTimerRunning());
        EXPECT_TRUE(showsLoadingContent());
        EXPECT_EQ(journal->size(), 2u) << "home, once, and nothing after it";
    }
}

TEST_F(PortalPageTest, OnlyThePortalsFramesOnPortalPagesDriveThePage) {
    using Frame = platform::web::FakeWebEngine::Page::Frame;
    const std::string portalOrigin = portal;
    const std::string other = "https://other.localhost";
    struct Case {
        const char *what;
        // Holds the origin of the frame that posts, whether it is the main frame, and the origin
        // of the page around it.
        Frame frame;
        bool obeyed;
    };
    // Both origins have to be the portal's: a foreign frame inside the portal's page is ignored.
    // Another port is accepted, plain http is not. The look-alike starts with the portal's full
    // origin, so comparing the beginning alone would let it through.
    const std::vector<Case> cases = {
        {"the portal's page", {portalOrigin, true, portalOrigin}, true},
        {"a portal frame on the portal's page", {portalOrigin + ":8443", false, portalOrigin}, true},
        {"another host's frame on the portal's page", {other, false, portalOrigin}, false},
        {"another host's page", {other, true, other}, false},
        {"the portal over http",
         {"http://portal.us-west-2.quorvel.localhost", true, "http://portal.us-west-2.quorvel.localhost"},
         false},
        {"a look-alike host",
         {"https://portal.us-west-2.quorvel.localhost.evil.example",
          true,
          "https://portal.us-west-2.quorvel.localhost.evil.example"},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A case may expect that nothing happens, so a catalog entry or a warning from the case
        // before must be gone.
        journal->clear();
        log->clear();
        openPortal(at("/stack/sim"));
        complete(at("/catalog"));
        web->postMessage(
            "native", R"({"name":"startNativeCatalog","version":1,"payload":)" + catalogPayload(c.what) + "}", c.frame);
        settle();
        EXPECT_EQ(journaled("catalog.to()"), c.obeyed);
        EXPECT_EQ(logged(Level::warning, "is not a portal page"), !c.obeyed);
        if (c.obeyed) {
            // The fleet name is the name of the case, which ties the contents of the context to
            // this very message.
            EXPECT_EQ(context->fleetName(), c.what);
        }
        navigator->navigateTo("/application-url", {});
    }
}

TEST_F(PortalPageTest, LoggedAddressesHideTheirQuery) {
    // Both values carry a marker that is easy to find, and the loop looks for the start of each,
    // so a value that is only cut short is caught as well.
    const std::string redirect = at("/saml2?SAMLart=a1&pkceCodeVerifier=v3r1f13r-v3r1f13r&sessionid=s3ss10n-1d");
    // The same address goes through the load, the completion, a failure and the passing of the
    // guard's time, so that log lines from each stage are searched.
    openPortal(redirect);
    complete(redirect);
    web->fail({-1, "network", "lost", redirect}, false);
    advance(60s);
    ASSERT_FALSE(log->lines().empty());
    for (const auto &line : log->lines()) {
        EXPECT_EQ(line.find("v3r1f13r"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3ss10n"), std::string::npos) << line;
    }
    EXPECT_TRUE(logged(Level::debug, "PreSession is loading URL: " + at("/saml2?xxx") + ")"));
}

TEST_F(PortalPageTest, TheBackButtonGoesBack) {
    // Gives the button a page to go back to.
    navigator->navigateTo("/application-url", {});
    openPortal(at("/stack/sim"));
    complete(at("/userpools#/signin"));
    // The first visit home is in the journal as well; once that is cleared, home.to() can come
    // only from the button.
    journal->clear();
    portalPage->outlets().btnBack->performClick();
    EXPECT_TRUE(journaled("home.to()"));
    EXPECT_EQ(web->requests.back().url, "about:blank");
}

} // namespace
