// The sizes of a Mivo session with the simulator's instance on a real display (Xvfb, 1280 x 800, openbox): full
// screen asks the instance for the screen's size and its picture covers the screen; a resolution chosen in the
// settings window's display pane is drawn at that size and the pane shows it; leaving full screen gives the window
// back its place and size from before. The viewer is made of its real window factory, display layout manager and
// adapter factory. The pictures are read back from the screen and saved as screenshots.

#include "viewer/DisplayLayoutManager.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/SidebarButtonTag.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerManager.h"
#include "viewer/WindowControllerFactory.h"
#include "viewer/notifications/NotificationManager.h"
#include "viewer/notifications/PopupWindowController.h"
#include "viewer/notifications/SessionAlertWindowController.h"
#include "viewer/settings/DisplaySettingsViewController.h"
#include "viewer/settings/SidebarViewController.h"
#include "viewer/settings/UserSettingsWindowController.h"
#include "viewer/streaming/StreamingContainerView.h"
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/streaming/StreamingViewImpl.h"
#include "viewer/streaming/StreamingWindowController.h"

#include "support/FakeTarnikViewerDelegate.h"
#include "support/SimulatorViewerSession.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

std::shared_ptr<ui::Window> windowOf(const std::shared_ptr<viewer::IStreamingWindowController> &controller) {
    auto windowController = std::dynamic_pointer_cast<ui::WindowController>(controller);
    return windowController ? windowController->window() : nullptr;
}

// The heads of the instance's layout requests, "x,y widthxheight" each, one text per request.
std::vector<std::string> requestedLayouts() {
    std::vector<std::string> layouts;
    const auto log = viewer::testsupport::instanceLog();
    for (const auto &event : *log.find("events")->ifArray()) {
        if (*event.find("event")->ifString() != "layout") {
            continue;
        }
        std::string heads;
        for (const auto &head : *event.find("requested")->ifArray()) {
            auto field = [&](const char *name) { return std::to_string(*head.find(name)->ifInteger()); };
            heads += (heads.empty() ? "" : " ") + field("x") + "," + field("y") + " " + field("width") + "x" +
                     field("height");
        }
        layouts.push_back(std::move(heads));
    }
    return layouts;
}

std::string lastRequestedLayout() {
    const auto layouts = requestedLayouts();
    return layouts.empty() ? std::string() : layouts.back();
}

// The whole screen, 0xRRGGBB, rows top-down.
struct ScreenPixels {
    std::vector<std::uint32_t> pixels = viewer::guitests::grabScreen(0, 0, screenWidth, screenHeight);
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x)];
    }
    [[nodiscard]] bool save(const std::string &name) const {
        if (pixels.size() != static_cast<std::size_t>(screenWidth) * screenHeight) {
            return false;
        }
        std::vector<guint8> rgb;
        rgb.reserve(pixels.size() * 3);
        for (std::uint32_t p : pixels) {
            rgb.insert(rgb.end(), {guint8(p >> 16), guint8(p >> 8), guint8(p)});
        }
        GBytes *bytes = g_bytes_new(rgb.data(), rgb.size());
        GdkTexture *texture =
            gdk_memory_texture_new(screenWidth, screenHeight, GDK_MEMORY_R8G8B8, bytes, screenWidth * 3);
        const bool saved = gdk_texture_save_to_png(texture, (std::filesystem::path(QUORVEL_GUI_OUTPUT) / name).c_str());
        g_object_unref(texture);
        g_bytes_unref(bytes);
        return saved;
    }
};

// Where the instance's picture lies on the screen, drawn one screen pixel per remote pixel. The instance's
// pattern is the same in every row (bar the frame counter's blocks at the top left), and its blue rises by 3 from
// each column to the next: scaled, some steps come out 0 or 6.
struct Picture {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Picture &, const Picture &) = default;
};

std::ostream &operator<<(std::ostream &out, const Picture &p) {
    return out << p.width << "x" << p.height << " at (" << p.left << ", " << p.top << ")";
}

