/*
 * Puts the streaming window on a real X display through GTK, with a window manager running beside
 * it, and checks what the desktop makes of it. The fixture builds a window, a recording controller
 * and a view controller around a fake view; its tests then resize the window or toggle full screen
 * and compare sizes, hook order and saved pictures. The placement test takes its controller from
 * the factory instead and compares the window's first mapped rectangle with the work area. The
 * desktop answers asynchronously, so the tests run the main loop with runMainUntil until a
 * condition holds or its time is up.
 */
#include "viewer/IStreamingWindowController.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerNibs.h"
#include "viewer/WindowControllerBase.h"
#include "viewer/WindowControllerFactory.h"
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/streaming/StreamingViewImpl.h"

#include "support/FakeStreamingView.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

// Records the hooks in order, each with the full-screen flag as the hook sees it.
class RecordingWindowController final : public viewer::WindowControllerBase {
public:
    using WindowControllerBase::WindowControllerBase;
    // Oldest first. SetUp already shows the window, so entries can be here before a test's body
    // starts.
    std::vector<std::string> hooks;
    void onWindowActivated() override { note("activated"); }
    void onWindowResize() override { note("resize"); }
    void onWindowChangeScreen() override { note("changeScreen"); }
    void onWindowEnterFullscreen() override { note("enterFullscreen"); }
    void onWindowExitFullscreen() override { note("exitFullscreen"); }
    // The hooks other than activation, which the desktop may repeat.
    [[nodiscard]] std::vector<std::string> transitions() const {
        std::vector<std::string> out;
        for (const auto &h : hooks) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: "activated(toggling)" is dropped along with "activated", while "resize" stays.
            if (h.rfind("activated", 0) != 0) {
                out.push_back(h);
            }
        }
        return out;
    }

private:
    // The flag is read at the moment of the call: a hook that runs inside a transition is stored
    // as "enterFullscreen(toggling)", one that runs after it as "enterFullscreen". The lists the
    // tests expect depend on this spelling.
    void note(const char *hook) { hooks.push_back(std::string(hook) + (isTogglingFullscreen() ? "(toggling)" : "")); }
};

// Takes width and height from the PNG header without decoding the picture: after the 8-byte
// signature and the IHDR chunk's length and type, they lie at bytes 16 and 20, high byte first. A
// file that cannot be opened leaves the buffer zeroed and gives {0, 0}, which no test expects.
std::pair<unsigned, unsigned> pngSize(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char *>(h), sizeof h);
    auto be32 = [&](int at) {
        return (unsigned(h[at]) << 24) | (unsigned(h[at + 1]) << 16) | (unsigned(h[at + 2]) << 8) | h[at + 3];
    };
    // For a picture 800 wide, bytes 16 to 19 are 00 00 03 20, which gives 3 * 256 + 32 = 800.
    return {be32(16), be32(20)};
}

// GoogleTest makes a new fixture object for each test, so window, controller and view belong to
// one test, while the nib registration is process-wide and has to be put back in TearDown.
class StreamingWindowOnScreenTest : public ::testing::Test {
protected:
    // The asserts are fatal: without a display or a window manager the test's body is not run, but
    // TearDown still is, so it must not rely on the members having been set.
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(runMainUntil(viewer::guitests::windowManagerRunning, 20s))
            << "no window manager: openbox runs beside the tests";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        // Registered before the view controller exists, so that the fake is what it gets when it
        // asks for its view. The builder keeps a second reference in the fixture, through which
        // the tests reach the controls.
        viewer::nib::registerViewNib("StreamingView", [this] {
            view = std::make_shared<viewer::testsupport::FakeStreamingView>();
            return view;
        });
        window = std::make_shared<ui::Window>(
            ui::Rect{{100, 100}, {800, 600}}, ui::windowStyleTitled | ui::windowStyleResizable);
        window->setTitle("Streaming");
        controller = std::make_shared<RecordingWindowController>(window);
        controller->adoptWindow();
        viewController = std::make_shared<viewer::StreamingViewController>();
        window->setContentViewController(viewController);
        controller->showWindow();
    }
    void TearDown() override {
        // The layout's own builder again: the fake's builder holds this test, and later tests of the process load
        // the layout.
        viewer::nib::registerViewNib("StreamingView", [] {
            return viewer::StreamingViewImpl::create({{0, 0}, {800, 600}});
        });
    }

    // Null until the nib builder has run, which is why a test that uses it asserts it first.
    std::shared_ptr<viewer::testsupport::FakeStreamingView> view;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RecordingWindowController> controller;
    std::shared_ptr<viewer::StreamingViewController> viewController;
};

