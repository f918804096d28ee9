/*
 * Drives the viewer manager through its public calls and window events, and judges it by what its
 * collaborators recorded. The fixture injects fakes that log calls as strings, a scripted adapter
 * and a clock that moves by hand, so results are compared as exact text at exact times. Most tests
 * adopt a session first, set fields on the fakes, act, advance the clock if a transition is
 * pending, and then read the records. These records pile up across calls, so a test that checks a
 * later step clears them first. The last test leaves the fixture aside and builds a viewer through
 * its factory.
 */
#include "viewer/ViewerManager.h"

#include "viewer/TarnikViewerFactory.h"

#include "viewer/ScreenList.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerShortcut.h"
#include "viewer/ViewerUserSetting.h"
#include "viewer/ViewerUserSettings.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerWindows.h"
#include "support/ScriptedAVPlugin.h"
#include "support/ScriptedViewerAdapter.h"

#include "protocols/DisplayHead.h"
#include "protocols/DisplayLayout.h"

#include "platform/async/Clock.h"
#include "platform/async/MainThread.h"
#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
using namespace std::chrono_literals;
using platform::logging::Level;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// The viewer manager against the fakes of its windows and layout manager, a scripted adapter and a manual clock, with
// two screens in the model: Left (1920 x 1080 at the origin) and Right (2560 x 1440 beside it).
class ViewerManagerWindowsTest : public ::testing::Test {
protected:
    // No session is adopted here: until a test calls session(), the manager has no adapter and no
    // configuration, and some tests rely on that. The screens have to be registered before the
    // main window picks its own from them.
    void SetUp() override {
        ui::Application::shared().resetForTesting();
        ui::Application::shared().setScreens(
            {std::make_shared<ui::Screen>("Left", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}),
             std::make_shared<ui::Screen>(
                 "Right", ui::Rect{{1920, 0}, {2560, 1440}}, ui::Rect{{1920, 0}, {2560, 1410}}, 2)});
        viewer = ViewerManager::create(
            nullptr, factory, popup, alert, layout, notifications, nullptr, ::testsupport::recordingLogger(log));
        viewer->setClock(clock);
        viewer->setTarnikViewerDelegate(delegate);
        // The file permission test reads this back: with uploads allowed, getFilePermissions
        // answers {true, false} once the configuration is adopted.
        config->viewerUserSessionConfiguration.isUploadAllowed = true;
        main = addWindow("main", true);
        // The main window stands on Left, the first screen, which is why the full-screen tests
        // expect "enterFullscreen Left".
        main->screen = getAllScreenEntities().front();
        // Drops whatever the setup recorded, so that tests can compare the whole list of layout
        // calls or expect it to be empty.
        layout->calls.clear();
    }
    // The application object is shared by the whole process, so screens left in it would leak into
    // the next test.
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    // Adds a visible window to the layout manager's list and to the common window log. The view
    // must not be empty, since the manager ignores resize reports of a 0 x 0 view. The list order
    // is the order in which windows get their messages and are listed for closing.
    std::shared_ptr<FakeStreamingWindowController> addWindow(const std::string &id, bool isMain) {
        auto window = std::make_shared<FakeStreamingWindowController>(id, isMain, windowLog);
        window->visible = true;
        window->viewSize = {800, 600};
        window->contentSize = {800, 600};
        window->location = {{10, 20}, {800, 600}};
        layout->windows.push_back(window);
        return window;
    }
    // Puts the manager straight into the wanted state without connecting. A later call with other
    // flags replaces the state, which several tests use to switch modes halfway.
    void session(bool streaming = true, bool reconnecting = false) {
        viewer->adoptSessionForTesting(adapter, config, streaming, reconnecting);
    }
    // Replaces the adaptive resolution that the fake layout manager starts with. Two things follow
    // for the tests: full-screen changes happen at once instead of after a one-second transition,
    // and resizes ask for no new layout.
    void fixedResolution() {
        layout->current =
            std::make_shared<ViewerDisplayResolution>("1280 x 720", 3, ViewerDisplayResolution::Size{1280, 720});
    }
    // Looks through everything recorded since the last clear, so it shows that a call happened but
    // not when or how often; requests() gives the number.
    [[nodiscard]] bool laidOut(const std::string &call) const {
        return std::find(layout->calls.begin(), layout->calls.end(), call) != layout->calls.end();
    }
    // Compares whole strings: "sendRequestNewLayout 1 ignored" does not count as
    // "sendRequestNewLayout 1".
    [[nodiscard]] int requests(const std::string &call) const {
        return static_cast<int>(std::count(layout->calls.begin(), layout->calls.end(), call));
    }
    // Entries start with the id of the window, as in "second close", so one log serves all
    // windows.
    [[nodiscard]] bool windowDid(const std::string &call) const {
        return std::find(windowLog->begin(), windowLog->end(), call) != windowLog->end();
    }
    [[nodiscard]] bool delegateGot(const std::string &call) const {
        return std::find(delegate->calls.begin(), delegate->calls.end(), call) != delegate->calls.end();
    }
    // Every auxiliary window was closed (the six of a close of them all).
    [[nodiscard]] bool auxiliaryWindowsClosed() const {
        auto closed = [](const Strings &calls, const std::string &call) {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        };
        // Six records on five different kinds of fake are searched, and all six must hold a close.
        // Clearing just one of them is therefore enough to make a later check prove a new close of
        // the whole group.
        return closed(factory->fileStorage->calls, "closeWindow") && closed(factory->settings->calls, "closeWindow") &&
               closed(popup->calls, "closeNotificationWindow") &&
               closed(factory->performance->calls, "closeStreamingPerformanceWindow") &&
               closed(factory->selectedMonitors->calls, "closeWindow") &&
               closed(alert->calls, "closeSessionAlertWindow");
    }

    // Filled in by recordingLogger during SetUp; it is null before that.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    // Time stands still until a test advances it, and pendingTimers() tells whether the manager
    // still has something scheduled.
    platform::async::ManualClock clock;
    std::shared_ptr<FakeWindowControllerFactory> factory = std::make_shared<FakeWindowControllerFactory>();
    std::shared_ptr<FakePopupWindowController> popup = std::make_shared<FakePopupWindowController>();
    std::shared_ptr<FakeSessionAlertWindowController> alert = std::make_shared<FakeSessionAlertWindowController>();
    std::shared_ptr<FakeDisplayLayoutManager> layout = std::make_shared<FakeDisplayLayoutManager>();
    std::shared_ptr<FakeNotificationManager> notifications = std::make_shared<FakeNotificationManager>();
    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    std::shared_ptr<ScriptedViewerAdapter> adapter = std::make_shared<ScriptedViewerAdapter>();
    std::shared_ptr<ViewerConfiguration> config = ViewerConfiguration::createDefault();
    // One vector shared by all fake windows, so that the order of calls across windows can be
    // compared too.
    std::shared_ptr<std::vector<std::string>> windowLog = std::make_shared<std::vector<std::string>>();
    // Members are destroyed in reverse order, so the manager goes before the clock and the fakes
    // that it was given.
    std::shared_ptr<ViewerManager> viewer;
    // Keeps the main window alive even when a test takes it out of the layout manager's list.
    std::shared_ptr<FakeStreamingWindowController> main;
};

// -- full-screen modes and window events ----------------------------------------------------------------------------

