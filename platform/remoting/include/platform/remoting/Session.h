#pragma once

#include "platform/async/Clock.h"
#include "platform/remoting/ChannelState.h"
#include "platform/remoting/FrameSink.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/SessionConfiguration.h"
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/SessionEnd.h"
#include "platform/remoting/SessionState.h"
#include "platform/remoting/TileDecoder.h"
#include "platform/remoting/Transport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::remoting {

class TileDrawing;

// The client's side of one connection: the handshake, the display's frames (drawn into a FrameSink and
// acknowledged), input, custom channels and the keep-alive, over any Transport.
//
// Threads: the delegate and the sink are called on the transport's thread, one call at a time; the keep-alive runs
// on the clock's thread and only sends or closes; every other call may come from any thread. The end of a session is
// always reported from the transport's thread, after its close, once.
//
// Every message from the server is checked before use (the decoder's rules, then the session's: the state allows
// it, its head or channel exists, its rectangle lies inside its head, its tile inflates to its pixels, its frame
// comes in order inside the window); a message that fails ends the session with PROTOCOL_ERROR, sending the server
// a Disconnect that names the fault. Tiles drawn in parallel (SessionConfiguration::tileThreads) are known to
// inflate only once drawn: a bad one ends the session at the next message that is not a tile (the frame's end, at
// the latest), before the frame is acknowledged.
class Session final : public TransportReceiver, public std::enable_shared_from_this<Session> {
public:
    // Throws std::invalid_argument for a configuration out of its ranges (SessionConfiguration.h).
    static std::shared_ptr<Session> create(
        std::shared_ptr<Transport> transport,
        SessionConfiguration configuration,
        std::weak_ptr<SessionDelegate> delegate);
    ~Session() override;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Starts the transport's delivery, sends the hello and arms the handshake time-out. Once; later calls do nothing.
    void start();

    // Where tiles are drawn from now on; none validates them only.
    void setFrameSink(std::shared_ptr<FrameSink> sink);

    [[nodiscard]] SessionState state() const;
    // What the server's hello agreed; 0 before it.
    [[nodiscard]] std::uint32_t agreedCapabilities() const noexcept { return agreed_.load(); }
    // The last ping's round trip.
    [[nodiscard]] std::optional<platform::async::Clock::Duration> latency() const;
    // From start() to the end of the first frame.
    [[nodiscard]] std::optional<platform::async::Clock::Duration> connectToFirstFrame() const;
    [[nodiscard]] std::uint32_t lastFrameSequence() const noexcept { return lastAck_.load(); }

    // What the session copied of what it received, so far: message bytes gathered from the transport's pieces or
    // kept for the tile pool (each byte at most once), and pixels moved from a decoder's scratch into the sink (zstd
    // tiles narrower than their buffer, which cannot inflate in place).
    struct CopyCounts {
        std::uint64_t messageBytes = 0;
        std::uint64_t pixelBytes = 0;
    };
    [[nodiscard]] CopyCounts copyCounts() const;

    // Sends a display or input message of the client (LayoutRequest, DisplayMode, Key, KeyUnicode, LockKeys,
    // PointerAbsolute, PointerRelative, Wheel, PointerModeRequest, ExtensionData) or a device's (audio, webcam, smart
    // card, printer, file storage). False unless connected, for a device whose capability was not agreed, or when the
    // transport's queue is full. Throws std::invalid_argument for any other type and for a message the wire does not
    // allow.
    [[nodiscard]] bool send(const Message &message);

    // Opens a custom channel; its id, or none unless connected with custom channels agreed, at the channel ceiling,
    // without ids left, or when the transport's queue is full. Throws std::invalid_argument for names the wire does not
    // allow.
    [[nodiscard]] std::optional<std::uint16_t> openChannel(std::string_view channelNamespace, std::string_view name);
    // False unless the channel is open, or when the transport's queue is full (so a flood meets false).
    [[nodiscard]] bool sendChannelMessage(std::uint16_t channelId, std::span<const std::byte> message);
    // False unless the channel is opening or open.
    bool closeChannel(std::uint16_t channelId);
    [[nodiscard]] ChannelState channelState(std::uint16_t channelId) const;

