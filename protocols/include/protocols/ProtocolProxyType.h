#pragma once

#include <string_view>

namespace protocols {

enum class ProtocolProxyType { System, Custom, NoProxy };

// "System", "Custom", "NoProxy".
[[nodiscard]] constexpr std::string_view description(ProtocolProxyType type) {
    switch (type) {
        case ProtocolProxyType::System:
            return "System";
        case ProtocolProxyType::Custom:
            return "Custom";
        case ProtocolProxyType::NoProxy:
            return "NoProxy";
    }
    return "System";
}

} // namespace protocols
