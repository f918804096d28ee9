#pragma once

#include "app/interfaces/IApplicationsCatalogObserver.h"
#include "app/interfaces/K.h"

#include "platform/datachannel/Application.h"
#include "platform/datachannel/GetSupportedRegionalSettingsMessage.h"
#include "services/models/CSRFTokenEntity.h"
#include "services/models/CatalogApplicationEntity.h"
#include "services/models/CatalogEntity.h"
#include "services/models/HttpCookie.h"
#include "services/models/OAuth2StorageAccessModel.h"
#include "services/models/PreSessionData.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"
#include "services/models/StowaStorageAccessInformationModel.h"
#include "services/models/UserPoolInfoEntity.h"
#include "services/models/UserSessionModel.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerConnectionEndpoint.h"
#include "viewer/ViewerDisplayResolution.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The one shared record of who is signed in and of the session being started or streamed. Pages, the client
// manager's tasks and the data channel's thread use it at once: one lock guards every member, and reads
// return copies. The observer is told of dynamic-application changes after the lock is let go, on the
// caller's thread.
class CurrentUserContext {
public:
    using CookiesDict = services::CookiesDict;
    using Endpoints = std::vector<viewer::ViewerConnectionEndpoint>;

    CurrentUserContext() = default;
    CurrentUserContext(const CurrentUserContext &) = delete;
    CurrentUserContext &operator=(const CurrentUserContext &) = delete;

    // The two hand-overs of the portal page. A missing ApiEndpoint, CSRFToken or Region (checked in that
    // order) throws ApplicationError::validation; what was stored before the failing check stays.
    void configure(const services::StartCatalogRequestEntity &request, const CookiesDict &cookies);
    void configure(
        const services::StartStreamingRequestEntity &request,
        const services::PreSessionData &preSessionData,
        const Endpoints &extendedEndpoints,
        const CookiesDict &cookies);
    void configureCatalogs(std::vector<services::CatalogEntity> catalogs);
    void openSession(
        std::string gatewayEndpoint,
        bool isImageBuilder,
        bool isAppBlockBuilder,
        bool isOnDemand,
        std::string applicationId,
        std::optional<services::StowaStorageAccessInformationModel> stowaStorageAccessInformation,
        std::vector<services::OAuth2StorageAccessModel> oAuth2StorageAccessInformation,
        std::string reconnectEndpoint,
        bool isLifecycleHookEnabled,
        services::UserSessionModel userSession,
        services::PreSessionData preSessionData,
        Endpoints extendedEndpoints);
    // Clears the session part; keeps the user part, the catalogs, the observer, the platform, the domain flag,
    // the remaining seconds, the reconnect flag, the toolbar flag and the chosen resolution.
    void resetSession();

    void setObserver(std::shared_ptr<IApplicationsCatalogObserver> observer);
    [[nodiscard]] std::shared_ptr<IApplicationsCatalogObserver> getApplicationsCatalogObserver() const;
    void addDynamicApplications(const std::vector<platform::datachannel::Application> &applications);
    void removeDynamicApps(const std::vector<std::string> &appIds);
    void clearDynamicApps();

    [[nodiscard]] std::shared_ptr<viewer::ViewerConfiguration> getViewerConfiguration() const;
    [[nodiscard]] viewer::ViewerUserSessionConfiguration getViewerUserSessionConfiguration() const;

    [[nodiscard]] std::shared_ptr<const viewer::ViewerDisplayResolution> selectedDisplayResolution() const;
    void setSelectedDisplayResolution(std::shared_ptr<const viewer::ViewerDisplayResolution> resolution);
    [[nodiscard]] bool isAdaptiveDisplayResolutionSelected() const;
    [[nodiscard]] bool isBuilderSession() const;
    [[nodiscard]] bool isUserpoolSession() const;
    [[nodiscard]] bool isSessionOpen() const;
    [[nodiscard]] bool isVL2Platform() const;
    [[nodiscard]] std::optional<bool> isWindowOsPlatform() const;
    [[nodiscard]] bool isApplicationSettingsPersistenceEnabled() const;
    [[nodiscard]] std::optional<K::Size> getInitialWindowSize() const { return K::Size{800, 600}; }

    [[nodiscard]] CookiesDict getCookies() const;
    [[nodiscard]] bool getIsReconnect() const;
    [[nodiscard]] std::optional<std::string> getApiEndpoint() const;
    [[nodiscard]] std::optional<services::CSRFTokenEntity> getCsrfToken() const;
    [[nodiscard]] std::optional<std::string> getUserName() const;

    void setAppLaunchStreamingInProgress(bool value);
    void setExternalSamlSession(bool value);
    void setCertificateBasedAuthSession(bool value);
    void setApplicationClickTimeInUtc(double value);
    void setIsReconnect(bool value);
    void setTazuAccountId(std::string value);
    void setStackName(std::string value);
    void setIsDynamicAppsEnabled(bool value);
    void setSupportedRegionalSettings(std::optional<platform::datachannel::GetSupportedRegionalSettingsMessage> value);
    void setShowStreamingWindowToolbar(bool value);
    void setAppId(std::optional<std::string> value);
    // Replaces the regional settings of the user session, in one step with the check that there is one (so a
    // session reset meanwhile stays reset); false, changing nothing, without a user session.
    bool replaceUserSessionRegionalSettings(std::vector<services::RegionalSettingModel> regionalSettings);

