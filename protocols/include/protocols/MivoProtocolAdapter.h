#pragma once

#include "protocols/MivoOpeningPolicy.h"
#include "protocols/MivoProtocolConfiguration.h"
#include "protocols/ProtocolAVStateChangeDelegate.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolCustomChannelDelegate.h"
#include "protocols/ProtocolDisplayLayoutChangeDelegate.h"
#include "protocols/ProtocolGatewayTokenRefresher.h"
#include "protocols/ProtocolKeyboardShortcutDelegate.h"
#include "protocols/ProtocolNotificationHandlerDelegate.h"
#include "protocols/ProtocolProbeEndpoint.h"
#include "protocols/ProtocolSessionMetricTracker.h"
#include "protocols/ProtocolShortcutsMap.h"
#include "protocols/ProtocolStateMachine.h"

#include "platform/async/Clock.h"
#include "platform/async/Continuation.h"
#include "platform/async/ObservationToken.h"
#include "platform/async/WaitList.h"
#include "platform/logging/Logger.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/DisplayMapping.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::mivo {
class Display;
class DisplayLayout;
} // namespace platform::mivo

namespace protocols {

class MivoAVPlugin;
class MivoFileStorage;
class MivoPrinter;

// The adapter of a Mivo session over the Mivo library: one library client at a time, per endpoint of the session,
// connected from the opening task with retry and transport fallback; connect calls, layouts, mappings and releases
// run on the main thread; the library's completions, disconnections and observed changes arrive on its threads and
// are handed on from there.
//
// The fields that the opening task, the main thread and the library's threads share are guarded by one mutex, which
// is never held across a library call, a delegate call or a hop to the main thread. A close ends the opening under
// way: no further attempt or endpoint runs after it, and the opening reports the disconnection itself unless its
// client had connected (the library then reports it). Reports of a client that a later opening or endpoint replaced
// (its disconnection, status, layouts, channels) are logged and ignored, and so are the shortcut presses of a client
// the adapter no longer holds. The plug-ins of a connection stay until the next one, but let go of its client once
// that client's session has ended.
//
// Implemented in protocols/source: MivoProtocolAdapter.cpp (construction, handlers, disconnection, close, metrics),
// MivoProtocolAdapterOpening.cpp (opening, retry and fallback, connection set-up), MivoProtocolAdapterDisplay.cpp,
// MivoProtocolAdapterInput.cpp (shortcuts, key and mouse modes) and MivoProtocolAdapterChannels.cpp.
class MivoProtocolAdapter final : public ProtocolAdapter,
                                  public ProtocolGatewayTokenRefreshDelegate,
                                  public std::enable_shared_from_this<MivoProtocolAdapter> {
public:
    MivoProtocolAdapter(
        std::shared_ptr<MivoProtocolConfiguration> protocolConfig,
        std::weak_ptr<ProtocolCustomChannelDelegate> customChannelDelegate,
        std::weak_ptr<ProtocolDisplayLayoutChangeDelegate> displayLayoutChangeDelegate,
        std::weak_ptr<ProtocolAVStateChangeDelegate> avStateChangeDelegate,
        std::weak_ptr<ProtocolKeyboardShortcutDelegate> keyboardShortcutDelegate,
        std::weak_ptr<ProtocolNotificationHandlerDelegate> notificationHandlerDelegate,
        std::shared_ptr<ProtocolStateMachine> protocoStateMachine,
        std::shared_ptr<ProtocolSessionMetricTracker> metricTracker,
        std::shared_ptr<ProtocolGatewayTokenRefresherFactory> gwTokenRefresherFactory,
        ProtocolShortcutsMap shortcutsMap,
        platform::logging::Logger logger,
        platform::async::Clock *clock = nullptr);
    MivoProtocolAdapter(const MivoProtocolAdapter &) = delete;
    MivoProtocolAdapter &operator=(const MivoProtocolAdapter &) = delete;

    // Which endpoints answer, each asked at once for 5 s; the answers in the order given. Empty when the library
    // refuses the probe.
    static platform::async::Task<std::vector<ProtocolProbeEndpoint>>
    probeMivoEndPointsAsync(std::vector<ProtocolProbeEndpoint> endpoints);

    // ProtocolAdapter
    [[nodiscard]] std::string protocolName() const override { return "MIVO"; }
    [[nodiscard]] std::shared_ptr<AVPlugin> avPlugin() const override;
    [[nodiscard]] std::shared_ptr<FileStorage> fileStorage() const override;
    [[nodiscard]] std::shared_ptr<Printer> printer() const override;
    [[nodiscard]] bool isMivoProtocol() const override { return true; }
    [[nodiscard]] bool supportsHomeFolders() const override { return true; }
    [[nodiscard]] std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> getDisplayLayoutChangeDelegate() const override {
        return displayLayoutChangeDelegate_.lock();
    }
    [[nodiscard]] int getMaxMonitorCount() const override { return 4; }
    // Tries the endpoints in turn until one connects; throws ProtocolAdapterError::connectFailed with the last
    // attempt's code and message when none did (or the session was closed meanwhile).
    platform::async::Task<void> openSessionAsync() override;
    // Disconnects and releases the client on the main thread (at once there; posted from elsewhere). The states
    // follow from the library's disconnection; after an opening that failed on every endpoint, of which the library
    // reports no end, the close reports it: disconnecting, then disconnected with the last attempt's reason.
    void closeSession() override;
    // Closes the session while a client is held; returns at once.
    void exitProtocolClient() override;
    // Closes what is open and completes once the library has reported the end of every session this adapter started,
    // no opening runs and no gateway token refresh (its request in flight included); never blocks its thread. For
    // the application's end, so that nothing reports after the loggers are gone.
    platform::async::Task<void> exitProtocolClientAsync() override;
    bool triggerRelativeMouseMode() override;
    [[nodiscard]] bool isRelativeMouseModeActive() override;
    bool setDisplayMode(bool bestQuality) override;
    [[nodiscard]] std::optional<bool> isDisplayModeBestQuality() override;
    bool setCommandKeyMode(bool asCtrlKey) override;
    bool setOptionKeyMode(bool asAltKey) override;
    [[nodiscard]] bool isCommandToControlEnabled() override;
    [[nodiscard]] bool isOptionToAltEnabled() override;
    bool triggerShortcut(ProtocolShortcutType type, const std::string &key) override;
    [[nodiscard]] std::string getTransportSelection() override;
    void clearDisplayBuffer(std::int32_t) override {}

    // ProtocolStateAdapter, ProtocolCustomChannelSenderAdapter
    [[nodiscard]] ProtocolState state() const override { return protocolStateMachine_->state(); }
    bool sendCustomChannelMessage(
        const std::string &channelNamespace,
        const std::string &name,
        const std::vector<std::uint8_t> &message) override;

    // ProtocolDisplayLayoutUpdateAdapter
    void requestNewLayout(bool multiScreens) override;
    [[nodiscard]] bool isInHighDpiMode() override;
    [[nodiscard]] std::optional<platform::ui::Size> getMaxDisplayResolution() override;
    [[nodiscard]] std::optional<std::uint32_t> getMaxHeads() override;
    [[nodiscard]] bool isHighDpiModeSupported() const override { return true; }

    // ProtocolKeyboardEventAdapter. The Mivo library takes the keys of the surfaces it shows itself, from evdev to
    // scan codes (platform::mivo::Keyboard), so these calls do nothing and isKeyboardEventSupported() is false: no key
    // reaches the session through them (docs/keyboard.md).
    void scanCodeDown(std::uint32_t scanCode, bool extended) override;
    void scanCodeUp(std::uint32_t scanCode, bool extended) override;
    void virtualKeyCodeDown(std::uint32_t keycode) override;
    void virtualKeyCodeUp(std::uint32_t keycode) override;
    void unicodeCharacterDown(const std::string &text) override;
    void unicodeCharacterUp(const std::string &text) override;
    [[nodiscard]] bool isKeyboardEventSupported() override { return false; }

    // ProtocolKeyboardLockKeySyncAdapter
    void syncLockKeys(const LockKeyStates &newLockKeyStates, const LockKeyStates &existingLockKeyStates) override;
    void setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction action) override;

