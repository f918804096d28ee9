#include "platform/ui/gtk/GtkBackend.h"

#include "platform/ui/gtk/GtkPrinting.h"

#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Event.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCodeTable.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include "GtkAppearance.h"
#include "GtkApplicationLaunch.h"
#include "GtkApplicationMenu.h"
#include "GtkCollectionView.h"
#include "GtkControls.h"
#include "GtkFrameSurface.h"
#include "GtkPointerTracking.h"
#include "GtkSearchField.h"
#include "GtkSheets.h"
#include "GtkSplitView.h"
#include "GtkSwitch.h"
#include "GtkTableView.h"
#include "GtkToolbar.h"
#include "GtkWindowPlacement.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

bool installed = false;
GMainLoop *mainLoop = nullptr;

platform::logging::Logger logger() {
    return platform::logging::LoggingSystem::defaultLogger();
}

std::string cssColor(const Color &c) {
    char text[64];
    std::snprintf(
        text,
        sizeof text,
        "rgba(%d,%d,%d,%.3f)",
        static_cast<int>(std::lround(c.red * 255)),
        static_cast<int>(std::lround(c.green * 255)),
        static_cast<int>(std::lround(c.blue * 255)),
        c.alpha);
    return text;
}

// Byte offset of code point |index| in UTF-8 |text|.
std::size_t byteOffset(const std::string &text, std::size_t index) {
    const char *begin = text.c_str();
    const char *at =
        g_utf8_offset_to_pointer(begin, static_cast<glong>(std::min<std::size_t>(index, g_utf8_strlen(begin, -1))));
    return static_cast<std::size_t>(at - begin);
}

