/*
 * Turns the way a session ended into the one disconnect cause reported to the client. The checks
 * run from most to least specific: a host's own code, then a timeout by its origin, then the
 * wire's reasons one by one.
 */
#include "Causes.h"

#include "platform/remoting/DisconnectReason.h"

namespace platform::pcoip::detail {

ePCOIP_DISCONNECT_CAUSE causeOf(const platform::remoting::SessionEnd &end) {
    namespace r = platform::remoting::disconnect_reason;
    using Origin = platform::remoting::SessionEnd::Origin;
    // Tested before the origin, so a host's code survives even a timeout: 0x102 comes back as
    // 0x102.
    if (end.reason >= 0x100) {
        return end.reason;
    }
    // Must precede the switch, where a timeout carrying kTimeoutExpired would come out as an idle
    // timeout instead.
    if (end.origin == Origin::timeout) {
        return PCOIP_DISCONNECT_CAUSE_KEEP_ALIVE;
    }
    switch (end.reason) {
        case r::kGenericError:
            return PCOIP_DISCONNECT_CAUSE_HOST_GENERIC;
        case r::kInternalServerError:
            return PCOIP_DISCONNECT_CAUSE_HOST_ERROR;
        case r::kTransportError:
            return PCOIP_DISCONNECT_CAUSE_TRANSPORT;
        case r::kProtocolError:
            return PCOIP_DISCONNECT_CAUSE_PROTOCOL;
        case r::kAuthorizationDenied:
        case r::kAccessRejected:
            return PCOIP_DISCONNECT_CAUSE_ACCESS_DENIED;
        case r::kAuthorizationRevoked:
            return PCOIP_DISCONNECT_CAUSE_ACCESS_REVOKED;
        case r::kTimeoutExpired:
            return PCOIP_DISCONNECT_CAUSE_IDLE_TIMEOUT;
        case r::kEvicted:
            return PCOIP_DISCONNECT_CAUSE_EVICTED;
        case r::kDisconnectByOwner:
            return PCOIP_DISCONNECT_CAUSE_BY_OWNER;
        default: // normal, by the user, or a reason this client does not know
            return PCOIP_DISCONNECT_CAUSE_CLIENT_CLOSED;
    }
}

} // namespace platform::pcoip::detail
