#pragma once

#include "platform/ui/Geometry.h"

#include <string>

namespace platform::ui {

// A display: frame and visible frame (without panels and docks) in points, y up, the primary screen's
// lower-left corner at the origin. Immutable; the application replaces the list when displays change.
class Screen {
public:
    Screen(std::string name, Rect frame, Rect visibleFrame, double backingScaleFactor = 1)
        : name_(std::move(name)), frame_(frame), visibleFrame_(visibleFrame), scale_(backingScaleFactor) {}

    [[nodiscard]] const std::string &name() const { return name_; }
    [[nodiscard]] Rect frame() const { return frame_; }
    [[nodiscard]] Rect visibleFrame() const { return visibleFrame_; }
    [[nodiscard]] double backingScaleFactor() const { return scale_; }

private:
    std::string name_;
    Rect frame_;
    Rect visibleFrame_;
    double scale_;
};

} // namespace platform::ui
