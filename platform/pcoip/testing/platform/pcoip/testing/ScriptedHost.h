/*
 * Plays the server side of a connection inside the test process. ScriptedConnector makes a pair of
 * joined transport ends, gives one to a new ScriptedHost and returns the other to the library.
 * Bytes from the client pass through transportReceived and the decoder to handle, which logs them,
 * answers them or notes an acknowledgement. Meanwhile the test thread sends frames and layouts and
 * waits on the echo log, acknowledgements or the close. One mutex guards what both threads share
 * and is released before anything is sent; the public settings are read without it, so set them in
 * prepare, before messages flow.
 */
#pragma once

#include "platform/async/Task.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/DisconnectReason.h"
#include "platform/remoting/MemoryTransport.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/TileEncoder.h"
#include "platform/remoting/TransportConnector.h"
#include "platform/remoting/TransportError.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A PCoIP host played by a test, over a memory transport: it checks the hello's session id and connection tag,
// answers layout requests (as asked, or a few pixels off), draws a test pattern into the heads, and writes every
// input message it receives into an echo log of short lines. Its end of the transport delivers on its own thread.
namespace platform::pcoip::testsupport {

// Must be owned by a shared_ptr before attach, because attach passes weak_from_this to the
// transport.
class ScriptedHost final : public platform::remoting::TransportReceiver,
                           public std::enable_shared_from_this<ScriptedHost> {
public:
    // A hello must match both this and the connection tag, or it is refused.
    std::string sessionId = "session-1";
    std::string connectionTag = "tag-1";
    // Added to every requested width of the layout answer.
    int widthDelta = 0;

    void attach(std::shared_ptr<platform::remoting::MemoryTransport> end) {
        {
            std::lock_guard lock(mutex_);
            // Stored before start, so that an answer to the very first message already finds its
            // transport.
            end_ = end;
            closed_ = false;
        }
        // Called without the lock, as delivery leads to methods that take it. The weak pointer
        // keeps the host from owning itself through the transport it holds.
        end->start(weak_from_this());
    }

    void send(const platform::remoting::Message &message) {
        std::shared_ptr<platform::remoting::MemoryTransport> end;
        {
            std::lock_guard lock(mutex_);
            // Only the pointer is copied under the lock; the transport is called after its
            // release, so that a callback into this host can't deadlock. Before attach there is no
            // end and the message is dropped.
            end = end_;
        }
        if (end) {
            (void)end->send(platform::remoting::encodeMessage(message));
        }
    }

    // The host's last word.
    void disconnect(std::uint32_t reason) {
        // The message goes first, since nothing can follow the close.
        send(platform::remoting::Disconnect{reason, "host"});
        close();
    }
    void close() {
        std::shared_ptr<platform::remoting::MemoryTransport> end;
        {
            std::lock_guard lock(mutex_);
            end = end_;
        }
        // closed_ isn't set here but in transportClosed, so waitForClose waits for the transport's
        // own notice.
        if (end) {
            end->close();
        }
    }

    // One frame of the pattern (each pixel's bytes from x, y, the head and the frame number) over every head of the
    // last layout, as zstd tiles of |tileRows| rows, then its FrameEnd.
    void drawFrame(std::uint16_t tileRows = 64) {
        const std::uint32_t frame = beginFrame();
        drawTiles(frame, tileRows);
        endFrame(frame);
    }

    // The next frame's number, once the client's window lets it come.
    std::uint32_t beginFrame() {
        std::unique_lock lock(mutex_);
        // Numbers start at 1 and are taken before the wait, so two callers can't get the same one.
        // With nothing acknowledged, frames 1 to 4 pass at once and frame 5 waits for the
        // acknowledgement of frame 1.
        const std::uint32_t frame = ++frames_;
        // A frame past the window would be malformed.
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return frame <= lastAck_ + kFrameWindow; });
        return frame;
    }
    // Frame |frame|'s pattern over every head of the last layout, rows |fromRow| to |toRow| of each, as zstd tiles of
    // |tileRows| rows.
    void drawTiles(
        std::uint32_t frame, std::uint16_t tileRows = 64, std::uint32_t fromRow = 0, std::uint32_t toRow = UINT32_MAX) {
        using namespace platform::remoting;
        std::vector<HeadRecord> heads;
        {
            std::lock_guard lock(mutex_);
            // Works on a copy, because send takes the same mutex. encoder_ is used without the
            // lock, so only one thread may draw at a time.
            heads = layoutHeads_;
        }
        for (const HeadRecord &head : heads) {
            // |tileRows| is the step and must be above 0. A head 150 rows high with tiles of 64
            // gets tiles at rows 0, 64 and 128, the last one 22 rows high.
            for (std::uint32_t y = fromRow; y < std::min(head.height, toRow); y += tileRows) {
                auto rows = static_cast<std::uint16_t>(std::min<std::uint32_t>(tileRows, head.height - y));
                std::vector<std::byte> pixels = pattern(head.id, frame, head.width, y, rows);
                // Sized for the worst case first, then shrunk to the length that compress returns.
                std::vector<std::byte> packed(TileEncoder::bound(pixels.size()));
                packed.resize(encoder_.compress(pixels, packed));
                send(FrameTile{
                    head.id,
                    FrameTile::Encoding::zstd,
                    0,
                    static_cast<std::uint16_t>(y),
                    static_cast<std::uint16_t>(head.width),
                    rows,
                    packed});
            }
        }
    }
    void endFrame(std::uint32_t frame) { send(platform::remoting::FrameEnd{frame}); }

    // A layout the host applies of its own accord (request id 0), as when its displays change.
    void changeLayout(std::vector<platform::remoting::HeadRecord> heads) {
        {
            std::lock_guard lock(mutex_);
            // Stored before the message goes out, so frames drawn from here on use the new heads.
            layoutHeads_ = heads;
        }
        send(platform::remoting::Layout{0, heads});
    }

    // A ping; its pong comes as "pong <id>" into the echo log once the client has handled what came before it.
    void ping(std::uint32_t id) { send(platform::remoting::Ping{id, 0}); }

    // The pattern's pixel at (x, y) of a head in a frame: blue, green, red, 0.
    static std::array<std::byte, 4>
    patternPixel(std::uint16_t head, std::uint32_t frame, std::uint32_t x, std::uint32_t y) {
        // The casts keep the low eight bits: x = 250 in frame 10 gives blue 4. Blue and red shift
        // with each frame, so a stale frame shows, and the step of 64 keeps heads 0 to 3 apart;
        // head 4 looks like head 0 again.
        return {
            std::byte(static_cast<unsigned char>(x + frame)),
            std::byte(static_cast<unsigned char>(y)),
            std::byte(static_cast<unsigned char>(head * 64 + frame)),
            std::byte{0}};
    }

    [[nodiscard]] std::vector<std::string> echo() const {
        std::lock_guard lock(mutex_);
        return echo_;
    }
    [[nodiscard]] std::vector<std::string> echo(const std::string &prefix) const {
        std::vector<std::string> out;
        for (const std::string &line : echo()) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    void clearEcho() {
        std::lock_guard lock(mutex_);
        // Later waitForEcho calls count from here; acknowledgements and the layout stay.
        echo_.clear();
    }
    [[nodiscard]] std::uint32_t lastAcknowledged() const {
        std::lock_guard lock(mutex_);
        return lastAck_;
    }
    bool waitForAck(std::uint32_t sequence, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // Acknowledgement of a later frame satisfies the wait too.
        return changed_.wait_for(lock, limit, [&] { return lastAck_ >= sequence; });
    }
    // Waits (at most |limit|) until |count| lines starting with |prefix| are in the echo log.
    bool waitForEcho(
        const std::string &prefix, std::size_t count = 1, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // Lines already in the log count, so a message that arrived before the call isn't missed.
        return changed_.wait_for(lock, limit, [&] {
            std::size_t n = 0;
            for (const std::string &line : echo_) {
                n += line.rfind(prefix, 0) == 0 ? 1 : 0;
            }
            return n >= count;
        });
    }
    bool waitForClose(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return closed_; });
    }

    void transportReceived(std::span<const std::byte> bytes, bool endsMessage) override {
        using namespace platform::remoting;
        // A piece may complete no message or several, hence the loop until next returns null. The
        // decoder is touched only in this method and needs no lock as long as delivery stays on
        // one thread.
        decoder_.feed(bytes, endsMessage);
        try {
            while (const Message *m = decoder_.next()) {
                handle(*m);
            }
        } catch (const std::exception &e) {
            // An exception from decoding or from handle becomes an echo line a test can wait for.
            // The reset drops the decoder's state, so that later input starts anew.
            log(std::string("malformed ") + e.what());
            decoder_.reset();
        }
    }

    void transportClosed(std::string_view) override {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a waitForClose about to sleep can't miss the change.
        closed_ = true;
        changed_.notify_all();
    }

