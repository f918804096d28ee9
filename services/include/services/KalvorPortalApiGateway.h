#pragma once

#include "services/ApiGateway.h"
#include "services/IKalvorPortalApiGateway.h"

namespace services {

// The portal's web API over ApiGateway: per operation its route, method, body, metric and error.
class KalvorPortalApiGateway final : public ApiGateway, public IKalvorPortalApiGateway {
public:
    static constexpr std::string_view SPING_ROUTE = "/api/sping";
    static constexpr std::string_view CATALOG__ROUTE = "/api/catalog";
    static constexpr std::string_view SESSION_ROUTE = "/api/session";
    static constexpr std::string_view STACK_ROUTE = "/api/stack";
    static constexpr std::string_view THEME_ROUTE = "/api/stack/theme";
    // "%@" stands for the fleet name, sent as one percent-encoded path segment.
    static constexpr std::string_view FLEET_SESSION_ROUTE = "api/fleet/%@/session";
    static constexpr std::string_view IB_SESSION_ROUTE = "api/ib/session";
    static constexpr std::string_view REGIONAL_SETTINGS_ROUTE = "/api/enduser/regionalSettings";
    static constexpr std::string_view GET_FEEDBACK_URL_ROUTE = "/api/session/feedbackUrl";
    static constexpr std::string_view GET_CERTIFICATE_URL_ROUTE = "/api/certificate";
    static constexpr std::string_view SEND_FEEDBACK_ROUTE = "/ctrl/feedback";

    using ApiGateway::ApiGateway;

    platform::async::Task<std::optional<GetSessionsModel>> getSessionsAsync() override;
    platform::async::Task<std::optional<StackModel>> getStackAsync() override;
    platform::async::Task<std::optional<ThemeModel>> getThemeAsync() override;
    platform::async::Task<std::vector<CatalogModel>> getCatalogsAsync() override;
    platform::async::Task<std::optional<UserSessionModel>>
    launchUserSessionAsync(bool isFleet, std::optional<std::string> fleetName) override;
    platform::async::Task<std::optional<EndSessionModel>> endUserSessionAsync() override;
    platform::async::Task<std::optional<UserSessionModel>> describeUserSessionAsync(std::string sessionId) override;
    platform::async::Task<std::optional<RegionalSettingResponseModel>>
    setPersistedRegionalSettingsAsync(RegionalSettingsRequest request) override;
    // A failed ping is metered as a failure and answers false with its error text.
    platform::async::Task<PortalPingResult> pingAsync(std::map<std::string, std::string> headers) override;
    platform::async::Task<std::optional<GetUserLogonCertificateResult>>
    getCertificate(GetCertificateRequest getCertificateRequest) override;
    platform::async::Task<std::optional<GetFeedBackUrlResponseModel>> getFeedbackUrlAsync() override;
    platform::async::Task<std::optional<SendFeedBackModel>> sendFeedbackAsync(SendFeedbackRequest request) override;

    // The computed routes.
    [[nodiscard]] static Route launchRoute(bool isFleet, const std::optional<std::string> &fleetName);
    [[nodiscard]] static Route describeRoute(const std::string &sessionId);
};

} // namespace services
