/*
 * Turns an endpoint model made of optional texts into the probe and connection endpoints of the
 * viewer. Both conversions use the same helpers for transport, IP version, host and port. Missing
 * or unreadable fields fall back to other fields, to empty text or to port 0 instead of failing.
 * Masking overwrites the secrets in the model itself, so it has to come after any conversion that
 * needs them.
 */
#include "services/models/ExtendedMivoEndpointModel.h"

#include "platform/foundation/StringExtensions.h"

#include <array>
#include <utility>

namespace services {

using viewer::ViewerConnectionEndpoint;
using viewer::ViewerIpVersion;
using viewer::ViewerProbeEndpoint;
using viewer::ViewerTransportType;

namespace {

using Model = ExtendedMivoEndpointModel;

// toViewerConnectionEndpoint() reads these same keys, so a new secret attribute used there belongs
// in this list too.
constexpr std::array<std::string_view, 3> kSecretAttributes = {"ZentroConduitId", "routingPath", "authToken"};

// "UDP" and "QUIC" in any letter case mean QUIC; a missing or other transport is treated as
// WebSocket.
bool isQuic(const Model &m) {
    return m.Transport && (platform::foundation::equalCaseInsensitive(std::string_view(*m.Transport), "UDP") ||
                           platform::foundation::equalCaseInsensitive(std::string_view(*m.Transport), "QUIC"));
}

ViewerIpVersion ipVersionOf(const Model &m) {
    return m.IpVersion && platform::foundation::equalCaseInsensitive(std::string_view(*m.IpVersion), "Ipv6")
               ? ViewerIpVersion::Ipv6
               : ViewerIpVersion::Ipv4;
}

std::string orEmpty(const std::optional<std::string> &text) {
    return text ? *text : std::string();
}

// TcpHostname unless it is missing or blank, else Hostname.
std::string webSocketHost(const Model &m) {
    if (m.TcpHostname && !platform::foundation::isEmptyOrWhitesapce(*m.TcpHostname)) {
        return *m.TcpHostname;
    }
    return orEmpty(m.Hostname);
}

// The first attribute whose key equals |key| without regard to case.
const std::pair<const std::string, std::optional<std::string>> *findAttribute(const Model &m, std::string_view key) {
    if (!m.AdditionalEndpointAttributes) {
        return nullptr;
    }
    for (const auto &entry : *m.AdditionalEndpointAttributes) {
        if (platform::foundation::equalCaseInsensitive(std::string_view(entry.first), key)) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// Returns 0 for a port that is missing or not usable, and the TcpPort readers take 0 as the sign
// to fall back to Port. One leading plus is accepted, so "+443" gives 443, while "-1" and " 443"
// give 0.
std::uint16_t ExtendedMivoEndpointModel::readPort(const std::optional<std::string> &text) {
    if (!text) {
        return 0;
    }
    std::string_view digits = *text;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return 0;
    }
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked at each digit, so the value cannot overflow however long the text is: "70000"
        // fails at its fifth digit.
        if (value > 65535) {
            return 0;
        }
    }
    return static_cast<std::uint16_t>(value);
}

ViewerProbeEndpoint ExtendedMivoEndpointModel::toViewerProbeEndpoint() const {
    ViewerProbeEndpoint probe;
    probe.ipVersion = ipVersionOf(*this);
    if (isQuic(*this)) {
        probe.transport = ViewerTransportType::Quic;
        probe.host = orEmpty(Hostname);
        probe.port = readPort(Port);
    } else {
        probe.transport = ViewerTransportType::WebSocket;
        probe.host = webSocketHost(*this);
        probe.port = readPort(TcpPort);
        // Without a usable TcpPort, a Port of "8443" gives 8443. The QUIC branch has no second
        // choice.
        if (probe.port == 0) {
            probe.port = readPort(Port);
        }
    }
    return probe;
}

ViewerConnectionEndpoint ExtendedMivoEndpointModel::toViewerConnectionEndpoint(
    const std::optional<std::string> &userSessionSessionId,
    const std::optional<std::string> &userSessionAuthToken) const {
    ViewerConnectionEndpoint endpoint;
    const bool quic = isQuic(*this);
    endpoint.transport = quic ? ViewerTransportType::Quic : ViewerTransportType::WebSocket;
    endpoint.ipVersion = ipVersionOf(*this);
    const auto *conduit = findAttribute(*this, "ZentroConduitId");
    // The key alone marks a gateway, even when it has no value; the session id is then empty.
    endpoint.isZentroGateway = conduit != nullptr;
    endpoint.host = quic ? orEmpty(Hostname) : webSocketHost(*this);
    endpoint.port = readPort(Port);
    endpoint.webPort = readPort(TcpPort);
    if (endpoint.webPort == 0) {
        endpoint.webPort = endpoint.port;
    }
    const auto *token = findAttribute(*this, "authToken");
    // An authToken attribute wins over the session's token even when its value is empty text, but
    // not when it has no value.
    endpoint.authToken = token != nullptr && token->second ? *token->second : orEmpty(userSessionAuthToken);
    // A gateway takes its session id from the conduit attribute and its extension data from
    // GatewayAuthToken. Otherwise the session id comes from the caller and the extension data is
    // the routing path in Base64, or empty when the path is blank or cannot be encoded.
    if (conduit != nullptr) {
        endpoint.sessionID = orEmpty(conduit->second);
        endpoint.extensionData = orEmpty(GatewayAuthToken);
    } else {
        endpoint.sessionID = orEmpty(userSessionSessionId);
        const auto *routing = findAttribute(*this, "routingPath");
        endpoint.webUrlPath = routing != nullptr ? orEmpty(routing->second) : std::string();
        if (!platform::foundation::isEmptyOrWhitesapce(*endpoint.webUrlPath)) {
            try {
                endpoint.extensionData = platform::foundation::toBase64(*endpoint.webUrlPath);
            } catch (...) {
                endpoint.extensionData.clear();
            }
        }
    }
    return endpoint;
}

void ExtendedMivoEndpointModel::maskSecrets() {
    // Set even when there was no token, so "xxx" does not show that one existed.
    GatewayAuthToken = "xxx";
    if (AdditionalEndpointAttributes) {
        for (auto &[key, value] : *AdditionalEndpointAttributes) {
            for (std::string_view secret : kSecretAttributes) {
                if (platform::foundation::equalCaseInsensitive(std::string_view(key), secret)) {
                    value = "xxx";
                }
            }
        }
    }
}

} // namespace services
