/*
 * Drives a WebView over a fake engine whose page object the tests hold on to. A test either calls
 * the view and looks at what arrived at the page, or lets the page report something and looks at
 * what the delegate, a message handler or a completion received. The engine is moved into the
 * view, so its page has to be fetched first. Completions of scripts, cookies and website data come
 * from the main loop, so those tests run it until the results are in before they check them.
 */
#include "platform/web/WebView.h"
#include "platform/web/FakeWebEngine.h"
#include "platform/web/WebNavigationDelegate.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace platform::web;

// Writes each navigation callback as one line of text, so that a test can compare order and
// content in a single vector. It leaves shouldAllowServerTrust alone, which keeps the base class's
// answer testable.
class RecordingDelegate : public WebNavigationDelegate {
public:
    std::vector<std::string> events;
    // Applies to activated links alone; other navigation types are allowed. With the default a
    // clicked link loads nothing until a test changes this.
    NavigationActionPolicy linkPolicy = NavigationActionPolicy::cancel;

    void decidePolicyFor(
        WebView &, const NavigationAction &action, std::function<void(NavigationActionPolicy)> handler) override {
        events.push_back("decide " + action.url.value_or("<none>"));
        // Answered inside the call, which lets clickLink and decide on the page return the policy
        // directly to the test.
        handler(
            action.navigationType == NavigationAction::Type::linkActivated ? linkPolicy
                                                                           : NavigationActionPolicy::allow);
    }
    void didCommit(WebView &, const std::string &url) override { events.push_back("commit " + url); }
    void didFinish(WebView &, const std::string &url) override { events.push_back("finish " + url); }
    void didFail(WebView &, const NavigationFailure &failure, bool committed) override {
        events.push_back("fail " + failure.description + (committed ? " after commit" : " before commit"));
    }
};

