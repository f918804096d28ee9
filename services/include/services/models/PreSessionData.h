#pragma once

#include "services/TransportType.h"

#include <cstdint>
#include <string>

namespace services {

// Where and how the viewer connects, as the endpoint parser fills it. Built in memory, never encoded.
struct PreSessionData {
    std::string sourceEndPoint;
    std::string sourceQuicEndpoint;
    std::string host;
    std::uint16_t port = 0;
    std::uint16_t webPort = 0;
    std::string webUrlPath;
    TransportType transport = TransportType::UDP;
    std::string sessionID;
    // Authentication text of the connection: a secret, never logged.
    std::string authToken;
    bool startSeamless = false;
    std::string extensionData;

    friend bool operator==(const PreSessionData &, const PreSessionData &) = default;
};

} // namespace services
