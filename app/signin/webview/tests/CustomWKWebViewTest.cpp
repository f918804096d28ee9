/*
 * Drives the sign-in web view through a fake engine and checks what comes out of it: actions
 * invoked by page messages, load reports, script results, cookies and certificate decisions. Many
 * tests act on the engine's page object, as a page or server would, and then read the effect from
 * the recorded action calls, the list of load reports or the kept log records. The fixture ties
 * these recorders to the view before a test's body runs. The logging setup is shared by the whole
 * process, so it is reset before and after each test.
 */
#include "app/signin/webview/CustomWKWebView.h"
#include "app/signin/webview/IJavaScriptInvocation.h"

#include "platform/logging/LogManager.h"

#include "support/TestCertificates.h"

#include "platform/async/SyncWait.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/web/FakeWebEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::logging::Level;
using platform::web::FakeWebEngine;
namespace web = platform::web;

// Joins name, version and payload with single blanks, so one string comparison checks all three.
// An empty payload shows as a trailing blank, as in "act 1 ".
struct RecordingAction final : app::IJavaScriptInvocation {
    std::vector<std::string> calls;
    void invokeAction(const std::string &name, std::int64_t version, const std::string &payload) override {
        calls.push_back(name + " " + std::to_string(version) + " " + payload);
    }
};

// An origin without a trailing slash: the sender check compares it whole, and the tests append
// their paths to it.
constexpr const char *portal = "https://portal.example";

// A portal web view on the fake engine, with every log record kept; its sender check admits the portal's origin.
class CustomWKWebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::logging::LogManager::resetForTesting();
        // The factory returns the same handler whatever string it is given, so one list holds the
        // records of all loggers. It is in place before the view is made, so that records from the
        // view's construction on can reach it.
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
        auto engine = std::make_unique<FakeWebEngine>();
        // Taken before the engine is moved into the view; from then on this handle is the
        // fixture's only way to the page.
        page = engine->page();
        view = std::make_shared<app::CustomWKWebView>(platform::ui::Rect{}, std::move(engine));
        // Whole origins are compared, so another scheme or an added port already makes a sender
        // foreign.
        view->setMessageSenderCheck([](const std::string &origin) { return origin == portal; });
        // Turns each report into one line, "<url> ok" or "<url> failed: <message>", so that tests
        // compare order, number and content of the reports at once.
        view->setUrlLoadedHandler([this](const std::string &url, const app::CustomWKWebViewUrlLoadResult &r) {
            loads.push_back(url + (r.succeed ? " ok" : " failed: " + r.errorMessage));
        });
        view->registerAction("act", action);
        page->commit(std::string(portal) + "/home");
        page->finish(std::string(portal) + "/home");
        // Drops the report of this first load, so a test's expected list holds only the loads it
        // causes itself.
        loads.clear();
    }
    void TearDown() override { platform::logging::LogManager::resetForTesting(); }

    // Looks for a part of a message among the records of a level. Records pile up during a test
    // unless it calls log->clear(), so a check after a loop can be met by any round of that loop.
    [[nodiscard]] bool logged(Level level, const std::string &part) const {
        auto all = log->messages(level);
        return std::any_of(all.begin(), all.end(), [&](const std::string &m) { return m.find(part) != m.npos; });
    }

    // Made with the fixture, before SetUp, which hands the same object to the logging factory.
    std::shared_ptr<testsupport::RecordingHandler> log = std::make_shared<testsupport::RecordingHandler>();
    std::shared_ptr<FakeWebEngine::Page> page;
    std::shared_ptr<app::CustomWKWebView> view;
    std::shared_ptr<RecordingAction> action = std::make_shared<RecordingAction>();
    std::vector<std::string> loads;
};

// The page function has to exist before the page's own scripts run, hence the injection at
// document start. "native" is the handler name that the tests below post their messages to.
TEST_F(CustomWKWebViewTest, StartsWithItsUserAgentHandlerAndPageFunctionAndNoChrome) {
    EXPECT_EQ(page->userAgent, app::CustomWKWebView::defaultUserAgent);
    EXPECT_TRUE(page->handlers.contains("native"));
    ASSERT_EQ(page->scripts.size(), 1u);
    EXPECT_EQ(page->scripts[0].source, app::CustomWKWebView::invokeNativeScript);
    EXPECT_EQ(page->scripts[0].injectionTime, web::UserScript::InjectionTime::atDocumentStart);
    EXPECT_FALSE(page->scripts[0].forMainFrameOnly) << "frames of the portal call it too";
    EXPECT_FALSE(page->contextMenuEnabled);
    EXPECT_FALSE(page->scriptDialogsEnabled);
}

