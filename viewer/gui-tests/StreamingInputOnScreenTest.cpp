/*
 * Checks the streaming window with real X input and real pixels. One test draws a known pattern
 * and compares it with a grab of the screen. The others send keys, buttons and moves through the X
 * server and read what arrived in the fake adapter, which the manager and the keyboard handler
 * share. Input passes through the server, the window manager and GTK before it gets there, so the
 * tests wait for the expected number of events and then compare their content. Keys go to the
 * window that holds the server's focus, which is why the fixture waits for that before any test
 * begins.
 */
#include "viewer/KeyboadHandler.h"
#include "viewer/ViewerNibs.h"
#include "viewer/streaming/MTStreamingView.h"
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/streaming/StreamingViewImpl.h"
#include "viewer/streaming/StreamingWindowController.h"

#include "support/FakeInputAdapter.h"
#include "support/RecordingViewerManager.h"

#include "protocols/MacOSScanCodeKeyboardHandler.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/Application.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace desktop = viewer::guitests;
using platform::async::runMainUntil;
using Strings = std::vector<std::string>;

// The display and the window manager must be there before a window is made, since keyboard focus
// and full screen are settled with the window manager.
class OnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(runMainUntil(desktop::windowManagerRunning, 20s));
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
    }
};

// The colour of remote pixel (x, y) of the pattern, as 0xRRGGBB; its BGRX bytes leave the fourth byte 0, which
// the surface must show as opaque.
std::uint32_t patternColour(unsigned x, unsigned y) {
    // Neighbours differ in every direction along a row or column: red steps by 7, green by 11 and
    // blue flips, so a shifted or blended pixel gives a wrong colour. Pixel (36, 22) has red 252,
    // green 242 and blue 0, which is 0xFCF200.
    const std::uint32_t red = (x * 7) & 0xFF;
    const std::uint32_t green = (y * 11) & 0xFF;
    const std::uint32_t blue = ((x + y) % 2) * 0xFF;
    return (red << 16) | (green << 8) | blue;
}

