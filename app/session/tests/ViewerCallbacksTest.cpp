/*
 * Drives one orchestrator per test through viewer callbacks and checks what it does in return: an
 * ordered list of calls and metrics, the log records, and the messages that reach the fake agent.
 * Many tests start a session, report the viewer started, then report the custom channel open and
 * the first frame. That pair of reports starts a task that launches the stored application and
 * then exchanges regional settings. A disconnect clears both channel flags, so looping tests end a
 * round with one to let the next pair count. Exchanges are awaited as a running total that
 * restarts when the calls are cleared.
 */
#include "support/OrchestratorFixture.h"

#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerUserSetting.h"

#include <latch>

namespace {

using namespace app;
using namespace app::testsupport;
using viewer::TarnikViewerDelegate;
using viewer::ViewerConnectEvent;
using viewer::ViewerDisconnectReason;

// One row of the table test. Rows are filled by position, so a row that changes a late field has
// to spell out the ones before it: the hidden-window row writes {} and true to reach
// windowVisible.
struct CallbackCase {
    const char *name;
    std::function<void(TarnikViewerDelegate &)> callback;
    std::vector<std::string> calls; // made by the orchestrator, metrics among them, in order
    // Level and message joined by a space, as in "debug Normal disconnect". These lines must be
    // present but need not be the whole log, so an empty list checks nothing about logging.
    std::vector<std::string> logLines = {};
    // With false the orchestrator is configured with a null client manager. The disconnect metric,
    // the state change and the stored viewer setting are still expected then, while calls on the
    // client, windows and menus are not.
    bool withClientManager = true;
    bool windowVisible = true;
    // The state the loop brings about and asserts before the callback runs. Both states default to
    // LoggingIn, so a row that names neither also checks that its callback leaves the state alone.
    UserControlState stateBefore = UserControlState::LoggingIn;
    UserControlState stateAfter = UserControlState::LoggingIn;
};

// The leading true is fixed, even for the failed connect, whose expected count is
// ConnectionSuccessWithTransportType 0. The reported value therefore depends on which callback ran
// and not on this flag.
ViewerConnectEvent connectEvent(std::string transport, bool fallback, std::int64_t retries) {
    return {true, std::move(transport), fallback, retries, ""};
}

// The text "Lost", not the reason, names the metric: the rows for Normal, ServerError and Evicted
// all expect DisconnectionReason.Lost. The reason decides what follows, such as a reconnect or the
// error page.
void disconnectFor(TarnikViewerDelegate &d, ViewerDisconnectReason reason) {
    d.onProtocolDisconnected(
        viewer::ViewerDisconnectEvent(viewer::ViewerDisconnectOrigin::system, "udp", reason, 7, "Lost"));
}

// Each callback alone, on the viewer's thread, after the custom channel opened (so a disconnect has a flag to
// clear and a launch cannot start).
TEST_F(OrchestratorTest, EachViewerCallbackMakesItsCallsMetricsAndLogLines) {
    // Uses the same origin, transport, number and text as disconnectFor, so description() matches
    // that of the event the orchestrator gets. If the values change there and not here, the
    // normal-disconnect row no longer finds its line.
    const std::string disconnectLine =
        "info TarnikViewerOrchestrator received onProtocolDisconnected(event: " +
        viewer::ViewerDisconnectEvent(
            viewer::ViewerDisconnectOrigin::system, "udp", ViewerDisconnectReason::Normal, 7, "Lost")
            .description() +
        ") event";
    // Several rows differ in one fact to pin a rule. QuicRetries is expected for the fallback with
    // 2 retries, but not for the fallback with 0, nor for 3 retries without a fallback.
    // TransportError leads to a reconnect with a visible window and a client manager; taking away
    // either leaves the metric alone. For an eviction stopViewer has to come before showErrorPage,
    // and a stopped stream closes its session before the menu changes and the reconnect mark is
    // cleared.
    const std::vector<CallbackCase> cases = {
        {"viewer stopped",
         [](auto &d) { d.onViewerStopped(); },
         {"certificates.clear()"},
         {"info TarnikViewerOrchestrator received onViewerStopped event"}},
        {"connect failed with QUIC retries",
         [](auto &d) { d.onProtocolConnectFailed(connectEvent("tcp", true, 2)); },
         {"count MivoConnectionFailure 1",
          "count ConnectionSuccessWithTransportType 0 TransportType=tcp",
          "count TransportFallback 1",
          "count QuicRetries 2"},
         {"info TarnikViewerOrchestrator received onProtocolConnectFailed(event: " +
          connectEvent("tcp", true, 2).description() + ") event"}},
        {"connected after a fallback without retries",
         [](auto &d) { d.onProtocolConnected(connectEvent("tcp", true, 0)); },
         {"count ConnectionSuccessWithTransportType 1 TransportType=tcp", "count TransportFallback 1"},
         {"error Cannot emit AppClick metrics as either quorvelClientManager or applicationId or appClickTime is "
          "nil."}},
        {"connected without a fallback",
         [](auto &d) { d.onProtocolConnected(connectEvent("udp", false, 3)); },
         {"count ConnectionSuccessWithTransportType 1 TransportType=udp", "count TransportFallback 0"}},
        {"normal disconnect",
         [](auto &d) { disconnectFor(d, ViewerDisconnectReason::Normal); },
         {"count DisconnectionReason.Lost 1"},
         {disconnectLine, "debug Normal disconnect"}},
        {"server error disconnect",
         [](auto &d) { disconnectFor(d, ViewerDisconnectReason::ServerError); },
         {"count DisconnectionReason.Lost 1"},
         {"debug ServerError disconnect"}},
        {"transport error reconnects",
         [](auto &d) { disconnectFor(d, ViewerDisconnectReason::TransportError); },
         {"count DisconnectionReason.Lost 1", "client.reconnect(TransportError)"}},
        {"idle time-out reconnects",
         [](auto &d) { disconnectFor(d, ViewerDisconnectReason::IdleTimeoutExpired); },
         {"count DisconnectionReason.Lost 1", "client.reconnect(IdleTimeoutExpired)"}},
        {"transport error with the window hidden",
         [](auto &d) { disconnectFor(d, ViewerDisconnectReason::TransportError); },
         {"count DisconnectionReason.Lost 1"},
         {},
         true,
         false},
        {"transport error without a client manager",
         [](auto &d) { disconnectFor(d, ViewerDisconnectReason::TransportError); },
         {"count DisconnectionReason.Lost 1"},
         {},
         false},
        {"eviction stops the viewer, then shows the error page",
         [](auto &d) { disconnectFor(d, ViewerDisconnectReason::Evicted); },
         {"count DisconnectionReason.Lost 1",
          "client.stopViewer(false, false)",
          "client.showErrorPage(Session ended, Your session was ended by the service., home, code none, status "
          "none, troubleshooting true)"},
         {"info Disconnected due to a server initiated eviction event"}},
        {"streaming started",
         [](auto &d) { d.onStreamingStarted(); },
         {"client.setAppLaunchStreamingInProgress(false)", "windows.minimizeMainWindow()", "menus.showViewerMenu()"},
         {"info TarnikViewerOrchestrator received onStreamingStarted event"},
         true,
         true,
         UserControlState::LoggedOut,
         UserControlState::Streaming},
        {"streaming started without a client manager",
         [](auto &d) { d.onStreamingStarted(); },
         {},
         {},
         false,
         true,
         UserControlState::LoggedOut,
         UserControlState::Streaming},
        {"streaming stopped",
         [](auto &d) { d.onStreamingStopped(true, false); },
         {"client.closeSession(true, false)", "menus.showApplicationMenu()", "client.setIsReconnect(false)"},
         {"info TarnikViewerOrchestrator received onStreamingStopped(endSession: true) event"},
         true,
         true,
         UserControlState::Streaming,
         UserControlState::LoggedOut},
        {"streaming stopped without a client manager",
         [](auto &d) { d.onStreamingStopped(false, true); },
         {},
         {"info TarnikViewerOrchestrator received onStreamingStopped(endSession: false) event"},
         false,
         true,
         UserControlState::Streaming,
         UserControlState::LoggedOut},
        {"application manager requested",
         [](auto &d) { d.onActivateApplicationManagerRequest(); },
         {"windows.activateMainWindow()"},
         {"info TarnikViewerOrchestrator received onActivateApplicationManagerRequest event"}},
        {"application manager requested without a client manager",
         [](auto &d) { d.onActivateApplicationManagerRequest(); },
         {},
         {},
         false},
        {"display resolution changed",
         [](auto &d) {
             d.onDisplayResolutionChangeUpdated(
                 std::make_shared<viewer::ViewerDisplayResolution>("1920x1080", 3, std::nullopt));
         },
         {"client.setSelectedDisplayResolution(1920x1080)"},
         {"info TarnikViewerOrchestrator received onDisplayResolutionChangeUpdated event"}},
        {"custom toolbar item",
         [](auto &d) { d.onCustomToolbarItemSelected({"item"}); },
         {},
         {"info TarnikViewerOrchestrator received onCustomToolbarItemSelected event"}},
        {"toolbar hidden",
         [](auto &d) { d.onToolbarVisibilityChanged(false); },
         {"client.setShowStreamingWindowToolbar(false)"},
         {"info TarnikViewerOrchestrator received onToolbarVisibilityChanged event with isVisible value as false."}},
        {"window state changed",
         [](auto &d) {
             // The same six values are given again in the expected log line, which takes its text
             // from description(), so both have to change together.
             d.onStreamingWindowStatusChanged({true, false, false, false, {800, 600}, 0});
         },
         {"menus.renderMenus()"},
         {"info TarnikViewerOrchestrator received onStreamingWindowStatusChanged(new: " +
          viewer::ViewerStreamingWindowState(true, false, false, false, {800, 600}, 0).description() + ") event"}},
        {"user setting stored, also without a client manager",
         [](auto &d) { d.onViewerUserSettingUpdated(viewer::ViewerUserSetting::microphoneEnabled(true)); },
         {"settings.setViewerSetting(" +
          std::to_string(static_cast<int>(viewer::ViewerUserSetting::Case::microphoneEnabled)) + ")"},
         {},
         false},
        {"keyboard shortcut",
         [](auto &d) {
             d.onKeyboardShortcut({viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::F12});
         },
         {"client.handleShortcut(" +
          viewer::ViewerShortcut(viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::F12).description() +
          ")"}},
        {"viewer busy",
         [](auto &d) { d.onTarnikViewerBusy(true); },
         {"menus.setViewerMenuItemsEnabled(false)"},
         {"info TarnikViewerOrchestrator received onTarnikViewerBusy(busy: true)"}},
        {"viewer no longer busy",
         [](auto &d) { d.onTarnikViewerBusy(false); },
         {"menus.setViewerMenuItemsEnabled(true)"}},
        {"viewer busy without a client manager",
         [](auto &d) { d.onTarnikViewerBusy(true); },
         {},
         {"warning quorvel client manager is null"},
         false},
        {"custom channel closed",
         [](auto &d) { d.onCustomChannelClosed(dataChannel()); },
         {},
         {"info TarnikViewerOrchestrator received onCustomChannelClosed(channel: kalvor.KalvorMessageChannel event"}},
    };
    // One orchestrator serves all rows, so what a row leaves behind is where the next begins. The
    // loop therefore sets the client manager, window, viewer, state and channel again before it
    // runs a callback.
    startViewer();
    openCustomChannel();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        orchestrator->configure(c.withClientManager ? client : nullptr);
        viewer->windowVisible = c.windowVisible;
        viewer->callBack([](auto &d) { d.onViewerStarted(); }); // again after the case that stops it
        // Puts the state where the case starts: a logon form logs out, a logon answer is not needed for the rest.
        if (c.stateBefore == UserControlState::Streaming) {
            // The streaming rows themselves assert that a started stream ends in Streaming and a
            // stopped one in LoggedOut, so the same two callbacks can serve as setup.
            viewer->callBack([](auto &d) { d.onStreamingStarted(); });
        } else if (c.stateBefore == UserControlState::LoggedOut) {
            viewer->callBack([](auto &d) { d.onStreamingStopped(false, false); });
        }
        if (c.stateBefore == UserControlState::LoggingIn) {
            // The agent is told to answer because syncWait blocks until the logon request ends.
            // The request leaves the state at LoggingIn, which the assert below confirms.
            agent->script("Logon", R"([{"do": "answer"}])");
            (void)platform::async::syncWait(orchestrator->logonRequestAsync("user", "pw"));
        }
        // Makes sure the custom channel is open before the callback, which the flag check at the
        // end of the loop takes for granted.
        openCustomChannel();
        ASSERT_EQ(orchestrator->userControlState(), c.stateBefore);
        // Drops what the setup produced, so the exact comparison below sees the calls of this
        // callback alone. It has to stay after the last setup step.
        calls->clear();
        log->records->clear();

        viewer->callBack(c.callback);

        // Calls have to match in number and order; an extra one fails the row even when the
        // expected ones are there.
        EXPECT_EQ(calls->calls(), c.calls);
        for (const auto &line : c.logLines) {
            EXPECT_NE(std::find(lines().begin(), lines().end(), line), lines().end()) << line;
        }
        EXPECT_EQ(orchestrator->userControlState(), c.stateAfter);
        // rfind with position 0 tests for a prefix. "count DisconnectionReason.Lost 1" as the
        // first expected call marks the row as a disconnect; "certificates.clear()" or an empty
        // list does not. This relies on the disconnect metric being the first call.
        const bool disconnected = !c.calls.empty() && c.calls.front().rfind("count DisconnectionReason.", 0) == 0;
        EXPECT_EQ(orchestrator->isCustomChannelOpen(), !disconnected) << "a disconnect clears the flags";
        EXPECT_FALSE(orchestrator->isDisplayChannelReady());
        if (disconnected) {
            openCustomChannel();
        }
    }
}

