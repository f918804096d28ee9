#pragma once

#include "platform/ui/Event.h"

#include <cstdint>

namespace platform::ui {

// A scroll on a frame surface. Positive deltas scroll right and up. Precise deltas (touchpads) are in points,
// otherwise in wheel notches.
struct ScrollEvent {
    double deltaX = 0;
    double deltaY = 0;
    bool precise = false;
    std::uint32_t modifierFlags = modifierNone;
};

} // namespace platform::ui
