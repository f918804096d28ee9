// The PCoIP client library over one remoting session at a time.
#include "platform/pcoip/pcoip_client.h"

#include "Causes.h"
#include "LibraryLog.h"

#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/DisconnectReason.h"
#include "platform/remoting/FrameSink.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/SystemProxy.h"
#include "platform/remoting/TransportError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace platform::remoting;
using platform::pcoip::detail::LibraryLog;

constexpr std::uint16_t kWholeDesktop = 0xFFFF;

// A text field of a record: its bytes up to the first zero; none when the field holds no zero.
std::optional<std::string> fieldText(const char *field, std::size_t size) {
    const void *end = std::memchr(field, 0, size);
    if (end == nullptr) {
        return std::nullopt;
    }
    return std::string(field, static_cast<const char *>(end));
}

// Whether |path| opens for reading (through a close-on-exec descriptor, closed again at once).
bool readable(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Decimal 1..65535 and nothing else.
std::optional<std::uint16_t> portOf(const std::string &text) {
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Lets callbacks out while the library is open, counts them in flight, and lets exit() wait for the last one.
class CallbackGate {
public:
    template <typename F> void run(F &&call) {
        {
            std::lock_guard lock(mutex_);
            if (!open_) {
                return;
            }
            ++inFlight_;
        }
        ++depth_;
        try {
            call();
        } catch (...) {
            // A callback that throws breaks its caller's contract; the library goes on.
        }
        --depth_;
        std::lock_guard lock(mutex_);
        if (--inFlight_ == 0) {
            drained_.notify_all();
        }
    }

    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
    }

    // Closes the gate and waits for the callbacks in flight, except the one this thread is inside; whether it is
    // inside one.
    bool closeAndDrain() {
        std::unique_lock lock(mutex_);
        open_ = false;
        drained_.wait(lock, [&] { return inFlight_ <= depth_; });
        return depth_ > 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable drained_;
    bool open_ = false;
    int inFlight_ = 0;
    static thread_local int depth_;
};

thread_local int CallbackGate::depth_ = 0;

// A rectangle of a display, in its pixels.
struct Area {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Past this many areas of a frame not yet shown, the next showing copies the whole frame.
constexpr std::size_t kMaxAreas = 1024;

// The displays' frames hold at most PCOIP_MAX_FRAME_PIXELS together (512 MiB): a host could otherwise make the
// library allocate 16 GiB with one layout of sixteen 16384 x 16384 heads.
constexpr std::uint64_t kMaxFramePixels = PCOIP_MAX_FRAME_PIXELS;
static_assert(kMaxFramePixels == std::uint64_t{1} << 27);

// One display: the frame the library builds in pixels of its own, at the size of the layout's head, and the buffer
// lent to it. Tiles are drawn into the frame only; the lent buffer is written at a frame's end (or when it is lent
// after one), whole frames only, under |mutex|, so a clear waits for that write and the buffer never shows half a
// frame.
struct Display {
    std::mutex mutex;
    // The lent buffer.
    void *buffer = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    pcoip_client_display_refresh_callback refresh = nullptr;
    void *context = nullptr;
    // The frame. Tiles placed in it and not yet written (drawn in parallel, off the lock) keep it where it is: a
    // change of its size waits until there are none.
    std::vector<std::byte> frame;
    std::uint32_t frameWidth = 0;
    std::uint32_t frameHeight = 0;
    int writers = 0;
    std::condition_variable written;
    bool building = false;     // tiles of a frame that has not ended
    bool complete = false;     // a frame of this size has ended: the frame is one to show
    bool everShown = false;    // some of the frame reached a lent buffer, so a buffer lent now lacks it
    bool wholeWanted = false;  // the lent buffer lacks more than |changed|
    std::vector<Area> changed; // written since the last showing
    std::vector<Area> shown;   // what the last showing at a frame's end copied (the session's thread)

    // Under |mutex|: whether the frame can be shown in the lent buffer.
    [[nodiscard]] bool showable() const {
        return buffer != nullptr && frameWidth != 0 && width == frameWidth && height == frameHeight;
    }
    // Under |mutex|: copies |area| of the frame into the lent buffer.
    void copy(const Area &area) {
        const std::size_t stride = std::size_t{frameWidth} * 4;
        const std::size_t bytes = std::size_t{area.width} * 4;
        auto *to = static_cast<std::byte *>(buffer);
        if (area.x == 0 && area.width == frameWidth) {
            std::memcpy(to + area.y * stride, frame.data() + area.y * stride, bytes * area.height);
            return;
        }
        for (std::uint32_t row = area.y; row < area.y + area.height; ++row) {
            const std::size_t at = row * stride + std::size_t{area.x} * 4;
            std::memcpy(to + at, frame.data() + at, bytes);
        }
    }
    // Under |mutex|: the lent buffer holds all of the frame now.
    void shownWhole() {
        changed.clear();
        wholeWanted = false;
        everShown = true;
    }
    // Under |mutex|: makes the frame |w| x |h|, black, unless it has that size already.
    void resize(std::uint32_t w, std::uint32_t h) {
        if (w == frameWidth && h == frameHeight) {
            return;
        }
        // The old frame goes first: the two are never held at once.
        std::vector<std::byte>().swap(frame);
        frame.assign(std::size_t{w} * h * 4, std::byte{0});
        frameWidth = w;
        frameHeight = h;
        complete = false;
        everShown = false;
        wholeWanted = false;
        changed.clear();
    }
};

class Library;

// A session's reports, tagged with the connection they belong to so that a late report of an earlier connection is
// dropped.
class Connection final : public SessionDelegate, public FrameSink {
public:
    Connection(Library &library, std::uint64_t generation) : library_(library), generation_(generation) {}

    void sessionAccepted(const ServerHello &hello) override;
    void sessionFailed(const SessionEnd &end) override;
    void sessionEnded(const SessionEnd &end) override;
    void layoutChanged(const Layout &layout) override;
    void lockKeysChanged(std::uint8_t locks) override;
    void cursorShapeChanged(const CursorShape &shape) override;
    void cursorMoved(const CursorPosition &position) override;
    void connectionStateChanged(ConnectionState::State state) override;
    void pcoipCursorChanged(const PcoipCursor &cursor) override;
    void cursorVisibilityChanged(bool visible) override;

    PixelBuffer beginTile(std::uint16_t headId, const TileArea &area) override;
    void endTile(std::uint16_t headId, bool written) override;
    void tileDrawn(std::uint16_t headId, const TileArea &area) override;
    void frameEnded(std::uint32_t sequence) override;
    bool beginTiles() override { return true; }
    PixelBuffer placeTile(std::uint16_t headId, const TileArea &area) override;
    void tileWritten(std::uint16_t headId) override;

    [[nodiscard]] std::uint64_t generation() const { return generation_; }

    // Waits (at most |limit|) until the session has reported its end, after which its transport delivers nothing.
    bool waitForEnd(std::chrono::milliseconds limit) {
        std::unique_lock lock(endMutex_);
        return endChanged_.wait_for(lock, limit, [&] { return ended_; });
    }

private:
    void markEnded() {
        std::lock_guard lock(endMutex_);
        ended_ = true;
        endChanged_.notify_all();
    }

    // The display index of a head id of the last layout; -1 when it has none. The transport's thread only.
    [[nodiscard]] int indexOf(std::uint16_t headId) const;

    Library &library_;
    std::uint64_t generation_;
    std::vector<std::uint16_t> headIds_;
    bool laidOut_ = false; // a layout came: the displays' frames are this connection's
    Display *locked_ = nullptr;
    std::mutex endMutex_;
    std::condition_variable endChanged_;
    bool ended_ = false;
};

class Library {
public:
    static Library &instance() {
        static Library *library = new Library(); // never destroyed: callbacks may still unwind at exit
        return *library;
    }

    PCoIPCoreError init(const sPCOIP_CLIENT_INIT_PARAMS *params) {
        if (params == nullptr || params->version != 1) {
            return PCOIP_ERR_INVALID_ARGUMENT;
        }
        auto caFile = fieldText(params->ca_file, sizeof params->ca_file);
        if (!caFile) {
            return PCOIP_ERR_INVALID_ARGUMENT;
        }
        if (!caFile->empty() && !readable(*caFile)) {
            log_.write(PCOIP_EVENT_LEVEL_ERROR, "init: the CA file cannot be read: " + *caFile);
            return PCOIP_ERR_CA_FILE;
        }
        std::lock_guard lock(mutex_);
        caFile_ = *caFile;
        if (!initialized_) {
            initialized_ = true;
            gate_.open();
        }
        log_.write(PCOIP_EVENT_LEVEL_INFO, "initialised");
        return PCOIP_SUCCESS;
    }

    template <typename Callback>
    PCoIPCoreError registerCallback(Callback &slot, void *&slotContext, Callback cb, void *ctx) {
        std::lock_guard lock(mutex_);
        if (!initialized_) {
            return PCOIP_ERR_NOT_INITIALIZED;
        }
        slot = cb;
        slotContext = ctx;
        return PCOIP_SUCCESS;
    }

    PCoIPCoreError connect(const sPCOIP_CLIENT_CONNECT_PARAMS *params, int32_t version) {
        if (params == nullptr || version != 1) {
            return PCOIP_ERR_INVALID_ARGUMENT;
        }
        auto ip = fieldText(params->ip, sizeof params->ip);
        auto host = fieldText(params->host, sizeof params->host);
        auto sni = fieldText(params->sni, sizeof params->sni);
        auto port = fieldText(params->port, sizeof params->port);
        auto sessionId = fieldText(params->session_id, sizeof params->session_id);
        auto tag = fieldText(params->connection_tag, sizeof params->connection_tag);
        if (!ip || !host || !sni || !port || !sessionId || !tag || (ip->empty() && host->empty()) || !portOf(*port)) {
            return PCOIP_ERR_INVALID_ARGUMENT;
        }
        TransportEndpoint endpoint;
        endpoint.host = ip->empty() ? *host : *ip;
        endpoint.port = *portOf(*port);
        endpoint.path = "/pcoip";
        endpoint.serverName = sni->empty() ? *host : *sni;

        SessionConfiguration configuration;
        configuration.protocol = ProtocolKind::pcoip;
        configuration.clientName = "quorvel-client";
        configuration.sessionId = *sessionId;
        configuration.connectionTag = *tag;
        configuration.capabilities = capabilities::kZstdTiles;

        std::shared_ptr<TransportConnector> connector;
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard lock(mutex_);
            if (!initialized_) {
                return PCOIP_ERR_NOT_INITIALIZED;
            }
            if (connection_) {
                return PCOIP_ERR_BUSY;
            }
            endpoint.caFile = caFile_;
            configuration.clock = clock_;
            connector = connector_;
            connection = std::make_shared<Connection>(*this, ++generation_);
            connection_ = connection;
        }
        log_.write(PCOIP_EVENT_LEVEL_INFO, "connecting to " + endpoint.host + ":" + *port);
        // The library reaches the host as the system's proxy settings say: it takes no proxy of its own.
        const std::string proxyHost = host->empty() ? *ip : *host;
        platform::async::spawn(
            platform::async::ThreadPool::shared(),
            [this, connector, connection, endpoint, configuration, proxyHost]() -> platform::async::Task<void> {
                std::shared_ptr<Transport> transport;
                std::string why;
                try {
                    if (!connector) {
                        throw TransportError(TransportError::Code::unavailable, "no transport connector");
                    }
                    auto at = endpoint;
                    at.proxy = systemProxyFor(proxyHost, at.port, at.connectTimeout);
                    if (at.proxy.inUse()) {
                        log_.write(PCOIP_EVENT_LEVEL_INFO, "through the proxy " + at.proxy.name());
                    }
                    transport = co_await connector->connect(at);
                } catch (const std::exception &) {
                    why = ::platform::core::describeFailure(std::current_exception());
                }
                if (!transport) {
                    log_.write(PCOIP_EVENT_LEVEL_ERROR, "connection failed: " + why);
                    ended(*connection, PCOIP_DISCONNECT_CAUSE_UNREACHABLE);
                    co_return;
                }
                started(connection, std::move(transport), configuration);
            });
        return PCOIP_SUCCESS;
    }

    PCoIPCoreError disconnect() {
        std::shared_ptr<Session> session;
        {
            std::lock_guard lock(mutex_);
            if (!connection_) {
                return PCOIP_ERR_NOT_CONNECTED;
            }
            session = session_;
        }
        if (session) {
            session->disconnect(disconnect_reason::kDisconnectByUser, "closed by the client");
        } else {
            // Still connecting: the connection ends once its transport is had (started() sees it gone).
            std::shared_ptr<Connection> connection;
            {
                std::lock_guard lock(mutex_);
                connection = connection_;
            }
            ended(*connection, PCOIP_DISCONNECT_CAUSE_CLIENT_CLOSED);
        }
        return PCOIP_SUCCESS;
    }

    PCoIPCoreError exit() {
        std::shared_ptr<Session> session;
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard lock(mutex_);
            if (!initialized_) {
                return PCOIP_ERR_NOT_INITIALIZED;
            }
            initialized_ = false;
            session = std::move(session_);
            connection = std::move(connection_);
            ++generation_;
            connectionCallback_ = nullptr;
            topologyCallback_ = nullptr;
            keyboardCallback_ = nullptr;
            cursorCallback_ = nullptr;
        }
        bool inCallback = gate_.closeAndDrain();
        if (session) {
            session->disconnect(disconnect_reason::kDisconnectByUser, "closed by the client");
            // Once its end is reported the session touches nothing of the caller's (its clock, the lent buffers).
            if (!inCallback && !connection->waitForEnd(std::chrono::seconds(2))) {
                log_.write(PCOIP_EVENT_LEVEL_ERROR, "exit: the session did not end in time");
            }
        }
        for (Display &d : displays_) {
            std::unique_lock lock(d.mutex);
            d.written.wait(lock, [&] { return d.writers == 0; });
            d.buffer = nullptr;
            d.refresh = nullptr;
            d.context = nullptr;
            d.resize(0, 0);
            std::vector<std::byte>().swap(d.frame);
        }
        log_.write(PCOIP_EVENT_LEVEL_INFO, "exited");
        return PCOIP_SUCCESS;
    }

    PCoIPCoreError requestTopology(
        uint32_t count, const sPCOIP_CLIENT_DISPLAY_SETTING *settings, uint32_t primary, uint8_t multiHead) {
        if (settings == nullptr || count == 0 || count > PCOIP_MAX_DISPLAYS || primary >= count ||
            (multiHead == 0 && count > 1)) {
            return PCOIP_ERR_INVALID_ARGUMENT;
        }
        std::array<std::string, PCOIP_MAX_DISPLAYS> names;
        std::vector<HeadRecord> heads;
        heads.reserve(count);
        std::uint64_t pixels = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const sPCOIP_CLIENT_DISPLAY_TOPOLOGY &t = settings[i].topology;
            if (t.w < 1 || t.w > 16384 || t.h < 1 || t.h > 16384 || t.rotation > 3) {
                return PCOIP_ERR_INVALID_ARGUMENT;
            }
            pixels += std::uint64_t(t.w) * std::uint64_t(t.h);
            if (pixels > kMaxFramePixels) {
                return PCOIP_ERR_INVALID_ARGUMENT; // a topology whose frames the library could not hold
            }
            names[i] = "display" + std::to_string(i);
            heads.push_back(HeadRecord{
                static_cast<std::uint16_t>(i),
                t.x,
                t.y,
                static_cast<std::uint32_t>(t.w),
                static_cast<std::uint32_t>(t.h),
                0,
                0,
                i == primary,
                static_cast<std::uint8_t>(t.rotation),
                names[i]});
        }
        auto session = currentSession();
        if (!session) {
            return PCOIP_ERR_NOT_CONNECTED;
        }
        std::uint32_t requestId = nextRequestId_.fetch_add(1) + 1;
        if (!session->send(LayoutRequest{requestId, heads})) {
            return PCOIP_ERR_NOT_CONNECTED;
        }
        return PCOIP_SUCCESS;
    }

    PCoIPCoreError setBuffer(
        uint32_t index,
        void *buffer,
        uint32_t width,
        uint32_t height,
        PCoIPClientDisplayRotation rotation,
        pcoip_client_display_refresh_callback refresh,
        void *context) {
        if (index >= PCOIP_MAX_DISPLAYS || buffer == nullptr || width == 0 || height == 0 || width > 16384 ||
            height > 16384 || rotation > 3) {
            return PCOIP_ERR_INVALID_ARGUMENT;
        }
        if (!isInitialized()) {
            return PCOIP_ERR_NOT_INITIALIZED;
        }
        Display &d = displays_[index];
        bool showNow = false;
        {
            std::lock_guard lock(d.mutex);
            d.buffer = buffer;
            d.width = width;
            d.height = height;
            d.refresh = refresh;
            d.context = context;
            // The new buffer has none of what was shown before; what was not shown yet it gets with the rest.
            d.wholeWanted = d.everShown;
            showNow = d.complete && !d.building && d.showable();
        }
        if (showNow) {
            // The last whole frame, from a thread of the library's (the caller hears of it as of any refresh).
            platform::async::ThreadPool::shared().post([index] { Library::instance().showLent(index); });
        }
        return PCOIP_SUCCESS;
    }

    PCoIPCoreError clearBuffer(uint32_t index) {
        if (index >= PCOIP_MAX_DISPLAYS) {
            return PCOIP_ERR_INVALID_ARGUMENT;
        }
        Display &d = displays_[index];
        std::lock_guard lock(d.mutex);
        d.buffer = nullptr;
        d.refresh = nullptr;
        d.context = nullptr;
        return PCOIP_SUCCESS;
    }

    PCoIPCoreError sendKey(uint32_t code, uint8_t kind) {
        std::optional<Message> message;
        switch (kind) {
            case PCOIP_KEY_SCAN_CODE_UP:
            case PCOIP_KEY_SCAN_CODE_DOWN: {
                std::uint32_t make = code & ~PCOIP_KEY_EXTENDED;
                if (make < 0x01 || make > 0x7F) {
                    return PCOIP_ERR_INVALID_ARGUMENT;
                }
                std::uint8_t flags = (kind == PCOIP_KEY_SCAN_CODE_DOWN ? Key::kDown : 0) |
                                     ((code & PCOIP_KEY_EXTENDED) != 0 ? Key::kExtended : 0);
                message = Key{static_cast<std::uint16_t>(make), flags};
                break;
            }
            case PCOIP_KEY_UNICODE_UP:
            case PCOIP_KEY_UNICODE_DOWN:
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    return PCOIP_ERR_INVALID_ARGUMENT;
                }
                message = KeyUnicode{code, kind == PCOIP_KEY_UNICODE_DOWN ? KeyUnicode::kDown : std::uint8_t{0}};
                break;
            default:
                return PCOIP_ERR_INVALID_ARGUMENT;
        }
        return sendInput(*message);
    }

    PCoIPCoreError sendMouse(int32_t x, int32_t y, int32_t wheel, uint32_t buttons) {
        auto clamp16 = [](int32_t v) { return static_cast<std::uint16_t>(std::clamp<int32_t>(v, 0, 65535)); };
        auto pressed = static_cast<std::uint8_t>(
            buttons & (PCOIP_MOUSE_BUTTON_LEFT | PCOIP_MOUSE_BUTTON_MIDDLE | PCOIP_MOUSE_BUTTON_RIGHT));
        PCoIPCoreError result = sendInput(PointerAbsolute{kWholeDesktop, clamp16(x), clamp16(y), pressed});
        if (result == PCOIP_SUCCESS && wheel != 0) {
            // The wire counts notches positive up.
            auto notches = static_cast<std::int16_t>(std::clamp<std::int64_t>(-std::int64_t{wheel}, -32768, 32767));
            result = sendInput(Wheel{0, notches, 0});
        }
        return result;
    }

    int stat(PCoIPClientStatU32DataEnum statistic, uint32_t *value) {
        auto session = currentSession();
        if (value == nullptr || !session) {
            return 0;
        }
        auto millis = [](platform::async::Clock::Duration d) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
            return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, 0xFFFFFFFF));
        };
        std::optional<platform::async::Clock::Duration> d;
        switch (statistic) {
            case PCOIP_STAT_CONNECT_TO_FIRST_FRAME_MS:
                d = session->connectToFirstFrame();
                break;
            case PCOIP_STAT_STREAMING_LATENCY_MS:
                if (session->connectToFirstFrame()) {
                    d = session->latency();
                }
                break;
            case PCOIP_STAT_LATENCY_MS:
                d = session->latency();
                break;
            default:
                return 0;
        }
        if (!d) {
            return 0;
        }
        *value = millis(*d);
        return 1;
    }

    void setConnector(std::shared_ptr<TransportConnector> connector) {
        std::lock_guard lock(mutex_);
        connector_ = std::move(connector);
    }
    void setClock(platform::async::Clock *clock) {
        std::lock_guard lock(mutex_);
        clock_ = clock;
    }

    LibraryLog &log() { return log_; }

    // Reports of a connection, on the library's threads.
    void reportState(
        const Connection &c, PCoIPClientConnectState state, ePCOIP_DISCONNECT_CAUSE cause, bool current = true) {
        gate_.run([&] {
            pcoip_client_connection_state_callback cb = nullptr;
            void *ctx = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (current && c.generation() != generation_) {
                    return;
                }
                cb = connectionCallback_;
                ctx = connectionContext_;
            }
            log_.write(
                PCOIP_EVENT_LEVEL_INFO,
                "connection state " + std::to_string(state) + " cause " + std::to_string(cause));
            if (cb != nullptr) {
                cb(state, cause, 0, ctx);
            }
        });
    }

    // Ends the session of |c| from the client's side with |cause| (on the session's thread).
    void endSession(const Connection &c, ePCOIP_DISCONNECT_CAUSE cause, const std::string &why) {
        std::shared_ptr<Session> session;
        {
            std::lock_guard lock(mutex_);
            if (c.generation() != generation_) {
                return;
            }
            session = session_;
        }
        log_.write(PCOIP_EVENT_LEVEL_ERROR, why);
        if (session) {
            session->disconnect(cause, why);
        }
    }

    void ended(const Connection &c, ePCOIP_DISCONNECT_CAUSE cause) {
        {
            // Nothing more of this connection (a transport still being had is closed when it comes), and a new one
            // may start once its end is reported.
            std::lock_guard lock(mutex_);
            if (c.generation() != generation_) {
                return;
            }
            connection_.reset();
            session_.reset();
            ++generation_;
        }
        reportState(c, PCOIP_CONNECT_STATE_DISCONNECTING, 0, false);
        reportState(c, PCOIP_CONNECT_STATE_UNCONNECTED, cause, false);
    }

    template <typename F> void withTopologyCallback(const Connection &c, F &&f) {
        gate_.run([&] {
            pcoip_client_display_topology_callback cb = nullptr;
            void *ctx = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (c.generation() != generation_) {
                    return;
                }
                cb = topologyCallback_;
                ctx = topologyContext_;
            }
            if (cb != nullptr) {
                f(cb, ctx);
            }
        });
    }
    template <typename F> void withKeyboardCallback(const Connection &c, F &&f) {
        gate_.run([&] {
            pcoip_client_keyboard_state_callback cb = nullptr;
            void *ctx = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (c.generation() != generation_) {
                    return;
                }
                cb = keyboardCallback_;
                ctx = keyboardContext_;
            }
            if (cb != nullptr) {
                f(cb, ctx);
            }
        });
    }
    void cursor(const Connection &c, PCoIPClientCursorUpdate update, uPCOIP_CLIENT_CURSOR_UPDATE_DATA data) {
        gate_.run([&] {
            pcoip_client_cursor_callback cb = nullptr;
            void *ctx = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (c.generation() != generation_) {
                    return;
                }
                cb = cursorCallback_;
                ctx = cursorContext_;
            }
            if (cb != nullptr) {
                cb(update, data, ctx);
            }
        });
    }
    // At the end of a frame, on the session's thread with no tile being written: the frame's changed areas (or all
    // of it) into the lent buffer of the display's size, then one refresh per area; without such a buffer the frame
    // waits for one.
    void showFrame(std::size_t index) {
        Display &d = displays_[index];
        pcoip_client_display_refresh_callback cb = nullptr;
        void *ctx = nullptr;
        {
            std::lock_guard lock(d.mutex);
            d.building = false;
            d.complete = d.frameWidth != 0;
            d.shown.clear();
            if (!d.showable() || (d.changed.empty() && !d.wholeWanted)) {
                return;
            }
            if (d.wholeWanted) {
                d.shown.push_back(Area{0, 0, d.frameWidth, d.frameHeight});
            } else {
                d.shown.swap(d.changed);
            }
            for (const Area &area : d.shown) {
                d.copy(area);
            }
            d.shownWhole();
            cb = d.refresh;
            ctx = d.context;
        }
        for (const Area &area : d.shown) {
            gate_.run([&] { refresh(index, cb, ctx, area); });
        }
    }

    // A buffer lent between frames: the last whole frame into it and one refresh of the display, unless a frame
    // began meanwhile (its end shows it all) or the buffer went.
    void showLent(std::size_t index) {
        gate_.run([&] {
            Display &d = displays_[index];
            pcoip_client_display_refresh_callback cb = nullptr;
            void *ctx = nullptr;
            Area whole;
            {
                std::lock_guard lock(d.mutex);
                if (!d.complete || d.building || !d.showable()) {
                    return;
                }
                whole = Area{0, 0, d.frameWidth, d.frameHeight};
                d.copy(whole);
                d.shownWhole();
                cb = d.refresh;
                ctx = d.context;
            }
            refresh(index, cb, ctx, whole);
        });
    }

    Display &display(std::size_t index) { return displays_[index]; }

    static void refresh(std::size_t index, pcoip_client_display_refresh_callback cb, void *context, const Area &area) {
        if (cb != nullptr) {
            cb(static_cast<int32_t>(index),
               static_cast<int32_t>(area.x),
               static_cast<int32_t>(area.y),
               static_cast<int32_t>(area.width),
               static_cast<int32_t>(area.height),
               context);
        }
    }

    pcoip_client_connection_state_callback connectionCallback_ = nullptr;
    void *connectionContext_ = nullptr;
    pcoip_client_display_topology_callback topologyCallback_ = nullptr;
    void *topologyContext_ = nullptr;
    pcoip_client_keyboard_state_callback keyboardCallback_ = nullptr;
    void *keyboardContext_ = nullptr;
    pcoip_client_cursor_callback cursorCallback_ = nullptr;
    void *cursorContext_ = nullptr;

