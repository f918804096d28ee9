/*
 * Shows a table model in a GtkColumnView inside a scrolled window and sends the user's actions
 * back to it. The list store holds only blank placeholders, one per row; what a cell shows is
 * fetched from the model by column and row when GTK binds a row widget. One TableState, attached
 * to the scrolled window, is shared by the handlers: its updating flag keeps writes made here from
 * returning as user actions, and its table pointer turns null once the model is forgotten. Changes
 * in the model come in by property or by cell view and refresh the matching part of the widget.
 */
#include "GtkTableView.h"

#include "GObjectOwnedData.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

struct TableState;

// What a column's factory and sorter know of it.
struct ColumnHook {
    // Borrowed: a hook is deleted with the signal closure or sorter it was made for, and the state
    // is not.
    TableState *state;
    int column;
    // Empty when the column has no sort prototype; such a column gets no sorter.
    std::string key;
};

// The cell a row widget shows now.
struct Bound {
    int column = 0;
    int row = 0;
};

struct TableState {
    // Null after forgetTableView(), while the widget may still exist: handlers that use the table
    // test it first.
    TableView *table = nullptr;
    // The view owns the selection model and that owns the store, so these are plain pointers
    // without references of their own.
    GtkColumnView *view = nullptr;
    GListStore *store = nullptr;
    GtkSelectionModel *selection = nullptr;
    // In the order of the model's columns, index for index; the view holds the references.
    std::vector<GtkColumnViewColumn *> columns;
    std::vector<std::string> columnIds;
    std::unordered_map<GtkWidget *, Bound> bound; // the box of each bound cell
    // The two items the header sorters are asked about, to learn which header sorts and how.
    GObject *probeA = nullptr;
    GObject *probeB = nullptr;
    // Written by compareProbe() as a by-product of a comparison and read by the sorter handler; if
    // it is still empty afterwards, no header sorts.
    std::string probedKey;
    // True while model state is being written into the widgets; the selection, sorter and editing
    // handlers return early when they see it.
    bool updating = false;
    // Made for the first menu that has something to show; later menus only swap its menu model.
    GtkWidget *popover = nullptr;
    // Held so that an action activated from the popover can still find its item by index.
    std::vector<std::shared_ptr<MenuItem>> menuItems;
    GtkScrolledWindow *scrolled = nullptr;
    guint scrollTick = 0; // the scroll to the row asked for at the next frames' start, while one is due
    int scrollFramesLeft = 0;

    ~TableState() {
        if (probeA != nullptr) {
            g_object_unref(probeA);
        }
        if (probeB != nullptr) {
            g_object_unref(probeB);
        }
    }
};

TableState *tableStateOf(GtkWidget *widget) {
    return static_cast<TableState *>(g_object_get_data(G_OBJECT(widget), "quorvel-table"));
}

// The text field a cell view shows (the cell itself may be one).
TextField *fieldOf(View *cell) {
    // Both casts give null for a null cell, so a cell without a view simply has no field.
    if (auto *field = dynamic_cast<TextField *>(cell)) {
        return field;
    }
    auto *tableCell = dynamic_cast<TableCellView *>(cell);
    return tableCell != nullptr ? tableCell->textField().get() : nullptr;
}

GtkWidget *part(GtkWidget *box, const char *name) {
    return static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(box), name));
}

// Puts the editor of |box| into edit mode when the table's edited cell, a pair of column then row,
// is the one bound to it. The editor must be visible, so apply() calls this after setting
// visibility. An edit already under way is left alone, which keeps the text typed so far.
void startEditingIfAsked(TableState &s, GtkWidget *box) {
    auto found = s.bound.find(box);
    auto edited = s.table->editedCell();
    GtkWidget *editor = part(box, "quorvel-editor");
    if (found == s.bound.end() || !edited || edited->first != found->second.column ||
        edited->second != found->second.row || !gtk_widget_get_visible(editor) ||
        gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(editor))) {
        return;
    }
    s.updating = true;
    gtk_editable_label_start_editing(GTK_EDITABLE_LABEL(editor));
    gtk_widget_grab_focus(editor);
    s.updating = false;
}

