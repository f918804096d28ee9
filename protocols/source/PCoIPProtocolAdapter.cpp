/*
 * Drives a PCoIP session through the client library and reports its progress to delegates and a
 * state machine. Opening runs from openSessionAsync through pcoipInit and callback registration to
 * pcoipConnect. A connected report then requests a layout, the topology that answers it lends
 * window buffers to the library, and the first refresh after that moves the state to streaming.
 * Library callbacks enter through trampolines that recover the adapter from a raw context pointer,
 * and window work is passed to the main thread. Mutexes guard the refresh gate, the frame counter
 * and the lock key action.
 */
#include "protocols/PCoIPProtocolAdapter.h"

#include "protocols/MacKeyCodes.h"
#include "protocols/MacOSKeyboardMap.h"
#include "protocols/MacOSScanCodeKeyboardHandler.h"
#include "protocols/PCoIPConversions.h"
#include "protocols/ProtocolAdapterError.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/MainThread.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/Timeout.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UrlComponents.h"
#include "platform/logging/LogManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

namespace protocols {

namespace {

using platform::logging::Level;
using platform::logging::SourceLocation;

// The adapter behind a library context, held for the call; none once the adapter is going.
std::shared_ptr<PCoIPProtocolAdapter> adapterOf(void *context) {
    // The context must be the pointer registered as this, cast back to exactly that type. Locking
    // yields nothing once the last shared_ptr is gone, even while the destructor is still running.
    return static_cast<PCoIPProtocolAdapter *>(context)->weak_from_this().lock();
}

// Declared ahead of their definitions at the end, because registerPcoipCallbacks and
// onTopologyReceived pass them to the library.
void connectionTrampoline(PCoIPClientConnectState state, ePCOIP_DISCONNECT_CAUSE cause, PCoIPAuth, void *context);
void topologyTrampoline(uint32_t count, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *displays, void *context);
void keyboardTrampoline(const sPCOIP_CLIENT_KBD_STATE_DATA *state, void *context);
void cursorTrampoline(PCoIPClientCursorUpdate update, uPCOIP_CLIENT_CURSOR_UPDATE_DATA data, void *context);
void refreshTrampoline(int32_t display, int32_t, int32_t, int32_t, int32_t, void *context);

std::string trueOrFalse(bool value) {
    return value ? "true" : "false";
}

} // namespace

// Stores its collaborators and makes no library call. The adapter must be owned by a shared_ptr,
// since later steps rely on shared_from_this and weak_from_this. Delegates are held weakly, so a
// use has to lock them first and cope with one that is gone.
PCoIPProtocolAdapter::PCoIPProtocolAdapter(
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
    KeyboardHandlerFactory keyboardHandlerFactory,
    const platform::async::Clock *clock)
    : protocolConfig_(std::move(protocolConfig)), protocolStateMachine_(std::move(protocolStateMachine)),
      displayLayoutChangeDelegate_(std::move(displayLayoutChangeDelegate)),
      keyboardShortcutDelegate_(std::move(keyboardShortcutDelegate)),
      avStateChangeDelegate_(std::move(avStateChangeDelegate)),
      notificationHandlerDelegate_(std::move(notificationHandlerDelegate)),
      eventHandlersSetupDelegate_(std::move(eventHandlersSetupDelegate)), cursorManager_(std::move(cursorManager)),
      shortcutsMap_(std::move(shortcutsMap)), metricTracker_(std::move(metricTracker)), logger_(std::move(logger)),
      keyboardHandlerFactory_(std::move(keyboardHandlerFactory)),
      clock_(clock != nullptr ? *clock : platform::async::Clock::system()) {
    // With this default in place registerPcoipCallbacks can call the factory without checking it.
    if (!keyboardHandlerFactory_) {
        keyboardHandlerFactory_ = [](std::shared_ptr<ProtocolAdapter> adapter) {
            return std::make_shared<MacOSScanCodeKeyboardHandler>(std::move(adapter));
        };
    }
}

PCoIPProtocolAdapter::~PCoIPProtocolAdapter() {
    // The library's callbacks carry this adapter as their context: none may come once it is gone.
    exitLibrary();
}

void PCoIPProtocolAdapter::exitLibrary() {
    // The exchange lets a single caller through, so one successful init is paired with one exit
    // even when the destructor, exitProtocolClient and exitProtocolClientAsync all get here.
    if (libraryHeld_.exchange(false)) {
        pcoip_client_exit();
    }
}

// Finishing this task means that the start was handed to the main thread, not that the session is
// connected; progress shows in the state machine. A call during or after a start does nothing but
// warn.
platform::async::Task<void> PCoIPProtocolAdapter::openSessionAsync() {
    QLOG_INFO(logger_, "PCoIP Protocol adapter openSession called");
    if (initialized_.load() || initializing_.load()) {
        QLOG_WARNING(logger_, "PCoIP Protocol adapter openSession called while already initialized!");
        co_return;
    }
    initializing_.store(true);
    // The library's log is set up before pcoip_client_init, so that starting the client can
    // already be logged.
    setupPcoipLogging();
    std::weak_ptr<PCoIPProtocolAdapter> weak = weak_from_this();
    // A weak reference, so that a queued start does not keep an abandoned adapter alive.
    platform::async::executeOnMainThread([weak] {
        if (auto self = weak.lock()) {
            self->pcoipInit();
        }
    });
    co_return;
}

void PCoIPProtocolAdapter::setupPcoipLogging() {
    const std::string &folderSetting = protocolConfig_->logFileFolder();
    // A missing folder costs the log alone: the session still opens.
    if (platform::foundation::isEmptyOrWhitesapce(folderSetting)) {
        QLOG_ERROR(logger_, "Could not initialize pcoip logging due to missing application support folder");
        return;
    }
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The stamp is in UTC and 19 characters long, such as 2001_02_03_04_05_06, so with its
    // terminator it fits the 32 bytes.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &utc);
    std::string name = protocolName() + "_" + stamp;
    // The setting may be written percent-encoded, so "My%20Logs" has to become "My Logs" before it
    // can serve as a path.
    std::string folder =
        platform::foundation::percentDecode(platform::foundation::trim(std::string_view(folderSetting)))
            .value_or(std::string());
    PCoIPEventLevel level = pcoipEventLevel(protocolConfig_->logFileLevel());
    pcoip_client_log_init(name.c_str(), folder.c_str(), level);
    pcoip_client_log_set_session_log_id(protocolConfig_->sessionTarget()->sessionId().c_str());
    QLOG_INFO(
        logger_,
        "PCoIP log initialized (Path: " + folder + "/" + name + ".log , LogLevel: " + std::to_string(level) + ")");
}

// Runs on the main thread, queued by openSessionAsync. The steps depend on their order: start the
// library, note that it is held, register the callbacks, connect, and then start the metrics.
void PCoIPProtocolAdapter::pcoipInit() {
    sPCOIP_CLIENT_INIT_PARAMS params{};
    params.version = 1;
    const std::string &caFile = protocolConfig_->trustedCaFile();
    // The braces above zeroed the buffer, and stopping one byte short of its size keeps the last
    // zero as terminator.
    std::memcpy(params.ca_file, caFile.data(), std::min(caFile.size(), sizeof params.ca_file - 1));
    QLOG_DEBUG(logger_, "Initializing pcoip client...");
    PCoIPCoreError status = pcoip_client_init(&params);
    QLOG_INFO(logger_, "Pcoip client initialized with status: " + std::to_string(status));
    if (status != PCOIP_SUCCESS) {
        // Nothing would ever report on a library that did not start: the session ends here, with the status.
        initializing_.store(false);
        // The state machine goes through connecting here too, so a failed start shows the same
        // sequence as a connection that was tried and ended.
        protocolStateMachine_->setState(ProtocolState::connecting, "");
        protocolStateMachine_->setState(
            ProtocolState::disconnected,
            "",
            false,
            0,
            std::make_shared<ProtocolDisconnectReason>(
                ProtocolDisconnectReasonCode::GenericError, static_cast<std::uint32_t>(status)));
        // Wakes an exitProtocolClientAsync that waits for the disconnected state, so it need not
        // run into its timeout.
        stateWaiters_.notify();
        return;
    }
    // From here on exitLibrary has something to give back; after a failed init the flag stays
    // false and pcoip_client_exit is not called.
    libraryHeld_.store(true);
    // Registered before connecting, so that the first state change already finds its callback.
    registerPcoipCallbacks();
    pcoipConnect();
    metricTracker_->start();
}

void PCoIPProtocolAdapter::registerPcoipCallbacks() {
    pcoip_client_connection_state_callback_register(connectionTrampoline, this);
    pcoip_client_display_topology_callback_register(topologyTrampoline, this);
    pcoip_client_keyboard_state_callback_register(keyboardTrampoline, this);
    pcoip_client_cursor_callback_register(cursorTrampoline, this);
    // The handler is given a strong reference to the adapter, so keeping the handler may keep the
    // adapter alive as well. If the delegate is gone, the new handler is dropped when this method
    // returns.
    auto handler = keyboardHandlerFactory_(shared_from_this());
    if (auto delegate = eventHandlersSetupDelegate_.lock()) {
        delegate->onSetupEventHandlers(handler);
    }
}

void PCoIPProtocolAdapter::pcoipConnect() {
    // Set before the connect call: set afterwards, it could overwrite a connected or disconnected
    // state that a callback had reported in the meantime.
    protocolStateMachine_->setState(ProtocolState::connecting, "");
    sPCOIP_CLIENT_CONNECT_PARAMS params = toPcoipConnectParams(*protocolConfig_);
    sPCOIP_CLIENT_CONNECT_OPTIONS options{};
    sPCOIP_CLIENT_CONNECT_EXTRAS extras{};
    // Raised before initializing_ is lowered, so there is no moment in between when both are false
    // and openSessionAsync would accept a second start.
    initialized_.store(true);
    initializing_.store(false);
    pcoip_client_log_level_set(pcoipEventLevel(protocolConfig_->logFileLevel()));
    pcoip_client_connect(&params, &options, &extras, 1);
}

// Asks for the end of the session but does not set the disconnected state itself. That state comes
// later, when the library reports UNCONNECTED to pcoipConnectionCallback.
void PCoIPProtocolAdapter::closeSession() {
    QLOG_DEBUG(logger_, "PCoIP Protocol Adapter closeSession called");
    if (state() == ProtocolState::disconnected) {
        QLOG_WARNING(logger_, "PCoIP Protocol is already in disconnected state when closSession is called");
        return;
    }
    metricTracker_->stop();
    {
        // Closing the gate makes pcoipRefreshCallback drop late frames. Clearing streamingSuccess_
        // with it lets the first frame of a later session announce streaming again.
        std::lock_guard lock(refreshMutex_);
        acceptsRefreshes_ = false;
        streamingSuccess_ = false;
    }
    // Without a connect there is nothing to disconnect: initialized_ is raised just before
    // pcoip_client_connect.
    if (initialized_.load()) {
        pcoip_client_disconnect();
    }
    initialized_.store(false);
    initializing_.store(false);
}

// Exits the library only when the session has already ended; otherwise it stays held for
// exitProtocolClientAsync or the destructor. The lock key action is dropped in both cases, so no
// later keyboard report reaches its owner.
void PCoIPProtocolAdapter::exitProtocolClient() {
    if (state() == ProtocolState::disconnected) {
        exitLibrary();
    }
    std::lock_guard lock(actionMutex_);
    updateLockKeyStatesAction_ = nullptr;
}

platform::async::Task<void> PCoIPProtocolAdapter::exitProtocolClientAsync() {
    // Keeps the adapter alive across the suspensions below, since the coroutine and the waiting
    // lambda both use this.
    auto self = shared_from_this();
    if (state() != ProtocolState::disconnected) {
        closeSession();
        // The state is checked through a predicate that is tried again on stateWaiters_.notify,
        // which is why the code that sets disconnected has to notify afterwards.
        auto disconnected = [this](platform::async::CancellationToken token) {
            return stateWaiters_.wait([this] { return state() == ProtocolState::disconnected; }, std::move(token));
        };
        try {
            auto waiting = platform::async::withTimeout(std::chrono::seconds(2), disconnected);
            co_await std::move(waiting);
        } catch (const platform::async::TimeoutError &) {
            QLOG_WARNING(
                logger_, "PCoIP session did not report its end within 2 s; the library is exited all the same");
        }
    }
    // Moves to a pool thread first, so that pcoip_client_exit does not hold up the thread that
    // asked for the exit, which may be the main thread.
    co_await platform::async::resumeOn(platform::async::ThreadPool::shared());
    exitLibrary();
    {
        std::lock_guard lock(actionMutex_);
        updateLockKeyStatesAction_ = nullptr;
    }
    QLOG_INFO(logger_, "PCoIP protocol client exited");
}

// Reached from the library through connectionTrampoline. Only UNCONNECTED and CONNECTED lead to
// action; congested, reconnecting and disconnecting are logged and change no state.
void PCoIPProtocolAdapter::pcoipConnectionCallback(PCoIPClientConnectState state, ePCOIP_DISCONNECT_CAUSE cause) {
    std::string stateText(connectStateName(state));
    if (isShuttingDown_.load()) {
        QLOG_DEBUG(
            logger_,
            "pcoipConnectionCallback early return due to shuttingdown Connection Changed to " + stateText +
                " with cause " + std::to_string(cause));
        return;
    }
    QLOG_INFO(logger_, "Pcoip connection state changed to " + stateText + " with cause " + std::to_string(cause));
    std::weak_ptr<PCoIPProtocolAdapter> weak = weak_from_this();
    platform::async::executeOnMainThread([weak, state, cause] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (state == PCOIP_CONNECT_STATE_UNCONNECTED) {
            // The flag falls first, so a layout request made in reaction to the new state is
            // already turned away. The notify comes last because the waiters test the state that
            // setState has just changed.
            self->isConnected_.store(false);
            self->protocolStateMachine_->setState(
                ProtocolState::disconnected, "", false, 0, toPrococolDisconnectReason(cause));
            self->stateWaiters_.notify();
        } else if (state == PCOIP_CONNECT_STATE_CONNECTED) {
            // A connected report that comes while frames are already flowing must not take the
            // state back from streaming to connected.
            if (self->state() != ProtocolState::streaming) {
                self->protocolStateMachine_->setState(ProtocolState::connected, "");
            }
            // Has to precede requestNewLayout, which returns without sending anything while this
            // flag is false.
            self->isConnected_.store(true);
            try {
                self->requestNewLayout(false);
            } catch (const ProtocolAdapterError &e) {
                QLOG_ERROR(self->logger_, "requestNewLayout in OnConnectSucceed failed: " + e.description());
            }
        }
    });
}

