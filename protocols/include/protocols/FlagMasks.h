#pragma once

#include "platform/ui/ModifierFlags.h"

#include <cstdint>

namespace protocols {

// Modifier-flag masks of key events, by the keyboard handler's names: platform::ui::ModifierKeyMasks holds them. A key
// is held when all bits of its mask are set in an event's flags.
struct FlagMasks {
    FlagMasks() = delete;

    static constexpr std::uint64_t LeftShift = platform::ui::ModifierKeyMasks::leftShift;
    static constexpr std::uint64_t RightShift = platform::ui::ModifierKeyMasks::rightShift;
    static constexpr std::uint64_t LeftAlt = platform::ui::ModifierKeyMasks::leftOption;
    static constexpr std::uint64_t RightAlt = platform::ui::ModifierKeyMasks::rightOption;
    static constexpr std::uint64_t LeftCommand = platform::ui::ModifierKeyMasks::leftCommand;
    static constexpr std::uint64_t RightCommand = platform::ui::ModifierKeyMasks::rightCommand;
    static constexpr std::uint64_t LeftControl = platform::ui::ModifierKeyMasks::leftControl;
    static constexpr std::uint64_t RightControl = platform::ui::ModifierKeyMasks::rightControl;
    static constexpr std::uint64_t CapsLock = platform::ui::modifierCapsLock;

    [[nodiscard]] static constexpr bool isHeld(std::uint64_t flags, std::uint64_t mask) {
        return (flags & mask) == mask;
    }
};

} // namespace protocols
