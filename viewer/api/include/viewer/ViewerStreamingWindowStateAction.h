#pragma once

#include <string_view>

namespace viewer {

// What the application asks of the streaming window.
enum class ViewerStreamingWindowStateAction {
    minimize,
    activate,
    deactivate,
    toggleFullscreen,
    toggleFullscreenSelectedMonitors,
    toggleFullscreenAllMonitors,
};

// "Minimize", "Activate", "Deactivate", "ToggleFullscreen", "ToggleFullscreenSelectedMonitors",
// "ToggleFullscreenAllMonitors".
[[nodiscard]] constexpr std::string_view description(ViewerStreamingWindowStateAction action) {
    switch (action) {
        case ViewerStreamingWindowStateAction::minimize:
            return "Minimize";
        case ViewerStreamingWindowStateAction::activate:
            return "Activate";
        case ViewerStreamingWindowStateAction::deactivate:
            return "Deactivate";
        case ViewerStreamingWindowStateAction::toggleFullscreen:
            return "ToggleFullscreen";
        case ViewerStreamingWindowStateAction::toggleFullscreenSelectedMonitors:
            return "ToggleFullscreenSelectedMonitors";
        case ViewerStreamingWindowStateAction::toggleFullscreenAllMonitors:
            return "ToggleFullscreenAllMonitors";
    }
    return "Minimize";
}

} // namespace viewer