TEST_F(OnScreen, AnOddSizedFrameIsDrawnAtTwiceItsSizeEveryPixelNearestNeighbour) {
    // Both sizes are odd on purpose of the check below: 37 x 23 remote pixels fill 74 x 46 on the
    // screen.
    constexpr unsigned width = 37;
    constexpr unsigned height = 23;
    auto window = std::make_shared<ui::Window>(ui::Rect{{50, 50}, {2 * width, 2 * height}}, ui::windowStyleTitled);
    auto content = std::make_shared<ui::View>(ui::Rect{{0, 0}, {2 * width, 2 * height}});
    auto surface = std::make_shared<ui::FrameSurface>(ui::Rect{{0, 0}, {2 * width, 2 * height}});
    content->addSubview(surface);
    window->setContentView(content);
    {
        // The block ends the life of |pixels| before the window is shown and the frame is
        // announced as completed.
        auto pixels = surface->buffer()->lock();
        pixels.resize(width, height);
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                const auto c = patternColour(x, y);
                // Rows are packed at 4 bytes a pixel, so the last pixel starts at (22 * 37 + 36) *
                // 4 = 3400 of 3404 bytes. The blue byte comes first: 0xFCF200 is stored as 00 F2
                // FC 00.
                auto *p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
                p[0] = std::byte(c & 0xFF);
                p[1] = std::byte((c >> 8) & 0xFF);
                p[2] = std::byte((c >> 16) & 0xFF);
                p[3] = std::byte{0};
            }
        }
    }
    window->makeKeyAndOrderFront();
    surface->buffer()->frameCompleted();
    GtkWidget *area = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            area = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*surface));
            return area != nullptr && gtk_widget_get_mapped(area);
        },
        20s));
    std::vector<std::uint32_t> shot;
    desktop::ScreenPoint at;
    // Wait for the drawn frame itself: the last pixel of the last row is the one an odd size used to lose.
    const bool drawn = runMainUntil(
        [&] {
            // The origin is asked for at each poll, as the window manager may still be placing the
            // window.
            at = desktop::screenOrigin(area);
            shot = desktop::grabScreen(at.x, at.y, 2 * width, 2 * height);
            // The size is tested first because front() and back() must not be called on an empty
            // grab. 4 * 37 * 23 = 3404 is the same count as 74 * 46.
            return shot.size() == 4u * width * height && shot.back() == patternColour(width - 1, height - 1) &&
                   shot.front() == patternColour(0, 0);
        },
        20s);
    ASSERT_TRUE(drawn) << "the surface's last pixel never showed";
    unsigned wrong = 0;
    for (unsigned y = 0; y < 2 * height; ++y) {
        for (unsigned x = 0; x < 2 * width; ++x) {
            // Halving maps two screen pixels to one remote pixel each way: 0 and 1 both to 0, and
            // the last one, (73, 45), to (36, 22). Wrong pixels are counted, so a bad frame gives
            // one failure and not thousands.
            if (shot[y * 2 * width + x] != patternColour(x / 2, y / 2)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "every screen pixel shows the remote pixel under it, with no blending at the edges";
    window->close();
}

// Opens an 800 x 600 streaming window whose session is a recording manager with a fake adapter. A
// test that needs the pointer's position calls showFrameView() first, to put the scaled frame in
// the window.
class StreamingWindowOnScreen : public OnScreen {
protected:
    void SetUp() override {
        OnScreen::SetUp();
        // The real streaming view (another test of this program puts a fake in its place).
        viewer::nib::registerViewNib("StreamingView", [] {
            return viewer::StreamingViewImpl::create({{0, 0}, {800, 600}});
        });
        manager->protocolName = "PCOIP";
        manager->adapter = adapter;
        manager->configuration = viewer::ViewerConfiguration::createDefault();
        // The handler gets the same adapter that the manager holds, so its scan codes end up in
        // the list the tests read.
        manager->keyboardHandler =
            viewer::KeyboadHandler::create(std::make_shared<protocols::MacOSScanCodeKeyboardHandler>(adapter), manager);
        views = std::make_shared<viewer::StreamingViewController>();
        views->setViewerManager(manager);
        controller = std::make_shared<viewer::StreamingWindowController>();
        controller->configure(ui::Point{100, 100}, {800, 600}, true, manager, views);
        controller->showWindow();
        // The toolkit's own idea of the key window is waited for first, and the server's focus
        // after it.
        ASSERT_TRUE(runMainUntil([&] { return controller->window()->isKeyWindow(); }, 20s));
        // XTest's keys go where the server's focus is, which may lag behind the window turning key.
        ASSERT_TRUE(runMainUntil(
            [&] { return desktop::holdsInputFocus(ui::gtk::GtkBackend::nativeWindow(*controller->window())); }, 20s));
        ASSERT_TRUE(controller->hasKeyboardEventHandler());
    }
    void TearDown() override {
        // |controller| is still null when SetUp stopped early, and a window that was not loaded
        // has nothing to close.
        if (controller && controller->isWindowLoaded()) {
            controller->prepareForClose();
            controller->close();
        }
    }

    // The frame view showing 1600 x 1200 remote pixels at 800 x 600 points: its GL area once mapped, else null.
    GtkWidget *showFrameView() {
        // The buffer's size is set before the streaming view is asked for, as it is the view for
        // that frame that is wanted. 1600 x 1200 pixels on 800 x 600 points give a factor of 2
        // both ways.
        controller->setDisplayBufferFrame({{0, 0}, {1600, 1200}});
        auto view = std::dynamic_pointer_cast<viewer::MTStreamingView>(controller->getStreamingView());
        if (!view) {
            return nullptr;
        }
        view->setLocalImageDimension({{0, 0}, {800, 600}});
        view->setFrame({{0, 0}, {800, 600}});
        GtkWidget *area = nullptr;
        const bool shown = runMainUntil(
            [&] {
                area = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*view));
                // The width is waited for too, since a control can be mapped before it has its
                // final size, and positions worked out from it would be off.
                return area != nullptr && gtk_widget_get_mapped(area) && gtk_widget_get_width(area) == 800;
            },
            20s);
        return shown ? area : nullptr;
    }
    // The adapter's events of |button| (its moves left out).
    [[nodiscard]] std::vector<viewer::testsupport::FakeInputAdapter::Mouse>
    buttonEvents(protocols::MouseButtonChanged button) const {
        // A press and its release are separate events here, so one click gives two entries, the
        // press first.
        std::vector<viewer::testsupport::FakeInputAdapter::Mouse> out;
        for (const auto &m : adapter->mouse) {
            if (!m.move && m.button == button) {
                out.push_back(m);
            }
        }
        return out;
    }

    // Created with the fixture and shared with the manager, so a test can read it at any time
    // after SetUp.
    std::shared_ptr<viewer::testsupport::FakeInputAdapter> adapter =
        std::make_shared<viewer::testsupport::FakeInputAdapter>();
    std::shared_ptr<viewer::testsupport::RecordingViewerManager> manager =
        std::make_shared<viewer::testsupport::RecordingViewerManager>();
    std::shared_ptr<viewer::StreamingViewController> views;
    std::shared_ptr<viewer::StreamingWindowController> controller;
};

