#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"

#include <optional>
#include <string>

namespace services {

// The inputs of preparing a session (sessions list and catalog).
// A parameter bundle; never travels as JSON.
class PrepareUserSessionRequest {
public:
    PrepareUserSessionRequest(std::string apiEndpoint, CSRFTokenEntity csrfToken, CookiesDict cookiesDict)
        : apiEndpoint(std::move(apiEndpoint)), csrfToken(std::move(csrfToken)), cookiesDict(std::move(cookiesDict)) {}

    [[nodiscard]] const std::string &getApiEndpoint() const { return apiEndpoint; }
    [[nodiscard]] const CSRFTokenEntity &getCSRFToken() const { return csrfToken; }
    [[nodiscard]] const CookiesDict &getCookiesDict() const { return cookiesDict; }

    std::string apiEndpoint;
    CSRFTokenEntity csrfToken;
    CookiesDict cookiesDict;
};

} // namespace services
