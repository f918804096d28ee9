// The application's menus as GTK shows them in a window's menu button, rebuilt from the model again and again as
// the application re-renders them: each submenu is one page of the button's menu, whose pages GTK keeps by name.

#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ModifierFlags.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

// Checks that menus rebuilt from the model replace the pages in GTK's menu button and do not pile
// up beside the old ones. The fixture sets a main menu, then shows a window whose menu button
// presents it. For each render the test builds a fresh menu tree, hands it to the shared
// application and lets the main loop run, with standard error caught in a pipe meanwhile. It then
// walks the button's live widgets to read the page names and entries, and compares them with the
// render's resolutions.
class EmptyToolbar final : public ui::Toolbar {
public:
    EmptyToolbar() : ui::Toolbar("Empty") {}

protected:
    // No identifier yields an item; the only default entry is the flexible space.
    std::shared_ptr<ui::ToolbarItem> itemForItemIdentifier(const std::string &, bool) override { return nullptr; }
    std::vector<std::string> defaultItemIdentifiers() override {
        return {std::string(ui::toolbarFlexibleSpaceItemIdentifier)};
    }
};

std::shared_ptr<ui::MenuItem> item(const std::string &title, const std::string &identifier) {
    // The action is empty because the test reads how items are shown and never chooses one.
    auto made = std::make_shared<ui::MenuItem>(title, [](ui::MenuItem &) {});
    made->identifier = identifier;
    return made;
}

// A main menu of an application menu and a View menu whose "Display Resolution" submenu lists |resolutions|, the
// first of them checked; |fullScreenKey| is the full-screen item's key equivalent. Without resolutions, no View menu.
std::shared_ptr<ui::Menu> mainMenu(const std::vector<std::string> &resolutions, const std::string &fullScreenKey) {
    // Every call makes new menus and items, so two calls with equal arguments share titles and
    // identifiers but no objects. That is what lets "the same again" test a real rebuild.
    auto app = std::make_shared<ui::Menu>("Quorvel");
    app->addItem(item("About Quorvel", "app-about"));
    auto view = std::make_shared<ui::Menu>("View");
    auto fullScreen = item("Enter Full Screen", "view-fullscreen");
    fullScreen->keyEquivalent = fullScreenKey;
    fullScreen->keyEquivalentModifierMask = ui::modifierControl;
    view->addItem(fullScreen);
    view->addItem(ui::MenuItem::separator());
    auto sizes = std::make_shared<ui::Menu>("Display Resolution");
    for (const auto &resolution : resolutions) {
        // The identifier is derived from the title, "1280 x 720" giving "view-resolution-1280 x
        // 720", so the resolutions must differ for the identifiers to differ.
        auto choice = item(resolution, "view-resolution-" + resolution);
        // The list is empty only before the first choice is added, so the state has to be set
        // ahead of addItem. "Automatic", "1280 x 720" come out as on, off.
        choice->state = sizes->items.empty() ? ui::MenuItem::State::on : ui::MenuItem::State::off;
        sizes->addItem(choice);
    }
    auto sizesItem = item("Display Resolution", "view-resolution");
    sizesItem->submenu = sizes;
    view->addItem(sizesItem);
    auto menu = std::make_shared<ui::Menu>("MainMenu");
    for (const auto &[title, submenu] : {std::pair{"Quorvel", app}, std::pair{"View", view}}) {
        // The comparison is by pointer. With no resolutions the View menu has been built all the
        // same, but nothing links to it and it goes when the function returns.
        if (submenu == view && resolutions.empty()) {
            continue;
        }
        auto entry = std::make_shared<ui::MenuItem>(title);
        entry->submenu = submenu;
        menu->addItem(entry);
    }
    return menu;
}

