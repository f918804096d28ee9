/*
 * Asks the X server directly how GTK windows really stand on the desktop, and acts on them from
 * outside as a user, a window manager or another program would. The functions work on GDK's own X
 * connection: they turn a GTK window into its X id, and where placement or stacking matters, climb
 * to the frame around it. Actions are sent and flushed without waiting for their effect, so a
 * caller has to run the main loop until it shows. MapRecorder and LateWindowManager listen to
 * GDK's "xevent" signal and return FALSE, so that GDK still handles the events.
 */
#include "X11Desktop.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace viewer::guitests {

namespace {

// Sharing GDK's connection keeps these requests in one sequence with GDK's own, which the serial
// comparison in LateWindowManager needs. GTK must have been initialised on an X11 display before.
Display *xDisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// The child of the root window that holds |window|: the frame a window manager puts around it, or the window.
Window topLevelOf(Display *display, Window window) {
    // A client C inside a frame F takes two passes: C's parent is F, not the root, so the search
    // moves up; F's parent is the root, so F is returned. The root itself has no parent and ends
    // as None. The depth limit bounds the climb if the tree changes meanwhile.
    for (int depth = 0; window != None && depth < 16; ++depth) {
        Window root = None;
        Window parent = None;
        Window *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
            return None;
        }
        // The list of children is not used here, but Xlib allocated it and it has to be freed on
        // each pass.
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root) {
            return window;
        }
        window = parent;
    }
    return None;
}

// None as long as the window has no surface, that is, before it is realized. Callers have to check
// for that before they hand the id to X.
Window xidOf(void *gtkWindow) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(static_cast<GtkWindow *>(gtkWindow)));
    return surface != nullptr ? gdk_x11_surface_get_xid(surface) : None;
}

} // namespace

// A window manager that follows the EWMH standard sets this property on the root window. Its
// presence is the test; the window it names is not looked at. A property of another type yields
// zero items and counts as not running.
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

// The id the window manager publishes on the root, or None if it publishes none or in an
// unexpected form.
unsigned long activeWindow() {
    Display *display = xDisplay();
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(
        display,
        DefaultRootWindow(display),
        XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
        0,
        1,
        False,
        XA_WINDOW,
        &type,
        &format,
        &items,
        &after,
        &data);
    // Xlib hands out items of format 32 as C longs, eight bytes each on 64-bit Linux, so the data
    // is read as Window and not as a 32-bit integer.
    const Window active = status == Success && data != nullptr && format == 32 && items == 1
                              ? *reinterpret_cast<const Window *>(data)
                              : None;
    if (data != nullptr) {
        XFree(data);
    }
    return active;
}

bool isActiveWindow(void *gtkWindow) {
    const Window own = xidOf(gtkWindow);
    // Without the check for None, a window without a surface would equal "no active window" and
    // count as active.
    return own != None && activeWindow() == own;
}

// Asks the X server where the keyboard focus is and climbs from there towards the root until it
// meets this window. This can differ from isActiveWindow, which reports what the window manager
// publishes.
bool holdsInputFocus(void *gtkWindow) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(static_cast<GtkWindow *>(gtkWindow)));
    if (surface == nullptr) {
        return false;
    }
    Display *display = xDisplay();
    const Window own = gdk_x11_surface_get_xid(surface);
    // The window with the focus may be gone by the time it is asked about (a menu's popover closing): the X
    // server's error is then no answer, not the end of the program.
    GdkDisplay *gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    // A shared_ptr calls its deleter even for a null pointer, so the trap is popped on each of the
    // returns below. A unique_ptr would not do so.
    std::shared_ptr<void> popTrap(
        nullptr, [gdkDisplay](void *) { gdk_x11_display_error_trap_pop_ignored(gdkDisplay); });
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // The focus may sit on a window inside ours (GDK's focus window).
    for (int depth = 0; focus != None && focus != PointerRoot && depth < 16; ++depth) {
        if (focus == own) {
            return true;
        }
        Window root = None;
        Window parent = None;
        Window *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0) {
            return false;
        }
        if (children != nullptr) {
            XFree(children);
        }
        // The own window was compared before this, so reaching a child of the root here means that
        // the focus is in another top-level window.
        if (parent == root) {
            return false;
        }
        focus = parent;
    }
    return false;
}

