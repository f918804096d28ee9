#pragma once

#include <string>

namespace platform::mivo {

// One endpoint to probe: "host:port" ("[v6]:port" for an IPv6 literal with a port; the port is 443 when absent),
// the transport (0 WEBSOCKET, 1 QUIC) and the IP version (1 IPv4, 2 IPv6).
struct ProbeEndpoint {
    std::string target;
    int transportType = 0;
    int ipVersion = 1;

    friend bool operator==(const ProbeEndpoint &, const ProbeEndpoint &) = default;
};

} // namespace platform::mivo
