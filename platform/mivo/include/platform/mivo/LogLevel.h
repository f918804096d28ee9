#pragma once

#include <cstdint>

namespace platform::mivo {

// The library's log levels: a line is written when its level is at least the level registered with the callback.
enum class LogLevel : std::int32_t { debug = 0, info = 1, warning = 2, error = 3 };

} // namespace platform::mivo
