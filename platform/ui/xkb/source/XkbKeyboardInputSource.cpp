/*
 * Reports the active X11 keyboard layout as an identifier and calls handlers when that identifier
 * changes. A connection is opened, its events are selected and the layout is read once; from then
 * on a GLib watch on the connection's descriptor drains events, rereads the root window's property
 * and compares the result with the cached identifier. Queries answer from that cache without
 * asking the server. The process-wide entry point chooses between this source and the Wayland one,
 * and both build their identifiers with the same function.
 */
#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include "ChangeHandlers.h"

#include "platform/logging/LoggingSystem.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/wayland/gdkwayland.h>
#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <exception>
#include <vector>

namespace platform::ui::xkb {

namespace {

// A display we could not open: no source, no notice.
class NoKeyboardInputSource final : public KeyboardInputSource {
public:
    std::optional<std::string> selectedInputSourceId() const override { return std::nullopt; }
    // The handler is dropped, but the caller still gets a distinct non-zero id that it can pass to
    // removal.
    std::uint64_t addChangeHandler(ChangeHandler) override { return ++lastId_; }
    void removeChangeHandler(std::uint64_t) override {}

private:
    std::uint64_t lastId_ = 0;
};

// The parts are views into `text`, which must outlive them. Empty parts are kept, so positions
// stay aligned: ",oss" gives "" and "oss", and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

class XkbSource final : public KeyboardInputSource {
public:
    explicit XkbSource(Display *display) : display_(display) {
        int opcode = 0;
        int error = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        hasXkb_ = XkbQueryExtension(display_, &opcode, &xkbEventBase_, &error, &major, &minor) == True;
        if (hasXkb_) {
            // Only group changes are asked for; without the detail mask each press of a modifier
            // would wake the watch too.
            XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        }
        // False creates the atom when it does not exist yet, so a property first set later is
        // still recognised.
        rulesNames_ = XInternAtom(display_, "_XKB_RULES_NAMES", False);
        XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
        selected_ = readSelectedId();
        // The watch holds a bare `this`, so it must be removed before the object goes.
        watch_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, &XkbSource::onReadable, this);
        // Events Xlib read into its queue while we set up would not wake the watch.
        drainEvents();
    }

    ~XkbSource() override {
        // The watch goes first, while the descriptor it polls is still open.
        g_source_remove(watch_);
        XCloseDisplay(display_);
    }

    XkbSource(const XkbSource &) = delete;
    XkbSource &operator=(const XkbSource &) = delete;

    std::optional<std::string> selectedInputSourceId() const override { return selected_; }

    std::uint64_t addChangeHandler(ChangeHandler handler) override { return handlers_.add(std::move(handler)); }

    void removeChangeHandler(std::uint64_t id) override { handlers_.remove(id); }

private:
    static gboolean onReadable(gint, GIOCondition, gpointer self) {
        // No exception may leave into GLib.
        try {
            static_cast<XkbSource *>(self)->drainEvents();
        } catch (const std::exception &e) {
            logging::LoggingSystem::defaultLogger().error(
                std::string("Keyboard layout change handling failed: ") + e.what());
        } catch (...) {
            logging::LoggingSystem::defaultLogger().error("Keyboard layout change handling failed");
        }
        // The watch is kept after a failure too, so later layout changes are still followed.
        return G_SOURCE_CONTINUE;
    }

