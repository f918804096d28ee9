#pragma once

#include "viewer/IViewerManager.h"
#include "viewer/ViewerDisconnectEvent.h"
#include "viewer/ViewerShortcutType.h"
#include "viewer/ViewerTranslateType.h"

#include "protocols/IProtocolAdapterFactory.h"

#include "platform/async/Clock.h"
#include "platform/async/Task.h"
#include "platform/logging/Logger.h"
#include "platform/ui/Geometry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

class IDisplayLayoutManager;
class IFileStorageManagerWindowController;
class INotificationManager;
class IPopupWindowController;
class ISelectedMonitorsWindowController;
class ISessionAlertWindowController;
class IStreamingPerformanceWindowController;
class IStreamingWindowController;
class IUserSettingsWindowController;
class IWindowControllerFactory;
struct ViewerClientInfo;

// The viewer: owns one protocol adapter at a time, turns its reports into viewer events, reconnects by itself,
// runs the windows' full-screen modes and layouts and passes input to the adapter.
//
// Threads: the adapter reports on its library's threads or the main thread, start() and the reconnect loop run on
// the shared pool, windows are touched on the main thread only. The fields shared between them sit behind mutex_,
// which is never held across a hop, an await, or a call into a delegate, window or adapter.
//
// Its sources, one job each: ViewerManager.cpp (construction and the shared fields), ViewerManagerSession.cpp (start
// and stop, the protocol's state and events, what the instance sends), ViewerManagerReconnect.cpp (disconnects and
// the automatic reconnect), ViewerManagerDevices.cpp (audio and video, keyboard, mouse, focus),
// ViewerManagerWindows.cpp (window events, full screen, the operations on windows), ViewerManagerLayout.cpp (the
// display layout, resolutions, the high-DPI mode), ViewerManagerSettings.cpp (relative mouse, toolbars, shortcuts,
// user settings) and ViewerManagerOperations.cpp (closing, notifications, alerts, toolbars' state).
class ViewerManager final : public IViewerManager, public std::enable_shared_from_this<ViewerManager> {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Makes the viewer and hands it to the display layout manager.
    [[nodiscard]] static std::shared_ptr<ViewerManager> create(
        std::shared_ptr<protocols::IProtocolAdapterFactory> protocolAdapterFactory,
        std::shared_ptr<IWindowControllerFactory> windowControllerFactory,
        std::shared_ptr<IPopupWindowController> popupWindowController,
        std::shared_ptr<ISessionAlertWindowController> sessionAlertWindowController,
        std::shared_ptr<IDisplayLayoutManager> displayLayoutManager,
        std::shared_ptr<INotificationManager> notificationManager,
        std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate);
    // The same, writing its records through |logger|.
    [[nodiscard]] static std::shared_ptr<ViewerManager> create(
        std::shared_ptr<protocols::IProtocolAdapterFactory> protocolAdapterFactory,
        std::shared_ptr<IWindowControllerFactory> windowControllerFactory,
        std::shared_ptr<IPopupWindowController> popupWindowController,
        std::shared_ptr<ISessionAlertWindowController> sessionAlertWindowController,
        std::shared_ptr<IDisplayLayoutManager> displayLayoutManager,
        std::shared_ptr<INotificationManager> notificationManager,
        std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate,
        platform::logging::Logger logger);

    ~ViewerManager() override;
    ViewerManager(const ViewerManager &) = delete;
    ViewerManager &operator=(const ViewerManager &) = delete;

    // Where the idle warning reads the time; tests give their own.
    void setWallClock(WallClock clock);
    // The clock of the layout-change and full-screen timers (the system's until set); it must outlive the viewer.
    // Main thread.
    void setClock(platform::async::Clock &clock);
    // Tests of the window and layout operations: the session's adapter, configuration and modes, as a start and the
    // protocol states would leave them.
    void adoptSessionForTesting(
        std::shared_ptr<protocols::ProtocolAdapter> adapter,
        std::shared_ptr<ViewerConfiguration> config,
        bool streaming,
        bool autoReconnecting = false);

    // ProtcolStateChangeDelegate
    void onProtocolStateChanged(const std::shared_ptr<protocols::ProtocolStateChange> &change) override;
    void onProtocolEvent(const std::shared_ptr<protocols::ProtocolEventNotification> &event) override;

