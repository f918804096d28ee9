#include "app/session/TarnikViewerOrchestrator.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/interfaces/UserLoginType.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "platform/core/CallbackGuard.h"
#include "services/IKalvorDataChannelService.h"
#include "services/IQuorvelSettingsService.h"
#include "services/ServiceError.h"
#include "services/metrics/Metrics.h"

#include "viewer/TarnikViewer.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"

#include "platform/logging/LogManager.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/Error.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <utility>

namespace app {

namespace dc = platform::datachannel;
using platform::async::Task;

namespace {

using localized::label;
std::string flagText(bool value) {
    return value ? "true" : "false";
}

// An optional text as an optional prints: the text, or "nil".
std::string optionalText(const std::optional<std::string> &text) {
    return text.value_or("nil");
}

bool isBlank(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

dc::SetRegionalSettingsRequest regionalSettingsRequest(const viewer::ViewerRegionalSettings &settings) {
    return dc::SetRegionalSettingsRequest{
        dc::RegionalSettings{settings.locale.key, settings.timezone.key, settings.inputMethod.key}};
}

double systemMillisSince1970() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

platform::async::Executor &sharedPool() {
    return platform::async::ThreadPool::shared();
}

} // namespace

TarnikViewerOrchestrator::TarnikViewerOrchestrator(
    std::shared_ptr<viewer::TarnikViewer> tarnikViewer,
    std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService,
    std::shared_ptr<services::IJsonConverterService> jsonConverterService,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager)
    : TarnikViewerOrchestrator(
          std::move(tarnikViewer),
          std::move(kalvorDataChannelService),
          std::move(jsonConverterService),
          std::move(settingsService),
          std::move(certificateBasedAuthManager),
          platform::logging::getLogger(),
          systemMillisSince1970) {}

TarnikViewerOrchestrator::TarnikViewerOrchestrator(
    std::shared_ptr<viewer::TarnikViewer> tarnikViewer,
    std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService,
    std::shared_ptr<services::IJsonConverterService> jsonConverterService,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager,
    platform::logging::Logger logger,
    WallClock now)
    : logger(std::move(logger)), _tarnikViewer(std::move(tarnikViewer)),
      _kalvorDataChannelService(std::move(kalvorDataChannelService)),
      jsonConverterService(std::move(jsonConverterService)), settingsService(std::move(settingsService)),
      certificateBasedAuthManager(std::move(certificateBasedAuthManager)), now_(std::move(now)) {}

UserControlState TarnikViewerOrchestrator::userControlState() const {
    std::lock_guard lock(mutex_);
    return userControlState_;
}

bool TarnikViewerOrchestrator::isCustomChannelOpen() const {
    std::lock_guard lock(mutex_);
    return isCustomChannelOpen_;
}

bool TarnikViewerOrchestrator::isDisplayChannelReady() const {
    std::lock_guard lock(mutex_);
    return isDisplayChannelReady_;
}

std::shared_ptr<IQuorvelClientManager> TarnikViewerOrchestrator::clientManager() const {
    std::lock_guard lock(mutex_);
    return quorvelClientManager;
}

void TarnikViewerOrchestrator::setUserControlState(UserControlState state) {
    std::lock_guard lock(mutex_);
    userControlState_ = state;
}

// ---- interface, start and stop ----------------------------------------------------------------------------------

std::shared_ptr<viewer::TarnikViewer> TarnikViewerOrchestrator::tarnikViewer() {
    return _tarnikViewer;
}

bool TarnikViewerOrchestrator::isFullscreenMode() {
    return _tarnikViewer->getStreamingWindowState().isFullscreen();
}

bool TarnikViewerOrchestrator::isMultiMonitorMode() {
    return _tarnikViewer->getStreamingWindowState().isMultiMonitorMode();
}

int TarnikViewerOrchestrator::getStreamingWindowLevel() {
    return _tarnikViewer->getStreamingWindowState().windowLevel();
}

void TarnikViewerOrchestrator::configure(std::shared_ptr<IQuorvelClientManager> clientManager) {
    std::lock_guard lock(mutex_);
    quorvelClientManager = std::move(clientManager);
}

Task<void> TarnikViewerOrchestrator::startStreaming(
    std::shared_ptr<viewer::ViewerClientInfo> client,
    std::shared_ptr<viewer::ViewerConfiguration> config,
    bool isReconnect,
    std::optional<std::string> applicationId,
    std::optional<std::string> launchParams) {
    if (_tarnikViewer->tarnikViewerDelegate()) {
        logger.info("TarnikViewerDelegate is already set.");
    }
    _tarnikViewer->setTarnikViewerDelegate(shared_from_this());
    auto starting = _tarnikViewer->start(std::move(client), std::move(config), isReconnect);
    const viewer::ViewerCommandResult result = co_await std::move(starting);
    if (!result.success) {
        logger.error("Could not start viewer: " + result.errorMessage.value_or("(null)"));
        throw ApplicationError::error(TranslationErrorMessages::UnexpectedErrorOccured);
    }
    if (applicationId) {
        // The parameters belong to the application: an absent one must not leave an earlier application's.
        std::lock_guard lock(mutex_);
        appIdToUse = std::move(applicationId);
        launchParamsToUse = std::move(launchParams);
    }
}

viewer::ViewerCommandResult TarnikViewerOrchestrator::stopStreaming(bool endSession, bool shouldNavigateHome) {
    return endSession ? _tarnikViewer->stopAndEndSession(shouldNavigateHome) : _tarnikViewer->stop(shouldNavigateHome);
}

void TarnikViewerOrchestrator::notifyShutdown() {
    _tarnikViewer->notifyShutdown();
}

platform::async::Task<void> TarnikViewerOrchestrator::shutdown() {
    auto viewer = _tarnikViewer;
    auto ending = viewer->shutdown();
    co_await std::move(ending);
}

void TarnikViewerOrchestrator::emitAppClickMetric(const std::string &metricName) {
    auto cm = clientManager();
    std::optional<double> clickTime;
    if (cm && cm->getApplicationId()) {
        clickTime = cm->getApplicationClickTimeInUtc();
    }
    if (!clickTime) {
        logger.error(
            "Cannot emit AppClick metrics as either quorvelClientManager or applicationId or appClickTime is nil.");
        return;
    }
    if (cm->isBuilderSession() || cm->isDomainJoinedSession() || cm->isLifecycleHookEnabled()) {
        logger.info("No AppClick metrics emitted for BuilderSession or DomainJoined or LifecycleHookEnabled sessions.");
        return;
    }
    const double nowMillis = now_();
    std::string name = metricName;
    if (cm->isOnDemandSession()) {
        name += ".OnDemand";
    }
    if (cm->isApplicationSettingsEnabled()) {
        name += ".ApplicationSettingsEnabled";
    }
    services::Metrics::emitTime(
        name, nowMillis - *clickTime, services::MetrivoClientTypes::StandardUnit::milliseconds(), {});
}

// ---- in-session requests ----------------------------------------------------------------------------------------

Task<void> TarnikViewerOrchestrator::launchAppAsync(std::string appId, std::optional<std::string> launchParams) {
    if (!isCustomChannelOpen()) {
        logger.warning("Received launchApp call while data channel is not open.");
        throw services::ServiceError::validation(
            "TarnikViewerOrchestrator", "launchAppAsync", "Received launchApp call while data channel is not open.");
    }
    auto request = _kalvorDataChannelService->launchApplicationAsync(
        dc::LaunchAppRequest{std::move(appId), std::move(launchParams)});
    (void)co_await std::move(request);
}

Task<std::optional<dc::LogonMessage>>
TarnikViewerOrchestrator::logonRequestAsync(std::string username, std::string password) {
    auto request =
        _kalvorDataChannelService->logonRequestAsync(dc::LogonRequest{std::move(username), std::move(password)});
    auto answer = co_await std::move(request);
    if (answer && answer->success) {
        setUserControlState(UserControlState::LoggingIn);
    }
    co_return answer;
}

Task<void> TarnikViewerOrchestrator::switchWindowsAsync(std::int64_t windowHandle, std::string applicationId) {
    auto request =
        _kalvorDataChannelService->switchWindowsAsync(dc::SwitchWindowRequest{windowHandle, std::move(applicationId)});
    (void)co_await std::move(request);
}

Task<std::optional<dc::SwitchUserMessage>> TarnikViewerOrchestrator::triggerSwitchUserAsync() {
    auto request = _kalvorDataChannelService->switchUserRequestAsync(dc::SwitchUserRequest{});
    co_return co_await std::move(request);
}

void TarnikViewerOrchestrator::sendCtrlAltDeleteShortcut(const viewer::ViewerShortcut &shortcut) {
    const auto result = _tarnikViewer->sendShortcut(shortcut);
    if (result.success) {
        return;
    }
    logger.error(
        "TarnikViewerOrchestrator::sendCtrlAltDeleteShortcut failed. error: " + result.errorMessage.value_or("(null)"));
    _tarnikViewer->showInfoNotification(
        TranslationErrorMessages::localizedString("CtrlAltDeleteShortcutFailed", "CtrlAltDeleteShortcutFailed"), "");
}

void TarnikViewerOrchestrator::showUserSettingsUI() {
    const auto result = _tarnikViewer->showUserSettingsUI();
    if (!result.success) {
        logger.error(
            "TarnikViewerOrchestrator::showUserSettingsUI failed. error: " + result.errorMessage.value_or("(null)"));
    }
}

void TarnikViewerOrchestrator::showPerformanceWindow() {
    if (!_tarnikViewer->showPerformanceWindow().success) {
        logger.error("TarnikViewerOrchestrator::showPerformanceWindow failed");
    }
}

// ---- viewer callbacks -------------------------------------------------------------------------------------------

void TarnikViewerOrchestrator::onReceivedCustomChannelMessage(
    const viewer::ViewerCustomChannel &channel, std::span<const std::uint8_t> data) {
    logger.info(
        "TarnikViewerOrchestrator received onReceivedCustomChannelMessage(channel: " + channel.description() +
        " event");
    _kalvorDataChannelService->onReceivedCustomChannelMessage(channel, data);
}

void TarnikViewerOrchestrator::onViewerStarted() {
    logger.info("TarnikViewerOrchestrator received onViewerStarted event");
    _kalvorDataChannelService->configure(_tarnikViewer, shared_from_this());
}

void TarnikViewerOrchestrator::onViewerStopped() {
    logger.info("TarnikViewerOrchestrator received onViewerStopped event");
    _kalvorDataChannelService->reset();
    certificateBasedAuthManager->clear();
}

void TarnikViewerOrchestrator::emitTransportMetrics(const viewer::ViewerConnectEvent &event) {
    services::Metrics::emitCount("TransportFallback", event.isFallback() ? 1.0 : 0.0, {});
    if (event.isFallback() && event.retriesBeforeFallback() >= 1) {
        services::Metrics::emitCount("QuicRetries", static_cast<double>(event.retriesBeforeFallback()), {});
    }
}

void TarnikViewerOrchestrator::onProtocolConnectFailed(const viewer::ViewerConnectEvent &event) {
    logger.info("TarnikViewerOrchestrator received onProtocolConnectFailed(event: " + event.description() + ") event");
    services::Metrics::emitCount("MivoConnectionFailure", 1.0, {});
    services::Metrics::emitCount(
        "ConnectionSuccessWithTransportType", 0.0, {{std::string("TransportType"), event.transport()}});
    emitTransportMetrics(event);
}

void TarnikViewerOrchestrator::onProtocolConnected(const viewer::ViewerConnectEvent &event) {
    logger.info("TarnikViewerOrchestrator received onProtocolConnected(event: " + event.description() + ") event");
    emitAppClickMetric("AppClickToMivoConnect");
    services::Metrics::emitCount(
        "ConnectionSuccessWithTransportType", 1.0, {{std::string("TransportType"), event.transport()}});
    emitTransportMetrics(event);
}

void TarnikViewerOrchestrator::onProtocolDisconnected(const viewer::ViewerDisconnectEvent &event) {
    logger.info("TarnikViewerOrchestrator received onProtocolDisconnected(event: " + event.description() + ") event");
    services::Metrics::emitCount("DisconnectionReason." + event.protocolReasonDesc(), 1.0, {});
    std::shared_ptr<IQuorvelClientManager> cm;
    {
        std::lock_guard lock(mutex_);
        isCustomChannelOpen_ = false;
        isDisplayChannelReady_ = false;
        cm = quorvelClientManager;
    }
    if (!cm || !_tarnikViewer->getStreamingWindowState().isVisible()) {
        return;
    }
    switch (event.reason()) {
        case viewer::ViewerDisconnectReason::Normal:
        case viewer::ViewerDisconnectReason::AccessPermissionError:
        case viewer::ViewerDisconnectReason::ServerError:
            logger.debug(std::string(viewer::description(event.reason())) + " disconnect");
            break;
        case viewer::ViewerDisconnectReason::IdleTimeoutExpired:
        case viewer::ViewerDisconnectReason::TransportError:
            cm->reconnect(event.reason());
            break;
        case viewer::ViewerDisconnectReason::Evicted: {
            logger.info("Disconnected due to a server initiated eviction event");
            ErrorViewModel model(
                TranslationLabels::localizedString("SessionEviction", "SessionEviction"),
                TranslationErrorMessages::localizedString("SessionEvictionError", "SessionEvictionError"),
                ReturnAction::navigateHome);
            model.setErrorCode(std::nullopt);
            model.setStatusCode(std::nullopt);
            model.setTroubleshootingEnabled(true);
            (void)cm->stopViewer(false, false);
            cm->showErrorPage(model);
            break;
        }
    }
}

void TarnikViewerOrchestrator::onStreamingStarted() {
    logger.info("TarnikViewerOrchestrator received onStreamingStarted event");
    setUserControlState(UserControlState::Streaming);
    auto cm = clientManager();
    if (!cm) {
        return;
    }
    cm->setAppLaunchStreamingInProgress(false);
    if (auto windowManager = cm->quorvelClientWindowManager()) {
        windowManager->minimizeMainWindow();
    }
    if (auto menuManager = cm->applicationMenuManager()) {
        menuManager->showViewerMenu();
    }
}

void TarnikViewerOrchestrator::onStreamingStopped(bool endSession, bool shouldNavigateHome) {
    logger.info("TarnikViewerOrchestrator received onStreamingStopped(endSession: " + flagText(endSession) + ") event");
    if (auto cm = clientManager()) {
        cm->closeSession(endSession, shouldNavigateHome);
        if (auto menuManager = cm->applicationMenuManager()) {
            menuManager->showApplicationMenu();
        }
        cm->setIsReconnect(false);
    }
    setUserControlState(UserControlState::LoggedOut);
}

void TarnikViewerOrchestrator::onCustomChannelOpened(const viewer::ViewerCustomChannel &channel) {
    logger.info("TarnikViewerOrchestrator received onCustomChannelOpened(channel: " + channel.description() + " event");
    bool custom = false;
    bool display = false;
    {
        // Testing and setting the flags is one step with the display callback's, so one pair launches once.
        std::lock_guard lock(mutex_);
        if (isCustomChannelOpen_) {
            return;
        }
        isCustomChannelOpen_ = true;
        custom = isCustomChannelOpen_;
        display = isDisplayChannelReady_;
    }
    onCustomAndDisplayChannelReady(custom, display, custom && display);
}

void TarnikViewerOrchestrator::onDisplayChannelReady() {
    logger.info("TarnikViewerOrchestrator received onDisplayChannelReady event");
    bool custom = false;
    bool display = false;
    {
        std::lock_guard lock(mutex_);
        if (isDisplayChannelReady_) {
            return;
        }
        isDisplayChannelReady_ = true;
        custom = isCustomChannelOpen_;
        display = isDisplayChannelReady_;
    }
    emitAppClickMetric("AppClickToFirstFrame");
    services::Metrics::emitTime(
        "MivoConnectToFirstFrame",
        static_cast<double>(_tarnikViewer->getConnectToFirstFrameDuration()),
        services::MetrivoClientTypes::StandardUnit::milliseconds(),
        {});
    onCustomAndDisplayChannelReady(custom, display, custom && display);
}

void TarnikViewerOrchestrator::onCustomAndDisplayChannelReady(
    bool customChannelOpen, bool displayChannelReady, bool bothReady) {
    if (!bothReady) {
        logger.debug(
            "TarnikViewerOrchestrator received CustomChannelOpen: " + flagText(customChannelOpen) +
            " and DisplayChannelReady: " + flagText(displayChannelReady));
        return;
    }
    logger.info("TarnikViewerOrchestrator received both CustomChannelOpen and DisplayChannelReady events");
    platform::async::spawn(
        sharedPool(), [self = shared_from_this()] { return self->launchChosenApplication(); }, logger);
}

Task<void> TarnikViewerOrchestrator::launchChosenApplication() {
    std::optional<std::string> appId;
    std::optional<std::string> launchParams;
    {
        std::lock_guard lock(mutex_);
        appId = appIdToUse;
        launchParams = launchParamsToUse;
    }
    if (appId && !isBlank(*appId)) {
        std::exception_ptr failure;
        try {
            auto launching = launchAppAsync(*appId, launchParams);
            co_await std::move(launching);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            appIdToUse.reset();
        }
        if (failure) {
            logger.error("launchApp(" + *appId + " failed: " + platform::core::describeFailure(failure));
        }
    }
    platform::async::spawn(
        sharedPool(), [self = shared_from_this()] { return self->populateSupportedRegionalSettings(); }, logger);
}

void TarnikViewerOrchestrator::onCustomChannelClosed(const viewer::ViewerCustomChannel &channel) {
    logger.info("TarnikViewerOrchestrator received onCustomChannelClosed(channel: " + channel.description() + " event");
}

void TarnikViewerOrchestrator::onSwitchUserTriggered() {
    logger.info("TarnikViewerOrchestrator received onSwitchUserTriggered event");
    platform::async::spawn(
        sharedPool(), [self = shared_from_this()] { return self->sendSwitchUserRequest(); }, logger);
}

Task<void> TarnikViewerOrchestrator::sendSwitchUserRequest() {
    std::optional<dc::SwitchUserMessage> answer;
    std::exception_ptr failure;
    try {
        auto request = _kalvorDataChannelService->switchUserRequestAsync(dc::SwitchUserRequest{});
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error("Error while sending SwitchUserRequest: " + platform::core::describeFailure(failure));
    } else if (!answer) {
        logger.error("Error while sending SwitchUserRequest: Response is nil");
    } else if (!answer->success) {
        logger.error(
            "Error while sending SwitchUserRequest: " +
            (answer->error ? optionalText(answer->error->errorMessage) : std::string("nil")));
    } else {
        logger.info("Switch User message successfully sent to DataChannel");
    }
}

void TarnikViewerOrchestrator::onActivateApplicationManagerRequest() {
    logger.info("TarnikViewerOrchestrator received onActivateApplicationManagerRequest event");
    if (auto cm = clientManager()) {
        if (auto windowManager = cm->quorvelClientWindowManager()) {
            windowManager->activateMainWindow();
        }
    }
}

void TarnikViewerOrchestrator::onDisplayResolutionChangeUpdated(
    const std::shared_ptr<const viewer::ViewerDisplayResolution> &with) {
    logger.info("TarnikViewerOrchestrator received onDisplayResolutionChangeUpdated event");
    if (auto cm = clientManager()) {
        cm->setSelectedDisplayResolution(with);
    }
}

void TarnikViewerOrchestrator::onCustomToolbarItemSelected(const viewer::ViewerToolbarMenuItem &) {
    logger.info("TarnikViewerOrchestrator received onCustomToolbarItemSelected event");
}

void TarnikViewerOrchestrator::onToolbarVisibilityChanged(bool isVisible) {
    logger.info(
        "TarnikViewerOrchestrator received onToolbarVisibilityChanged event with isVisible value as " +
        flagText(isVisible) + ".");
    if (auto cm = clientManager()) {
        cm->setShowStreamingWindowToolbar(isVisible);
    }
}

void TarnikViewerOrchestrator::onStreamingWindowStatusChanged(const viewer::ViewerStreamingWindowState &newValue) {
    logger.info(
        "TarnikViewerOrchestrator received onStreamingWindowStatusChanged(new: " + newValue.description() + ") event");
    if (auto cm = clientManager()) {
        if (auto menuManager = cm->applicationMenuManager()) {
            menuManager->renderMenus();
        }
    }
}

void TarnikViewerOrchestrator::onViewerUserSettingUpdated(const viewer::ViewerUserSetting &newSetting) {
    (void)settingsService->setViewerSetting(newSetting);
}

void TarnikViewerOrchestrator::onKeyboardShortcut(const viewer::ViewerShortcut &shortcut) {
    logger.info("TarnikViewerOrchestrator received onKeyboardShortcut(shortcut: " + shortcut.description() + ")");
    if (auto cm = clientManager()) {
        cm->handleShortcut(shortcut);
    }
}

void TarnikViewerOrchestrator::onTarnikViewerBusy(bool isBusy) {
    logger.info("TarnikViewerOrchestrator received onTarnikViewerBusy(busy: " + flagText(isBusy) + ")");
    auto cm = clientManager();
    if (!cm) {
        logger.warning("quorvel client manager is null");
        return;
    }
    if (auto menuManager = cm->applicationMenuManager()) {
        menuManager->setViewerMenuItemsEnabled(!isBusy);
    }
}

std::string TarnikViewerOrchestrator::onTranslationRequest(
    viewer::ViewerTranslateType type, const std::string &key, const std::string &defaultText) {
    const char *typeName = "label";
    if (type == viewer::ViewerTranslateType::message) {
        typeName = "message";
    } else if (type == viewer::ViewerTranslateType::errorMessage) {
        typeName = "errorMessage";
    }
    logger.trace(
        std::string("TarnikViewerOrchestrator onTranslationRequest (type: ") + typeName + ", key: " + key + ") called");
    switch (type) {
        case viewer::ViewerTranslateType::label:
            return TranslationLabels::localizedString(key, defaultText);
        case viewer::ViewerTranslateType::message:
            return TranslationMessages::localizedString(key, defaultText);
        case viewer::ViewerTranslateType::errorMessage:
            return TranslationErrorMessages::localizedString(key, defaultText);
    }
    return defaultText;
}

// ---- regional settings ------------------------------------------------------------------------------------------

Task<void> TarnikViewerOrchestrator::onSaveRegionalSettingsAsync(
    std::string locale, std::string timezone, std::string inputMethod) {
    logger.info("TarnikViewerOrchestrator received onSaveRegionalSettings event");
    auto cm = clientManager();
    if (!cm) {
        co_return;
    }
    // A change the instance did not take is the pane's to show (it puts its choices back and tells the user), so
    // it reaches the pane as an error once logged. One the instance took and the portal failed to store is in
    // effect all the same: logged only.
    std::string refusal;
    std::exception_ptr failure;
    try {
        const viewer::ViewerRegionalSettings regional = cm->makeRegionalSettings(locale, timezone, inputMethod);
        auto request = _kalvorDataChannelService->setRegionalSettingsAsync(regionalSettingsRequest(regional));
        const auto answer = co_await std::move(request);
        if (!answer) {
            logger.error("setRegionalSettingsAsync: Response is nil");
            refusal = "the instance did not answer";
        } else if (!answer->success) {
            logger.error("setRegionalSettingsAsync Success is false: " + answer->errorMessage.value_or("(null)"));
            refusal = "the instance refused them: " + answer->errorMessage.value_or("no reason given");
        } else {
            logger.info("setRegionalSettingsAsync successful");
            try {
                auto persisting = cm->persistRegionalSettingsAsync(
                    viewer::ViewerRegionalSettings{regional.locale, regional.timezone, regional.inputMethod});
                co_await std::move(persisting);
            } catch (...) {
                logger.error(
                    "setRegionalSettingsAsync: call failed: " +
                    platform::core::describeFailure(std::current_exception()));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error("setRegionalSettingsAsync: call failed: " + platform::core::describeFailure(failure));
        std::rethrow_exception(failure);
    }
    if (!refusal.empty()) {
        throw services::ServiceError::validation(
            "TarnikViewerOrchestrator", "onSaveRegionalSettingsAsync", "Regional settings not applied: " + refusal);
    }
}

Task<void> TarnikViewerOrchestrator::populateSupportedRegionalSettings() {
    auto cm = clientManager();
    if (!cm) {
        logger.critical("quorvelClientManager is nil in TarnikViewerOrchestrator");
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto request =
            _kalvorDataChannelService->getSupportedRegionalSettingsAsync(dc::GetSupportedRegionalSettingsRequest{});
        const auto answer = co_await std::move(request);
        if (!answer) {
            logger.error("getSupportedRegionalSettingsAsync: Response is nil");
            co_return;
        }
        if (!answer->success) {
            logger.error("getSupportedRegionalSettingsAsync Success is false: " + optionalText(answer->errorMessage));
            co_return;
        }
        logger.info("getSupportedRegionalSettingsAsync successful");
        cm->updateSupportedRegionalSettings(*answer);
        platform::async::spawn(
            sharedPool(),
            [self = shared_from_this()] { return self->setPersistedRegionalSettingsOnInstance(); },
            logger);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error("getSupportedRegionalSettingsAsync: call failed: " + platform::core::describeFailure(failure));
    }
}

Task<void> TarnikViewerOrchestrator::setPersistedRegionalSettingsOnInstance() {
    auto cm = clientManager();
    if (!cm) {
        logger.critical("quorvelClientManager is nil in TarnikViewerOrchestrator");
        co_return;
    }
    std::exception_ptr failure;
    try {
        const viewer::ViewerRegionalSettings current = cm->getCurrentRegionalSettings();
        auto request = _kalvorDataChannelService->setRegionalSettingsAsync(regionalSettingsRequest(current));
        const auto answer = co_await std::move(request);
        if (!answer) {
            logger.error("setPersistedRegionalSettings: Response is nil");
            co_return;
        }
        if (!answer->success) {
            logger.error("setPersistedRegionalSettings: Success is false: " + optionalText(answer->errorMessage));
            co_return;
        }
        logger.info("setPersistedRegionalSettings successful");
        cm->setEffectiveRegionalSettingsToCurrentRegionalSettings(answer->regionalSettings);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger.error(
            "setPersistedRegionalSettingsOnInstanceAsync: call failed: " + platform::core::describeFailure(failure));
    }
}

viewer::ViewerRegionalSettingsMetadata TarnikViewerOrchestrator::onGetSupportedRegionalSettings() {
    logger.debug("TarnikViewerOrchestrator onGetSupportedRegionalSettings called");
    auto cm = clientManager();
    return cm ? cm->getSupportedRegionalSettings() : viewer::ViewerRegionalSettingsMetadata{};
}

std::optional<viewer::ViewerRegionalSettings> TarnikViewerOrchestrator::onGetCurrentRegionalSettings() {
    logger.debug("TarnikViewerOrchestrator onGetCurrentRegionalSettings called");
    auto cm = clientManager();
    if (!cm) {
        return std::nullopt;
    }
    return cm->getCurrentRegionalSettings();
}

// ---- server notifications ---------------------------------------------------------------------------------------

void TarnikViewerOrchestrator::showOverlay(const std::string &labelKey, bool showProgress) {
    _tarnikViewer->showTransitionMessage(true, label(labelKey), showProgress);
}

void TarnikViewerOrchestrator::hideOverlay() {
    _tarnikViewer->showTransitionMessage(false, "", false);
}

void TarnikViewerOrchestrator::handleNotificationMessage(const dc::ServerMessage &message) {
    auto cm = clientManager();
    if (!cm) {
        logger.critical("quorvelClientManager is nil in TarnikViewerOrchestrator");
        return;
    }
    using Type = dc::ServerMessageType;
    switch (message.messageType.value_or(Type::Notification)) {
        case Type::RequestDisplayLogonForm:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: requestdisplaylogonform) message");
            if (!message.requestDisplayLogonFormMessage) {
                logger.error("requestDisplayLogonFormMessage returned empty");
                return;
            }
            showLogonForm(*message.requestDisplayLogonFormMessage, *cm);
            return;
        case Type::LogonResult:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: logonresult) message");
            handleLogonResult(message.logonResultMessage, *cm);
            return;
        case Type::AddApplications:
            if (!message.addApplicationsMessage) {
                logger.error(
                    "TarnikViewerOrchestrator received ServerMessage(type: addapplications), but no applications were "
                    "found");
                return;
            }
            cm->onApplicationsAdded(message.addApplicationsMessage->applications);
            return;
        case Type::RemoveApplications:
            if (!message.removeApplicationsMessage) {
                logger.error(
                    "TarnikViewerOrchestrator received ServerMessage(type: removeapplications), but no application ids "
                    "were found");
                return;
            }
            cm->onApplicationsRemoved(message.removeApplicationsMessage->applicationIds);
            return;
        case Type::ClearApplications:
            if (message.clearApplicationsMessage) {
                cm->onApplicationsCleared();
            }
            return;
        case Type::NotifyUserProfileLoadStatus:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: notifyuserprofileloadstatus) message");
            if (!message.notifyUserProfileLoadStatusMessage) {
                logger.error("notifyUserProfileLoadStatusMessage returned empty");
                return;
            }
            notifyUserProfileLoadStatus(*message.notifyUserProfileLoadStatusMessage);
            return;
        case Type::NotifyLifecycleHookStatus:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: notifylifecyclehookstatus) message");
            if (!message.notifyLifecycleHookStatusMessage) {
                logger.error("notifyLifecycleHookStatusMessage returned empty");
                return;
            }
            notifyLifecycleHookStatus(*message.notifyLifecycleHookStatusMessage);
            return;
        case Type::NotifyAppBlockStatus:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: notifyappblockstatus) message");
            if (!message.notifyAppBlockStatusMessage) {
                logger.error("notifyAppBlockStatusMessage returned empty");
                return;
            }
            notifyAppBlockStatusMessage(*message.notifyAppBlockStatusMessage);
            return;
        case Type::GetUserLogonCertificate:
            if (certificateBasedAuthManager->isConfigured()) {
                certificateBasedAuthManager->sendCertificate();
            } else {
                logger.error(
                    "TarnikViewerOrchestrator received ServerMessage(type: getuserlogoncertificate), but no certficate "
                    "was initialized");
            }
            return;
        default:
            logger.info("TarnikViewerOrchestrator received ServerMessage(type: unknown) message");
            return;
    }
}

