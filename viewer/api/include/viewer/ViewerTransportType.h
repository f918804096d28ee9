#pragma once

#include <string_view>

namespace viewer {

// The transport of a viewer endpoint.
enum class ViewerTransportType { Quic, WebSocket };

[[nodiscard]] constexpr std::string_view rawValue(ViewerTransportType type) {
    return type == ViewerTransportType::Quic ? "Quic" : "WebSocket";
}

} // namespace viewer
