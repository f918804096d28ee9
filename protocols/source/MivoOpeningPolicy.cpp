#include "protocols/MivoOpeningPolicy.h"

#include "protocols/MivoProtocolConfiguration.h"

namespace protocols {

std::vector<ProtocolConnectionEndpoint> MivoOpeningPolicy::planEndpoints(const MivoProtocolConfiguration &init) {
    std::vector<ProtocolConnectionEndpoint> endpoints = init.extendedEndpoints();
    if (!endpoints.empty()) {
        return endpoints;
    }
    maxUnSuccessfulConnections_ = 2;
    auto endpointOf = [&](ProtocolTransportType transport) {
        return ProtocolConnectionEndpoint{
            transport,
            false,
            init.host(),
            init.port(),
            init.webUrlPath().value_or(std::string()),
            init.webPort(),
            init.sessionTarget()->sessionId(),
            init.sessionTarget()->authToken(),
            ProtocolIpVersion::Ipv4,
            init.extensionData().value_or(std::string())};
    };
    const auto selection = init.transportSelection();
    if (selection != ProtocolTransportSelection::TCP) {
        endpoints.push_back(endpointOf(ProtocolTransportType::Quic));
    }
    if (selection != ProtocolTransportSelection::UDP) {
        endpoints.push_back(endpointOf(ProtocolTransportType::WebSocket));
    }
    return endpoints;
}

void MivoOpeningPolicy::reset() {
    unSuccessfulConnections_ = 0;
    isFallbackConnection_ = false;
    retriesBeforeFallback_ = 0;
}

bool MivoOpeningPolicy::connectFailed() {
    return ++unSuccessfulConnections_ < maxUnSuccessfulConnections_;
}

void MivoOpeningPolicy::endpointFailed() {
    isFallbackConnection_ = true;
    ++retriesBeforeFallback_;
}

} // namespace protocols