TEST_F(ViewerManagerWindowsTest, EveryToggleOutsideStreamingModeOnlyLogs) {
    // One row for each entry point: the call, and the one info message that it must leave behind.
    struct Case {
        const char *name;
        std::function<void(ViewerManager &)> toggle;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"toggleFullscreen",
         [](ViewerManager &v) { v.toggleFullscreen(); },
         "toggleFullscreen cannot be applied when not in streaming mode"},
        {"all monitors",
         [](ViewerManager &v) { v.toggleFullscreenAllMonitors(); },
         "toggleFullscreenAllMonitors cannot be applied when not in streaming mode"},
        {"selected monitors",
         [](ViewerManager &v) { v.toggleFullscreenSelectedMonitors(getAllScreenEntities()); },
         "toggleFullscreenSelectedMonitors cannot be applied when not in streaming mode"},
        {"monitor selection window",
         [](ViewerManager &v) { v.showSelectedMonitorsWindow(); },
         "SelectedMonitorsWindow cannot be shown when not in streaming mode."},
    };
    // The adapter and the configuration are present and only the streaming flag is off, so the
    // refusals can come from nothing else.
    session(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list of info messages is compared below, so messages of the adoption or of the
        // row before must not be in it.
        log->clear();
        EXPECT_NO_THROW(c.toggle(*viewer));
        EXPECT_EQ(log->messages(Level::info), Strings{c.message});
        EXPECT_TRUE(windowLog->empty());
        EXPECT_TRUE(layout->calls.empty());
        EXPECT_FALSE(layout->multiMonitor);
        EXPECT_TRUE(factory->selectedMonitors->calls.empty());
        // A refused toggle must not leave a delayed change behind that would fire once streaming
        // starts.
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

// Covers both directions with the adaptive resolution. Each toggle first shows the transition in
// the windows and applies the change when one second has passed, so the assertions before and
// after the last millisecond pin the delay.
TEST_F(ViewerManagerWindowsTest, WindowedToFullScreenAndBackAfterTheTransition) {
    session();
    auto second = addWindow("second", false);
    viewer->toggleFullscreen();
    // Adaptive: the transition first, the change a second later; the main loop is not held meanwhile.
    EXPECT_EQ(*windowLog, (Strings{"main showTransitionMessage 1 '' 1", "second showTransitionMessage 1 '' 1"}));
    // 999 ms plus 1 ms make the full second: the window is still in its frame at the first stop
    // and in full screen at the second.
    clock.advance(999ms);
    EXPECT_FALSE(main->fullscreen);
    clock.advance(1ms);
    EXPECT_TRUE(main->fullscreen);
    EXPECT_TRUE(windowDid("main enterFullscreen Left"));

    // Without this, entries from entering full screen could satisfy the checks of leaving it.
    windowLog->clear();
    viewer->toggleFullscreen();
    clock.advance(1s);
    EXPECT_FALSE(main->fullscreen);
    EXPECT_TRUE(laidOut("closeSecondaryWindowControllers"));
    EXPECT_TRUE(windowDid("second close"));
    // The secondary window is gone from the list and the main window is what remains.
    EXPECT_EQ(layout->windows.size(), 1u);
}

// The counterpart of the test with a transition: no message, no timer, and the second toggle takes
// effect without the clock moving.
TEST_F(ViewerManagerWindowsTest, WithAFixedResolutionFullScreenChangesAtOnce) {
    session();
    fixedResolution();
    viewer->toggleFullscreen();
    EXPECT_EQ(*windowLog, Strings{"main enterFullscreen Left"});
    EXPECT_EQ(clock.pendingTimers(), 0u);
    viewer->toggleFullscreen();
    EXPECT_FALSE(main->fullscreen);
}

// The missing window is noticed during the call itself, although the resolution is adaptive. The
// caller gets the exception, and no delayed change is left on the clock.
TEST_F(ViewerManagerWindowsTest, EnteringFullScreenWithoutMainWindowThrows) {
    session();
    // Only the layout manager's list is emptied; the fixture still holds the window, but the
    // manager cannot find it there.
    layout->windows.clear();
    try {
        viewer->toggleFullscreen();
        FAIL() << "no error";
    } catch (const ViewerError &e) {
        EXPECT_EQ(e.message(), "main window controller is nil");
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Follows the entry into multi-monitor mode step by step: the screens are logged at once, and the
// mode itself, the closing of the auxiliary windows and the layout request come after the
// transition.
TEST_F(ViewerManagerWindowsTest, AllMonitorsSavesTheLocationAndAsksForAWindowPerScreen) {
    session();
    // Values unlike those of addWindow, so the log line further down proves that the place was
    // read from this window at the time of the change.
    main->location = {{100, 200}, {1024, 768}};
    viewer->toggleFullscreenAllMonitors();
    EXPECT_TRUE(log->contains(Level::info, "toggleFullscreenAllMonitors called for screens: Left, Right"));
    // The transition is still showing, so the layout manager must not have been switched yet.
    EXPECT_FALSE(layout->multiMonitor);
    clock.advance(1s);
    EXPECT_TRUE(auxiliaryWindowsClosed());
    // An assertion that ends the test, because the next two lines index into the list.
    ASSERT_EQ(layout->multiMonitorScreens.size(), 2u);
    EXPECT_EQ(layout->multiMonitorScreens[0].screenName, "Left");
    EXPECT_EQ(layout->multiMonitorScreens[1].screenName, "Right");
    EXPECT_TRUE(log->contains(
        Level::info,
        "Save Main Streaming Window Location { origin: (100.0, 200.0), contentSize: (1024.0, 768.0) } for "
        "MultiMonitor Mode"));
    // Two screens, one request: the layout is asked for as a whole and not once for each screen.
    EXPECT_EQ(requests("sendRequestNewLayout 1"), 1);
}

TEST_F(ViewerManagerWindowsTest, SelectedMonitorsGoAsGivenAndFewerThanTwoSendNoRequest) {
    session();
    fixedResolution();
    auto screens = getAllScreenEntities();
    // Right comes before Left on purpose. The order chosen by the caller must survive, as it would
    // not if the manager sorted the screens or took them from the screen model.
    viewer->toggleFullscreenSelectedMonitors({screens[1], screens[0]});
    EXPECT_TRUE(log->contains(Level::info, "toggleFullscreenSelectedMonitors called for screens: Right, Left"));
    EXPECT_EQ(layout->multiMonitorScreens[0].screenName, "Right");
    EXPECT_EQ(requests("sendRequestNewLayout 1"), 1);

    // Back to single-screen mode first, so that the next toggle is an entry again and not a way
    // out.
    layout->exitMultiMonitorMode();
    layout->calls.clear();
    viewer->toggleFullscreenSelectedMonitors({screens[0]});
    // With one screen the fake marks the request as ignored. Comparing the whole list also shows
    // that nothing else was called.
    EXPECT_EQ(layout->calls, Strings{"sendRequestNewLayout 1 ignored"});
}

// While the main window is in full screen, a multi-monitor toggle works as a way out: it does not
// go from one full-screen mode into the other, and no multi-monitor layout is requested.
TEST_F(ViewerManagerWindowsTest, AMultiMonitorToggleInFullScreenLeavesFullScreen) {
    session();
    fixedResolution();
    main->fullscreen = true;
    viewer->toggleFullscreenAllMonitors();
    EXPECT_FALSE(main->fullscreen);
    EXPECT_FALSE(layout->multiMonitor);
    EXPECT_EQ(requests("sendRequestNewLayout 1"), 0);
}

// Runs the way back in full. The place saved on entry, (100, 200) with 1024 x 768, must be used
// for the new main window, after the other full-screen windows and the auxiliary windows were
// closed.
TEST_F(ViewerManagerWindowsTest, LeavingMultiMonitorRecreatesTheMainWindowAtTheSavedPlace) {
    session();
    fixedResolution();
    main->location = {{100, 200}, {1024, 768}};
    // The fixed resolution lets the mode change inside this call, so the clock is not needed, and
    // the location above is saved here.
    viewer->toggleFullscreenAllMonitors();
    // The fake does not open a window for the second screen by itself, so the test adds it, and
    // marks both windows as being in full screen.
    auto right = addWindow("right", false);
    main->fullscreen = true;
    right->fullscreen = true;
    // Tells the fake layout manager what to hand out as the new main window; its id "new" sets it
    // apart from the old one.
    layout->makeMainWindow = [this] { return std::make_shared<FakeStreamingWindowController>("new", true, windowLog); };
    layout->calls.clear();
    windowLog->clear();
    factory->fileStorage->calls.clear();

    viewer->onWindowExitFullscreen(main);
    // A search backwards from position 0 can match only at the start, so this tests for a prefix:
    // the status goes to the delegate before anything else.
    EXPECT_EQ(delegate->calls.front().rfind("onStreamingWindowStatusChanged", 0), 0u);
    // The secondary window is prepared and then closed, in that order. The old main window gets
    // neither call here, yet it is no longer in the list at the end.
    EXPECT_EQ(*windowLog, (Strings{"right prepareForClose", "right close"}));
    EXPECT_TRUE(auxiliaryWindowsClosed());
    EXPECT_FALSE(layout->multiMonitor);
    // The multi-monitor flag sends the single-screen request even with a fixed resolution.
    EXPECT_EQ(layout->calls, (Strings{"createMainController 1024x768", "sendRequestNewLayout 0"}));
    // Checked before use, as the origin is an optional that stays empty until a main window has
    // been created with one.
    ASSERT_TRUE(layout->mainControllerOrigin);
    EXPECT_EQ(layout->mainControllerOrigin->x, 100);
    EXPECT_EQ(layout->mainControllerOrigin->y, 200);
    ASSERT_EQ(layout->windows.size(), 1u);
    EXPECT_EQ(layout->windows[0]->controllerId(), "new");
}

// With no window to read a location from, nothing is saved, and leaving the mode falls back on the
// initial place: 800 x 600 at (0, 0). The origin proves that it does not come from the window
// passed in, which lies at (10, 20).
TEST_F(ViewerManagerWindowsTest, AMultiMonitorToggleWithoutMainWindowKeepsTheSavedPlace) {
    session();
    fixedResolution();
    layout->windows.clear();
    viewer->toggleFullscreenAllMonitors();
    EXPECT_FALSE(log->containsPrefix(Level::info, "Save Main Streaming Window Location"));
    layout->calls.clear();
    viewer->onWindowExitFullscreen(main);
    EXPECT_EQ(layout->calls.front(), "createMainController 800x600");
    ASSERT_TRUE(layout->mainControllerOrigin);
    EXPECT_EQ(layout->mainControllerOrigin->x, 0);
    EXPECT_EQ(layout->mainControllerOrigin->y, 0);
}

// In multi-monitor mode every window reports its own resize. The manager counts the reports and
// asks for one layout when as many have come in as there are windows, here on the third.
TEST_F(ViewerManagerWindowsTest, ThreeWindowsAndThreeReportsMakeOneRequest) {
    session();
    auto screens = getAllScreenEntities();
    // Left is given twice because the model has just two screens, while the test wants three
    // windows.
    layout->enterMultiMonitorMode({screens[0], screens[1], screens[0]});
    auto second = addWindow("second", false);
    auto third = addWindow("third", false);
    for (const auto &w : {main, second}) {
        viewer->onWindowChangeResolution(w, {640, 480});
    }
    // Two reports out of three: still waiting.
    EXPECT_EQ(requests("sendRequestNewLayout 1"), 0);
    viewer->onWindowChangeResolution(third, {640, 480});
    EXPECT_EQ(requests("sendRequestNewLayout 1"), 1);
    // The old size in the message is the view size of the window, which stays 800 x 600 in the
    // fake whatever is reported.
    EXPECT_TRUE(log->contains(Level::debug, "Changing resolution from: (800.0, 600.0) to : (640.0, 480.0)"));
    // The count starts again.
    viewer->onWindowChangeResolution(main, {640, 480});
    // A fourth report is the first of a new round, so the total stays at one request.
    EXPECT_EQ(requests("sendRequestNewLayout 1"), 1);
}

// The events are still handled, as the debug record and the status sent to the delegate show; just
// the layout request is left out.
TEST_F(ViewerManagerWindowsTest, ResizesAndFullScreenSendNoRequestWithAFixedResolution) {
    session();
    fixedResolution();
    viewer->onWindowChangeResolution(main, {640, 480});
    viewer->onWindowEnteredFullscreen(main);
    EXPECT_TRUE(layout->calls.empty());
    EXPECT_TRUE(log->contains(Level::debug, "DisplayResolution is not adaptive, so no new layout request is sent"));
    // The text is compared as a whole, spacing included, so a change in how the window state is
    // printed breaks this check.
    EXPECT_TRUE(
        delegateGot("onStreamingWindowStatusChanged {isVisible: true,  isFullscreen: false, isMultiMonitorMode: false, "
                    "isMinimized: false, size: (800, 600)}"));
}

// The resolution is adaptive and the session is streaming, so the report would otherwise lead to a
// request. The view size of 0 x 0 alone makes the manager drop it, without even the debug line on
// the change.
TEST_F(ViewerManagerWindowsTest, AReportOfAnEmptyViewSendsAndLogsNothing) {
    session();
    main->viewSize = {0, 0};
    log->clear();
    viewer->onWindowChangeResolution(main, {640, 480});
    EXPECT_TRUE(layout->calls.empty());
    EXPECT_TRUE(log->entries().empty());
}

// The resolution is adaptive here, so the reconnect is what holds back the request. Both windows
// show the text instead, and a resize report during that time is logged and goes no further.
TEST_F(ViewerManagerWindowsTest, LeavingFullScreenDuringAReconnectShowsReconnecting) {
    session(true, true);
    addWindow("second", false);
    viewer->onWindowExitFullscreen(main);
    EXPECT_TRUE(windowDid("main showTransitionMessage 1 'Reconnecting...' 0"));
    EXPECT_TRUE(windowDid("second showTransitionMessage 1 'Reconnecting...' 0"));
    EXPECT_EQ(requests("sendRequestNewLayout 0"), 0);
    viewer->onWindowChangeResolution(main, {640, 480});
    EXPECT_TRUE(log->contains(Level::debug, "In auto-reconnect mode, so no new layout request is sent"));
}

// Asks the manager which other windows have to go when one closes. It returns the list and leaves
// the closing to the caller: the windows stay in the layout manager's list, so the same three
// serve all rows.
TEST_F(ViewerManagerWindowsTest, ClosingAWindowListsTheWindowsToCloseWithIt) {
    struct Case {
        const char *name;
        std::string closing;
        bool stopsStreaming;
        Strings listed;
        int sessionsClosed;
    };
    // The list depends on stopsStreaming: without it nothing is listed, with it all windows but
    // the closing one. The session is closed when the main window goes, and not when a secondary
    // window does.
    const std::vector<Case> cases = {
        {"a window that does not stop the stream", "second", false, {}, 0},
        {"the main window", "main", true, {"second", "third"}, 1},
        {"a secondary window", "second", true, {"main", "third"}, 0},
    };
    session();
    auto second = addWindow("second", false);
    auto third = addWindow("third", false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        adapter->calls.clear();
        delegate->calls.clear();
        // The result of the search is dereferenced unchecked, so each id in the table must belong
        // to a window added above. The cast is valid because the list holds only fakes here.
        auto closing = std::static_pointer_cast<FakeStreamingWindowController>(
            *std::find_if(layout->windows.begin(), layout->windows.end(), [&](const auto &w) {
                return w->controllerId() == c.closing;
            }));
        closing->stopStreamingOnClose = c.stopsStreaming;
        Strings listed;
        for (const auto &w : viewer->onWindowClosing(closing)) {
            listed.push_back(w->controllerId());
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(std::count(adapter->calls.begin(), adapter->calls.end(), "closeSession"), c.sessionsClosed);
        // The delegate hears of the stop exactly in the rows where the adapter was told to close
        // the session.
        EXPECT_EQ(delegateGot("onStreamingStopped 0 1"), c.sessionsClosed == 1);
        EXPECT_TRUE(viewer->onWindowShouldClose(closing));
    }
}

// Needs no session, because the layout manager decides whether the request can be made; the
// manager turns its error into a log record and a false result.
TEST_F(ViewerManagerWindowsTest, UpdateStreamingViewSizeKeepsTheResolutionWhenTheRequestFails) {
    auto wanted =
        std::make_shared<ViewerDisplayResolution>("1920 x 1080", 4, ViewerDisplayResolution::Size{1920, 1080});
    layout->requestError = "Protocol adapter is nil, hence new layout cannot be requested!";
    EXPECT_FALSE(viewer->updateStreamingViewSize(wanted));
    // The wanted resolution is set as the requested one even though the request failed.
    EXPECT_EQ(layout->requested, wanted);
    EXPECT_TRUE(log->contains(
        Level::error,
        "sendRequestNewLayout failed. error: Protocol adapter is nil, hence new layout cannot be requested!"));
    // The same call with the error removed succeeds, so the failure above left nothing behind that
    // blocks a retry.
    layout->requestError.reset();
    EXPECT_TRUE(viewer->updateStreamingViewSize(wanted));
}

// The window is configured before it is presented. The result of presenting only decides between
// the info message and the warning; a failure does not throw.
TEST_F(ViewerManagerWindowsTest, TheMonitorSelectionWindowOpensAboveTheStream) {
    session();
    viewer->showSelectedMonitorsWindow();
    EXPECT_EQ(factory->selectedMonitors->calls, (Strings{"configure", "presentSelectedMonitorsWindow"}));
    EXPECT_TRUE(log->contains(Level::info, "Selected monitors window opened"));
    // Makes the fake report that the window did not appear.
    factory->selectedMonitors->presents = false;
    viewer->showSelectedMonitorsWindow();
    EXPECT_TRUE(log->contains(Level::warning, "Selected monitors window did not open!"));
}

// -- display layout changes -----------------------------------------------------------------------------------------

TEST_F(ViewerManagerWindowsTest, TheTransitionTextFollowsTheProtocolState) {
    // One row is one combination of delegate, adapter and protocol state, with the text that the
    // main window must show for it.
    struct Case {
        const char *name;
        bool withDelegate;
        bool withAdapter;
        protocols::ProtocolState state;
        std::string text;
    };
    // The state counts only when both partners are there: "connecting" gives the resizing text if
    // either is missing. The untranslated text in the last two rows is the built-in fallback, and
    // "connected" still reads as connecting because no picture is streaming yet.
    const std::vector<Case> cases = {
        {"streaming", true, true, protocols::ProtocolState::streaming, "translated:Resizing..."},
        {"connecting", true, true, protocols::ProtocolState::connecting, "translated:Connecting..."},
        {"connected", true, true, protocols::ProtocolState::connected, "translated:Connecting..."},
        {"no delegate", false, true, protocols::ProtocolState::connecting, "Resizing..."},
        {"no adapter", true, false, protocols::ProtocolState::connecting, "Resizing..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        adapter->currentState = c.state;
        // Adopted as not streaming, so that no response time-out is started and left over for the
        // next row.
        viewer->adoptSessionForTesting(c.withAdapter ? adapter : nullptr, config, false);
        viewer->setTarnikViewerDelegate(c.withDelegate ? delegate : nullptr);
        // With a change still in progress, the request would only update the text of the open
        // transition and would not show a new one.
        layout->inProgress = false;
        windowLog->clear();
        viewer->onDisplayLayoutRequested();
        EXPECT_EQ(*windowLog, Strings{"main showTransitionMessage 1 '" + c.text + "' 1"});
        EXPECT_TRUE(layout->inProgress);
    }
    // Three keys for five rows: the two fallback rows did not ask the delegate for a translation.
    EXPECT_EQ(
        delegate->translationKeys,
        (Strings{"TransitionTextResizing", "TransitionTextConnecting", "TransitionTextConnecting"}));
}

// Follows one change from request to end. The toolbar is off and the viewer is reported busy in
// between, and both are undone at the end, two seconds after the update arrived.
TEST_F(ViewerManagerWindowsTest, ALayoutChangeDisablesTheToolbarAndEndsAfterAnUpdate) {
    session();
    viewer->onDisplayLayoutRequested();
    EXPECT_TRUE(laidOut("setAllToolBarItemsEnabled 0"));
    EXPECT_TRUE(delegateGot("onTarnikViewerBusy 1"));

    // A second request only changes the text.
    windowLog->clear();
    viewer->onDisplayLayoutRequested();
    EXPECT_TRUE(log->contains(Level::warning, "A DisplayLayoutRequest is already in progress"));
    EXPECT_EQ(*windowLog, Strings{"main updateTransitionMessage 'translated:Resizing...' 1"});
    // The second request reuses the running time-out instead of starting another.
    EXPECT_EQ(clock.pendingTimers(), 1u);

    // The change does not end with the update. The transition stays for 1 s + 999 ms + 1 ms = 2 s
    // more, and the checks on both sides of the last millisecond fix that length.
    viewer->onReceivedDisplayLayoutUpdated(true);
    clock.advance(1s);
    EXPECT_TRUE(layout->inProgress);
    windowLog->clear();
    clock.advance(999ms);
    EXPECT_TRUE(windowLog->empty());
    clock.advance(1ms);
    EXPECT_EQ(*windowLog, Strings{"main showTransitionMessage 0 '' 0"});
    EXPECT_TRUE(laidOut("completeDisplayLayoutRequest"));
    EXPECT_FALSE(layout->inProgress);
    // The settings window is refreshed because the resolution in force may now be a different one.
    EXPECT_EQ(factory->settings->calls, Strings{"refreshDisplaySettings"});
    // The toolbar comes back as the last layout call and the busy flag as the last delegate call,
    // so users cannot act before the change is complete.
    EXPECT_EQ(layout->calls.back(), "setAllToolBarItemsEnabled 1");
    EXPECT_EQ(delegate->calls.back(), "onTarnikViewerBusy 0");
    // The response time-out of the request went with it.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Has two halves: outside streaming mode no time-out exists and the change stays open for as long
// as it takes; in streaming mode an unanswered request is given up.
TEST_F(ViewerManagerWindowsTest, TheResponseTimeOutRunsOnlyInStreamingModeAndKeepsTheResolution) {
    session(false);
    viewer->onDisplayLayoutRequested();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(60s);
    EXPECT_TRUE(layout->inProgress);

    // Ends the open change by hand, as otherwise the request below would count as a second one and
    // start no timer.
    layout->inProgress = false;
    session(true);
    // Current and requested differ, so the test can tell whether giving up takes over the
    // requested one. It must not.
    auto before = std::make_shared<ViewerDisplayResolution>("1024 x 768", 2, ViewerDisplayResolution::Size{1024, 768});
    layout->current = before;
    layout->requested =
        std::make_shared<ViewerDisplayResolution>("1920 x 1080", 4, ViewerDisplayResolution::Size{1920, 1080});
    viewer->onDisplayLayoutRequested();
    // After 10 s the change is still open, after 11 s it is gone, so the transition outlasts the
    // time-out by up to a second.
    clock.advance(10s);
    EXPECT_TRUE(layout->inProgress);
    delegate->calls.clear();
    clock.advance(1s);
    // No layout answered: the transition goes and the toolbar comes back, but nothing changed.
    EXPECT_FALSE(layout->inProgress);
    EXPECT_TRUE(laidOut("abandonDisplayLayoutRequest"));
    // Completing would make the requested resolution the current one. Abandoning only ends the
    // request, which is why the current one below is still 1024 x 768.
    EXPECT_FALSE(laidOut("completeDisplayLayoutRequest"));
    EXPECT_EQ(layout->current, before);
    EXPECT_EQ(delegate->calls, Strings{"onTarnikViewerBusy 0"});
    EXPECT_TRUE(windowDid("main showTransitionMessage 0 '' 0"));
}

// Timers of two changes overlap on one clock. Change A ends at 3 s, before its time-out at 10 s;
// change B starts at 5 s and is still open at 11 s. If A's timer were still effective, it would
// end B before its layout arrived.
TEST_F(ViewerManagerWindowsTest, ATimerOfAnEarlierChangeDoesNotEndALaterOne) {
    session();
    viewer->onDisplayLayoutRequested(); // change A at 0 s, its time-out due at 10 s
    clock.advance(1s);
    viewer->onReceivedDisplayLayoutUpdated(true);
    clock.advance(2s); // A ended at 3 s
    ASSERT_FALSE(layout->inProgress);
    clock.advance(2s);
    viewer->onDisplayLayoutRequested(); // change B at 5 s
    clock.advance(6s);                  // 11 s: past A's time-out
    EXPECT_TRUE(layout->inProgress);
    viewer->onReceivedDisplayLayoutUpdated(true);
    // The update came at 11 s, so B ends at 13 s, ahead of its own time-out, which is counted from
    // 5 s.
    clock.advance(2s);
    EXPECT_FALSE(layout->inProgress);
    // Two completed and none abandoned: each change ended through its own update.
    EXPECT_EQ(requests("completeDisplayLayoutRequest"), 2);
    EXPECT_EQ(requests("abandonDisplayLayoutRequest"), 0);
}

// A failed update means different things by window state. In full screen the manager goes back to
// a window at once, without moving the clock, and closes the secondary windows; in a window it
// just lets the change run out.
TEST_F(ViewerManagerWindowsTest, AFailedUpdateInFullScreenLeavesFullScreen) {
    session();
    auto second = addWindow("second", false);
    main->fullscreen = true;
    second->fullscreen = true;
    viewer->onDisplayLayoutRequested();
    viewer->onReceivedDisplayLayoutUpdated(false);
    EXPECT_TRUE(log->contains(Level::warning, "onReceivedDisplayLayoutUpdate failed, hence exit full screen mode"));
    EXPECT_FALSE(main->fullscreen);
    EXPECT_TRUE(windowDid("second close"));

    // In a window a failed update changes nothing but still ends the change.
    windowLog->clear();
    viewer->onReceivedDisplayLayoutUpdated(false);
    EXPECT_TRUE(windowLog->empty());
    // The usual two seconds after an update, counted from the first as well as from the second, so
    // the change is over either way.
    clock.advance(2s);
    EXPECT_FALSE(layout->inProgress);
}

// When the channel is ready, the manager sends the stored settings to the adapter in a fixed
// order: display mode, Option key, Command key. The rows show that the mode is compared without
// regard to case and that an empty or other value means false.
TEST_F(ViewerManagerWindowsTest, TheDisplayChannelTakesTheStoredDisplayAndKeyModes) {
    struct Case {
        const char *mode;
        bool bestQuality;
    };
    const std::vector<Case> cases = {
        {"BestQuality", true},
        {"bestquality", true},
        {"BESTQUALITY", true},
        {"BestResponsiveness", false},
        {"", false}};
    session();
    // The two key settings differ, so a mix-up of one with the other would show in the recorded
    // calls.
    config->viewerUserSettings->KeyboardOptionKeyAsAltKeySetting = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        adapter->calls.clear();
        config->viewerUserSettings->DisplayStreamingMode = c.mode;
        viewer->onDisplayChannelReady();
        EXPECT_EQ(
            adapter->calls,
            (Strings{"setDisplayMode " + std::to_string(c.bestQuality), "setOptionKeyMode 1", "setCommandKeyMode 0"}));
    }
    EXPECT_TRUE(delegateGot("onDisplayChannelReady"));
    EXPECT_TRUE(log->contains(
        Level::info, "Setting user settings for keyboard: OptionKeyAsAltKey:true and CommandKeyAsCtrlKey false"));

    // The last row left the stored mode empty, which is why the error record speaks of false. The
    // key modes are still tried after the display mode was refused.
    adapter->displayModeAccepted = false;
    adapter->keyModesAccepted = false;
    viewer->onDisplayChannelReady();
    EXPECT_TRUE(log->contains(Level::error, "setDisplayMode(bestQuality: false failed"));
    EXPECT_TRUE(log->contains(Level::error, "setOptionKeyMode(asAltKey: true failed"));

    viewer->setTarnikViewerDelegate(nullptr);
    adapter->calls.clear();
    viewer->onDisplayChannelReady();
    // Without a delegate nothing is sent to the adapter, although it is there and the settings are
    // stored.
    EXPECT_TRUE(adapter->calls.empty());

    viewer->setTarnikViewerDelegate(delegate);
    // Now the delegate is back and the adapter is missing: each key mode then reports its own
    // failure instead of stopping at the first.
    viewer->adoptSessionForTesting(nullptr, config, true);
    log->clear();
    viewer->onDisplayChannelReady();
    EXPECT_TRUE(log->contains(Level::error, "setOptionKeyMode(asAltKey: true failed"));
    EXPECT_TRUE(log->contains(Level::error, "setCommandKeyMode(asCtrlKey: false failed"));
}

// -- resolutions, window state, high-DPI mode and figures -----------------------------------------------------------

TEST_F(ViewerManagerWindowsTest, TheResolutionListFollowsTheRemoteMaximum) {
    using Size = ViewerDisplayResolution::Size;
    // A maximum reported by the remote side, the resolutions that must remain after the adaptive
    // entry, and the warning expected when nothing can be filtered.
    struct Case {
        const char *name;
        std::shared_ptr<const ViewerDisplayResolution> max;
        Strings names;
        std::string warning;
    };
    const Strings all = {
        "800 x 600", "1024 x 768", "1280 x 720", "1920 x 1080", "2560 x 1600", "3840 x 2160", "4096 x 2160"};
    // Tag -1 lies outside the tags of the list, which start at 0.
    auto max = [](double w, double h) { return std::make_shared<ViewerDisplayResolution>("max", -1, Size{w, h}); };
    // A resolution stays if both its width and its height fit. For 2560 x 1440 that drops 2560 x
    // 1600, whose height is too large; for the portrait maximum of 1080 x 1920 the 1280 x 720
    // entry is too wide. An unusable maximum filters nothing.
    const std::vector<Case> cases = {
        {"1920 x 1200", max(1920, 1200), {"800 x 600", "1024 x 768", "1280 x 720", "1920 x 1080"}, ""},
        {"2560 x 1440", max(2560, 1440), {"800 x 600", "1024 x 768", "1280 x 720", "1920 x 1080"}, ""},
        {"portrait 1080 x 1920", max(1080, 1920), {"800 x 600", "1024 x 768"}, ""},
        {"zero width",
         max(0, 1080),
         all,
         "Invalid maxWidth 0.0 or maxHeight 1080.0 received, not filtering out any display resolutions."},
        {"no maximum", nullptr, all, "No maxDisplayResolution available, not filtering out any display resolutions."},
        {"no size",
         std::make_shared<ViewerDisplayResolution>("max", -1, std::nullopt),
         all,
         "No size available in maxDisplayResolution, not filtering out any display resolutions."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        layout->max = c.max;
        log->clear();
        auto list = viewer->getSupportedDisplayResolutions();
        ASSERT_EQ(list.size(), c.names.size() + 1);
        EXPECT_EQ(list[0], ViewerDisplayResolution::AdaptiveDisplayResolution());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(list[i + 1]->name(), c.names[i]);
            // The tags equal the positions because the entries that survive are always the first
            // ones in these rows, for example 1 to 4 for a maximum of 1920 x 1200.
            EXPECT_EQ(list[i + 1]->tag(), static_cast<std::int64_t>(i + 1));
        }
        // The warning comes once for each of the seven fixed resolutions, as the maximum is
        // examined anew for every one.
        EXPECT_EQ(log->count(Level::warning, c.warning), c.warning.empty() ? 0 : 7);
    }
    // The last row filtered nothing, so the list would have eight entries. In multi-monitor mode a
    // fixed size is no choice, and only the adaptive entry is left.
    layout->multiMonitor = true;
    auto list = viewer->getSupportedDisplayResolutions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->name(), "Adapt automatically");
    EXPECT_EQ(list[0]->tag(), 0);
}

// Switching on needs the feature flag of the configuration, and a missing configuration counts as
// no feature. Switching off is always accepted and logged as info.
TEST_F(ViewerManagerWindowsTest, TheHighDpiSwitchCountsOnlyWithTheFeature) {
    struct Case {
        const char *name;
        bool withConfig;
        bool feature;
        bool to;
        bool enabled;
        Level level;
        std::string record;
    };
    const std::vector<Case> cases = {
        {"feature on, on", true, true, true, true, Level::info, "Set HighDpiModeEnabled to true"},
        {"feature on, off", true, true, false, false, Level::info, "Set HighDpiModeEnabled to false"},
        {"feature off, on",
         true,
         false,
         true,
         false,
         Level::warning,
         "Cannot change HighDpiModeEnabled to true as the HighDpiMode Feature is disabled."},
        {"feature off, off", true, false, false, false, Level::info, "Set HighDpiModeEnabled to false"},
        {"no configuration, on",
         false,
         false,
         true,
         false,
         Level::warning,
         "Cannot change HighDpiModeEnabled to true as the HighDpiMode Feature is disabled."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        config->viewerFeatureConfiguration.highDpiModeFeature = c.feature;
        viewer->adoptSessionForTesting(adapter, c.withConfig ? config : nullptr, true);
        // Starts from "on" where the feature allows it, so that the row that switches off has
        // something to change. The record of this call is cleared before the one under test.
        viewer->setIsHighDpiModeEnabled(true);
        log->clear();
        viewer->setIsHighDpiModeEnabled(c.to);
        EXPECT_EQ(viewer->isHighDpiModeEnabled(), c.enabled);
        EXPECT_EQ(log->entries().size(), 1u);
        EXPECT_TRUE(log->contains(c.level, c.record));
    }
}

// A size above the limit leads to a warning but is still allowed. What does refuse is an adapter
// without support, or the switch being off, and then even 800 x 600 is turned down.
TEST_F(ViewerManagerWindowsTest, SizesAboveTheHighDpiLimitOnlyWarn) {
    struct Case {
        double width;
        double height;
        bool warns;
    };
    // The limit is 3840 x 2160 in either orientation. 2160 x 4000 exceeds it with the long side,
    // and 3000 x 2200 with the short one, although 3000 is below 3840.
    const std::vector<Case> cases = {
        {3840, 2160, false}, {2160, 3840, false}, {5120, 2880, true}, {2160, 4000, true}, {3000, 2200, true}};
    // The feature must be on before the switch is set below, or the switch would be refused and
    // every size with it.
    config->viewerFeatureConfiguration.highDpiModeFeature = true;
    session();
    viewer->setIsHighDpiModeEnabled(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)));
        log->clear();
        EXPECT_TRUE(viewer->sizeAllowsHighDpiMode({c.width, c.height}));
        EXPECT_EQ(log->contains(Level::warning, "Size exceeds the assumed max value to support HighDpi Mode"), c.warns);
    }
    adapter->highDpiSupported = false;
    EXPECT_FALSE(viewer->sizeAllowsHighDpiMode({800, 600}));
    adapter->highDpiSupported = true;
    viewer->setIsHighDpiModeEnabled(false);
    EXPECT_FALSE(viewer->sizeAllowsHighDpiMode({800, 600}));
}

// The answer has three values: none without an adapter, false for responsiveness and true for best
// quality. Callers must not treat "none" and false alike, so the comparisons name the optional.
TEST_F(ViewerManagerWindowsTest, TheDisplayModeIsNoneWithoutAnAdapterAndFalseForResponsiveness) {
    EXPECT_EQ(viewer->getDisplayMode(), std::nullopt);
    EXPECT_TRUE(log->contains(Level::error, "ProtocolAdapter is nil"));
    EXPECT_FALSE(viewer->setDisplayMode(true));
    session();
    adapter->bestQuality = false;
    EXPECT_EQ(viewer->getDisplayMode(), std::optional<bool>(false));
    adapter->bestQuality = true;
    EXPECT_EQ(viewer->getDisplayMode(), std::optional<bool>(true));
    EXPECT_TRUE(viewer->setDisplayMode(false));
    // Reading the mode leaves no record in the adapter, and the attempt before the session never
    // reached it, so a single call is left.
    EXPECT_EQ(adapter->calls, Strings{"setDisplayMode 0"});
}

// First the answers without window and session, then with each of them. Every figure has a neutral
// fallback, so callers can ask at any time.
TEST_F(ViewerManagerWindowsTest, WindowStateAndSessionFigures) {
    layout->windows.clear();
    layout->multiMonitor = true;
    auto none = viewer->getStreamingWindowState();
    EXPECT_FALSE(none.isVisible() || none.isFullscreen() || none.isMinimized());
    EXPECT_EQ(none.size(), (platform::core::Size{0, 0}));
    EXPECT_EQ(none.windowLevel(), 0);
    // This flag comes from the layout manager and not from a window, so it is true even with no
    // window at all.
    EXPECT_TRUE(none.isMultiMonitorMode());
    EXPECT_EQ(viewer->getStreamingWindow(), nullptr);
    EXPECT_EQ(viewer->getProtocolName(), "");
    EXPECT_EQ(viewer->getConnectToFirstFrameDuration(), 0);
    EXPECT_FALSE(viewer->isInHighDpiMode());

    // Puts the window of the fixture back into the list; from here on the state is read from it.
    layout->windows.push_back(main);
    main->fullscreen = true;
    main->level = 3;
    auto state = viewer->getStreamingWindowState();
    EXPECT_TRUE(state.isVisible() && state.isFullscreen());
    EXPECT_EQ(state.size(), (platform::core::Size{800, 600}));
    EXPECT_EQ(state.windowLevel(), 3);

    session();
    adapter->firstFrame = 1234;
    EXPECT_EQ(viewer->getConnectToFirstFrameDuration(), 1234);
    EXPECT_EQ(viewer->getProtocolName(), "MIVO");
}

// -- operations for the application and the windows -----------------------------------------------------------------

TEST_F(ViewerManagerWindowsTest, OpenersAnswerBeforeTheWindowExists) {
    // Both windows are set to fail, to show that a failure which comes after the answer can only
    // be logged.
    factory->fileStorage->shows = false;
    factory->settings->shows = false;
    ViewerCommandResult files;
    ViewerCommandResult settings;
    // The openers are called from another thread, so they hand the work to the main thread and
    // return success at once.
    std::thread caller([&] {
        files = viewer->showFileStorageManagerUI();
        settings = viewer->showUserSettingsUI();
    });
    // While the main thread waits here it cannot run the queued work, so the empty record below
    // does not depend on timing. The join also makes the two results readable afterwards.
    caller.join();
    EXPECT_TRUE(files.success && settings.success);
    EXPECT_TRUE(factory->fileStorage->calls.empty());
    // Lets the main thread work through its queue until both windows were asked for, or for five
    // seconds at most.
    EXPECT_TRUE(platform::async::runMainUntil(
        [&] { return !factory->fileStorage->calls.empty() && !factory->settings->calls.empty(); }, 5s));
    EXPECT_TRUE(log->contains(Level::error, "File storage manager window show failed"));
    EXPECT_TRUE(log->contains(Level::error, "User settings show failed"));
}

// Without an adapter the failure has no message for the caller, only a log record, and the window
// is not even configured. With one, the window is configured before it is shown.
TEST_F(ViewerManagerWindowsTest, ThePerformanceWindowNeedsAnAdapter) {
    auto result = viewer->showPerformanceWindow();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorMessage, std::nullopt);
    EXPECT_TRUE(log->contains(Level::error, "Protocol adapter is nil, hence performance window cannot be opened"));
    EXPECT_TRUE(factory->performance->calls.empty());
    session();
    EXPECT_TRUE(viewer->showPerformanceWindow().success);
    EXPECT_EQ(factory->performance->calls, (Strings{"configure", "showStreamingPerformanceWindow"}));
    EXPECT_TRUE(log->contains(Level::info, "Streaming performance window opened"));
}

// An alert needs a visible main window. When it cannot be shown, the job is still handed to the
// notification manager, so the message is not lost.
TEST_F(ViewerManagerWindowsTest, ASessionAlertForAHiddenMainWindowStillListsTheJob) {
    main->visible = false;
    auto item = std::make_shared<ViewerInfoJobItem>(
        "id-1", "Title", "Message", false, std::nullopt, std::chrono::system_clock::now(), std::nullopt);
    viewer->showSessionAlertWindow(item);
    EXPECT_TRUE(log->contains(
        Level::warning,
        "Notification window (title: Title, msg: Message) can not be shown as streaming window is not visible."));
    EXPECT_TRUE(alert->calls.empty());
    ASSERT_EQ(notifications->infoJobs.size(), 1u);
    // Compares pointers: the very job passed in is listed, not a copy.
    EXPECT_EQ(notifications->infoJobs[0], item);
    EXPECT_EQ(viewer->getMainWindowState().isFullscreen(), false);
}

TEST_F(ViewerManagerWindowsTest, AudioAndVideoForwardersNeedAdapterPluginAndState) {
    using S = protocols::ProtocolState;
    // Stands for an absent name, so that it can be told apart from an empty one in a text
    // comparison.
    const std::string none = "<none>";
    auto text = [](bool b) { return std::string(b ? "1" : "0"); };
    // Answers are turned into text so that calls with different return types fit in one table. The
    // states are those in which the call is forwarded; in others the fallback must come back.
    struct Case {
        std::string name;
        std::function<std::string(ViewerManager &)> call;
        std::vector<S> states;
        std::string pluginCall;
        std::string answer;
        std::string fallback;
    };
    // Switching the microphone already works when connected, while the webcam calls and all the
    // queries need a running stream.
    const std::vector<Case> cases = {
        {"enableWebcam",
         [&](ViewerManager &v) { return text(v.enableWebcam("7")); },
         {S::streaming},
         "attachWebcam 7",
         "1",
         "0"},
        {"disableWebcam",
         [&](ViewerManager &v) { return text(v.disableWebcam()); },
         {S::streaming},
         "detachWebcam",
         "1",
         "0"},
        {"enableMicrophone",
         [&](ViewerManager &v) { return text(v.enableMicrophone()); },
         {S::connected, S::streaming},
         "enableAudioIn",
         "1",
         "0"},
        {"disableMicrophone",
         [&](ViewerManager &v) { return text(v.disableMicrophone()); },
         {S::connected, S::streaming},
         "disableAudioIn",
         "1",
         "0"},
        {"getActiveWebcamName",
         [&](ViewerManager &v) { return v.getActiveWebcamName().value_or(none); },
         {S::streaming},
         "getAttachedWebcamName",
         " Cam ",
         none},
        {"isWebcamAvailable",
         [&](ViewerManager &v) { return text(v.isWebcamAvailable()); },
         {S::streaming},
         "isWebcamAvailable",
         "1",
         "0"},
        {"isMicrophoneActive",
         [&](ViewerManager &v) { return text(v.isMicrophoneActive()); },
         {S::streaming},
         "isAudioInEnabled",
         "1",
         "0"},
        {"isMicrophoneAvailable",
         [&](ViewerManager &v) { return text(v.isMicrophoneAvailable()); },
         {S::streaming},
         "isAudioInAvailable",
         "1",
         "0"},
        {"getWebcamDevices",
         [](ViewerManager &v) {
             // Joins id and name of each device, so the one scripted device gives "7=Cam;" and an
             // empty list gives the empty fallback.
             std::string ids;
             for (const auto &device : v.getWebcamDevices()) {
                 ids += device->fId + "=" + device->fName + ";";
             }
             return ids;
         },
         {S::streaming},
         "getWebcamDevices",
         "7=Cam;",
         ""},
    };
    for (const auto &c : cases) {
        // Nine calls, five states and three targets make 135 combinations, each with its own
        // adapter, so nothing carries over from one to the next.
        for (auto state : {S::connecting, S::connected, S::streaming, S::disconnecting, S::disconnected}) {
            for (const std::string target : {"no adapter", "no plug-in", "plug-in"}) {
                SCOPED_TRACE(c.name + " " + std::string(protocols::description(state)) + " " + target);
                // Created for every target, even if it is not attached. Where it is not, its empty
                // record proves that the call did not get through another way.
                auto plugin = std::make_shared<ScriptedAVPlugin>(
                    ScriptedAVPlugin::Script{.devices = {{"7", "Cam"}}, .attachable = {"7"}, .attachedName = " Cam "});
                auto scripted = std::make_shared<ScriptedViewerAdapter>();
                scripted->currentState = state;
                scripted->av = target == "plug-in" ? plugin : nullptr;
                viewer->adoptSessionForTesting(target == "no adapter" ? nullptr : scripted, config, true);
                const bool forwards =
                    target == "plug-in" && std::find(c.states.begin(), c.states.end(), state) != c.states.end();
                EXPECT_EQ(c.call(*viewer), forwards ? c.answer : c.fallback);
                // Only the device list is asked for in every state, and handed out only while streaming.
                const bool asked = forwards || (target == "plug-in" && c.name == "getWebcamDevices");
                EXPECT_EQ(plugin->calls(), asked ? Strings{c.pluginCall} : Strings{});
            }
        }
    }
    // A refused request, and a blank webcam name, come back as such.
    auto refusing = std::make_shared<ScriptedAVPlugin>(ScriptedAVPlugin::Script{
        .attachedName = " \n",
        .detaches = false,
        .webcamAvailable = false,
        .audioInAvailable = false,
        .audioInEnabled = false,
        .enablesAudioIn = false,
        .disablesAudioIn = false});
    adapter->av = refusing;
    session();
    EXPECT_FALSE(viewer->enableWebcam("abc"));
    EXPECT_FALSE(viewer->disableWebcam());
    EXPECT_FALSE(viewer->enableMicrophone());
    EXPECT_FALSE(viewer->disableMicrophone());
    // A name made of blanks counts as no name, whereas " Cam " in the table came back with its
    // spaces untouched.
    EXPECT_EQ(viewer->getActiveWebcamName(), std::nullopt);
    EXPECT_FALSE(viewer->isWebcamAvailable());
    EXPECT_FALSE(viewer->isMicrophoneActive());
    EXPECT_FALSE(viewer->isMicrophoneAvailable());
    // Eight calls came before this line, so each negative answer is the plug-in's own and not a
    // fallback for a missing target.
    EXPECT_EQ(refusing->calls().size(), 8u) << "each was asked of the plug-in";
    EXPECT_EQ(viewer->getPrinter(), nullptr);
    EXPECT_EQ(viewer->getFileStorage(), nullptr);
}

// Checks what forwarders answer when the adapter or the configuration is missing. The key modes
// succeed exactly when there is an adapter, whatever the protocol state.
TEST_F(ViewerManagerWindowsTest, ForwardersAnswerTheirFallbacksWithoutTheirTarget) {
    for (auto state :
         {protocols::ProtocolState::connecting,
          protocols::ProtocolState::connected,
          protocols::ProtocolState::streaming}) {
        SCOPED_TRACE(static_cast<int>(state));
        adapter->currentState = state;
        for (bool withAdapter : {false, true}) {
            viewer->adoptSessionForTesting(withAdapter ? adapter : nullptr, config, true);
            // The key modes do not look at the state.
            EXPECT_EQ(viewer->setCommandKeyMode(true), withAdapter);
            EXPECT_EQ(viewer->setOptionKeyMode(true), withAdapter);
        }
    }
    // Neither adapter nor configuration: both permission queries deny and log an error.
    viewer->adoptSessionForTesting(nullptr, nullptr, false);
    EXPECT_EQ(viewer->getFilePermissions(), (std::pair<bool, bool>{false, false}));
    EXPECT_TRUE(log->contains(Level::error, "viewerConfig is null"));
    EXPECT_FALSE(viewer->getPrinterPermissions());
    EXPECT_TRUE(log->contains(Level::error, "ViewerConfig is nil when trying to get printer permissions."));
    session();
    EXPECT_EQ(viewer->getFilePermissions(), (std::pair<bool, bool>{true, false}));
}

// -- relative mouse mode, toolbars, shortcuts and settings ----------------------------------------------------------

TEST_F(ViewerManagerWindowsTest, RelativeMouseModeIsUnavailableInFullScreenWithHiddenToolbars) {
    // The state in which the mode is refused: full screen and no toolbar. The user could not see
    // the hint for leaving the mode, which is shown in the toolbar.
    main->fullscreen = true;
    main->toolbarVisible = false;
    // The answer is the same with and without an adapter, so the window state is examined before
    // the adapter is.
    for (bool withAdapter : {false, true}) {
        SCOPED_TRACE(withAdapter);
        viewer->adoptSessionForTesting(withAdapter ? adapter : nullptr, config, true);
        // Both records are compared in full on every pass, so each pass has to start with empty
        // ones.
        notifications->infoJobs.clear();
        alert->calls.clear();
        auto result = viewer->triggerRelativeMouseMode();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.errorMessage, std::optional<std::string>("Relative mouse mode is not available."));
        EXPECT_EQ(alert->calls, Strings{"showSessionAlertWindow translated:Relative Mouse Mode Unavailable"});
        ASSERT_EQ(notifications->infoJobs.size(), 1u);
        EXPECT_EQ(
            notifications->infoJobs[0]->message(),
            "translated:To activate relative mouse mode, show the toolbar via View > Show/Hide Toolbar.");
        EXPECT_TRUE(adapter->calls.empty());
    }
}

