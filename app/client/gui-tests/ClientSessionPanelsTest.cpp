// The program itself in this process, in a session with the simulator's instance, as a person uses two of the
// stream's panels: the settings window's Language & Region pane, whose lists are the instance's and whose choices
// reach the instance (its agent records them) and the portal, and whose choice the instance refuses goes back with
// the failure said in the bell's list; and the bell's panel, which lists the notification the session posted. Then
// the desktop's session ends with SIGTERM to the program, which ends the stream as Quit does and exits with 0. Keys,
// clicks and the mouse wheel go through the X server (XTest) at the places the views have on the screen; a screenshot
// of each panel.

#include "ClientOnScreen.h"
#include "PortalPageOnScreen.h"

#include "app/catalog/AppItemView.h"
#include "app/catalog/AppLaunchViewController.h"
#include "app/client/QuorvelClientProgram.h"
#include "app/interfaces/AppDependencyProvider.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/signin/PreSessionViewController.h"
#include "app/signin/StartAppUrlViewController.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewer.h"
#include "viewer/notifications/NotificationBoxViewController.h"
#include "viewer/notifications/NotificationCardView.h"
#include "viewer/settings/RegionalSettingsViewController.h"
#include "viewer/settings/SidebarViewController.h"

#include "platform/async/MainExecutor.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/logging/LogQueue.h"
#include "platform/testing/Python.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::foundation::Value;
using testsupport::Simulator;
namespace ui = platform::ui;
namespace desktop = viewer::guitests;

const std::filesystem::path kShots = QUORVEL_GUI_OUTPUT;

