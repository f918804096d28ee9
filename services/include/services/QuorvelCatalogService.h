#pragma once

#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/IQuorvelCatalogService.h"

#include "platform/logging/Logger.h"

#include <memory>

namespace services {

// The user's catalogs, one entity per fleet, with the portal theme (the default one when the portal has none).
class QuorvelCatalogService final : public IQuorvelCatalogService {
public:
    explicit QuorvelCatalogService(std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory);

    platform::async::Task<GetCatalogResponse> getCatalogAsync(GetCatalogRequest request) override;

    // The entities of the portal's catalog records: "Desktop" first where the desktop view is on.
    [[nodiscard]] static std::vector<CatalogEntity> toEntities(const std::vector<CatalogModel> &catalogs);

private:
    platform::logging::Logger logger;
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory_;
};

} // namespace services
