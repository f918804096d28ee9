#pragma once

#include "services/models/GetCatalogRequest.h"
#include "services/models/GetCatalogResponse.h"

#include "platform/async/Task.h"

namespace services {

class IQuorvelCatalogService {
public:
    virtual ~IQuorvelCatalogService() = default;
    // Throws the portal's KalvorPortalApiError when the catalog cannot be read.
    virtual platform::async::Task<GetCatalogResponse> getCatalogAsync(GetCatalogRequest request) = 0;
};

} // namespace services