    // ProtocolMouseEventAdapter
    [[nodiscard]] bool isControlClickAsRightClickEnabled() const override;
    void sendMouseButtonEvent(
        const platform::ui::Rect &frame,
        int x,
        int y,
        const MouseButtonPressedState &state,
        MouseButtonChanged buttonChanged) override;
    void sendMouseMoveEvent(
        const platform::ui::Rect &frame,
        int x,
        int y,
        const MouseButtonPressedState &state,
        MouseButtonChanged buttonChanged) override;

    // ProtocolSessionMetricsAdapter
    [[nodiscard]] std::optional<std::uint64_t> getStreamingLatency() override;
    [[nodiscard]] std::optional<std::uint64_t> getLatency() override;
    [[nodiscard]] std::optional<std::uint64_t> getFrameRate() override;
    [[nodiscard]] std::optional<std::uint64_t> getConnectToFirstFrameDuration() override;
    [[nodiscard]] std::optional<std::uint64_t> getDisplayTopologySize() override;

    // ProtocolGatewayTokenRefreshDelegate
    void onTokenReceived(const std::string &newToken) override;

    // Whether the client's transport selection differs from the one the adapter was made with; false without client.
    [[nodiscard]] bool isUsingFallbackTransport() const;

    // Drops the client and its observations, and the plug-ins let go of it; its mappings are removed on the main
    // thread.
    void releaseClientResources();
    // The library's disconnection handler: disconnecting, then disconnected with the mapped reason, then the release.
    void disconnectionCallback(std::uint32_t mivoDisconnectReason);
    // Reads the server's reconnect settings from its extension data (a JSON object); never fails.
    void extractReconnectInfo(const std::string &serverExtensionString);
    void resetConnectionAttempts();

