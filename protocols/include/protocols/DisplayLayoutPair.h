#pragma once

#include "protocols/DisplayLayout.h"

#include <memory>
#include <utility>

namespace protocols {

// A layout with whether display scaling (the viewer's high-DPI mode) applies to it.
class DisplayLayoutPair {
public:
    DisplayLayoutPair(std::shared_ptr<DisplayLayout> layout, bool scaling)
        : displayLayout(std::move(layout)), displayScaling(scaling) {}

    std::shared_ptr<DisplayLayout> displayLayout;
    bool displayScaling;
};

} // namespace protocols