// Shows the bound cell of |box| as the model has it.
void apply(TableState &s, GtkWidget *box) {
    auto found = s.bound.find(box);
    if (found == s.bound.end() || s.table == nullptr) {
        return;
    }
    auto cell = s.table->viewAt(found->second.column, found->second.row, false);
    GtkWidget *image = part(box, "quorvel-image");
    GtkWidget *label = part(box, "quorvel-label");
    GtkWidget *editor = part(box, "quorvel-editor");
    // Stopping an edit below must not reach the editing handler as the user's own end of editing,
    // which would write the dropped text into a field.
    s.updating = true;
    auto *tableCell = dynamic_cast<TableCellView *>(cell.get());
    if (tableCell != nullptr && tableCell->hasImageView() && !tableCell->iconName().empty()) {
        gtk_image_set_from_icon_name(GTK_IMAGE(image), tableCell->iconName().c_str());
        gtk_widget_set_visible(image, TRUE);
    } else {
        gtk_widget_set_visible(image, FALSE);
    }
    TextField *field = fieldOf(cell.get());
    const std::string text = field != nullptr ? field->stringValue() : std::string();
    const bool editable = field != nullptr && field->isEditable();
    auto edited = s.table->editedCell();
    const bool isEdited = edited && edited->first == found->second.column && edited->second == found->second.row;
    // A recycled row widget may still be editing another row's name: that edit is dropped, not committed.
    if (gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(editor)) && !(editable && isEdited)) {
        gtk_editable_label_stop_editing(GTK_EDITABLE_LABEL(editor), FALSE);
    }
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    // Text under edit stays as typed: a refresh of the same cell must not overwrite it with the
    // model's value.
    if (!gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(editor)) &&
        text != gtk_editable_get_text(GTK_EDITABLE(editor))) {
        gtk_editable_set_text(GTK_EDITABLE(editor), text.c_str());
    }
    // Both widgets carry the text but one shows: the label for a read-only cell or one without a
    // field, the editor for an editable one.
    gtk_widget_set_visible(label, !editable);
    gtk_widget_set_visible(editor, editable);
    s.updating = false;
    startEditingIfAsked(s, box);
}

// Copies the boxes out first, because apply() can start an edit and move the focus, and a change
// to the map during a loop over it would break the iteration. A box that has left the map by its
// turn is skipped by the lookup in apply().
void applyAll(TableState &s) {
    std::vector<GtkWidget *> boxes;
    for (const auto &[box, bound] : s.bound) {
        boxes.push_back(box);
    }
    for (GtkWidget *box : boxes) {
        apply(s, box);
    }
}