    // Read-only views of the session's fields.
    [[nodiscard]] std::shared_ptr<platform::mivo::Client> mivoClient() const;
    [[nodiscard]] std::shared_ptr<MivoProtocolConfiguration> protocolConfig() const;
    [[nodiscard]] const std::shared_ptr<MivoProtocolConfiguration> &initProtocolConfig() const {
        return initProtocolConfig_;
    }
    [[nodiscard]] ProtocolTransportSelection initialTransportSelection() const { return initialTransportSelection_; }
    [[nodiscard]] std::optional<platform::mivo::ProxyConfig> mivoProxyConfig() const;
    [[nodiscard]] std::int64_t maxUnSuccessfulConnections() const;
    [[nodiscard]] std::int64_t unSuccessfulConnections() const;
    [[nodiscard]] bool isFallbackConnection() const;
    [[nodiscard]] std::int64_t retriesBeforeFallback() const;
    [[nodiscard]] bool reconnectEnabled() const;
    [[nodiscard]] std::int64_t reconnectTimeout() const;
    [[nodiscard]] bool hasReconnectToken() const;
    [[nodiscard]] bool hasObservations() const;
    [[nodiscard]] bool hasGatewayTokenRefresher() const;

private:
    // One opening: the close count it started under, and whether a connection of it succeeded after a close (the
    // library reports that session's end, so the opening does not).
    struct Opening {
        std::uint64_t closes = 0;
        std::shared_ptr<std::atomic<bool>> connectedAfterClose = std::make_shared<std::atomic<bool>>(false);
    };

