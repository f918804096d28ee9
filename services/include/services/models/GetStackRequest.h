#pragma once

#include "services/models/PortalRequestParameters.h"

namespace services {

// The inputs of reading the user's stack.
class GetStackRequest : public PortalRequestParameters {
public:
    using PortalRequestParameters::PortalRequestParameters;
};

} // namespace services
