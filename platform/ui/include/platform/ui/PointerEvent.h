#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

#include <cstdint>

namespace platform::ui {

// A pointer event on a frame surface: motion, or a button pressed or released.
struct PointerEvent {
    enum class Type { moved, buttonDown, buttonUp };
    enum class Button { left, middle, right, back, forward };

    Type type = Type::moved;
    // In the surface's bounds (y up, as every view's coordinates).
    Point location;
    // The motion since the last event in points, for relative pointer modes.
    double deltaX = 0;
    double deltaY = 0;
    // Which button a buttonDown or buttonUp is about.
    Button button = Button::left;
    std::uint32_t modifierFlags = modifierNone;
};

} // namespace platform::ui
