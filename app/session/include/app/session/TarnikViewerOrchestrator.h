#pragma once

#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/UserLoginType.h"
#include "app/session/UserControlState.h"

#include "services/IDataChannelNotificationDelegate.h"

#include "viewer/TarnikViewerDelegate.h"

#include "platform/logging/Logger.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {
class IJsonConverterService;
class IKalvorDataChannelService;
class IQuorvelSettingsService;
} // namespace services

namespace app {

class ICertificateBasedAuthManager;

// The one object between the client manager, the viewer and the data channel for the whole process. It is the
// viewer's delegate and the data channel's notification delegate; it launches the session's application once both
// the custom channel and the display channel are ready. Any thread: callbacks run on the thread the viewer or the
// data channel calls them on, the tasks it starts on the shared thread pool. Make it with std::make_shared.
class TarnikViewerOrchestrator final : public ITarnikViewerOrchestrator,
                                       public viewer::TarnikViewerDelegate,
                                       public services::IDataChannelNotificationDelegate,
                                       public std::enable_shared_from_this<TarnikViewerOrchestrator> {
public:
    // Milliseconds since 1970, UTC.
    using WallClock = std::function<double()>;

    TarnikViewerOrchestrator(
        std::shared_ptr<viewer::TarnikViewer> tarnikViewer,
        std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService,
        std::shared_ptr<services::IJsonConverterService> jsonConverterService,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager);
    // As above, logging to |logger| and timing the application-click metric on |now|.
    TarnikViewerOrchestrator(
        std::shared_ptr<viewer::TarnikViewer> tarnikViewer,
        std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService,
        std::shared_ptr<services::IJsonConverterService> jsonConverterService,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager,
        platform::logging::Logger logger,
        WallClock now);
    TarnikViewerOrchestrator(const TarnikViewerOrchestrator &) = delete;
    TarnikViewerOrchestrator &operator=(const TarnikViewerOrchestrator &) = delete;

    [[nodiscard]] UserControlState userControlState() const;
    [[nodiscard]] bool isCustomChannelOpen() const;
    [[nodiscard]] bool isDisplayChannelReady() const;

    // ITarnikViewerOrchestrator
    std::shared_ptr<viewer::TarnikViewer> tarnikViewer() override;
    bool isFullscreenMode() override;
    bool isMultiMonitorMode() override;
    int getStreamingWindowLevel() override;
    void configure(std::shared_ptr<IQuorvelClientManager> clientManager) override;
    platform::async::Task<void> startStreaming(
        std::shared_ptr<viewer::ViewerClientInfo> client,
        std::shared_ptr<viewer::ViewerConfiguration> config,
        bool isReconnect,
        std::optional<std::string> applicationId,
        std::optional<std::string> launchParams) override;
    viewer::ViewerCommandResult stopStreaming(bool endSession, bool shouldNavigateHome) override;
    void notifyShutdown() override;
    platform::async::Task<void> shutdown() override;
    // Throws ServiceError::validation, sending nothing, while the custom channel is not open.
    platform::async::Task<void> launchAppAsync(std::string appId, std::optional<std::string> launchParams) override;
    platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    logonRequestAsync(std::string username, std::string password) override;
    platform::async::Task<void> switchWindowsAsync(std::int64_t windowHandle, std::string applicationId) override;
    platform::async::Task<std::optional<platform::datachannel::SwitchUserMessage>> triggerSwitchUserAsync() override;
    void sendCtrlAltDeleteShortcut(const viewer::ViewerShortcut &shortcut) override;
    void showUserSettingsUI() override;
    void showPerformanceWindow() override;

    // TarnikViewerDelegate
    void onReceivedCustomChannelMessage(
        const viewer::ViewerCustomChannel &channel, std::span<const std::uint8_t> data) override;
    void onViewerStarted() override;
    void onViewerStopped() override;
    void onProtocolConnectFailed(const viewer::ViewerConnectEvent &event) override;
    void onProtocolConnected(const viewer::ViewerConnectEvent &event) override;
    void onProtocolDisconnected(const viewer::ViewerDisconnectEvent &event) override;
    void onStreamingStarted() override;
    void onStreamingStopped(bool endSession, bool shouldNavigateHome) override;
    void onSwitchUserTriggered() override;
    void onActivateApplicationManagerRequest() override;
    void onDisplayChannelReady() override;
    void onCustomChannelOpened(const viewer::ViewerCustomChannel &channel) override;
    void onCustomChannelClosed(const viewer::ViewerCustomChannel &channel) override;
    void onDisplayResolutionChangeUpdated(const std::shared_ptr<const viewer::ViewerDisplayResolution> &with) override;
    void onCustomToolbarItemSelected(const viewer::ViewerToolbarMenuItem &toolbarItem) override;
    void onToolbarVisibilityChanged(bool isVisible) override;
    void onStreamingWindowStatusChanged(const viewer::ViewerStreamingWindowState &newValue) override;
    void onViewerUserSettingUpdated(const viewer::ViewerUserSetting &newSetting) override;
    platform::async::Task<void>
    onSaveRegionalSettingsAsync(std::string locale, std::string timezone, std::string inputMethod) override;
    void onKeyboardShortcut(const viewer::ViewerShortcut &shortcut) override;
    void onTarnikViewerBusy(bool isBusy) override;
    viewer::ViewerRegionalSettingsMetadata onGetSupportedRegionalSettings() override;
    std::optional<viewer::ViewerRegionalSettings> onGetCurrentRegionalSettings() override;
    std::string onTranslationRequest(
        viewer::ViewerTranslateType type, const std::string &key, const std::string &defaultText) override;

    // IDataChannelNotificationDelegate
    void handleNotificationMessage(const platform::datachannel::ServerMessage &message) override;

    void notifyLifecycleHookStatus(const platform::datachannel::NotifyLifecycleHookStatusMessage &message);
    void notifyUserProfileLoadStatus(const platform::datachannel::NotifyUserProfileLoadStatusMessage &message);
    void notifyAppBlockStatusMessage(const platform::datachannel::NotifyAppBlockStatusMessage &message);

private:
    [[nodiscard]] std::shared_ptr<IQuorvelClientManager> clientManager() const;
    // As clientManager(), with a critical log line (of the caller's place) when there is none.
    [[nodiscard]] std::shared_ptr<IQuorvelClientManager>
    requiredClientManager(platform::logging::CallSite where = platform::logging::CallSite::current()) const;
    void setUserControlState(UserControlState state);
    void emitAppClickMetric(const std::string &metricName);
    void emitTransportMetrics(const viewer::ViewerConnectEvent &event);
    struct ChannelFlags {
        bool custom = false;
        bool display = false;
    };
    // Sets |flag|, one of the two channel flags, and returns both as they then stand; none when it was set already.
    std::optional<ChannelFlags> setChannelFlag(bool TarnikViewerOrchestrator::*flag);
    // |bothReady|: this call turned the second of the two flags true.
    void onCustomAndDisplayChannelReady(bool customChannelOpen, bool displayChannelReady, bool bothReady);
    platform::async::Task<void> launchChosenApplication();
    platform::async::Task<void> launchStoredApplication();
    platform::async::Task<void> sendSwitchUserRequest();
    platform::async::Task<void> populateSupportedRegionalSettings();
    platform::async::Task<void> setPersistedRegionalSettingsOnInstance();
    void showLogonForm(const platform::datachannel::RequestDisplayLogonFormMessage &message, IQuorvelClientManager &cm);
    void handleLogonResult(
        const std::optional<platform::datachannel::LogonResultMessage> &message, IQuorvelClientManager &cm);
    // The in-session logon window for |kind|, the toolbar disabled and |overlayLabelKey|'s message over the session.
    void showLogonWindow(
        IQuorvelClientManager &cm,
        UserLoginType kind,
        const std::vector<std::string> &users,
        const std::string &overlayLabelKey);
    // A step of the instance's start-up (profile load, lifecycle hook) that |messageName| reported: logged (as from
    // |where|), and |spinnerLabelKey|'s message shown while it is pending. Builder sessions skip it.
    template <class Status>
    void notifyStartupStatus(
        Status status,
        std::string_view messageName,
        std::string_view step,
        const std::string &spinnerLabelKey,
        platform::logging::CallSite where = platform::logging::CallSite::current());
    void showOverlay(const std::string &labelKey, bool showProgress);
    void hideOverlay();

    platform::logging::Logger logger;
    std::shared_ptr<viewer::TarnikViewer> _tarnikViewer;
    std::shared_ptr<services::IKalvorDataChannelService> _kalvorDataChannelService;
    const std::shared_ptr<services::IJsonConverterService> jsonConverterService;
    const std::shared_ptr<services::IQuorvelSettingsService> settingsService;
    const std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager;
    const WallClock now_;

    // The fields below are shared by the viewer's callback threads and the tasks.
    mutable std::mutex mutex_;
    std::shared_ptr<IQuorvelClientManager> quorvelClientManager;
    std::optional<std::string> appIdToUse;
    std::optional<std::string> launchParamsToUse;
    bool isCustomChannelOpen_ = false;
    bool isDisplayChannelReady_ = false;
    // A start stores its application only once the viewer's start has returned, and the viewer may report both
    // channels ready before that: the launch they bring meanwhile waits for the start to end.
    bool startUnderWay_ = false;
    bool launchAwaitsStart_ = false;
    UserControlState userControlState_ = UserControlState::LoggedOut;
};

} // namespace app