// Viewable means that the window and its ancestors are mapped. A window whose frame has been
// unmapped is itself still mapped but does not count.
bool isViewable(void *gtkWindow) {
    const Window own = xidOf(gtkWindow);
    XWindowAttributes attributes{};
    if (own == None || XGetWindowAttributes(xDisplay(), own, &attributes) == 0) {
        return false;
    }
    return attributes.map_state == IsViewable;
}

// Compares the frames, since the root's list of children holds those and not the client windows
// inside them. Two windows with the same top level have no order between them and give false.
bool stackedAbove(void *upperGtkWindow, void *lowerGtkWindow) {
    Display *display = xDisplay();
    const Window upper = topLevelOf(display, xidOf(upperGtkWindow));
    const Window lower = topLevelOf(display, xidOf(lowerGtkWindow));
    if (upper == None || lower == None || upper == lower) {
        return false;
    }
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return false;
    }
    // Bottom to top.
    int upperAt = -1;
    // With children {A, lower, B, upper} this ends as lowerAt 1 and upperAt 3, which is above. An
    // index stays -1 if its window is not in the list.
    int lowerAt = -1;
    for (unsigned i = 0; i < count; ++i) {
        upperAt = children[i] == upper ? static_cast<int>(i) : upperAt;
        lowerAt = children[i] == lower ? static_cast<int>(i) : lowerAt;
    }
    if (children != nullptr) {
        XFree(children);
    }
    // The second condition is needed because a lower window that was not found has index -1, and
    // whatever upper was found would then seem to lie above it.
    return upperAt > lowerAt && lowerAt >= 0;
}

// Sends the resize past GTK's own interface, so that GTK learns of it from the X server. A running
// window manager receives it as a request and can alter it, for example to respect a minimum size.
// The window must already have a surface.
void resizeAsTheUser(void *gtkWindow, unsigned width, unsigned height) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(static_cast<GtkWindow *>(gtkWindow)));
    XResizeWindow(xDisplay(), gdk_x11_surface_get_xid(surface), width, height);
    XFlush(xDisplay());
}

void activateAsTheUser(void *gtkWindow) {
    activateOtherProgramsWindow(xidOf(gtkWindow));
}

// Sends the EWMH activation request, which is addressed to the root window but names the window to
// activate in the event. The window manager decides, so the effect comes later, if at all.
void activateOtherProgramsWindow(unsigned long window) {
    Display *display = xDisplay();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager, which the window manager obeys
    event.xclient.data.l[1] = CurrentTime;
    // These masks deliver the event to the window manager, which has selected them on the root.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Gives the root coordinates of the widget's top left corner, or 0,0 if its position in the window
// cannot be computed.
ScreenPoint screenOrigin(void *gtkWidget) {
    auto *widget = static_cast<GtkWidget *>(gtkWidget);
    GtkNative *native = gtk_widget_get_native(widget);
    graphene_point_t in = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t out;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) {
        return {};
    }
    double sx = 0;
    double sy = 0;
    // The surface can begin outside the window's own content, for instance to hold a shadow. A
    // widget at 10,50 in the window with a transform of 12,8 is at 22,58 in the surface; with the
    // surface at 100,100 that makes 122,158.
    gtk_native_get_surface_transform(native, &sx, &sy);
    Display *display = xDisplay();
    Window child = 0;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(
        display,
        gdk_x11_surface_get_xid(gtk_native_get_surface(native)),
        DefaultRootWindow(display),
        static_cast<int>(out.x + sx),
        static_cast<int>(out.y + sy),
        &x,
        &y,
        &child);
    return {x, y};
}

// The frame is a child of the root, so its x and y are already screen coordinates. The result is
// all zeros if there is no window or it cannot be queried.
ScreenRect frameOf(void *gtkWindow) {
    Display *display = xDisplay();
    const Window frame = topLevelOf(display, xidOf(gtkWindow));
    XWindowAttributes attributes{};
    if (frame == None || XGetWindowAttributes(display, frame, &attributes) == 0) {
        return {};
    }
    return {attributes.x, attributes.y, attributes.width, attributes.height};
}

