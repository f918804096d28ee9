// libFuzzer target: the PCoIP client library as a hostile host drives it. The input is a script of the host's
// messages (layouts, tiles raw and zstd, frame ends, cursors, lock keys, connection states, ends, raw bytes) and the
// caller's calls (buffers lent and taken back at any size, topology requests, input, statistics, connects), each
// message encoded as the host would send it and taken by the library's real session. Beyond the sanitizers'
// findings, the run stops when a refresh names a rectangle outside the buffer lent, when a topology, a keyboard state
// or a cursor is not the one the host sent, when a connection reports after its end, or when the library answers a
// call that cannot succeed with success.
#include "platform/async/Clock.h"
#include "platform/async/Task.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/pcoip/pcoip_client.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/TileEncoder.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportConnector.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace remoting = platform::remoting;

[[noreturn]] void fault() {
    __builtin_trap();
}

// The script: little-endian numbers, zeros past its end.
class Script {
public:
    explicit Script(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] bool done() const { return at_ >= bytes_.size(); }
    std::uint64_t number(int size) {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            v |= std::uint64_t{at_ < bytes_.size() ? bytes_[at_++] : std::uint8_t{0}} << (8 * i);
        }
        return v;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    // The rest of the script, at most |limit| bytes of it.
    std::span<const std::uint8_t> take(std::size_t limit) {
        const std::size_t n = std::min(limit, bytes_.size() - std::min(at_, bytes_.size()));
        auto out = bytes_.subspan(at_, n);
        at_ += n;
        return out;
    }
    // A side of a display: mostly small, now and then up to the wire's 16384.
    std::uint32_t side() {
        const std::uint8_t v = u8();
        return v >= 0xF0 ? 1 + u16() % 16384 : 1 + v % 64;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::byte patternAt(std::size_t i) {
    return std::byte(static_cast<unsigned char>(i * 7 + (i >> 8)));
}

// The library's end of the connection; the host's end is the script, on the fuzzer's thread.
class Wire final : public remoting::Transport {
public:
    void start(std::weak_ptr<remoting::TransportReceiver> receiver) override {
        {
            std::lock_guard lock(mutex_);
            receiver_ = std::move(receiver);
            started_ = true;
        }
        changed_.notify_all();
    }
    bool send(std::span<const std::byte>) override {
        std::lock_guard lock(mutex_);
        return !closed_;
    }
    void close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    [[nodiscard]] remoting::TransportKind kind() const override { return remoting::TransportKind::webSocket; }

    // The session, once the library has started it.
    std::shared_ptr<remoting::TransportReceiver> receiver() {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_; })) {
            std::abort(); // the library never started its session
        }
        return receiver_.lock();
    }
    bool closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::weak_ptr<remoting::TransportReceiver> receiver_;
    bool started_ = false;
    bool closed_ = false;
};

class Connector final : public remoting::TransportConnector {
public:
    platform::async::Task<std::shared_ptr<remoting::Transport>> connect(const remoting::TransportEndpoint &) override {
        auto wire = std::make_shared<Wire>();
        {
            std::lock_guard lock(mutex_);
            last_ = wire;
        }
        made_.notify_all();
        co_return wire;
    }
    // The transport of the connect just made (the library connects on a thread of its own).
    std::shared_ptr<Wire> take() {
        std::unique_lock lock(mutex_);
        if (!made_.wait_for(lock, std::chrono::seconds(10), [&] { return last_ != nullptr; })) {
            std::abort(); // the library never connected
        }
        return std::exchange(last_, nullptr);
    }

private:
    std::mutex mutex_;
    std::condition_variable made_;
    std::shared_ptr<Wire> last_;
};

// A buffer lent to a display; kept until the library has exited.
struct Lent {
    std::uint32_t index = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::byte> pixels;
};

void onRefresh(int32_t display, int32_t x, int32_t y, int32_t w, int32_t h, void *context) {
    const auto &lent = *static_cast<const Lent *>(context);
    if (display < 0 || static_cast<std::uint32_t>(display) != lent.index || x < 0 || y < 0 || w <= 0 || h <= 0 ||
        std::uint64_t(x) + std::uint64_t(w) > lent.width || std::uint64_t(y) + std::uint64_t(h) > lent.height) {
        fault();
    }
}

