/*
 * Drives the application's menus and its feedback form on a real X display, through GTK, a window
 * manager and synthetic pointer and key events. The menu tests change the menus through the
 * manager, wait until the GTK menu model shows the change, and compare model, actions and
 * accelerators with what the screen shows. The feedback tests send the form to a simulated portal
 * and read back the request it recorded. Changes arrive through the main loop, so nearly each step
 * waits for a visible condition before the next one depends on it.
 */
#include "support/MenuFixtures.h"
#include "support/RecordingMetrics.h"

#include "app/menus/FeedbackWindowController.h"
#include "app/menus/MenuIds.h"

#include "services/IQuorvelClientIdProvider.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/QuorvelFeedbackService.h"
#include "services/metrics/Metrics.h"
#include "services/models/CatalogApplicationEntity.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "OnScreenInput.h"
#include "X11Desktop.h"

#include <gtk/gtk.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace {

using namespace app;
using namespace app::testsupport;
using services::testsupport::RecordingMetrics;
using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::logging::Level;
using ::testsupport::Simulator;
namespace desktop = viewer::guitests;

// An entry of the menu bar's model as GTK shows it.
struct ShownEntry {
    // The model is borrowed and no reference is taken, so an entry may be used only while
    // something else, as a rule the bar, keeps the model alive.
    ShownEntry(GMenuModel *in, int at) : menu(in), index(at) {}
    GMenuModel *menu = nullptr;
    int index = 0;

    // None when the attribute is missing or is not a string, as the "s" format then refuses it.
    // GLib hands over a copy, which is freed here.
    [[nodiscard]] std::optional<std::string> text(const char *attribute) const {
        gchar *value = nullptr;
        if (!g_menu_model_get_item_attribute(menu, index, attribute, "s", &value)) {
            return std::nullopt;
        }
        std::string out = value;
        g_free(value);
        return out;
    }
    // A missing tag marks the test as failed and gives -1, since an EXPECT does not stop the
    // function.
    [[nodiscard]] gint64 tag() const {
        gint64 value = -1;
        EXPECT_TRUE(g_menu_model_get_item_attribute(menu, index, "quorvel-tag", "x", &value));
        return value;
    }
    [[nodiscard]] bool hasIcon() const {
        // This getter returns a reference of its own, so it must be dropped; afterwards the
        // pointer is only compared with null.
        GVariant *icon = g_menu_model_get_item_attribute_value(menu, index, G_MENU_ATTRIBUTE_ICON, nullptr);
        if (icon != nullptr) {
            g_variant_unref(icon);
        }
        return icon != nullptr;
    }
    // The action's name in the application's action group.
    [[nodiscard]] std::string action() const {
        // The attribute holds the name with its group, and the action group wants it without:
        // "app.x" becomes "x". The min keeps substr within range for a shorter text, which then
        // gives an empty name.
        auto detailed = text(G_MENU_ATTRIBUTE_ACTION).value_or("");
        EXPECT_TRUE(detailed.starts_with("app.")) << detailed;
        return detailed.substr(std::min<std::size_t>(4, detailed.size()));
    }
    // The submenu of a bar entry, its sections' items flattened by the caller.
    [[nodiscard]] GMenuModel *link(const char *name) const { return g_menu_model_get_item_link(menu, index, name); }
};

