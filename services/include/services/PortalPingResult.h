#pragma once

#include <optional>
#include <string>

namespace services {

// What a portal ping tells: whether it succeeded and, when not, why.
struct PortalPingResult {
    bool success = false;
    std::optional<std::string> errorMessage;
};

} // namespace services
