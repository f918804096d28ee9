#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform::ui {

// One physical key: its Linux key code (evdev; the X11 hardware key code minus 8), the macOS key code of the same
// physical key, and the PC set-1 make code with its extended (E0) flag.
struct KeyCodeRow {
    std::uint16_t evdevCode = 0;
    std::uint16_t macKeyCode = 0;
    std::uint16_t scanCode = 0;
    bool extended = false;

    friend bool operator==(const KeyCodeRow &, const KeyCodeRow &) = default;
};

// The keys whose macOS key code the callers' scan-code tables turn back into the same PC key: the main block, the
// function keys F1 to F12 and F14 to F20, the navigation block and arrows, the keypad, the modifier and Windows
// keys, Print Screen, Menu and the Japanese Ro, Yen, Katakana/Hiragana and Zenkaku/Hankaku keys (the last as the
// Mac Eisu key, which those tables send as Zenkaku/Hankaku). Keys whose Mac counterpart sends another PC key
// (Scroll Lock as F14, Pause as F15, F13 as Print Screen, keypad = as keypad 5, Muhenkan and Henkan as Eisu and
// Kana) and keys Mac keyboards lack have no row: they give nothing.
class KeyCodeTable {
public:
    KeyCodeTable() = delete;

    // Every row, by rising evdev code.
    [[nodiscard]] static std::span<const KeyCodeRow> rows();
    [[nodiscard]] static std::optional<KeyCodeRow> find(std::uint16_t evdevCode);
    [[nodiscard]] static std::optional<std::uint16_t> macKeyCode(std::uint16_t evdevCode);
};

} // namespace platform::ui
