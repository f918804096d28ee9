/*
 * Checks, against a real GTK display, that a toolbar described in the toolkit's own model appears
 * as matching native widgets. The fixture installs the GTK backend, attaches a sample toolbar to a
 * window and waits until that window is mapped. The tests then change the model and look at the
 * widgets, or resize and click the widgets and look at the model. Widgets are found by name, which
 * the tests expect to equal the item's identifier. Layout changes arrive through the main loop, so
 * size checks poll with a ten-second limit, while item checks after a click or removal read the
 * result at once.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

// A toolbar of every kind of item: a button whose validation a test switches, a pull-down with two entries, a
// text, and the two spaces.
class SampleToolbar final : public ui::Toolbar {
public:
    SampleToolbar() : ui::Toolbar("Sample") {}

    // Read by validateItem; setting it changes no widget until the toolbar validates its items
    // again.
    bool goAllowed = true;
    // Collects button and menu actions in the order they fire, and is not cleared within a test.
    std::vector<std::string> actions;

protected:
    std::shared_ptr<ui::ToolbarItem> itemForItemIdentifier(const std::string &identifier, bool) override {
        if (identifier == "go") {
            auto item = std::make_shared<ui::ToolbarItem>(identifier, ui::ToolbarItem::Kind::button);
            item->setToolTip("Go somewhere");
            item->setTitle("Go");
            item->setBordered(true);
            item->setAction([this](ui::ToolbarItem &) { actions.push_back("go"); });
            return item;
        }
        if (identifier == "more") {
            auto item = std::make_shared<ui::ToolbarItem>(identifier, ui::ToolbarItem::Kind::pullDown);
            item->setTitle("More");
            auto menu = std::make_shared<ui::Menu>();
            for (const char *entry : {"first", "second"}) {
                // Capturing the entry pointer by value is enough: it points to a string literal,
                // which outlives the loop.
                auto choice = std::make_shared<ui::MenuItem>(
                    entry, [this, entry](ui::MenuItem &) { actions.push_back(std::string("menu ") + entry); });
                // The test finds the entry's widget by this identifier, not by its title.
                choice->identifier = entry;
                menu->addItem(choice);
            }
            menu->addItem(ui::MenuItem::separator());
            item->setMenu(menu);
            return item;
        }
        if (identifier == "note") {
            auto item = std::make_shared<ui::ToolbarItem>(identifier, ui::ToolbarItem::Kind::text);
            item->setTitle("A note");
            return item;
        }
        return nullptr;
    }
    // Positions matter to the tests: the spaces count too, so "go" is 1, "more" is 3 and "note" is
    // 4.
    std::vector<std::string> defaultItemIdentifiers() override {
        return {
            std::string(ui::toolbarFlexibleSpaceItemIdentifier),
            "go",
            std::string(ui::toolbarSpaceItemIdentifier),
            "more",
            "note",
            std::string(ui::toolbarFlexibleSpaceItemIdentifier)};
    }
    bool validateItem(ui::ToolbarItem &item) override { return item.identifier() != "go" || goAllowed; }
};

// The first widget named |name| below |root|, depth first.
GtkWidget *findNamed(GtkWidget *root, const std::string &name) {
    // A child is compared before its own descendants, and root itself is never compared. Null
    // means that no widget below root has the name.
    for (GtkWidget *child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (name == gtk_widget_get_name(child)) {
            return child;
        }
        if (GtkWidget *found = findNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

class ToolbarOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, but TearDown still runs, with native still
        // null.
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
        window->setToolbar(toolbar);
        window->makeKeyAndOrderFront();
        native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
        ASSERT_NE(native, nullptr);
        // Mapping needs the main loop to run; before it, the widget has no usable size.
        ASSERT_TRUE(runMainUntil([&] { return gtk_widget_get_mapped(native); }, 10s));
    }
    void TearDown() override {
        window->close();
        ui::Application::shared().resetForTesting();
    }

    // Height of the whole native window, toolbar included, unlike contentSize(), which leaves the
    // toolbar out.
    [[nodiscard]] int windowHeight() const { return gtk_widget_get_height(native); }

    std::shared_ptr<ui::Window> window =
        std::make_shared<ui::Window>(ui::Rect{{0, 0}, {420, 200}}, ui::windowStyleTitled | ui::windowStyleResizable);
    std::shared_ptr<SampleToolbar> toolbar = std::make_shared<SampleToolbar>();
    GtkWidget *native = nullptr;
};

TEST_F(ToolbarOnScreenTest, TheToolbarSitsAboveTheContentWhichKeepsTheModelsSize) {
    GtkWidget *go = nullptr;
    // Waits for the height as well as the button, because the subtraction below means something
    // only once the window has outgrown its 200 of content.
    ASSERT_TRUE(runMainUntil([&] { return (go = findNamed(native, "go")) != nullptr && windowHeight() > 200; }, 10s));
    // If the window is 246 high, header is 46, and the later step to 240 of content must give 286.
    const int header = windowHeight() - 200;
    EXPECT_GT(header, 20) << "a header bar of buttons";
    EXPECT_EQ(gtk_widget_get_width(native), 420);
    EXPECT_EQ(window->contentSize(), (ui::Size{420, 200}));

    window->setContentSize({500, 240});
    EXPECT_TRUE(
        runMainUntil([&] { return gtk_widget_get_width(native) == 500 && windowHeight() == 240 + header; }, 10s))
        << gtk_widget_get_width(native) << "x" << windowHeight();
    // Hiding the toolbar must shrink the window by header and leave the content size alone.
    toolbar->setVisible(false);
    EXPECT_TRUE(runMainUntil([&] { return windowHeight() == 240; }, 10s)) << windowHeight();
    EXPECT_EQ(window->contentSize(), (ui::Size{500, 240}));
    toolbar->setVisible(true);
    EXPECT_TRUE(runMainUntil([&] { return windowHeight() == 240 + header; }, 10s)) << windowHeight();
    EXPECT_EQ(window->contentSize(), (ui::Size{500, 240}));

    // The desktop's new size of the window, as GTK reports the user's resizing: the content is what the toolbar
    // leaves of it.
    gtk_window_set_default_size(GTK_WINDOW(native), 600, 300 + header);
    EXPECT_TRUE(runMainUntil(
        [&] {
            return window->contentSize() == ui::Size{600, 300};
        },
        10s))
        << window->contentSize().width << "x" << window->contentSize().height;
}

TEST_F(ToolbarOnScreenTest, ItemsMirrorTheModelAndClicksGoBackThroughIt) {
    GtkWidget *go = nullptr;
    ASSERT_TRUE(runMainUntil([&] { return (go = findNamed(native, "go")) != nullptr; }, 10s));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(go), "Go somewhere");
    ASSERT_NE(findNamed(native, "note"), nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(findNamed(native, "note"))), "A note");
    EXPECT_TRUE(gtk_widget_get_sensitive(go));
    // Signal emission is synchronous, so the action has already run when the next line checks it.
    g_signal_emit_by_name(go, "clicked");
    EXPECT_EQ(toolbar->actions, (std::vector<std::string>{"go"}));

    // Validation is asked again whenever the toolbar changes; a removed item's widget goes with it.
    toolbar->goAllowed = false;
    // Index 4 follows the order in defaultItemIdentifiers, so reordering that list means changing
    // this number.
    toolbar->removeItem(4); // the text
    // Looked up afresh, so the checks don't depend on the earlier pointer surviving the toolbar
    // change.
    go = findNamed(native, "go");
    ASSERT_NE(go, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(go));
    EXPECT_EQ(findNamed(native, "note"), nullptr);

    GtkWidget *more = findNamed(native, "more");
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(GTK_IS_MENU_BUTTON(more));
    // Searches below the menu button only, and the entry is clicked without opening the popover.
    GtkWidget *second = findNamed(more, "second");
    ASSERT_NE(second, nullptr) << "the menu's entries in the pull-down's popover";
    g_signal_emit_by_name(second, "clicked");
    EXPECT_EQ(toolbar->actions, (std::vector<std::string>{"go", "menu second"}));

    // A disabled pull-down cannot be opened.
    toolbar->itemWithIdentifier("more")->setEnabled(false);
    EXPECT_FALSE(gtk_widget_get_sensitive(findNamed(native, "more")));
}

} // namespace
