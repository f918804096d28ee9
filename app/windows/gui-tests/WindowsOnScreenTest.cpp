/*
 * Runs the client's windows on a real X display with a window manager, through GTK and WebKitGTK,
 * and checks what the user would see and do. A test builds a controller over fakes, shows its
 * window and then turns the main loop with runMainUntil(), since mapping, focus, page loading and
 * script results all arrive through that loop. The agreement is modal, so its checks run inside
 * the session by way of whileShown(). Keys are pressed on the desktop itself and go to whichever
 * window holds the input focus, so tests wait for that focus before they type. The fakes record
 * what reached the settings, the browser and the client manager.
 */
#include "app/windows/BaseViewController.h"
#include "app/windows/EndUserAgreementWindowController.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/FlatButton.h"
#include "app/windows/IAboutAppWindowController.h"
#include "app/windows/IAppNavigationRoutesRegistrar.h"
#include "app/windows/INavigationRegistrar.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/QuorvelClientWindowManager.h"
#include "app/windows/WindowControllerFactory.h"

#include "services/LanguageService.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/WebView.h"
#include "platform/web/webkit/WebKitEngine.h"

#include "support/Fixtures.h"

#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include <linux/input-event-codes.h>

namespace {

using namespace app;
using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace web = platform::web;
namespace desktop = viewer::guitests;

// A page with no collaborators, so that the home route has something to show.
class HomePage final : public BaseViewController {
public:
    HomePage() : BaseViewController(nullptr, nullptr, nullptr, "StartAppUrlView") {}
};

class Routes final : public IAppNavigationRoutesRegistrar {
public:
    std::shared_ptr<IViewController> home = std::make_shared<HomePage>();
    // Null until the test sets it, which must happen before the window manager registers the
    // routes.
    std::shared_ptr<IViewController> error;
    void registerRoutes(INavigationRegistrar &by) override {
        by.Register("/error-page", error);
        by.Register("/application-url", home);
    }
};

// Width and height of a PNG file, from its header.
std::pair<unsigned, unsigned> pngSize(const std::filesystem::path &path) {
    // A PNG begins with 8 signature bytes, then the length and type of its first chunk, 4 bytes
    // each; width and height follow at offsets 16 and 20. A missing or short file leaves zeros in
    // the buffer and so gives too small a size, which fails the caller's checks.
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char *>(h), sizeof h);
    auto be32 = [&](int at) {
        // Most significant byte first: 00 00 03 20 gives 3 * 256 + 32 = 800. The casts keep the
        // shifts unsigned, as a byte of 128 or more shifted by 24 does not fit an int.
        return (unsigned(h[at]) << 24) | (unsigned(h[at + 1]) << 16) | (unsigned(h[at + 2]) << 8) | h[at + 3];
    };
    return {be32(16), be32(20)};
}

// GTK's own notion of focus within the window, null when nothing has it. It says nothing of
// whether the window holds the keyboard.
GtkWidget *focusIn(GtkWindow *window) {
    return gtk_root_get_focus(GTK_ROOT(window));
}

// Whether |widget| has GTK's focus with its focus ring shown.
bool showsFocus(GtkWidget *widget) {
    return gtk_widget_has_visible_focus(widget) != FALSE;
}

// Tab until |widget| has the focus with its ring, each Tab waited for until the focus has moved; false when it is
// not reached.
bool tabTo(GtkWindow *window, GtkWidget *widget) {
    // At least one Tab is pressed, even when |widget| has the focus already: between two buttons
    // that takes two Tabs, away and back. The limit of 8 ends the search when the focus goes round
    // without meeting |widget|.
    for (int tabs = 0; tabs < 8; ++tabs) {
        // Read before the key goes out, or a quick change of focus would be missed and the wait
        // would run its full time.
        GtkWidget *before = focusIn(window);
        desktop::tapKey(KEY_TAB);
        if (!platform::async::runMainUntil([&] { return focusIn(window) != before; }, 20s)) {
            return false;
        }
        if (focusIn(window) == widget) {
            return platform::async::runMainUntil([&] { return showsFocus(widget); }, 20s);
        }
    }
    return false;
}

class WindowsOnScreenTest : public testsupport::AppWindowsTest {
protected:
    // A fatal failure here keeps the test's body from running, so no test goes on without a
    // display or a window manager.
    void SetUp() override {
        AppWindowsTest::SetUp();
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        // Waited for, as the window manager may still be starting. Without one, focus, placement
        // and Alt+F4 would not behave as these tests expect.
        ASSERT_TRUE(platform::async::runMainUntil(desktop::windowManagerRunning, 20s))
            << "no window manager: openbox runs beside the tests";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
    }

