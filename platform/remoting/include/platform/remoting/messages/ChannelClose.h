#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// The client closes a custom channel; the server confirms with a closed status.
struct ChannelClose {
    static constexpr MessageType kType = MessageType::channelClose;

    std::uint16_t channelId = 0;

    template <typename M, typename V> static void fields(M &m, V &v) { v.u16("channelId", m.channelId, 1, 65534); }
};

} // namespace platform::remoting
