#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// A custom channel opened, closed or refused.
struct ChannelStatus {
    static constexpr MessageType kType = MessageType::channelStatus;

    enum class Status : std::uint8_t { opened = 0, closed = 1, refused = 2 };

    std::uint16_t channelId = 0;
    Status status = Status::opened;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u16("channelId", m.channelId, 1, 65534);
        v.u8("status", m.status, 0, 2);
    }
};

} // namespace platform::remoting
