#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace viewer {

// The key of a shortcut; each raw text is the case name.
enum class ViewerShortcutKey { Delete, End, Enter, Escape, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };

inline constexpr std::array<std::string_view, 16> viewerShortcutKeyRawValues = {
    "Delete", "End", "Enter", "Escape", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};

[[nodiscard]] constexpr std::string_view rawValue(ViewerShortcutKey key) {
    return viewerShortcutKeyRawValues[static_cast<std::size_t>(key)];
}

// Exact, case-sensitive match; anything else ("f1", "F13") gives nothing.
[[nodiscard]] constexpr std::optional<ViewerShortcutKey> viewerShortcutKeyFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < viewerShortcutKeyRawValues.size(); ++i) {
        if (viewerShortcutKeyRawValues[i] == raw) {
            return static_cast<ViewerShortcutKey>(i);
        }
    }
    return std::nullopt;
}

} // namespace viewer