// GtkEditableLabel answers a focus-out with a 100 ms timeout whose data is its focus controller, and never removes
// it: a row widget destroyed within that time (a closed window, a reload) would have it run on a freed controller.
// The controller is found while the label is new, since a widget being destroyed no longer lists its controllers.
void rememberFocusController(GtkWidget *editor) {
    GListModel *controllers = gtk_widget_observe_controllers(editor);
    const guint count = g_list_model_get_n_items(controllers);
    for (guint i = 0; i < count; ++i) {
        // g_list_model_get_item() returns a reference, dropped below. The pointer kept on the
        // editor holds none and serves only as the key by which pending timeouts are found.
        auto *controller = static_cast<GObject *>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_FOCUS(controller)) {
            g_object_set_data(G_OBJECT(editor), "quorvel-focus-controller", controller);
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
}

void dropPendingFocusOut(GtkWidget *editor, gpointer) {
    if (gpointer controller = g_object_get_data(G_OBJECT(editor), "quorvel-focus-controller")) {
        // Each call removes one source at most and returns false when none is left, so the
        // timeouts of several focus-outs are all cleared.
        while (g_source_remove_by_user_data(controller)) {
        }
    }
}

// Builds the widgets of one cell; GTK then reuses them for other rows, and the bind and unbind
// handlers settle which row they stand for. Image, label and editor are all made up front and
// switched by visibility, as a recycled box may go from a read-only cell to an editable one. They
// are stored by name on the box, where part() looks them up.
void onCellSetup(GtkSignalListItemFactory *, GtkListItem *item, gpointer data) {
    auto *hook = static_cast<ColumnHook *>(data);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget *image = gtk_image_new();
    GtkWidget *label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_set_hexpand(label, TRUE);
    GtkWidget *editor = gtk_editable_label_new("");
    gtk_widget_set_hexpand(editor, TRUE);
    gtk_widget_set_visible(editor, FALSE);
    gtk_box_append(GTK_BOX(box), image);
    gtk_box_append(GTK_BOX(box), label);
    gtk_box_append(GTK_BOX(box), editor);
    g_object_set_data(G_OBJECT(box), "quorvel-image", image);
    g_object_set_data(G_OBJECT(box), "quorvel-label", label);
    g_object_set_data(G_OBJECT(box), "quorvel-editor", editor);
    rememberFocusController(editor);
    g_signal_connect(editor, "destroy", G_CALLBACK(dropPendingFocusOut), nullptr);
    g_signal_connect(
        editor,
        "notify::editing",
        G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer stateData) {
            guardCallback("The GTK end of editing of a table cell", [object, stateData] {
                auto *s = static_cast<TableState *>(stateData);
                auto *editorWidget = GTK_WIDGET(object);
                // Three cases that are not the end of an edit by the user: a change made by
                // apply() or startEditingIfAsked(), a table already forgotten, and an edit that
                // has just begun.
                if (s->updating || s->table == nullptr || gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(object))) {
                    return;
                }
                GtkWidget *rowBox = gtk_widget_get_parent(editorWidget);
                auto found = s->bound.find(rowBox);
                if (found == s->bound.end()) {
                    return;
                }
                // A copy, because the calls into the model below can lead to a refresh that drops
                // the map entry.
                const Bound at = found->second;
                auto cell = s->table->viewAt(at.column, at.row, false);
                TextField *field = fieldOf(cell.get());
                if (field == nullptr) {
                    return;
                }
                const std::string text = gtk_editable_get_text(GTK_EDITABLE(object));
                TableView *table = s->table;
                (void)field->userType(text);
                // The table is told only if it still regards this cell as the edited one: the user
                // can also begin an edit in the label directly, without the table having asked for
                // it.
                if (auto edited = table->editedCell();
                    edited && edited->first == at.column && edited->second == at.row) {
                    table->endEditing();
                }
                field->userEndEditing();
            });
        }),
        hook->state);
    gtk_list_item_set_child(item, box);
}

void onCellBind(GtkSignalListItemFactory *, GtkListItem *item, gpointer data) {
    guardCallback("The GTK binding of a table row", [item, data] {
        auto *hook = static_cast<ColumnHook *>(data);
        TableState *s = hook->state;
        GtkWidget *box = gtk_list_item_get_child(item);
        const guint position = gtk_list_item_get_position(item);
        if (s->table == nullptr || box == nullptr || position == GTK_INVALID_LIST_POSITION) {
            return;
        }
        const int row = static_cast<int>(position);
        (void)s->table->viewAt(hook->column, row, true);
        // Stored one higher, because zero would read as no data at all: row 0 is kept as 1, and
        // rowAt() takes the one off again.
        g_object_set_data(G_OBJECT(box), "quorvel-row", GINT_TO_POINTER(row + 1));
        // The entry must be in place before apply(), which finds the cell to show through it.
        s->bound[box] = {hook->column, row};
        apply(*s, box);
    });
}

// Takes the box out of the map, so that a later refresh can't write a cell into a widget that no
// longer shows it, and removes the row mark that rowAt() looks for.
void onCellUnbind(GtkSignalListItemFactory *, GtkListItem *item, gpointer data) {
    auto *hook = static_cast<ColumnHook *>(data);
    if (GtkWidget *box = gtk_list_item_get_child(item)) {
        hook->state->bound.erase(box);
        g_object_set_data(G_OBJECT(box), "quorvel-row", nullptr);
    }
}

