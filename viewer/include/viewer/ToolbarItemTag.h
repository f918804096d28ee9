#pragma once

#include <optional>

namespace viewer {

// The tags of the file storage window's toolbar items and of its actions menu's items, by which the window finds
// them: 0 to 5 in the menu, 24 to 28 in the toolbar, 101 the menu's separator.
enum class ToolbarItemTag : int {
    menuItem = 0,
    download = 1,
    open = 2,
    rename = 3,
    upload = 4,
    createFolder = 5,
    separator = 101,
    back = 24,
    forward = 25,
    deleteItem = 26,
    actions = 27,
    search = 28,
};

[[nodiscard]] constexpr int rawValue(ToolbarItemTag tag) {
    return static_cast<int>(tag);
}

// The tag of that number; none for any other.
[[nodiscard]] constexpr std::optional<ToolbarItemTag> toolbarItemTagFromRawValue(int raw) {
    switch (raw) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 101:
            return static_cast<ToolbarItemTag>(raw);
        default:
            return std::nullopt;
    }
}

} // namespace viewer
