// The program itself in this process, started as a person starts it on a desktop of their own (no XDG folders set,
// the home folder theirs), on the simulator's start URL given on its command line: the portal's sign-in typed
// without a click (user name, Tab, password, Return), Client options opened before the session, the session started
// from the menu bar's Applications menu, another application chosen there during the session and seen on the
// instance's picture, Client options opened twice during the session from the main window's menu bar, the start URL
// handed over by a second start from a terminal over the stream (the main window comes to the front with the
// portal's page), and nothing written under the home folder outside the program's own folder. Keys and clicks go
// through the X server (XTest). Screenshots of each step.

#include "ClientOnScreen.h"
#include "DescriptorChecks.h"
#include "PortalPageOnScreen.h"
#include "ProgramBeside.h"

#include "app/catalog/AppLaunchViewController.h"
#include "app/client/QuorvelClientProgram.h"
#include "app/interfaces/AppDependencyProvider.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/session/ClientOptionWindowController.h"
#include "app/signin/PreSessionViewController.h"
#include "app/signin/StartAppUrlViewController.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/IQuorvelClientWindowManager.h"
#include "app/windows/QuorvelClientWindowManager.h"
#include "viewer/TarnikViewer.h"

#include "app/signin/webview/CustomWKWebView.h"

#include "platform/async/MainExecutor.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <linux/input-event-codes.h>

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

const std::filesystem::path kShots = QUORVEL_GUI_OUTPUT;

bool saveScreen(const std::string &name) {
    return desktop::savePng(desktop::grabScreen(0, 0, 1280, 800), 1280, kShots / name);
}

// The screen's picture of |window| (the web view's page as drawn, which a snapshot of the widgets leaves out).
bool saveWindow(ui::Window &window, const std::string &name) {
    const auto frame = desktop::frameOf(ui::gtk::GtkBackend::nativeWindow(window));
    if (frame.width <= 0 || frame.height <= 0) {
        return false;
    }
    const auto pixels =
        desktop::grabScreen(frame.x, frame.y, static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height));
    return desktop::savePng(pixels, frame.width, kShots / name);
}

// What lies under |root|, outside |own| (the program's folder), as relative paths.
std::set<std::string> listedOutside(const std::filesystem::path &root, const std::filesystem::path &own) {
    namespace fs = std::filesystem;
    std::set<std::string> out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path() == own) {
            it.disable_recursion_pending();
            continue;
        }
        out.insert(it->path().lexically_relative(root).string());
    }
    return out;
}

// The instance's readout row |row| under its frame counter (tools/sim/overlay.py), read from the screen's picture
// of |area| (0xRRGGBB pixels); none while a block of it is not black or white.
std::optional<std::uint32_t> readoutRow(GtkWidget *area, int row) {
    const auto at = desktop::screenOrigin(area);
    constexpr int block = 8;
    const int top = 2 * block + row * block;
    const auto pixels = desktop::grabScreen(at.x, at.y + top, 32 * block, block);
    if (pixels.size() < static_cast<std::size_t>(32 * block * block)) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const auto p = pixels[static_cast<std::size_t>((block / 2) * 32 * block + bit * block + block / 2)];
        if (p != 0 && p != 0xFFFFFF) {
            return std::nullopt;
        }
        value = (value << 1) | (p != 0 ? 1u : 0u);
    }
    return value;
}

// Each window of the model: shown, key, and active as GTK reports it.
std::string windowsState() {
    std::string out;
    for (const auto &w : ui::Application::shared().windows()) {
        auto *n = static_cast<GtkWindow *>(ui::gtk::GtkBackend::nativeWindow(*w));
        out += w->identifier() + (w->isVisible() ? " shown" : "") + (w->isKeyWindow() ? " key" : "") +
               (n != nullptr && gtk_window_is_active(n) ? " active" : "") + "; ";
    }
    return out;
}

class ClientRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // A person's desktop: the user's folders are the home folder's defaults, and no runtime folder is given.
        for (const char *name :
             {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            ::unsetenv(name);
        }
        std::filesystem::create_directories(kShots);
        sim.reset();
        app::guitests::scriptOnDemandCatalog(sim, R"(["Notepad", "Paint"])", 1);
        sim.script("DELETE", "/api/session", R"([{"json": {}}])");
        const auto profile = app::guitests::writeSimulatorProfile(sim, home.home(), "--accept-agreement");
        ASSERT_EQ(profile.status, 0) << profile.out;
        app::guitests::useProgramBundle();
        before = listedOutside(home.root(), home.home());
        peers = app::guitests::descendantsOf(::getpid());
    }

    [[nodiscard]] std::string clientLog() const {
        std::ifstream in(home.home() / "logs" / "client" / "quorvel-client-manager.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The application names of the data channel's launches the agent answered, in order.
    std::vector<std::string> launchedApps() {
        std::vector<std::string> apps;
        const auto log = sim.control("GET", "instance/agent/log", Value());
        for (const auto &request : *log.find("requests")->ifArray()) {
            const auto *kind = request.find("kind");
            if (kind != nullptr && kind->ifString() && *kind->ifString() == "LaunchApp") {
                apps.push_back(*request.find("launchAppReq")->find("appId")->ifString());
            }
        }
        return apps;
    }

    // Chooses |entry| of the main window's bar menu at |position|, the main window brought to the front first.
    void chooseFromMainMenu(int position, const std::string &entry);
    // Opens Client options from the main window's Quorvel menu; it comes up in front, with the keyboard. Closed with
    // its button; |shot| is saved meanwhile.
    void clientOptions(const std::string &shot, GtkWidget *above);
    // The stream's GL area once the instance's readout row 4 says |count| launches, the last of |app|.
    void waitForLaunchOnPicture(GtkWidget *area, std::size_t count, const std::string &app, const std::string &shot);

    // The start URL handed over by a second start of the program, as scripts/run.sh <start URL> hands it from a
    // terminal that has the keyboard, over |stream| (the streaming window).
    void handOverTheStartUrl(GtkWidget *stream);

    // On the portal's sign-in page once shown: the page has the keyboard, and the user name, Tab, the password and
    // Return typed without a click sign in. |shot| is saved before the Return.
    void signInWithTheKeyboard(const std::string &shot);
    // With the web engine's processes up: no descriptor of the program's past standard error lacks close-on-exec,
    // and none of those processes holds a file of the profile outside the web view's folders or a socket of the
    // program's.
    void checkNothingSharedWithTheWebProcesses(const std::string &when);

    void drive();

    Simulator &sim = Simulator::shared();
    testsupport::TempHome home;
    std::set<std::string> before;
    // The processes the test itself started (the simulator), not the program's.
    std::set<pid_t> peers;
};

void ClientRoad::checkNothingSharedWithTheWebProcesses(const std::string &when) {
    auto inheritable = platform::core::inheritableDescriptors();
    std::erase_if(inheritable, [](const auto &open) { return app::guitests::keptByWebKitItself(open.target); });
    EXPECT_EQ(app::guitests::listed(inheritable), "")
        << when << ": descriptors without close-on-exec, which every process the program starts gets";
    int checked = 0;
    const auto profile = std::filesystem::weakly_canonical(home.home());
    // The web view's own: its site data and cache, and what WebKit's sandbox keeps in the toolkit's cache (the
    // folders of each web process, the D-Bus proxies' files).
    const auto shared = app::guitests::sharedWithProcessesBelow(
        peers,
        profile,
        {profile / "web" / "data",
         profile / "web" / "cache",
         profile / "cache" / ".flatpak",
         profile / "cache" / "webkitgtk"},
        checked);
    EXPECT_GT(checked, 0) << when << ": no web engine's process below the program";
    std::string lines;
    for (const auto &line : shared) {
        lines += line + "\n";
    }
    EXPECT_EQ(lines, "") << when << ": the web engine's processes hold the program's files and sockets";
}

void ClientRoad::chooseFromMainMenu(int position, const std::string &entry) {
    auto main = mainWindow();
    ASSERT_TRUE(main);
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*main));
    // In front, with the keyboard, and over the streaming window where the menu's entry lies, so that the pointer
    // goes into the main window there.
    const auto inFront = [&] {
        auto *bar = static_cast<GtkWidget *>(desktop::menuBarOf(native));
        const auto corner = desktop::screenOrigin(native);
        return desktop::holdsInputFocus(native) && bar != nullptr && gtk_widget_get_height(bar) > 0 && corner.x >= 0 &&
               corner.y >= 0 && desktop::barEntryShown(bar, position);
    };
    desktop::activateAsTheUser(native);
    ASSERT_TRUE(runMainUntil(inFront, 20s))
        << "menu: the main window did not come to the front; "
        << desktop::barEntryState(desktop::menuBarOf(native), position) << "; " << windowsState();
    // The session's state changes rebuild the menu bar: a menu opened as it is replaced goes with it, and is opened
    // again, a bounded number of times, the main window brought to the front again where another window came over
    // it meanwhile.
    bool chosen = false;
    std::vector<std::pair<std::string, std::string>> shown;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        if (attempt > 0 && !inFront()) {
            desktop::activateAsTheUser(native);
            (void)runMainUntil(inFront, 10s);
        }
        auto *menu = desktop::openBarMenu(desktop::menuBarOf(native), position, 10s);
        if (menu == nullptr) {
            continue;
        }
        shown = desktop::shownMenuEntries(menu);
        chosen = desktop::clickMenuEntry(menu, entry, 10s);
    }
    ASSERT_TRUE(chosen) << "menu: " << entry << " not chosen from the bar's menu " << position << "; it shows "
                        << ::testing::PrintToString(shown) << "; "
                        << desktop::barEntryState(desktop::menuBarOf(native), position) << "; " << windowsState();
}