private:
    static std::vector<std::byte>
    pattern(std::uint16_t head, std::uint32_t frame, std::uint32_t width, std::uint32_t y0, std::uint16_t rows) {
        std::vector<std::byte> out(std::size_t{width} * rows * 4);
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // The row is counted from the head's top, not the tile's, so the picture is the
                // same however it is cut into tiles.
                auto p = patternPixel(head, frame, x, y0 + r);
                // Four bytes per pixel, rows without padding: width 100, row 2, x 3 lands at byte
                // (200 + 3) * 4 = 812. The size_t keeps the product from overflowing 32 bits.
                std::copy(p.begin(), p.end(), out.begin() + (std::size_t{r} * width + x) * 4);
            }
        }
        return out;
    }

    void log(std::string line) {
        // Takes the mutex, which isn't recursive, so callers must not hold it.
        std::lock_guard lock(mutex_);
        echo_.push_back(std::move(line));
        changed_.notify_all();
    }

    void handle(const platform::remoting::Message &message) {
        using namespace platform::remoting;
        // Picks the branch by message type at compile time. A type without a branch is ignored,
        // without an echo line.
        std::visit(
            [&]<typename M>(const M &m) {
                if constexpr (std::is_same_v<M, ClientHello>) {
                    // Logged before the check, so a refused hello shows in the echo log too.
                    log("hello protocol=" + std::to_string(static_cast<int>(m.protocol)) +
                        " session=" + std::string(m.sessionId) + " auth=" + std::string(m.authToken));
                    ServerHello hello;
                    hello.transport = m.transport;
                    if (m.sessionId != sessionId || m.connectionTag != connectionTag) {
                        hello.refused = true;
                        hello.version = 0;
                        hello.reason = disconnect_reason::kAuthorizationDenied;
                        hello.message = "unknown session or connection tag";
                        send(hello);
                        close();
                        // Leaves before the accepting answer below, so a refused client gets just
                        // the one ServerHello.
                        return;
                    }
                    // Grants zstd tiles only if the client offered them, and nothing else it
                    // offered.
                    hello.capabilities = m.capabilities & capabilities::kZstdTiles;
                    send(hello);
                } else if constexpr (std::is_same_v<M, LayoutRequest>) {
                    std::string line = "layout";
                    std::vector<HeadRecord> applied;
                    for (const HeadRecord &h : m.heads) {
                        // One head of 1920x1080 at the origin gives "layout
                        // 0:0,0,1920x1080,primary,r0". These are the sizes asked for, before
                        // widthDelta.
                        line += " " + std::to_string(h.id) + ":" + std::to_string(h.x) + "," + std::to_string(h.y) +
                                "," + std::to_string(h.width) + "x" + std::to_string(h.height) +
                                (h.primary ? ",primary" : "") + ",r" + std::to_string(h.rotation);
                        HeadRecord a = h;
                        // Added as a signed number so that a negative delta works: 1920 with -3
                        // gives 1917.
                        a.width = static_cast<std::uint32_t>(static_cast<int>(h.width) + widthDelta);
                        a.name = {};
                        applied.push_back(a);
                    }
                    {
                        std::lock_guard lock(mutex_);
                        // Stored before the echo line and the answer, so a test or client reacting
                        // to either finds these heads in use. The inner scope frees the mutex that
                        // log and send need.
                        layoutHeads_ = applied;
                    }
                    log(line);
                    send(Layout{m.requestId, applied});
                } else if constexpr (std::is_same_v<M, Key>) {
                    // The extended flag appears as bit 0x100, which tells apart keys that share a
                    // scan code: 0x1D extended and pressed gives "key 0x11D down".
                    log("key " + hex(m.scanCode + ((m.flags & Key::kExtended) != 0 ? 0x100 : 0)) +
                        ((m.flags & Key::kDown) != 0 ? " down" : " up"));
                } else if constexpr (std::is_same_v<M, KeyUnicode>) {
                    log("char " + hex(m.codePoint) + ((m.flags & KeyUnicode::kDown) != 0 ? " down" : " up"));
                } else if constexpr (std::is_same_v<M, PointerAbsolute>) {
                    log("pointer " + std::to_string(m.headId) + " " + std::to_string(m.x) + " " + std::to_string(m.y) +
                        " buttons=" + std::to_string(m.buttons));
                } else if constexpr (std::is_same_v<M, Wheel>) {
                    log("wheel " + std::to_string(m.dx) + " " + std::to_string(m.dy));
                } else if constexpr (std::is_same_v<M, LockKeys>) {
                    log("locks " + std::to_string(m.locks));
                } else if constexpr (std::is_same_v<M, FrameAck>) {
                    // Writes no echo line; it wakes beginFrame and waitForAck, which both depend
                    // on lastAck_.
                    std::lock_guard lock(mutex_);
                    lastAck_ = m.sequence;
                    changed_.notify_all();
                } else if constexpr (std::is_same_v<M, Ping>) {
                    // Sends the client's own timestamp back in both time fields, so no host clock
                    // enters the answer.
                    send(Pong{m.id, m.timestamp, m.timestamp});
                } else if constexpr (std::is_same_v<M, Pong>) {
                    log("pong " + std::to_string(m.id));
                } else if constexpr (std::is_same_v<M, Disconnect>) {
                    // Only noted; the host leaves its end open.
                    log("bye " + std::to_string(m.reason));
                }
            },
            message);
    }

    static std::string hex(std::uint32_t v) {
        // The longest text is "0xFFFFFFFF", 10 characters and the zero.
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", v);
        return text;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<platform::remoting::MemoryTransport> end_;
    // Belongs to one connection's byte stream, which fits the connector's habit of making a new
    // host each time.
    platform::remoting::MessageDecoder decoder_{platform::remoting::Sender::client};
    std::vector<std::string> echo_;
    // The heads drawTiles covers; empty until a layout is requested or changed, and then a frame
    // consists of its FrameEnd alone.
    std::vector<platform::remoting::HeadRecord> layoutHeads_;
    std::uint32_t frames_ = 0;
    std::uint32_t lastAck_ = 0;
    platform::remoting::TileEncoder encoder_;
    // How many frames may be under way beyond the last acknowledged one.
    static constexpr std::uint32_t kFrameWindow = 4;
    bool closed_ = false;
};

