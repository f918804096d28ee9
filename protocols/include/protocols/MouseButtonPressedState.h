#pragma once

#include <cstdint>

namespace protocols {

// The buttons and wheel movement of one mouse event; everything released and 0 until set.
struct MouseButtonPressedState {
    bool leftPressed = false;
    bool rightPressed = false;
    bool middlePressed = false;
    bool mouse1Pressed = false;
    bool mouse2Pressed = false;
    std::int64_t mouseWheelChangedX = 0;
    std::int64_t mouseWheelChangedY = 0;
    std::int64_t mouseWheelChangedPreciseX = 0;
    std::int64_t mouseWheelChangedPreciseY = 0;

    friend bool operator==(const MouseButtonPressedState &, const MouseButtonPressedState &) = default;
};

} // namespace protocols
