#include "platform/remoting/Session.h"

#include "platform/core/CallbackGuard.h"
#include "platform/core/Processors.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/DisconnectReason.h"
#include "platform/remoting/Limits.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/ProtocolError.h"

#include "TileDrawing.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform::remoting {

namespace {

using platform::async::Clock;
using Fault = ProtocolError::Fault;

// Input and display messages fit here; longer ones (an extension data, a layout of many heads) take the heap.
constexpr std::size_t kStackMessage = 512;

constexpr unsigned kMaxTileThreads = 16;
// Tile threads when the configuration leaves them to the machine: beyond four a 4K frame's tiles gain little.
constexpr unsigned kDefaultTileThreads = 4;

unsigned tileThreadsFor(unsigned configured) {
    if (configured != 0) {
        return configured;
    }
    // What this process may run on (a pinned or containerised client), not the machine's cores.
    return static_cast<unsigned>(
        std::clamp<std::size_t>(platform::core::usableProcessorCount(), 1, kDefaultTileThreads));
}

// At most |max| bytes of |text|, cut on a character boundary.
std::string_view cutUtf8(std::string_view text, std::size_t max) {
    if (text.size() <= max) {
        return text;
    }
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return text.substr(0, n);
}

bool isClientMessage(MessageType type) {
    switch (type) {
        case MessageType::layoutRequest:
        case MessageType::displayMode:
        case MessageType::key:
        case MessageType::keyUnicode:
        case MessageType::lockKeys:
        case MessageType::pointerAbsolute:
        case MessageType::pointerRelative:
        case MessageType::wheel:
        case MessageType::pointerModeRequest:
        case MessageType::extensionData:
        case MessageType::microphoneRequest:
        case MessageType::microphoneFrame:
        case MessageType::webcamAttach:
        case MessageType::webcamFrame:
        case MessageType::smartcardAttach:
        case MessageType::printRequest:
        case MessageType::fileRequest:
        case MessageType::fileData:
            return true;
        default:
            return false;
    }
}

constexpr bool isDeviceMessage(MessageType type) {
    const auto n = static_cast<std::uint16_t>(type);
    return n >= 0x0100 && n < 0x0200;
}

[[noreturn]] void unexpected(std::string_view name, const char *why) {
    throw ProtocolError(Fault::unexpected, std::string(name) + ": " + why);
}

} // namespace

std::shared_ptr<Session> Session::create(
    std::shared_ptr<Transport> transport, SessionConfiguration configuration, std::weak_ptr<SessionDelegate> delegate) {
    if (!transport) {
        throw std::invalid_argument("a session needs a transport");
    }
    auto pingMs = std::chrono::duration_cast<std::chrono::milliseconds>(configuration.pingInterval).count();
    if (configuration.frameWindow < 1 || configuration.frameWindow > limits::kMaxFrameWindow || pingMs < 100 ||
        pingMs > 60000 || configuration.keepAliveTimeout <= configuration.pingInterval) {
        throw std::invalid_argument("a frame window of 1 to 64, a ping interval of 100 ms to 60 s and a keep-alive "
                                    "time-out longer than it");
    }
    if (configuration.tileThreads > kMaxTileThreads) {
        throw std::invalid_argument("at most 16 threads draw a frame's tiles");
    }
    if (transport->kind() != TransportKind::webSocket && transport->kind() != TransportKind::quic) {
        throw std::invalid_argument("a transport is WEBSOCKET or QUIC");
    }
    return std::shared_ptr<Session>(new Session(std::move(transport), std::move(configuration), std::move(delegate)));
}

Session::Session(
    std::shared_ptr<Transport> transport, SessionConfiguration configuration, std::weak_ptr<SessionDelegate> delegate)
    : transport_(std::move(transport)), configuration_(std::move(configuration)), delegate_(std::move(delegate)),
      clock_(configuration_.clock != nullptr ? *configuration_.clock : Clock::system()),
      tileThreads_(tileThreadsFor(configuration_.tileThreads)) {
    heads_.reserve(limits::kMaxHeads);
}

