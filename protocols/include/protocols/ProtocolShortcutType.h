#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocols {

// The modifier combinations of the keyboard shortcuts an adapter registers and triggers; the keys of its
// shortcut map.
enum class ProtocolShortcutType { ControlAltShift, ControlAlt, ControlShift, ShiftAlt };

// "Control+Alt+Shift", "Control+Alt", "Control+Shift", "Shift+Alt"; also the description.
[[nodiscard]] constexpr std::string_view rawValue(ProtocolShortcutType type) {
    switch (type) {
        case ProtocolShortcutType::ControlAltShift:
            return "Control+Alt+Shift";
        case ProtocolShortcutType::ControlAlt:
            return "Control+Alt";
        case ProtocolShortcutType::ControlShift:
            return "Control+Shift";
        case ProtocolShortcutType::ShiftAlt:
            return "Shift+Alt";
    }
    return "Control+Alt";
}

[[nodiscard]] constexpr std::string_view description(ProtocolShortcutType type) {
    return rawValue(type);
}

// Exactly one of the four raw values, whole and case-sensitive; anything else gives nothing.
[[nodiscard]] constexpr std::optional<ProtocolShortcutType> protocolShortcutTypeFromRawValue(std::string_view raw) {
    for (auto type :
         {ProtocolShortcutType::ControlAltShift,
          ProtocolShortcutType::ControlAlt,
          ProtocolShortcutType::ControlShift,
          ProtocolShortcutType::ShiftAlt}) {
        if (rawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

// What log lines put before the key: the raw value and "+" ("Control+Alt+").
[[nodiscard]] inline std::string logPrefix(ProtocolShortcutType type) {
    return std::string(rawValue(type)) + "+";
}

// The key items of the library shortcut for `key`, modifiers first: ShiftAlt with "Delete" gives "Shift", "Alt",
// "Delete".
[[nodiscard]] inline std::vector<std::string> keyItemNames(ProtocolShortcutType type, const std::string &key) {
    switch (type) {
        case ProtocolShortcutType::ControlAltShift:
            return {"Control", "Alt", "Shift", key};
        case ProtocolShortcutType::ControlAlt:
            return {"Control", "Alt", key};
        case ProtocolShortcutType::ControlShift:
            return {"Control", "Shift", key};
        case ProtocolShortcutType::ShiftAlt:
            return {"Shift", "Alt", key};
    }
    return {key};
}

} // namespace protocols
