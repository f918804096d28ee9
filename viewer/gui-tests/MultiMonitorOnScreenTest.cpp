// The viewer's multi-monitor full screen on a real X server with two monitors (run-two-monitors.sh: Xorg's dummy
// driver, two 1024 x 768 outputs side by side, openbox): the viewer made of its real window factory and display
// layout manager, first with a scripted adapter in streaming mode, then in a Mivo session with the simulator's
// instance through the real adapter factory; with screenshots of each monitor's window and of the toolbar.

#include "viewer/DisplayLayoutManager.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/ScreenList.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerManager.h"
#include "viewer/WindowControllerFactory.h"
#include "viewer/notifications/NotificationManager.h"
#include "viewer/notifications/PopupWindowController.h"
#include "viewer/notifications/SessionAlertWindowController.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/ScriptedViewerAdapter.h"
#include "support/SimulatorViewerSession.h"

#include "protocols/DisplayHead.h"
#include "protocols/ProtocolAdapterFactory.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/FrameSurface.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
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

// The first widget of |type| below |root|, depth first.
GtkWidget *firstOfType(GtkWidget *root, GType type) {
    for (GtkWidget *child = root ? gtk_widget_get_first_child(root) : nullptr; child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) {
            return child;
        }
        if (GtkWidget *found = firstOfType(child, type)) {
            return found;
        }
    }
    return nullptr;
}

class MultiMonitorOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run through run-two-monitors.sh";
        ASSERT_TRUE(runMainUntil(viewer::guitests::windowManagerRunning, 20s)) << "no window manager";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        layout = std::make_shared<viewer::DisplayLayoutManager>();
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
    std::shared_ptr<viewer::DisplayLayoutManager> layout;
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
    // The toolbar, out of the way in full screen, comes over the content while the pointer is at the top edge;
    // the content keeps the whole screen.
    GtkWidget *header =
        firstOfType(static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*full[1])), GTK_TYPE_HEADER_BAR);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(header));
    viewer::guitests::movePointer(1024 + 500, 0);
    EXPECT_TRUE(runMainUntil([&] { return gtk_widget_get_mapped(header); }, 10s)) << "no toolbar at the top edge";
    EXPECT_EQ(full[1]->contentSize(), (ui::Size{1024, 768}));
    viewer::guitests::movePointer(1024 + 500, 400);
    EXPECT_TRUE(runMainUntil([&] { return !gtk_widget_get_visible(header); }, 10s)) << "the toolbar stays";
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

// The screen's pixels in a rectangle as a PNG: what a screenshot of a window misses, its open popover.
bool saveScreenArea(int x, int y, int width, int height, const std::filesystem::path &png) {
    auto pixels = viewer::guitests::grabScreen(x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return false;
    }
    for (auto &p : pixels) {
        p |= 0xFF000000u; // B, G, R, opaque in memory
    }
    GBytes *bytes = g_bytes_new(pixels.data(), pixels.size() * 4);
    GdkTexture *texture =
        gdk_memory_texture_new(width, height, GDK_MEMORY_B8G8R8A8, bytes, static_cast<gsize>(width) * 4);
    const bool saved = gdk_texture_save_to_png(texture, png.c_str());
    g_object_unref(texture);
    g_bytes_unref(bytes);
    return saved;
}

// The heads the instance was asked for in its layout requests, as "x,y widthxheight" each, one list per request.
std::vector<std::vector<std::string>> requestedLayouts() {
    std::vector<std::vector<std::string>> layouts;
    const auto log = viewer::testsupport::instanceLog();
    for (const auto &event : *log.find("events")->ifArray()) {
        if (*event.find("event")->ifString() != "layout") {
            continue;
        }
        std::vector<std::string> heads;
        for (const auto &head : *event.find("requested")->ifArray()) {
            auto field = [&](const char *name) { return std::to_string(*head.find(name)->ifInteger()); };
            heads.push_back(field("x") + "," + field("y") + " " + field("width") + "x" + field("height"));
        }
        layouts.push_back(std::move(heads));
    }
    return layouts;
}

// How many white blocks the instance drew under the frame counter of the head a frame surface shows, read from
// the screen: the head's id + 1.
int headMarkerOnScreen(platform::ui::FrameSurface &surface) {
    auto *area = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(surface));
    if (area == nullptr || !gtk_widget_get_mapped(area)) {
        return -1;
    }
    constexpr int block = 8;
    const auto at = viewer::guitests::screenOrigin(area);
    auto row = viewer::guitests::grabScreen(at.x, at.y + block + block / 2, 8 * block, 1);
    if (row.size() != 8 * block) {
        return -1;
    }
    int white = 0;
    while (white < 8 && row[static_cast<std::size_t>(white * block + block / 2)] == 0xFFFFFF) {
        ++white;
    }
    return white;
}