// While not connected it warns and returns. Once connected, a missing layout, an empty one or one
// that toPcoipDislplaySettings rejects raises ProtocolAdapterError on the caller's thread, so
// callers must be ready to catch it.
void PCoIPProtocolAdapter::requestNewLayout(bool multiScreens) {
    QLOG_DEBUG(logger_, "PCoIP Protocol Adapter requestNewLayout called");
    if (!isConnected_.load()) {
        QLOG_WARNING(logger_, "requestNewLayout cannot be sent since protocol is not connected!");
        return;
    }
    auto delegate = displayLayoutChangeDelegate_.lock();
    // A delegate that is gone gives a null pair, which throws below; past that check the delegate
    // is known to be there.
    std::shared_ptr<DisplayLayoutPair> pair = delegate ? delegate->getDisplayLayoutPair(multiScreens) : nullptr;
    if (!pair || !pair->displayLayout) {
        throw ProtocolAdapterError::requestToplogyFailed(
            "requestNewLayout cannot be made since returned screens displayLayot is nil");
    }
    if (pair->displayLayout->heads.empty()) {
        throw ProtocolAdapterError::requestToplogyFailed("List of display heads is empty");
    }
    // Converted here so that a layout PCoIP cannot describe fails the request on the caller's thread.
    auto layout = pair->displayLayout;
    (void)toPcoipDislplaySettings(*layout);
    std::weak_ptr<PCoIPProtocolAdapter> weak = weak_from_this();
    // The shared_ptr is captured by value, so the layout outlives this call if the work is queued.
    platform::async::executeOnMainThread([weak, layout] {
        if (auto self = weak.lock()) {
            self->sendRequestNewLayout(*layout);
        }
    });
    delegate->onDisplayLayoutRequested();
}

