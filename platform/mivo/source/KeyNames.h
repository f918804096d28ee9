#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::mivo::detail {

// Modifier classes, as bits.
inline constexpr unsigned kControl = 1;
inline constexpr unsigned kAlt = 2;
inline constexpr unsigned kShift = 4;
inline constexpr unsigned kWindows = 8;

// The evdev code of a shortcut key name (the left key for a modifier), or none.
[[nodiscard]] std::optional<std::uint16_t> evdevCodeOfName(std::string_view name);
// The modifier class of an evdev code (left or right key), or 0.
[[nodiscard]] unsigned modifierOf(std::uint16_t evdevCode);

} // namespace platform::mivo::detail
