#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"

#include <string>

namespace services {

// The three fields every parameter record of a portal call has: the portal endpoint of the user's region
// (the base of every route), the portal's CSRF token and its session cookies keyed by name. Parameter
// records are bundles handed to the services; they never travel as JSON.
class PortalRequestParameters {
public:
    PortalRequestParameters(std::string apiEndpoint, CSRFTokenEntity csrfToken, CookiesDict cookiesDict)
        : apiEndpoint(std::move(apiEndpoint)), csrfToken(std::move(csrfToken)), cookiesDict(std::move(cookiesDict)) {}

    [[nodiscard]] const std::string &getApiEndpoint() const { return apiEndpoint; }
    [[nodiscard]] const CSRFTokenEntity &getCSRFToken() const { return csrfToken; }
    [[nodiscard]] const CookiesDict &getCookiesDict() const { return cookiesDict; }

    std::string apiEndpoint;
    CSRFTokenEntity csrfToken;
    CookiesDict cookiesDict;
};

} // namespace services