// The entry with |id| anywhere below |menu| (submenus and sections).
std::optional<ShownEntry> findShown(GMenuModel *menu, std::string_view id) {
    // Searches depth first and returns the first match. An entry without an identifier, such as a
    // section, compares as unequal and is searched below.
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        ShownEntry entry(menu, i);
        if (entry.text("quorvel-identifier") == id) {
            return entry;
        }
        for (const char *name : {G_MENU_LINK_SUBMENU, G_MENU_LINK_SECTION}) {
            GMenuModel *below = entry.link(name);
            if (below == nullptr) {
                continue;
            }
            auto found = findShown(below, id);
            // Dropped before the result is returned, so the found entry rests on the parent
            // model's reference to this one. It should be used before the bar is rebuilt.
            g_object_unref(below);
            if (found) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// The identifiers of a submenu's items, "|" between its sections.
std::string shownItems(GMenuModel *submenu) {
    // Items directly in the submenu, outside a section, are not listed. Two sections holding a, b
    // and c give "a b | c", and an item without an identifier shows as "?".
    std::string out;
    for (int s = 0; s < g_menu_model_get_n_items(submenu); ++s) {
        GMenuModel *section = g_menu_model_get_item_link(submenu, s, G_MENU_LINK_SECTION);
        if (section == nullptr) {
            continue;
        }
        out += s == 0 ? "" : " | ";
        for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
            out += (i == 0 ? "" : " ") + ShownEntry(section, i).text("quorvel-identifier").value_or("?");
        }
        g_object_unref(section);
    }
    return out;
}

// The items of a bar entry's submenu, sections flattened, in order.
std::vector<ShownEntry> submenuEntries(GMenuModel *submenu) {
    std::vector<ShownEntry> out;
    for (int s = 0; s < g_menu_model_get_n_items(submenu); ++s) {
        GMenuModel *section = g_menu_model_get_item_link(submenu, s, G_MENU_LINK_SECTION);
        // The null check sits in the loop's condition, so a submenu item that is not a section
        // adds nothing.
        for (int i = 0; section != nullptr && i < g_menu_model_get_n_items(section); ++i) {
            out.emplace_back(section, i);
        }
        if (section != nullptr) {
            // The bar's model keeps the section alive for as long as the entries are read.
            g_object_unref(section);
        }
    }
    return out;
}

// Whether the desktop shows |window| (a GtkWindow) minimised.
bool minimisedOnScreen(GtkWidget *window) {
    // There is no surface until the window is realised; that counts as not minimised.
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface != nullptr && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

// The screen's pixels of |widget|'s toplevel and of the popover below it, saved as |name|.
void screenshot(GtkWidget *window, GtkWidget *popover, const std::string &name) {
    // Takes the smallest rectangle around both widgets and cuts it to the 1280 by 800 screen. A
    // window at x 100, 640 wide, and a popover at x 120, 700 wide, give left 100, right 820 and a
    // width of 720. Both must be on the screen, or the unsigned sizes would make no sense.
    const auto at = desktop::screenOrigin(window);
    const auto popoverAt = desktop::screenOrigin(popover);
    const int right = std::max(at.x + gtk_widget_get_width(window), popoverAt.x + gtk_widget_get_width(popover));
    const int bottom = std::max(at.y + gtk_widget_get_height(window), popoverAt.y + gtk_widget_get_height(popover));
    const int left = std::max(0, std::min(at.x, popoverAt.x));
    const int top = std::max(0, std::min(at.y, popoverAt.y));
    const auto width = static_cast<unsigned>(std::min(right, 1280) - left);
    const auto height = static_cast<unsigned>(std::min(bottom, 800) - top);
    const auto pixels = desktop::grabScreen(left, top, width, height);
    EXPECT_FALSE(pixels.empty()) << name;
    EXPECT_TRUE(desktop::savePng(pixels, static_cast<int>(width), std::filesystem::path(QUORVEL_GUI_OUTPUT) / name))
        << name;
}

// Gives the gateway a constant client id, so that requests do not vary from run to run.
class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    std::string getUserAgent() override { return "Quorvel/1.0 ClientID: 00000000-0000-0000-0000-000000000001"; }
    std::string getClientId() override { return "00000000-0000-0000-0000-000000000001"; }
};

// Adds the GTK backend and a running window manager to the menu fixture, and helpers that look an
// item up by identifier in the bar now shown. They go from the identifier to the entry, from there
// to its action, and ask the application about that action.
class MenusOnScreenTest : public MenusTest {
protected:
    void SetUp() override {
        // Comes first, as the application object read below exists only after the backend is
        // installed.
        ASSERT_TRUE(ui::gtk::GtkBackend::install({"com.quorvel.client.menutests"}))
            << "no display: run under platform/testing/run-xvfb.sh";
        // Focus, placing and minimising are the window manager's work; without one the later waits
        // would just run out.
        ASSERT_TRUE(runMainUntil(desktop::windowManagerRunning, 20s)) << "openbox did not start";
        gtkApplication = GTK_APPLICATION(ui::gtk::GtkBackend::application());
        ASSERT_NE(gtkApplication, nullptr);
        EXPECT_STREQ(g_application_get_application_id(G_APPLICATION(gtkApplication)), "com.quorvel.client.menutests");
        // The screenshots and snapshots are written here, and the folder may not exist yet.
        std::filesystem::create_directories(QUORVEL_GUI_OUTPUT);
    }

    // Asked for anew on each call, so the helpers follow a rebuilt bar, while an entry kept from
    // before does not.
    [[nodiscard]] GMenuModel *bar() const { return gtk_application_get_menubar(gtkApplication); }
    [[nodiscard]] std::optional<ShownEntry> entry(std::string_view id) const { return findShown(bar(), id); }
    // A missing entry fails the test even inside a wait's condition, as EXPECT records it at the
    // first try. Wait for the entry first, or test for it before this call.
    [[nodiscard]] bool enabled(std::string_view id) const {
        auto found = entry(id);
        EXPECT_TRUE(found) << id;
        return found && g_action_group_get_action_enabled(G_ACTION_GROUP(gtkApplication), found->action().c_str());
    }
    // The action's boolean state, or none for a stateless action.
    [[nodiscard]] std::optional<bool> checked(std::string_view id) const {
        auto found = entry(id);
        EXPECT_TRUE(found) << id;
        if (!found) {
            return std::nullopt;
        }
        // The state is a new reference and null for a stateless action. Reading it as a boolean is
        // right only for items with a check mark.
        GVariant *state = g_action_group_get_action_state(G_ACTION_GROUP(gtkApplication), found->action().c_str());
        if (state == nullptr) {
            return std::nullopt;
        }
        const bool on = g_variant_get_boolean(state) != FALSE;
        g_variant_unref(state);
        return on;
    }
    [[nodiscard]] std::vector<std::string> accelerators(std::string_view id) const {
        auto found = entry(id);
        EXPECT_TRUE(found) << id;
        std::vector<std::string> out;
        if (!found) {
            return out;
        }
        // This call wants the full name, so the "app." that action() removed is put back. The
        // array belongs to the caller and ends with a null pointer.
        gchar **accels = gtk_application_get_accels_for_action(gtkApplication, ("app." + found->action()).c_str());
        for (gchar **a = accels; a != nullptr && *a != nullptr; ++a) {
            out.emplace_back(*a);
        }
        g_strfreev(accels);
        return out;
    }
    // Triggers the action without the screen. The ASSERT leaves only this helper, so a test goes
    // on after a missing item and notices it through the handler's list.
    void activate(std::string_view id) const {
        auto found = entry(id);
        ASSERT_TRUE(found) << id;
        g_action_group_activate_action(G_ACTION_GROUP(gtkApplication), found->action().c_str(), nullptr);
    }

    GtkApplication *gtkApplication = nullptr;
};

services::CatalogApplicationEntity catalogEntry(std::string id, std::string name) {
    services::CatalogApplicationEntity entity(name + "-app", name, "", std::move(id), "", "", false);
    // One pixel of four bytes is the smallest image that can prove that an icon reaches the menu.
    entity.setIconImage(std::make_shared<const ui::Image>(1, 1, std::vector<std::uint8_t>{0, 128, 255, 255}));
    return entity;
}

TEST_F(MenusOnScreenTest, TheMenuBarMirrorsTheMenusAndItsActionsReachTheHandlerWithIdAndTag) {
    Session pool;
    pool.userPool = true;
    configure(*context, pool);
    orchestrator->resolutionsViewer->resolutions = {viewer::ViewerDisplayResolution::AdaptiveDisplayResolution()};
    auto menus = makeManager();
    // Set before the menu is first shown, so the first bar to appear is already the busy one.
    menus->setViewerMenuItemsEnabled(false);
    menus->showViewerMenu();
    // Six entries are the whole bar; waiting for the number keeps the loop below from reading a
    // bar still being filled.
    ASSERT_TRUE(runMainUntil([&] { return g_menu_model_get_n_items(bar()) == 6; }, 10s));
    std::vector<std::string> top;
    for (int i = 0; i < g_menu_model_get_n_items(bar()); ++i) {
        top.push_back(ShownEntry(bar(), i).text("quorvel-identifier").value_or("?"));
    }
    EXPECT_EQ(top, (std::vector<std::string>{"app", "file", "view", "catalog", "window", "help"}));
    EXPECT_EQ(ShownEntry(bar(), 0).text(G_MENU_ATTRIBUTE_LABEL), "Quorvel");
    GMenuModel *appMenu = ShownEntry(bar(), 0).link(G_MENU_LINK_SUBMENU);
    ASSERT_NE(appMenu, nullptr);
    EXPECT_EQ(
        shownItems(appMenu),
        "app-about | client-option | app-preferences | performance | app-hide app-hide-others app-show-all | "
        "disconnect log-out | app-quit")
        << "separators make sections, runs of them one; the hidden end-session is left out";
    g_object_unref(appMenu);

    EXPECT_FALSE(enabled(MenuIds::appPrefrences)) << "busy: the session's items wait";
    EXPECT_TRUE(enabled(MenuIds::appAbout));
    EXPECT_EQ(checked(MenuIds::viewToggleToolbar), true) << "a disabled item keeps its check mark";
    EXPECT_FALSE(enabled(MenuIds::viewToggleToolbar));
    EXPECT_EQ(checked(MenuIds::appAbout), std::nullopt) << "unchecked items have no state";
    EXPECT_EQ(accelerators(MenuIds::appQuit), std::vector<std::string>{"<Control>q"});
    EXPECT_EQ(accelerators(MenuIds::appPrefrences), std::vector<std::string>{"<Control>comma"});
    EXPECT_EQ(accelerators(MenuIds::appHideOthers), std::vector<std::string>{"<Control><Alt>h"});
    EXPECT_TRUE(accelerators(MenuIds::performance).empty());

    menus->setViewerMenuItemsEnabled(true);
    menus->updateCatalogMenu({catalogEntry("notepad", "Notepad"), catalogEntry("paint", "Paint")});
    // Both calls above change the bar later, through the main loop. An enabled Preferences item
    // marks the moment when the new state can be read.
    ASSERT_TRUE(runMainUntil([&] { return enabled(MenuIds::appPrefrences); }, 10s));
    EXPECT_EQ(checked(MenuIds::viewToggleToolbar), true) << "the toolbar is shown";
    EXPECT_TRUE(enabled(MenuIds::viewToggleToolbar));
    EXPECT_EQ(checked(MenuIds::viewDisplayResolutionAutoAdapt), true);
    auto paint = entry("catalog_paint");
    ASSERT_TRUE(paint);
    // Tags count from 0 in the order of the list, so Paint, the second application, has 1; the
    // handler later receives it as "catalog_paint#1".
    EXPECT_EQ(paint->tag(), 1);
    EXPECT_TRUE(paint->hasIcon()) << "the application's icon";

    activate("catalog_paint");
    activate(MenuIds::feedback);
    activate(MenuIds::viewToggleToolbar);
    // No wait comes before this check, so activating must reach the handler within the call. The
    // order of the list is the order of the three activations.
    EXPECT_EQ(handler->actions, (std::vector<std::string>{"catalog_paint#1", "feedback#0", "toggle-toolbar#0"}));

    // A window showing the bar keeps its content size below it.
    auto window = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {400, 300}});
    // Set before the window is shown, so the bar is part of its first layout.
    window->setShowsMenuBar(true);
    window->makeKeyAndOrderFront();
    GtkWidget *native = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
            // A height above 300 means that the bar has been given its space; before that, the
            // heights compared below would not be settled.
            return native != nullptr && gtk_widget_get_mapped(native) && gtk_widget_get_height(native) > 300;
        },
        20s));
    ASSERT_TRUE(GTK_IS_APPLICATION_WINDOW(native));
    EXPECT_TRUE(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(native)));
    int barHeight = 0;
    // Looks for the bar among the window's direct children; if none is a menu bar, the height
    // stays 0 and the check below fails.
    for (GtkWidget *child = gtk_widget_get_first_child(native); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER_MENU_BAR(child)) {
            barHeight = gtk_widget_get_height(child);
        }
    }
    EXPECT_GT(barHeight, 0);
    // The bar is added to the content and not taken from it: the native window grows by the bar's
    // height, while the content view stays at 400 by 300.
    EXPECT_EQ(gtk_widget_get_height(native), 300 + barHeight);
    EXPECT_EQ(gtk_widget_get_width(native), 400);
    EXPECT_EQ(window->contentView()->frame().size, (ui::Size{400, 300}));
    window->close();
}

