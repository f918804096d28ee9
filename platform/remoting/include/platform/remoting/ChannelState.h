#pragma once

#include <cstdint>

namespace platform::remoting {

// A custom channel as the client sees it.
enum class ChannelState : std::uint8_t {
    none,    // never opened in this session
    opening, // ChannelOpen sent, no answer yet
    open,
    closing, // ChannelClose sent
    closed,  // closed or refused; its id is not used again
};

} // namespace platform::remoting