// Follows the data-channel service through its life: a started session alone leaves it
// unconfigured, onViewerStarted connects it, and onViewerStopped takes the connection away again.
TEST_F(OrchestratorTest, ViewerStartWiresTheDataChannelAndDataFromTheViewerReachesIt) {
    startSession(std::nullopt);
    EXPECT_FALSE(service->isConfigured());
    viewer->callBack([](auto &d) { d.onViewerStarted(); });
    EXPECT_TRUE(service->isConfigured()) << "the viewer is the sender, the orchestrator the delegate";

    // The agent's logon form travels viewer -> orchestrator -> data-channel service -> orchestrator.
    (void)agent->control(
        R"({"op": "push", "message": {"kind": "RequestDisplayLogonForm", "payloadType": "RequestDisplayLogonFormMessage",
                                      "payload": {"smartcardLogonEnabled": true}}})");
    // Smartcard in the expected call comes from smartcardLogonEnabled being true in the pushed
    // payload.
    EXPECT_TRUE(calls->waitFor("windows.showLogonWindow(Smartcard, [])"));
    EXPECT_TRUE(log->records->contains(
        Level::info,
        "TarnikViewerOrchestrator received onReceivedCustomChannelMessage(channel: "
        "kalvor.KalvorMessageChannel event"));

    viewer->callBack([](auto &d) { d.onViewerStopped(); });
    EXPECT_FALSE(service->isConfigured());
}

