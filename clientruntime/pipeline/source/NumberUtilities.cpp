/*
 * Turns floating-point numbers into text and cuts instants down to whole seconds.
 */
#include "clientruntime/NumberUtilities.h"

#include "platform/foundation/DecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace clientruntime {

namespace {

// Gives the fewest digits that read back as the same value, which fit the buffer with room to
// spare.
template <typename Floating> std::string shortest(Floating value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

template <typename Floating> std::string encodedNumber(Floating value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    return platform::foundation::shortestDecimal(value);
}

} // namespace

std::string encoded(double value) {
    return encodedNumber(value);
}

std::string encoded(float value) {
    return encodedNumber(value);
}

std::string clean(double value) {
    // Whole numbers lose their decimal point, so 3.0 gives "3". The largest double has 309 digits
    // in this form, well within the buffer. NaN equals nothing and takes the other path.
    if (std::rint(value) == value) {
        char buffer[512];
        const int length = std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    return shortest(value);
}

Instant withoutFractionalSeconds(Instant date) {
    // Cuts towards zero: -1.5 becomes -1, not -2.
    const auto seconds = static_cast<std::int64_t>(std::trunc(date.time_since_epoch().count()));
    return Instant(std::chrono::duration<double>(static_cast<double>(seconds)));
}

} // namespace clientruntime
