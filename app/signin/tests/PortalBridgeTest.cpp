/*
 * Tests the bridge that turns messages from the portal's page into calls on a delegate. A fake web
 * engine stands in for the browser: post() sends a message through its page, the web view passes
 * it to the action registered under that name, and the bridge decodes the payload and calls the
 * recording delegate. The tests then compare the recorded calls and log messages. They also cover
 * a second bridge on one view and who keeps whom alive.
 */
#include "app/signin/IKalvorPortalJSBridgeDelegate.h"
#include "app/signin/KalvorPortalJSBridge.h"

#include "app/signin/webview/CustomWKWebView.h"
#include "platform/logging/LogManager.h"

#include "services/JsonConverterService.h"
#include "services/QuorvelClientIdProvider.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"
#include "platform/web/FakeWebEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::logging::Level;
using platform::web::FakeWebEngine;

// Flattens each call into one string, so a test can compare the calls and their order as a list.
// An absent field is written as "-", which keeps it apart from an empty one.
class RecordingDelegate final : public app::IKalvorPortalJSBridgeDelegate {
public:
    std::vector<std::string> calls;
    void onStartCatalog(const services::StartCatalogRequestEntity &r) override {
        calls.push_back(
            "catalog " + r.FleetName.value_or("-") + " " + r.ApiEndpoint.value_or("-") + " " +
            (r.CSRFToken ? r.CSRFToken->TokenName + "=" + r.CSRFToken->TokenValue : "-"));
    }
    // The brackets make an empty URL visible, as "home []".
    void onRedirectToHome(const std::string &url) override { calls.push_back("home [" + url + "]"); }
    // A missing endpoint list and an empty one both count as 0.
    void onStartStreaming(const services::StartStreamingRequestEntity &r) override {
        calls.push_back(
            "streaming " + r.ApplicationId.value_or("-") + " " +
            (r.TransportType ? std::string(r.TransportType == services::TransportType::UDP ? "UDP" : "TCP") : "-") +
            " " + std::to_string(r.ExtendedMivoEndpoints ? r.ExtendedMivoEndpoints->size() : 0));
    }
};

// A bridge on a portal web view of the fake engine, on the portal's own page, with every log record kept, in a
// temporary home (the client identifier the user agent carries is kept in a file there).
class PortalBridgeTest : public ::testing::Test {
protected:
    // Logging comes first, so the records made while the bridge is created are kept as well. A
    // later test relies on the delegate member being the only strong reference to the delegate.
    void SetUp() override {
        platform::logging::LogManager::resetForTesting();
        platform::logging::LoggingSystem::bootstrap([log = log](const std::string &) { return log; });
        auto engine = std::make_unique<FakeWebEngine>();
        // Taken before the engine is moved into the view; afterwards the local pointer is null.
        page = engine->page();
        view = std::make_shared<app::CustomWKWebView>(platform::ui::Rect{}, std::move(engine));
        // Accepts every sender, so the messages of the fake page reach the bridge.
        view->setMessageSenderCheck([](const std::string &) { return true; });
        factory = std::make_shared<app::KalvorPortalJSBridgeFactory>(json, clientIdProvider);
        bridge = factory->create(view);
        bridge->setDelegate(delegate);
    }
    void TearDown() override { platform::logging::LogManager::resetForTesting(); }

    // The payload is pasted in as raw JSON, so a string needs its own quotes: the payload "" with
    // its quotes gives {"name":"redirectToHome","version":1,"payload":""}. Text that is not JSON
    // would break the message around it.
    void post(const std::string &name, const std::string &payload) {
        page->postMessage("native", R"({"name":")" + name + R"(","version":1,"payload":)" + payload + "}");
    }
    [[nodiscard]] bool logged(Level level, const std::string &part) const {
        auto all = log->messages(level);
        return std::any_of(all.begin(), all.end(), [&](const std::string &m) { return m.find(part) != m.npos; });
    }