void ClientRoad::clientOptions(const std::string &shot, GtkWidget *above) {
    chooseFromMainMenu(0, "Client options");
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
        << "options (" << shot << "): the window never came up with the keyboard; " << windowsState() << "\n"
        << clientLog();
    // Once the desktop has done with it, it stays up, in front.
    (void)runMainUntil([] { return false; }, 500ms);
    EXPECT_TRUE(desktop::isViewable(optionsNative) && options->window()->isKeyWindow())
        << "options (" << shot << "): the window went away; " << windowsState();
    if (above != nullptr) {
        EXPECT_TRUE(desktop::stackedAbove(optionsNative, above)) << "options (" << shot << "): behind the stream";
    }
    EXPECT_TRUE(saveScreen(shot));
    ASSERT_TRUE(desktop::clickView(*options->outlets().btnCloseButton, 10s));
    ASSERT_TRUE(runMainUntil([&] { return !desktop::isViewable(optionsNative); }, 20s))
        << "options (" << shot << "): not closed";
}

void ClientRoad::waitForLaunchOnPicture(
    GtkWidget *area, std::size_t count, const std::string &app, const std::string &shot) {
    std::uint32_t want = static_cast<std::uint32_t>(count) << 16;
    for (unsigned char c : app) {
        want = (want & 0xFFFF0000u) | ((want + c) & 0xFFFFu);
    }
    std::optional<std::uint32_t> shown;
    auto next = std::chrono::steady_clock::now();
    const bool seen = runMainUntil(
        [&] {
            if (std::chrono::steady_clock::now() < next) {
                return false;
            }
            next = std::chrono::steady_clock::now() + 500ms;
            shown = readoutRow(area, 4);
            return shown == want;
        },
        30s);
    EXPECT_TRUE(saveScreen(shot));
    EXPECT_TRUE(seen) << "launch: the instance's picture does not show " << count << " launches, the last of " << app
                      << " (it reads " << (shown ? std::to_string(*shown) : "nothing") << "); the agent launched "
                      << ::testing::PrintToString(launchedApps());
}

