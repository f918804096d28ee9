#pragma once

#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Backend.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "GtkApplicationMenu.h"
#include "GtkToolbar.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::ui {
class ClipView;
}

namespace platform::ui::gtk {

class GtkMapHints;
class GtkWindowPeer;

inline platform::logging::Logger logger() {
    return platform::logging::LoggingSystem::defaultLogger();
}

// What a signal handler needs: the peer and the view, checked before use (the view may be gone).
struct SignalTarget {
    GtkWindowPeer *peer;
    View *view;
};

// A key of the toolkit as the model's event for |window|; whether the window took it (no monitor kept it).
bool deliverKey(Window &window, guint keyval, guint keycode, GdkModifierType state, bool pressed);
// The lowest bottom edge of the display's monitors, in GDK's coordinates: the model's y = 0.
int displayBottom();
// A point lies inside a view's container only where the view's hit test finds a view.
gboolean viewFixedContains(GtkWidget *widget, double x, double y);

// The GTK window of a model window: its widgets made when the window is first shown, mirroring the model and feeding
// the user's doings back into it. Main thread only. Its sources, one job each: GtkWindowPeer.cpp (the window: size,
// level, title bar, full screen, activation, placement), GtkWindowPeerViews.cpp (the views' widgets and their state),
// GtkWindowPeerControls.cpp (the toolkit control of each kind of view) and GtkWindowPeerEvents.cpp (keys, scrolling
// and the pointer reaching the model).
class GtkWindowPeer final : public WindowPeer {
public:
    explicit GtkWindowPeer(Window &window);

    ~GtkWindowPeer() override;

    GtkWindow *widget() const { return widget_; }

    bool appliesFullScreen() const override { return true; }

    // How long the desktop gets to give a window the size of its screen once it reports full screen, and to settle
    // the window's own size once it reports it left; whatever size it gave then stands.
    static constexpr guint fullScreenSettleMs = 1000;

    [[nodiscard]] bool awaitingFullScreenSize() const { return fullScreenSizeTimer_ != 0; }

    // GTK reports full screen before the desktop has given the surface the screen's size: the model hears of it
    // once the surface has that size (or the wait is over), with the new content size already in place, so that
    // whatever the full screen sets off (a new remote layout) reads the full screen's size.
    void awaitFullScreenSize();

    void enteredFullScreen();

    // The model hears of it at once (it restores the window's size and place); GTK then still reports sizes the
    // desktop gives on the way back for a while.
    void leftFullScreen();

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

    void setWindowSize();

    // What the content asks GTK for: a window the user resizes down to the model's minimum content size, any
    // other the model's content size, which GTK then gives it.
    void applyContentRequest();

    void endSettlingFullScreenExit();

    // Whether the surface has the size of the monitor that shows it.
    [[nodiscard]] bool surfaceFillsItsMonitor() const;

    // The surface's size as the model's content size while the window is in full screen; once it left, the size
    // it had before, which the desktop is then held to until it settles.
    void surfaceResized();

    // GTK has no live resize: a burst of the user's size changes ends once the size stayed put this long.
    static constexpr guint liveResizeQuietMs = 250;

    void restartLiveResizeTimer();

    void windowChanged(Property property) override;

    // GTK's report that the window became active or stopped being: the model's key window follows, unless another
    // window's activation is awaited (AwaitedActivation).
    void activeChanged(bool active);

    // The model made the window key, or it stopped being key: GTK's report that it is active is awaited when GTK
    // does not call it active yet.
    void keyChanged();

    // The model asked for a place: carried out once the main loop is done with what asked for it (a frame set, then
    // full screen entered at once, is no place to go to). A place asked for in or around full screen is the
    // desktop's to give: leaving full screen, it puts the window back where it was before (the frame the model
    // restores then).
    void schedulePlacement();

    // Places the window as the model asked (Window::requestedPlacement): centred on its screen's work area, a third
    // of the free height above it, or at the model's frame; either way with the frame the window manager draws
    // around it inside the work area where it fits (the top-left corner where it does not). Only once the X server
    // shows the window: one not shown yet was given its place before it was mapped (present), which this checks;
    // never in or around full screen (schedulePlacement). A window already where it is asked to be is not moved, and
    // the model's frame takes its place.
    void applyPlacement();

