/*
 * Drives the controller of a streaming window through its life: answers before a window exists,
 * loading, focus and keys, resizing, full screen, toolbar actions and closing. The fixture resets
 * the process-wide application, sets up two screens and by default hands each controller a
 * recording manager and a scripted view. A test calls the controller or acts as the user on its
 * window, and the effects appear as strings in the recorders, as log messages or in the window's
 * frame. Controllers made in one test share these recorders, so tests clear them before the step
 * they measure. The window is loaded on demand, not by configuring the controller.
 */
#include "viewer/streaming/StreamingWindowController.h"

#include "viewer/IStreamingViewController.h"
#include "viewer/KeyboadHandler.h"
#include "viewer/ViewerToolbar.h"
#include "viewer/WindowControllerFactory.h"
#include "viewer/streaming/StreamingViewController.h"

#include "support/FakeInputAdapter.h"
#include "support/FakeTarnikViewerDelegate.h"
#include "support/RecordingViewerManager.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace viewer::streamingwindowcontrollertest {

using namespace viewer::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// A streaming view controller that accepts or refuses sizes as told and records the rest.
class ScriptedViewController final : public IStreamingViewController {
public:
    // Tests clear this to have a size refused; the call is recorded either way.
    bool accept = true;
    Strings calls;
    // Many tests load a window over this double, so the controller has to cope with a null
    // streaming view.
    std::shared_ptr<ui::View> getStreamingView() override { return nullptr; }
    bool isStreamingViewVisible() override { return true; }
    // A fixed answer, whatever size was set before, so a test can tell the view's current size
    // from the size the controller has saved.
    ui::Rect getStreamingViewFrame() override { return {{0, 0}, {640, 480}}; }
    bool setStreamingViewSize(bool innerView, double width, double height) override {
        // The flag prints as 0 or 1 and the sizes lose their fractions, so an entry reads like
        // "size 0 1280x720".
        calls.push_back(
            "size " + std::to_string(innerView) + " " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
        return accept;
    }
    void showTransitionMessage(bool, const std::string &text, bool) override { calls.push_back("show " + text); }
    void updateTransitionMessage(const std::string &text, bool) override { calls.push_back("update " + text); }
    void *getDisplayBuffer() override { return nullptr; }
    void updateStreamingViewFrame(const ui::Rect &frame, double scale) override {
        // Only the width is recorded, and std::to_string writes a double with six decimals, so a
        // width of 64 at scale 1 reads "frame 64 1.000000".
        calls.push_back("frame " + std::to_string(int(frame.size.width)) + " " + std::to_string(scale));
    }
    void drawFrame() override { calls.push_back("draw"); }
    void updateCursor(const std::shared_ptr<ui::Image> &, int, int, int, int) override { calls.push_back("cursor"); }
    void setCursor(const std::shared_ptr<ui::Cursor> &) override { calls.push_back("setCursor"); }
};

ui::KeyEvent key(ui::KeyEvent::Type type, std::uint16_t code, std::uint32_t flags = 0) {
    ui::KeyEvent e;
    e.type = type;
    e.keyCode = code;
    e.modifierFlags = flags;
    return e;
}

class StreamingWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh application whatever ran before in the process, on two screens side by side.
        ui::Application::shared().resetForTesting();
        // The screens must be in place before a window is made, because its screen name, scale and
        // limits come from them. Each visible frame is 30 points lower than the full one, 1050
        // against 1080, which tells a full-screen frame from a capped window.
        ui::Application::shared().setScreens({
            std::make_shared<ui::Screen>("Left", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}, 1),
            std::make_shared<ui::Screen>(
                "Right", ui::Rect{{1920, 0}, {1920, 1080}}, ui::Rect{{1920, 0}, {1920, 1050}}, 1),
        });
        manager->configuration = ViewerConfiguration::createDefault();
    }
    // The application outlives the test, so screens and key monitors left in it would reach the
    // next one. Controllers local to a test body are already gone at this point, while the
    // fixture's members still exist.
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    // Returns a configured controller whose window is not loaded yet. Without a view of its own it
    // gets the shared scripted one, so two controllers made this way record their sizes in the
    // same list. Passing false for withManager leaves the manager null.
    std::shared_ptr<StreamingWindowController> make(
        bool isMain = true,
        std::optional<ui::Point> origin = std::nullopt,
        std::shared_ptr<IStreamingViewController> view = nullptr,
        bool withManager = true) {
        auto c = std::make_shared<StreamingWindowController>(logger);
        c->configure(origin, {800, 600}, isMain, withManager ? manager : nullptr, view ? view : views);
        return c;
    }
    // A keyboard handler over a recording protocol keyboard.
    void withKeyboardHandler() { manager->keyboardHandler = KeyboadHandler::create(keyboard, manager, logger); }

    std::shared_ptr<::testsupport::RecordingHandler> log;
    platform::logging::Logger logger = ::testsupport::recordingLogger(log);
    std::shared_ptr<RecordingViewerManager> manager = std::make_shared<RecordingViewerManager>();
    std::shared_ptr<ScriptedViewController> views = std::make_shared<ScriptedViewController>();
    std::shared_ptr<FakeInputAdapter> adapter = std::make_shared<FakeInputAdapter>();
    // Must stay declared after adapter, which its initialiser uses.
    std::shared_ptr<FakeMacKeyboard> keyboard = std::make_shared<FakeMacKeyboard>(adapter);
};

