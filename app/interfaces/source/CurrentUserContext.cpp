/*
 * Holds what is known about the current user and streaming session, guarded by mutex_ because
 * callers may be on different threads. One of the configure overloads stores the user's request
 * data, openSession adds the session's details, and resetSession drops most of it again. Viewer
 * settings are not stored but worked out from this state when asked for. Methods whose names end
 * in Locked expect the caller to hold mutex_ already. Changes to the dynamic applications are
 * announced to the observer after the mutex is released.
 */
#include "app/interfaces/CurrentUserContext.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/TranslationLabels.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/Text.h"

#include <algorithm>

namespace app {

namespace {

using services::CatalogApplicationEntity;

// Trims and lowercases a platform name. Both sides of a comparison go through it, so " Linux " and
// "linux" count as equal.
std::string platformText(const std::string &platform) {
    return platform::foundation::lowercased(platform::foundation::trim(std::string_view(platform)));
}

// Builds the validation error for an absent request field. The label's key is also the default
// text, so an untranslated label still names the field.
ApplicationError missing(TranslationLabels::Case label) {
    std::string key(TranslationLabels(label).rawValue());
    return ApplicationError::validation(
        TranslationErrorMessages::UnexpectedValidationErrorOccured, TranslationLabels::localizedString(key, key));
}

} // namespace

// Shared part of both configure overloads, which hold mutex_ while it runs. Endpoint, token and
// region are mandatory and checked in that order, so the error names the first one absent. The
// optional fields and the cookies are copied only once all three are present.
template <class Request> void CurrentUserContext::configureUser(const Request &request, const CookiesDict &cookies) {
    if (!request.ApiEndpoint) {
        throw missing(TranslationLabels::ApiEndpoint);
    }
    apiEndpoint_ = request.ApiEndpoint;
    if (!request.CSRFToken) {
        throw missing(TranslationLabels::CSRFToken);
    }
    csrfToken_ = request.CSRFToken;
    if (!request.Region) {
        throw missing(TranslationLabels::Region);
    }
    region_ = request.Region;
    cookies_ = cookies;
    userPoolInfo_ = request.UserPoolInfo;
    userName_ = request.UserName;
    authHealthCheckTimerIntervalInMillis_ = request.AuthHealthCheckTimerIntervalInMillis;
    sessionContext_ = request.SessionContext;
}

// Sets up a user who starts from a catalog. Builder flags become false and the pre-session data
// and endpoints of an earlier streaming request are dropped. If configureUser throws, the lock is
// released and the lines after it do not run.
void CurrentUserContext::configure(const services::StartCatalogRequestEntity &request, const CookiesDict &cookies) {
    std::lock_guard lock(mutex_);
    configureUser(request, cookies);
    isImageBuilder_ = false;
    isAppBlockBuilder_ = false;
    platformType_ = std::string();
    fleetName_ = request.FleetName;
    appId_ = request.AppId;
    preSessionData_.reset();
    extendedEndpoints_.clear();
    reconnectEndpoint_ = std::string();
}

// Sets up a user who goes straight to streaming. It mirrors the catalog overload: builder flags,
// platform and reconnect endpoint come from the request, while fleet name and app id, which belong
// to the catalog path, are emptied. Neither overload touches userSession_ or gatewayEndpoint_;
// openSession fills those.
void CurrentUserContext::configure(
    const services::StartStreamingRequestEntity &request,
    const services::PreSessionData &preSessionData,
    const Endpoints &extendedEndpoints,
    const CookiesDict &cookies) {
    std::lock_guard lock(mutex_);
    configureUser(request, cookies);
    isImageBuilder_ = request.IsImageBuilder;
    isAppBlockBuilder_ = request.IsAppBlockBuilder;
    platformType_ = request.PlatformType;
    fleetName_ = std::string();
    appId_ = std::string();
    preSessionData_ = preSessionData;
    extendedEndpoints_ = extendedEndpoints;
    reconnectEndpoint_ = request.ReconnectEndpoint;
}

void CurrentUserContext::configureCatalogs(std::vector<services::CatalogEntity> catalogs) {
    std::lock_guard lock(mutex_);
    catalogs_ = std::move(catalogs);
}

// Stores the details of a started session over whatever configure left, including the builder
// flags, platform type, pre-session data and endpoints. All of it happens under one lock, so
// another thread sees either the old session or the new one, not a mixture.
void CurrentUserContext::openSession(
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
    Endpoints extendedEndpoints) {
    std::lock_guard lock(mutex_);
    gatewayEndpoint_ = std::move(gatewayEndpoint);
    isImageBuilder_ = isImageBuilder;
    isAppBlockBuilder_ = isAppBlockBuilder;
    isOnDemand_ = isOnDemand;
    applicationId_ = std::move(applicationId);
    stowaStorageAccessInformation_ = std::move(stowaStorageAccessInformation);
    oAuth2StorageAccessInformation_ = std::move(oAuth2StorageAccessInformation);
    reconnectEndpoint_ = std::move(reconnectEndpoint);
    isLifecycleHookEnabled_ = isLifecycleHookEnabled;
    // These three reads must come before userSession is moved from below.
    sessionRemainingSeconds_ = userSession.sessionRemainingTime;
    // Stays null when the session has no metadata, which keeps "unknown" apart from "not joined".
    isDomainJoined_ = userSession.metadata ? userSession.metadata->domainJoin : std::nullopt;
    platformType_ = userSession.platformType;
    userSession_ = std::move(userSession);
    preSessionData_ = std::move(preSessionData);
    extendedEndpoints_ = std::move(extendedEndpoints);
}

// Clears the session but not the whole user: the API endpoint, region, user name, user pool info,
// catalogs and platform type stay. Hence isSessionOpen() turns false here, while
// isUserpoolSession() can remain true. The dynamic applications are emptied without a call to the
// observer, unlike in clearDynamicApps.
void CurrentUserContext::resetSession() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
    csrfToken_.reset();
    gatewayEndpoint_.reset();
    isImageBuilder_.reset();
    isAppBlockBuilder_.reset();
    isOnDemand_.reset();
    applicationId_.reset();
    applicationClickTimeInUtc_.reset();
    stowaStorageAccessInformation_.reset();
    reconnectEndpoint_.reset();
    isLifecycleHookEnabled_.reset();
    userSession_.reset();
    preSessionData_.reset();
    supportedRegionalSettings_.reset();
    tazuAccountId_.reset();
    stackName_.reset();
    oAuth2StorageAccessInformation_.clear();
    extendedEndpoints_.clear();
    dynamicApps_.clear();
    isAppLaunchStreamingInProgress_ = false;
    isExternalSamlSession_ = false;
    isCertificateBasedAuthSession_ = false;
    isDynamicAppsEnabled_ = false;
}

