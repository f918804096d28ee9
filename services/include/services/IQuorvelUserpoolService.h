#pragma once

#include "services/UserpoolTokens.h"
#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"
#include "services/models/UserPoolInfoEntity.h"

#include "platform/async/Task.h"

#include <optional>
#include <string>

namespace services {

// The user pool's token renewal and the hand-over of a renewed id token to the portal.
class IQuorvelUserpoolService {
public:
    virtual ~IQuorvelUserpoolService() = default;
    // Renews the tokens with the refresh-token flow against |region|; throws when the refresh token is missing, on
    // a time-out of 60 s, and what the identity provider's call throws.
    virtual platform::async::Task<std::optional<TokenRenewal>>
    refreshToken(UserPoolInfoEntity userPoolInfo, std::string region) = 0;
    // Milliseconds from now until 300 s before |idToken| expires (zero or negative when that is past); throws for an
    // empty token, one without an expiry and one that does not decode.
    [[nodiscard]] virtual double getTokenRefreshTime(const std::string &idToken) = 0;
    // Pings the portal with the header "idToken"; throws when the ping does not succeed.
    virtual platform::async::Task<void>
    updateCookies(std::string idToken, std::string endpoint, CSRFTokenEntity token, CookiesDict cookies) = 0;
};

} // namespace services