// Does not order rows but tells which header sorts. Only the two probes, in this order, get an
// answer other than equal, and the key of the column asked is noted on the way. The column view's
// sorter asks its primary column first and stops at the first unequal answer, so the key noted is
// that of the primary column.
int compareProbe(gconstpointer a, gconstpointer b, gpointer data) {
    auto *hook = static_cast<ColumnHook *>(data);
    if (a == hook->state->probeA && b == hook->state->probeB) {
        hook->state->probedKey = hook->key;
        return GTK_ORDERING_SMALLER;
    }
    return GTK_ORDERING_EQUAL;
}

// Shows the model's first sort descriptor on its header.
void applySort(TableState &s) {
    const auto &descriptors = s.table->sortDescriptors();
    s.updating = true;
    // Stays null when there is no descriptor or no column has its key; the call below then clears
    // the sort mark from the headers.
    GtkColumnViewColumn *sorted = nullptr;
    bool ascending = true;
    if (!descriptors.empty()) {
        const auto &columns = s.table->tableColumns();
        for (std::size_t i = 0; i < columns.size() && i < s.columns.size(); ++i) {
            const auto &prototype = columns[i]->sortDescriptorPrototype();
            if (prototype && prototype->key == descriptors.front().key) {
                sorted = s.columns[i];
                ascending = descriptors.front().ascending;
                break;
            }
        }
    }
    gtk_column_view_sort_by_column(s.view, sorted, ascending ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING);
    s.updating = false;
}

// The same identifiers in the same order mean that only titles and widths are refreshed, which
// keeps the cell widgets and any edit in progress. Any other list, even a mere reordering,
// rebuilds all columns, since the hooks carry column indexes that would no longer fit.
void buildColumns(TableState &s) {
    const auto &columns = s.table->tableColumns();
    std::vector<std::string> ids;
    for (const auto &column : columns) {
        ids.push_back(column->identifier());
    }
    if (ids == s.columnIds) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            gtk_column_view_column_set_title(s.columns[i], columns[i]->title().c_str());
            gtk_column_view_column_set_fixed_width(s.columns[i], static_cast<int>(columns[i]->width()));
        }
        return;
    }
    for (GtkColumnViewColumn *column : s.columns) {
        gtk_column_view_remove_column(s.view, column);
    }
    s.columns.clear();
    // Boxes of the removed columns must not be found by later refreshes; the new columns fill the
    // map again as their cells are bound.
    s.bound.clear();
    s.columnIds = ids;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto &model = *columns[i];
        const std::string key = model.sortDescriptorPrototype() ? model.sortDescriptorPrototype()->key : "";
        // The column takes over the factory's reference, so it is not dropped here. The sorter and
        // the column below are different: their new holders take references of their own, and
        // those made here are released.
        GtkListItemFactory *factory = gtk_signal_list_item_factory_new();
        // Makes a new hook at each call, as each closure deletes its own; one shared by the three
        // signals would be deleted three times.
        auto hookFor = [&] { return new ColumnHook{&s, static_cast<int>(i), key}; };
        auto freeHook = +[](gpointer data, GClosure *) { delete static_cast<ColumnHook *>(data); };
        g_signal_connect_data(factory, "setup", G_CALLBACK(onCellSetup), hookFor(), freeHook, GConnectFlags(0));
        g_signal_connect_data(factory, "bind", G_CALLBACK(onCellBind), hookFor(), freeHook, GConnectFlags(0));
        g_signal_connect_data(factory, "unbind", G_CALLBACK(onCellUnbind), hookFor(), freeHook, GConnectFlags(0));
        GtkColumnViewColumn *column = gtk_column_view_column_new(model.title().c_str(), factory);
        gtk_column_view_column_set_fixed_width(column, static_cast<int>(model.width()));
        gtk_column_view_column_set_resizable(column, TRUE);
        if (!key.empty()) {
            GtkCustomSorter *sorter = gtk_custom_sorter_new(
                compareProbe, new ColumnHook{&s, static_cast<int>(i), key}, +[](gpointer data) {
                    delete static_cast<ColumnHook *>(data);
                });
            gtk_column_view_column_set_sorter(column, GTK_SORTER(sorter));
            g_object_unref(sorter);
        }
        gtk_column_view_append_column(s.view, column);
        s.columns.push_back(column);
        g_object_unref(column);
    }
    // New columns start unsorted, so the model's sort has to be put on the headers again.
    applySort(s);
}