void TarnikViewerOrchestrator::showLogonForm(
    const dc::RequestDisplayLogonFormMessage &message, IQuorvelClientManager &cm) {
    const bool smartcard = message.smartcardLogonEnabled;
    const bool password = message.passwordLogonEnabled.value_or(false);
    UserLoginType kind = UserLoginType::Password;
    if (smartcard && password) {
        kind = UserLoginType::PasswordAndSmartcard;
    } else if (smartcard) {
        kind = UserLoginType::Smartcard;
    } else if (!password) {
        logger.warning(
            "Received requestDisplayLogonFormMessage with no logon type enabled, using password logon as default");
    }
    const std::vector<std::string> users = message.instanceUsers.value_or(std::vector<std::string>{});
    if (auto windowManager = cm.quorvelClientWindowManager()) {
        windowManager->showLogonWindow(kind, users);
    }
    _tarnikViewer->setAllToolBarItemsEnabled(false);
    setUserControlState(UserControlState::LoggedOut);
    showOverlay(cm.isBuilderSession() ? "SwitchUserTransitionMessage" : "FleetLoginTransitionMessage", false);
}

void TarnikViewerOrchestrator::handleLogonResult(
    const std::optional<dc::LogonResultMessage> &message, IQuorvelClientManager &cm) {
    if (message && message->success) {
        bool wasLoggingIn = false;
        {
            std::lock_guard lock(mutex_);
            wasLoggingIn = userControlState_ == UserControlState::LoggingIn;
            if (wasLoggingIn) {
                userControlState_ = UserControlState::Streaming;
            }
        }
        if (!wasLoggingIn) {
            logger.info("LogonResult received successfully without having a corresponding logonRequest");
            return;
        }
        hideOverlay();
        _tarnikViewer->setAllToolBarItemsEnabled(true);
        logger.info("LogonResult received successfully");
        return;
    }
    if (certificateBasedAuthManager->isConfigured()) {
        if (message && message->certificateAuthFallback == dc::CertificateAuthFallback::Password) {
            if (auto windowManager = cm.quorvelClientWindowManager()) {
                windowManager->showLogonWindow(UserLoginType::Password, {});
            }
            _tarnikViewer->setAllToolBarItemsEnabled(false);
            setUserControlState(UserControlState::LoggedOut);
            showOverlay("FleetLoginTransitionMessage", false);
        } else {
            logger.error("Certificate based auth failed, no or unsupported fallback options provided");
        }
        return;
    }
    std::optional<std::string> errorMessage;
    if (message && message->error) {
        errorMessage = message->error->errorMessage;
    }
    logger.error("Error when calling Logon. LogonResult error: " + optionalText(errorMessage));
}

