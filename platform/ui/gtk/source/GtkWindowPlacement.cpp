#include "GtkWindowPlacement.h"

// Kept apart from the rest of the back end: Xlib's macros and its type "Window" clash with the model's names.
#include <gdk/x11/gdkx.h>

namespace platform::ui::gtk {

bool moveToplevel(GtkWindow *window, int x, int y) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return false;
    }
    GdkDisplay *display = gdk_surface_get_display(surface);
    Display *xDisplay = gdk_x11_display_get_xdisplay(display);
    const int scale = gdk_surface_get_scale_factor(surface);
    if (gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(display), "_NET_MOVERESIZE_WINDOW")) {
        // The window manager moves the windows it manages; north-west gravity: the place is its frame's corner.
        constexpr long northWestGravity = 1;
        constexpr long xAndY = (1L << 8) | (1L << 9);
        constexpr long fromAnApplication = 1L << 12;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = gdk_x11_surface_get_xid(surface);
        event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_MOVERESIZE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = northWestGravity | xAndY | fromAnApplication;
        event.xclient.data.l[1] = static_cast<long>(x) * scale;
        event.xclient.data.l[2] = static_cast<long>(y) * scale;
        XSendEvent(
            xDisplay,
            gdk_x11_display_get_xrootwindow(display),
            False,
            SubstructureRedirectMask | SubstructureNotifyMask,
            &event);
    } else {
        XMoveWindow(xDisplay, gdk_x11_surface_get_xid(surface), x * scale, y * scale);
    }
    XFlush(xDisplay);
    return true;
}

} // namespace platform::ui::gtk
