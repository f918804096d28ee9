#pragma once

#include "protocols/ScreenRotation.h"

#include <cstdint>
#include <string>
#include <utility>

namespace protocols {

// One monitor of a session; every field can be read and written. Shared between a layout and the streaming
// window it is assigned to.
class DisplayHead {
public:
    DisplayHead(
        std::string name,
        int receivedIndex,
        bool isPrimary,
        std::uint32_t x,
        std::uint32_t y,
        std::uint32_t width,
        std::uint32_t height,
        std::uint32_t dpi)
        : name(std::move(name)), isPrimary(isPrimary), x(x), y(y), width(width), height(height), dpi(dpi),
          receivedIndex(receivedIndex) {}

    // The monitor's name as the screen or the library gives it.
    std::string name;
    bool isPrimary;
    // The origin in the layout's coordinate space, and the size.
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t dpi;
    // The position in the list the head was received in (the viewer's screens or the library's layout).
    int receivedIndex;
    // Set after creation when the source reports one.
    ScreenRotation rotation = ScreenRotation::Degree0;

    // "{x: 0, y: 0, size: 1920x1080, isPrimary: true, dpi: 96}", for log lines.
    [[nodiscard]] std::string toString() const;
};

} // namespace protocols
