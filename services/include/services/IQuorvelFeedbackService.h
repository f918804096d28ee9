#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/HttpCookie.h"
#include "services/models/SendFeedbackRequest.h"

#include "platform/async/Task.h"

#include <string>

namespace services {

// Delivers the user's rating and comment to the portal of the current session.
class IQuorvelFeedbackService {
public:
    virtual ~IQuorvelFeedbackService() = default;

    // Throws ServiceError::gateway("QuorvelFeedbackService", "sendFeedback", <the portal's error>) on any failure.
    virtual platform::async::Task<void> sendFeedback(
        SendFeedbackRequest request, std::string apiEndpoint, CSRFTokenEntity csrfToken, CookiesDict cookiesDict) = 0;
};

} // namespace services