// Connects the library to a fresh host each time (the last one is host()); can be told to fail.
class ScriptedConnector final : public platform::remoting::TransportConnector {
public:
    platform::async::Task<std::shared_ptr<platform::remoting::Transport>>
    connect(const platform::remoting::TransportEndpoint &endpoint) override {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the failure check, so refused attempts show in endpoints() as well.
            endpoints_.push_back(endpoint);
        }
        // A failed attempt leaves host() at the previous host.
        if (fail) {
            throw platform::remoting::TransportError(
                platform::remoting::TransportError::Code::connectFailed, "refused by the test");
        }
        auto [client, server] = platform::remoting::MemoryTransport::pair();
        auto host = std::make_shared<ScriptedHost>();
        if (prepare) {
            // Runs before attach starts delivery, so the settings are in place when the hello
            // arrives.
            prepare(*host);
        }
        host->attach(server);
        {
            std::lock_guard lock(mutex_);
            // Replaces the previous host, which lives on only if someone else, such as the test,
            // still holds it.
            host_ = host;
        }
        co_return client;
    }

    [[nodiscard]] std::shared_ptr<ScriptedHost> host() const {
        std::lock_guard lock(mutex_);
        // Null until a connection has succeeded. The shared pointer keeps the host usable even
        // after a reconnect replaces it.
        return host_;
    }
    [[nodiscard]] std::vector<platform::remoting::TransportEndpoint> endpoints() const {
        std::lock_guard lock(mutex_);
        return endpoints_;
    }

    // Read without the lock, like prepare, so set both before the library connects.
    bool fail = false;
    // Adjusts each new host before it takes the connection.
    std::function<void(ScriptedHost &)> prepare;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ScriptedHost> host_;
    std::vector<platform::remoting::TransportEndpoint> endpoints_;
};

} // namespace platform::pcoip::testsupport