TEST_F(StreamingWindowControllerTest, AnswersWithoutAWindowAndLoadsWhereItWasPut) {
    auto c = make();
    EXPECT_EQ(c->contentViewSize(), (ui::Size{0, 0}));
    EXPECT_EQ(c->windowLevel(), 0);
    EXPECT_EQ(c->getContentHeightOffset(), 0);
    // With no window to ask, the location falls back to the configured size at the origin, whereas
    // the content size is reported as zero.
    EXPECT_EQ(c->windowLocation(), (ui::Rect{{0, 0}, {800, 600}}));
    EXPECT_FALSE(c->isToolbarVisible());
    // The display buffer's frame goes straight to the view, so it gets through before a window is
    // loaded, with a scale of 1.
    c->setDisplayBufferFrame({{0, 0}, {64, 32}});
    EXPECT_EQ(views->calls, Strings{"frame 64 1.000000"});
    EXPECT_NE(c->controllerId(), make()->controllerId());

    // An x of 1950 lies past the left screen's width of 1920, so the window belongs to the right
    // one. The real view controller is used here because the scripted one has no view to return.
    auto placed = make(true, ui::Point{1950, 40}, std::make_shared<StreamingViewController>(logger));
    auto window = placed->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->frame(), (ui::Rect{{1950, 40}, {800, 600}})) << "not centred, not moved by the content";
    EXPECT_TRUE(window->isTitleHidden());
    EXPECT_EQ(window->title(), "Quorvel Session") << "drawn nowhere; the desktop lists the window by it";
    EXPECT_TRUE(window->showsMenuButton()) << "the application's menus in its toolbar";
    auto *toolbar = dynamic_cast<ViewerToolbar *>(window->toolbar().get());
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->identifier(), "MainToolbar");
    EXPECT_EQ(toolbar->items().size(), toolbar->toolbarDefaultItemIdentifiers().size()) << "filled on installing";
    EXPECT_EQ(window->contentView()->frame().size, (ui::Size{800, 600}));
    EXPECT_NE(placed->getStreamingView(), nullptr) << "the streaming view's display surface";
    EXPECT_EQ(placed->windowLocation(), (ui::Rect{{1950, 40}, {800, 600}}));
    EXPECT_EQ(placed->getScreenName(), "Right");
    EXPECT_EQ(placed->getScreenOrigin(), (ui::Point{1920, 0}));
    // The value matches the screen's full height less the content's, 1080 - 600; the window's own
    // y of 40 plays no part.
    EXPECT_EQ(placed->getContentHeightOffset(), 480);

    auto centred = make();
    EXPECT_EQ(centred->window()->frame().size, (ui::Size{800, 600}));
    EXPECT_GT(centred->window()->frame().origin.x, 0) << "centred on its screen";
}

