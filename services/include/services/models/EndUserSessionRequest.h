#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"

#include <optional>
#include <string>

namespace services {

// The inputs of ending a session. The token field is spelled csrtToken; getCSRFToken() returns it.
// A parameter bundle; never travels as JSON.
class EndUserSessionRequest {
public:
    EndUserSessionRequest(std::string apiEndpoint, CSRFTokenEntity csrtToken, CookiesDict cookiesDict)
        : apiEndpoint(std::move(apiEndpoint)), csrtToken(std::move(csrtToken)), cookiesDict(std::move(cookiesDict)) {}

    [[nodiscard]] const std::string &getApiEndpoint() const { return apiEndpoint; }
    [[nodiscard]] const CSRFTokenEntity &getCSRFToken() const { return csrtToken; }
    [[nodiscard]] const CookiesDict &getCookiesDict() const { return cookiesDict; }

    std::string apiEndpoint;
    CSRFTokenEntity csrtToken;
    CookiesDict cookiesDict;
};

} // namespace services