// ---- the start, the stop and the launch of the chosen application -------------------------------------------------

TEST_F(OrchestratorTest, AStartStoresItsApplicationWithItsOwnLaunchParameters) {
    // One call of startSession. With viewerFails the scripted viewer refuses the start, which has
    // to surface as an ApplicationError and leave the stored application as it was.
    struct Start {
        std::optional<std::string> appId;
        std::optional<std::string> params;
        bool viewerFails = false;
    };
    struct Case {
        const char *name;
        std::vector<Start> starts;
        std::optional<std::string> launchedApp; // none: nothing launched
        std::optional<std::string> launchedParams;
    };
    // Application and parameters are replaced as a pair: app-2 without parameters launches with
    // none, and a start with "--other" but no application leaves app-1 with "--doc a.txt". All
    // starts of a case run before a channel opens, so one launch shows what they left stored.
    const std::vector<Case> cases = {
        {"one start", {{"app-1", "--doc a.txt"}}, "app-1", "--doc a.txt"},
        {"a later application without parameters does not take the earlier ones",
         {{"app-1", "--doc a.txt"}, {"app-2", std::nullopt}},
         "app-2",
         std::nullopt},
        {"a start without an application keeps both",
         {{"app-1", "--doc a.txt"}, {std::nullopt, "--other"}},
         "app-1",
         "--doc a.txt"},
        {"a failed start keeps both", {{"app-1", "--doc a.txt"}, {"app-2", "--x", true}}, "app-1", "--doc a.txt"},
        {"blanks launch nothing", {{" \t\n", "--x"}}, std::nullopt, std::nullopt},
        {"no application", {{std::nullopt, std::nullopt}}, std::nullopt, std::nullopt},
    };
    // waitForRegionalExchange takes a running total and the calls are not cleared between cases,
    // so the third case waits for 3. Waiting for 1 there would be satisfied by the first case's
    // exchange.
    int exchanges = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (void)agent->control(R"({"op": "reset"})");
        log->records->clear();
        for (const auto &s : c.starts) {
            // Set before each start, or a refusal would carry over into the next one. The failed
            // result has no message, which is why the expected log record ends in (null).
            viewer->startResult =
                s.viewerFails ? viewer::ViewerCommandResult{false, std::nullopt} : viewer::ViewerCommandResult{};
            // Both ways out are checked: a refused start that returns normally fails at the
            // expectation after it, and a good start that throws fails in the handler.
            try {
                startSession(s.appId, s.params);
                EXPECT_FALSE(s.viewerFails);
            } catch (const ApplicationError &e) {
                EXPECT_TRUE(s.viewerFails);
                EXPECT_EQ(e.errorCase(), ApplicationError::Case::error);
                EXPECT_EQ(e.key(), TranslationErrorMessages::UnexpectedErrorOccured);
                EXPECT_TRUE(log->records->contains(Level::error, "Could not start viewer: (null)"));
            }
        }
        viewer->callBack([](auto &d) { d.onViewerStarted(); });
        openCustomChannel();
        firstFrame();
        waitForRegionalExchange(++exchanges);
        const auto requests = agent->requests();
        ASSERT_FALSE(requests.empty());
        // The launch goes out before the regional exchange, so the first request tells the
        // outcomes apart: LaunchApp when something was stored, GetSupportedRegionalSettings when
        // not.
        const auto &first = requests.front();
        if (c.launchedApp) {
            ASSERT_EQ(*first.find("kind")->ifString(), "LaunchApp");
            const auto &launch = *first.find("launchAppReq");
            EXPECT_EQ(*launch.find("appId")->ifString(), *c.launchedApp);
            const auto *params = launch.find("launchParams");
            // A missing launchParams field becomes nullopt, which equals a case without parameters
            // and differs from an empty text.
            EXPECT_EQ(params ? std::optional<std::string>(*params->ifString()) : std::nullopt, c.launchedParams);
        } else {
            EXPECT_EQ(*first.find("kind")->ifString(), "GetSupportedRegionalSettings") << "nothing launched";
        }
        // Clears the channel flags; otherwise the next case's reports would count as repeats and
        // start nothing. The launch has used up the stored application, so the last two cases
        // begin with none.
        disconnect(ViewerDisconnectReason::Normal);
    }
}

