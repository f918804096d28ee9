#pragma once

#include "platform/remoting/MessageType.h"
#include "platform/remoting/ProtocolKind.h"
#include "platform/remoting/TransportKind.h"

#include <cstdint>
#include <string_view>

namespace platform::remoting {

// The client's first message. Texts are views: into the caller's strings when encoding, into the decoder's input
// when decoded (valid until its next call). The token, the connection tag and the extension data are secrets.
struct ClientHello {
    static constexpr MessageType kType = MessageType::clientHello;

    ProtocolKind protocol = ProtocolKind::mivo;
    std::uint16_t version = 1;
    TransportKind transport = TransportKind::webSocket;
    std::uint32_t capabilities = 0;
    std::uint16_t frameWindow = 4;
    std::uint32_t pingIntervalMs = 5000;
    std::string_view clientName;
    std::string_view sessionId;
    std::string_view authToken;
    std::string_view connectionTag;
    std::string_view extensionData;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u8("protocol", m.protocol, 1, 2);
        v.u16("version", m.version, 1, 0xFFFF);
        v.u8("transport", m.transport, 1, 2);
        v.u32("capabilities", m.capabilities);
        v.u16("frameWindow", m.frameWindow, 1, 64);
        v.u32("pingIntervalMs", m.pingIntervalMs, 100, 60000);
        v.text16("clientName", m.clientName, 0, 256);
        v.text16("sessionId", m.sessionId, 0, 256);
        v.text16("authToken", m.authToken, 0, 16384);
        v.text16("connectionTag", m.connectionTag, 0, 256);
        v.text32("extensionData", m.extensionData, 65536);
    }
};

} // namespace platform::remoting
