/*
 * Runs the catalog page and the switch-user window on an X display through the GTK backend, with
 * the simulator answering the page's requests. The fixture installs the backend, and
 * showCatalogPage then builds the page from the parts it inherits, registers it as a route and
 * navigates the main window to it. A test that wants its own catalog posts it before that call,
 * because arriving on the page starts the loading. Results are read from the page's outlets, the
 * recorded menus, log and journal, and the screen itself. Whatever arrives later is awaited by
 * running the main loop until a condition holds.
 */
#include "support/CatalogFixture.h"

#include "app/catalog/AppItemView.h"
#include "app/session/SwitchUserWindowController.h"
#include "app/windows/BaseViewController.h"
#include "app/windows/ErrorPageViewController.h"
#include "app/windows/IAppNavigationRoutesRegistrar.h"
#include "app/windows/INavigationRegistrar.h"
#include "app/windows/QuorvelClientWindowManager.h"
#include "app/windows/WindowControllerFactory.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <linux/input-event-codes.h>

namespace {

using namespace std::chrono_literals;
using namespace catalogtest;
namespace ui = platform::ui;

// The start-URL page's place; the main window opens on it.
class HomePage final : public app::BaseViewController {
public:
    HomePage() : BaseViewController(nullptr, nullptr, nullptr, "StartAppUrlView") {}
};

// The window manager asks this object for its pages through registerRoutes. Only the start page
// has a default; the catalog and error pages are null until showCatalogPage sets them.
class Routes final : public app::IAppNavigationRoutesRegistrar {
public:
    std::shared_ptr<app::IViewController> catalog;
    std::shared_ptr<app::IViewController> error;
    std::shared_ptr<app::IViewController> home = std::make_shared<HomePage>();
    void registerRoutes(app::INavigationRegistrar &by) override {
        by.Register("/error-page", error);
        by.Register("/application-url", home);
        by.Register("/app-launcher", catalog);
    }
};

class CatalogOnScreen : public CatalogPageTest {
protected:
    void SetUp() override {
        CatalogPageTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so a missing display or
        // window manager is reported once here and not as a string of later failures.
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        ASSERT_TRUE(platform::async::runMainUntil(viewer::guitests::windowManagerRunning, 20s))
            << "no window manager: openbox runs beside the tests";
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
    }
    static void snapshot(ui::Window &window, const std::string &name) {
        auto path = std::filesystem::path(QUORVEL_GUI_OUTPUT) / name;
        // An old picture is removed first, so one left by an earlier run cannot satisfy the size
        // check below.
        std::filesystem::remove(path);
        EXPECT_TRUE(
            platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, path); }, 20s));
        (void)platform::async::runMainUntil([] { return false; }, 500ms);
        // The first save only shows that the window can be saved. After half a second of main loop
        // for pending drawing, this one overwrites it, and its result is the file that is kept.
        EXPECT_TRUE(platform::async::runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(window, path); }, 20s))
            << name;
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }

    // The catalog page in the main window, opened by its route once its loading is done; its window.
    std::shared_ptr<ui::Window> showCatalogPage() {
        auto routes = std::make_shared<Routes>();
        routes->error = std::make_shared<app::ErrorPageViewController>(nullptr, browser.uiUtility(), client, nullptr);
        page = std::make_shared<app::AppLaunchViewController>(
            context, browser.uiUtility(), client, catalogService, sessionService, certificate, session, clock);
        // Set before the window manager is given the routes, since registerRoutes hands over
        // whatever the pointers hold when it is called.
        routes->catalog = page;
        auto factory = std::make_shared<app::WindowControllerFactory>(
            menus,
            nullptr,
            std::make_shared<testsupport::FakeSettingsService>(),
            nullptr,
            nullptr,
            nullptr,
            browser.uiUtility(),
            nullptr);
        windows =
            std::make_shared<app::QuorvelClientWindowManager>(nullptr, routes, factory, nullptr, browser.uiUtility());
        windows->configure(client);
        // The main window comes up on its start page first, and the navigation then replaces that
        // with the catalog page.
        windows->showMainWindow();
        windows->navigateTo("/app-launcher", {});
        // A function that returns a value cannot use the ASSERT macros, so a timeout here is only
        // recorded. The tests therefore assert isLoadSequenceDone again before they touch the
        // page.
        EXPECT_TRUE(platform::async::runMainUntil([&] { return page->isLoadSequenceDone(); }, 20s));
        return std::dynamic_pointer_cast<ui::WindowController>(windows->mainWindowController())->window();
    }

    // Kept in the fixture so that the window manager, and the menus it was built with, live on
    // after showCatalogPage returns, for as long as the test uses the window.
    std::shared_ptr<RecordingMenuManager> menus = std::make_shared<RecordingMenuManager>();
    std::shared_ptr<app::QuorvelClientWindowManager> windows;
};