TEST_F(StreamingWindowControllerTest, KeepsTheAcceptedStreamingViewSizeOnly) {
    auto c = make();
    EXPECT_TRUE(c->updateStreamingViewSize({1280, 720}, false));
    views->accept = false;
    // A refusal must leave both saved values alone, the size and the adaptive flag, since they are
    // what a later restore applies.
    EXPECT_FALSE(c->updateStreamingViewSize({640, 480}, true));
    EXPECT_EQ(c->savedStreamingViewSize(), (ui::Size{1280, 720}));
    EXPECT_FALSE(c->savedIsAdaptiveDisplayLayout());
    // This is the scripted view's fixed frame, not the refused size, which happens to have the
    // same numbers.
    EXPECT_EQ(c->streamingViewSize(), (ui::Size{640, 480}));
}

TEST_F(StreamingWindowControllerTest, ToolbarRequestsNeedAViewerToolbar) {
    auto c = make();
    // A plain toolbar takes the place of the viewer's own, so the controller finds a toolbar of
    // the wrong type rather than none. Both requests then log a warning, while asking for the
    // visibility just answers false.
    c->window()->setToolbar(std::make_shared<ui::Toolbar>("other"));
    EXPECT_FALSE(c->setToolbarVisibility(false));
    EXPECT_FALSE(c->isToolbarVisible());
    c->refreshToolbar();
    EXPECT_EQ(log->count(Level::warning, "StreamingWindow Toolbar is null, hence its visibility cannot be set."), 1);
    EXPECT_EQ(log->count(Level::warning, "StreamingWindow Toolbar is null, hence it cannot be refreshed."), 1);
    EXPECT_EQ(log->messages(Level::warning).size(), 2u);

    auto d = make();
    auto *toolbar = dynamic_cast<ViewerToolbar *>(d->window()->toolbar().get());
    d->updateUsername("first");
    // Only the first name is taken; a later update leaves the text as it is.
    d->updateUsername("second");
    EXPECT_EQ(toolbar->userProfileText(), "first");
    EXPECT_TRUE(d->setToolbarVisibility(false));
    EXPECT_FALSE(d->isToolbarVisible());
    auto apps = toolbar->itemWithIdentifier("apps");
    ASSERT_TRUE(apps);
    EXPECT_FALSE(toolbar->isItemEnabled(*apps)) << "a new toolbar starts disabled";
    d->setAllToolBarItemsEnabled(true);
    EXPECT_TRUE(toolbar->isItemEnabled(*toolbar->itemWithIdentifier("apps")));
}

TEST_F(StreamingWindowControllerTest, KeysGoToTheHandlerWhileTheWindowIsKeyAndCommandQPasses) {
    withKeyboardHandler();
    auto c = make();
    auto window = c->window();
    auto &app = ui::Application::shared();
    EXPECT_TRUE(app.dispatchKeyEvent(*window, key(ui::KeyEvent::Type::keyDown, 0))) << "no monitor yet";
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(c->hasKeyboardEventHandler());
    EXPECT_EQ(manager->calls, Strings{"gotFocus"});
    // Emptied so that the list compared below holds only the keys dispatched from here on.
    keyboard->sent.clear();

    // dispatchKeyEvent returns false when a monitor swallows the event. A key press that the
    // handler takes stops here, while releases and modifier changes are sent to the handler and
    // still passed on to the window.
    EXPECT_FALSE(app.dispatchKeyEvent(*window, key(ui::KeyEvent::Type::keyDown, 0)));
    EXPECT_TRUE(app.dispatchKeyEvent(*window, key(ui::KeyEvent::Type::keyUp, 0)));
    EXPECT_TRUE(app.dispatchKeyEvent(*window, key(ui::KeyEvent::Type::flagsChanged, 56, 0x20002)));
    EXPECT_TRUE(app.dispatchKeyEvent(*window, key(ui::KeyEvent::Type::keyDown, 12, 0x100008)));
    // The fourth event, key 12 with the Command flag, is absent from the list: it went to the
    // application and never reached the remote keyboard.
    EXPECT_EQ(keyboard->sent, (Strings{"down 0 0", "up 0 0", "down 56 0"})) << "Command+Q is the application's";
    EXPECT_EQ(log->count(Level::info, "delegate keyDown event to application"), 1);

    // Registering again (the adapter handing over a new keyboard handler) never leaves two monitors.
    c->registerKeyboardEventHandler();
    EXPECT_EQ(app.localKeyMonitorCount(), 1u);
    keyboard->sent.clear();
    (void)app.dispatchKeyEvent(*window, key(ui::KeyEvent::Type::keyDown, 1));
    EXPECT_EQ(keyboard->sent, (Strings{"down 1 0"})) << "each key reaches the handler once";
}

