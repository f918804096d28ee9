/*
 * Maps levels to names and back through one table indexed by the enum value, so its order must
 * follow Level. Lookup by name is case-sensitive, and an unknown name gives nullopt.
 */
#include "platform/logging/Level.h"

#include <array>

namespace platform::logging {
namespace {

constexpr std::array<std::string_view, 7> kNames = {"trace", "debug", "info", "notice", "warning", "error", "critical"};

} // namespace

std::string_view levelName(Level level) noexcept {
    auto index = static_cast<std::size_t>(level);
    return index < kNames.size() ? kNames[index] : std::string_view("unknown");
}

std::optional<Level> levelFromName(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) {
            return static_cast<Level>(i);
        }
    }
    return std::nullopt;
}

} // namespace platform::logging