// Runs on the main thread, where an exception could no longer reach whoever asked for the layout.
// Failures therefore go to the log and to the delegate through refused.
void PCoIPProtocolAdapter::sendRequestNewLayout(const DisplayLayout &newLayout) {
    // No topology answers a request that never went out: the viewer is told the change failed, so that it ends.
    // Told from the main queue: on the main thread requestNewLayout sends before it tells the viewer of the request,
    // and a failure heard first would find no change to end and leave the one the request opens after it.
    auto refused = [this](const std::string &why) {
        QLOG_ERROR(logger_, why);
        std::weak_ptr<PCoIPProtocolAdapter> weak = weak_from_this();
        platform::async::MainExecutor::shared().post([weak] {
            if (auto self = weak.lock()) {
                if (auto delegate = self->displayLayoutChangeDelegate_.lock()) {
                    delegate->onReceivedDisplayLayoutUpdated(false);
                }
            }
        });
    };
    std::vector<sPCOIP_CLIENT_DISPLAY_SETTING> settings;
    try {
        // requestNewLayout discards the result of its own conversion and passes on the layout, so
        // the settings have to be built here once more.
        settings = toPcoipDislplaySettings(newLayout);
    } catch (const ProtocolAdapterError &e) {
        refused(e.description());
        return;
    }
    // The head at the origin is the primary one: with heads at (1920, 0) and (0, 0) this becomes
    // 1. If no head lies at the origin it stays 0, and if several do, the last one counts.
    std::uint32_t primary = 0;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i].topology.x == 0 && settings[i].topology.y == 0) {
            primary = static_cast<std::uint32_t>(i);
        }
    }
    // An accepted request is not yet a new layout: the outcome arrives later through
    // pcoipDisplayCallback.
    const PCoIPCoreError status = pcoip_client_display_topology_request(
        static_cast<std::uint32_t>(settings.size()), settings.data(), primary, newLayout.heads.size() > 1 ? 1 : 0);
    if (status != PCOIP_SUCCESS) {
        refused(
            "pcoip_client_display_topology_request refused the layout (" + std::to_string(status) + "):\n" +
            newLayout.toString());
        return;
    }
    QLOG_INFO(
        logger_,
        "==> Pcoip Protocol Layout Requested (protocol state = " + std::string(description(state())) + " <==\n" +
            newLayout.toString());
}

