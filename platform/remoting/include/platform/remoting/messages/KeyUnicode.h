#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// A character by its Unicode scalar value, pressed or released.
struct KeyUnicode {
    static constexpr MessageType kType = MessageType::keyUnicode;

    static constexpr std::uint8_t kDown = 0x01;

    std::uint32_t codePoint = 0;
    std::uint8_t flags = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("codePoint", m.codePoint, 0, 0x10FFFF);
        v.bits8("flags", m.flags, kDown);
    }
    // Not a surrogate.
    void check() const;
};

} // namespace platform::remoting
