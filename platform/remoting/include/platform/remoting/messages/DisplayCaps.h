#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// The server's display limits; 0 where it gives none.
struct DisplayCaps {
    static constexpr MessageType kType = MessageType::displayCaps;

    std::uint32_t maxHeadWidth = 0;
    std::uint32_t maxHeadHeight = 0;
    std::uint32_t maxHeads = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("maxHeadWidth", m.maxHeadWidth);
        v.u32("maxHeadHeight", m.maxHeadHeight);
        v.u32("maxHeads", m.maxHeads);
    }
};

} // namespace platform::remoting
