#pragma once

#include "platform/ui/Geometry.h"

namespace viewer {

// The frame counter of the PCoIP streaming view: it keeps the view's frame as it was when the counter was made and
// whenever the view's drawable changed size, and hears of every frame drawn. It computes no rate yet, so hearing of a
// frame changes nothing. Main thread only.
class FPSCounter {
public:
    explicit FPSCounter(platform::ui::Rect frameRect) : frameRect(frameRect) {}

    void frameCommitted() {}

    platform::ui::Rect frameRect;
};

} // namespace viewer