// A null observer is accepted and turns notifications off.
void CurrentUserContext::setObserver(std::shared_ptr<IApplicationsCatalogObserver> observer) {
    std::lock_guard lock(mutex_);
    appsCatalogObserver_ = std::move(observer);
}

std::shared_ptr<IApplicationsCatalogObserver> CurrentUserContext::getApplicationsCatalogObserver() const {
    std::lock_guard lock(mutex_);
    return appsCatalogObserver_;
}

void CurrentUserContext::notifyObserver() const {
    // Takes its own reference under the lock and calls the observer with the lock released. The
    // observer can therefore read dynamicApps() from the callback, and it stays alive during the
    // call even if setObserver replaces it meanwhile.
    if (auto observer = getApplicationsCatalogObserver()) {
        observer->notifyDynamicAppUpdate();
    }
}

// Adds the applications not yet held, matched by appId; the first one with an id wins. With "a"
// held and "a", "b", "b" coming in, the list ends as "a", "b". The observer is notified even when
// nothing was new.
void CurrentUserContext::addDynamicApplications(const std::vector<platform::datachannel::Application> &applications) {
    // Entities are built before locking, so decoding icons does not keep other threads waiting for
    // mutex_.
    std::vector<CatalogApplicationEntity> added;
    for (const auto &application : applications) {
        CatalogApplicationEntity entity(
            application.appId, application.displayName.value_or(""), "", application.appId, "", "", true);
        std::optional<std::string> bytes;
        if (application.iconBase64) {
            bytes = platform::foundation::base64Decoded(*application.iconBase64);
        }
        // Without decoded bytes no icon is set, but the application is still added.
        if (bytes) {
            entity.setIconImage(platform::ui::Image::fromData(std::vector<std::uint8_t>(bytes->begin(), bytes->end())));
        }
        added.push_back(std::move(entity));
    }
    {
        // The lock lives in this inner block so that it is released before notifyObserver, which
        // locks mutex_ itself.
        std::lock_guard lock(mutex_);
        for (auto &entity : added) {
            // Searches the list as it grows, so a repeated id within the same batch is caught as
            // well.
            bool held = std::any_of(dynamicApps_.begin(), dynamicApps_.end(), [&](const CatalogApplicationEntity &e) {
                return e.appId() == entity.appId();
            });
            if (!held) {
                dynamicApps_.push_back(std::move(entity));
            }
        }
    }
    notifyObserver();
}