private:
    Library() = default;

    [[nodiscard]] bool isInitialized() {
        std::lock_guard lock(mutex_);
        return initialized_;
    }

    [[nodiscard]] std::shared_ptr<Session> currentSession() {
        std::lock_guard lock(mutex_);
        return session_;
    }

    PCoIPCoreError sendInput(const Message &message) {
        auto session = currentSession();
        if (!session || !session->send(message)) {
            return PCOIP_ERR_NOT_CONNECTED;
        }
        return PCOIP_SUCCESS;
    }

    void started(
        const std::shared_ptr<Connection> &connection,
        std::shared_ptr<Transport> transport,
        SessionConfiguration configuration) {
        std::shared_ptr<Session> session;
        try {
            session = Session::create(transport, std::move(configuration), connection);
        } catch (const std::exception &e) {
            log_.write(PCOIP_EVENT_LEVEL_ERROR, std::string("session refused its configuration: ") + e.what());
            transport->close();
            ended(*connection, PCOIP_DISCONNECT_CAUSE_CLIENT_ERROR);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (connection->generation() != generation_) {
                transport->close(); // closed or exited while connecting
                return;
            }
            session_ = session;
        }
        session->setFrameSink(connection);
        session->start();
    }

    std::mutex mutex_;
    bool initialized_ = false;
    std::string caFile_;
    std::shared_ptr<TransportConnector> connector_;
    platform::async::Clock *clock_ = nullptr;
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<Session> session_;
    std::uint64_t generation_ = 0;
    std::atomic<std::uint32_t> nextRequestId_{0};

    CallbackGate gate_;
    std::array<Display, PCOIP_MAX_DISPLAYS> displays_;
    LibraryLog log_;
};

