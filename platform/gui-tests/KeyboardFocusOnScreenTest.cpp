// The keyboard as GTK's own widgets take it, on the model's views shown by GTK: Tab moves the focus from widget to
// widget (through a web page's links and out of it once) with GTK's focus ring shown on the one it reaches, and Space
// or Return presses a button or a collection view's tile. The keys are the X server's, sent by xdotool.
#include "platform/async/SyncWait.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"
#include "platform/web/WebView.h"
#include "platform/web/webkit/WebKitEngine.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace web = platform::web;
using platform::async::runMainUntil;

// A key pressed and released on the X display, by its keysym name ("Tab", "space", "Return"), once xdotool ended.
bool key(const char *name) {
    const gchar *argv[] = {QUORVEL_XDOTOOL, "key", name, nullptr};
    gint status = 0;
    return g_spawn_sync(
               nullptr,
               const_cast<gchar **>(argv),
               nullptr,
               G_SPAWN_DEFAULT,
               nullptr,
               nullptr,
               nullptr,
               nullptr,
               &status,
               nullptr) != FALSE &&
           g_spawn_check_wait_status(status, nullptr) != FALSE;
}

class KeyboardFocusOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
    }
    void TearDown() override {
        ui::Application::shared().resetForTesting();
        web::WebEngine::setFactory({});
    }

    // Shows |window| and waits until it has the keyboard.
    static GtkWindow *showWithTheKeyboard(ui::Window &window) {
        window.makeKeyAndOrderFront();
        auto *shown = static_cast<GtkWindow *>(ui::gtk::GtkBackend::nativeWindow(window));
        EXPECT_TRUE(runMainUntil([&] { return shown != nullptr && gtk_window_is_active(shown); }, 20s));
        return shown;
    }

    static GtkWidget *focusIn(GtkWindow *window) { return gtk_root_get_focus(GTK_ROOT(window)); }

    // A Tab, waited for until the focus has moved.
    static bool tab(GtkWindow *window) {
        GtkWidget *before = focusIn(window);
        return key("Tab") && runMainUntil([&] { return focusIn(window) != before; }, 20s);
    }

    // Tab until |widget| has the focus with GTK's focus ring shown; false when it is not reached.
    static bool tabTo(GtkWindow *window, GtkWidget *widget) {
        for (int tabs = 0; tabs < 8; ++tabs) {
            if (!tab(window)) {
                return false;
            }
            if (focusIn(window) == widget) {
                return runMainUntil([&] { return gtk_widget_has_visible_focus(widget) != FALSE; }, 20s);
            }
        }
        return false;
    }

    testsupport::TempHome home;
};

// A page above a check box and a push button: Tab runs through the page's links and field, which takes typing, and
// then to the check box, not past it, with its ring; Space turns it over; Tab reaches the button, and Return and Space
// press it.
TEST_F(KeyboardFocusOnScreenTest, TabLeavesAPageForTheNextControlAndSpaceOrReturnPressesIt) {
    web::webkit::WebKitEngine::installAsFactory(true);
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {360, 260}}, ui::windowStyleTitled);
    auto page = std::make_shared<web::WebView>(ui::Rect{{10, 110}, {340, 140}});
    auto checkbox = ui::Button::checkbox("Upload logs", {{10, 70}, {340, 24}});
    auto button = ui::Button::push("Accept", {{10, 20}, {120, 32}});
    int checks = 0;
    int presses = 0;
    checkbox->setAction([&](ui::Control &) { ++checks; });
    button->setAction([&](ui::Control &) { ++presses; });
    for (const auto &view : std::initializer_list<std::shared_ptr<ui::View>>{page, checkbox, button}) {
        window->contentView()->addSubview(view);
    }
    page->loadHtmlString(
        R"(<p><a href="#terms">Terms</a> and <a href="#privacy">Privacy</a></p><p><input id="name"></p>)");
    auto *gtkWindow = showWithTheKeyboard(*window);
    ASSERT_TRUE(runMainUntil([&] { return !page->isLoading(); }, 60s));
    auto *pageWidget = static_cast<GtkWidget *>(page->nativeWidget());
    auto *checkboxWidget = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*checkbox));
    auto *buttonWidget = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*button));
    ASSERT_TRUE(gtkWindow && pageWidget && checkboxWidget && buttonWidget);
    page->takeKeyboardFocus();
    ASSERT_TRUE(runMainUntil([&] { return focusIn(gtkWindow) == pageWidget; }, 20s));

    // What a script gives back, as JSON.
    auto evaluate = [&](const std::string &script) {
        std::optional<web::ScriptResult> result;
        page->evaluateJavaScript(script, [&](web::ScriptResult r) { result = std::move(r); });
        EXPECT_TRUE(runMainUntil([&] { return result.has_value(); }, 20s));
        return result && result->valueJson ? *result->valueJson : std::string();
    };
    // The page's own focus: the index of its focused link or field, -1 for none.
    auto focusedInPage = [&] {
        return evaluate("Array.from(document.querySelectorAll('a, input')).indexOf(document.activeElement)");
    };
    for (int element = 0; element < 3; ++element) {
        SCOPED_TRACE("element " + std::to_string(element));
        ASSERT_TRUE(key("Tab"));
        ASSERT_TRUE(runMainUntil([&] { return focusedInPage() == std::to_string(element); }, 20s));
    }
    // The page's field still takes typing and its editing keys, which WebKit reads through its key bindings.
    for (const char *typed : {"a", "b", "BackSpace"}) {
        ASSERT_TRUE(key(typed));
    }
    EXPECT_TRUE(runMainUntil([&] { return evaluate("document.getElementById('name').value") == "\"a\""; }, 20s))
        << evaluate("document.getElementById('name').value");
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(runMainUntil([&] { return focusIn(gtkWindow) != pageWidget; }, 20s))
        << "Tab past the page's last field stays in the page";
    EXPECT_EQ(focusIn(gtkWindow), checkboxWidget) << "the control after the page";
    EXPECT_TRUE(runMainUntil([&] { return gtk_widget_has_visible_focus(checkboxWidget) != FALSE; }, 20s))
        << "no focus ring";

    // Space on the box: had the focus gone on past it, Space would press the button.
    ASSERT_TRUE(key("space"));
    EXPECT_TRUE(runMainUntil([&] { return checkbox->state() == ui::ControlState::on && checks == 1; }, 20s));
    EXPECT_EQ(presses, 0);
    ASSERT_TRUE(tabTo(gtkWindow, buttonWidget));
    ASSERT_TRUE(key("Return"));
    EXPECT_TRUE(runMainUntil([&] { return presses == 1; }, 20s));
    ASSERT_TRUE(key("space"));
    EXPECT_TRUE(runMainUntil([&] { return presses == 2; }, 20s));
    EXPECT_EQ(checks, 1);
}

