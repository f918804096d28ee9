#include "platform/ui/KeyCodeTable.h"

#include <algorithm>
#include <array>

namespace platform::ui {

namespace {

constexpr bool E0 = true;

// evdev code, macOS key code, set-1 code, extended. Set-1 codes equal evdev codes from Escape to F12.
constexpr std::array<KeyCodeRow, 114> kRows = {{
    {1, 53, 0x01},        // KEY_ESC
    {2, 18, 0x02},        // KEY_1
    {3, 19, 0x03},        // KEY_2
    {4, 20, 0x04},        // KEY_3
    {5, 21, 0x05},        // KEY_4
    {6, 23, 0x06},        // KEY_5
    {7, 22, 0x07},        // KEY_6
    {8, 26, 0x08},        // KEY_7
    {9, 28, 0x09},        // KEY_8
    {10, 25, 0x0A},       // KEY_9
    {11, 29, 0x0B},       // KEY_0
    {12, 27, 0x0C},       // KEY_MINUS
    {13, 24, 0x0D},       // KEY_EQUAL
    {14, 51, 0x0E},       // KEY_BACKSPACE
    {15, 48, 0x0F},       // KEY_TAB
    {16, 12, 0x10},       // KEY_Q
    {17, 13, 0x11},       // KEY_W
    {18, 14, 0x12},       // KEY_E
    {19, 15, 0x13},       // KEY_R
    {20, 17, 0x14},       // KEY_T
    {21, 16, 0x15},       // KEY_Y
    {22, 32, 0x16},       // KEY_U
    {23, 34, 0x17},       // KEY_I
    {24, 31, 0x18},       // KEY_O
    {25, 35, 0x19},       // KEY_P
    {26, 33, 0x1A},       // KEY_LEFTBRACE
    {27, 30, 0x1B},       // KEY_RIGHTBRACE
    {28, 36, 0x1C},       // KEY_ENTER
    {29, 59, 0x1D},       // KEY_LEFTCTRL
    {30, 0, 0x1E},        // KEY_A
    {31, 1, 0x1F},        // KEY_S
    {32, 2, 0x20},        // KEY_D
    {33, 3, 0x21},        // KEY_F
    {34, 5, 0x22},        // KEY_G
    {35, 4, 0x23},        // KEY_H
    {36, 38, 0x24},       // KEY_J
    {37, 40, 0x25},       // KEY_K
    {38, 37, 0x26},       // KEY_L
    {39, 41, 0x27},       // KEY_SEMICOLON
    {40, 39, 0x28},       // KEY_APOSTROPHE
    {41, 50, 0x29},       // KEY_GRAVE
    {42, 56, 0x2A},       // KEY_LEFTSHIFT
    {43, 42, 0x2B},       // KEY_BACKSLASH
    {44, 6, 0x2C},        // KEY_Z
    {45, 7, 0x2D},        // KEY_X
    {46, 8, 0x2E},        // KEY_C
    {47, 9, 0x2F},        // KEY_V
    {48, 11, 0x30},       // KEY_B
    {49, 45, 0x31},       // KEY_N
    {50, 46, 0x32},       // KEY_M
    {51, 43, 0x33},       // KEY_COMMA
    {52, 47, 0x34},       // KEY_DOT
    {53, 44, 0x35},       // KEY_SLASH
    {54, 60, 0x36},       // KEY_RIGHTSHIFT
    {55, 67, 0x37},       // KEY_KPASTERISK
    {56, 58, 0x38},       // KEY_LEFTALT
    {57, 49, 0x39},       // KEY_SPACE
    {58, 57, 0x3A},       // KEY_CAPSLOCK
    {59, 122, 0x3B},      // KEY_F1
    {60, 120, 0x3C},      // KEY_F2
    {61, 99, 0x3D},       // KEY_F3
    {62, 118, 0x3E},      // KEY_F4
    {63, 96, 0x3F},       // KEY_F5
    {64, 97, 0x40},       // KEY_F6
    {65, 98, 0x41},       // KEY_F7
    {66, 100, 0x42},      // KEY_F8
    {67, 101, 0x43},      // KEY_F9
    {68, 109, 0x44},      // KEY_F10
    {69, 71, 0x45},       // KEY_NUMLOCK: the Mac keypad's Clear key
    {71, 89, 0x47},       // KEY_KP7
    {72, 91, 0x48},       // KEY_KP8
    {73, 92, 0x49},       // KEY_KP9
    {74, 78, 0x4A},       // KEY_KPMINUS
    {75, 86, 0x4B},       // KEY_KP4
    {76, 87, 0x4C},       // KEY_KP5
    {77, 88, 0x4D},       // KEY_KP6
    {78, 69, 0x4E},       // KEY_KPPLUS
    {79, 83, 0x4F},       // KEY_KP1
    {80, 84, 0x50},       // KEY_KP2
    {81, 85, 0x51},       // KEY_KP3
    {82, 82, 0x52},       // KEY_KP0
    {83, 65, 0x53},       // KEY_KPDOT
    {85, 102, 0x29},      // KEY_ZENKAKUHANKAKU: the Eisu key, sent as Zenkaku/Hankaku
    {86, 10, 0x56},       // KEY_102ND: the ISO key beside left Shift
    {87, 103, 0x57},      // KEY_F11
    {88, 111, 0x58},      // KEY_F12
    {89, 94, 0x73},       // KEY_RO
    {93, 104, 0x70},      // KEY_KATAKANAHIRAGANA: the Kana key
    {96, 76, 0x1C, E0},   // KEY_KPENTER
    {97, 62, 0x1D, E0},   // KEY_RIGHTCTRL
    {98, 75, 0x35, E0},   // KEY_KPSLASH
    {99, 105, 0x37, E0},  // KEY_SYSRQ: Print Screen
    {100, 61, 0x38, E0},  // KEY_RIGHTALT
    {102, 115, 0x47, E0}, // KEY_HOME
    {103, 126, 0x48, E0}, // KEY_UP
    {104, 116, 0x49, E0}, // KEY_PAGEUP
    {105, 123, 0x4B, E0}, // KEY_LEFT
    {106, 124, 0x4D, E0}, // KEY_RIGHT
    {107, 119, 0x4F, E0}, // KEY_END
    {108, 125, 0x50, E0}, // KEY_DOWN
    {109, 121, 0x51, E0}, // KEY_PAGEDOWN
    {110, 114, 0x52, E0}, // KEY_INSERT: the Mac Help key
    {111, 117, 0x53, E0}, // KEY_DELETE: forward delete
    {124, 93, 0x7D},      // KEY_YEN
    {125, 55, 0x5B, E0},  // KEY_LEFTMETA: Command
    {126, 54, 0x5C, E0},  // KEY_RIGHTMETA
    {127, 110, 0x5D, E0}, // KEY_COMPOSE: the Menu key
    {184, 107, 0x65},     // KEY_F14
    {185, 113, 0x66},     // KEY_F15
    {186, 106, 0x67},     // KEY_F16
    {187, 64, 0x68},      // KEY_F17
    {188, 79, 0x69},      // KEY_F18
    {189, 80, 0x6A},      // KEY_F19
    {190, 90, 0x6B},      // KEY_F20
}};

static_assert(
    std::is_sorted(
        kRows.begin(), kRows.end(), [](const KeyCodeRow &a, const KeyCodeRow &b) { return a.evdevCode < b.evdevCode; }),
    "rows are looked up by binary search on the evdev code");

} // namespace

std::span<const KeyCodeRow> KeyCodeTable::rows() {
    return kRows;
}

std::optional<KeyCodeRow> KeyCodeTable::find(std::uint16_t evdevCode) {
    auto found = std::lower_bound(kRows.begin(), kRows.end(), evdevCode, [](const KeyCodeRow &row, std::uint16_t code) {
        return row.evdevCode < code;
    });
    if (found == kRows.end() || found->evdevCode != evdevCode) {
        return std::nullopt;
    }
    return *found;
}

std::optional<std::uint16_t> KeyCodeTable::macKeyCode(std::uint16_t evdevCode) {
    auto row = find(evdevCode);
    if (!row) {
        return std::nullopt;
    }
    return row->macKeyCode;
}

} // namespace platform::ui