// What the process writes to standard error while |run| runs: GTK's warnings among it.
template <class Run> std::string standardErrorOf(Run &&run) {
    // Text buffered before the run goes to the real standard error, so it is not counted as the
    // run's.
    std::fflush(stderr);
    int pipeEnds[2];
    // Nothing reads the pipe until the run is over, so a blocking write to a full pipe would hang
    // the test. Non-blocking ends make such a write fail instead, and text beyond the pipe's
    // capacity is lost.
    if (::pipe2(pipeEnds, O_NONBLOCK) != 0) {
        return "(no pipe)";
    }
    // Descriptor 2 belongs to the whole process, so the redirection also catches what libraries
    // write. The duplicate keeps the original open so that it can be put back afterwards.
    const int saved = ::dup(2);
    ::dup2(pipeEnds[1], 2);
    run();
    // Anything stdio still holds must reach the pipe before descriptor 2 is restored, or it would
    // be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // Both of this process's write ends are closed by now, so read gives 0 once the pipe is
    // drained and the loop ends. A read may fill only part of the buffer, hence the append by
    // length.
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    return text;
}

// The widgets of type |type| below |root|, depth first.
void collect(GtkWidget *root, GType type, std::vector<GtkWidget *> &out) {
    for (GtkWidget *child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        // The root itself is not tested. A match is still searched below, so a widget of the type
        // nested in another is found too.
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) {
            out.push_back(child);
        }
        collect(child, type, out);
    }
}

// The names of the pages of the menu button's menu, in order.
std::vector<std::string> pageNames(GtkWidget *popover) {
    std::vector<GtkWidget *> stacks;
    collect(popover, GTK_TYPE_STACK, stacks);
    std::vector<std::string> names;
    for (GtkWidget *stack : stacks) {
        for (GtkWidget *page = gtk_widget_get_first_child(stack); page != nullptr;
             page = gtk_widget_get_next_sibling(page)) {
            const char *name = gtk_stack_get_child_by_name(GTK_STACK(stack), "main") == page
                                   ? "main"
                                   : gtk_stack_page_get_name(gtk_stack_get_page(GTK_STACK(stack), page));
            // A page without a name still takes a place in the list, and a std::string is never
            // made from a null pointer.
            names.emplace_back(name != nullptr ? name : "(none)");
        }
    }
    return names;
}

// The texts of the entries on |popover|'s page |name|.
std::vector<std::string> entriesOnPage(GtkWidget *popover, const std::string &name) {
    std::vector<GtkWidget *> stacks;
    collect(popover, GTK_TYPE_STACK, stacks);
    std::vector<std::string> texts;
    for (GtkWidget *stack : stacks) {
        // A stack without such a page gives null and is passed over. The lookup yields one child
        // per stack, so it cannot reveal duplicates; counting the result of pageNames does.
        if (GtkWidget *page = gtk_stack_get_child_by_name(GTK_STACK(stack), name.c_str())) {
            std::vector<GtkWidget *> buttons;
            // GTK's public headers do not declare this type, so it is looked up by its registered
            // name.
            collect(page, g_type_from_name("GtkModelButton"), buttons);
            for (GtkWidget *button : buttons) {
                gchar *text = nullptr;
                // The property is read as a newly allocated copy, which is freed below whether or
                // not it was used.
                g_object_get(button, "text", &text, nullptr);
                // The page's own title, which leads back, is no entry.
                if (text != nullptr && name != text) {
                    texts.emplace_back(text);
                }
                g_free(text);
            }
        }
    }
    return texts;
}

class MenuMirrorOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install({"com.quorvel.client.menumirror"}))
            << "no display: run under platform/testing/run-xvfb.sh";
        // This is the same menu as the first render's, so that render repeats what is already
        // shown.
        ui::Application::shared().setMainMenu(mainMenu({"Automatic", "1280 x 720"}, "f"));
        window->setShowsMenuButton(true);
        window->setToolbar(std::make_shared<EmptyToolbar>());
        window->makeKeyAndOrderFront();
        native = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeWindow(*window));
        // The window is mapped only as the main loop runs. A null native window also fails here,
        // when the time is up.
        ASSERT_TRUE(runMainUntil([&] { return native != nullptr && gtk_widget_get_mapped(native); }, 10s));
    }
    void TearDown() override {
        window->close();
        // The menu is held by the shared application, not by the fixture, and would otherwise
        // outlast the test.
        ui::Application::shared().setMainMenu(nullptr);
    }

    // The menu button's menu, built once its model was set.
    [[nodiscard]] GtkWidget *buttonMenu() const {
        // The button is recognised by its widget name. The result is null while there is no such
        // button or it has no popover, so callers poll.
        std::vector<GtkWidget *> buttons;
        collect(native, GTK_TYPE_MENU_BUTTON, buttons);
        for (GtkWidget *button : buttons) {
            if (std::string(gtk_widget_get_name(button)) == "application-menu") {
                return GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)));
            }
        }
        return nullptr;
    }

    std::shared_ptr<ui::Window> window =
        std::make_shared<ui::Window>(ui::Rect{{0, 0}, {420, 200}}, ui::windowStyleTitled | ui::windowStyleResizable);
    GtkWidget *native = nullptr;
};

TEST_F(MenuMirrorOnScreenTest, RenderedAgainAndAgainEachSubmenuIsOnePageShowingTheLatestEntries) {
    GtkWidget *popover = nullptr;
    // The popover is fetched once and read after every render, so the button has to keep the same
    // popover while its menu changes.
    ASSERT_TRUE(runMainUntil([&] { return (popover = buttonMenu()) != nullptr; }, 10s)) << "no menu button";
    struct Render {
        const char *name;
        std::vector<std::string> resolutions;
        const char *fullScreenKey;
    };
    // The order matters, as each render starts from what the one before left: entries are added,
    // repeated, removed together with a new shortcut, then the whole View menu goes and comes
    // back.
    const Render renders[] = {
        {"the same again", {"Automatic", "1280 x 720"}, "f"},
        {"one more resolution", {"Automatic", "1280 x 720", "1920 x 1080"}, "f"},
        {"the same again, twice", {"Automatic", "1280 x 720", "1920 x 1080"}, "f"},
        {"another shortcut", {"Automatic", "1920 x 1080"}, "g"},
        {"the View menu gone", {}, "g"},
        {"the View menu back", {"Automatic"}, "g"},
    };
    for (const auto &render : renders) {
        SCOPED_TRACE(render.name);
        const auto warnings = standardErrorOf([&] {
            // The second pass sets equal content again, so each step covers a change and an
            // unchanged rebuild: six steps make twelve renders.
            for (int i = 0; i < 2; ++i) {
                // The condition never holds, so the wait lasts its full 100 ms and GTK handles the
                // new menu while standard error is still caught.
                ui::Application::shared().setMainMenu(mainMenu(render.resolutions, render.fullScreenKey));
                (void)runMainUntil([] { return false; }, 100ms);
            }
        });
        EXPECT_EQ(warnings.find("duplicate child name"), std::string::npos) << warnings;
        // GLib prefixes messages with their log domain, as in "Gtk-WARNING", so this catches GTK's
        // other complaints besides the duplicate name.
        EXPECT_EQ(warnings.find("Gtk-"), std::string::npos) << warnings;
        const auto names = pageNames(popover);
        // Each page must be there exactly once: a count of 2 means an old page was left behind,
        // and without resolutions even 1 is too many.
        const long shown = render.resolutions.empty() ? 0 : 1;
        EXPECT_EQ(std::count(names.begin(), names.end(), "Display Resolution"), shown)
            << ::testing::PrintToString(names);
        EXPECT_EQ(std::count(names.begin(), names.end(), "View"), shown) << ::testing::PrintToString(names);
        // The comparison covers order as well as content. With no resolutions there is no such
        // page, and the empty result equals the empty list.
        EXPECT_EQ(entriesOnPage(popover, "Display Resolution"), render.resolutions);
    }
}

} // namespace
