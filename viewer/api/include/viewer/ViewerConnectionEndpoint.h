#pragma once

#include "viewer/ViewerIpVersion.h"
#include "viewer/ViewerTransportType.h"

#include <cstdint>
#include <string>

namespace viewer {

// One endpoint a streaming session connects to. authToken and extensionData are secrets.
struct ViewerConnectionEndpoint {
    ViewerTransportType transport = ViewerTransportType::WebSocket;
    bool isZentroGateway = false;
    std::string host;
    std::uint16_t port = 0;
    std::string webUrlPath;
    std::uint16_t webPort = 0;
    std::string sessionID;
    std::string authToken;
    ViewerIpVersion ipVersion = ViewerIpVersion::Ipv4;
    std::string extensionData;

    friend bool operator==(const ViewerConnectionEndpoint &, const ViewerConnectionEndpoint &) = default;
};

} // namespace viewer
