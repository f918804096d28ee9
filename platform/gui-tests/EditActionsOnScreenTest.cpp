// Edit actions sent along the responder chain to text fields shown by GTK: the field whose entry (or whose table
// cell's editor) holds GTK's focus carries them out on the real widget, with the desktop's clipboard.
#include "EditableNameTable.h"

#include "platform/async/SyncWait.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
using platform::async::runMainUntil;

// Gives the innermost focused widget, or null when nothing has focus. For an entry that is the
// text widget inside it, so callers look at ancestors and do not compare with the entry directly.
GtkWidget *focusOf(ui::Window &window) {
    return gtk_root_get_focus(GTK_ROOT(ui::gtk::GtkBackend::nativeWindow(window)));
}

class EditActionsOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::gtk::GtkBackend::install()) << "no display: run under platform/testing/run-xvfb.sh";
    }
    void TearDown() override { ui::Application::shared().resetForTesting(); }
    // Gives |field|'s entry GTK's focus, once it is shown.
    static bool focus(ui::Window &window, ui::TextField &field) {
        auto *entry = static_cast<GtkWidget *>(ui::gtk::GtkBackend::nativeControl(field));
        // The condition does the work as well as the check: it runs repeatedly and asks for the
        // focus again until it has arrived. A field without a native widget makes it fail after 10
        // seconds, not crash.
        return runMainUntil(
            [&] {
                // GTK gives focus to widgets on screen, so an entry that is not mapped yet has to
                // wait for a later turn of the loop.
                if (entry == nullptr || !gtk_widget_get_mapped(entry)) {
                    return false;
                }
                (void)gtk_widget_grab_focus(entry);
                GtkWidget *focused = focusOf(window);
                return focused != nullptr && gtk_widget_is_ancestor(focused, entry);
            },
            10s);
    }
    // No target is named, so the action has to find its own receiver. The result tells whether one
    // carried it out, which is how a refused copy is detected below.
    static bool send(const char *action) { return ui::Application::shared().sendAction(action, nullptr, nullptr); }
};

TEST_F(EditActionsOnScreenTest, TheFocusedEntryCopiesPastesUndoesAndCutsThroughTheClipboard) {
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {320, 120}}, ui::windowStyleTitled);
    auto from = std::make_shared<ui::TextField>(ui::Rect{{10, 70}, {300, 32}});
    auto to = std::make_shared<ui::TextField>(ui::Rect{{10, 20}, {300, 32}});
    window->contentView()->addSubview(from);
    window->contentView()->addSubview(to);
    from->setStringValue("copied between fields");
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(focus(*window, *from));
    EXPECT_FALSE(window->firstResponder()) << "GTK's focus alone says where the action goes";

    // Copy and cut work on the selection, so selectAll: has to come first.
    ASSERT_TRUE(send("selectAll:"));
    ASSERT_TRUE(send("copy:"));
    ASSERT_TRUE(focus(*window, *to));
    ASSERT_TRUE(send("paste:"));
    // The clipboard is read asynchronously; the entry's change reaches the model as the user's typing.
    EXPECT_TRUE(runMainUntil([&] { return to->stringValue() == "copied between fields"; }, 10s)) << to->stringValue();
    // The field was empty before the paste, so undoing that one step must leave it empty again.
    ASSERT_TRUE(send("undo:"));
    EXPECT_TRUE(runMainUntil([&] { return to->stringValue().empty(); }, 10s)) << to->stringValue();
    ASSERT_TRUE(send("redo:"));
    EXPECT_TRUE(runMainUntil([&] { return to->stringValue() == "copied between fields"; }, 10s));

    // Copying left this field's text in place, so there is something to cut. The cut empties it,
    // and the final paste can then be told from leftover text.
    ASSERT_TRUE(focus(*window, *from));
    ASSERT_TRUE(send("selectAll:"));
    ASSERT_TRUE(send("cut:"));
    EXPECT_TRUE(runMainUntil([&] { return from->stringValue().empty(); }, 10s)) << from->stringValue();
    // A secure field puts nothing on the clipboard.
    to->setSecure(true);
    // The native control is looked up anew by focus(), so no widget pointer from before the switch
    // to secure is reused.
    ASSERT_TRUE(focus(*window, *to));
    // With the text selected, the refusals that follow cannot be put down to an empty selection.
    ASSERT_TRUE(send("selectAll:"));
    EXPECT_FALSE(send("copy:"));
    EXPECT_FALSE(send("cut:"));
    ASSERT_TRUE(focus(*window, *from));
    ASSERT_TRUE(send("paste:"));
    EXPECT_TRUE(runMainUntil([&] { return from->stringValue() == "copied between fields"; }, 10s))
        << from->stringValue();
}

TEST_F(EditActionsOnScreenTest, AnEditedTableCellTakesTheActionsInItsEditor) {
    auto names = std::make_shared<ui::testsupport::EditableNames>(std::vector<std::string>{"draft.txt"});
    auto table = ui::testsupport::editableNameTable(ui::Rect{{0, 0}, {320, 160}}, names);
    auto window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {320, 160}}, ui::windowStyleTitled);
    window->contentView()->addSubview(table);
    // Loads the row from the data source; editing row 0 below depends on it being there.
    table->reloadData();
    window->makeKeyAndOrderFront();
    table->editColumn(0, 0);
    // Filled in by the condition below and used after it, so it is declared outside the lambda.
    GtkWidget *editor = nullptr;
    ASSERT_TRUE(runMainUntil(
        [&] {
            GtkWidget *focused = focusOf(*window);
            // The focus sits on a text widget within the cell's editable label, so the label is
            // found by walking up from it.
            editor = focused != nullptr ? gtk_widget_get_ancestor(focused, GTK_TYPE_EDITABLE_LABEL) : nullptr;
            // Finding the label is not enough: it also exists while merely displaying text, and
            // the actions need it in editing mode.
            return editor != nullptr && gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(editor));
        },
        10s));
    ASSERT_TRUE(send("selectAll:"));
    ASSERT_TRUE(send("cut:"));
    // Read straight after the action, without running the main loop: cut and undo change the
    // editor at once, unlike a paste, which waits for the clipboard.
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(editor)), "");
    ASSERT_TRUE(send("undo:"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(editor)), "draft.txt");
}

} // namespace