TEST_F(StreamingWindowControllerTest, FocusMovingBetweenWindowsRemovesOneMonitorBeforeTheNextComes) {
    withKeyboardHandler();
    auto first = make();
    auto second = make(false);
    first->window()->makeKeyAndOrderFront();
    second->window()->makeKeyAndOrderFront();
    // Both controllers report to the same manager, so the list shows the hand-over in order: the
    // first gains the focus, the first loses it, then the second gains it.
    EXPECT_EQ(manager->calls, (Strings{"gotFocus", "lostFocus", "gotFocus"}));
    EXPECT_FALSE(first->hasKeyboardEventHandler());
    EXPECT_TRUE(second->hasKeyboardEventHandler());
    EXPECT_EQ(ui::Application::shared().localKeyMonitorCount(), 1u);

    // Another window of the application taking the focus takes the keys with it.
    auto settings = std::make_shared<ui::Window>();
    // This window has no streaming controller, so nothing replaces the monitor that is removed,
    // and a key press passes through to the window without being sent to the remote side.
    settings->makeKeyAndOrderFront();
    EXPECT_EQ(ui::Application::shared().localKeyMonitorCount(), 0u);
    keyboard->sent.clear();
    EXPECT_TRUE(ui::Application::shared().dispatchKeyEvent(*settings, key(ui::KeyEvent::Type::keyDown, 0)));
    EXPECT_TRUE(keyboard->sent.empty());
}

TEST_F(StreamingWindowControllerTest, WithoutAKeyboardHandlerFocusInstallsNothingUntilAsked) {
    auto c = make();
    c->window()->makeKeyAndOrderFront();
    EXPECT_FALSE(c->hasKeyboardEventHandler());
    EXPECT_EQ(log->count(Level::debug, "windowDidBecomeKey: Window got focus."), 1);
    withKeyboardHandler();
    // Gaining the focus found no handler to install, so the handler that arrives later has to be
    // hooked up by this call, with the window already key.
    c->ensureKeyboardEventHandler();
    EXPECT_TRUE(c->hasKeyboardEventHandler());
    c->ensureKeyboardEventHandler();
    // One focus change and two ensure calls still make a single report, because the second ensure
    // finds the handler in place.
    EXPECT_EQ(manager->calls, Strings{"gotFocus"});
    c.reset();
    EXPECT_EQ(ui::Application::shared().localKeyMonitorCount(), 0u) << "the monitor goes with its controller";
}