// Ids that are not held are ignored, and the observer is notified whether or not anything was
// removed.
void CurrentUserContext::removeDynamicApps(const std::vector<std::string> &appIds) {
    {
        std::lock_guard lock(mutex_);
        std::erase_if(dynamicApps_, [&](const CatalogApplicationEntity &e) {
            return std::find(appIds.begin(), appIds.end(), e.appId()) != appIds.end();
        });
    }
    notifyObserver();
}

void CurrentUserContext::clearDynamicApps() {
    {
        std::lock_guard lock(mutex_);
        dynamicApps_.clear();
    }
    notifyObserver();
}

// True only when all four user pool fields are set; one missing field makes it an ordinary
// session. The caller must hold mutex_.
bool CurrentUserContext::isUserpoolSessionLocked() const {
    return userPoolInfo_ && userPoolInfo_->RefreshToken && userPoolInfo_->ClientId && userPoolInfo_->UserPoolId &&
           userPoolInfo_->Username;
}

// Has three answers: null while the platform is unknown, false for Veltrix Linux 2 or a listed
// Linux type, and true for everything else. A new Linux type therefore counts as Windows until it
// is added to SupportedLinuxOSTypes. The caller must hold mutex_.
std::optional<bool> CurrentUserContext::isWindowOsPlatformLocked() const {
    if (!platformType_) {
        return std::nullopt;
    }
    std::string text = platformText(*platformType_);
    if (text == platformText(std::string(K::VeltrixLinux2OSType))) {
        return false;
    }
    for (const auto &linuxType : K::SupportedLinuxOSTypes()) {
        if (text == platformText(linuxType)) {
            return false;
        }
    }
    return true;
}

