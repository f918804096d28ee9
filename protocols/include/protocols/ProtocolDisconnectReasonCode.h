#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace protocols {

// Why a session ended, in adapter-neutral terms; the library's own code travels beside it in
// ProtocolDisconnectReason.
enum class ProtocolDisconnectReasonCode {
    NotDisconnected,
    Normal,
    GenericError,
    InternalServerError,
    TransportError,
    ProtocolError,
    AuthorizationDenied,
    AuthorizationRevoked,
    AccessRejected,
    IdleTimeoutExpired,
    Evicted,
    DisconnectByOwner,
    DisconnectByUser,
    None
};

// The case name.
[[nodiscard]] constexpr std::string_view description(ProtocolDisconnectReasonCode code) {
    constexpr std::array<std::string_view, 14> names = {
        "NotDisconnected",
        "Normal",
        "GenericError",
        "InternalServerError",
        "TransportError",
        "ProtocolError",
        "AuthorizationDenied",
        "AuthorizationRevoked",
        "AccessRejected",
        "IdleTimeoutExpired",
        "Evicted",
        "DisconnectByOwner",
        "DisconnectByUser",
        "None"};
    return names[static_cast<std::size_t>(code)];
}

} // namespace protocols
