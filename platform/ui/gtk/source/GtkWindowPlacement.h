#pragma once

#include <gtk/gtk.h>

#include <optional>

// Where windows go on the desktop. GTK 4 has no call that places a window or says where one is (the window manager
// places one when it maps it, and moves it as the user drags it), so these reach the X server directly; elsewhere
// (Wayland) each answers that it cannot. Coordinates are GDK's: pixels of the display, y down. Main thread only.
namespace platform::ui::gtk {

// Asks the desktop to put the top-left corner of |window| at |x|, |y|: the corner of the frame the window manager
// draws around it when one runs, else of the window's surface. False where the display is not X11's or the window
// has no surface yet.
bool moveToplevel(GtkWindow *window, int x, int y);

// Where the top-left corner of |window|'s surface lies now; none off X11 or before the surface exists.
struct DisplayPoint {
    int x = 0;
    int y = 0;
};
[[nodiscard]] std::optional<DisplayPoint> toplevelPosition(GtkWindow *window);

// The frame the window manager draws around |window| (_NET_FRAME_EXTENTS), zeros while it announced none.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};
[[nodiscard]] FrameExtents frameExtents(GtkWindow *window);

// The part of |monitor| that windows may take (the desktop's panels left out): the work area on X11, the
// monitor's geometry elsewhere.
[[nodiscard]] GdkRectangle workArea(GdkMonitor *monitor);

// Whether windows can be placed: on X11, not elsewhere (Wayland places them itself).
[[nodiscard]] bool canPlaceWindows(GtkWindow *window);

// Whether the X server shows |window|: mapped by the window manager, which has placed it by then. GDK calls its
// surface mapped as soon as it asks for that.
[[nodiscard]] bool shownByTheServer(GtkWindow *window);

// Asks the window manager which frame it will draw around |window| before it maps it (_NET_REQUEST_FRAME_EXTENTS):
// its answer sets what frameExtents() reads. False off X11, before the surface exists, or where the window manager
// takes no such question.
bool requestFrameExtents(GtkWindow *window);
// Calls |changed| with |data| whenever the window manager sets |window|'s frame extents; 0 off X11.
gulong connectFrameExtentsChanges(GtkWindow *window, void (*changed)(gpointer), gpointer data);

// Whether windows can be kept above others (EWMH _NET_WM_STATE_ABOVE): on X11; xdg-shell has no such state.
[[nodiscard]] bool canKeepAbove(GtkWindow *window);
// Asks the window manager to keep the mapped |window| above the windows of normal level, or no longer
// (a _NET_WM_STATE client message).
void requestKeptAbove(GtkWindow *window, bool above);
// Adds _NET_WM_STATE_ABOVE to the state of |window| that the window manager reads as it maps the window. GDK
// writes that property last before its map request, without the state: this follows that request at once, before
// the window manager has taken the window.
void addKeptAboveState(GtkWindow *window);

// Calls |changed| with |data| whenever the X server reports that |window|'s surface was shown, moved or resized
// (the window manager mapped or placed it, the user dragged it); returns what disconnectXEvents() takes, 0 off X11.
gulong connectToplevelChanges(GtkWindow *window, void (*changed)(gpointer), gpointer data);
// Calls |changed| with |data| whenever the desktop's work area changes (a panel came or went); 0 off X11.
gulong connectWorkAreaChanges(GdkDisplay *display, void (*changed)(gpointer), gpointer data);
void disconnectXEvents(gulong handler);

} // namespace platform::ui::gtk
