#include "services/QuorvelEndpointParser.h"

#include "services/QuorvelEndpointParserError.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/UrlExtensions.h"
#include "platform/logging/LogManager.h"

namespace services {

using platform::foundation::Url;

std::string QuorvelEndpointParser::getWebUrlPath(const std::optional<Url> &url) {
    if (!url) {
        return {};
    }
    std::string path = url->path();
    // Only a whole "/ws" segment goes: "/a/wsb/x" keeps its "wsb".
    for (std::size_t at = path.rfind("/ws"); at != std::string::npos;
         at = at == 0 ? std::string::npos : path.rfind("/ws", at - 1)) {
        if (at + 3 == path.size() || path[at + 3] == '/') {
            path.erase(at, 3);
            break;
        }
    }
    std::size_t first = path.find_first_not_of('/');
    if (first == std::string::npos) {
        return {};
    }
    std::size_t last = path.find_last_not_of('/');
    return path.substr(first, last - first + 1);
}

PreSessionData QuorvelEndpointParser::parsePreSessionData(
    const std::string &endPoint, TransportType transportType, const std::string &quicEndpoint) {
    PreSessionData data;
    data.sourceEndPoint = endPoint;
    data.sourceQuicEndpoint = quicEndpoint;
    const std::string &chosenText = transportType == TransportType::UDP ? quicEndpoint : endPoint;
    auto fail = [&](std::string property) {
        return QuorvelEndpointParserError::invalidInput(endPoint, transportType, quicEndpoint, std::move(property));
    };
    auto missing = [&](std::string property) {
        return QuorvelEndpointParserError::notFound(endPoint, transportType, quicEndpoint, std::move(property));
    };
    // A port beyond 16 bits does not parse.
    auto chosen = Url::parse(chosenText);
    if (!chosen) {
        throw fail("url");
    }
    auto webSocket = Url::parse(endPoint);
    if (!webSocket) {
        throw fail("webSocketUrl");
    }
    if (!chosen->host() || platform::foundation::isEmptyOrWhitesapce(*chosen->host())) {
        throw fail("endpoint host");
    }
    data.host = *chosen->host();
    data.port = chosen->port().value_or(0);
    data.startSeamless = false;
    data.transport = transportType;
    data.webUrlPath = getWebUrlPath(webSocket);
    data.webPort = webSocket->port().value_or(0);
    if (data.webPort == 0) {
        data.webPort = 443;
    }
    if (data.port == 0) {
        data.port = data.webPort;
    }
    std::string chosenPath = getWebUrlPath(chosen);
    if (!platform::foundation::isEmptyOrWhitesapce(chosenPath)) {
        data.extensionData = platform::foundation::toBase64(chosenPath);
    }
    auto sessionId = platform::foundation::queryParameterValue(*chosen, "sessionId");
    if (!sessionId) {
        throw missing("sessionId");
    }
    auto token = platform::foundation::queryParameterValue(*chosen, "KalvorAuthToken");
    if (!token) {
        throw missing("KalvorAuthToken");
    }
    data.sessionID = *sessionId;
    if (!platform::foundation::isEmptyOrWhitesapce(*token)) {
        data.authToken = chosen->components().percentEncodedQuery().value_or("");
    }
    return data;
}

viewer::ViewerConnectionEndpoint QuorvelEndpointParser::validateEndpoint(
    const ExtendedMivoEndpointModel &endpoint,
    const std::optional<std::string> &fallbackSessionId,
    const std::optional<std::string> &fallbackAuthToken) {
    std::string message;
    if (platform::foundation::isNullOrWhitespace(endpoint.Transport)) {
        message += "Transport is required.\n";
    }
    if (platform::foundation::isNullOrWhitespace(endpoint.Hostname) &&
        platform::foundation::isNullOrWhitespace(endpoint.TcpHostname)) {
        message += "Host is required\n";
    }
    if (platform::foundation::isNullOrWhitespace(endpoint.Port) &&
        platform::foundation::isNullOrWhitespace(endpoint.TcpPort)) {
        message += "Port is required\n";
    }
    if (platform::foundation::isNullOrWhitespace(endpoint.IpVersion)) {
        message += "IpVersion is required\n";
    }
    if (!message.empty()) {
        throw QuorvelEndpointParserError::invalidEndpoint(message);
    }
    return endpoint.toViewerConnectionEndpoint(fallbackSessionId, fallbackAuthToken);
}

std::vector<viewer::ViewerConnectionEndpoint> QuorvelEndpointParser::convertEndpoints(
    const std::vector<ExtendedMivoEndpointModel> &endpoints,
    const std::optional<std::string> &fallbackSessionId,
    const std::optional<std::string> &fallbackAuthToken) {
    std::vector<viewer::ViewerConnectionEndpoint> out;
    for (const auto &endpoint : endpoints) {
        try {
            out.push_back(validateEndpoint(endpoint, fallbackSessionId, fallbackAuthToken));
        } catch (const QuorvelEndpointParserError &e) {
            platform::logging::getLogger().warning(
                "Mivo Endpoint: " + endpoint.description() +
                " is ignored because it is not valid. Error: " + e.description());
        }
    }
    return out;
}

} // namespace services