// The model's window with |identifier| that is shown, or null.
std::shared_ptr<ui::Window> shownWindow(const std::string &identifier) {
    for (const auto &window : ui::Application::shared().windows()) {
        if (window->identifier() == identifier && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// Saves the screen's picture of |window| as |name| once its frame is on the screen.
bool screenshot(const std::shared_ptr<ui::Window> &window, const std::string &name) {
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
    const auto frame = desktop::frameOf(native);
    const auto pixels =
        desktop::grabScreen(frame.x, frame.y, static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height));
    return desktop::savePng(pixels, frame.width, kShots / name);
}

class ClientSessionPanels : public ::testing::Test {
protected:
    void SetUp() override {
        app::guitests::useXdgFoldersIn(home.root());
        std::filesystem::create_directories(kShots);
        sim.reset();
        // The profile of scripts/run.sh: the simulator's stack saved as the start URL, the agreement accepted.
        const auto profile =
            app::guitests::writeSimulatorProfile(sim, home.home(), "--save-start-url --accept-agreement");
        ASSERT_EQ(profile.status, 0) << profile.out;
        app::guitests::useProgramBundle();
    }

    template <class Service> static std::shared_ptr<Service> resolved() {
        return app::AppDependencyProvider::shared()->resolve<Service>();
    }
    template <class Page> static std::shared_ptr<Page> currentPage() {
        return std::dynamic_pointer_cast<Page>(
            resolved<app::IQuorvelClientWindowManager>()->getCurrentViewController());
    }
    [[nodiscard]] std::string clientLog() const {
        std::ifstream in(home.home() / "logs" / "client" / "quorvel-client-manager.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    [[nodiscard]] Value agentLog() { return sim.control("GET", "instance/agent/log", Value()); }

    // The road to a stream: the saved start URL connected, the user pool's sign-in filled in, the catalog's one
    // application clicked. The streaming window once it shows the stream.
    std::shared_ptr<ui::Window> streamTheCatalogsApplication();
    // Clicks the streaming window's toolbar item |identifier|.
    bool clickToolbarItem(const std::shared_ptr<ui::Window> &stream, const std::string &identifier);

    // The settings window opened from the stream's toolbar, on its Language & Region pane.
    void openLanguageAndRegion(
        const std::shared_ptr<ui::Window> &stream,
        std::shared_ptr<ui::Window> &settings,
        std::shared_ptr<viewer::RegionalSettingsViewController> &pane);
    void languageAndRegion(const std::shared_ptr<ui::Window> &stream);
    void refusedRegionalChoice(const std::shared_ptr<ui::Window> &stream);
    void notificationsPanel(const std::shared_ptr<ui::Window> &stream);
    void announceApplication(const std::string &name);
    // The bell's panel, opened with a click on the toolbar's bell; null when it did not open.
    std::shared_ptr<ui::Window> openBell(const std::shared_ptr<ui::Window> &stream);
    // The messages of the cards drawn inside |panel|, top first, once there are |count| of them (or after 20 s).
    std::vector<std::string> cardsDrawn(const std::shared_ptr<ui::Window> &panel, std::size_t count);

    Simulator &sim = Simulator::shared();
    testsupport::TempHome home;
};

std::shared_ptr<ui::Window> ClientSessionPanels::streamTheCatalogsApplication() {
    std::shared_ptr<app::StartAppUrlViewController> start;
    EXPECT_TRUE(runMainUntil(
        [&] {
            start = currentPage<app::StartAppUrlViewController>();
            return start && start->outlets().btnConnect->isEnabled();
        },
        30s))
        << "start: no start-URL page with the saved start URL\n"
        << clientLog();
    if (!start || !desktop::clickView(*start->outlets().btnConnect, 20s)) {
        return nullptr;
    }
    std::shared_ptr<app::PreSessionViewController> portal;
    EXPECT_TRUE(runMainUntil(
        [&] {
            portal = currentPage<app::PreSessionViewController>();
            return portal && !portal->loadUrlInProgress() &&
                   portal->outlets().webView->url().value_or("").find("/userpools#/signin") != std::string::npos &&
                   desktop::evaluateOnPortal(*portal, "document.readyState") == "\"complete\"";
        },
        60s))
        << "sign-in: the user pool's page never showed\n"
        << clientLog();
    if (!portal) {
        return nullptr;
    }
    (void)desktop::evaluateOnPortal(
        *portal,
        "document.getElementById('username').value = 'sim-user';"
        "document.getElementById('password').value = 'sim-password';"
        "document.getElementById('signin').click(); true");
    auto catalog = app::guitests::shownCatalog(*resolved<app::IQuorvelClientWindowManager>(), 1, 60s);
    if (!catalog) {
        ADD_FAILURE() << "catalog: the catalog page never showed its application\n" << clientLog();
        return nullptr;
    }
    if (!app::guitests::clickCatalogItem(*catalog->outlets().applicationsView, 0, 20s)) {
        ADD_FAILURE() << "catalog: the applications are not on screen";
        return nullptr;
    }
    auto viewer = resolved<app::ITarnikViewerOrchestrator>()->tarnikViewer();
    std::shared_ptr<ui::Window> stream;
    EXPECT_TRUE(runMainUntil(
        [&] {
            stream = viewer->getStreamingWindow();
            auto *native = stream ? static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*stream)) : nullptr;
            return native != nullptr && desktop::isViewable(native) &&
                   *sim.control("GET", "instance/log", Value()).find("connections")->ifInteger() == 1;
        },
        90s))
        << "launch: no stream\n"
        << clientLog();
    return stream;
}

bool ClientSessionPanels::clickToolbarItem(const std::shared_ptr<ui::Window> &stream, const std::string &identifier) {
    auto *native = ui::gtk::GtkBackend::nativeWindow(*stream);
    GtkWidget *item = nullptr;
    if (!runMainUntil(
            [&] {
                item = static_cast<GtkWidget *>(desktop::widgetNamed(native, identifier));
                return item != nullptr && gtk_widget_get_mapped(item) && gtk_widget_get_width(item) > 0 &&
                       gtk_widget_is_sensitive(item);
            },
            20s)) {
        return false;
    }
    const auto at = desktop::screenOrigin(item);
    desktop::click(at.x + gtk_widget_get_width(item) / 2, at.y + gtk_widget_get_height(item) / 2);
    return true;
}

void ClientSessionPanels::openLanguageAndRegion(
    const std::shared_ptr<ui::Window> &stream,
    std::shared_ptr<ui::Window> &settings,
    std::shared_ptr<viewer::RegionalSettingsViewController> &pane) {
    ASSERT_TRUE(clickToolbarItem(stream, "preferences")) << "regional: no settings item on the toolbar";
    ASSERT_TRUE(runMainUntil([&] { return (settings = shownWindow("UserSettingsWindow")) != nullptr; }, 20s))
        << "regional: the settings window did not open\n"
        << clientLog();
    auto sidebar = std::dynamic_pointer_cast<viewer::SidebarViewController>(settings->contentViewController());
    ASSERT_TRUE(sidebar);
    std::shared_ptr<ui::Button> languageButton;
    for (const auto &button : sidebar->buttons()) {
        if (button->tag() == static_cast<int>(viewer::SidebarButtonTag::language)) {
            languageButton = button;
        }
    }
    ASSERT_TRUE(languageButton && !languageButton->isHidden()) << "regional: no Language & Region entry";
    ASSERT_TRUE(desktop::clickView(*languageButton, 20s));
    ASSERT_TRUE(runMainUntil(
        [&] {
            pane = std::dynamic_pointer_cast<viewer::RegionalSettingsViewController>(
                sidebar->currentContentViewController());
            auto *widget = pane && pane->popupTimeZoneBtn
                               ? static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*pane->popupTimeZoneBtn))
                               : nullptr;
            return widget != nullptr && gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0;
        },
        20s))
        << "regional: the pane did not show";
}

