/*
 * Stands in for the three things around a session: its transport, its delegate and its frame sink.
 * Bytes the session sends are decoded and kept as JSON, while deliver() passes bytes to the
 * receiver that start() registered. Delegate calls become JSON events that a test can read or wait
 * for. The sink hands out buffers for tiles and counts their beginnings and ends. The transport
 * and the delegate each guard their records with a mutex and return copies, so a test can read
 * them while another thread adds more.
 */
#pragma once

#include "platform/remoting/FrameSink.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/Transport.h"

#include "support/MessageJson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::remoting::testsupport {

// A transport the test plays by hand: it keeps what the session sends (as JSON) and records close(); the test
// delivers bytes and the close itself, on its own thread.
class ScriptedTransport final : public Transport {
public:
    // Must come before any delivery: until then receiver_ is empty and deliver() does nothing.
    // receiver_ is not guarded by mutex_, so no other thread may be delivering meanwhile.
    void start(std::weak_ptr<TransportReceiver> receiver) override { receiver_ = std::move(receiver); }

    bool send(std::span<const std::byte> message) override {
        std::lock_guard lock(mutex_);
        // A refused message is not recorded, so sent() holds only what was accepted.
        if (closed_ || refuseSends) {
            return false;
        }
        // A new decoder for each call, fed with the end of the message marked, so nothing carries
        // over from one send to the next.
        MessageDecoder decoder(Sender::client);
        decoder.feed(message, true);
        const Message *m = decoder.next();
        sent_.push_back(MessageJson::of(*m));
        return true;
    }

    void close() override {
        std::lock_guard lock(mutex_);
        // Counts repeated calls too, so a test can tell one close from two. The receiver is not
        // told; that takes deliverClose().
        ++closes_;
        closed_ = true;
    }

    [[nodiscard]] TransportKind kind() const override { return TransportKind::webSocket; }

    [[nodiscard]] std::vector<nlohmann::json> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // The sent messages of one type.
    [[nodiscard]] std::vector<nlohmann::json> sent(const std::string &type) const {
        std::vector<nlohmann::json> out;
        // Filters a copy. The mutex is not recursive, so it must not be held here when sent()
        // locks it.
        for (const auto &m : sent()) {
            if (m["type"] == type) {
                out.push_back(m);
            }
        }
        return out;
    }
    void clearSent() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }
    [[nodiscard]] int closes() const {
        std::lock_guard lock(mutex_);
        return closes_;
    }

    // Delivery as the transport's thread would make it.
    void deliver(std::span<const std::byte> bytes, bool endsMessage = true) {
        // The locked pointer keeps the receiver alive during the call. mutex_ is not held, so the
        // receiver may call send() or close() from inside it without a deadlock.
        if (auto r = receiver_.lock()) {
            r->transportReceived(bytes, endsMessage);
        }
    }
    // The encoded bytes are a temporary that lives until this call returns, so the receiver must
    // copy whatever it wants to keep.
    void deliver(const Message &message) { deliver(encodeMessage(message)); }
    void deliverClose(std::string_view why = "closed") {
        if (auto r = receiver_.lock()) {
            r->transportClosed(why);
        }
    }

    // Makes send() return false without closing the transport. A plain bool: change it only while
    // no other thread is sending.
    bool refuseSends = false;

private:
    mutable std::mutex mutex_;
    // Weak, so that the transport does not keep its receiver alive; once that is gone, deliveries
    // do nothing.
    std::weak_ptr<TransportReceiver> receiver_;
    std::vector<nlohmann::json> sent_;
    bool closed_ = false;
    int closes_ = 0;
};

// Writes down every call as one JSON object: {"event": name, ...}.
class RecordingDelegate final : public SessionDelegate {
public:
    void sessionAccepted(const ServerHello &hello) override {
        record({{"event", "accepted"}, {"capabilities", hello.capabilities}});
    }
    void sessionFailed(const SessionEnd &end) override { record(endOf("failed", end)); }
    void sessionEnded(const SessionEnd &end) override { record(endOf("ended", end)); }
    void layoutChanged(const Layout &layout) override { record({{"event", "layout"}, {"heads", layout.heads.size()}}); }
    void idleWarningChanged(const IdleWarning &w) override {
        record({{"event", "idle"}, {"warning", w.warning}, {"secondsLeft", w.secondsLeft}});
    }
    void sessionStatusChanged(std::uint8_t status) override { record({{"event", "status"}, {"status", status}}); }
    void cursorMoved(const CursorPosition &p) override { record({{"event", "cursor"}, {"x", p.x}, {"y", p.y}}); }
    void connectionStateChanged(ConnectionState::State state) override {
        record({{"event", "connection"}, {"state", static_cast<int>(state)}});
    }
    void pcoipCursorChanged(const PcoipCursor &c) override {
        record({{"event", "pcoipCursor"}, {"type", c.type}, {"bytes", c.data.size()}});
    }
    void deviceMessage(const Message &m) override {
        record({{"event", "device"}, {"type", std::string(messageTypeInfo(messageType(m)).name)}});
    }
    void cursorVisibilityChanged(bool visible) override { record({{"event", "visibility"}, {"visible", visible}}); }
    void channelStatusChanged(std::uint16_t id, ChannelStatus::Status status) override {
        record({{"event", "channel"}, {"id", id}, {"status", static_cast<int>(status)}});
    }
    void channelMessage(std::uint16_t id, std::span<const std::byte> data) override {
        // Written out as hex at once, so the event does not depend on the caller's bytes.
        record({{"event", "message"}, {"id", id}, {"data", MessageJson::hex(data)}});
    }

