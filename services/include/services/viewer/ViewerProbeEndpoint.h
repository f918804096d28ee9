#pragma once

#include "services/viewer/ViewerIpVersion.h"
#include "services/viewer/ViewerTransportType.h"

#include <cstdint>
#include <string>

namespace services {

// An endpoint that reachability probing tries.
struct ViewerProbeEndpoint {
    std::string host;
    std::uint16_t port = 0;
    ViewerTransportType transport = ViewerTransportType::WebSocket;
    ViewerIpVersion ipVersion = ViewerIpVersion::Ipv4;

    friend bool operator==(const ViewerProbeEndpoint &, const ViewerProbeEndpoint &) = default;
};

} // namespace services
