#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

namespace viewer {

// The viewer manager's log texts of a flag, "true" or "false".
[[nodiscard]] inline std::string yesNo(bool value) {
    return value ? "true" : "false";
}

// A number as the log lines show it, with ".0" after a whole one.
[[nodiscard]] inline std::string number(double value) {
    std::ostringstream out;
    out << value;
    auto text = out.str();
    if (text.find_first_of(".e") == std::string::npos && text.find("inf") == std::string::npos &&
        text.find("nan") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// ASCII letters in lower case, the rest as it is.
[[nodiscard]] inline std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace viewer