// The bar rebuilt while a window shows it, as a session's start does: the application's menu, then the viewer's
// (busy, then ready), items coming between others. Each item keeps its action; GTK's menu buttons in the bar's
// popovers must be gone before their accelerators change (the test runs with G_DEBUG=fatal-criticals).
TEST_F(MenusOnScreenTest, RebuildingTheBarAWindowShowsMovesItsAcceleratorsWithoutACritical) {
    configure(*context, {});
    orchestrator->resolutionsViewer->resolutions = {viewer::ViewerDisplayResolution::AdaptiveDisplayResolution()};
    // Shown before there is any menu, so that each later change rebuilds a bar that is on the
    // screen.
    auto window = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {400, 300}});
    window->setShowsMenuBar(true);
    window->makeKeyAndOrderFront();
    auto menus = makeManager();
    menus->updateCatalogMenu({catalogEntry("notepad", "Notepad")});
    menus->showApplicationMenu();
    GtkWidget *native = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
            return native != nullptr && gtk_widget_get_mapped(native) && entry(MenuIds::appQuit).has_value();
        },
        20s));
    // The optional can be read because the wait above ended only once the item was there.
    const auto quitBefore = entry(MenuIds::appQuit)->action();

    menus->setViewerMenuItemsEnabled(false);
    menus->showViewerMenu();
    // Waits for the busy bar before making it ready, so the window really shows both, one after
    // the other.
    ASSERT_TRUE(runMainUntil([&] { return entry(MenuIds::appPrefrences).has_value(); }, 10s));
    menus->setViewerMenuItemsEnabled(true);
    ASSERT_TRUE(runMainUntil([&] { return enabled(MenuIds::appPrefrences); }, 10s));
    EXPECT_EQ(entry(MenuIds::appQuit)->action(), quitBefore) << "an item keeps its action from one bar to the next";
    EXPECT_EQ(accelerators(MenuIds::appQuit), std::vector<std::string>{"<Control>q"});
    EXPECT_EQ(accelerators(MenuIds::appHideOthers), std::vector<std::string>{"<Control><Alt>h"});
    // No action left over from an earlier bar keeps an accelerator.
    std::size_t accelerated = 0;
    // Goes over the actions the application knows, not just those in the present bar, so an action
    // left from an earlier bar would be counted too.
    gchar **actions = gtk_application_list_action_descriptions(gtkApplication);
    for (gchar **a = actions; *a != nullptr; ++a) {
        gchar **accels = gtk_application_get_accels_for_action(gtkApplication, *a);
        accelerated += accels != nullptr && accels[0] != nullptr ? 1 : 0;
        g_strfreev(accels);
    }
    g_strfreev(actions);
    std::size_t shownWithAccelerator = 0;
    // These five are the items that carry shortcuts. A forgotten one would make the two counts
    // differ, so a new shortcut has to be added here.
    for (std::string_view id :
         {MenuIds::appQuit,
          MenuIds::appPrefrences,
          MenuIds::appHide,
          MenuIds::appHideOthers,
          MenuIds::windowMinimize}) {
        // The entry is tested first, since accelerators would record a failure for an item the bar
        // does not have.
        shownWithAccelerator += entry(id) && !accelerators(id).empty() ? 1 : 0;
    }
    EXPECT_EQ(accelerated, shownWithAccelerator);
    window->close();
}

