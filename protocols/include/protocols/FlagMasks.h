#pragma once

#include <cstdint>

namespace protocols {

// Modifier-flag masks of key events: the device-independent flag of a modifier with the device-dependent bit of
// one physical key. A key is held when all bits of its mask are set in an event's flags.
struct FlagMasks {
    FlagMasks() = delete;

    static constexpr std::uint64_t LeftShift = 0x20002;
    static constexpr std::uint64_t RightShift = 0x20004;
    static constexpr std::uint64_t LeftAlt = 0x80020;
    static constexpr std::uint64_t RightAlt = 0x80040;
    static constexpr std::uint64_t LeftCommand = 0x100008;
    static constexpr std::uint64_t RightCommand = 0x100010;
    static constexpr std::uint64_t LeftControl = 0x40001;
    static constexpr std::uint64_t RightControl = 0x42000;
    static constexpr std::uint64_t CapsLock = 0x10000;

    [[nodiscard]] static constexpr bool isHeld(std::uint64_t flags, std::uint64_t mask) {
        return (flags & mask) == mask;
    }
};

} // namespace protocols
