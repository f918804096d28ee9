#pragma once

#include "services/IKalvorPortalApiGatewayFactory.h"
#include "services/IQuorvelCatalogService.h"
#include "services/IQuorvelEndpointParser.h"
#include "services/IQuorvelSessionService.h"
#include "services/models/StackModel.h"

#include "platform/foundation/RegularExpression.h"
#include "platform/logging/Logger.h"
#include "viewer/IViewerEndpointsProber.h"

#include <memory>

namespace services {

// The session service: keeps nothing between operations; each builds its own gateway. Any task.
class QuorvelSessionService final : public IQuorvelSessionService {
public:
    static constexpr std::string_view InstanceStatusCreating = "CREATING";

    QuorvelSessionService(
        std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory,
        std::shared_ptr<IQuorvelEndpointParser> quorvelEndpointParser,
        std::shared_ptr<viewer::IViewerEndpointsProber> endpointsProber,
        std::shared_ptr<IQuorvelCatalogService> quorvelCatalogService);

    platform::async::Task<EndUserSessionResponse> endUserSession(EndUserSessionRequest request) override;
    platform::async::Task<PrepareUserSessionResponse>
    prepareUserSessionAsync(PrepareUserSessionRequest request) override;
    platform::async::Task<LaunchUserSessionResponse> launchUserSessionAsync(LaunchUserSessionRequest request) override;
    platform::async::Task<QuorvelStackEntity> getStackAsync(GetStackRequest request) override;
    platform::async::Task<DescribeUserSessionResponse>
    describeUserSessionAsync(DescribeUserSessionRequest request) override;
    [[nodiscard]] std::optional<URLType> getURLType(const platform::foundation::Url &url) override;
    [[nodiscard]] std::optional<std::string> decodeBase64Url(const platform::foundation::Url &url) override;
    [[nodiscard]] bool isValidQuorvelDomain(const std::string &text) override;
    platform::async::Task<std::vector<viewer::ViewerConnectionEndpoint>> getReachableConnectionEndpoints(
        std::optional<std::vector<ExtendedMivoEndpointModel>> extendedMivoEndpoints,
        std::optional<std::string> fallbackSessionId,
        std::optional<std::string> fallbackAuthtoken) override;

    platform::async::Task<LaunchUserSessionResponse>
    createLaunchUserSessionResponse(UserSessionModel session, bool isLifecycleHookEnabled, std::string applicationId);
    // Throws ServiceError::nilObject, or the compilation error of the resource-name pattern.
    [[nodiscard]] QuorvelStackEntity convertToStackEntity(const std::optional<StackModel> &model);
    [[nodiscard]] bool isSamlDomain(const std::string &text);
    [[nodiscard]] bool isValidDomain(const std::string &host, const platform::foundation::RegularExpression &regex);

private:
    [[nodiscard]] static GatewaySettingsEntity
    validatedSettings(const std::string &apiEndpoint, const CSRFTokenEntity &csrfToken, const CookiesDict &cookies);

    platform::logging::Logger logger;
    std::shared_ptr<IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory_;
    std::shared_ptr<IQuorvelEndpointParser> quorvelEndpointParser_;
    std::shared_ptr<viewer::IViewerEndpointsProber> endpointsProber_;
    std::shared_ptr<IQuorvelCatalogService> quorvelCatalogService_;
};

} // namespace services
