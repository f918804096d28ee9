#pragma once

#include <charconv>
#include <string>

namespace platform::foundation {

// Shortest text that reads back as the same double ("0.1", "1e+100"); integral values keep ".0"-less form.
inline std::string shortestNumberText(double d) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

} // namespace platform::foundation
