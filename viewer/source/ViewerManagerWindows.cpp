// The viewer's window events and full-screen modes, and its operations on the application's and the viewer's
// windows.

#include "viewer/ViewerManager.h"

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IFileStorageManagerWindowController.h"
#include "viewer/INotificationManager.h"
#include "viewer/IPopupWindowController.h"
#include "viewer/ISelectedMonitorsWindowController.h"
#include "viewer/IStreamingPerformanceWindowController.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/IUserSettingsWindowController.h"
#include "viewer/ScreenList.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerShortcut.h"
#include "viewer/ViewerTextHelpers.h"
#include "viewer/ViewerUserSetting.h"
#include "viewer/ViewerUserSettings.h"

#include "ViewerManagerTexts.h"

#include "protocols/AVPlugin.h"
#include "protocols/DisplayLayout.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolShortcutType.h"

#include "platform/async/MainThread.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/ui/WindowController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace viewer {

void ViewerManager::setClock(platform::async::Clock &clock) {
    clock_ = &clock;
}

void ViewerManager::adoptSessionForTesting(
    std::shared_ptr<protocols::ProtocolAdapter> adapter,
    std::shared_ptr<ViewerConfiguration> config,
    bool streaming,
    bool autoReconnecting) {
    std::lock_guard lock(mutex_);
    fProtocolAdapter = std::move(adapter);
    fViewerConfig = std::move(config);
    fIsInStreamingMode = streaming;
    fIsInAutoReconnectMode = autoReconnecting;
}

// Window events and full-screen modes.

namespace {

std::string describe(platform::ui::Point p) {
    return "(" + number(p.x) + ", " + number(p.y) + ")";
}

std::string describe(platform::ui::Size s) {
    return "(" + number(s.width) + ", " + number(s.height) + ")";
}

std::string joinedNames(const std::vector<ScreenEntity> &screens) {
    std::string names;
    for (const auto &screen : screens) {
        if (!names.empty()) {
            names += ", ";
        }
        names += screen.screenName;
    }
    return names;
}

} // namespace

bool ViewerManager::isCurrentResolutionAdaptive() {
    auto current = getCurrentDisplayResolution();
    return !current || current->isAdaptive();
}

void ViewerManager::prepareFullscreenTransition() {
    if (!isCurrentResolutionAdaptive()) {
        return;
    }
    for (const auto &window : displayLayoutManager->windowControllers()) {
        window->showTransitionMessage(true, "", true);
    }
}

void ViewerManager::afterFullscreenTransition(std::function<void()> rest) {
    if (!isCurrentResolutionAdaptive()) {
        rest();
        return;
    }
    prepareFullscreenTransition();
    // The transition view gets a second to be drawn before the windows change; the main loop runs on meanwhile.
    std::weak_ptr<ViewerManager> weak = weak_from_this();
    clock_->scheduleAfter(
        std::chrono::duration_cast<platform::async::Clock::Duration>(std::chrono::duration<double>(1.0)),
        [weak, rest = std::move(rest)]() mutable {
            platform::async::executeOnMainThread([weak, rest = std::move(rest)] {
                // Held while the rest runs: it reaches into the viewer.
                if (auto self = weak.lock()) {
                    rest();
                }
            });
        });
}

void ViewerManager::toggleFullscreen() {
    if (!isInStreamingMode()) {
        logger_.info("toggleFullscreen cannot be applied when not in streaming mode");
        return;
    }
    const bool entering = displayLayoutManager->getFullScreenMode() == protocols::FullScreenMode::windowed;
    if (entering && !displayLayoutManager->mainWindowController()) {
        // Known before the pause, so the caller hears of it; the transition is shown all the same.
        prepareFullscreenTransition();
        throw ViewerError::error("main window controller is nil");
    }
    afterFullscreenTransition([this] {
        try {
            if (displayLayoutManager->getFullScreenMode() != protocols::FullScreenMode::windowed) {
                exitFullscreenMode();
                return;
            }
            auto main = displayLayoutManager->mainWindowController();
            if (!main) {
                throw ViewerError::error("main window controller is nil");
            }
            main->enterFullscreen(main->currentScreen());
        } catch (...) {
            logger_.error(
                "toggleFullscreen failed. error: " + platform::core::describeFailure(std::current_exception()));
        }
    });
}

