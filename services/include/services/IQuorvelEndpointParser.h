#pragma once

#include "services/TransportType.h"
#include "services/models/ExtendedMivoEndpointModel.h"
#include "services/models/PreSessionData.h"

#include "viewer/ViewerConnectionEndpoint.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

class IQuorvelEndpointParser {
public:
    virtual ~IQuorvelEndpointParser() = default;

    // Throws QuorvelEndpointParserError, or platform::foundation::Base64Error for a path that is not UTF-8.
    [[nodiscard]] virtual PreSessionData
    parsePreSessionData(const std::string &endPoint, TransportType transportType, const std::string &quicEndpoint) = 0;
    // Throws QuorvelEndpointParserError::invalidEndpoint listing what is missing.
    [[nodiscard]] virtual viewer::ViewerConnectionEndpoint validateEndpoint(
        const ExtendedMivoEndpointModel &endpoint,
        const std::optional<std::string> &fallbackSessionId,
        const std::optional<std::string> &fallbackAuthToken) = 0;
    // The complete endpoints, in order; the others are logged and left out. Never throws.
    [[nodiscard]] virtual std::vector<viewer::ViewerConnectionEndpoint> convertEndpoints(
        const std::vector<ExtendedMivoEndpointModel> &endpoints,
        const std::optional<std::string> &fallbackSessionId,
        const std::optional<std::string> &fallbackAuthToken) = 0;
};

} // namespace services
