// The session's devices: audio, the microphone and the webcam, the keyboard and its shortcuts, the mouse, the
// windows' focus.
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

namespace viewer {

using platform::async::executeOnMainThread;
using protocols::ProtocolState;

namespace {

std::string_view avStateText(protocols::ProtocolAVState state) {
    switch (state) {
        case protocols::ProtocolAVState::unavailable:
            return "unavailable";
        case protocols::ProtocolAVState::available:
            return "available";
        case protocols::ProtocolAVState::active:
            return "active";
        case protocols::ProtocolAVState::busy:
            return "busy";
    }
    return "unavailable";
}

} // namespace

// -- audio and video
// ----------------------------------------------------------------------------------------------------

void ViewerManager::updateAudioVideoFromSettings() {
    const auto config = currentConfig();
    if (!config || !config->viewerUserSettings) {
        logger_.error("Cannot updateAudioVideoFromSettings since viewerConfig.viewerUserSettings is nil");
        return;
    }
    if (!config->viewerFeatureConfiguration.rememberUserSettingsFeature) {
        logger_.debug("rememberUserSettingsFeature is disabled, hence return from updateAudioVideoFromSettings");
        return;
    }
    const auto &settings = *config->viewerUserSettings;
    if (settings.MicrophoneEnabled) {
        if (enableMicrophone()) {
            logger_.info(
                "Microphone is enabled in user settings, hence it turned to active when streaming session started");
        } else {
            logger_.warning("Enabling microphone failed when streaming session started");
        }
    }
    const auto name = trimmingWhitespace(settings.LastActiveWebcamName);
    if (!settings.WebcamEnabled || isEmptyOrWhitespace(name)) {
        return;
    }
    for (const auto &device : getWebcamDevices()) {
        if (device->fName != name) {
            continue;
        }
        if (enableWebcam(device->fId)) {
            logger_.info(
                "Webcam: " + name +
                " is enabled in user settings, hence it turned to active when streaming session started");
        } else {
            logger_.warning("Enabling Webcam: " + name + " failed when streaming session started");
        }
        break;
    }
}

void ViewerManager::onAudioStateChange(const std::shared_ptr<protocols::ProtocolAVStateChange> &change) {
    const auto state = change->getNewState();
    logger_.info("Audio State Changed To: " + std::string(avStateText(state)));
    auto keep = shared_from_this();
    if (state == protocols::ProtocolAVState::available || state == protocols::ProtocolAVState::active) {
        executeOnMainThread([keep] { keep->refreshToolbars(); });
    }
    executeOnMainThread([keep] {
        if (keep->fUserSettingsWindowController) {
            keep->fUserSettingsWindowController->refreshAudioVideoSettings();
        }
    });
}

void ViewerManager::onWebcamStateChange(
    const std::string &name, const std::shared_ptr<protocols::ProtocolAVStateChange> &change) {
    const auto state = change->getNewState();
    logger_.info("Webcam State Changed To: " + std::string(avStateText(state)) + ", deviceName: " + name);
    auto keep = shared_from_this();
    if (state == protocols::ProtocolAVState::available || state == protocols::ProtocolAVState::active) {
        executeOnMainThread([keep] { keep->refreshToolbars(); });
    }
    executeOnMainThread([keep] {
        if (keep->fUserSettingsWindowController) {
            keep->fUserSettingsWindowController->refreshAudioVideoSettings();
        }
    });
}

bool ViewerManager::isMicrophoneEnabledByDefault() {
    const auto config = currentConfig();
    return config && config->viewerUserSettings && config->viewerUserSettings->MicrophoneEnabled;
}

std::optional<std::string> ViewerManager::getLastActiveWebcamName() {
    const auto config = currentConfig();
    if (!config || !config->viewerUserSettings ||
        isEmptyOrWhitespace(config->viewerUserSettings->LastActiveWebcamName)) {
        return std::nullopt;
    }
    return config->viewerUserSettings->LastActiveWebcamName;
}

bool ViewerManager::enableMicrophone() {
    auto plugin = avPluginWhileStreaming(true);
    return plugin && plugin->enableAudioIn();
}

// The plug-in is asked in every state; only a streaming session's list is handed out.
std::vector<std::shared_ptr<protocols::DeviceEntity>> ViewerManager::getWebcamDevices() {
    auto adapter = currentAdapter();
    auto plugin = adapter ? adapter->avPlugin() : nullptr;
    if (!plugin) {
        return {};
    }
    auto devices = plugin->getWebcamDevices();
    if (adapter->state() != protocols::ProtocolState::streaming) {
        return {};
    }
    return devices;
}

bool ViewerManager::enableWebcam(const std::string &id) {
    auto plugin = avPluginWhileStreaming();
    return plugin && plugin->attachWebcam(id);
}

// -- keyboard, mouse and focus
// ------------------------------------------------------------------------------------------

bool ViewerManager::isControlClickAsRightClickEnabled() const {
    return false;
}

void ViewerManager::forwardShortcut(ViewerShortcutType type, const std::string &key) {
    const auto converted = viewerShortcutKeyFromRawValue(key);
    if (!converted) {
        logger_.error("Cannot convert protocol key: " + key + " to viewerShortcutKey");
        return;
    }
    if (auto delegate = currentDelegate()) {
        delegate->onKeyboardShortcut(ViewerShortcut(type, *converted));
    }
}

void ViewerManager::onControlAltShiftAndKeyShortcut(const std::string &key) {
    forwardShortcut(ViewerShortcutType::ControlAltShift, key);
}

void ViewerManager::onControlAltAndKeyShortcut(const std::string &key) {
    forwardShortcut(ViewerShortcutType::ControlAlt, key);
}

void ViewerManager::onControlShiftAndKeyShortcut(const std::string &key) {
    forwardShortcut(ViewerShortcutType::ControlShift, key);
}

void ViewerManager::onShiftAltAndKeyShortcut(const std::string &key) {
    forwardShortcut(ViewerShortcutType::ShiftAlt, key);
}

void ViewerManager::onSetupEventHandlers(const std::shared_ptr<protocols::IMacOSKeyboardEventHandler> &handler) {
    {
        std::lock_guard lock(mutex_);
        keyboardHandler.reset();
    }
    auto created = KeyboadHandler::create(handler, self(), logger_);
    {
        std::lock_guard lock(mutex_);
        keyboardHandler = created;
    }
    auto keep = shared_from_this();
    executeOnMainThread([keep] {
        for (const auto &window : keep->displayLayoutManager->windowControllers()) {
            if (auto streaming = std::dynamic_pointer_cast<StreamingWindowController>(window)) {
                streaming->ensureKeyboardEventHandler();
            }
        }
    });
}

void ViewerManager::onWindowGotFocus() {
    std::shared_ptr<IKeyboadHandler> handler;
    {
        std::lock_guard lock(mutex_);
        handler = keyboardHandler;
    }
    if (handler) {
        handler->onGotFocusEvent();
    }
}

void ViewerManager::onWindowLostFocus() {
    std::shared_ptr<IKeyboadHandler> handler;
    {
        std::lock_guard lock(mutex_);
        handler = keyboardHandler;
    }
    if (handler) {
        handler->onLostFocusEvent();
    }
}

} // namespace viewer