// Replaces the widget's own style sheet.
void setCss(GtkWidget *widget, const std::string &css) {
    auto *provider = static_cast<GtkCssProvider *>(g_object_get_data(G_OBJECT(widget), "quorvel-css"));
    if (provider == nullptr) {
        provider = gtk_css_provider_new();
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(
            gtk_widget_get_style_context(widget),
            GTK_STYLE_PROVIDER(provider),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_set_data_full(G_OBJECT(widget), "quorvel-css", provider, g_object_unref);
    }
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
}

// The modifier keys by evdev code: the flags they hold, device-independent bit and left or right bit together, as
// the callers' key handling reads them. Super is Command, Alt is Option.
struct ModifierKey {
    std::uint16_t evdev;
    std::uint32_t flags;
};
constexpr ModifierKey modifierKeys[] = {
    {42, 0x20002},   // left Shift
    {54, 0x20004},   // right Shift
    {29, 0x40001},   // left Control
    {97, 0x42000},   // right Control
    {56, 0x80020},   // left Alt
    {100, 0x80040},  // right Alt (AltGr)
    {125, 0x100008}, // left Super
    {126, 0x100010}, // right Super
};
constexpr std::uint16_t capsLockEvdev = 58;
constexpr std::uint32_t capsLockFlag = 0x10000;

// The modifier bits held now, as the key events told them, and the keys held (to tell repeats).
std::uint32_t heldModifierBits = 0;
std::unordered_set<std::uint16_t> heldKeys;

const ModifierKey *modifierKeyOf(std::uint16_t evdev) {
    for (const auto &m : modifierKeys) {
        if (m.evdev == evdev) {
            return &m;
        }
    }
    return nullptr;
}

std::uint32_t heldFlags() {
    std::uint32_t flags = 0;
    for (const auto &m : modifierKeys) {
        if ((heldModifierBits & (m.flags & 0xFFFF)) != 0) {
            flags |= m.flags;
        }
    }
    return flags;
}

// British and German layouts: the key left of 1 and the ISO key beside left Shift swap places on a Mac ISO
// keyboard, and the key tables downstream expect what such a keyboard reports.
std::optional<std::uint16_t> macKeyCodeFor(std::uint16_t evdev) {
    auto code = KeyCodeTable::macKeyCode(evdev);
    if (code && (evdev == 41 || evdev == 86)) {
        auto id = xkb::systemKeyboardInputSource()->selectedInputSourceId();
        if (id && (*id == "com.apple.keylayout.British" || *id == "com.apple.keylayout.German")) {
            code = evdev == 41 ? 10 : 50;
        }
    }
    return code;
}

bool capsLockOn(GdkModifierType state) {
    return (state & GDK_LOCK_MASK) != 0;
}

// A key of the toolkit as the model's event for |window|; whether the window took it (no monitor kept it).
bool deliverKey(Window &window, guint keyval, guint keycode, GdkModifierType state, bool pressed) {
    if (keycode < 8) {
        return true;
    }
    const auto evdev = static_cast<std::uint16_t>(keycode - 8);
    KeyEvent event;
    event.evdevCode = evdev;
    bool caps = capsLockOn(state);
    if (const auto *modifier = modifierKeyOf(evdev)) {
        const std::uint32_t bit = modifier->flags & 0xFFFF;
        heldModifierBits = pressed ? heldModifierBits | bit : heldModifierBits & ~bit;
        event.type = KeyEvent::Type::flagsChanged;
    } else if (evdev == capsLockEvdev) {
        // The event's state is the one before the key: a press turns it over.
        if (pressed) {
            caps = !caps;
        }
        event.type = KeyEvent::Type::flagsChanged;
    } else {
        event.type = pressed ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
        event.isRepeat = pressed && heldKeys.contains(evdev);
        if (pressed) {
            heldKeys.insert(evdev);
        } else {
            heldKeys.erase(evdev);
        }
        if (gunichar c = gdk_keyval_to_unicode(keyval); c != 0) {
            char utf8[8] = {};
            event.characters.assign(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
        }
    }
    const auto code = macKeyCodeFor(evdev);
    if (!code) {
        logger().debug("A key without a counterpart on a Mac keyboard was dropped: evdev " + std::to_string(evdev));
        return true;
    }
    event.keyCode = *code;
    event.modifierFlags = heldFlags() | (caps ? capsLockFlag : 0);
    Application::shared().setCurrentModifierFlags(event.modifierFlags);
    return window.sendKeyEvent(event);
}

// The lowest bottom edge of the display's monitors, in GDK's coordinates: the model's y = 0.
int displayBottom() {
    GdkDisplay *display = gdk_display_get_default();
    GListModel *monitors = display != nullptr ? gdk_display_get_monitors(display) : nullptr;
    int bottom = 0;
    for (guint i = 0; monitors != nullptr && i < g_list_model_get_n_items(monitors); ++i) {
        auto *monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        bottom = std::max(bottom, r.y + r.height);
        g_object_unref(monitor);
    }
    return bottom;
}

class GtkWindowPeer;

// The window the model made key while GTK had not reported it active yet, and the end of the wait for that report.
// GTK reports focus changes late: the window whose menu the user chose from can report that it is active again
// (its menu's popover closing) after the model has made another window key, and taking that for the user's doing
// would take the key from the window just made key, which closes itself then if it closes on losing the key. While
// the report is awaited, another window's report that it became active is not taken; once the wait is over, the
// model follows what GTK reports.
struct AwaitedActivation {
    GtkWindowPeer *peer = nullptr;
    guint timer = 0;
};
AwaitedActivation awaitedActivation;
constexpr guint activationWaitMs = 1000;

void endAwaitedActivation() {
    if (awaitedActivation.timer != 0) {
        g_source_remove(awaitedActivation.timer);
    }
    awaitedActivation = {};
}

// What a signal handler needs: the peer and the view, checked before use (the view may be gone).
struct SignalTarget {
    GtkWindowPeer *peer;
    View *view;
};

// The container of a view: a point lies inside it only where the view's hit test finds a view, so that an overlay
// that lets clicks through (a loading overlay whose box is hidden) does not take them from the views beneath it.
struct ViewFixed {
    GtkFixed parent;
};
struct ViewFixedClass {
    GtkFixedClass parentClass;
};
gboolean viewFixedContains(GtkWidget *widget, double x, double y);
GType viewFixedType() {
    static GType type = g_type_register_static_simple(
        GTK_TYPE_FIXED,
        "QuorvelViewFixed",
        sizeof(ViewFixedClass),
        +[](gpointer klass, gpointer) { GTK_WIDGET_CLASS(klass)->contains = viewFixedContains; },
        sizeof(ViewFixed),
        nullptr,
        GTypeFlags(0));
    return type;
}
constexpr const char *viewFixedTargetKey = "quorvel-view-target";

// A holder whose one child does not count for its size, only its own size request does; the child gets at least
// the holder's size, or its own minimum. A plain container asks for its children's sizes: a clip view's document
// larger than the clip view, as a fixed remote resolution can be, would hold the window at least that large, and
// so would views that still have the full screen's size when the window leaves it.
struct OwnSizeHolder {
    GtkWidget parent;
};
struct OwnSizeHolderClass {
    GtkWidgetClass parentClass;
};
GType ownSizeHolderType() {
    static GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET,
        "QuorvelOwnSizeHolder",
        sizeof(OwnSizeHolderClass),
        +[](gpointer klass, gpointer) {
            auto *widgetClass = GTK_WIDGET_CLASS(klass);
            widgetClass->measure = +[](GtkWidget *,
                                       GtkOrientation,
                                       int,
                                       int *minimum,
                                       int *natural,
                                       int *minimumBaseline,
                                       int *naturalBaseline) {
                for (int *value : {minimum, natural}) {
                    if (value != nullptr) {
                        *value = 0;
                    }
                }
                for (int *value : {minimumBaseline, naturalBaseline}) {
                    if (value != nullptr) {
                        *value = -1;
                    }
                }
            };
            widgetClass->size_allocate = +[](GtkWidget *widget, int width, int height, int) {
                for (GtkWidget *child = gtk_widget_get_first_child(widget); child != nullptr;
                     child = gtk_widget_get_next_sibling(child)) {
                    GtkRequisition minimum{};
                    gtk_widget_get_preferred_size(child, &minimum, nullptr);
                    const GtkAllocation allocation{
                        0, 0, std::max(width, minimum.width), std::max(height, minimum.height)};
                    gtk_widget_size_allocate(child, &allocation, -1);
                }
            };
            static GObjectClass *parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
            G_OBJECT_CLASS(klass)->dispose = +[](GObject *object) {
                while (GtkWidget *child = gtk_widget_get_first_child(GTK_WIDGET(object))) {
                    gtk_widget_unparent(child);
                }
                parentClass->dispose(object);
            };
        },
        sizeof(OwnSizeHolder),
        nullptr,
        GTypeFlags(0));
    return type;
}

class GtkWindowPeer final : public WindowPeer {
public:
    explicit GtkWindowPeer(Window &window) : window_(window), toolbar_(window) {
        widget_ = newToplevelWindow();
        g_object_ref_sink(widget_);
        showMenuBar(widget_, window_.showsMenuBar());
        // The toolbar above the content (GtkToolbar.cpp); the window's size is the content's, the toolbar's and
        // the menu bar's.
        overlay_ = gtk_overlay_new();
        column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_overlay_set_child(GTK_OVERLAY(overlay_), column_);
        gtk_window_set_child(widget_, overlay_);
        toolbar_.attach(GTK_BOX(column_), GTK_OVERLAY(overlay_));
        g_signal_connect(
            widget_,
            "close-request",
            G_CALLBACK(+[](GtkWindow *, gpointer self) -> gboolean {
                // The model decides, also when its delegate fails; hiding follows from it.
                guardCallback("The GTK close-request handler of a window", [self] {
                    static_cast<GtkWindowPeer *>(self)->window_.performClose();
                });
                return TRUE;
            }),
            this);
        g_signal_connect(
            widget_,
            "notify::is-active",
            G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer self) {
                guardCallback("The GTK is-active handler of a window", [object, self] {
                    static_cast<GtkWindowPeer *>(self)->activeChanged(
                        gtk_window_is_active(GTK_WINDOW(object)) != FALSE);
                });
            }),
            this);
        auto onSize = +[](GObject *object, GParamSpec *, gpointer self) {
            guardCallback("The GTK size handler of a window", [object, self] {
                auto *peer = static_cast<GtkWindowPeer *>(self);
                int width = 0;
                int height = 0;
                gtk_window_get_default_size(GTK_WINDOW(object), &width, &height);
                height -= peer->toolbar_.height() + menuBarHeight(GTK_WINDOW(object));
                Size current = peer->window_.contentSize();
                // The default size is the window's own, kept for its return from full screen; in full screen the
                // surface tells the desktop's size.
                if (peer->window_.isFullScreen() || peer->window_.isInFullScreenTransition() ||
                    peer->awaitingFullScreenSize()) {
                    return;
                }
                if (peer->updating_ || width <= 0 || height <= 0 ||
                    (width == static_cast<int>(current.width) && height == static_cast<int>(current.height))) {
                    return;
                }
                // GTK takes the sizes the desktop gives while it settles a return from full screen (the full
                // screen's among them) as the window's own: they are not the user's (surfaceResized asks for the
                // model's size again).
                if (peer->settlingFullScreenExit_) {
                    return;
                }
                peer->window_.userResize({static_cast<double>(width), static_cast<double>(height)});
                peer->restartLiveResizeTimer();
            });
        };
        g_signal_connect(widget_, "notify::default-width", G_CALLBACK(onSize), this);
        g_signal_connect(widget_, "notify::default-height", G_CALLBACK(onSize), this);
        g_signal_connect(
            widget_,
            "notify::fullscreened",
            G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer self) {
                guardCallback("The GTK full-screen handler of a window", [object, self] {
                    auto *peer = static_cast<GtkWindowPeer *>(self);
                    if (gtk_window_is_fullscreen(GTK_WINDOW(object)) != FALSE) {
                        peer->awaitFullScreenSize();
                    } else {
                        peer->leftFullScreen();
                    }
                });
            }),
            this);
        // Full screen changes the surface, not the default size: the model follows the surface meanwhile.
        g_signal_connect(
            widget_,
            "realize",
            G_CALLBACK(+[](GtkWidget *widget, gpointer self) {
                GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget));
                auto onSurfaceSize = +[](GObject *, GParamSpec *, gpointer peer) {
                    guardCallback("The GTK surface size handler of a window", [peer] {
                        static_cast<GtkWindowPeer *>(peer)->surfaceResized();
                    });
                };
                g_signal_connect(surface, "notify::width", G_CALLBACK(onSurfaceSize), self);
                g_signal_connect(surface, "notify::height", G_CALLBACK(onSurfaceSize), self);
            }),
            this);
        // The X server showing the window (its window manager has placed it by then) or the desktop moving it (the
        // user dragging it): the place the model asked for follows, or else the model follows the desktop.
        changesHandler_ = connectToplevelChanges(
            widget_, +[](gpointer self) { static_cast<GtkWindowPeer *>(self)->desktopChangedWindow(); }, this);
        GtkEventController *keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(
            keys,
            "key-pressed",
            G_CALLBACK(
                +[](GtkEventControllerKey *c, guint keyval, guint keycode, GdkModifierType state, gpointer self)
                    -> gboolean {
                    bool taken = false;
                    guardCallback("The GTK key-press handler of a window", [&] {
                        taken = !deliverKey(static_cast<GtkWindowPeer *>(self)->window_, keyval, keycode, state, true);
                    });
                    (void)c;
                    return taken ? TRUE : FALSE;
                }),
            this);
        g_signal_connect(
            keys,
            "key-released",
            G_CALLBACK(+[](GtkEventControllerKey *, guint keyval, guint keycode, GdkModifierType state, gpointer self) {
                guardCallback("The GTK key-release handler of a window", [&] {
                    (void)deliverKey(static_cast<GtkWindowPeer *>(self)->window_, keyval, keycode, state, false);
                });
            }),
            this);
        gtk_widget_add_controller(GTK_WIDGET(widget_), keys);
        applyWindow();
        rebuild();
        applyToolbar(wantsFullScreen());
    }

    ~GtkWindowPeer() override {
        if (awaitedActivation.peer == this) {
            endAwaitedActivation();
        }
        for (guint timer :
             {liveResizeTimer_, fullScreenSizeTimer_, fullScreenExitTimer_, placementIdle_, changeIdle_}) {
            if (timer != 0) {
                g_source_remove(timer);
            }
        }
        disconnectXEvents(changesHandler_);
        g_signal_handlers_disconnect_by_data(widget_, this);
        if (GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_))) {
            g_signal_handlers_disconnect_by_data(surface, this);
        }
        nodes_.clear();
        gtk_window_destroy(widget_);
        g_object_unref(widget_);
    }

    GtkWindow *widget() const { return widget_; }

    bool appliesFullScreen() const override { return true; }

    // How long the desktop gets to give a window the size of its screen once it reports full screen, and to settle
    // the window's own size once it reports it left; whatever size it gave then stands.
    static constexpr guint fullScreenSettleMs = 1000;

    [[nodiscard]] bool awaitingFullScreenSize() const { return fullScreenSizeTimer_ != 0; }

    // GTK reports full screen before the desktop has given the surface the screen's size: the model hears of it
    // once the surface has that size (or the wait is over), with the new content size already in place, so that
    // whatever the full screen sets off (a new remote layout) reads the full screen's size.
    void awaitFullScreenSize() {
        if (awaitingFullScreenSize() || (window_.isFullScreen() && !window_.isInFullScreenTransition())) {
            return;
        }
        sizeBeforeFullScreen_ = window_.contentSize();
        endSettlingFullScreenExit();
        if (surfaceFillsItsMonitor()) {
            enteredFullScreen();
            return;
        }
        fullScreenSizeTimer_ = g_timeout_add(
            fullScreenSettleMs,
            +[](gpointer self) -> gboolean {
                guardCallback("The GTK full-screen size timer of a window", [self] {
                    auto *peer = static_cast<GtkWindowPeer *>(self);
                    peer->fullScreenSizeTimer_ = 0;
                    peer->enteredFullScreen();
                });
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void enteredFullScreen() {
        if (fullScreenSizeTimer_ != 0) {
            g_source_remove(fullScreenSizeTimer_);
            fullScreenSizeTimer_ = 0;
        }
        if (GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_))) {
            const int width = gdk_surface_get_width(surface);
            const int height = gdk_surface_get_height(surface) - menuBarHeight(widget_);
            if (width > 0 && height > 0) {
                window_.desktopResized({static_cast<double>(width), static_cast<double>(height)});
            }
        }
        window_.fullScreenTransitionDidEnd(true);
        fullScreenContentSize_ = window_.contentSize();
    }

    // The model hears of it at once (it restores the window's size and place); GTK then still reports sizes the
    // desktop gives on the way back for a while.
    void leftFullScreen() {
        if (fullScreenSizeTimer_ != 0) {
            g_source_remove(fullScreenSizeTimer_);
            fullScreenSizeTimer_ = 0;
        }
        leftFullScreen_ = true;
        endSettlingFullScreenExit();
        settlingFullScreenExit_ = true;
        fullScreenExitTimer_ = g_timeout_add(
            fullScreenSettleMs,
            +[](gpointer self) -> gboolean {
                guardCallback("The GTK full-screen exit timer of a window", [self] {
                    auto *peer = static_cast<GtkWindowPeer *>(self);
                    peer->fullScreenExitTimer_ = 0;
                    peer->settlingFullScreenExit_ = false;
                    peer->applyWindow();
                });
                return G_SOURCE_REMOVE;
            },
            this);
        window_.fullScreenTransitionDidEnd(false);
        surfaceResized();
    }

    // Asks GTK for the model's size, unless the window is in full screen or on its way there or back: then the
    // default size is the one the window returns to, and the content's size the screen's.
    void applyWindowSize() {
        if (!aroundFullScreen()) {
            setWindowSize();
        }
    }

    // In full screen, or on the way there or back: the desktop holds the window's size and place.
    [[nodiscard]] bool aroundFullScreen() const {
        return window_.isFullScreen() || window_.isInFullScreenTransition() || awaitingFullScreenSize() ||
               settlingFullScreenExit_;
    }

    void setWindowSize() {
        const bool updating = updating_;
        updating_ = true;
        Size size = window_.contentSize();
        gtk_window_set_default_size(
            widget_, static_cast<int>(size.width), static_cast<int>(size.height) + decorationHeight());
        applyContentRequest();
        updating_ = updating;
    }

    // What the content asks GTK for: a window the user resizes down to the model's minimum content size, any
    // other the model's content size, which GTK then gives it.
    void applyContentRequest() {
        if (root_ == nullptr) {
            return;
        }
        const Size size = window_.isResizable() ? window_.contentMinSize() : window_.contentSize();
        gtk_widget_set_size_request(root_, static_cast<int>(size.width), static_cast<int>(size.height));
    }

    void endSettlingFullScreenExit() {
        if (fullScreenExitTimer_ != 0) {
            g_source_remove(fullScreenExitTimer_);
            fullScreenExitTimer_ = 0;
        }
        settlingFullScreenExit_ = false;
    }

    // Whether the surface has the size of the monitor that shows it.
    [[nodiscard]] bool surfaceFillsItsMonitor() const {
        GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_));
        if (surface == nullptr) {
            return false;
        }
        GdkMonitor *monitor = monitorOf(window_);
        if (monitor == nullptr) {
            monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
        }
        if (monitor == nullptr) {
            return false;
        }
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        return gdk_surface_get_width(surface) == geometry.width && gdk_surface_get_height(surface) == geometry.height;
    }

    // The surface's size as the model's content size while the window is in full screen; once it left, the size
    // it had before, which the desktop is then held to until it settles.
    void surfaceResized() {
        GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_));
        if (surface == nullptr) {
            return;
        }
        if (awaitingFullScreenSize()) {
            if (surfaceFillsItsMonitor()) {
                enteredFullScreen();
            }
            return;
        }
        const bool transition = window_.isInFullScreenTransition();
        const bool inFullScreen = window_.isFullScreen() && !transition;
        int width = 0;
        int height = 0;
        if (inFullScreen) {
            width = gdk_surface_get_width(surface);
            height = gdk_surface_get_height(surface) - menuBarHeight(widget_);
        } else if (!transition && leftFullScreen_) {
            // Back from full screen, unless the model's delegate has given the window a size of its own.
            leftFullScreen_ = false;
            if (window_.contentSize() == fullScreenContentSize_) {
                width = static_cast<int>(sizeBeforeFullScreen_.width);
                height = static_cast<int>(sizeBeforeFullScreen_.height);
            }
        }
        if (width > 0 && height > 0) {
            window_.desktopResized({static_cast<double>(width), static_cast<double>(height)});
        }
        if (inFullScreen) {
            fullScreenContentSize_ = window_.contentSize();
        }
        if (settlingFullScreenExit_ && !window_.isFullScreen() && !transition) {
            const Size content = window_.contentSize();
            if (gdk_surface_get_width(surface) == static_cast<int>(content.width) &&
                gdk_surface_get_height(surface) == static_cast<int>(content.height) + decorationHeight()) {
                // Back at the model's size: the desktop is done.
                endSettlingFullScreenExit();
            } else if (!surfaceFillsItsMonitor()) {
                // A size of the desktop's own (GTK's default size follows it): the model's is asked for again.
                // Asked for before this point, while the desktop was still busy leaving full screen, it can be lost.
                setWindowSize();
            }
        }
    }

    // GTK has no live resize: a burst of the user's size changes ends once the size stayed put this long.
    static constexpr guint liveResizeQuietMs = 250;

    void restartLiveResizeTimer() {
        if (liveResizeTimer_ != 0) {
            g_source_remove(liveResizeTimer_);
        }
        liveResizeTimer_ = g_timeout_add(
            liveResizeQuietMs,
            +[](gpointer self) -> gboolean {
                guardCallback("The GTK live-resize timer of a window", [self] {
                    auto *peer = static_cast<GtkWindowPeer *>(self);
                    peer->liveResizeTimer_ = 0;
                    peer->window_.userEndLiveResize();
                });
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void windowChanged(std::string_view property) override {
        // The model following the desktop's place for the window: nothing to apply.
        if (property == "frame" && followingDesktop_) {
            return;
        }
        if (property == "contentView") {
            rebuild();
            return;
        }
        if (property == "visible" || property == "front") {
            if (window_.isVisible()) {
                gtk_window_present(widget_);
            } else {
                if (awaitedActivation.peer == this) {
                    endAwaitedActivation();
                }
                gtk_widget_set_visible(GTK_WIDGET(widget_), FALSE);
            }
            return;
        }
        if (property == "key") {
            keyChanged();
            return;
        }
        if (property == "placement") {
            schedulePlacement();
            return;
        }
        if (property == "level" && window_.level() != windowLevelNormal) {
            logger().debug(
                "GTK cannot keep a window at a level; level " + std::to_string(window_.level()) + " ignored");
        }
        if (property == "frame" && window_.requestedPlacement() != Window::Placement::none) {
            schedulePlacement();
        }
        if (property == "toolbar" || property == "menuButton") {
            applyToolbar(wantsFullScreen());
            return;
        }
        if (property == "menuBar") {
            showMenuBar(widget_, window_.showsMenuBar());
        }
        if (property == "miniaturized" && window_.isMiniaturized()) {
            gtk_window_minimize(widget_);
            return;
        }
        if (property == "fullScreen") {
            // A transition asks for the state it enters; GTK reports it applied through "fullscreened".
            const bool entering = window_.isInFullScreenTransition() ? !window_.isFullScreen() : window_.isFullScreen();
            applyToolbar(entering);
            if (entering) {
                // The full screen places the window (the place the model gave it before says which monitor).
                window_.placementHandled();
                // Full screen on another monitor moves the window to that monitor's corner first, and the desktop
                // then gives it that place back when it leaves: only a window on another monitor is sent there.
                GdkMonitor *monitor = monitorOf(window_);
                GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_));
                if (monitor != nullptr && surface != nullptr &&
                    monitor != gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface)) {
                    gtk_window_fullscreen_on_monitor(widget_, monitor);
                } else {
                    gtk_window_fullscreen(widget_);
                }
            } else {
                gtk_window_unfullscreen(widget_);
            }
            return;
        }
        applyWindow();
    }

    // GTK's report that the window became active or stopped being: the model's key window follows, unless another
    // window's activation is awaited (AwaitedActivation).
    void activeChanged(bool active) {
        if (updating_) {
            return;
        }
        if (active && awaitedActivation.peer == this) {
            endAwaitedActivation();
        } else if (active && awaitedActivation.peer != nullptr) {
            logger().debug(
                "A late report that window \"" + window_.identifier() + "\" became active was ignored: \"" +
                awaitedActivation.peer->window_.identifier() + "\" was made key after it");
            return;
        }
        window_.userChangedKey(active);
    }

    // The model made the window key, or it stopped being key: GTK's report that it is active is awaited when GTK
    // does not call it active yet.
    void keyChanged() {
        if (!window_.isKeyWindow()) {
            if (awaitedActivation.peer == this) {
                endAwaitedActivation();
            }
            return;
        }
        if (!window_.isVisible() || gtk_window_is_active(widget_) != FALSE) {
            return;
        }
        endAwaitedActivation();
        awaitedActivation.peer = this;
        awaitedActivation.timer = g_timeout_add(
            activationWaitMs,
            +[](gpointer) -> gboolean {
                guardCallback("The GTK activation timer", [] {
                    awaitedActivation.timer = 0;
                    endAwaitedActivation();
                    // The wait is over: the window GTK calls active is the key window, if there is one.
                    for (const auto &window : Application::shared().windows()) {
                        auto *peer = dynamic_cast<GtkWindowPeer *>(window->peer());
                        if (peer != nullptr && !window->isKeyWindow() && gtk_window_is_active(peer->widget_)) {
                            window->userChangedKey(true);
                            break;
                        }
                    }
                });
                return G_SOURCE_REMOVE;
            },
            nullptr);
    }

    // The model asked for a place: carried out once the main loop is done with what asked for it (a frame set, then
    // full screen entered at once, is no place to go to). A place asked for in or around full screen is the
    // desktop's to give: leaving full screen, it puts the window back where it was before (the frame the model
    // restores then).
    void schedulePlacement() {
        if (aroundFullScreen()) {
            window_.placementHandled();
            return;
        }
        if (!canPlaceWindows(widget_)) {
            window_.placementHandled();
            static bool told = false;
            if (!std::exchange(told, true)) {
                logger().debug("This desktop places windows itself; windows stay where it puts them");
            }
            return;
        }
        if (placementIdle_ != 0 || window_.requestedPlacement() == Window::Placement::none) {
            return;
        }
        placementIdle_ = g_idle_add(
            +[](gpointer self) -> gboolean {
                guardCallback("The GTK placement of a window", [self] {
                    auto *peer = static_cast<GtkWindowPeer *>(self);
                    peer->placementIdle_ = 0;
                    peer->applyPlacement();
                });
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // Places the window as the model asked (Window::requestedPlacement): centred on its screen's work area, a third
    // of the free height above it, or at the model's frame; either way with the frame the window manager draws
    // around it inside the work area where it fits (the top-left corner where it does not). Only once the X server
    // shows the window, since the window manager places a window by itself as it maps it; never in or around full
    // screen (schedulePlacement). A window already where it is asked to be is not moved.
    void applyPlacement() {
        GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_));
        if (window_.requestedPlacement() == Window::Placement::none || surface == nullptr ||
            !shownByTheServer(widget_)) {
            return;
        }
        if (aroundFullScreen()) {
            window_.placementHandled();
            return;
        }
        const bool centred = window_.requestedPlacement() == Window::Placement::centered;
        window_.placementHandled();
        GdkMonitor *monitor = monitorOf(window_);
        if (monitor == nullptr) {
            monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
        }
        if (monitor == nullptr) {
            return;
        }
        const GdkRectangle area = workArea(monitor);
        const FrameExtents frame = frameExtents(widget_);
        const Size content = window_.contentSize();
        const int width = static_cast<int>(content.width);
        const int height = static_cast<int>(content.height) + decorationHeight();
        // A surface drawn with its own shadows begins that far before the window.
        double shadowX = 0;
        double shadowY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(widget_), &shadowX, &shadowY);
        const int shadowLeft = static_cast<int>(std::lround(shadowX));
        const int shadowTop = static_cast<int>(std::lround(shadowY));
        const int frameWidth = width + frame.left + frame.right;
        const int frameHeight = height + frame.top + frame.bottom;
        int frameX = 0;
        int frameY = 0;
        if (centred) {
            frameX = area.x + (area.width - frameWidth) / 2;
            frameY = area.y + (area.height - frameHeight) / 3;
        } else {
            // The model's content rectangle, y up from the bottom of the screens, as the display has it.
            const Rect f = window_.frame();
            frameX = static_cast<int>(std::lround(f.origin.x)) - frame.left;
            frameY = displayBottom() - static_cast<int>(std::lround(f.origin.y + f.size.height)) - decorationHeight() -
                     frame.top;
        }
        frameX = std::max(area.x, std::min(frameX, area.x + area.width - frameWidth));
        frameY = std::max(area.y, std::min(frameY, area.y + area.height - frameHeight));
        // The surface's corner lies inside the frame, the shadow GTK draws around a window without one outside.
        const int x = frameX + frame.left - shadowLeft;
        const int y = frameY + frame.top - shadowTop;
        if (const auto now = toplevelPosition(widget_); now && std::abs(now->x - x) <= 1 && std::abs(now->y - y) <= 1) {
            return;
        }
        (void)moveToplevel(widget_, frameX - shadowLeft, frameY - shadowTop);
    }

    // The X server showed, moved or resized the window: once GTK has laid the window out at its new size (a burst
    // of moves as the user drags it read once), the place the model asked for is carried out, or else the model's
    // frame follows the window's, unless the window is in or around full screen, where the model has the screen's
    // frame.
    void desktopChangedWindow() {
        if (changeIdle_ != 0) {
            return;
        }
        changeIdle_ = g_idle_add(
            +[](gpointer self) -> gboolean {
                guardCallback("The GTK move handler of a window", [self] {
                    auto *peer = static_cast<GtkWindowPeer *>(self);
                    peer->changeIdle_ = 0;
                    if (peer->window_.requestedPlacement() != Window::Placement::none) {
                        peer->applyPlacement();
                    } else {
                        peer->followDesktopPlace();
                    }
                });
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void followDesktopPlace() {
        if (!shownByTheServer(widget_) || aroundFullScreen()) {
            return;
        }
        const auto at = toplevelPosition(widget_);
        if (!at) {
            return;
        }
        double shadowX = 0;
        double shadowY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(widget_), &shadowX, &shadowY);
        const double left = at->x + shadowX;
        const double top = at->y + shadowY + decorationHeight();
        followingDesktop_ = true;
        window_.desktopMoved({left, displayBottom() - top - window_.contentSize().height});
        followingDesktop_ = false;
    }

    void viewChanged(View &view, std::string_view property) override {
        auto found = nodes_.find(&view);
        if (found == nodes_.end()) {
            if (!toolbar_.viewChanged(view, property)) {
                cellChanged(view);
            }
            return;
        }
        Node &node = found->second;
        if (auto *table = dynamic_cast<TableView *>(&view); table && node.control != nullptr && property != "frame" &&
                                                            property != "hidden" && property != "alpha" &&
                                                            property != "subviews") {
            tableViewChanged(node.control, *table, property);
            return;
        }
        if (auto *surface = dynamic_cast<FrameSurface *>(&view); surface && node.control != nullptr) {
            if (property == "pixels" || property == "buffer" || property == "cursor") {
                frameSurfaceChanged(node.control, *surface, property);
                return;
            }
            if (property == "frame") {
                frameSurfaceChanged(node.control, *surface, "cursor");
            }
        }
        if (auto *grid = dynamic_cast<CollectionView *>(&view); grid && node.control != nullptr) {
            collectionViewChanged(node.control, *grid, property);
            if (property != "frame") {
                return;
            }
        }
        if (property == "boundsOrigin") {
            for (View *child : node.children) {
                if (auto c = nodes_.find(child); c != nodes_.end()) {
                    place(c->second);
                }
            }
            applyClipScroll(node);
            return;
        }
        if (property == "subviews") {
            removeChildren(node);
            for (const auto &child : view.subviews()) {
                build(*child, childrenFixed(node), view.frame().size.height);
            }
            return;
        }
        if (property == "frame") {
            place(node);
            for (View *child : node.children) {
                if (auto c = nodes_.find(child); c != nodes_.end()) {
                    place(c->second);
                }
            }
            // A document's new size is its clip view's new extent.
            if (auto clip = nodes_.find(view.superview()); clip != nodes_.end() && clip->second.clipContent) {
                applyClipScroll(clip->second);
            }
            return;
        }
        if (property == "hidden") {
            gtk_widget_set_visible(node.fixed, !view.isHidden());
            return;
        }
        if (property == "trackingAreas") {
            trackViewPointer(node);
            return;
        }
        if (property == "alpha") {
            gtk_widget_set_opacity(node.fixed, view.alphaValue());
            return;
        }
        if (property == "toolTip") {
            applyToolTip(node);
            return;
        }
        if (property == "accessibilityLabel") {
            applyAccessibilityLabel(node);
            return;
        }
        applyView(node);
    }

    void setModal(bool modal) { gtk_window_set_modal(widget_, modal ? TRUE : FALSE); }

    // A view of a table's cell (no node of its own) changed: the table shows that row anew.
    void cellChanged(View &view) {
        for (View *v = view.superview(); v != nullptr; v = v->superview()) {
            if (auto *table = dynamic_cast<TableView *>(v)) {
                if (auto n = nodes_.find(v); n != nodes_.end() && n->second.control != nullptr) {
                    tableCellChanged(n->second.control, *table, view);
                }
                return;
            }
        }
    }

    GtkWidget *controlOf(View *view) const {
        auto found = nodes_.find(view);
        return found != nodes_.end() ? found->second.control : nullptr;
    }

private:
    struct Node {
        View *view = nullptr;
        GtkWidget *fixed = nullptr;   // holds the control and the children
        GtkWidget *control = nullptr; // the toolkit control, when the view is one
        GtkWidget *parentFixed = nullptr;
        double parentHeight = 0;
        std::vector<View *> children;
        GtkWidget *clipContent = nullptr; // a clip view's: its scrolled window, holding the documents
        GtkWidget *documents = nullptr;   // a clip view's: the container of its children, in its viewport
    };

    // Where the node's children go.
    static GtkWidget *childrenFixed(const Node &node) {
        return node.documents != nullptr ? node.documents : node.fixed;
    }

    void applyWindow() {
        updating_ = true;
        // The window manager lists the window by its title, a hidden one too (the header bar never draws it), or
        // by the program's name where the model gives none.
        const char *program = g_get_application_name();
        gtk_window_set_title(
            widget_, !window_.title().empty() ? window_.title().c_str() : (program != nullptr ? program : ""));
        gtk_window_set_decorated(widget_, (window_.styleMask() & windowStyleTitled) != 0);
        gtk_window_set_deletable(widget_, window_.isCloseButtonEnabled());
        gtk_window_set_resizable(widget_, window_.isResizable());
        applyWindowSize();
        if (Window *parent = window_.parentWindow(); parent != nullptr) {
            if (void *native = GtkBackend::nativeWindow(*parent)) {
                gtk_window_set_transient_for(widget_, GTK_WINDOW(native));
            }
        }
        updating_ = false;
    }

    void rebuild() {
        nodes_.clear();
        if (root_ != nullptr) {
            gtk_box_remove(GTK_BOX(column_), root_);
        }
        // The window's content asks for the model's size alone, not for its views' frames: they still have the full
        // screen's size when GTK lays the window out on its way back, and GTK would ask the desktop for that.
        root_ = GTK_WIDGET(g_object_new(ownSizeHolderType(), nullptr));
        GtkWidget *fixed = gtk_fixed_new();
        gtk_widget_set_parent(fixed, root_);
        gtk_widget_set_overflow(root_, GTK_OVERFLOW_HIDDEN);
        gtk_widget_set_hexpand(root_, TRUE);
        gtk_widget_set_vexpand(root_, TRUE);
        Size size = window_.contentSize();
        applyContentRequest();
        gtk_box_append(GTK_BOX(column_), root_);
        if (auto content = window_.contentView()) {
            build(*content, fixed, size.height);
        }
    }

    void place(Node &node) {
        const Rect &f = node.view->frame();
        // The content view lies in the window's content area, whose height is the window's current one.
        double parentHeight = node.view->superview()                     ? node.view->superview()->frame().size.height
                              : node.view == window_.contentView().get() ? window_.contentSize().height
                                                                         : node.parentHeight;
        node.parentHeight = parentHeight;
        Point origin = f.origin;
        double top = 0;
        // A clip view shows its document from its bounds origin on: what lies within the document's extent is the
        // scrolled window's to scroll to, an origin beyond it (a document smaller than the clip view kept in its
        // middle) moves the document inside the viewport.
        if (const auto *clip = dynamic_cast<const ClipView *>(node.view->superview())) {
            const ClipScroll scroll = clipScroll(*clip);
            origin.x += scroll.x - clip->boundsOrigin().x;
            origin.y -= clip->boundsOrigin().y;
            top = parentHeight - origin.y - f.size.height + scroll.y;
        } else {
            top = parentHeight - origin.y - f.size.height;
        }
        gtk_fixed_move(GTK_FIXED(node.parentFixed), node.fixed, origin.x, top);
        int w = std::max(0, static_cast<int>(std::lround(f.size.width)));
        int h = std::max(0, static_cast<int>(std::lround(f.size.height)));
        gtk_widget_set_size_request(node.fixed, w, h);
        if (node.control != nullptr) {
            gtk_widget_set_size_request(node.control, w, h);
        }
        if (node.clipContent != nullptr) {
            gtk_widget_set_size_request(node.clipContent, w, h);
            applyClipScroll(node);
        }
    }

    // Where a clip view's scrolled window stands, in GTK's terms (from the top-left, y down), for the model's bounds
    // origin: the part of the origin that lies within the document's extent on each axis.
    struct ClipScroll {
        double x = 0;
        double y = 0;
        double width = 0; // the document's extent
        double height = 0;
    };
    static ClipScroll clipScroll(const ClipView &clip) {
        ClipScroll scroll;
        const auto &document = clip.documentView();
        if (!document) {
            return scroll;
        }
        const Size visible = clip.frame().size;
        const Size extent = document->frame().size;
        const Point origin = clip.boundsOrigin();
        scroll.width = extent.width;
        scroll.height = extent.height;
        scroll.x = std::clamp(origin.x, 0.0, std::max(0.0, extent.width - visible.width));
        scroll.y =
            std::clamp(extent.height - visible.height - origin.y, 0.0, std::max(0.0, extent.height - visible.height));
        return scroll;
    }

    // The clip view's scrolled window shows the model's bounds origin: its documents' extent, and its adjustments
    // at the origin's place, also once a new extent has been laid out.
    void applyClipScroll(Node &node) {
        const auto *clip = dynamic_cast<const ClipView *>(node.view);
        if (clip == nullptr || node.clipContent == nullptr) {
            return;
        }
        const ClipScroll scroll = clipScroll(*clip);
        gtk_widget_set_size_request(
            node.documents,
            std::max(0, static_cast<int>(std::lround(scroll.width))),
            std::max(0, static_cast<int>(std::lround(scroll.height))));
        const bool updating = updating_;
        updating_ = true;
        auto *scrolled = GTK_SCROLLED_WINDOW(node.clipContent);
        gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(scrolled), scroll.x);
        gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scrolled), scroll.y);
        updating_ = updating;
    }

    // The user scrolled a clip view's scrolled window: the model's bounds origin follows on the axes the document
    // is scrolled along, and the model's constraint has the last word.
    void userScrolled(View *view) {
        auto *clip = alive<ClipView>(view);
        auto found = nodes_.find(view);
        if (clip == nullptr || found == nodes_.end() || updating_ || !clip->documentView()) {
            return;
        }
        auto *scrolled = GTK_SCROLLED_WINDOW(found->second.clipContent);
        const Size visible = clip->frame().size;
        const Size extent = clip->documentView()->frame().size;
        Point origin = clip->boundsOrigin();
        if (extent.width > visible.width) {
            origin.x = gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(scrolled));
        }
        if (extent.height > visible.height) {
            origin.y = extent.height - visible.height -
                       gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(scrolled));
        }
        clip->scrollToPoint(origin);
    }

    GtkWidget *makeControl(View &view) {
        if (void *native = view.nativeWidget()) {
            auto *widget = GTK_WIDGET(native);
            if (GtkWidget *parent = gtk_widget_get_parent(widget); parent != nullptr && GTK_IS_FIXED(parent)) {
                gtk_fixed_remove(GTK_FIXED(parent), widget);
            }
            return widget;
        }
        if (auto *surface = dynamic_cast<FrameSurface *>(&view)) {
            return makeFrameSurfaceWidget(*surface);
        }
        if (auto *grid = dynamic_cast<CollectionView *>(&view)) {
            return makeCollectionViewWidget(*grid);
        }
        if (auto *table = dynamic_cast<TableView *>(&view)) {
            return makeTableViewWidget(*table);
        }
        if (auto *search = dynamic_cast<SearchField *>(&view)) {
            return makeSearchFieldWidget(*search);
        }
        if (auto *field = dynamic_cast<TextField *>(&view)) {
            if (field->isEditable()) {
                GtkWidget *entry = gtk_entry_new();
                connect(
                    entry,
                    "changed",
                    G_CALLBACK(+[](GtkEditable *editable, gpointer data) {
                        guardCallback("The GTK changed handler of a text field", [editable, data] {
                            auto *t = static_cast<SignalTarget *>(data);
                            if (auto *f = t->peer->alive<TextField>(t->view); f && !t->peer->updating_) {
                                f->userType(gtk_editable_get_text(editable));
                            }
                        });
                    }),
                    view);
                connect(
                    entry,
                    "activate",
                    G_CALLBACK(+[](GtkEntry *, gpointer data) {
                        guardCallback("The GTK activate handler of a text field", [data] {
                            auto *t = static_cast<SignalTarget *>(data);
                            if (auto *f = t->peer->alive<TextField>(t->view)) {
                                f->userCommit();
                            }
                        });
                    }),
                    view);
                connectTextFieldEditing(
                    entry,
                    [this, v = &view](TextCommand command) {
                        auto *f = alive<TextField>(v);
                        return f != nullptr && f->userCommand(command);
                    },
                    [this, v = &view] {
                        if (auto *f = alive<TextField>(v)) {
                            f->userEndEditing();
                        }
                    });
                return entry;
            }
            GtkWidget *label = gtk_label_new("");
            gtk_label_set_wrap(GTK_LABEL(label), TRUE);
            return label;
        }
        if (auto *popUp = dynamic_cast<PopUpButton *>(&view)) {
            (void)popUp;
            GtkWidget *dropDown = gtk_drop_down_new(G_LIST_MODEL(gtk_string_list_new(nullptr)), nullptr);
            connect(
                dropDown,
                "notify::selected",
                G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer data) {
                    guardCallback("The GTK selection handler of a pop-up button", [object, data] {
                        auto *t = static_cast<SignalTarget *>(data);
                        if (auto *p = t->peer->alive<PopUpButton>(t->view); p && !t->peer->updating_) {
                            guint selected = gtk_drop_down_get_selected(GTK_DROP_DOWN(object));
                            int index = selected == GTK_INVALID_LIST_POSITION ? -1 : static_cast<int>(selected);
                            // The widget reports the model's own selection back when it takes a new list (later,
                            // from the main loop): only a change is the user's choice.
                            if (index != p->indexOfSelectedItem()) {
                                p->userSelect(index);
                            }
                        }
                    });
                }),
                view);
            return dropDown;
        }
        if (dynamic_cast<Switch *>(&view) != nullptr) {
            View *v = &view;
            return makeSwitchWidget([this, v] {
                if (auto *s = alive<Switch>(v); s && !updating_) {
                    s->performClick();
                    refresh(v); // the model's state again, also after an action that failed
                }
            });
        }
        if (dynamic_cast<SplitViewDivider *>(&view) != nullptr) {
            View *v = &view;
            return makeSplitDividerWidget([this, v](double x) {
                if (auto *d = alive<SplitViewDivider>(v); d && d->splitView()) {
                    d->splitView()->userDragDivider(d->index(), x);
                }
            });
        }
        if (auto *button = dynamic_cast<Button *>(&view)) {
            if (button->buttonType() == Button::Type::checkbox || button->buttonType() == Button::Type::radio) {
                GtkWidget *check = gtk_check_button_new_with_label("");
                connect(
                    check,
                    "toggled",
                    G_CALLBACK(+[](GtkCheckButton *, gpointer data) {
                        auto *t = static_cast<SignalTarget *>(data);
                        auto *b = t->peer->alive<Button>(t->view);
                        if (b == nullptr || t->peer->updating_) {
                            return;
                        }
                        guardCallback("The GTK toggled handler of a button", [b] { b->performClick(); });
                        // The widget shows the model's state again, also after an action that failed.
                        guardCallback("The GTK refresh of a toggled button", [t] { t->peer->refresh(t->view); });
                    }),
                    view);
                return check;
            }
            GtkWidget *push = gtk_button_new_with_label("");
            connect(
                push,
                "clicked",
                G_CALLBACK(+[](GtkButton *, gpointer data) {
                    guardCallback("The GTK clicked handler of a button", [data] {
                        auto *t = static_cast<SignalTarget *>(data);
                        if (auto *b = t->peer->alive<Button>(t->view)) {
                            b->performClick();
                        }
                    });
                }),
                view);
            return push;
        }
        if (dynamic_cast<ProgressIndicator *>(&view) != nullptr) {
            return gtk_progress_bar_new();
        }
        if (dynamic_cast<ImageView *>(&view) != nullptr) {
            GtkWidget *picture = gtk_picture_new();
            gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
            return picture;
        }
        if (dynamic_cast<TextView *>(&view) != nullptr) {
            GtkWidget *label = gtk_label_new("");
            gtk_label_set_wrap(GTK_LABEL(label), TRUE);
            gtk_widget_set_valign(label, GTK_ALIGN_START);
            connect(
                label,
                "activate-link",
                G_CALLBACK(+[](GtkLabel *, const char *uri, gpointer data) -> gboolean {
                    // Handled in every case: GTK would otherwise open the link itself.
                    guardCallback("The GTK activate-link handler of a text view", [uri, data] {
                        auto *t = static_cast<SignalTarget *>(data);
                        if (auto *text = t->peer->alive<TextView>(t->view)) {
                            const auto &links = text->links();
                            for (std::size_t i = 0; i < links.size(); ++i) {
                                if (links[i].url == uri) {
                                    text->userClickLink(i);
                                    return;
                                }
                            }
                        }
                    });
                    return TRUE;
                }),
                view);
            return label;
        }
        return nullptr;
    }

    friend gboolean viewFixedContains(GtkWidget *widget, double x, double y);
    template <class T> T *alive(View *view) const { return nodes_.contains(view) ? dynamic_cast<T *>(view) : nullptr; }

    // The pointer entering and leaving the view's widgets reaches its tracking areas.
    void trackViewPointer(Node &node) {
        trackPointer(node.fixed, [this, view = node.view](bool entered) {
            if (View *target = alive<View>(view)) {
                entered ? target->pointerEntered() : target->pointerExited();
            }
        });
    }

    void refresh(View *view) {
        if (auto found = nodes_.find(view); found != nodes_.end()) {
            applyView(found->second);
        }
    }

    void connect(GtkWidget *widget, const char *signal, GCallback callback, View &view) {
        connectObject(G_OBJECT(widget), signal, callback, view);
    }

    void connectObject(GObject *object, const char *signal, GCallback callback, View &view) {
        auto *target = new SignalTarget{this, &view};
        g_signal_connect_data(
            object,
            signal,
            callback,
            target,
            +[](gpointer data, GClosure *) { delete static_cast<SignalTarget *>(data); },
            GConnectFlags(0));
    }

    void build(View &view, GtkWidget *parentFixed, double parentHeight) {
        Node node;
        node.view = &view;
        node.fixed = GTK_WIDGET(g_object_new(viewFixedType(), nullptr));
        g_object_set_data_full(
            G_OBJECT(node.fixed), viewFixedTargetKey, new SignalTarget{this, &view}, +[](gpointer data) {
                delete static_cast<SignalTarget *>(data);
            });
        gtk_widget_set_overflow(node.fixed, GTK_OVERFLOW_HIDDEN);
        node.parentFixed = parentFixed;
        node.parentHeight = parentHeight;
        node.control = makeControl(view);
        gtk_fixed_put(GTK_FIXED(parentFixed), node.fixed, 0, 0);
        if (node.control != nullptr) {
            gtk_fixed_put(GTK_FIXED(node.fixed), node.control, 0, 0);
        }
        if (dynamic_cast<ClipView *>(&view) != nullptr) {
            // A scrolled window with scroll bars over its content (the model's clip view keeps its whole size),
            // driven both ways with the model's bounds origin; its size is the clip view's, whatever the document's.
            node.clipContent = gtk_scrolled_window_new();
            auto *scrolled = GTK_SCROLLED_WINDOW(node.clipContent);
            gtk_scrolled_window_set_overlay_scrolling(scrolled, TRUE);
            gtk_scrolled_window_set_kinetic_scrolling(scrolled, FALSE);
            node.documents = gtk_fixed_new();
            GtkWidget *viewport = gtk_viewport_new(nullptr, nullptr);
            gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(viewport), FALSE);
            gtk_viewport_set_child(GTK_VIEWPORT(viewport), node.documents);
            gtk_scrolled_window_set_child(scrolled, viewport);
            gtk_fixed_put(GTK_FIXED(node.fixed), node.clipContent, 0, 0);
            for (GtkAdjustment *adjustment :
                 {gtk_scrolled_window_get_hadjustment(scrolled), gtk_scrolled_window_get_vadjustment(scrolled)}) {
                connectObject(
                    G_OBJECT(adjustment),
                    "value-changed",
                    G_CALLBACK(+[](GtkAdjustment *, gpointer data) {
                        guardCallback("The GTK scroll handler of a clip view", [data] {
                            auto *t = static_cast<SignalTarget *>(data);
                            t->peer->userScrolled(t->view);
                        });
                    }),
                    view);
                // A new extent or visible size laid out: the model's place again (GTK clamps a value set before).
                connectObject(
                    G_OBJECT(adjustment),
                    "changed",
                    G_CALLBACK(+[](GtkAdjustment *, gpointer data) {
                        guardCallback("The GTK extent handler of a clip view", [data] {
                            auto *t = static_cast<SignalTarget *>(data);
                            if (auto n = t->peer->nodes_.find(t->view); n != t->peer->nodes_.end()) {
                                t->peer->applyClipScroll(n->second);
                            }
                        });
                    }),
                    view);
            }
        }
        auto [it, inserted] = nodes_.insert_or_assign(&view, node);
        Node &stored = it->second;
        if (View *parent = view.superview(); parent != nullptr) {
            if (auto p = nodes_.find(parent); p != nodes_.end()) {
                p->second.children.push_back(&view);
            }
        }
        place(stored);
        gtk_widget_set_visible(stored.fixed, !view.isHidden());
        gtk_widget_set_opacity(stored.fixed, view.alphaValue());
        applyView(stored);
        if (!view.trackingAreas().empty()) {
            trackViewPointer(stored);
        }
        applyAccessibilityLabel(stored);
        for (const auto &child : view.subviews()) {
            build(*child, childrenFixed(stored), view.frame().size.height);
        }
    }

    void forget(View *view) {
        auto found = nodes_.find(view);
        if (found == nodes_.end()) {
            return;
        }
        std::vector<View *> children = found->second.children;
        GtkWidget *control = found->second.control;
        if (control != nullptr && dynamic_cast<FrameSurface *>(view) != nullptr) {
            forgetFrameSurface(control);
        }
        if (control != nullptr && dynamic_cast<TableView *>(view) != nullptr) {
            forgetTableView(control);
        }
        if (control != nullptr && dynamic_cast<SearchField *>(view) != nullptr) {
            forgetSearchField(control);
        }
        GtkWidget *fixed = found->second.fixed;
        nodes_.erase(found);
        for (View *child : children) {
            forget(child);
        }
        // A borrowed native widget (a web view's) outlives the node: give it back without its parent.
        if (control != nullptr && view_is_native_.count(control) > 0) {
            gtk_fixed_remove(GTK_FIXED(fixed), control);
        }
    }

    void removeChildren(Node &node) {
        std::vector<View *> children = std::move(node.children);
        node.children.clear();
        GtkWidget *fixed = childrenFixed(node);
        for (View *child : children) {
            auto found = nodes_.find(child);
            if (found == nodes_.end()) {
                continue;
            }
            GtkWidget *childFixed = found->second.fixed;
            forget(child);
            gtk_fixed_remove(GTK_FIXED(fixed), childFixed);
        }
    }

    static void applyToolTip(Node &node) {
        const std::string &tip = node.view->toolTip();
        gtk_widget_set_tooltip_text(
            node.control != nullptr ? node.control : node.fixed, tip.empty() ? nullptr : tip.c_str());
    }

    // The model's accessibility label as the toolkit's, on the control where there is one.
    static void applyAccessibilityLabel(Node &node) {
        const std::string &label = node.view->accessibilityLabel();
        GtkWidget *target = node.control != nullptr ? node.control : node.fixed;
        if (!label.empty()) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
        } else {
            gtk_accessible_reset_property(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_PROPERTY_LABEL);
        }
    }

    void applyView(Node &node) {
        View &view = *node.view;
        applyToolTip(node);
        updating_ = true;
        std::string css;
        if (auto color = view.backgroundColor()) {
            double radius = 0;
            if (auto *box = dynamic_cast<Box *>(&view)) {
                radius = box->cornerRadius();
            }
            css = "* { background-color: " + cssColor(*color) +
                  "; border-radius: " + std::to_string(static_cast<int>(radius)) + "px; }";
        }
        if (auto *box = dynamic_cast<Box *>(&view); box && box->borderColor() && box->borderWidth() > 0) {
            css += " * { border: " + std::to_string(static_cast<int>(std::lround(box->borderWidth()))) + "px solid " +
                   cssColor(*box->borderColor()) +
                   "; border-radius: " + std::to_string(static_cast<int>(box->cornerRadius())) + "px; }";
        }
        if (auto *box = dynamic_cast<Box *>(&view); box && box->shadow()) {
            const auto &shadow = *box->shadow();
            Color color = shadow.color;
            color.alpha *= shadow.opacity;
            css += " * { box-shadow: " + std::to_string(static_cast<int>(shadow.offset.x)) + "px " +
                   std::to_string(static_cast<int>(-shadow.offset.y)) + "px " +
                   std::to_string(static_cast<int>(shadow.radius)) + "px " + cssColor(color) + "; }";
        }
        setCss(node.fixed, css);
        if (view.nativeWidget() != nullptr && node.control != nullptr) {
            view_is_native_.insert(node.control);
        }
        if (auto *search = dynamic_cast<SearchField *>(&view); search && node.control) {
            searchFieldChanged(node.control, *search);
        } else if (auto *field = dynamic_cast<TextField *>(&view); field && node.control) {
            std::string style;
            if (auto c = field->textColor()) {
                style += "color: " + cssColor(*c) + ";";
            }
            if (auto f = field->font()) {
                style += "font-size: " + std::to_string(static_cast<int>(f->pointSize)) + "px;" +
                         (f->bold ? "font-weight: bold;" : "");
            }
            setCss(node.control, "* {" + style + "}");
            if (GTK_IS_LABEL(node.control)) {
                gtk_label_set_text(GTK_LABEL(node.control), field->stringValue().c_str());
                float x = field->alignment() == TextAlignment::center  ? 0.5f
                          : field->alignment() == TextAlignment::right ? 1.0f
                                                                       : 0.0f;
                gtk_label_set_xalign(GTK_LABEL(node.control), x);
                gtk_label_set_justify(GTK_LABEL(node.control), x == 0.5f ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
            } else if (GTK_IS_ENTRY(node.control)) {
                if (field->stringValue() != gtk_editable_get_text(GTK_EDITABLE(node.control))) {
                    gtk_editable_set_text(GTK_EDITABLE(node.control), field->stringValue().c_str());
                }
                gtk_entry_set_placeholder_text(GTK_ENTRY(node.control), field->placeholder().c_str());
                gtk_entry_set_visibility(GTK_ENTRY(node.control), field->isSecure() ? FALSE : TRUE);
            }
            gtk_widget_set_sensitive(node.control, field->isEnabled());
        } else if (auto *popUp = dynamic_cast<PopUpButton *>(&view); popUp && node.control) {
            // A new list only when the titles changed: replacing it inside the widget's own selection signal
            // leaves it notifying list items that are gone.
            GListModel *shown = gtk_drop_down_get_model(GTK_DROP_DOWN(node.control));
            bool same = shown != nullptr && GTK_IS_STRING_LIST(shown) &&
                        g_list_model_get_n_items(shown) == popUp->items().size();
            for (guint i = 0; same && i < popUp->items().size(); ++i) {
                same = popUp->items()[i]->title == gtk_string_list_get_string(GTK_STRING_LIST(shown), i);
            }
            if (!same) {
                GtkStringList *list = gtk_string_list_new(nullptr);
                for (const auto &item : popUp->items()) {
                    gtk_string_list_append(list, item->title.c_str());
                }
                gtk_drop_down_set_model(GTK_DROP_DOWN(node.control), G_LIST_MODEL(list));
                g_object_unref(list);
            }
            int index = popUp->indexOfSelectedItem();
            gtk_drop_down_set_selected(
                GTK_DROP_DOWN(node.control), index < 0 ? GTK_INVALID_LIST_POSITION : static_cast<guint>(index));
            gtk_widget_set_sensitive(node.control, popUp->isEnabled());
        } else if (auto *toggle = dynamic_cast<Switch *>(&view); toggle && node.control) {
            applySwitch(node.control, *toggle);
        } else if (auto *button = dynamic_cast<Button *>(&view); button && node.control) {
            if (GTK_IS_CHECK_BUTTON(node.control)) {
                gtk_check_button_set_label(GTK_CHECK_BUTTON(node.control), button->title().c_str());
                gtk_check_button_set_active(GTK_CHECK_BUTTON(node.control), button->state() == ControlState::on);
                gtk_check_button_set_inconsistent(
                    GTK_CHECK_BUTTON(node.control), button->state() == ControlState::mixed);
            } else {
                gtk_button_set_label(GTK_BUTTON(node.control), button->title().c_str());
                // The bezel's fill and the border, by CSS on the button itself; without a border no bezel at all.
                std::string style;
                if (!button->isBordered()) {
                    style += "background: none; box-shadow: none; border: none; padding: 0 4px;";
                } else if (auto c = button->bezelColor()) {
                    style += "background: " + cssColor(*c) + "; background-image: none;";
                }
                if (auto c = button->contentTintColor()) {
                    style += "color: " + cssColor(*c) + ";";
                }
                if (button->borderWidth() > 0) {
                    style += "border: " + std::to_string(static_cast<int>(std::ceil(button->borderWidth()))) +
                             "px solid " + cssColor(button->borderColor().value_or(Color::black())) + ";";
                }
                setCss(node.control, style.empty() ? std::string() : "* {" + style + "}");
                if (auto *label = gtk_button_get_child(GTK_BUTTON(node.control)); label && GTK_IS_LABEL(label)) {
                    gtk_label_set_xalign(
                        GTK_LABEL(label),
                        button->alignment() == TextAlignment::center  ? 0.5f
                        : button->alignment() == TextAlignment::right ? 1.0f
                                                                      : 0.0f);
                    // Without a bezel the title keeps to the button's frame, shortened where it is too long.
                    gtk_label_set_ellipsize(
                        GTK_LABEL(label), button->isBordered() ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
                }
                if (!button->isBordered()) {
                    gtk_widget_add_css_class(node.control, "flat");
                } else if (!button->isLinkStyle()) {
                    gtk_widget_remove_css_class(node.control, "flat");
                }
                if (button->isLinkStyle()) {
                    gtk_widget_add_css_class(node.control, "flat");
                    setCss(node.control, "* { color: #6cb4ff; text-decoration: underline; }");
                }
            }
            gtk_widget_set_sensitive(node.control, button->isEnabled());
        } else if (auto *progress = dynamic_cast<ProgressIndicator *>(&view); progress && node.control) {
            if (progress->isIndeterminate()) {
                gtk_progress_bar_pulse(GTK_PROGRESS_BAR(node.control));
            } else {
                double span = progress->maxValue() - progress->minValue();
                double fraction = span > 0 ? (progress->doubleValue() - progress->minValue()) / span : 0;
                gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(node.control), std::clamp(fraction, 0.0, 1.0));
            }
            gtk_widget_set_visible(node.control, progress->isAnimating() || progress->isDisplayedWhenStopped());
        } else if (auto *image = dynamic_cast<ImageView *>(&view); image && node.control) {
            auto bundle = platform::foundation::Bundle::main();
            auto path = bundle && !image->imageName().empty() ? bundle->pathForResource(image->imageName(), "png")
                                                              : std::nullopt;
            if (!image->imageFile().empty()) {
                path = image->imageFile();
            }
            if (image->image()) {
                showImageInPicture(node.control, image->image());
            } else {
                gtk_picture_set_filename(GTK_PICTURE(node.control), path ? path->c_str() : nullptr);
            }
        } else if (auto *text = dynamic_cast<TextView *>(&view); text && node.control) {
            // Links become anchors of the label's markup; the rest is escaped text.
            const std::string &s = text->string();
            std::string markup;
            std::size_t at = 0;
            std::string linkColor = cssColor(text->linkColor());
            for (const auto &link : text->links()) {
                std::size_t begin = byteOffset(s, link.location);
                std::size_t end = byteOffset(s, link.location + link.length);
                if (begin < at) {
                    continue;
                }
                markup += platform::foundation::markupEscaped(s.substr(at, begin - at));
                markup += "<a href=\"" + platform::foundation::markupEscaped(link.url) + "\">" +
                          platform::foundation::markupEscaped(s.substr(begin, end - begin)) + "</a>";
                at = end;
            }
            markup += platform::foundation::markupEscaped(s.substr(std::min(at, s.size())));
            gtk_label_set_markup(GTK_LABEL(node.control), markup.c_str());
            gtk_label_set_selectable(GTK_LABEL(node.control), text->isSelectable() ? TRUE : FALSE);
            if (text->isSelectable()) {
                gtk_label_select_region(GTK_LABEL(node.control), 0, 0); // focus would otherwise select it all
            }
            gtk_label_set_justify(
                GTK_LABEL(node.control),
                text->alignment() == TextAlignment::center ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
            std::string style =
                "label { font-size: " + std::to_string(static_cast<int>(text->font().pointSize)) + "px; }";
            style += " label link { color: " + linkColor + "; }";
            if (auto c = text->textColor()) {
                style += " label { color: " + cssColor(*c) + "; }";
            }
            setCss(node.control, style);
        }
        updating_ = false;
    }

    // The toolbar (GtkToolbar.cpp) outside the content: the window grows or shrinks with it, the content keeps
    // its size.
    void applyToolbar(bool fullScreen) {
        toolbar_.apply(fullScreen);
        // Full screen keeps the window's own size for its return.
        if (window_.isFullScreen() || window_.isInFullScreenTransition()) {
            return;
        }
        updating_ = true;
        Size size = window_.contentSize();
        gtk_window_set_default_size(
            widget_, static_cast<int>(size.width), static_cast<int>(size.height) + decorationHeight());
        updating_ = false;
    }

    // What the window holds above its content: the menu bar and the toolbar.
    [[nodiscard]] int decorationHeight() const { return toolbar_.height() + menuBarHeight(widget_); }

    [[nodiscard]] bool wantsFullScreen() const {
        return window_.isInFullScreenTransition() ? !window_.isFullScreen() : window_.isFullScreen();
    }

    // The toolkit's monitor of the model's screen of |window|.
    static GdkMonitor *monitorOf(const Window &window) {
        auto screen = window.screen();
        GdkDisplay *display = gdk_display_get_default();
        if (!screen || display == nullptr) {
            return nullptr;
        }
        GListModel *monitors = gdk_display_get_monitors(display);
        GdkMonitor *found = nullptr;
        for (guint i = 0; i < g_list_model_get_n_items(monitors) && found == nullptr; ++i) {
            auto *monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
            const char *name = gdk_monitor_get_connector(monitor);
            if (screen->name() == (name ? name : "Display")) {
                found = monitor;
            }
            g_object_unref(monitor);
        }
        return found;
    }

    Window &window_;
    GtkWindow *widget_ = nullptr;
    GtkWidget *root_ = nullptr;
    GtkWidget *overlay_ = nullptr;
    GtkWidget *column_ = nullptr;
    GtkToolbarMirror toolbar_;
    bool leftFullScreen_ = false;
    guint fullScreenSizeTimer_ = 0;
    bool settlingFullScreenExit_ = false;
    Size sizeBeforeFullScreen_;  // the model's content size when full screen was reported
    Size fullScreenContentSize_; // the model's content size once in full screen
    guint fullScreenExitTimer_ = 0;
    std::unordered_map<View *, Node> nodes_;
    std::unordered_set<GtkWidget *> view_is_native_;
    bool updating_ = false;
    bool followingDesktop_ = false;
    guint liveResizeTimer_ = 0;
    guint placementIdle_ = 0;
    guint changeIdle_ = 0;
    gulong changesHandler_ = 0;
};

class Backend final : public platform::ui::Backend {
public:
    std::unique_ptr<WindowPeer> makeWindowPeer(Window &window) override {
        return std::make_unique<GtkWindowPeer>(window);
    }

    int runModalAlert(Alert &alert) override {
        GtkWidget *dialog = gtk_window_new();
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        // The window manager lists the question by the program's name.
        const char *program = g_get_application_name();
        gtk_window_set_title(GTK_WINDOW(dialog), program != nullptr ? program : "");
        // Transient for the window it is about, over which the desktop opens it.
        std::shared_ptr<Window> over = alert.window.lock();
        if (!over) {
            over = Application::shared().keyWindow();
        }
        if (over) {
            if (void *native = GtkBackend::nativeWindow(*over)) {
                gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(native));
            }
        }
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_margin_start(box, 20);
        gtk_widget_set_margin_end(box, 20);
        gtk_widget_set_margin_top(box, 20);
        gtk_widget_set_margin_bottom(box, 20);
        GtkWidget *message = gtk_label_new(alert.messageText.c_str());
        gtk_label_set_wrap(GTK_LABEL(message), TRUE);
        gtk_box_append(GTK_BOX(box), message);
        if (!alert.informativeText.empty()) {
            gtk_box_append(GTK_BOX(box), gtk_label_new(alert.informativeText.c_str()));
        }
        GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_halign(buttons, GTK_ALIGN_END);
        struct State {
            int response;
            GMainLoop *loop;
        } state{
            Alert::firstButtonReturn + std::max(0, static_cast<int>(alert.buttonTitles().size()) - 1),
            g_main_loop_new(nullptr, FALSE)};
        for (std::size_t i = 0; i < alert.buttonTitles().size(); ++i) {
            GtkWidget *button = gtk_button_new_with_label(alert.buttonTitles()[i].c_str());
            g_object_set_data(
                G_OBJECT(button), "quorvel-response", GINT_TO_POINTER(Alert::firstButtonReturn + static_cast<int>(i)));
            g_signal_connect(
                button,
                "clicked",
                G_CALLBACK(+[](GtkButton *b, gpointer data) {
                    auto *s = static_cast<State *>(data);
                    s->response = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "quorvel-response"));
                    g_main_loop_quit(s->loop);
                }),
                &state);
            gtk_box_append(GTK_BOX(buttons), button);
            // The first button answers Return, as it does on the platform's alerts.
            if (i == 0) {
                gtk_window_set_default_widget(GTK_WINDOW(dialog), button);
            }
        }
        gtk_box_append(GTK_BOX(box), buttons);
        gtk_window_set_child(GTK_WINDOW(dialog), box);
        g_signal_connect(
            dialog,
            "close-request",
            G_CALLBACK(+[](GtkWindow *, gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<State *>(data)->loop);
                return TRUE;
            }),
            &state);
        gtk_window_present(GTK_WINDOW(dialog));
        // The one nested loop of the program: a modal question that must return its answer.
        g_main_loop_run(state.loop);
        g_main_loop_unref(state.loop);
        gtk_window_destroy(GTK_WINDOW(dialog));
        return state.response;
    }

    void terminate() override {
        if (quitApplication()) {
            return;
        }
        if (mainLoop != nullptr) {
            g_main_loop_quit(mainLoop);
        }
    }

    void mainMenuChanged() override {
        mirrorMainMenu();
        // The bar appears or goes with its first or last menu: windows that show it keep their content size.
        for (auto &w : Application::shared().windows()) {
            if (auto *peer = dynamic_cast<GtkWindowPeer *>(w->peer()); peer != nullptr && w->showsMenuBar()) {
                peer->windowChanged("menuBar");
            }
        }
    }

    void modalSessionChanged(Window *window) override {
        for (auto &w : Application::shared().windows()) {
            if (auto *peer = dynamic_cast<GtkWindowPeer *>(w->peer())) {
                peer->setModal(w.get() == window);
            }
        }
    }

    int runPrintOperation(PrintOperation &operation) override {
        return platform::ui::gtk::runPrintOperation(operation, true);
    }

    bool beginSheet(Window &window, Alert &alert) override { return platform::ui::gtk::beginSheet(window, alert); }
    void sheetEnded(Window &window) override { platform::ui::gtk::sheetEnded(window); }
    bool beginOpenPanel(
        Window &window,
        const OpenPanel &panel,
        std::function<void(bool, std::vector<std::filesystem::path>)> completion) override {
        return platform::ui::gtk::beginOpenPanel(window, panel, std::move(completion));
    }

    bool openUrl(std::string_view url) override {
        // Links into the system settings ("x-apple.systempreferences:...") have no handler on Linux: taken as
        // opened, so that nobody is told of a failure, and noted at debug level.
        if (url.starts_with("x-apple.systempreferences:")) {
            logger().debug("No handler for system settings links on Linux; not opened: " + std::string(url));
            return true;
        }
        GError *error = nullptr;
        bool ok = g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error);
        if (error != nullptr) {
            logger().warning(std::string("Could not open ") + std::string(url) + ": " + error->message);
            g_error_free(error);
        }
        return ok;
    }
};

