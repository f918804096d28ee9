#include "viewer/ViewerManager.h"

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IFileStorageManagerWindowController.h"
#include "viewer/INotificationManager.h"
#include "viewer/IPopupWindowController.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/IUserSettingsWindowController.h"
#include "viewer/IWindowControllerFactory.h"
#include "viewer/KeyboadHandler.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerShortcut.h"
#include "viewer/ViewerTextHelpers.h"
#include "viewer/streaming/StreamingWindowController.h"

#include "protocols/AVPlugin.h"
#include "protocols/DeviceEntity.h"
#include "protocols/MivoProtocolConfiguration.h"
#include "protocols/PCoIPProtocolConfiguration.h"
#include "protocols/PrintJobItem.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolDisconnectReason.h"

#include "platform/logging/LogManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/MainThread.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/Error.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Uuid.h"

#include <array>
#include <exception>

#include "ViewerManagerAdapterDelegates.h"

namespace viewer {

using protocols::ProtocolState;

// -- construction ---------------------------------------------------------------------------------------------------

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
        platform::logging::getLogger());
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

ViewerManager::~ViewerManager() {
    std::lock_guard lock(mutex_);
    if (fAdapterDelegates) {
        fAdapterDelegates->revoke();
    }
}

void ViewerManager::setWallClock(WallClock clock) {
    wallClock_ = std::move(clock);
}

// -- delegate property ----------------------------------------------------------------------------------------------

std::shared_ptr<TarnikViewerDelegate> ViewerManager::tarnikViewerDelegate() const {
    return currentDelegate();
}

void ViewerManager::setTarnikViewerDelegate(std::shared_ptr<TarnikViewerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    tarnikViewerDelegate_ = std::move(delegate);
}

// -- shared fields ----------------------------------------------------------------------------------------------------

std::shared_ptr<protocols::ProtocolAdapter> ViewerManager::currentAdapter() const {
    std::lock_guard lock(mutex_);
    return fProtocolAdapter;
}

std::shared_ptr<protocols::AVPlugin> ViewerManager::avPluginWhileStreaming(bool orConnected) const {
    auto adapter = currentAdapter();
    if (!adapter) {
        return nullptr;
    }
    const auto state = adapter->state();
    if (state != protocols::ProtocolState::streaming &&
        !(orConnected && state == protocols::ProtocolState::connected)) {
        return nullptr;
    }
    return adapter->avPlugin();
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

} // namespace viewer