struct Fixture {
    // The delegate is declared last but has a default initializer, which runs before this body, so
    // setNavigationDelegate gets a finished object.
    Fixture() {
        auto engine = std::make_unique<FakeWebEngine>();
        // Must come before the move below, which leaves the local engine pointer null.
        page = engine->page();
        view = std::make_shared<WebView>(platform::ui::Rect{}, std::move(engine));
        view->setNavigationDelegate(delegate);
    }
    std::shared_ptr<FakeWebEngine::Page> page;
    std::shared_ptr<WebView> view;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// The expected list has no "decide" line: a load started through the view is not put to the
// delegate here, while a clicked link is.
TEST(WebView, NavigationEventsReachTheDelegateInOrder) {
    Fixture f;
    f.view->load(UrlRequest::get("https://portal.example/start"));
    ASSERT_EQ(f.page->requests.size(), 1u);
    EXPECT_TRUE(f.view->isLoading());
    f.page->commit("https://portal.example/start");
    EXPECT_EQ(f.view->url(), "https://portal.example/start");
    f.page->finish("https://portal.example/start");
    EXPECT_FALSE(f.view->isLoading());
    // The second argument says the load had already committed, which the delegate turns into the
    // ending "after commit". The failure itself carries no URL.
    f.page->fail({-1, "network", "offline", std::nullopt}, true);
    EXPECT_EQ(
        f.delegate->events,
        (std::vector<std::string>{
            "commit https://portal.example/start",
            "finish https://portal.example/start",
            "fail offline after commit"}));
}

TEST(WebView, LinkClicksFollowThePolicy) {
    Fixture f;
    EXPECT_EQ(f.page->clickLink("https://example.com/terms"), NavigationActionPolicy::cancel);
    EXPECT_TRUE(f.page->requests.empty()) << "a cancelled link loads nothing";
    // The same click now goes through, and the view shows the link's URL without the test
    // reporting a commit.
    f.delegate->linkPolicy = NavigationActionPolicy::allow;
    EXPECT_EQ(f.page->clickLink("https://example.com/terms"), NavigationActionPolicy::allow);
    EXPECT_EQ(f.view->url(), "https://example.com/terms");

    // Without a delegate everything is allowed.
    f.view->setNavigationDelegate({});
    EXPECT_EQ(
        f.page->decide({NavigationAction::Type::linkActivated, "https://x.example", true}),
        NavigationActionPolicy::allow);
}

// A name has one handler at a time: the second registration replaces the first, so the page still
// counts one and the message is received once, as "second ...". Messages to an unknown or removed
// name return false and reach nobody.
TEST(WebView, ScriptMessagesReachTheHandlerOfTheirName) {
    Fixture f;
    std::vector<std::string> received;
    f.view->addScriptMessageHandler(
        "native", [&](const ScriptMessage &m) { received.push_back("first " + m.bodyJson); });
    f.view->addScriptMessageHandler(
        "native", [&](const ScriptMessage &m) { received.push_back("second " + m.bodyJson); });
    EXPECT_EQ(f.page->handlers.size(), 1u);
    EXPECT_TRUE(f.page->postMessage("native", R"({"action":"startNativeCatalog"})"));
    EXPECT_FALSE(f.page->postMessage("other", "1")) << "the page has no such handler";
    f.view->removeScriptMessageHandler("native");
    EXPECT_FALSE(f.page->postMessage("native", "2"));
    EXPECT_EQ(received, (std::vector<std::string>{R"(second {"action":"startNativeCatalog"})"}));
}

// A message carries the origin of the frame that posted it and that of the main frame. Without an
// explicit frame, the page posts as its main frame, with the origin of the last committed URL.
TEST(WebView, ScriptMessagesTellTheFrameThatPostedThem) {
    Fixture f;
    std::vector<ScriptMessage> received;
    f.view->addScriptMessageHandler("native", [&](const ScriptMessage &m) { received.push_back(m); });
    f.page->postMessage("native", "0");
    f.page->commit("HTTPS://Portal.Example:443/start?x=1");
    f.page->postMessage("native", "1");
    // Posts as a subframe of another origin: the frame's origin, whether it is the main frame,
    // then the main frame's origin.
    f.page->postMessage("native", "2", {"https://other.example:8443", false, "https://portal.example"});
    // Ends the test here if a message is missing, since the lines below index into the vector.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].frameOrigin, "null") << "nothing committed yet";
    EXPECT_EQ(received[1].frameOrigin, "https://portal.example");
    EXPECT_TRUE(received[1].isMainFrame);
    EXPECT_EQ(received[1].mainFrameOrigin, "https://portal.example");
    EXPECT_EQ(received[2].frameOrigin, "https://other.example:8443");
    EXPECT_FALSE(received[2].isMainFrame);
    EXPECT_EQ(received[2].mainFrameOrigin, "https://portal.example");
}

// The fake has to write origins in the form that location.origin has in a real page. Scheme and
// host are lower-cased, and user info, path, query and fragment go. A port is dropped only when it
// is the scheme's default: 443 goes from https, 8443 stays. A URL without a host gives "null".
TEST(WebView, OriginsAreWrittenAsBrowsersWriteThem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://a.example/x", "https://a.example"},
        {"https://A.Example:443", "https://a.example"},
        {"http://a.example:80/", "http://a.example"},
        {"https://a.example:8443/x?y#z", "https://a.example:8443"},
        {"https://user:pw@a.example/", "https://a.example"},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"about:blank", "null"},
        {"https:///nohost", "null"},
    };
    for (const auto &[url, origin] : cases) {
        EXPECT_EQ(FakeWebEngine::originOf(url), origin) << url;
    }
}

