#pragma once

#include <cstdint>
#include <string>

namespace platform::mivo {

// One remote monitor of a layout, in remote pixels.
struct DisplayHead {
    std::string name;
    bool isPrimary = false;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;

    friend bool operator==(const DisplayHead &, const DisplayHead &) = default;
};

} // namespace platform::mivo