    // A retry pause that the timer (true) or a close (false) ends, only the first.
    struct PauseRace {
        explicit PauseRace(platform::async::Continuation<bool> c) : continuation(std::move(c)) {}
        void finish(bool elapsed) {
            if (!settled.exchange(true)) {
                continuation.resume(elapsed);
            }
        }
        platform::async::Continuation<bool> continuation;
        std::atomic<bool> settled{false};
    };

    [[nodiscard]] bool isClosedSince(const Opening &opening) const;
    // The client the session's reports come from: the one an opening stored last, also once released.
    [[nodiscard]] bool isSessionClient(const std::weak_ptr<platform::mivo::Client> &client) const;
    // The client the adapter holds now: neither released nor replaced.
    [[nodiscard]] bool isCurrentClient(const std::weak_ptr<platform::mivo::Client> &client) const;
    void onLibraryDisconnection(const std::weak_ptr<platform::mivo::Client> &client, std::uint32_t reason);
    // Disconnecting, then disconnected by the user: the end of an opening that a close stopped before it connected.
    void reportClosedDuringOpening();
    // Disconnecting, then disconnected with the library's |reason|: the end of a session that never opened (a close
    // during its opening, or after its opening failed on every endpoint), of which the library reports nothing.
    void reportUnopenedSessionEnd(std::uint32_t reason);
    void endLibrarySession();
    void endOpening();
    std::shared_ptr<platform::mivo::Client> createMivoClient(
        ProtocolTransportSelection transport,
        const std::string &clientName,
        const std::string &host,
        std::uint16_t port,
        const std::optional<std::string> &webUrlPath,
        std::uint16_t webPort,
        const std::optional<std::string> &certificateStore,
        const std::shared_ptr<ProtocolProxyConfiguration> &proxyConfig,
        const std::vector<ProtocolCustomChannel> &customChannels);
    platform::async::Task<void> connectAsync(Opening opening);
    platform::async::Task<std::optional<platform::mivo::MivoError>> connectAsync(
        platform::mivo::SessionTarget target,
        std::optional<std::string> extensionData,
        platform::mivo::Client::DisconnectionHandler disconnectionHandler);
    void
    onConnectSucceed(const std::shared_ptr<platform::mivo::Client> &client, int transportSelection, Opening opening);
    platform::async::Task<void>
    onConnectFailed(platform::mivo::MivoError error, int transportSelection, Opening opening);
    void abandonOpening(const Opening &opening, const std::shared_ptr<platform::mivo::Client> &client);

    void setupHandlers();
    void setupSmartCardHandlers(const std::shared_ptr<platform::mivo::Client> &client);
    void onSmartcardStatusChanged(const std::shared_ptr<platform::mivo::Client> &client);
    void setupIdleTimeoutWarningHandler(const std::shared_ptr<platform::mivo::Client> &client);
    void setupClientStatusChangeHandlers(const std::shared_ptr<platform::mivo::Client> &client);
    void setupDisplayHandlers(const std::shared_ptr<platform::mivo::Client> &client);
    void onClientStatusChanged(
        const std::shared_ptr<platform::mivo::Client> &client,
        std::optional<platform::mivo::ClientStatus> oldValue,
        std::optional<platform::mivo::ClientStatus> newValue);
    void onDisplayLayoutChanged(const std::optional<platform::mivo::DisplayLayout> &newLayout);
    void onDisplayLayoutReceived(const platform::mivo::DisplayLayout &layout);
    // The windows' surfaces with the heads they show, skipping a window without its head or its surface, and the
    // mapping's text for the log.
    struct DisplayMappingExtraction {
        std::vector<platform::mivo::DisplayMapping> mappings;
        std::string text;
    };
    [[nodiscard]] DisplayMappingExtraction
    extractDisplayMapping(const std::vector<std::shared_ptr<ProtocolStreamingWindow>> &windows);
    void onDisplayChannelReady();
    void onDisplayStatusChanged(const std::shared_ptr<platform::mivo::Client> &client);
    void sendRequestNewLayout(platform::mivo::Display &display, const DisplayLayout &newLayout);
    void startGatewayTokenRefresher(const std::shared_ptr<platform::mivo::Client> &client);
    void stopGatewayTokenRefresher();
    void RegisterKeyboardShortcuts(const std::shared_ptr<platform::mivo::Client> &client);
    void UnRegisterKeyboardShortcuts(const std::shared_ptr<platform::mivo::Client> &client);