TEST(WebView, ServerTrustIsTheDelegatesAnswerAndRefusedWithoutOne) {
    struct TrustingDelegate : RecordingDelegate {
        std::vector<std::string> hosts;
        // Decides by host name alone and notes each host it was asked about, so the test can also
        // prove that the question arrived.
        bool shouldAllowServerTrust(WebView &, const ServerTrustChallenge &challenge) override {
            hosts.push_back(challenge.host);
            return challenge.host == "trusted.example";
        }
    };
    Fixture f;
    const ServerTrustChallenge trusted{"trusted.example", "https://trusted.example/", {"PEM"}};
    // The fixture's delegate does not override the trust question, so this is the base class's
    // answer.
    EXPECT_FALSE(f.page->challengeServerTrust(trusted)) << "the default delegate refuses";
    auto delegate = std::make_shared<TrustingDelegate>();
    f.view->setNavigationDelegate(delegate);
    EXPECT_TRUE(f.page->challengeServerTrust(trusted));
    EXPECT_FALSE(f.page->challengeServerTrust({"other.example", "https://other.example/", {"PEM"}}));
    EXPECT_EQ(delegate->hosts, (std::vector<std::string>{"trusted.example", "other.example"}));
    f.view->setNavigationDelegate({});
    EXPECT_FALSE(f.page->challengeServerTrust(trusted)) << "no delegate allows nothing";
}

// Each switch is checked on both sides: the view's getter must agree with the flag that arrived at
// the page.
TEST(WebView, ContextMenuAndScriptDialogsAreOnUntilTurnedOff) {
    Fixture f;
    EXPECT_TRUE(f.view->isContextMenuEnabled());
    EXPECT_TRUE(f.page->contextMenuEnabled);
    EXPECT_TRUE(f.view->areScriptDialogsEnabled());
    f.view->setContextMenuEnabled(false);
    f.view->setScriptDialogsEnabled(false);
    EXPECT_FALSE(f.page->contextMenuEnabled);
    EXPECT_FALSE(f.page->scriptDialogsEnabled);
    EXPECT_FALSE(f.view->isContextMenuEnabled());
    EXPECT_FALSE(f.view->areScriptDialogsEnabled());
}

TEST(WebView, ScriptsAgentCookiesAndDataGoToTheEngine) {
    Fixture f;
    f.view->setCustomUserAgent("QuorvelClient/1.0");
    f.view->addUserScript({"window.x = 1;", UserScript::InjectionTime::atDocumentStart, true});
    EXPECT_EQ(f.page->userAgent, "QuorvelClient/1.0");
    ASSERT_EQ(f.page->scripts.size(), 1u);
    EXPECT_EQ(f.page->scripts[0].injectionTime, UserScript::InjectionTime::atDocumentStart);

    // Answers in place of a script engine. A value is JSON text, so the title comes back with its
    // quotes: "Portal" in quotes, not the bare word.
    f.page->scriptResponder = [](const std::string &script) -> ScriptResult {
        if (script == "document.title") {
            return {R"("Portal")", std::nullopt};
        }
        return {std::nullopt, "ReferenceError"};
    };
    std::vector<ScriptResult> results;
    f.view->evaluateJavaScript("document.title", [&](ScriptResult r) { results.push_back(r); });
    f.view->evaluateJavaScript("nope()", [&](ScriptResult r) { results.push_back(r); });
    EXPECT_TRUE(results.empty()) << "completions arrive later, never inside the call";
    // Waits for both completions; if they never come the test stops here instead of reading past
    // the end of results.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0].valueJson, R"("Portal")");
    EXPECT_EQ(results[1].error, "ReferenceError");

    bool set = false;
    f.view->setCookie(Cookie::make("session", "abc", "portal.example"), [&](std::optional<WebError> error) {
        EXPECT_FALSE(error);
        set = true;
    });
    // Passes no completion, so nothing reports this write. The read below is requested after it
    // and must already see "def".
    f.view->setCookie(Cookie::make("session", "def", "portal.example"));
    std::vector<Cookie> cookies;
    bool got = false;
    f.view->getAllCookies([&](std::vector<Cookie> c, std::optional<WebError> error) {
        EXPECT_FALSE(error);
        cookies = std::move(c);
        got = true;
    });
    ASSERT_TRUE(platform::async::runMainUntil([&] { return set && got; }));
    // Both cookies share name, domain and path, so the second write leaves one cookie with the new
    // value, not two.
    ASSERT_EQ(cookies.size(), 1u) << "a cookie of the same name, domain and path is replaced";
    EXPECT_EQ(cookies[0].value, "def");

    bool removed = false;
    f.view->removeAllWebsiteData([&](std::optional<WebError> error) {
        EXPECT_FALSE(error);
        removed = true;
    });
    ASSERT_TRUE(platform::async::runMainUntil([&] { return removed; }));
    EXPECT_TRUE(f.page->cookies.empty());
}

