#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace platform::ui::gtk {

// The widget of a split view's divider: a column-resize pointer and a drag that reports, under the callback guard,
// the pointer's x in the coordinates of the split view's own container (the divider's grandparent widget) through
// |onDrag| on every move.
[[nodiscard]] GtkWidget *makeSplitDividerWidget(std::function<void(double x)> onDrag);

} // namespace platform::ui::gtk