// The picture's run of columns through the screen point (x, y), and its rows: those equal to row y over that run
// (from 256 px in, past the frame counter).
Picture pictureThrough(const ScreenPixels &screen, int x, int y) {
    if (screen.pixels.size() != static_cast<std::size_t>(screenWidth) * screenHeight) {
        return {};
    }
    auto step = [&](int column) { return ((screen.at(column + 1, y) & 0xFF) - (screen.at(column, y) & 0xFF)) & 0xFF; };
    int left = x;
    while (left > 0 && step(left - 1) == 3) {
        --left;
    }
    int right = x;
    while (right + 1 < screenWidth && step(right) == 3) {
        ++right;
    }
    if (right == left) {
        return {};
    }
    auto sameRow = [&](int row) {
        for (int column = std::min(left + 256, right); column <= right; ++column) {
            if (screen.at(column, row) != screen.at(column, y)) {
                return false;
            }
        }
        return true;
    };
    int top = y;
    while (top > 0 && sameRow(top - 1)) {
        --top;
    }
    int bottom = y;
    while (bottom + 1 < screenHeight && sameRow(bottom + 1)) {
        ++bottom;
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Where the window's content lies on the screen, from its GTK window and the model's content size below the
// toolbar.
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Placement &, const Placement &) = default;
};

std::ostream &operator<<(std::ostream &out, const Placement &p) {
    return out << p.width << "x" << p.height << " at (" << p.x << ", " << p.y << ")";
}

Placement placementOf(ui::Window &window) {
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(window));
    if (native == nullptr || !gtk_widget_get_mapped(native)) {
        return {};
    }
    const auto origin = viewer::guitests::screenOrigin(native);
    return {origin.x, origin.y, gtk_widget_get_width(native), gtk_widget_get_height(native)};
}

// The bars a window shows for its scroll views (those the model asked for, not the toolkit's own indicators).
std::vector<GtkWidget *> shownScrollBars(ui::Window &window, GtkOrientation orientation) {
    std::vector<GtkWidget *> bars;
    std::vector<GtkWidget *> todo{static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(window))};
    while (!todo.empty()) {
        GtkWidget *w = todo.back();
        todo.pop_back();
        if (w == nullptr) {
            continue;
        }
        if (GTK_IS_SCROLLBAR(w) && gtk_widget_get_mapped(w) && GTK_IS_FIXED(gtk_widget_get_parent(w)) &&
            gtk_orientable_get_orientation(GTK_ORIENTABLE(w)) == orientation) {
            bars.push_back(w);
        }
        for (GtkWidget *c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
            todo.push_back(c);
        }
    }
    return bars;
}

// The clip view that shows a Mivo session's display in the window.
std::shared_ptr<ui::ClipView> displayClipView(const std::shared_ptr<viewer::IStreamingWindowController> &controller) {
    auto window = std::dynamic_pointer_cast<viewer::StreamingWindowController>(controller);
    auto views = window ? std::dynamic_pointer_cast<viewer::StreamingViewController>(window->streamingViewController())
                        : nullptr;
    auto view = views ? std::dynamic_pointer_cast<viewer::StreamingViewImpl>(views->view()) : nullptr;
    auto container = view ? view->streamingContainerView() : nullptr;
    auto scroll = container ? container->scrollView() : nullptr;
    return scroll ? scroll->contentView() : nullptr;
}

// The application's side, answering every text with its default.
class DefaultTextsDelegate final : public viewer::testsupport::FakeTarnikViewerDelegate {
public:
    std::string
    onTranslationRequest(viewer::ViewerTranslateType, const std::string &, const std::string &text) override {
        return text;
    }
};

// The real factory, keeping the settings window it makes for the test.
class KeepingWindowControllerFactory final : public viewer::IWindowControllerFactory {
public:
    std::shared_ptr<viewer::UserSettingsWindowController> settings;