TEST_F(StreamingWindowOnScreen, KeysAndClicksReachTheSessionAsScanCodesAndScaledPositions) {
    // A letter with left Shift, right Shift, both Controls and keypad 8 (Num Lock off).
    const unsigned sequence[][2] = {
        {42, 1},
        {30, 1},
        {30, 0},
        {42, 0},
        {54, 1},
        {54, 0},
        {29, 1},
        {29, 0},
        {97, 1},
        {97, 0},
        {72, 1},
        {72, 0},
    };
    // The first number is the Linux key code, the second 1 for down and 0 for up.
    for (const auto &k : sequence) {
        desktop::pressKey(k[0], k[1] != 0);
    }
    // For most of these keys the scan code is the Linux code in hex: 42 is 2A, 30 is 1E, 72 is 48.
    // The right Control, 97, differs: it has the left one's 1D, marked with E0.
    const Strings want{
        "down 2A",
        "down 1E",
        "up 1E",
        "up 2A",
        "down 36",
        "up 36",
        "down 1D",
        "up 1D",
        "down 1D E0",
        "up 1D E0",
        "down 48",
        "up 48"};
    // Waits for at least the expected count, so that a surplus code already there shows up in the
    // comparison that follows.
    ASSERT_TRUE(runMainUntil([&] { return adapter->scanCodes.size() >= want.size(); }, 20s))
        << ::testing::PrintToString(adapter->scanCodes);
    EXPECT_EQ(adapter->scanCodes, want);

    GtkWidget *area = showFrameView();
    ASSERT_NE(area, nullptr);
    const auto at = desktop::screenOrigin(area);
    desktop::movePointer(at.x + 100, at.y + 50);
    desktop::pressButton(1, true);
    desktop::pressButton(1, false);
    auto clicks = [&] { return buttonEvents(protocols::MouseButtonChanged::Left); };
    ASSERT_TRUE(runMainUntil([&] { return clicks().size() == 2; }, 20s));
    const auto seen = clicks();
    // The pointer is at (100, 50) in the view. With the factor of 2, x is 100 * 2 = 200 and y is
    // (600 - 50) * 2 = 1100.
    EXPECT_EQ(seen[0].x, 200);
    EXPECT_EQ(seen[0].y, 1100) << "y counts up from the bottom of the view";
    EXPECT_TRUE(seen[0].state.leftPressed);
    EXPECT_FALSE(seen[1].state.leftPressed);
    EXPECT_EQ(seen[0].frame, (ui::Rect{{0, 0}, {1600, 1200}}));
}

TEST_F(StreamingWindowOnScreen, ThePointerComingInMakesTheStreamKeyAndItsSideButtonsArriveAsTheMiddleOne) {
    GtkWidget *area = showFrameView();
    ASSERT_NE(area, nullptr);
    // Another window, beside the stream, has the keyboard, and the pointer is in it.
    auto other = std::make_shared<ui::Window>(ui::Rect{{1000, 100}, {200, 150}});
    other->makeKeyAndOrderFront();
    auto *otherNative = ui::gtk::GtkBackend::nativeWindow(*other);
    // Both must hold: the toolkit sees the other window as key, and the server sends it the keys.
    ASSERT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(otherNative) && other->isKeyWindow(); }, 20s));
    const auto corner = desktop::screenOrigin(otherNative);
    // The pointer must start outside the stream, because it is its coming in that is tested. The
    // 200 ms that follow let any late change of focus show before the other window is checked
    // again.
    desktop::movePointer(corner.x + 50, corner.y + 50);
    (void)runMainUntil([] { return false; }, 200ms);
    ASSERT_TRUE(other->isKeyWindow());

    // Into the stream: its window is key again, and the X server sends it the keys.
    const auto at = desktop::screenOrigin(area);
    // This move is the whole of the user's action: no button is pressed, so the change of key
    // window comes from the pointer alone.
    desktop::movePointer(at.x + 100, at.y + 50);
    auto *streamNative = ui::gtk::GtkBackend::nativeWindow(*controller->window());
    EXPECT_TRUE(runMainUntil(
        [&] { return controller->window()->isKeyWindow() && desktop::holdsInputFocus(streamNative); }, 20s))
        << "the pointer came in and the stream stayed behind the other window's keyboard";
    EXPECT_FALSE(other->isKeyWindow());

    // X's buttons 8 and 9 (back and forward) and the middle one: each a middle button event.
    adapter->mouse.clear();
    // Three buttons with a press and a release each make 6 events: 0 and 1 from button 8, 2 and 3
    // from button 9, 4 and 5 from the real middle button.
    for (unsigned button : {8u, 9u, 2u}) {
        desktop::pressButton(button, true);
        desktop::pressButton(button, false);
    }
    auto middles = [&] { return buttonEvents(protocols::MouseButtonChanged::Middle); };
    ASSERT_TRUE(runMainUntil([&] { return middles().size() == 6; }, 20s)) << middles().size();
    const auto seen = middles();
    // The event names the middle button while its state says that none is held. With the real one
    // the state is true on the press and false on the release.
    EXPECT_FALSE(seen[0].state.middlePressed) << "a side button holds no middle button";
    EXPECT_FALSE(seen[2].state.middlePressed);
    EXPECT_TRUE(seen[4].state.middlePressed);
    EXPECT_FALSE(seen[5].state.middlePressed);
    EXPECT_EQ(seen[0].x, 200);
    other->close();
}