void readScreens() {
    GdkDisplay *display = gdk_display_get_default();
    if (display == nullptr) {
        return;
    }
    GListModel *monitors = gdk_display_get_monitors(display);
    std::vector<std::shared_ptr<Screen>> screens;
    guint count = g_list_model_get_n_items(monitors);
    const int bottom = displayBottom();
    // GDK counts y downwards from the top of the display; ours counts up from the lowest bottom of the screens.
    const auto flipped = [bottom](const GdkRectangle &r) {
        return Rect{
            {static_cast<double>(r.x), static_cast<double>(bottom - r.y - r.height)},
            {static_cast<double>(r.width), static_cast<double>(r.height)}};
    };
    for (guint i = 0; i < count; ++i) {
        auto *monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        const char *name = gdk_monitor_get_connector(monitor);
        // The visible frame leaves the desktop's panels out.
        screens.push_back(std::make_shared<Screen>(
            name ? name : "Display", flipped(r), flipped(workArea(monitor)), gdk_monitor_get_scale_factor(monitor)));
        g_object_unref(monitor);
    }
    if (!screens.empty()) {
        Application::shared().setScreens(std::move(screens));
    }
}

gboolean viewFixedContains(GtkWidget *widget, double x, double y) {
    auto *parentClass = GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_FIXED));
    if (!parentClass->contains(widget, x, y)) {
        return FALSE;
    }
    auto *target = static_cast<SignalTarget *>(g_object_get_data(G_OBJECT(widget), viewFixedTargetKey));
    View *view = target != nullptr ? target->peer->alive<View>(target->view) : nullptr;
    if (view == nullptr) {
        return TRUE;
    }
    // GTK's y runs down from the top; the view's frame is in its superview's coordinates, y up.
    const Rect &f = view->frame();
    return view->hitTest({f.origin.x + x, f.origin.y + f.size.height - y}) != nullptr ? TRUE : FALSE;
}
} // namespace

