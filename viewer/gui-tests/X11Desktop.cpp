#include "X11Desktop.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace viewer::guitests {

namespace {

Display *xDisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

} // namespace

bool windowManagerRunning() {
    Display *display = xDisplay();
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    int status = XGetWindowProperty(
        display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data);
    bool running = status == Success && items == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return running;
}

void resizeAsTheUser(void *gtkWindow, unsigned width, unsigned height) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(static_cast<GtkWindow *>(gtkWindow)));
    XResizeWindow(xDisplay(), gdk_x11_surface_get_xid(surface), width, height);
    XFlush(xDisplay());
}

} // namespace viewer::guitests
