#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include "ChangeHandlers.h"
#include "KeyboardLayoutTracker.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LoggingSystem.h"

#include <glib.h>
#include <wayland-client.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace platform::ui::xkb {

namespace {

// wl_seat 5 has the keyboard's and the seat's release; nothing later is needed.
constexpr std::uint32_t seatVersion = 5;

class WaylandSource;

struct QueueSource {
    GSource base;
    WaylandSource *owner;
};

// The active layout of the connection's first seat, from a wl_keyboard of our own on a queue of our own, so that
// GTK's dispatch of its default queue is left alone. The events come on GTK's connection because only the client
// whose surface has the keyboard's focus hears its modifiers, and so the active group.
class WaylandSource final : public KeyboardInputSource {
public:
    explicit WaylandSource(wl_display *display) : display_(display), queue_(wl_display_create_queue(display)) {
        auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue_);
        registry_ = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        wl_registry_add_listener(registry_, &registryListener, this);
        // The globals, the seat's capabilities, the keyboard's keymap: each comes before the next round trip's
        // answer, so the first answer is already the compositor's. The proxies made on the way take our queue.
        for (int round = 0; round < 3; ++round) {
            if (wl_display_roundtrip_queue(display_, queue_) < 0) {
                logging::LoggingSystem::defaultLogger().error(
                    "The Wayland connection failed while its keyboard was read");
                break;
            }
        }
        // No handler can have heard of a change yet.
        noticeDue_ = false;
        source_ = g_source_new(&queueSourceFuncs, sizeof(QueueSource));
        reinterpret_cast<QueueSource *>(source_)->owner = this;
        g_source_set_name(source_, "Wayland keyboard layout");
        g_source_attach(source_, nullptr);
    }

    ~WaylandSource() override {
        g_source_destroy(source_);
        g_source_unref(source_);
        releaseKeyboard();
        releaseSeat();
        wl_registry_destroy(registry_);
        (void)wl_display_flush(display_);
        // Events still queued for the proxies above go with the queue.
        wl_event_queue_destroy(queue_);
    }

    WaylandSource(const WaylandSource &) = delete;
    WaylandSource &operator=(const WaylandSource &) = delete;

    std::optional<std::string> selectedInputSourceId() const override { return tracker_.selected(); }

    std::uint64_t addChangeHandler(ChangeHandler handler) override { return handlers_.add(std::move(handler)); }

    void removeChangeHandler(std::uint64_t id) override { handlers_.remove(id); }

private:
    // GTK's own source reads the connection, and a read hands each event to its proxy's queue. A second reader on
    // the same thread would wait in wl_display_read_events for GTK's read, which can never come while it waits;
    // so this source reads nothing: it dispatches what GTK's reads left in its queue. Preparing a read fails
    // exactly when the queue holds events; a read so taken is let go at once.
    bool hasEvents() {
        if (wl_display_prepare_read_queue(display_, queue_) != 0) {
            return true;
        }
        wl_display_cancel_read(display_);
        return false;
    }

    bool dispatchEvents() {
        const bool working = wl_display_dispatch_queue_pending(display_, queue_) >= 0;
        if (working) {
            // Requests made on the way (a keyboard asked for) go out now rather than at GTK's next flush.
            (void)wl_display_flush(display_);
        } else {
            // GTK ends the program on a broken connection; until then this source would find its events again.
            logging::LoggingSystem::defaultLogger().error(
                "The Wayland connection failed; the keyboard layout is no longer followed");
        }
        // Last, outside the queue's dispatch: a handler may end this source.
        if (std::exchange(noticeDue_, false)) {
            handlers_.callAll();
        }
        return working;
    }