TEST_F(StreamingWindowOnScreenTest, ShowsTheTransitionPanelWithItsTextAndProgress) {
    ASSERT_TRUE(view);
    viewController->showTransitionMessage(true, "Connecting...", true);
    auto *label = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*view->transition->txtTransitionStatus));
    auto *spinner = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*view->transition->progressIndicator));
    // The native label may not exist yet at the first lookup, so the condition looks it up again
    // on each pass and leaves the result in label for the checks below.
    ASSERT_TRUE(runMainUntil(
        [&] {
            return label != nullptr || (label = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(
                                            *view->transition->txtTransitionStatus))) != nullptr;
        },
        10s));
    EXPECT_FALSE(view->transition->isHidden());
    EXPECT_TRUE(view->transition->progressIndicator->isAnimating());
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Connecting...");
    // Looked up once more: the lookup before the wait may have come too early and given null.
    spinner = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*view->transition->progressIndicator));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(gtk_widget_is_visible(spinner));

    auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / "streaming-transition.png";
    // A picture left by an earlier run would otherwise satisfy the size check below.
    std::filesystem::remove(png);
    // This first save only waits until the window can be pictured at all; the picture that counts
    // is the one taken after the extra frames, which overwrites it.
    EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*window, png); }, 20s));
    (void)runMainUntil([] { return false; }, 300ms); // a few frames, so that the panel is drawn
    ASSERT_TRUE(ui::gtk::GtkBackend::saveSnapshot(*window, png));
    EXPECT_EQ(pngSize(png), (std::pair<unsigned, unsigned>{800, 600}));
}

// The resize comes first: the size the window returns to from full screen is the user's.
TEST_F(StreamingWindowOnScreenTest, AResizeAndAFullScreenRoundTripReachTheHooksInOrder) {
    // Activation has to come before the resize, because the test ends by expecting "activated" as
    // the first hook.
    ASSERT_TRUE(runMainUntil([&] { return window->isKeyWindow(); }, 10s));

    viewer::guitests::resizeAsTheUser(ui::gtk::GtkBackend::nativeWindow(*window), 900, 700);
    // Three things must have settled: the content has the new size, the live resize is over, and
    // the last transition is a plain "resize", one noted outside a full-screen toggle. Toggling
    // earlier could mix the two sequences.
    ASSERT_TRUE(runMainUntil(
        [&] {
            return window->contentSize() == ui::Size{900, 700} && !controller->isLiveResizing() &&
                   !controller->transitions().empty() && controller->transitions().back() == "resize";
        },
        10s))
        << window->contentSize();
    // The desktop may report the user's size more than once.
    controller->hooks.erase(std::unique(controller->hooks.begin(), controller->hooks.end()), controller->hooks.end());

    window->toggleFullScreen();
    EXPECT_TRUE(controller->isTogglingFullscreen()) << "the transition runs until the desktop applied it";
    ASSERT_TRUE(window->screen());
    const ui::Size screen = window->screen()->frame().size;
    // The desktop reports the state before it applies the screen's size: the window hears of full screen once the
    // content has that size, as what the end of the transition sets off (a new remote layout) reads it.
    ASSERT_TRUE(runMainUntil([&] { return window->isFullScreen() && !controller->isTogglingFullscreen(); }, 20s));
    EXPECT_EQ(window->contentSize(), screen);
    window->toggleFullScreen();
    // Leaving full screen and getting the old size back are separate steps of the desktop, so both
    // are waited for. 900x700 differs from the initial 800x600, which shows that the user's size
    // was kept and not the first one.
    ASSERT_TRUE(runMainUntil(
        [&] {
            return !window->isFullScreen() && !controller->isTogglingFullscreen() &&
                   window->contentSize() == ui::Size{900, 700};
        },
        20s))
        << window->contentSize() << " is not the user's size back";
    // Only the first three entries are compared, as further resize reports may follow the exit.
    // The "(toggling)" suffix shows that both full-screen hooks ran before the flag was cleared.
    const auto transitions = controller->transitions();
    ASSERT_GE(transitions.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(transitions.begin(), transitions.begin() + 3),
        (std::vector<std::string>{"resize", "enterFullscreen(toggling)", "exitFullscreen(toggling)"}));
    EXPECT_FALSE(controller->hooks.empty());
    EXPECT_EQ(controller->hooks.front(), "activated");
}