    // Waits until the window is on screen and rendered, then saves it.
    static std::filesystem::path snapshot(ui::Window &window, const std::string &name) {
        auto path = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        // A picture left by an earlier run must not pass for this one's.
        std::filesystem::remove(path);
        // A few frames after mapping, so that the content has been laid out and drawn.
        EXPECT_TRUE(
            platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, path); }, 20s));
        (void)platform::async::runMainUntil([] { return false; }, 300ms);
        // The first save shows that the window can be rendered at all; this one, made after the
        // pause, replaces it with the finished content.
        EXPECT_TRUE(platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, path); }, 20s))
            << name;
        return path;
    }

    // The agreement on WebKit, over the fixture's client manager, browser and settings.
    std::shared_ptr<EndUserAgreementWindowController> agreement() {
        // The factory is shared by the whole process and has to be in place before the controller
        // builds its web view.
        web::webkit::WebKitEngine::installAsFactory(true);
        auto eula = std::make_shared<EndUserAgreementWindowController>();
        eula->configure(clientManager, browser.uiUtility(), settings);
        return eula;
    }

    testsupport::BrowserRecorder browser;
    std::shared_ptr<testsupport::FakeClientManager> clientManager = std::make_shared<testsupport::FakeClientManager>();
    std::shared_ptr<testsupport::FakeSettingsService> settings = std::make_shared<testsupport::FakeSettingsService>();
};

// Shows the error page in the main window, then the About window, and compares the pictures with
// each window's least size. The sizes are lower bounds because the saved picture may be larger
// than the content asked for.
TEST_F(WindowsOnScreenTest, MainWindowAndAboutWindowAreShownFromTheModel) {
    auto routes = std::make_shared<Routes>();
    routes->error = std::make_shared<ErrorPageViewController>(
        nullptr, browser.uiUtility(), clientManager, std::make_shared<services::LanguageService>());
    auto factory = std::make_shared<WindowControllerFactory>(
        nullptr, nullptr, settings, nullptr, nullptr, nullptr, browser.uiUtility(), nullptr);
    auto manager = std::make_shared<QuorvelClientWindowManager>(nullptr, routes, factory, nullptr, browser.uiUtility());
    // Linked before configure(), so that the client manager can already reach the window manager
    // when the two are brought together.
    clientManager->windowManager = manager;
    manager->configure(clientManager);
    manager->showMainWindow();
    auto model = std::make_shared<ErrorViewModel>(
        "Session could not start", "The service did not answer in time.", ReturnAction::navigateHome);
    model->setErrorCode("E42");
    manager->navigateTo("/error-page", {ErrorPageNavParam{model}});

    auto main = std::dynamic_pointer_cast<ui::WindowController>(manager->mainWindowController())->window();
    ASSERT_NE(ui::gtk::GtkBackend::nativeWindow(*main), nullptr) << "made when shown";
    auto mainPng = snapshot(*main, "main-window.png");
    auto [w, h] = pngSize(mainPng);
    EXPECT_GE(w, 800u);
    EXPECT_GE(h, 600u);

    manager->showAboutAppWindow();
    auto about = manager->aboutAppWindowController()->getWindow();
    ASSERT_NE(ui::gtk::GtkBackend::nativeWindow(*about), nullptr);
    auto aboutPng = snapshot(*about, "about-window.png");
    auto [aw, ah] = pngSize(aboutPng);
    EXPECT_GE(aw, 420u);
    EXPECT_GE(ah, 360u);

    // The user closing the main window on a quit route ends the program's loop.
    main->performClose();
    // Exactly one request, although the About window is still open: closing the main window is
    // what counts.
    EXPECT_EQ(ui::Application::shared().terminationRequests(), 1);
}