    std::shared_ptr<viewer::IStreamingWindowController> createStreamingWindowController(
        std::optional<ui::Point> origin,
        bool isMainWindow,
        const std::shared_ptr<viewer::IViewerManager> &viewerManager,
        ui::Size contentSize) override {
        return real.createStreamingWindowController(origin, isMainWindow, viewerManager, contentSize);
    }
    std::shared_ptr<viewer::IFileStorageManagerWindowController> createFileStorageManagerWindowController() override {
        return real.createFileStorageManagerWindowController();
    }
    std::shared_ptr<viewer::IUserSettingsWindowController> createUserSettingsWindowController() override {
        settings =
            std::dynamic_pointer_cast<viewer::UserSettingsWindowController>(real.createUserSettingsWindowController());
        return settings;
    }
    std::vector<viewer::SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<viewer::IViewerManager> &viewerManager) override {
        return real.createSettingsSidebarConfigurations(viewerManager);
    }
    std::shared_ptr<viewer::IStreamingPerformanceWindowController>
    createStreamingPerformanceWindowController() override {
        return real.createStreamingPerformanceWindowController();
    }
    std::shared_ptr<viewer::ISelectedMonitorsWindowController> createSelectedMonitorsWindowController() override {
        return real.createSelectedMonitorsWindowController();
    }
    std::shared_ptr<viewer::IFileStorageManagerViewController> createFileStorageManagerViewController(
        const std::shared_ptr<viewer::IViewerManager> &viewerManager,
        const std::shared_ptr<viewer::INotificationManager> &notificationManager) override {
        return real.createFileStorageManagerViewController(viewerManager, notificationManager);
    }

private:
    viewer::WindowControllerFactory real;
};

class DisplaySizesOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(runMainUntil(viewer::guitests::windowManagerRunning, 20s))
            << "no window manager: openbox runs beside the tests";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
        viewer::testsupport::simulator().reset();
        manager = viewer::ViewerManager::create(
            std::make_shared<protocols::ProtocolAdapterFactory>(),
            factory,
            std::make_shared<viewer::PopupWindowController>(),
            std::make_shared<viewer::SessionAlertWindowController>(),
            layout,
            std::make_shared<viewer::NotificationManager>(),
            std::make_shared<viewer::testsupport::NoSessionMetrics>());
        manager->setTarnikViewerDelegate(delegate);
        const auto started = platform::async::syncWait(manager->start(
            viewer::testsupport::SimulatorViewerSession::client(),
            viewer::ViewerConfiguration::createDefault(),
            false));
        ASSERT_TRUE(started.success);
        ASSERT_TRUE(runMainUntil(
            [&] { return delegate->has("onStreamingStarted") && delegate->has("onDisplayChannelReady"); }, 20s));
        settled();
        window = windowOf(layout->mainWindowController());
        ASSERT_TRUE(window);
        ASSERT_TRUE(runMainUntil([&] { return placementOf(*window).width > 0; }, 20s));
    }
    void TearDown() override {
        if (factory->settings) {
            factory->settings->closeWindow();
        }
        if (manager) {
            (void)manager->stop(false);
            (void)runMainUntil(
                [] { return *viewer::testsupport::instanceLog().find("connections")->ifInteger() == 0; }, 20s);
        }
        layout->closeAllWindowControllers(false);
        (void)runMainUntil([] { return ui::Application::shared().windows().empty(); }, 5s);
    }

    // Waits until the layout change under way (if any) is over.
    void settled() {
        ASSERT_TRUE(runMainUntil([&] { return !layout->isRequestDisplayLayoutInProgress(); }, 20s))
            << "the layout change never ended";
    }
    // The layouts that |change| asks the instance for, once its layout change has ended.
    std::vector<std::string> layoutsAskedBy(const std::function<void()> &change) {
        const auto before = requestedLayouts().size();
        change();
        EXPECT_TRUE(runMainUntil(
            [&] { return requestedLayouts().size() > before && !layout->isRequestDisplayLayoutInProgress(); }, 20s))
            << "no layout was asked for, or its change never ended";
        const auto after = requestedLayouts();
        return {after.begin() + static_cast<std::ptrdiff_t>(std::min(before, after.size())), after.end()};
    }
    // The picture on the screen once it has the |wanted| shape (the last frames of the change may still show the
    // old one); the last screen read is saved as |name|. Reading the screen keeps the main loop and the X server
    // busy: a few reads a second leave the stream its time.
    Picture pictureOnScreen(int x, int y, const Picture &wanted, const std::string &name) {
        Picture seen;
        std::optional<ScreenPixels> last;
        auto next = std::chrono::steady_clock::now();
        (void)runMainUntil(
            [&] {
                if (std::chrono::steady_clock::now() < next) {
                    return false;
                }
                next = std::chrono::steady_clock::now() + 200ms;
                last.emplace();
                seen = pictureThrough(*last, x, y);
                return seen == wanted;
            },
            10s);
        EXPECT_TRUE(last && last->save(name)) << name;
        return seen;
    }
    // The layouts that entering full screen asks for.
    std::vector<std::string> enterFullScreen() {
        auto layouts = layoutsAskedBy([&] { manager->toggleFullscreen(); });
        EXPECT_TRUE(window->isFullScreen());
        return layouts;
    }
    // Waits until the desktop has settled the window |where| it was (the size and place it can keep).
    void backAt(const Placement &where) {
        EXPECT_TRUE(runMainUntil([&] { return placementOf(*window) == where; }, 10s)) << placementOf(*window);
    }
    void leaveFullScreen() {
        manager->toggleFullscreen();
        ASSERT_TRUE(runMainUntil([&] { return !window->isFullScreen(); }, 20s));
        settled();
    }

    std::shared_ptr<DefaultTextsDelegate> delegate = std::make_shared<DefaultTextsDelegate>();
    std::shared_ptr<KeepingWindowControllerFactory> factory = std::make_shared<KeepingWindowControllerFactory>();
    std::shared_ptr<viewer::DisplayLayoutManager> layout = std::make_shared<viewer::DisplayLayoutManager>();
    std::shared_ptr<viewer::ViewerManager> manager;
    std::shared_ptr<ui::Window> window;
};

