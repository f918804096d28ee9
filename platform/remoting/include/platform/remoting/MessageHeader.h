#pragma once

#include <cstdint>

namespace platform::remoting {

// The 12 bytes before every payload.
struct MessageHeader {
    std::uint16_t type = 0;
    std::uint16_t channel = 0;
    std::uint16_t flags = 0;
    std::uint16_t reserved = 0;
    std::uint32_t length = 0;
};

} // namespace platform::remoting
