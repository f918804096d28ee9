// The viewer's multi-monitor full screen on a real X server with two monitors (run-two-monitors.sh: Xorg's dummy
// driver, two 1024 x 768 outputs side by side, openbox): the viewer made of its real window factory and the layout
// manager the viewer factory makes, with a scripted adapter in streaming mode.

#include "viewer/IStreamingWindowController.h"
#include "viewer/NotificationManager.h"
#include "viewer/PopupWindowController.h"
#include "viewer/ScreenList.h"
#include "viewer/SessionAlertWindowController.h"
#include "viewer/SimpleDisplayLayoutManager.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerManager.h"
#include "viewer/WindowControllerFactory.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/ScriptedViewerAdapter.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

std::shared_ptr<ui::Window> platformWindow(const std::shared_ptr<viewer::IStreamingWindowController> &controller) {
    auto windowController = std::dynamic_pointer_cast<ui::WindowController>(controller);
    return windowController ? windowController->window() : nullptr;
}

struct Placement {
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;
    friend bool operator==(const Placement &, const Placement &) = default;
};

std::ostream &operator<<(std::ostream &out, const Placement &p) {
    return out << p.width << "x" << p.height << "+" << p.x << "+" << p.y;
}

// Where the window lies on the X screen, as the X server has it.
Placement placement(ui::Window &window) {
    auto *widget = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(window));
    if (widget == nullptr || !gtk_widget_get_mapped(widget)) {
        return {};
    }
    auto origin = viewer::guitests::screenOrigin(widget);
    return {origin.x, origin.y, gtk_widget_get_width(widget), gtk_widget_get_height(widget)};
}

class MultiMonitorOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run through run-two-monitors.sh";
        ASSERT_TRUE(runMainUntil(viewer::guitests::windowManagerRunning, 20s)) << "no window manager";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        layout = std::make_shared<viewer::SimpleDisplayLayoutManager>();
        auto notifications = std::make_shared<viewer::NotificationManager>();
        manager = viewer::ViewerManager::create(
            nullptr,
            std::make_shared<viewer::WindowControllerFactory>(),
            std::make_shared<viewer::PopupWindowController>(),
            std::make_shared<viewer::SessionAlertWindowController>(),
            layout,
            notifications,
            nullptr);
        manager->setTarnikViewerDelegate(delegate);
        manager->adoptSessionForTesting(adapter, viewer::ViewerConfiguration::createDefault(), true);
        // A fixed resolution: the full-screen changes go without the transition's pause.
        layout->setRequestedDisplayResolution(std::make_shared<viewer::ViewerDisplayResolution>(
            "1024 x 768", 2, viewer::ViewerDisplayResolution::Size{1024, 768}));
        layout->completeDisplayLayoutRequest();
    }

    void TearDown() override {
        if (layout) {
            layout->closeAllWindowControllers(false);
        }
        (void)runMainUntil([] { return ui::Application::shared().windows().empty(); }, 5s);
    }

    void screenshot(ui::Window &window, const std::string &name) {
        auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        std::filesystem::remove(png);
        EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, png); }, 20s)) << name;
    }

    std::shared_ptr<viewer::testsupport::FakeTarnikViewerDelegate> delegate =
        std::make_shared<viewer::testsupport::FakeTarnikViewerDelegate>();
    std::shared_ptr<viewer::testsupport::ScriptedViewerAdapter> adapter =
        std::make_shared<viewer::testsupport::ScriptedViewerAdapter>();
    std::shared_ptr<viewer::SimpleDisplayLayoutManager> layout;
    std::shared_ptr<viewer::ViewerManager> manager;
};

TEST_F(MultiMonitorOnScreenTest, AllMonitorsGiveAFullScreenWindowOnEachAndLeavingGivesOneWindowBack) {
    ASSERT_TRUE(runMainUntil([] { return ui::Application::shared().screens().size() == 2; }, 10s))
        << "GDK reports " << ui::Application::shared().screens().size() << " monitors";
    const auto screens = viewer::getAllScreenEntities();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].screenName, "DUMMY0");
    EXPECT_EQ(screens[1].screenName, "DUMMY1");
    EXPECT_EQ(screens[0].screenFrame, (ui::Rect{{0, 0}, {1024, 768}}));
    EXPECT_EQ(screens[1].screenFrame, (ui::Rect{{1024, 0}, {1024, 768}}));
    EXPECT_TRUE(screens[0].screenIsPrimary);

    layout->createMainController(std::nullopt, {800, 600});
    auto main = layout->mainWindowController();
    ASSERT_TRUE(main);
    auto mainWindow = platformWindow(main);
    ASSERT_TRUE(mainWindow);
    ASSERT_TRUE(runMainUntil([&] { return placement(*mainWindow).width == 800; }, 20s)) << placement(*mainWindow);

    manager->toggleFullscreenAllMonitors();
    auto windows = layout->windowControllers();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(adapter->calls.back(), "requestNewLayout 1");
    std::vector<std::shared_ptr<ui::Window>> full;
    for (const auto &w : windows) {
        full.push_back(platformWindow(w));
        ASSERT_TRUE(full.back());
    }
    const std::vector<Placement> wanted = {{0, 0, 1024, 768}, {1024, 0, 1024, 768}};
    ASSERT_TRUE(runMainUntil(
        [&] {
            return full[0]->isFullScreen() && full[1]->isFullScreen() && placement(*full[0]) == wanted[0] &&
                   placement(*full[1]) == wanted[1];
        },
        20s))
        << placement(*full[0]) << " and " << placement(*full[1]);
    EXPECT_TRUE(windows[0]->isMainWindow());
    EXPECT_FALSE(windows[1]->isMainWindow());
    EXPECT_TRUE(manager->isMultiMonitorMode());
    EXPECT_TRUE(manager->getStreamingWindowState().isFullscreen());
    // Each window names its monitor on its transition panel, so the pictures show which is where.
    windows[0]->showTransitionMessage(true, "Streaming on " + screens[0].screenName, false);
    windows[1]->showTransitionMessage(true, "Streaming on " + screens[1].screenName, false);
    (void)runMainUntil([] { return false; }, 300ms); // a few frames, so that the panels are drawn
    screenshot(*full[0], "multi-monitor-left.png");
    screenshot(*full[1], "multi-monitor-right.png");

    manager->toggleFullscreenAllMonitors();
    ASSERT_TRUE(runMainUntil(
        [&] {
            auto now = layout->windowControllers();
            return now.size() == 1 && now[0] != windows[0] && now[0]->isVisible() && !now[0]->isFullscreen();
        },
        20s))
        << layout->windowControllers().size() << " windows";
    EXPECT_FALSE(manager->isMultiMonitorMode());
    EXPECT_EQ(adapter->calls.back(), "requestNewLayout 0");
    auto back = platformWindow(layout->mainWindowController());
    ASSERT_TRUE(back);
    ASSERT_TRUE(runMainUntil([&] { return placement(*back).width > 0; }, 20s));
    EXPECT_LT(placement(*back).width, 1024);
    // The full-screen windows are gone from the screen.
    EXPECT_TRUE(runMainUntil([&] { return !full[1]->isVisible() && !full[0]->isVisible(); }, 10s));
    screenshot(*back, "multi-monitor-windowed.png");
}

} // namespace
