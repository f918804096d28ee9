#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// Keep-alive, timestamped with the sender's monotonic clock in microseconds.
struct Ping {
    static constexpr MessageType kType = MessageType::ping;

    std::uint32_t id = 0;
    std::uint64_t timestamp = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("id", m.id);
        v.u64("timestamp", m.timestamp);
    }
};

} // namespace platform::remoting
