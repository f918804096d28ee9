#pragma once

#include <optional>
#include <string_view>

namespace services {

enum class FleetType { INSTANT_ON, ON_DEMAND, PRAXEN };

[[nodiscard]] constexpr std::string_view rawValue(FleetType type) {
    switch (type) {
        case FleetType::INSTANT_ON:
            return "INSTANT_ON";
        case FleetType::ON_DEMAND:
            return "ON_DEMAND";
        case FleetType::PRAXEN:
            return "PRAXEN";
    }
    return "INSTANT_ON";
}

// Exact, case-sensitive.
[[nodiscard]] constexpr std::optional<FleetType> fleetTypeFromRawValue(std::string_view raw) {
    for (auto t : {FleetType::INSTANT_ON, FleetType::ON_DEMAND, FleetType::PRAXEN}) {
        if (rawValue(t) == raw) {
            return t;
        }
    }
    return std::nullopt;
}

} // namespace services