// A window the user made larger can be made smaller again, below its first size, down to its minimum.
TEST_F(StreamingWindowOnScreenTest, AWindowGrownByTheUserShrinksBackDownToItsMinimum) {
    window->setContentMinSize({480, 360});
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
    // Asks for a size as the desktop would and waits until the window's own record and the GTK
    // widget agree on it, as one may follow the other with a delay. Each call therefore starts
    // from a settled window.
    const auto resized = [&](unsigned width, unsigned height) {
        viewer::guitests::resizeAsTheUser(native, width, height);
        const ui::Size wanted{static_cast<double>(width), static_cast<double>(height)};
        EXPECT_TRUE(runMainUntil(
            [&] {
                return window->contentSize() == wanted && gtk_widget_get_width(native) == static_cast<int>(width) &&
                       gtk_widget_get_height(native) == static_cast<int>(height);
            },
            10s))
            << window->contentSize() << ", on screen " << gtk_widget_get_width(native) << "x"
            << gtk_widget_get_height(native);
    };
    resized(1000, 720);
    // Below the initial 800x600 but above the 480x360 minimum, so the first size must not act as a
    // lower limit.
    resized(640, 400);
    auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / "window-shrunk.png";
    std::filesystem::remove(png);
    EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*window, png); }, 20s));
    EXPECT_EQ(pngSize(png), (std::pair<unsigned, unsigned>{640, 400}));

    viewer::guitests::resizeAsTheUser(native, 200, 100);
    (void)runMainUntil([] { return false; }, 500ms); // the desktop's answer
    // The size was 640x400 before the request for 200x100, so 480x360 shows that the request was
    // acted on and limited, not ignored.
    EXPECT_EQ(window->contentSize(), (ui::Size{480, 360})) << "no smaller than its minimum";
    EXPECT_GE(gtk_widget_get_width(native), 480);
    EXPECT_GE(gtk_widget_get_height(native), 360);
}

// The session's first window, shown as the session shows it while it connects: the window manager maps it centred
// on the work area (as the code asks), not at the screen's left edge with its bottom below the screen to move it
// there later; also when the window manager takes it only after GDK has written the window's size hints anew, as on
// a loaded machine.
TEST(StreamingWindowPlacementOnScreenTest, TheConnectingWindowIsCentredWhenTheServerFirstShowsIt) {
    // This test has no fixture, so it makes the same checks of display and window manager itself.
    ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
    ASSERT_TRUE(runMainUntil(viewer::guitests::windowManagerRunning, 20s))
        << "no window manager: openbox runs beside the tests";
    platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
    struct Case {
        const char *name;
        bool late;
    };
    for (const Case c : {Case{"the window manager at once", false}, Case{"the window manager late", true}}) {
        // The late case has to stop the window manager's process and so needs its pid. The prompt
        // case still runs, and the skip at the end reports the gap.
        if (c.late && !viewer::guitests::LateWindowManager::available()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const auto profile = viewer::ViewerDisplayResolution::defaultStaticProfile();
        const ui::Size size{profile.width, profile.height};
        auto controller =
            viewer::WindowControllerFactory().createStreamingWindowController(std::nullopt, true, nullptr, size);
        std::shared_ptr<ui::Window> window; // once shown
        // Gives null until the window is assigned after showWindow; LateWindowManager ignores
        // events as long as it gets null. It captures window by reference, so later calls see the
        // assigned one.
        const auto native = [&window] { return window ? ui::gtk::GtkBackend::nativeWindow(*window) : nullptr; };
        std::optional<viewer::guitests::LateWindowManager> late;
        if (c.late) {
            // Both this and the recorder listen to X events and must be connected before the
            // window is shown, or they could miss the start. Declared after window, they are also
            // destroyed before it.
            late.emplace(native);
        }
        viewer::guitests::MapRecorder maps;
        controller->showWindow();
        window = std::dynamic_pointer_cast<ui::WindowController>(controller)->window();
        ASSERT_TRUE(window);
        controller->center();
        controller->makeKeyAndOrderFront();
        controller->showTransitionMessage(true, "Connecting...", true);
        ASSERT_TRUE(runMainUntil([&] { return !maps.mapsOf(native()).empty(); }, 20s));
        if (late) {
            EXPECT_TRUE(late->tookTheWindowLate()) << "GDK wrote the size hints anew while the window manager waited";
        }

        // The first rectangle, not the latest: a window that appears elsewhere and is then moved
        // to the centre has to fail.
        const auto first = maps.mapsOf(native()).front();
        const auto area = viewer::guitests::workArea();
        // Half of the spare width lies to the left, a third of the spare height above. In a
        // 1920x1080 area at 0,0 a 1282x752 frame belongs at 319,109. A frame 2000 wide would give
        // -40, which max raises to the area's edge.
        const int x = std::max(area.x, area.x + (area.width - first.width) / 2);
        const int y = std::max(area.y, area.y + (area.height - first.height) / 3);
        const auto where = [&] {
            return "first shown at " + std::to_string(first.x) + "," + std::to_string(first.y) + " (" +
                   std::to_string(first.width) + "x" + std::to_string(first.height) + ")";
        };
        EXPECT_NEAR(first.x, x, 1) << where();
        EXPECT_NEAR(first.y, y, 1) << where();
        // The recorded rectangle is the frame's when the window manager adds one, so it may be
        // wider than the content but not narrower.
        EXPECT_GE(first.width, static_cast<int>(size.width));
        controller->close();
    }
    platform::foundation::Bundle::setMain(nullptr);
    if (!viewer::guitests::LateWindowManager::available()) {
        GTEST_SKIP() << "the late window manager's case needs QUORVEL_WINDOW_MANAGER_PID: run through CTest";
    }
}

} // namespace
