#include "viewer/ViewerManager.h"

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IWindowControllerFactory.h"
#include "viewer/TarnikViewerDelegate.h"

#include "common/LogManager.h"

namespace viewer {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

std::shared_ptr<ViewerManager> ViewerManager::create(
    std::shared_ptr<protocols::IProtocolAdapterFactory> protocolAdapterFactory,
    std::shared_ptr<IWindowControllerFactory> windowControllerFactory,
    std::shared_ptr<IPopupWindowController> popupWindowController,
    std::shared_ptr<ISessionAlertWindowController> sessionAlertWindowController,
    std::shared_ptr<IDisplayLayoutManager> displayLayoutManager,
    std::shared_ptr<INotificationManager> notificationManager,
    std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate) {
    return create(
        std::move(protocolAdapterFactory),
        std::move(windowControllerFactory),
        std::move(popupWindowController),
        std::move(sessionAlertWindowController),
        std::move(displayLayoutManager),
        std::move(notificationManager),
        std::move(sessionMetricTrackerDelegate),
        common::getLogger());
}

std::shared_ptr<ViewerManager> ViewerManager::create(
    std::shared_ptr<protocols::IProtocolAdapterFactory> protocolAdapterFactory,
    std::shared_ptr<IWindowControllerFactory> windowControllerFactory,
    std::shared_ptr<IPopupWindowController> popupWindowController,
    std::shared_ptr<ISessionAlertWindowController> sessionAlertWindowController,
    std::shared_ptr<IDisplayLayoutManager> displayLayoutManager,
    std::shared_ptr<INotificationManager> notificationManager,
    std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate,
    platform::logging::Logger logger) {
    std::shared_ptr<ViewerManager> manager(new ViewerManager(
        std::move(protocolAdapterFactory),
        std::move(windowControllerFactory),
        std::move(popupWindowController),
        std::move(sessionAlertWindowController),
        std::move(displayLayoutManager),
        std::move(notificationManager),
        std::move(sessionMetricTrackerDelegate),
        std::move(logger)));
    manager->displayLayoutManager->configure(manager);
    return manager;
}

ViewerManager::ViewerManager(
    std::shared_ptr<protocols::IProtocolAdapterFactory> protocolAdapterFactory,
    std::shared_ptr<IWindowControllerFactory> windowControllerFactory,
    std::shared_ptr<IPopupWindowController> popupWindowController,
    std::shared_ptr<ISessionAlertWindowController> sessionAlertWindowController,
    std::shared_ptr<IDisplayLayoutManager> displayLayoutManager,
    std::shared_ptr<INotificationManager> notificationManager,
    std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate,
    platform::logging::Logger logger)
    : logger_(std::move(logger)), wallClock_([] { return std::chrono::system_clock::now(); }),
      protocolAdapterFactory(std::move(protocolAdapterFactory)),
      windowControllerFactory(std::move(windowControllerFactory)),
      displayLayoutManager(std::move(displayLayoutManager)), notificationManager(std::move(notificationManager)),
      sessionMetricTrackerDelegate(std::move(sessionMetricTrackerDelegate)),
      fviewerPopupController(std::move(popupWindowController)),
      fviewerAlertController(std::move(sessionAlertWindowController)) {
    fStreamingPerformanceWindowController = this->windowControllerFactory->createStreamingPerformanceWindowController();
    fSelectedMonitorsWindowController = this->windowControllerFactory->createSelectedMonitorsWindowController();
    fUserSettingsWindowController = this->windowControllerFactory->createUserSettingsWindowController();
    fFileStorageManagerWindowController = this->windowControllerFactory->createFileStorageManagerWindowController();
}

ViewerManager::~ViewerManager() = default;

void ViewerManager::setWallClock(WallClock clock) {
    wallClock_ = std::move(clock);
}

void ViewerManager::onProtocolStateChanged(const std::shared_ptr<protocols::ProtocolStateChange> &change) {}
void ViewerManager::onProtocolEvent(const std::shared_ptr<protocols::ProtocolEventNotification> &event) {}
void ViewerManager::onAudioStateChange(const std::shared_ptr<protocols::ProtocolAVStateChange> &change) {}
void ViewerManager::onWebcamStateChange(
    const std::string &name, const std::shared_ptr<protocols::ProtocolAVStateChange> &change) {}
bool ViewerManager::isMicrophoneEnabledByDefault() {
    return false;
}
std::optional<std::string> ViewerManager::getLastActiveWebcamName() {
    return std::nullopt;
}
void ViewerManager::onCustomChannelOpened(const std::string &channelNamespace, const std::string &name) {}
void ViewerManager::onCustomChannelClosed(const std::string &channelNamespace, const std::string &name) {}
void ViewerManager::onReceivedCustomChannelMessage(
    const std::string &channelNamespace, const std::string &name, const std::vector<std::uint8_t> &message) {}
void ViewerManager::onSetupEventHandlers(const std::shared_ptr<protocols::IMacOSKeyboardEventHandler> &handler) {}
bool ViewerManager::isControlClickAsRightClickEnabled() const {
    return false;
}
void ViewerManager::onControlAltShiftAndKeyShortcut(const std::string &key) {}
void ViewerManager::onControlAltAndKeyShortcut(const std::string &key) {}
void ViewerManager::onControlShiftAndKeyShortcut(const std::string &key) {}
void ViewerManager::onShiftAltAndKeyShortcut(const std::string &key) {}
void ViewerManager::onHandleIdleWarningNotification(std::optional<std::chrono::system_clock::time_point> disconnectAt) {
}
void ViewerManager::onHandlePrintJobNotification(const std::string &resourceId) {}
void ViewerManager::onWindowGotFocus() {}
void ViewerManager::onWindowLostFocus() {}
ViewerCommandResult
ViewerManager::sendCustomChannelMessage(const ViewerCustomChannel &channel, std::span<const std::uint8_t> data) {
    return {false, std::nullopt};
}
std::shared_ptr<TarnikViewerDelegate> ViewerManager::tarnikViewerDelegate() const {
    return currentDelegate();
}
void ViewerManager::setTarnikViewerDelegate(std::shared_ptr<TarnikViewerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    tarnikViewerDelegate_ = std::move(delegate);
}
platform::async::Task<ViewerCommandResult>
ViewerManager::start(std::shared_ptr<ViewerClientInfo> client, std::shared_ptr<ViewerConfiguration> config, bool) {
    co_return ViewerCommandResult{false, std::nullopt};
}
ViewerCommandResult ViewerManager::stop(bool shouldNavigateHome) {
    return ViewerCommandResult::succeeded();
}
ViewerCommandResult ViewerManager::stopAndEndSession(bool shouldNavigateHome) {
    return ViewerCommandResult::succeeded();
}
void ViewerManager::notifyShutdown() {}
ViewerCommandResult ViewerManager::updateStreamingWindowState(ViewerStreamingWindowStateAction to) {
    return {false, std::nullopt};
}
void ViewerManager::showTransitionMessage(bool show, const std::string &text, bool showProgress) {}
void ViewerManager::confirmEndSession(bool endSession, bool shouldNavigateHome) {}
bool ViewerManager::enableWebcam(const std::string &id) {
    return false;
}
bool ViewerManager::enableMicrophone() {
    return false;
}
std::vector<std::shared_ptr<protocols::DeviceEntity>> ViewerManager::getWebcamDevices() {
    return {};
}

std::shared_ptr<protocols::ProtocolAdapter> ViewerManager::currentAdapter() const {
    std::lock_guard lock(mutex_);
    return fProtocolAdapter;
}
std::shared_ptr<ViewerConfiguration> ViewerManager::currentConfig() const {
    std::lock_guard lock(mutex_);
    return fViewerConfig;
}
std::shared_ptr<ViewerClientInfo> ViewerManager::currentClientInfo() const {
    std::lock_guard lock(mutex_);
    return fClientInfo;
}
std::shared_ptr<TarnikViewerDelegate> ViewerManager::currentDelegate() const {
    std::lock_guard lock(mutex_);
    return tarnikViewerDelegate_;
}
bool ViewerManager::isInAutoReconnectMode() const {
    std::lock_guard lock(mutex_);
    return fIsInAutoReconnectMode;
}
bool ViewerManager::isInStreamingMode() const {
    std::lock_guard lock(mutex_);
    return fIsInStreamingMode;
}
std::string
ViewerManager::translate(ViewerTranslateType type, const std::string &key, const std::string &defaultText) const {
    auto delegate = currentDelegate();
    return delegate ? delegate->onTranslationRequest(type, key, defaultText) : defaultText;
}
std::shared_ptr<IViewerManager> ViewerManager::self() {
    return shared_from_this();
}

#pragma GCC diagnostic pop

} // namespace viewer