template <typename F> void Session::notify(const char *callback, F &&f) {
    auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    platform::core::guardCallback(callback, [&] { f(*delegate); });
}

Session::~Session() {
    abandonBatch();
    cancelTimers();
    transport_->close();
}

void Session::start() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != SessionState::idle) {
            return;
        }
        state_ = SessionState::handshaking;
        startedAt_ = clock_.now();
    }
    lastReceived_.store(clock_.now().time_since_epoch().count());
    transport_->start(weak_from_this());
    ClientHello hello;
    hello.protocol = configuration_.protocol;
    hello.version = limits::kProtocolVersion;
    hello.transport = transport_->kind();
    hello.capabilities = configuration_.capabilities;
    hello.frameWindow = configuration_.frameWindow;
    hello.pingIntervalMs = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(configuration_.pingInterval).count());
    hello.clientName = configuration_.clientName;
    hello.sessionId = configuration_.sessionId;
    hello.authToken = configuration_.authToken;
    hello.connectionTag = configuration_.connectionTag;
    hello.extensionData = configuration_.extensionData;
    if (!sendNow(hello)) {
        endWith(
            {disconnect_reason::kTransportError, "the hello could not be sent", SessionEnd::Origin::transport}, false);
        return;
    }
    std::lock_guard lock(mutex_);
    if (state_ == SessionState::handshaking) {
        handshakeTimer_ = clock_.scheduleAfter(configuration_.handshakeTimeout, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                platform::core::guardCallback("remoting handshake time-out", [&] {
                    self->endWith(
                        {disconnect_reason::kTransportError, "no answer to the hello", SessionEnd::Origin::timeout},
                        true);
                });
            }
        });
    }
}

void Session::setFrameSink(std::shared_ptr<FrameSink> sink) {
    std::lock_guard lock(sinkMutex_);
    sink_ = std::move(sink);
}

SessionState Session::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::optional<Clock::Duration> Session::latency() const {
    auto v = latency_.load();
    return v < 0 ? std::nullopt : std::optional(Clock::Duration(v));
}

Session::CopyCounts Session::copyCounts() const {
    const TileDrawing *drawing = drawingSeen_.load();
    return {decoder_.copiedBytes(), tiles_.copiedPixelBytes() + (drawing != nullptr ? drawing->copiedPixelBytes() : 0)};
}

std::optional<Clock::Duration> Session::connectToFirstFrame() const {
    auto v = firstFrame_.load();
    return v < 0 ? std::nullopt : std::optional(Clock::Duration(v));
}

bool Session::send(const Message &message) {
    if (!isClientMessage(messageType(message))) {
        throw std::invalid_argument(
            std::string(messageTypeInfo(messageType(message)).name) + " is not a message the caller sends");
    }
    (void)encodedSize(message);
    {
        std::lock_guard lock(mutex_);
        if (state_ != SessionState::connected) {
            return false;
        }
    }
    const std::uint32_t device = deviceCapability(messageType(message));
    if (device != 0 && (agreed_.load() & device) == 0) {
        return false;
    }
    return sendNow(message);
}

std::optional<std::uint16_t> Session::openChannel(std::string_view channelNamespace, std::string_view name) {
    ChannelOpen open{0, channelNamespace, name};
    open.channelId = limits::kFirstChannelId;
    (void)encodedSize(open);
    {
        std::lock_guard lock(mutex_);
        if (state_ != SessionState::connected || nextChannelId_ > limits::kLastChannelId ||
            (agreed_.load() & capabilities::kCustomChannels) == 0) {
            return std::nullopt;
        }
        std::size_t active = 0;
        for (const auto &[id, state] : channels_) {
            active += state == ChannelState::opening || state == ChannelState::open || state == ChannelState::closing;
        }
        if (active >= configuration_.maxChannels) {
            return std::nullopt;
        }
        open.channelId = static_cast<std::uint16_t>(nextChannelId_++);
        channels_[open.channelId] = ChannelState::opening;
    }
    if (!sendNow(open)) {
        std::lock_guard lock(mutex_);
        channels_[open.channelId] = ChannelState::closed;
        return std::nullopt;
    }
    return open.channelId;
}

