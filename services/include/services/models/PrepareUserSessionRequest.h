#pragma once

#include "services/models/PortalRequestParameters.h"

namespace services {

// The inputs of preparing a session (sessions list and catalog).
class PrepareUserSessionRequest : public PortalRequestParameters {
public:
    using PortalRequestParameters::PortalRequestParameters;
};

} // namespace services