// The same toggle enters and leaves the mode. In a window a hidden toolbar is no obstacle, because
// it is shown first; entering also closes the auxiliary windows, and leaving does not.
TEST_F(ViewerManagerWindowsTest, RelativeMouseModeInAWindowShowsTheToolbarsFirst) {
    EXPECT_EQ(viewer->triggerRelativeMouseMode().errorMessage, std::optional<std::string>("ProtocolAdapter is nil"));
    EXPECT_FALSE(viewer->isRelativeMouseModeActive());
    EXPECT_TRUE(log->contains(Level::error, "ProtocolAdapter is nil."));

    session();
    main->toolbarVisible = false;
    auto result = viewer->triggerRelativeMouseMode();
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(main->toolbarVisible);
    EXPECT_TRUE(delegateGot("onToolbarVisibilityChanged 1"));
    EXPECT_EQ(adapter->calls, Strings{"triggerRelativeMouseMode"});
    // The keyboard page is refreshed before the settings window is closed, so this entry comes
    // first.
    EXPECT_EQ(factory->settings->calls.front(), "refreshKeyboardSettings");
    EXPECT_TRUE(auxiliaryWindowsClosed());
    EXPECT_TRUE(
        laidOut("setToolbarRelativeMouseMode 1 translated:Press Ctrl + Shift + F8 to exit relative mouse mode"));

    // Leaving the mode leaves the auxiliary windows open.
    factory->fileStorage->calls.clear();
    // The adapter is now in relative mode, so the same call leaves it, as the 0 in the toolbar
    // record below confirms.
    EXPECT_TRUE(viewer->triggerRelativeMouseMode().success);
    EXPECT_TRUE(factory->fileStorage->calls.empty());
    EXPECT_TRUE(
        laidOut("setToolbarRelativeMouseMode 0 translated:Press Ctrl + Shift + F8 to exit relative mouse mode"));

    // The adapter refuses the toggle: the result fails without a message, and the toolbars keep
    // what they showed.
    adapter->relativeMouseToggles = false;
    layout->calls.clear();
    result = viewer->triggerRelativeMouseMode();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorMessage, std::nullopt);
    EXPECT_TRUE(layout->calls.empty());
}

