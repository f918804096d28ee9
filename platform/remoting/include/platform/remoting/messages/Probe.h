#pragma once

#include "platform/remoting/MessageType.h"
#include "platform/remoting/ProtocolKind.h"

#include <cstdint>

namespace platform::remoting {

// Asks whether an endpoint serves the protocol, without a session.
struct Probe {
    static constexpr MessageType kType = MessageType::probe;

    ProtocolKind protocol = ProtocolKind::mivo;
    std::uint64_t nonce = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u8("protocol", m.protocol, 1, 2);
        v.u64("nonce", m.nonce);
    }
};

} // namespace platform::remoting
