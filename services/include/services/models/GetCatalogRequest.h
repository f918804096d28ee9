#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"

#include <optional>
#include <string>

namespace services {

// The inputs of loading the catalog.
// A parameter bundle; never travels as JSON.
class GetCatalogRequest {
public:
    GetCatalogRequest(std::string endpoint, CSRFTokenEntity token, CookiesDict cookies)
        : apiEndpoint(std::move(endpoint)), csrfToken(std::move(token)), cookiesDict(std::move(cookies)) {}

    std::string apiEndpoint;
    CSRFTokenEntity csrfToken;
    CookiesDict cookiesDict;
};

} // namespace services
