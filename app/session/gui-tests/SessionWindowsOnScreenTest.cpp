// The in-session logon page in the modal window and the client options window, shown by the window manager
// through the GTK back end: what the user does in the widgets reaches the model, and the model's answers reach
// the widgets.

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IDependencyResolver.h"
#include "app/session/ClientOptionWindowController.h"
#include "app/session/FleetLoginViewController.h"
#include "app/windows/QuorvelClientWindowManager.h"
#include "app/windows/WindowControllerFactory.h"

#include "services/QuorvelSessionService.h"
#include "services/models/StartStreamingRequestEntity.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "support/Fixtures.h"

#include "OnScreenInput.h"
#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

using namespace app;
using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace desktop = viewer::guitests;
using platform::async::runMainUntil;

// Width and height of a PNG file, from its header.
std::pair<unsigned, unsigned> pngSize(const std::filesystem::path &path) {
    // A PNG starts with an 8-byte signature and the IHDR chunk's length and type, 4 bytes each, so
    // the width sits at byte 16 and the height at byte 20. The buffer starts zeroed: a file that
    // cannot be opened gives 0 by 0, which fails the callers' minimum sizes.
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char *>(h), sizeof h);
    auto be32 = [&](int at) {
        // Most significant byte first: 00 00 01 F4 gives 256 + 244 = 500. The casts to unsigned
        // keep a high top byte from being shifted into the sign bit of an int.
        return (unsigned(h[at]) << 24) | (unsigned(h[at + 1]) << 16) | (unsigned(h[at + 2]) << 8) | h[at + 3];
    };
    return {be32(16), be32(20)};
}

// Answers every logon with the instance's error code 1234 and keeps what it was sent.
class LogonClientManager final : public testsupport::NeutralClientManager {
public:
    std::vector<std::pair<std::string, std::string>> logons;
    platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    sendLogonRequestAsync(std::string username, std::string password, std::string) override {
        // Recorded before the answer is made, so a test can check both how many logons were sent
        // and with which name and password.
        logons.emplace_back(std::move(username), std::move(password));
        platform::datachannel::LogonMessage answer;
        answer.success = false;
        answer.error = platform::datachannel::Error{"1234", "wrong password"};
        co_return answer;
    }
};

// The one page the modal window asks for.
class PageResolver final : public IDependencyResolver {
public:
    std::shared_ptr<FleetLoginViewController> page;

protected:
    std::shared_ptr<void> resolveErased(std::type_index service) override {
        if (service == std::type_index(typeid(IFleetLoginViewController))) {
            // The pointer is turned into the interface before its type is erased. The caller asked
            // for the interface and can only cast back to that; an erased pointer to the concrete
            // class may hold a different address when there are several bases.
            return std::static_pointer_cast<IFleetLoginViewController>(page);
        }
        return nullptr;
    }
};

// A constant identifier, so that the options window's label can be compared with an exact text.
class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "QuorvelClient/1.0"; }
    std::string getClientId() override { return "5f0c6a2e-1b7d-4c39-9e8a-2d4b6f8a1c30"; }
};

// The cast is unchecked; the tests check for null and for the widget's type where they depend on
// it.
GtkWidget *native(ui::View &view) {
    return static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(view));
}

// Reads the states the window has at this moment. The window manager applies a change some time
// after it was asked for, so the tests poll this instead of calling it once.
bool keptAbove(void *gtkWindow) {
    const auto states = desktop::windowStates(gtkWindow);
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE") != states.end();
}