// Goes through the agreement in one modal session: its text, a click on a link, the pictures, then
// its widgets in both directions. It ends by accepting, and the checks after the session look at
// what was stored.
TEST_F(WindowsOnScreenTest, AgreementRendersInWebKitAndLinkClicksGoToTheBrowser) {
    auto eula = agreement();
    // The rest runs inside the agreement's modal session, which Accept ends: show() returns after it.
    bool accepted = false;
    // An ASSERT inside the second function leaves that function alone, not the test. |accepted| is
    // set as its last step, so it stays false when any of them failed.
    testsupport::whileShown(
        [&] { eula->show(); },
        [&] {
            auto webView = eula->outlets().eulaWebView;
            ASSERT_NE(webView, nullptr);
            ASSERT_NE(webView->nativeWidget(), nullptr) << "a WebKitGTK view";
            // A script run earlier could read a page that is still incomplete.
            ASSERT_TRUE(platform::async::runMainUntil([&] { return !webView->isLoading(); }, 60s)) << "the page loads";

            std::optional<web::ScriptResult> result;
            // The result comes through the main loop later on, hence the optional and the wait. It
            // is JSON text, so a string arrives with its quotes, as in the comparison with
            // "\"about:blank\"" further down.
            webView->evaluateJavaScript("document.body.innerText", [&](web::ScriptResult r) { result = std::move(r); });
            ASSERT_TRUE(platform::async::runMainUntil([&] { return result.has_value(); }, 30s));
            ASSERT_TRUE(result->valueJson) << result->error.value_or("");
            EXPECT_NE(result->valueJson->find("Version 1.2.3"), std::string::npos) << *result->valueJson;
            // Had the licence text gone into the page unescaped, the angle brackets would have
            // been read as a tag and be missing from innerText.
            EXPECT_NE(result->valueJson->find("<https://nlohmann.me>"), std::string::npos)
                << "licence text shown as text: " << *result->valueJson;

            // Emptied first, or the wait for the second script would be satisfied by the first
            // one's answer.
            result.reset();
            webView->evaluateJavaScript(
                "document.querySelector('a').click(); document.location.href",
                [&](web::ScriptResult r) { result = std::move(r); });
            // The click is to be handed to the browser, which takes a turn of the loop; the
            // address read by the script then shows that the page itself did not navigate.
            ASSERT_TRUE(platform::async::runMainUntil([&] { return !browser.opened->empty(); }, 30s))
                << "the navigation policy saw the click";
            EXPECT_EQ(browser.opened->front(), "https://legal.quorvel.example/customer-agreement");
            ASSERT_TRUE(platform::async::runMainUntil([&] { return result.has_value(); }, 30s));
            EXPECT_EQ(result->valueJson, "\"about:blank\"") << "the page stays where it is";

            (void)snapshot(*eula->window(), "eula-window.png");
            auto *engine = dynamic_cast<web::webkit::WebKitEngine *>(&webView->engine());
            ASSERT_NE(engine, nullptr);
            // Two layers: the outer one is filled when the callback has run, the inner one only on
            // an error. A successful save therefore ends as a filled outer optional with an empty
            // inner one.
            std::optional<std::optional<web::WebError>> pageSaved;
            auto pagePng = std::filesystem::path(QUORVEL_GUI_OUTPUT) / "eula-page.png";
            engine->saveSnapshot(pagePng, [&](std::optional<web::WebError> error) { pageSaved = std::move(error); });
            ASSERT_TRUE(platform::async::runMainUntil([&] { return pageSaved.has_value(); }, 30s));
            // The message is built only when the check fails, and then there is an error to
            // describe.
            EXPECT_FALSE(*pageSaved) << (*pageSaved)->description();
            EXPECT_EQ(pngSize(pagePng), (std::pair<unsigned, unsigned>{680, 400})) << "the web view's visible part";

            // The widgets follow the model, and what the user does in them reaches the model.
            auto *label = static_cast<GtkWidget *>(
                ui::gtk::GtkBackend::nativeControl(*eula->outlets().lblClientLoggingDescription));
            ASSERT_NE(label, nullptr);
            // From the model to the widget; the check box below goes the other way.
            eula->outlets().lblClientLoggingDescription->setStringValue("Changed in the model");
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Changed in the model");
            auto *checkbox =
                static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*eula->outlets().checkboxClientLogging));
            ASSERT_NE(checkbox, nullptr);
            EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(checkbox)));
            gtk_check_button_set_active(GTK_CHECK_BUTTON(checkbox), FALSE); // as a click by the user does
            EXPECT_EQ(eula->outlets().checkboxClientLogging->state(), ui::ControlState::off);
            // One write in all: neither showing the agreement nor changing the label stored
            // anything.
            EXPECT_EQ(settings->writes, (std::vector<std::string>{"ClientLogUploadEnabled=false"}));
            auto *accept = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*eula->outlets().acceptButton));
            ASSERT_NE(accept, nullptr);
            // Ends the modal session, so nothing that needs the window on screen may follow.
            g_signal_emit_by_name(accept, "clicked");
            accepted = true;
        });
    EXPECT_TRUE(accepted) << "show() returned before Accept";
    EXPECT_TRUE(settings->eulaAccepted);
    EXPECT_FALSE(settings->logUpload);
    EXPECT_FALSE(eula->window()->isVisible());
    // Asked of GTK as well, since the model could call the window closed while it still stood on
    // the screen.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(ui::gtk::GtkBackend::nativeWindow(*eula->window()))))
        << "closed on screen too";
    // Takes the process-wide factory out again, so that WebKit is not left installed for whatever
    // runs next.
    web::WebEngine::setFactory({});
}

