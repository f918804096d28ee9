#include "GtkWindowPeer.h"

#include "platform/ui/gtk/GtkBackend.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include "GtkApplicationMenu.h"
#include "GtkMapHints.h"
#include "GtkSheets.h"
#include "GtkToolbar.h"
#include "GtkWindowPlacement.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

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

// Our title bars, laid over the content: as low as the desktop's own title bars; where they are transparent,
// nothing drawn but the buttons, on discs of the window's colour that keep them apart from any content. Their window
// has no border of its own where GTK, without a compositor, would draw one around the content (solid-csd).
constexpr const char *titleBarCss = R"(
headerbar.quorvel-title-bar { min-height: 28px; padding: 0 4px; }
headerbar.quorvel-title-bar.quorvel-transparent { background: none; box-shadow: none; border-style: none; }
headerbar.quorvel-title-bar.quorvel-transparent windowcontrols button {
    background-color: alpha(@theme_bg_color, 0.8); border-radius: 50%; }
window.quorvel-own-title-bar.solid-csd { padding: 0; border-style: none; box-shadow: none; }
)";

void installTitleBarStyle() {
    static bool installed = false;
    if (std::exchange(installed, true)) {
        return;
    }
    GtkCssProvider *provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, titleBarCss, -1);
    gtk_style_context_add_provider_for_display(
        gdk_display_get_default(), GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

} // namespace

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

GtkWindowPeer::GtkWindowPeer(Window &window) : window_(window), toolbar_(window) {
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
                static_cast<GtkWindowPeer *>(self)->activeChanged(gtk_window_is_active(GTK_WINDOW(object)) != FALSE);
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
            // GDK's last step before it asks the X server to map the surface.
            g_signal_connect(
                surface,
                "notify::mapped",
                G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer peer) {
                    guardCallback("The GTK map handler of a window", [object, peer] {
                        if (gdk_surface_get_mapped(GDK_SURFACE(object)) != FALSE) {
                            static_cast<GtkWindowPeer *>(peer)->beforeMap();
                        }
                    });
                }),
                self);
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
    applyLevel();
}

GtkWindowPeer::~GtkWindowPeer() {
    mapHints_.reset();
    if (awaitedActivation.peer == this) {
        endAwaitedActivation();
    }
    for (guint timer :
         {liveResizeTimer_,
          fullScreenSizeTimer_,
          fullScreenExitTimer_,
          placementIdle_,
          changeIdle_,
          frameExtentsTimer_}) {
        if (timer != 0) {
            g_source_remove(timer);
        }
    }
    disconnectXEvents(changesHandler_);
    disconnectXEvents(frameExtentsHandler_);
    g_signal_handlers_disconnect_by_data(widget_, this);
    if (GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_))) {
        g_signal_handlers_disconnect_by_data(surface, this);
    }
    nodes_.clear();
    gtk_window_destroy(widget_);
    g_object_unref(widget_);
}

