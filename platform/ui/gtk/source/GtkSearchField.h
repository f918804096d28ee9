#pragma once

#include <gtk/gtk.h>

namespace platform::ui {
class SearchField;
}

namespace platform::ui::gtk {

// The widget of a search field: a GtkSearchEntry whose changes (GTK's "search-changed", which waits for a pause
// in the typing) and Return reach the model as the user's search. |field| outlives the widget's signals until
// forgetSearchField().
[[nodiscard]] GtkWidget *makeSearchFieldWidget(SearchField &field);
// Shows the model's text and placeholder.
void searchFieldChanged(GtkWidget *widget, SearchField &field);
void forgetSearchField(GtkWidget *widget);

} // namespace platform::ui::gtk
