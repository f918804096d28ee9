#pragma once

// What the tests ask of the X server directly; kept apart because Xlib's macros clash with GoogleTest's names.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace viewer::guitests {

// True once a window manager has announced itself on the root window.
[[nodiscard]] bool windowManagerRunning();

// Whether the X server sends key events to |gtkWindow| (a GtkWindow*): the toolkit can call a window active before
// the server's input focus is there.
[[nodiscard]] bool holdsInputFocus(void *gtkWindow);

// The X window the window manager names the active one (the root's _NET_ACTIVE_WINDOW), or 0; whether it is
// |gtkWindow|'s (a GtkWindow*).
[[nodiscard]] unsigned long activeWindow();
[[nodiscard]] bool isActiveWindow(void *gtkWindow);

// Whether the X server shows |gtkWindow| (a GtkWindow*): mapped by the window manager, as neither hidden nor
// minimised windows are.
[[nodiscard]] bool isViewable(void *gtkWindow);

// Whether the X server stacks |upperGtkWindow| above |lowerGtkWindow| (GtkWindow*s), each with the frame its
// window manager draws around it.
[[nodiscard]] bool stackedAbove(void *upperGtkWindow, void *lowerGtkWindow);

// The user dragging a window's edge, as the window manager carries it out: |gtkWindow| is a GtkWindow*.
void resizeAsTheUser(void *gtkWindow, unsigned width, unsigned height);

// The user bringing |gtkWindow| (a GtkWindow*) to the front from the desktop's task bar, minimised or not: the
// window manager is asked to activate it, as a pager asks.
void activateAsTheUser(void *gtkWindow);

// Where the top-left corner of |gtkWidget| (a GtkWidget*) lies on the X screen, in pixels.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};
[[nodiscard]] ScreenPoint screenOrigin(void *gtkWidget);

// The rectangle of |gtkWindow| (a GtkWindow*) on the X screen with the frame its window manager draws around it.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
[[nodiscard]] ScreenRect frameOf(void *gtkWindow);

// The states the window manager keeps for |gtkWindow| (a GtkWindow*) in _NET_WM_STATE, by name
// ("_NET_WM_STATE_ABOVE"); none while it is not mapped.
[[nodiscard]] std::vector<std::string> windowStates(void *gtkWindow);

// The part of the screen windows may take: the current desktop's _NET_WORKAREA, else the whole screen.
[[nodiscard]] ScreenRect workArea();

// Where the X server showed this process's windows: at each MapNotify of a window the window manager maps, the
// rectangle of its frame then, before anything could move it. Records from its making to its end; |mapped|, when
// given, hears of each map after it is recorded.
class MapRecorder {
public:
    explicit MapRecorder(std::function<void()> mapped = {});
    ~MapRecorder();
    MapRecorder(const MapRecorder &) = delete;
    MapRecorder &operator=(const MapRecorder &) = delete;

    // The frames |gtkWindow| (a GtkWindow*) had as it was mapped, in order.
    [[nodiscard]] std::vector<ScreenRect> mapsOf(void *gtkWindow) const;

private:
    static int onEvent(void *display, void *event, void *self);
    std::function<void()> mapped_;
    std::map<unsigned long, std::vector<ScreenRect>> maps_;
    unsigned long handler_ = 0;
};

// The window manager taking a window late, as on a loaded machine: once it has said which frame it draws around the
// window (_NET_FRAME_EXTENTS), it is held (SIGSTOP, by the pid that the test's command line gives in
// QUORVEL_WINDOW_MANAGER_PID: the window manager it started) while GDK maps the window and, before the window manager
// has taken it, hears of a configuration from it (a ConfigureNotify sent as a window manager sends one), which has
// GDK compute the window's size and write its size hints anew; it is let go (SIGCONT) once GDK has written them, at
// the latest when this ends, or from a thread of its own after a few seconds should the main loop stop meanwhile.
// |gtkWindow| gives the GtkWindow* concerned, none until it is made.
class LateWindowManager {
public:
    explicit LateWindowManager(std::function<void *()> gtkWindow);
    ~LateWindowManager();
    LateWindowManager(const LateWindowManager &) = delete;
    LateWindowManager &operator=(const LateWindowManager &) = delete;

    // Whether the test's command line named the window manager's pid.
    [[nodiscard]] static bool available();
    // Whether GDK wrote the hints anew after its map request while the window manager was held.
    [[nodiscard]] bool tookTheWindowLate() const;

private:
    struct State;
    static int onEvent(void *display, void *event, void *self);
    static void onMapped(void *surface, void *property, void *self);
    void letGo();
    std::function<void *()> gtkWindow_;
    std::unique_ptr<State> state_;
    unsigned long handler_ = 0;
};

// Whether |gtkWindow| (a GtkWindow*), with its frame, is the topmost window at a screen point: what a click there
// reaches.
[[nodiscard]] bool showsAt(void *gtkWindow, int x, int y);

// Where the pointer is on the X screen.
[[nodiscard]] ScreenPoint pointerPosition();

// A panel of the desktop along the top of the screen, |height| pixels tall across |width|: a dock window whose strut
// the window manager keeps out of the work area while it is shown. Returns its X window (0 when it cannot be made),
// which removePanel() takes away again.
[[nodiscard]] unsigned long showTopPanel(unsigned width, unsigned height);
void removePanel(unsigned long panel);

// A window of another program, as a terminal's is: an X window of the given rectangle outside this program's window
// group, which takes the keyboard when clicked. Returns its X window (0 when it cannot be made), which
// removePanel() takes away as well.
[[nodiscard]] unsigned long showOtherProgramsWindow(int x, int y, unsigned width, unsigned height);
// Raises |window| (an X window) and gives it the keyboard, as a pager or task bar the user clicks in does.
void activateOtherProgramsWindow(unsigned long window);

// What "xprop -id <window> WM_NAME" prints for |gtkWindow| (a GtkWindow*): the name the window manager lists it
// by, as in WM_NAME(UTF8_STRING) = "File Manager"; empty when xprop cannot run.
[[nodiscard]] std::string windowManagerName(void *gtkWindow);

// The screen's pixels in a rectangle, as 0xRRGGBB, rows top-down; empty when it cannot be read or does not lie
// inside the screen.
[[nodiscard]] std::vector<std::uint32_t> grabScreen(int x, int y, unsigned width, unsigned height);

// The user at the keyboard and the mouse, through XTest: a key by its Linux (evdev) code, the pointer to a screen
// point, a button (1 left, 2 middle, 3 right).
void pressKey(unsigned evdevCode, bool down);
// A key pressed and released.
void tapKey(unsigned evdevCode);
void movePointer(int x, int y);
void pressButton(unsigned button, bool down);

} // namespace viewer::guitests