void GtkWindowPeer::awaitFullScreenSize() {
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

void GtkWindowPeer::enteredFullScreen() {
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

void GtkWindowPeer::leftFullScreen() {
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

void GtkWindowPeer::setWindowSize() {
    const bool updating = updating_;
    updating_ = true;
    Size size = window_.contentSize();
    gtk_window_set_default_size(
        widget_, static_cast<int>(size.width), static_cast<int>(size.height) + decorationHeight());
    applyContentRequest();
    updating_ = updating;
}

void GtkWindowPeer::applyContentRequest() {
    if (root_ == nullptr) {
        return;
    }
    const Size size = window_.isResizable() ? window_.contentMinSize() : window_.contentSize();
    gtk_widget_set_size_request(root_, static_cast<int>(size.width), static_cast<int>(size.height));
}

void GtkWindowPeer::endSettlingFullScreenExit() {
    if (fullScreenExitTimer_ != 0) {
        g_source_remove(fullScreenExitTimer_);
        fullScreenExitTimer_ = 0;
    }
    settlingFullScreenExit_ = false;
}

bool GtkWindowPeer::surfaceFillsItsMonitor() const {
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

void GtkWindowPeer::surfaceResized() {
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

void GtkWindowPeer::restartLiveResizeTimer() {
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

void GtkWindowPeer::windowChanged(Property property) {
    // The model following the desktop's place for the window: nothing to apply.
    if (property == Property::frame && followingDesktop_) {
        return;
    }
    if (property == Property::contentView) {
        rebuild();
        return;
    }
    if (property == Property::visible || property == Property::front) {
        if (window_.isVisible()) {
            present();
        } else {
            if (awaitedActivation.peer == this) {
                endAwaitedActivation();
            }
            if (awaitingFrameExtents()) {
                endFrameExtentsWait(); // shows nothing: the model no longer shows the window
            }
            mapHints_.reset();
            gtk_widget_set_visible(GTK_WIDGET(widget_), FALSE);
        }
        return;
    }
    if (property == Property::key) {
        keyChanged();
        return;
    }
    if (property == Property::makeKey) {
        // The model made the window key by itself (the pointer came into it): the desktop is asked to activate it.
        if (window_.isVisible() && gtk_window_is_active(widget_) == FALSE) {
            present();
        }
        return;
    }
    if (property == Property::placement) {
        schedulePlacement();
        return;
    }
    if (property == Property::level) {
        applyLevel();
        return;
    }
    if (property == Property::frame && window_.requestedPlacement() != Window::Placement::none) {
        schedulePlacement();
    }
    if (property == Property::toolbar || property == Property::menuButton) {
        applyToolbar(wantsFullScreen());
        return;
    }
    if (property == Property::menuBar) {
        showMenuBar(widget_, window_.showsMenuBar());
    }
    if (property == Property::miniaturized && window_.isMiniaturized()) {
        gtk_window_minimize(widget_);
        return;
    }
    if (property == Property::fullScreen) {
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

void GtkWindowPeer::activeChanged(bool active) {
    if (updating_) {
        return;
    }
    activeStateStale_ = false;
    if (active && !window_.isVisible()) {
        // A window the model hid takes no key.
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

void GtkWindowPeer::keyChanged() {
    if (!window_.isKeyWindow()) {
        if (awaitedActivation.peer == this) {
            endAwaitedActivation();
        }
        return;
    }
    if (!window_.isVisible() || (gtk_window_is_active(widget_) != FALSE && !activeStateStale_)) {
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
                    if (peer != nullptr && window->isVisible() && !window->isKeyWindow() && !peer->activeStateStale_ &&
                        gtk_window_is_active(peer->widget_)) {
                        window->userChangedKey(true);
                        break;
                    }
                }
            });
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void GtkWindowPeer::present() {
    if (awaitingFrameExtents()) {
        return;
    }
    // Said at once: the model makes the window key right after it shows it, whether or not the map waits.
    if (!gtk_widget_get_mapped(GTK_WIDGET(widget_)) && gtk_window_is_active(widget_) != FALSE) {
        activeStateStale_ = true;
    }
    if (!gtk_widget_get_mapped(GTK_WIDGET(widget_)) && placesBeforeMap()) {
        // The place depends on the frame the window manager draws around the window, which it tells only once
        // asked about the window's X window, for the size hints it reads then.
        gtk_widget_realize(GTK_WIDGET(widget_));
        mapHints_ = std::make_unique<GtkMapHints>(widget_);
        if (mapHints_->requestFrameExtents()) {
            frameExtentsHandler_ = connectFrameExtentsChanges(
                widget_, +[](gpointer self) { static_cast<GtkWindowPeer *>(self)->endFrameExtentsWait(); }, this);
            frameExtentsTimer_ = g_timeout_add(
                frameExtentsWaitMs,
                +[](gpointer self) -> gboolean {
                    guardCallback("The GTK frame-extents timer of a window", [self] {
                        auto *peer = static_cast<GtkWindowPeer *>(self);
                        peer->frameExtentsTimer_ = 0;
                        logger().debug(
                            "The window manager did not say which frame it draws around window \"" +
                            peer->window_.title() + "\"; it is shown all the same");
                        peer->endFrameExtentsWait();
                    });
                    return G_SOURCE_REMOVE;
                },
                this);
            return;
        }
    }
    presentNow();
}

bool GtkWindowPeer::placesBeforeMap() const {
    return window_.requestedPlacement() != Window::Placement::none && !aroundFullScreen() && canPlaceWindows(widget_);
}

void GtkWindowPeer::endFrameExtentsWait() {
    if (frameExtentsTimer_ != 0) {
        g_source_remove(std::exchange(frameExtentsTimer_, 0));
    }
    disconnectXEvents(std::exchange(frameExtentsHandler_, 0));
    if (window_.isVisible()) {
        presentNow();
    }
}

void GtkWindowPeer::presentNow() {
    const bool mapping = !gtk_widget_get_mapped(GTK_WIDGET(widget_));
    gtk_window_present(widget_);
    if (mapping && gtk_widget_get_mapped(GTK_WIDGET(widget_))) {
        keepAboveAsMapped();
    }
}

void GtkWindowPeer::keepAboveAsMapped() {
    if (window_.level() > windowLevelNormal && canKeepAbove(widget_)) {
        // Written right behind GDK's map request, which clears the state; asked for as well, in case the window
        // manager took the window before the state was written.
        addKeptAboveState(widget_);
        requestKeptAbove(widget_, true);
    }
}

void GtkWindowPeer::beforeMap() {
    if (!placesBeforeMap()) {
        return;
    }
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_));
    if (surface == nullptr || shownByTheServer(widget_)) {
        return;
    }
    if (const auto target = placementTarget(surface)) {
        logger().debug(
            "Window \"" + window_.title() + "\" mapped at " + std::to_string(target->x) + "," +
            std::to_string(target->y));
        if (!mapHints_) {
            mapHints_ = std::make_unique<GtkMapHints>(widget_);
        }
        mapHints_->place(target->x, target->y);
    }
}

void GtkWindowPeer::applyLevel() {
    const bool above = window_.level() > windowLevelNormal;
    if (!canKeepAbove(widget_)) {
        if (above) {
            logger().debug(
                "This desktop keeps no window above the others; level " + std::to_string(window_.level()) +
                " of window \"" + window_.title() + "\" ignored");
        }
        return;
    }
    // A window not mapped yet gets the state as it is mapped (presentNow); the window manager drops it from a
    // window it unmaps.
    if (gtk_widget_get_mapped(GTK_WIDGET(widget_))) {
        requestKeptAbove(widget_, above);
    }
}

void GtkWindowPeer::schedulePlacement() {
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
    placementLooks_ = 0;
    placementIdle_ = g_idle_add(placeLater, this);
}

gboolean GtkWindowPeer::placeLater(gpointer self) {
    guardCallback("The GTK placement of a window", [self] {
        auto *peer = static_cast<GtkWindowPeer *>(self);
        peer->placementIdle_ = 0;
        peer->applyPlacement();
    });
    return G_SOURCE_REMOVE;
}

void GtkWindowPeer::applyPlacement() {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(widget_));
    if (window_.requestedPlacement() == Window::Placement::none || surface == nullptr) {
        return;
    }
    if (!shownByTheServer(widget_)) {
        // A window manager maps the window into its frame before it shows the frame, and nothing tells the window
        // when it does: while the window is mapped, it is looked at again a little later, for two seconds at most.
        constexpr int looks = 80;
        if (placementIdle_ == 0 && gtk_widget_get_mapped(GTK_WIDGET(widget_)) && ++placementLooks_ <= looks) {
            placementIdle_ = g_timeout_add(25, placeLater, this);
        }
        return;
    }
    if (aroundFullScreen()) {
        window_.placementHandled();
        return;
    }
    const auto target = placementTarget(surface);
    window_.placementHandled();
    if (!target) {
        return;
    }
    const auto now = toplevelPosition(widget_);
    if (now && std::abs(now->x - target->surfaceX) <= 1 && std::abs(now->y - target->surfaceY) <= 1) {
        // Mapped where it was asked to be (or already there): no move reports the place, the model takes it now.
        followDesktopPlace();
        return;
    }
    const FrameExtents frame = frameExtents(widget_);
    logger().debug(
        "Window \"" + window_.title() + "\" asked to move from " +
        (now ? std::to_string(now->x) + "," + std::to_string(now->y) : std::string("nowhere")) + " to " +
        std::to_string(target->surfaceX) + "," + std::to_string(target->surfaceY) + " (frame " +
        std::to_string(frame.left) + "," + std::to_string(frame.top) + ")");
    (void)moveToplevel(widget_, target->x, target->y);
}

std::optional<GtkWindowPeer::PlacementTarget> GtkWindowPeer::placementTarget(GdkSurface *surface) const {
    const bool centred = window_.requestedPlacement() == Window::Placement::centered;
    GdkMonitor *monitor = monitorOf(window_);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
    }
    if (monitor == nullptr) {
        return std::nullopt;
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
    return PlacementTarget{
        frameX - shadowLeft, frameY - shadowTop, frameX + frame.left - shadowLeft, frameY + frame.top - shadowTop};
}

void GtkWindowPeer::desktopChangedWindow() {
    if (mapHints_ && shownByTheServer(widget_)) {
        // The window manager has read them.
        mapHints_.reset();
    }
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

void GtkWindowPeer::followDesktopPlace() {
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

void GtkWindowPeer::applyWindow() {
    updating_ = true;
    // The window manager lists the window by its title, a hidden one too (the header bar never draws it), or
    // by the program's name where the model gives none.
    const char *program = g_get_application_name();
    gtk_window_set_title(
        widget_, !window_.title().empty() ? window_.title().c_str() : (program != nullptr ? program : ""));
    gtk_window_set_decorated(widget_, (window_.styleMask() & windowStyleTitled) != 0);
    gtk_window_set_deletable(widget_, window_.isCloseButtonEnabled());
    gtk_window_set_resizable(widget_, window_.isResizable());
    applyTitleBar();
    applyWindowSize();
    if (Window *parent = window_.parentWindow(); parent != nullptr) {
        if (void *native = GtkBackend::nativeWindow(*parent)) {
            gtk_window_set_transient_for(widget_, GTK_WINDOW(native));
        }
    }
    updating_ = false;
}

void GtkWindowPeer::applyTitleBar() {
    const std::uint32_t style = window_.styleMask();
    const bool own = (style & windowStyleTitled) != 0 && (style & windowStyleFullSizeContentView) != 0;
    if (own != (titleBar_ != nullptr)) {
        // GTK chooses between a title bar of its own and the window manager's as it realizes the window.
        GtkWidget *widget = GTK_WIDGET(widget_);
        const bool mapped = gtk_widget_get_mapped(widget);
        if (gtk_widget_get_realized(widget)) {
            mapHints_.reset(); // of the surface that goes
            gtk_widget_unrealize(widget);
        }
        if (own) {
            installTitleBarStyle();
            // An empty title bar in GTK's slot: GTK draws the window's decorations (the window manager none)
            // and the content takes the window's whole height; ours lies over it.
            GtkWidget *slot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            gtk_widget_set_visible(slot, FALSE);
            gtk_window_set_titlebar(widget_, slot);
            gtk_widget_add_css_class(widget, "quorvel-own-title-bar");
            titleBar_ = gtk_header_bar_new();
            gtk_widget_add_css_class(titleBar_, "quorvel-title-bar");
            gtk_widget_set_valign(titleBar_, GTK_ALIGN_START);
            titleLabel_ = gtk_label_new(nullptr);
            gtk_widget_add_css_class(titleLabel_, "title");
            gtk_label_set_ellipsize(GTK_LABEL(titleLabel_), PANGO_ELLIPSIZE_END);
            gtk_header_bar_set_title_widget(GTK_HEADER_BAR(titleBar_), titleLabel_);
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), titleBar_);
        } else {
            gtk_overlay_remove_overlay(GTK_OVERLAY(overlay_), titleBar_);
            titleBar_ = nullptr;
            titleLabel_ = nullptr;
            gtk_window_set_titlebar(widget_, nullptr);
            gtk_widget_remove_css_class(widget, "quorvel-own-title-bar");
        }
        if (mapped) {
            gtk_widget_map(widget);
            keepAboveAsMapped();
        }
    }
    if (titleBar_ == nullptr) {
        return;
    }
    // The buttons of the style, at the end of the bar: minimise, zoom for a window the user resizes, close.
    std::string buttons;
    const auto add = [&buttons](bool has, const char *button) {
        if (has) {
            buttons += (buttons.empty() ? "" : ",") + std::string(button);
        }
    };
    add((style & windowStyleMiniaturizable) != 0, "minimize");
    add(window_.isResizable(), "maximize");
    add(window_.isCloseButtonEnabled(), "close");
    gtk_header_bar_set_show_title_buttons(GTK_HEADER_BAR(titleBar_), buttons.empty() ? FALSE : TRUE);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(titleBar_), (":" + buttons).c_str());
    gtk_label_set_text(GTK_LABEL(titleLabel_), window_.isTitleHidden() ? "" : window_.title().c_str());
    if (window_.titlebarAppearsTransparent()) {
        gtk_widget_add_css_class(titleBar_, "quorvel-transparent");
    } else {
        gtk_widget_remove_css_class(titleBar_, "quorvel-transparent");
    }
}

void GtkWindowPeer::applyToolbar(bool fullScreen) {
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

GdkMonitor *GtkWindowPeer::monitorOf(const Window &window) {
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

} // namespace platform::ui::gtk
