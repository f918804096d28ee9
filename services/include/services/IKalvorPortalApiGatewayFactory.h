#pragma once

#include "services/IKalvorPortalApiGateway.h"
#include "services/models/GatewaySettingsEntity.h"

#include <memory>

namespace services {

class IKalvorPortalApiGatewayFactory {
public:
    virtual ~IKalvorPortalApiGatewayFactory() = default;
    // A new gateway for those settings on every call; never throws.
    [[nodiscard]] virtual std::shared_ptr<IKalvorPortalApiGateway> create(const GatewaySettingsEntity &settings) = 0;
};

} // namespace services
