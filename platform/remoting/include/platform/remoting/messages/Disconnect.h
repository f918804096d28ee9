#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>
#include <string_view>

namespace platform::remoting {

// The sender's last message: why the session ends (DisconnectReason.h).
struct Disconnect {
    static constexpr MessageType kType = MessageType::disconnect;

    std::uint32_t reason = 0;
    std::string_view message;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("reason", m.reason);
        v.text16("message", m.message, 0, 1024);
    }
};

} // namespace platform::remoting