void ClientRoad::handOverTheStartUrl(GtkWidget *stream) {
    // The user back in the session, the main window behind it.
    desktop::activateAsTheUser(stream);
    ASSERT_TRUE(runMainUntil([&] { return desktop::isActiveWindow(stream); }, 20s))
        << "hand-over: the stream did not come back to the front; " << windowsState();
    // The terminal the user types the command into, over the stream. The window manager may map it behind the
    // window that has the keyboard, out of the pointer's reach: the user brings it up from the task bar, then clicks
    // into it.
    const auto terminal = desktop::showOtherProgramsWindow(340, 200, 600, 400);
    ASSERT_NE(terminal, 0u);
    const std::shared_ptr<void> removeTerminal(nullptr, [terminal](void *) { desktop::removePanel(terminal); });
    // Asked once a second until the window manager has mapped it and given it the keyboard.
    auto nextAsk = std::chrono::steady_clock::now();
    ASSERT_TRUE(runMainUntil(
        [&] {
            if (std::chrono::steady_clock::now() >= nextAsk) {
                nextAsk = std::chrono::steady_clock::now() + 1s;
                desktop::activateOtherProgramsWindow(terminal);
            }
            return desktop::activeWindow() == terminal;
        },
        20s))
        << "hand-over: the terminal did not get the keyboard (the window manager names 0x" << std::hex
        << desktop::activeWindow() << std::dec << "); " << windowsState();
    desktop::click(640, 400);
    const std::string startUrl = *sim.ready().find("pages")->find("portal")->ifString() + "stack/sim";
    // Its standard error kept outside the home folder, which holds nothing but the program's folder.
    const testsupport::TempFolder scratch;
    const auto second = app::guitests::runBeside(QUORVEL_CLIENT_PROGRAM, {startUrl}, scratch.path() / "hand-over.err");
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_NE(second.errors.find("the launch URL was handed over"), std::string::npos) << second.errors;
    // A remote instance sets up nothing of the primary's, so the toolkit has nothing to complain of.
    EXPECT_EQ(second.errors.find("CRITICAL"), std::string::npos) << second.errors;
    // The main window shows the portal's sign-in for it, in front of the stream, and is the active window.
    std::shared_ptr<app::PreSessionViewController> portal;
    ASSERT_TRUE(runMainUntil(
        [&] {
            portal = currentPage<app::PreSessionViewController>();
            return portal && portal->outlets().webView->url().value_or("").find("/userpools#/signin?stack=sim") !=
                                 std::string::npos;
        },
        60s))
        << "hand-over: the main window does not show the portal's sign-in\n"
        << clientLog();
    auto main = mainWindow();
    ASSERT_TRUE(main);
    auto *mainNative = ui::gtk::GtkBackend::nativeWindow(*main);
    EXPECT_TRUE(runMainUntil(
        [&] {
            return desktop::isActiveWindow(mainNative) && desktop::holdsInputFocus(mainNative) &&
                   desktop::stackedAbove(mainNative, stream) &&
                   desktop::evaluateOnPortal(*portal, "document.readyState") == "\"complete\"";
        },
        20s))
        << "hand-over: the main window is not the active one (the window manager names 0x" << std::hex
        << desktop::activeWindow() << std::dec << ", the terminal is 0x" << std::hex << terminal << std::dec << "); "
        << windowsState();
    EXPECT_TRUE(saveScreen("road-handed-over-in-the-session.png"));
}

