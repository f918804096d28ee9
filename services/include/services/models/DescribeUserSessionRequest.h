#pragma once

#include "services/models/PortalRequestParameters.h"

#include <string>

namespace services {

// The inputs of polling one session by its id.
class DescribeUserSessionRequest : public PortalRequestParameters {
public:
    DescribeUserSessionRequest(
        std::string userSessionId, std::string apiEndpoint, CSRFTokenEntity csrfToken, CookiesDict cookiesDict)
        : PortalRequestParameters(std::move(apiEndpoint), std::move(csrfToken), std::move(cookiesDict)),
          userSessionId(std::move(userSessionId)) {}

    [[nodiscard]] const std::string &getUserSessionId() const { return userSessionId; }

    std::string userSessionId;
};

} // namespace services
