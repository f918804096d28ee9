// A table cell's text edited on a real display: the row widgets may go (a closed window) right after the editor
// lost the focus, and nothing of theirs may run later.
#include "EditableNameTable.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

// Edits a table cell in a real GTK window and proves that closing the window straight after the
// editor loses the focus leaves no main loop source tied to the editor's focus controllers. A
// depth-first search, which tests the root too and gives null for a null root, finds the label
// being edited. The controllers' addresses are noted while the editor lives. The test then moves
// the focus, closes the window, drops its references and, once the editor is gone, looks for
// sources by those addresses.
GtkWidget *firstWidget(GtkWidget *root, const std::function<bool(GtkWidget *)> &match) {
    if (root == nullptr) {
        return nullptr;
    }
    if (match(root)) {
        return root;
    }
    for (GtkWidget *child = gtk_widget_get_first_child(root); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget *found = firstWidget(child, match)) {
            return found;
        }
    }
    return nullptr;
}

// Every focus controller of |widget|, by address only.
std::vector<gpointer> focusControllersOf(GtkWidget *widget) {
    std::vector<gpointer> found;
    // The list model is the caller's to release, and so is each item taken from it; both are
    // unreferenced below.
    GListModel *controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto *controller = static_cast<GObject *>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_FOCUS(controller)) {
            found.push_back(controller);
        }
        // With this reference given up, the result keeps no controller alive. Once the widget is
        // gone its addresses may be compared but not dereferenced.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

class TableEditingOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
    }
    void TearDown() override { ui::Application::shared().resetForTesting(); }
};

TEST_F(TableEditingOnScreenTest, AWindowClosedRightAfterTheEditorLostTheFocusLeavesNoTimerOfItsBehind) {
    auto names = std::make_shared<ui::testsupport::EditableNames>(std::vector<std::string>{"draft.txt", "notes.txt"});
    auto table = ui::testsupport::editableNameTable(ui::Rect{{0, 40}, {320, 160}}, names);
    auto other = ui::Button::push("Elsewhere", ui::Rect{{0, 0}, {120, 32}});
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {320, 200}}, ui::windowStyleTitled);
    window->contentView()->addSubview(other);
    window->contentView()->addSubview(table);
    table->reloadData();
    window->makeKeyAndOrderFront();
    auto *gtkWindow = GTK_WIDGET(ui::gtk::GtkBackend::nativeWindow(*window));

    table->editColumn(0, 0);
    GtkWidget *editor = nullptr;
    // The focus of an editable label being edited lies on a text widget inside it, so a focus
    // below the editor counts as well as one on it.
    ASSERT_TRUE(runMainUntil(
        [&] {
            editor = firstWidget(gtkWindow, [](GtkWidget *w) {
                return GTK_IS_EDITABLE_LABEL(w) && gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(w));
            });
            GtkWidget *focus = gtk_root_get_focus(GTK_ROOT(gtkWindow));
            return editor != nullptr && focus != nullptr && (focus == editor || gtk_widget_is_ancestor(focus, editor));
        },
        10s));
    const auto controllers = focusControllersOf(editor);
    // With no controllers the loop at the end would check nothing and pass.
    ASSERT_FALSE(controllers.empty());

    // The focus leaves the editor, and at once the window and its rows are gone.
    auto *elsewhere = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(*other));
    // The main loop is not run between this and the close, so a timer started by the loss of focus
    // is still pending when the window goes.
    ASSERT_TRUE(gtk_widget_grab_focus(elsewhere));
    ASSERT_EQ(gtk_root_get_focus(GTK_ROOT(gtkWindow)), elsewhere);
    // GObject sets the pointer to null when the editor is destroyed, which the wait below relies
    // on. It has to be registered while the editor is still alive.
    g_object_add_weak_pointer(G_OBJECT(editor), reinterpret_cast<gpointer *>(&editor));
    window->close();
    // The test's own references go too, so that they do not keep the window or the table alive.
    window.reset();
    table.reset();
    ASSERT_TRUE(runMainUntil([&] { return editor == nullptr; }, 10s)) << "the row widgets outlived their window";
    for (gpointer controller : controllers) {
        // The null context stands for the default main context. The address serves only as the key
        // to match a source's user data, as the controller itself is no longer to be used.
        EXPECT_EQ(g_main_context_find_source_by_user_data(nullptr, controller), nullptr);
    }
    // Past the editor's own delay, nothing of it runs.
    (void)runMainUntil([] { return false; }, 250ms);
}

} // namespace