// Whether GTK has painted |window| twice from now on: what it shows is on the screen.
bool paintedTwice(GtkWidget *window) {
    // The window must already be realised, since before that it has no surface and so no frame
    // clock.
    GdkFrameClock *clock = gdk_surface_get_frame_clock(gtk_native_get_surface(GTK_NATIVE(window)));
    int paints = 0;
    const gulong handler = g_signal_connect(
        clock,
        "after-paint",
        G_CALLBACK(+[](GdkFrameClock *, gpointer count) { ++*static_cast<int *>(count); }),
        &paints);
    gtk_widget_queue_draw(window);
    const bool painted = runMainUntil(
        [&] {
            if (paints == 1) {
                // An idle window need not paint again by itself, so after the first paint another
                // is asked for; without this the wait could run into its 10 s limit.
                gtk_widget_queue_draw(window);
            }
            return paints >= 2;
        },
        10s);
    // The handler writes to a local variable, so it has to be gone before this function returns,
    // after a timeout too.
    g_signal_handler_disconnect(clock, handler);
    return painted;
}

// The widgets of |type| under |widget|, depth first.
void widgetsOfType(GtkWidget *widget, GType type, std::vector<GtkWidget *> &found) {
    // Subclasses of the type match as well, and so does the starting widget. The search goes on
    // below a match, and results are appended: the caller passes an empty vector.
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) {
        found.push_back(widget);
    }
    for (GtkWidget *child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        widgetsOfType(child, type, found);
    }
}

// Wires real controllers, factory and window manager to fakes of the client manager, settings and
// browser. The fixture keeps a pointer to each fake, through which a test sees what the windows
// sent.
class SessionWindowsOnScreenTest : public testsupport::AppWindowsTest {
protected:
    void SetUp() override {
        AppWindowsTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs without
        // a display or a window manager.
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(runMainUntil(desktop::windowManagerRunning, 20s))
            << "no window manager: openbox runs beside the tests";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);

        services::StartStreamingRequestEntity request;
        request.ApiEndpoint = "https://portal.us-west-2.quorvel.example/api";
        request.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "csrf-1");
        request.Region = "us-west-2";
        request.UserName = "alice";
        context->configure(request, {}, {}, {});
        // The page shares the fixture's client manager and context: the user name above appears in
        // its label and is sent with the logon.
        resolver->page = std::make_shared<FleetLoginViewController>(clientManager, context);

        WindowControllerFactory::OtherWindows others;
        // The factory is given the options window as a creation function; the modal window's page
        // comes through the resolver instead.
        others.clientOption = &ClientOptionWindowController::create;
        auto factory = std::make_shared<WindowControllerFactory>(
            nullptr,
            std::make_shared<FixedClientId>(),
            settings,
            std::make_shared<services::QuorvelSessionService>(nullptr, nullptr, nullptr, nullptr),
            nullptr,
            context,
            browser.uiUtility(),
            nullptr,
            others,
            resolver);
        manager = std::make_shared<QuorvelClientWindowManager>(nullptr, nullptr, factory, nullptr, browser.uiUtility());
        manager->configure(clientManager);
    }

    // Waits until the window is on screen and rendered, then saves it.
    static std::filesystem::path snapshot(ui::Window &window, const std::string &name) {
        auto path = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        // Removes the picture of an earlier run, so that an old file cannot pass for this one.
        std::filesystem::remove(path);
        EXPECT_TRUE(
            platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, path); }, 20s));
        // A few frames after mapping, so that the content has been laid out and drawn.
        (void)platform::async::runMainUntil([] { return false; }, 300ms);
        // Overwrites the first picture, which may show a window not yet laid out. A failure here
        // does not stop the test: the path is returned in any case.
        EXPECT_TRUE(platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, path); }, 20s))
            << name;
        return path;
    }

    testsupport::BrowserRecorder browser;
    std::shared_ptr<LogonClientManager> clientManager = std::make_shared<LogonClientManager>();
    std::shared_ptr<testsupport::FakeSettingsService> settings = std::make_shared<testsupport::FakeSettingsService>();
    std::shared_ptr<CurrentUserContext> context = std::make_shared<CurrentUserContext>();
    std::shared_ptr<PageResolver> resolver = std::make_shared<PageResolver>();
    std::shared_ptr<QuorvelClientWindowManager> manager;
};

