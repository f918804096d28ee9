#pragma once

#include "platform/remoting/MessageType.h"
#include "platform/remoting/TransportKind.h"

#include <cstdint>
#include <string_view>

namespace platform::remoting {

// The server's answer to the hello: accepted (with what the session will use) or refused with a reason.
struct ServerHello {
    static constexpr MessageType kType = MessageType::serverHello;

    bool refused = false;
    std::uint16_t version = 1;
    TransportKind transport = TransportKind::webSocket;
    std::uint32_t capabilities = 0;
    std::uint32_t reason = 0;
    std::uint32_t maxHeadWidth = 0;
    std::uint32_t maxHeadHeight = 0;
    std::uint32_t maxHeads = 0;
    std::string_view message;
    std::string_view extensionData;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.flag("result", m.refused);
        v.u16("version", m.version, 0, 0xFFFF);
        v.u8("transport", m.transport, 1, 2);
        v.u32("capabilities", m.capabilities);
        v.u32("reason", m.reason);
        v.u32("maxHeadWidth", m.maxHeadWidth);
        v.u32("maxHeadHeight", m.maxHeadHeight);
        v.u32("maxHeads", m.maxHeads);
        v.text16("message", m.message, 0, 1024);
        v.text32("extensionData", m.extensionData, 65536);
    }
    // Accepted: a version of at least 1 and reason 0; refused: version 0 and a reason other than 0.
    void check() const;
};

} // namespace platform::remoting
