#pragma once

#include <optional>

namespace protocols {

// Which button, or the wheel, caused a mouse event.
enum class MouseButtonChanged {
    None = 0,
    Left = 1,
    Middle = 2,
    Right = 3,
    MouseButton1 = 4,
    MouseButton2 = 5,
    Wheel = 6
};

[[nodiscard]] constexpr int rawValue(MouseButtonChanged button) {
    return static_cast<int>(button);
}

// 0 to 6; anything else, negative values included, gives nothing.
[[nodiscard]] constexpr std::optional<MouseButtonChanged> mouseButtonChangedFromRawValue(int raw) {
    if (raw < 0 || raw > 6) {
        return std::nullopt;
    }
    return static_cast<MouseButtonChanged>(raw);
}

} // namespace protocols
