#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::logging {

// The interface's levels, lowest to highest; the numeric values are part of the contract (0 to 6).
enum class Level : std::uint8_t { trace = 0, debug = 1, info = 2, notice = 3, warning = 4, error = 5, critical = 6 };

// "trace", "debug", "info", "notice", "warning", "error", "critical".
[[nodiscard]] std::string_view levelName(Level level) noexcept;
[[nodiscard]] std::optional<Level> levelFromName(std::string_view name) noexcept;

} // namespace platform::logging
