// The program itself in this process, driven as a user drives it, against the service simulator: the start URL
// typed and Connect clicked, the user pool's sign-in typed into the portal's page, the catalog's application clicked,
// the on-demand instance prepared ("CREATING" twice, then "ACTIVE"), the viewer showing the instance's test
// pattern on the screen with its frame counter advancing, a click and a key echoed by the instance, Quorvel ▸
// Client options chosen from the main window's menu bar during the stream, and Control+Alt+F12 leaving the stream
// for the start-URL page. Keys and clicks go through the X server (XTest) at the places the views have on the screen.
// The system's proxy is tinyproxy (the environment's "https_proxy", read through GIO), and the stream passes it.
// Before it all, a start URL on a closed port, directly and through the proxy: the error page names the cause.

#include "ClientInputChecks.h"
#include "ClientOnScreen.h"
#include "PortalPageOnScreen.h"

#include "app/catalog/AppItemView.h"
#include "app/catalog/AppLaunchViewController.h"
#include "app/client/QuorvelClientProgram.h"
#include "app/interfaces/AppDependencyProvider.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/IViewController.h"
#include "app/session/ClientOptionWindowController.h"
#include "app/signin/PreSessionViewController.h"
#include "app/signin/StartAppUrlViewController.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/IQuorvelClientWindowManager.h"
#include "app/windows/QuorvelClientWindowManager.h"
#include "app/windows/TransitionView.h"
#include "viewer/ViewerCommandResult.h"

#include "app/signin/webview/CustomWKWebView.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/Url.h"
#include "platform/testing/Python.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/Tinyproxy.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <linux/input-event-codes.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using app::guitests::currentPage;
using app::guitests::mainWindow;
using app::guitests::windowManager;
using platform::async::runMainUntil;
using platform::foundation::Value;
using testsupport::Simulator;
namespace ui = platform::ui;
namespace desktop = viewer::guitests;

