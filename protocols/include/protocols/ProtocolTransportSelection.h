#pragma once

#include <string_view>

namespace protocols {

// The transport a Mivo configuration asks for.
enum class ProtocolTransportSelection { UDP, TCP, AUTO };

// "UDP", "TCP", "AUTO".
[[nodiscard]] constexpr std::string_view description(ProtocolTransportSelection selection) {
    switch (selection) {
        case ProtocolTransportSelection::UDP:
            return "UDP";
        case ProtocolTransportSelection::TCP:
            return "TCP";
        case ProtocolTransportSelection::AUTO:
            return "AUTO";
    }
    return "AUTO";
}

} // namespace protocols
