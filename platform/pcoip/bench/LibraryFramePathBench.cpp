// The PCoIP library's frame path: a full 3840 x 2160 BGRX frame in 256 x 256 zstd tiles, delivered through the
// library's session into a buffer lent with pcoip_client_display_buffer_set, one refresh callback per rectangle,
// each counted under a lock as the adapter counts frames. Beside it a plain memcpy of the frame. BM_LibraryFrameRatio
// runs both alternately and reports library time / memcpy time as "vs_memcpy" (machines here are shared: read the
// ratio), the refreshes per frame, and the allocations the library made per frame on the delivering thread as
// "allocs_per_frame".
#include "platform/pcoip/pcoip_client.h"

#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/TileEncoder.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportConnector.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

// The counting operator new below allocates with malloc and its delete frees; g++ takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};

} // namespace

void *operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace platform::remoting;
using Bytes = std::vector<std::byte>;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;
constexpr std::uint32_t kTile = 256;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

// Gradients, flat panels and a noisy region, as a desktop shows.
Bytes picture() {
    Bytes pixels(kFrameBytes);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::byte *p = pixels.data() + (std::size_t{y} * kWidth + x) * 4;
            if (x > 2400 && x < 3400 && y > 300 && y < 1100) {
                noise = noise * 1103515245u + 12345u;
                p[0] = static_cast<std::byte>(noise >> 24);
                p[1] = static_cast<std::byte>(noise >> 16);
            } else if ((x / 480 + y / 270) % 3 == 0) {
                p[0] = p[1] = p[2] = std::byte{0xF0};
            } else {
                p[0] = static_cast<std::byte>(x * 255 / kWidth);
                p[1] = static_cast<std::byte>(y * 255 / kHeight);
                p[2] = static_cast<std::byte>((x ^ y) & 0x3F);
            }
        }
    }
    return pixels;
}

// The frame's FrameTile messages, encoded once.
const std::vector<Bytes> &tileMessages() {
    static const std::vector<Bytes> all = [] {
        std::vector<Bytes> out;
        Bytes frame = picture();
        TileEncoder encoder(1);
        for (std::uint32_t ty = 0; ty < kHeight; ty += kTile) {
            for (std::uint32_t tx = 0; tx < kWidth; tx += kTile) {
                auto w = static_cast<std::uint16_t>(std::min(kTile, kWidth - tx));
                auto h = static_cast<std::uint16_t>(std::min(kTile, kHeight - ty));
                Bytes pixels(std::size_t{w} * h * 4);
                for (std::uint32_t row = 0; row < h; ++row) {
                    std::memcpy(
                        pixels.data() + std::size_t{row} * w * 4,
                        frame.data() + (std::size_t{ty + row} * kWidth + tx) * 4,
                        std::size_t{w} * 4);
                }
                Bytes compressed(TileEncoder::bound(pixels.size()));
                compressed.resize(encoder.compress(pixels, compressed));
                out.push_back(encodeMessage(FrameTile{
                    0,
                    FrameTile::Encoding::zstd,
                    static_cast<std::uint16_t>(tx),
                    static_cast<std::uint16_t>(ty),
                    w,
                    h,
                    compressed}));
            }
        }
        return out;
    }();
    return all;
}

// A transport the benchmark delivers into from its own thread, so the whole client path runs there.
class DirectTransport final : public Transport {
public:
    void start(std::weak_ptr<TransportReceiver> receiver) override {
        std::lock_guard lock(mutex_);
        receiver_ = std::move(receiver);
    }
    bool send(std::span<const std::byte> message) override {
        std::lock_guard lock(mutex_);
        ++sent_;
        changed_.notify_all();
        return message.size() > 0;
    }
    void close() override {}
    TransportKind kind() const override { return TransportKind::webSocket; }

    void waitForSends(int n) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sent_ >= n; })) {
            throw std::runtime_error("the library sent nothing");
        }
    }
    void deliver(std::span<const std::byte> bytes) {
        std::shared_ptr<TransportReceiver> r;
        {
            std::lock_guard lock(mutex_);
            r = receiver_.lock();
        }
        r->transportReceived(bytes, true);
    }
    void deliver(const Message &m) { deliver(encodeMessage(m)); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::weak_ptr<TransportReceiver> receiver_;
    int sent_ = 0;
};

class DirectConnector final : public TransportConnector {
public:
    platform::async::Task<std::shared_ptr<Transport>> connect(const TransportEndpoint &) override {
        co_return transport;
    }
    std::shared_ptr<DirectTransport> transport = std::make_shared<DirectTransport>();
};