TEST_F(StreamingWindowControllerTest, ClosingIsAgreedFirstAndTheMainWindowClosesTheRestOnce) {
    auto lone = make(true, std::nullopt, nullptr, false);
    (void)lone->window();
    // Closing needs the manager's consent; with no manager to give it, the answer is no.
    EXPECT_FALSE(lone->windowShouldClose(*lone->window()));

    auto main = make();
    auto second = make(false);
    auto third = make(false);
    second->showWindow();
    third->showWindow();
    main->showWindow();
    // These are closed along with the main window. They are shown first, so that their
    // disappearance can be seen.
    manager->closeWith = {second, third};
    manager->shouldClose = false;
    EXPECT_FALSE(main->window()->performClose());
    // A refused close must not leave the closing mark behind, because a window marked as closing
    // ignores resizes.
    EXPECT_FALSE(main->isWindowClosing());
    manager->shouldClose = true;
    EXPECT_TRUE(main->window()->performClose());
    EXPECT_TRUE(main->isWindowClosing());
    EXPECT_TRUE(main->isWindowClosed());
    EXPECT_EQ(main->window()->toolbar(), nullptr);
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(third->isVisible());
    // A repeated notice for a window that has already closed must add nothing to the count below.
    main->onWindowClosing();
    EXPECT_EQ(std::count(manager->calls.begin(), manager->calls.end(), "closing"), 3) << "main once, each other once";
    EXPECT_FALSE(second->isWindowClosing()) << "closed by program, never asked";
}

TEST_F(
    StreamingWindowControllerTest, AsksForANewResolutionOnResizeAndScaleChangeButNotWhileClosingOrInMultiMonitorMode) {
    auto c = make();
    auto window = c->window();
    window->userResize({1000, 700});
    window->userEndLiveResize();
    // The whole drag leads to one request, made with the size the window has at its end.
    EXPECT_EQ(manager->calls, Strings{"resolution 1000x700"});

    manager->calls.clear();
    auto &app = ui::Application::shared();
    // These are new screen objects with the old values, so the controller has to compare scale
    // factors and not the screens themselves.
    app.setScreens(
        {std::make_shared<ui::Screen>("Left", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}, 1),
         std::make_shared<ui::Screen>(
             "Right", ui::Rect{{1920, 0}, {1920, 1080}}, ui::Rect{{1920, 0}, {1920, 1050}}, 1)});
    EXPECT_TRUE(manager->calls.empty()) << "the same scale";
    app.setScreens(
        {std::make_shared<ui::Screen>("Retina", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}, 2)});
    // The size in points is unchanged, but at scale 2 it covers twice as many pixels each way, so
    // the resolution is requested again.
    EXPECT_EQ(manager->calls, Strings{"resolution 1000x700"});
    EXPECT_EQ(c->currentScalingFactor(), 2);

    manager->calls.clear();
    manager->multiMonitor = true;
    app.setScreens(
        {std::make_shared<ui::Screen>("Plain", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}, 1)});
    EXPECT_TRUE(manager->calls.empty());
    // Switched back so that the silence checked below can only come from closing.
    manager->multiMonitor = false;

    // From here on the window counts as closing, and closing it no longer asks for the streaming
    // to stop. The resize, the scale change from 1 to 2 and the full-screen switch that follow
    // would each be a reason for a call, yet none may come.
    c->prepareForClose();
    EXPECT_FALSE(c->shouldStopStreamingOnClose());
    window->userResize({900, 650});
    window->userEndLiveResize();
    app.setScreens(
        {std::make_shared<ui::Screen>("Retina", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}, 2)});
    window->toggleFullScreen();
    EXPECT_TRUE(manager->calls.empty());
    EXPECT_EQ(log->count(Level::trace, "Ignore onWindowResize as window is closing"), 1);
}

TEST_F(StreamingWindowControllerTest, TheFirstActivationPlacesTheWindowOnceOnly) {
    auto c = make(true, ui::Point{100, 100});
    auto window = c->window();
    // A move made before the first activation is undone by it, which puts the window at its
    // configured origin. The user's move after that has to survive the second activation.
    window->setFrameOrigin({5, 5});
    c->onWindowActivated();
    EXPECT_EQ(window->frame().origin, (ui::Point{100, 100}));
    window->userMove({300, 200});
    c->onWindowActivated();
    EXPECT_EQ(window->frame().origin, (ui::Point{300, 200}));
}

