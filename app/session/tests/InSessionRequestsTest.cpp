/*
 * Drives an orchestrator through the requests a running session sends to the agent, and checks the
 * answers, the resulting user-control state and the log. The agent is scripted per request kind: a
 * test sets the script first, triggers the request through the orchestrator or a viewer callback,
 * then reads back what the agent received. Client and viewer calls land in one shared call log, so
 * their relative order can be compared. Where an answer is held back or timed out, a second thread
 * waits for it while the test thread steers the agent. The regional settings tests cover both the
 * save from the pane and the exchange at session start.
 */
#include "support/OrchestratorFixture.h"

#include "services/ServiceError.h"

namespace {

using namespace app;
using namespace app::testsupport;
namespace dc = platform::datachannel;

// The state moves to LoggingIn only on an answer of the Logon kind with success true. A refusal,
// an answer of another kind and a failed send all leave it at Streaming.
TEST_F(OrchestratorTest, ALogonAnswerMovesTheStateOnlyWhenItReportsSuccess) {
    struct Case {
        const char *name;
        const char *actions;        // the agent's script for the logon request
        std::optional<bool> answer; // none: no answer of that kind
        bool throws = false;
        UserControlState after;
    };
    const std::vector<Case> cases = {
        {"success", R"([{"do": "answer"}])", true, false, UserControlState::LoggingIn},
        {"refused", R"([{"do": "answer", "payload": {"success": false}}])", false, false, UserControlState::Streaming},
        {"another kind of answer",
         R"([{"do": "otherKind", "kind": "SwitchUser"}])",
         std::nullopt,
         false,
         UserControlState::Streaming},
    };
    startViewer();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round begins in Streaming. Without this the "refused" case would start in the
        // LoggingIn that the "success" case left behind, and its expected Streaming could not
        // hold.
        viewer->callBack([](auto &d) { d.onStreamingStarted(); });
        agent->script("Logon", c.actions);
        const auto answer = platform::async::syncWait(orchestrator->logonRequestAsync("alice", "S3cret-Pa55"));
        // The answer is reduced to three outcomes: true, false, or no value when the agent replied
        // with another kind. This keeps "refused" and "no usable answer" apart, which a plain bool
        // would merge.
        EXPECT_EQ(answer ? std::optional<bool>(answer->success) : std::nullopt, c.answer);
        EXPECT_EQ(orchestrator->userControlState(), c.after);
    }
    const auto requests = agent->requests();
    // One request per case, three cases. The assertion stops the test before requests[0] is
    // indexed on a shorter list.
    ASSERT_EQ(requests.size(), 3u);
    // The password does travel in the request itself, so the log check at the end is looking for a
    // text that really passed through the orchestrator.
    EXPECT_EQ(*requests[0].find("logonReq")->find("password")->ifString(), "S3cret-Pa55");

    // A request that cannot be sent passes the service's error on and leaves the state.
    viewer->callBack([](auto &d) { d.onStreamingStarted(); });
    // From here on the send itself fails, so the caller gets an exception instead of an empty
    // answer.
    agent->refuseWith("the connection is gone");
    EXPECT_THROW(
        platform::async::syncWait(orchestrator->logonRequestAsync("alice", "S3cret-Pa55")), services::ServiceError);
    EXPECT_EQ(orchestrator->userControlState(), UserControlState::Streaming);

    // Nothing the orchestrator or the data channel logged carries the password, at any level.
    for (const auto &entry : log->records->entries()) {
        EXPECT_EQ(entry.message.find("S3cret-Pa55"), std::string::npos) << entry.message;
    }
}

// Both requests are read back from the agent in the order they were sent: index 0 is the window
// switch, index 1 the user switch.
TEST_F(OrchestratorTest, WindowAndUserSwitchRequestsGoToTheAgent) {
    startViewer();
    // The negative handle shows that the sign survives the way into the message: -42 has to arrive
    // as the integer -42.
    platform::async::syncWait(orchestrator->switchWindowsAsync(-42, "app-9"));
    agent->script("SwitchUser", R"([{"do": "answer", "payload": {"success": false}}])");
    const auto answer = platform::async::syncWait(orchestrator->triggerSwitchUserAsync());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->success);
    const auto requests = agent->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(*requests[0].find("switchWindowReq")->find("windowHandle")->ifInteger(), -42);
    EXPECT_EQ(*requests[0].find("switchWindowReq")->find("applicationId")->ifString(), "app-9");
    EXPECT_EQ(*requests[1].find("kind")->ifString(), "SwitchUser");

    // After the reset the same kind of call that succeeded above reports its failure to the caller
    // as a ServiceError.
    service->reset();
    EXPECT_THROW(platform::async::syncWait(orchestrator->switchWindowsAsync(1, "app-9")), services::ServiceError);
}

