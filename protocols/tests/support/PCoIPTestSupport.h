#pragma once

#include "protocols/IMacOSKeyboardEventHandler.h"
#include "protocols/PCoIPCursorManager.h"
#include "protocols/PCoIPProtocolAdapter.h"
#include "protocols/PCoIPProtocolConfiguration.h"
#include "protocols/ProtcolStateChangeDelegate.h"
#include "protocols/ProtocolDisplayLayoutChangeDelegate.h"
#include "protocols/ProtocolEventHandlersSetupDelegate.h"
#include "protocols/ProtocolSessionMetricTracker.h"
#include "protocols/ProtocolStateChange.h"
#include "protocols/ProtocolStreamingWindow.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/logging/LogManager.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Cursor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Fakes of the viewer for the PCoIP adapter's tests. Main thread only, unless a member says otherwise.
namespace protocols::testsupport {

// A streaming window with a real BGRX buffer, made at the size its display buffer frame is given.
class FakeStreamingWindow final : public ProtocolStreamingWindow {
public:
    explicit FakeStreamingWindow(std::shared_ptr<DisplayHead> requested = nullptr) : requested_(std::move(requested)) {}

    std::shared_ptr<platform::ui::View> getStreamingView() const override { return nullptr; }
    std::string getScreenName() const override { return "screen"; }
    platform::ui::Point getScreenOrigin() const override { return {}; }
    std::shared_ptr<DisplayHead> getRequestedDisplayHead() const override { return requested_; }
    void setRequestedDisplayHead(std::shared_ptr<DisplayHead> head) override { requested_ = std::move(head); }
    std::shared_ptr<DisplayHead> getReceivedDisplayHead() const override { return received_; }
    void setReceivedDisplayHead(std::shared_ptr<DisplayHead> head) override { received_ = std::move(head); }
    void *getDisplayBufferPointer() const override { return buffer_.empty() ? nullptr : buffer_.data(); }
    void redrawStreamingView() override { ++redraws; }
    void setDisplayBufferFrame(const platform::ui::Rect &frame) override {
        frame_ = frame;
        buffer_.assign(static_cast<std::size_t>(frame.size.width * frame.size.height * 4), std::byte{0xEE});
    }

    [[nodiscard]] const std::vector<std::byte> &buffer() const { return buffer_; }
    [[nodiscard]] const platform::ui::Rect &frame() const { return frame_; }