    // ProtocolAVStateChangeDelegate
    void onAudioStateChange(const std::shared_ptr<protocols::ProtocolAVStateChange> &change) override;
    void onWebcamStateChange(
        const std::string &name, const std::shared_ptr<protocols::ProtocolAVStateChange> &change) override;
    [[nodiscard]] bool isMicrophoneEnabledByDefault() override;
    [[nodiscard]] std::optional<std::string> getLastActiveWebcamName() override;

    // ProtocolCustomChannelDelegate
    void onCustomChannelOpened(const std::string &channelNamespace, const std::string &name) override;
    void onCustomChannelClosed(const std::string &channelNamespace, const std::string &name) override;
    void onReceivedCustomChannelMessage(
        const std::string &channelNamespace,
        const std::string &name,
        const std::vector<std::uint8_t> &message) override;

    // ProtocolDisplayLayoutChangeDelegate
    void onDisplayChannelReady() override;
    [[nodiscard]] std::shared_ptr<protocols::DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override;
    void onDisplayLayoutRequested() override;
    std::vector<std::shared_ptr<protocols::ProtocolStreamingWindow>>
    onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<protocols::DisplayLayout> &layout) override;
    void onReceivedDisplayLayoutUpdated(bool succeed) override;
    [[nodiscard]] std::shared_ptr<protocols::DisplayLayout> getReceivedDisplayLayout() override;
    void setCursorImage(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override;
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) override;

    // ProtocolEventHandlersSetupDelegate
    void onSetupEventHandlers(const std::shared_ptr<protocols::IMacOSKeyboardEventHandler> &handler) override;

    // ProtocolKeyboardShortcutDelegate
    [[nodiscard]] bool isControlClickAsRightClickEnabled() const override;
    void onControlAltShiftAndKeyShortcut(const std::string &key) override;
    void onControlAltAndKeyShortcut(const std::string &key) override;
    void onControlShiftAndKeyShortcut(const std::string &key) override;
    void onShiftAltAndKeyShortcut(const std::string &key) override;

    // ProtocolNotificationHandlerDelegate
    void onHandleIdleWarningNotification(std::optional<std::chrono::system_clock::time_point> disconnectAt) override;
    void onHandlePrintJobNotification(const std::string &resourceId) override;

    // FocusEventPublisher
    void onWindowGotFocus() override;
    void onWindowLostFocus() override;

    // TarnikViewer
    ViewerCommandResult
    sendCustomChannelMessage(const ViewerCustomChannel &channel, std::span<const std::uint8_t> data) override;
    [[nodiscard]] std::shared_ptr<TarnikViewerDelegate> tarnikViewerDelegate() const override;
    void setTarnikViewerDelegate(std::shared_ptr<TarnikViewerDelegate> delegate) override;
    platform::async::Task<ViewerCommandResult> start(
        std::shared_ptr<ViewerClientInfo> client,
        std::shared_ptr<ViewerConfiguration> config,
        bool isReconnect) override;
    ViewerCommandResult stop(bool shouldNavigateHome) override;
    ViewerCommandResult stopAndEndSession(bool shouldNavigateHome) override;
    // Ends the adapter's reports to the viewer, closes its session and lets its library go where that needs no
    // wait; returns at once.
    void notifyShutdown() override;
    // Ends the adapter's reports to the viewer and awaits its exit (exitProtocolClientAsync()), at most
    // kShutdownBound; the main loop keeps running meanwhile.
    platform::async::Task<void> shutdown() override;
    static constexpr std::chrono::seconds kShutdownBound{5};
    void centerWindowOnStreamingWindow(const std::shared_ptr<platform::ui::Window> &window, bool flag) override;
    ViewerCommandResult updateStreamingWindowState(ViewerStreamingWindowStateAction to) override;
    ViewerCommandResult triggerRelativeMouseMode() override;
    [[nodiscard]] bool isRelativeMouseModeActive() override;
    bool updateStreamingViewSize(const std::shared_ptr<const ViewerDisplayResolution> &resolution) override;
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override;
    void updateRegionalSettingsEnabled(bool enabled) override;
    void showNotificationWindow() override;
    void showInfoNotification(
        const std::string &title, const std::string &message, std::optional<std::string> jobTag) override;
    void showInfoNotification(const std::string &title, const std::string &message) override;
    void showSessionAlertWindow(const std::shared_ptr<ViewerInfoJobItem> &item) override;
    ViewerCommandResult showFileStorageManagerUI() override;
    ViewerCommandResult showUserSettingsUI() override;
    ViewerCommandResult showPerformanceWindow() override;
    ViewerCommandResult sendShortcut(const ViewerShortcut &shortcut) override;
    ViewerCommandResult triggerSwitchApp() override;
    void setAllToolBarItemsEnabled(bool to) override;
    ViewerCommandResult toggleToolbarVisibility(bool isVisible) override;
    [[nodiscard]] ViewerStreamingWindowState getStreamingWindowState() override;
    [[nodiscard]] std::shared_ptr<platform::ui::Window> getStreamingWindow() override;
    [[nodiscard]] std::vector<std::shared_ptr<const ViewerDisplayResolution>> getSupportedDisplayResolutions() override;
    [[nodiscard]] std::shared_ptr<const ViewerDisplayResolution> getCurrentDisplayResolution() override;
    [[nodiscard]] std::int64_t getConnectToFirstFrameDuration() override;
    [[nodiscard]] std::string getProtocolName() override;

    // StreamingWindowDelegate
    void onWindowChangeResolution(
        const std::shared_ptr<IStreamingWindowController> &window, platform::core::Size to) override;
    void onWindowEnteredFullscreen(const std::shared_ptr<IStreamingWindowController> &window) override;
    void onWindowExitFullscreen(const std::shared_ptr<IStreamingWindowController> &window) override;
    [[nodiscard]] std::vector<std::shared_ptr<IStreamingWindowController>>
    onWindowClosing(const std::shared_ptr<IStreamingWindowController> &window) override;
    [[nodiscard]] bool onWindowShouldClose(const std::shared_ptr<IStreamingWindowController> &window) override;

    // IViewerManager
    void confirmEndSession(bool endSession, bool shouldNavigateHome) override;
    void triggerSwitchUser() override;
    void toggleFullscreen() override;
    void toggleFullscreenSelectedMonitors(const std::vector<ScreenEntity> &selectedScreens) override;
    void toggleFullscreenAllMonitors() override;
    [[nodiscard]] std::shared_ptr<protocols::FileStorage> getFileStorage() override;
    [[nodiscard]] std::shared_ptr<protocols::Printer> getPrinter() override;
    [[nodiscard]] std::pair<bool, bool> getFilePermissions() override;
    [[nodiscard]] bool getPrinterPermissions() override;
    void updateViewerUserSetting(const ViewerUserSetting &setting) override;
    void refreshUserSettingsWindow() override;
    bool enableWebcam(const std::string &id) override;
    bool disableWebcam() override;
    bool enableMicrophone() override;
    bool disableMicrophone() override;
    [[nodiscard]] std::shared_ptr<protocols::ProtocolAdapter> getProtocolAdapter() override;
    [[nodiscard]] std::shared_ptr<ViewerConfiguration> getViewerConfiguration() override;
    [[nodiscard]] ViewerStreamingWindowState getMainWindowState() override;
    [[nodiscard]] std::vector<std::shared_ptr<protocols::DeviceEntity>> getWebcamDevices() override;
    [[nodiscard]] std::optional<std::string> getActiveWebcamName() override;
    [[nodiscard]] bool isWebcamAvailable() override;
    [[nodiscard]] bool isMicrophoneActive() override;
    [[nodiscard]] bool isMicrophoneAvailable() override;
    bool setCommandKeyMode(bool asCtrlKey) override;
    bool setOptionKeyMode(bool asAltKey) override;
    [[nodiscard]] bool isCommandToControlEnabled() override;
    [[nodiscard]] bool isOptionToAltEnabled() override;
    [[nodiscard]] std::optional<bool> getDisplayMode() override;
    bool setDisplayMode(bool bestQuality) override;
    [[nodiscard]] bool isMultiMonitorMode() override;
    [[nodiscard]] std::shared_ptr<IWindowControllerFactory> getWindowControllerFactory() override;
    [[nodiscard]] bool isHighDpiModeEnabled() override;
    void setIsHighDpiModeEnabled(bool to) override;
    [[nodiscard]] bool sizeAllowsHighDpiMode(platform::core::Size size) override;
    [[nodiscard]] bool isInHighDpiMode() override;
    void showSelectedMonitorsWindow() override;
    [[nodiscard]] bool hasNotifications() override;
    void refreshToolbarsOnMainThread() override;
    [[nodiscard]] bool isRememberAVSettingsForEachSession() override;
    [[nodiscard]] bool hasKeyboardHandler() override;
    [[nodiscard]] std::shared_ptr<IKeyboadHandler> getKeyboardHandler() override;

    // The action of the one-shot timers that end a display-layout change. Main thread.
    void receiveLayoutTimerCallback();
    // Whether a width x height resolution may be requested.
    [[nodiscard]] bool isSupportedDisplayResolution(platform::core::Size dr);
    // Closes the session alert window on the main thread.
    void closeSessionAlertWindow();

