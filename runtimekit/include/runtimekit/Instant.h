#pragma once

#include <chrono>

namespace runtimekit {

// A point in time as seconds since 1970-01-01T00:00:00Z in a double, fractions kept: the same type as the client
// runtime's Instant, so its values pass as they are.
using Instant = std::chrono::sys_time<std::chrono::duration<double>>;

// The seconds since 1970 of |instant|.
[[nodiscard]] constexpr double secondsSince1970(Instant instant) {
    return instant.time_since_epoch().count();
}
[[nodiscard]] constexpr Instant instantAt(double secondsSince1970) {
    return Instant(std::chrono::duration<double>(secondsSince1970));
}

} // namespace runtimekit
