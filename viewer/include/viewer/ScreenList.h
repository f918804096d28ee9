#pragma once

#include "viewer/ScreenEntity.h"

#include <cstddef>
#include <vector>

namespace viewer {

// One entity per screen of the application, in its order (the primary first), built afresh on every call: the
// screen's name, its frame, primary when its origin is exactly (0, 0), Degree90 when taller than wide, its scale.
// Main thread only.
[[nodiscard]] std::vector<ScreenEntity> getAllScreenEntities();
[[nodiscard]] std::size_t getScreenCount();

// The entity that stands for the absence of a screen ("Empty").
[[nodiscard]] inline const ScreenEntity &sharedScreenState() {
    return ScreenEntity::empty();
}

} // namespace viewer