// Reads the library's array completely before returning and passes on heads of its own, so the
// queued work does not depend on the memory behind displays.
void PCoIPProtocolAdapter::pcoipDisplayCallback(
    std::uint32_t displayNum, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *displays) {
    QLOG_INFO(logger_, "pcoipDisplayCallback called with [" + std::to_string(displayNum) + "] displays");
    if (displays == nullptr) {
        QLOG_INFO(logger_, "PcoipDisplayCallback: displays is nil, returning");
        return;
    }
    std::weak_ptr<PCoIPProtocolAdapter> weak = weak_from_this();
    // The head fields are unsigned: a topology whose origin lies left of or above 0 is shifted so that its smallest x
    // and y are 0 (the primary head is judged before), and a display without a size is refused.
    std::int64_t minX = 0;
    std::int64_t minY = 0;
    bool sized = true;
    // The minima start at 0, so only negative origins cause a shift. Displays at x = -1920 and x =
    // 0 give minX = -1920 and end up at 0 and 1920, while a single display at x = 100 stays there.
    for (std::uint32_t i = 0; i < displayNum; ++i) {
        minX = std::min<std::int64_t>(minX, displays[i].x);
        minY = std::min<std::int64_t>(minY, displays[i].y);
        sized = sized && displays[i].w > 0 && displays[i].h > 0;
    }
    if (!sized) {
        QLOG_ERROR(logger_, "pcoipDisplayCallback: a display without a size, topology refused");
        platform::async::executeOnMainThread([weak] {
            if (auto self = weak.lock()) {
                if (auto delegate = self->displayLayoutChangeDelegate_.lock()) {
                    delegate->onReceivedDisplayLayoutUpdated(false);
                }
            }
        });
        return;
    }
    std::vector<std::shared_ptr<DisplayHead>> heads;
    for (std::uint32_t i = 0; i < displayNum; ++i) {
        const sPCOIP_CLIENT_DISPLAY_TOPOLOGY &t = displays[i];
        // The primary flag tests the position before the shift: in a pair at -1920 and 0 the
        // second display stays primary although its head lands at x = 1920. The subtraction is
        // done in 64 bits, so a far negative origin cannot overflow it.
        auto head = std::make_shared<DisplayHead>(
            "display" + std::to_string(i),
            static_cast<int>(i),
            t.x == 0 && t.y == 0,
            static_cast<std::uint32_t>(t.x - minX),
            static_cast<std::uint32_t>(t.y - minY),
            static_cast<std::uint32_t>(t.w),
            static_cast<std::uint32_t>(t.h),
            1);
        head->rotation = toScreenRotation(t.rotation);
        heads.push_back(std::move(head));
    }
    auto layout = std::make_shared<DisplayLayout>(std::move(heads));
    platform::async::executeOnMainThread([weak, layout] {
        if (auto self = weak.lock()) {
            self->onTopologyReceived(layout);
        }
    });
}