std::string readFile(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first view of |root|'s tree that is a |T|.
template <class T> std::shared_ptr<T> findView(const std::shared_ptr<ui::View> &root) {
    if (!root) {
        return nullptr;
    }
    if (auto found = std::dynamic_pointer_cast<T>(root)) {
        return found;
    }
    for (const auto &child : root->subviews()) {
        if (auto found = findView<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

// The frame counter the instance draws along the top of a head, read from screen pixels (0xRRGGBB, |width| a row)
// shown one to one: 32 blocks of 8 x 8, most significant bit first, white for 1.
std::uint32_t frameCounterOnScreen(const std::vector<std::uint32_t> &pixels, int width) {
    std::uint32_t value = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const auto p = pixels[static_cast<std::size_t>(4 * width + bit * 8 + 4)];
        value = (value << 1) | (((p >> 8) & 0xFF) > 127 ? 1u : 0u);
    }
    return value;
}

// A port of 127.0.0.1 held by a socket that does not listen: a connection to it is refused, and nobody else takes
// the port meanwhile.
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            throw std::runtime_error("no loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    [[nodiscard]] int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Types |text| into |field| in place of what it holds (Control+A first), as the user does; false when the field
// took no focus or does not hold the text within 20 s.
[[nodiscard]] bool typeInPlace(ui::TextField &field, const std::string &text) {
    if (!desktop::focusField(field, 20s)) {
        return false;
    }
    desktop::pressKey(KEY_LEFTCTRL, true);
    desktop::pressKey(KEY_A, true);
    desktop::pressKey(KEY_A, false);
    desktop::pressKey(KEY_LEFTCTRL, false);
    desktop::typeText(text);
    return runMainUntil([&] { return field.stringValue() == text; }, 20s);
}

class ClientEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        app::guitests::useXdgFoldersIn(home.root());
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
        // The system's proxy: GIO's resolver of the environment (the desktop's settings would say "none"), which the
        // viewer's library and the web view ask. The pages' hosts under ".localhost" are reached directly, as only
        // loopback resolves them; "localhost", the instance's host, is not one of them.
        ASSERT_NE(proxy.port(), 0) << "tinyproxy did not start";
        ::setenv("GIO_USE_PROXY_RESOLVER", "libproxy", 1);
        ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
        ::setenv("no_proxy", ".localhost", 1);
        ::unsetenv("HTTPS_PROXY");
        ::unsetenv("NO_PROXY");
        sim.reset();
        pages = *sim.ready().find("pages");
        // One catalog of one on-demand application, whose instance is "CREATING" for the launch and two polls.
        app::guitests::scriptOnDemandCatalog(sim, R"(["Notepad"])", 2);
        // Ending the session sends the user to no signed-out page: no browser is started beside the test.
        sim.script("DELETE", "/api/session", R"([{"json": {}}])");

        // The profile of scripts/run.sh, by the same script, with the end-user agreement accepted; no start URL
        // saved.
        const auto profile = app::guitests::writeSimulatorProfile(sim, home.home(), "--accept-agreement");
        ASSERT_EQ(profile.status, 0) << profile.out;
        app::guitests::useProgramBundle();
    }

    [[nodiscard]] std::string page(const char *member) const { return *pages.find(member)->ifString(); }

    // The Mivo library's log lines so far.
    [[nodiscard]] std::string mivoLog() const {
        std::string text;
        std::error_code error;
        for (const auto &file : std::filesystem::directory_iterator(home.home() / "logs" / "mivo", error)) {
            text += readFile(file.path());
        }
        return text;
    }
    // The client's log so far, for failure messages.
    [[nodiscard]] std::string clientLog() const {
        return readFile(home.home() / "logs" / "client" / "quorvel-client-manager.log");
    }

    // The streaming window and the surface it shows the remote head on, once mapped.
    struct Streaming {
        std::shared_ptr<ui::Window> window;
        std::shared_ptr<ui::FrameSurface> surface;
        GtkWidget *area = nullptr;
    };
    static Streaming streamingWindow() {
        for (const auto &window : ui::Application::shared().windows()) {
            auto surface = findView<ui::FrameSurface>(window->contentView());
            if (!surface || !window->isVisible()) {
                continue;
            }
            auto *area = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*surface));
            if (area != nullptr && gtk_widget_get_mapped(area) && gtk_widget_get_width(area) >= 256) {
                return {window, surface, area};
            }
        }
        return {};
    }
    // The screen's picture of the streaming surface, saved as |name|; its frame counter, or nullopt while the
    // top-left block row does not read as a counter yet (the transition panel still covers it).
    static std::optional<std::uint32_t> streamingShot(const Streaming &streaming, const std::string &name) {
        const auto at = desktop::screenOrigin(streaming.area);
        // What of the surface lies on the screen: the window may reach past its bottom edge.
        GListModel *monitors = gdk_display_get_monitors(gdk_display_get_default());
        auto *monitor = static_cast<GdkMonitor *>(g_list_model_get_item(monitors, 0));
        if (monitor == nullptr) {
            return std::nullopt;
        }
        GdkRectangle screen{};
        gdk_monitor_get_geometry(monitor, &screen);
        g_object_unref(monitor);
        const int width = std::min(gtk_widget_get_width(streaming.area), screen.width - at.x);
        const int height = std::min(gtk_widget_get_height(streaming.area), screen.height - at.y);
        if (at.x < 0 || at.y < 0 || width < 256 || height < 8) {
            return std::nullopt;
        }
        const auto pixels =
            desktop::grabScreen(at.x, at.y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (pixels.empty()) {
            return std::nullopt;
        }
        // Saved as it is, so that a failure shows what was there.
        if (!desktop::savePng(pixels, width, std::filesystem::path(QUORVEL_GUI_OUTPUT) / name)) {
            return std::nullopt;
        }
        // Every block is black or white throughout: anything else is not the counter.
        for (int bit = 0; bit < 32; ++bit) {
            for (int y = 1; y < 7; ++y) {
                const auto p = pixels[static_cast<std::size_t>(y * width + bit * 8 + 4)];
                if (p != 0 && p != 0xFFFFFF) {
                    return std::nullopt;
                }
            }
        }
        return frameCounterOnScreen(pixels, width);
    }

    // Whether the page's loading overlay lies over it, taking the clicks meant for the page.
    static bool covered(app::BaseViewController &page) {
        const auto &transition = page.transitionView();
        return transition && transition->overlayBox && !transition->overlayBox->isHidden();
    }

    // The road, on the main loop of the program.
    void drive();

    // What the run left under the home folder: every file the user's alone (0600) in folders that are (0700), and
    // none holding the session's CSRF token. WebKit's network process writes inside web/data and web/cache, and the
    // toolkit inside cache, with modes of their own, which those folders (0700) keep from other users. The table of
    // paths and modes is saved beside the screenshots (e2e-home-files.txt).
    void checkHomeFolder() const;
    std::string csrfToken;

    testsupport::Tinyproxy proxy;
    Simulator &sim = Simulator::shared();
    Value pages;
    testsupport::TempHome home;
};

void ClientEndToEnd::drive() {
    // The start-URL page in the main window; the start URL typed, then Connect.
    std::shared_ptr<app::StartAppUrlViewController> start;
    ASSERT_TRUE(runMainUntil([&] { return (start = currentPage<app::StartAppUrlViewController>()) != nullptr; }, 30s))
        << "start: the start-URL page never showed\n"
        << clientLog();
    auto window = mainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(ui::gtk::GtkBackend::nativeWindow(*window)); }, 20s))
        << "start: the main window never got the keyboard";
    // The window manager lists each window by its title, hidden in the window or not.
    EXPECT_NE(
        desktop::windowManagerName(ui::gtk::GtkBackend::nativeWindow(*window)).find("= \"Quorvel Client\""),
        std::string::npos)
        << desktop::windowManagerName(ui::gtk::GtkBackend::nativeWindow(*window));
    // First a start URL on a port where nothing listens: the error page names the cause, well before the portal
    // page's 60-second guard would end the load. On a page host, reached directly, and on "localhost", through the
    // system's proxy, which answers the tunnel it could not open with an error status and no page.
    {
        ClosedPort closed;
        const std::string port = std::to_string(closed.port());
        const auto portal = platform::foundation::Url::parse(page("portal"));
        ASSERT_TRUE(portal && portal->host());
        const std::string pageHost = *portal->host();
        struct Case {
            const char *what;
            std::string url;
            std::string description;
            const char *shot;
        };
        const std::vector<Case> cases = {
            {"a page host, directly",
             "https://" + pageHost + ":" + port + "/stack/sim",
             "Could not connect to " + pageHost + ": Connection refused",
             "e2e-closed-port.png"},
            {"localhost, through the proxy",
             "https://localhost:" + port + "/stack/sim",
             "Could not connect to localhost:" + port + " through the proxy 127.0.0.1:" + std::to_string(proxy.port()) +
                 ": it answered 500",
             "e2e-closed-port-through-the-proxy.png"},
        };
        // One error page serves every error: the one before stays on it until the next is shown.
        std::string before;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(typeInPlace(*start->outlets().txtAppUrl, c.url))
                << "closed port: typed " << start->outlets().txtAppUrl->stringValue();
            ASSERT_TRUE(runMainUntil([&] { return start->outlets().btnConnect->isEnabled(); }, 5s));
            ASSERT_TRUE(desktop::clickView(*start->outlets().btnConnect, 20s));
            const auto connected = std::chrono::steady_clock::now();
            std::shared_ptr<app::ErrorPageViewController> error;
            ASSERT_TRUE(runMainUntil(
                [&] {
                    error = currentPage<app::ErrorPageViewController>();
                    return error && !error->outlets().lblErrorDescription->stringValue().empty() &&
                           error->outlets().lblErrorDescription->stringValue() != before;
                },
                40s))
                << "closed port: no error page\n"
                << clientLog();
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - connected);
            std::cout << "closed port, " << c.what << ": the error page " << took.count() << " ms after Connect\n";
            before = error->outlets().lblErrorDescription->stringValue();
            EXPECT_EQ(before, c.description) << clientLog();
            EXPECT_LT(took, 15s) << "a quarter of the portal page's guard";
            EXPECT_TRUE(runMainUntil(
                [&] {
                    return ui::gtk::GtkBackend::saveSnapshot(
                        *window, std::filesystem::path(QUORVEL_GUI_OUTPUT) / c.shot);
                },
                20s));
            ASSERT_TRUE(desktop::clickView(*error->outlets().btnReturn, 20s));
            ASSERT_TRUE(
                runMainUntil([&] { return (start = currentPage<app::StartAppUrlViewController>()) != nullptr; }, 30s))
                << "closed port: the start-URL page did not come back\n"
                << clientLog();
        }
    }

    const std::string startUrl = page("portal") + "stack/sim";
    ASSERT_TRUE(typeInPlace(*start->outlets().txtAppUrl, startUrl))
        << "start: typed " << start->outlets().txtAppUrl->stringValue();
    ASSERT_TRUE(runMainUntil([&] { return start->outlets().btnConnect->isEnabled(); }, 5s));
    ASSERT_TRUE(desktop::clickView(*start->outlets().btnConnect, 20s));

    // The user pool's sign-in on the portal's page: name and password typed, then Return.
    std::shared_ptr<app::PreSessionViewController> portal;
    ASSERT_TRUE(runMainUntil(
        [&] {
            portal = currentPage<app::PreSessionViewController>();
            return portal && portal->outlets().webViewContainer && !portal->outlets().webViewContainer->isHidden() &&
                   portal->outlets().webView->url().value_or("").find("/userpools#/signin?stack=sim") !=
                       std::string::npos &&
                   !portal->loadUrlInProgress() && !covered(*portal);
        },
        60s))
        << "sign-in: the user pool's page never showed\n"
        << clientLog();
    // Typed keys go to the field that has the focus once the page is done with its own loading.
    ASSERT_TRUE(
        runMainUntil([&] { return desktop::evaluateOnPortal(*portal, "document.readyState") == "\"complete\""; }, 30s))
        << "sign-in: the page never finished loading";
    for (const auto &[id, text] : {std::pair{"username", "sim-user"}, std::pair{"password", "sim-password"}}) {
        ASSERT_TRUE(desktop::clickPortalElement(*portal, id, 20s)) << "sign-in: " << id << " took no focus";
        desktop::typeText(text);
        ASSERT_TRUE(runMainUntil(
            [&, id = std::string(id), text = std::string(text)] {
                return desktop::evaluateOnPortal(*portal, "document.getElementById('" + id + "').value") ==
                       "\"" + text + "\"";
            },
            20s))
            << "sign-in: " << id << " not typed: "
            << desktop::evaluateOnPortal(*portal, "document.getElementById('" + std::string(id) + "').value")
            << (desktop::holdsInputFocus(ui::gtk::GtkBackend::nativeWindow(*window))
                    ? ""
                    : " (the main window lost the keyboard)")
            << " windows: " << ui::Application::shared().windows().size() << " focus: " << [&] {
                   GtkWidget *focus = gtk_root_get_focus(
                       gtk_widget_get_root(static_cast<GtkWidget *>(portal->outlets().webView->nativeWidget())));
                   return std::string(focus ? G_OBJECT_TYPE_NAME(focus) : "none");
               }();
    }
    desktop::typeText("\n");

    // The catalog: its one application clicked.
    auto catalog = app::guitests::shownCatalog(*windowManager(), 1, 60s);
    ASSERT_TRUE(catalog) << "catalog: the catalog page never showed its application\n" << clientLog();
    if (auto token = app::AppDependencyProvider::shared()->resolve<app::CurrentUserContext>()->getCsrfToken()) {
        csrfToken = token->TokenValue;
    }
    ASSERT_FALSE(csrfToken.empty()) << "catalog: the portal's CSRF token was not taken";
    auto tile = std::dynamic_pointer_cast<app::AppItemView>(catalog->outlets().applicationsView->itemAt(0));
    ASSERT_TRUE(tile);
    // The tile's place: the collection view on the screen, and the tile's frame in it (y-up).
    ASSERT_TRUE(runMainUntil([&] { return tile->outlets().imgViewApp->image() != nullptr; }, 20s))
        << "catalog: the application's icon never came";
    ASSERT_TRUE(app::guitests::clickCatalogItem(*catalog->outlets().applicationsView, 0, 20s))
        << "catalog: the applications are not on screen";

    // The on-demand instance: "CREATING" for the launch and two polls, then "ACTIVE"; the viewer streams it.
    Streaming streaming;
    ASSERT_TRUE(runMainUntil([&] { return (streaming = streamingWindow()).window != nullptr; }, 90s))
        << "launch: no streaming window; the simulator saw "
        << platform::foundation::writeJson(sim.control("GET", "ondemand", Value())) << "\n"
        << clientLog();
    const auto ondemand = sim.control("GET", "ondemand", Value());
    EXPECT_EQ(*ondemand.find("describes")->ifInteger(), 3) << "two polls answered CREATING, the third ACTIVE";

    // The stream on the screen: the test pattern under its frame counter.
    std::optional<std::uint32_t> first;
    ASSERT_TRUE(
        runMainUntil([&] { return (first = streamingShot(streaming, "e2e-streaming-1.png")).has_value(); }, 60s))
        << "streaming: the test pattern's counter never showed";

    // The stream goes on: a later picture of it shows a later frame.
    // One picture a second: reading the screen back keeps the main loop and the X server busy, and pictures taken
    // back to back leave the stream no time to draw.
    std::optional<std::uint32_t> second;
    auto nextShot = std::chrono::steady_clock::now() + 1s;
    ASSERT_TRUE(runMainUntil(
        [&] {
            if (std::chrono::steady_clock::now() < nextShot) {
                return false;
            }
            nextShot = std::chrono::steady_clock::now() + 1s;
            second = streamingShot(streaming, "e2e-streaming-2.png");
            return second && *second > *first;
        },
        30s))
        << "streaming: the frame counter stayed at " << *first;
    // The user pool's session renewed its tokens once the stream was up: one refresh-token InitiateAuth at the
    // deployment's identity provider, then the portal's ping carrying the renewed id token, which the portal took.
    Value::Array pings;
    ASSERT_TRUE(runMainUntil(
        [&] {
            pings = *sim.control("GET", "userpool", Value()).find("pings")->ifArray();
            return !pings.empty();
        },
        30s))
        << "userpool: no ping with an id token; the identity provider saw "
        << platform::foundation::writeJson(sim.control("GET", "userpool/requests", Value())) << "\n"
        << clientLog();
    {
        const auto renewals = *sim.control("GET", "userpool/requests", Value()).find("requests")->ifArray();
        ASSERT_EQ(renewals.size(), 1u);
        EXPECT_EQ(*renewals[0].find("json")->find("AuthFlow")->ifString(), "REFRESH_TOKEN_AUTH");
        EXPECT_EQ(*renewals[0].find("status")->ifInteger(), 200);
        EXPECT_TRUE(*pings[0].find("accepted")->ifBool()) << platform::foundation::writeJson(pings[0]);
        const std::string idToken =
            *sim.control("GET", "userpool", Value()).find("idTokens")->ifArray()->back().ifString();
        bool pinged = false;
        for (const auto &request : sim.requests()) {
            pinged = pinged || (*request.find("path")->ifString() == "/api/sping" &&
                                testsupport::Simulator::header(request, "idToken") == idToken);
        }
        EXPECT_TRUE(pinged) << "the portal's ping did not carry the renewed id token";
    }
    // Through the proxy: the library said so, and the proxy was asked for tunnels to the simulator.
    EXPECT_NE(mivoLog().find("through the proxy 127.0.0.1:" + std::to_string(proxy.port())), std::string::npos)
        << mivoLog();
    EXPECT_GT(proxy.connects("localhost:" + std::to_string(sim.port())), 0u) << proxy.log();

    // A click on the stream reaches the instance, whose log echoes it: the button pressed, then released.
    {
        const auto at = desktop::screenOrigin(streaming.area);
        desktop::click(at.x + 200, at.y + 200);
    }
    ASSERT_TRUE(runMainUntil(
        [&] {
            const auto log = sim.control("GET", "instance/log", Value());
            const auto text = platform::foundation::writeJson(*log.find("input"));
            const auto pressed = text.find(R"("type":"PointerAbsolute")");
            return pressed != std::string::npos && text.find(R"("buttons":1})", pressed) != std::string::npos &&
                   text.find(R"("buttons":0})", text.find(R"("buttons":1})", pressed)) != std::string::npos;
        },
        20s))
        << "input: the instance never saw the click; its log: "
        << platform::foundation::writeJson(sim.control("GET", "instance/log", Value()));

    // A key typed into the viewer reaches the instance, whose log echoes it.
    const auto echoed = [&](const char *kind) {
        const auto log = sim.control("GET", "instance/log", Value());
        return platform::foundation::writeJson(*log.find("input")).find(std::string(R"("type":")") + kind + "\"") !=
               std::string::npos;
    };
    desktop::pressKey(KEY_Q, true);
    desktop::pressKey(KEY_Q, false);
    ASSERT_TRUE(runMainUntil([&] { return echoed("Key"); }, 20s))
        << "input: the instance never saw the key; its log: "
        << platform::foundation::writeJson(sim.control("GET", "instance/log", Value()));
    // The click, a key and a side button on the instance's own picture.
    app::e2e::checkInputOnTheStream(sim, streaming.area);

    // The stream's own window shows no menu bar: its toolbar's menu button holds the application's menus, with
    // their shortcuts. The window goes by its own title.
    auto *streamNative = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*streaming.window));
    EXPECT_NE(desktop::windowManagerName(streamNative).find("= \"Quorvel Session\""), std::string::npos)
        << desktop::windowManagerName(streamNative);
    EXPECT_STREQ(g_get_application_name(), "Quorvel");
    {
        GtkWidget *button = nullptr;
        ASSERT_TRUE(runMainUntil(
            [&] {
                button = static_cast<GtkWidget *>(desktop::menuButtonNamed(streamNative, "application-menu"));
                return button != nullptr && gtk_widget_get_mapped(button) && gtk_widget_get_width(button) > 0;
            },
            20s))
            << "menu: no menu button in the streaming window's toolbar";
        // Under load the click on the entry is now and then lost while the popover settles (it stays on the top
        // level, or closes): the entry is chosen again, from a menu opened again, a bounded number of times.
        GtkWidget *popover = nullptr;
        std::vector<std::pair<std::string, std::string>> shown;
        const std::pair<std::string, std::string> minimize{"Minimize", "<Control>m"};
        bool windowMenuShown = false;
        for (int attempt = 0; attempt < 4 && !windowMenuShown; ++attempt) {
            if (popover == nullptr || !gtk_widget_get_mapped(popover)) {
                const auto at = desktop::screenOrigin(button);
                desktop::click(at.x + gtk_widget_get_width(button) / 2, at.y + gtk_widget_get_height(button) / 2);
                ASSERT_TRUE(runMainUntil(
                    [&] {
                        popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)));
                        return popover != nullptr && gtk_widget_get_mapped(popover) &&
                               !desktop::shownMenuEntries(popover).empty();
                    },
                    20s))
                    << "menu: the streaming window's menu did not open";
            }
            ASSERT_TRUE(desktop::clickMenuEntry(popover, "Window", 10s))
                << "menu: it shows " << ::testing::PrintToString(desktop::shownMenuEntries(popover));
            windowMenuShown = runMainUntil(
                [&] {
                    shown = desktop::shownMenuEntries(popover);
                    return std::find(shown.begin(), shown.end(), minimize) != shown.end();
                },
                3s);
            if (!windowMenuShown && gtk_widget_get_mapped(popover)) {
                gtk_popover_popdown(GTK_POPOVER(popover));
                ASSERT_TRUE(runMainUntil([&] { return !gtk_widget_get_mapped(popover); }, 10s));
            }
        }
        ASSERT_TRUE(windowMenuShown) << "menu: Window shows " << ::testing::PrintToString(shown);
        (void)runMainUntil([] { return false; }, 800ms); // the submenu slid in and drawn
        const auto pixels = desktop::grabScreen(0, 0, 1280, 800);
        EXPECT_TRUE(
            desktop::savePng(pixels, 1280, std::filesystem::path(QUORVEL_GUI_OUTPUT) / "e2e-streaming-menu.png"));
        gtk_popover_popdown(GTK_POPOVER(popover));
        ASSERT_TRUE(runMainUntil([&] { return !gtk_widget_get_mapped(popover); }, 10s));
        ASSERT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(streamNative); }, 20s))
            << "menu: the stream did not get the keyboard back";
    }

    // Quorvel ▸ Client options during the stream: the user brings the minimised main window back from the desktop
    // to use its menu bar. The window comes up centred on the screen, in front and with the keyboard, though the
    // main window, whose menu it was chosen from, still reports its own activation after it.
    auto main = mainWindow();
    auto *mainNative = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*main));
    desktop::activateAsTheUser(mainNative);
    ASSERT_TRUE(runMainUntil(
        [&] {
            auto *bar = static_cast<GtkWidget *>(desktop::menuBarOf(mainNative));
            // On the screen again once the desktop is done bringing it back.
            const auto corner = desktop::screenOrigin(mainNative);
            return desktop::holdsInputFocus(mainNative) && main->isKeyWindow() && bar != nullptr &&
                   gtk_widget_get_height(bar) > 0 && corner.x >= 0 && corner.y >= 0 &&
                   corner.y + gtk_widget_get_height(mainNative) <= 800;
        },
        20s))
        << "options: the main window did not come back";
    auto *appMenu = desktop::openBarMenu(desktop::menuBarOf(mainNative), 0, 20s);
    ASSERT_NE(appMenu, nullptr) << "options: the Quorvel menu did not open";
    ASSERT_TRUE(desktop::clickMenuEntry(appMenu, "Client options", 10s))
        << "options: the menu shows " << ::testing::PrintToString(desktop::shownMenuEntries(appMenu));
    std::shared_ptr<app::ClientOptionWindowController> options;
    GtkWidget *optionsNative = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            auto manager = std::dynamic_pointer_cast<app::QuorvelClientWindowManager>(windowManager());
            options = std::dynamic_pointer_cast<app::ClientOptionWindowController>(
                manager ? manager->clientOptionWindowController() : nullptr);
            auto window = options ? options->window() : nullptr;
            optionsNative = window ? static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window)) : nullptr;
            return optionsNative != nullptr && desktop::isViewable(optionsNative) &&
                   desktop::holdsInputFocus(optionsNative);
        },
        20s))
        << "options: the window never came up with the keyboard\n"
        << clientLog();
    // Once the desktop has done with it: it stays up.
    (void)runMainUntil([] { return false; }, 500ms);
    EXPECT_TRUE(gtk_widget_get_mapped(optionsNative) && desktop::isViewable(optionsNative))
        << "options: the window went away";
    EXPECT_TRUE(options->window()->isVisible() && options->window()->isKeyWindow());
    EXPECT_TRUE(desktop::stackedAbove(optionsNative, mainNative)) << "options: behind the main window";
    EXPECT_NE(desktop::windowManagerName(optionsNative).find("= \"Client Options\""), std::string::npos)
        << desktop::windowManagerName(optionsNative);
    EXPECT_TRUE(desktop::stackedAbove(optionsNative, ui::gtk::GtkBackend::nativeWindow(*streaming.window)))
        << "options: behind the streaming window";
    {
        // Centred across the 1280 x 800 screen (the window manager's frame has a border of a pixel or two), on it
        // from top to bottom and a little above its middle, once the desktop has moved it there.
        const int width = gtk_widget_get_width(optionsNative);
        const int height = gtk_widget_get_height(optionsNative);
        (void)runMainUntil(
            [&] { return std::abs(desktop::screenOrigin(optionsNative).x - (1280 - width) / 2) <= 2; }, 10s);
        const auto at = desktop::screenOrigin(optionsNative);
        EXPECT_NEAR(at.x, (1280 - width) / 2, 2) << "options: not centred";
        EXPECT_GT(at.y, 0) << "options: its title bar off the screen";
        EXPECT_LE(at.y + height, 800);
        EXPECT_LT(at.y + height / 2, 400) << "options: below the middle";
        EXPECT_GT(at.y + height / 2, 300) << "options: not centred";
        const auto pixels = desktop::grabScreen(0, 0, 1280, 800);
        EXPECT_TRUE(
            desktop::savePng(pixels, 1280, std::filesystem::path(QUORVEL_GUI_OUTPUT) / "e2e-client-options.png"));
    }
    // Closed with its button; the stream gets the keyboard back from the desktop.
    ASSERT_TRUE(desktop::clickView(*options->outlets().btnCloseButton, 10s));
    ASSERT_TRUE(runMainUntil([&] { return !desktop::isViewable(optionsNative); }, 20s)) << "options: not closed";
    auto *streamingNative = ui::gtk::GtkBackend::nativeWindow(*streaming.window);
    desktop::activateAsTheUser(streamingNative);
    // The window takes keys once the program has it as its key window, which can come after the X server's focus.
    ASSERT_TRUE(
        runMainUntil([&] { return desktop::holdsInputFocus(streamingNative) && streaming.window->isKeyWindow(); }, 20s))
        << "options: the stream did not get the keyboard back";

    // Control+Alt+F12 leaves the stream: the viewer disconnects and closes, and the start-URL page is back. (It
    // does not end the portal's session, so no DELETE of it follows.) The X server's keyboard map turns
    // Control+Alt+F12 into a switch of virtual terminals of its own unless told not to.
    ASSERT_EQ(std::system("setxkbmap -option srvrkeys:none"), 0);
    for (unsigned code : {KEY_LEFTCTRL, KEY_LEFTALT, KEY_F12}) {
        desktop::pressKey(code, true);
    }
    for (unsigned code : {KEY_F12, KEY_LEFTALT, KEY_LEFTCTRL}) {
        desktop::pressKey(code, false);
    }
    ASSERT_TRUE(runMainUntil(
        [&] {
            return !streamingWindow().window &&
                   *sim.control("GET", "instance/log", Value()).find("connections")->ifInteger() == 0;
        },
        30s))
        << "end: " << (streamingWindow().window ? "the viewer stayed open" : "the instance kept its connection")
        << " after the session ended\n"
        << clientLog();
    ASSERT_TRUE(runMainUntil([&] { return currentPage<app::StartAppUrlViewController>() != nullptr; }, 30s))
        << "end: the start-URL page did not come back\n"
        << clientLog();
    EXPECT_TRUE(runMainUntil(
        [&] {
            auto shown = mainWindow();
            return shown && shown->isVisible() &&
                   ui::gtk::GtkBackend::saveSnapshot(
                       *shown, std::filesystem::path(QUORVEL_GUI_OUTPUT) / "e2e-home.png");
        },
        20s))
        << "end: no picture of the start-URL page";
    // The key equivalents between the start-URL field and another.
    app::e2e::checkKeyEquivalentsBetweenTwoFields(*currentPage<app::StartAppUrlViewController>()->outlets().txtAppUrl);
}