void ClientRoad::signInWithTheKeyboard(const std::string &shot) {
    std::shared_ptr<app::PreSessionViewController> portal;
    ASSERT_TRUE(runMainUntil(
        [&] {
            portal = currentPage<app::PreSessionViewController>();
            return portal && portal->outlets().webViewContainer && !portal->outlets().webViewContainer->isHidden() &&
                   portal->outlets().webView->url().value_or("").find("/userpools#/signin?stack=sim") !=
                       std::string::npos &&
                   !portal->loadUrlInProgress();
        },
        60s))
        << "sign-in (" << shot << "): the portal's sign-in page never showed\n"
        << clientLog();
    checkNothingSharedWithTheWebProcesses("sign-in (" + shot + ")");
    auto main = mainWindow();
    ASSERT_TRUE(main);
    auto *mainNative = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*main));
    auto *webWidget = static_cast<GtkWidget *>(portal->outlets().webView->nativeWidget());
    ASSERT_TRUE(runMainUntil(
        [&] {
            GtkWidget *focus = gtk_root_get_focus(GTK_ROOT(mainNative));
            return desktop::holdsInputFocus(mainNative) && focus != nullptr &&
                   (focus == webWidget || gtk_widget_is_ancestor(focus, webWidget)) &&
                   desktop::evaluateOnPortal(*portal, "document.readyState") == "\"complete\"" &&
                   desktop::evaluateOnPortal(*portal, "document.activeElement.id") == "\"username\"";
        },
        30s))
        << "sign-in: the page did not take the keyboard; the focus is on " <<
        [&] {
            GtkWidget *focus = gtk_root_get_focus(GTK_ROOT(mainNative));
            return std::string(focus ? G_OBJECT_TYPE_NAME(focus) : "nothing");
        }()
        << ", the page's on " << desktop::evaluateOnPortal(*portal, "document.activeElement.id");
    // No click: the user name, Tab, the password, Return.
    desktop::typeText("sim-user\t");
    ASSERT_TRUE(runMainUntil(
        [&] { return desktop::evaluateOnPortal(*portal, "document.activeElement.id") == "\"password\""; }, 20s))
        << "sign-in: Tab took the focus to " << desktop::evaluateOnPortal(*portal, "document.activeElement.id")
        << " (the user name reads " << desktop::evaluateOnPortal(*portal, "document.getElementById('username').value")
        << ")";
    desktop::typeText("sim-password");
    ASSERT_TRUE(runMainUntil(
        [&] {
            return desktop::evaluateOnPortal(*portal, "document.getElementById('password').value") ==
                   "\"sim-password\"";
        },
        20s))
        << "sign-in: the password not typed";
    EXPECT_EQ(desktop::evaluateOnPortal(*portal, "document.getElementById('username').value"), "\"sim-user\"");
    // The page as typed into, as the screen shows it: the password's dots drawn in its field.
    const auto field = platform::foundation::readJson(desktop::evaluateOnPortal(
        *portal,
        "(() => { const r = document.getElementById('password').getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height]; })()"));
    const auto *box = field.ifArray();
    ASSERT_TRUE(box != nullptr && box->size() == 4) << platform::foundation::writeJson(field);
    const auto number = [&](std::size_t i) {
        const auto &v = (*box)[i];
        return v.ifInteger() != nullptr ? static_cast<int>(*v.ifInteger())
                                        : static_cast<int>(v.ifReal() != nullptr ? *v.ifReal() : 0);
    };
    const auto page = desktop::screenOrigin(webWidget);
    const int x = page.x + number(0) + 4;
    const int y = page.y + number(1) + 4;
    const int width = std::max(1, number(2) - 8);
    const int height = std::max(1, number(3) - 8);
    EXPECT_TRUE(runMainUntil(
        [&] {
            const auto pixels = desktop::grabScreen(x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
            return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return ((p >> 8) & 0xFF) < 100; });
        },
        10s))
        << "sign-in (" << shot << "): the screen does not show the password typed";
    EXPECT_TRUE(saveWindow(*main, shot));
    desktop::typeText("\n");
}

