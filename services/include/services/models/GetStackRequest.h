#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"

#include <optional>
#include <string>

namespace services {

// The inputs of reading the user's stack.
// A parameter bundle; never travels as JSON.
class GetStackRequest {
public:
    GetStackRequest(std::string endpoint, CSRFTokenEntity token, CookiesDict cookies)
        : apiEndpoint(std::move(endpoint)), csrfToken(std::move(token)), cookiesDict(std::move(cookies)) {}

    [[nodiscard]] const std::string &getApiEndpoint() const { return apiEndpoint; }
    [[nodiscard]] const CSRFTokenEntity &getCSRFToken() const { return csrfToken; }
    [[nodiscard]] const CookiesDict &getCookiesDict() const { return cookiesDict; }

    std::string apiEndpoint;
    CSRFTokenEntity csrfToken;
    CookiesDict cookiesDict;
};

} // namespace services