bool Session::sendChannelMessage(std::uint16_t channelId, std::span<const std::byte> message) {
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(channelId);
        if (state_ != SessionState::connected || it == channels_.end() || it->second != ChannelState::open) {
            return false;
        }
    }
    return transport_->send(encodeMessage(ChannelData{channelId, message}));
}

bool Session::closeChannel(std::uint16_t channelId) {
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(channelId);
        if (state_ != SessionState::connected || it == channels_.end() ||
            (it->second != ChannelState::opening && it->second != ChannelState::open)) {
            return false;
        }
        it->second = ChannelState::closing;
    }
    return sendNow(ChannelClose{channelId});
}

ChannelState Session::channelState(std::uint16_t channelId) const {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(channelId);
    return it == channels_.end() ? ChannelState::none : it->second;
}

void Session::disconnect(std::uint32_t reason, std::string_view message) {
    endWith({reason, std::string(cutUtf8(message, 1024)), SessionEnd::Origin::local}, true);
}

void Session::transportReceived(std::span<const std::byte> bytes, bool endsMessage) {
    if (stopped_.load()) {
        return;
    }
    lastReceived_.store(clock_.now().time_since_epoch().count());
    try {
        decoder_.feed(bytes, endsMessage);
        while (!stopped_.load()) {
            const Message *message = decoder_.next();
            if (message == nullptr) {
                if (!decoder_.roomWanted()) {
                    break;
                }
                drainKept(); // the store is full of the frame's tiles: drawn, it can take the next message
                continue;
            }
            handle(*message);
        }
    } catch (const ProtocolError &error) {
        abandonBatch();
        endWith({disconnect_reason::kProtocolError, error.description(), SessionEnd::Origin::protocol}, true);
    } catch (...) {
        abandonBatch();
        platform::core::reportCallbackFailure("remoting session receive");
        endWith({disconnect_reason::kGenericError, "the client failed", SessionEnd::Origin::local}, true);
    }
}

void Session::transportClosed(std::string_view why) {
    abandonBatch();
    SessionEnd end;
    bool wasAccepted = false;
    {
        std::lock_guard lock(mutex_);
        if (state_ == SessionState::ended) {
            return;
        }
        if (!end_) {
            if (decoder_.hasPartialMessage()) {
                end_ = SessionEnd{
                    disconnect_reason::kProtocolError,
                    "the connection closed inside a message",
                    SessionEnd::Origin::protocol};
            } else {
                end_ = SessionEnd{
                    disconnect_reason::kTransportError,
                    "the connection closed: " + std::string(why),
                    SessionEnd::Origin::transport};
            }
        }
        end = *end_;
        wasAccepted = accepted_;
        state_ = SessionState::ended;
    }
    stopped_.store(true);
    cancelTimers();
    if (wasAccepted) {
        notify("SessionDelegate::sessionEnded", [&](SessionDelegate &d) { d.sessionEnded(end); });
    } else {
        notify("SessionDelegate::sessionFailed", [&](SessionDelegate &d) { d.sessionFailed(end); });
    }
}

