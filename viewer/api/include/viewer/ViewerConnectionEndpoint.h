#pragma once

#include "viewer/ViewerIpVersion.h"
#include "viewer/ViewerTransportType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace protocols {
struct ProtocolConnectionEndpoint;
}

namespace viewer {

// One endpoint a streaming session connects to; every field stays writable. sessionID, authToken and extensionData
// are secrets: the description leaves them out.
struct ViewerConnectionEndpoint {
    ViewerTransportType transport = ViewerTransportType::WebSocket;
    bool isZentroGateway = false;
    std::string host;
    std::uint16_t port = 0;
    // Present (possibly empty) unless set absent.
    std::optional<std::string> webUrlPath = std::string();
    std::uint16_t webPort = 0;
    std::string sessionID;
    std::string authToken;
    ViewerIpVersion ipVersion = ViewerIpVersion::Ipv4;
    std::string extensionData;

    // The protocol layer's endpoint with the same ten fields; an absent path becomes the empty text.
    [[nodiscard]] protocols::ProtocolConnectionEndpoint toPrococolConnectionEndpoint() const;

    // "{transport: Quic, isZentroGateway: false, host: h, port: 1, webUrlPath, p, webPort: 2, ipVersion: Ipv6}",
    // with the case names of transport and address family.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const ViewerConnectionEndpoint &, const ViewerConnectionEndpoint &) = default;
};

} // namespace viewer
