#include "GtkWindowPlacement.h"

#include "platform/core/CallbackGuard.h"

// Kept apart from the rest of the back end: Xlib's macros and its type "Window" clash with the model's names.
#include <gdk/x11/gdkx.h>

#include <X11/Xatom.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace platform::ui::gtk {

namespace {

// The X window of |window|'s surface, or None off X11 or before it exists.
::Window xidOf(GtkWindow *window) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface != nullptr && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : None;
}

// The 32-bit CARDINAL values of the property |name| of X window |xid|, at most |length| of them; none where it is
// not set (or the window is gone).
std::vector<long> cardinals(GdkDisplay *display, ::Window xid, const char *name, long length) {
    std::vector<long> values;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int status = XGetWindowProperty(
        gdk_x11_display_get_xdisplay(display),
        xid,
        gdk_x11_get_xatom_by_name_for_display(display, name),
        0,
        length,
        False,
        XA_CARDINAL,
        &type,
        &format,
        &items,
        &after,
        &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (status == Success && type == XA_CARDINAL && format == 32 && data != nullptr) {
        // Xlib hands 32-bit values over as longs.
        const auto *longs = reinterpret_cast<const long *>(data);
        values.assign(longs, longs + items);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return values;
}

// What an X event handler watches: a window's surface (or none: the root window's work area) and whom it tells.
struct Watch {
    GtkWindow *window;
    void (*tell)(gpointer);
    gpointer data;
};

// GDK handles every event as ever: the handlers only look.
gboolean onToplevelEvent(GdkX11Display *, gpointer event, gpointer watched) {
    const auto *xevent = static_cast<const XEvent *>(event);
    const auto *watch = static_cast<const Watch *>(watched);
    const ::Window about = xevent->type == ConfigureNotify ? xevent->xconfigure.window
                           : xevent->type == MapNotify     ? xevent->xmap.window
                                                           : None;
    if (about != None && about == xidOf(watch->window)) {
        platform::core::guardCallback("The X11 handler of a window", [watch] { watch->tell(watch->data); });
    }
    return FALSE;
}

gboolean onFrameExtentsEvent(GdkX11Display *display, gpointer event, gpointer watched) {
    const auto *xevent = static_cast<const XEvent *>(event);
    const auto *watch = static_cast<const Watch *>(watched);
    if (xevent->type == PropertyNotify && xevent->xproperty.window == xidOf(watch->window) &&
        xevent->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(GDK_DISPLAY(display), "_NET_FRAME_EXTENTS")) {
        platform::core::guardCallback(
            "The X11 frame-extents handler of a window", [watch] { watch->tell(watch->data); });
    }
    return FALSE;
}

// A client message of type |type| about |xid| to the root window, where the window manager takes it: the format-32
// data as given (at most five values), the rest zero.
void sendToWindowManager(GdkDisplay *display, ::Window xid, const char *type, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, type);
    event.xclient.format = 32;
    std::size_t i = 0;
    for (const long value : data) {
        event.xclient.data.l[i++] = value;
    }
    Display *xDisplay = gdk_x11_display_get_xdisplay(display);
    XSendEvent(
        xDisplay,
        gdk_x11_display_get_xrootwindow(display),
        False,
        SubstructureRedirectMask | SubstructureNotifyMask,
        &event);
    XFlush(xDisplay);
}

// A _NET_WM_STATE client message about |state| of |xid|, as an application sends it.
void sendStateChange(GdkDisplay *display, ::Window xid, bool add, const char *state) {
    constexpr long remove = 0;
    constexpr long addState = 1;
    constexpr long fromAnApplication = 1;
    sendToWindowManager(
        display,
        xid,
        "_NET_WM_STATE",
        {add ? addState : remove,
         static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, state)),
         0,
         fromAnApplication});
}