// The catalog page in the main window, opened by its route: two catalogs, icons from the simulator, one tile hovered.
TEST_F(CatalogOnScreen, TheCatalogPageShowsTwoCatalogsWithIcons) {
    (void)control(
        "POST",
        "catalog",
        R"({"catalogs": [{"apps": ["Calculator", "Notepad", "Paint", "Terminal"]},
        {"apps": ["Browser"]}], "theme": {"themeName": "Simulator", "organizationLogoURL": ")" +
            Simulator::shared().portalUrl() + R"(icons/Paint.png", "footerLinks": [
        {"displayName": "Terms", "footerLinkURL": "https://terms.example/"},
        {"displayName": "Help", "footerLinkURL": "https://help.example/"}]}})");
    auto main = showCatalogPage();
    ASSERT_TRUE(page->isLoadSequenceDone());
    auto view = page->outlets().applicationsView;
    // Only the first catalog's applications are shown on arrival, so Browser from the second is
    // not among the four.
    ASSERT_EQ(view->numberOfItems(), 4);
    auto tile = [&](int i) { return std::dynamic_pointer_cast<app::AppItemView>(view->itemAt(i)); };
    // The end of the load sequence does not mean the pictures are there: icons and logo arrive on
    // their own and have to be waited for.
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] {
            for (int i = 0; i < 4; ++i) {
                if (!tile(i)->outlets().imgViewApp->image()) {
                    return false;
                }
            }
            return page->outlets().imageLogo->image() != nullptr;
        },
        20s));
    // The event is handed straight to the tile, so the hover does not depend on where the pointer
    // is on the screen.
    ui::MouseEvent entered;
    entered.type = ui::MouseEvent::Type::mouseEntered;
    tile(1)->mouseEntered(entered);
    EXPECT_TRUE(tile(1)->outlets().containerBox->shadow());
    EXPECT_FALSE(page->outlets().catalogsBox->isHidden());
    ASSERT_FALSE(menus->menus.empty());
    EXPECT_EQ(menus->menus.back().size(), 4u);
    ASSERT_NE(ui::gtk::GtkBackend::nativeWindow(*main), nullptr);
    snapshot(*main, "catalog-page.png");
}

// The simulator's catalog before any is set, as a first user of scripts/run.sh meets it: its tile shows the icon
// the catalog names, decoded from the simulator's answer.
TEST_F(CatalogOnScreen, TheSimulatorsDefaultCatalogShowsItsTileWithItsIcon) {
    auto main = showCatalogPage();
    ASSERT_TRUE(page->isLoadSequenceDone());
    auto view = page->outlets().applicationsView;
    ASSERT_EQ(view->numberOfItems(), 1);
    auto tile = std::dynamic_pointer_cast<app::AppItemView>(view->itemAt(0));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->outlets().lblAppDisplayName->stringValue(), "Notepad");
    ASSERT_TRUE(platform::async::runMainUntil([&] { return tile->outlets().imgViewApp->image() != nullptr; }, 20s))
        << "the tile's icon never came";
    EXPECT_EQ(tile->outlets().imgViewApp->image()->width(), 256) << "the simulator's icon, not a stand-in";
    snapshot(*main, "catalog-default.png");
}

