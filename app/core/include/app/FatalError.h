#pragma once

#include <string_view>

namespace app {

// Stops the program: writes |message| at critical level (and to standard error), then aborts.
[[noreturn]] void fatalError(std::string_view message);

} // namespace app