TEST_F(SessionWindowsOnScreenTest, TheLogonPageTakesThePasswordAndReturnInTheModalWindow) {
    manager->showFleetLoginModal(UserLoginType::Password);
    auto &page = *resolver->page;
    // A raw pointer that is used again after the modal window is closed, so the test relies on the
    // window outliving its closing.
    ui::Window *window = page.view()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    ASSERT_NE(ui::gtk::GtkBackend::nativeWindow(*window), nullptr) << "made when shown";

    const auto &o = page.outlets();
    GtkWidget *entry = native(*o.passwordField);
    ASSERT_TRUE(entry && GTK_IS_ENTRY(entry));
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry))) << "the password is not shown";
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entry)), "Password");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(native(*o.usernameTextField))), "Signing in as alice");

    gtk_editable_set_text(GTK_EDITABLE(entry), "S3cret-Pa55"); // as the user types
    EXPECT_EQ(o.passwordField->stringValue(), "S3cret-Pa55");
    g_signal_emit_by_name(entry, "activate"); // the Return key
    // The logon runs asynchronously; the test takes the enabled button as the sign that it has
    // been answered, and only then reads the results.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return o.loginButton->isEnabled(); }, 10s));
    ASSERT_EQ(clientManager->logons.size(), 1u);
    // The name was never typed: it comes from the configured context.
    EXPECT_EQ(clientManager->logons[0], (std::pair<std::string, std::string>{"alice", "S3cret-Pa55"}));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "") << "emptied on screen too";
    GtkWidget *error = native(*o.errorField);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(error));
    // The agent's own text, "wrong password" with code 1234, is not what the user sees; the page
    // shows its general message.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(error)), "An unknown error occurred.");

    auto png = snapshot(*window, "fleet-login-window.png");
    auto [w, h] = pngSize(png);
    // Lower bounds, not exact sizes, so a larger rendering also passes.
    EXPECT_GE(w, 500u);
    EXPECT_GE(h, 300u);
    manager->closeModalWindow();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SessionWindowsOnScreenTest, TheClientOptionsWindowShowsTheModelAndTakesTheUsersChanges) {
    // Set before the window is shown, because the switch's first state is expected to come from
    // it.
    settings->logUpload = true;
    manager->showClientOptionWindow();
    // The manager hands out the interface, while window() and outlets() are needed from the
    // concrete controller.
    auto controller = std::dynamic_pointer_cast<ClientOptionWindowController>(manager->clientOptionWindowController());
    ASSERT_TRUE(controller);
    auto window = controller->window();
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_NE(ui::gtk::GtkBackend::nativeWindow(*window), nullptr);

    const auto &o = controller->outlets();
    EXPECT_STREQ(
        gtk_label_get_text(GTK_LABEL(native(*o.lblClientIdTextField))), "5f0c6a2e-1b7d-4c39-9e8a-2d4b6f8a1c30");
    GtkWidget *toggle = native(*o.clientLoggingSwitch);
    ASSERT_TRUE(toggle && GTK_IS_SWITCH(toggle));
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(toggle)));
    gtk_switch_set_active(GTK_SWITCH(toggle), FALSE); // as a click by the user does
    EXPECT_EQ(o.clientLoggingSwitch->state(), ui::ControlState::off);
    // Comparing the whole list proves that there was exactly one write: filling the switch when
    // the window opened stored nothing.
    EXPECT_EQ(settings->writes, (std::vector<std::string>{"ClientLogUploadEnabled=false"}));

    GtkWidget *url = native(*o.txtStartupURL);
    ASSERT_TRUE(url && GTK_IS_ENTRY(url));
    gtk_editable_set_text(GTK_EDITABLE(url), "https://portal.us-west-2.quorvel.example/");
    // Setting the text does not count as the end of editing, which is when the address is checked.
    // The host lies in the service's own domain, so the field answers with a refusal.
    o.txtStartupURL->userEndEditing(); // the focus leaving the field
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(native(*o.lblStartupUrlMessage))), "Quorvel URLs are not allowed");

    auto png = snapshot(*window, "client-option-window.png");
    auto [w, h] = pngSize(png);
    EXPECT_GE(w, 460u);
    EXPECT_GE(h, 380u);
    g_signal_emit_by_name(native(*o.btnCloseButton), "clicked");
    EXPECT_FALSE(window->isVisible());
}