// What the host sent last, for the callbacks to compare with, and what the library reported; the fuzzer's thread
// only (the library reports these on the session's thread, which is the one feeding it).
struct Expected {
    std::vector<remoting::HeadRecord> heads;
    std::optional<std::uint8_t> locks;
    std::vector<std::byte> cursorData;
    remoting::PcoipCursor cursor;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> position;
    bool connected = false; // between a connect and its connection's unconnected state
    bool raw = false;       // bytes came that the script did not write as messages: what they held is unknown
    bool shapes = false;
    std::array<std::pair<std::uint32_t, std::uint32_t>, PCOIP_MAX_DISPLAYS> topology{};
    std::uint32_t displays = 0;
};

Expected gExpected;
std::mutex gStateMutex;

void onState(PCoIPClientConnectState state, ePCOIP_DISCONNECT_CAUSE cause, PCoIPAuth, void *) {
    std::lock_guard lock(gStateMutex);
    if (!gExpected.connected || (state == PCOIP_CONNECT_STATE_UNCONNECTED) == (cause == 0) ||
        state > PCOIP_CONNECT_STATE_DISCONNECTING) {
        fault(); // a report after the connection's end, or an end without its cause
    }
    if (state == PCOIP_CONNECT_STATE_UNCONNECTED) {
        gExpected.connected = false;
    }
}

void onTopology(uint32_t count, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *displays, void *) {
    const auto &heads = gExpected.heads;
    if (count > PCOIP_MAX_DISPLAYS || (count == 0) != (displays == nullptr) ||
        (!gExpected.raw && count != heads.size())) {
        fault();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto &d = displays[i];
        if (d.w < 1 || d.w > 16384 || d.h < 1 || d.h > 16384 || d.rotation > 3) {
            fault();
        }
        if (!gExpected.raw) {
            const auto &h = heads[i];
            if (d.x != h.x || d.y != h.y || d.w != static_cast<int32_t>(h.width) ||
                d.h != static_cast<int32_t>(h.height) || d.rotation != h.rotation || d.port != h.id) {
                fault();
            }
        }
        gExpected.topology[i] = {static_cast<std::uint32_t>(d.w), static_cast<std::uint32_t>(d.h)};
    }
    gExpected.displays = count;
}

void onKeyboard(const sPCOIP_CLIENT_KBD_STATE_DATA *state, void *) {
    if (state == nullptr || state->locks_is_valid != 1 ||
        (!gExpected.raw && (!gExpected.locks || state->locks != *gExpected.locks))) {
        fault();
    }
}

void onCursor(PCoIPClientCursorUpdate update, uPCOIP_CLIENT_CURSOR_UPDATE_DATA data, void *) {
    switch (update) {
        case PCOIP_CURSOR_UPDATE_SHAPE: {
            const auto *shape = data.shape;
            if (shape == nullptr) {
                fault();
            }
            if (gExpected.raw) {
                // Every byte the shape says it holds can be read.
                volatile std::uint8_t sum = 0;
                for (std::uint32_t i = 0; i < shape->data_size; ++i) {
                    sum = sum + shape->data[i];
                }
                break;
            }
            const auto &sent = gExpected.cursor;
            if (!gExpected.shapes || shape->type != sent.type || shape->width != sent.width ||
                shape->height != sent.height || shape->hot_x != sent.hotX || shape->hot_y != sent.hotY ||
                shape->and_depth != sent.andDepth || shape->xor_depth != sent.xorDepth ||
                shape->data_size != gExpected.cursorData.size() ||
                (shape->data_size > 0 &&
                 std::memcmp(shape->data, gExpected.cursorData.data(), shape->data_size) != 0)) {
                fault();
            }
            break;
        }
        case PCOIP_CURSOR_UPDATE_VISIBILITY:
            break;
        case PCOIP_CURSOR_UPDATE_POSITION:
            if (data.position == nullptr ||
                (!gExpected.raw && (!gExpected.position || data.position->x != gExpected.position->first ||
                                    data.position->y != gExpected.position->second))) {
                fault();
            }
            break;
        default:
            fault();
    }
}

platform::async::ManualClock *gClock = nullptr;
std::shared_ptr<Connector> gConnector;