    // Shows the window in front. A window the model asks to place is placed before the X server first shows it: once
    // the window manager has said which frame it draws around it (at most frameExtentsWaitMs), the window is
    // moved there while still unmapped and mapped with the place as the program's (beforeMap), so that the
    // window manager maps it there rather than where it would put it; applyPlacement then finds it in place. From
    // the question to the window manager until the X server shows the window, its size hints say what it is mapped
    // with (GtkMapHints), however late the window manager reads them.
    void present();

    static constexpr guint frameExtentsWaitMs = 1000;

    [[nodiscard]] bool awaitingFrameExtents() const { return frameExtentsTimer_ != 0; }

    // GDK is about to ask the X server to map the window: the requested place is given to the still unmapped window.
    void beforeMap();

    // A level above normal keeps the window above the others (EWMH's state "above" on X11, asked for when it is
    // mapped, and written as it is mapped); back at normal level it is no longer kept there.
    void applyLevel();

    // The X server showed, moved or resized the window: once GTK has laid the window out at its new size (a burst
    // of moves as the user drags it read once), the place the model asked for is carried out, or else the model's
    // frame follows the window's, unless the window is in or around full screen, where the model has the screen's
    // frame.
    void desktopChangedWindow();

    void followDesktopPlace();

    void viewChanged(View &view, Property property) override;

    // The innermost view whose widget holds or contains GTK's focus widget.
    View *focusedView() const override;

    // An edit action on a text field's entry, through its text widget's own actions ("clipboard.copy", ...).
    bool performEditAction(View &view, std::string_view action) override;

    void setModal(bool modal) { gtk_window_set_modal(widget_, modal ? TRUE : FALSE); }

    // A view of a table's cell (no node of its own) changed: the table shows that row anew.
    void cellChanged(View &view);

    GtkWidget *controlOf(View *view) const {
        auto found = nodes_.find(view);
        return found != nodes_.end() ? found->second.control : nullptr;
    }

private:
    // Where the window goes for the placement the model asked for: the corner to move the surface's frame (or, with
    // shadows of its own, the surface) to, and where the surface's own corner then lies. None without a monitor.
    struct PlacementTarget {
        int x = 0;
        int y = 0;
        int surfaceX = 0;
        int surfaceY = 0;
    };
    [[nodiscard]] std::optional<PlacementTarget> placementTarget(GdkSurface *surface) const;

    // Whether the window is given its requested place before it is mapped: a place asked for, not in or around
    // full screen, on a desktop where programs place windows.
    [[nodiscard]] bool placesBeforeMap() const;

    // gtk_window_present, and the level's state for a window being mapped.
    void presentNow();

    // The window was just asked to be mapped: at a level above normal, it is kept above the others from its map on.
    void keepAboveAsMapped();

    // The window manager answered with the frame it draws, or did not in time: the window is shown if the model
    // still shows it.
    void endFrameExtentsWait();

    // A window titled with its content under the title bar has a title bar of our own, laid over the content: GTK's
    // header bar with the buttons of its style and its title, transparent where the model says so (the window
    // manager draws no frame around it then).
    void applyTitleBar();

    // The placement's idle or timer: applyPlacement on |self|.
    static gboolean placeLater(gpointer self);

    struct Node {
        View *view = nullptr;
        GtkWidget *fixed = nullptr;   // holds the control and the children
        GtkWidget *control = nullptr; // the toolkit control, when the view is one
        GtkWidget *parentFixed = nullptr;
        double parentHeight = 0;
        std::vector<View *> children;
        GtkWidget *clipContent = nullptr;   // a clip view's: its scrolled window, holding the documents
        GtkWidget *documents = nullptr;     // a clip view's: the container of its children, in its viewport
        GtkWidget *horizontalBar = nullptr; // a clip view's: the bars its scroll view asks for, over its edges
        GtkWidget *verticalBar = nullptr;
    };