TEST_F(ViewerManagerWindowsTest, SwitchApplicationSendsThePlatformsShortcut) {
    struct Case {
        const char *name;
        bool windows;
        bool withAdapter;
        bool accepted;
        Strings sent;
        std::optional<std::string> error;
    };
    // The shortcut depends on the platform flag of the user session. A refusal by the adapter
    // gives the text "(nil)" as it brings no message of its own, and a missing adapter sends
    // nothing.
    const std::vector<Case> cases = {
        {"Windows", true, true, true, {"triggerShortcut Control+Alt+Shift F10"}, std::nullopt},
        {"another platform", false, true, true, {"triggerShortcut Shift+Alt Escape"}, std::nullopt},
        {"refused", false, true, false, {"triggerShortcut Shift+Alt Escape"}, "(nil)"},
        {"no adapter", false, false, true, {}, "ProtocolAdapter is nil"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        adapter->calls.clear();
        adapter->shortcutAccepted = c.accepted;
        config->viewerUserSessionConfiguration.isWindowsPlatform = c.windows;
        viewer->adoptSessionForTesting(c.withAdapter ? adapter : nullptr, config, true);
        log->clear();
        auto result = viewer->triggerSwitchApp();
        EXPECT_EQ(adapter->calls, c.sent);
        EXPECT_EQ(result.success, !c.error);
        EXPECT_EQ(result.errorMessage, c.error);
        if (c.error) {
            EXPECT_TRUE(log->contains(
                Level::error, "triggerShortcut: Shift+Alt+Escape for switchWindows failed. errorMessage: " + *c.error));
        }
    }
    // Without a configuration the platform is unknown, so no shortcut can be chosen, even though
    // an adapter is there.
    viewer->adoptSessionForTesting(adapter, nullptr, true);
    auto result = viewer->triggerSwitchApp();
    EXPECT_EQ(
        result.errorMessage,
        std::optional<std::string>(
            "UserSessionConfig/viewerWindowManager is nil, hence cannot hanlde switchWindows toolbar action"));

    session();
    adapter->shortcutAccepted = true;
    adapter->calls.clear();
    // A shortcut passed in directly goes out as given; the platform flag plays no part.
    EXPECT_TRUE(
        viewer->sendShortcut(ViewerShortcut(ViewerShortcutType::ControlAlt, ViewerShortcutKey::Delete)).success);
    EXPECT_EQ(adapter->calls, Strings{"triggerShortcut Control+Alt Delete"});
}

// The microphone and webcam settings are stored only if the user wants them remembered, while
// resolution and streaming mode are stored in any case. The delegate is told of each update,
// stored or not.
TEST_F(ViewerManagerWindowsTest, UserSettingsAreStoredByTheRememberRules) {
    // A reference to the settings inside the configuration, so the checks in the table see what
    // the manager writes there.
    auto &s = *config->viewerUserSettings;
    auto res = std::make_shared<ViewerDisplayResolution>("800 x 600", 1, ViewerDisplayResolution::Size{800, 600});
    struct Case {
        const char *name;
        bool remember;
        ViewerUserSetting setting;
        std::function<bool()> stored;
    };
    const std::vector<Case> cases = {
        {"microphone, not remembered",
         false,
         ViewerUserSetting::microphoneEnabled(true),
         [&] { return !s.MicrophoneEnabled; }},
        {"microphone, remembered",
         true,
         ViewerUserSetting::microphoneEnabled(true),
         [&] { return s.MicrophoneEnabled; }},
        {"webcam name, not remembered",
         false,
         ViewerUserSetting::lastActiveWebcamName("Cam"),
         [&] { return s.LastActiveWebcamName.empty(); }},
        {"resolution, not remembered",
         false,
         ViewerUserSetting::displayResolution(res),
         [&] { return s.DisplayResolution == res; }},
        {"streaming mode",
         false,
         ViewerUserSetting::displayStreamingMode("BestQuality"),
         [&] { return s.DisplayStreamingMode == "BestQuality"; }},
        {"remember itself, read before it changes",
         false,
         ViewerUserSetting::rememberAVSettingsForEachSession(true),
         [&] { return s.RememberAVSettingsForEachSession; }},
    };
    session();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns defaults into the same object. Replacing the object instead would leave the
        // reference, and the checks that use it, with the old one.
        s = ViewerUserSettings{};
        s.RememberAVSettingsForEachSession = c.remember;
        delegate->calls.clear();
        viewer->updateViewerUserSetting(c.setting);
        EXPECT_TRUE(c.stored());
        EXPECT_EQ(delegate->calls, Strings{"onViewerUserSettingUpdated"});
    }
    // With the feature off the call ends early: the value stays at "BestQuality" and the delegate
    // hears nothing.
    config->viewerFeatureConfiguration.rememberUserSettingsFeature = false;
    s.DisplayStreamingMode = "BestQuality";
    delegate->calls.clear();
    viewer->updateViewerUserSetting(ViewerUserSetting::displayStreamingMode("BestResponsiveness"));
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(s.DisplayStreamingMode, "BestQuality");
    EXPECT_TRUE(
        log->contains(Level::info, "Remember settings feature is disabled, so updateViewerUserSetting is ignored"));
}