// Each item of a session's menus shows and is bound to the shortcut its template gives it, and to no other: after
// the bar of the start page (whose Minimize and Hide items stand where Disconnect and Performance come in a
// session), the menus opened one by one on the screen, and Control+M typed minimises the window.
TEST_F(MenusOnScreenTest, EveryMenuOfASessionShowsOnlyItsOwnShortcutsAndControlMMinimises) {
    // An item not listed must have no shortcut at all; the loop below turns a failed lookup into
    // an empty text. A shortcut added to a template therefore needs a row here.
    const std::map<std::string, std::string, std::less<>> templateShortcuts = {
        {std::string(MenuIds::appPrefrences), "<Control>comma"},
        {std::string(MenuIds::appHide), "<Control>h"},
        {std::string(MenuIds::appHideOthers), "<Control><Alt>h"},
        {std::string(MenuIds::appQuit), "<Control>q"},
        {std::string(MenuIds::windowMinimize), "<Control>m"},
    };
    configure(*context, {});
    orchestrator->resolutionsViewer->resolutions = {
        viewer::ViewerDisplayResolution::AdaptiveDisplayResolution(), resolution(3, 1920, 1080)};
    auto window = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {640, 400}});
    // Closed however the test ends, so that it covers nothing of the next one.
    std::shared_ptr<void> closing(nullptr, [window](void *) { window->close(); });
    window->setShowsMenuBar(true);
    window->makeKeyAndOrderFront();
    auto menus = makeManager();
    menus->showApplicationMenu();
    GtkWidget *native = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
            return native != nullptr && gtk_widget_get_mapped(native) && gtk_widget_get_height(native) > 400 &&
                   entry(MenuIds::windowMinimize).has_value();
        },
        20s));
    // The session starts as the orchestrator starts it, with the window that shows the bar minimised: busy, then
    // ready. The user brings the window back to use its menus.
    const auto placed = desktop::screenOrigin(native);
    // The bar is changed while the window is minimised, and the new menus must still be right when
    // it returns.
    window->miniaturize();
    // GDK's state and the X server's view of the window can change at different moments, so both
    // are awaited.
    ASSERT_TRUE(runMainUntil([&] { return minimisedOnScreen(native) && !desktop::isViewable(native); }, 10s));
    // Once the toolkit has taken in the minimising: nothing left for the main loop to do.
    ASSERT_TRUE(runMainUntil([] { return !g_main_context_pending(nullptr); }, 10s));
    menus->setViewerMenuItemsEnabled(false);
    menus->showViewerMenu();
    menus->setViewerMenuItemsEnabled(true);
    // The test for Disconnect comes first and tells that the session's bar has replaced the start
    // page's; only then can enabled be asked without recording a failure.
    ASSERT_TRUE(runMainUntil([&] { return entry(MenuIds::disconnect) && enabled(MenuIds::appPrefrences); }, 10s));
    window->deminiaturize();
    window->makeKeyAndOrderFront();
    // Back where it was once the desktop's animation of the restore has ended.
    ASSERT_TRUE(runMainUntil(
        [&] {
            // The place is compared with the one noted before, because the clicks below use screen
            // coordinates and would miss a window still moving.
            const auto corner = desktop::screenOrigin(native);
            return !minimisedOnScreen(native) && desktop::holdsInputFocus(native) && corner.x == placed.x &&
                   corner.y == placed.y;
        },
        20s));

    auto *barWidget = static_cast<GtkWidget *>(desktop::menuBarOf(native));
    ASSERT_NE(barWidget, nullptr);
    int opened = 0;
    // Counts the bar's widgets and the model's entries together: the widget at a position shows
    // the model entry at the same one. The loop's increment therefore has to run for skipped
    // entries too.
    int position = 0;
    for (GtkWidget *barItem = gtk_widget_get_first_child(barWidget); barItem != nullptr;
         barItem = gtk_widget_get_next_sibling(barItem), ++position) {
        ShownEntry top(bar(), position);
        const std::string id = top.text("quorvel-identifier").value_or("?");
        SCOPED_TRACE(id);
        GMenuModel *submenu = top.link(G_MENU_LINK_SUBMENU);
        ASSERT_NE(submenu, nullptr);
        const auto items = submenuEntries(submenu);
        // The entries collected above stay readable, as the bar's model still holds the submenu.
        g_object_unref(submenu);
        if (items.empty()) {
            continue; // "view"'s own entry and an empty catalog open nothing to look at
        }
        // Opened as the user opens it: a click on the bar.
        ASSERT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(native); }, 20s));
        // The menu is found by its position in the bar, which is why the window must have the
        // focus and lie still first.
        auto *popover = static_cast<GtkWidget *>(desktop::openBarMenu(barWidget, position, 10s));
        ASSERT_NE(popover, nullptr);
        // Equal numbers also make the loop below sound: shown[i] and items[i] then exist for the
        // same i.
        ASSERT_TRUE(runMainUntil([&] { return desktop::shownMenuEntries(popover).size() == items.size(); }, 10s))
            << "shown: " << desktop::shownMenuEntries(popover).size() << " of " << items.size();
        ++opened;
        const auto shown = desktop::shownMenuEntries(popover);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string itemId = items[i].text("quorvel-identifier").value_or("?");
            const auto wanted = templateShortcuts.find(itemId);
            const std::string shortcut = wanted != templateShortcuts.end() ? wanted->second : "";
            EXPECT_EQ(shown[i].first, items[i].text(G_MENU_ATTRIBUTE_LABEL).value_or("?")) << itemId;
            EXPECT_EQ(shown[i].second, shortcut) << itemId << " shows another item's shortcut";
            // Only an item with an action can have accelerators to ask for.
            if (items[i].text(G_MENU_ATTRIBUTE_ACTION)) {
                EXPECT_EQ(
                    accelerators(itemId),
                    shortcut.empty() ? std::vector<std::string>{} : std::vector<std::string>{shortcut})
                    << itemId << " is bound to another item's shortcut";
            }
        }
        (void)runMainUntil([] { return false; }, 300ms); // the popover drawn
        screenshot(native, popover, "session-menu-" + id + ".png");
        gtk_popover_popdown(GTK_POPOVER(popover));
        // An open popover would catch the next click on the bar, so the loop goes on only when it
        // is gone.
        ASSERT_TRUE(runMainUntil([&] { return !gtk_widget_get_mapped(popover); }, 10s));
    }
    // Without this count the test would pass even if each menu had been skipped as empty. Of the
    // bar's entries the catalog is skipped, as no application was added.
    EXPECT_EQ(opened, 5) << "app, file, view, window and help";

    // Control+M, typed into the window, minimises it: the binding belongs to Minimize alone.
    ASSERT_TRUE(runMainUntil([&] { return desktop::holdsInputFocus(native); }, 20s));
    // Control is held down around the M, so the window sees one key with its modifier.
    desktop::pressKey(KEY_LEFTCTRL, true);
    desktop::pressKey(KEY_M, true);
    desktop::pressKey(KEY_M, false);
    desktop::pressKey(KEY_LEFTCTRL, false);
    // The window's own state is awaited first, then the desktop's, as the second follows only
    // after the window manager has acted.
    ASSERT_TRUE(runMainUntil([&] { return window->isMiniaturized(); }, 10s));
    EXPECT_TRUE(runMainUntil([&] { return minimisedOnScreen(native); }, 10s)) << "minimised on the screen too";
    // Minimising is done by the window itself, so the handler must hear nothing; an entry here
    // would mean that the key had reached some other item.
    EXPECT_TRUE(handler->actions.empty()) << "no application item chosen by the key";
}