void Connection::sessionAccepted(const ServerHello &) {
    library_.reportState(*this, PCOIP_CONNECT_STATE_CONNECTED, 0);
}

void Connection::sessionFailed(const SessionEnd &end) {
    library_.ended(*this, platform::pcoip::detail::causeOf(end));
    markEnded();
}

void Connection::sessionEnded(const SessionEnd &end) {
    library_.ended(*this, platform::pcoip::detail::causeOf(end));
    markEnded();
}

void Connection::connectionStateChanged(ConnectionState::State state) {
    library_.reportState(*this, static_cast<PCoIPClientConnectState>(state), 0);
}

void Connection::layoutChanged(const Layout &layout) {
    std::uint64_t pixels = 0;
    for (const HeadRecord &h : layout.heads) {
        pixels += std::uint64_t{h.width} * h.height;
    }
    if (pixels > kMaxFramePixels) {
        library_.endSession(
            *this,
            PCOIP_DISCONNECT_CAUSE_CLIENT_ERROR,
            "a layout of " + std::to_string(pixels) + " pixels, more than the displays' frames can hold");
        return;
    }
    // No tile is being written now: the session draws a layout's tiles only after it.
    for (std::size_t i = 0; i < PCOIP_MAX_DISPLAYS; ++i) {
        Display &d = library_.display(i);
        std::unique_lock lock(d.mutex);
        d.written.wait(lock, [&] { return d.writers == 0; });
        if (!laidOut_) {
            d.resize(0, 0); // an earlier connection's frame is not this one's
        }
        // Of another size the frame starts black and is not one to show until a frame ends; of the same size
        // the frame being built goes on.
        if (i < layout.heads.size()) {
            d.resize(layout.heads[i].width, layout.heads[i].height);
        } else {
            d.resize(0, 0);
        }
    }
    laidOut_ = true;
    headIds_.clear();
    std::array<sPCOIP_CLIENT_DISPLAY_TOPOLOGY, PCOIP_MAX_DISPLAYS> displays{};
    for (std::size_t i = 0; i < layout.heads.size() && i < displays.size(); ++i) {
        const HeadRecord &h = layout.heads[i];
        headIds_.push_back(h.id);
        displays[i] = sPCOIP_CLIENT_DISPLAY_TOPOLOGY{
            h.x, h.y, static_cast<int32_t>(h.width), static_cast<int32_t>(h.height), h.rotation, h.id};
    }
    auto count = static_cast<uint32_t>(headIds_.size());
    library_.withTopologyCallback(*this, [&](pcoip_client_display_topology_callback cb, void *ctx) {
        cb(count, count == 0 ? nullptr : displays.data(), ctx);
    });
}