void Session::handle(const Message &message) {
    if (batchSink_ && !std::holds_alternative<FrameTile>(message)) {
        // Whatever comes after a frame's tiles (its end, a layout, anything) finds them drawn.
        finishBatch();
    }
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        accepted = accepted_;
    }
    if (!accepted) {
        if (const auto *hello = std::get_if<ServerHello>(&message)) {
            handleHello(*hello);
        } else if (const auto *bye = std::get_if<Disconnect>(&message)) {
            endWith({bye->reason, std::string(bye->message), SessionEnd::Origin::peer}, false);
        } else {
            unexpected(messageTypeInfo(messageType(message)).name, "before the server's hello");
        }
        return;
    }
    const std::uint32_t agreed = agreed_.load();
    std::visit(
        [&]<typename M>(const M &m) {
            if constexpr (std::is_same_v<M, Ping>) {
                (void)sendNow(Pong{m.id, m.timestamp, microsNow()});
            } else if constexpr (std::is_same_v<M, Pong>) {
                std::uint64_t now = microsNow();
                if (m.echoTimestamp <= now) {
                    latency_.store(
                        std::chrono::duration_cast<Clock::Duration>(std::chrono::microseconds(now - m.echoTimestamp))
                            .count());
                }
            } else if constexpr (std::is_same_v<M, Disconnect>) {
                endWith({m.reason, std::string(m.message), SessionEnd::Origin::peer}, false);
            } else if constexpr (std::is_same_v<M, SessionStatus>) {
                notify("SessionDelegate::sessionStatusChanged", [&](SessionDelegate &d) {
                    d.sessionStatusChanged(m.status);
                });
            } else if constexpr (std::is_same_v<M, IdleWarning>) {
                if ((agreed & capabilities::kIdleWarnings) == 0) {
                    unexpected("IdleWarning", "the capability was not agreed");
                }
                notify("SessionDelegate::idleWarningChanged", [&](SessionDelegate &d) { d.idleWarningChanged(m); });
            } else if constexpr (std::is_same_v<M, ExtensionData>) {
                notify("SessionDelegate::extensionDataChanged", [&](SessionDelegate &d) {
                    d.extensionDataChanged(m.data);
                });
            } else if constexpr (std::is_same_v<M, DisplayCaps>) {
                notify("SessionDelegate::displayCapsChanged", [&](SessionDelegate &d) { d.displayCapsChanged(m); });
            } else if constexpr (std::is_same_v<M, Layout>) {
                heads_.clear();
                for (const HeadRecord &head : m.heads) {
                    heads_.push_back({head.id, head.width, head.height});
                }
                notify("SessionDelegate::layoutChanged", [&](SessionDelegate &d) { d.layoutChanged(m); });
            } else if constexpr (std::is_same_v<M, DisplayStatus>) {
                notify("SessionDelegate::displayStatusChanged", [&](SessionDelegate &d) {
                    d.displayStatusChanged(m.status);
                });
            } else if constexpr (std::is_same_v<M, FrameTile>) {
                handleTile(m);
            } else if constexpr (std::is_same_v<M, FrameEnd>) {
                handleFrameEnd(m);
            } else if constexpr (std::is_same_v<M, CursorShape>) {
                if (m.kind == CursorShape::Kind::image && (agreed & capabilities::kCursorImages) == 0) {
                    unexpected("CursorShape", "an image without the capability");
                }
                notify("SessionDelegate::cursorShapeChanged", [&](SessionDelegate &d) { d.cursorShapeChanged(m); });
            } else if constexpr (std::is_same_v<M, CursorPosition>) {
                const Head &head = headOf(m.headId, "CursorPosition");
                if (m.x >= head.width || m.y >= head.height) {
                    throw ProtocolError(Fault::outsideHead, "CursorPosition: outside its head");
                }
                notify("SessionDelegate::cursorMoved", [&](SessionDelegate &d) { d.cursorMoved(m); });
            } else if constexpr (std::is_same_v<M, PointerMode>) {
                if (m.relativeActive && (agreed & capabilities::kRelativePointer) == 0) {
                    unexpected("PointerMode", "relative motion without the capability");
                }
                notify("SessionDelegate::pointerModeChanged", [&](SessionDelegate &d) { d.pointerModeChanged(m); });
            } else if constexpr (std::is_same_v<M, LockKeys>) {
                notify("SessionDelegate::lockKeysChanged", [&](SessionDelegate &d) { d.lockKeysChanged(m.locks); });
            } else if constexpr (
                std::is_same_v<M, ConnectionState> || std::is_same_v<M, PcoipCursor> ||
                std::is_same_v<M, CursorVisibility>) {
                if (configuration_.protocol != ProtocolKind::pcoip) {
                    unexpected(messageTypeInfo(M::kType).name, "not in a PCoIP session");
                }
                if constexpr (std::is_same_v<M, ConnectionState>) {
                    notify("SessionDelegate::connectionStateChanged", [&](SessionDelegate &d) {
                        d.connectionStateChanged(m.state);
                    });
                } else if constexpr (std::is_same_v<M, PcoipCursor>) {
                    notify("SessionDelegate::pcoipCursorChanged", [&](SessionDelegate &d) { d.pcoipCursorChanged(m); });
                } else {
                    notify("SessionDelegate::cursorVisibilityChanged", [&](SessionDelegate &d) {
                        d.cursorVisibilityChanged(m.visible);
                    });
                }
            } else if constexpr (isDeviceMessage(M::kType)) {
                if ((agreed & deviceCapability(M::kType)) == 0) {
                    unexpected(messageTypeInfo(M::kType).name, "the device's capability was not agreed");
                }
                notify("SessionDelegate::deviceMessage", [&](SessionDelegate &d) { d.deviceMessage(message); });
            } else if constexpr (std::is_same_v<M, ChannelStatus>) {
                handleChannelStatus(m);
            } else if constexpr (std::is_same_v<M, ChannelData>) {
                handleChannelData(m);
            } else {
                // The hellos and the probe's reply; what only a client sends never passes the decoder.
                unexpected(messageTypeInfo(M::kType).name, "not in a running session");
            }
        },
        message);
}