bool GtkBackend::install() {
    return install(ApplicationIdentity{});
}

bool GtkBackend::install(const ApplicationIdentity &identity) {
    if (!installed) {
        if (!gtk_init_check()) {
            return false;
        }
        installed = true;
        followGtkAppearance();
        // The model's screens follow the display's monitors as they come and go, and the desktop's panels.
        if (GdkDisplay *display = gdk_display_get_default()) {
            g_signal_connect(
                gdk_display_get_monitors(display),
                "items-changed",
                G_CALLBACK(+[](GListModel *, guint, guint, guint, gpointer) {
                    guardCallback("The GDK monitor list's change handler", [] { readScreens(); });
                }),
                nullptr);
            (void)connectWorkAreaChanges(
                display, +[](gpointer) { readScreens(); }, nullptr);
        }
    }
    // The name windows without a title go by; GLib takes it once.
    static bool named = false;
    if (!named) {
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
        // What GTK writes beside the name where it records the program (recently used files).
        if (g_get_prgname() == nullptr && !program.empty()) {
            g_set_prgname(program.c_str());
        }
        const std::string name = !identity.displayName.empty() ? identity.displayName : program;
        if (!name.empty()) {
            g_set_application_name(name.c_str());
            named = true;
        }
    }
    (void)ensureApplication(identity.applicationId, identity.flags);
    Application::shared().setBackend(std::make_unique<Backend>());
    readScreens();
    mirrorMainMenu();
    return true;
}

