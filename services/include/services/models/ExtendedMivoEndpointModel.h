#pragma once

#include "services/viewer/ViewerConnectionEndpoint.h"
#include "services/viewer/ViewerProbeEndpoint.h"

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <map>
#include <optional>
#include <string>

namespace services {

// One way of reaching a streaming instance, as the portal describes it. Decoding matches keys without
// regard to case (the first listed key that matches wins); encoding writes the exact field names.
struct ExtendedMivoEndpointModel : common::Clonable<ExtendedMivoEndpointModel> {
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
        std::optional<Attributes> additionalAttributes);

    // Never fails; missing or unreadable values become empty texts, port 0, WebSocket, Ipv4.
    [[nodiscard]] ViewerProbeEndpoint toViewerProbeEndpoint() const;
    [[nodiscard]] ViewerConnectionEndpoint toViewerConnectionEndpoint(
        const std::optional<std::string> &userSessionSessionId,
        const std::optional<std::string> &userSessionAuthToken) const;

    // The JSON of a copy whose GatewayAuthToken and "ZentroConduitId", "routingPath" and "authToken"
    // attributes are "xxx"; "<ExtendedMivoEndpointModel.description.failed!>" on failure.
    [[nodiscard]] std::string description() const;
    void maskSecrets();

    // A decimal port from 0 to 65535 with an optional leading "+"; anything else gives 0.
    [[nodiscard]] static std::uint16_t readPort(const std::optional<std::string> &text);

    friend bool operator==(const ExtendedMivoEndpointModel &, const ExtendedMivoEndpointModel &) = default;
};

} // namespace services

template <> struct platform::foundation::CodingTraits<services::ExtendedMivoEndpointModel> {
    static Value encode(const services::ExtendedMivoEndpointModel &v);
    // Not an object, or a matched key of the wrong type, fails the whole model.
    static services::ExtendedMivoEndpointModel decode(const Value &v, const DecodingContext &c);
};