// The record about a delegate that is already set has to appear with the second start alone. The
// true passed to startStreaming is the reconnect flag and shows up as isReconnect: true in the
// viewer's call.
TEST_F(OrchestratorTest, ASecondStartSetsTheDelegateAgainAndStartsTheViewerAgain) {
    startSession("app-1");
    EXPECT_FALSE(log->records->contains(Level::info, "TarnikViewerDelegate is already set."));
    EXPECT_EQ(viewer->tarnikViewerDelegate(), orchestrator);
    platform::async::syncWait(orchestrator->startStreaming(nullptr, nullptr, true, {}, {}));
    EXPECT_EQ(log->records->count(Level::info, "TarnikViewerDelegate is already set."), 1);
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{"viewer.start(isReconnect: false)", "viewer.start(isReconnect: true)"}));
}

// Covers the four combinations. endSession picks the viewer's operation, and the second flag goes
// through as that operation's argument.
TEST_F(OrchestratorTest, StopGoesToTheViewerOperationAndReturnsItsResult) {
    for (const bool endSession : {true, false}) {
        for (const bool home : {true, false}) {
            calls->clear();
            const auto result = orchestrator->stopStreaming(endSession, home);
            const std::string op = endSession ? "stopAndEndSession" : "stop";
            EXPECT_EQ(calls->calls(), std::vector<std::string>{"viewer." + op + "(" + boolText(home) + ")"});
            // The scripted viewer answers with a failure whose message is the operation's name.
            // Finding that text in the result shows that stopStreaming hands back the viewer's own
            // answer.
            EXPECT_FALSE(result.success);
            EXPECT_EQ(result.errorMessage, op);
        }
    }
}

