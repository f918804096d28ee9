#pragma once

#include "services/IJsonConverterService.h"
#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/IQuorvelClientIdProvider.h"

#include "platform/net/UrlSession.h"

namespace services {

// Makes portal gateways over one URL session (the process-wide one unless given); any thread.
class KalvorPortalApiGatewayFactory final : public IKalvorPortalApiGatewayFactory {
public:
    KalvorPortalApiGatewayFactory(
        std::shared_ptr<IJsonConverterService> jsonConverterService,
        std::shared_ptr<IQuorvelClientIdProvider> quorvelClientIdProvider,
        std::shared_ptr<platform::net::UrlSession> session = platform::net::UrlSession::shared())
        : jsonConverterService_(std::move(jsonConverterService)),
          quorvelClientIdProvider_(std::move(quorvelClientIdProvider)), session_(std::move(session)) {}

    [[nodiscard]] std::shared_ptr<IKalvorPortalApiGateway> create(const GatewaySettingsEntity &settings) override;

private:
    std::shared_ptr<IJsonConverterService> jsonConverterService_;
    std::shared_ptr<IQuorvelClientIdProvider> quorvelClientIdProvider_;
    std::shared_ptr<platform::net::UrlSession> session_;
};

} // namespace services