void ViewerManager::toggleFullscreenAllMonitors() {
    if (!isInStreamingMode()) {
        logger_.info("toggleFullscreenAllMonitors cannot be applied when not in streaming mode");
        return;
    }
    auto screens = getAllScreenEntities();
    logger_.info("toggleFullscreenAllMonitors called for screens: " + joinedNames(screens));
    toggleFullscreenMultipleMonitors(screens);
}

void ViewerManager::toggleFullscreenSelectedMonitors(const std::vector<ScreenEntity> &selectedScreens) {
    if (!isInStreamingMode()) {
        logger_.info("toggleFullscreenSelectedMonitors cannot be applied when not in streaming mode");
        return;
    }
    logger_.info("toggleFullscreenSelectedMonitors called for screens: " + joinedNames(selectedScreens));
    toggleFullscreenMultipleMonitors(selectedScreens);
}

void ViewerManager::toggleFullscreenMultipleMonitors(const std::vector<ScreenEntity> &screens) {
    afterFullscreenTransition([this, screens] {
        try {
            if (displayLayoutManager->getFullScreenMode() != protocols::FullScreenMode::windowed) {
                exitFullscreenMode();
                return;
            }
            closeAuxiliaryWindows();
            displayLayoutManager->enterMultiMonitorMode(screens);
            if (auto main = displayLayoutManager->mainWindowController()) {
                const auto location = main->windowLocation();
                savedOrigin = location.origin;
                savedContentSize = location.size;
                logger_.info(
                    "Save Main Streaming Window Location { origin: " + describe(savedOrigin) +
                    ", contentSize: " + describe(savedContentSize) + " } for MultiMonitor Mode");
            }
            displayLayoutManager->sendRequestNewLayout(true);
        } catch (...) {
            logger_.error(
                "toggleFullscreenMultipleMonitors failed. error: " +
                platform::core::describeFailure(std::current_exception()));
        }
    });
}

void ViewerManager::showSelectedMonitorsWindow() {
    if (!isInStreamingMode()) {
        logger_.info("SelectedMonitorsWindow cannot be shown when not in streaming mode.");
        return;
    }
    auto controller = fSelectedMonitorsWindowController;
    if (controller) {
        controller->configure(self());
    }
    auto log = logger_;
    platform::async::executeOnMainThread([log, controller] {
        if (controller && controller->presentSelectedMonitorsWindow()) {
            log.info("Selected monitors window opened");
        } else {
            log.warning("Selected monitors window did not open!");
        }
    });
}

bool ViewerManager::updateStreamingViewSize(const std::shared_ptr<const ViewerDisplayResolution> &resolution) {
    logger_.info(
        "TarnikViewer updateStreamingViewSize " + (resolution ? resolution->description() : std::string("(nil)")));
    displayLayoutManager->setRequestedDisplayResolution(resolution);
    try {
        displayLayoutManager->sendRequestNewLayout(false);
    } catch (...) {
        logger_.error(
            "sendRequestNewLayout failed. error: " + platform::core::describeFailure(std::current_exception()));
        return false;
    }
    return true;
}

void ViewerManager::onWindowChangeResolution(
    const std::shared_ptr<IStreamingWindowController> &window, platform::core::Size to) {
    if (isInAutoReconnectMode()) {
        logger_.debug("In auto-reconnect mode, so no new layout request is sent");
        return;
    }
    if (!isCurrentResolutionAdaptive()) {
        logger_.debug("DisplayResolution is not adaptive, so no new layout request is sent");
        return;
    }
    const auto from = window ? window->streamingViewSize() : platform::ui::Size{0, 0};
    if (from.width == 0 && from.height == 0) {
        return;
    }
    logger_.debug("Changing resolution from: " + describe(from) + " to : " + describe(to));
    if (!displayLayoutManager->isMultiMonitorMode()) {
        fMultiMonitorsScreenCounter = 0;
        displayLayoutManager->sendRequestNewLayout(false);
        return;
    }
    fMultiMonitorsScreenCounter += 1;
    if (fMultiMonitorsScreenCounter != static_cast<std::int64_t>(displayLayoutManager->windowControllers().size())) {
        return;
    }
    fMultiMonitorsScreenCounter = 0;
    displayLayoutManager->sendRequestNewLayout(true);
}