void Connection::lockKeysChanged(std::uint8_t locks) {
    sPCOIP_CLIENT_KBD_STATE_DATA state{};
    state.locks_is_valid = 1;
    state.locks = locks;
    library_.withKeyboardCallback(*this, [&](pcoip_client_keyboard_state_callback cb, void *ctx) { cb(&state, ctx); });
}

void Connection::cursorShapeChanged(const CursorShape &shape) {
    // A PCoIP host sends its shapes as PcoipCursor; of the core's shapes only hiding has a PCoIP form.
    if (shape.kind == CursorShape::Kind::hidden) {
        cursorVisibilityChanged(false);
    }
}

void Connection::cursorMoved(const CursorPosition &position) {
    sPCOIP_CLIENT_CURSOR_POSITION at{position.x, position.y};
    uPCOIP_CLIENT_CURSOR_UPDATE_DATA data{};
    data.position = &at;
    library_.cursor(*this, PCOIP_CURSOR_UPDATE_POSITION, data);
}

void Connection::pcoipCursorChanged(const PcoipCursor &cursor) {
    sPCOIP_CLIENT_CURSOR_SHAPE shape{};
    shape.type = cursor.type;
    shape.hot_x = cursor.hotX;
    shape.hot_y = cursor.hotY;
    shape.width = cursor.width;
    shape.height = cursor.height;
    shape.and_depth = cursor.andDepth;
    shape.xor_depth = cursor.xorDepth;
    shape.data = reinterpret_cast<const uint8_t *>(cursor.data.data());
    shape.data_size = static_cast<uint32_t>(cursor.data.size());
    uPCOIP_CLIENT_CURSOR_UPDATE_DATA data{};
    data.shape = &shape;
    library_.cursor(*this, PCOIP_CURSOR_UPDATE_SHAPE, data);
}