// The modal window stays above the streaming window when the user brings that to the front, also when it is shown
// a second time; back at normal level it no longer does.
TEST_F(SessionWindowsOnScreenTest, TheModalWindowStaysAboveTheStreamingWindow) {
    // A window at the streaming window's level, as a session shows it.
    auto streaming = std::make_shared<ui::Window>(
        ui::Rect{{100, 100}, {900, 600}},
        ui::windowStyleTitled | ui::windowStyleClosable | ui::windowStyleMiniaturizable | ui::windowStyleResizable);
    streaming->setTitle("Quorvel Session");
    streaming->makeKeyAndOrderFront();
    void *stream = ui::gtk::GtkBackend::nativeWindow(*streaming);
    // Waits until the streaming window is really on screen, so that the modal window is shown
    // after it.
    ASSERT_TRUE(runMainUntil([&] { return desktop::isViewable(stream); }, 10s));

    manager->showFleetLoginModal(UserLoginType::Password);
    ui::Window *window = resolver->page->view()->window();
    ASSERT_NE(window, nullptr);
    void *modal = ui::gtk::GtkBackend::nativeWindow(*window);
    // The user brings |upper| to the front from the task bar, once the desktop has given the focus to |lower|.
    const auto bringToFront = [](void *upper, void *lower) {
        // Focus arrives some time after a window is shown. Without this wait, the focus given late
        // to the lower window could undo the activation below.
        EXPECT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(lower); }, 10s));
        desktop::activateAsTheUser(upper);
        EXPECT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(upper); }, 10s));
    };
    // Each round ends by showing the modal window again, so the second round checks a reopened
    // window and the code after the loop starts with a third showing. The same pointers serve
    // throughout.
    for (const char *showing : {"first", "second"}) {
        EXPECT_EQ(window->level(), ui::windowLevelStatus) << showing;
        ASSERT_TRUE(runMainUntil([&] { return desktop::isViewable(modal) && keptAbove(modal); }, 10s))
            << "shown the " << showing << " time with the states";
        bringToFront(stream, modal);
        // The streaming window now holds the focus and yet lies below: focus and stacking are
        // checked separately.
        EXPECT_TRUE(desktop::stackedAbove(modal, stream)) << "shown the " << showing << " time";
        manager->closeModalWindow();
        // Without waiting for the window to vanish, the next round could take the previous showing
        // for the new one.
        ASSERT_TRUE(runMainUntil([&] { return !desktop::isViewable(modal); }, 10s));
        manager->showFleetLoginModal(UserLoginType::Password);
    }

    // The state must be seen as set first; otherwise the wait for its absence could succeed before
    // it had ever been applied.
    ASSERT_TRUE(runMainUntil([&] { return desktop::isViewable(modal) && keptAbove(modal); }, 10s));
    window->setLevel(ui::windowLevelNormal);
    EXPECT_TRUE(runMainUntil([&] { return !keptAbove(modal); }, 10s));
    // The same steps as in the loop with the opposite result, which shows that the level keeps the
    // window on top and not the order of opening.
    bringToFront(stream, modal);
    EXPECT_TRUE(desktop::stackedAbove(stream, modal)) << "no longer kept above";
    manager->closeModalWindow();
    streaming->close();
}

