// The display layout: its requests, their answers and time limits, the cursor, the display channel; display
// resolutions, window state, the high-DPI mode and the session's figures.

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
    // A failure that no layout came with is a request the protocol refused: the remote side keeps its layout, which
    // stays the one the pointer is mapped onto, and the change ends with the resolution in force.
    const bool refused = !succeed && displayLayoutManager->restoreDisplayLayoutOfRefusedRequest();
    if (!succeed && displayLayoutManager->getFullScreenMode() != protocols::FullScreenMode::windowed) {
        logger_.warning("onReceivedDisplayLayoutUpdate failed, hence exit full screen mode");
        try {
            exitFullscreenMode();
        } catch (...) {
        }
    }
    // Each update starts its own timer for the change under way; without one, nothing is left to end.
    if (openLayoutChange_ != 0) {
        layoutChangeUpdated_ = layoutChangeUpdated_ || !refused;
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

} // namespace viewer
