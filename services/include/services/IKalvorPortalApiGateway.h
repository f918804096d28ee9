#pragma once

#include "services/PortalPingResult.h"
#include "services/models/CatalogModel.h"
#include "services/models/EndSessionModel.h"
#include "services/models/GetCertificateRequest.h"
#include "services/models/GetFeedBackUrlResponseModel.h"
#include "services/models/GetSessionsModel.h"
#include "services/models/GetUserLogonCertificateResult.h"
#include "services/models/RegionalSettingResponseModel.h"
#include "services/models/RegionalSettingsRequest.h"
#include "services/models/SendFeedBackModel.h"
#include "services/models/SendFeedbackRequest.h"
#include "services/models/StackModel.h"
#include "services/models/ThemeModel.h"
#include "services/models/UserSessionModel.h"

#include "platform/async/Task.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace services {

// The portal's web API for one user. All but pingAsync throw KalvorPortalApiError for a failed answer.
class IKalvorPortalApiGateway {
public:
    virtual ~IKalvorPortalApiGateway() = default;

    virtual platform::async::Task<std::optional<GetSessionsModel>> getSessionsAsync() = 0;
    virtual platform::async::Task<std::optional<StackModel>> getStackAsync() = 0;
    virtual platform::async::Task<std::optional<ThemeModel>> getThemeAsync() = 0;
    virtual platform::async::Task<std::vector<CatalogModel>> getCatalogsAsync() = 0;
    virtual platform::async::Task<std::optional<UserSessionModel>>
    launchUserSessionAsync(bool isFleet, std::optional<std::string> fleetName) = 0;
    virtual platform::async::Task<std::optional<EndSessionModel>> endUserSessionAsync() = 0;
    virtual platform::async::Task<std::optional<UserSessionModel>> describeUserSessionAsync(std::string sessionId) = 0;
    virtual platform::async::Task<std::optional<RegionalSettingResponseModel>>
    setPersistedRegionalSettingsAsync(RegionalSettingsRequest request) = 0;
    // Never throws.
    virtual platform::async::Task<PortalPingResult> pingAsync(std::map<std::string, std::string> headers) = 0;
    virtual platform::async::Task<std::optional<GetUserLogonCertificateResult>>
    getCertificate(GetCertificateRequest getCertificateRequest) = 0;
    virtual platform::async::Task<std::optional<GetFeedBackUrlResponseModel>> getFeedbackUrlAsync() = 0;
    virtual platform::async::Task<std::optional<SendFeedBackModel>> sendFeedbackAsync(SendFeedbackRequest request) = 0;
};

} // namespace services
