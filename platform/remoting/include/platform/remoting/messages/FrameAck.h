#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// Every frame up to the sequence has been handed over; the server paces its frames by these.
struct FrameAck {
    static constexpr MessageType kType = MessageType::frameAck;

    std::uint32_t sequence = 0;

    template <typename M, typename V> static void fields(M &m, V &v) { v.u32("sequence", m.sequence, 1, 0xFFFFFFFF); }
};

} // namespace platform::remoting