// The adapter's part of each refresh: a locked count.
struct Refreshes {
    std::mutex lock;
    std::int64_t count = 0;
    std::atomic<bool> topology{false};
};

void onRefresh(int32_t, int32_t, int32_t, int32_t, int32_t, void *context) {
    auto *r = static_cast<Refreshes *>(context);
    std::lock_guard lock(r->lock);
    ++r->count;
}

void onTopology(uint32_t, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *, void *context) {
    static_cast<Refreshes *>(context)->topology.store(true);
}

// The library connected to the benchmark's transport with one 4K display lent.
struct Running {
    Running() {
        platform::pcoip::setTransportConnector(connector);
        sPCOIP_CLIENT_INIT_PARAMS init{};
        init.version = 1;
        pcoip_client_init(&init);
        pcoip_client_display_topology_callback_register(onTopology, &refreshes);
        sPCOIP_CLIENT_CONNECT_PARAMS params{};
        std::strcpy(params.ip, "127.0.0.1");
        std::strcpy(params.host, "bench");
        std::strcpy(params.port, "4172");
        std::strcpy(params.session_id, "session");
        std::strcpy(params.connection_tag, "tag");
        sPCOIP_CLIENT_CONNECT_OPTIONS options{};
        sPCOIP_CLIENT_CONNECT_EXTRAS extras{};
        pcoip_client_connect(&params, &options, &extras, 1);
        auto &t = *connector->transport;
        t.waitForSends(1); // the hello
        ServerHello hello;
        hello.capabilities = 1; // zstd tiles
        t.deliver(hello);
        sPCOIP_CLIENT_DISPLAY_SETTING setting{};
        setting.topology = {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight), 0, 0};
        if (pcoip_client_display_topology_request(1, &setting, 0, 0) != PCOIP_SUCCESS) {
            throw std::runtime_error("the library took no topology");
        }
        HeadRecord head{0, 0, 0, kWidth, kHeight, 0, 0, true, 0, ""};
        t.deliver(Layout{1, std::span(&head, 1)});
        pcoip_client_display_buffer_set(0, buffer.data(), kWidth, kHeight, 0, onRefresh, &refreshes);
    }
    ~Running() {
        pcoip_client_exit();
        platform::pcoip::setTransportConnector(nullptr);
    }
    void frame() {
        for (const Bytes &m : tileMessages()) {
            connector->transport->deliver(m);
        }
        ++sequence;
        std::array<std::byte, 16> end{};
        encodeMessage(FrameEnd{sequence}, end);
        connector->transport->deliver(end);
    }

    std::shared_ptr<DirectConnector> connector = std::make_shared<DirectConnector>();
    Refreshes refreshes;
    Bytes buffer = Bytes(kFrameBytes);
    std::uint32_t sequence = 0;
};

void BM_LibraryFrame(benchmark::State &state) {
    Running running;
    (void)tileMessages();
    running.frame();
    for (auto _ : state) {
        running.frame();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
    state.SetLabel(std::to_string(tileMessages().size()) + " tiles per frame");
}

void BM_MemcpyFrame(benchmark::State &state) {
    Bytes from(kFrameBytes, std::byte{1});
    Bytes to(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}

void BM_LibraryFrameRatio(benchmark::State &state) {
    Running running;
    Bytes from(kFrameBytes, std::byte{1});
    Bytes to(kFrameBytes);
    running.frame();
    std::int64_t refreshesBefore = 0;
    {
        std::lock_guard lock(running.refreshes.lock);
        refreshesBefore = running.refreshes.count;
    }
    double librarySeconds = 0;
    double copySeconds = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        gAllocations.store(0);
        gCounting.store(true);
        auto t0 = std::chrono::steady_clock::now();
        running.frame();
        auto t1 = std::chrono::steady_clock::now();
        gCounting.store(false);
        allocations += gAllocations.load();
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        librarySeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    std::int64_t refreshes = 0;
    {
        std::lock_guard lock(running.refreshes.lock);
        refreshes = running.refreshes.count - refreshesBefore;
    }
    auto frames = static_cast<double>(state.iterations());
    state.counters["vs_memcpy"] = librarySeconds / copySeconds;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["refreshes_per_frame"] = static_cast<double>(refreshes) / frames;
    state.counters["frames_per_second"] = frames / librarySeconds;
}

BENCHMARK(BM_LibraryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryFrameRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
