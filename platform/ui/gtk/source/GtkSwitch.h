#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace platform::ui {
class Switch;
}

namespace platform::ui::gtk {

// The widget of a switch: a GtkSwitch whose flips by the user call |onUserFlip| (under the callback guard); the
// flips applySwitch() makes do not.
[[nodiscard]] GtkWidget *makeSwitchWidget(std::function<void()> onUserFlip);
// Shows the model's state and whether it is enabled.
void applySwitch(GtkWidget *widget, const Switch &model);

} // namespace platform::ui::gtk
