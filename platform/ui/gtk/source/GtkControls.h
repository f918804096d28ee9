#pragma once

#include "platform/ui/TextField.h"

#include <gtk/gtk.h>

#include <functional>

namespace platform::ui::gtk {

// A GtkSwitch that calls |onUserToggle| when the user turns it over, never for the changes applySwitch() makes.
[[nodiscard]] GtkWidget *makeSwitchWidget(std::function<void()> onUserToggle);
// Shows the model's state (on, or off for off and mixed) and its enabled flag.
void applySwitch(GtkWidget *widget, bool on, bool enabled);

// Connects an editable field's entry to the model beyond its text and Return: the keys of the editing commands
// (Tab, Shift+Tab, Escape, Up, Down) go to |onCommand| first, and the key is kept from the entry when it answers
// true; the focus leaving the entry calls |onEndEditing|. Both run under the callback guard and go with the entry.
void connectTextFieldEditing(
    GtkWidget *entry, std::function<bool(TextCommand)> onCommand, std::function<void()> onEndEditing);

} // namespace platform::ui::gtk