// Works out the session's permissions in two steps: defaults from the kind of session, then the
// session's own settings on top. An image builder with a single FILE_UPLOAD setting of "DISABLED"
// loses upload and keeps the other four; an ordinary session with FILE_DOWNLOAD "ENABLED" gains
// download alone. The caller must hold mutex_.
viewer::ViewerUserSessionConfiguration CurrentUserContext::viewerUserSessionConfigurationLocked() const {
    bool builder = isImageBuilder_.value_or(false) || isAppBlockBuilder_.value_or(false);
    viewer::ViewerUserSessionConfiguration c;
    // Builders start with all five transfers allowed, other sessions with none, so an ordinary
    // session needs an explicit "ENABLED" for each.
    c.isUploadAllowed = c.isDownloadAllowed = c.isCopyFromLocalAllowed = c.isCopyFromRemoteAllowed = c.isPrintAllowed =
        builder;
    c.isRegionalSettingsAllowed = supportedRegionalSettings_ ? supportedRegionalSettings_->enabled : false;
    // An unknown platform is treated as not Windows here.
    c.isWindowsPlatform = isWindowOsPlatformLocked().value_or(false);
    c.setupIdleWarningHandler = true;
    if (userSession_ && userSession_->userSettings) {
        for (const auto &setting : *userSession_->userSettings) {
            if (!setting.action) {
                continue;
            }
            // The match is exact, so a missing permission or different capitalisation counts as
            // disabled, and overrides a builder's default too.
            bool enabled = setting.permission == std::optional<std::string>("ENABLED");
            const std::string &action = *setting.action;
            // Directions are named from the user's device: copying to the local device is what the
            // viewer calls copying from remote. Unknown actions change nothing, and if an action
            // occurs twice the later entry decides.
            if (action == "CLIPBOARD_COPY_FROM_LOCAL_DEVICE") {
                c.isCopyFromLocalAllowed = enabled;
            } else if (action == "CLIPBOARD_COPY_TO_LOCAL_DEVICE") {
                c.isCopyFromRemoteAllowed = enabled;
            } else if (action == "FILE_DOWNLOAD") {
                c.isDownloadAllowed = enabled;
            } else if (action == "FILE_UPLOAD") {
                c.isUploadAllowed = enabled;
            } else if (action == "PRINTING_TO_LOCAL_DEVICE") {
                c.isPrintAllowed = enabled;
            }
        }
    }
    return c;
}

viewer::ViewerUserSessionConfiguration CurrentUserContext::getViewerUserSessionConfiguration() const {
    std::lock_guard lock(mutex_);
    return viewerUserSessionConfigurationLocked();
}

// Derives the viewer's features from one locked snapshot, which is why it calls the Locked helpers
// and not the public methods that take mutex_ themselves.
std::shared_ptr<viewer::ViewerConfiguration> CurrentUserContext::getViewerConfiguration() const {
    std::lock_guard lock(mutex_);
    auto configuration = viewer::ViewerConfiguration::createDefault();
    bool builder = isImageBuilder_.value_or(false) || isAppBlockBuilder_.value_or(false);
    bool userpool = isUserpoolSessionLocked();
    bool vl2 = platformType_ && platformText(*platformType_) == platformText(std::string(K::VeltrixLinux2OSType));
    configuration->setAppsFeature(!builder);
    configuration->setSwitchWindowsFeature(!builder);
    // End session and log out exclude each other. A user pool session gets log out, an ordinary
    // session gets end session, and a builder outside a user pool gets neither.
    configuration->setEndSessionFeature(!builder && !userpool);
    configuration->setLogOutFeature(userpool);
    configuration->setRememberUserSettingsFeature(!builder);
    // Narrower than the builder flag above: an app block builder alone does not get it, nor does
    // an image builder on Veltrix Linux 2.
    configuration->setSwitchUserFeature(isImageBuilder_.value_or(false) && !vl2);
    configuration->setViewerUserSessionConfiguration(viewerUserSessionConfigurationLocked());
    configuration->setHighDpiModeFeature(false);
    return configuration;
}

std::shared_ptr<const viewer::ViewerDisplayResolution> CurrentUserContext::selectedDisplayResolution() const {
    std::lock_guard lock(mutex_);
    // With nothing selected the adaptive resolution applies, so storing null through the setter
    // goes back to it.
    return fSelectedDisplayResolution_ ? fSelectedDisplayResolution_
                                       : viewer::ViewerDisplayResolution::AdaptiveDisplayResolution();
}

void CurrentUserContext::setSelectedDisplayResolution(
    std::shared_ptr<const viewer::ViewerDisplayResolution> resolution) {
    std::lock_guard lock(mutex_);
    fSelectedDisplayResolution_ = std::move(resolution);
}

bool CurrentUserContext::isAdaptiveDisplayResolutionSelected() const {
    // Needs no lock of its own: selectedDisplayResolution() locks, and the returned pointer keeps
    // the resolution alive.
    return selectedDisplayResolution()->isAdaptive();
}

bool CurrentUserContext::isBuilderSession() const {
    std::lock_guard lock(mutex_);
    // A flag that is null, as after resetSession, counts as false.
    return isImageBuilder_.value_or(false) || isAppBlockBuilder_.value_or(false);
}

