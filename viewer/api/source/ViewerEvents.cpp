// The text forms of the connect and disconnect events and the conversion of a connection endpoint.
#include "viewer/ViewerConnectEvent.h"
#include "viewer/ViewerConnectionEndpoint.h"
#include "viewer/ViewerDisconnectEvent.h"

#include "protocols/ProtocolConnectionEndpoint.h"

namespace viewer {

namespace {

const char *text(bool value) {
    return value ? "true" : "false";
}

} // namespace

std::string ViewerDisconnectEvent::description() const {
    return "{ origin:" + std::string(viewer::description(origin_)) + ", transport: " + transportType_ +
           ", reason: " + std::string(viewer::description(reason_)) +
           ", protocolReasonCode: " + std::to_string(protocolReasonCode_) +
           ", protocolReasonDesc: " + protocolReasonDesc_ + " }";
}

std::string ViewerConnectEvent::description() const {
    return std::string("{ succeed:") + text(succeed_) + ", transport: " + transport_ +
           ", isFallback: " + text(isFallback_) + ", retriesBeforeFallback: " + std::to_string(retriesBeforeFallback_) +
           ", errorMessage: " + errorMessage_ + " }";
}

protocols::ProtocolConnectionEndpoint ViewerConnectionEndpoint::toPrococolConnectionEndpoint() const {
    protocols::ProtocolConnectionEndpoint out;
    out.transport = rawValue(transport) == rawValue(ViewerTransportType::Quic)
                        ? protocols::ProtocolTransportType::Quic
                        : protocols::ProtocolTransportType::WebSocket;
    out.isZentroGateway = isZentroGateway;
    out.host = host;
    out.port = port;
    out.webUrlPath = webUrlPath.value_or("");
    out.webPort = webPort;
    out.sessionID = sessionID;
    out.authToken = authToken;
    out.ipVersion = rawValue(ipVersion) == rawValue(ViewerIpVersion::Ipv6) ? protocols::ProtocolIpVersion::Ipv6
                                                                           : protocols::ProtocolIpVersion::Ipv4;
    out.extensionData = extensionData;
    return out;
}

std::string ViewerConnectionEndpoint::description() const {
    return "{transport: " + std::string(caseName(transport)) + ", isZentroGateway: " + text(isZentroGateway) +
           ", host: " + host + ", port: " + std::to_string(port) + ", webUrlPath, " + webUrlPath.value_or("") +
           ", webPort: " + std::to_string(webPort) + ", ipVersion: " + std::string(caseName(ipVersion)) + "}";
}

} // namespace viewer
