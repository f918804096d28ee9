#pragma once

#include "protocols/ProtocolIpVersion.h"
#include "protocols/ProtocolTransportType.h"

#include <cstdint>
#include <string>

namespace protocols {

// One alternative endpoint of a session for the protocol layer. sessionID, authToken and extensionData are secrets:
// the description leaves them out.
struct ProtocolConnectionEndpoint {
    ProtocolTransportType transport = ProtocolTransportType::WebSocket;
    bool isZentroGateway = false;
    std::string host;
    std::uint16_t port = 0;
    std::string webUrlPath;
    std::uint16_t webPort = 0;
    std::string sessionID;
    std::string authToken;
    ProtocolIpVersion ipVersion = ProtocolIpVersion::Ipv4;
    std::string extensionData;

    // "{transport: Quic, isZentroGateway: false, host: h, port: 1, webUrlPath, p, webPort: 2, ipVersion: Ipv4}".
    [[nodiscard]] std::string description() const {
        return "{transport: " + std::string(caseName(transport)) +
               ", isZentroGateway: " + (isZentroGateway ? "true" : "false") + ", host: " + host +
               ", port: " + std::to_string(port) + ", webUrlPath, " + webUrlPath +
               ", webPort: " + std::to_string(webPort) + ", ipVersion: " + std::string(caseName(ipVersion)) + "}";
    }

    friend bool operator==(const ProtocolConnectionEndpoint &, const ProtocolConnectionEndpoint &) = default;
};

} // namespace protocols
