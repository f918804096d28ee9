#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// What Windows refuses as a file or folder name, the remote storage's rules for a new name: the 24 reserved
// device names (an exact match of the whole name: letter case, blanks and extensions count) and nine characters.
struct WindowsFileNameRestrictions {
    // "CON", "PRN", "AUX", "NUL", "COM0" to "COM9", "LPT0" to "LPT9".
    [[nodiscard]] static const std::set<std::string, std::less<>> &reservedNames();
    // "<", ">", ":", the double quote, "/", the backslash, "|", "?", "*", in this order.
    [[nodiscard]] static const std::vector<std::string> &invalidCharacters();
    // A reserved name, or one holding an invalid character.
    [[nodiscard]] static bool isRefused(std::string_view name);
};

} // namespace viewer