// Runs on the main thread and pairs head i with window i throughout. The library gets the buffers
// only if there are enough windows and their sizes match the request; in the other cases the
// delegate is told false, provided it still exists.
void PCoIPProtocolAdapter::onTopologyReceived(const std::shared_ptr<DisplayLayout> &layout) {
    auto delegate = displayLayoutChangeDelegate_.lock();
    if (!delegate) {
        return;
    }
    auto windows = delegate->onDisplayLayoutReceivedFromProtocol(layout);
    if (windows.empty()) {
        QLOG_WARNING(logger_, "onDisplayLayoutReceivedFromProtocol failed");
        delegate->onReceivedDisplayLayoutUpdated(false);
        return;
    }
    if (windows.size() < layout->heads.size()) {
        // Every head needs a window to lend its buffer: a shorter list would be read past its end.
        QLOG_ERROR(
            logger_,
            "onDisplayLayoutReceivedFromProtocol gave " + std::to_string(windows.size()) + " windows for " +
                std::to_string(layout->heads.size()) + " displays");
        delegate->onReceivedDisplayLayoutUpdated(false);
        return;
    }
    // Written here and read by the redraws, both on the main thread, which is why this list has no
    // mutex.
    targetControllers_ = windows;
    bool matched = true;
    for (std::size_t i = 0; i < layout->heads.size(); ++i) {
        const auto &received = layout->heads[i];
        auto requested = windows[i]->getRequestedDisplayHead();
        // A window that asked for no particular head accepts whatever size arrived.
        if (!requested) {
            continue;
        }
        // Subtracts the smaller from the larger, because the fields are unsigned: 1918 against
        // 1920 gives 2, where a plain a - b would wrap round to 4294967294.
        auto diff = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
        if (diff(requested->width, received->width) > MAX_DISPLAY_LAYOUT_DIFF ||
            diff(requested->height, received->height) > MAX_DISPLAY_LAYOUT_DIFF) {
            QLOG_ERROR(
                logger_,
                "Display topology mismatch! Requested: " + requested->toString() +
                    ", Received: " + received->toString() + ")");
            // The loop goes on after a mismatch, so the log names all the displays that differ.
            matched = false;
        }
    }
    if (!matched) {
        delegate->onReceivedDisplayLayoutUpdated(false);
        return;
    }
    {
        // A fresh counter with one slot per window, in place before the new buffers are lent, so
        // their frames find a slot. A reader still holding the old counter keeps it alive through
        // its own shared_ptr.
        std::lock_guard lock(countersMutex_);
        framesCounter_ = std::make_shared<PCoIPFramesCounter>(targetControllers_.size(), clock_);
    }
    for (std::size_t i = 0; i < layout->heads.size(); ++i) {
        const auto &head = layout->heads[i];
        QLOG_INFO(logger_, "pcoipDisplayCallback called with display[" + std::to_string(i) + "] " + head->toString());
        auto index = static_cast<std::uint32_t>(i);
        // The order matters: the old buffer is withdrawn, the window gets its new frame, and only
        // then is its pointer asked for. Taking the pointer earlier could lend memory laid out for
        // the previous size.
        pcoip_client_display_buffer_clear(index);
        auto &window = targetControllers_[i];
        window->setDisplayBufferFrame(platform::ui::Rect{
            {static_cast<double>(head->x), static_cast<double>(head->y)},
            {static_cast<double>(head->width), static_cast<double>(head->height)}});
        PCoIPCoreError lent = pcoip_client_display_buffer_set(
            index,
            window->getDisplayBufferPointer(),
            head->width,
            head->height,
            toPcoipDisplayRotation(head->rotation),
            refreshTrampoline,
            this);
        if (lent != PCOIP_SUCCESS) {
            QLOG_ERROR(
                logger_, "display[" + std::to_string(i) + "]: its buffer could not be lent: " + std::to_string(lent));
        }
    }
    {
        // Opened after the loop over all displays. On a first layout, refreshes that arrive while
        // buffers are still being lent are dropped, so streaming is not announced halfway through.
        std::lock_guard lock(refreshMutex_);
        acceptsRefreshes_ = true;
    }
    delegate->onReceivedDisplayLayoutUpdated(true);
}

// Called once per refreshed display through refreshTrampoline. The gate, the first-frame
// announcement and the counting are handled on the calling thread; only the redraw is passed to
// the main thread.
void PCoIPProtocolAdapter::pcoipRefreshCallback(std::int32_t displayId) {
    bool first = false;
    {
        std::lock_guard lock(refreshMutex_);
        if (!acceptsRefreshes_) {
            return;
        }
        // exchange returns the old value, so first is true for one refresh only, until
        // closeSession clears the flag.
        first = !std::exchange(streamingSuccess_, true);
    }
    if (first) {
        QLOG_INFO(logger_, "PCoIP streaming started successfully");
        // Done after refreshMutex_ is released: a listener that reacted by calling closeSession
        // would otherwise wait for a mutex its own thread holds.
        protocolStateMachine_->setState(ProtocolState::streaming, "");
        if (auto delegate = displayLayoutChangeDelegate_.lock()) {
            delegate->onDisplayChannelReady();
        }
    }
    std::shared_ptr<PCoIPFramesCounter> counter;
    {
        // Only the pointer is copied under this lock. The counting itself uses the counter's own
        // lock, so a layout change does not have to wait for it.
        std::lock_guard lock(countersMutex_);
        counter = framesCounter_;
    }
    if (counter) {
        counter->countFrame(displayId);
    }
    std::weak_ptr<PCoIPProtocolAdapter> weak = weak_from_this();
    platform::async::executeOnMainThread([weak, displayId] {
        auto self = weak.lock();
        // Checked again on the main thread, since a new topology may have brought fewer windows
        // between the refresh and this redraw.
        if (self && displayId >= 0 && static_cast<std::size_t>(displayId) < self->targetControllers_.size()) {
            self->targetControllers_[static_cast<std::size_t>(displayId)]->redrawStreamingView();
        }
    });
}

