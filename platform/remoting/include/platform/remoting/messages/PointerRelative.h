/*
 * Carries one step of relative pointer movement as two signed 16-bit distances and a byte of
 * button bits, which fields() hands to a visitor in the order dx, dy, buttons.
 */
#pragma once

#include "platform/remoting/MessageType.h"
#include "platform/remoting/messages/PointerButtons.h"

#include <cstdint>

namespace platform::remoting {

// Relative pointer motion in pixels, with the buttons held.
struct PointerRelative {
    static constexpr MessageType kType = MessageType::pointerRelative;

    std::int16_t dx = 0;
    std::int16_t dy = 0;
    std::uint8_t buttons = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.i16("dx", m.dx);
        v.i16("dy", m.dy);
        v.bits8("buttons", m.buttons, pointer_buttons::kAll);
    }
};

} // namespace platform::remoting