void Connection::cursorVisibilityChanged(bool visible) {
    uPCOIP_CLIENT_CURSOR_UPDATE_DATA data{};
    data.visible = visible ? 1 : 0;
    library_.cursor(*this, PCOIP_CURSOR_UPDATE_VISIBILITY, data);
}

int Connection::indexOf(std::uint16_t headId) const {
    auto it = std::find(headIds_.begin(), headIds_.end(), headId);
    return it == headIds_.end() ? -1 : static_cast<int>(it - headIds_.begin());
}

PixelBuffer Connection::beginTile(std::uint16_t headId, const TileArea &) {
    int index = indexOf(headId);
    if (index < 0) {
        locked_ = nullptr;
        return {};
    }
    Display &d = library_.display(static_cast<std::size_t>(index));
    d.mutex.lock(); // until endTile(): the frame stays where it is
    locked_ = &d;
    d.building = true;
    if (d.frame.empty()) {
        return {};
    }
    return PixelBuffer{d.frame.data(), d.frameWidth, d.frameHeight, std::size_t{d.frameWidth} * 4};
}

PixelBuffer Connection::placeTile(std::uint16_t headId, const TileArea &) {
    const int index = indexOf(headId);
    if (index < 0) {
        return {};
    }
    Display &d = library_.display(static_cast<std::size_t>(index));
    std::lock_guard lock(d.mutex);
    ++d.writers; // until tileWritten(): the frame stays where it is
    d.building = true;
    if (d.frame.empty()) {
        return {};
    }
    return PixelBuffer{d.frame.data(), d.frameWidth, d.frameHeight, std::size_t{d.frameWidth} * 4};
}

