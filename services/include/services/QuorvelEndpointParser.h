#pragma once

#include "services/IQuorvelEndpointParser.h"

#include "platform/foundation/Url.h"

namespace services {

// Turns the portal's session endpoints into connection data. Stateless; any thread.
class QuorvelEndpointParser final : public IQuorvelEndpointParser {
public:
    [[nodiscard]] PreSessionData parsePreSessionData(
        const std::string &endPoint, TransportType transportType, const std::string &quicEndpoint) override;
    [[nodiscard]] viewer::ViewerConnectionEndpoint validateEndpoint(
        const ExtendedMivoEndpointModel &endpoint,
        const std::optional<std::string> &fallbackSessionId,
        const std::optional<std::string> &fallbackAuthToken) override;
    [[nodiscard]] std::vector<viewer::ViewerConnectionEndpoint> convertEndpoints(
        const std::vector<ExtendedMivoEndpointModel> &endpoints,
        const std::optional<std::string> &fallbackSessionId,
        const std::optional<std::string> &fallbackAuthToken) override;

    // The path without a last "/ws" segment and without "/" at either end; empty without a URL.
    [[nodiscard]] static std::string getWebUrlPath(const std::optional<platform::foundation::Url> &url);
};

} // namespace services
