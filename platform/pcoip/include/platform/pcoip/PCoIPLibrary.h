#pragma once

#include "platform/async/Clock.h"
#include "platform/remoting/TransportConnector.h"

#include <memory>

// What the PCoIP client library takes beyond its C functions: how it reaches a host. Any thread.
namespace platform::pcoip {

// The connector of the library's connections (the websocket transport's). Without one every connect ends unconnected
// with PCOIP_DISCONNECT_CAUSE_UNREACHABLE.
void setTransportConnector(std::shared_ptr<platform::remoting::TransportConnector> connector);

// The clock of the sessions connected from now on (keep-alive, first-frame time); the system clock when null. It must
// outlive them.
void setSessionClock(platform::async::Clock *clock);

} // namespace platform::pcoip
