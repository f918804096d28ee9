#pragma once

#include "protocols/IPCoIPCursorManager.h"
#include "protocols/PCoIPFramesCounter.h"
#include "protocols/PCoIPProtocolConfiguration.h"
#include "protocols/ProtocolAVStateChangeDelegate.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolDisplayLayoutChangeDelegate.h"
#include "protocols/ProtocolEventHandlersSetupDelegate.h"
#include "protocols/ProtocolKeyboardShortcutDelegate.h"
#include "protocols/ProtocolNotificationHandlerDelegate.h"
#include "protocols/ProtocolSessionMetricTracker.h"
#include "protocols/ProtocolShortcutsMap.h"
#include "protocols/ProtocolStateMachine.h"

#include "platform/async/Clock.h"
#include "platform/async/WaitList.h"
#include "platform/logging/Logger.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace protocols {

class IMacOSKeyboardEventHandler;

// The adapter of a PCoIP session over the PCoIP client library, which does the protocol's work and calls back on its
// own threads with this adapter as its context. Connection states, topologies and redraws hop to the main thread;
// the move to streaming, frame counting, lock-key reports and cursor updates happen on the library's thread.
//
// The library is exited before the adapter goes (the destructor exits it when exitProtocolClient() has not), so no
// callback reaches a destroyed adapter. One adapter at a time drives the process's library.
class PCoIPProtocolAdapter final : public ProtocolAdapter, public std::enable_shared_from_this<PCoIPProtocolAdapter> {
public:
    static constexpr int MAX_DISPLAY_LAYOUT_DIFF = 5;

    // Makes the keyboard handler the adapter hands to the event-handlers set-up delegate.
    using KeyboardHandlerFactory =
        std::function<std::shared_ptr<IMacOSKeyboardEventHandler>(std::shared_ptr<ProtocolAdapter>)>;

    PCoIPProtocolAdapter(
        std::shared_ptr<PCoIPProtocolConfiguration> protocolConfig,
        std::weak_ptr<ProtocolDisplayLayoutChangeDelegate> displayLayoutChangeDelegate,
        std::weak_ptr<ProtocolAVStateChangeDelegate> avStateChangeDelegate,
        std::weak_ptr<ProtocolKeyboardShortcutDelegate> keyboardShortcutDelegate,
        std::weak_ptr<ProtocolNotificationHandlerDelegate> notificationHandlerDelegate,
        std::weak_ptr<ProtocolEventHandlersSetupDelegate> eventHandlersSetupDelegate,
        std::shared_ptr<ProtocolStateMachine> protocolStateMachine,
        std::shared_ptr<IPCoIPCursorManager> cursorManager,
        std::shared_ptr<ProtocolSessionMetricTracker> metricTracker,
        ProtocolShortcutsMap shortcutsMap,
        platform::logging::Logger logger,
        KeyboardHandlerFactory keyboardHandlerFactory = {},
        const platform::async::Clock *clock = nullptr);
    ~PCoIPProtocolAdapter() override;
    PCoIPProtocolAdapter(const PCoIPProtocolAdapter &) = delete;
    PCoIPProtocolAdapter &operator=(const PCoIPProtocolAdapter &) = delete;

    // ProtocolAdapter
    [[nodiscard]] std::string protocolName() const override { return "Pcoip"; }
    [[nodiscard]] std::shared_ptr<AVPlugin> avPlugin() const override { return nullptr; }
    [[nodiscard]] std::shared_ptr<FileStorage> fileStorage() const override { return nullptr; }
    [[nodiscard]] std::shared_ptr<Printer> printer() const override { return nullptr; }
    [[nodiscard]] bool isMivoProtocol() const override { return false; }
    [[nodiscard]] bool supportsHomeFolders() const override { return false; }
    [[nodiscard]] std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> getDisplayLayoutChangeDelegate() const override {
        return displayLayoutChangeDelegate_.lock();
    }
    [[nodiscard]] int getMaxMonitorCount() const override { return 4; }
    // Starts the library once; the outcome comes as state changes. Never throws.
    platform::async::Task<void> openSessionAsync() override;
    void closeSession() override;
    void exitProtocolClient() override;
    // Closes a session that is not disconnected, waits (at most 2 s) for the library to report its end, then exits
    // the library on a pool thread (its exit drains its callbacks and joins its session). Never blocks its thread.
    platform::async::Task<void> exitProtocolClientAsync() override;
    bool triggerRelativeMouseMode() override { return true; }
    [[nodiscard]] bool isRelativeMouseModeActive() override { return false; }
    bool setDisplayMode(bool) override { return true; }
    [[nodiscard]] std::optional<bool> isDisplayModeBestQuality() override { return std::nullopt; }
    bool setCommandKeyMode(bool) override { return true; }
    bool setOptionKeyMode(bool) override { return true; }
    [[nodiscard]] bool isCommandToControlEnabled() override { return false; }
    [[nodiscard]] bool isOptionToAltEnabled() override { return false; }
    bool triggerShortcut(ProtocolShortcutType, const std::string &) override { return true; }
    [[nodiscard]] std::string getTransportSelection() override { return {}; }
    void clearDisplayBuffer(std::int32_t index) override;

