#include "protocols/MacKeyCodes.h"
#include "protocols/MacOSKeyboardMap.h"
#include "protocols/WindowsScanCodes.h"

#include "platform/ui/KeyCodeTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace protocolstest::keyboardtables {

using namespace protocols;
using platform::ui::KeyCodeTable;

// The kernel's KEY_ constants as the installed header defines them (names to codes; aliases kept).
std::map<std::string, int> kernelKeyCodes() {
    std::ifstream header(QUORVEL_INPUT_EVENT_CODES);
    std::map<std::string, int> codes;
    const std::regex define(R"(^#define\s+(KEY_[A-Z0-9_]+)\s+(0x[0-9a-fA-F]+|[0-9]+)\b)");
    std::string line;
    while (std::getline(header, line)) {
        std::smatch m;
        if (std::regex_search(line, m, define)) {
            codes[m[1]] = std::stoi(m[2], nullptr, 0);
        }
    }
    return codes;
}

// One physical key: the macOS key code the platform reports for it and, where the rule does not give it, its PC
// set-1 make code. From KEY_ESC to KEY_F12 the set-1 code is the kernel's code itself; E0 marks extended codes.
struct Key {
    const char *name;
    std::uint16_t mac;
    int set1 = -1;
    bool e0 = false;
};

