#pragma once

namespace viewer {

// The focus changes of the streaming windows, passed on to the keyboard handler. Main thread.
class FocusEventPublisher {
public:
    virtual ~FocusEventPublisher() = default;
    // A streaming window became the key window.
    virtual void onWindowGotFocus() = 0;
    // A streaming window stopped being the key window.
    virtual void onWindowLostFocus() = 0;
};

} // namespace viewer