void ViewerManager::onWindowEnteredFullscreen(const std::shared_ptr<IStreamingWindowController> &window) {
    if (isCurrentResolutionAdaptive() && window && window->isMainWindow()) {
        try {
            displayLayoutManager->sendRequestNewLayout(false);
        } catch (...) {
            logger_.error(
                "sendRequestNewLayout failed in onWindowEnteredFullscreen. error: " +
                platform::core::describeFailure(std::current_exception()));
        }
    }
    if (auto delegate = currentDelegate()) {
        delegate->onStreamingWindowStatusChanged(getStreamingWindowState());
    }
}

void ViewerManager::onWindowExitFullscreen(const std::shared_ptr<IStreamingWindowController> &) {
    if (auto delegate = currentDelegate()) {
        delegate->onStreamingWindowStatusChanged(getStreamingWindowState());
    }
    const bool multiMonitor = displayLayoutManager->isMultiMonitorMode();
    if (multiMonitor) {
        for (const auto &other : displayLayoutManager->windowControllers()) {
            if (!other->isMainWindow()) {
                other->prepareForClose();
                other->close();
            }
        }
    }
    platform::async::executeOnMainThread([keep = shared_from_this()] { keep->closeAuxiliaryWindows(); });
    displayLayoutManager->exitMultiMonitorMode();
    if (multiMonitor) {
        displayLayoutManager->createMainController(savedOrigin, savedContentSize);
    }
    if (isInAutoReconnectMode()) {
        for (const auto &w : displayLayoutManager->windowControllers()) {
            w->showTransitionMessage(true, "Reconnecting...", false);
        }
        return;
    }
    if (isCurrentResolutionAdaptive() || multiMonitor) {
        try {
            displayLayoutManager->sendRequestNewLayout(false);
        } catch (...) {
            logger_.error("requestNewLayout failed: " + platform::core::describeFailure(std::current_exception()));
        }
    }
}

std::vector<std::shared_ptr<IStreamingWindowController>>
ViewerManager::onWindowClosing(const std::shared_ptr<IStreamingWindowController> &window) {
    if (!window || !window->shouldStopStreamingOnClose()) {
        return {};
    }
    const bool closingMain = window->isMainWindow();
    if (closingMain) {
        closeSessionAndNotify(false, true);
        platform::async::executeOnMainThread([keep = shared_from_this()] { keep->closeAuxiliaryWindows(); });
    }
    std::vector<std::shared_ptr<IStreamingWindowController>> others;
    for (const auto &other : displayLayoutManager->windowControllers()) {
        if (other->controllerId() == window->controllerId()) {
            continue;
        }
        if (closingMain && other->isMainWindow()) {
            continue;
        }
        others.push_back(other);
    }
    return others;
}

bool ViewerManager::onWindowShouldClose(const std::shared_ptr<IStreamingWindowController> &) {
    return true;
}

// Operations for the application and the viewer windows.

void ViewerManager::centerWindowOnStreamingWindow(const std::shared_ptr<platform::ui::Window> &window, bool flag) {
    displayLayoutManager->centerWindowOnMainWindow(window);
    if (flag) {
        platform::async::executeOnMainThread([keep = shared_from_this()] { keep->closeAuxiliaryWindows(); });
    }
}

void ViewerManager::showNotificationWindow() {
    auto popup = fviewerPopupController;
    platform::async::executeOnMainThread([popup] {
        if (popup) {
            popup->showNotificationWindow();
        }
    });
}

ViewerCommandResult ViewerManager::showFileStorageManagerUI() {
    auto controller = fFileStorageManagerWindowController;
    auto log = logger_;
    platform::async::executeOnMainThread([controller, log, size = fileManagerWindowSize] {
        if (controller && controller->showWindow(size)) {
            log.info("File storage manager window shown");
        } else {
            log.error("File storage manager window show failed");
        }
    });
    return ViewerCommandResult::succeeded();
}