TEST_F(StreamingWindowOnScreen, OnABritishLayoutTheTwoIsoKeysArriveAsAMacIsoKeyboardSendsThemAndLeaveAsThemselves) {
    auto source = platform::ui::xkb::systemKeyboardInputSource();
    // setxkbmap changes the layout of the whole X server, so it has to be set back to "us" for the
    // tests that follow.
    ASSERT_EQ(std::system("setxkbmap gb"), 0);
    // Keys sent before the change has arrived would be handled under the old layout, so they wait
    // for the source to name the British one.
    const bool british =
        runMainUntil([&] { return source->selectedInputSourceId() == "com.apple.keylayout.British"; }, 20s);
    if (british) {
        // The key left of 1 and the ISO key beside left Shift.
        for (unsigned evdev : {41u, 86u}) {
            desktop::pressKey(evdev, true);
            desktop::pressKey(evdev, false);
        }
        ASSERT_TRUE(runMainUntil([&] { return adapter->scanCodes.size() >= 4; }, 20s))
            << ::testing::PrintToString(adapter->scanCodes);
    }
    EXPECT_EQ(std::system("setxkbmap us"), 0);
    // Comes after the layout is set back, because a failed ASSERT leaves the test at once.
    ASSERT_TRUE(british) << "the layout change never showed";
    // 41 is 29 in hex and 86 is 56, so each key leaves under its own code and not under the
    // other's.
    EXPECT_EQ(adapter->scanCodes, (Strings{"down 29", "up 29", "down 56", "up 56"}));
}

TEST_F(StreamingWindowOnScreen, FillsItsScreenAndLeavesFullScreenCappedToTheVisibleFrame) {
    auto window = controller->window();
    auto screen = ui::Application::shared().mainScreen();
    viewer::ScreenEntity entity{screen->name(), screen->frame()};
    controller->enterFullscreen(entity);
    // The flag and the size are waited for together, as the state can change before the window has
    // its new size.
    ASSERT_TRUE(
        runMainUntil([&] { return window->isFullScreen() && window->contentSize() == screen->frame().size; }, 20s))
        << window->contentSize();
    // The screen's name is kept while the window is full screen and is empty again after leaving.
    EXPECT_EQ(controller->savedScreenName(), screen->name());
    auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / "streaming-window-full-screen.png";
    // Put up before the snapshot, so that the picture is taken with the message requested.
    controller->showTransitionMessage(true, "Resizing the display...", true);
    (void)runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*window, png); }, 10s);

    controller->exitFullscreen();
    // The window has to come back to the 800 x 600 it was configured with, not just leave full
    // screen.
    ASSERT_TRUE(runMainUntil(
        [&] {
            return !window->isFullScreen() && window->contentSize() == ui::Size{800, 600};
        },
        20s))
        << window->contentSize();
    // The limit is the visible frame, the part of the screen left free for windows, which can be
    // smaller than the full frame used above.
    EXPECT_EQ(window->contentMaxSize(), screen->visibleFrame().size);
    EXPECT_EQ(controller->savedScreenName(), "");
    EXPECT_TRUE(std::filesystem::exists(png));
}

} // namespace