void PCoIPProtocolAdapter::clearDisplayBuffer(std::int32_t index) {
    // A negative index would become a huge one in the cast, -1 turning into 4294967295, so it is
    // ignored.
    if (index >= 0) {
        pcoip_client_display_buffer_clear(static_cast<std::uint32_t>(index));
    }
}

void PCoIPProtocolAdapter::sendKey(std::uint32_t code, std::uint8_t kind) {
    pcoip_client_keyboard_key_send(code, kind);
}

// The extended marker is added as an offset, so scanCode must arrive without it; a code that
// already carried it would have it added twice.
void PCoIPProtocolAdapter::scanCodeDown(std::uint32_t scanCode, bool extended) {
    sendKey(extended ? scanCode + PCOIP_KEY_EXTENDED : scanCode, PCOIP_KEY_SCAN_CODE_DOWN);
}

void PCoIPProtocolAdapter::scanCodeUp(std::uint32_t scanCode, bool extended) {
    sendKey(extended ? scanCode + PCOIP_KEY_EXTENDED : scanCode, PCOIP_KEY_SCAN_CODE_UP);
}

// Virtual key codes are logged and dropped here, so key presses for this protocol have to come in
// as scan codes or Unicode characters.
void PCoIPProtocolAdapter::virtualKeyCodeDown(std::uint32_t) {
    QLOG_INFO(logger_, "A virtual keycode Down was sent to PCoIP, which is not supported");
}

void PCoIPProtocolAdapter::virtualKeyCodeUp(std::uint32_t) {
    QLOG_INFO(logger_, "A virtual keycode Up was sent to PCoIP, which is not supported");
}

// Sends the first Unicode scalar of the text and ignores the rest, so "é" goes out as 0xE9. A text
// that yields no scalar sends nothing. The up call reads the text in the same way, so both must
// get the same string.
void PCoIPProtocolAdapter::unicodeCharacterDown(const std::string &text) {
    std::size_t at = 0;
    if (auto scalar = platform::foundation::nextUtf8Scalar(text, at)) {
        sendKey(*scalar, PCOIP_KEY_UNICODE_DOWN);
    }
}

void PCoIPProtocolAdapter::unicodeCharacterUp(const std::string &text) {
    std::size_t at = 0;
    if (auto scalar = platform::foundation::nextUtf8Scalar(text, at)) {
        sendKey(*scalar, PCOIP_KEY_UNICODE_UP);
    }
}

void PCoIPProtocolAdapter::syncLockKeys(
    const LockKeyStates &newLockKeyStates, const LockKeyStates &existingLockKeyStates) {
    QLOG_DEBUG(
        logger_,
        "Pcoip Syncing Lock key stateCapsLock[" + trueOrFalse(existingLockKeyStates.capsLock) + "->" +
            trueOrFalse(newLockKeyStates.capsLock) + "] Numlock[" + trueOrFalse(existingLockKeyStates.numLock) + "->" +
            trueOrFalse(newLockKeyStates.numLock) + "] ScrollLock[" + trueOrFalse(existingLockKeyStates.scrollLock) +
            "->" + trueOrFalse(newLockKeyStates.scrollLock) + "] Kana[" + trueOrFalse(existingLockKeyStates.kana) +
            "->" + trueOrFalse(newLockKeyStates.kana) + "] ");
    // Of the four lock keys only Caps Lock is acted on; the others appear in the log line alone. A
    // key press toggles the lock, so pressing it while both sides agree would set them apart.
    if (newLockKeyStates.capsLock == existingLockKeyStates.capsLock) {
        return;
    }
    auto scanCode = MacOSKeyboardMap::get(MacKeyCodes::CapsLock);
    if (!scanCode) {
        return;
    }
    std::uint32_t code = *scanCode + (MacOSKeyboardMap::isExtended(MacKeyCodes::CapsLock) ? PCOIP_KEY_EXTENDED : 0);
    // A complete press: without the up event the key would remain held on the remote side.
    sendKey(code, PCOIP_KEY_SCAN_CODE_DOWN);
    sendKey(code, PCOIP_KEY_SCAN_CODE_UP);
}

void PCoIPProtocolAdapter::setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction action) {
    // Set and cleared under the mutex because the keyboard callback may be copying the action at
    // the same time.
    std::lock_guard lock(actionMutex_);
    updateLockKeyStatesAction_ = std::move(action);
}

void PCoIPProtocolAdapter::pcoipKeyboardStateCallback(const sPCOIP_CLIENT_KBD_STATE_DATA *keyboardState) {
    QLOG_DEBUG(logger_, "pcoipKeyboardStateCallback called");
    if (keyboardState == nullptr) {
        QLOG_INFO(logger_, "pcoipKeyboardStateCallback: the keyboard state is missing");
        return;
    }
    UpdateLockKeyStatesAction action;
    {
        // Copied out so that it runs without the mutex; an action that called
        // setUpdateLockKeyStatesAction would otherwise block on itself.
        std::lock_guard lock(actionMutex_);
        action = updateLockKeyStatesAction_;
    }
    // The lock bits mean something only when the library marks them as valid, so a report without
    // that mark must not be taken as all locks off.
    if (keyboardState->locks_is_valid != 1 || !action) {
        return;
    }
    LockKeyStates states;
    states.numLock = (keyboardState->locks & PCOIP_LOCK_NUM) != 0;
    states.capsLock = (keyboardState->locks & PCOIP_LOCK_CAPS) != 0;
    states.scrollLock = (keyboardState->locks & PCOIP_LOCK_SCROLL) != 0;
    states.kana = (keyboardState->locks & PCOIP_LOCK_KANA) != 0;
    action(states);
}