ViewerCommandResult ViewerManager::showUserSettingsUI() {
    auto controller = fUserSettingsWindowController;
    auto log = logger_;
    platform::async::executeOnMainThread([controller, log, size = userSettingsWindowSize] {
        if (controller && controller->show(size)) {
            log.info("User settings window shown");
        } else {
            log.error("User settings show failed");
        }
    });
    return ViewerCommandResult::succeeded();
}

ViewerCommandResult ViewerManager::showPerformanceWindow() {
    auto adapter = currentAdapter();
    if (!adapter) {
        logger_.error("Protocol adapter is nil, hence performance window cannot be opened");
        return {false, std::nullopt};
    }
    auto controller = fStreamingPerformanceWindowController;
    if (controller) {
        controller->configure(self(), adapter);
    }
    auto log = logger_;
    platform::async::executeOnMainThread([controller, log] {
        if (controller && controller->showStreamingPerformanceWindow()) {
            log.info("Streaming performance window opened");
        } else {
            log.error("Streaming performance window show failed");
        }
    });
    return ViewerCommandResult::succeeded();
}

void ViewerManager::refreshUserSettingsWindow() {
    // The settings window has nothing to refresh as a whole; its panes refresh one by one.
}

ViewerStreamingWindowState ViewerManager::getMainWindowState() {
    auto main = displayLayoutManager->mainWindowController();
    if (!main || !main->isVisible()) {
        return {false, false, false, false, {0, 0}, 0};
    }
    return {true, main->isFullscreen(), false, main->isMiniaturized(), {0, 0}, 0};
}

bool ViewerManager::hasNotifications() {
    return notificationManager->hasNotifications();
}

void ViewerManager::triggerSwitchUser() {
    if (auto delegate = currentDelegate()) {
        delegate->onSwitchUserTriggered();
    }
}

std::shared_ptr<protocols::FileStorage> ViewerManager::getFileStorage() {
    auto adapter = currentAdapter();
    return adapter ? adapter->fileStorage() : nullptr;
}

std::shared_ptr<protocols::Printer> ViewerManager::getPrinter() {
    auto adapter = currentAdapter();
    return adapter ? adapter->printer() : nullptr;
}

std::shared_ptr<protocols::ProtocolAdapter> ViewerManager::getProtocolAdapter() {
    auto adapter = currentAdapter();
    if (!adapter) {
        logger_.error("Protocol adapter is nil, hence no session can be opened");
    }
    return adapter;
}

std::shared_ptr<ViewerConfiguration> ViewerManager::getViewerConfiguration() {
    return currentConfig();
}

std::shared_ptr<IWindowControllerFactory> ViewerManager::getWindowControllerFactory() {
    return windowControllerFactory;
}

std::pair<bool, bool> ViewerManager::getFilePermissions() {
    auto config = currentConfig();
    if (!config) {
        logger_.error("viewerConfig is null");
        return {false, false};
    }
    return {
        config->viewerUserSessionConfiguration.isUploadAllowed,
        config->viewerUserSessionConfiguration.isDownloadAllowed};
}

bool ViewerManager::getPrinterPermissions() {
    auto config = currentConfig();
    if (!config) {
        logger_.error("ViewerConfig is nil when trying to get printer permissions.");
        return false;
    }
    return config->viewerUserSessionConfiguration.isPrintAllowed;
}

bool ViewerManager::isRememberAVSettingsForEachSession() {
    auto config = currentConfig();
    return config && config->viewerUserSettings && config->viewerUserSettings->RememberAVSettingsForEachSession;
}

bool ViewerManager::setCommandKeyMode(bool asCtrlKey) {
    auto adapter = currentAdapter();
    return adapter && adapter->setCommandKeyMode(asCtrlKey);
}

bool ViewerManager::setOptionKeyMode(bool asAltKey) {
    auto adapter = currentAdapter();
    return adapter && adapter->setOptionKeyMode(asAltKey);
}

bool ViewerManager::isCommandToControlEnabled() {
    auto adapter = currentAdapter();
    return adapter && adapter->isCommandToControlEnabled();
}

bool ViewerManager::isOptionToAltEnabled() {
    auto adapter = currentAdapter();
    return adapter && adapter->isOptionToAltEnabled();
}

} // namespace viewer
