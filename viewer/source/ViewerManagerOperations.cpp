// The window operations of a session's life: closing the session and the auxiliary windows, leaving full screen,
// notifications and session alerts, and the toolbars' state.

#include "viewer/ViewerManager.h"

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IFileStorageManagerWindowController.h"
#include "viewer/INotificationManager.h"
#include "viewer/IPopupWindowController.h"
#include "viewer/ISelectedMonitorsWindowController.h"
#include "viewer/ISessionAlertWindowController.h"
#include "viewer/IStreamingPerformanceWindowController.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/IUserSettingsWindowController.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerInfoJobItem.h"

#include "protocols/ProtocolAdapter.h"

#include "platform/async/MainThread.h"
#include "platform/foundation/Uuid.h"

namespace viewer {

using platform::async::executeOnMainThread;

// Main thread.
void ViewerManager::exitFullscreenMode() {
    auto main = displayLayoutManager->mainWindowController();
    if (!main) {
        throw ViewerError::error("main window controller is nil");
    }
    if (displayLayoutManager->getFullScreenMode() == protocols::FullScreenMode::windowed) {
        return;
    }
    displayLayoutManager->closeSecondaryWindowControllers();
    if (main->isFullscreen()) {
        main->exitFullscreen();
    }
}

void ViewerManager::closeSessionAndNotify(bool endSession, bool shouldNavigateHome) {
    if (auto adapter = currentAdapter()) {
        adapter->closeSession();
    }
    if (auto delegate = currentDelegate()) {
        delegate->onStreamingStopped(endSession, shouldNavigateHome);
    }
}

// Main thread; the streaming windows are not touched.
void ViewerManager::closeAuxiliaryWindows() {
    if (fFileStorageManagerWindowController) {
        fFileStorageManagerWindowController->closeWindow();
    }
    if (fUserSettingsWindowController) {
        fUserSettingsWindowController->closeWindow();
    }
    fviewerPopupController->closeNotificationWindow();
    if (fStreamingPerformanceWindowController) {
        fStreamingPerformanceWindowController->closeStreamingPerformanceWindow();
    }
    if (fSelectedMonitorsWindowController) {
        fSelectedMonitorsWindowController->closeWindow();
    }
    fviewerAlertController->closeSessionAlertWindow();
}

// Main thread.
void ViewerManager::removeAllWindowControllers(bool stopStreaming) {
    displayLayoutManager->closeAllWindowControllers(stopStreaming);
}

void ViewerManager::showInfoNotification(
    const std::string &title, const std::string &message, std::optional<std::string> jobTag) {
    notificationManager->addInfoJob(std::make_shared<ViewerInfoJobItem>(
        platform::foundation::Uuid::random().uuidString(),
        title,
        message,
        std::nullopt,
        std::nullopt,
        wallClock_(),
        std::move(jobTag)));
}

void ViewerManager::showInfoNotification(const std::string &title, const std::string &message) {
    showInfoNotification(title, message, std::nullopt);
}

void ViewerManager::showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &item) {
    auto keep = shared_from_this();
    executeOnMainThread([keep, item] {
        if (!keep->getMainWindowState().isVisible()) {
            keep->logger_.warning(
                "Notification window (title: " + item->title() + ", msg: " + item->message() +
                ") can not be shown as streaming window is not visible.");
            return;
        }
        keep->fviewerAlertController->showSessionAlertWindow(item);
    });
    notificationManager->addInfoJob(item);
}

void ViewerManager::closeSessionAlertWindow() {
    auto keep = shared_from_this();
    executeOnMainThread([keep] {
        keep->fviewerAlertController->closeSessionAlertWindow();
        keep->logger_.info("Session Alert window was closed.");
    });
}

void ViewerManager::setAllToolBarItemsEnabled(bool to) {
    auto keep = shared_from_this();
    executeOnMainThread([keep, to] { keep->setAllToolBarItemsEnabledNow(to); });
}

// Main thread.
void ViewerManager::setAllToolBarItemsEnabledNow(bool to) {
    logger_.debug(std::string("Setting the toolbar items enabled to: ") + (to ? "true" : "false"));
    displayLayoutManager->setAllToolBarItemsEnabled(to);
    if (auto delegate = currentDelegate()) {
        delegate->onTarnikViewerBusy(!to);
    }
}

// Main thread.
void ViewerManager::refreshToolbars() {
    updateToolbarRelativeMouseMode();
    displayLayoutManager->refreshAllToolbars();
}

// Main thread.
void ViewerManager::updateToolbarRelativeMouseMode() {
    const bool active = isRelativeMouseModeActive();
    const auto text = translate(
        ViewerTranslateType::message,
        "ExitRelativeMouseModeMessage",
        "Press Ctrl + Shift + F8 to exit relative mouse mode");
    displayLayoutManager->setToolbarRelativeMouseMode(active, text);
}

} // namespace viewer