// The viewer's callback hands no result back to the test, so the outcome is observed through the
// log line it leaves. An error without text is logged as "nil", while an answer of the wrong kind
// gives "Response is nil".
TEST_F(OrchestratorTest, TheViewersSwitchUserRequestLogsEachOutcome) {
    struct Case {
        const char *name;
        const char *actions;
        // Expected record in the form "<level> <message>", split again at the first space in the
        // loop.
        std::string line;
        bool refuse = false;
    };
    const std::vector<Case> cases = {
        {"sent", R"([{"do": "answer"}])", "info Switch User message successfully sent to DataChannel"},
        {"refused with an error",
         R"([{"do": "answer", "payload": {"success": false, "error": {"errorMessage": "busy"}}}])",
         "error Error while sending SwitchUserRequest: busy"},
        {"refused without an error",
         R"([{"do": "answer", "payload": {"success": false}}])",
         "error Error while sending SwitchUserRequest: nil"},
        {"no answer of its kind",
         R"([{"do": "otherKind", "kind": "Logon"}])",
         "error Error while sending SwitchUserRequest: Response is nil"},
        {"the request fails",
         "[]",
         "error Error while sending SwitchUserRequest: KalvorDataChannelService sendMessageAndWaitForResponse had "
         "error: "
         "Could not send client message via kalvor custom channel: gone",
         true},
    };
    startViewer();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->records->clear();
        // Set in every round: the text makes the send fail, and no value means that sending works.
        agent->refuseWith(c.refuse ? std::optional<std::string>("gone") : std::nullopt);
        agent->script("SwitchUser", c.actions);
        viewer->callBack([](auto &d) { d.onSwitchUserTriggered(); });
        // Only the first space separates the level. "error Error while sending..." gives the level
        // "error" and a message that starts at "Error while", with its own spaces kept.
        const auto space = c.line.find(' ');
        const auto level = c.line.substr(0, space) == "info" ? Level::info : Level::error;
        // Waiting for the line lets the check hold whether the request ends before or after the
        // callback returns.
        ASSERT_TRUE(log->waitFor(level, c.line.substr(space + 1))) << c.line;
    }
}

// Three viewer commands fail in different ways. All three leave an error line, but only the failed
// shortcut is also shown to the user as a notice.
TEST_F(OrchestratorTest, ViewerCommandsLogTheirFailures) {
    // A failure without a reason: the log line then ends in "(null)".
    viewer->shortcutResult = {false, std::nullopt};
    viewer->userSettingsResult = {false, "no window"};
    viewer->performanceResult = {false, "no session"};
    orchestrator->sendCtrlAltDeleteShortcut(
        {viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::Delete});
    orchestrator->showUserSettingsUI();
    orchestrator->showPerformanceWindow();
    // The expected call is built from the shortcut's own description, so the test does not depend
    // on how a shortcut is spelled out.
    const viewer::ViewerShortcut ctrlAltDelete(
        viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::Delete);
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "viewer.sendShortcut(" + ctrlAltDelete.description() + ")",
            "viewer.showInfoNotification(The Ctrl+Alt+Delete shortcut could not be sent., )",
            "viewer.showUserSettingsUI()",
            "viewer.showPerformanceWindow()"}));
    // The reason is logged for the settings window ("no window") but not for the performance
    // window, whose line ends at "failed" although the viewer answered "no session".
    EXPECT_EQ(
        log->records->messages(Level::error),
        (std::vector<std::string>{
            "TarnikViewerOrchestrator::sendCtrlAltDeleteShortcut failed. error: (null)",
            "TarnikViewerOrchestrator::showUserSettingsUI failed. error: no window",
            "TarnikViewerOrchestrator::showPerformanceWindow failed"}));

    // A default result counts as success, so the repeated shortcut must record a single viewer
    // call, with no notice after it.
    viewer->shortcutResult = {};
    calls->clear();
    orchestrator->sendCtrlAltDeleteShortcut(ctrlAltDelete);
    EXPECT_EQ(calls->calls().size(), 1u) << "no notice after a success";
}

