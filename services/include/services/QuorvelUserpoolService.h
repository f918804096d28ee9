#pragma once

#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/IQuorvelUserpoolService.h"
#include "services/IdentityProvider.h"

#include "platform/async/Clock.h"
#include "platform/logging/Logger.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace services {

// The user pool's side of a user-pool session: the renewal of the tokens with the refresh-token flow, the id
// token's renewal time, and its hand-over to the portal through the ping. No state between calls: each renewal
// makes its own identity-provider client, each ping its own portal gateway.
class QuorvelUserpoolService final : public IQuorvelUserpoolService {
public:
    // Renewals through the identity provider of |settings|.
    QuorvelUserpoolService(
        std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
        IdentityProviderSettings settings = {});
    // Renewals through the clients of |clientFactory|, timed on |clock| (which outlives every renewal); logs on
    // |logger|; |now| stands in for the system clock.
    QuorvelUserpoolService(
        std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
        IdentityProviderClientFactory clientFactory,
        platform::async::Clock &clock,
        platform::logging::Logger logger,
        std::function<std::chrono::system_clock::time_point()> now);

    // Throws DomainError "RefreshTokenNilError" without a refresh token (nothing is sent), "RefreshTokenTimeout"
    // when no answer came within 60 s of the clock (the call is then cancelled, and the time-out reported once it
    // has ended; what it ends with is dropped), else what making the client or its InitiateAuth throws.
    platform::async::Task<std::optional<TokenRenewal>>
    refreshToken(UserPoolInfoEntity userPoolInfo, std::string region) override;
    // Throws DomainError "TokenError" for an empty token or one without "exp", and JsonWebTokenError for a token
    // that does not decode.
    [[nodiscard]] double getTokenRefreshTime(const std::string &idToken) override;
    // Throws DomainError "UserpoolPingFailed" when the ping does not succeed.
    platform::async::Task<void>
    updateCookies(std::string idToken, std::string endpoint, CSRFTokenEntity token, CookiesDict cookies) override;

    static constexpr std::string_view ostrelIdTokenCookieName = "kalvor-ostrel-id-token";
    static constexpr std::string_view ostrelIdTokenHeaderName = "idToken";
    static constexpr std::string_view ostrelAuthTypeName = "REFRESH_TOKEN";
    static constexpr std::chrono::seconds refreshTimeLimit{60};

private:
    platform::logging::Logger logger;
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory;
    IdentityProviderClientFactory clientFactory_;
    platform::async::Clock *clock_;
    std::function<std::chrono::system_clock::time_point()> now_;
};

} // namespace services