    // Plain reads.
    [[nodiscard]] std::optional<std::string> fleetName() const;
    [[nodiscard]] std::optional<services::UserPoolInfoEntity> userPoolInfo() const;
    [[nodiscard]] std::optional<std::int64_t> authHealthCheckTimerIntervalInMillis() const;
    [[nodiscard]] std::optional<std::string> region() const;
    [[nodiscard]] std::optional<std::string> appId() const;
    [[nodiscard]] std::optional<std::string> sessionContext() const;
    [[nodiscard]] std::vector<services::CatalogEntity> catalogs() const;
    [[nodiscard]] bool isDynamicAppsEnabled() const;
    [[nodiscard]] std::vector<services::CatalogApplicationEntity> dynamicApps() const;
    [[nodiscard]] std::optional<platform::datachannel::GetSupportedRegionalSettingsMessage>
    supportedRegionalSettings() const;
    [[nodiscard]] std::optional<std::string> gatewayEndpoint() const;
    [[nodiscard]] std::optional<bool> isImageBuilder() const;
    [[nodiscard]] std::optional<bool> isAppBlockBuilder() const;
    [[nodiscard]] std::optional<bool> isOnDemand() const;
    [[nodiscard]] std::optional<std::string> platformType() const;
    [[nodiscard]] std::optional<bool> isDomainJoined() const;
    [[nodiscard]] std::optional<std::string> applicationId() const;
    [[nodiscard]] std::optional<double> applicationClickTimeInUtc() const;
    [[nodiscard]] std::optional<services::StowaStorageAccessInformationModel> stowaStorageAccessInformation() const;
    [[nodiscard]] std::vector<services::OAuth2StorageAccessModel> oAuth2StorageAccessInformation() const;
    [[nodiscard]] std::optional<std::string> reconnectEndpoint() const;
    [[nodiscard]] std::optional<bool> isLifecycleHookEnabled() const;
    [[nodiscard]] std::optional<services::UserSessionModel> userSession() const;
    [[nodiscard]] std::optional<services::PreSessionData> preSessionData() const;
    [[nodiscard]] Endpoints extendedEndpoints() const;
    [[nodiscard]] std::optional<std::int64_t> sessionRemainingSeconds() const;
    [[nodiscard]] bool isAppLaunchStreamingInProgress() const;
    [[nodiscard]] bool isExternalSamlSession() const;
    [[nodiscard]] bool isCertificateBasedAuthSession() const;
    [[nodiscard]] std::optional<std::string> tazuAccountId() const;
    [[nodiscard]] std::optional<std::string> stackName() const;
    [[nodiscard]] bool showStreamingWindowToolbar() const;

private:
    template <class Request> void configureUser(const Request &request, const CookiesDict &cookies);
    [[nodiscard]] bool isUserpoolSessionLocked() const;
    [[nodiscard]] std::optional<bool> isWindowOsPlatformLocked() const;
    [[nodiscard]] viewer::ViewerUserSessionConfiguration viewerUserSessionConfigurationLocked() const;
    void notifyObserver() const;

    mutable std::mutex mutex_;
    CookiesDict cookies_;
    std::shared_ptr<const viewer::ViewerDisplayResolution> fSelectedDisplayResolution_;
    std::optional<std::string> fleetName_;
    std::optional<std::string> apiEndpoint_;
    std::optional<services::CSRFTokenEntity> csrfToken_;
    std::optional<services::UserPoolInfoEntity> userPoolInfo_;
    std::optional<std::string> userName_;
    std::optional<std::int64_t> authHealthCheckTimerIntervalInMillis_;
    std::optional<std::string> region_;
    std::optional<std::string> appId_;
    std::optional<std::string> sessionContext_;
    std::vector<services::CatalogEntity> catalogs_;
    std::shared_ptr<IApplicationsCatalogObserver> appsCatalogObserver_;
    bool isDynamicAppsEnabled_ = false;
    std::vector<services::CatalogApplicationEntity> dynamicApps_;
    std::optional<platform::datachannel::GetSupportedRegionalSettingsMessage> supportedRegionalSettings_;
    std::optional<std::string> gatewayEndpoint_;
    std::optional<bool> isImageBuilder_;
    std::optional<bool> isAppBlockBuilder_;
    std::optional<bool> isOnDemand_;
    std::optional<std::string> platformType_;
    std::optional<bool> isDomainJoined_;
    std::optional<std::string> applicationId_;
    std::optional<double> applicationClickTimeInUtc_;
    std::optional<services::StowaStorageAccessInformationModel> stowaStorageAccessInformation_;
    std::vector<services::OAuth2StorageAccessModel> oAuth2StorageAccessInformation_;
    std::optional<std::string> reconnectEndpoint_;
    std::optional<bool> isLifecycleHookEnabled_;
    std::optional<services::UserSessionModel> userSession_;
    std::optional<services::PreSessionData> preSessionData_;
    Endpoints extendedEndpoints_;
    std::optional<std::int64_t> sessionRemainingSeconds_;
    bool isAppLaunchStreamingInProgress_ = false;
    bool isExternalSamlSession_ = false;
    bool isCertificateBasedAuthSession_ = false;
    bool isReconnect_ = false;
    std::optional<std::string> tazuAccountId_;
    std::optional<std::string> stackName_;
    bool showStreamingWindowToolbar_ = true;
};

} // namespace app