// The window is made smaller first: a layout asked for before the desktop has given the window the screen's size
// reads what the window had (its content's size, or that with the toolbar's height), not the screen's.
TEST_F(DisplaySizesOnScreenTest, FullScreenAsksForTheScreenAndItsPictureCoversItAndLeavingGivesTheFrameBack) {
    (void)layoutsAskedBy([&] {
        window->setContentSize({800, 600});
        (void)manager->updateStreamingViewSize(viewer::ViewerDisplayResolution::AdaptiveDisplayResolution());
    });
    const auto toolbar = placementOf(*window).height - 600;
    EXPECT_EQ(lastRequestedLayout(), "0,0 800x600");
    const auto frame = window->frame();
    const auto before = placementOf(*window);

    EXPECT_EQ(enterFullScreen(), (std::vector<std::string>{"0,0 1280x800"})) << "the whole screen, from the start";
    EXPECT_EQ(window->contentSize(), (ui::Size{screenWidth, screenHeight}));
    EXPECT_EQ(
        pictureOnScreen(640, 400, {0, 0, screenWidth, screenHeight}, "display-full-screen.png"),
        (Picture{0, 0, screenWidth, screenHeight}))
        << "the remote picture covers the screen, one pixel for one";

    leaveFullScreen();
    EXPECT_EQ(window->frame(), frame) << "the place and content size saved on entry";
    EXPECT_EQ(lastRequestedLayout(), "0,0 800x600");
    backAt(before);
    const auto content = placementOf(*window);
    EXPECT_EQ(
        pictureOnScreen(
            content.x + 400,
            content.y + toolbar + 300,
            {content.x, content.y + toolbar, 800, 600},
            "display-windowed.png"),
        (Picture{content.x, content.y + toolbar, 800, 600}));
}