// The window manager maps a window where the program put it only when it is told so before the map: the agreement
// window comes up centred (a third of the free height above it), not where the window manager would put it and
// then moved; also when the window manager takes it only after GDK has written the window's size hints anew, as on
// a loaded machine.
TEST_F(WindowsOnScreenTest, TheAgreementWindowIsCentredWhenTheServerFirstShowsIt) {
    struct Case {
        const char *name;
        bool late;
    };
    for (const Case c : {Case{"the window manager at once", false}, Case{"the window manager late", true}}) {
        // The late case is passed over here and reported as skipped at the very end, so that the
        // ordinary case is tested either way.
        if (c.late && !desktop::LateWindowManager::available()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        auto eula = agreement();
        // Looked up at each call, because the native window does not exist before show().
        const auto native = [&eula] { return ui::gtk::GtkBackend::nativeWindow(*eula->window()); };
        std::optional<desktop::LateWindowManager> late;
        if (c.late) {
            // In place before show(), as it has to hold the window manager back from the first map
            // on.
            late.emplace(native);
        }
        // Closed from the main loop once shown, whether show() returns at once or only when its window closes.
        bool closing = false;
        // The callback uses |maps| itself, so it must not run before the constructor has finished.
        // |closing| makes sure that one close is queued however often the callback comes.
        desktop::MapRecorder maps([&] {
            if (native() != nullptr && !closing && !maps.mapsOf(native()).empty()) {
                closing = true;
                // The close waits for an idle turn of the loop instead of happening inside the
                // recorder's callback. The plus turns the lambda, which captures nothing, into the
                // plain function pointer GLib takes; the controller goes along as its data and
                // stays alive, as the test holds it past the close. G_SOURCE_REMOVE makes it run
                // once.
                g_idle_add(
                    +[](gpointer controller) -> gboolean {
                        static_cast<EndUserAgreementWindowController *>(controller)->closeWindow();
                        return G_SOURCE_REMOVE;
                    },
                    eula.get());
            }
        });
        eula->show();
        // Holds for both kinds of show(): if it returned at once, the loop still has to map and
        // close the window; if it was modal, the condition is already true.
        ASSERT_TRUE(platform::async::runMainUntil([&] { return closing && !eula->window()->isVisible(); }, 30s));
        // Without this the late case could pass although the window manager had taken the window
        // in time.
        if (late) {
            EXPECT_TRUE(late->tookTheWindowLate()) << "GDK wrote the size hints anew while the window manager waited";
        }

        const auto shown = maps.mapsOf(native());
        ASSERT_FALSE(shown.empty());
        // The first map alone is judged: a window that came up elsewhere and was moved afterwards
        // has to fail.
        const auto first = shown.front();
        const auto area = desktop::workArea();
        // Half of the free width goes to the left and a third of the free height above. In a 1280
        // x 1000 area at 0,0 a window of 800 x 700 belongs at x = 240 and y = 100. A window wider
        // than the area, say 1400, would give -60, and max() keeps it at the area's edge.
        const int x = std::max(area.x, area.x + (area.width - first.width) / 2);
        const int y = std::max(area.y, area.y + (area.height - first.height) / 3);
        EXPECT_NEAR(first.x, x, 1) << "first shown at " << first.x << "," << first.y << " (" << first.width << "x"
                                   << first.height << ")";
        EXPECT_NEAR(first.y, y, 1) << "first shown at " << first.x << "," << first.y << " (" << first.width << "x"
                                   << first.height << ")";
    }
    web::WebEngine::setFactory({});
    if (!desktop::LateWindowManager::available()) {
        GTEST_SKIP() << "the late window manager's case needs QUORVEL_WINDOW_MANAGER_PID: run through CTest";
    }
}

// A keyboard user answers the agreement: Tab runs through the page's links and on to the check box, the control after
// the page (not past it), with GTK's focus ring; Space turns the box off; Tab reaches Quit and Accept; Return accepts.
TEST_F(WindowsOnScreenTest, TheAgreementIsAnsweredFromTheKeyboard) {
    auto eula = agreement();
    bool accepted = false;
    testsupport::whileShown(
        [&] { eula->show(); },
        [&] {
            const auto &o = eula->outlets();
            auto *window = static_cast<GtkWindow *>(ui::gtk::GtkBackend::nativeWindow(*eula->window()));
            // Both are needed before the first key: without the input focus it would go to another
            // window, and without the loaded page there would be no links to tab through.
            ASSERT_TRUE(platform::async::runMainUntil(
                [&] { return window != nullptr && desktop::holdsInputFocus(window) && !o.eulaWebView->isLoading(); },
                60s))
                << "the agreement has the keyboard and its page";
            auto *page = static_cast<GtkWidget *>(o.eulaWebView->nativeWidget());
            auto *checkbox = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*o.checkboxClientLogging));
            auto *quit = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*o.quitButton));
            auto *accept = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*o.acceptButton));
            ASSERT_TRUE(page && checkbox && quit && accept);
            // The count of Tabs below starts from here, with the page focused and none of its
            // links.
            ASSERT_EQ(focusIn(window), page) << "the page, first in the window, has the focus";

            // What a script gives back, as JSON; empty when it gave nothing.
            auto evaluate = [&](const std::string &script) {
                // The checks in here are EXPECTs, as an ASSERT needs a function that returns
                // nothing. A script that fails gives an empty string, which the callers test for
                // or find unequal.
                std::optional<web::ScriptResult> result;
                o.eulaWebView->evaluateJavaScript(script, [&](web::ScriptResult r) { result = std::move(r); });
                EXPECT_TRUE(platform::async::runMainUntil([&] { return result.has_value(); }, 20s));
                return result && result->valueJson ? *result->valueJson : std::string();
            };
            // The page's own focus, the index of its focused link (-1 for none).
            auto focusedLink = [&] {
                return evaluate("Array.from(document.querySelectorAll('a')).indexOf(document.activeElement)");
            };
            const std::string count = evaluate("document.querySelectorAll('a').length");
            // Checked before std::stoi, which throws on an empty string.
            ASSERT_FALSE(count.empty());
            const int links = std::stoi(count);
            ASSERT_GT(links, 0);
            // There are two focuses: GTK's stays on the page as a whole while the page's own moves
            // by one link per Tab. With 3 links the index reads 0, 1, 2, and the fourth Tab is the
            // one that leaves the page.
            for (int link = 0; link < links; ++link) {
                SCOPED_TRACE("link " + std::to_string(link));
                desktop::tapKey(KEY_TAB);
                // The condition runs a script each time it is tried, and evaluate() turns the main
                // loop itself while it waits for the answer.
                ASSERT_TRUE(platform::async::runMainUntil([&] { return focusedLink() == std::to_string(link); }, 20s));
                EXPECT_EQ(focusIn(window), page);
            }
            desktop::tapKey(KEY_TAB);
            ASSERT_TRUE(platform::async::runMainUntil([&] { return focusIn(window) != page; }, 20s))
                << "Tab past the page's last link stays in the page";
            EXPECT_EQ(focusIn(window), checkbox) << "the control after the page";
            EXPECT_TRUE(platform::async::runMainUntil([&] { return showsFocus(checkbox); }, 20s));

            // Space on the box: had the focus gone on past it, Space would press Quit.
            desktop::tapKey(KEY_SPACE);
            ASSERT_TRUE(platform::async::runMainUntil(
                [&] { return o.checkboxClientLogging->state() == ui::ControlState::off; }, 20s));
            EXPECT_EQ(settings->writes, (std::vector<std::string>{"ClientLogUploadEnabled=false"}));
            // Quit was not pressed by the Space.
            EXPECT_EQ(ui::Application::shared().terminationRequests(), 0);
            // In the order Tab is to reach them; Return then falls on Accept, the last.
            for (GtkWidget *next : {quit, accept}) {
                desktop::tapKey(KEY_TAB);
                ASSERT_TRUE(platform::async::runMainUntil([&] { return focusIn(window) == next; }, 20s))
                    << gtk_button_get_label(GTK_BUTTON(next));
                EXPECT_TRUE(platform::async::runMainUntil([&] { return showsFocus(next); }, 20s));
            }
            desktop::tapKey(KEY_ENTER);
            ASSERT_TRUE(platform::async::runMainUntil([&] { return settings->eulaAccepted; }, 20s));
            accepted = true;
        });
    EXPECT_TRUE(accepted) << "show() returned before Accept";
    EXPECT_FALSE(settings->logUpload);
    EXPECT_FALSE(eula->window()->isVisible());
    // Exactly once, so the Return did not accept twice.
    EXPECT_EQ(clientManager->agreementsAccepted, 1);
}