// A window that shows no menu bar (the streaming window) offers the session's menus from a button at the start of
// its toolbar: the bar's menus with the same shortcuts, and an entry without children chosen as it is.
TEST_F(MenusOnScreenTest, AWindowWithoutTheBarOffersTheMenusFromItsToolbarWithTheirShortcuts) {
    configure(*context, {});
    orchestrator->resolutionsViewer->resolutions = {viewer::ViewerDisplayResolution::AdaptiveDisplayResolution()};
    auto window = std::make_shared<ui::Window>(ui::Rect{{100, 100}, {640, 400}}, ui::windowStyleTitled);
    // A shared_ptr runs its deleter even for a null pointer, so the window is closed when this
    // goes out of scope, also after an ASSERT has returned early.
    std::shared_ptr<void> closing(nullptr, [window](void *) { window->close(); });
    auto toolbar = std::make_shared<ui::Toolbar>("StreamToolbar");
    window->setToolbar(toolbar);
    // The button is placed in the toolbar, which is set just before.
    window->setShowsMenuButton(true);
    window->makeKeyAndOrderFront();
    auto menus = makeManager();
    menus->showApplicationMenu();
    menus->showViewerMenu();
    menus->setViewerMenuItemsEnabled(true);
    // The menus are read from the application's bar model, which exists although no window here
    // displays it.
    ASSERT_TRUE(runMainUntil([&] { return entry(MenuIds::disconnect) && enabled(MenuIds::appPrefrences); }, 10s));
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
    GtkWidget *button = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            // Found by name and accepted only once it has a width, because the click is aimed at
            // its middle.
            button = static_cast<GtkWidget *>(desktop::menuButtonNamed(native, "application-menu"));
            return button != nullptr && gtk_widget_get_mapped(button) && gtk_widget_get_width(button) > 0 &&
                   desktop::holdsInputFocus(native);
        },
        20s))
        << "no menu button in the toolbar";
    EXPECT_EQ(desktop::menuBarOf(native), nullptr) << "the window shows no bar";

    // Opened with a click, as the user opens it: the bar's menus, an entry each.
    const auto at = desktop::screenOrigin(button);
    // Aims at the centre: a button at x 110 with a width of 34 is clicked at 110 + 17 = 127.
    desktop::click(at.x + gtk_widget_get_width(button) / 2, at.y + gtk_widget_get_height(button) / 2);
    GtkWidget *popover = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            // The popover must hold as many entries as the bar's model has top-level ones; an open
            // but half-filled menu does not end the wait.
            popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)));
            return popover != nullptr && gtk_widget_get_mapped(popover) &&
                   desktop::shownMenuEntries(popover).size() ==
                       static_cast<std::size_t>(g_menu_model_get_n_items(bar()));
        },
        10s))
        << "the menu did not open with every entry of the bar: "
        << (popover ? ::testing::PrintToString(desktop::shownMenuEntries(popover)) : "no popover") << " mapped "
        << (popover && gtk_widget_get_mapped(popover)) << " bar " << g_menu_model_get_n_items(bar());
    std::vector<std::string> titles;
    for (const auto &[text, shortcut] : desktop::shownMenuEntries(popover)) {
        titles.push_back(text);
    }
    std::vector<std::string> barTitles;
    for (int i = 0; i < g_menu_model_get_n_items(bar()); ++i) {
        barTitles.push_back(ShownEntry(bar(), i).text(G_MENU_ATTRIBUTE_LABEL).value_or("?"));
    }
    EXPECT_EQ(titles, barTitles);

    // The Window menu: its entries with the bar's shortcuts.
    const auto window_ = findShown(bar(), MenuIds::window);
    ASSERT_TRUE(window_);
    const std::string windowTitle = window_->text(G_MENU_ATTRIBUTE_LABEL).value_or("?");
    // The entry is picked by its visible title, so the title is taken from the bar's model and not
    // written out here.
    ASSERT_TRUE(desktop::clickMenuEntry(popover, windowTitle, 10s));
    const auto minimize = findShown(bar(), MenuIds::windowMinimize);
    ASSERT_TRUE(minimize);
    const std::string minimizeTitle = minimize->text(G_MENU_ATTRIBUTE_LABEL).value_or("?");
    std::vector<std::pair<std::string, std::string>> shown;
    ASSERT_TRUE(runMainUntil(
        [&] {
            // The submenu opens within the same popover, so its entries are read from there. The
            // wait looks for Minimize, which the first level does not offer.
            shown = desktop::shownMenuEntries(popover);
            return std::find_if(shown.begin(), shown.end(), [&](const auto &e) { return e.first == minimizeTitle; }) !=
                   shown.end();
        },
        10s))
        << "the Window menu did not open: " << ::testing::PrintToString(shown);
    // Searched again in the list the wait left behind; it is certain to be found, as the wait
    // ended on that condition.
    const auto shownMinimize =
        std::find_if(shown.begin(), shown.end(), [&](const auto &e) { return e.first == minimizeTitle; });
    EXPECT_EQ(shownMinimize->second, "<Control>m") << "the bar's shortcut";
    (void)runMainUntil([] { return false; }, 800ms); // the submenu slid in and drawn
    screenshot(native, popover, "window-menu-button.png");
    gtk_popover_popdown(GTK_POPOVER(popover));
    // Must be closed before the next click, which would otherwise not open the menu anew at its
    // first level.
    ASSERT_TRUE(runMainUntil([&] { return !gtk_widget_get_mapped(popover); }, 10s));

    // An entry without children (the catalog before it has applications) is chosen at once, not opened.
    const auto catalog = findShown(bar(), MenuIds::catalog);
    ASSERT_TRUE(catalog);
    {
        GMenuModel *children = catalog->link(G_MENU_LINK_SUBMENU);
        ASSERT_NE(children, nullptr);
        EXPECT_TRUE(submenuEntries(children).empty()) << "an empty catalog";
        g_object_unref(children);
    }
    // Emptied so that the first action read below comes from this choice.
    handler->actions.clear();
    desktop::click(at.x + gtk_widget_get_width(button) / 2, at.y + gtk_widget_get_height(button) / 2);
    ASSERT_TRUE(runMainUntil([&] { return gtk_widget_get_mapped(popover); }, 10s));
    ASSERT_TRUE(desktop::clickMenuEntry(popover, catalog->text(G_MENU_ATTRIBUTE_LABEL).value_or("?"), 10s));
    EXPECT_TRUE(runMainUntil([&] { return !handler->actions.empty(); }, 10s)) << "the entry was not chosen";
    EXPECT_TRUE(runMainUntil([&] { return !gtk_widget_get_mapped(popover); }, 10s)) << "the menu stayed open";
    // EXPECT does not stop the test, and front() may not be called on an empty list.
    if (!handler->actions.empty()) {
        // The tag after "#" is left open here; just the identifier matters.
        EXPECT_TRUE(handler->actions.front().starts_with(std::string(MenuIds::catalog) + "#"))
            << handler->actions.front();
    }
}

