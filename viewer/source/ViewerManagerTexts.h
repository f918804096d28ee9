#pragma once

#include "platform/foundation/DecimalText.h"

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
    return platform::foundation::withFraction(out.str());
}

// ASCII letters in lower case, the rest as it is.
[[nodiscard]] inline std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace viewer
