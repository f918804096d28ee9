#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"

#include <optional>
#include <string>

namespace services {

// The inputs of polling one session by its id.
// A parameter bundle; never travels as JSON.
class DescribeUserSessionRequest {
public:
    DescribeUserSessionRequest(
        std::string userSessionId, std::string apiEndpoint, CSRFTokenEntity csrfToken, CookiesDict cookiesDict)
        : userSessionId(std::move(userSessionId)), apiEndpoint(std::move(apiEndpoint)), csrfToken(std::move(csrfToken)),
          cookiesDict(std::move(cookiesDict)) {}

    [[nodiscard]] const std::string &getUserSessionId() const { return userSessionId; }
    [[nodiscard]] const std::string &getApiEndpoint() const { return apiEndpoint; }
    [[nodiscard]] const CSRFTokenEntity &getCSRFToken() const { return csrfToken; }
    [[nodiscard]] const CookiesDict &getCookiesDict() const { return cookiesDict; }

    std::string userSessionId;
    std::string apiEndpoint;
    CSRFTokenEntity csrfToken;
    CookiesDict cookiesDict;
};

} // namespace services