    int redraws = 0;

private:
    std::shared_ptr<DisplayHead> requested_;
    std::shared_ptr<DisplayHead> received_;
    platform::ui::Rect frame_;
    mutable std::vector<std::byte> buffer_;
};

// The viewer's layout side: answers the layout it is given, hands out its windows, records every call as a line.
class FakeLayoutDelegate final : public ProtocolDisplayLayoutChangeDelegate {
public:
    void onDisplayChannelReady() override { record("channel ready"); }
    std::shared_ptr<DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override {
        record(std::string("layout pair ") + (multiScreens ? "multi" : "single"));
        return layoutToRequest ? std::make_shared<DisplayLayoutPair>(layoutToRequest, false) : nullptr;
    }
    void onDisplayLayoutRequested() override { record("requested"); }
    std::vector<std::shared_ptr<ProtocolStreamingWindow>>
    onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<DisplayLayout> &layout) override {
        record("received " + std::to_string(layout->heads.size()));
        received = layout;
        return {windows.begin(), windows.end()};
    }
    void onReceivedDisplayLayoutUpdated(bool succeed) override {
        record(std::string("updated ") + (succeed ? "true" : "false"));
    }
    std::shared_ptr<DisplayLayout> getReceivedDisplayLayout() override {
        return currentLayout ? currentLayout : received;
    }
    void setCursorImage(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotX, int hotY) override {
        record(
            "cursor image " + std::to_string(width) + "x" + std::to_string(height) + " hot " + std::to_string(hotX) +
            "," + std::to_string(hotY));
        std::lock_guard lock(mutex_);
        images.push_back(image);
    }
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) override {
        record(cursor->isArrow() ? "cursor arrow" : "cursor set");
        std::lock_guard lock(mutex_);
        cursors.push_back(cursor);
    }

    // Any thread.
    [[nodiscard]] std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    [[nodiscard]] std::size_t count(const std::string &call) const {
        std::size_t n = 0;
        for (const auto &c : calls()) {
            n += c == call ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<DisplayLayout> layoutToRequest;
    std::shared_ptr<DisplayLayout> currentLayout;
    std::shared_ptr<DisplayLayout> received;
    std::vector<std::shared_ptr<FakeStreamingWindow>> windows;
    std::vector<std::shared_ptr<platform::ui::Image>> images;
    std::vector<std::shared_ptr<platform::ui::Cursor>> cursors;

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Every state change, from any thread.
class FakeStateDelegate final : public ProtcolStateChangeDelegate {
public:
    void onProtocolStateChanged(const std::shared_ptr<ProtocolStateChange> &change) override {
        std::lock_guard lock(mutex_);
        changes_.push_back(change);
    }
    void onProtocolEvent(const std::shared_ptr<ProtocolEventNotification> &) override {}

    [[nodiscard]] std::vector<std::shared_ptr<ProtocolStateChange>> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    [[nodiscard]] std::vector<ProtocolState> states() const {
        std::vector<ProtocolState> out;
        for (const auto &c : changes()) {
            out.push_back(c->getNewState());
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ProtocolStateChange>> changes_;
};

class FakeEventHandlersSetupDelegate final : public ProtocolEventHandlersSetupDelegate {
public:
    void onSetupEventHandlers(const std::shared_ptr<IMacOSKeyboardEventHandler> &handler) override {
        handlers.push_back(handler);
    }
    std::vector<std::shared_ptr<IMacOSKeyboardEventHandler>> handlers;
};

class FakeMetricTracker final : public ProtocolSessionMetricTracker {
public:
    void setAdapter(const std::shared_ptr<ProtocolSessionMetricsAdapter> &) override {}
    void start() override { ++starts; }
    void stop() override { ++stops; }
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

// A keyboard handler that only knows its adapter (the real one reads the X11 display's layout).
class FakeKeyboardHandler final : public IMacOSKeyboardEventHandler {
public:
    explicit FakeKeyboardHandler(std::shared_ptr<ProtocolAdapter> adapter) : adapter_(std::move(adapter)) {}
    std::shared_ptr<ProtocolAdapter> protocolAdapter() const override { return adapter_; }
    void sendMacKeyCodeDown(std::uint16_t, std::uint64_t) override {}
    void sendMacKeyCodeUp(std::uint16_t, std::uint64_t) override {}

private:
    std::shared_ptr<ProtocolAdapter> adapter_;
};

inline std::shared_ptr<DisplayHead> head(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    return std::make_shared<DisplayHead>("screen", 0, x == 0 && y == 0, x, y, w, h, 96);
}

// The disconnect causes a PCoIP host may end with and the reason code each becomes (the value stays the cause's),
// the unknown ones (0x406, and 259 in decimal) among them.
struct CauseRow {
    std::uint32_t cause;
    ProtocolDisconnectReasonCode want;
};
inline const std::vector<CauseRow> &hostCauses() {
    using Code = ProtocolDisconnectReasonCode;
    static const std::vector<CauseRow> rows = {
        {0x100, Code::InternalServerError},
        {0x101, Code::GenericError},
        {0x102, Code::IdleTimeoutExpired},
        {0x103, Code::None},
        {0x104, Code::DisconnectByOwner},
        {0x105, Code::Evicted},
        {0x201, Code::GenericError},
        {0x302, Code::DisconnectByOwner},
        {0x400, Code::ProtocolError},
        {0x401, Code::ProtocolError},
        {0x402, Code::ProtocolError},
        {0x403, Code::ProtocolError},
        {0x404, Code::GenericError},
        {0x405, Code::AccessRejected},
        {0x406, Code::None},
        {0x407, Code::AccessRejected},
        {259, Code::None},
    };
    return rows;
}

// Waits up to 5 s until the PCoIP library has no session to send on, as after its host went; the main thread does
// not run meanwhile, so an adapter has not heard of it yet. Input finds that out the way a layout request does.
inline bool waitUntilTheLibraryHasNoSession() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pcoip_client_mouse_send_absolute(0, 0, 0, 0) == PCOIP_SUCCESS &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return pcoip_client_mouse_send_absolute(0, 0, 0, 0) == PCOIP_ERR_NOT_CONNECTED;
}

// A configuration of the PCoIP adapter for a host at 127.0.0.1:|port|, without a proxy or a log folder.
inline std::shared_ptr<PCoIPProtocolConfiguration>
pcoipConfiguration(const std::string &host, std::uint16_t port, const std::string &sessionId, const std::string &tag) {
    return std::make_shared<PCoIPProtocolConfiguration>(
        "quorvel",
        host,
        "127.0.0.1",
        port,
        sessionId,
        tag,
        std::nullopt,
        "",
        platform::logging::Level::info,
        ProtocolProxyType::NoProxy,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt);
}

// One adapter as the factory would make it, on fake viewer delegates, asking for |requested| (a window each);
// frames are counted on a manual clock, the sessions on another one or on the system's. The library's connector is
// the caller's to set.
struct AdapterRig {
    AdapterRig(
        std::shared_ptr<PCoIPProtocolConfiguration> configuration,
        const std::vector<std::shared_ptr<DisplayHead>> &requested,
        bool manualSessionClock)
        : config(std::move(configuration)) {
        platform::pcoip::setSessionClock(manualSessionClock ? &sessionClock : nullptr);
        stateMachine = std::make_shared<ProtocolStateMachine>(states);
        layout->layoutToRequest = std::make_shared<DisplayLayout>(requested);
        for (const auto &h : requested) {
            layout->windows.push_back(std::make_shared<FakeStreamingWindow>(h));
        }
        // The last owner can be a library thread inside a callback: the rig's clocks must outlive the destructor.
        auto gone = adapterGone;
        adapter = std::shared_ptr<PCoIPProtocolAdapter>(
            new PCoIPProtocolAdapter(
                config,
                layout,
                std::weak_ptr<ProtocolAVStateChangeDelegate>(),
                std::weak_ptr<ProtocolKeyboardShortcutDelegate>(),
                std::weak_ptr<ProtocolNotificationHandlerDelegate>(),
                setup,
                stateMachine,
                std::make_shared<PCoIPCursorManager>(),
                tracker,
                ProtocolShortcutsMap{},
                platform::logging::Logger("pcoip-adapter", records),
                [](std::shared_ptr<ProtocolAdapter> a) { return std::make_shared<FakeKeyboardHandler>(std::move(a)); },
                &counterClock),
            [gone](PCoIPProtocolAdapter *a) {
                delete a;
                gone->store(true);
            });
    }
    AdapterRig(const AdapterRig &) = delete;
    AdapterRig &operator=(const AdapterRig &) = delete;
    ~AdapterRig() {
        setup->handlers.clear(); // they hold the adapter
        adapter.reset();         // exits the library
        if (!platform::async::runMainUntil([&] { return adapterGone->load(); }, std::chrono::seconds(5))) {
            ADD_FAILURE() << "the adapter outlived its rig";
        }
        platform::pcoip::setTransportConnector(nullptr);
        platform::pcoip::setSessionClock(nullptr);
    }

    void open() { platform::async::syncWait(adapter->openSessionAsync()); }
    bool reach(ProtocolState state, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return platform::async::runMainUntil([&] { return adapter->state() == state; }, limit);
    }
    // Lets the main thread run what was queued for it.
    void pump() {
        (void)platform::async::runMainUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    platform::async::ManualClock sessionClock;
    platform::async::ManualClock counterClock;
    std::shared_ptr<FakeLayoutDelegate> layout = std::make_shared<FakeLayoutDelegate>();
    std::shared_ptr<FakeStateDelegate> states = std::make_shared<FakeStateDelegate>();
    std::shared_ptr<FakeEventHandlersSetupDelegate> setup = std::make_shared<FakeEventHandlersSetupDelegate>();
    std::shared_ptr<FakeMetricTracker> tracker = std::make_shared<FakeMetricTracker>();
    // The adapter's log.
    std::shared_ptr<::testsupport::RecordingHandler> records = std::make_shared<::testsupport::RecordingHandler>();
    std::shared_ptr<PCoIPProtocolConfiguration> config;
    std::shared_ptr<ProtocolStateMachine> stateMachine;
    std::shared_ptr<std::atomic<bool>> adapterGone = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<PCoIPProtocolAdapter> adapter;
};

} // namespace protocols::testsupport