class Run {
public:
    Run() {
        sPCOIP_CLIENT_INIT_PARAMS init{};
        init.version = 1;
        if (pcoip_client_init(&init) != PCOIP_SUCCESS ||
            pcoip_client_connection_state_callback_register(onState, nullptr) != PCOIP_SUCCESS ||
            pcoip_client_display_topology_callback_register(onTopology, nullptr) != PCOIP_SUCCESS ||
            pcoip_client_keyboard_state_callback_register(onKeyboard, nullptr) != PCOIP_SUCCESS ||
            pcoip_client_cursor_callback_register(onCursor, nullptr) != PCOIP_SUCCESS) {
            std::abort();
        }
        gExpected = Expected{};
    }

    void run(Script &script, bool zstd) {
        zstd_ = zstd;
        connect();
        while (!script.done()) {
            step(script);
            if (receiver_ && wire_->closed()) {
                closeWire("closed by the client");
            }
        }
        if (receiver_) {
            closeWire("the input ended");
        }
        if (pcoip_client_exit() != PCOIP_SUCCESS) {
            fault();
        }
    }

private:
    void connect() {
        sPCOIP_CLIENT_CONNECT_PARAMS params{};
        std::strcpy(params.host, "host.test");
        std::strcpy(params.port, "4172");
        std::strcpy(params.session_id, "session-1");
        std::strcpy(params.connection_tag, "tag-1");
        const sPCOIP_CLIENT_CONNECT_OPTIONS options{};
        const sPCOIP_CLIENT_CONNECT_EXTRAS extras{};
        {
            std::lock_guard lock(gStateMutex);
            gExpected.connected = true;
        }
        if (pcoip_client_connect(&params, &options, &extras, 1) != PCOIP_SUCCESS) {
            fault();
        }
        wire_ = gConnector->take();
        receiver_ = wire_->receiver();
        remoting::ServerHello hello;
        hello.capabilities = zstd_ ? remoting::capabilities::kZstdTiles : 0;
        deliver(hello);
        frames_ = 0;
    }

    void closeWire(const char *why) {
        auto receiver = std::exchange(receiver_, nullptr);
        receiver->transportClosed(why);
        std::lock_guard lock(gStateMutex);
        if (gExpected.connected) {
            fault(); // the session's end reached no one
        }
    }

    bool deliver(const remoting::Message &message) {
        if (!receiver_) {
            return false;
        }
        std::vector<std::byte> bytes;
        try {
            bytes = remoting::encodeMessage(message);
        } catch (const std::invalid_argument &) {
            return false;
        }
        receiver_->transportReceived(bytes, true);
        return true;
    }

    void layout(Script &script) {
        const std::size_t count = script.u8() % 17;
        std::vector<remoting::HeadRecord> heads;
        for (std::size_t i = 0; i < count; ++i) {
            remoting::HeadRecord head;
            head.id = script.u8() % 20;
            head.x = static_cast<std::int32_t>(script.u32());
            head.y = static_cast<std::int32_t>(script.u32());
            head.width = script.side();
            head.height = script.side();
            head.primary = (script.u8() & 1) != 0;
            head.rotation = script.u8() % 4;
            heads.push_back(head);
        }
        const auto saved = gExpected.heads;
        gExpected.heads = heads;
        if (!deliver(remoting::Layout{script.u8(), heads})) {
            gExpected.heads = saved;
        }
    }