void Session::handleHello(const ServerHello &hello) {
    if (hello.refused) {
        endWith({hello.reason, std::string(hello.message), SessionEnd::Origin::peer}, false);
        return;
    }
    if (hello.version > limits::kProtocolVersion) {
        throw ProtocolError(Fault::badField, "ServerHello.version: newer than the client's");
    }
    if (hello.transport != transport_->kind()) {
        throw ProtocolError(Fault::badField, "ServerHello.transport: not the transport in use");
    }
    if ((hello.capabilities & ~configuration_.capabilities) != 0) {
        throw ProtocolError(Fault::badField, "ServerHello.capabilities: more than the client offered");
    }
    {
        std::lock_guard lock(mutex_);
        if (state_ != SessionState::handshaking) {
            return;
        }
        clock_.cancel(handshakeTimer_);
        handshakeTimer_ = 0;
        accepted_ = true;
        state_ = SessionState::connected;
    }
    agreed_.store(hello.capabilities);
    armKeepAlive();
    notify("SessionDelegate::sessionAccepted", [&](SessionDelegate &d) { d.sessionAccepted(hello); });
}

const Session::Head &Session::headOf(std::uint16_t id, const char *what) const {
    for (const Head &head : heads_) {
        if (head.id == id) {
            return head;
        }
    }
    throw ProtocolError(Fault::unknownHead, std::string(what) + ": no such head in the layout");
}

void Session::handleTile(const FrameTile &tile) {
    if (tile.encoding == FrameTile::Encoding::zstd && (agreed_.load() & capabilities::kZstdTiles) == 0) {
        unexpected("FrameTile", "zstd without the capability");
    }
    const Head &head = headOf(tile.headId, "FrameTile");
    if (std::uint32_t{tile.x} + tile.width > head.width || std::uint32_t{tile.y} + tile.height > head.height) {
        throw ProtocolError(Fault::outsideHead, "FrameTile: the rectangle is outside its head");
    }
    std::shared_ptr<FrameSink> sink;
    {
        std::lock_guard lock(sinkMutex_);
        sink = sink_;
    }
    if (!sink) {
        tiles_.check(tile);
        return;
    }
    if (placeInBatch(tile, head, sink)) {
        return;
    }
    const FrameSink::TileArea area{tile.x, tile.y, tile.width, tile.height};
    PixelBuffer buffer = sink->beginTile(tile.headId, area);
    bool written = false;
    try {
        if (!buffer.empty() && buffer.width == head.width && buffer.height == head.height) {
            tiles_.decode(tile, buffer);
            written = true;
        } else {
            // Nowhere to draw it yet (the view is not mapped, or not at the head's size): still a tile to check.
            tiles_.check(tile);
        }
    } catch (...) {
        sink->endTile(tile.headId, false);
        throw;
    }
    sink->endTile(tile.headId, written);
    if (written) {
        sink->tileDrawn(tile.headId, area);
    }
}