    // ProtocolStateAdapter, ProtocolCustomChannelSenderAdapter
    [[nodiscard]] ProtocolState state() const override { return protocolStateMachine_->state(); }
    bool
    sendCustomChannelMessage(const std::string &, const std::string &, const std::vector<std::uint8_t> &) override {
        return false;
    }

    // ProtocolDisplayLayoutUpdateAdapter
    void requestNewLayout(bool multiScreens) override;
    [[nodiscard]] bool isInHighDpiMode() override { return true; }
    [[nodiscard]] std::optional<platform::ui::Size> getMaxDisplayResolution() override { return std::nullopt; }
    [[nodiscard]] std::optional<std::uint32_t> getMaxHeads() override { return std::nullopt; }
    [[nodiscard]] bool isHighDpiModeSupported() const override { return true; }

    // ProtocolKeyboardEventAdapter
    void scanCodeDown(std::uint32_t scanCode, bool extended) override;
    void scanCodeUp(std::uint32_t scanCode, bool extended) override;
    void virtualKeyCodeDown(std::uint32_t keycode) override;
    void virtualKeyCodeUp(std::uint32_t keycode) override;
    void unicodeCharacterDown(const std::string &text) override;
    void unicodeCharacterUp(const std::string &text) override;
    [[nodiscard]] bool isKeyboardEventSupported() override { return true; }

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

    // While true, connection-state reports are logged and dropped.
    void setShuttingDown(bool value) { isShuttingDown_.store(value); }
    [[nodiscard]] bool isShuttingDown() const { return isShuttingDown_.load(); }
    [[nodiscard]] const std::shared_ptr<PCoIPProtocolConfiguration> &protocolConfig() const { return protocolConfig_; }
    [[nodiscard]] const ProtocolShortcutsMap &shortcutsMap() const { return shortcutsMap_; }

    // The library's entry points; |context| is the adapter. Public for the library's C callbacks only.
    void pcoipConnectionCallback(PCoIPClientConnectState state, ePCOIP_DISCONNECT_CAUSE cause);
    void pcoipDisplayCallback(std::uint32_t displayNum, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *displays);
    void pcoipKeyboardStateCallback(const sPCOIP_CLIENT_KBD_STATE_DATA *keyboardState);
    void pcoipCursorCallback(PCoIPClientCursorUpdate event, uPCOIP_CLIENT_CURSOR_UPDATE_DATA data);
    void pcoipRefreshCallback(std::int32_t displayId);

private:
    void setupPcoipLogging();
    void pcoipInit();
    void registerPcoipCallbacks();
    void pcoipConnect();
    void sendRequestNewLayout(const DisplayLayout &newLayout);
    void onTopologyReceived(const std::shared_ptr<DisplayLayout> &layout);
    void sendMouse(const platform::ui::Rect &frame, int x, int y, const MouseButtonPressedState &state);
    void sendKey(std::uint32_t code, std::uint8_t kind);
    [[nodiscard]] std::optional<std::uint64_t> retrievePcoipMetric(PCoIPClientStatU32DataEnum metric);
    void exitLibrary();

    std::shared_ptr<PCoIPProtocolConfiguration> protocolConfig_;
    std::shared_ptr<ProtocolStateMachine> protocolStateMachine_;
    std::weak_ptr<ProtocolDisplayLayoutChangeDelegate> displayLayoutChangeDelegate_;
    std::weak_ptr<ProtocolKeyboardShortcutDelegate> keyboardShortcutDelegate_;
    std::weak_ptr<ProtocolAVStateChangeDelegate> avStateChangeDelegate_;
    std::weak_ptr<ProtocolNotificationHandlerDelegate> notificationHandlerDelegate_;
    std::weak_ptr<ProtocolEventHandlersSetupDelegate> eventHandlersSetupDelegate_;
    std::shared_ptr<IPCoIPCursorManager> cursorManager_;
    ProtocolShortcutsMap shortcutsMap_;
    std::shared_ptr<ProtocolSessionMetricTracker> metricTracker_;
    platform::logging::Logger logger_;
    KeyboardHandlerFactory keyboardHandlerFactory_;
    const platform::async::Clock &clock_;

    // Main thread only.
    std::vector<std::shared_ptr<ProtocolStreamingWindow>> targetControllers_;

    // Replaced on the main thread, read by the refresh threads.
    std::mutex countersMutex_;
    std::shared_ptr<PCoIPFramesCounter> framesCounter_;

    std::mutex actionMutex_;
    UpdateLockKeyStatesAction updateLockKeyStatesAction_;

    // Waiters for the disconnected state, told on the main thread after each state the library reports.
    platform::async::WaitList stateWaiters_;

    std::atomic<bool> isShuttingDown_{false};
    std::atomic<bool> initialized_{false};
    std::atomic<bool> initializing_{false};
    // Guards the two flags below, so that a refresh's look at both and closeSession()'s clearing of them are each one
    // step: a refresh of the closed connection that was already on its way either counts before the clearing or is
    // not taken at all, never as the next connection's first frame.
    std::mutex refreshMutex_;
    bool streamingSuccess_ = false;
    // Cleared by closeSession(), set again once a topology lends the buffers.
    bool acceptsRefreshes_ = false;
    std::atomic<bool> isConnected_{false};
    // The library was initialised by this adapter and not exited yet.
    std::atomic<bool> libraryHeld_{false};
};

} // namespace protocols