// Replaces all placeholders even if the count is the same, since the contents may differ: fresh
// objects make GTK bind the visible rows again, and binding reads the model. Going from 3 rows to
// 5 removes 3 items at position 0 and inserts 5. The store takes references of its own, after
// which those made here are dropped.
void applyRows(TableState &s) {
    const guint old = g_list_model_get_n_items(G_LIST_MODEL(s.store));
    const int rows = s.table->numberOfRows();
    std::vector<gpointer> items;
    items.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        items.push_back(gtk_string_object_new(""));
    }
    s.updating = true;
    g_list_store_splice(s.store, 0, old, items.data(), static_cast<guint>(items.size()));
    s.updating = false;
    for (gpointer item : items) {
        g_object_unref(item);
    }
}

void applySelection(TableState &s) {
    GtkBitset *selected = gtk_bitset_new_empty();
    for (int row : s.table->selectedRowIndexes()) {
        gtk_bitset_add(selected, static_cast<guint>(row));
    }
    // The mask names the rows whose state is to be set, here all in the store, so rows missing
    // from the model's selection are deselected. With 5 rows and 1 and 3 selected, the mask covers
    // 0 to 4, and rows 0, 2 and 4 end up unselected.
    GtkBitset *mask = gtk_bitset_new_range(0, g_list_model_get_n_items(G_LIST_MODEL(s.store)));
    s.updating = true;
    gtk_selection_model_set_selection(s.selection, selected, mask);
    s.updating = false;
    gtk_bitset_unref(selected);
    gtk_bitset_unref(mask);
}

// The row of the cell under a point of the column view, or -1.
int rowAt(TableState &s, double x, double y) {
    // Starts at the deepest widget under the point and climbs to the first box marked with a row.
    // Headers and the space below the last row have no such box above them.
    for (GtkWidget *w = gtk_widget_pick(GTK_WIDGET(s.view), x, y, GTK_PICK_DEFAULT); w != nullptr;
         w = gtk_widget_get_parent(w)) {
        if (w == GTK_WIDGET(s.view)) {
            break;
        }
        if (gpointer row = g_object_get_data(G_OBJECT(w), "quorvel-row"); row != nullptr) {
            return GPOINTER_TO_INT(row) - 1;
        }
    }
    return -1;
}