// Adds the feedback form, a service that talks to the simulated portal, and a recorder for
// metrics. The helpers find the stars by tag: the row with base 100 is the overall rating, that
// with base 200 the session load time, and the star's number is the tag less the base, so 104
// means four stars.
class FeedbackOnScreenTest : public MenusOnScreenTest {
protected:
    void SetUp() override {
        MenusOnScreenTest::SetUp();
        // The metrics recorder is process-wide, so it is put in place before the service exists
        // and taken out again in TearDown.
        services::Metrics::bootstrap(metrics);
        // The simulator is shared by the tests; starting afresh lets them count requests from
        // zero.
        Simulator::shared().reset();
        configure(*context, {}, Simulator::shared().portalUrl());
        context->setStackName("Stack");
        context->setTazuAccountId("123456789012");
        platform::net::UrlSessionConfiguration configuration;
        // The session checks the simulator's certificate against this file, which has to be set
        // before the session is created.
        configuration.caFile = Simulator::shared().caFile();
        service = std::make_shared<services::QuorvelFeedbackService>(
            std::make_shared<services::KalvorPortalApiGatewayFactory>(
                std::make_shared<services::JsonConverterService>(),
                std::make_shared<FixedClientId>(),
                platform::net::UrlSession::create(configuration)));
        controller = std::make_shared<FeedbackWindowController>(platform::logging::Logger("feedback", log));
        controller->configure(orchestrator, service, context);
    }
    void TearDown() override {
        // The form goes first, so that it is closed while the metrics recorder is still in place.
        controller->resetAndClose();
        services::Metrics::resetForTesting();
    }

