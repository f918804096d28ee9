#pragma once

#include "platform/remoting/MessageType.h"
#include "platform/remoting/messages/HeadRecord.h"

#include <cstdint>
#include <span>

namespace platform::remoting {

// The layout the client asks for; answered by exactly one Layout with the same request id.
struct LayoutRequest {
    static constexpr MessageType kType = MessageType::layoutRequest;

    std::uint32_t requestId = 0;
    std::span<const HeadRecord> heads;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId);
        v.heads("heads", m.heads, 1, 16);
    }
    // Head ids are unique.
    void check() const;
};

} // namespace platform::remoting