bool CurrentUserContext::isUserpoolSession() const {
    std::lock_guard lock(mutex_);
    return isUserpoolSessionLocked();
}

// A stored session is not enough; its instance status must also be present and contain more than
// whitespace.
bool CurrentUserContext::isSessionOpen() const {
    std::lock_guard lock(mutex_);
    return userSession_ && userSession_->instanceStatus &&
           !platform::foundation::isEmptyOrWhitesapce(*userSession_->instanceStatus);
}

// Answers false for an unknown platform, where isWindowOsPlatform() answers null.
bool CurrentUserContext::isVL2Platform() const {
    std::lock_guard lock(mutex_);
    return platformType_ && platformText(*platformType_) == platformText(std::string(K::VeltrixLinux2OSType));
}

std::optional<bool> CurrentUserContext::isWindowOsPlatform() const {
    std::lock_guard lock(mutex_);
    return isWindowOsPlatformLocked();
}

// Replaces the settings inside the stored session. Without a session the new settings are dropped
// and the result is false.
bool CurrentUserContext::replaceUserSessionRegionalSettings(
    std::vector<services::RegionalSettingModel> regionalSettings) {
    std::lock_guard lock(mutex_);
    if (!userSession_) {
        return false;
    }
    userSession_->regionalSettings = std::move(regionalSettings);
    return true;
}

bool CurrentUserContext::isApplicationSettingsPersistenceEnabled() const {
    std::lock_guard lock(mutex_);
    return userSession_ && userSession_->applicationSettingsEnabled.value_or(false);
}

// Defines a getter that copies the member while the lock is held, so the caller can use the result
// without locking. A type with a bare comma in its template arguments would split into two macro
// arguments and needs an alias.
#define QUORVEL_CONTEXT_GETTER(Type, getter, member)                                                                   \
    Type CurrentUserContext::getter() const {                                                                          \
        std::lock_guard lock(mutex_);                                                                                  \
        return member;                                                                                                 \
    }
// The stored expression is a separate argument written in terms of v, which lets string setters
// pass std::move(v) and plain ones just v.
#define QUORVEL_CONTEXT_SETTER(Type, setter, member, value)                                                            \
    void CurrentUserContext::setter(Type v) {                                                                          \
        std::lock_guard lock(mutex_);                                                                                  \
        member = value;                                                                                                \
    }

// Each getter locks separately, so values from two calls may belong to different states if another
// thread writes in between. Code that needs several fields to agree should read them under one
// lock, as getViewerConfiguration does.
QUORVEL_CONTEXT_GETTER(CurrentUserContext::CookiesDict, getCookies, cookies_)
QUORVEL_CONTEXT_GETTER(bool, getIsReconnect, isReconnect_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, getApiEndpoint, apiEndpoint_)
QUORVEL_CONTEXT_GETTER(std::optional<services::CSRFTokenEntity>, getCsrfToken, csrfToken_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, getUserName, userName_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, fleetName, fleetName_)
QUORVEL_CONTEXT_GETTER(std::optional<services::UserPoolInfoEntity>, userPoolInfo, userPoolInfo_)
QUORVEL_CONTEXT_GETTER(
    std::optional<std::int64_t>, authHealthCheckTimerIntervalInMillis, authHealthCheckTimerIntervalInMillis_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, region, region_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, appId, appId_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, sessionContext, sessionContext_)
QUORVEL_CONTEXT_GETTER(std::vector<services::CatalogEntity>, catalogs, catalogs_)
QUORVEL_CONTEXT_GETTER(bool, isDynamicAppsEnabled, isDynamicAppsEnabled_)
QUORVEL_CONTEXT_GETTER(std::vector<services::CatalogApplicationEntity>, dynamicApps, dynamicApps_)
QUORVEL_CONTEXT_GETTER(
    std::optional<platform::datachannel::GetSupportedRegionalSettingsMessage>,
    supportedRegionalSettings,
    supportedRegionalSettings_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, gatewayEndpoint, gatewayEndpoint_)
