#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// Wheel movement (positive: right and up), in notches or, precise, in 1/120 of a notch.
struct Wheel {
    static constexpr MessageType kType = MessageType::wheel;

    static constexpr std::uint8_t kPrecise = 0x01;

    std::int16_t dx = 0;
    std::int16_t dy = 0;
    std::uint8_t flags = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.i16("dx", m.dx);
        v.i16("dy", m.dy);
        v.bits8("flags", m.flags, kPrecise);
    }
};

} // namespace platform::remoting
