#pragma once

#include "platform/pcoip/pcoip_client.h"
#include "platform/remoting/SessionEnd.h"

namespace platform::pcoip::detail {

// The PCoIP cause of a session's end: a host's cause (256 and above) as it came, the wire's own reasons by their
// meaning, a connection that could not be made as unreachable.
[[nodiscard]] ePCOIP_DISCONNECT_CAUSE causeOf(const platform::remoting::SessionEnd &end);

} // namespace platform::pcoip::detail