void Connection::tileWritten(std::uint16_t headId) {
    const int index = indexOf(headId);
    if (index < 0) {
        return;
    }
    Display &d = library_.display(static_cast<std::size_t>(index));
    {
        std::lock_guard lock(d.mutex);
        --d.writers;
    }
    d.written.notify_all();
}

void Connection::endTile(std::uint16_t, bool) {
    if (locked_ != nullptr) {
        locked_->mutex.unlock();
        locked_ = nullptr;
    }
}

void Connection::tileDrawn(std::uint16_t headId, const TileArea &area) {
    const int index = indexOf(headId);
    if (index < 0) {
        return;
    }
    Display &d = library_.display(static_cast<std::size_t>(index));
    std::lock_guard lock(d.mutex);
    if (d.wholeWanted) {
        return; // the whole frame goes out anyway
    }
    if (d.changed.size() == kMaxAreas) {
        d.changed.clear();
        d.wholeWanted = true;
        return;
    }
    d.changed.push_back(Area{area.x, area.y, area.width, area.height});
}

void Connection::frameEnded(std::uint32_t) {
    for (std::size_t i = 0; i < headIds_.size(); ++i) {
        library_.showFrame(i);
    }
}

} // namespace

namespace platform::pcoip {

void setTransportConnector(std::shared_ptr<platform::remoting::TransportConnector> connector) {
    Library::instance().setConnector(std::move(connector));
}

void setSessionClock(platform::async::Clock *clock) {
    Library::instance().setClock(clock);
}

} // namespace platform::pcoip

