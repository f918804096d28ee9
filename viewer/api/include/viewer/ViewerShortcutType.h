#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace viewer {

// The modifier combination of a shortcut; the same four texts as the protocol layer's shortcut types, through
// which the two convert.
enum class ViewerShortcutType { ControlAltShift, ControlAlt, ControlShift, ShiftAlt };

inline constexpr std::array<std::string_view, 4> viewerShortcutTypeRawValues = {
    "Control+Alt+Shift", "Control+Alt", "Control+Shift", "Shift+Alt"};

// The raw text, which is also the description.
[[nodiscard]] constexpr std::string_view rawValue(ViewerShortcutType type) {
    return viewerShortcutTypeRawValues[static_cast<std::size_t>(type)];
}

// Exact, case-sensitive match without trimming; anything else gives nothing.
[[nodiscard]] constexpr std::optional<ViewerShortcutType> viewerShortcutTypeFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < viewerShortcutTypeRawValues.size(); ++i) {
        if (viewerShortcutTypeRawValues[i] == raw) {
            return static_cast<ViewerShortcutType>(i);
        }
    }
    return std::nullopt;
}

} // namespace viewer