void *GtkBackend::application() {
    return gtk::application();
}

bool GtkBackend::isInstalled() {
    return installed;
}

void GtkBackend::run() {
    mainLoop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(mainLoop);
    g_main_loop_unref(mainLoop);
    mainLoop = nullptr;
}

void *GtkBackend::nativeWindow(Window &window) {
    auto *peer = dynamic_cast<GtkWindowPeer *>(window.peer());
    return peer != nullptr ? peer->widget() : nullptr;
}

void *GtkBackend::nativeControl(View &view) {
    Window *window = view.window();
    auto *peer = window != nullptr ? dynamic_cast<GtkWindowPeer *>(window->peer()) : nullptr;
    return peer != nullptr ? peer->controlOf(&view) : nullptr;
}

bool GtkBackend::saveSnapshot(Window &window, const std::filesystem::path &png) {
    auto *peer = dynamic_cast<GtkWindowPeer *>(window.peer());
    if (peer == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(peer->widget()))) {
        return false;
    }
    GtkWidget *widget = GTK_WIDGET(peer->widget());
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0) {
        return false;
    }
    GdkPaintable *paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot *snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node != nullptr) {
        GskRenderer *renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture *texture = gsk_renderer_render_texture(renderer, node, &bounds);
        if (texture != nullptr) {
            saved = gdk_texture_save_to_png(texture, png.c_str());
            g_object_unref(texture);
        }
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

} // namespace platform::ui::gtk