// The permission is stored in the configuration and passed on to the settings window.
TEST_F(ViewerManagerWindowsTest, TheRegionalPaneFollowsThePermission) {
    session();
    config->setRegionalSettingsAllowed(true);
    viewer->updateRegionalSettingsEnabled(false);
    EXPECT_FALSE(config->viewerUserSessionConfiguration.isRegionalSettingsAllowed);
    viewer->updateRegionalSettingsEnabled(true);
    EXPECT_TRUE(config->viewerUserSessionConfiguration.isRegionalSettingsAllowed);
    // The window gets the opposite of the permission: false arrives as 1 and true as 0.
    EXPECT_EQ(factory->settings->calls, (Strings{"refreshRegionalSettings 1", "refreshRegionalSettings 0"}));

    // With no configuration there is nothing to store the permission in, and the settings window
    // is left alone too; just the debug line remains.
    viewer->adoptSessionForTesting(adapter, nullptr, true);
    factory->settings->calls.clear();
    log->clear();
    viewer->updateRegionalSettingsEnabled(false);
    EXPECT_TRUE(factory->settings->calls.empty());
    EXPECT_EQ(
        log->lines(),
        Strings{"debug Updating regional settings enabled feature in viewerConfig and userSettings window if "
                "loaded to false"});
}

