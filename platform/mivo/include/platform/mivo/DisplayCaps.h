#pragma once

#include <cstdint>

namespace platform::mivo {

// The remote display's limits (0: not given).
struct DisplayCaps {
    std::uint32_t max_head_width = 0;
    std::uint32_t max_head_height = 0;
    std::uint32_t max_heads = 0;

    friend bool operator==(const DisplayCaps &, const DisplayCaps &) = default;
};

} // namespace platform::mivo
