#pragma once

#include <chrono>

namespace clientruntime {

// A point in time as seconds since 1970-01-01T00:00:00Z in a double, fractions kept. Any system_clock time
// converts to it; it holds instants long past the year 2262 where system_clock's nanoseconds end.
using Instant = std::chrono::sys_time<std::chrono::duration<double>>;

} // namespace clientruntime
