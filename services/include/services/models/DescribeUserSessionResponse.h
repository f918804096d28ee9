#pragma once

#include "services/models/UserSessionModel.h"

namespace services {

// The session service's answer to polling a session.
class DescribeUserSessionResponse {
public:
    explicit DescribeUserSessionResponse(UserSessionModel sessionModel) : sessionModel_(std::move(sessionModel)) {}
    [[nodiscard]] const UserSessionModel &getSessionModel() const { return sessionModel_; }

private:
    UserSessionModel sessionModel_;
};

} // namespace services