// The window comes up centred across the screen, which it fills from top to bottom (toolbar and window manager's
// frame included). A place the viewer gives it is kept inside the work area, which a panel of the desktop takes a
// strip of, and the model's frame follows where the desktop put the window. The end-session question, asked from
// the stream, opens over it and in front of it.
TEST_F(DisplaySizesOnScreenTest, TheWindowIsPlacedInsideTheWorkAreaAndTheEndSessionQuestionOpensOverIt) {
    using viewer::guitests::frameOf;
    using viewer::guitests::ScreenRect;
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
    const auto shown = frameOf(native);
    EXPECT_NEAR(shown.x, (screenWidth - shown.width) / 2, 1) << "not centred";
    EXPECT_GE(shown.y, 0);
    EXPECT_LE(shown.y + shown.height, screenHeight);

    (void)layoutsAskedBy([&] {
        window->setContentSize({800, 600});
        (void)manager->updateStreamingViewSize(viewer::ViewerDisplayResolution::AdaptiveDisplayResolution());
    });
    constexpr int panelHeight = 40;
    const auto panel = viewer::guitests::showTopPanel(screenWidth, panelHeight);
    ASSERT_NE(panel, 0u);
    const std::shared_ptr<void> removePanel(nullptr, [panel](void *) { viewer::guitests::removePanel(panel); });
    ASSERT_TRUE(runMainUntil(
        [&] {
            auto screen = window->screen();
            return screen && screen->visibleFrame().size.height == screenHeight - panelHeight;
        },
        10s))
        << "the screen's visible frame never left the panel out";

    // Beyond the screen's left edge, its top under the panel (the model's y counts up from the screen's foot).
    const int toolbar = placementOf(*window).height - 600;
    window->setFrameOrigin({-300, static_cast<double>(screenHeight - 600 - toolbar - 10)});
    ScreenRect placed;
    EXPECT_TRUE(runMainUntil(
        [&] {
            placed = frameOf(native);
            return placed.x == 0 && placed.y == panelHeight;
        },
        10s))
        << placed.x << ", " << placed.y;
    EXPECT_TRUE(runMainUntil(
        [&] {
            const auto content = placementOf(*window);
            return window->frame().origin ==
                   ui::Point{
                       static_cast<double>(content.x), static_cast<double>(screenHeight - content.y - content.height)};
        },
        10s))
        << "the model's frame " << window->frame().origin.x << ", " << window->frame().origin.y;

    // The question runs its own main loop until it is answered: a timer of the test looks at it meanwhile, takes the
    // screenshot and answers Cancel (the session goes on).
    struct Question {
        GtkWindow *over = nullptr;
        std::chrono::steady_clock::time_point until;
        std::string text;
        ScreenRect frame;
        bool inFront = false;
        bool saved = false;
        bool answered = false;
    } question;
    question.over = GTK_WINDOW(native);
    question.until = std::chrono::steady_clock::now() + 10s;
    const guint watch = g_timeout_add(
        100,
        +[](gpointer data) -> gboolean {
            auto &q = *static_cast<Question *>(data);
            GtkWindow *dialog = nullptr;
            GListModel *toplevels = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(toplevels) && dialog == nullptr; ++i) {
                auto *candidate = GTK_WINDOW(g_list_model_get_item(toplevels, i));
                if (gtk_window_get_transient_for(candidate) == q.over && gtk_window_get_modal(candidate)) {
                    dialog = candidate;
                }
                g_object_unref(candidate);
            }
            if (dialog == nullptr || !viewer::guitests::isViewable(dialog)) {
                return std::chrono::steady_clock::now() < q.until ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            }
            q.frame = frameOf(dialog);
            const auto parent = frameOf(q.over);
            const bool over = q.frame.x > parent.x && q.frame.x + q.frame.width < parent.x + parent.width &&
                              q.frame.y > parent.y && q.frame.y + q.frame.height < parent.y + parent.height;
            if (!over && std::chrono::steady_clock::now() < q.until) {
                return G_SOURCE_CONTINUE;
            }
            q.inFront = viewer::guitests::stackedAbove(dialog, q.over);
            q.saved = ScreenPixels().save("end-session-question.png");
            // Its texts, then its last button: Cancel.
            GtkWidget *cancel = nullptr;
            std::vector<GtkWidget *> todo{GTK_WIDGET(dialog)};
            while (!todo.empty()) {
                GtkWidget *widget = todo.back();
                todo.pop_back();
                if (GTK_IS_LABEL(widget)) {
                    q.text += gtk_label_get_text(GTK_LABEL(widget));
                    q.text += "\n";
                }
                if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) != nullptr &&
                    std::string(gtk_button_get_label(GTK_BUTTON(widget))) == "Cancel") {
                    cancel = widget;
                }
                for (GtkWidget *child = gtk_widget_get_first_child(widget); child != nullptr;
                     child = gtk_widget_get_next_sibling(child)) {
                    todo.push_back(child);
                }
            }
            if (cancel != nullptr) {
                g_signal_emit_by_name(cancel, "clicked");
            } else {
                gtk_window_destroy(dialog);
            }
            q.answered = true;
            return G_SOURCE_REMOVE;
        },
        &question);
    manager->confirmEndSession(true, false);
    const bool answered = runMainUntil([&] { return question.answered; }, 20s);
    if (!answered) {
        g_source_remove(watch);
    }
    ASSERT_TRUE(answered) << "the end-session question never opened";
    EXPECT_NE(question.text.find("Do you want to end your session?"), std::string::npos) << question.text;
    const auto parent = frameOf(native);
    EXPECT_GT(question.frame.x, parent.x);
    EXPECT_LT(question.frame.x + question.frame.width, parent.x + parent.width);
    EXPECT_GT(question.frame.y, parent.y);
    EXPECT_LT(question.frame.y + question.frame.height, parent.y + parent.height)
        << "the question (" << question.frame.x << ", " << question.frame.y << " " << question.frame.width << "x"
        << question.frame.height << ") not over the stream (" << parent.x << ", " << parent.y << " " << parent.width
        << "x" << parent.height << ")";
    EXPECT_TRUE(question.inFront) << "the question behind the stream";
    EXPECT_TRUE(question.saved);
    EXPECT_TRUE(window->isVisible()) << "answered Cancel, the stream goes on";
}

