/*
 * Gives the rest of the application one object through which to run a streaming session; many
 * calls simply forward to a collaborator or to currentUserContext. start comes first, since it
 * hands this object to the orchestrator, the window manager and the menus. startStreaming holds
 * the main sequence: it reads the session data from the context, builds the viewer's connection
 * info and settings, waits for the stream to start, and only then sets up the timers and window
 * changes that the kind of session needs. The context is the shared state, written by the setters
 * here and read back by startStreaming.
 */
#include "app/session/QuorvelClientManager.h"

#include "app/diagnostics/IQuorvelLogFileUploadManager.h"
#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/IHealthCheckManager.h"
#include "app/interfaces/ISessionTimeManager.h"
#include "app/interfaces/IStartAppUrlViewController.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/IUserpoolManager.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IQuorvelSessionService.h"
#include "services/IQuorvelSettingsService.h"
#include "services/IQuorvelUserSettingCategoryProvider.h"
#include "services/models/QuorvelStackEntity.h"

#include "viewer/TarnikViewer.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerUserSettings.h"

#include "platform/logging/LogManager.h"

#include "platform/async/ResumeOn.h"
#include "platform/async/ThreadPool.h"
#include "platform/logging/LoggingSystem.h"

namespace app {

using platform::async::Task;

QuorvelClientManager::QuorvelClientManager(Collaborators collaborators)
    : QuorvelClientManager(std::move(collaborators), platform::logging::getLogger()) {}

QuorvelClientManager::QuorvelClientManager(Collaborators c, platform::logging::Logger logger)
    : logger(std::move(logger)), _applicationMenuManager(std::move(c.applicationMenuManager)),
      tarnikViewerOrchestrator(std::move(c.tarnikViewerOrchestrator)),
      quorvelSessionService(std::move(c.quorvelSessionService)),
      quorvelUserpoolManager(std::move(c.quorvelUserpoolManager)),
      userSettingsCategoryProvider(std::move(c.userSettingsCategoryProvider)),
      langaugeService(std::move(c.languageService)), uiUtility(std::move(c.uiUtility)),
      currentUserContext(std::move(c.currentUserContext)),
      kalvorPortalGatewayFactory(std::move(c.kalvorPortalGatewayFactory)),
      sessionTimeManager(std::move(c.sessionTimeManager)), healthCheckManager(std::move(c.healthCheckManager)),
      externalSAMLManager(std::move(c.externalSAMLManager)),
      quorvelLogFileUploadManager(std::move(c.quorvelLogFileUploadManager)),
      settingsService(std::move(c.settingsService)),
      _quorvelClientWindowManager(std::move(c.quorvelClientWindowManager)), trustedCaFile(std::move(c.trustedCaFile)) {
    // Tests the members and not the parameter, whose pointers have been moved out by now.
    // trustedCaFile is left out on purpose of this check: it is optional, and createViewerConfig
    // copes without it.
    const bool complete = _applicationMenuManager && tarnikViewerOrchestrator && quorvelSessionService &&
                          quorvelUserpoolManager && userSettingsCategoryProvider && langaugeService && uiUtility &&
                          currentUserContext && kalvorPortalGatewayFactory && sessionTimeManager &&
                          healthCheckManager && externalSAMLManager && quorvelLogFileUploadManager && settingsService &&
                          _quorvelClientWindowManager;
    if (!complete) {
        // Stopping at construction lets the other methods use their collaborators without checking
        // each one for null.
        platform::logging::fatalError("Registering IQuorvelClientManager failed. A collaborator is missing");
    }
}

std::shared_ptr<viewer::TarnikViewer> QuorvelClientManager::currentViewer() {
    return tarnikViewerOrchestrator->tarnikViewer();
}

// Only a page that implements IStartAppUrlViewController is told of the change. With another page
// showing, or none, the cast gives null and the call has no effect.
void QuorvelClientManager::onStartupUrlChanged(const std::string &oldUrl, const std::string &newUrl) {
    auto page =
        std::dynamic_pointer_cast<IStartAppUrlViewController>(_quorvelClientWindowManager->getCurrentViewController());
    if (page) {
        page->updateStartUrl(oldUrl, newUrl);
    }
}

std::shared_ptr<IApplicationMenuManager> QuorvelClientManager::applicationMenuManager() {
    return _applicationMenuManager;
}

std::shared_ptr<IQuorvelClientWindowManager> QuorvelClientManager::quorvelClientWindowManager() {
    return _quorvelClientWindowManager;
}

// Uses shared_from_this, so the object must already be owned by a shared_ptr; this work could not
// be done in the constructor. The orchestrator and the window manager receive their manager before
// the menus are rendered and the windows localized.
void QuorvelClientManager::start() {
    auto self = shared_from_this();
    tarnikViewerOrchestrator->configure(self);
    _quorvelClientWindowManager->configure(self);
    const std::string code = uiUtility->getCurrentLanguage();
    _applicationMenuManager->renderMenus();
    _quorvelClientWindowManager->refreshLocalization(code);
    _applicationMenuManager->setClientManager(self);
    // On a first start the uploads wait for the end-user agreement, where the user chooses whether logs go up: a
    // pass before that choice would find them "not allowed" however the user then chose.
    if (settingsService->endUserAgreementAccepted()) {
        startUploads();
    }
}

// The counterpart of the check in start: when the agreement was still open at launch, this call is
// what begins the uploads.
void QuorvelClientManager::onEndUserAgreementAccepted() {
    startUploads();
}

void QuorvelClientManager::startUploads() {
    quorvelLogFileUploadManager->startLogsUpload();
    quorvelLogFileUploadManager->startMetricsUpload();
}

Task<void> QuorvelClientManager::prepareForTermination() {
    // Holds the manager, and with it the orchestrator, alive while the shutdown is awaited.
    auto self = shared_from_this();
    auto ending = tarnikViewerOrchestrator->shutdown();
    co_await std::move(ending);
}

// Unlike prepareForTermination this is no coroutine: it notifies the orchestrator and gives the
// caller nothing to wait for.
void QuorvelClientManager::applicationWillTerminate() {
    tarnikViewerOrchestrator->notifyShutdown();
}

bool QuorvelClientManager::isValidQuorvelDomain(const std::string &domain) {
    return quorvelSessionService->isValidQuorvelDomain(domain);
}

// Call this before startStreaming, which builds the user settings category from these two values
// and puts "(nil)" in place of a missing one.
void QuorvelClientManager::setStackInfo(const services::QuorvelStackEntity &from) {
    currentUserContext->setStackName(from.stackName());
    currentUserContext->setTazuAccountId(from.tazuAccountId());
}

// The flag is stored first, so the window manager finds the new value in the context when it is
// called. It is called for false as well as for true.
void QuorvelClientManager::setAppLaunchStreamingInProgress(bool inProgress) {
    currentUserContext->setAppLaunchStreamingInProgress(inProgress);
    _quorvelClientWindowManager->onAppLaunchStreamingStarted();
}

void QuorvelClientManager::refreshLocalization(const std::string &code) {
    _applicationMenuManager->renderMenus();
    _quorvelClientWindowManager->refreshLocalization(code);
}

// Starts a stream and completes once the stream and its follow-up work are set up. appId is taken
// by value because the coroutine suspends at once and may outlive the caller's argument. Errors
// thrown on the way reach whoever awaits the task, and errorMessage can turn them into text for
// the user.
Task<void> QuorvelClientManager::startStreaming(std::optional<std::string> appId) {
    // Keeps the manager alive across the suspensions below, and is handed on to the timers and
    // main-thread closures.
    auto self = shared_from_this();
    // From here on the code no longer runs on the caller's thread, which is why the window and
    // observer calls further down go through runOnMainThread.
    co_await platform::async::resumeOn(platform::async::ThreadPool::shared());
    auto preSessionData = currentUserContext->preSessionData();
    if (!preSessionData) {
        throw ApplicationError::error(TranslationErrorMessages::UnexpectedValidationErrorOccured);
    }
    auto client = createViewerConfig(*preSessionData, currentUserContext->extendedEndpoints());

    // Missing parts do not stop the stream. Two sessions that lack the same part get the same
    // "(nil)" for it, so their categories can coincide.
    const services::QuorvelUserSettingCategory category(
        currentUserContext->tazuAccountId().value_or("(nil)"),
        currentUserContext->stackName().value_or("(nil)"),
        currentUserContext->getUserName().value_or("(nil)"));
    // Keep this ahead of getViewerUserSettings, so that the category is in place before the
    // settings are read.
    userSettingsCategoryProvider->configure(category);
    logger.info(
        "UserSettingsCategory configured for (tazuAccountId: " + category.tazuAccountId() +
        ", stackName: " + category.stackName() + ", userName: " + category.userName());

    auto config = currentUserContext->getViewerConfiguration();
    config->setViewerUserSettings(getViewerUserSettings());

    // Everything after this line depends on a started stream. If the call throws, no timer is
    // started, the stored app id is kept and the main window stays as it is.
    co_await tarnikViewerOrchestrator->startStreaming(
        client, config, currentUserContext->getIsReconnect(), appId, currentUserContext->sessionContext());

    sessionTimeManager->configure(self);
    if (currentUserContext->isUserpoolSession()) {
        co_await setupUserpool();
    }
    if (currentUserContext->isExternalSamlSession()) {
        // An interval of zero or less would check without pause: such a value counts as none.
        const auto millis = currentUserContext->authHealthCheckTimerIntervalInMillis();
        // The division is done in floating point to keep fractions: 1500 ms gives 1.5 seconds,
        // where integer division would give 1. A value that is absent, zero or negative takes the
        // manager's default.
        const double interval = millis && *millis > 0 ? static_cast<double>(*millis) / 1000.0
                                                      : healthCheckManager->defaultHealthCheckIntervalInSecs();
        // The delegate has to be set before the checks start, so that a failing check finds this
        // object to stop the stream.
        healthCheckManager->configure(self);
        healthCheckManager->startHealthCheck(interval);
    }
    // The stored id is cleared once the stream is up, so it does not carry over to a later start.
    currentUserContext->setAppId(std::nullopt);
    if (currentUserContext->isBuilderSession()) {
        runOnMainThread([self] { self->_quorvelClientWindowManager->hideMainWindow(); });
    }
    if (currentUserContext->isDynamicAppsEnabled()) {
        runOnMainThread([self] {
            // The observer is looked up when the closure runs on the main thread, not when it is
            // queued, and may be absent by then.
            if (auto observer = self->currentUserContext->getApplicationsCatalogObserver()) {
                observer->notifyDynamicAppProgressBarUpdate();
            }
        });
    }
}

// Starts the timer that refreshes the userpool tokens. The stream is already running at this
// point, so missing data does not throw: it is logged, the user is notified, and the session goes
// on without the timer.
Task<void> QuorvelClientManager::setupUserpool() {
    logger.info("Detected userpool session. Configuring refresh token timer");
    auto userPoolInfo = currentUserContext->userPoolInfo();
    if (!userPoolInfo) {
        logger.error("Userpool info nil. Failed to configure refresh token timer");
        showUserpoolRefreshFailedNotification();
        co_return;
    }
    auto apiEndpoint = currentUserContext->getApiEndpoint();
    if (!apiEndpoint) {
        logger.error("ApiEndpoint nil. Failed to configure refresh token timer");
        showUserpoolRefreshFailedNotification();
        co_return;
    }
    quorvelUserpoolManager->startUserpoolTimer(*userPoolInfo, *apiEndpoint);
}

// Translates the session data into the structure the viewer connects with. It also reads the
// context, the logger's level and the trusted CA file, so the result depends on more than its two
// arguments.
std::shared_ptr<viewer::ViewerClientInfo> QuorvelClientManager::createViewerConfig(
    const services::PreSessionData &preSessionData,
    const std::vector<viewer::ViewerConnectionEndpoint> &extendedEndpoints) {
    auto client = std::make_shared<viewer::ViewerClientInfo>(protocols::ProtocolType::Mivo);
    client->clientName = "HalvoraApplicationsTarnikClient";
    client->protocolLogFileLevel = logger.logLevel();
    client->host = preSessionData.host;
    client->port = preSessionData.port;
    client->webPort = preSessionData.webPort;
    client->webUrlPath = preSessionData.webUrlPath;
    // Every transport other than TCP is passed on as "udp", so a new enum value would need its own
    // case here.
    client->transport = preSessionData.transport == services::TransportType::TCP ? "tcp" : "udp";
    client->sessionID = preSessionData.sessionID;
    client->authToken = preSessionData.authToken;
    client->extensionData = preSessionData.extensionData;
    client->proxy = viewer::ViewerProxy(viewer::ViewerProxyType::system);
    client->shortcutKeys = {
        viewer::ViewerShortcut(viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::Enter),
        viewer::ViewerShortcut(viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::F12),
        viewer::ViewerShortcut(viewer::ViewerShortcutType::ControlShift, viewer::ViewerShortcutKey::F8),
    };
    // Only userpool sessions set a user name, and it is empty when the info or the name is
    // missing. For other sessions the field keeps its default.
    if (currentUserContext->isUserpoolSession()) {
        auto info = currentUserContext->userPoolInfo();
        client->username = info ? info->Username.value_or("") : "";
    }
    client->extendedEndpoints = extendedEndpoints;
    client->customChannels = {viewer::ViewerCustomChannel("kalvor", "KalvorMessageChannel")};
    // An absent path and an empty one are treated alike: certificateManager is then left unset.
    if (trustedCaFile && !trustedCaFile->empty()) {
        client->certificateManager = viewer::ViewerCertificateManager{*trustedCaFile};
    }
    return client;
}

// Builds a new object at each call, so every stream starts with the settings as they stand at that
// moment.
std::shared_ptr<viewer::ViewerUserSettings> QuorvelClientManager::getViewerUserSettings() {
    auto settings = std::make_shared<viewer::ViewerUserSettings>();
    settings->RememberAVSettingsForEachSession = settingsService->rememberAudioVideoSettingsForEachSession();
    settings->MicrophoneEnabled = settingsService->microphoneEnabled();
    settings->WebcamEnabled = settingsService->webcamEnabled();
    settings->LastActiveWebcamName = settingsService->lastActiveWebcamName();
    settings->DisplayResolution = settingsService->displayResolution();
    settings->DisplayStreamingMode = settingsService->displayStreamingMode();
    settings->KeyboardOptionKeyAsAltKeySetting = settingsService->keyboardOptionKeyAsAltKey();
    settings->KeyboardCommandKeyAsControlKeySetting = settingsService->keyboardCommandKeyAsControlKey();
    return settings;
}

viewer::ViewerCommandResult QuorvelClientManager::stopViewer(bool endSession, bool shouldNavigateHome) {
    return tarnikViewerOrchestrator->stopStreaming(endSession, shouldNavigateHome);
}

// Both arguments are taken by value, so they live in the coroutine's frame and the caller's
// strings may go away while the launch is pending.
Task<void> QuorvelClientManager::launchAppAsync(std::string appId, std::optional<std::string> launchParams) {
    co_await tarnikViewerOrchestrator->launchAppAsync(std::move(appId), std::move(launchParams));
}

void QuorvelClientManager::updateTransitionMessage(const std::string &text) {
    currentViewer()->showTransitionMessage(true, text, false);
}

Task<void> QuorvelClientManager::switchWindowAsync(std::int64_t windowHandle, std::string applicationId) {
    co_await tarnikViewerOrchestrator->switchWindowsAsync(windowHandle, std::move(applicationId));
}

Task<std::optional<platform::datachannel::SwitchUserMessage>> QuorvelClientManager::switchUserAsync() {
    co_return co_await tarnikViewerOrchestrator->triggerSwitchUserAsync();
}

// This combination is not among the shortcutKeys that createViewerConfig registers; it is sent to
// the session as an explicit command.
void QuorvelClientManager::sendCtrlAltDelete() {
    tarnikViewerOrchestrator->sendCtrlAltDeleteShortcut(
        viewer::ViewerShortcut(viewer::ViewerShortcutType::ControlAlt, viewer::ViewerShortcutKey::Delete));
}

bool QuorvelClientManager::triggerSwitchApp() {
    return currentViewer()->triggerSwitchApp().success;
}

// Rethrows the stored exception to recover its type. An ApplicationError supplies its own
// description, while anything else gives a general text, so internal details do not reach the
// user. The pointer must not be null, as std::rethrow_exception requires; the login page calls
// this only after a failure was recorded.
std::string QuorvelClientManager::errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const ApplicationError &e) {
        return e.description();
    } catch (...) {
        return TranslationErrorMessages::localizedString("UnexpectedErrorOccured", "UnexpectedErrorOccured");
    }
}

