#include "GtkMapHints.h"

#include "platform/core/CallbackGuard.h"

#include "GtkWindowPlacement.h"

// Kept apart from the rest of the back end: Xlib's macros and its type "Window" clash with the model's names.
#include <gdk/x11/gdkx.h>

#include <X11/Xutil.h>

#include <utility>

namespace platform::ui::gtk {

GtkMapHints::GtkMapHints(GtkWindow *window) : window_(window) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) {
        return;
    }
    surface_ = GDK_SURFACE(g_object_ref(surface));
    computeHandler_ = g_signal_connect(surface_, "compute-size", G_CALLBACK(sizeComputing), this);
    (void)write();
}

GtkMapHints::~GtkMapHints() {
    if (surface_ == nullptr) {
        return;
    }
    g_signal_handler_disconnect(surface_, computeHandler_);
    if (rewrite_ != 0) {
        g_source_remove(rewrite_);
        (void)write();
        endGrab();
    }
    g_object_unref(surface_);
}

bool GtkMapHints::requestFrameExtents() {
    if (surface_ == nullptr) {
        return false;
    }
    GdkDisplay *display = gdk_surface_get_display(surface_);
    if (!gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(display), "_NET_REQUEST_FRAME_EXTENTS")) {
        return false;
    }
    if (write()) {
        (void)platform::ui::gtk::requestFrameExtents(window_);
    } else {
        questionDue_ = true;
    }
    return true;
}

void GtkMapHints::place(int x, int y) {
    if (surface_ == nullptr || gdk_surface_is_destroyed(surface_)) {
        return;
    }
    const int scale = gdk_surface_get_scale_factor(surface_);
    placed_ = true;
    x_ = x * scale;
    y_ = y * scale;
    (void)write();
    // A window manager passes the move of a window it does not manage yet on as it is.
    XMoveWindow(
        gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface_)), gdk_x11_surface_get_xid(surface_), x_, y_);
}

void GtkMapHints::sizeComputing(GdkToplevel *, GdkToplevelSize *, gpointer self) {
    platform::core::guardCallback("The GTK size hints of a window being mapped", [self] {
        auto *hints = static_cast<GtkMapHints *>(self);
        if (hints->rewrite_ != 0) {
            return;
        }
        // Queued before GDK's write, so that the server carries out nobody else's requests between that and ours.
        gdk_x11_display_grab(gdk_surface_get_display(hints->surface_));
        hints->rewrite_ = g_idle_add_full(G_PRIORITY_HIGH, rewriteLater, self, nullptr);
    });
}

gboolean GtkMapHints::rewriteLater(gpointer self) {
    platform::core::guardCallback("The GTK size hints of a window being mapped", [self] {
        auto *hints = static_cast<GtkMapHints *>(self);
        hints->rewrite_ = 0;
        const bool complete = hints->write();
        hints->endGrab();
        if (complete && std::exchange(hints->questionDue_, false)) {
            (void)platform::ui::gtk::requestFrameExtents(hints->window_);
        }
    });
    return G_SOURCE_REMOVE;
}

bool GtkMapHints::write() {
    if (gdk_surface_is_destroyed(surface_)) {
        return false;
    }
    GdkDisplay *display = gdk_surface_get_display(surface_);
    Display *xDisplay = gdk_x11_display_get_xdisplay(display);
    const ::Window xid = gdk_x11_surface_get_xid(surface_);
    gdk_x11_display_error_trap_push(display);
    // GDK's own hints (its size limits) stay; what it leaves out is added.
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(xDisplay, xid, &hints, &supplied) == 0) {
        hints = {};
    }
    bool complete = true;
    if (gtk_window_get_resizable(window_) == FALSE) {
        // GDK's least size, the content's, is the window's (the content asks for no other size): as GDK fixes it
        // once it maps the window, so that the window manager draws no handles for resizing around it.
        complete = (hints.flags & PMinSize) != 0 && hints.min_width > 0 && hints.min_height > 0;
        if (complete) {
            hints.flags |= PMaxSize;
            hints.max_width = hints.min_width;
            hints.max_height = hints.min_height;
        }
    }
    if (placed_) {
        // The program's place, not the user's: a window manager keeps it there, and still fits a window larger than
        // the work area into it.
        hints.flags |= PPosition;
        hints.x = x_;
        hints.y = y_;
    }
    XSetWMNormalHints(xDisplay, xid, &hints);
    gdk_x11_display_error_trap_pop_ignored(display);
    return complete;
}

void GtkMapHints::endGrab() {
    GdkDisplay *display = gdk_surface_get_display(surface_);
    gdk_x11_display_ungrab(display);
    XFlush(gdk_x11_display_get_xdisplay(display));
}

} // namespace platform::ui::gtk
