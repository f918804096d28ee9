#pragma once

namespace platform::ui {

class Window;

// What a window tells its delegate. Every callback runs on the main thread; the defaults do nothing.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // Asked before a close by the user (the close button, or performClose); false keeps the window open.
    virtual bool windowShouldClose(Window &) { return true; }
    virtual void windowWillClose(Window &) {}
    virtual void windowDidResize(Window &) {}
    virtual void windowDidMove(Window &) {}
    virtual void windowDidBecomeKey(Window &) {}
    virtual void windowDidResignKey(Window &) {}
    virtual void windowDidBecomeMain(Window &) {}
    virtual void windowDidMiniaturize(Window &) {}
    virtual void windowDidDeminiaturize(Window &) {}
    // A full-screen transition: the will-notice, then the did-notice once the desktop has applied it (at once
    // headless, later under GTK). isFullScreen() changes between the two.
    virtual void windowWillEnterFullScreen(Window &) {}
    virtual void windowDidEnterFullScreen(Window &) {}
    virtual void windowWillExitFullScreen(Window &) {}
    virtual void windowDidExitFullScreen(Window &) {}
    // A live resize: the user's burst of size changes, from its first change to the moment the size stayed put
    // (the back end decides; headless, userEndLiveResize()). Programmatic size changes report neither.
    virtual void windowWillStartLiveResize(Window &) {}
    virtual void windowDidEndLiveResize(Window &) {}
    virtual void windowDidChangeScreen(Window &) {}
};

} // namespace platform::ui