gboolean onWorkAreaEvent(GdkX11Display *display, gpointer event, gpointer watched) {
    const auto *xevent = static_cast<const XEvent *>(event);
    const auto *watch = static_cast<const Watch *>(watched);
    if (xevent->type == PropertyNotify &&
        xevent->xproperty.window == gdk_x11_display_get_xrootwindow(GDK_DISPLAY(display)) &&
        xevent->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(GDK_DISPLAY(display), "_NET_WORKAREA")) {
        platform::core::guardCallback("The X11 work-area handler", [watch] { watch->tell(watch->data); });
    }
    return FALSE;
}

gulong connectXEvents(GdkDisplay *display, GCallback handler, Watch watch) {
    if (!GDK_IS_X11_DISPLAY(display)) {
        return 0;
    }
    return g_signal_connect_data(
        display,
        "xevent",
        handler,
        new Watch(watch),
        +[](gpointer data, GClosure *) { delete static_cast<Watch *>(data); },
        GConnectFlags(0));
}

} // namespace

bool moveToplevel(GtkWindow *window, int x, int y) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return false;
    }
    GdkDisplay *display = gdk_surface_get_display(surface);
    const int scale = gdk_surface_get_scale_factor(surface);
    if (gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(display), "_NET_MOVERESIZE_WINDOW")) {
        // The window manager moves the windows it manages; north-west gravity: the place is its frame's corner.
        constexpr long northWestGravity = 1;
        constexpr long xAndY = (1L << 8) | (1L << 9);
        constexpr long fromAnApplication = 1L << 12;
        sendToWindowManager(
            display,
            gdk_x11_surface_get_xid(surface),
            "_NET_MOVERESIZE_WINDOW",
            {northWestGravity | xAndY | fromAnApplication, static_cast<long>(x) * scale, static_cast<long>(y) * scale});
        return true;
    }
    Display *xDisplay = gdk_x11_display_get_xdisplay(display);
    XMoveWindow(xDisplay, gdk_x11_surface_get_xid(surface), x * scale, y * scale);
    XFlush(xDisplay);
    return true;
}

bool requestFrameExtents(GtkWindow *window) {
    const ::Window xid = xidOf(window);
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
    if (xid == None ||
        !gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(display), "_NET_REQUEST_FRAME_EXTENTS")) {
        return false;
    }
    sendToWindowManager(display, xid, "_NET_REQUEST_FRAME_EXTENTS", {});
    return true;
}

gulong connectFrameExtentsChanges(GtkWindow *window, void (*changed)(gpointer), gpointer data) {
    return connectXEvents(
        gtk_widget_get_display(GTK_WIDGET(window)), G_CALLBACK(onFrameExtentsEvent), {window, changed, data});
}

bool canKeepAbove(GtkWindow *window) {
    return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

void requestKeptAbove(GtkWindow *window, bool above) {
    if (const ::Window xid = xidOf(window); xid != None) {
        sendStateChange(gtk_widget_get_display(GTK_WIDGET(window)), xid, above, "_NET_WM_STATE_ABOVE");
    }
}

void addKeptAboveState(GtkWindow *window) {
    const ::Window xid = xidOf(window);
    if (xid == None) {
        return;
    }
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
    // Appended to GDK's atoms (no read of the property first: a round trip here would let the window manager take
    // the window before the state is there).
    const Atom above = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_ABOVE");
    XChangeProperty(
        gdk_x11_display_get_xdisplay(display),
        xid,
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE"),
        XA_ATOM,
        32,
        PropModeAppend,
        reinterpret_cast<const unsigned char *>(&above),
        1);
}

std::optional<DisplayPoint> toplevelPosition(GtkWindow *window) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return std::nullopt;
    }
    GdkDisplay *display = gdk_surface_get_display(surface);
    const int scale = gdk_surface_get_scale_factor(surface);
    ::Window child = None;
    int x = 0;
    int y = 0;
    // The window may be going (its frame destroyed by the window manager): no answer then, not an X error.
    gdk_x11_display_error_trap_push(display);
    const Bool translated = XTranslateCoordinates(
        gdk_x11_display_get_xdisplay(display),
        gdk_x11_surface_get_xid(surface),
        gdk_x11_display_get_xrootwindow(display),
        0,
        0,
        &x,
        &y,
        &child);
    if (gdk_x11_display_error_trap_pop(display) != 0 || !translated) {
        return std::nullopt;
    }
    return DisplayPoint{x / scale, y / scale};
}

