#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace clientruntime::detail {

// The shortest text that reads back as |value|, in decimals from 0.0001 up to 1e16 and with an exponent outside
// them, as Python's repr (and Swift's description) write numbers: "0.5", "1515531081.5", "128", "1e-05",
// "9.223372036854776e+18", "inf", "nan". Whole values carry no ".0".
template <typename Floating> std::string shortestText(Floating value) {
    char buffer[64];
    const Floating magnitude = std::fabs(value);
    const bool decimals = magnitude == 0 || (magnitude >= Floating(1e-4) && magnitude < Floating(1e16));
    const auto written = std::to_chars(
        buffer, buffer + sizeof buffer, value, decimals ? std::chars_format::fixed : std::chars_format::scientific);
    return std::string(buffer, written.ptr);
}

} // namespace clientruntime::detail
