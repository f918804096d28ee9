// The text forms of TransportKind.h and DisconnectReason.h.
#include "platform/remoting/DisconnectReason.h"
#include "platform/remoting/TransportKind.h"

#include <array>

namespace platform::remoting {

std::string_view transportKindName(TransportKind kind) {
    switch (kind) {
        case TransportKind::automatic:
            return "AUTO";
        case TransportKind::webSocket:
            return "WEBSOCKET";
        case TransportKind::quic:
            return "QUIC";
    }
    return "(nil)";
}

std::string_view disconnectReasonName(std::uint32_t reason) {
    static constexpr std::array<std::string_view, 13> kNames{
        "NOT_DISCONNECTED",
        "REASON_NORMAL",
        "GENERIC_ERROR",
        "INTERNAL_SERVER_ERROR",
        "TRANSPORT_ERROR",
        "PROTOCOL_ERROR",
        "AUTHORIZATION_DENIED",
        "AUTHORIZATION_REVOKED",
        "ACCESS_REJECTED",
        "TIMEOUT_EXPIRED",
        "REASON_EVICTED",
        "DISCONNECT_BY_OWNER",
        "DISCONNECT_BY_USER",
    };
    return reason < kNames.size() ? kNames[reason] : "Unknown";
}

} // namespace platform::remoting
