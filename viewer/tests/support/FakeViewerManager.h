/*
 * Satisfies the viewer manager interface with fixed answers, so that a class needing a manager can
 * be built and exercised alone. Commands and event callbacks have empty bodies, and questions
 * return a value-initialised result. The configuration is the one piece of state declared here: a
 * test assigns it and getViewerConfiguration() hands the same object on. Nothing is recorded, so a
 * test that wants to see a call or needs another answer derives from the class and overrides that
 * method.
 */
#pragma once

#include "NeutralTarnikViewer.h"

#include "viewer/IViewerManager.h"
#include "viewer/IWindowControllerFactory.h"
#include "viewer/ScreenEntity.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerShortcut.h"
#include "viewer/ViewerUserSetting.h"

#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutPair.h"
#include "protocols/ProtocolAVStateChange.h"
#include "protocols/ProtocolEventNotification.h"
#include "protocols/ProtocolStateChange.h"

#include <string>
#include <vector>

namespace viewer::testsupport {

// The adapter delegates name their types unqualified.
using namespace protocols;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// A viewer manager that answers every requirement neutrally (false, none, empty, success) and remembers its
// delegate and the configuration a test gives it. Main thread only.
class FakeViewerManager : public NeutralTarnikViewer<IViewerManager> {
public:
    // Null until a test assigns it, and getViewerConfiguration() then returns null too. Assign it
    // before handing the manager to code that reads the configuration.
    std::shared_ptr<ViewerConfiguration> configuration;

    std::shared_ptr<ViewerConfiguration> getViewerConfiguration() override { return configuration; }

