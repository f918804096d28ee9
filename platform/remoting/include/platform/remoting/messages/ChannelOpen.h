#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>
#include <string_view>

namespace platform::remoting {

// Opens a custom channel by namespace and name under an id the client picks.
struct ChannelOpen {
    static constexpr MessageType kType = MessageType::channelOpen;

    std::uint16_t channelId = 0;
    std::string_view channelNamespace;
    std::string_view name;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u16("channelId", m.channelId, 1, 65534);
        v.text16("namespace", m.channelNamespace, 1, 64);
        v.text16("name", m.name, 1, 64);
    }
};

} // namespace platform::remoting
