#pragma once

#include <gtk/gtk.h>

namespace platform::ui::gtk {

// What the window manager reads of a window as it takes it (WM_NORMAL_HINTS), kept from the window's realize until
// the X server shows it: the size fixed where GTK lets nobody resize the window (GDK fixes it only once it maps the
// window), so that the frame the window manager says it will draw is the one it draws, and, once given, the place the
// program chose (PPosition), where the window manager then maps the window. GDK writes the property anew, with
// neither, each time it computes the window's size, and it does so also between its map request and a slow window
// manager's reading of the property: each of those computations holds the other clients of the X server off (a server
// grab) until the hints are written back, a moment later on the main loop, so that no window manager reads GDK's
// alone. Nothing off X11. Main thread only.
class GtkMapHints final {
public:
    // |window| realized.
    explicit GtkMapHints(GtkWindow *window);
    // The hints stay as they are then; a grab still held ends.
    ~GtkMapHints();

    GtkMapHints(const GtkMapHints &) = delete;
    GtkMapHints &operator=(const GtkMapHints &) = delete;

    // Asks the window manager which frame it will draw around the window (requestFrameExtents) once the hints are
    // the ones the window is mapped with: at once, or, for a window of fixed size, once GDK has computed its size.
    // False where the window manager takes no such question.
    bool requestFrameExtents();

    // The top-left corner of the window's frame (north-west gravity), in GDK's coordinates: written into the hints
    // and given to the still unmapped window. Before GDK's map request: the surface's "notify::mapped".
    void place(int x, int y);

private:
    // GDK is about to write the hints (its toplevel's "compute-size"): the grab, and their rewrite on the main loop.
    static void sizeComputing(GdkToplevel *toplevel, GdkToplevelSize *size, gpointer self);
    static gboolean rewriteLater(gpointer self);
    // GDK's hints, with the fixed size and the place; false while the size of a window of fixed size is not known.
    bool write();
    void endGrab();

    GtkWindow *window_;
    GdkSurface *surface_ = nullptr; // held; none off X11
    gulong computeHandler_ = 0;
    guint rewrite_ = 0; // while the server is held for the rewrite
    bool questionDue_ = false;
    bool placed_ = false;
    int x_ = 0; // in the X server's pixels
    int y_ = 0;
};

} // namespace platform::ui::gtk