    const std::shared_ptr<ProtocolStateMachine> protocolStateMachine_;
    const ProtocolTransportSelection initialTransportSelection_;
    const std::shared_ptr<MivoProtocolConfiguration> initProtocolConfig_;
    const std::weak_ptr<ProtocolCustomChannelDelegate> customChannelDelegate_;
    const std::weak_ptr<ProtocolDisplayLayoutChangeDelegate> displayLayoutChangeDelegate_;
    const std::weak_ptr<ProtocolKeyboardShortcutDelegate> keyboardShortcutDelegate_;
    const std::weak_ptr<ProtocolAVStateChangeDelegate> avStateChangeDelegate_;
    const std::weak_ptr<ProtocolNotificationHandlerDelegate> notificationHandlerDelegate_;
    const ProtocolShortcutsMap shortcutsMap_;
    const std::shared_ptr<ProtocolSessionMetricTracker> metricTracker_;
    const std::shared_ptr<ProtocolGatewayTokenRefresherFactory> gwTokenRefresherFactory_;
    const platform::logging::Logger logger_;
    platform::async::Clock &clock_;

    mutable std::mutex mutex_;
    std::shared_ptr<MivoProtocolConfiguration> protocolConfig_;
    std::shared_ptr<ProtocolGatewayTokenRefresher> gwTokenRefresher_;
    std::optional<platform::mivo::ProxyConfig> mivoProxyConfig_;
    std::shared_ptr<platform::mivo::Client> mivoClient_;
    // The plug-ins of the last connection, kept until the next one; each lets go of its client when it is released.
    std::shared_ptr<MivoAVPlugin> fAvPlugin_;
    std::shared_ptr<MivoFileStorage> fFileStorage_;
    std::shared_ptr<MivoPrinter> fPrinter_;
    platform::async::ObservationToken clientStatusObservation_;
    platform::async::ObservationToken displayLayoutObservation_;
    platform::async::ObservationToken displayStatusObservation_;
    platform::async::ObservationToken smartcardObservation_;
    bool observing_ = false;
    std::optional<std::string> lastWebcamName_;
    MivoOpeningPolicy openingPolicy_;
    std::string lastConnectErrorCode_ = "-1";
    std::string lastConnectErrorMessage_;
    // The library's disconnect reason for the last failed attempt: the server's for a refusal, TRANSPORT_ERROR for
    // a connection that could not be made, GENERIC_ERROR otherwise.
    std::uint32_t lastConnectErrorReason_ = 2;
    // Set when an opening failed on every endpoint and no close has reported its end yet.
    bool openingFailed_ = false;
    bool reconnectEnabled_ = false;
    std::int64_t reconnectTimeout_ = 0;
    std::string reconnectToken_;
    bool isCommandToControlEnabled_ = false;
    bool isOptionToAltEnabled_ = false;
    bool isFirstDisplayLayoutUpdateReceived_ = false;
    // Raised by every close; an opening that sees it move stops.
    std::uint64_t closes_ = 0;
    std::shared_ptr<PauseRace> retryPause_;
    // Empty from the start of an opening until it stores its first client.
    std::weak_ptr<platform::mivo::Client> sessionClient_;
    // Connect calls handed to the library whose session has not ended yet, openings under way, and refreshers
    // stopped whose schedule may still run; the adapter's exit waits through |idle_| until none is left.
    int librarySessions_ = 0;
    int openings_ = 0;
    std::vector<std::shared_ptr<ProtocolGatewayTokenRefresher>> stoppingRefreshers_;
    platform::async::WaitList idle_;
};

} // namespace protocols
