#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ModifierFlags.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class TrackingArea;

struct MouseEvent {
    enum class Type { leftMouseDown, leftMouseUp, leftMouseDragged, mouseEntered, mouseExited, mouseMoved };
    Type type = Type::leftMouseDown;
    // In the window's content coordinates (y up).
    Point locationInWindow;
    int clickCount = 1;
    std::uint32_t modifierFlags = modifierNone;
    // The tracking area of an entered or exited event.
    std::shared_ptr<const TrackingArea> trackingArea = nullptr;
};

struct KeyEvent {
    enum class Type { keyDown, keyUp, flagsChanged };
    Type type = Type::keyDown;
    // The platform key code (virtual key code of the keyboard layout in use).
    std::uint16_t keyCode = 0;
    // The Linux key code of the physical key (evdev; the X11 hardware key code minus 8), when the back end knows
    // it. KeyCodeTable gives the macOS key code of the same key.
    std::optional<std::uint16_t> evdevCode;
    std::string characters;
    std::uint32_t modifierFlags = modifierNone;
    bool isRepeat = false;
};

} // namespace platform::ui
