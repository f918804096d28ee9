#pragma once

#include <optional>
#include <string_view>

namespace viewer {

// The transport of a viewer endpoint.
enum class ViewerTransportType { Quic, WebSocket };

// "Quic", "WebSocket": raw text and case name are the same.
[[nodiscard]] constexpr std::string_view rawValue(ViewerTransportType type) {
    return type == ViewerTransportType::Quic ? "Quic" : "WebSocket";
}

[[nodiscard]] constexpr std::string_view caseName(ViewerTransportType type) {
    return rawValue(type);
}

// Exactly "Quic" or "WebSocket" (case-sensitive); anything else gives nothing.
[[nodiscard]] constexpr std::optional<ViewerTransportType> viewerTransportTypeFromRawValue(std::string_view raw) {
    if (raw == "Quic") {
        return ViewerTransportType::Quic;
    }
    if (raw == "WebSocket") {
        return ViewerTransportType::WebSocket;
    }
    return std::nullopt;
}

} // namespace viewer
