#pragma once

#include "viewer/ViewerIpVersion.h"
#include "viewer/ViewerTransportType.h"

#include <cstdint>
#include <string>

namespace viewer {

// An endpoint that reachability probing tries.
struct ViewerProbeEndpoint {
    std::string host;
    std::uint16_t port = 0;
    ViewerTransportType transport = ViewerTransportType::WebSocket;
    ViewerIpVersion ipVersion = ViewerIpVersion::Ipv4;

    friend bool operator==(const ViewerProbeEndpoint &, const ViewerProbeEndpoint &) = default;
};

} // namespace viewer
