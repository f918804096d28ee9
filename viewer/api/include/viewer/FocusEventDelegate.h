#pragma once

namespace viewer {

// Told when a streaming window gains or loses the keyboard focus. Main thread.
class FocusEventDelegate {
public:
    virtual ~FocusEventDelegate() = default;
    virtual void onGotFocusEvent() = 0;
    virtual void onLostFocusEvent() = 0;
};

} // namespace viewer
