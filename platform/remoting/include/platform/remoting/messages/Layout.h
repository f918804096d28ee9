#pragma once

#include "platform/remoting/MessageType.h"
#include "platform/remoting/messages/HeadRecord.h"

#include <cstdint>
#include <span>

namespace platform::remoting {

// The layout the server applied (request id 0 when it changed on its own). Tiles, cursor positions and pointer
// events name its heads by id.
struct Layout {
    static constexpr MessageType kType = MessageType::layout;

    std::uint32_t requestId = 0;
    std::span<const HeadRecord> heads;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId);
        v.heads("heads", m.heads, 0, 16);
    }
    // Head ids are unique.
    void check() const;
};

} // namespace platform::remoting
