#include "services/QuorvelUserpoolService.h"

#include "services/DomainError.h"

#include "common/LogManager.h"

#include "platform/foundation/JsonWebToken.h"

#include <exception>
#include <map>

namespace services {

namespace {

std::string describe(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const platform::core::Error &e) {
        return e.description();
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

QuorvelUserpoolService::QuorvelUserpoolService(
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory)
    : QuorvelUserpoolService(std::move(kalvorPortalGatewayFactory), common::getLogger(), [] {
          return std::chrono::system_clock::now();
      }) {}

QuorvelUserpoolService::QuorvelUserpoolService(
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
    platform::logging::Logger logger,
    std::function<std::chrono::system_clock::time_point()> now)
    : logger(std::move(logger)), kalvorPortalGatewayFactory(std::move(kalvorPortalGatewayFactory)),
      now_(std::move(now)) {}

platform::async::Task<std::optional<InitiateAuthOutput>>
QuorvelUserpoolService::refreshToken(UserPoolInfoEntity userPoolInfo, std::string region) {
    logger.info("Fetching refresh token from user pool.");
    std::exception_ptr failure;
    try {
        if (!userPoolInfo.RefreshToken) {
            logger.error("Refresh token is nil.");
            throw DomainError("RefreshTokenNilError", -1);
        }
        // Making the identity provider's client for the region is where a renewal stops in this build.
        throw IdentityProviderUnavailableError(region);
    } catch (...) {
        failure = std::current_exception();
    }
    logger.error("Failed to refresh token: " + describe(failure));
    std::rethrow_exception(failure);
    co_return std::nullopt;
}

double QuorvelUserpoolService::getTokenRefreshTime(const std::string &idToken) {
    if (idToken.empty()) {
        throw DomainError("TokenError", -1);
    }
    const auto token = platform::foundation::JsonWebToken::decode(idToken);
    const auto expiry = token.expiresAt();
    if (!expiry) {
        QLOG_INFO(logger, "Userpool token expiry time missing");
        throw DomainError("TokenError", -1);
    }
    const std::chrono::duration<double, std::milli> remaining = *expiry - now_();
    return remaining.count() - 300000.0;
}

platform::async::Task<void> QuorvelUserpoolService::updateCookies(
    std::string idToken, std::string endpoint, CSRFTokenEntity token, CookiesDict cookies) {
    auto gateway = kalvorPortalGatewayFactory->create(
        GatewaySettingsEntity(std::move(endpoint), std::move(token), std::move(cookies)));
    std::map<std::string, std::string> headers;
    headers.emplace(ostrelIdTokenHeaderName, std::move(idToken));
    const PortalPingResult result = co_await gateway->pingAsync(std::move(headers));
    if (result.success) {
        co_return;
    }
    logger.error(
        "Failed to get encrypted token from Userpool ping: " + result.errorMessage.value_or("(no error message)"));
    throw DomainError("UserpoolPingFailed", -1);
}

} // namespace services
