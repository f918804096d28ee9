/*
 * Writes floating-point numbers with the fewest digits that read back to the same value, and marks
 * whole ones with a fraction.
 */
#include "platform/foundation/DecimalText.h"

#include <charconv>

namespace platform::foundation {

namespace {

template <typename Floating> std::string shortest(Floating value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return withFraction(std::string(buffer, ec == std::errc() ? end : buffer));
}

} // namespace

// Adds ".0" only to an optional sign followed by digits alone: "5" becomes "5.0", while "1e+20",
// "inf", "-" and empty text stay as they are.
std::string withFraction(std::string text) {
    const std::size_t digits = !text.empty() && (text.front() == '-' || text.front() == '+') ? 1 : 0;
    if (text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string shortestDecimal(double value) {
    return shortest(value);
}

std::string shortestDecimal(float value) {
    return shortest(value);
}

} // namespace platform::foundation