// The first report of a pair logs the two flags and the second completes the pair. The launch, the
// exchange and both metrics then have to appear once, whichever report came first.
TEST_F(OrchestratorTest, BothChannelOrdersLaunchOnceWithTheFirstFrameMetricsOnce) {
    client->applicationId = "app-1";
    // Places the click 1500 ms before the fixture's present time, which has to come back as
    // AppClickToFirstFrame 1500. The 420 below is the viewer's own figure and is expected
    // unchanged.
    client->clickTime = nowMillis - 1500.0;
    viewer->connectToFirstFrame = 420;
    for (const bool customFirst : {true, false}) {
        SCOPED_TRACE(customFirst ? "custom channel first" : "first frame first");
        (void)agent->control(R"({"op": "reset"})");
        // Restarts the exchange and metric counts, so the second order can expect 1 again instead
        // of 2.
        calls->clear();
        startViewer("app-1", "--safe");
        if (customFirst) {
            openCustomChannel();
        } else {
            firstFrame();
        }
        // The custom channel first gives true and false, the first frame first gives false and
        // true. As the texts differ, the opening record of the first round cannot satisfy the
        // second round's check, though the log is not cleared in between.
        EXPECT_TRUE(log->records->contains(
            Level::debug,
            std::string("TarnikViewerOrchestrator received CustomChannelOpen: ") + (customFirst ? "true" : "false") +
                " and DisplayChannelReady: " + (customFirst ? "false" : "true")));
        if (customFirst) {
            firstFrame();
        } else {
            openCustomChannel();
        }
        // Repeated reports only log.
        openCustomChannel();
        firstFrame();
        waitForRegionalExchange(1); // counted since the calls were cleared
        EXPECT_EQ(
            agentKinds(),
            (std::vector<std::string>{"LaunchApp", "GetSupportedRegionalSettings", "SetRegionalSettings"}));
        // An exact 1 covers the repeated reports too: if they were taken as a new pair, the metric
        // would be counted twice.
        EXPECT_EQ(calls->count("time AppClickToFirstFrame 1500 Milliseconds"), 1);
        EXPECT_EQ(calls->count("time MivoConnectToFirstFrame 420 Milliseconds"), 1);
        disconnect(ViewerDisconnectReason::Normal);
    }
}