TEST_F(DisplaySizesOnScreenTest, AResolutionChosenInTheDisplayPaneIsDrawnAtItsSizeAndThePaneShowsIt) {
    const auto frame = window->frame();
    const auto before = placementOf(*window);
    EXPECT_EQ(enterFullScreen(), (std::vector<std::string>{"0,0 1280x800"}));
    ASSERT_EQ(manager->showUserSettingsUI().success, true);
    ASSERT_TRUE(factory->settings);
    ASSERT_TRUE(
        runMainUntil([&] { return factory->settings->window() && factory->settings->window()->isVisible(); }, 20s));
    auto sidebar = factory->settings->sidebarViewController();
    std::shared_ptr<viewer::DisplaySettingsViewController> pane;
    for (auto &configuration : sidebar->configurations()) {
        if (auto found =
                std::dynamic_pointer_cast<viewer::DisplaySettingsViewController>(configuration.viewController())) {
            pane = found;
        }
    }
    ASSERT_TRUE(pane);
    // The user's click on the sidebar's entry, then the choice in the pane's pop-up.
    for (const auto &button : sidebar->buttons()) {
        if (button->tag() == static_cast<int>(viewer::SidebarButtonTag::display)) {
            GtkWidget *native = nullptr;
            ASSERT_TRUE(runMainUntil(
                [&] { return (native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*button))); }, 10s));
            g_signal_emit_by_name(native, "clicked");
        }
    }
    ASSERT_EQ(sidebar->currentContentViewController(), pane);
    auto &popup = *pane->displayResolutionPopup;
    GtkDropDown *dropDown = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            dropDown = GTK_DROP_DOWN(ui::gtk::GtkBackend::nativeControl(popup));
            return dropDown != nullptr && gtk_widget_get_mapped(GTK_WIDGET(dropDown)) &&
                   popup.titleOfSelectedItem() == "Adapt automatically";
        },
        10s));
    int wanted = -1;
    for (std::size_t i = 0; i < popup.items().size(); ++i) {
        if (popup.items()[i]->title == "1280 x 720") {
            wanted = static_cast<int>(i);
        }
    }
    ASSERT_GE(wanted, 0);
    EXPECT_EQ(
        layoutsAskedBy([&] { gtk_drop_down_set_selected(dropDown, static_cast<guint>(wanted)); }),
        (std::vector<std::string>{"0,0 1280x720"}));
    EXPECT_EQ(manager->getCurrentDisplayResolution()->name(), "1280 x 720");
    // The pane shows the choice, in the model and on the screen.
    EXPECT_TRUE(runMainUntil(
        [&] {
            auto *shown = GTK_STRING_OBJECT(gtk_drop_down_get_selected_item(dropDown));
            return popup.titleOfSelectedItem() == "1280 x 720" && shown != nullptr &&
                   std::string(gtk_string_object_get_string(shown)) == "1280 x 720";
        },
        10s))
        << popup.titleOfSelectedItem();
    EXPECT_EQ(delegate->matching("onViewerUserSettingUpdated").size(), 1u) << "the choice is stored";
    factory->settings->closeWindow();

    // Centred on the screen, between black bars, one pixel for one.
    EXPECT_EQ(
        pictureOnScreen(640, 400, {0, 40, 1280, 720}, "display-1280x720-full-screen.png"), (Picture{0, 40, 1280, 720}));
    EXPECT_EQ(ScreenPixels().at(640, 20), 0u);

    // Windowed, the window has its old size back; the picture keeps its own, shown from its left edge and
    // centred in height (the window's foot may lie below the screen's), wider than the window: a scroll bar runs
    // along the window's foot, over the picture's last rows where they reach it.
    leaveFullScreen();
    EXPECT_EQ(window->frame(), frame);
    EXPECT_EQ(lastRequestedLayout(), "0,0 1280x720") << "a fixed resolution asks for nothing new";
    backAt(before);
    std::vector<GtkWidget *> bars;
    ASSERT_TRUE(
        runMainUntil([&] { return (bars = shownScrollBars(*window, GTK_ORIENTATION_HORIZONTAL)).size() == 1; }, 10s))
        << "no scroll bar for the picture wider than the window";
    EXPECT_TRUE(shownScrollBars(*window, GTK_ORIENTATION_VERTICAL).empty()) << "the picture is not the taller";
    const int width = static_cast<int>(frame.size.width);
    const int height = static_cast<int>(frame.size.height);
    const int top = before.y + (before.height - height) + (height - 720) / 2;
    const int barTop = viewer::guitests::screenOrigin(bars[0]).y;
    const Picture windowed{before.x, top, width, std::min({720, screenHeight - top, barTop - top})};
    EXPECT_EQ(pictureOnScreen(before.x + width / 2, top + 300, windowed, "display-1280x720-windowed.png"), windowed);
}

