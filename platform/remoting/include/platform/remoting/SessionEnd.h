#pragma once

#include <cstdint>
#include <string>

namespace platform::remoting {

// Why a session ended or its connection failed: a disconnect reason (DisconnectReason.h) and a text for the log.
struct SessionEnd {
    enum class Origin : std::uint8_t {
        peer,      // the peer's Disconnect or refused hello
        local,     // disconnect() of this side
        protocol,  // the peer broke the wire's rules
        timeout,   // no hello answer, or the keep-alive time-out
        transport, // the connection closed without a Disconnect
    };

    std::uint32_t reason = 0;
    std::string message;
    Origin origin = Origin::transport;
};

} // namespace platform::remoting
