#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace platform::ui::gtk {

// Reports the pointer entering (true) and leaving (false) |widget| or its children through |report|, once per
// widget however often it is asked. Main thread only.
void trackPointer(GtkWidget *widget, std::function<void(bool entered)> report);

} // namespace platform::ui::gtk