const Key kKeys[] = {
    {"KEY_ESC", MacKeyCodes::Escape},
    {"KEY_1", MacKeyCodes::One},
    {"KEY_2", MacKeyCodes::Two},
    {"KEY_3", MacKeyCodes::Three},
    {"KEY_4", MacKeyCodes::Four},
    {"KEY_5", MacKeyCodes::Five},
    {"KEY_6", MacKeyCodes::Six},
    {"KEY_7", MacKeyCodes::Seven},
    {"KEY_8", MacKeyCodes::Eight},
    {"KEY_9", MacKeyCodes::Nine},
    {"KEY_0", MacKeyCodes::Zero},
    {"KEY_MINUS", MacKeyCodes::Minus},
    {"KEY_EQUAL", MacKeyCodes::Equal},
    {"KEY_BACKSPACE", MacKeyCodes::Delete},
    {"KEY_TAB", MacKeyCodes::Tab},
    {"KEY_Q", MacKeyCodes::Q},
    {"KEY_W", MacKeyCodes::W},
    {"KEY_E", MacKeyCodes::E},
    {"KEY_R", MacKeyCodes::R},
    {"KEY_T", MacKeyCodes::T},
    {"KEY_Y", MacKeyCodes::Y},
    {"KEY_U", MacKeyCodes::U},
    {"KEY_I", MacKeyCodes::I},
    {"KEY_O", MacKeyCodes::O},
    {"KEY_P", MacKeyCodes::P},
    {"KEY_LEFTBRACE", MacKeyCodes::LeftBracket},
    {"KEY_RIGHTBRACE", MacKeyCodes::RightBracket},
    {"KEY_ENTER", MacKeyCodes::Return},
    {"KEY_LEFTCTRL", MacKeyCodes::Control},
    {"KEY_A", MacKeyCodes::A},
    {"KEY_S", MacKeyCodes::S},
    {"KEY_D", MacKeyCodes::D},
    {"KEY_F", MacKeyCodes::F},
    {"KEY_G", MacKeyCodes::G},
    {"KEY_H", MacKeyCodes::H},
    {"KEY_J", MacKeyCodes::J},
    {"KEY_K", MacKeyCodes::K},
    {"KEY_L", MacKeyCodes::L},
    {"KEY_SEMICOLON", MacKeyCodes::Semicolon},
    {"KEY_APOSTROPHE", MacKeyCodes::Quote},
    {"KEY_GRAVE", MacKeyCodes::Grave},
    {"KEY_LEFTSHIFT", MacKeyCodes::Shift},
    {"KEY_BACKSLASH", MacKeyCodes::Backslash},
    {"KEY_Z", MacKeyCodes::Z},
    {"KEY_X", MacKeyCodes::X},
    {"KEY_C", MacKeyCodes::C},
    {"KEY_V", MacKeyCodes::V},
    {"KEY_B", MacKeyCodes::B},
    {"KEY_N", MacKeyCodes::N},
    {"KEY_M", MacKeyCodes::M},
    {"KEY_COMMA", MacKeyCodes::Comma},
    {"KEY_DOT", MacKeyCodes::Period},
    {"KEY_SLASH", MacKeyCodes::Slash},
    {"KEY_RIGHTSHIFT", MacKeyCodes::RightShift},
    {"KEY_KPASTERISK", MacKeyCodes::Asterix},
    {"KEY_LEFTALT", MacKeyCodes::Option},
    {"KEY_SPACE", MacKeyCodes::Space},
    {"KEY_CAPSLOCK", MacKeyCodes::CapsLock},
    {"KEY_F1", MacKeyCodes::F1},
    {"KEY_F2", MacKeyCodes::F2},
    {"KEY_F3", MacKeyCodes::F3},
    {"KEY_F4", MacKeyCodes::F4},
    {"KEY_F5", MacKeyCodes::F5},
    {"KEY_F6", MacKeyCodes::F6},
    {"KEY_F7", MacKeyCodes::F7},
    {"KEY_F8", MacKeyCodes::F8},
    {"KEY_F9", MacKeyCodes::F9},
    {"KEY_F10", MacKeyCodes::F10},
    {"KEY_NUMLOCK", MacKeyCodes::KeypadClear},
    {"KEY_KP7", MacKeyCodes::Keypad7},
    {"KEY_KP8", MacKeyCodes::Keypad8},
    {"KEY_KP9", MacKeyCodes::Keypad9},
    {"KEY_KPMINUS", MacKeyCodes::KeypadMinus},
    {"KEY_KP4", MacKeyCodes::Keypad4},
    {"KEY_KP5", MacKeyCodes::Keypad5},
    {"KEY_KP6", MacKeyCodes::Keypad6},
    {"KEY_KPPLUS", MacKeyCodes::KeypadPlus},
    {"KEY_KP1", MacKeyCodes::Keypad1},
    {"KEY_KP2", MacKeyCodes::Keypad2},
    {"KEY_KP3", MacKeyCodes::Keypad3},
    {"KEY_KP0", MacKeyCodes::Keypad0},
    {"KEY_KPDOT", MacKeyCodes::KeypadDecimal},
    {"KEY_ZENKAKUHANKAKU", MacKeyCodes::JP_Eisu, 0x29},
    {"KEY_102ND", MacKeyCodes::SectionSign},
    {"KEY_F11", MacKeyCodes::F11},
    {"KEY_F12", MacKeyCodes::F12},
    {"KEY_RO", MacKeyCodes::JP_Backslash, 0x73},
    {"KEY_KATAKANAHIRAGANA", MacKeyCodes::JP_Kana, 0x70},
    {"KEY_KPENTER", MacKeyCodes::KeypadEnter, 0x1C, true},
    {"KEY_RIGHTCTRL", MacKeyCodes::RightControl, 0x1D, true},
    {"KEY_KPSLASH", MacKeyCodes::KeypadDivide, 0x35, true},
    {"KEY_SYSRQ", MacKeyCodes::PrintScreen, 0x37, true},
    {"KEY_RIGHTALT", MacKeyCodes::RightOption, 0x38, true},
    {"KEY_HOME", MacKeyCodes::Home, 0x47, true},
    {"KEY_UP", MacKeyCodes::UpArrow, 0x48, true},
    {"KEY_PAGEUP", MacKeyCodes::PageUp, 0x49, true},
    {"KEY_LEFT", MacKeyCodes::LeftArrow, 0x4B, true},
    {"KEY_RIGHT", MacKeyCodes::RightArrow, 0x4D, true},
    {"KEY_END", MacKeyCodes::End, 0x4F, true},
    {"KEY_DOWN", MacKeyCodes::DownArrow, 0x50, true},
    {"KEY_PAGEDOWN", MacKeyCodes::PageDown, 0x51, true},
    {"KEY_INSERT", MacKeyCodes::Insert, 0x52, true},
    {"KEY_DELETE", MacKeyCodes::ForwardDelete, 0x53, true},
    {"KEY_YEN", MacKeyCodes::JP_Yen, 0x7D},
    {"KEY_LEFTMETA", MacKeyCodes::Command, 0x5B, true},
    {"KEY_RIGHTMETA", MacKeyCodes::RightCommand, 0x5C, true},
    {"KEY_COMPOSE", MacKeyCodes::Apps, 0x5D, true},
    {"KEY_F14", MacKeyCodes::F14, 0x65},
    {"KEY_F15", MacKeyCodes::F15, 0x66},
    {"KEY_F16", MacKeyCodes::F16, 0x67},
    {"KEY_F17", MacKeyCodes::F17, 0x68},
    {"KEY_F18", MacKeyCodes::F18, 0x69},
    {"KEY_F19", MacKeyCodes::F19, 0x6A},
    {"KEY_F20", MacKeyCodes::F20, 0x6B},
};

TEST(KeyCodeTable, SendsEveryLinuxKeyAsItsOwnPcKeyThroughTheMacTables) {
    const auto kernel = kernelKeyCodes();
    ASSERT_GT(kernel.size(), 300u) << "cannot read " << QUORVEL_INPUT_EVENT_CODES;
    const int esc = kernel.at("KEY_ESC");
    const int f12 = kernel.at("KEY_F12");
    std::set<int> covered;
    for (const auto &key : kKeys) {
        SCOPED_TRACE(key.name);
        ASSERT_TRUE(kernel.count(key.name)) << "not in the kernel's header";
        const int evdev = kernel.at(key.name);
        covered.insert(evdev);
        int set1 = key.set1;
        if (set1 < 0) {
            ASSERT_TRUE(evdev >= esc && evdev <= f12);
            set1 = evdev;
        }
        auto row = KeyCodeTable::find(static_cast<std::uint16_t>(evdev));
        ASSERT_TRUE(row.has_value()) << "no row";
        EXPECT_EQ(row->macKeyCode, key.mac) << "the Mac key of the same physical key";
        EXPECT_EQ(row->scanCode, set1);
        EXPECT_EQ(row->extended, key.e0);
        EXPECT_EQ(MacOSKeyboardMap::get(row->macKeyCode), static_cast<std::uint32_t>(set1));
        EXPECT_EQ(MacOSKeyboardMap::isExtended(row->macKeyCode), key.e0);
    }
    for (const auto &row : KeyCodeTable::rows()) {
        EXPECT_TRUE(covered.count(row.evdevCode)) << "row " << row.evdevCode << " is not checked here";
    }
    EXPECT_EQ(KeyCodeTable::rows().size(), std::size(kKeys));
    // Keys whose Mac counterpart sends another PC key, and keys Mac keyboards lack, give nothing.
    for (const char *none : {"KEY_SCROLLLOCK", "KEY_PAUSE", "KEY_F13", "KEY_KPEQUAL", "KEY_MUTE", "KEY_HENKAN"}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(KeyCodeTable::macKeyCode(static_cast<std::uint16_t>(kernel.at(none))), std::nullopt);
    }
}

