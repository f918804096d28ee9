#pragma once

#include "viewer/ViewerShortcutKey.h"
#include "viewer/ViewerShortcutType.h"

#include <string>

namespace viewer {

// A key combination for the remote session. Immutable, so it travels as a value.
class ViewerShortcut {
public:
    ViewerShortcut(ViewerShortcutType type, ViewerShortcutKey key) : type_(type), key_(key) {}

    [[nodiscard]] ViewerShortcutType type() const { return type_; }
    [[nodiscard]] ViewerShortcutKey key() const { return key_; }

    // "Control+Alt+F12": the modifiers and the key joined by plus signs.
    [[nodiscard]] std::string description() const {
        return std::string(rawValue(type_)) + "+" + std::string(rawValue(key_));
    }

    friend bool operator==(const ViewerShortcut &, const ViewerShortcut &) = default;

private:
    ViewerShortcutType type_;
    ViewerShortcutKey key_;
};

} // namespace viewer
