#pragma once

#include "clientruntime/Instant.h"

#include <string>

namespace clientruntime {

// "NaN", "Infinity", "-Infinity", or the shortest text that reads back as the same value, with ".0" after a whole
// number ("1.5", "2.0", "1e+16").
[[nodiscard]] std::string encoded(double value);
[[nodiscard]] std::string encoded(float value);

// A whole number as "%.0f" writes it ("3"); any other value as its shortest text ("2.5").
[[nodiscard]] std::string clean(double value);

// The instant at the whole second, truncated toward zero. |date| is finite and within the 64-bit range of seconds.
[[nodiscard]] Instant withoutFractionalSeconds(Instant date);

} // namespace clientruntime