    // A tile of the pattern: raw, zstd as the host's encoder makes it, or a zstd frame whose one raw block holds
    // another count of bytes than it states.
    void tile(Script &script) {
        remoting::FrameTile tile;
        tile.headId = script.u8() % 20;
        tile.x = script.u16() % 256;
        tile.y = script.u16() % 256;
        tile.width = 1 + script.u8() % 128;
        tile.height = 1 + script.u8() % 128;
        const std::uint8_t mode = script.u8() % 3;
        std::vector<std::byte> pixels(tile.pixelBytes());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = patternAt(i);
        }
        std::vector<std::byte> data;
        if (mode == 0) {
            tile.encoding = remoting::FrameTile::Encoding::raw;
            data = std::move(pixels);
        } else if (mode == 1) {
            tile.encoding = remoting::FrameTile::Encoding::zstd;
            data.resize(remoting::TileEncoder::bound(pixels.size()));
            data.resize(encoder_.compress(pixels, data));
        } else {
            tile.encoding = remoting::FrameTile::Encoding::zstd;
            const std::size_t held = std::min<std::size_t>(script.u16(), pixels.size() * 2);
            const std::uint64_t stated = pixels.size();
            // Magic, a single-segment header with an 8-byte content size, one last raw block.
            const std::uint8_t head[] = {0x28, 0xB5, 0x2F, 0xFD, 0xE0};
            for (std::uint8_t b : head) {
                data.push_back(std::byte{b});
            }
            for (int i = 0; i < 8; ++i) {
                data.push_back(std::byte(static_cast<unsigned char>(stated >> (8 * i))));
            }
            const std::uint32_t block = 1u | static_cast<std::uint32_t>(held) << 3;
            for (int i = 0; i < 3; ++i) {
                data.push_back(std::byte(static_cast<unsigned char>(block >> (8 * i))));
            }
            for (std::size_t i = 0; i < held; ++i) {
                data.push_back(patternAt(i));
            }
        }
        tile.data = data;
        deliver(tile);
    }

    void cursor(Script &script) {
        remoting::PcoipCursor cursor;
        cursor.type = script.u8();
        cursor.hotX = script.u8();
        cursor.hotY = script.u8();
        cursor.width = script.u8();
        cursor.height = script.u8();
        cursor.andDepth = script.u8();
        cursor.xorDepth = script.u8();
        const auto stride = [&](std::size_t depth) { return (cursor.width * depth + 31) / 32 * 4; };
        std::size_t size = script.u16();
        if ((size & 1) != 0) {
            // The size the planes need, as a host that fits its shape sends.
            size = cursor.type == 0 ? std::size_t{cursor.width} * cursor.height * 4
                                    : cursor.height * (stride(cursor.andDepth) + stride(cursor.xorDepth));
        }
        std::vector<std::byte> data(std::min(size, remoting::PcoipCursor::kMaxData + 1));
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = patternAt(i);
        }
        cursor.data = data;
        const auto saved = std::make_tuple(gExpected.cursor, gExpected.cursorData, gExpected.shapes);
        gExpected.cursor = cursor;
        gExpected.cursorData = data;
        gExpected.shapes = true;
        gExpected.cursor.data = gExpected.cursorData;
        if (!deliver(cursor)) {
            std::tie(gExpected.cursor, gExpected.cursorData, gExpected.shapes) = saved;
        }
    }

    // A buffer lent to a display: of the size of its last topology, or another.
    void lend(Script &script) {
        const std::uint32_t index = script.u8() % (PCOIP_MAX_DISPLAYS + 1);
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if ((script.u8() & 1) != 0 && index < gExpected.displays) {
            std::tie(width, height) = gExpected.topology[index];
        } else {
            width = script.u8() % 80;
            height = script.u8() % 80;
        }
        if (std::uint64_t{width} * height > 4u * 1024u * 1024u) {
            return; // the caller's own memory: not what this run looks at
        }
        auto lent = std::make_unique<Lent>();
        lent->index = index;
        lent->width = width;
        lent->height = height;
        lent->pixels.resize(std::size_t{width} * height * 4);
        const std::uint32_t rotation = script.u8() % 5;
        const PCoIPCoreError result =
            pcoip_client_display_buffer_set(index, lent->pixels.data(), width, height, rotation, onRefresh, lent.get());
        const bool valid = index < PCOIP_MAX_DISPLAYS && width > 0 && height > 0 && rotation < 4;
        if ((result == PCOIP_SUCCESS) != valid) {
            fault();
        }
        lent_.push_back(std::move(lent));
    }

    void topology(Script &script) {
        std::array<sPCOIP_CLIENT_DISPLAY_SETTING, PCOIP_MAX_DISPLAYS + 1> settings{};
        const std::uint32_t count = script.u8() % (PCOIP_MAX_DISPLAYS + 2);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto &t = settings[i].topology;
            t.x = static_cast<int32_t>(script.u16()) - 32768;
            t.y = static_cast<int32_t>(script.u16()) - 32768;
            t.w = static_cast<int32_t>(script.side());
            t.h = static_cast<int32_t>(script.side());
            t.rotation = script.u8() % 5;
        }
        const std::uint32_t primary = script.u8() % 17;
        const PCoIPCoreError result =
            pcoip_client_display_topology_request(count, settings.data(), primary, script.u8() % 2);
        if (count == 0 || count > PCOIP_MAX_DISPLAYS) {
            if (result != PCOIP_ERR_INVALID_ARGUMENT) {
                fault();
            }
        }
    }

    void step(Script &script) {
        switch (script.u8() % 22) {
            case 0:
                layout(script);
                break;
            case 1:
            case 2:
            case 3:
                tile(script);
                break;
            case 4: { // a frame's end: the next one, or another
                const std::uint8_t mode = script.u8();
                const std::uint32_t sequence = (mode & 1) != 0 ? frames_ + 1 : script.u32();
                if (deliver(remoting::FrameEnd{sequence}) && sequence == frames_ + 1) {
                    ++frames_;
                }
                break;
            }
            case 5:
                cursor(script);
                break;
            case 6:
                deliver(remoting::CursorVisibility{(script.u8() & 1) != 0});
                break;
            case 7: {
                const auto kind = static_cast<remoting::CursorShape::Kind>(script.u8() % 3);
                deliver(remoting::CursorShape{kind, 0, 0, 0, 0, {}});
                break;
            }
            case 8: {
                const auto head = static_cast<std::uint16_t>(script.u8() % 20);
                const std::uint16_t x = script.u16();
                const remoting::CursorPosition position{head, x, script.u16()};
                const auto saved = gExpected.position;
                gExpected.position = std::pair(position.x, position.y);
                if (!deliver(position)) {
                    gExpected.position = saved;
                }
                break;
            }
            case 9: {
                const std::uint8_t locks = script.u8() & 0x1F;
                const auto saved = gExpected.locks;
                gExpected.locks = locks;
                if (!deliver(remoting::LockKeys{locks})) {
                    gExpected.locks = saved;
                }
                break;
            }
            case 10:
                deliver(remoting::ConnectionState{static_cast<remoting::ConnectionState::State>(script.u8() % 4)});
                break;
            case 11:
                deliver(remoting::Ping{script.u32(), 0});
                break;
            case 12: { // the host's last word, then its close
                deliver(remoting::Disconnect{script.u32(), "host"});
                if (receiver_) {
                    closeWire("closed by the host");
                }
                break;
            }
            case 13: { // bytes as they come, cut anywhere
                const std::uint8_t ends = script.u8();
                const auto bytes = script.take(script.u16());
                gExpected.raw = true;
                if (receiver_) {
                    receiver_->transportReceived(std::as_bytes(bytes), (ends & 1) != 0);
                }
                break;
            }
            case 14:
            case 15:
                lend(script);
                break;
            case 16: {
                const std::uint32_t index = script.u8() % (PCOIP_MAX_DISPLAYS + 1);
                if ((pcoip_client_display_buffer_clear(index) == PCOIP_SUCCESS) != (index < PCOIP_MAX_DISPLAYS)) {
                    fault();
                }
                break;
            }
            case 17:
                topology(script);
                break;
            case 18: {
                const std::uint32_t code = script.u32();
                const auto kind = static_cast<std::uint8_t>(script.u8() % 5);
                (void)pcoip_client_keyboard_key_send(code, kind);
                const auto x = static_cast<int32_t>(script.u32());
                const auto y = static_cast<int32_t>(script.u32());
                const auto wheel = static_cast<int32_t>(script.u32());
                (void)pcoip_client_mouse_send_absolute(x, y, wheel, script.u8());
                break;
            }
            case 19: {
                uint32_t value = 0;
                (void)pcoip_client_session_stats_get(script.u8() % 4, &value);
                break;
            }
            case 20: // the caller ends the session, or connects again once it has ended
                if (receiver_) {
                    if (pcoip_client_disconnect() != PCOIP_SUCCESS) {
                        fault();
                    }
                } else {
                    connect();
                }
                break;
            case 21: // time passes: keep-alives, and their time-out
                gClock->advance(std::chrono::milliseconds(script.u16() * 10));
                break;
        }
    }

    bool zstd_ = false;
    std::shared_ptr<Wire> wire_;
    std::shared_ptr<remoting::TransportReceiver> receiver_;
    std::uint32_t frames_ = 0;
    remoting::TileEncoder encoder_;

public:
    // After the library has exited: nothing writes into these any more.
    std::vector<std::unique_ptr<Lent>> lent_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The library asks the system for a proxy at each connect: none, whatever this machine's settings say.
    ::setenv("GIO_USE_PROXY_RESOLVER", "dummy", 1);
    gClock = new platform::async::ManualClock();
    gConnector = std::make_shared<Connector>();
    platform::pcoip::setSessionClock(gClock);
    platform::pcoip::setTransportConnector(gConnector);
    return 0;
}

// The first byte says whether the host sends zstd tiles; the rest is the script.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Script script(std::span(data + 1, size - 1));
    Run run;
    run.run(script, (data[0] & 1) != 0);
    return 0;
}
