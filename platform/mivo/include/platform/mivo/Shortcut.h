#pragma once

#include "platform/mivo/ShortcutKeyItem.h"

#include <vector>

namespace platform::mivo {

// A key combination: modifiers, then the key. Two shortcuts with the same items are the same shortcut.
struct Shortcut {
    std::vector<ShortcutKeyItem> items;

    friend bool operator==(const Shortcut &, const Shortcut &) = default;
};

} // namespace platform::mivo
