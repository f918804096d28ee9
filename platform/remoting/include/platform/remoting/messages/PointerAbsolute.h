#pragma once

#include "platform/remoting/MessageType.h"
#include "platform/remoting/messages/PointerButtons.h"

#include <cstdint>

namespace platform::remoting {

// The pointer at 0..65535 across a head, or across the whole desktop (head 0xFFFF), with the buttons held.
struct PointerAbsolute {
    static constexpr MessageType kType = MessageType::pointerAbsolute;

    std::uint16_t headId = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t buttons = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u16("headId", m.headId, 0, 0xFFFF);
        v.u16("x", m.x, 0, 0xFFFF);
        v.u16("y", m.y, 0, 0xFFFF);
        v.bits8("buttons", m.buttons, pointer_buttons::kAll);
    }
};

} // namespace platform::remoting
