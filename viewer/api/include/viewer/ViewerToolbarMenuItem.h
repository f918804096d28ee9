#pragma once

#include <string>

namespace viewer {

// A custom item of the viewer's toolbar, as reported to the application; it carries the item's identifier.
struct ViewerToolbarMenuItem {
    std::string identifier;
};

} // namespace viewer