    // Ends the session: a Disconnect with |reason| to the server, then the transport's close; the delegate hears of
    // the end (with this reason) from the transport's thread. Nothing once the end is decided.
    void disconnect(std::uint32_t reason, std::string_view message = {});

    void transportReceived(std::span<const std::byte> bytes, bool endsMessage) override;
    void transportClosed(std::string_view why) override;

private:
    struct Head {
        std::uint16_t id;
        std::uint32_t width;
        std::uint32_t height;
    };

    Session(
        std::shared_ptr<Transport> transport,
        SessionConfiguration configuration,
        std::weak_ptr<SessionDelegate> delegate);

    void handle(const Message &message);
    void handleHello(const ServerHello &hello);
    void handleTile(const FrameTile &tile);
    // Places |tile| in the open batch of tiles drawn in parallel, opening one when the sink allows it; false when
    // the tile is to be drawn on this thread.
    bool placeInBatch(const FrameTile &tile, const Head &head, const std::shared_ptr<FrameSink> &sink);
    // Waits until the batch's tiles are drawn and hands them to its sink; throws the first tile's failure.
    void finishBatch();
    // Has the pool draw what it holds (the batch stays open), so that the decoder's kept bytes can be released.
    void drainKept();
    // For a session that ends: the batch's tiles done and let go of (none reported drawn), a failure dropped.
    void abandonBatch() noexcept;
    void handleFrameEnd(const FrameEnd &end);
    void handleChannelStatus(const ChannelStatus &status);
    void handleChannelData(const ChannelData &data);
    [[nodiscard]] const Head &headOf(std::uint16_t id, const char *what) const;

    void endWith(SessionEnd end, bool tellPeer);
    bool sendNow(const Message &message);
    void armKeepAlive();
    void keepAliveTick();
    void cancelTimers();
    [[nodiscard]] std::uint64_t microsNow() const;
    template <typename F> void notify(const char *callback, F &&f);

    std::shared_ptr<Transport> transport_;
    SessionConfiguration configuration_;
    std::weak_ptr<SessionDelegate> delegate_;
    platform::async::Clock &clock_;

    // The transport's thread only.
    MessageDecoder decoder_{Sender::server};
    TileDecoder tiles_;
    unsigned tileThreads_ = 1;
    std::unique_ptr<TileDrawing> drawing_;                  // from the first batch on
    std::atomic<const TileDrawing *> drawingSeen_{nullptr}; // the same, for copyCounts() on any thread
    std::shared_ptr<FrameSink> batchSink_;                  // the sink of the open batch, if one is open
    struct PlacedTile {
        std::uint16_t headId;
        FrameSink::TileArea area;
        bool written;
    };
    std::vector<PlacedTile> placed_; // the open batch's tiles, in order
    std::vector<Head> heads_;
    std::uint32_t lastSequence_ = 0;

    mutable std::mutex mutex_;
    SessionState state_ = SessionState::idle;
    bool accepted_ = false;
    std::optional<SessionEnd> end_;
    std::map<std::uint16_t, ChannelState> channels_;
    std::uint32_t nextChannelId_ = 1;
    platform::async::Clock::TimerId handshakeTimer_ = 0;
    platform::async::Clock::TimerId keepAliveTimer_ = 0;
    std::uint32_t nextPingId_ = 1;
    platform::async::Clock::TimePoint startedAt_{};

    std::atomic<bool> stopped_{false};
    std::atomic<std::uint32_t> agreed_{0};
    std::atomic<std::uint32_t> lastAck_{0};
    std::atomic<platform::async::Clock::Duration::rep> lastReceived_{0};
    std::atomic<platform::async::Clock::Duration::rep> latency_{-1};
    std::atomic<platform::async::Clock::Duration::rep> firstFrame_{-1};

    std::mutex sinkMutex_;
    std::shared_ptr<FrameSink> sink_;
};

} // namespace platform::remoting
