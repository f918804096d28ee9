#include "services/QuorvelFeedbackService.h"

#include "services/ServiceError.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LogManager.h"

#include <exception>

namespace services {

QuorvelFeedbackService::QuorvelFeedbackService(
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory)
    : logger(platform::logging::getLogger()), kalvorPortalGatewayFactory(std::move(kalvorPortalGatewayFactory)) {}

platform::async::Task<void> QuorvelFeedbackService::sendFeedback(
    SendFeedbackRequest request, std::string apiEndpoint, CSRFTokenEntity csrfToken, CookiesDict cookiesDict) {
    std::shared_ptr<IKalvorPortalApiGateway> gateway = kalvorPortalGatewayFactory->create(
        GatewaySettingsEntity(std::move(apiEndpoint), std::move(csrfToken), std::move(cookiesDict)));
    // Only the text of the portal's error reaches the caller; nothing is retried.
    std::string failure;
    try {
        (void)co_await gateway->sendFeedbackAsync(std::move(request));
        co_return;
    } catch (const std::exception &) {
        failure = platform::core::describeFailure(std::current_exception());
    }
    throw ServiceError::gateway("QuorvelFeedbackService", "sendFeedback", failure);
}

} // namespace services
