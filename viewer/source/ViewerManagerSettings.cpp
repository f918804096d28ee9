// Relative mouse mode, toolbars, shortcuts, user settings, and turning the webcam and microphone off.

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