TEST(MacOSKeyboardMap, HoldsOneScanCodeForEachOf126KeysAnd18OfThemExtended) {
    int entries = 0;
    int extended = 0;
    int extendedWithoutEntry = 0;
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        auto key = static_cast<std::uint16_t>(code);
        if (MacOSKeyboardMap::exists(key)) {
            ++entries;
            EXPECT_TRUE(MacOSKeyboardMap::get(key).has_value());
            extended += MacOSKeyboardMap::isExtended(key) ? 1 : 0;
        } else {
            EXPECT_EQ(MacOSKeyboardMap::get(key), std::nullopt);
            extendedWithoutEntry += MacOSKeyboardMap::isExtended(key) ? 1 : 0;
        }
        if (code >= 256) {
            EXPECT_FALSE(MacOSKeyboardMap::isExtended(key));
        }
    }
    EXPECT_EQ(entries, 126) << "a macOS code listed twice would overwrite the first";
    EXPECT_EQ(extended, 18);
    EXPECT_EQ(extendedWithoutEntry, 0);
}

TEST(MacOSKeyboardMap, AnswersTheTablesEdgeCases) {
    struct Case {
        const char *name;
        std::uint16_t mac;
        std::optional<std::uint32_t> scanCode;
        bool extended;
    };
    const Case cases[] = {
        {"Escape", MacKeyCodes::Escape, WindowsScanCodes::ESC, false},
        {"left arrow", MacKeyCodes::LeftArrow, 75, true},
        {"keypad 4, the same code", MacKeyCodes::Keypad4, 75, false},
        {"keypad 4 with Num Lock off", MacKeyCodes::Keypad4NumLockOff, 75, false},
        {"Print Screen", MacKeyCodes::PrintScreen, 55, true},
        {"keypad multiply, the same code", MacKeyCodes::KeypadMultiply, 55, false},
        {"keypad equals as keypad 5", MacKeyCodes::KeypadEquals, WindowsScanCodes::Keypad5, false},
        {"Function", MacKeyCodes::Function, std::nullopt, false},
        {"volume up", MacKeyCodes::VolumeUp, std::nullopt, false},
        {"volume down", MacKeyCodes::VolumeDown, std::nullopt, false},
        {"mute", MacKeyCodes::Mute, std::nullopt, false},
        {"line feed", MacKeyCodes::Linefeed, std::nullopt, false},
        {"256 + F17, in neither map", 320, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacOSKeyboardMap::get(c.mac), c.scanCode);
        EXPECT_EQ(MacOSKeyboardMap::exists(c.mac), c.scanCode.has_value());
        EXPECT_EQ(MacOSKeyboardMap::isExtended(c.mac), c.extended);
    }
    EXPECT_FALSE(MacOSKeyboardMap::virtualKeyCodeExists(320));
}

TEST(MacOSKeyboardMap, SendsTheMacDeleteKeyAsBackspaceInBothMaps) {
    struct Case {
        const char *name;
        std::uint16_t mac;
        std::optional<std::uint32_t> virtualKey;
    };
    const Case cases[] = {
        {"A", MacKeyCodes::A, 65},
        {"Z", MacKeyCodes::Z, 90},
        {"Return", MacKeyCodes::Return, 13},
        {"Delete, the backspace key, as Backspace", MacKeyCodes::Delete, 8},
        {"Escape", MacKeyCodes::Escape, std::nullopt},
        {"forward delete", MacKeyCodes::ForwardDelete, std::nullopt},
    };
    int mapped = 0;
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        mapped += MacOSKeyboardMap::virtualKeyCodeExists(static_cast<std::uint16_t>(code)) ? 1 : 0;
    }
    EXPECT_EQ(mapped, 28);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacOSKeyboardMap::getWindowsVirtualKeyCode(c.mac), c.virtualKey);
        EXPECT_EQ(MacOSKeyboardMap::virtualKeyCodeExists(c.mac), c.virtualKey.has_value());
    }
    EXPECT_EQ(MacOSKeyboardMap::get(MacKeyCodes::Delete), WindowsScanCodes::Backspace);
}

} // namespace protocolstest::keyboardtables
