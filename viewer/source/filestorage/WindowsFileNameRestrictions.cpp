/*
 * Decides whether a file name is refused under Windows naming rules. isRefused compares the whole
 * name with a table of device names, then searches it for any listed character.
 */
#include "viewer/filestorage/WindowsFileNameRestrictions.h"

namespace viewer {

// The transparent std::less<> lets isRefused look up a string_view without building a std::string.
const std::set<std::string, std::less<>> &WindowsFileNameRestrictions::reservedNames() {
    static const std::set<std::string, std::less<>> names = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
        "COM9", "COM0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "LPT0"};
    return names;
}

const std::vector<std::string> &WindowsFileNameRestrictions::invalidCharacters() {
    static const std::vector<std::string> characters = {"<", ">", ":", "\"", "/", "\\", "|", "?", "*"};
    return characters;
}

bool WindowsFileNameRestrictions::isRefused(std::string_view name) {
    if (reservedNames().contains(name)) {
        return true;
    }
    for (const auto &character : invalidCharacters()) {
        if (name.find(character) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace viewer
