#pragma once

#include <string>

namespace platform::foundation {

// A number as the log lines and texts show it, always with a fraction: "5.0", "0.5", "1e+16".

// |text|, a number already written, with ".0" after it when it is a whole number without a fraction or an
// exponent ("5" and "-240" gain it; "1.5", "1e+16", "inf" and "nan" stay as they are).
[[nodiscard]] std::string withFraction(std::string text);

// The shortest text that reads back as |value| (std::to_chars), with ".0" after a whole one: "5.0", "0.1",
// "1e+16", "inf", "nan".
[[nodiscard]] std::string shortestDecimal(double value);
[[nodiscard]] std::string shortestDecimal(float value);

} // namespace platform::foundation
