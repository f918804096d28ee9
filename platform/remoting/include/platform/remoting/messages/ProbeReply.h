#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// The server's answer to a probe, with the probe's nonce.
struct ProbeReply {
    static constexpr MessageType kType = MessageType::probeReply;

    std::uint64_t nonce = 0;

    template <typename M, typename V> static void fields(M &m, V &v) { v.u64("nonce", m.nonce); }
};

} // namespace platform::remoting