void ClientSessionPanels::languageAndRegion(const std::shared_ptr<ui::Window> &stream) {
    // At the session's start the agent offered the instance's lists, and the portal's stored settings were set
    // on the instance.
    ASSERT_TRUE(runMainUntil(
        [&] {
            const auto log = agentLog();
            const auto requests = platform::foundation::writeJson(*log.find("requests"));
            return requests.find("\"GetSupportedRegionalSettings\"") != std::string::npos &&
                   requests.find("\"SetRegionalSettings\"") != std::string::npos;
        },
        30s))
        << "regional: the session's start asked the instance nothing\n"
        << clientLog();

    std::shared_ptr<ui::Window> settings;
    std::shared_ptr<viewer::RegionalSettingsViewController> pane;
    openLanguageAndRegion(stream, settings, pane);
    if (HasFatalFailure()) {
        return;
    }
    // The desktop lists the two windows by titles of their own.
    for (const auto &[window, title] : {std::pair{stream, "Quorvel Session"}, std::pair{settings, "Settings"}}) {
        const auto name = desktop::windowManagerName(ui::gtk::GtkBackend::nativeWindow(*window));
        EXPECT_NE(name.find(std::string("= \"") + title + "\""), std::string::npos) << name;
    }

    // The instance's lists, sorted, with the stored settings chosen.
    const auto titles = [](const ui::PopUpButton &popUp) {
        std::vector<std::string> out;
        for (const auto &item : popUp.items()) {
            out.push_back(item->title);
        }
        return out;
    };
    const auto zones = titles(*pane->popupTimeZoneBtn);
    const auto locales = titles(*pane->popupLocaleBtn);
    EXPECT_GT(zones.size(), 10u);
    EXPECT_GT(locales.size(), 10u);
    EXPECT_GT(pane->popupInputMethodBtn->items().size(), 5u);
    EXPECT_TRUE(std::is_sorted(zones.begin(), zones.end()));
    EXPECT_EQ(pane->popupTimeZoneBtn->titleOfSelectedItem(), "(UTC) Coordinated Universal Time");
    EXPECT_EQ(pane->popupLocaleBtn->titleOfSelectedItem(), "English (United States)");
    EXPECT_EQ(pane->popupInputMethodBtn->titleOfSelectedItem(), "English (United States) - US");
    EXPECT_EQ(clientLog().find("CurrentContext Regional settings is empty!"), std::string::npos);
    EXPECT_TRUE(screenshot(settings, "e2e-language-and-region.png"));

    // A time zone, then a locale, chosen from their lists: each reaches the instance, and the portal keeps both.
    struct Pick {
        std::shared_ptr<ui::PopUpButton> popUp;
        const char *shown;
        const char *field;
        const char *identifier;
    };
    const Pick picks[] = {
        {pane->popupTimeZoneBtn,
         "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna",
         "timezone",
         "W. Europe Standard Time"},
        {pane->popupLocaleBtn, "German (Germany)", "locale", "de-DE"},
    };
    for (const auto &pick : picks) {
        SCOPED_TRACE(pick.shown);
        auto *dropDown = ui::gtk::GtkBackend::nativeControl(*pick.popUp);
        ASSERT_TRUE(runMainUntil([&] { return pick.popUp->isEnabled(); }, 20s)) << "still saving";
        ASSERT_TRUE(desktop::chooseFromDropDown(dropDown, pick.shown, 20s)) << "not chosen";
        ASSERT_TRUE(runMainUntil([&] { return pick.popUp->titleOfSelectedItem() == pick.shown; }, 10s))
            << "the pop-up shows " << pick.popUp->titleOfSelectedItem() << "; on screen entry "
            << gtk_drop_down_get_selected(GTK_DROP_DOWN(dropDown));
        ASSERT_TRUE(runMainUntil(
            [&] {
                const auto current = *agentLog().find("regional")->find("current");
                return *current.find(pick.field)->ifString() == pick.identifier;
            },
            30s))
            << "the instance runs with " << platform::foundation::writeJson(*agentLog().find("regional")) << "\n"
            << clientLog();
        EXPECT_EQ(pick.popUp->titleOfSelectedItem(), pick.shown);
    }
    ASSERT_TRUE(runMainUntil(
        [&] {
            const auto stored = platform::foundation::writeJson(sim.control("GET", "portal/regional", Value()));
            return stored.find("W. Europe Standard Time") != std::string::npos &&
                   stored.find("de-DE") != std::string::npos;
        },
        30s))
        << "the portal keeps " << platform::foundation::writeJson(sim.control("GET", "portal/regional", Value()));
    EXPECT_TRUE(runMainUntil([&] { return pane->popupLocaleBtn->isEnabled(); }, 20s));
    EXPECT_TRUE(screenshot(settings, "e2e-language-and-region-chosen.png"));
    settings->close();
}

