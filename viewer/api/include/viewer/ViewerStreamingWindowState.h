#pragma once

#include "platform/core/Size.h"

#include <string>

namespace viewer {

// What the application learns of the main streaming window. Immutable.
class ViewerStreamingWindowState {
public:
    ViewerStreamingWindowState(
        bool visible,
        bool fullscreen,
        bool mutliMonitorMode,
        bool minimized,
        platform::core::Size size,
        int windowLevel)
        : isVisible_(visible), isFullscreen_(fullscreen), isMultiMonitorMode_(mutliMonitorMode),
          isMinimized_(minimized), size_(size), windowLevel_(windowLevel) {}

    [[nodiscard]] bool isVisible() const { return isVisible_; }
    [[nodiscard]] bool isFullscreen() const { return isFullscreen_; }
    [[nodiscard]] bool isMultiMonitorMode() const { return isMultiMonitorMode_; }
    [[nodiscard]] bool isMinimized() const { return isMinimized_; }
    [[nodiscard]] platform::core::Size size() const { return size_; }
    [[nodiscard]] int windowLevel() const { return windowLevel_; }

    // "{isVisible: true,  isFullscreen: false, isMultiMonitorMode: false, isMinimized: false, size: (800, 600)}"
    // (two blanks before isFullscreen); the level is not part of it.
    [[nodiscard]] std::string description() const;

private:
    bool isVisible_;
    bool isFullscreen_;
    bool isMultiMonitorMode_;
    bool isMinimized_;
    platform::core::Size size_;
    int windowLevel_;
};

} // namespace viewer