    // Where the node's children go.
    static GtkWidget *childrenFixed(const Node &node) {
        return node.documents != nullptr ? node.documents : node.fixed;
    }

    void applyWindow();

    void rebuild();

    void place(Node &node);

    // Where a clip view's scrolled window stands, in GTK's terms (from the top-left, y down), for the model's bounds
    // origin: the part of the origin that lies within the document's extent on each axis.
    struct ClipScroll {
        double x = 0;
        double y = 0;
        double width = 0; // the document's extent
        double height = 0;
    };
    static ClipScroll clipScroll(const ClipView &clip);

    // The clip view's scrolled window shows the model's bounds origin: its documents' extent, and its adjustments
    // at the origin's place, also once a new extent has been laid out.
    void applyClipScroll(Node &node);
    // Shows a clip view's bars as its scroll view asks (each over the visible area's edge, so that the model's
    // visible size is GTK's too), and leaves the scrolled window's own indicators to the axes without one.
    void applyScrollBars(Node &node);

    // The user scrolled a clip view's scrolled window: the model's bounds origin follows on the axes the document
    // is scrolled along, and the model's constraint has the last word.
    void userScrolled(View *view);

    GtkWidget *makeControl(View &view);

    friend gboolean viewFixedContains(GtkWidget *widget, double x, double y);
    template <class T> T *alive(View *view) const { return nodes_.contains(view) ? dynamic_cast<T *>(view) : nullptr; }

    // The pointer entering and leaving the view's widgets reaches its tracking areas.
    void trackViewPointer(Node &node);

    void refresh(View *view) {
        if (auto found = nodes_.find(view); found != nodes_.end()) {
            applyView(found->second);
        }
    }

    void connect(GtkWidget *widget, const char *signal, GCallback callback, View &view) {
        connectObject(G_OBJECT(widget), signal, callback, view);
    }

    void connectObject(GObject *object, const char *signal, GCallback callback, View &view);

    void build(View &view, GtkWidget *parentFixed, double parentHeight);

    void forget(View *view);

    void removeChildren(Node &node);

    static void applyToolTip(Node &node) {
        const std::string &tip = node.view->toolTip();
        gtk_widget_set_tooltip_text(
            node.control != nullptr ? node.control : node.fixed, tip.empty() ? nullptr : tip.c_str());
    }

    // The model's accessibility label as the toolkit's, on the control where there is one.
    static void applyAccessibilityLabel(Node &node);

    void applyView(Node &node);

    // The toolbar (GtkToolbar.cpp) outside the content: the window grows or shrinks with it, the content keeps
    // its size.
    void applyToolbar(bool fullScreen);

    // What the window holds above its content: the menu bar and the toolbar.
    [[nodiscard]] int decorationHeight() const { return toolbar_.height() + menuBarHeight(widget_); }

    [[nodiscard]] bool wantsFullScreen() const {
        return window_.isInFullScreenTransition() ? !window_.isFullScreen() : window_.isFullScreen();
    }

    // The toolkit's monitor of the model's screen of |window|.
    static GdkMonitor *monitorOf(const Window &window);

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
    // Shown again after it was hidden while active: GTK goes on calling a hidden window active, and does not say
    // so again when the desktop activates it anew, so what it says of this window means nothing until it reports
    // a change.
    bool activeStateStale_ = false;
    guint liveResizeTimer_ = 0;
    guint placementIdle_ = 0; // an idle, or a timer while the desktop has not shown the window yet
    int placementLooks_ = 0;  // how often a placement has found the window not shown yet
    guint changeIdle_ = 0;
    gulong changesHandler_ = 0;
    guint frameExtentsTimer_ = 0; // while the window's map waits for the window manager's frame extents
    gulong frameExtentsHandler_ = 0;
    std::unique_ptr<GtkMapHints> mapHints_; // from a placed window's realize until the X server shows it
    GtkWidget *titleBar_ = nullptr;         // the header bar over the content, for a window with a title bar of its own
    GtkWidget *titleLabel_ = nullptr;
};

} // namespace platform::ui::gtk
