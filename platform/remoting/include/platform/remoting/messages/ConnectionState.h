#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// A PCoIP session's connection went congested or is reconnecting, or is back (connected).
struct ConnectionState {
    static constexpr MessageType kType = MessageType::connectionState;

    enum class State : std::uint8_t { connected = 1, congested = 2, reconnecting = 3 };

    State state = State::connected;

    template <typename M, typename V> static void fields(M &m, V &v) { v.u8("state", m.state, 1, 3); }
};

} // namespace platform::remoting