void TarnikViewerOrchestrator::notifyUserProfileLoadStatus(const dc::NotifyUserProfileLoadStatusMessage &message) {
    auto cm = clientManager();
    if (!cm) {
        logger.critical("quorvelClientManager is nil in TarnikViewerOrchestrator");
        return;
    }
    if (cm->isBuilderSession()) {
        logger.info("TarnikViewerOrchestrator: Skipping NotifyUserProfileLoadStatus message for ImageBuilder and "
                    "AppBlockBuilder.");
        return;
    }
    switch (message.status) {
        case dc::UserProfileLoadStatus::Succeeded:
            logger.info("TarnikViewerOrchestrator: Handle user profile load success.");
            return;
        case dc::UserProfileLoadStatus::Pending:
            logger.info("TarnikViewerOrchestrator: Handle user profile load pending.");
            showOverlay("UserProfilePersistenceSpinnerMessage", true);
            return;
        default:
            logger.warning(
                "TarnikViewerOrchestrator: Handle user profile load failed with status " +
                std::to_string(static_cast<std::int32_t>(message.status)));
            return;
    }
}

void TarnikViewerOrchestrator::notifyLifecycleHookStatus(const dc::NotifyLifecycleHookStatusMessage &message) {
    auto cm = clientManager();
    if (!cm) {
        logger.critical("quorvelClientManager is nil in TarnikViewerOrchestrator");
        return;
    }
    if (cm->isBuilderSession()) {
        logger.info("TarnikViewerOrchestrator: Skipping NotifyLifecycleHookStatus message for ImageBuilder and "
                    "AppBlockBuilder.");
        return;
    }
    switch (message.status) {
        case dc::LifecycleHookStatus::Succeeded:
            logger.info("TarnikViewerOrchestrator: Handle Lifecycle hook load success.");
            return;
        case dc::LifecycleHookStatus::Pending:
            logger.info("TarnikViewerOrchestrator: Handle Lifecycle hook load pending.");
            showOverlay("LifecycleHookSpinnerMessage", true);
            return;
        default:
            logger.warning(
                "TarnikViewerOrchestrator: Handle Lifecycle hook load failed with status " +
                std::to_string(static_cast<std::int32_t>(message.status)));
            return;
    }
}