private:
    class AdapterDelegates;

    ViewerManager(
        std::shared_ptr<protocols::IProtocolAdapterFactory> protocolAdapterFactory,
        std::shared_ptr<IWindowControllerFactory> windowControllerFactory,
        std::shared_ptr<IPopupWindowController> popupWindowController,
        std::shared_ptr<ISessionAlertWindowController> sessionAlertWindowController,
        std::shared_ptr<IDisplayLayoutManager> displayLayoutManager,
        std::shared_ptr<INotificationManager> notificationManager,
        std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate,
        platform::logging::Logger logger);

    // Session start and stop.
    // False when another start was in progress and this one did nothing.
    platform::async::Task<bool> startSession(std::shared_ptr<ViewerClientInfo> client, bool isReconnect);
    std::shared_ptr<protocols::ProtocolAdapter>
    createProtocolAdapter(const ViewerClientInfo &client, const std::shared_ptr<AdapterDelegates> &delegates);
    platform::async::Task<void> startStreaming(std::shared_ptr<IStreamingWindowController> window);
    void configureWindowsForStart(const std::shared_ptr<ViewerConfiguration> &config, bool isReconnect);
    // Asks the user on the main thread; confirmed, closes everything and reports, and with |dropParameters| also
    // forgets the session's parameters and reports the viewer stopped.
    platform::async::Task<void> confirmAndEndSession(bool shouldNavigateHome, bool dropParameters);
    void closeEverythingAndNotify(bool endSession, bool shouldNavigateHome);

    // Protocol state and disconnects.
    // True when an automatic reconnect took the disconnect over.
    bool handleDisconnect(const protocols::ProtocolStateChange &change);
    // Main thread (the audio and video plug-in's).
    void updateAudioVideoFromSettings();
    void refreshToolbars();
    void showTransitionOnAllWindows(bool show, const std::string &text, bool showProgress);

    // Automatic reconnect.
    void gotoAutoReconnectMode(const ViewerDisconnectEvent &event);
    platform::async::Task<void> runAutoReconnect(ViewerDisconnectEvent event);
    void exitAutoReconnectMode();
    void onAutoReconnectFailed(const ViewerDisconnectEvent &disconnectEvent);

    // Shortcuts caught by the adapter.
    void forwardShortcut(ViewerShortcutType type, const std::string &key);

    // Window operations of the session's life.
    void exitFullscreenMode();
    void closeSessionAndNotify(bool endSession, bool shouldNavigateHome);
    void closeAuxiliaryWindows();
    void removeAllWindowControllers(bool stopStreaming);
    void updateToolbarRelativeMouseMode();
    void setAllToolBarItemsEnabledNow(bool to);

    // Full screen and layout.
    void toggleFullscreenMultipleMonitors(const std::vector<ScreenEntity> &screens);
    void prepareFullscreenTransition();
    void updateStreamingMode(bool isBestQuality);
    void updateKeyboardPreferences(bool asAltKey, bool asCtrlKey);
    [[nodiscard]] bool isCurrentResolutionAdaptive();
    // prepareFullscreenTransition(), then |rest| once the transition has had its second on screen (at once with a
    // fixed resolution). The main loop runs on meanwhile.
    void afterFullscreenTransition(std::function<void()> rest);

    // One layout change, from its request to its end, and the timers started for it. Main thread.
    using LayoutChange = std::uint64_t;
    LayoutChange beginLayoutChange();
    void scheduleLayoutTimer(LayoutChange change, double seconds);
    void cancelLayoutTimers();
    // Ends |change| (a second later) when it is still the one under way; a timer of an earlier change does nothing.
    void receiveLayoutTimerCallback(LayoutChange change);
    void endLayoutChange(LayoutChange change);

    // Reads of the shared fields, each a copy taken under mutex_.
    [[nodiscard]] std::shared_ptr<protocols::ProtocolAdapter> currentAdapter() const;
    // The adapter, its reports to the viewer ended first: the application is quitting.
    [[nodiscard]] std::shared_ptr<protocols::ProtocolAdapter> adapterOfAQuittingApplication();
    // The adapter's audio and video plug-in while the adapter is streaming (or, with |orConnected|, connected);
    // none otherwise. The plug-in is called with no lock held.
    [[nodiscard]] std::shared_ptr<protocols::AVPlugin> avPluginWhileStreaming(bool orConnected = false) const;
    [[nodiscard]] std::shared_ptr<ViewerConfiguration> currentConfig() const;
    [[nodiscard]] std::shared_ptr<ViewerClientInfo> currentClientInfo() const;
    [[nodiscard]] std::shared_ptr<TarnikViewerDelegate> currentDelegate() const;
    [[nodiscard]] bool isInAutoReconnectMode() const;
    [[nodiscard]] bool isInStreamingMode() const;
    // The delegate's text for |key|, or |defaultText| without a delegate.
    [[nodiscard]] std::string
    translate(ViewerTranslateType type, const std::string &key, const std::string &defaultText) const;
    [[nodiscard]] std::shared_ptr<IViewerManager> self();

    platform::logging::Logger logger_;
    WallClock wallClock_;

    // Fixed collaborators.
    const std::shared_ptr<protocols::IProtocolAdapterFactory> protocolAdapterFactory;
    const std::shared_ptr<IWindowControllerFactory> windowControllerFactory;
    const std::shared_ptr<IDisplayLayoutManager> displayLayoutManager;
    const std::shared_ptr<INotificationManager> notificationManager;
    const std::shared_ptr<protocols::ProtocolSessionMetricTrackerDelegate> sessionMetricTrackerDelegate;
    const std::shared_ptr<IPopupWindowController> fviewerPopupController;
    const std::shared_ptr<ISessionAlertWindowController> fviewerAlertController;
    std::shared_ptr<IFileStorageManagerWindowController> fFileStorageManagerWindowController;
    std::shared_ptr<IUserSettingsWindowController> fUserSettingsWindowController;
    std::shared_ptr<IStreamingPerformanceWindowController> fStreamingPerformanceWindowController;
    std::shared_ptr<ISelectedMonitorsWindowController> fSelectedMonitorsWindowController;

    const double fReceiveDisplayLayoutTimeoutInSeconds = 10.0;
    const double fReceiveDisplayLayoutDelayInSeconds = 1.0;
    const platform::core::Size fileManagerWindowSize{800, 600};
    const platform::core::Size userSettingsWindowSize{705, 520};

    // Guards the fields below it up to the next comment.
    mutable std::mutex mutex_;
    bool fIsInAutoReconnectMode = false;
    bool fStartSessionInProgress = false;
    // Whether a reconnect loop runs; a second transport drop meanwhile starts none.
    bool fReconnectLoopRunning = false;
    std::shared_ptr<ViewerClientInfo> fClientInfo;
    std::shared_ptr<ViewerConfiguration> fViewerConfig;
    std::shared_ptr<protocols::ProtocolAdapter> fProtocolAdapter;
    // What the current adapter reports through; replaced with it, so a replaced adapter reaches nothing.
    std::shared_ptr<AdapterDelegates> fAdapterDelegates;
    bool fIsInStreamingMode = false;
    std::shared_ptr<ViewerInfoJobItem> idleDisconnectInfoJobItem;
    std::shared_ptr<IKeyboadHandler> keyboardHandler;
    std::shared_ptr<TarnikViewerDelegate> tarnikViewerDelegate_;

    // Main thread only.
    platform::ui::Point savedOrigin{0, 0};
    platform::ui::Size savedContentSize{800, 600};
    bool fIsHighDpiModeEnabled = false;
    std::int64_t fMultiMonitorsScreenCounter = 0;
    bool areWindowControllersConfigured = false;
    platform::async::Clock *clock_ = &platform::async::Clock::system();
    LayoutChange layoutChangeSerial_ = 0;
    // The change under way (0: none), whether a layout update came for it, and whether its last second runs.
    LayoutChange openLayoutChange_ = 0;
    bool layoutChangeUpdated_ = false;
    bool layoutChangeEnding_ = false;
    std::vector<platform::async::Clock::TimerId> layoutTimers_;
};

} // namespace viewer