// The instance announces one application more, and the session posts a notification for it.
void ClientSessionPanels::announceApplication(const std::string &name) {
    (void)sim.control(
        "POST",
        "instance/agent/push",
        platform::foundation::readJson(
            R"({"message": {"kind": "AddApplications", "payloadType": "AddApplicationsMessage",
                "payload": {"applications": [{"appId": "app-)" +
            name + R"(", "displayName": ")" + name + R"("}]}}})"));
}

std::shared_ptr<ui::Window> ClientSessionPanels::openBell(const std::shared_ptr<ui::Window> &stream) {
    // The toolbar shows its bell's new state by a new item: a click on an item that went meanwhile is made again.
    std::shared_ptr<ui::Window> panel;
    for (int attempt = 0; attempt < 3 && !panel; ++attempt) {
        if (!clickToolbarItem(stream, "notifications")) {
            return nullptr;
        }
        (void)runMainUntil([&] { return (panel = shownWindow("NotificationPopupWindow")) != nullptr; }, 5s);
    }
    return panel;
}

std::vector<std::string> ClientSessionPanels::cardsDrawn(const std::shared_ptr<ui::Window> &panel, std::size_t count) {
    auto box = std::dynamic_pointer_cast<viewer::NotificationBoxViewController>(panel->contentViewController());
    const auto panelFrame = desktop::frameOf(ui::gtk::GtkBackend::nativeWindow(*panel));
    std::vector<std::pair<int, std::string>> drawn;
    (void)runMainUntil(
        [&] {
            drawn.clear();
            for (const auto &[id, card] : box->subViews()) {
                auto *title = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*card->titleLabel));
                auto *message = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*card->messageLabel));
                if (title == nullptr || message == nullptr || !gtk_widget_get_mapped(message) ||
                    gtk_widget_get_width(title) == 0) {
                    continue;
                }
                // Drawn inside the panel, not scrolled out of its sight.
                const auto at = desktop::screenOrigin(title);
                if (at.y >= panelFrame.y && at.y + gtk_widget_get_height(title) <= panelFrame.y + panelFrame.height) {
                    drawn.emplace_back(at.y, std::string(gtk_label_get_text(GTK_LABEL(message))));
                }
            }
            return drawn.size() == count;
        },
        20s);
    std::sort(drawn.begin(), drawn.end());
    std::vector<std::string> messages;
    for (const auto &[y, message] : drawn) {
        messages.push_back(message);
    }
    return messages;
}