TEST_F(OrchestratorTest, WindowStateQueriesReadTheViewersState) {
    viewer->fullscreen = true;
    viewer->windowLevel = 3;
    EXPECT_TRUE(orchestrator->isFullscreenMode());
    EXPECT_FALSE(orchestrator->isMultiMonitorMode());
    EXPECT_EQ(orchestrator->getStreamingWindowLevel(), 3);
    // The same query gave false a moment ago with full screen on, so the two flags are read
    // independently and at the time of the call.
    viewer->multiMonitor = true;
    EXPECT_TRUE(orchestrator->isMultiMonitorMode());
}

// ---- regional settings --------------------------------------------------------------------------------------------

TEST_F(OrchestratorTest, SavingRegionalSettingsAsksThePortalOnlyAfterTheAgentConfirmed) {
    startViewer();
    // Drops what the start of the viewer recorded, because the whole call list is compared further
    // down.
    calls->clear();
    // The agent takes the request but holds its answer until release(), which opens a window for
    // checking that nothing is persisted yet.
    agent->script("SetRegionalSettings", R"([{"do": "hold"}])");
    platform::async::Task<void> saving = orchestrator->onSaveRegionalSettingsAsync("Deutsch", "UTC", "US keyboard");
    // syncWait blocks until the save ends, and the save needs the held answer. It therefore runs
    // on its own thread, leaving this one free to release the agent.
    std::thread saver([&] { platform::async::syncWait(std::move(saving)); });
    // The request must have reached the agent before the count of zero below means anything;
    // earlier, zero would only show that the save had not begun.
    ASSERT_TRUE(agent->waitForSends(1));
    EXPECT_EQ(
        calls->count(
            "client.persistRegionalSettingsAsync(code:Deutsch=Deutsch, code:UTC=UTC, code:US keyboard=US keyboard)"),
        0);
    // Release comes before join. The other way round, join would wait for a save that is itself
    // waiting for the release.
    agent->release();
    saver.join();
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "client.makeRegionalSettings(Deutsch, UTC, US keyboard)",
            "client.persistRegionalSettingsAsync(code:Deutsch=Deutsch, code:UTC=UTC, code:US keyboard=US keyboard)"}));
    const auto requests = agent->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto &settings = *requests[0].find("setRegionalSettingsRequest")->find("regionalSettings");
    // The agent gets the codes made by the client manager, not the names chosen in the pane:
    // "Deutsch" goes out as "code:Deutsch".
    EXPECT_EQ(*settings.find("locale")->ifString(), "code:Deutsch");
    EXPECT_EQ(*settings.find("timezone")->ifString(), "code:UTC");
    EXPECT_EQ(*settings.find("inputMethod")->ifString(), "code:US keyboard");
    EXPECT_TRUE(log->records->contains(Level::info, "setRegionalSettingsAsync successful"));
}