extern "C" {

PCoIPCoreError pcoip_client_log_init(const char *name, const char *folder, PCoIPEventLevel level) {
    if (name == nullptr || folder == nullptr) {
        return PCOIP_ERR_INVALID_ARGUMENT;
    }
    return Library::instance().log().open(name, folder, level) ? PCOIP_SUCCESS : PCOIP_ERR_LOG_FILE;
}

PCoIPCoreError pcoip_client_log_set_session_log_id(const char *session_id) {
    if (session_id == nullptr) {
        return PCOIP_ERR_INVALID_ARGUMENT;
    }
    Library::instance().log().setSessionId(session_id);
    return PCOIP_SUCCESS;
}

PCoIPCoreError pcoip_client_log_level_set(PCoIPEventLevel level) {
    if (level < PCOIP_EVENT_LEVEL_CRITICAL || level > PCOIP_EVENT_LEVEL_TRACE) {
        return PCOIP_ERR_INVALID_ARGUMENT;
    }
    Library::instance().log().setLevel(level);
    return PCOIP_SUCCESS;
}

PCoIPCoreError pcoip_client_init(const sPCOIP_CLIENT_INIT_PARAMS *params) {
    return Library::instance().init(params);
}

PCoIPCoreError
pcoip_client_connection_state_callback_register(pcoip_client_connection_state_callback callback, void *context) {
    Library &l = Library::instance();
    return l.registerCallback(l.connectionCallback_, l.connectionContext_, callback, context);
}

PCoIPCoreError
pcoip_client_display_topology_callback_register(pcoip_client_display_topology_callback callback, void *context) {
    Library &l = Library::instance();
    return l.registerCallback(l.topologyCallback_, l.topologyContext_, callback, context);
}

PCoIPCoreError
pcoip_client_keyboard_state_callback_register(pcoip_client_keyboard_state_callback callback, void *context) {
    Library &l = Library::instance();
    return l.registerCallback(l.keyboardCallback_, l.keyboardContext_, callback, context);
}

PCoIPCoreError pcoip_client_cursor_callback_register(pcoip_client_cursor_callback callback, void *context) {
    Library &l = Library::instance();
    return l.registerCallback(l.cursorCallback_, l.cursorContext_, callback, context);
}

PCoIPCoreError pcoip_client_connect(
    const sPCOIP_CLIENT_CONNECT_PARAMS *params,
    const sPCOIP_CLIENT_CONNECT_OPTIONS *,
    const sPCOIP_CLIENT_CONNECT_EXTRAS *,
    int32_t version) {
    return Library::instance().connect(params, version);
}

PCoIPCoreError pcoip_client_disconnect(void) {
    return Library::instance().disconnect();
}

PCoIPCoreError pcoip_client_exit(void) {
    return Library::instance().exit();
}

PCoIPCoreError pcoip_client_display_topology_request(
    uint32_t count, const sPCOIP_CLIENT_DISPLAY_SETTING *settings, uint32_t primary_index, uint8_t multi_head) {
    return Library::instance().requestTopology(count, settings, primary_index, multi_head);
}

PCoIPCoreError pcoip_client_display_buffer_set(
    uint32_t index,
    void *buffer,
    uint32_t width,
    uint32_t height,
    PCoIPClientDisplayRotation rotation,
    pcoip_client_display_refresh_callback refresh,
    void *context) {
    return Library::instance().setBuffer(index, buffer, width, height, rotation, refresh, context);
}

PCoIPCoreError pcoip_client_display_buffer_clear(uint32_t index) {
    return Library::instance().clearBuffer(index);
}

PCoIPCoreError pcoip_client_keyboard_key_send(uint32_t code, uint8_t kind) {
    return Library::instance().sendKey(code, kind);
}

PCoIPCoreError pcoip_client_mouse_send_absolute(int32_t x, int32_t y, int32_t wheel, uint32_t buttons) {
    return Library::instance().sendMouse(x, y, wheel, buttons);
}

int pcoip_client_session_stats_get(PCoIPClientStatU32DataEnum statistic, uint32_t *value) {
    return Library::instance().stat(statistic, value);
}

} // extern "C"