// The payload is passed on as JSON text, not decoded: the string "abc" keeps its quotes, null
// becomes the text null, and a missing payload becomes an empty string. A missing or null version
// counts as 0, while a text or 1.5 drops the whole message. Names match by exact case, so "Act"
// does not find "act".
TEST_F(CustomWKWebViewTest, MessagesReachTheirActionWithThePayloadsJsonText) {
    struct Case {
        const char *body;
        const char *call; // none: dropped
    };
    const std::vector<Case> cases = {
        {R"({"name":"act","version":2,"payload":{"Region":"us-west-2"}})", R"(act 2 {"Region":"us-west-2"})"},
        {R"({"name":"act","version":1,"payload":"abc"})", R"(act 1 "abc")"},
        {R"({"name":"act","version":1,"payload":5})", "act 1 5"},
        {R"({"name":"act","version":1,"payload":null})", "act 1 null"},
        {R"({"name":"act","version":1,"payload":[1,"x"]})", R"(act 1 [1,"x"])"},
        {R"({"name":"act","version":1})", "act 1 "},
        {R"({"name":"act","payload":{}})", "act 0 {}"},
        {R"({"name":"act","version":null,"payload":{}})", "act 0 {}"},
        {R"({"name":"act","version":"one","payload":{}})", nullptr},
        {R"({"name":"act","version":1.5,"payload":{}})", nullptr},
        {R"({"version":1,"payload":{}})", nullptr},
        {R"({"name":"","payload":{}})", nullptr},
        {R"({"name":7,"payload":{}})", nullptr},
        {R"({"name":"Act","payload":{}})", nullptr},
        {R"("act")", nullptr},
        {R"([{"name":"act"}])", nullptr},
        {"not json", nullptr},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so an empty list shows that this very message was dropped.
        action->calls.clear();
        // The result is true for the dropped bodies as well, so it says nothing about whether an
        // action ran; the recorded calls decide that.
        ASSERT_TRUE(page->postMessage("native", c.body));
        if (c.call != nullptr) {
            EXPECT_EQ(action->calls, (std::vector<std::string>{c.call})) << c.body;
        } else {
            EXPECT_TRUE(action->calls.empty()) << c.body;
        }
    }
    EXPECT_TRUE(logged(Level::warning, "Javascript action with name: Act not found"));
    EXPECT_TRUE(logged(Level::error, "Javascript callback action name is empty"));
}

// Both origins have to pass the check, the sending frame's and that of the page around it. A
// portal frame inside another site's page fails by the page, and another site's frame on a portal
// page fails by itself. An opaque origin is written as "null", which equals no portal origin.
TEST_F(CustomWKWebViewTest, OnlyPortalFramesOnPortalPagesAreObeyed) {
    using Frame = FakeWebEngine::Page::Frame;
    const std::string other = "https://other.example:8443";
    struct Case {
        const char *what;
        Frame frame;
        bool obeyed;
    };
    const std::vector<Case> cases = {
        {"the portal's main frame", {portal, true, portal}, true},
        {"a portal frame on a portal page", {portal, false, portal}, true},
        {"another site's frame on a portal page", {other, false, portal}, false},
        {"another site's page", {other, true, other}, false},
        {"a portal frame on another site's page", {portal, false, other}, false},
        {"an opaque frame", {"null", false, portal}, false},
    };
    const std::string body = R"({"name":"act","version":1,"payload":{}})";
    for (const auto &c : cases) {
        action->calls.clear();
        // The log is cleared with the calls because the warning is expected in exactly the refused
        // cases; a record left from the case before would spoil an obeyed one.
        log->clear();
        page->postMessage("native", body, c.frame);
        EXPECT_EQ(action->calls.size(), c.obeyed ? 1u : 0u) << c.what;
        EXPECT_EQ(logged(Level::warning, "is not a portal page"), !c.obeyed) << c.what;
    }
    view->setMessageSenderCheck({});
    action->calls.clear();
    // Posted without a frame, as in the tests where such a message is obeyed, so the missing check
    // alone is what drops it.
    page->postMessage("native", body);
    EXPECT_TRUE(action->calls.empty()) << "without a check no sender is obeyed";
}

