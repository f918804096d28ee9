#pragma once

#include <cstdint>

namespace platform::ui {

// Modifier flags of events, bit values as the callers' key handling expects them.
enum ModifierFlags : std::uint32_t {
    modifierNone = 0,
    modifierCapsLock = 1u << 16,
    modifierShift = 1u << 17,
    modifierControl = 1u << 18,
    modifierOption = 1u << 19,
    modifierCommand = 1u << 20,
};

// The flags of one physical modifier key: its device-independent flag above with the device-dependent bit of that
// key (the low 16 bits), which tells left from right. A key is held when all bits of its mask are set in an event's
// flags. Super is Command, Alt is Option.
struct ModifierKeyMasks {
    ModifierKeyMasks() = delete;

    static constexpr std::uint32_t leftShift = modifierShift | 0x0002;
    static constexpr std::uint32_t rightShift = modifierShift | 0x0004;
    static constexpr std::uint32_t leftControl = modifierControl | 0x0001;
    static constexpr std::uint32_t rightControl = modifierControl | 0x2000;
    static constexpr std::uint32_t leftOption = modifierOption | 0x0020;
    static constexpr std::uint32_t rightOption = modifierOption | 0x0040;
    static constexpr std::uint32_t leftCommand = modifierCommand | 0x0008;
    static constexpr std::uint32_t rightCommand = modifierCommand | 0x0010;
    // The device-dependent bits of a mask.
    static constexpr std::uint32_t keyBits = 0xFFFF;
};

} // namespace platform::ui
