#pragma once

#include <string_view>

namespace viewer {

// Why a session was disconnected, as the viewer reports it to the application.
enum class ViewerDisconnectReason {
    Normal,
    AccessPermissionError,
    IdleTimeoutExpired,
    TransportError,
    ServerError,
    Evicted
};

// The case name.
[[nodiscard]] constexpr std::string_view description(ViewerDisconnectReason reason) {
    switch (reason) {
        case ViewerDisconnectReason::Normal:
            return "Normal";
        case ViewerDisconnectReason::AccessPermissionError:
            return "AccessPermissionError";
        case ViewerDisconnectReason::IdleTimeoutExpired:
            return "IdleTimeoutExpired";
        case ViewerDisconnectReason::TransportError:
            return "TransportError";
        case ViewerDisconnectReason::ServerError:
            return "ServerError";
        case ViewerDisconnectReason::Evicted:
            return "Evicted";
    }
    return "Normal";
}

} // namespace viewer