void ClientSessionPanels::notificationsPanel(const std::shared_ptr<ui::Window> &stream) {
    // Opened before anything was posted: empty. Closed with its button.
    auto panel = openBell(stream);
    ASSERT_TRUE(panel) << "bell: the panel did not open\n" << clientLog();
    auto box = std::dynamic_pointer_cast<viewer::NotificationBoxViewController>(panel->contentViewController());
    ASSERT_TRUE(box && box->closeButton);
    EXPECT_TRUE(box->subViews().empty());
    ASSERT_TRUE(desktop::clickView(*box->closeButton, 20s));
    ASSERT_TRUE(runMainUntil([&] { return !panel->isVisible(); }, 20s)) << "bell: the panel did not close";

    // Posted while it is closed: listed when it opens again.
    announceApplication("Paint");
    ASSERT_TRUE(runMainUntil(
        [] {
            auto viewer = std::dynamic_pointer_cast<viewer::IViewerManager>(
                resolved<app::ITarnikViewerOrchestrator>()->tarnikViewer());
            return viewer && viewer->hasNotifications();
        },
        20s))
        << "bell: no notification was posted\n"
        << clientLog();
    ASSERT_EQ(openBell(stream), panel) << "bell: the panel did not open again";
    const std::string added = "1 new applications are added to your session.";
    EXPECT_EQ(cardsDrawn(panel, 1), std::vector<std::string>{added});
    (void)runMainUntil([] { return false; }, 500ms); // drawn
    EXPECT_TRUE(screenshot(panel, "e2e-notifications.png"));

    // Posted while it is open: listed at once, newest at the top.
    announceApplication("Calc");
    EXPECT_EQ(cardsDrawn(panel, 2), (std::vector<std::string>{added, added}));
    EXPECT_EQ(box->subViews().size(), 2u);
    EXPECT_TRUE(screenshot(panel, "e2e-notifications-two.png"));
}