bool Session::placeInBatch(const FrameTile &tile, const Head &head, const std::shared_ptr<FrameSink> &sink) {
    if (batchSink_ && batchSink_ != sink) {
        finishBatch(); // the sink changed: the old one gets its tiles first
    }
    if (!batchSink_) {
        if (tileThreads_ < 2 || !sink->beginTiles()) {
            return false;
        }
        if (!drawing_) {
            drawing_ = std::make_unique<TileDrawing>(tileThreads_);
            drawingSeen_.store(drawing_.get());
            placed_.reserve(256);
        }
        batchSink_ = sink;
    }
    if (!drawing_->fitsQueued(tile)) {
        drawing_->finish(); // a later tile wins where it overlaps an earlier one
    }
    FrameTile queued = tile;
    if (tile.encoding == FrameTile::Encoding::zstd) {
        // The pool reads the tile's bytes where the decoder keeps them: gathered there, or copied there once.
        std::optional<std::span<const std::byte>> kept = decoder_.keep(tile.data);
        if (!kept) {
            drainKept();
            kept = decoder_.keep(tile.data);
        }
        queued.data = *kept;
    }
    const FrameSink::TileArea area{tile.x, tile.y, tile.width, tile.height};
    PixelBuffer buffer = sink->placeTile(tile.headId, area);
    const bool writes = !buffer.empty() && buffer.width == head.width && buffer.height == head.height;
    if (!writes) {
        buffer = {}; // nowhere to draw it (yet): still a tile to check
    }
    placed_.push_back({tile.headId, area, writes});
    if (tile.encoding == FrameTile::Encoding::raw) {
        // A copy of the rows, as cheap here as on the pool.
        try {
            if (writes) {
                tiles_.decode(tile, buffer);
            } else {
                tiles_.check(tile);
            }
        } catch (...) {
            sink->tileWritten(tile.headId);
            throw;
        }
        sink->tileWritten(tile.headId);
    } else {
        drawing_->add(queued, buffer, *sink);
    }
    return true;
}

void Session::drainKept() {
    if (drawing_) {
        drawing_->finish();
    }
    decoder_.release();
}

void Session::finishBatch() {
    std::shared_ptr<FrameSink> sink = std::exchange(batchSink_, nullptr);
    if (!sink) {
        return;
    }
    try {
        drawing_->finish();
    } catch (...) {
        decoder_.release();
        sink->endTiles();
        placed_.clear();
        throw;
    }
    decoder_.release();
    sink->endTiles();
    for (const PlacedTile &tile : placed_) {
        if (tile.written) {
            sink->tileDrawn(tile.headId, tile.area);
        }
    }
    placed_.clear();
}

void Session::abandonBatch() noexcept {
    placed_.clear(); // a frame that will not end: its tiles are let go of, not reported drawn
    try {
        finishBatch();
    } catch (...) {
        // The session ends anyway; the sink got its endTiles().
    }
}

void Session::handleFrameEnd(const FrameEnd &end) {
    if (end.sequence != lastSequence_ + 1) {
        throw ProtocolError(Fault::badSequence, "FrameEnd: out of order");
    }
    if (end.sequence - lastAck_.load() > configuration_.frameWindow) {
        throw ProtocolError(Fault::badSequence, "FrameEnd: past the frame window");
    }
    lastSequence_ = end.sequence;
    if (firstFrame_.load() < 0) {
        firstFrame_.store((clock_.now() - startedAt_).count());
    }
    std::shared_ptr<FrameSink> sink;
    {
        std::lock_guard lock(sinkMutex_);
        sink = sink_;
    }
    if (sink) {
        sink->frameEnded(end.sequence);
    }
    if (sendNow(FrameAck{end.sequence})) {
        lastAck_.store(end.sequence);
    }
}