    // Declared first, so the temporary home is in place before the client id provider is built and
    // is removed after it is gone.
    testsupport::TempHome home;
    std::shared_ptr<testsupport::RecordingHandler> log = std::make_shared<testsupport::RecordingHandler>();
    std::shared_ptr<FakeWebEngine::Page> page;
    std::shared_ptr<app::CustomWKWebView> view;
    std::shared_ptr<services::JsonConverterService> json = std::make_shared<services::JsonConverterService>();
    std::shared_ptr<services::QuorvelClientIdProvider> clientIdProvider =
        std::make_shared<services::QuorvelClientIdProvider>();
    std::shared_ptr<app::KalvorPortalJSBridgeFactory> factory;
    std::shared_ptr<app::IKalvorPortalJSBridge> bridge;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(PortalBridgeTest, GivesTheWebViewTheClientsUserAgentAndItsThreeActions) {
    // Creating the bridge is what sets the user agent: SetUp does nothing else about it.
    EXPECT_EQ(page->userAgent, clientIdProvider->getUserAgent());
    EXPECT_TRUE(std::filesystem::exists(home.home() / "quorvel-client" / "clientID.txt")) << "in the temporary home";
    std::vector<std::string> names;
    for (const auto &[name, action] : view->wkScriptMessageHandler()->actions()) {
        names.push_back(name);
    }
    // The comparison includes the order in which actions() lists the names, here alphabetical.
    EXPECT_EQ(names, (std::vector<std::string>{"redirectToHome", "startNativeCatalog", "startStreamingRequest"}));
}

TEST_F(PortalBridgeTest, PayloadsDecodeIntoTheirRequestsOrAreLoggedAndDropped) {
    const std::string endpoint = R"({"Transport":"tcp","Hostname":"h.example","Port":"443","IpVersion":"ipv4"})";
    struct Case {
        const char *name;
        std::string payload;
        const char *call; // none: dropped with a decoding error
    };
    // The accepted cases show what the decoder tolerates: missing fields, unknown keys, and a key
    // in the wrong case, which counts as unknown, so "apiendpoint" leaves the endpoint at "-". The
    // dropped ones show what it refuses: wrong types, half a CSRF token, "udp" in lower case. The
    // remaining time must be a whole number but may exceed 32 bits, as 4294967296 is 2 to the
    // power of 32, while the click time may be 1.5. redirectToHome takes a bare string and refuses
    // an object, a number or null.
    const std::vector<Case> cases = {
        {"startNativeCatalog", "{}", "catalog - - -"},
        {"startNativeCatalog",
         R"({"FleetName":"f","ApiEndpoint":"https://api.example/","CSRFToken":{"TokenName":"n","TokenValue":"v"},"Unknown":1})",
         "catalog f https://api.example/ n=v"},
        {"startNativeCatalog", R"({"CSRFToken":{"TokenName":"n"}})", nullptr},
        {"startNativeCatalog", R"({"apiendpoint":"https://api.example/"})", "catalog - - -"},
        {"startNativeCatalog", R"({"FleetName":5})", nullptr},
        {"startNativeCatalog", R"("text")", nullptr},
        {"redirectToHome", R"("https://example.com/bye")", "home [https://example.com/bye]"},
        {"redirectToHome", R"("")", "home []"},
        {"redirectToHome", R"({"url":"https://example.com/"})", nullptr},
        {"startStreamingRequest", R"({"ApplicationId":"app","TransportType":"UDP"})", "streaming app UDP 0"},
        {"startStreamingRequest", R"({"TransportType":"udp"})", nullptr},
        {"startStreamingRequest",
         R"({"TransportType":"TCP","SessionRemainingTimeInSeconds":4294967296,"ApplicationClickTimeInUtc":1.5,"Extra":[1]})",
         "streaming - TCP 0"},
        {"startStreamingRequest", R"({"IsOnDemand":"yes"})", nullptr},
        {"startStreamingRequest", R"({"SessionRemainingTimeInSeconds":1.5})", nullptr},
        {"startStreamingRequest", R"({"CSRFToken":{"TokenValue":"v"}})", nullptr},
        {"startStreamingRequest", "[]", nullptr},
        {"redirectToHome", "5", nullptr},
        {"redirectToHome", "null", nullptr},
        {"startStreamingRequest",
         R"({"ExtendedMivoEndpoints":[)" + endpoint + "," + endpoint + "]}",
         "streaming - - 2"},
    };
    for (const auto &c : cases) {
        // Calls and log are emptied for each case, so one case can't pass on what an earlier one
        // left.
        delegate->calls.clear();
        log->clear();
        post(c.name, c.payload);
        if (c.call != nullptr) {
            EXPECT_EQ(delegate->calls, (std::vector<std::string>{c.call})) << c.payload;
        } else {
            EXPECT_TRUE(delegate->calls.empty()) << c.payload;
            EXPECT_TRUE(logged(Level::error, std::string("KalvorPortalJSBridge actionName: ") + c.name + " failed."))
                << c.payload;
        }
    }
}

TEST_F(PortalBridgeTest, UnknownNamesAndAMissingDelegateReachNobody) {
    // Calling the action directly skips the page's message, so payload text that is not JSON can
    // be handed over, which post() can't do.
    auto invocation = std::dynamic_pointer_cast<app::IJavaScriptInvocation>(bridge);
    ASSERT_TRUE(invocation);
    // Names are matched with their case, so the capital S makes this one unknown.
    invocation->invokeAction("StartNativeCatalog", 1, "{}");
    EXPECT_TRUE(logged(Level::warning, "KalvorPortalJSBridge actionName: StartNativeCatalog not found and ignored"));
    for (const char *name : {"startNativeCatalog", "redirectToHome", "startStreamingRequest"}) {
        // After the last round the log holds no startNativeCatalog error, so the one expected at
        // the end of the test must come from the posts made without a delegate.
        log->clear();
        invocation->invokeAction(name, 1, "");
        invocation->invokeAction(name, 1, "{not json");
        const auto errors = log->messages(Level::error);
        const std::string failed = std::string("KalvorPortalJSBridge actionName: ") + name + " failed. error: ";
        EXPECT_EQ(
            std::count_if(errors.begin(), errors.end(), [&](const std::string &m) { return m.starts_with(failed); }), 2)
            << "payload text that is no JSON: " << name;
    }
    bridge->setDelegate(nullptr);
    post("startNativeCatalog", "{}");
    // An empty CSRF token does not decode, so this must log an error although there is no delegate
    // to call.
    post("startNativeCatalog", R"({"CSRFToken":{}})");
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(logged(Level::error, "KalvorPortalJSBridge actionName: startNativeCatalog failed."))
        << "decoding comes before the delegate is looked at";
}

// Registering a name again logs a warning, yet the later bridge replaces the earlier one, whose
// delegate hears nothing.
TEST_F(PortalBridgeTest, ASecondBridgeOnTheViewTakesTheMessages) {
    auto second = factory->create(view);
    auto secondDelegate = std::make_shared<RecordingDelegate>();
    second->setDelegate(secondDelegate);
    EXPECT_TRUE(logged(Level::warning, "Javascript action with name: startNativeCatalog already registered!"));
    post("redirectToHome", R"("")");
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(secondDelegate->calls, (std::vector<std::string>{"home []"}));
}

// Releases the fixture's pointers one by one and watches through weak ones. A strong reference
// from the bridge to its view would form a ring, as the view's actions hold the bridge, and
// neither would ever be freed.
TEST_F(PortalBridgeTest, TheBridgeKeepsNeitherItsWebViewNorItsDelegateAlive) {
    std::weak_ptr<RecordingDelegate> weakDelegate = delegate;
    delegate.reset();
    EXPECT_TRUE(weakDelegate.expired()) << "the page owns the web view, which owns the bridge";
    std::weak_ptr<app::CustomWKWebView> weakView = view;
    std::weak_ptr<app::IKalvorPortalJSBridge> weakBridge = bridge;
    bridge.reset();
    EXPECT_FALSE(weakBridge.expired()) << "the web view's actions hold the bridge";
    // The last strong reference to the view; with the view go its actions, and with them the
    // bridge. The fixture still holds the fake page, so the page does not keep the view alive.
    view.reset();
    EXPECT_TRUE(weakView.expired());
    EXPECT_TRUE(weakBridge.expired());
}

} // namespace
