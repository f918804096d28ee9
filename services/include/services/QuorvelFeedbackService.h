#pragma once

#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/IQuorvelFeedbackService.h"

#include "platform/logging/Logger.h"

#include <memory>

namespace services {

// A new portal gateway for every call; no shared state, so calls may run side by side.
class QuorvelFeedbackService final : public IQuorvelFeedbackService {
public:
    explicit QuorvelFeedbackService(std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory);

    platform::async::Task<void> sendFeedback(
        SendFeedbackRequest request,
        std::string apiEndpoint,
        CSRFTokenEntity csrfToken,
        CookiesDict cookiesDict) override;

private:
    platform::logging::Logger logger;
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory;
};

} // namespace services