void ClientRoad::drive() {
    // The start URL of the command line: the portal's sign-in page, shown for typing into.
    signInWithTheKeyboard("road-sign-in.png");
    if (HasFatalFailure()) {
        return;
    }
    auto main = mainWindow();
    ASSERT_TRUE(main);

    auto catalog = app::guitests::shownCatalog(*windowManager(), 2, 60s);
    ASSERT_TRUE(catalog) << "catalog: the catalog page never showed its applications\n" << clientLog();
    EXPECT_TRUE(saveWindow(*main, "road-catalog.png"));

    // Client options before the session, closed again: an earlier opening of the window.
    clientOptions("road-client-options-before.png", nullptr);
    if (HasFatalFailure()) {
        return;
    }

    // Applications ▸ Notepad before a session starts it, as a click on its tile does.
    chooseFromMainMenu(3, "Notepad");
    if (HasFatalFailure()) {
        return;
    }
    auto viewer = app::AppDependencyProvider::shared()->resolve<app::ITarnikViewerOrchestrator>()->tarnikViewer();
    std::shared_ptr<ui::Window> stream;
    GtkWidget *area = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            stream = viewer->getStreamingWindow();
            auto *native = stream ? static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*stream)) : nullptr;
            if (native == nullptr || !desktop::isViewable(native)) {
                return false;
            }
            std::function<GtkWidget *(GtkWidget *)> glArea = [&](GtkWidget *widget) -> GtkWidget * {
                if (GTK_IS_GL_AREA(widget) && gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) >= 256) {
                    return widget;
                }
                for (GtkWidget *child = gtk_widget_get_first_child(widget); child != nullptr;
                     child = gtk_widget_get_next_sibling(child)) {
                    if (auto *found = glArea(child)) {
                        return found;
                    }
                }
                return nullptr;
            };
            area = glArea(native);
            return area != nullptr;
        },
        90s))
        << "launch: Applications ▸ Notepad started no session\n"
        << clientLog();
    auto *streamNative = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*stream));
    // The session's application launched on the instance, which shows it.
    ASSERT_TRUE(runMainUntil([&] { return !launchedApps().empty(); }, 30s)) << "launch: the agent launched nothing";
    waitForLaunchOnPicture(area, 1, launchedApps().back(), "road-launched-from-the-menu.png");
    EXPECT_EQ(launchedApps(), (std::vector<std::string>{"Notepad"}));

    // Applications ▸ Paint in the session: the instance launches it and shows it.
    chooseFromMainMenu(3, "Paint");
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(runMainUntil([&] { return launchedApps().size() == 2; }, 30s))
        << "launch: the agent launched " << ::testing::PrintToString(launchedApps()) << "\n"
        << clientLog();
    EXPECT_EQ(launchedApps().back(), "Paint");
    desktop::activateAsTheUser(streamNative);
    waitForLaunchOnPicture(area, 2, "Paint", "road-launched-in-the-session.png");
    // The session's own descriptors too (its transport, its devices, the data channel).
    checkNothingSharedWithTheWebProcesses("in the session");

    // Client options during the session, twice: each time in front, with the keyboard.
    clientOptions("road-client-options-in-session-1.png", streamNative);
    if (HasFatalFailure()) {
        return;
    }
    clientOptions("road-client-options-in-session-2.png", streamNative);
    if (HasFatalFailure()) {
        return;
    }

    // The start URL handed over by a second start during the session.
    handOverTheStartUrl(streamNative);
    if (HasFatalFailure()) {
        return;
    }

    // Quorvel ▸ Disconnect: the start-URL page is back; the start URL typed and Connect, the portal's sign-in page
    // takes the keys again.
    chooseFromMainMenu(0, "Disconnect");
    if (HasFatalFailure()) {
        return;
    }
    std::shared_ptr<app::StartAppUrlViewController> start;
    ASSERT_TRUE(runMainUntil([&] { return (start = currentPage<app::StartAppUrlViewController>()) != nullptr; }, 30s))
        << "disconnect: the start-URL page did not come back\n"
        << clientLog();
    const std::string startUrl = *sim.ready().find("pages")->find("portal")->ifString() + "stack/sim";
    ASSERT_TRUE(desktop::focusField(*start->outlets().txtAppUrl, 20s));
    desktop::typeText(startUrl);
    ASSERT_TRUE(runMainUntil([&] { return start->outlets().btnConnect->isEnabled(); }, 10s))
        << "disconnect: typed " << start->outlets().txtAppUrl->stringValue();
    ASSERT_TRUE(desktop::clickView(*start->outlets().btnConnect, 20s));
    signInWithTheKeyboard("road-sign-in-after-disconnect.png");
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(app::guitests::shownCatalog(*windowManager(), 2, 60s)) << "disconnect: the catalog did not come back\n"
                                                                       << clientLog();
}

TEST_F(ClientRoad, FromTheCommandLinesStartUrlTheKeyboardAndTheMenusInAndOutOfASession) {
    const std::string startUrl = *sim.ready().find("pages")->find("portal")->ifString() + "stack/sim";
    app::QuorvelClientOptions options;
    options.launched = [this] {
        platform::async::MainExecutor::shared().post([this] {
            drive();
            platform::ui::Application::shared().terminate();
        });
    };
    EXPECT_EQ(app::runQuorvelClient({"quorvel-client", "-log", "debug", startUrl}, std::move(options)), 0);

    // Nothing outside the program's own folder: what is new under the home folder is listed beside the screenshots.
    // The sound server's folder of the user (PulseAudio's, .config/pulse, where every one of its clients looks for
    // the server and its cookie, and without a runtime folder links one under /tmp) is the desktop's, not the
    // program's: it is listed, not counted.
    const auto after = listedOutside(home.root(), home.home());
    std::vector<std::string> added;
    std::vector<std::string> sound;
    for (const auto &path : after) {
        if (before.count(path) != 0) {
            continue;
        }
        const bool soundServers = path == ".config" || path.rfind(".config/pulse", 0) == 0;
        (soundServers ? sound : added).push_back(path);
    }
    std::string table;
    for (const auto &path : added) {
        table += path + "\n";
    }
    std::string listed = table;
    for (const auto &path : sound) {
        listed += path + "  (the sound server's)\n";
    }
    std::ofstream(kShots / "road-outside-the-profile.txt") << listed;
    EXPECT_TRUE(added.empty()) << "written under the home folder outside the program's folder:\n" << table;
}

} // namespace
