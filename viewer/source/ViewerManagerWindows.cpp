// The viewer's window events, full-screen modes, display layout, window operations, resolutions, relative mouse,
// toolbars and settings. Stubs until their bodies arrive: each answers neutrally.

#include "viewer/ViewerManager.h"

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"

#include "protocols/ProtocolAdapter.h"

namespace viewer {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Full screen and window events.

void ViewerManager::toggleFullscreen() {}

void ViewerManager::toggleFullscreenAllMonitors() {}

void ViewerManager::toggleFullscreenSelectedMonitors(const std::vector<ScreenEntity> &selectedScreens) {}

void ViewerManager::toggleFullscreenMultipleMonitors(const std::vector<ScreenEntity> &screens) {}

void ViewerManager::prepareFullscreenTransition() {}

void ViewerManager::showSelectedMonitorsWindow() {}

bool ViewerManager::updateStreamingViewSize(const std::shared_ptr<const ViewerDisplayResolution> &resolution) {
    return false;
}

void ViewerManager::onWindowChangeResolution(
    const std::shared_ptr<IStreamingWindowController> &window, platform::core::Size to) {}

void ViewerManager::onWindowEnteredFullscreen(const std::shared_ptr<IStreamingWindowController> &window) {}

void ViewerManager::onWindowExitFullscreen(const std::shared_ptr<IStreamingWindowController> &window) {}

std::vector<std::shared_ptr<IStreamingWindowController>>
ViewerManager::onWindowClosing(const std::shared_ptr<IStreamingWindowController> &window) {
    return {};
}

bool ViewerManager::onWindowShouldClose(const std::shared_ptr<IStreamingWindowController> &window) {
    return true;
}

// Display layout.

void ViewerManager::onDisplayChannelReady() {
    if (auto delegate = currentDelegate()) {
        delegate->onDisplayChannelReady();
    }
}

std::shared_ptr<protocols::DisplayLayoutPair> ViewerManager::getDisplayLayoutPair(bool multiScreens) {
    return displayLayoutManager->getDisplayLayoutPair(multiScreens);
}

void ViewerManager::onDisplayLayoutRequested() {}

std::vector<std::shared_ptr<protocols::ProtocolStreamingWindow>>
ViewerManager::onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<protocols::DisplayLayout> &layout) {
    auto windows = displayLayoutManager->updateReceivedDisplayLayout(layout);
    return {windows.begin(), windows.end()};
}

void ViewerManager::onReceivedDisplayLayoutUpdated(bool succeed) {}

std::shared_ptr<protocols::DisplayLayout> ViewerManager::getReceivedDisplayLayout() {
    return displayLayoutManager->receivedDisplayLayout();
}

void ViewerManager::setCursorImage(
    const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) {}

void ViewerManager::setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) {}

void ViewerManager::receiveLayoutTimerCallback() {}

void ViewerManager::updateStreamingMode(bool isBestQuality) {}

void ViewerManager::updateKeyboardPreferences(bool asAltKey, bool asCtrlKey) {}

// Operations for the application and the viewer's windows.

void ViewerManager::centerWindowOnStreamingWindow(const std::shared_ptr<platform::ui::Window> &window, bool flag) {}

void ViewerManager::showNotificationWindow() {}

ViewerCommandResult ViewerManager::showFileStorageManagerUI() {
    return ViewerCommandResult::succeeded();
}

ViewerCommandResult ViewerManager::showUserSettingsUI() {
    return ViewerCommandResult::succeeded();
}

ViewerCommandResult ViewerManager::showPerformanceWindow() {
    return {false, std::nullopt};
}

void ViewerManager::refreshUserSettingsWindow() {}

void ViewerManager::triggerSwitchUser() {}

ViewerStreamingWindowState ViewerManager::getMainWindowState() {
    auto main = displayLayoutManager->mainWindowController();
    if (!main) {
        return {false, false, false, false, {}, 0};
    }
    const bool visible = main->isVisible();
    return {visible, visible && main->isFullscreen(), false, visible && main->isMiniaturized(), {}, 0};
}

bool ViewerManager::hasNotifications() {
    return false;
}

std::shared_ptr<protocols::FileStorage> ViewerManager::getFileStorage() {
    return {};
}

std::shared_ptr<protocols::Printer> ViewerManager::getPrinter() {
    return {};
}

