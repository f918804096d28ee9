#pragma once

#include <optional>

namespace viewer {

// The entries of the settings sidebar; the raw value is the button's tag.
enum class SidebarButtonTag { general = 0, display = 1, language = 2, audioVideo = 3, keyboard = 4, accessibility = 5 };

// 0 to 5; anything else gives nothing.
[[nodiscard]] constexpr std::optional<SidebarButtonTag> sidebarButtonTagFromRawValue(int raw) {
    if (raw < 0 || raw > 5) {
        return std::nullopt;
    }
    return static_cast<SidebarButtonTag>(raw);
}

} // namespace viewer