// A press on a row outside the selection first selects that row alone, while a press inside it
// keeps a selection of several rows for the menu to act on. Off the rows, the table is still asked
// for a menu, with -1. The table may be forgotten during that call, so it is tested again
// afterwards.
void openMenu(TableState &s, double x, double y) {
    const int row = rowAt(s, x, y);
    if (row >= 0 && !s.table->selectedRowIndexes().contains(row)) {
        s.table->userSelectRows({row});
    }
    auto menu = s.table->userOpenMenu(row);
    if (!menu || s.table == nullptr) {
        return;
    }
    s.menuItems = menu->items;
    GMenu *root = g_menu_new();
    GMenu *section = g_menu_new();
    GSimpleActionGroup *group = g_simple_action_group_new();
    bool any = false;
    for (std::size_t i = 0; i < s.menuItems.size(); ++i) {
        const auto &item = *s.menuItems[i];
        if (item.hidden) {
            continue;
        }
        if (item.isSeparator) {
            // A separator closes a section only if the section has items, so leading, doubled and
            // trailing separators leave no empty groups. For Open, separator, hidden item,
            // separator, Delete, the result is two sections of one item each.
            if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
                g_menu_append_section(root, nullptr, G_MENU_MODEL(section));
                g_object_unref(section);
                section = g_menu_new();
            }
            continue;
        }
        const std::string name = "item" + std::to_string(i);
        GSimpleAction *action = g_simple_action_new(name.c_str(), nullptr);
        g_simple_action_set_enabled(action, item.enabled ? TRUE : FALSE);
        // The index points into menuItems and so counts hidden items and separators too. It is
        // stored one higher, since index 0 would otherwise look like missing data.
        g_object_set_data(G_OBJECT(action), "quorvel-index", GINT_TO_POINTER(static_cast<int>(i) + 1));
        g_signal_connect(
            action,
            "activate",
            G_CALLBACK(+[](GSimpleAction *a, GVariant *, gpointer data) {
                guardCallback("The GTK activation of a table menu item", [a, data] {
                    auto *state = static_cast<TableState *>(data);
                    const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(a), "quorvel-index")) - 1;
                    if (state->table != nullptr && index >= 0 && index < static_cast<int>(state->menuItems.size())) {
                        // The copied shared pointer keeps the item alive through perform(), which
                        // may lead to menuItems being cleared or replaced.
                        auto chosen = state->menuItems[static_cast<std::size_t>(index)];
                        chosen->perform();
                    }
                });
            }),
            &s);
        g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
        g_object_unref(action);
        g_menu_append(section, item.title.c_str(), ("table." + name).c_str());
        any = true;
    }
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
        g_menu_append_section(root, nullptr, G_MENU_MODEL(section));
    }
    g_object_unref(section);
    // The popover is a child of the view, so a name such as table.item4 resolves to this group.
    // Inserting it replaces the group of the previous menu.
    gtk_widget_insert_action_group(GTK_WIDGET(s.view), "table", G_ACTION_GROUP(group));
    g_object_unref(group);
    if (any) {
        if (s.popover == nullptr) {
            s.popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(root));
            gtk_widget_set_parent(s.popover, GTK_WIDGET(s.view));
            gtk_popover_set_has_arrow(GTK_POPOVER(s.popover), FALSE);
            gtk_widget_set_halign(s.popover, GTK_ALIGN_START);
        } else {
            gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(s.popover), G_MENU_MODEL(root));
        }
        // The press was reported in the view's coordinates and the popover's parent is the view,
        // so the point needs no translation.
        GdkRectangle at{static_cast<int>(x), static_cast<int>(y), 1, 1};
        gtk_popover_set_pointing_to(GTK_POPOVER(s.popover), &at);
        gtk_popover_popup(GTK_POPOVER(s.popover));
    }
    g_object_unref(root);
}

// Brings the row the table asked for into view. GTK 4.8's column view has no call for it: the vertical adjustment
// is set from the row's place, the rows being of one height (the list's height over the count); the least move
// that shows the whole row.
void scrollToAskedRow(TableState &s) {
    const int row = s.table != nullptr ? s.table->lastScrolledRow() : -1;
    const guint count = g_list_model_get_n_items(G_LIST_MODEL(s.store));
    GtkAdjustment *adjustment = gtk_scrolled_window_get_vadjustment(s.scrolled);
    const double upper = gtk_adjustment_get_upper(adjustment);
    // Also keeps the division below sound: a count of zero fails the row test, as no row is below
    // it.
    if (row < 0 || static_cast<guint>(row) >= count || upper <= 0) {
        return;
    }
    // With 100 rows and an upper of 2000, a row is 20 high. For a page of 200 at value 0, row 15
    // spans 300 to 320 and moves the value to 120, its bottom edge on the page's; from value 200,
    // row 3 at 60 lies above and moves it to 60.
    const double height = upper / count;
    const double page = gtk_adjustment_get_page_size(adjustment);
    const double top = row * height;
    double value = gtk_adjustment_get_value(adjustment);
    if (top < value) {
        value = top;
    } else if (top + height > value + page) {
        value = top + height - page;
    }
    gtk_adjustment_set_value(adjustment, std::clamp(value, 0.0, std::max(0.0, upper - page)));
}

