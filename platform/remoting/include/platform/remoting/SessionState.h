#pragma once

#include <cstdint>

namespace platform::remoting {

enum class SessionState : std::uint8_t {
    idle,        // made, not started
    handshaking, // the hello is out
    connected,   // accepted
    ending,      // the end is decided; the transport is closing
    ended,       // the delegate has had the end
};

} // namespace platform::remoting
