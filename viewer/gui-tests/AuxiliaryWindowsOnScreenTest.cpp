/*
 * Opens the performance window and the monitor chooser through their real controllers and checks
 * them against the GTK widgets that show them. The fixture first brings up the GTK backend, waits
 * for a window manager and opens a plain streaming window, which it hands to a fake viewer
 * manager. Each test configures its controller with that fake, shows the window and then turns the
 * main loop with runMainUntil until the expected state appears or a timeout ends the wait.
 * Screenshots go to the output directory.
 */
#include "viewer/SelectedMonitorsWindowController.h"
#include "viewer/streaming/StreamingPerformanceWindowController.h"

#include "support/FakeLayoutPeers.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

// The performance window and the monitor chooser on a real display, above a streaming window, with screenshots.
class AuxiliaryWindowsOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(runMainUntil(viewer::guitests::windowManagerRunning, 20s))
            << "no window manager: openbox runs beside the tests";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        streaming = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {900, 600}}, ui::windowStyleTitled);
        streaming->setTitle("Streaming");
        streaming->makeKeyAndOrderFront();
        viewer->streamingWindow = streaming;
    }
    void TearDown() override { streaming->close(); }

    // Shows |window| and saves it once drawn.
    void snapshot(ui::Window &window, const std::string &name) {
        auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        // A picture left by an earlier run is removed, so a file found here afterwards comes from
        // this one.
        std::filesystem::remove(png);
        // Polls until a first save succeeds, which shows that the window can be drawn at all; the
        // save after the pause overwrites this picture.
        EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, png); }, 20s));
        (void)runMainUntil([] { return false; }, 300ms); // a few frames, so that everything is drawn
        EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, png); }, 20s)) << name;
    }

    std::shared_ptr<viewer::testsupport::LayoutViewerManager> viewer =
        std::make_shared<viewer::testsupport::LayoutViewerManager>();
    std::shared_ptr<ui::Window> streaming;
};

TEST_F(AuxiliaryWindowsOnScreenTest, ThePerformanceWindowShowsTheFiguresAndClosesFromAWorker) {
    viewer->adapter->transport = "QUIC";
    viewer->adapter->frameRate = 30;
    viewer->adapter->latency = 12;
    auto performance = std::make_shared<viewer::StreamingPerformanceWindowController>();
    performance->configure(viewer, viewer->adapter);
    ASSERT_TRUE(performance->showStreamingPerformanceWindow());
    auto window = performance->window();
    window->makeKeyAndOrderFront();
    auto *rate = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*performance->frameRate()));
    // The native label may not exist yet, so it is looked up again on each poll. The assertion
    // ends the test on a timeout, before a null widget reaches GTK_LABEL.
    ASSERT_TRUE(runMainUntil(
        [&] {
            rate = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*performance->frameRate()));
            return rate != nullptr;
        },
        10s));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(rate)), "30 fps");
    // Only the fake's figure changes and the test calls nothing on the controller, so the label
    // can reach "31 fps" only if the window reads the adapter again by itself.
    viewer->adapter->frameRate = 31;
    EXPECT_TRUE(runMainUntil([&] { return std::string(gtk_label_get_text(GTK_LABEL(rate))) == "31 fps"; }, 10s))
        << "refreshed by its timer";
    EXPECT_EQ(window->parentWindow(), streaming.get());
    snapshot(*window, "performance-window.png");

    // The join blocks the main thread, so the close call has to return without waiting for the
    // main loop. Its effects are awaited afterwards, once the loop turns again.
    std::thread worker([&] { performance->closeStreamingPerformanceWindow(); });
    worker.join();
    EXPECT_TRUE(runMainUntil([&] { return !window->isVisible() && !performance->isTimerRunning(); }, 10s));
}

TEST_F(AuxiliaryWindowsOnScreenTest, TheMonitorChooserWithOneTileChosen) {
    // Two monitors side by side in the model (the virtual display has one).
    ui::Application::shared().setScreens({
        std::make_shared<ui::Screen>("DP-1", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1080}}),
        std::make_shared<ui::Screen>("DP-2", ui::Rect{{1920, 0}, {1280, 1024}}, ui::Rect{{1920, 0}, {1280, 1024}}),
    });
    auto chooser = std::make_shared<viewer::SelectedMonitorsWindowController>();
    chooser->configure(viewer);
    ASSERT_TRUE(chooser->presentSelectedMonitorsWindow());
    auto window = chooser->window();
    window->makeKeyAndOrderFront();
    // Waiting for both monitors also makes index 1 valid below.
    ASSERT_TRUE(runMainUntil([&] { return chooser->monitors().size() == 2; }, 10s));
    auto tile = chooser->monitors()[1];
    GtkWidget *native = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] { return (native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*tile))) != nullptr; },
        10s));
    // The signal's handlers run before this call returns, so the tile's state can be checked
    // without turning the main loop.
    g_signal_emit_by_name(native, "clicked"); // the user's click, through the toolkit
    EXPECT_TRUE(tile->isSelected());
    EXPECT_EQ(tile->borderWidth(), 1.0);
    // With one of the two tiles selected, applying yields the error message instead of a layout.
    chooser->onApply();
    EXPECT_EQ(chooser->lblErrorMessage()->stringValue(), "You need to select more than one monitor");
    snapshot(*window, "selected-monitors-window.png");
    chooser->closeWindow();
}

} // namespace
