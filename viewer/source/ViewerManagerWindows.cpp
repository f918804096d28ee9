// The viewer's window events, full-screen modes, display layout, window operations, resolutions, relative mouse,
// toolbars and settings.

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

std::string number(double value) {
    std::ostringstream out;
    out << value;
    auto text = out.str();
    if (text.find_first_of(".e") == std::string::npos && text.find("inf") == std::string::npos &&
        text.find("nan") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string describe(platform::ui::Point p) {
    return "(" + number(p.x) + ", " + number(p.y) + ")";
}

std::string describe(platform::ui::Size s) {
    return "(" + number(s.width) + ", " + number(s.height) + ")";
}

std::string yesNo(bool value) {
    return value ? "true" : "false";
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

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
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

// Display layout.

std::shared_ptr<protocols::DisplayLayoutPair> ViewerManager::getDisplayLayoutPair(bool multiScreens) {
    return displayLayoutManager->getDisplayLayoutPair(multiScreens);
}

void ViewerManager::onDisplayLayoutRequested() {
    std::string text = "Resizing...";
    auto delegate = currentDelegate();
    auto adapter = currentAdapter();
    if (delegate && adapter) {
        if (adapter->state() == protocols::ProtocolState::streaming) {
            text = delegate->onTranslationRequest(ViewerTranslateType::label, "TransitionTextResizing", "Resizing...");
        } else {
            text =
                delegate->onTranslationRequest(ViewerTranslateType::label, "TransitionTextConnecting", "Connecting...");
        }
    }
    if (displayLayoutManager->isRequestDisplayLayoutInProgress()) {
        logger_.warning("A DisplayLayoutRequest is already in progress");
        for (const auto &window : displayLayoutManager->windowControllers()) {
            window->updateTransitionMessage(text, true);
        }
        return;
    }
    for (const auto &window : displayLayoutManager->windowControllers()) {
        window->showTransitionMessage(true, text, true);
    }
    displayLayoutManager->beginDisplayLayoutRequest();
    const auto change = beginLayoutChange();
    setAllToolBarItemsEnabled(false);
    if (isInStreamingMode()) {
        scheduleLayoutTimer(change, fReceiveDisplayLayoutTimeoutInSeconds);
    }
}

std::vector<std::shared_ptr<protocols::ProtocolStreamingWindow>>
ViewerManager::onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<protocols::DisplayLayout> &layout) {
    logger_.debug(
        "onDisplayLayoutReceivedFromProtocol called. DisplayHeads count: " +
        std::to_string(layout ? layout->heads.size() : 0));
    auto windows = displayLayoutManager->updateReceivedDisplayLayout(layout);
    return {windows.begin(), windows.end()};
}

void ViewerManager::onReceivedDisplayLayoutUpdated(bool succeed) {
    if (!succeed && displayLayoutManager->getFullScreenMode() != protocols::FullScreenMode::windowed) {
        logger_.warning("onReceivedDisplayLayoutUpdate failed, hence exit full screen mode");
        try {
            exitFullscreenMode();
        } catch (...) {
        }
    }
    // Each update starts its own timer for the change under way; without one, nothing is left to end.
    if (openLayoutChange_ != 0) {
        layoutChangeUpdated_ = true;
        scheduleLayoutTimer(openLayoutChange_, fReceiveDisplayLayoutDelayInSeconds);
    }
}

std::shared_ptr<protocols::DisplayLayout> ViewerManager::getReceivedDisplayLayout() {
    return displayLayoutManager->receivedDisplayLayout();
}

void ViewerManager::setCursorImage(
    const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) {
    displayLayoutManager->updateCursor(image, width, height, hotSpotX, hotSpotY);
}

void ViewerManager::setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) {
    displayLayoutManager->setCursor(cursor);
}

ViewerManager::LayoutChange ViewerManager::beginLayoutChange() {
    cancelLayoutTimers();
    openLayoutChange_ = ++layoutChangeSerial_;
    layoutChangeUpdated_ = false;
    layoutChangeEnding_ = false;
    return openLayoutChange_;
}

void ViewerManager::cancelLayoutTimers() {
    for (auto id : layoutTimers_) {
        clock_->cancel(id);
    }
    layoutTimers_.clear();
}

void ViewerManager::scheduleLayoutTimer(LayoutChange change, double seconds) {
    const auto after =
        std::chrono::duration_cast<platform::async::Clock::Duration>(std::chrono::duration<double>(seconds));
    std::weak_ptr<ViewerManager> weak = weak_from_this();
    layoutTimers_.push_back(clock_->scheduleAfter(after, [weak, change] {
        platform::async::executeOnMainThread([weak, change] {
            if (auto self = weak.lock()) {
                self->receiveLayoutTimerCallback(change);
            }
        });
    }));
}

void ViewerManager::receiveLayoutTimerCallback() {
    receiveLayoutTimerCallback(openLayoutChange_);
}

void ViewerManager::receiveLayoutTimerCallback(LayoutChange change) {
    // Only the change the timer was started for, and only once.
    if (change != openLayoutChange_ || layoutChangeEnding_ ||
        !displayLayoutManager->isRequestDisplayLayoutInProgress()) {
        return;
    }
    layoutChangeEnding_ = true;
    cancelLayoutTimers();
    // The last frames of the new layout get a second on screen before the transition goes.
    const auto settle = std::chrono::duration_cast<platform::async::Clock::Duration>(
        std::chrono::duration<double>(fReceiveDisplayLayoutDelayInSeconds));
    std::weak_ptr<ViewerManager> weak = weak_from_this();
    layoutTimers_.push_back(clock_->scheduleAfter(settle, [weak, change] {
        platform::async::executeOnMainThread([weak, change] {
            if (auto self = weak.lock()) {
                self->endLayoutChange(change);
            }
        });
    }));
}

void ViewerManager::endLayoutChange(LayoutChange change) {
    if (change != openLayoutChange_) {
        return;
    }
    layoutTimers_.clear();
    openLayoutChange_ = 0;
    layoutChangeEnding_ = false;
    for (const auto &window : displayLayoutManager->windowControllers()) {
        window->showTransitionMessage(false, "", false);
    }
    if (layoutChangeUpdated_) {
        displayLayoutManager->completeDisplayLayoutRequest();
    } else {
        // No layout answered the request: the resolution in force stays, and nobody hears of a change.
        logger_.warning("No display layout was received for the request, the display resolution stays unchanged");
        displayLayoutManager->abandonDisplayLayoutRequest();
    }
    auto settings = fUserSettingsWindowController;
    platform::async::executeOnMainThread([settings] {
        if (settings) {
            settings->refreshDisplaySettings();
        }
    });
    setAllToolBarItemsEnabled(true);
}

void ViewerManager::onDisplayChannelReady() {
    auto delegate = currentDelegate();
    if (!delegate) {
        return;
    }
    delegate->onDisplayChannelReady();
    auto config = currentConfig();
    if (!config || !config->viewerUserSettings) {
        return;
    }
    const auto &settings = *config->viewerUserSettings;
    updateStreamingMode(lowered(settings.DisplayStreamingMode) == "bestquality");
    updateKeyboardPreferences(
        settings.KeyboardOptionKeyAsAltKeySetting, settings.KeyboardCommandKeyAsControlKeySetting);
}

void ViewerManager::updateStreamingMode(bool isBestQuality) {
    logger_.info(
        std::string("Setting display mode for streaming session to: ") +
        (isBestQuality ? "Best quality" : "Best responsiveness"));
    if (!setDisplayMode(isBestQuality)) {
        logger_.error("setDisplayMode(bestQuality: " + yesNo(isBestQuality) + " failed");
    }
}

void ViewerManager::updateKeyboardPreferences(bool asAltKey, bool asCtrlKey) {
    logger_.info(
        "Setting user settings for keyboard: OptionKeyAsAltKey:" + yesNo(asAltKey) + " and CommandKeyAsCtrlKey " +
        yesNo(asCtrlKey));
    auto adapter = currentAdapter();
    if (!adapter || !adapter->setOptionKeyMode(asAltKey)) {
        logger_.error("setOptionKeyMode(asAltKey: " + yesNo(asAltKey) + " failed");
    }
    if (!adapter || !adapter->setCommandKeyMode(asCtrlKey)) {
        logger_.error("setCommandKeyMode(asCtrlKey: " + yesNo(asCtrlKey) + " failed");
    }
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

// Display resolutions, window state, high-DPI mode and session figures.

ViewerStreamingWindowState ViewerManager::getStreamingWindowState() {
    const bool visible = displayLayoutManager->isMainWindowVisible();
    auto main = displayLayoutManager->mainWindowController();
    const bool fullscreen = main && main->isFullscreen();
    const bool minimized = main && main->isMiniaturized();
    const auto size = main ? main->contentViewSize() : platform::ui::Size{0, 0};
    const int level = main ? main->windowLevel() : 0;
    return {visible, fullscreen, isMultiMonitorMode(), minimized, size, level};
}

std::shared_ptr<platform::ui::Window> ViewerManager::getStreamingWindow() {
    auto controller =
        std::dynamic_pointer_cast<platform::ui::WindowController>(displayLayoutManager->mainWindowController());
    return controller ? controller->window() : nullptr;
}

bool ViewerManager::isMultiMonitorMode() {
    return displayLayoutManager->isMultiMonitorMode();
}

std::vector<std::shared_ptr<const ViewerDisplayResolution>> ViewerManager::getSupportedDisplayResolutions() {
    std::vector<std::shared_ptr<const ViewerDisplayResolution>> list{
        ViewerDisplayResolution::AdaptiveDisplayResolution()};
    if (isMultiMonitorMode()) {
        return list;
    }
    std::int64_t tag = 1;
    for (const auto &size : ViewerDisplayResolution::staticProfiles()) {
        if (!isSupportedDisplayResolution({size.width, size.height})) {
            continue;
        }
        list.push_back(std::make_shared<const ViewerDisplayResolution>(
            std::to_string(std::llround(size.width)) + " x " + std::to_string(std::llround(size.height)), tag, size));
        ++tag;
    }
    return list;
}

bool ViewerManager::isSupportedDisplayResolution(platform::core::Size dr) {
    auto max = displayLayoutManager->maxDisplayResolution();
    if (!max) {
        logger_.warning("No maxDisplayResolution available, not filtering out any display resolutions.");
        return true;
    }
    if (!max->size()) {
        logger_.warning("No size available in maxDisplayResolution, not filtering out any display resolutions.");
        return true;
    }
    const auto [maxW, maxH] = *max->size();
    if (maxW > 0 && maxH > 0) {
        return dr.width <= maxW && dr.height <= maxH;
    }
    logger_.warning(
        "Invalid maxWidth " + number(maxW) + " or maxHeight " + number(maxH) +
        " received, not filtering out any display resolutions.");
    return true;
}

std::shared_ptr<const ViewerDisplayResolution> ViewerManager::getCurrentDisplayResolution() {
    auto current = displayLayoutManager->currentDisplayResolution();
    return current ? current : ViewerDisplayResolution::AdaptiveDisplayResolution();
}

bool ViewerManager::isHighDpiModeEnabled() {
    auto config = currentConfig();
    return config && config->viewerFeatureConfiguration.highDpiModeFeature && fIsHighDpiModeEnabled;
}

void ViewerManager::setIsHighDpiModeEnabled(bool to) {
    auto config = currentConfig();
    const bool featureOn = config && config->viewerFeatureConfiguration.highDpiModeFeature;
    if (!featureOn && to) {
        logger_.warning("Cannot change HighDpiModeEnabled to true as the HighDpiMode Feature is disabled.");
        fIsHighDpiModeEnabled = false;
        return;
    }
    logger_.info("Set HighDpiModeEnabled to " + yesNo(to));
    fIsHighDpiModeEnabled = to;
}

bool ViewerManager::sizeAllowsHighDpiMode(platform::core::Size size) {
    if (!isHighDpiModeEnabled()) {
        return false;
    }
    if (auto adapter = getProtocolAdapter(); adapter && !adapter->isHighDpiModeSupported()) {
        return false;
    }
    const double longer = std::max(size.width, size.height);
    const double shorter = std::min(size.width, size.height);
    if (longer > 3840 || shorter > 2160) {
        logger_.warning("Size exceeds the assumed max value to support HighDpi Mode");
    }
    return true;
}

bool ViewerManager::isInHighDpiMode() {
    auto adapter = currentAdapter();
    if (!adapter) {
        logger_.error("ProtocolAdapter is nil");
        return false;
    }
    return adapter->isInHighDpiMode();
}

std::optional<bool> ViewerManager::getDisplayMode() {
    auto adapter = currentAdapter();
    if (!adapter) {
        logger_.error("ProtocolAdapter is nil");
        return std::nullopt;
    }
    return adapter->isDisplayModeBestQuality();
}

bool ViewerManager::setDisplayMode(bool bestQuality) {
    auto adapter = currentAdapter();
    if (!adapter) {
        logger_.error("ProtocolAdapter is nil");
        return false;
    }
    return adapter->setDisplayMode(bestQuality);
}

std::int64_t ViewerManager::getConnectToFirstFrameDuration() {
    auto adapter = currentAdapter();
    if (!adapter) {
        logger_.error("ProtocolAdapter is nil");
        return 0;
    }
    auto figure = adapter->getConnectToFirstFrameDuration();
    return figure ? static_cast<std::int64_t>(*figure) : 0;
}

std::string ViewerManager::getProtocolName() {
    auto adapter = currentAdapter();
    return adapter ? adapter->protocolName() : std::string();
}

// Relative mouse mode, toolbars, shortcuts and user settings.

ViewerCommandResult ViewerManager::triggerRelativeMouseMode() {
    if (getStreamingWindowState().isFullscreen() && !displayLayoutManager->areAllToolbarsVisible()) {
        auto title = translate(
            ViewerTranslateType::label, "RelativeMouseModeUnavailableTitle", "Relative Mouse Mode Unavailable");
        auto message = translate(
            ViewerTranslateType::message,
            "RelativeMouseModeUnavailableMessage",
            "To activate relative mouse mode, show the toolbar via View > Show/Hide Toolbar.");
        showSessionAlertWindow(std::make_shared<ViewerInfoJobItem>(
            platform::foundation::Uuid::random().uuidString(),
            title,
            message,
            false,
            std::nullopt,
            wallClock_(),
            std::nullopt));
        return ViewerCommandResult::failed("Relative mouse mode is not available.");
    }
    auto adapter = currentAdapter();
    if (!adapter) {
        return ViewerCommandResult::failed("ProtocolAdapter is nil");
    }
    if (!displayLayoutManager->areAllToolbarsVisible()) {
        auto shown = toggleToolbarVisibility(true);
        if (auto delegate = currentDelegate()) {
            delegate->onToolbarVisibilityChanged(shown.success);
        }
    }
    const bool ok = adapter->triggerRelativeMouseMode();
    if (ok) {
        auto settings = fUserSettingsWindowController;
        platform::async::executeOnMainThread([keep = shared_from_this(), settings] {
            if (settings) {
                settings->refreshKeyboardSettings();
            }
            if (keep->isRelativeMouseModeActive()) {
                keep->closeAuxiliaryWindows();
            }
            keep->updateToolbarRelativeMouseMode();
        });
    }
    return {ok, std::nullopt};
}

bool ViewerManager::isRelativeMouseModeActive() {
    auto adapter = currentAdapter();
    if (!adapter) {
        logger_.error("ProtocolAdapter is nil.");
        return false;
    }
    return adapter->isRelativeMouseModeActive();
}

ViewerCommandResult ViewerManager::toggleToolbarVisibility(bool isVisible) {
    return {displayLayoutManager->setToolbarVisibility(isVisible), std::nullopt};
}

ViewerCommandResult ViewerManager::sendShortcut(const ViewerShortcut &shortcut) {
    auto adapter = currentAdapter();
    if (!adapter) {
        return ViewerCommandResult::failed("ProtocolAdapter is nil");
    }
    auto type = protocols::protocolShortcutTypeFromRawValue(rawValue(shortcut.type()));
    if (!type) {
        return ViewerCommandResult::failed(
            "Cannot convert viewer shortcut type: " + std::string(rawValue(shortcut.type())));
    }
    return {adapter->triggerShortcut(*type, std::string(rawValue(shortcut.key()))), std::nullopt};
}

ViewerCommandResult ViewerManager::triggerSwitchApp() {
    auto config = currentConfig();
    if (!config) {
        const std::string text =
            "UserSessionConfig/viewerWindowManager is nil, hence cannot hanlde switchWindows toolbar action";
        logger_.warning(text);
        return ViewerCommandResult::failed(text);
    }
    const ViewerShortcut shortcut = config->viewerUserSessionConfiguration.isWindowsPlatform
                                        ? ViewerShortcut(ViewerShortcutType::ControlAltShift, ViewerShortcutKey::F10)
                                        : ViewerShortcut(ViewerShortcutType::ShiftAlt, ViewerShortcutKey::Escape);
    auto result = sendShortcut(shortcut);
    if (result.success) {
        return ViewerCommandResult::succeeded();
    }
    const std::string message = result.errorMessage.value_or("(nil)");
    logger_.error("triggerShortcut: " + shortcut.description() + " for switchWindows failed. errorMessage: " + message);
    return ViewerCommandResult::failed(message);
}

void ViewerManager::updateViewerUserSetting(const ViewerUserSetting &setting) {
    auto config = currentConfig();
    if (!config || !config->viewerFeatureConfiguration.rememberUserSettingsFeature || !config->viewerUserSettings) {
        logger_.info("Remember settings feature is disabled, so updateViewerUserSetting is ignored");
        return;
    }
    auto &settings = *config->viewerUserSettings;
    const bool remember = settings.RememberAVSettingsForEachSession;
    using Case = ViewerUserSetting::Case;
    switch (setting.settingCase()) {
        case Case::rememberAVSettingsForEachSession:
            settings.RememberAVSettingsForEachSession = setting.flag();
            break;
        case Case::microphoneEnabled:
            if (remember) {
                settings.MicrophoneEnabled = setting.flag();
            }
            break;
        case Case::webcamEnabled:
            if (remember) {
                settings.WebcamEnabled = setting.flag();
            }
            break;
        case Case::lastActiveWebcamName:
            if (remember) {
                settings.LastActiveWebcamName = setting.text();
            }
            break;
        case Case::displayResolution:
            settings.DisplayResolution = setting.resolution();
            break;
        case Case::displayStreamingMode:
            settings.DisplayStreamingMode = setting.text();
            break;
        case Case::keyboardOptionKeyAsAltKey:
            settings.KeyboardOptionKeyAsAltKeySetting = setting.flag();
            break;
        case Case::keyboardCommandKeyAsControlKey:
            settings.KeyboardCommandKeyAsControlKeySetting = setting.flag();
            break;
    }
    if (auto delegate = currentDelegate()) {
        delegate->onViewerUserSettingUpdated(setting);
    }
}

void ViewerManager::updateRegionalSettingsEnabled(bool enabled) {
    logger_.debug(
        "Updating regional settings enabled feature in viewerConfig and userSettings window if loaded to " +
        yesNo(enabled));
    auto config = currentConfig();
    if (!config) {
        return;
    }
    config->setRegionalSettingsAllowed(enabled);
    auto settings = fUserSettingsWindowController;
    platform::async::executeOnMainThread([settings, enabled] {
        if (settings) {
            settings->refreshRegionalSettings(!enabled);
        }
    });
}

void ViewerManager::refreshToolbarsOnMainThread() {
    platform::async::executeOnMainThread([keep = shared_from_this()] { keep->refreshToolbars(); });
}

bool ViewerManager::disableWebcam() {
    auto plugin = avPluginWhileStreaming();
    return plugin && plugin->detachWebcam();
}

// Already while connected: the microphone can go off before the first frame.
bool ViewerManager::disableMicrophone() {
    auto plugin = avPluginWhileStreaming(true);
    return plugin && plugin->disableAudioIn();
}

std::optional<std::string> ViewerManager::getActiveWebcamName() {
    auto plugin = avPluginWhileStreaming();
    if (!plugin) {
        return std::nullopt;
    }
    auto name = plugin->getAttachedWebcamName();
    if (isNilOrBlank(name)) {
        return std::nullopt;
    }
    return name;
}

bool ViewerManager::isWebcamAvailable() {
    auto plugin = avPluginWhileStreaming();
    return plugin && plugin->isWebcamAvailable();
}

bool ViewerManager::isMicrophoneActive() {
    auto plugin = avPluginWhileStreaming();
    return plugin && plugin->isAudioInEnabled();
}

bool ViewerManager::isMicrophoneAvailable() {
    auto plugin = avPluginWhileStreaming();
    return plugin && plugin->isAudioInAvailable();
}

bool ViewerManager::hasKeyboardHandler() {
    std::lock_guard lock(mutex_);
    return keyboardHandler != nullptr;
}

std::shared_ptr<IKeyboadHandler> ViewerManager::getKeyboardHandler() {
    std::lock_guard lock(mutex_);
    return keyboardHandler;
}

} // namespace viewer