    [[nodiscard]] std::vector<nlohmann::json> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits (at most |limit|) until an event of |name| has come; whether one did.
    bool waitFor(const std::string &name, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // Searches all events since the start, so one that came before the call counts as well.
        // Waiting for a second event of the same name therefore returns at once.
        return changed_.wait_for(lock, limit, [&] {
            for (const auto &e : events_) {
                if (e["event"] == name) {
                    return true;
                }
            }
            return false;
        });
    }

    [[nodiscard]] std::vector<nlohmann::json> events(const std::string &name) const {
        std::vector<nlohmann::json> out;
        for (const auto &e : events()) {
            if (e["event"] == name) {
                out.push_back(e);
            }
        }
        return out;
    }

private:
    static nlohmann::json endOf(const char *name, const SessionEnd &end) {
        return {
            {"event", name},
            {"reason", end.reason},
            {"message", end.message},
            {"origin", static_cast<int>(end.origin)}};
    }
    void record(nlohmann::json e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
        // Notified after the event is stored, so a woken waitFor() finds it when it checks again.
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<nlohmann::json> events_;
};

// Buffers of the heads a test gives it, filled with a marker byte; counts what reaches it. With |parallel| it lets
// the session draw its tiles several at a time (placeTile() counts as a tile begun, tileWritten() as one ended).
class CapturingSink final : public FrameSink {
public:
    explicit CapturingSink(bool parallel = false) : parallel_(parallel) {}

    void setHead(std::uint16_t id, std::uint32_t width, std::uint32_t height) {
        // Four bytes a pixel: a 4 x 2 head gets 32. Lookups take the first entry with a matching
        // id, so give each id once.
        heads_.push_back({id, width, height, std::vector<std::byte>(std::size_t{width} * height * 4, kUntouched)});
    }

    PixelBuffer beginTile(std::uint16_t headId, const TileArea &area) override {
        // Counted before the head is looked up, so a tile for an unknown head counts as begun
        // although it gets an empty buffer.
        ++begun;
        begunAreas.push_back({headId, area.x, area.y, area.width, area.height});
        for (auto &h : heads_) {
            if (h.id == headId) {
                return {h.pixels.data(), h.width, h.height, std::size_t{h.width} * 4};
            }
        }
        return {};
    }
    void endTile(std::uint16_t, bool written) override { written ? ++tilesWritten : ++tilesSkipped; }
    // The answer chooses the path: false goes with beginTile() and endTile(), true with
    // placeTile() and tileWritten().
    bool beginTiles() override { return parallel_; }
    PixelBuffer placeTile(std::uint16_t headId, const TileArea &area) override { return beginTile(headId, area); }
    void tileWritten(std::uint16_t) override { ++tilesEnded; }
    // Tiles begun and not ended: none once the session has let go of them.
    [[nodiscard]] int tilesHeld() const {
        // Each mode has its own count of ends. In parallel, 5 tiles begun and 3 ended leave 2
        // held; otherwise written and skipped tiles both count as ended.
        return begun - (parallel_ ? tilesEnded.load() : tilesWritten + tilesSkipped);
    }
    void tileDrawn(std::uint16_t headId, const TileArea &area) override {
        drawn.push_back({headId, area.x, area.y, area.width, area.height});
    }
    void frameEnded(std::uint32_t sequence) override { framesEnded.push_back(sequence); }

    [[nodiscard]] const std::vector<std::byte> &pixels(std::uint16_t id) const {
        for (const auto &h : heads_) {
            if (h.id == id) {
                return h.pixels;
            }
        }
        // An unknown id throws, so a mistaken id is not taken for an empty picture.
        throw std::out_of_range("no such head");
    }

    // Shows which pixels were never drawn. patternPixels() writes 0 as the fourth byte, so a pixel
    // copied from it always differs from this marker.
    static constexpr std::byte kUntouched{0xAB};
    int begun = 0;
    // head, x, y, width, height of each tile begun, as beginTile() was told.
    std::vector<std::array<int, 5>> begunAreas;
    int tilesWritten = 0;
    // head, x, y, width, height of each tile drawn.
    std::vector<std::array<int, 5>> drawn;
    int tilesSkipped = 0;
    std::atomic<int> tilesEnded{0}; // on the pool's threads
    std::vector<std::uint32_t> framesEnded;

private:
    bool parallel_;
    struct Head {
        std::uint16_t id;
        std::uint32_t width;
        std::uint32_t height;
        std::vector<std::byte> pixels;
    };
    std::vector<Head> heads_;
};

} // namespace platform::remoting::testsupport
