// The in-session commands of the menus and the viewer's shortcuts, and the feedback page.

#include "support/ClientManagerFixture.h"

namespace app::clientmanagercommandstest {

using namespace app::testsupport;
using platform::logging::Level;
using viewer::ViewerShortcutKey;
using viewer::ViewerShortcutType;

TEST_F(ClientManagerTest, TheViewersShortcutsRunTheirCommands) {
    configureContext();
    startStreaming();
    struct Case {
        ViewerShortcutType type;
        ViewerShortcutKey key;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {ViewerShortcutType::ControlAlt,
         ViewerShortcutKey::Enter,
         {"viewer.updateStreamingWindowState(ToggleFullscreen)"}},
        {ViewerShortcutType::ControlAlt, ViewerShortcutKey::F12, {"viewer.stop(true)"}},
        {ViewerShortcutType::ControlShift, ViewerShortcutKey::F8, {"viewer.triggerRelativeMouseMode()"}},
        {ViewerShortcutType::ControlAlt, ViewerShortcutKey::F8, {}},
        {ViewerShortcutType::ControlShift, ViewerShortcutKey::Enter, {}},
        {ViewerShortcutType::ControlAltShift, ViewerShortcutKey::F12, {}},
        {ViewerShortcutType::ShiftAlt, ViewerShortcutKey::Enter, {}},
    };
    for (const auto &c : cases) {
        const viewer::ViewerShortcut shortcut(c.type, c.key);
        SCOPED_TRACE(shortcut.description());
        calls->clear();
        // The viewer reports it on its own thread; the orchestrator hands it over.
        viewer->callBack([&](auto &d) { d.onKeyboardShortcut(shortcut); });
        EXPECT_EQ(calls->calls(), c.want);
        EXPECT_TRUE(log->records->contains(Level::info, "Handle shortcut: " + shortcut.description()));
    }
}

TEST_F(ClientManagerTest, WindowCommandsReportTheViewersAnswer) {
    struct Case {
        const char *name;
        std::function<bool()> command;
        const char *call;
        const char *warning;
    };
    const std::vector<Case> cases = {
        {"single monitor",
         [this] { return manager->toggleFullscreenSingleMonitor(); },
         "viewer.updateStreamingWindowState(ToggleFullscreen)",
         "toggleFullscreen failed: "},
        {"selected monitors",
         [this] { return manager->toggleFullscreenSelectedMonitors(); },
         "viewer.updateStreamingWindowState(ToggleFullscreenSelectedMonitors)",
         "toggleFullscreenSelectedMonitors failed: "},
        {"all monitors",
         [this] { return manager->toggleFullscreenAllMonitors(); },
         "viewer.updateStreamingWindowState(ToggleFullscreenAllMonitors)",
         "toggleFullscreenAllMonitors failed: "},
        {"relative mouse",
         [this] { return manager->triggerRelativeMouseMode(); },
         "viewer.triggerRelativeMouseMode()",
         "triggerRelativeMouseMode failed: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        viewer->commandResult = {};
        EXPECT_TRUE(c.command());
        viewer->commandResult = viewer::ViewerCommandResult(false, std::nullopt);
        EXPECT_FALSE(c.command());
        EXPECT_EQ(calls->count(c.call), 2);
        EXPECT_TRUE(log->records->contains(Level::warning, c.warning)) << "nothing after the prefix";
    }
}

TEST_F(ClientManagerTest, TheToolbarToggleChangesTheContextOnlyWhenTheViewerTakesIt) {
    context->setShowStreamingWindowToolbar(true);
    manager->toggleToolbarVisibility();
    EXPECT_FALSE(context->showStreamingWindowToolbar());
    manager->toggleToolbarVisibility();
    EXPECT_TRUE(context->showStreamingWindowToolbar());
    EXPECT_EQ(
        calls->calls(),
        (std::vector<std::string>{
            "viewer.toggleToolbarVisibility(false)",
            "menus.renderMenus()",
            "viewer.toggleToolbarVisibility(true)",
            "menus.renderMenus()",
        }));
    EXPECT_TRUE(log->records->contains(Level::info, "Toggle toolbar visibility from: true to: false"));

    calls->clear();
    viewer->commandResult = viewer::ViewerCommandResult::failed("no toolbar");
    manager->toggleToolbarVisibility();
    EXPECT_TRUE(context->showStreamingWindowToolbar());
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"viewer.toggleToolbarVisibility(false)"}));
    EXPECT_TRUE(log->records->contains(Level::error, "TarnikViewer setToolbarVisibility failed: no toolbar"));
}

TEST_F(ClientManagerTest, TheFeedbackPageOpensInTheBrowserOrFallsBackToTheWindow) {
    // Without the portal's credentials nothing is asked.
    manager->openFeedbackUrl();
    EXPECT_TRUE(simulator().requests().empty());

    configureContext();
    struct Case {
        const char *name;
        const char *answers; // none: the portal's plain answer, a URL
        std::function<bool()> done;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"a URL",
         nullptr,
         [this] { return called("browser.open(" + simulator().url("/feedback") + ")"); },
         {"browser.open(" + simulator().url("/feedback") + ")"}},
        {"no URL",
         R"([{"json": {}}])",
         [this] { return called("windows.showFeedbackWindow()"); },
         {"windows.showFeedbackWindow()"}},
        {"a text that is no URL",
         R"([{"json": {"feedbackUrl": ""}}])",
         [this] { return called("windows.showFeedbackWindow()"); },
         {"windows.showFeedbackWindow()"}},
        {"a failure",
         R"([{"status": 500, "json": {"message": "down"}}])",
         [this] { return log->waitForPrefix(Level::error, "kalvorPortalGateway::getFeedbackUrl failed: "); },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        simulator().reset();
        if (c.answers) {
            simulator().script("GET", "/api/session/feedbackUrl", c.answers);
        }
        calls->clear();
        manager->openFeedbackUrl();
        ASSERT_TRUE(c.done());
        drainMain();
        EXPECT_EQ(calls->calls(), c.want);
        const auto requests = simulator().requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(*requests[0].find("path")->ifString(), "/api/session/feedbackUrl");
    }
}

} // namespace app::clientmanagercommandstest