    // Returns without ending anything; the two flags are dropped.
    void confirmEndSession(bool endSession, bool shouldNavigateHome) override {}
    void triggerSwitchUser() override {}
    void toggleFullscreen() override {}
    void toggleFullscreenSelectedMonitors(const std::vector<ScreenEntity> &selectedScreens) override {}
    void toggleFullscreenAllMonitors() override {}
    // In a method returning a shared_ptr, {} is a null pointer. Code under test that goes on to
    // use the file storage needs an override returning a real object.
    std::shared_ptr<protocols::FileStorage> getFileStorage() override { return {}; }
    std::shared_ptr<protocols::Printer> getPrinter() override { return {}; }
    // {} gives the pair {false, false}, so both file permissions are denied.
    std::pair<bool, bool> getFilePermissions() override { return {}; }
    bool getPrinterPermissions() override { return {}; }
    void updateViewerUserSetting(const ViewerUserSetting &setting) override {}
    void refreshUserSettingsWindow() override {}
    // The bool {} is false, so turning the webcam on is reported as not done. The microphone and
    // the disable calls answer alike; override them to play a device that switches.
    bool enableWebcam(const std::string &id) override { return {}; }
    bool disableWebcam() override { return {}; }
    bool enableMicrophone() override { return {}; }
    bool disableMicrophone() override { return {}; }
    // Null, as for a viewer with no protocol connection.
    std::shared_ptr<protocols::ProtocolAdapter> getProtocolAdapter() override { return {}; }
    // Four flags off, an empty value and a zero. The answer is constant and does not follow the
    // fullscreen commands above.
    ViewerStreamingWindowState getMainWindowState() override { return {false, false, false, false, {}, 0}; }
    // Fits the two answers below: no devices, no active name and no webcam available.
    std::vector<std::shared_ptr<protocols::DeviceEntity>> getWebcamDevices() override { return {}; }
    std::optional<std::string> getActiveWebcamName() override { return {}; }
    bool isWebcamAvailable() override { return {}; }
    bool isMicrophoneActive() override { return {}; }
    bool isMicrophoneAvailable() override { return {}; }
    // Reports that the mode was not set, and isCommandToControlEnabled() stays false whatever was
    // asked for.
    bool setCommandKeyMode(bool asCtrlKey) override { return {}; }
    bool setOptionKeyMode(bool asAltKey) override { return {}; }
    bool isCommandToControlEnabled() override { return {}; }
    bool isOptionToAltEnabled() override { return {}; }
    // The empty optional means no mode at all, which a caller can tell apart from an optional
    // holding false.
    std::optional<bool> getDisplayMode() override { return {}; }
    bool setDisplayMode(bool bestQuality) override { return {}; }
    bool isMultiMonitorMode() override { return {}; }
    // Null, so code that opens windows through the manager needs an override that returns a
    // factory.
    std::shared_ptr<IWindowControllerFactory> getWindowControllerFactory() override { return {}; }
    bool isHighDpiModeEnabled() override { return {}; }
    void setIsHighDpiModeEnabled(bool to) override {}
    // Refuses every size, in line with the high DPI questions around it, which are answered with
    // false.
    bool sizeAllowsHighDpiMode(platform::core::Size size) override { return {}; }
    bool isInHighDpiMode() override { return {}; }
    void showSelectedMonitorsWindow() override {}
    bool hasNotifications() override { return {}; }
    // Does nothing on any thread, so no toolbar call follows from it.
    void refreshToolbarsOnMainThread() override {}
    bool isRememberAVSettingsForEachSession() override { return {}; }
    // Goes together with the null handler below: a caller that checks this first never reaches for
    // the handler.
    bool hasKeyboardHandler() override { return {}; }
    std::shared_ptr<IKeyboadHandler> getKeyboardHandler() override { return {}; }
    void onWindowGotFocus() override {}
    void onWindowLostFocus() override {}
    void onWindowChangeResolution(
        const std::shared_ptr<IStreamingWindowController> &window, platform::core::Size to) override {}
    void onWindowEnteredFullscreen(const std::shared_ptr<IStreamingWindowController> &window) override {}
    void onWindowExitFullscreen(const std::shared_ptr<IStreamingWindowController> &window) override {}
    // The empty list names no windows, whichever window is closing.
    std::vector<std::shared_ptr<IStreamingWindowController>>
    onWindowClosing(const std::shared_ptr<IStreamingWindowController> &window) override {
        return {};
    }
    // Answers false for every window. A test that follows a close through to its end has to
    // override this.
    bool onWindowShouldClose(const std::shared_ptr<IStreamingWindowController> &window) override { return {}; }
    // State changes and events end here and are not passed to a delegate or to a window.
    void onProtocolStateChanged(const std::shared_ptr<ProtocolStateChange> &change) override {}
    void onProtocolEvent(const std::shared_ptr<ProtocolEventNotification> &event) override {}
    void onAudioStateChange(const std::shared_ptr<ProtocolAVStateChange> &change) override {}
    void onWebcamStateChange(const std::string &name, const std::shared_ptr<ProtocolAVStateChange> &change) override {}
    bool isMicrophoneEnabledByDefault() override { return {}; }
    // The empty optional says that no webcam was used before, so there is no name to restore.
    std::optional<std::string> getLastActiveWebcamName() override { return {}; }
    void onCustomChannelOpened(const std::string &channelNamespace, const std::string &name) override {}
    void onCustomChannelClosed(const std::string &channelNamespace, const std::string &name) override {}
    void onReceivedCustomChannelMessage(
        const std::string &channelNamespace,
        const std::string &name,
        const std::vector<std::uint8_t> &message) override {}
    void onDisplayChannelReady() override {}
    // Null for one screen and for several alike.
    std::shared_ptr<DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override { return {}; }
    void onDisplayLayoutRequested() override {}
    // The layout is not stored: the result is empty, and getReceivedDisplayLayout() below still
    // answers null afterwards.
    std::vector<std::shared_ptr<ProtocolStreamingWindow>>
    onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<DisplayLayout> &layout) override {
        return {};
    }
    void onReceivedDisplayLayoutUpdated(bool succeed) override {}
    std::shared_ptr<DisplayLayout> getReceivedDisplayLayout() override { return {}; }
    // The image, its size and its hot spot are dropped; no window is told.
    void setCursorImage(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override {
    }
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) override {}
    void onSetupEventHandlers(const std::shared_ptr<IMacOSKeyboardEventHandler> &handler) override {}
    bool isControlClickAsRightClickEnabled() const override { return {}; }
    void onControlAltShiftAndKeyShortcut(const std::string &key) override {}
    void onControlAltAndKeyShortcut(const std::string &key) override {}
    void onControlShiftAndKeyShortcut(const std::string &key) override {}
    void onShiftAltAndKeyShortcut(const std::string &key) override {}
    // An empty time and a set one are treated alike: no warning is raised and no timer started.
    void onHandleIdleWarningNotification(std::optional<std::chrono::system_clock::time_point> disconnectAt) override {}
    void onHandlePrintJobNotification(const std::string &resourceId) override {}
};

#pragma GCC diagnostic pop

} // namespace viewer::testsupport
