#pragma once

#include <cstdint>

namespace app {

// Whether the application menu is inside a streaming session.
enum class ApplicationMenuState : std::uint8_t { active, inActive };

} // namespace app
