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
    virtual void windowDidEnterFullScreen(Window &) {}
    virtual void windowDidExitFullScreen(Window &) {}
    virtual void windowDidChangeScreen(Window &) {}
};

} // namespace platform::ui