TEST(WebView, CookieAndWebsiteDataFailuresReachTheCallerWithTheEnginesMessage) {
    Fixture f;
    // Put straight into the fake's store, so that a cookie exists which the failing calls could
    // wrongly change or remove.
    f.page->cookies.push_back(Cookie::make("session", "abc", "portal.example"));
    f.page->dataFailure = WebError("WebKitCookieManagerError", 3, "The cookie store is locked");
    std::vector<std::string> failures;
    // Makes a completion that notes its call's name with the error's text. The name is captured by
    // value because the parameter is gone once this lambda returns; failures is captured by
    // reference and outlives the wait below.
    auto record = [&](const char *call) {
        return [&failures, call](std::optional<WebError> error) {
            failures.push_back(std::string(call) + ": " + (error ? error->description() : "<none>"));
        };
    };
    f.view->setCookie(Cookie::make("session", "def", "portal.example"), record("set"));
    f.view->getAllCookies([&](std::vector<Cookie> cookies, std::optional<WebError> error) {
        EXPECT_TRUE(cookies.empty()) << "a failed read gives no cookies";
        // A failed assertion leaves only this lambda. The read is then not recorded, failures
        // stays below 3 and the wait further down fails too.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "WebKitCookieManagerError");
        EXPECT_EQ(error->code(), 3);
        // Comes last because it moves the error away, after its domain and code have been checked.
        record("read")(std::move(error));
    });
    f.view->removeAllWebsiteData(record("remove"));
    ASSERT_TRUE(platform::async::runMainUntil([&] { return failures.size() == 3; }));
    EXPECT_EQ(
        failures,
        (std::vector<std::string>{
            "set: The cookie store is locked",
            "read: The cookie store is locked",
            "remove: The cookie store is locked"}));
    ASSERT_EQ(f.page->cookies.size(), 1u) << "a failed call changes nothing";
    EXPECT_EQ(f.page->cookies[0].value, "abc");
    EXPECT_EQ(f.page->websiteDataRemovals, 0);
}

TEST(WebView, EngineReportsAfterTheViewIsGoneAreDropped) {
    auto engine = std::make_unique<FakeWebEngine>();
    // This shared pointer keeps the page usable after the view, which owns the engine, is
    // destroyed at the end of the inner block.
    auto page = engine->page();
    {
        WebView view({}, std::move(engine));
        view.addScriptMessageHandler("native", [](const ScriptMessage &) { FAIL() << "view is gone"; });
    }
    EXPECT_FALSE(page->postMessage("native", "1"));
    // Nothing is compared afterwards: the report must simply return without calling into the
    // destroyed view.
    page->commit("https://late.example");
}

// The factory is shared by all views made without an engine of their own. Each engine it makes
// adds its page to the list, which is how the test gets at the page of a view it did not hand an
// engine.
TEST(WebView, TheFactoryMakesTheEngineOfNewViews) {
    auto pages = std::make_shared<std::vector<std::shared_ptr<FakeWebEngine::Page>>>();
    FakeWebEngine::installAsFactory(pages);
    WebView view;
    view.loadHtmlString("<p>hi</p>");
    // Reset before the first assertion: a failing ASSERT returns at once and would leave the fake
    // factory installed for later tests.
    WebEngine::setFactory({});
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ(pages->at(0)->htmlLoads, (std::vector<std::string>{"<p>hi</p>"}));
    EXPECT_EQ(view.lastHtml(), "<p>hi</p>");
}

} // namespace
