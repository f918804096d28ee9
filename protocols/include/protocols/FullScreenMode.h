#pragma once

#include <string_view>

namespace protocols {

// The display mode a layout request is made for.
enum class FullScreenMode { fullscreen, fullscreenMultiMonitor, windowed };

// "Fullscreen", "Fullscreen Multi-Monitor", "Windowed".
[[nodiscard]] constexpr std::string_view description(FullScreenMode mode) {
    switch (mode) {
        case FullScreenMode::fullscreen:
            return "Fullscreen";
        case FullScreenMode::fullscreenMultiMonitor:
            return "Fullscreen Multi-Monitor";
        case FullScreenMode::windowed:
            return "Windowed";
    }
    return "Windowed";
}

} // namespace protocols