FrameExtents frameExtents(GtkWindow *window) {
    const ::Window xid = xidOf(window);
    if (xid == None) {
        return {};
    }
    const auto values = cardinals(gtk_widget_get_display(GTK_WIDGET(window)), xid, "_NET_FRAME_EXTENTS", 4);
    if (values.size() != 4) {
        return {};
    }
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    return {
        static_cast<int>(values[0]) / scale,
        static_cast<int>(values[1]) / scale,
        static_cast<int>(values[2]) / scale,
        static_cast<int>(values[3]) / scale};
}

GdkRectangle workArea(GdkMonitor *monitor) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    if (!GDK_IS_X11_MONITOR(monitor)) {
        return geometry;
    }
    GdkRectangle area{};
    gdk_x11_monitor_get_workarea(monitor, &area);
    GdkDisplay *display = gdk_monitor_get_display(monitor);
    if (!gdk_rectangle_equal(&area, &geometry) || g_list_model_get_n_items(gdk_display_get_monitors(display)) != 1) {
        return area;
    }
    // GDK takes the desktop's work area for the primary monitor alone, and a display may name none (Xvfb's): a
    // lone monitor's is the work area of the current desktop.
    const ::Window root = gdk_x11_display_get_xrootwindow(display);
    const auto desktop = cardinals(display, root, "_NET_CURRENT_DESKTOP", 1);
    const long current = desktop.empty() ? 0 : desktop[0];
    if (current < 0) {
        return geometry;
    }
    const auto areas = cardinals(display, root, "_NET_WORKAREA", 4 * (current + 1));
    if (areas.size() < static_cast<std::size_t>(4 * (current + 1))) {
        return geometry;
    }
    const long *at = areas.data() + 4 * current;
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const GdkRectangle desktopArea{
        static_cast<int>(at[0]) / scale,
        static_cast<int>(at[1]) / scale,
        static_cast<int>(at[2]) / scale,
        static_cast<int>(at[3]) / scale};
    return gdk_rectangle_intersect(&geometry, &desktopArea, &area) ? area : geometry;
}

bool canPlaceWindows(GtkWindow *window) {
    return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

bool shownByTheServer(GtkWindow *window) {
    const ::Window xid = xidOf(window);
    if (xid == None) {
        return false;
    }
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
    XWindowAttributes attributes{};
    gdk_x11_display_error_trap_push(display);
    const Status got = XGetWindowAttributes(gdk_x11_display_get_xdisplay(display), xid, &attributes);
    gdk_x11_display_error_trap_pop_ignored(display);
    return got != 0 && attributes.map_state == IsViewable;
}

gulong connectToplevelChanges(GtkWindow *window, void (*changed)(gpointer), gpointer data) {
    return connectXEvents(
        gtk_widget_get_display(GTK_WIDGET(window)), G_CALLBACK(onToplevelEvent), {window, changed, data});
}

gulong connectWorkAreaChanges(GdkDisplay *display, void (*changed)(gpointer), gpointer data) {
    if (!GDK_IS_X11_DISPLAY(display)) {
        return 0;
    }
    // The root window's property changes reach GDK's connection only where it asked for them: the events GDK
    // selected stay selected.
    Display *xDisplay = gdk_x11_display_get_xdisplay(display);
    const ::Window root = gdk_x11_display_get_xrootwindow(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(xDisplay, root, &attributes) != 0 &&
        (attributes.your_event_mask & PropertyChangeMask) == 0) {
        XSelectInput(xDisplay, root, attributes.your_event_mask | PropertyChangeMask);
    }
    return connectXEvents(display, G_CALLBACK(onWorkAreaEvent), {nullptr, changed, data});
}

void disconnectXEvents(gulong handler) {
    if (handler != 0) {
        g_signal_handler_disconnect(gdk_display_get_default(), handler);
    }
}

} // namespace platform::ui::gtk
