#pragma once

#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/IQuorvelUserpoolService.h"

#include "platform/logging/Logger.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace services {

// The user pool's side of a user-pool session: the id token's renewal time, its hand-over to the portal through
// the ping, and the renewal itself. This build has no identity-provider client, so every renewal that has a
// refresh token fails with IdentityProviderUnavailableError; the caller's retries and its notice to the user then
// take over. No state between calls: each makes its own portal gateway.
class QuorvelUserpoolService final : public IQuorvelUserpoolService {
public:
    explicit QuorvelUserpoolService(std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory);
    // Logs on |logger|; |now| stands in for the system clock.
    QuorvelUserpoolService(
        std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
        platform::logging::Logger logger,
        std::function<std::chrono::system_clock::time_point()> now);

    // Throws DomainError "RefreshTokenNilError" without a refresh token, else IdentityProviderUnavailableError.
    platform::async::Task<std::optional<InitiateAuthOutput>>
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

private:
    platform::logging::Logger logger;
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory;
    std::function<std::chrono::system_clock::time_point()> now_;
};

// The renewal's failure in a build without the identity provider's client.
class IdentityProviderUnavailableError final : public platform::core::Error {
public:
    explicit IdentityProviderUnavailableError(std::string region) : region_(std::move(region)) {}
    [[nodiscard]] std::string description() const override {
        return "no identity-provider client in this build: the user pool's tokens cannot be renewed (region \"" +
               region_ + "\")";
    }

private:
    std::string region_;
};

} // namespace services