// The application's side, answering every text with its default, as the screenshots show them.
class DefaultTextsDelegate final : public viewer::testsupport::FakeTarnikViewerDelegate {
public:
    std::string
    onTranslationRequest(viewer::ViewerTranslateType, const std::string &, const std::string &text) override {
        return text;
    }
};

// A Mivo session with the simulator's instance, its layouts answered with the heads in reverse order and each
// head's frames marked with its id.
class MultiMonitorInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run through run-two-monitors.sh";
        ASSERT_TRUE(runMainUntil(viewer::guitests::windowManagerRunning, 20s)) << "no window manager";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
        viewer::testsupport::simulator().reset();
        viewer::testsupport::postToSimulator("instance/config", R"({"layout": {"reverse": true, "markHeads": true}})");
        auto notifications = std::make_shared<viewer::NotificationManager>();
        manager = viewer::ViewerManager::create(
            std::make_shared<protocols::ProtocolAdapterFactory>(),
            std::make_shared<viewer::WindowControllerFactory>(),
            std::make_shared<viewer::PopupWindowController>(),
            std::make_shared<viewer::SessionAlertWindowController>(),
            layout,
            notifications,
            std::make_shared<viewer::testsupport::NoSessionMetrics>());
        manager->setTarnikViewerDelegate(delegate);
    }

    void TearDown() override {
        if (manager) {
            (void)manager->stop(false);
            (void)runMainUntil(
                [] { return *viewer::testsupport::instanceLog().find("connections")->ifInteger() == 0; }, 20s);
        }
        layout->closeAllWindowControllers(false);
        (void)runMainUntil([] { return ui::Application::shared().windows().empty(); }, 5s);
    }

    std::shared_ptr<DefaultTextsDelegate> delegate = std::make_shared<DefaultTextsDelegate>();
    std::shared_ptr<viewer::DisplayLayoutManager> layout = std::make_shared<viewer::DisplayLayoutManager>();
    std::shared_ptr<viewer::ViewerManager> manager;
};