// Now, and at the start of the next few frames, by when rows just given to the list have been laid out: a frame
// lays its widgets out after its start, and the list's height settles within a frame or two.
constexpr int scrollFrames = 5;

// Scrolls at once and again on the next five ticks. A request made while a tick callback is
// running only sets the count back to five and adds no second callback; each tick reads the asked
// row anew, so the latest request is the one followed.
void applyScroll(TableState &s) {
    scrollToAskedRow(s);
    s.scrollFramesLeft = scrollFrames;
    if (s.scrollTick == 0) {
        s.scrollTick = gtk_widget_add_tick_callback(
            GTK_WIDGET(s.view),
            +[](GtkWidget *, GdkFrameClock *, gpointer data) -> gboolean {
                auto *state = static_cast<TableState *>(data);
                guardCallback("The GTK scroll of a table to a row", [state] { scrollToAskedRow(*state); });
                if (--state->scrollFramesLeft > 0) {
                    return G_SOURCE_CONTINUE;
                }
                // Cleared together with the removal, or the next request would take the callback
                // for a running one and add none.
                state->scrollTick = 0;
                return G_SOURCE_REMOVE;
            },
            &s,
            nullptr);
    }
}

} // namespace

GtkWidget *makeTableViewWidget(TableView &table) {
    auto *s = new TableState;
    s->table = &table;
    // The texts of the probes don't matter, as compareProbe() compares the pointers. They never
    // enter the store.
    s->probeA = G_OBJECT(gtk_string_object_new("a"));
    s->probeB = G_OBJECT(gtk_string_object_new("b"));
    s->store = g_list_store_new(GTK_TYPE_STRING_OBJECT);
    s->selection = GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(s->store)));
    s->view = GTK_COLUMN_VIEW(gtk_column_view_new(s->selection));
    GtkWidget *scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), GTK_WIDGET(s->view));
    s->scrolled = GTK_SCROLLED_WINDOW(scrolled);
    attachOwned(scrolled, "quorvel-table", s);
    // A popover of ours is the column view's child: it goes first.
    g_signal_connect(
        s->view,
        "destroy",
        G_CALLBACK(+[](GtkWidget *, gpointer data) {
            auto *state = static_cast<TableState *>(data);
            if (state->popover != nullptr) {
                gtk_widget_unparent(state->popover);
                state->popover = nullptr;
            }
        }),
        s);
    g_signal_connect(
        s->selection,
        "selection-changed",
        G_CALLBACK(+[](GtkSelectionModel *model, guint, guint, gpointer data) {
            guardCallback("The GTK selection handler of a table", [model, data] {
                auto *state = static_cast<TableState *>(data);
                if (state->updating || state->table == nullptr) {
                    return;
                }
                // The signal gives only a range in which something may have changed, so the whole
                // selection is read and passed on as a set.
                std::set<int> rows;
                GtkBitset *selected = gtk_selection_model_get_selection(model);
                GtkBitsetIter iter;
                guint value = 0;
                for (bool more = gtk_bitset_iter_init_first(&iter, selected, &value); more;
                     more = gtk_bitset_iter_next(&iter, &value)) {
                    rows.insert(static_cast<int>(value));
                }
                gtk_bitset_unref(selected);
                state->table->userSelectRows(rows);
            });
        }),
        s);
    g_signal_connect(
        s->view,
        "activate",
        G_CALLBACK(+[](GtkColumnView *, guint position, gpointer data) {
            guardCallback("The GTK activate handler of a table", [position, data] {
                auto *state = static_cast<TableState *>(data);
                if (state->table != nullptr) {
                    state->table->userDoubleClick(static_cast<int>(position));
                }
            });
        }),
        s);
    g_signal_connect(
        gtk_column_view_get_sorter(s->view),
        "changed",
        G_CALLBACK(+[](GtkSorter *sorter, GtkSorterChange, gpointer data) {
            guardCallback("The GTK sorter handler of a table", [sorter, data] {
                auto *state = static_cast<TableState *>(data);
                if (state->updating || state->table == nullptr) {
                    return;
                }
                // GTK sorts nothing here, as the store feeds the selection directly; a header
                // click only becomes a request to the table. The key is cleared first so that one
                // from an earlier click can't pass for an answer. Under an ascending header the
                // probes compare as smaller; under a descending one GTK reverses that to larger,
                // and the table is told false.
                state->probedKey.clear();
                const GtkOrdering order = gtk_sorter_compare(sorter, state->probeA, state->probeB);
                if (!state->probedKey.empty()) {
                    state->table->userSortBy(state->probedKey, order == GTK_ORDERING_SMALLER);
                }
            });
        }),
        s);
    GtkGesture *secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    g_signal_connect(
        secondary,
        "pressed",
        G_CALLBACK(+[](GtkGestureClick *, int, double x, double y, gpointer data) {
            guardCallback("The GTK context-menu handler of a table", [x, y, data] {
                auto *state = static_cast<TableState *>(data);
                if (state->table != nullptr) {
                    openMenu(*state, x, y);
                }
            });
        }),
        s);
    gtk_widget_add_controller(GTK_WIDGET(s->view), GTK_EVENT_CONTROLLER(secondary));
    // The selection comes last because its mask is made from the number of rows already in the
    // store.
    buildColumns(*s);
    applyRows(*s);
    applySelection(*s);
    return scrolled;
}

