#include "services/QuorvelUserpoolService.h"

#include "platform/core/CallbackGuard.h"
#include "services/DomainError.h"

#include "platform/logging/LogManager.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/TimeoutError.h"
#include "platform/foundation/JsonWebToken.h"

#include <atomic>
#include <exception>
#include <map>
#include <optional>

namespace services {

namespace {

using platform::async::Task;

// The renewal against its time limit: the first of the call's end and the limit decides. At the limit the call is
// cancelled and awaited, and whatever it ends with is dropped; the timer goes once the call has ended.
Task<TokenRenewal> initiateAuthWithin(
    std::shared_ptr<IIdentityProviderClient> client,
    TokenRenewalRequest input,
    platform::async::Clock &clock,
    platform::async::Clock::Duration limit) {
    const platform::async::CancellationToken cancellation;
    const auto timedOut = std::make_shared<std::atomic<bool>>(false);
    const platform::async::Clock::TimerId timer = clock.scheduleAfter(limit, [cancellation, timedOut] {
        timedOut->store(true, std::memory_order_release);
        cancellation.cancel();
    });
    std::optional<TokenRenewal> output;
    std::exception_ptr failure;
    try {
        Task<TokenRenewal> call = client->initiateAuth(std::move(input), cancellation);
        output = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    clock.cancel(timer);
    if (timedOut->load(std::memory_order_acquire)) {
        throw platform::async::TimeoutError();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*output);
}

} // namespace

QuorvelUserpoolService::QuorvelUserpoolService(
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory, IdentityProviderSettings settings)
    : QuorvelUserpoolService(
          std::move(kalvorPortalGatewayFactory),
          makeIdentityProviderClientFactory(std::move(settings)),
          platform::async::Clock::system(),
          platform::logging::getLogger(),
          [] { return std::chrono::system_clock::now(); }) {}

QuorvelUserpoolService::QuorvelUserpoolService(
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
    IdentityProviderClientFactory clientFactory,
    platform::async::Clock &clock,
    platform::logging::Logger logger,
    std::function<std::chrono::system_clock::time_point()> now)
    : logger(std::move(logger)), kalvorPortalGatewayFactory(std::move(kalvorPortalGatewayFactory)),
      clientFactory_(std::move(clientFactory)), clock_(&clock), now_(std::move(now)) {}

Task<std::optional<TokenRenewal>>
QuorvelUserpoolService::refreshToken(UserPoolInfoEntity userPoolInfo, std::string region) {
    logger.info("Fetching refresh token from user pool.");
    std::exception_ptr failure;
    try {
        if (!userPoolInfo.RefreshToken) {
            logger.error("Refresh token is nil.");
            throw DomainError("RefreshTokenNilError", -1);
        }
        std::shared_ptr<IIdentityProviderClient> client = clientFactory_(region);
        TokenRenewalRequest input;
        input.authFlow = "REFRESH_TOKEN_AUTH";
        input.authParameters = std::map<std::string, std::string>{
            {std::string(ostrelAuthTypeName), std::move(*userPoolInfo.RefreshToken)}};
        input.clientId = std::move(userPoolInfo.ClientId);
        Task<TokenRenewal> limited = initiateAuthWithin(
            std::move(client),
            std::move(input),
            *clock_,
            std::chrono::duration_cast<platform::async::Clock::Duration>(refreshTimeLimit));
        TokenRenewal output = co_await std::move(limited);
        co_return output;
    } catch (const platform::async::TimeoutError &) {
        logger.error("Token refresh timed out after 60 seconds");
        throw DomainError("RefreshTokenTimeout", -1);
    } catch (...) {
        failure = std::current_exception();
    }
    logger.error("Failed to refresh token: " + platform::core::describeFailure(failure));
    std::rethrow_exception(failure);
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

Task<void> QuorvelUserpoolService::updateCookies(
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