void ClientSessionPanels::refusedRegionalChoice(const std::shared_ptr<ui::Window> &stream) {
    // The bell's panel left open is closed first, out of the settings window's way.
    if (auto open = shownWindow("NotificationPopupWindow")) {
        auto box = std::dynamic_pointer_cast<viewer::NotificationBoxViewController>(open->contentViewController());
        ASSERT_TRUE(box && desktop::clickView(*box->closeButton, 20s));
        ASSERT_TRUE(runMainUntil([&] { return !open->isVisible(); }, 20s)) << "refused: the bell's panel stayed";
    }
    // The instance refuses the next change: the pane puts its choice back and tells the user, in the bell's list.
    (void)sim.control(
        "POST",
        "instance/agent/script",
        platform::foundation::readJson(
            R"({"kind": "SetRegionalSettings",
                "actions": [{"do": "answer", "payload": {"success": false, "errorMessage": "not on this instance"}}]})"));
    std::shared_ptr<ui::Window> settings;
    std::shared_ptr<viewer::RegionalSettingsViewController> pane;
    openLanguageAndRegion(stream, settings, pane);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(runMainUntil([&] { return pane->popupLocaleBtn->isEnabled(); }, 20s));
    const std::string before = pane->popupLocaleBtn->titleOfSelectedItem();
    ASSERT_EQ(before, "German (Germany)");
    ASSERT_TRUE(
        desktop::chooseFromDropDown(ui::gtk::GtkBackend::nativeControl(*pane->popupLocaleBtn), "French (France)", 20s));
    ASSERT_TRUE(runMainUntil(
        [&] {
            const auto requests = platform::foundation::writeJson(*agentLog().find("requests"));
            return requests.find("fr-FR") != std::string::npos && pane->popupLocaleBtn->isEnabled() &&
                   pane->popupLocaleBtn->titleOfSelectedItem() == before;
        },
        30s))
        << "refused: the pop-up shows " << pane->popupLocaleBtn->titleOfSelectedItem() << "\n"
        << clientLog();
    settings->close();
    auto panel = openBell(stream);
    ASSERT_TRUE(panel) << "refused: the bell's panel did not open";
    const auto cards = cardsDrawn(panel, 3);
    ASSERT_EQ(cards.size(), 3u) << ::testing::PrintToString(cards);
    EXPECT_EQ(cards.front(), "Failed to update regional settings for the session.") << ::testing::PrintToString(cards);
    (void)runMainUntil([] { return false; }, 500ms); // drawn
    EXPECT_TRUE(screenshot(panel, "e2e-language-and-region-refused.png"));
}

TEST_F(ClientSessionPanels, LanguageAndRegionReachTheInstanceTheBellListsTheSessionsNotificationAndSigtermQuits) {
    bool streamed = false;
    app::QuorvelClientOptions options;
    options.launched = [this, &streamed] {
        platform::async::MainExecutor::shared().post([this, &streamed] {
            [&] {
                auto stream = streamTheCatalogsApplication();
                ASSERT_TRUE(stream);
                // The session streamed, whatever the panels below make of it: its end must reach the instance.
                streamed = *sim.control("GET", "instance/log", Value()).find("connections")->ifInteger() >= 1;
                languageAndRegion(stream);
                notificationsPanel(stream);
                refusedRegionalChoice(stream);
                // The session rendered its menus again many times meanwhile (layouts, panels, notifications): each
                // submenu stayed one page of the stream's menu button.
                EXPECT_EQ(clientLog().find("duplicate child name"), std::string::npos) << clientLog();
            }();
            // The desktop's session ends during the stream: SIGTERM to the program (this process), which quits as
            // Quit does; a second one while the session ends adds nothing, as a second Quit adds nothing.
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
            ASSERT_TRUE(runMainUntil([] { return ui::Application::shared().terminationRequests() == 1; }, 10s))
                << "SIGTERM asked the application nothing";
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        });
    };
    EXPECT_EQ(app::runQuorvelClient({"quorvel-client", "-log", "debug"}, std::move(options)), 0);

    EXPECT_EQ(ui::Application::shared().terminationRequests(), 2);
    EXPECT_TRUE(platform::logging::LogQueue::drain());
    const auto log = clientLog();
    const auto count = [&](const std::string &line) {
        std::size_t n = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("SIGTERM received: the program quits as at Quit"), 2u) << log;
    EXPECT_EQ(count("Application terminating: the session ends first"), 1u) << log;
    EXPECT_EQ(count("Application terminated"), 1u) << log;
    // The session ended as at Quit: the instance heard the client's disconnect.
    EXPECT_TRUE(streamed) << "the session never streamed";
    if (streamed) {
        EXPECT_TRUE(runMainUntil(
            [&] {
                const auto events = *sim.control("GET", "instance/log", Value()).find("events")->ifArray();
                return std::any_of(events.begin(), events.end(), [](const Value &event) {
                    const auto *name = event.find("event");
                    return name != nullptr && name->ifString() != nullptr && *name->ifString() == "clientDisconnect";
                });
            },
            10s))
            << "the instance did not hear the client's disconnect: "
            << platform::foundation::writeJson(sim.control("GET", "instance/log", Value()));
    }
}

} // namespace
