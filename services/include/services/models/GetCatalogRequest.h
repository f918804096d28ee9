#pragma once

#include "services/models/PortalRequestParameters.h"

namespace services {

// The inputs of loading the catalog.
class GetCatalogRequest : public PortalRequestParameters {
public:
    using PortalRequestParameters::PortalRequestParameters;
};

} // namespace services