// A new pair of reports after a disconnect runs the launch task again, but the first pair used up
// the application. What remains is the exchange, hence one LaunchApp and two exchanges in the
// list.
TEST_F(OrchestratorTest, AfterAReconnectTheChannelsLaunchNothingMoreButExchangeRegionalSettingsAgain) {
    startViewer("app-1");
    openCustomChannel();
    firstFrame();
    waitForRegionalExchange(1);
    disconnect(ViewerDisconnectReason::TransportError);
    // The client only records the reconnect request, so no new start takes place. The reports
    // below stand in for the reconnected viewer and come in the reverse order of the first pair.
    EXPECT_TRUE(calls->waitFor("client.reconnect(TransportError)"));
    EXPECT_FALSE(orchestrator->isCustomChannelOpen());
    EXPECT_FALSE(orchestrator->isDisplayChannelReady());

    firstFrame();
    openCustomChannel();
    waitForRegionalExchange(2);
    EXPECT_EQ(
        agentKinds(),
        (std::vector<std::string>{
            "LaunchApp",
            "GetSupportedRegionalSettings",
            "SetRegionalSettings",
            "GetSupportedRegionalSettings",
            "SetRegionalSettings"}));
}

TEST_F(OrchestratorTest, AFailedLaunchIsLoggedDroppedAndTheRegionalExchangeStillRuns) {
    startViewer("app-1");
    // The agent leaves this launch unanswered until expireRequest ends it. The exchange comes
    // after the launch, so the request has to expire before the test waits for the exchange.
    agent->script("LaunchApp", R"([{"do": "never"}])");
    openCustomChannel();
    firstFrame();
    expireRequest(0);
    ASSERT_TRUE(log->waitForPrefix(Level::error, "launchApp(app-1 failed: "));
    waitForRegionalExchange(1);

    // Cleared by the attempt: the next pair of ready channels launches nothing.
    disconnect(ViewerDisconnectReason::Normal);
    openCustomChannel();
    firstFrame();
    waitForRegionalExchange(2);
    EXPECT_EQ(
        agentKinds(),
        (std::vector<std::string>{
            "LaunchApp",
            "GetSupportedRegionalSettings",
            "SetRegionalSettings",
            "GetSupportedRegionalSettings",
            "SetRegionalSettings"}));
}

// Calls launchAppAsync directly instead of going through a stored application. After the first
// frame alone the call fails with an error and one warning; once the custom channel is open such a
// call is sent.
TEST_F(OrchestratorTest, ALaunchWhileTheCustomChannelIsClosedFailsAndSendsNothing) {
    startViewer();
    firstFrame(); // the display channel alone does not open the way
    try {
        platform::async::syncWait(orchestrator->launchAppAsync("app-1", std::nullopt));
        ADD_FAILURE() << "no error";
    } catch (const services::ServiceError &e) {
        EXPECT_EQ(e.detail(), "Received launchApp call while data channel is not open.");
    }
    EXPECT_EQ(log->records->count(Level::warning, "Received launchApp call while data channel is not open."), 1);
    EXPECT_TRUE(agentKinds().empty());

    openCustomChannel(); // no application was stored: the launch task goes straight to the regional settings
    waitForRegionalExchange(1);
    platform::async::syncWait(orchestrator->launchAppAsync("app-2", std::nullopt));
    const auto requests = agent->requests();
    // The two regional requests came first, so the launch is the third request, at index 2. The
    // assert on the size guards that access.
    ASSERT_EQ(requests.size(), 3u);
    const auto &launch = *requests[2].find("launchAppReq");
    EXPECT_EQ(*launch.find("appId")->ifString(), "app-2");
    EXPECT_EQ(launch.find("launchParams"), nullptr) << "none stays none";
}