    // Waits until the control is mapped and has a width, since callers work out screen positions
    // from it or send it signals.
    GtkWidget *widget(ui::View &view) {
        GtkWidget *found = nullptr;
        EXPECT_TRUE(runMainUntil(
            [&] {
                found = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(view));
                return found != nullptr && gtk_widget_get_mapped(found) && gtk_widget_get_width(found) > 0;
            },
            10s));
        return found;
    }
    ui::Button &star(int tag) {
        auto found = controller->window()->contentView()->find<ui::Button>("star-" + std::to_string(tag));
        EXPECT_NE(found, nullptr) << tag;
        return *found;
    }
    // A row as the user sees it: "*" for a filled star, "." for an empty one.
    std::string row(int firstTag) {
        std::string out;
        // Reads the five stars after the base: row(100) looks at the tags 101 to 105, and four
        // filled ones give "****.".
        for (int tag = firstTag + 1; tag <= firstTag + 5; ++tag) {
            out += star(tag).imageName() == "star.fill" ? '*' : '.';
        }
        return out;
    }
    // The pointer to the middle of |view| on screen.
    void pointAt(ui::View &view) {
        // The position is worked out at the moment of the call; the form must not be moving then.
        GtkWidget *native = widget(view);
        ASSERT_NE(native, nullptr);
        const auto at = desktop::screenOrigin(native);
        desktop::movePointer(at.x + gtk_widget_get_width(native) / 2, at.y + gtk_widget_get_height(native) / 2);
    }
    // Clicks wherever the pointer is, so pointAt has to come first.
    static void click() {
        desktop::pressButton(1, true);
        desktop::pressButton(1, false);
    }
    // Takes Linux key codes and not characters, and releases each key before the next, so no
    // modifier can be held.
    static void type(std::initializer_list<unsigned> evdevCodes) {
        for (unsigned code : evdevCodes) {
            desktop::pressKey(code, true);
            desktop::pressKey(code, false);
        }
    }
    [[nodiscard]] const nib::FeedbackWindowOutlets &outlets() const { return controller->outlets(); }

    std::shared_ptr<RecordingMetrics> metrics = std::make_shared<RecordingMetrics>();
    std::shared_ptr<services::QuorvelFeedbackService> service;
    std::shared_ptr<FeedbackWindowController> controller;
};

