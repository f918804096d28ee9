/*
 * Checks how the window controller base turns window notices into hooks, tracks full screen and
 * live resizing, and answers questions about its window and screen. Notices reach it in two ways:
 * one test calls the notice methods directly, others act on a ui::Window that the controller has
 * adopted. Two subclasses record what they see, one the hooks and one the full-screen state during
 * the will-notices. The screens come from the shared Application, a landscape one on the left and
 * a portrait one on the right.
 */
#include "viewer/WindowControllerBase.h"
#include "viewer/ScreenList.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace viewer;
using platform::logging::Level;
namespace ui = platform::ui;

// Records the hooks, each with the flag as the hook sees it.
class HookRecorder final : public WindowControllerBase {
public:
    using WindowControllerBase::WindowControllerBase;
    std::vector<std::string> hooks;
    void onWindowActivated() override { note("activated"); }
    void onWindowClosing() override { note("closing"); }
    void onWindowResize() override { note("resize"); }
    void onWindowChangeScreen() override { note("changeScreen"); }
    void onWindowEnterFullscreen() override { note("enterFullscreen"); }
    void onWindowExitFullscreen() override { note("exitFullscreen"); }

private:
    // The suffix records whether the transition flag was still set when the hook ran, so one
    // string shows both order and state.
    void note(const char *hook) { hooks.push_back(std::string(hook) + (isTogglingFullscreen() ? "(toggling)" : "")); }
};

// Records what isFullscreen() answers in the will-notices, before the desktop has applied the change.
class FullScreenWitness final : public WindowControllerBase {
public:
    using WindowControllerBase::WindowControllerBase;
    std::vector<bool> seen;
    void windowWillEnterFullScreen(ui::Window &window) override {
        // The base class runs first, as it is what notes the requested state; sampling before it
        // would record the old one.
        WindowControllerBase::windowWillEnterFullScreen(window);
        seen.push_back(isFullscreen());
    }
    void windowWillExitFullScreen(ui::Window &window) override {
        WindowControllerBase::windowWillExitFullScreen(window);
        seen.push_back(isFullscreen());
    }
};

class WindowControllerBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Left covers x from 0 to 1920 and Right from 1920 to 3000, so a window at x = 100 is on
        // the first and one at x = 2000 on the second. Right is higher than wide and has scale 2,
        // which the portrait and scaling checks rely on.
        ui::Application::shared().setScreens({
            std::make_shared<ui::Screen>("Left", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}, 1),
            std::make_shared<ui::Screen>(
                "Right", ui::Rect{{1920, 0}, {1080, 1920}}, ui::Rect{{1920, 0}, {1080, 1890}}, 2),
        });
    }
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    std::shared_ptr<HookRecorder> controllerWithWindow(ui::Rect frame) {
        auto window = std::make_shared<ui::Window>(frame, ui::windowStyleTitled | ui::windowStyleResizable);
        auto controller = std::make_shared<HookRecorder>(window, logger);
        controller->adoptWindow();
        return controller;
    }

    // Must come before logger, whose initialiser fills this pointer.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    platform::logging::Logger logger = ::testsupport::recordingLogger(log);
};

TEST_F(WindowControllerBaseTest, NoticesBecomeHooksAndTransitionsWithholdResizeAndScreenChanges) {
    auto controller = controllerWithWindow({{100, 100}, {800, 600}});
    auto window = controller->window();

    // Entering full screen: a resize ending and a screen change inside the transition give no hook.
    controller->windowWillEnterFullScreen(*window);
    // These three notices come between will-enter and did-enter, so neither resize nor
    // changeScreen is recorded, while the live-resize flag must still end up false.
    controller->windowWillStartLiveResize(*window);
    controller->windowDidEndLiveResize(*window);
    controller->windowDidChangeScreen(*window);
    controller->windowDidEnterFullScreen(*window);
    EXPECT_EQ(controller->hooks, (std::vector<std::string>{"enterFullscreen(toggling)"}));
    EXPECT_FALSE(controller->isTogglingFullscreen());
    EXPECT_FALSE(controller->isLiveResizing());

    // Outside transitions the same notices reach their hooks.
    controller->hooks.clear();
    // The start of a live resize sets the flag and gives no hook; its end clears the flag and
    // gives resize.
    controller->windowWillStartLiveResize(*window);
    EXPECT_TRUE(controller->isLiveResizing());
    controller->windowDidEndLiveResize(*window);
    controller->windowDidChangeScreen(*window);
    controller->windowWillExitFullScreen(*window);
    controller->windowDidExitFullScreen(*window);
    controller->windowDidBecomeMain(*window);
    controller->windowWillClose(*window);
    EXPECT_EQ(
        controller->hooks,
        (std::vector<std::string>{"resize", "changeScreen", "exitFullscreen(toggling)", "activated", "closing"}));
    EXPECT_FALSE(controller->isLiveResizing());
    EXPECT_TRUE(log->contains(Level::debug, "WindowControllerBase windowDidEnterFullScreen called"));
}

