#pragma once

#include <cstdint>
#include <memory>

namespace platform::ui {
class FrameSurface;
}

namespace platform::mivo {

// Shows the head at |headIndex| of the current layout on |view|.
struct DisplayMapping {
    std::shared_ptr<platform::ui::FrameSurface> view;
    std::uint32_t headIndex = 0;
};

} // namespace platform::mivo