// Its content extends under a title bar of its own, which draws nothing over it and has no buttons; the window
// manager draws no frame around it.
TEST_F(SessionWindowsOnScreenTest, TheModalWindowsTitleBarIsTransparentOverItsContent) {
    manager->showFleetLoginModal(UserLoginType::Password);
    ui::Window *window = resolver->page->view()->window();
    ASSERT_NE(window, nullptr);
    auto *modal = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
    // Being viewable is the display server's word; the height shows that GTK has laid the window
    // out too, and the measurements below need both.
    ASSERT_TRUE(runMainUntil([&] { return desktop::isViewable(modal) && gtk_widget_get_height(modal) > 0; }, 10s));

    const auto frame = desktop::frameOf(modal);
    EXPECT_EQ(frame.width, 500);
    EXPECT_EQ(frame.height, 300) << "no frame of the window manager's";
    EXPECT_EQ(gtk_widget_get_height(modal), 300);
    GtkWidget *content = gtk_window_get_child(GTK_WINDOW(modal));
    ASSERT_NE(content, nullptr);
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t at;
    // Translates the content's top left corner into the window's coordinates; any space reserved
    // for a title bar would show up as a positive y.
    ASSERT_TRUE(gtk_widget_compute_point(content, modal, &origin, &at));
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0) << "the content starts at the window's top";
    EXPECT_EQ(gtk_widget_get_height(content), 300);

    std::vector<GtkWidget *> bars;
    widgetsOfType(modal, GTK_TYPE_HEADER_BAR, bars);
    // Header bars that exist in the widget tree but are not mapped are not on screen, so they are
    // left out of the count.
    bars.erase(
        std::remove_if(bars.begin(), bars.end(), [](GtkWidget *bar) { return !gtk_widget_get_mapped(bar); }),
        bars.end());
    ASSERT_EQ(bars.size(), 1u) << "one title bar on screen";
    ASSERT_TRUE(gtk_widget_compute_point(bars[0], modal, &origin, &at));
    // The content starts at y = 0, so a bar at or above that with a positive height overlaps it
    // instead of pushing it down.
    EXPECT_LE(at.y, 0) << "over the content's top";
    const int barHeight = gtk_widget_get_height(bars[0]);
    EXPECT_GT(barHeight, 0);
    std::vector<GtkWidget *> controls;
    widgetsOfType(modal, GTK_TYPE_WINDOW_CONTROLS, controls);
    for (GtkWidget *buttons : controls) {
        // Hidden controls pass, and so do mapped ones without buttons; finding no controls at all
        // is fine too.
        EXPECT_TRUE(!gtk_widget_get_mapped(buttons) || gtk_window_controls_get_empty(GTK_WINDOW_CONTROLS(buttons)))
            << "no close, minimise or zoom button";
    }

    // What the screen shows once drawn: the title bar's rows are the content's background, as the rows below it.
    ASSERT_TRUE(paintedTwice(modal));
    const auto pixels = desktop::grabScreen(frame.x, frame.y, 500, 300);
    ASSERT_EQ(pixels.size(), 500u * 300u);
    EXPECT_TRUE(
        desktop::savePng(pixels, 500, std::filesystem::path(QUORVEL_GUI_OUTPUT) / "modal-window-title-bar.png"));
    // Pixels are stored row by row, 500 to a row. With a bar 40 high the index is 42 * 500 + 10 =
    // 21010, the point x = 10, y = 42, just below the bar.
    const std::uint32_t background = pixels[static_cast<std::size_t>(barHeight + 2) * 500 + 10];
    std::vector<std::string> drawn;
    for (int y = 0; y < barHeight; ++y) {
        // Columns near both edges, each 10 pixels in from the outermost one, and two between them;
        // all rows of the bar are checked at these four points.
        for (int x : {10, 100, 400, 489}) {
            if (pixels[static_cast<std::size_t>(y) * 500 + x] != background) {
                drawn.push_back(std::to_string(x) + "," + std::to_string(y));
            }
        }
    }
    // GoogleTest evaluates the message only when the check fails, and then the list has an entry,
    // so front() is never called on an empty vector.
    EXPECT_TRUE(drawn.empty()) << drawn.size() << " points of the title bar drawn over the content, the first at "
                               << drawn.front();
    manager->closeModalWindow();
}

} // namespace