TEST_F(StreamingWindowControllerTest, FullScreenOnAChosenScreenAndBackToTheSavedPlace) {
    auto c = make(true, ui::Point{100, 100});
    auto window = c->window();
    window->makeKeyAndOrderFront();
    ScreenEntity right{"Right", {{1920, 0}, {1920, 1080}}};
    // The place is saved before the window moves: origin and content size are those it had on the
    // left screen, while the saved name is that of the target screen.
    c->enterFullscreen(right);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->screen()->name(), "Right");
    EXPECT_EQ(window->frame(), (ui::Rect{{1920, 0}, {1920, 1080}})) << "it fills its screen";
    EXPECT_EQ(c->savedFrameOrigin(), (ui::Point{100, 100}));
    EXPECT_EQ(c->savedContentSize(), (ui::Size{800, 600}));
    EXPECT_EQ(c->savedScreenName(), "Right");
    EXPECT_EQ(
        log->count(
            Level::info,
            "Entering Fullscreen mode for window with frame: (100.0, 100.0, 800.0, 600.0) and "
            "contentSize :(800.0, 600.0)"),
        1);

    ScreenEntity left{"Left", {{0, 0}, {1920, 1080}}};
    // The window already fills a screen, so saving its place again would replace (100, 100) with
    // the full-screen origin and lose the way back.
    c->enterFullscreen(left);
    EXPECT_EQ(c->savedScreenName(), "Left") << "only the name, when already in full screen";
    EXPECT_EQ(window->screen()->name(), "Right");

    manager->calls.clear();
    c->exitFullscreen();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(c->savedScreenName(), "");
    EXPECT_EQ(window->contentMaxSize(), (ui::Size{1920, 1050})) << "capped to the visible frame";
    EXPECT_EQ(window->frame(), (ui::Rect{{100, 100}, {800, 600}}));
    // Leaving full screen reports just that; no resolution request goes out with it.
    EXPECT_EQ(manager->calls, (Strings{"exitedFullscreen"}));
    window->userResize({4000, 4000});
    // Both axes are held to the visible frame, 1920 by 1050, and not to the full screen height of
    // 1080.
    EXPECT_EQ(window->contentSize(), (ui::Size{1920, 1050}));

    c->enterFullscreen(left);
    c->window()->toggleFullScreen(); // the user leaves by other means
    // The window has already left full screen without the controller, so this call has nothing to
    // leave and skips its clean-up.
    c->exitFullscreen();
    EXPECT_EQ(c->savedScreenName(), "Left") << "kept when not in full screen";
}

TEST_F(StreamingWindowControllerTest, AWindowNeverShownComesOnItsScreenInFullScreen) {
    // As the display layout manager makes the windows of several monitors: made, then put into full screen.
    manager->multiMonitor = true;
    auto c = make(false, ui::Point{1920, 0});
    // Checked first, since the point is that entering full screen loads and shows the window
    // itself.
    ASSERT_FALSE(c->isWindowLoaded());
    c->enterFullscreen(ScreenEntity{"Right", {{1920, 0}, {1920, 1080}}});
    ASSERT_TRUE(c->isWindowLoaded());
    auto window = c->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(c->isFullscreen());
    EXPECT_EQ(window->screen()->name(), "Right");
    EXPECT_EQ(window->frame(), (ui::Rect{{1920, 0}, {1920, 1080}}));
}