bool QuorvelClientManager::isApplicationSettingsEnabled() {
    return currentUserContext->isApplicationSettingsPersistenceEnabled();
}

// The context may not know the answer yet. Here and in the next two queries an unknown value
// counts as false.
bool QuorvelClientManager::isOnDemandSession() {
    return currentUserContext->isOnDemand().value_or(false);
}

bool QuorvelClientManager::isDomainJoinedSession() {
    return currentUserContext->isDomainJoined().value_or(false);
}

bool QuorvelClientManager::isLifecycleHookEnabled() {
    return currentUserContext->isLifecycleHookEnabled().value_or(false);
}

// Takes effect at the next startStreaming, which passes the stored flag to the orchestrator; a
// stream already started is not touched by it.
void QuorvelClientManager::setIsReconnect(bool isReconnect) {
    currentUserContext->setIsReconnect(isReconnect);
}

std::optional<std::string> QuorvelClientManager::getApplicationId() {
    return currentUserContext->applicationId();
}

std::optional<double> QuorvelClientManager::getApplicationClickTimeInUtc() {
    return currentUserContext->applicationClickTimeInUtc();
}

// The context is updated before the menus are rendered. renderMenus takes no arguments, so with
// the order reversed it would run while the old resolution was still stored.
void QuorvelClientManager::setSelectedDisplayResolution(
    const std::shared_ptr<const viewer::ViewerDisplayResolution> &resolution) {
    currentUserContext->setSelectedDisplayResolution(resolution);
    _applicationMenuManager->renderMenus();
}

// Follows the same order as the resolution: store the flag, then render the menus.
void QuorvelClientManager::setShowStreamingWindowToolbar(bool show) {
    currentUserContext->setShowStreamingWindowToolbar(show);
    _applicationMenuManager->renderMenus();
}

} // namespace app
