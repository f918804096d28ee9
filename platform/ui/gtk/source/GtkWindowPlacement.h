#pragma once

#include <gtk/gtk.h>

// Where windows go on the desktop. GTK 4 has no call that places a window (the window manager places one when it
// maps it), so the places the model asks for reach the X server directly. Main thread only.
namespace platform::ui::gtk {

// Asks the desktop to put the top-left corner of |window| at |x|, |y| of the display, in GDK's coordinates: the
// corner of the frame the window manager draws around it when one runs, else of the window's surface. False where
// the display is not X11's or the window has no surface yet.
bool moveToplevel(GtkWindow *window, int x, int y);

} // namespace platform::ui::gtk