// Returns the names of the state atoms, such as _NET_WM_STATE_FULLSCREEN, in the property's order.
// The list is empty both for a window without states and for one that cannot be asked; at most 64
// are read.
std::vector<std::string> windowStates(void *gtkWindow) {
    Display *display = xDisplay();
    std::vector<std::string> states;
    const Window own = xidOf(gtkWindow);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (own == None || XGetWindowProperty(
                           display,
                           own,
                           XInternAtom(display, "_NET_WM_STATE", False),
                           0,
                           64,
                           False,
                           XA_ATOM,
                           &type,
                           &format,
                           &items,
                           &after,
                           &data) != Success) {
        return states;
    }
    for (unsigned long i = 0; data != nullptr && format == 32 && i < items; ++i) {
        if (char *name = XGetAtomName(display, reinterpret_cast<const Atom *>(data)[i])) {
            states.emplace_back(name);
            XFree(name);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return states;
}

ScreenRect workArea() {
    Display *display = xDisplay();
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    // The whole screen stands in if the window manager publishes no work area.
    ScreenRect area{0, 0, attributes.width, attributes.height};
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The first desktop's: the tests' window manager runs one.
    if (XGetWindowProperty(
            display,
            root,
            XInternAtom(display, "_NET_WORKAREA", False),
            0,
            4,
            False,
            XA_CARDINAL,
            &type,
            &format,
            &items,
            &after,
            &data) == Success &&
        data != nullptr && format == 32 && items == 4) {
        // The order is x, y, width, height, and the values arrive as longs. Only four were
        // requested, so a property with areas for further desktops still gives exactly four items.
        const auto *values = reinterpret_cast<const long *>(data);
        area = {
            static_cast<int>(values[0]),
            static_cast<int>(values[1]),
            static_cast<int>(values[2]),
            static_cast<int>(values[3])};
    }
    if (data != nullptr) {
        XFree(data);
    }
    return area;
}

MapRecorder::MapRecorder(std::function<void()> mapped) : mapped_(std::move(mapped)) {
    // The handler gets the bare address of this object, so the recorder must not move while
    // connected, and the destructor has to disconnect it.
    handler_ = g_signal_connect(gdk_display_get_default(), "xevent", G_CALLBACK(onEvent), this);
}

MapRecorder::~MapRecorder() {
    g_signal_handler_disconnect(gdk_display_get_default(), handler_);
}

int MapRecorder::onEvent(void *, void *event, void *self) {
    const auto *xevent = static_cast<const XEvent *>(event);
    auto *recorder = static_cast<MapRecorder *>(self);
    // The server reports a mapping to those listening on the window itself and also to those
    // listening on its parent. Where the two ids are equal it is the window's own report, so a
    // mapping is not recorded twice.
    if (xevent->type != MapNotify || xevent->xmap.event != xevent->xmap.window) {
        return FALSE;
    }
    Display *display = xDisplay();
    // The window may be gone by now.
    GdkDisplay *gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    const Window frame = topLevelOf(display, xevent->xmap.window);
    XWindowAttributes attributes{};
    // Both queries wait for a reply, so an error they cause arrives while the trap is still set.
    const bool found = frame != None && XGetWindowAttributes(display, frame, &attributes) != 0;
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    if (found) {
        // Stored under the client window's id, though the rectangle is the frame's, so that mapsOf
        // finds it from the GTK window. It goes in before the callback runs, which can then
        // already ask for it.
        recorder->maps_[xevent->xmap.window].push_back(
            {attributes.x, attributes.y, attributes.width, attributes.height});
        if (recorder->mapped_) {
            recorder->mapped_();
        }
    }
    return FALSE;
}

// Rectangles in the order of mapping, as a copy; empty if the window has not been mapped since the
// recorder was made.
std::vector<ScreenRect> MapRecorder::mapsOf(void *gtkWindow) const {
    const auto found = maps_.find(xidOf(gtkWindow));
    return found != maps_.end() ? found->second : std::vector<ScreenRect>{};
}

// Shared between the main thread, which runs the X and GTK handlers, and the watch thread. The
// mutex guards held, which both change; pid is set before the thread starts, and the handlers'
// other fields stay on the main thread.
struct LateWindowManager::State {
    pid_t pid = 0;
    // True from SIGSTOP until whichever comes first, letGo or the watch thread's timeout, sends
    // SIGCONT.
    bool held = false;
    bool configured = false;           // the ConfigureNotify sent after GDK's map request
    unsigned long configureSerial = 0; // its request's
    // True if the window manager was still stopped when GDK wrote the size hints anew.
    bool late = false;
    // Holds a reference of its own, taken together with mappedHandler. It also marks that the hold
    // has been used: the window manager is stopped once per object.
    void *surface = nullptr;
    unsigned long mappedHandler = 0;
    std::mutex mutex;
    std::condition_variable letGo;
    std::thread watch;
};

namespace {

// Gives 0 if the variable is unset or does not start with a number; callers treat that as not
// available.
pid_t windowManagerPid() {
    const char *pid = std::getenv("QUORVEL_WINDOW_MANAGER_PID");
    return pid != nullptr ? static_cast<pid_t>(std::strtol(pid, nullptr, 10)) : 0;
}

} // namespace

LateWindowManager::LateWindowManager(std::function<void *()> gtkWindow)
    : gtkWindow_(std::move(gtkWindow)), state_(std::make_unique<State>()) {
    state_->pid = windowManagerPid();
    // The check is more than a formality: kill with pid 0 signals the caller's own process group,
    // and a negative pid other processes. Without a valid pid no handler is connected and the
    // object does nothing.
    if (state_->pid > 0) {
        handler_ = g_signal_connect(gdk_display_get_default(), "xevent", G_CALLBACK(onEvent), this);
    }
}

LateWindowManager::~LateWindowManager() {
    if (handler_ != 0) {
        g_signal_handler_disconnect(gdk_display_get_default(), handler_);
    }
    if (state_->mappedHandler != 0) {
        g_signal_handler_disconnect(state_->surface, state_->mappedHandler);
        g_object_unref(state_->surface);
    }
    // Comes after the disconnects, so that no new hold can begin, and before the join: the watch
    // thread waits for held to become false, and joining first would last until its timeout.
    letGo();
    if (state_->watch.joinable()) {
        state_->watch.join();
    }
}

bool LateWindowManager::available() {
    return windowManagerPid() > 0;
}

bool LateWindowManager::tookTheWindowLate() const {
    return state_->late;
}

// May be called repeatedly. Testing and clearing held under the lock ensures that either this or
// the watch thread resumes the process, not both.
void LateWindowManager::letGo() {
    std::lock_guard lock(state_->mutex);
    if (state_->held) {
        state_->held = false;
        ::kill(state_->pid, SIGCONT);
        state_->letGo.notify_all();
    }
}

// Stops the window manager when the window's frame extents arrive, and lets it go when GDK has
// written the size hints again. In between, onMapped sends the ConfigureNotify that marks from
// when such a write counts.
int LateWindowManager::onEvent(void *, void *event, void *self) {
    const auto *xevent = static_cast<const XEvent *>(event);
    auto *late = static_cast<LateWindowManager *>(self);
    State &state = *late->state_;
    void *gtkWindow = late->gtkWindow_();
    if (xevent->type != PropertyNotify || gtkWindow == nullptr || xevent->xproperty.window != xidOf(gtkWindow)) {
        return FALSE;
    }
    Display *display = xDisplay();
    if (xevent->xproperty.atom == XInternAtom(display, "_NET_FRAME_EXTENTS", False) && state.surface == nullptr) {
        // Answered: held until GDK has written the hints after its map request.
        {
            std::lock_guard lock(state.mutex);
            ::kill(state.pid, SIGSTOP);
            // Must be set before the thread starts, or the thread would find nothing held and end
            // at once.
            state.held = true;
        }
        // Resumes the window manager after five seconds even if the main thread is stuck, so that
        // the desktop does not stay frozen. The reference to state stays valid because the
        // destructor joins the thread before State is freed.
        state.watch = std::thread([&state] {
            std::unique_lock lock(state.mutex);
            if (!state.letGo.wait_for(lock, std::chrono::seconds(5), [&state] { return !state.held; })) {
                state.held = false;
                ::kill(state.pid, SIGCONT);
            }
        });
        state.surface = g_object_ref(gtk_native_get_surface(GTK_NATIVE(static_cast<GtkWindow *>(gtkWindow))));
        // After the program's own handler: GDK's map request follows both.
        state.mappedHandler = g_signal_connect(state.surface, "notify::mapped", G_CALLBACK(onMapped), self);
        return FALSE;
    }
    // Written after GDK heard of the configuration (the program's own write before the map comes earlier).
    if (xevent->xproperty.atom == XInternAtom(display, "WM_NORMAL_HINTS", False) && state.configured &&
        xevent->xproperty.serial > state.configureSerial && !state.late) {
        {
            // If the watch thread's timeout has already released the window manager, held is false
            // and late stays false. The lock ends before letGo is called, which takes the same
            // mutex and would otherwise block forever.
            std::lock_guard lock(state.mutex);
            state.late = state.held;
        }
        late->letGo();
    }
    return FALSE;
}

void LateWindowManager::onMapped(void *surface, void *, void *self) {
    auto *late = static_cast<LateWindowManager *>(self);
    // The signal also comes when the surface is unmapped, and again at a later mapping; only the
    // first mapping is answered.
    if (late->state_->configured || gdk_surface_get_mapped(GDK_SURFACE(surface)) == FALSE) {
        return;
    }
    late->state_->configured = true;
    // As a window manager tells a window where it lies (ICCCM's synthetic ConfigureNotify), here of no other place
    // or size than the window's own.
    Display *display = xDisplay();
    const Window window = gdk_x11_surface_get_xid(GDK_SURFACE(surface));
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XEvent configure{};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.event = window;
    configure.xconfigure.window = window;
    configure.xconfigure.x = attributes.x;
    configure.xconfigure.y = attributes.y;
    configure.xconfigure.width = attributes.width;
    configure.xconfigure.height = attributes.height;
    // NextRequest is the number the following XSendEvent will get, so no other request may come
    // between. With 500 here, a hints change with serial 498 came before it and is ignored, while
    // one with 503 counts.
    late->state_->configureSerial = NextRequest(display);
    XSendEvent(display, window, False, StructureNotifyMask, &configure);
}

bool showsAt(void *gtkWindow, int x, int y) {
    Display *display = xDisplay();
    const Window root = DefaultRootWindow(display);
    int ignoredX = 0;
    int ignoredY = 0;
    Window child = None;
    // The root's child under the point, the topmost one: a frame or an undecorated window.
    if (XTranslateCoordinates(display, root, root, x, y, &ignoredX, &ignoredY, &child) == 0 || child == None) {
        return false;
    }
    // child is not None at this point, so a window without a top level, for which topLevelOf gives
    // None, cannot match by accident.
    return child == topLevelOf(display, xidOf(gtkWindow));
}

ScreenPoint pointerPosition() {
    Display *display = xDisplay();
    Window root = None;
    Window child = None;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return {x, y};
}

// Shows a dock that reserves its height at the top of the screen, from which the window manager
// derives a smaller work area. Type and strut are set before the mapping, so that they can be read
// when the panel is taken in. The caller keeps the id and gives it to removePanel.
unsigned long showTopPanel(unsigned width, unsigned height) {
    Display *display = xDisplay();
    const Window panel = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0x303030);
    if (panel == None) {
        return 0;
    }
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(
        display,
        panel,
        XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
        XA_ATOM,
        32,
        PropModeReplace,
        reinterpret_cast<const unsigned char *>(&dock),
        1);
    // Left, right, top, bottom, then the start and end of each edge's stretch.
    const long strut[12] = {0, 0, static_cast<long>(height), 0, 0, 0, 0, 0, 0, static_cast<long>(width) - 1, 0, 0};
    // For a panel 1920 wide and 30 high, item 2 is 30 and the top edge's stretch, items 8 and 9,
    // runs from 0 to 1919. Xlib expects format 32 as an array of longs, whatever their size.
    XChangeProperty(
        display,
        panel,
        XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
        XA_CARDINAL,
        32,
        PropModeReplace,
        reinterpret_cast<const unsigned char *>(strut),
        12);
    // Where it is put: the window manager places it no further.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    XSetWMNormalHints(display, panel, &hints);
    XMapWindow(display, panel);
    XFlush(display);
    return panel;
}

unsigned long showOtherProgramsWindow(int x, int y, unsigned width, unsigned height) {
    Display *display = xDisplay();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0x205080);
    if (window == None) {
        return 0;
    }
    // No window group: the window manager takes it for another program's.
    XWMHints wmHints{};
    wmHints.flags = InputHint;
    // Tells the window manager that the window wants the keyboard focus, so that it can become
    // active like a usual program's window.
    wmHints.input = True;
    XSetWMHints(display, window, &wmHints);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, "Terminal");
    XMapWindow(display, window);
    XFlush(display);
    return window;
}