void ClientEndToEnd::checkHomeFolder() const {
    namespace fs = std::filesystem;
    const auto modeOf = [](const fs::path &path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    };
    const auto octal = [](mode_t mode) {
        char text[8];
        std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode));
        return std::string(text);
    };
    std::string table;
    std::vector<std::string> wrong;
    std::vector<std::string> holdingToken;
    std::size_t files = 0;
    // Inside web/data and web/cache, WebKit's; inside cache (the program's XDG cache), the toolkit's.
    const auto webKits = [&](const fs::path &path) {
        const auto relative = fs::relative(path, home.home());
        auto part = relative.begin();
        if (part == relative.end()) {
            return false;
        }
        if (*part == "cache") {
            return ++part != relative.end();
        }
        return *part == "web" && ++part != relative.end() && ++part != relative.end();
    };
    const auto note = [&](const fs::path &path, mode_t want) {
        const auto mode = modeOf(path);
        const bool ours = !webKits(path);
        const auto line = octal(mode) + (ours ? "  " : "  (the toolkit's) ") + fs::relative(path, home.home()).string();
        table += line + "\n";
        if (ours && mode != want) {
            wrong.push_back(line + " (want " + octal(want) + ")");
        }
    };
    note(home.home(), 0700);
    for (auto it = fs::recursive_directory_iterator(home.home()); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) {
            table += "link  " + fs::relative(it->path(), home.home()).string() + "\n";
        } else if (it->is_directory()) {
            note(it->path(), 0700);
        } else {
            note(it->path(), 0600);
            ++files;
            if (!csrfToken.empty() && readFile(it->path()).find(csrfToken) != std::string::npos) {
                holdingToken.push_back(fs::relative(it->path(), home.home()).string());
            }
        }
    }
    std::ofstream(std::filesystem::path(QUORVEL_GUI_OUTPUT) / "e2e-home-files.txt") << table;
    EXPECT_GT(files, 0u) << table;
    const auto listed = [](const std::vector<std::string> &lines) {
        std::string out;
        for (const auto &line : lines) {
            out += "  " + line + "\n";
        }
        return out;
    };
    EXPECT_TRUE(holdingToken.empty()) << "files holding the session's CSRF token:\n" << listed(holdingToken);
    EXPECT_TRUE(wrong.empty()) << "files and folders others may reach:\n" << listed(wrong);
}

TEST_F(ClientEndToEnd, FromTheTypedStartUrlThroughSignInAndTheCatalogToTheStreamOnScreen) {
    app::QuorvelClientOptions options;
    options.launched = [this] {
        platform::async::MainExecutor::shared().post([this] {
            drive();
            platform::ui::Application::shared().terminate();
        });
    };
    EXPECT_EQ(app::runQuorvelClient({"quorvel-client", "-log", "debug"}, std::move(options)), 0);
    checkHomeFolder();
}

} // namespace
