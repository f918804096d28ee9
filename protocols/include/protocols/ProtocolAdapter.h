#pragma once

#include "protocols/ProtocolCustomChannelSenderAdapter.h"
#include "protocols/ProtocolDisplayLayoutUpdateAdapter.h"
#include "protocols/ProtocolKeyboardEventAdapter.h"
#include "protocols/ProtocolKeyboardLockKeySyncAdapter.h"
#include "protocols/ProtocolMouseEventAdapter.h"
#include "protocols/ProtocolSessionMetricsAdapter.h"
#include "protocols/ProtocolShortcutType.h"
#include "protocols/ProtocolStateAdapter.h"

#include "platform/async/Task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace protocols {

class AVPlugin;
class FileStorage;
class Printer;
class ProtocolDisplayLayoutChangeDelegate;

// A remote-display adapter: one session of one remote-display library. Adapters report through the delegates they
// were made with; library callbacks arrive on the library's threads and the adapters hop to the main thread
// themselves.
//
// Where the adapters' descriptions name one requirement apart, these names were taken: isInHighDpiMode() (not
// canRequestLayout() or isImageScalingActive()), isHighDpiModeSupported() (not supportsHighDpiMode),
// getStreamingLatency() and getConnectToFirstFrameDuration() (not connectToFirstFrameDuration()); the Boolean
// queries after printer() are isMivoProtocol() and supportsHomeFolders(), the integer query getMaxMonitorCount();
// the keyboard adapter's query isKeyboardEventSupported() and the two mouse events sendMouseButtonEvent() and
// sendMouseMoveEvent() have no name elsewhere.
class ProtocolAdapter : public ProtocolCustomChannelSenderAdapter,
                        public ProtocolDisplayLayoutUpdateAdapter,
                        public ProtocolKeyboardEventAdapter,
                        public ProtocolKeyboardLockKeySyncAdapter,
                        public ProtocolMouseEventAdapter,
                        public ProtocolSessionMetricsAdapter,
                        public ProtocolStateAdapter {
public:
    ~ProtocolAdapter() override = default;

    // "MIVO" or "Pcoip".
    [[nodiscard]] virtual std::string protocolName() const = 0;
    // The plug-ins; null when the adapter has none.
    [[nodiscard]] virtual std::shared_ptr<AVPlugin> avPlugin() const = 0;
    [[nodiscard]] virtual std::shared_ptr<FileStorage> fileStorage() const = 0;
    [[nodiscard]] virtual std::shared_ptr<Printer> printer() const = 0;
    [[nodiscard]] virtual bool isMivoProtocol() const = 0;
    [[nodiscard]] virtual bool supportsHomeFolders() const = 0;
    [[nodiscard]] virtual std::shared_ptr<ProtocolDisplayLayoutChangeDelegate>
    getDisplayLayoutChangeDelegate() const = 0;
    // The largest number of heads a layout may have.
    [[nodiscard]] virtual int getMaxMonitorCount() const = 0;

    // Opens the session the configuration describes; later changes reach the delegates. Throws when the session
    // cannot be opened.
    virtual platform::async::Task<void> openSessionAsync() = 0;
    virtual void closeSession() = 0;
    // The application is quitting: the adapter lets go of its remote-display library when that needs no wait (the
    // PCoIP adapter once its session is disconnected, the Mivo adapter closes its session). Returns at once.
    virtual void exitProtocolClient() = 0;
    // The application is quitting: closes what is open and completes once nothing of the adapter runs any more (its
    // library's session and threads, an opening, a gateway token refresh), never blocking the thread it runs on. The
    // caller bounds the wait. This one: exitProtocolClient().
    virtual platform::async::Task<void> exitProtocolClientAsync() {
        exitProtocolClient();
        co_return;
    }
    virtual bool triggerRelativeMouseMode() = 0;
    [[nodiscard]] virtual bool isRelativeMouseModeActive() = 0;
    // Best quality or best responsiveness; false when no library client was there to take it.
    virtual bool setDisplayMode(bool bestQuality) = 0;
    [[nodiscard]] virtual std::optional<bool> isDisplayModeBestQuality() = 0;
    virtual bool setCommandKeyMode(bool asCtrlKey) = 0;
    virtual bool setOptionKeyMode(bool asAltKey) = 0;
    [[nodiscard]] virtual bool isCommandToControlEnabled() = 0;
    [[nodiscard]] virtual bool isOptionToAltEnabled() = 0;
    // Sends the modifier combination with the named key ("Delete", "End", "Enter", "Escape", "F1" to "F12").
    virtual bool triggerShortcut(ProtocolShortcutType type, const std::string &key) = 0;
    // "AUTO", "QUIC", "WEBSOCKET" or "(nil)".
    [[nodiscard]] virtual std::string getTransportSelection() = 0;
    virtual void clearDisplayBuffer(std::int32_t index) = 0;
};

} // namespace protocols