// A fixed resolution wider and taller than the window shows part of it with a scroll bar along each edge, which the
// user drags to see the far side; an adaptive resolution follows the window again, and the window, dragged down to
// nearly nothing, keeps its least content size and never asks for a remote display smaller than the least one. The
// window is made smaller first, so that all of it lies on the screen.
TEST_F(DisplaySizesOnScreenTest, AResolutionLargerThanTheWindowScrollsWithBarsAndTheWindowKeepsItsMinimum) {
    const auto minimum = viewer::ViewerDisplayResolution::minimumProfile();
    EXPECT_EQ(window->contentMinSize(), (ui::Size{minimum.width, minimum.height}));
    EXPECT_EQ(
        layoutsAskedBy([&] {
            window->setContentSize({1024, 640});
            (void)manager->updateStreamingViewSize(viewer::ViewerDisplayResolution::AdaptiveDisplayResolution());
        }),
        (std::vector<std::string>{"0,0 1024x640"}));
    auto clip = displayClipView(layout->mainWindowController());
    ASSERT_TRUE(clip);
    auto resolution = [&](const std::string &name) -> std::shared_ptr<const viewer::ViewerDisplayResolution> {
        for (const auto &r : manager->getSupportedDisplayResolutions()) {
            if (r->name() == name) {
                return r;
            }
        }
        return nullptr;
    };
    auto large = resolution("1280 x 720");
    ASSERT_TRUE(large);
    EXPECT_EQ(
        layoutsAskedBy([&] { (void)manager->updateStreamingViewSize(large); }),
        (std::vector<std::string>{"0,0 1280x720"}));
    EXPECT_EQ(clip->documentView()->frame().size, (ui::Size{1280, 720}));
    EXPECT_EQ(clip->frame().size, (ui::Size{1024, 640}));

    // A bar along the foot and one along the right edge, over the picture's edges.
    std::vector<GtkWidget *> horizontal;
    std::vector<GtkWidget *> vertical;
    ASSERT_TRUE(runMainUntil(
        [&] {
            horizontal = shownScrollBars(*window, GTK_ORIENTATION_HORIZONTAL);
            vertical = shownScrollBars(*window, GTK_ORIENTATION_VERTICAL);
            return horizontal.size() == 1 && vertical.size() == 1;
        },
        10s))
        << horizontal.size() << " horizontal and " << vertical.size() << " vertical bars";
    // The window's content lies below its toolbar.
    const auto placed = placementOf(*window);
    const int left = placed.x;
    const int top = placed.y + placed.height - 640;
    const auto bar = viewer::guitests::screenOrigin(horizontal[0]);
    const int barWidth = gtk_widget_get_width(horizontal[0]);
    const int barHeight = gtk_widget_get_height(horizontal[0]);
    const int sideWidth = gtk_widget_get_width(vertical[0]);
    EXPECT_EQ(bar.x, left);
    EXPECT_EQ(bar.y + barHeight, top + 640) << "along the window's foot";
    EXPECT_EQ(viewer::guitests::screenOrigin(vertical[0]).x + sideWidth, left + 1024) << "along its right edge";
    EXPECT_EQ(viewer::guitests::screenOrigin(vertical[0]).y, top);
    // The picture from its left edge on, across the window and down to the bars, one pixel for one.
    const Picture wanted{left, top, 1024 - sideWidth, 640 - barHeight};
    EXPECT_EQ(pictureOnScreen(left + 400, top + 300, wanted, "display-1280x720-scroll-bars.png"), wanted);
    EXPECT_EQ(clip->boundsOrigin().x, 0);

    // The user drags the horizontal bar's slider to the far end: the model's clip view shows the right edge.
    const int y = bar.y + barHeight / 2;
    viewer::guitests::movePointer(bar.x + 8, y);
    viewer::guitests::pressButton(1, true);
    for (int x = bar.x + 8; x <= bar.x + barWidth + 40; x += 40) {
        viewer::guitests::movePointer(x, y);
        (void)runMainUntil([] { return false; }, 10ms);
    }
    viewer::guitests::pressButton(1, false);
    EXPECT_TRUE(runMainUntil([&] { return clip->boundsOrigin().x == 1280 - 1024; }, 10s))
        << "the model's clip view stayed at x " << clip->boundsOrigin().x;
    (void)runMainUntil([] { return false; }, 300ms); // drawn at its new place
    EXPECT_TRUE(ScreenPixels().save("display-1280x720-scrolled.png"));

    // Adaptive again: the picture follows the window and needs no bars.
    EXPECT_EQ(
        layoutsAskedBy([&] {
            (void)manager->updateStreamingViewSize(viewer::ViewerDisplayResolution::AdaptiveDisplayResolution());
        }),
        (std::vector<std::string>{"0,0 1024x640"}));
    EXPECT_TRUE(runMainUntil(
        [&] {
            return shownScrollBars(*window, GTK_ORIENTATION_HORIZONTAL).empty() &&
                   shownScrollBars(*window, GTK_ORIENTATION_VERTICAL).empty();
        },
        10s));

    // Dragged down towards its toolbar, the window stops at its least content size, and the layout it asks for is
    // no smaller.
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
    const auto asked = layoutsAskedBy([&] { viewer::guitests::resizeAsTheUser(native, 601, 48); });
    EXPECT_TRUE(runMainUntil(
        [&] {
            return window->contentSize() == ui::Size{minimum.width, minimum.height};
        },
        10s))
        << window->contentSize();
    (void)runMainUntil([] { return false; }, 500ms); // the desktop's last answer
    EXPECT_EQ(window->contentSize(), (ui::Size{minimum.width, minimum.height})) << "no smaller than its minimum";
    EXPECT_GE(gtk_widget_get_width(native), static_cast<int>(minimum.width));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(lastRequestedLayout(), "0,0 800x600");
    for (const auto &heads : requestedLayouts()) {
        const auto size = heads.substr(heads.find(' ') + 1);
        const auto x = size.find('x');
        EXPECT_GE(std::stoi(size.substr(0, x)), static_cast<int>(minimum.width)) << heads;
        EXPECT_GE(std::stoi(size.substr(x + 1)), static_cast<int>(minimum.height)) << heads;
    }
    EXPECT_TRUE(runMainUntil(
        [&] {
            return ui::gtk::GtkBackend::saveSnapshot(
                *window, std::filesystem::path(QUORVEL_GUI_OUTPUT) / "display-window-at-its-minimum.png");
        },
        20s));
}

} // namespace