void removePanel(unsigned long panel) {
    // Zero is what the functions that create windows return on failure, so their result can be
    // passed on unchecked.
    if (panel != 0) {
        XDestroyWindow(xDisplay(), panel);
        XFlush(xDisplay());
    }
}

// Returns xprop's whole output line for the window's WM_NAME property, not the bare title. Error
// output is included, so a failed query gives its message; the text is empty if there is no
// surface or the command cannot be started.
std::string windowManagerName(void *gtkWindow) {
    const Window own = xidOf(gtkWindow);
    if (own == None) {
        return {};
    }
    // xprop uses a connection of its own, so a title change still waiting in this one's buffer
    // must reach the server first.
    XSync(xDisplay(), False);
    char command[64];
    std::snprintf(command, sizeof command, "xprop -id 0x%lx WM_NAME 2>&1", static_cast<unsigned long>(own));
    std::string out;
    if (FILE *pipe = ::popen(command, "r")) {
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
            out += chunk;
        }
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// Returns the pixels row by row from the top left: in a picture 100 wide, column 5 of row 2 is at
// index 205. What is read is the screen itself, including other windows that cover the area.
std::vector<std::uint32_t> grabScreen(int x, int y, unsigned width, unsigned height) {
    Display *display = xDisplay();
    // A rectangle outside the screen is an X error, not an empty picture.
    XWindowAttributes root;
    // The sums are made in long, since adding an int to an unsigned could wrap. On a screen 1920
    // wide, x 1900 with width 40 gives 1940 and is refused.
    if (XGetWindowAttributes(display, DefaultRootWindow(display), &root) == 0 || x < 0 || y < 0 ||
        x + static_cast<long>(width) > root.width || y + static_cast<long>(height) > root.height) {
        return {};
    }
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    if (image == nullptr) {
        return pixels;
    }
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            // The mask drops bits above the 24 colour bits, which may be set or not: 0xFF205080
            // becomes 0x205080 and can be compared directly.
            pixels.push_back(static_cast<std::uint32_t>(
                XGetPixel(image, static_cast<int>(column), static_cast<int>(row)) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return pixels;
}

void pressKey(unsigned evdevCode, bool down) {
    // X key codes on Linux are the kernel's evdev codes plus 8, so code 30 is sent as 38. The key
    // goes to whichever window has the focus and stays down until it is released by a second call.
    XTestFakeKeyEvent(xDisplay(), evdevCode + 8, down ? True : False, CurrentTime);
    XFlush(xDisplay());
}

void tapKey(unsigned evdevCode) {
    pressKey(evdevCode, true);
    pressKey(evdevCode, false);
}

void movePointer(int x, int y) {
    // Screen number -1 means the screen the pointer is on; x and y are absolute positions there.
    XTestFakeMotionEvent(xDisplay(), -1, x, y, CurrentTime);
    XFlush(xDisplay());
}

// Acts where the pointer is at that moment, so movePointer comes first. A click takes two calls,
// one down and one up.
void pressButton(unsigned button, bool down) {
    XTestFakeButtonEvent(xDisplay(), button, down ? True : False, CurrentTime);
    XFlush(xDisplay());
}

} // namespace viewer::guitests