// Counts as disabled when the delegate is gone.
bool PCoIPProtocolAdapter::isControlClickAsRightClickEnabled() const {
    auto delegate = keyboardShortcutDelegate_.lock();
    return delegate && delegate->isControlClickAsRightClickEnabled();
}

// Button and move events share one path: the library is sent the position together with the state
// of all three buttons, so the argument that tells what changed is not needed.
void PCoIPProtocolAdapter::sendMouseButtonEvent(
    const platform::ui::Rect &frame, int x, int y, const MouseButtonPressedState &state, MouseButtonChanged) {
    sendMouse(frame, x, y, state);
}

void PCoIPProtocolAdapter::sendMouseMoveEvent(
    const platform::ui::Rect &frame, int x, int y, const MouseButtonPressedState &state, MouseButtonChanged) {
    sendMouse(frame, x, y, state);
}

void PCoIPProtocolAdapter::sendMouse(
    const platform::ui::Rect &frame, int x, int y, const MouseButtonPressedState &state) {
    // Written as a negation so that a NaN size is refused too, which a test for <= 0 would let
    // through.
    if (!(frame.size.width > 0 && frame.size.height > 0)) {
        return;
    }
    std::weak_ptr<PCoIPProtocolAdapter> weak = weak_from_this();
    // The received layout is read on the main thread, at the time the event is sent, so a topology
    // change in between is taken into account.
    platform::async::executeOnMainThread([weak, frame, x, y, state] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto delegate = self->displayLayoutChangeDelegate_.lock();
        auto layout = delegate ? delegate->getReceivedDisplayLayout() : nullptr;
        // With no layout or no heads these stay 0, and the size check further down drops the
        // event.
        double left = 0, top = 0, width = 0, height = 0;
        if (layout && layout->heads.size() == 1) {
            const auto &h = layout->heads[0];
            left = h->x;
            top = h->y;
            width = h->width;
            height = h->height;
        } else if (layout && layout->heads.size() > 1) {
            double right = 0, bottom = 0;
            // Builds the box around all heads: two of 1920 x 1080 at x = 0 and x = 1920 give left
            // 0, right 3840 and so a width of 3840. Starting right and bottom at 0 is enough, as
            // head positions are unsigned.
            left = top = std::numeric_limits<double>::max();
            for (const auto &h : layout->heads) {
                left = std::min<double>(left, h->x);
                top = std::min<double>(top, h->y);
                right = std::max<double>(right, double(h->x) + h->width);
                bottom = std::max<double>(bottom, double(h->y) + h->height);
            }
            width = right - left;
            height = bottom - top;
        }
        if (width < 2 || height < 2) {
            // Normalising over a box this narrow would divide by zero or less: there is no position to send.
            QLOG_DEBUG(self->logger_, "PCoIP mouse event dropped: no desktop of at least 2 x 2 pixels");
            return;
        }
        double px = std::trunc(frame.origin.x + x);
        // y counts upwards from the bottom of the frame while the remote desktop counts downwards,
        // so it is turned over: in a frame 1080 high at origin 0, y = 1000 becomes 80.
        double py = std::trunc(frame.origin.y + frame.size.height - y);
        // Keeps the pointer on the last pixel at most. In that frame y = 0 gives 1080, one past
        // the end, and is brought back to 1079.
        double cx = std::min(std::max(std::trunc(left), px), std::trunc(left + width - 1));
        double cy = std::min(std::max(std::trunc(top), py), std::trunc(top + height - 1));
        // Maps the first pixel to 0 and the last to the top of the 0 to 65535 range, hence the
        // division by width - 1. On a desktop 3840 wide, x = 1920 gives 65535 / 3839 * 1920, cut
        // to 32776.
        auto nx = static_cast<std::int32_t>(std::trunc(65535.0 / (width - 1) * (cx - left)));
        auto ny = static_cast<std::int32_t>(std::trunc(65535.0 / (height - 1) * (cy - top)));
        std::uint32_t buttons = (state.leftPressed ? PCOIP_MOUSE_BUTTON_LEFT : 0) |
                                (state.middlePressed ? PCOIP_MOUSE_BUTTON_MIDDLE : 0) |
                                (state.rightPressed ? PCOIP_MOUSE_BUTTON_RIGHT : 0);
        // The wheel direction is reversed, so a change of 3 goes out as -3, and the value is
        // limited to what 32 bits can hold.
        auto wheel = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            -state.mouseWheelChangedY,
            std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()));
        pcoip_client_mouse_send_absolute(nx, ny, wheel, buttons);
    });
}

// The event decides which member of data may be read, so the branches must stay matched to it.
// Kinds other than shape and visibility are ignored.
void PCoIPProtocolAdapter::pcoipCursorCallback(PCoIPClientCursorUpdate event, uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) {
    QLOG_DEBUG(logger_, "pcoipCursorCallback called");
    auto target = displayLayoutChangeDelegate_.lock();
    if (event == PCOIP_CURSOR_UPDATE_SHAPE) {
        auto shape = cursorManager_->getShapeData(data);
        if (shape && target) {
            QLOG_DEBUG(
                logger_,
                "Mouse new cursor shape (height: " + std::to_string(shape->height) +
                    ", width: " + std::to_string(shape->width));
            // The shape passed on is already a copy, which matters because createCursor sets the
            // image from the main thread, possibly after this callback has returned.
            cursorManager_->createCursor(*shape, target);
        }
    } else if (event == PCOIP_CURSOR_UPDATE_VISIBILITY) {
        bool visible = cursorManager_->isCursorVisible(data);
        QLOG_DEBUG(logger_, "Mouse cursor visibility: " + trueOrFalse(visible));
        // Only hiding has an effect here; a report that the cursor is visible is logged and leaves
        // the current one alone.
        if (!visible && target) {
            cursorManager_->setInvisibleCursor(target);
        }
    }
}