// Refreshes only the part of the widget that |property| concerns. A widget without a state, or one
// whose state belongs to another table or to none any more, is left as it is.
void tableViewChanged(GtkWidget *widget, TableView &table, Property property) {
    TableState *s = tableStateOf(widget);
    if (s == nullptr || s->table != &table) {
        return;
    }
    switch (property) {
        case Property::rows:
            // The replaced placeholders come in unselected, so the selection must be set again,
            // and only after the store has its new length.
            applyRows(*s);
            applySelection(*s);
            break;
        case Property::selection:
            applySelection(*s);
            break;
        case Property::columns:
            buildColumns(*s);
            break;
        case Property::sortDescriptors:
            applySort(*s);
            break;
        case Property::editing:
            // All bound cells are gone through, since one may have to leave edit mode while
            // another enters it.
            applyAll(*s);
            break;
        case Property::scroll:
            applyScroll(*s);
            break;
        default:
            break;
    }
}

void tableCellChanged(GtkWidget *widget, TableView &table, View &view) {
    TableState *s = tableStateOf(widget);
    if (s == nullptr || s->table != &table) {
        return;
    }
    // The cell holding |view|: the view itself or the ancestor hosted by the table.
    View *cell = &view;
    // Climbs from a nested view, such as the text field inside a cell, and stops at the table's
    // direct child or at a view without a parent.
    while (cell->superview() != nullptr && cell->superview() != &table) {
        cell = cell->superview();
    }
    // Only cells bound to a widget are searched. A change in a row that is not bound needs nothing
    // here, as binding it later reads the model. The loop ends with the first match, so what
    // apply() does to the map can't disturb it.
    for (const auto &[box, at] : s->bound) {
        if (table.viewAt(at.column, at.row, false).get() == cell) {
            apply(*s, box);
            return;
        }
    }
}

// Cuts the widget off from a model that is going away. The state itself stays for signals that
// still arrive, which then find a null table; with the map emptied, no box leads back to a cell,
// and the menu items held for the popover are released.
void forgetTableView(GtkWidget *widget) {
    if (TableState *s = tableStateOf(widget)) {
        s->table = nullptr;
        s->bound.clear();
        s->menuItems.clear();
    }
}

} // namespace platform::ui::gtk
