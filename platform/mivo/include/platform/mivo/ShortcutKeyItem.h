#pragma once

#include <string>

namespace platform::mivo {

// One key of a shortcut by its name: "Control", "Alt", "Shift", "Windows", or a key ("Enter", "Escape", "Delete",
// "End", "Home", "Insert", "Tab", "Space", "Backspace", "F1" to "F12", a letter or digit). |location| is kept as given
// (callers pass 4) and takes part in matching.
struct ShortcutKeyItem {
    std::string name;
    int location = 4;

    friend bool operator==(const ShortcutKeyItem &, const ShortcutKeyItem &) = default;
};

} // namespace platform::mivo
