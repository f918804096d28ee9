#pragma once

#include "support/FakeViewerManager.h"

#include "viewer/IKeyboadHandler.h"
#include "viewer/ViewerError.h"

#include "protocols/DeviceEntity.h"

#include <optional>
#include <string>
#include <vector>

namespace viewer::testsupport {

// A viewer manager that records the calls a streaming window makes on it, by name with their arguments, and answers
// what a test sets. Main thread only.
class RecordingViewerManager : public FakeViewerManager {
public:
    std::vector<std::string> calls;
    std::shared_ptr<IKeyboadHandler> keyboardHandler;
    std::shared_ptr<protocols::ProtocolAdapter> adapter;
    std::string protocolName = "MIVO";
    bool multiMonitor = false;
    bool highDpi = false;
    bool sizeAllowsHighDpi = true;
    bool shouldClose = true;
    bool microphoneOn = false;
    bool switchSucceeds = true;
    bool failFullscreen = false;
    std::optional<std::string> activeWebcam;
    std::vector<std::shared_ptr<protocols::DeviceEntity>> webcams;
    std::vector<std::shared_ptr<IStreamingWindowController>> closeWith;
    std::vector<ViewerUserSetting> settings;

    bool hasKeyboardHandler() override { return keyboardHandler != nullptr; }
    std::shared_ptr<IKeyboadHandler> getKeyboardHandler() override { return keyboardHandler; }
    std::shared_ptr<protocols::ProtocolAdapter> getProtocolAdapter() override { return adapter; }
    std::string getProtocolName() override { return protocolName; }
    bool isMultiMonitorMode() override { return multiMonitor; }
    bool isHighDpiModeEnabled() override { return highDpi; }
    bool sizeAllowsHighDpiMode(platform::core::Size) override { return sizeAllowsHighDpi; }

    void onWindowGotFocus() override { note("gotFocus"); }
    void onWindowLostFocus() override { note("lostFocus"); }
    void
    onWindowChangeResolution(const std::shared_ptr<IStreamingWindowController> &, platform::core::Size to) override {
        note("resolution " + std::to_string(int(to.width)) + "x" + std::to_string(int(to.height)));
    }
    void onWindowEnteredFullscreen(const std::shared_ptr<IStreamingWindowController> &) override {
        note("enteredFullscreen");
    }
    void onWindowExitFullscreen(const std::shared_ptr<IStreamingWindowController> &) override {
        note("exitedFullscreen");
    }
    std::vector<std::shared_ptr<IStreamingWindowController>>
    onWindowClosing(const std::shared_ptr<IStreamingWindowController> &) override {
        note("closing");
        return closeWith;
    }
    bool onWindowShouldClose(const std::shared_ptr<IStreamingWindowController> &) override {
        note("shouldClose");
        return shouldClose;
    }

    void confirmEndSession(bool endSession, bool shouldNavigateHome) override {
        note("confirmEndSession " + std::to_string(endSession) + " " + std::to_string(shouldNavigateHome));
    }
    void triggerSwitchUser() override { note("triggerSwitchUser"); }
    void toggleFullscreen() override {
        note("toggleFullscreen");
        if (failFullscreen) {
            throw ViewerError::error("no screen");
        }
    }
    void toggleFullscreenAllMonitors() override {
        note("toggleFullscreenAllMonitors");
        if (failFullscreen) {
            throw ViewerError::error("no screens");
        }
    }
    void showSelectedMonitorsWindow() override { note("showSelectedMonitorsWindow"); }
    void showNotificationWindow() override { note("showNotificationWindow"); }
    ViewerCommandResult showFileStorageManagerUI() override {
        note("showFileStorageManagerUI");
        return {};
    }
    ViewerCommandResult showUserSettingsUI() override {
        note("showUserSettingsUI");
        return {};
    }
    ViewerCommandResult triggerSwitchApp() override {
        note("triggerSwitchApp");
        return {};
    }
    bool isMicrophoneActive() override { return microphoneOn; }
    bool enableMicrophone() override {
        note("enableMicrophone");
        return switchSucceeds;
    }
    bool disableMicrophone() override {
        note("disableMicrophone");
        return switchSucceeds;
    }
    std::optional<std::string> getActiveWebcamName() override { return activeWebcam; }
    std::vector<std::shared_ptr<protocols::DeviceEntity>> getWebcamDevices() override { return webcams; }
    bool enableWebcam(const std::string &id) override {
        note("enableWebcam " + id);
        return switchSucceeds;
    }
    bool disableWebcam() override {
        note("disableWebcam");
        return switchSucceeds;
    }
    void updateViewerUserSetting(const ViewerUserSetting &setting) override {
        note("updateViewerUserSetting");
        settings.push_back(setting);
    }

    void note(std::string call) { calls.push_back(std::move(call)); }
};

} // namespace viewer::testsupport
