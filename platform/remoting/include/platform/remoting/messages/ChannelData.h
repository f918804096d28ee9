#pragma once

#include "platform/remoting/MessageType.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::remoting {

// A message on an open custom channel; the channel's id travels in the header.
struct ChannelData {
    static constexpr MessageType kType = MessageType::channelData;

    std::uint16_t channelId = 0;
    std::span<const std::byte> data;

    template <typename M, typename V> static void fields(M &m, V &v) { v.rest("data", m.data); }
};

} // namespace platform::remoting