TEST_F(FeedbackOnScreenTest, StarsFollowThePointerReturnSendsToThePortalAndARefusedFormStaysFilled) {
    // The answers are used in order: the first request succeeds and the second meets a 500.
    Simulator::shared().script("POST", "/ctrl/feedback", R"([{"json": {}}, {"status": 500, "body": "oops"}])");
    controller->show();
    ASSERT_TRUE(runMainUntil([&] { return controller->window()->isKeyWindow(); }, 20s)) << "the form has the focus";
    // Where the desktop shows it (centred across the screen), and settled there: the model's frame has followed
    // the place the window manager reports. A click that comes before that report can be lost.
    auto *native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*controller->window()));
    desktop::ScreenRect frame;
    ASSERT_TRUE(runMainUntil(
        [&] {
            // Centred means half of what the screen leaves free: a frame 400 wide belongs at (1280
            // - 400) / 2 = 440. One pixel either way allows for rounding.
            frame = desktop::frameOf(native);
            const auto content = desktop::screenOrigin(native);
            return desktop::isViewable(native) && std::abs(frame.x - (1280 - frame.width) / 2) <= 1 &&
                   controller->window()->frame().origin ==
                       ui::Point{
                           // X counts down from the top and the model up from the bottom of the
                           // 800 pixel screen, so y is turned over: a content top at 200 with a
                           // height of 300 gives 800 - 200 - 300 = 300.
                           static_cast<double>(content.x),
                           static_cast<double>(800 - content.y - gtk_widget_get_height(native))};
        },
        20s))
        << "the form is not centred: " << frame.x << " for a width of " << frame.width;

    pointAt(star(104));
    // Hovering fills the stars up to the pointer, but the rating stays 0 until the click.
    ASSERT_TRUE(runMainUntil([&] { return row(100) == "****."; }, 10s)) << "hovering shows: " << row(100);
    EXPECT_EQ(controller->selectedRatingOverall(), 0) << "and chooses nothing";
    click();
    ASSERT_TRUE(runMainUntil([&] { return controller->selectedRatingOverall() == 4; }, 10s));
    pointAt(star(202));
    // Waiting for the hover first shows that the pointer has reached the second row.
    ASSERT_TRUE(runMainUntil([&] { return row(200) == "**..."; }, 10s));
    g_signal_emit_by_name(widget(star(202)), "clicked"); // the click, through the toolkit this time
    ASSERT_TRUE(runMainUntil([&] { return controller->selectedRatingSessionLoadTime() == 2; }, 10s))
        << "shown: " << controller->window()->isVisible() << ", key: " << controller->window()->isKeyWindow()
        << ", overall: " << controller->selectedRatingOverall();
    // Moving to the text field leaves the stars, so the row falls back from the hover to the
    // chosen rating. The click then gives the field the focus.
    pointAt(*outlets().feedbackText);
    click();
    EXPECT_EQ(row(100), "****.") << "the pointer gone, the chosen rating shows";
    ASSERT_TRUE(runMainUntil([&] { return outlets().submitButton->isEnabled(); }, 10s));
    ASSERT_TRUE(runMainUntil(
        [&] {
            // A GTK entry gives the focus to the text widget inside it, its first child, so either
            // of the two may report it. Keys typed before this would be lost.
            return gtk_widget_has_focus(widget(*outlets().feedbackText)) != FALSE ||
                   gtk_widget_has_focus(gtk_widget_get_first_child(widget(*outlets().feedbackText))) != FALSE;
        },
        10s));
    type({35, 18, 38, 38, 24}); // h e l l o
    // The whole text must have arrived before Return is typed, or the form could be sent with part
    // of it.
    ASSERT_TRUE(runMainUntil([&] { return outlets().feedbackText->stringValue() == "hello"; }, 10s))
        << outlets().feedbackText->stringValue();
    type({28}); // Return
    // The form closes once the portal has accepted the feedback, so the request is already
    // recorded when it is read below.
    ASSERT_TRUE(runMainUntil([&] { return !controller->window()->isVisible(); }, 20s)) << "sent and closed";

    auto requests = Simulator::shared().requests();
    ASSERT_EQ(requests.size(), 1u);
    auto sent = platform::foundation::decodeJson<services::SendFeedbackRequest>(*requests[0].find("body")->ifString());
    // The request has one field for a rating and it takes the overall one, 4; the session load
    // time, 2, travels in the description.
    EXPECT_EQ(sent.description, "MAC CLIENT FEEDBACK - Session Load Time Rating: 2. Description: hello");
    EXPECT_EQ(sent.rating, 4);
    EXPECT_EQ(sent.userMetaData.userId, "alice");
    EXPECT_EQ(Simulator::header(requests[0], "x-csrf-token"), "token");
    // The whole list is compared, so a second metric for the same feedback would fail as well.
    EXPECT_EQ(metrics->take(), std::vector<std::string>{"UserFeedbackSubmitSuccess success"});

    // Shown again, empty; the portal refuses this one: the form stays as filled, to be sent again.
    controller->show();
    ASSERT_TRUE(runMainUntil([&] { return controller->window()->isKeyWindow(); }, 20s));
    // Sending has cleared the ratings and the text, although the controller and its window are the
    // same as before.
    EXPECT_EQ(row(100), ".....");
    EXPECT_EQ(outlets().feedbackText->stringValue(), "");
    g_signal_emit_by_name(widget(star(103)), "clicked"); // the user's clicks, through the toolkit
    g_signal_emit_by_name(widget(star(205)), "clicked");
    outlets().feedbackText->userType("Second try");
    g_signal_emit_by_name(widget(*outlets().submitButton), "clicked");
    // Two steps: the request has reached the portal, and then the button is enabled again, which
    // tells that the refusal has been handled.
    ASSERT_TRUE(runMainUntil([&] { return Simulator::shared().requests().size() == 2; }, 20s));
    ASSERT_TRUE(runMainUntil([&] { return outlets().submitButton->isEnabled(); }, 20s));
    EXPECT_TRUE(controller->window()->isVisible());
    std::vector<std::string> reported;
    // Picks out the service's own message, as other errors may be in the log; exactly one is
    // wanted.
    for (const auto &message : log->messages(Level::error)) {
        if (message.starts_with("sendFeedbackAsync failed: ")) {
            reported.push_back(message);
        }
    }
    ASSERT_EQ(reported.size(), 1u) << ::testing::PrintToString(log->messages(Level::error));
    // Compares only the beginning, leaving open what follows the status code.
    EXPECT_TRUE(reported[0].starts_with(
        "sendFeedbackAsync failed: QuorvelFeedbackService had error making API call sendFeedback: KalvorPortalApi "
        "sendFeedbackAsync for: /ctrl/feedback failed. Error: Server Error. StatusCode: 500"))
        << reported[0];
    EXPECT_EQ(metrics->take(), std::vector<std::string>{"UserFeedbackSubmitSuccess error"});
    EXPECT_EQ(outlets().feedbackText->stringValue(), "Second try");
    // The model kept the text, and this asks the native field too, as that is what the user sees.
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget(*outlets().feedbackText))), "Second try");
    EXPECT_EQ(row(100), "***..");
    EXPECT_EQ(row(200), "*****");

    auto png = std::filesystem::path(QUORVEL_GUI_OUTPUT) / "feedback-window.png";
    // Removes an earlier run's picture, so a file found afterwards comes from this run.
    std::filesystem::remove(png);
    // Repeated until a snapshot succeeds; the picture taken after the pause then replaces this
    // first one.
    EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*controller->window(), png); }, 20s));
    (void)runMainUntil([] { return false; }, 300ms); // a few frames, so that everything is drawn
    EXPECT_TRUE(runMainUntil([&] { return ui::gtk::GtkBackend::saveSnapshot(*controller->window(), png); }, 20s));
}

} // namespace