// A save that fails at the agent has to do three things: log its reason, throw to the pane, and
// leave the portal untouched. Without a client manager the save ends quietly instead, with no
// exception and no request.
TEST_F(OrchestratorTest, ASaveThatIsRefusedTimesOutOrHasNoClientManagerLeavesThePortalAlone) {
    startViewer();
    struct Case {
        const char *name;
        const char *actions;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"refused without a message",
         R"([{"do": "answer", "payload": {"success": false}}])",
         "setRegionalSettingsAsync Success is false: (null)"},
        {"refused with a message",
         R"([{"do": "answer", "payload": {"success": false, "errorMessage": "unknown locale"}}])",
         "setRegionalSettingsAsync Success is false: unknown locale"},
        {"another kind of answer",
         R"([{"do": "otherKind", "kind": "Logon"}])",
         "setRegionalSettingsAsync: Response is nil"},
        {"no answer within the time-out", R"([{"do": "never"}])", "setRegionalSettingsAsync: call failed: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->records->clear();
        agent->script("SetRegionalSettings", c.actions);
        // Read before the save starts; a count taken later could already include the request that
        // is meant to expire.
        const int sentBefore = agent->sent();
        platform::async::Task<void> saving = orchestrator->onSaveRegionalSettingsAsync("Deutsch", "UTC", "US keyboard");
        bool thrown = false;
        std::thread saver([&] {
            // An exception that left the thread function would end the whole process, so it is
            // caught here and kept as a flag. The flag needs no lock because it is read only after
            // join().
            try {
                platform::async::syncWait(std::move(saving));
            } catch (...) {
                thrown = true;
            }
        });
        // The case is picked by its name. Only "no answer within the time-out" contains
        // "time-out"; if that text changed, the unanswered request would not be expired here and
        // join() would be left waiting for it.
        if (std::string_view(c.name).find("time-out") != std::string_view::npos) {
            expireRequest(sentBefore);
        }
        saver.join();
        // Compared as a prefix, because the time-out line goes on after "call failed: " with text
        // the table does not fix.
        EXPECT_TRUE(log->records->containsPrefix(Level::error, c.line)) << c.line;
        // The pane tells the user and puts its choices back only for a save that fails.
        EXPECT_TRUE(thrown) << "the refusal did not reach the pane";
        // The call log is not cleared between rounds, so the zero covers the earlier cases as
        // well.
        EXPECT_EQ(
            calls->count("client.persistRegionalSettingsAsync(code:Deutsch=Deutsch, code:UTC=UTC, code:US keyboard=US "
                         "keyboard)"),
            0);
    }

    // With no client manager there is no answer to wait for, so the save can run on the test
    // thread.
    orchestrator->configure(nullptr);
    log->records->clear();
    const auto sentBefore = agent->sent();
    platform::async::syncWait(orchestrator->onSaveRegionalSettingsAsync("Deutsch", "UTC", "US keyboard"));
    EXPECT_EQ(lines(), std::vector<std::string>{"info TarnikViewerOrchestrator received onSaveRegionalSettings event"});
    EXPECT_EQ(agent->sent(), sentBefore);
}

// Once the custom channel is open and the first frame has come, the exchange runs by itself: fetch
// the supported settings, hand them to the client manager, read its current ones, send those to
// the agent, and store what the agent answers as effective.
TEST_F(OrchestratorTest, ReadyChannelsFetchTheSupportedSettingsThenApplyTheSessionsOwn) {
    agent->script(
        "SetRegionalSettings",
        R"([{"do": "answer", "payload": {"regionalSettings": {"locale": "en_US", "timezone": "UTC", "inputMethod": "en-US"}}}])");
    startViewer();
    openCustomChannel();
    firstFrame();
    // This is the last client call of the chain, so the earlier ones are already in the list when
    // it is read.
    ASSERT_TRUE(calls->waitFor("client.setEffectiveRegionalSettingsToCurrentRegionalSettings(en_US, UTC, en-US)"));
    std::vector<std::string> regional;
    for (const auto &call : calls->calls()) {
        // rfind with position 0 matches only at the start of the text, so viewer calls are left
        // out and the order of the client calls can be compared alone.
        if (call.rfind("client.", 0) == 0) {
            regional.push_back(call);
        }
    }
    EXPECT_EQ(
        regional,
        (std::vector<std::string>{
            "client.updateSupportedRegionalSettings(success true)",
            "client.getCurrentRegionalSettings()",
            "client.setEffectiveRegionalSettingsToCurrentRegionalSettings(en_US, UTC, en-US)"}));
    EXPECT_EQ(agentKinds(), (std::vector<std::string>{"GetSupportedRegionalSettings", "SetRegionalSettings"}));
    const auto requests = agent->requests();
    const auto &settings = *requests[1].find("setRegionalSettingsRequest")->find("regionalSettings");
    EXPECT_EQ(*settings.find("locale")->ifString(), "en_US");
    EXPECT_EQ(*settings.find("timezone")->ifString(), "UTC");
    EXPECT_EQ(*settings.find("inputMethod")->ifString(), "en-US");
    EXPECT_TRUE(log->records->contains(Level::info, "getSupportedRegionalSettingsAsync successful"));
    EXPECT_TRUE(log->records->contains(Level::info, "setPersistedRegionalSettings successful"));
}

