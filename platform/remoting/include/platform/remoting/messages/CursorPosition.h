#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// The remote cursor's position in pixels of a head.
struct CursorPosition {
    static constexpr MessageType kType = MessageType::cursorPosition;

    std::uint16_t headId = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u16("headId", m.headId, 0, 0xFFFF);
        v.u16("x", m.x, 0, 0xFFFF);
        v.u16("y", m.y, 0, 0xFFFF);
    }
};

} // namespace platform::remoting