TEST_F(WindowControllerBaseTest, FullScreenCountsFromTheRequestOn) {
    auto window = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {800, 600}});
    auto controller = std::make_shared<FullScreenWitness>(window, logger);
    controller->adoptWindow();
    window->toggleFullScreen();
    EXPECT_TRUE(controller->isFullscreen());
    window->toggleFullScreen();
    EXPECT_FALSE(controller->isFullscreen());
    EXPECT_EQ(controller->seen, (std::vector<bool>{true, false})) << "the requested state, before it is applied";
}

TEST_F(WindowControllerBaseTest, TheModelsNoticesReachTheHooksInOrder) {
    auto controller = controllerWithWindow({{100, 100}, {800, 600}});
    auto window = controller->window();
    window->makeKeyAndOrderFront();
    window->toggleFullScreen();
    // A resize by the user counts once, at the end of the live resize, and not for the
    // intermediate size.
    window->userResize({900, 700});
    window->userEndLiveResize();
    window->setContentSize({1000, 700}); // programmatic: no hook
    // Full screen has been entered by now and the transition is over, so the screen change is not
    // withheld.
    window->setFrameOrigin({2000, 100}); // onto the right screen
    window->toggleFullScreen();
    EXPECT_EQ(
        controller->hooks,
        (std::vector<std::string>{
            "activated", "enterFullscreen(toggling)", "resize", "changeScreen", "exitFullscreen(toggling)"}));
}

TEST_F(WindowControllerBaseTest, CurrentScreenIsTheFirstEntityOverTheWindowsScreen) {
    auto left = controllerWithWindow({{100, 100}, {800, 600}});
    EXPECT_EQ(left->currentScreen().screenName, "Left");
    auto right = controllerWithWindow({{2000, 100}, {800, 600}});
    ScreenEntity screen = right->currentScreen();
    EXPECT_EQ(screen.screenName, "Right");
    // The frame is 1080 wide and 1920 high, and the entity reports this as a quarter turn.
    EXPECT_EQ(screen.screenRotation, protocols::ScreenRotation::Degree90);
    EXPECT_FALSE(screen.screenIsPrimary);
    EXPECT_EQ(screen.screenScalingFactor, 2.0);
    EXPECT_EQ(right->backingScaleFactor(), 2.0);
    EXPECT_EQ(log->count(Level::warning, "WindowController does not intersect with any screen!"), 0);

    // Without screens currentScreen() falls back to an entity named Empty and warns; the earlier
    // count of 0 shows that the single warning comes from this part.
    ui::Application::shared().setScreens({});
    EXPECT_TRUE(getAllScreenEntities().empty());
    EXPECT_EQ(getScreenCount(), 0u);
    EXPECT_EQ(right->currentScreen().screenName, "Empty");
    EXPECT_EQ(log->count(Level::warning, "WindowController does not intersect with any screen!"), 1);
    EXPECT_FALSE(right->isPortrait()) << "no screen";
}

TEST_F(WindowControllerBaseTest, AnswersWithoutAWindowAndGeometryWithOne) {
    auto bare = std::make_shared<HookRecorder>(nullptr, logger);
    EXPECT_FALSE(bare->isVisible());
    EXPECT_FALSE(bare->isMiniaturized());
    EXPECT_FALSE(bare->isFullscreen());
    EXPECT_EQ(bare->backingScaleFactor(), 1.0);
    EXPECT_FALSE(bare->isPortrait());
    EXPECT_EQ(bare->windowFrame(), ui::Rect{});
    EXPECT_EQ(bare->currentScreen().screenName, "Empty");
    // The one warning comes from currentScreen(); the scale, portrait and frame questions before
    // it fall back without this warning.
    EXPECT_EQ(log->count(Level::warning, "WindowController does not intersect with any screen!"), 1);
    bare->center();
    bare->makeKeyAndOrderFront();
    bare->showWindow();
    EXPECT_FALSE(bare->isVisible());

    // Equal sides are not portrait: the height must exceed the width.
    auto square = controllerWithWindow({{100, 100}, {500, 500}});
    EXPECT_FALSE(square->isPortrait());
    // Outside full screen the frame starts at zero and not at the window's (100, 100); in full
    // screen, below, the screen's own origin is kept.
    EXPECT_EQ(square->windowFrame(), (ui::Rect{{0, 0}, {500, 500}}));
    auto tall = controllerWithWindow({{2000, 100}, {400, 800}});
    EXPECT_TRUE(tall->isPortrait());
    tall->window()->toggleFullScreen();
    EXPECT_TRUE(tall->isFullscreen());
    EXPECT_EQ(tall->windowFrame(), (ui::Rect{{1920, 0}, {1080, 1920}})) << "the screen's frame, origin included";
    EXPECT_TRUE(tall->isPortrait());
    tall->showWindow();
    EXPECT_TRUE(tall->isVisible());
}

} // namespace