class Tile final : public ui::CollectionViewItem {
public:
    std::vector<int> clicks; // the click count of each press

    void mouseDown(const ui::MouseEvent &event) override { clicks.push_back(event.clickCount); }

protected:
    std::shared_ptr<ui::View> loadView() override {
        auto root = std::make_shared<ui::Box>(ui::Rect{{0, 0}, {100, 100}});
        root->setBackgroundColor(ui::Color::white());
        return root;
    }
};

class Tiles final : public ui::CollectionViewDataSource {
public:
    int numberOfItems(ui::CollectionView &, int) override { return 2; }
    std::shared_ptr<ui::CollectionViewItem>
    itemForRepresentedObjectAt(ui::CollectionView &view, const ui::IndexPath &path) override {
        return view.makeItem("tile", path);
    }
    ui::Size sizeForItemAt(ui::CollectionView &, const ui::IndexPath &) override { return {100, 100}; }
};

// A collection view's tiles: Tab gives the first tile the focus with its ring shown, and Return and Space on it are
// its single click.
TEST_F(KeyboardFocusOnScreenTest, ATileTakesTheFocusByTabAndReturnOrSpaceIsItsClick) {
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {300, 200}}, ui::windowStyleTitled);
    auto other = ui::Button::push("Other", {{10, 10}, {100, 32}});
    auto grid = std::make_shared<ui::CollectionView>(ui::Rect{{10, 60}, {280, 130}});
    auto tiles = std::make_shared<Tiles>();
    grid->registerItem("tile", [] { return std::make_shared<Tile>(); });
    grid->setDataSource(tiles);
    grid->reloadData();
    window->contentView()->addSubview(other);
    window->contentView()->addSubview(grid);
    auto *gtkWindow = showWithTheKeyboard(*window);
    auto *gridWidget = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*grid));
    ASSERT_TRUE(gtkWindow && gridWidget);
    // Once the grid is laid out, its first tile is the leftmost list item, around the cell that mirrors the item.
    GtkWidget *gridView = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(gridWidget));
    GtkWidget *first = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            first = nullptr;
            graphene_rect_t leftmost{};
            for (GtkWidget *child = gtk_widget_get_first_child(gridView); child != nullptr;
                 child = gtk_widget_get_next_sibling(child)) {
                graphene_rect_t bounds;
                if (gtk_widget_get_width(child) > 0 && gtk_widget_compute_bounds(child, gridView, &bounds) &&
                    (first == nullptr || bounds.origin.x < leftmost.origin.x)) {
                    first = child;
                    leftmost = bounds;
                }
            }
            return first != nullptr;
        },
        20s));
    ASSERT_TRUE(tabTo(gtkWindow, first)) << "Tab gives the tile the focus, with its ring";
    auto &tile = dynamic_cast<Tile &>(*grid->itemAt(0));
    ASSERT_TRUE(key("Return"));
    EXPECT_TRUE(runMainUntil([&] { return tile.clicks.size() == 1; }, 20s));
    ASSERT_TRUE(key("space"));
    EXPECT_TRUE(runMainUntil([&] { return tile.clicks.size() == 2; }, 20s));
    EXPECT_EQ(tile.clicks, (std::vector<int>{1, 1})) << "each a single click";
    EXPECT_TRUE(dynamic_cast<Tile &>(*grid->itemAt(1)).clicks.empty());
}

} // namespace