// The name is the key of a registration. The second one is warned about but still takes effect,
// and the handler keeps one entry for the name rather than two.
TEST_F(CustomWKWebViewTest, ASecondActionOfANameReplacesTheFirst) {
    auto second = std::make_shared<RecordingAction>();
    view->registerAction("act", second);
    EXPECT_TRUE(logged(Level::warning, "Javascript action with name: act already registered!"));
    page->postMessage("native", R"({"name":"act","version":1,"payload":{}})");
    EXPECT_TRUE(action->calls.empty());
    EXPECT_EQ(second->calls, (std::vector<std::string>{"act 1 {}"}));
    EXPECT_EQ(view->wkScriptMessageHandler()->actions().size(), 1u);
}

// A load is reported once: when it finished, or when it failed, before its commit (refused, unreachable, a
// certificate refused) or after it. A load the engine stopped itself (a newer navigation, a policy decision) and the
// finish the engine reports after any failure reach nobody.
TEST_F(CustomWKWebViewTest, EachLoadIsReportedOnceWhenItFinishesOrFails) {
    const std::string a = std::string(portal) + "/a";
    const std::string b = std::string(portal) + "/b";
    // Comes from GIO's error domain, so it is neither of the two engine stops below and has to be
    // reported with its message.
    const web::NavigationFailure refused{1, "g-io-error-quark", "Could not connect: Connection refused", a};
    // The engine's own stops are known by domain and code together, as in this failure and the
    // next one. The two after them change one half of such a pair each and must be reported.
    const web::NavigationFailure replaced{
        web::errors::networkCancelled, std::string(web::errors::networkDomain), "Load request cancelled", a};
    const web::NavigationFailure interrupted{
        web::errors::policyFrameLoadInterrupted,
        std::string(web::errors::policyDomain),
        "Frame load was interrupted",
        a};
    // The cancellation's code in another domain, and another code of WebKit's network domain: real failures.
    const web::NavigationFailure otherCancelled{
        web::errors::networkCancelled, std::string(web::errors::policyDomain), "Cannot show URL", a};
    const web::NavigationFailure transport{
        web::errors::networkCancelled - 1, std::string(web::errors::networkDomain), "Transport error", a};
    // For commit and finish the url is what the engine names. The two failure kinds ignore it, as
    // a failure carries its own address.
    struct Step {
        // The two failure kinds differ only in the flag handed to fail, which tells whether the
        // load had committed.
        enum Kind { commit, finish, failCommitted, failEarly } kind;
        std::string url;
        web::NavigationFailure failure{};
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        std::vector<std::string> reported;
    };
    // The cases run in this order on one view, and only the list of reports is cleared between
    // them. So the lone committed failure depends on the case before it, whose load was already
    // reported, and yields nothing. In the case with a pending commit, commit b, early failure of
    // a and finish a give one line, the failure of a; the finish must not turn into a success of
    // b.
    const std::vector<Case> cases = {
        {"a finished load", {{Step::commit, a}, {Step::finish, a}}, {a + " ok"}},
        {"a load failing after its commit",
         {{Step::commit, a}, {Step::failCommitted, a, refused}},
         {a + " failed: Could not connect: Connection refused"}},
        {"a failure before the commit and the engine's finish after it",
         {{Step::failEarly, a, refused}, {Step::finish, ""}},
         {a + " failed: Could not connect: Connection refused"}},
        {"a failure before the commit while an earlier page's commit is pending",
         {{Step::commit, b}, {Step::failEarly, a, refused}, {Step::finish, a}},
         {a + " failed: Could not connect: Connection refused"}},
        {"a stray finish after a reported load",
         {{Step::commit, a}, {Step::finish, a}, {Step::finish, a}},
         {a + " ok"}},
        {"a finish after a reported failure",
         {{Step::commit, a}, {Step::failCommitted, a, refused}, {Step::finish, a}},
         {a + " failed: Could not connect: Connection refused"}},
        {"a committed failure of a load already reported", {{Step::failCommitted, a, refused}}, {}},
        {"a load replaced before its commit by one that finishes",
         {{Step::failEarly, a, replaced}, {Step::finish, a}, {Step::commit, b}, {Step::finish, b}},
         {b + " ok"}},
        {"a committed load replaced, and the engine's finish after it",
         {{Step::commit, a}, {Step::failCommitted, a, replaced}, {Step::finish, a}},
         {}},
        {"a load ended by a policy decision", {{Step::failEarly, a, interrupted}, {Step::finish, a}}, {}},
        {"the cancellation's code in another domain",
         {{Step::failEarly, a, otherCancelled}},
         {a + " failed: Cannot show URL"}},
        {"another error of the network domain", {{Step::failEarly, a, transport}}, {a + " failed: Transport error"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        loads.clear();
        for (const auto &step : c.steps) {
            switch (step.kind) {
                case Step::commit:
                    page->commit(step.url);
                    break;
                case Step::finish:
                    page->finish(step.url);
                    break;
                case Step::failCommitted:
                    page->fail(step.failure, true);
                    break;
                case Step::failEarly:
                    page->fail(step.failure, false);
                    break;
            }
        }
        // Compares the whole list, so a load reported twice fails a case just as a missing report
        // does.
        EXPECT_EQ(loads, c.reported);
    }
    // The log tells more than the owner hears: a real failure is an error record, while a load the
    // engine stopped leaves a debug record and no report.
    EXPECT_TRUE(logged(
        Level::error,
        "webview didFail for Url: https://portal.example/a with error: Could not connect: Connection refused"));
    EXPECT_TRUE(logged(
        Level::debug, "webview load cancelled for Url: https://portal.example/a with error: Load request cancelled"));
}

// The query is replaced as a whole, not parameter by parameter: the address ending in
// "/saml2?SAMLart=..." is logged as "/saml2?xxx".
TEST_F(CustomWKWebViewTest, LoggedAddressesHideTheirQuery) {
    // The values searched for below are texts that occur nowhere else, so finding one in a record
    // means that the query got through.
    const std::string url = std::string(portal) + "/saml2?SAMLart=a1&pkceCodeVerifier=v3r1f13r&sessionid=s3ss10n";
    page->commit(url);
    page->finish(url);
    // A real failure and a cancellation follow the finished load because each is logged by a
    // message of its own. The cancellation adds no report, so three endings give two entries.
    page->fail({-1, "network", "offline", url}, false);
    page->fail({web::errors::networkCancelled, std::string(web::errors::networkDomain), "cancelled", url}, false);
    ASSERT_EQ(loads, (std::vector<std::string>{url + " ok", url + " failed: offline"}))
        << "the owner gets the address itself";
    for (const auto &line : log->lines()) {
        EXPECT_EQ(line.find("v3r1f13r"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3ss10n"), std::string::npos) << line;
    }
    EXPECT_TRUE(logged(Level::trace, "webview loaded for Url: https://portal.example/saml2?xxx"));
}

// The engine answers in JSON text. A JSON string is unwrapped, so the page text loses its quotes,
// while numbers and objects stay as they are written. Both "null" and no value at all become an
// empty text, and an error leaves the text empty and fills the error message.
TEST_F(CustomWKWebViewTest, ScriptsGiveTheirResultAsTextOrTheirError) {
    // The first member is the value as JSON and the second the error. Any script not listed here,
    // such as "nope()", ends in the error.
    page->scriptResponder = [](const std::string &script) -> web::ScriptResult {
        if (script == "text") {
            return {R"("<html>x</html>")", std::nullopt};
        }
        if (script == "number") {
            return {"42", std::nullopt};
        }
        if (script == "object") {
            return {R"({"a":1})", std::nullopt};
        }
        if (script == "nothing") {
            return {std::nullopt, std::nullopt};
        }
        if (script == "null") {
            return {"null", std::nullopt};
        }
        return {std::nullopt, "ReferenceError: nope is not defined"};
    };
    struct Case {
        const char *script;
        std::string html;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"text", "<html>x</html>", std::nullopt},
        {"number", "42", std::nullopt},
        {"object", R"({"a":1})", std::nullopt},
        {"nothing", "", std::nullopt},
        {"null", "", std::nullopt},
        {"nope()", "", "ReferenceError: nope is not defined"},
    };
    for (const auto &c : cases) {
        auto result = platform::async::syncWait(view->executeJavaScriptAsync(c.script));
        EXPECT_EQ(result.html, c.html) << c.script;
        EXPECT_EQ(result.errorMessage, c.error) << c.script;
    }
    // This variant returns nothing to wait for; its result shows up only as a log record. The main
    // loop therefore has to run until that record appears.
    view->executeJavaScript("text");
    ASSERT_TRUE(platform::async::runMainUntil([&] { return logged(Level::debug, "innerHTML: <html>x</html>"); }));
}

// Labels are dropped from the left until two remain: "a.b.c.d" gives itself, "b.c.d" and "c.d",
// but not "d". Blanks and dots at the ends are trimmed first, and a single label such as
// "localhost" gives an empty set.
TEST_F(CustomWKWebViewTest, SubdomainsAreTheHostAndItsParentsOfTwoLabelsOrMore) {
    struct Case {
        std::optional<std::string> domain;
        std::set<std::string> subdomains;
    };
    const std::vector<Case> cases = {
        {"a.b.c.d", {"a.b.c.d", "b.c.d", "c.d"}},
        {" api.us-west-2.quorvel.localhost ",
         {"api.us-west-2.quorvel.localhost", "us-west-2.quorvel.localhost", "quorvel.localhost"}},
        {"b.c", {"b.c"}},
        {".b.c.", {"b.c"}},
        {"localhost", {}},
        {"  ", {}},
        {"", {}},
        {std::nullopt, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(view->extractSubdomains(c.domain), c.subdomains) << c.domain.value_or("<none>");
    }
    EXPECT_TRUE(logged(Level::error, "Cannot extract subdomains since passed domain is null or empty"));
}

// For a.b.c.d the matching domains are a.b.c.d, b.c.d and c.d, with or without a leading dot. That
// leaves out the parent d, the sibling x.c.d and the deeper z.a.b.c.d. Two "session" cookies
// match, first that of .c.d and later that of b.c.d, so the value "last" is kept.
TEST_F(CustomWKWebViewTest, TheCookiesOfAHostAreThoseOfItsDomainsByName) {
    // Sets both flags on each cookie, so the checks further down can show that they are carried
    // over into the result.
    auto cookie = [](std::string name, std::string value, std::string domain) {
        auto c = web::Cookie::make(std::move(name), std::move(value), std::move(domain));
        c.httpOnly = true;
        c.secure = true;
        return c;
    };
    page->cookies = {
        cookie("session", "first", ".c.d"),
        cookie("host", "h", "a.b.c.d"),
        cookie("top", "t", "d"),
        cookie("sibling", "s", "x.c.d"),
        cookie("session", "last", "b.c.d"),
        cookie("deeper", "z", "z.a.b.c.d"),
        cookie("dotted", "y", ".a.b.c.d"),
    };
    auto found = platform::async::syncWait(view->getCookiesAsync("a.b.c.d"));
    std::vector<std::string> seen;
    // The result is walked by cookie name, which is why "dotted" comes first here although it is
    // last in the store.
    for (const auto &[name, c] : found) {
        seen.push_back(name + "=" + c.value + "@" + c.domain);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"dotted=y@.a.b.c.d", "host=h@a.b.c.d", "session=last@b.c.d"}))
        << "the store's later cookie of a name wins";
    EXPECT_TRUE(found.at("host").isHTTPOnly);
    EXPECT_TRUE(found.at("host").isSecure);

    EXPECT_TRUE(platform::async::syncWait(view->getCookiesAsync(std::nullopt)).empty());
    // A store that cannot be read gives an empty result and a warning instead of an exception, for
    // the same host whose cookies were found above.
    page->dataFailure = web::WebError("WebKitCookieManagerError", 3, "locked");
    EXPECT_TRUE(platform::async::syncWait(view->getCookiesAsync("a.b.c.d")).empty());
    EXPECT_TRUE(logged(Level::warning, "The web view's cookies could not be read: "));
}

// The same good challenge is refused, accepted and refused again as the CA file is set and taken
// away, so the decision follows the current setting and no earlier answer is kept.
TEST_F(CustomWKWebViewTest, ACertificateTheEngineRefusedPassesOnlyByTheCaFileForItsHost) {
    const auto &certs = testsupport::TestCertificates::shared();
    // This one fits in both name and signer. Each of the next two breaks one condition: wrongHost
    // shows the same certificate under another name, and otherCa has the right name but a signer
    // outside the CA file.
    const web::ServerTrustChallenge right{
        "right.localhost", "https://right.localhost:8443/", {certs.pem("server.pem")}};
    const web::ServerTrustChallenge wrongHost{"wrong.localhost", "https://wrong.localhost/", {certs.pem("server.pem")}};
    const web::ServerTrustChallenge otherCa{"right.localhost", "https://right.localhost/", {certs.pem("other.pem")}};
    EXPECT_FALSE(page->challengeServerTrust(right)) << "no CA file: the system's roots alone";
    view->setTrustedCaFile(certs.file("ca.pem"));
    EXPECT_TRUE(page->challengeServerTrust(right));
    EXPECT_FALSE(page->challengeServerTrust(wrongHost));
    EXPECT_FALSE(page->challengeServerTrust(otherCa));
    EXPECT_TRUE(logged(Level::warning, "Server certificate of wrong.localhost refused: hostname mismatch"));
    view->setTrustedCaFile(std::nullopt);
    EXPECT_FALSE(page->challengeServerTrust(right));
}

} // namespace