// A failure in the first request must keep the second from being sent; a failure in the second is
// logged after both have gone out.
TEST_F(OrchestratorTest, TheSessionStartExchangeStopsAtTheFirstRefusalOrTimeOut) {
    struct Case {
        const char *name;
        const char *getActions;
        const char *setActions;
        std::string line;
        // The request kinds expected at the agent. One entry means the exchange stopped at the
        // supported settings, two that it went on to the session's own.
        std::vector<std::string> kinds;
        bool advance = false;
    };
    const std::vector<Case> cases = {
        {"supported settings refused",
         R"([{"do": "answer", "payload": {"success": false}}])",
         "[]",
         "getSupportedRegionalSettingsAsync Success is false: nil",
         {"GetSupportedRegionalSettings"}},
        {"supported settings refused with a message",
         R"([{"do": "answer", "payload": {"success": false, "errorMessage": "disabled"}}])",
         "[]",
         "getSupportedRegionalSettingsAsync Success is false: disabled",
         {"GetSupportedRegionalSettings"}},
        {"no supported settings within the time-out",
         R"([{"do": "never"}])",
         "[]",
         "getSupportedRegionalSettingsAsync: call failed: ",
         {"GetSupportedRegionalSettings"},
         true},
        {"the session's settings refused",
         "[]",
         R"([{"do": "answer", "payload": {"success": false}}])",
         "setPersistedRegionalSettings: Success is false: nil",
         {"GetSupportedRegionalSettings", "SetRegionalSettings"}},
        {"the session's settings answered with another kind",
         "[]",
         R"([{"do": "otherKind", "kind": "Logon"}])",
         "setPersistedRegionalSettings: Response is nil",
         {"GetSupportedRegionalSettings", "SetRegionalSettings"}},
    };
    startViewer();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (void)agent->control(R"({"op": "reset"})");
        calls->clear();
        log->records->clear();
        // An empty script "[]" leaves the agent to its normal answer, which is how the last two
        // cases get past the first request.
        agent->script("GetSupportedRegionalSettings", c.getActions);
        agent->script("SetRegionalSettings", c.setActions);
        const int sentBefore = agent->sent();
        openCustomChannel();
        firstFrame();
        if (c.advance) {
            expireRequest(sentBefore);
        }
        ASSERT_TRUE(log->waitForPrefix(Level::error, c.line)) << c.line;
        EXPECT_EQ(agentKinds(), c.kinds);
        const bool told = calls->count("client.updateSupportedRegionalSettings(success true)") == 1;
        // The number of kinds doubles as the expectation: two kinds mean the first answer was
        // accepted and handed on, one means it was not. The current settings are read only in the
        // former case.
        EXPECT_EQ(told, c.kinds.size() == 2) << "a refused or missing answer is not handed on";
        EXPECT_EQ(calls->count("client.getCurrentRegionalSettings()"), told ? 1 : 0);
        // Ends this session so that the next round can open the channel and deliver a first frame
        // again.
        disconnect(viewer::ViewerDisconnectReason::Normal);
    }
}

TEST_F(OrchestratorTest, ThePaneReadsTheClientManagersSettingsOrEmptyOnes) {
    EXPECT_EQ(orchestrator->onGetSupportedRegionalSettings().locales, client->supported.locales);
    const auto current = orchestrator->onGetCurrentRegionalSettings();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->locale.key, "en_US");

    orchestrator->configure(nullptr);
    const auto none = orchestrator->onGetSupportedRegionalSettings();
    // Without a client manager the supported settings come back as an object with empty lists,
    // while the current settings have no value at all.
    EXPECT_TRUE(none.locales.empty() && none.timezones.empty() && none.inputMethods.empty());
    EXPECT_FALSE(orchestrator->onGetCurrentRegionalSettings());
    EXPECT_TRUE(log->records->contains(Level::debug, "TarnikViewerOrchestrator onGetCurrentRegionalSettings called"));

    // Without a client manager the session-start exchange stops before sending.
    startViewer();
    // Both readiness signals are given, so the absence of requests below comes from the missing
    // client manager and not from a channel that was not ready.
    openCustomChannel();
    firstFrame();
    ASSERT_TRUE(log->waitFor(Level::critical, "quorvelClientManager is nil in TarnikViewerOrchestrator"));
    EXPECT_TRUE(agentKinds().empty());
}

} // namespace
