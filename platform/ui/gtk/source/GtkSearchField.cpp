/*
 * Ties a GtkSearchEntry to a search field in both directions. Typing and Return go through the
 * entry's signals to the model, while searchFieldChanged() brings the model's state back into the
 * entry. Both directions use a small state attached to the widget, whose pointer to the model is
 * cleared when the field is forgotten.
 */
#include "GtkSearchField.h"

#include "GObjectOwnedData.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/SearchField.h"

#include <string>

namespace platform::ui::gtk {

namespace {

// |field| is null once the field is forgotten, so the handlers check it on each signal.
struct SearchState {
    SearchField *field = nullptr;
};

SearchState *searchStateOf(GtkWidget *widget) {
    return static_cast<SearchState *>(g_object_get_data(G_OBJECT(widget), "quorvel-search"));
}

} // namespace

GtkWidget *makeSearchFieldWidget(SearchField &field) {
    GtkWidget *entry = gtk_search_entry_new();
    auto *state = new SearchState{&field};
    attachOwned(entry, "quorvel-search", state);
    auto onSearch = +[](GtkSearchEntry *widget, gpointer data) {
        platform::core::guardCallback("The GTK search handler of a search field", [widget, data] {
            auto *s = static_cast<SearchState *>(data);
            const std::string text = gtk_editable_get_text(GTK_EDITABLE(widget));
            // The model's own text shown in the entry is no search of the user's.
            if (s->field != nullptr && text != s->field->stringValue()) {
                s->field->userSearch(text);
            }
        });
    };
    g_signal_connect(entry, "search-changed", G_CALLBACK(onSearch), state);
    g_signal_connect(
        entry,
        "activate",
        G_CALLBACK(+[](GtkSearchEntry *, gpointer data) {
            platform::core::guardCallback("The GTK activate handler of a search field", [data] {
                if (auto *field = static_cast<SearchState *>(data)->field) {
                    field->userCommit();
                }
            });
        }),
        state);
    // Runs with the handlers already connected: the text it sets equals the model's, so it is not
    // reported as a search.
    searchFieldChanged(entry, field);
    return entry;
}

void searchFieldChanged(GtkWidget *widget, SearchField &field) {
    SearchState *s = searchStateOf(widget);
    // A forgotten widget, or one that shows another field, is left as it is.
    if (s == nullptr || s->field != &field) {
        return;
    }
    // Set only when it differs: writing the same text again would disturb the cursor of a user who
    // is still typing.
    if (field.stringValue() != gtk_editable_get_text(GTK_EDITABLE(widget))) {
        gtk_editable_set_text(GTK_EDITABLE(widget), field.stringValue().c_str());
    }
    g_object_set(widget, "placeholder-text", field.placeholder().c_str(), nullptr);
    gtk_widget_set_sensitive(widget, field.isEnabled());
}

void forgetSearchField(GtkWidget *widget) {
    if (SearchState *s = searchStateOf(widget)) {
        s->field = nullptr;
    }
}

} // namespace platform::ui::gtk
