#pragma once

// What the tests ask of the X server directly; kept apart because Xlib's macros clash with GoogleTest's names.
namespace viewer::guitests {

// True once a window manager has announced itself on the root window.
[[nodiscard]] bool windowManagerRunning();

// The user dragging a window's edge, as the window manager carries it out: |gtkWindow| is a GtkWindow*.
void resizeAsTheUser(void *gtkWindow, unsigned width, unsigned height);

} // namespace viewer::guitests
