#pragma once

#include "platform/ui/TextField.h"

#include <gtk/gtk.h>

#include <functional>

namespace platform::ui::gtk {

// Connects an editable field's entry to the model beyond its text and Return: the keys of the editing commands
// (Tab, Shift+Tab, Escape, Up, Down) go to |onCommand| first, and the key is kept from the entry when it answers
// true; the focus leaving the entry calls |onEndEditing|. Both run under the callback guard and go with the entry.
void connectTextFieldEditing(
    GtkWidget *entry, std::function<bool(TextCommand)> onCommand, std::function<void()> onEndEditing);

} // namespace platform::ui::gtk