// Builds the viewer with its real collaborators instead of the fakes, and checks that it answers
// with fallbacks before any session exists.
TEST(TarnikViewerFactory, MakesAViewerWithoutDelegateAdapterOrSession) {
    // This test has no fixture, so it clears the shared application itself.
    ui::Application::shared().resetForTesting();
    auto made = TarnikViewerFactory::create(nullptr);
    // The factory returns the viewer by a more general type; the cast checks that a ViewerManager
    // is behind it and gives access to its own methods.
    auto viewer = std::dynamic_pointer_cast<ViewerManager>(made);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->tarnikViewerDelegate(), nullptr);
    EXPECT_EQ(viewer->getProtocolAdapter(), nullptr);
    EXPECT_EQ(viewer->getProtocolName(), "");
    EXPECT_EQ(viewer->getConnectToFirstFrameDuration(), 0);
    EXPECT_FALSE(viewer->isRelativeMouseModeActive());
    EXPECT_FALSE(viewer->showPerformanceWindow().success);
    EXPECT_FALSE(viewer->getStreamingWindowState().isVisible());
    // The notification store knows the viewer's jobs.
    EXPECT_FALSE(viewer->hasNotifications());
    viewer->showInfoNotification("Title", "Message");
    EXPECT_TRUE(viewer->hasNotifications());
    // The adaptive entry and seven fixed resolutions: no maximum is known yet, so none is filtered
    // out.
    EXPECT_EQ(viewer->getSupportedDisplayResolutions().size(), 8u);
}

} // namespace
