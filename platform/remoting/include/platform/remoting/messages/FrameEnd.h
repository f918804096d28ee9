#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// Closes a frame: 1 for the session's first, one more for each after it.
struct FrameEnd {
    static constexpr MessageType kType = MessageType::frameEnd;

    std::uint32_t sequence = 0;

    template <typename M, typename V> static void fields(M &m, V &v) { v.u32("sequence", m.sequence, 1, 0xFFFFFFFF); }
};

} // namespace platform::remoting
