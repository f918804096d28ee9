#pragma once

#include <cstdint>
#include <string_view>

namespace platform::logging {

// The back end's own level scale (0 to 9); the words are what file records show as the level.
enum class BackendLevel : std::uint8_t {
    verbose = 0,
    debug = 1,
    info = 2,
    notice = 3,
    warning = 4,
    error = 5,
    severe = 6,
    alert = 7,
    emergency = 8,
    none = 9,
};

// "Verbose", "Debug", "Info", "Notice", "Warning", "Error", "Severe", "Alert", "Emergency", "None".
[[nodiscard]] std::string_view description(BackendLevel level) noexcept;

// Whether a destination or back-end logger at `threshold` writes a record at `level`; None writes nothing.
[[nodiscard]] constexpr bool admits(BackendLevel threshold, BackendLevel level) noexcept {
    return threshold != BackendLevel::none && level != BackendLevel::none && level >= threshold;
}

} // namespace platform::logging