// The library signals failure with 0 here, and the caller then gets no value, which keeps a failed
// query apart from a metric that really is 0.
std::optional<std::uint64_t> PCoIPProtocolAdapter::retrievePcoipMetric(PCoIPClientStatU32DataEnum metric) {
    std::uint32_t value = 0;
    if (pcoip_client_session_stats_get(metric, &value) == 0) {
        QLOG_WARNING(logger_, "retrievePcoipMetric for " + std::to_string(metric) + " failed.");
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> PCoIPProtocolAdapter::getStreamingLatency() {
    return retrievePcoipMetric(PCOIP_STAT_STREAMING_LATENCY_MS);
}

std::optional<std::uint64_t> PCoIPProtocolAdapter::getLatency() {
    return retrievePcoipMetric(PCOIP_STAT_LATENCY_MS);
}

std::optional<std::uint64_t> PCoIPProtocolAdapter::getConnectToFirstFrameDuration() {
    return retrievePcoipMetric(PCOIP_STAT_CONNECT_TO_FIRST_FRAME_MS);
}

// Reading ends the current counting interval, so two independent callers would split the frames
// between them. Before the first matching topology there is no counter and therefore no value.
std::optional<std::uint64_t> PCoIPProtocolAdapter::getFrameRate() {
    std::shared_ptr<PCoIPFramesCounter> counter;
    {
        std::lock_guard lock(countersMutex_);
        counter = framesCounter_;
    }
    if (!counter) {
        return std::nullopt;
    }
    return counter->takeFrameRate();
}

// Adds up the pixels of the received heads: two of 1920 x 1080 give 4147200. Without a layout the
// answer is no value rather than 0.
std::optional<std::uint64_t> PCoIPProtocolAdapter::getDisplayTopologySize() {
    auto delegate = displayLayoutChangeDelegate_.lock();
    auto layout = delegate ? delegate->getReceivedDisplayLayout() : nullptr;
    if (!layout) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (const auto &h : layout->heads) {
        total += std::uint64_t{h->width} * h->height;
    }
    return total;
}

namespace {

// Like the other trampolines, it holds the adapter through a shared_ptr until the call is done,
// and drops the event when the adapter is already going. The authentication argument is not passed
// on.
void connectionTrampoline(PCoIPClientConnectState state, ePCOIP_DISCONNECT_CAUSE cause, PCoIPAuth, void *context) {
    platform::core::guardCallback("pcoipConnectionCallback", [&] {
        if (context == nullptr) {
            QLOG_WARNING(platform::logging::getLogger(), "ConnectionCallback: userArgs is nil");
            return;
        }
        if (auto adapter = adapterOf(context)) {
            adapter->pcoipConnectionCallback(state, cause);
        }
    });
}

// Hands the library's array on as a bare pointer, possibly null; pcoipDisplayCallback checks it
// and has finished reading when it returns.
void topologyTrampoline(uint32_t count, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *displays, void *context) {
    platform::core::guardCallback("pcoipDisplayCallback", [&] {
        if (context == nullptr) {
            QLOG_WARNING(platform::logging::getLogger(), "DisplayCallback: userArgs is nil");
            return;
        }
        if (auto adapter = adapterOf(context)) {
            adapter->pcoipDisplayCallback(count, displays);
        }
    });
}

void keyboardTrampoline(const sPCOIP_CLIENT_KBD_STATE_DATA *state, void *context) {
    platform::core::guardCallback("pcoipKeyboardStateCallback", [&] {
        if (context == nullptr) {
            QLOG_WARNING(platform::logging::getLogger(), "KeyboardStateCallback: userArgs is nil");
            return;
        }
        if (auto adapter = adapterOf(context)) {
            adapter->pcoipKeyboardStateCallback(state);
        }
    });
}

// The data is passed through unread, since only the adapter's method looks at the update kind that
// says what it contains.
void cursorTrampoline(PCoIPClientCursorUpdate update, uPCOIP_CLIENT_CURSOR_UPDATE_DATA data, void *context) {
    platform::core::guardCallback("pcoipCursorCallback", [&] {
        if (context == nullptr) {
            QLOG_WARNING(platform::logging::getLogger(), "CursorCallback: userArgs is nil");
            return;
        }
        if (auto adapter = adapterOf(context)) {
            adapter->pcoipCursorCallback(update, data);
        }
    });
}

// Lent to the library with each display buffer, not in registerPcoipCallbacks. The refreshed
// rectangle is ignored because the adapter redraws the whole view, and a null context returns
// without a log line.
void refreshTrampoline(int32_t display, int32_t, int32_t, int32_t, int32_t, void *context) {
    platform::core::guardCallback("pcoipRefreshCallback", [&] {
        if (context == nullptr) {
            return;
        }
        if (auto adapter = adapterOf(context)) {
            adapter->pcoipRefreshCallback(display);
        }
    });
}

} // namespace

} // namespace protocols