TEST_F(MultiMonitorInstanceTest, AllMonitorsSendOneTwoHeadLayoutAndEachWindowShowsItsHead) {
    ASSERT_TRUE(runMainUntil([] { return ui::Application::shared().screens().size() == 2; }, 10s));
    const auto started = platform::async::syncWait(manager->start(
        viewer::testsupport::SimulatorViewerSession::client(), viewer::ViewerConfiguration::createDefault(), false));
    ASSERT_TRUE(started.success);
    ASSERT_TRUE(runMainUntil(
        [&] { return delegate->has("onStreamingStarted") && delegate->has("onDisplayChannelReady"); }, 20s));
    // The layout change of the start is over before the next one is asked for.
    ASSERT_TRUE(runMainUntil([&] { return !layout->isRequestDisplayLayoutInProgress(); }, 20s));

    // The toolbar of the windowed main window: with two monitors the full-screen item is a pull-down.
    auto main = layout->mainWindowController();
    ASSERT_TRUE(main);
    auto mainWindow = platformWindow(main);
    ASSERT_TRUE(mainWindow);
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*mainWindow));
    GtkWidget *fullScreenButton = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            for (GtkWidget *w = native; w != nullptr && fullScreenButton == nullptr;) {
                if (GTK_IS_MENU_BUTTON(w) && std::string(gtk_widget_get_name(w)) == "toggle-fullscreen") {
                    fullScreenButton = w;
                    break;
                }
                // Depth first through the window's widgets.
                if (GtkWidget *child = gtk_widget_get_first_child(w)) {
                    w = child;
                    continue;
                }
                while (w != nullptr && w != native && gtk_widget_get_next_sibling(w) == nullptr) {
                    w = gtk_widget_get_parent(w);
                }
                w = (w == nullptr || w == native) ? nullptr : gtk_widget_get_next_sibling(w);
            }
            return fullScreenButton != nullptr && gtk_widget_get_mapped(fullScreenButton) &&
                   gtk_widget_get_sensitive(fullScreenButton);
        },
        20s))
        << "no enabled full-screen pull-down in the toolbar";
    gtk_menu_button_popup(GTK_MENU_BUTTON(fullScreenButton));
    (void)runMainUntil([] { return false; }, 500ms); // the popover drawn
    {
        const auto at = viewer::guitests::screenOrigin(native);
        EXPECT_TRUE(saveScreenArea(
            at.x,
            at.y,
            gtk_widget_get_width(native),
            std::min(gtk_widget_get_height(native), 768 - at.y),
            std::filesystem::path(QUORVEL_GUI_OUTPUT) / "viewer-toolbar.png"));
    }
    gtk_menu_button_popdown(GTK_MENU_BUTTON(fullScreenButton));

    const auto before = requestedLayouts().size();
    manager->toggleFullscreenAllMonitors();
    ASSERT_TRUE(runMainUntil([&] { return layout->windowControllers().size() == 2; }, 20s));
    const auto windows = layout->windowControllers();
    // The answer lists the right monitor's head first; each window still gets the head at its own place.
    ASSERT_TRUE(runMainUntil(
        [&] {
            for (const auto &w : windows) {
                auto head = w->getReceivedDisplayHead();
                if (!head || !w->isFullscreen() || !platformWindow(w)->isFullScreen()) {
                    return false;
                }
            }
            return requestedLayouts().size() > before;
        },
        20s));
    const std::vector<std::string> heads = {"0,0 1024x768", "1024,0 1024x768"};
    EXPECT_EQ(requestedLayouts().back(), heads) << "one layout of both monitors at their positions";
    EXPECT_EQ(requestedLayouts().size(), before + 1);
    EXPECT_EQ(windows[0]->getScreenName(), "DUMMY0");
    EXPECT_EQ(windows[1]->getScreenName(), "DUMMY1");
    EXPECT_EQ(windows[0]->getReceivedDisplayHead()->x, 0u);
    EXPECT_EQ(windows[0]->getReceivedDisplayHead()->receivedIndex, 1);
    EXPECT_EQ(windows[1]->getReceivedDisplayHead()->x, 1024u);
    EXPECT_EQ(windows[1]->getReceivedDisplayHead()->receivedIndex, 0);
    // The pictures: each window draws the frames of its own head (head 0 marked with one block, head 1 with two).
    std::vector<std::shared_ptr<ui::FrameSurface>> surfaces;
    for (const auto &w : windows) {
        surfaces.push_back(std::dynamic_pointer_cast<ui::FrameSurface>(w->getStreamingView()));
        ASSERT_TRUE(surfaces.back());
    }
    EXPECT_TRUE(runMainUntil(
        [&] { return headMarkerOnScreen(*surfaces[0]) == 1 && headMarkerOnScreen(*surfaces[1]) == 2; }, 20s))
        << "markers on screen: " << headMarkerOnScreen(*surfaces[0]) << " and " << headMarkerOnScreen(*surfaces[1]);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / ("multi-monitor-" + std::to_string(i + 1) + ".png");
        std::filesystem::remove(png);
        EXPECT_TRUE(
            runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*platformWindow(windows[i]), png); }, 20s));
    }

    // A second request of the same monitors sends the same heads and keeps both windows.
    ASSERT_TRUE(runMainUntil([&] { return !layout->isRequestDisplayLayoutInProgress(); }, 20s));
    layout->sendRequestNewLayout(true);
    ASSERT_TRUE(runMainUntil([&] { return requestedLayouts().size() == before + 2; }, 20s));
    EXPECT_EQ(requestedLayouts().back(), heads);
    EXPECT_EQ(layout->windowControllers(), windows);
    ASSERT_TRUE(runMainUntil([&] { return !layout->isRequestDisplayLayoutInProgress(); }, 20s));
    EXPECT_EQ(windows[0]->getReceivedDisplayHead()->x, 0u);
    EXPECT_EQ(windows[1]->getReceivedDisplayHead()->x, 1024u);
    EXPECT_TRUE(windows[0]->isVisible() && windows[1]->isVisible());
}

TEST_F(MultiMonitorInstanceTest, TheToolbarInRelativeMouseMode) {
    const auto started = platform::async::syncWait(manager->start(
        viewer::testsupport::SimulatorViewerSession::client(), viewer::ViewerConfiguration::createDefault(), false));
    ASSERT_TRUE(started.success);
    ASSERT_TRUE(runMainUntil(
        [&] { return delegate->has("onStreamingStarted") && delegate->has("onDisplayChannelReady"); }, 20s));
    auto main = layout->mainWindowController();
    ASSERT_TRUE(main);
    auto window = platformWindow(main);
    ASSERT_TRUE(window && window->toolbar());
    // The instance takes the pointer relative; the toolbar then shows only how to leave that mode. The server's
    // answer comes after the trigger's own toolbar update: the next refresh shows it.
    ASSERT_TRUE(manager->triggerRelativeMouseMode().success);
    ASSERT_TRUE(runMainUntil([&] { return manager->isRelativeMouseModeActive(); }, 20s));
    manager->refreshToolbarsOnMainThread();
    ASSERT_TRUE(
        runMainUntil([&] { return window->toolbar()->itemWithIdentifier("relative-mouse-mode") != nullptr; }, 20s));
    (void)runMainUntil([] { return false; }, 300ms); // drawn
    auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / "viewer-toolbar-relative-mouse.png";
    std::filesystem::remove(png);
    EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*window, png); }, 20s));
    ASSERT_TRUE(manager->triggerRelativeMouseMode().success);
    ASSERT_TRUE(runMainUntil([&] { return !manager->isRelativeMouseModeActive(); }, 20s));
    manager->refreshToolbarsOnMainThread();
    EXPECT_TRUE(runMainUntil([&] { return window->toolbar()->itemWithIdentifier("profile") != nullptr; }, 20s))
        << "the normal items back";
}

} // namespace
