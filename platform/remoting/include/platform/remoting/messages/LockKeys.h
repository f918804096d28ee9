#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// Lock-key states: the client's to apply, or the server's remote ones.
struct LockKeys {
    static constexpr MessageType kType = MessageType::lockKeys;

    static constexpr std::uint8_t kNumLock = 0x01;
    static constexpr std::uint8_t kCapsLock = 0x02;
    static constexpr std::uint8_t kScrollLock = 0x04;
    static constexpr std::uint8_t kKana = 0x08;

    std::uint8_t locks = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.bits8("locks", m.locks, kNumLock | kCapsLock | kScrollLock | kKana);
    }
};

} // namespace platform::remoting