// The screen's pixels where |widget| is, with a margin around it for a focus ring drawn outside.
std::vector<std::uint32_t> pixelsAround(GtkWidget *widget) {
    const auto at = viewer::guitests::screenOrigin(widget);
    // Added on all four sides: a widget of 100 by 50 gives a grab of 108 by 58 that starts 4
    // pixels to the left of it and 4 above.
    constexpr int margin = 4;
    return viewer::guitests::grabScreen(
        at.x - margin,
        at.y - margin,
        static_cast<unsigned>(gtk_widget_get_width(widget) + 2 * margin),
        static_cast<unsigned>(gtk_widget_get_height(widget) + 2 * margin));
}

// A keyboard user launches from the catalog: Tab brings the focus to an application's tile, which shows GTK's focus
// ring, and Return or Space launches that application as a click does.
TEST_F(CatalogOnScreen, ATileTakesTheFocusByTabAndReturnOrSpaceLaunchesIt) {
    (void)control("POST", "catalog", R"({"catalogs": [{"apps": ["Calculator", "Notepad"]}]})");
    auto main = showCatalogPage();
    ASSERT_TRUE(page->isLoadSequenceDone());
    auto view = page->outlets().applicationsView;
    ASSERT_EQ(view->numberOfItems(), 2);
    auto *window = static_cast<GtkWindow *>(ui::gtk::GtkBackend::nativeWindow(*main));
    auto *tiles = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*view));
    ASSERT_TRUE(window && tiles);
    // The collection view's native control is a scrolled window; the grid with the tiles is its
    // child.
    GtkWidget *grid = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(tiles));
    // The grid's tiles once laid out, left to right: the list items around the cells that mirror the items.
    std::vector<std::pair<float, GtkWidget *>> shown;
    ASSERT_TRUE(platform::async::runMainUntil(
        [&] {
            // The condition is evaluated many times, so the list is rebuilt on each pass and does
            // not pile up duplicates.
            shown.clear();
            for (GtkWidget *child = gtk_widget_get_first_child(grid); child != nullptr;
                 child = gtk_widget_get_next_sibling(child)) {
                graphene_rect_t bounds;
                if (gtk_widget_get_width(child) > 0 && gtk_widget_compute_bounds(child, grid, &bounds)) {
                    shown.emplace_back(bounds.origin.x, child);
                }
            }
            std::sort(shown.begin(), shown.end());
            // The window must also hold the input focus, because the key presses below go to
            // whichever window has it.
            return viewer::guitests::holdsInputFocus(window) && shown.size() == 2;
        },
        20s));
    // Grabbed before the first Tab, in the same left-to-right order as the tiles, to compare with
    // the focused tile later.
    const std::vector<std::vector<std::uint32_t>> unfocused = {
        pixelsAround(shown[0].second), pixelsAround(shown[1].second)};
    auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(window)); };
    // Tab, each waited for until the focus has moved, until a tile has it.
    int entry = -1;
    // Other controls can come before the tiles in the focus order. The limit of twelve turns a
    // focus that never gets there into a failure and not an endless loop.
    for (int tabs = 0; tabs < 12 && entry < 0; ++tabs) {
        GtkWidget *before = focus();
        viewer::guitests::tapKey(KEY_TAB);
        ASSERT_TRUE(platform::async::runMainUntil([&] { return focus() != before; }, 20s));
        for (int i = 0; i < 2; ++i) {
            // Keeps the earlier value when there is no match: with the focus on the second tile, i
            // = 0 leaves -1 and i = 1 sets 1.
            entry = focus() == shown[i].second ? i : entry;
        }
    }
    ASSERT_GE(entry, 0) << "Tab never reached a tile";
    GtkWidget *focused = shown[entry].second;
    // GTK shows the ring for a few seconds after the key that moved the focus: where the screen is slower to show
    // it, Shift+Tab away and Tab back show it again.
    bool ringDrawn = false;
    for (int tries = 0; tries < 3 && !ringDrawn; ++tries) {
        if (tries > 0) {
            viewer::guitests::pressKey(KEY_LEFTSHIFT, true);
            viewer::guitests::tapKey(KEY_TAB);
            viewer::guitests::pressKey(KEY_LEFTSHIFT, false);
            ASSERT_TRUE(platform::async::runMainUntil([&] { return focus() != focused; }, 20s));
            viewer::guitests::tapKey(KEY_TAB);
            ASSERT_TRUE(platform::async::runMainUntil([&] { return focus() == focused; }, 20s));
        }
        ASSERT_TRUE(platform::async::runMainUntil([&] { return gtk_widget_has_visible_focus(focused); }, 20s));
        // The wait ends when the pixels differ or when GTK has stopped showing the ring. The check
        // after it tells the two apart: if the ring is already gone, the try does not count and
        // the next one brings it back.
        ringDrawn =
            platform::async::runMainUntil(
                [&] { return !gtk_widget_has_visible_focus(focused) || pixelsAround(focused) != unfocused[entry]; },
                20s) &&
            gtk_widget_has_visible_focus(focused);
    }
    EXPECT_TRUE(ringDrawn) << "no focus ring drawn on the tile";
    // The tiles are sorted by their left edge and follow the catalog's order, so index 0 is
    // Calculator.
    const std::string name = entry == 0 ? "Calculator" : "Notepad";
    // The tile's click handler, which launches the application (and refuses while a launch is under way), names it.
    const std::string selected = "appItem: " + name + " selected to be launched";
    for (const auto &[key, code] : {std::pair{"Return", KEY_ENTER}, std::pair{"Space", KEY_SPACE}}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(focus(), focused);
        // Counted before the press, so the same check serves both keys: from 0 to 1 for Return,
        // from 1 to 2 for Space.
        const int clicks = log->count(platform::logging::Level::info, selected);
        viewer::guitests::tapKey(code);
        EXPECT_TRUE(platform::async::runMainUntil(
            [&] { return log->count(platform::logging::Level::info, selected) == clicks + 1; }, 20s))
            << "the tile was not clicked";
        // Only the first press starts streaming. The second comes while that launch is under way,
        // is logged as a click and refused, so the journal's total stays at 1.
        if (clicks == 0) {
            EXPECT_TRUE(
                platform::async::runMainUntil([&] { return journal->count("startStreaming " + name) == 1; }, 20s))
                << "the application was not launched";
        }
    }
    EXPECT_EQ(journal->count("startStreaming"), 1);
    EXPECT_TRUE(log->contains(
        platform::logging::Level::warning,
        "Application Launch is In Progress. Failed to launch application: " + name + "."))
        << "the second press, during the launch, refused as a click is";
}

TEST_F(CatalogOnScreen, TheSwitchUserWindow) {
    // The settings live in a temporary folder, so the test neither reads nor changes the
    // preferences of the user who runs it. The folder is declared first and so outlives them.
    testsupport::TempFolder folder;
    auto settings = std::make_shared<platform::foundation::UserDefaults>(folder.path() / "settings.plist");
    auto window = std::make_shared<app::SwitchUserWindowController>(platform::logging::Logger("gui"), settings);
    window->configure(client, {"ImageBuilderAdmin", "ImageBuilderTest"});
    window->show();
    ASSERT_NE(ui::gtk::GtkBackend::nativeWindow(*window->window()), nullptr);
    // Nothing in the window has been touched yet, and the button starts out disabled.
    EXPECT_FALSE(window->outlets().defaultUserButton->isEnabled());
    snapshot(*window->window(), "switch-user-window.png");
    // Closed explicitly so that the window does not stay on the screen for whatever runs next.
    window->closeWindow();
}

} // namespace
