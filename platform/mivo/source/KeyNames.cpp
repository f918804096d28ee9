/*
 * Maps shortcut key names to evdev codes, and evdev codes to modifier classes. Names come from a
 * fixed table with two digits computed separately, and a code falls into one of four modifier bits
 * or none. Neither function keeps state, so no lock is needed.
 */
#include "KeyNames.h"

#include <array>
#include <utility>

namespace platform::mivo::detail {

namespace {

// evdev codes (linux/input-event-codes.h values).
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 62> kNames = {{
    {"Control", 29}, {"Alt", 56},  {"Shift", 42},   {"Windows", 125},  {"Command", 125}, {"Escape", 1},
    {"Enter", 28},   {"Tab", 15},  {"Space", 57},   {"Backspace", 14}, {"Delete", 111},  {"Insert", 110},
    {"Home", 102},   {"End", 107}, {"PageUp", 104}, {"PageDown", 109}, {"F1", 59},       {"F2", 60},
    {"F3", 61},      {"F4", 62},   {"F5", 63},      {"F6", 64},        {"F7", 65},       {"F8", 66},
    {"F9", 67},      {"F10", 68},  {"F11", 87},     {"F12", 88},       {"A", 30},        {"B", 48},
    {"C", 46},       {"D", 32},    {"E", 18},       {"F", 33},         {"G", 34},        {"H", 35},
    {"I", 23},       {"J", 36},    {"K", 37},       {"L", 38},         {"M", 50},        {"N", 49},
    {"O", 24},       {"P", 25},    {"Q", 16},       {"R", 19},         {"S", 31},        {"T", 20},
    {"U", 22},       {"V", 47},    {"W", 17},       {"X", 45},         {"Y", 21},        {"Z", 44},
    {"1", 2},        {"2", 3},     {"3", 4},        {"4", 5},          {"5", 6},         {"6", 7},
    {"7", 8},        {"0", 11},
}};

} // namespace

// The match is exact and case-sensitive: "A" gives 30, "a" gives none. "Windows" and "Command" are
// two names for code 125.
std::optional<std::uint16_t> evdevCodeOfName(std::string_view name) {
    for (const auto &[n, code] : kNames) {
        if (n == name) {
            return code;
        }
    }
    // These digits are not in the table; they continue from "7" at 8, so "8" gives 9 and "9" gives
    // 10.
    if (name == "8" || name == "9") {
        return static_cast<std::uint16_t>(name[0] - '8' + 9);
    }
    return std::nullopt;
}

// Left and right keys share a class, so 29 and 97 both give kControl.
unsigned modifierOf(std::uint16_t evdevCode) {
    switch (evdevCode) {
        case 29:
        case 97:
            return kControl;
        case 56:
        case 100:
            return kAlt;
        case 42:
        case 54:
            return kShift;
        case 125:
        case 126:
            return kWindows;
        default:
            return 0;
    }
}

} // namespace platform::mivo::detail
