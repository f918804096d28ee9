#pragma once

#include <string_view>

namespace protocols {

// The transport of one concrete endpoint.
enum class ProtocolTransportType { Quic, WebSocket };

// No text form of its own: logs write the case name.
[[nodiscard]] constexpr std::string_view caseName(ProtocolTransportType type) {
    return type == ProtocolTransportType::Quic ? "Quic" : "WebSocket";
}

} // namespace protocols