void Session::handleChannelStatus(const ChannelStatus &status) {
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(status.channelId);
        if (it == channels_.end()) {
            throw ProtocolError(Fault::unknownChannel, "ChannelStatus: a channel the client never opened");
        }
        ChannelState &state = it->second;
        switch (status.status) {
            case ChannelStatus::Status::opened:
                if (state != ChannelState::opening && state != ChannelState::closing) {
                    unexpected("ChannelStatus", "opened, but not being opened");
                }
                if (state == ChannelState::opening) {
                    state = ChannelState::open;
                }
                break;
            case ChannelStatus::Status::refused:
                if (state != ChannelState::opening && state != ChannelState::closing) {
                    unexpected("ChannelStatus", "refused, but not being opened");
                }
                state = ChannelState::closed;
                break;
            case ChannelStatus::Status::closed:
                if (state == ChannelState::closed) {
                    unexpected("ChannelStatus", "closed twice");
                }
                state = ChannelState::closed;
                break;
        }
    }
    notify("SessionDelegate::channelStatusChanged", [&](SessionDelegate &d) {
        d.channelStatusChanged(status.channelId, status.status);
    });
}

void Session::handleChannelData(const ChannelData &data) {
    {
        std::lock_guard lock(mutex_);
        auto it = channels_.find(data.channelId);
        if (it != channels_.end() && it->second == ChannelState::closing) {
            return;
        }
        if (it == channels_.end() || it->second != ChannelState::open) {
            throw ProtocolError(Fault::unknownChannel, "ChannelData: the channel is not open");
        }
    }
    notify("SessionDelegate::channelMessage", [&](SessionDelegate &d) { d.channelMessage(data.channelId, data.data); });
}

void Session::endWith(SessionEnd end, bool tellPeer) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == SessionState::ending || state_ == SessionState::ended) {
            return;
        }
        if (state_ == SessionState::idle) {
            // Never started: no transport delivery will report it.
            state_ = SessionState::ended;
            end_ = std::move(end);
            return;
        }
        state_ = SessionState::ending;
        end_ = end;
    }
    stopped_.store(true);
    cancelTimers();
    if (tellPeer) {
        (void)sendNow(Disconnect{end.reason, cutUtf8(end.message, 1024)});
    }
    transport_->close();
}

bool Session::sendNow(const Message &message) {
    std::size_t size = encodedSize(message);
    if (size <= kStackMessage) {
        std::array<std::byte, kStackMessage> bytes;
        encodeMessage(message, bytes);
        return transport_->send(std::span<const std::byte>(bytes.data(), size));
    }
    return transport_->send(encodeMessage(message));
}

void Session::armKeepAlive() {
    std::lock_guard lock(mutex_);
    if (state_ != SessionState::connected) {
        return;
    }
    keepAliveTimer_ = clock_.scheduleAfter(configuration_.pingInterval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            platform::core::guardCallback("remoting keep-alive", [&] { self->keepAliveTick(); });
        }
    });
}

void Session::keepAliveTick() {
    Ping ping;
    {
        std::lock_guard lock(mutex_);
        if (state_ != SessionState::connected) {
            return;
        }
        ping.id = nextPingId_++;
    }
    auto now = clock_.now();
    auto silent = now.time_since_epoch() - Clock::Duration(lastReceived_.load());
    if (silent >= configuration_.keepAliveTimeout) {
        endWith({disconnect_reason::kTransportError, "keep-alive time-out", SessionEnd::Origin::timeout}, true);
        return;
    }
    ping.timestamp = microsNow();
    (void)sendNow(ping);
    armKeepAlive();
}

void Session::cancelTimers() {
    std::lock_guard lock(mutex_);
    if (handshakeTimer_ != 0) {
        clock_.cancel(handshakeTimer_);
        handshakeTimer_ = 0;
    }
    if (keepAliveTimer_ != 0) {
        clock_.cancel(keepAliveTimer_);
        keepAliveTimer_ = 0;
    }
}

std::uint64_t Session::microsNow() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.now().time_since_epoch()).count());
}

} // namespace platform::remoting