    void releaseKeyboard() {
        if (keyboard_ == nullptr) {
            return;
        }
        if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(keyboard_);
        } else {
            wl_keyboard_destroy(keyboard_);
        }
        keyboard_ = nullptr;
    }

    void releaseSeat() {
        if (seat_ == nullptr) {
            return;
        }
        if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) {
            wl_seat_release(seat_);
        } else {
            wl_seat_destroy(seat_);
        }
        seat_ = nullptr;
    }

    static WaylandSource *owner(GSource *source) { return reinterpret_cast<QueueSource *>(source)->owner; }

    static gboolean prepare(GSource *source, gint *timeout) {
        *timeout = -1;
        return owner(source)->hasEvents() ? TRUE : FALSE;
    }

    static gboolean check(GSource *source) { return owner(source)->hasEvents() ? TRUE : FALSE; }

    static gboolean dispatch(GSource *source, GSourceFunc, gpointer) {
        return platform::core::guardCallback("The Wayland keyboard layout's event source", G_SOURCE_CONTINUE, [&] {
            return owner(source)->dispatchEvents() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        });
    }

    static void
    onGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t version) {
        auto *self = static_cast<WaylandSource *>(data);
        if (self->seat_ != nullptr || std::string_view(interface) != wl_seat_interface.name) {
            return;
        }
        self->seatName_ = name;
        self->seat_ = static_cast<wl_seat *>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, seatVersion)));
        wl_seat_add_listener(self->seat_, &seatListener, self);
    }

    static void onGlobalRemove(void *data, wl_registry *, std::uint32_t name) {
        auto *self = static_cast<WaylandSource *>(data);
        // The layout last known stays reported: it is the best there is until a seat comes back.
        if (self->seat_ != nullptr && name == self->seatName_) {
            self->releaseKeyboard();
            self->releaseSeat();
        }
    }

    static void onCapabilities(void *data, wl_seat *seat, std::uint32_t capabilities) {
        auto *self = static_cast<WaylandSource *>(data);
        const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        if (hasKeyboard && self->keyboard_ == nullptr) {
            self->keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->keyboard_, &keyboardListener, self);
        } else if (!hasKeyboard) {
            self->releaseKeyboard();
        }
    }

    static void onSeatName(void *, wl_seat *, const char *) {}

    static void onKeymap(void *data, wl_keyboard *, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        auto *self = static_cast<WaylandSource *>(data);
        const bool changed = platform::core::guardCallback("The Wayland keyboard's keymap handler", false, [&] {
            return self->tracker_.takeKeymap(format, fd, size);
        });
        ::close(fd);
        self->noticeDue_ = self->noticeDue_ || changed;
    }

    static void onEnter(void *, wl_keyboard *, std::uint32_t, wl_surface *, wl_array *) {}

    static void onLeave(void *, wl_keyboard *, std::uint32_t, wl_surface *) {}

    static void onKey(void *, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

    static void onModifiers(
        void *data,
        wl_keyboard *,
        std::uint32_t,
        std::uint32_t depressed,
        std::uint32_t latched,
        std::uint32_t locked,
        std::uint32_t group) {
        auto *self = static_cast<WaylandSource *>(data);
        const bool changed = platform::core::guardCallback("The Wayland keyboard's modifiers handler", false, [&] {
            return self->tracker_.takeModifiers(depressed, latched, locked, group);
        });
        self->noticeDue_ = self->noticeDue_ || changed;
    }

    static void onRepeatInfo(void *, wl_keyboard *, std::int32_t, std::int32_t) {}

    // GLib takes its functions by a pointer to non-const.
    static inline GSourceFuncs queueSourceFuncs{prepare, check, dispatch, nullptr, nullptr, nullptr};
    static constexpr wl_registry_listener registryListener{onGlobal, onGlobalRemove};
    static constexpr wl_seat_listener seatListener{onCapabilities, onSeatName};
    static constexpr wl_keyboard_listener keyboardListener{
        onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeatInfo};

    wl_display *display_;
    wl_event_queue *queue_;
    wl_registry *registry_ = nullptr;
    wl_seat *seat_ = nullptr;
    std::uint32_t seatName_ = 0;
    wl_keyboard *keyboard_ = nullptr;
    GSource *source_ = nullptr;
    KeyboardLayoutTracker tracker_;
    // The selection changed while the queue was dispatched; the handlers are called once it is done.
    bool noticeDue_ = false;
    ChangeHandlers handlers_;
};

} // namespace

std::shared_ptr<KeyboardInputSource> openWaylandKeyboardInputSource(wl_display *display) {
    return std::make_shared<WaylandSource>(display);
}

} // namespace platform::ui::xkb
