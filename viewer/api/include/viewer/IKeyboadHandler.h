#pragma once

#include "viewer/FocusEventDelegate.h"

#include <cstdint>

namespace platform::ui {
struct KeyEvent;
}

namespace viewer {

// Turns a streaming window's key events into remote key presses. Main thread.
class IKeyboadHandler : public FocusEventDelegate {
public:
    virtual void onKeyDown(const platform::ui::KeyEvent &event) = 0;
    virtual void onKeyUp(const platform::ui::KeyEvent &event) = 0;
    // Releases every modifier the handler holds as pressed.
    virtual void upressModifierOnFocus() = 0;
    // The new modifier flags of a modifier change.
    virtual void flagsChanged(std::uint64_t modifierFlags) = 0;
    virtual void sendCtrlAltDelete() = 0;
};

} // namespace viewer