std::pair<bool, bool> ViewerManager::getFilePermissions() {
    return {false, false};
}

bool ViewerManager::getPrinterPermissions() {
    return false;
}

bool ViewerManager::disableWebcam() {
    return false;
}

bool ViewerManager::disableMicrophone() {
    return false;
}

std::shared_ptr<protocols::ProtocolAdapter> ViewerManager::getProtocolAdapter() {
    return currentAdapter();
}

std::shared_ptr<ViewerConfiguration> ViewerManager::getViewerConfiguration() {
    return currentConfig();
}

std::optional<std::string> ViewerManager::getActiveWebcamName() {
    return std::nullopt;
}

bool ViewerManager::isWebcamAvailable() {
    return false;
}

bool ViewerManager::isMicrophoneActive() {
    return false;
}

bool ViewerManager::isMicrophoneAvailable() {
    return false;
}

bool ViewerManager::setCommandKeyMode(bool asCtrlKey) {
    return false;
}

bool ViewerManager::setOptionKeyMode(bool asAltKey) {
    return false;
}

bool ViewerManager::isCommandToControlEnabled() {
    return false;
}

bool ViewerManager::isOptionToAltEnabled() {
    return false;
}

std::shared_ptr<IWindowControllerFactory> ViewerManager::getWindowControllerFactory() {
    return windowControllerFactory;
}

bool ViewerManager::isRememberAVSettingsForEachSession() {
    return false;
}

bool ViewerManager::hasKeyboardHandler() {
    std::lock_guard lock(mutex_);
    return keyboardHandler != nullptr;
}

std::shared_ptr<IKeyboadHandler> ViewerManager::getKeyboardHandler() {
    std::lock_guard lock(mutex_);
    return keyboardHandler;
}

// Resolutions, window state, high-DPI mode and session figures.

ViewerStreamingWindowState ViewerManager::getStreamingWindowState() {
    return {false, false, false, false, {}, 0};
}

std::shared_ptr<platform::ui::Window> ViewerManager::getStreamingWindow() {
    return {};
}

std::vector<std::shared_ptr<const ViewerDisplayResolution>> ViewerManager::getSupportedDisplayResolutions() {
    return {};
}

bool ViewerManager::isSupportedDisplayResolution(platform::core::Size dr) {
    return false;
}

std::shared_ptr<const ViewerDisplayResolution> ViewerManager::getCurrentDisplayResolution() {
    return displayLayoutManager->currentDisplayResolution();
}

bool ViewerManager::isHighDpiModeEnabled() {
    return fIsHighDpiModeEnabled;
}

void ViewerManager::setIsHighDpiModeEnabled(bool to) {
    fIsHighDpiModeEnabled = to;
}

bool ViewerManager::sizeAllowsHighDpiMode(platform::core::Size size) {
    return false;
}

bool ViewerManager::isInHighDpiMode() {
    return false;
}

std::optional<bool> ViewerManager::getDisplayMode() {
    return std::nullopt;
}

bool ViewerManager::setDisplayMode(bool bestQuality) {
    return false;
}

bool ViewerManager::isMultiMonitorMode() {
    return displayLayoutManager->isMultiMonitorMode();
}

std::int64_t ViewerManager::getConnectToFirstFrameDuration() {
    return 0;
}

std::string ViewerManager::getProtocolName() {
    return {};
}

// Relative mouse mode, toolbars, shortcuts and user settings.

ViewerCommandResult ViewerManager::triggerRelativeMouseMode() {
    return {false, std::nullopt};
}

bool ViewerManager::isRelativeMouseModeActive() {
    auto adapter = currentAdapter();
    return adapter && adapter->isRelativeMouseModeActive();
}

void ViewerManager::refreshToolbarsOnMainThread() {}

ViewerCommandResult ViewerManager::toggleToolbarVisibility(bool isVisible) {
    return {false, std::nullopt};
}

ViewerCommandResult ViewerManager::sendShortcut(const ViewerShortcut &shortcut) {
    return {false, std::nullopt};
}

ViewerCommandResult ViewerManager::triggerSwitchApp() {
    return {false, std::nullopt};
}

void ViewerManager::updateViewerUserSetting(const ViewerUserSetting &setting) {}

void ViewerManager::updateRegionalSettingsEnabled(bool enabled) {}

#pragma GCC diagnostic pop

} // namespace viewer
