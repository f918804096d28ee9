// The end of a session (kept on the service or deleted there), the reconnect prompt and the watchers' alerts.

#include "support/ClientManagerFixture.h"

#include "viewer/ViewerDisconnectEvent.h"

namespace {

using namespace app;
using namespace app::testsupport;
using platform::foundation::Value;
using platform::logging::Level;

constexpr const char *kTransportText = "You were disconnected because of a network error.";
constexpr const char *kInactivityText = "You were disconnected because the session was inactive.";

// The portal requests "<method> <path>" since the last reset.
std::vector<std::string> portalRequests() {
    std::vector<std::string> found;
    for (const Value &r : ::testsupport::Simulator::shared().requests()) {
        found.push_back(*r.find("method")->ifString() + " " + *r.find("path")->ifString());
    }
    return found;
}

TEST_F(ClientManagerTest, TheReconnectPromptNamesTheReasonAndGoesWhereTheUserChose) {
    struct Case {
        const char *name;
        viewer::ViewerDisconnectReason reason;
        bool accept;
        const char *reconnectEndpoint;
        std::string wantAfterAlert; // the one call after the prompt
        bool wantReconnectFlag;
    };
    const std::vector<Case> cases = {
        {"declined", viewer::ViewerDisconnectReason::IdleTimeoutExpired, false, "", "viewer.stop(true)", false},
        {"accepted without endpoint",
         viewer::ViewerDisconnectReason::TransportError,
         true,
         "",
         "windows.navigateTo(/app-launcher, reconnect=true)",
         true},
        {"accepted with a blank endpoint",
         viewer::ViewerDisconnectReason::ServerError,
         true,
         " \n",
         "windows.navigateTo(/app-launcher, reconnect=true)",
         true},
        {"accepted with an endpoint",
         viewer::ViewerDisconnectReason::IdleTimeoutExpired,
         true,
         "https://portal.us-west-2.quorvel.example/reconnect",
         "windows.navigateTo(/pre-session, url=https://portal.us-west-2.quorvel.example/reconnect)",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto request = streamingRequest();
        request.ReconnectEndpoint = c.reconnectEndpoint;
        configureContext(request);
        context->setIsReconnect(false);
        windows->reconnectAnswer = c.accept;
        calls->clear();
        manager->reconnect(c.reason);
        const bool transport = c.reason == viewer::ViewerDisconnectReason::TransportError;
        EXPECT_EQ(
            calls->calls(),
            (std::vector<std::string>{
                std::string("windows.showReconnectAlert(") + (transport ? kTransportText : kInactivityText) + ")",
                c.wantAfterAlert}));
        EXPECT_EQ(context->getIsReconnect(), c.wantReconnectFlag);
    }
    EXPECT_TRUE(log->records->contains(Level::error, "IdleDisconnectAlert::stopStreaming failed. error: stop"));

    // From the viewer's thread the prompt comes up on the main thread; a failed navigation is logged.
    startStreaming();
    windows->navigationFails = true;
    viewer->callBack([](auto &d) {
        d.onProtocolDisconnected(viewer::ViewerDisconnectEvent(
            viewer::ViewerDisconnectOrigin::system, "udp", viewer::ViewerDisconnectReason::TransportError, 7, "Lost"));
    });
    EXPECT_TRUE(called(std::string("windows.showReconnectAlert(") + kTransportText + ")"));
    EXPECT_TRUE(logged(Level::error, "Navigation to app-launcher/pre-session controller failed: no such page"));
}

TEST_F(ClientManagerTest, ClosingWithoutEndingKeepsTheSessionOnTheService) {
    for (const bool home : {true, false}) {
        SCOPED_TRACE(home ? "home" : "stay");
        configureContext();
        startStreaming();
        ASSERT_TRUE(categories->provide());
        calls->clear();
        manager->closeSession(false, home);
        EXPECT_FALSE(categories->provide()) << "dropped at once";
        ASSERT_TRUE(called("windows.closeSwitchUserWindow()"));
        drainMain();
        std::vector<std::string> want = {
            "health.stop()", "windows.closeModalWindow()", "windows.closeSwitchUserWindow()"};
        if (home) {
            want.push_back("windows.showMainWindow()");
        }
        EXPECT_EQ(calls->calls(), want);
        EXPECT_TRUE(context->preSessionData()) << "the context keeps the session";
    }
    EXPECT_TRUE(portalRequests().empty());
}

TEST_F(ClientManagerTest, EndingDeletesTheSessionResetsTheContextAndOpensTheRedirect) {
    struct Case {
        const char *name;
        const char *answers; // the portal's answers to the DELETE; none: its plain answer (a redirect)
        bool wantBrowser;
        const char *wantLog;
    };
    const Case cases[] = {
        {"a redirect", nullptr, true, nullptr},
        {"a failure",
         R"([{"status": 500, "json": {"message": "down"}}])",
         false,
         "quorvelSessionService.endUserSession failed: "},
        {"a blank redirect", R"([{"json": {"redirectURL": "  "}}])", false, nullptr},
        {"no redirect", R"([{"json": {}}])", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        simulator().reset();
        if (c.answers) {
            simulator().script("DELETE", "/api/session", c.answers);
        }
        configureContext();
        startStreaming();
        calls->clear();
        // The viewer reports the end; the orchestrator hands it to the client manager.
        viewer->callBack([](auto &d) { d.onStreamingStopped(true, true); });
        ASSERT_TRUE(called("windows.showMainWindow()"));

        const auto requests = simulator().requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(*requests[0].find("method")->ifString(), "DELETE");
        EXPECT_EQ(*requests[0].find("path")->ifString(), "/api/session");
        EXPECT_EQ(::testsupport::Simulator::header(requests[0], "x-csrf-token"), "csrf-1");
        EXPECT_FALSE(context->preSessionData()) << "reset whatever the portal answered";

        std::vector<std::string> windowAndBrowser;
        for (const auto &call : calls->calls()) {
            if (call.starts_with("windows.") || call.starts_with("browser.")) {
                windowAndBrowser.push_back(call);
            }
        }
        std::vector<std::string> want = {"windows.closeModalWindow()", "windows.closeSwitchUserWindow()"};
        if (c.wantBrowser) {
            want.push_back("browser.open(" + simulator().url("/signed-out") + ")");
        }
        want.push_back("windows.showMainWindow()");
        EXPECT_EQ(windowAndBrowser, want);
        if (c.wantLog) {
            EXPECT_TRUE(log->records->containsPrefix(Level::error, c.wantLog));
        }
    }
    EXPECT_TRUE(log->records->contains(
        Level::info, "Redirecting to: " + simulator().url("/signed-out") + " after end session"));
}

TEST_F(ClientManagerTest, TheWatchersAlertsReachTheViewer) {
    configureContext();
    context->setExternalSamlSession(true);
    startStreaming();
    auto reminder = sessionTime->delegate.lock();
    auto heartBeat = healthCheck->delegate.lock();
    ASSERT_TRUE(reminder && heartBeat);
    calls->clear();

    reminder->showSessionAboutToEndAlert("Session ending", "Your session ends in 5 minutes.", 300);
    ASSERT_EQ(viewer->alerts.size(), 1u);
    const auto &alert = *viewer->alerts[0];
    EXPECT_EQ(alert.title(), "Session ending");
    EXPECT_EQ(alert.message(), "Your session ends in 5 minutes.");
    EXPECT_EQ(alert.showTimer(), true);
    EXPECT_EQ(alert.timerSeconds(), 300);
    EXPECT_EQ(alert.jobTag(), std::nullopt);
    EXPECT_EQ(alert.id().size(), 36u) << "a UUID";

    heartBeat->stopStreamingWithAlert("The portal cannot be reached.", true);
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "viewer.showInfoNotification(Application error, The portal cannot be reached.)", "viewer.stop(true)"}));
    EXPECT_TRUE(log->records->contains(Level::error, "tarnikViewerOrchestrator stopStreaming failed. error: stop"));
}

} // namespace