void TarnikViewerOrchestrator::notifyAppBlockStatusMessage(const dc::NotifyAppBlockStatusMessage &message) {
    if (message.deploymentDetails.empty()) {
        logger.warning("TarnikViewerOrchestratorL: notifyAppBlockStatus received with empty deploymentDetails");
        return;
    }
    const dc::AppBlockDeploymentDetail &detail = message.deploymentDetails.front();
    logger.info("App block status: " + dc::toString(detail.status));
    switch (detail.status) {
        case dc::AppBlockStatus::Preparing:
            showOverlay("ElasticFleetPreparingApps", true);
            return;
        case dc::AppBlockStatus::Connecting:
            showOverlay("ElasticFleetConnecting", true);
            return;
        case dc::AppBlockStatus::Failed:
            if (detail.error) {
                const std::string text = detail.error->errorMessage.value_or("");
                _tarnikViewer->showInfoNotification(label("ElasticFleetErrorDialogTitle"), text);
                logger.error("TarnikViewerOrchestrator: AppBlockDeployment failed with the following error: " + text);
            } else {
                logger.error("TarnikViewerOrchestrator: AppBlockDeployment failed.");
            }
            return;
        default:
            _tarnikViewer->showInfoNotification(
                label("ElasticFleetErrorDialogTitle"),
                TranslationErrorMessages::localizedString(
                    "ElasticFleetAppDeploymentTimeout", "ElasticFleetAppDeploymentTimeout") +
                    "\n\nAffected AppBlock: " + detail.appBlockName);
            logger.error("TarnikViewerOrchestrator: AppBlockDeployment timed out.");
            return;
    }
}

} // namespace app
