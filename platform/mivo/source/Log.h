#pragma once

#include "platform/mivo/LogLevel.h"

#include <string_view>

namespace platform::mivo::detail {

// Writes one line to the registered callback when its level passes. Never give it a token, extension data or a
// password.
void log(LogLevel level, std::string_view message);
[[nodiscard]] bool logs(LogLevel level);

} // namespace platform::mivo::detail
