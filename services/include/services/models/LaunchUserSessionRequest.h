#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"

#include <optional>
#include <string>

namespace services {

// The inputs of launching a session: the portal bundle plus the application and the fleet (isFleet picks
// the fleet route, else the image-builder route).
// A parameter bundle; never travels as JSON.
class LaunchUserSessionRequest {
public:
    LaunchUserSessionRequest(
        std::string apiEndpoint,
        CSRFTokenEntity csrfToken,
        std::optional<std::string> applicationId,
        CookiesDict cookiesDict,
        bool isFleet,
        std::optional<std::string> fleetName)
        : apiEndpoint(std::move(apiEndpoint)), csrfToken(std::move(csrfToken)), applicationId(std::move(applicationId)),
          cookiesDict(std::move(cookiesDict)), isFleet(std::move(isFleet)), fleetName(std::move(fleetName)) {}

    [[nodiscard]] const std::string &getApiEndpoint() const { return apiEndpoint; }
    [[nodiscard]] const CSRFTokenEntity &getCSRFToken() const { return csrfToken; }
    [[nodiscard]] const std::optional<std::string> &getApplicationId() const { return applicationId; }
    [[nodiscard]] const CookiesDict &getCookiesDict() const { return cookiesDict; }
    [[nodiscard]] bool getIsFleet() const { return isFleet; }
    [[nodiscard]] const std::optional<std::string> &getFleetName() const { return fleetName; }

    std::string apiEndpoint;
    CSRFTokenEntity csrfToken;
    std::optional<std::string> applicationId;
    CookiesDict cookiesDict;
    bool isFleet;
    std::optional<std::string> fleetName;
};

} // namespace services
