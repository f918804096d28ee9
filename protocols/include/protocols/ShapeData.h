#pragma once

#include <cstdint>
#include <vector>

namespace protocols {

// One PCoIP cursor shape, copied out of the library's record: type 0 a colour shape, 1 a masked one (AND plane,
// then XOR plane).
struct ShapeData {
    std::uint32_t type = 0;
    std::uint8_t hotX = 0;
    std::uint8_t hotY = 0;
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t andDepth = 0;
    std::uint8_t xorDepth = 0;
    std::vector<std::uint8_t> data;
    // The length the library stated.
    std::uint32_t dataSizeInBytes = 0;
};

} // namespace protocols
