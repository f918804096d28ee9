#include "protocols/MacOSKeyboardMap.h"

#include "protocols/MacKeyCodes.h"
#include "protocols/WindowsScanCodes.h"
#include "protocols/WindowsVirtualKeyCodes.h"

#include <unordered_map>
#include <utility>

namespace protocols {

namespace {

using K = MacKeyCodes;
using S = WindowsScanCodes;
using V = WindowsVirtualKeyCodes;

using Map = std::unordered_map<std::uint16_t, std::uint32_t>;

// Filled in this order; each macOS code occurs once.
const Map &scanCodeMap() {
    static const Map map = {
        {K::Escape, S::ESC},
        {K::One, S::One},
        {K::Two, S::Two},
        {K::Three, S::Three},
        {K::Four, S::Four},
        {K::Five, S::Five},
        {K::Six, S::Six},
        {K::Seven, S::Seven},
        {K::Eight, S::Eight},
        {K::Nine, S::Nine},
        {K::Zero, S::Zero},
        {K::Minus, S::Minus},
        {K::Equal, S::EqualTo},
        {K::Delete, S::Backspace},
        {K::Tab, S::Tab},
        {K::Q, S::Q},
        {K::W, S::W},
        {K::E, S::E},
        {K::R, S::R},
        {K::T, S::T},
        {K::Y, S::Y},
        {K::U, S::U},
        {K::I, S::I},
        {K::O, S::O},
        {K::P, S::P},
        {K::LeftBracket, S::OpenBracket},
        {K::RightBracket, S::CloseBracket},
        {K::Return, S::Enter},
        {K::Control, S::Ctrl},
        {K::A, S::A},
        {K::S, S::S},
        {K::D, S::D},
        {K::F, S::F},
        {K::G, S::G},
        {K::H, S::H},
        {K::J, S::J},
        {K::K, S::K},
        {K::L, S::L},
        {K::Semicolon, S::SemiColon},
        {K::Quote, S::Quote},
        {K::Grave, S::Tilde},
        {K::Shift, S::LeftShift},
        {K::Backslash, S::BackSlash},
        {K::Z, S::Z},
        {K::X, S::X},
        {K::C, S::C},
        {K::V, S::V},
        {K::B, S::B},
        {K::N, S::N},
        {K::M, S::M},
        {K::Comma, S::Comma},
        {K::Period, S::Period},
        {K::Slash, S::Slash},
        {K::Asterix, S::Asterix},
        {K::PrintScreen, S::PrintScreen},
        {K::Option, S::LeftAlt},
        {K::Space, S::Spc},
        {K::CapsLock, S::CapsLock},
        {K::NumLock, S::NumLock},
        {K::F1, S::F1},
        {K::F2, S::F2},
        {K::F3, S::F3},
        {K::F4, S::F4},
        {K::F5, S::F5},
        {K::F6, S::F6},
        {K::F7, S::F7},
        {K::F8, S::F8},
        {K::F9, S::F9},
        {K::F10, S::F10},
        {K::F11, S::F11},
        {K::F12, S::F12},
        {K::F14, S::F14},
        {K::F15, S::F15},
        {K::F16, S::F16},
        {K::F17, S::F17},
        {K::F18, S::F18},
        {K::F19, S::F19},
        {K::F20, S::F20},
        {K::SectionSign, S::EuBackslash},
        {K::KeypadMinus, S::KeypadMinus},
        {K::Keypad4, S::Keypad4},
        {K::Keypad5, S::Keypad5},
        {K::Keypad6, S::Keypad6},
        {K::KeypadPlus, S::KeypadPlus},
        {K::Keypad1, S::Keypad1},
        {K::Keypad2, S::Keypad2},
        {K::Keypad3, S::Keypad3},
        {K::Keypad0, S::Keypad0},
        {K::Keypad7, S::Keypad7},
        {K::Keypad8, S::Keypad8},
        {K::Keypad9, S::Keypad9},
        {K::KeypadPeriod, S::KeypadPeriod},
        {K::JP_Backslash, S::JP_Backslash},
        {K::JP_Yen, S::JP_Yen},
        {K::JP_Eisu, S::JP_Hankaku_Zenkaku},
        {K::JP_Kana, S::JP_Hiragana},
        {K::Keypad4NumLockOff, S::Keypad4},
        {K::Keypad5NumLockOff, S::Keypad5},
        {K::Keypad6NumLockOff, S::Keypad6},
        {K::Keypad1NumLockOff, S::Keypad1},
        {K::Keypad2NumLockOff, S::Keypad2},
        {K::Keypad3NumLockOff, S::Keypad3},
        {K::Keypad0NumLockOff, S::Keypad0},
        {K::Keypad7NumLockOff, S::Keypad7},
        {K::Keypad8NumLockOff, S::Keypad8},
        {K::Keypad9NumLockOff, S::Keypad9},
        {K::KeypadPeriodNumLockOff, S::KeypadPeriod},
        {K::KeypadEquals, S::Keypad5},
        {K::UpArrow, S::Up},
        {K::DownArrow, S::Down},
        {K::LeftArrow, S::Left},
        {K::RightArrow, S::Right},
        {K::RightShift, S::RightShift},
        {K::RightControl, S::RightControl},
        {K::RightOption, S::RightAlt},
        {K::RightCommand, S::RightWin},
        {K::Command, S::LeftWin},
        {K::Insert, S::Insert},
        {K::Home, S::Home},
        {K::PageUp, S::PageUp},
        {K::PageDown, S::PageDown},
        {K::End, S::End},
        {K::ForwardDelete, S::Delete},
        {K::KeypadDivide, S::Divide},
        {K::KeypadEnter, S::RightEnter},
        {K::Apps, S::Apps},
    };
    return map;
}

const Map &virtualKeyMap() {
    static const Map map = {
        {K::A, V::A},
        {K::B, V::B},
        {K::C, V::C},
        {K::D, V::D},
        {K::E, V::E},
        {K::F, V::F},
        {K::G, V::G},
        {K::H, V::H},
        {K::I, V::I},
        {K::J, V::J},
        {K::K, V::K},
        {K::L, V::L},
        {K::M, V::M},
        {K::N, V::N},
        {K::O, V::O},
        {K::P, V::P},
        {K::Q, V::Q},
        {K::R, V::R},
        {K::S, V::S},
        {K::T, V::T},
        {K::U, V::U},
        {K::V, V::V},
        {K::W, V::W},
        {K::X, V::X},
        {K::Y, V::Y},
        {K::Z, V::Z},
        {K::Return, V::Enter},
        // The Mac Delete key is the backspace key; the scan-code map sends it as Backspace too.
        {K::Delete, V::Backspace},
    };
    return map;
}

std::optional<std::uint32_t> lookUp(const Map &map, std::uint16_t keycode) {
    auto found = map.find(keycode);
    if (found == map.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Bit i stands for the code first + i.
constexpr std::uint64_t kExtendedFrom54 = (1ull << (54 - 54)) | (1ull << (55 - 54)) | (1ull << (61 - 54)) |
                                          (1ull << (62 - 54)) | (1ull << (75 - 54)) | (1ull << (76 - 54)) |
                                          (1ull << (105 - 54)) | (1ull << (110 - 54)) | (1ull << (114 - 54)) |
                                          (1ull << (115 - 54)) | (1ull << (116 - 54)) | (1ull << (117 - 54));
constexpr std::uint64_t kExtendedFrom119 = (1ull << (119 - 119)) | (1ull << (121 - 119)) | (1ull << (123 - 119)) |
                                           (1ull << (124 - 119)) | (1ull << (125 - 119)) | (1ull << (126 - 119));

} // namespace

bool MacOSKeyboardMap::exists(std::uint16_t keycode) {
    return scanCodeMap().count(keycode) > 0;
}

std::optional<std::uint32_t> MacOSKeyboardMap::get(std::uint16_t keycode) {
    return lookUp(scanCodeMap(), keycode);
}

bool MacOSKeyboardMap::isExtended(std::uint16_t keycode) {
    if (keycode >= 54 && keycode <= 117) {
        return ((kExtendedFrom54 >> (keycode - 54)) & 1u) != 0;
    }
    if (keycode >= 119 && keycode <= 126) {
        return ((kExtendedFrom119 >> (keycode - 119)) & 1u) != 0;
    }
    return false;
}

bool MacOSKeyboardMap::virtualKeyCodeExists(std::uint16_t keycode) {
    return virtualKeyMap().count(keycode) > 0;
}

std::optional<std::uint32_t> MacOSKeyboardMap::getWindowsVirtualKeyCode(std::uint16_t keycode) {
    return lookUp(virtualKeyMap(), keycode);
}

} // namespace protocols