TEST_F(StreamingWindowControllerTest, SavesTheLocationOnlyForTheMainWindowInSingleMonitorMode) {
    ScreenEntity right{"Right", {{1920, 0}, {1920, 1080}}};
    manager->multiMonitor = true;
    // The main window in multi-monitor mode saves nothing, and neither does a secondary window in
    // single-monitor mode further down, so both conditions are needed. The move to the chosen
    // screen happens all the same.
    auto main = make();
    main->enterFullscreen(right);
    EXPECT_FALSE(main->savedFrameOrigin().has_value());
    EXPECT_EQ(main->window()->frame().origin, (ui::Point{1920, 0}));
    main->exitFullscreen();
    manager->multiMonitor = false;
    auto other = make(false);
    other->enterFullscreen(right);
    EXPECT_FALSE(other->savedFrameOrigin().has_value());

    // Restoring a fixed layout without a saved streaming size only moves the window.
    auto c = make();
    auto window = c->window();
    // Without a content size the window is not placed at the given origin.
    c->restoreWindowLocation(ui::Point{10, 10}, std::nullopt);
    EXPECT_NE(window->frame().origin, (ui::Point{10, 10}));
    views->accept = false;
    EXPECT_FALSE(c->updateStreamingViewSize({1, 1}, false));
    // The adaptive flag starts out set, and a refused fixed size must not clear it.
    EXPECT_TRUE(c->savedIsAdaptiveDisplayLayout());
    views->accept = true;
    ASSERT_TRUE(c->updateStreamingViewSize({1280, 720}, false));
    views->calls.clear();
    // The two sizes go different ways: 900 by 700 is applied to the window, while the view gets
    // the saved 1280 by 720 together with the saved flag, recorded as 0.
    c->restoreWindowLocation(ui::Point{10, 10}, ui::Size{900, 700});
    EXPECT_EQ(window->frame(), (ui::Rect{{10, 10}, {900, 700}}));
    EXPECT_EQ(views->calls, Strings{"size 0 1280x720"}) << "the saved streaming size, not the content size";
}

TEST_F(StreamingWindowControllerTest, EveryToolbarItemReachesTheViewerManager) {
    auto delegate = std::make_shared<FakeTarnikViewerDelegate>();
    manager->delegate = delegate;
    manager->webcams = {
        std::make_shared<protocols::DeviceEntity>("cam-1", "Front"),
        std::make_shared<protocols::DeviceEntity>("cam-2", "Back")};
    struct Case {
        ViewerToolbarAction action;
        Strings calls;
    };
    // An empty list means that the action records no call on the manager. Disconnecting differs
    // from ending the session in the first flag of the same call, and logging out makes the same
    // call as ending the session.
    const Case kCases[] = {
        {ViewerToolbarAction::apps, {}},
        {ViewerToolbarAction::switchWindows, {"triggerSwitchApp"}},
        {ViewerToolbarAction::homeFolders, {"showFileStorageManagerUI"}},
        {ViewerToolbarAction::clipboard, {}},
        {ViewerToolbarAction::microphone, {"enableMicrophone", "updateViewerUserSetting"}},
        {ViewerToolbarAction::webcam, {"enableWebcam cam-1", "updateViewerUserSetting"}},
        {ViewerToolbarAction::preferences, {"showUserSettingsUI"}},
        {ViewerToolbarAction::toggleFullscreen, {"toggleFullscreen"}},
        {ViewerToolbarAction::toggleFullscreenSelectedMonitors, {"showSelectedMonitorsWindow"}},
        {ViewerToolbarAction::toggleFullscreenAllMonitors, {"toggleFullscreenAllMonitors"}},
        {ViewerToolbarAction::notifications, {"showNotificationWindow"}},
        {ViewerToolbarAction::userProfile, {}},
        {ViewerToolbarAction::disconnect, {"confirmEndSession 0 1"}},
        {ViewerToolbarAction::endSession, {"confirmEndSession 1 1"}},
        {ViewerToolbarAction::logOut, {"confirmEndSession 1 1"}},
        {ViewerToolbarAction::switchUser, {"triggerSwitchUser"}},
        {ViewerToolbarAction::learnMore, {}},
        {ViewerToolbarAction::relativeMouseMode, {}},
    };
    auto c = make();
    for (const auto &item : kCases) {
        SCOPED_TRACE(std::string(rawValue(item.action)));
        // Cleared for each action, so that a case is compared with its own calls only.
        manager->calls.clear();
        manager->settings.clear();
        c->handleToolbarAction(item.action);
        EXPECT_EQ(manager->calls, item.calls);
        if (item.action == ViewerToolbarAction::webcam) {
            ASSERT_EQ(manager->settings.size(), 1u);
            EXPECT_EQ(manager->settings[0].text(), "Front") << "the first webcam of the list";
        }
    }
    // Over the whole table exactly one call goes to the delegate instead of the manager.
    EXPECT_EQ(delegate->calls.size(), 1u);

    // A clicked toolbar button takes the same road, once the toolbar is enabled.
    manager->calls.clear();
    c->window()->toolbar()->userClickItem("home-folders");
    // The click lands on a disabled item and must go nowhere; the same click works once the items
    // are enabled.
    EXPECT_EQ(manager->calls, Strings{});
    c->setAllToolBarItemsEnabled(true);
    c->window()->toolbar()->userClickItem("home-folders");
    EXPECT_EQ(manager->calls, Strings{"showFileStorageManagerUI"});

    // The microphone setting follows the switch asked for, also when it failed; the webcam setting only on success.
    manager->microphoneOn = true;
    manager->switchSucceeds = false;
    manager->settings.clear();
    c->handleToolbarAction(ViewerToolbarAction::microphone);
    ASSERT_EQ(manager->settings.size(), 1u);
    // The microphone was on, so the click asked for off, and that is what is stored even though
    // the switch failed.
    EXPECT_FALSE(manager->settings[0].flag());
    manager->activeWebcam = "Front";
    c->handleToolbarAction(ViewerToolbarAction::webcam);
    // The failed webcam switch adds no setting, so the microphone's entry is still the only one.
    EXPECT_EQ(manager->settings.size(), 1u);
    manager->switchSucceeds = true;
    c->handleToolbarAction(ViewerToolbarAction::webcam);
    EXPECT_EQ(manager->settings.back().text(), "");

    // The manager's failures end in the log, each with the action's name and the reason, and do
    // not reach the caller of the toolbar action.
    manager->failFullscreen = true;
    c->handleToolbarAction(ViewerToolbarAction::toggleFullscreen);
    c->handleToolbarAction(ViewerToolbarAction::toggleFullscreenAllMonitors);
    EXPECT_EQ(log->count(Level::error, "toggleFullscreen failed no screen"), 1);
    EXPECT_EQ(log->count(Level::error, "toggleFullscreenAllMonitors failed no screens"), 1);

    auto lone = make(true, std::nullopt, nullptr, false);
    // Without a manager the action is dropped quietly, labels fall back to the default text passed
    // in, and audio and webcam count as off.
    lone->handleToolbarAction(ViewerToolbarAction::switchUser);
    EXPECT_EQ(lone->translateLabel("Toolbar_apps", "Apps"), "Apps");
    EXPECT_FALSE(lone->isAudioInEnabled());
    EXPECT_EQ(lone->getActiveWebcam().first, false);
}

