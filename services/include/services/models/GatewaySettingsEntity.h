#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"

#include <string>

namespace services {

// What a portal gateway is made from: the API endpoint, the CSRF token and the portal cookies.
class GatewaySettingsEntity {
public:
    GatewaySettingsEntity(std::string endpoint, CSRFTokenEntity token, CookiesDict cookies)
        : apiEndpoint(std::move(endpoint)), csrfToken(std::move(token)), cookiesDict(std::move(cookies)) {}

    std::string apiEndpoint;
    CSRFTokenEntity csrfToken;
    CookiesDict cookiesDict;

    // "{ apiEndpoint: \"<endpoint>\" }": never the token or the cookies.
    [[nodiscard]] std::string description() const { return "{ apiEndpoint: \"" + apiEndpoint + "\" }"; }
};

} // namespace services
