#pragma once

#include <cstdint>
#include <optional>

namespace protocols {

// Looks a macOS key code up in two fixed maps: the PC scan code (126 keys) and the Windows virtual-key code
// (28 keys). Both maps are built once, on first use, and never change; usable from any thread.
//
// The virtual-key map sends the Mac Delete key (51, the backspace key) as Backspace (8), as the scan-code map
// does, not as Windows' forward-delete key.
class MacOSKeyboardMap {
public:
    MacOSKeyboardMap() = delete;

    [[nodiscard]] static bool exists(std::uint16_t keycode);
    [[nodiscard]] static std::optional<std::uint32_t> get(std::uint16_t keycode);
    // True exactly for 54, 55, 61, 62, 75, 76, 105, 110, 114 to 117, 119, 121 and 123 to 126: the keys whose scan
    // code is sent with the extended (E0) prefix. Depends on the code alone.
    [[nodiscard]] static bool isExtended(std::uint16_t keycode);
    [[nodiscard]] static bool virtualKeyCodeExists(std::uint16_t keycode);
    [[nodiscard]] static std::optional<std::uint32_t> getWindowsVirtualKeyCode(std::uint16_t keycode);
};

} // namespace protocols
