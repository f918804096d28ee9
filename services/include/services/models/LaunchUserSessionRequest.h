#pragma once

#include "services/models/PortalRequestParameters.h"

#include <optional>
#include <string>

namespace services {

// The inputs of launching a session: the portal parameters plus the application and the fleet (isFleet
// picks the fleet route, else the image-builder route).
class LaunchUserSessionRequest : public PortalRequestParameters {
public:
    LaunchUserSessionRequest(
        std::string apiEndpoint,
        CSRFTokenEntity csrfToken,
        std::optional<std::string> applicationId,
        CookiesDict cookiesDict,
        bool isFleet,
        std::optional<std::string> fleetName)
        : PortalRequestParameters(std::move(apiEndpoint), std::move(csrfToken), std::move(cookiesDict)),
          applicationId(std::move(applicationId)), isFleet(isFleet), fleetName(std::move(fleetName)) {}

    [[nodiscard]] const std::optional<std::string> &getApplicationId() const { return applicationId; }
    [[nodiscard]] bool getIsFleet() const { return isFleet; }
    [[nodiscard]] const std::optional<std::string> &getFleetName() const { return fleetName; }

    std::optional<std::string> applicationId;
    bool isFleet;
    std::optional<std::string> fleetName;
};

} // namespace services
