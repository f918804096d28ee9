#pragma once

#include <gtk/gtk.h>

#include "platform/ui/Property.h"

#include <string_view>

namespace platform::ui {
class FrameSurface;
}

namespace platform::ui::gtk {

// The widget that shows a frame surface: a GL area over libepoxy that uploads the surface's BGRX buffer into one
// texture of the remote size on each draw and samples it nearest-neighbour over the whole widget, alpha forced to
// 1. Without a GL context or shader it logs once and shows nothing (black). It feeds the pointer and scroll events
// it receives into the surface and shows the surface's cursor. |surface| outlives the widget's signals.
[[nodiscard]] GtkWidget *makeFrameSurfaceWidget(FrameSurface &surface);
// |property| of |surface| changed: pixels and buffer redraw, cursor sets the widget's cursor.
void frameSurfaceChanged(GtkWidget *widget, FrameSurface &surface, Property property);
// Forgets |surface|: the widget's signals no longer reach it.
void forgetFrameSurface(GtkWidget *widget);

} // namespace platform::ui::gtk
