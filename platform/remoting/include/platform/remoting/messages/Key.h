#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// A key by its PC set-1 make code (without prefix), pressed or released.
struct Key {
    static constexpr MessageType kType = MessageType::key;

    static constexpr std::uint8_t kDown = 0x01;
    static constexpr std::uint8_t kExtended = 0x02; // the E0 prefix
    static constexpr std::uint8_t kPrefixE1 = 0x04; // Pause

    std::uint16_t scanCode = 0;
    std::uint8_t flags = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u16("scanCode", m.scanCode, 0x01, 0x7F);
        v.bits8("flags", m.flags, kDown | kExtended | kPrefixE1);
    }
    // Not both prefixes.
    void check() const;
};

} // namespace platform::remoting