    // However many events are waiting, the layout is reread at most once, after the loop.
    void drainEvents() {
        bool changed = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == rulesNames_) {
                changed = true;
            } else if (hasXkb_ && event.type == xkbEventBase_) {
                const auto *xkbEvent = reinterpret_cast<const XkbEvent *>(&event);
                if (xkbEvent->any.xkb_type == XkbStateNotify && (xkbEvent->state.changed & XkbGroupStateMask) != 0) {
                    changed = true;
                }
            }
        }
        if (!changed) {
            return;
        }
        auto selected = readSelectedId();
        // Different settings can share an identifier: going from "us" to its "intl" variant calls
        // no handler.
        if (selected == selected_) {
            return;
        }
        // Stored before the call, so a handler that asks sees the new layout. The call comes last
        // because a handler may end this source, and no member may be touched after it.
        selected_ = std::move(selected);
        handlers_.callAll();
    }

    // rules, model, layouts, variants and options, each ended by a NUL.
    std::optional<std::string> readSelectedId() const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char *data = nullptr;
        // The length is in 32-bit units, so at most 4096 bytes are read.
        int status = XGetWindowProperty(
            display_,
            DefaultRootWindow(display_),
            rulesNames_,
            0,
            1024,
            False,
            XA_STRING,
            &type,
            &format,
            &count,
            &remaining,
            &data);
        if (status != Success || data == nullptr) {
            return std::nullopt;
        }
        std::string names(reinterpret_cast<const char *>(data), count);
        // Freed before the type check, since a property of another type can also return a buffer.
        XFree(data);
        if (type != XA_STRING || format != 8) {
            return std::nullopt;
        }
        // `names` must live until the return: the fields, layouts and variants are all views into
        // it.
        auto fields = split(names, '\0');
        if (fields.size() < 3 || fields[2].empty()) {
            return std::nullopt;
        }
        auto layouts = split(fields[2], ',');
        auto variants = fields.size() > 3 ? split(fields[3], ',') : std::vector<std::string_view>{};
        std::size_t group = 0;
        XkbStateRec state;
        if (hasXkb_ && XkbGetState(display_, XkbUseCoreKbd, &state) == Success) {
            group = state.group;
        }
        // With "us,fr" and variants ",oss", group 1 gives "org.freedesktop.xkb.fr.oss"; a group
        // past the list falls back to the first layout, and a missing variant counts as empty.
        if (group >= layouts.size()) {
            group = 0;
        }
        return inputSourceIdForLayout(layouts[group], group < variants.size() ? variants[group] : std::string_view());
    }

    Display *display_;
    bool hasXkb_ = false;
    int xkbEventBase_ = 0;
    Atom rulesNames_ = None;
    guint watch_ = 0;
    std::optional<std::string> selected_;
    ChangeHandlers handlers_;
};

} // namespace

std::string inputSourceIdForLayout(std::string_view layout, std::string_view variant) {
    if (layout == "gb") {
        return "com.apple.keylayout.British";
    }
    if (layout == "de") {
        return "com.apple.keylayout.German";
    }
    if (layout == "us") {
        return "com.apple.keylayout.US";
    }
    std::string id = "org.freedesktop.xkb." + std::string(layout);
    if (!variant.empty()) {
        id += "." + std::string(variant);
    }
    return id;
}

std::shared_ptr<KeyboardInputSource> openKeyboardInputSource(const char *displayName) {
    Display *display = XOpenDisplay(displayName);
    if (display == nullptr) {
        return std::make_shared<NoKeyboardInputSource>();
    }
    // The source takes over the connection and closes it in its destructor.
    return std::make_shared<XkbSource>(display);
}

std::shared_ptr<KeyboardInputSource> systemKeyboardInputSource() {
    // Under Wayland the compositor's layout and group reach GTK's own connection; $DISPLAY, where there is one at
    // all, is another server's. Immortal, as GDK's default display is.
    if (gtk_is_initialized()) {
        GdkDisplay *display = gdk_display_get_default();
        if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
            // Opened once, on the first call that gets here; a caller served before GTK was
            // initialised keeps the source it was given.
            static auto *wayland = new std::shared_ptr<KeyboardInputSource>(
                openWaylandKeyboardInputSource(gdk_wayland_display_get_wl_display(display)));
            return *wayland;
        }
    }
    // Immortal: the display connection serves the whole process.
    static auto *source = new std::shared_ptr<KeyboardInputSource>(openKeyboardInputSource(nullptr));
    return *source;
}

} // namespace platform::ui::xkb
