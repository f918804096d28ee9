#pragma once

#include "services/models/RecordDescription.h"
#include "viewer/ViewerConnectionEndpoint.h"
#include "viewer/ViewerProbeEndpoint.h"

#include "platform/foundation/Coding.h"

#include <map>
#include <optional>
#include <string>

namespace services {

// One way of reaching a streaming instance, as the portal describes it. Decoding matches keys without
// regard to case (the first listed key that matches wins); encoding writes the exact field names.
struct ExtendedMivoEndpointModel : DescribedRecord<ExtendedMivoEndpointModel> {
    using Attributes = std::map<std::string, std::optional<std::string>>;

    std::optional<std::string> Transport;
    std::optional<std::string> Hostname;
    std::optional<std::string> GatewayAuthToken;
    std::optional<std::string> Port;
    std::optional<std::string> TcpHostname;
    std::optional<std::string> TcpPort;
    std::optional<std::string> GatewayType;
    std::optional<std::string> IpVersion;
    std::optional<Attributes> AdditionalEndpointAttributes;

    ExtendedMivoEndpointModel() = default;
    ExtendedMivoEndpointModel(
        std::string transport,
        std::string hostname,
        std::string port,
        std::optional<std::string> tcpHostname,
        std::optional<std::string> tcpPort,
        std::optional<std::string> gatewayType,
        std::optional<std::string> gatewayAuthToken,
        std::optional<std::string> ipVersion,
        std::optional<Attributes> additionalAttributes)
        : Transport(std::move(transport)), Hostname(std::move(hostname)), GatewayAuthToken(std::move(gatewayAuthToken)),
          Port(std::move(port)), TcpHostname(std::move(tcpHostname)), TcpPort(std::move(tcpPort)),
          GatewayType(std::move(gatewayType)), IpVersion(std::move(ipVersion)),
          AdditionalEndpointAttributes(std::move(additionalAttributes)) {}

    // A value of the wrong type under a matched key fails the whole model.
    template <class Fields> void fields(Fields &f) {
        using platform::foundation::anyCaseKey;
        f("Transport", Transport, anyCaseKey);
        f("Hostname", Hostname, anyCaseKey);
        f("GatewayAuthToken", GatewayAuthToken, anyCaseKey);
        f("Port", Port, anyCaseKey);
        f("TcpHostname", TcpHostname, anyCaseKey);
        f("TcpPort", TcpPort, anyCaseKey);
        f("GatewayType", GatewayType, anyCaseKey);
        f("IpVersion", IpVersion, anyCaseKey);
        f("AdditionalEndpointAttributes", AdditionalEndpointAttributes, anyCaseKey);
    }

    // Never fails; missing or unreadable values become empty texts, port 0, WebSocket, Ipv4.
    [[nodiscard]] viewer::ViewerProbeEndpoint toViewerProbeEndpoint() const;
    [[nodiscard]] viewer::ViewerConnectionEndpoint toViewerConnectionEndpoint(
        const std::optional<std::string> &userSessionSessionId,
        const std::optional<std::string> &userSessionAuthToken) const;

    // GatewayAuthToken and the "ZentroConduitId", "routingPath" and "authToken" attributes (in any case)
    // become "xxx"; the text form applies it to a copy.
    void maskSecrets();

    // A decimal port from 0 to 65535 with an optional leading "+"; anything else gives 0.
    [[nodiscard]] static std::uint16_t readPort(const std::optional<std::string> &text);

    friend bool operator==(const ExtendedMivoEndpointModel &, const ExtendedMivoEndpointModel &) = default;
};

} // namespace services