TEST_F(StreamingWindowControllerTest, CentresAnotherWindowOverItAndTheFactoryLeavesTheWindowUnloaded) {
    auto c = make(true, ui::Point{100, 100});
    (void)c->window();
    auto big = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {1000, 900}});
    c->centerWindow(big);
    // The streaming window's centre is (100 + 400, 100 + 300) = (500, 400). Half of 1000 by 900
    // taken from it gives (0, -50), and the result is not pulled back onto the screen.
    EXPECT_EQ(big->frame().origin, (ui::Point{0, -50})) << "left of and below the streaming window";
    EXPECT_TRUE(big->isKeyWindow());

    WindowControllerFactory factory;
    auto made = factory.createStreamingWindowController(ui::Point{10, 20}, true, manager, {960, 720});
    auto *controller = dynamic_cast<StreamingWindowController *>(made.get());
    ASSERT_NE(controller, nullptr);
    // The factory only configures the controller; the window appears with the first call to
    // window() below, at the origin and size given here.
    EXPECT_FALSE(controller->isWindowLoaded());
    EXPECT_TRUE(made->isMainWindow());
    EXPECT_EQ(controller->window()->frame(), (ui::Rect{{10, 20}, {960, 720}}));
    EXPECT_EQ(controller->window()->contentMinSize(), (ui::Size{800, 600})) << "never smaller than the least display";
    // Both axes lie below the minimum, so each is raised to it: 601 becomes 800 and 48 becomes
    // 600.
    controller->window()->setContentSize({601, 48});
    EXPECT_EQ(controller->window()->contentSize(), (ui::Size{800, 600}));
}

} // namespace viewer::streamingwindowcontrollertest
