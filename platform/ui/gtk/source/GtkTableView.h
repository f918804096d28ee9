#pragma once

#include <gtk/gtk.h>

#include "platform/ui/Property.h"

#include <string_view>

namespace platform::ui {
class TableView;
class View;
} // namespace platform::ui

namespace platform::ui::gtk {

// The widget that shows a table view: a GtkColumnView over a GListStore of its rows, in a scrolled window. Cells
// are the table's cell views, bound as GTK shows rows (text, the icon-theme icon, a GtkEditableLabel while the
// text field is editable). The user's selection, double clicks (the view's "activate"), header clicks (each
// header's sorter reports the sort descriptor; the model sorts) and right clicks (a GtkPopoverMenu of the table's
// menu, updated just before it opens) go back into the model. |table| outlives the widget's signals until
// forgetTableView().
[[nodiscard]] GtkWidget *makeTableViewWidget(TableView &table);
// |property| of |table| changed (rows, selection, columns, sortDescriptors, editing, scroll).
void tableViewChanged(GtkWidget *widget, TableView &table, Property property);
// |view|, a cell of |table| or a view inside one, changed: its row is shown anew.
void tableCellChanged(GtkWidget *widget, TableView &table, View &view);
// The model's table is going: the widget's signals no longer reach it.
void forgetTableView(GtkWidget *widget);

} // namespace platform::ui::gtk
