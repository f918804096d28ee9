#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// The answer to a ping: its id and timestamp, and the answerer's clock.
struct Pong {
    static constexpr MessageType kType = MessageType::pong;

    std::uint32_t id = 0;
    std::uint64_t echoTimestamp = 0;
    std::uint64_t timestamp = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("id", m.id);
        v.u64("echoTimestamp", m.echoTimestamp);
        v.u64("timestamp", m.timestamp);
    }
};

} // namespace platform::remoting
