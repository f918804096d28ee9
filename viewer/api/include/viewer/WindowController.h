#pragma once

#include "viewer/ScreenEntity.h"

#include "platform/ui/Geometry.h"

namespace viewer {

// What the viewer asks a window controller about its window. Without a window the answers are fixed: not visible,
// not miniaturised, not full screen, scale 1.0, not portrait, the "Empty" screen and a zero frame. Main thread.
class WindowController {
public:
    virtual ~WindowController() = default;
    [[nodiscard]] virtual bool isVisible() const = 0;
    [[nodiscard]] virtual bool isMiniaturized() const = 0;
    [[nodiscard]] virtual bool isFullscreen() const = 0;
    [[nodiscard]] virtual double backingScaleFactor() const = 0;
    [[nodiscard]] virtual bool isPortrait() const = 0;
    [[nodiscard]] virtual ScreenEntity currentScreen() const = 0;
    [[nodiscard]] virtual platform::ui::Rect windowFrame() const = 0;
    virtual void showWindow() = 0;
    virtual void close() = 0;
    virtual void center() = 0;
    virtual void makeKeyAndOrderFront() = 0;
};

} // namespace viewer