// The window manager's close of the agreement (Alt+F4 under openbox, which offers it whatever the window says) is
// Quit: the program ends and nothing is stored.
TEST_F(WindowsOnScreenTest, ClosingTheAgreementQuits) {
    auto eula = agreement();
    testsupport::whileShown(
        [&] { eula->show(); },
        [&] {
            auto *window = ui::gtk::GtkBackend::nativeWindow(*eula->window());
            // The window manager closes the window that has the focus, so Alt+F4 must wait until
            // that is the agreement.
            ASSERT_TRUE(platform::async::runMainUntil(
                [&] { return window != nullptr && desktop::holdsInputFocus(window); }, 20s));
            // Alt is held down around the F4 and let go afterwards; left down, it would turn the
            // next test's keys into other combinations.
            desktop::pressKey(KEY_LEFTALT, true);
            desktop::tapKey(KEY_F4);
            desktop::pressKey(KEY_LEFTALT, false);
            EXPECT_TRUE(
                platform::async::runMainUntil([] { return ui::Application::shared().terminationRequests() == 1; }, 20s))
                << "the close did nothing";
        });
    EXPECT_TRUE(log->contains(platform::logging::Level::info, "Application Quit requested by user in the EULA window"));
    EXPECT_FALSE(settings->eulaAccepted);
    // Nothing at all was written, not even the check box's setting.
    EXPECT_TRUE(settings->writes.empty());
    EXPECT_EQ(clientManager->agreementsAccepted, 0);
}