// The viewer may report both channels at once from two threads: each pair of reports launches once.
TEST_F(OrchestratorTest, RacedChannelReportsLaunchOncePerRound) {
    constexpr int kRounds = 60;
    startViewer();
    for (int round = 1; round <= kRounds; ++round) {
        startSession("app-" + std::to_string(round));
        // Fetched once before the threads start. Both threads call the delegate directly, so the
        // two reports can overlap instead of being run one after the other by the viewer.
        auto target = viewer->tarnikViewerDelegate();
        // Holds each thread until both have arrived. The latch is a local captured by reference,
        // so both threads have to be joined before the round ends.
        std::latch go(2);
        std::thread custom([&] {
            go.arrive_and_wait();
            target->onCustomChannelOpened(dataChannel());
        });
        std::thread display([&] {
            go.arrive_and_wait();
            target->onDisplayChannelReady();
        });
        custom.join();
        display.join();
        waitForRegionalExchange(round);
        // Comes after the exchange has run, and clears the flags so that the next round's reports
        // form a new pair.
        disconnect(ViewerDisconnectReason::Normal);
    }
    // Exact totals over all rounds: a pair that launched twice would push the count above 60, a
    // pair without a launch would leave it below.
    const auto kinds = agentKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "LaunchApp"), kRounds);
    EXPECT_EQ(
        log->records->count(
            Level::info, "TarnikViewerOrchestrator received both CustomChannelOpen and DisplayChannelReady events"),
        kRounds);
    EXPECT_FALSE(log->records->containsPrefix(Level::error, "launchApp("));
}

// The viewer may report both channels ready before its start returns, which is when the start stores the
// application: the launch waits for the start's end, and a failed start launches what an earlier one stored.
TEST_F(OrchestratorTest, ChannelsReadyBeforeTheStartReturnsLaunchWhatTheStartStores) {
    struct Case {
        const char *name;
        std::optional<std::string> earlierApp; // stored by a start before, whose channels launched nothing
        bool viewerFails;
        std::optional<std::string> launchedApp; // none: nothing launched
    };
    // The order matters. The second case relies on the first having launched app-2 and so emptied
    // the store. The third stores app-1 with a good start whose channels stay closed, then fails
    // the start of app-2 and expects app-1 to be launched.
    const std::vector<Case> cases = {
        {"a successful start", std::nullopt, false, "app-2"},
        {"a failed start, nothing stored before", std::nullopt, true, std::nullopt},
        {"a failed start after one that stored an application", "app-1", true, "app-1"},
    };
    int exchanges = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (void)agent->control(R"({"op": "reset"})");
        if (c.earlierApp) {
            viewer->startResult = viewer::ViewerCommandResult{};
            startSession(c.earlierApp);
        }
        viewer->startResult =
            c.viewerFails ? viewer::ViewerCommandResult{false, std::nullopt} : viewer::ViewerCommandResult{};
        // The viewer runs this inside its start, so both channels are ready while startSession is
        // still under way and app-2 is not stored yet.
        viewer->duringStart = [&] {
            viewer->callBack([](auto &d) { d.onViewerStarted(); });
            openCustomChannel();
            firstFrame();
        };
        // Taken before the start, since what follows is counted from here: 2 messages for the
        // exchange, and 1 more when an application is launched.
        const int sendsBefore = agent->sent();
        try {
            startSession("app-2", "--doc a.txt");
            EXPECT_FALSE(c.viewerFails);
        } catch (const ApplicationError &) {
            EXPECT_TRUE(c.viewerFails);
        }
        // Taken away before the next case. The third case makes its earlier start first, and with
        // this still set that start would open the channels and launch app-1 too soon.
        viewer->duringStart = nullptr;
        waitForRegionalExchange(++exchanges);
        ASSERT_TRUE(agent->waitForSends(sendsBefore + (c.launchedApp ? 3 : 2)));
        // The regional exchange waits with the launch, and follows it as it does when the start returns first.
        std::vector<std::string> kinds = {"GetSupportedRegionalSettings", "SetRegionalSettings"};
        if (c.launchedApp) {
            kinds.insert(kinds.begin(), "LaunchApp");
        }
        EXPECT_EQ(agentKinds(), kinds);
        // Gathers the application of each launch, so the comparison fails on a wrong application
        // as well as on a second launch.
        std::vector<std::string> launched;
        for (const auto &r : agent->requests()) {
            if (*r.find("kind")->ifString() == "LaunchApp") {
                launched.push_back(*r.find("launchAppReq")->find("appId")->ifString());
            }
        }
        EXPECT_EQ(launched, c.launchedApp ? std::vector<std::string>{*c.launchedApp} : std::vector<std::string>{});
        disconnect(ViewerDisconnectReason::Normal);
    }
    EXPECT_FALSE(log->records->containsPrefix(Level::error, "launchApp("));
}

// ---- the application-click metric ---------------------------------------------------------------------------------

