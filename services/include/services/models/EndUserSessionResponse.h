#pragma once

#include "services/models/EndSessionModel.h"

namespace services {

// The session service's answer to ending a session.
class EndUserSessionResponse {
public:
    explicit EndUserSessionResponse(EndSessionModel endSessionModel) : endSessionModel_(std::move(endSessionModel)) {}
    [[nodiscard]] const EndSessionModel &getEndSessionModel() const { return endSessionModel_; }

private:
    EndSessionModel endSessionModel_;
};

} // namespace services