// The flat button and the platform's button it builds on, as GTK's buttons: Tab gives each the focus with its ring,
// and Space or Return presses the focused one as a click does (a non-momentary flat button turns over).
TEST_F(WindowsOnScreenTest, ButtonsTakeTheFocusByTabAndSpaceOrReturnPressesThem) {
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {320, 120}}, ui::windowStyleTitled);
    auto flat = std::make_shared<FlatButton>(ui::Rect{{20, 40}, {120, 40}});
    flat->setTitle("Flat");
    // A non-momentary button keeps its state after a press, so the test can see each press in the
    // state as well as in the count.
    flat->setMomentary(false);
    auto plain = ui::Button::push("Plain", {{180, 40}, {120, 40}});
    int flatPresses = 0;
    int plainPresses = 0;
    flat->setAction([&](ui::Control &) { ++flatPresses; });
    plain->setAction([&](ui::Control &) { ++plainPresses; });
    window->contentView()->addSubview(flat);
    window->contentView()->addSubview(plain);
    window->makeKeyAndOrderFront();
    auto *gtkWindow = static_cast<GtkWindow *>(ui::gtk::GtkBackend::nativeWindow(*window));
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] { return gtkWindow != nullptr && desktop::holdsInputFocus(gtkWindow); }, 20s));
    // The counts are totals since the test began, not presses of this step.
    struct Step {
        ui::Button *button;
        unsigned key;
        int flatPresses;
        int plainPresses;
        ui::ControlState flatState;
    };
    // The flat button goes on with Space and off again with Return. The plain button's two steps
    // then leave it at 2 presses and off, which shows that the keys reached the focused button
    // alone.
    const Step steps[] = {
        {flat.get(), KEY_SPACE, 1, 0, ui::ControlState::on},
        {flat.get(), KEY_ENTER, 2, 0, ui::ControlState::off},
        {plain.get(), KEY_SPACE, 2, 1, ui::ControlState::off},
        {plain.get(), KEY_ENTER, 2, 2, ui::ControlState::off},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.button->title() + (step.key == KEY_SPACE ? " Space" : " Return"));
        auto *widget = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*step.button));
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(tabTo(gtkWindow, widget));
        desktop::tapKey(step.key);
        // Waits for both counts together, so a press that went to the other button, or came twice,
        // does not pass.
        EXPECT_TRUE(platform::async::runMainUntil(
            [&] { return flatPresses == step.flatPresses && plainPresses == step.plainPresses; }, 20s))
            << flatPresses << " and " << plainPresses << " presses";
        EXPECT_EQ(flat->state(), step.flatState);
    }
    window->close();
}

} // namespace