TEST_F(OrchestratorTest, TheApplicationClickMetricSkipsWithoutFactsOrForSpecialSessionsAndTakesBothSuffixes) {
    // A case begins with a manager that has an application and a click time, and facts then
    // changes what the case is about. Cases without a metric name the record that explains the
    // omission; the others leave line empty.
    struct Case {
        const char *name;
        std::function<void(RecordingClientManager &)> facts;
        std::optional<std::string> metric;
        std::string line;
    };
    const std::string missing =
        "error Cannot emit AppClick metrics as either quorvelClientManager or applicationId or appClickTime is nil.";
    const std::string special =
        "info No AppClick metrics emitted for BuilderSession or DomainJoined or LifecycleHookEnabled sessions.";
    const std::vector<Case> cases = {
        {"no click time", [](auto &m) { m.clickTime.reset(); }, std::nullopt, missing},
        {"no application id", [](auto &m) { m.applicationId.reset(); }, std::nullopt, missing},
        {"builder session", [](auto &m) { m.builder = true; }, std::nullopt, special},
        {"domain joined", [](auto &m) { m.domainJoined = true; }, std::nullopt, special},
        {"lifecycle hook", [](auto &m) { m.lifecycleHook = true; }, std::nullopt, special},
        {"plain", [](auto &) {}, "time AppClickToMivoConnect 2500 Milliseconds", ""},
        {"on demand", [](auto &m) { m.onDemand = true; }, "time AppClickToMivoConnect.OnDemand 2500 Milliseconds", ""},
        {"application settings",
         [](auto &m) { m.applicationSettings = true; },
         "time AppClickToMivoConnect.ApplicationSettingsEnabled 2500 Milliseconds",
         ""},
        {"both suffixes",
         [](auto &m) {
             m.onDemand = true;
             m.applicationSettings = true;
         },
         "time AppClickToMivoConnect.OnDemand.ApplicationSettingsEnabled 2500 Milliseconds",
         ""},
    };
    startViewer();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, as a flag such as builder set by one case would otherwise
        // suppress the metric in those after it.
        auto facts = std::make_shared<RecordingClientManager>(calls);
        facts->applicationId = "app-1";
        facts->clickTime = 1'700'000'000'000.0;
        // 1'700'000'002'500 less the click at 1'700'000'000'000 gives the 2500 ms of the expected
        // metrics.
        nowMillis = 1'700'000'002'500.0;
        c.facts(*facts);
        orchestrator->configure(facts);
        calls->clear();
        log->records->clear();
        viewer->callBack([](auto &d) { d.onProtocolConnected(connectEvent("udp", false, 0)); });
        // The click metric comes ahead of the connection counts, so looking at the first call is
        // enough. The list is not empty in the skipped cases either, because the connect itself is
        // still counted; the assert guards front().
        const auto made = calls->calls();
        ASSERT_FALSE(made.empty());
        if (c.metric) {
            EXPECT_EQ(made.front(), *c.metric);
        } else {
            EXPECT_EQ(made.front().rfind("time ", 0), std::string::npos) << made.front();
        }
        if (!c.line.empty()) {
            EXPECT_NE(std::find(lines().begin(), lines().end(), c.line), lines().end());
        }
    }
}

TEST_F(OrchestratorTest, TranslationsComeFromTheirTableAndFallBackToTheDefault) {
    struct Case {
        viewer::ViewerTranslateType type;
        const char *typeName;
        std::string key;
        std::string want;
    };
    // Each type has its own table: RememberStartURL is found as a message but gives the default as
    // a label. An unknown key gives the default for all three types.
    const std::vector<Case> cases = {
        {viewer::ViewerTranslateType::label, "label", "ClientOption", "Client options"},
        {viewer::ViewerTranslateType::message, "message", "RememberStartURL", "Remember this URL"},
        {viewer::ViewerTranslateType::errorMessage,
         "errorMessage",
         "UnexpectedErrorOccured",
         "An unexpected error occurred."},
        {viewer::ViewerTranslateType::label, "label", "RememberStartURL", "fallback"},
        {viewer::ViewerTranslateType::message, "message", "NoSuchKey", "fallback"},
        {viewer::ViewerTranslateType::errorMessage, "errorMessage", "NoSuchKey", "fallback"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        log->records->clear();
        EXPECT_EQ(orchestrator->onTranslationRequest(c.type, c.key, "fallback"), c.want);
        // Compares the whole log, so a request has to write this one trace record and a missing
        // key must not add another.
        EXPECT_EQ(
            lines(),
            std::vector<std::string>{
                std::string("trace TarnikViewerOrchestrator onTranslationRequest (type: ") + c.typeName +
                ", key: " + c.key + ") called"});
    }
}

} // namespace