QUORVEL_CONTEXT_GETTER(std::optional<bool>, isImageBuilder, isImageBuilder_)
QUORVEL_CONTEXT_GETTER(std::optional<bool>, isAppBlockBuilder, isAppBlockBuilder_)
QUORVEL_CONTEXT_GETTER(std::optional<bool>, isOnDemand, isOnDemand_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, platformType, platformType_)
QUORVEL_CONTEXT_GETTER(std::optional<bool>, isDomainJoined, isDomainJoined_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, applicationId, applicationId_)
QUORVEL_CONTEXT_GETTER(std::optional<double>, applicationClickTimeInUtc, applicationClickTimeInUtc_)
QUORVEL_CONTEXT_GETTER(
    std::optional<services::StowaStorageAccessInformationModel>,
    stowaStorageAccessInformation,
    stowaStorageAccessInformation_)
QUORVEL_CONTEXT_GETTER(
    std::vector<services::OAuth2StorageAccessModel>, oAuth2StorageAccessInformation, oAuth2StorageAccessInformation_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, reconnectEndpoint, reconnectEndpoint_)
QUORVEL_CONTEXT_GETTER(std::optional<bool>, isLifecycleHookEnabled, isLifecycleHookEnabled_)
QUORVEL_CONTEXT_GETTER(std::optional<services::UserSessionModel>, userSession, userSession_)
QUORVEL_CONTEXT_GETTER(std::optional<services::PreSessionData>, preSessionData, preSessionData_)
QUORVEL_CONTEXT_GETTER(CurrentUserContext::Endpoints, extendedEndpoints, extendedEndpoints_)
QUORVEL_CONTEXT_GETTER(std::optional<std::int64_t>, sessionRemainingSeconds, sessionRemainingSeconds_)
QUORVEL_CONTEXT_GETTER(bool, isAppLaunchStreamingInProgress, isAppLaunchStreamingInProgress_)
QUORVEL_CONTEXT_GETTER(bool, isExternalSamlSession, isExternalSamlSession_)
QUORVEL_CONTEXT_GETTER(bool, isCertificateBasedAuthSession, isCertificateBasedAuthSession_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, tazuAccountId, tazuAccountId_)
QUORVEL_CONTEXT_GETTER(std::optional<std::string>, stackName, stackName_)
QUORVEL_CONTEXT_GETTER(bool, showStreamingWindowToolbar, showStreamingWindowToolbar_)

QUORVEL_CONTEXT_SETTER(bool, setAppLaunchStreamingInProgress, isAppLaunchStreamingInProgress_, v)
QUORVEL_CONTEXT_SETTER(bool, setExternalSamlSession, isExternalSamlSession_, v)
QUORVEL_CONTEXT_SETTER(bool, setCertificateBasedAuthSession, isCertificateBasedAuthSession_, v)
QUORVEL_CONTEXT_SETTER(double, setApplicationClickTimeInUtc, applicationClickTimeInUtc_, v)
QUORVEL_CONTEXT_SETTER(bool, setIsReconnect, isReconnect_, v)
QUORVEL_CONTEXT_SETTER(std::string, setTazuAccountId, tazuAccountId_, std::move(v))
QUORVEL_CONTEXT_SETTER(std::string, setStackName, stackName_, std::move(v))
QUORVEL_CONTEXT_SETTER(bool, setIsDynamicAppsEnabled, isDynamicAppsEnabled_, v)
QUORVEL_CONTEXT_SETTER(
    std::optional<platform::datachannel::GetSupportedRegionalSettingsMessage>,
    setSupportedRegionalSettings,
    supportedRegionalSettings_,
    v)
QUORVEL_CONTEXT_SETTER(bool, setShowStreamingWindowToolbar, showStreamingWindowToolbar_, v)
QUORVEL_CONTEXT_SETTER(std::optional<std::string>, setAppId, appId_, std::move(v))

#undef QUORVEL_CONTEXT_GETTER
#undef QUORVEL_CONTEXT_SETTER

} // namespace app
