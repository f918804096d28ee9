#pragma once

#include <cstdint>

namespace platform::mivo {

// The reasons a disconnection handler receives (any other 32-bit value passes as it came).
enum class DisconnectionReason : std::uint32_t {
    notDisconnected = 0,
    normal = 1,
    genericError = 2,
    internalServerError = 3,
    transportError = 4,
    protocolError = 5,
    authorizationDenied = 6,
    authorizationRevoked = 7,
    accessRejected = 8,
    timeoutExpired = 9,
    evicted = 10,
    disconnectByOwner = 11,
    disconnectByUser = 12,
};

} // namespace platform::mivo
