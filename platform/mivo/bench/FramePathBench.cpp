// The frame path of the Mivo library: a full 3840 x 2160 BGRX frame in 256 x 256 zstd tiles, each one websocket
// message, through the session into the display, which decodes each tile under the lock of the mapped frame
// surface's buffer and completes the frame there. Beside it, as in platform/remoting's bench: libzstd's own
// decompression of the same tiles (the floor for any zstd decoder) and a plain memcpy of the frame. BM_FrameRatio
// reports the library's time against both as "vs_zstd" and "vs_memcpy" (read the ratios: the machines are shared)
// and the allocations per frame as "allocs_per_frame" (0 once running).
#include "SessionLink.h"

#include "platform/mivo/Display.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Pointer.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/TileEncoder.h"
#include "platform/remoting/Transport.h"
#include "platform/ui/FrameSurface.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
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
using platform::mivo::Display;
using Bytes = std::vector<std::byte>;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;
constexpr std::uint32_t kTile = 256;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

// A desktop-like picture: smooth gradients, flat panels, and a noisy photo-like region.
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
                p[2] = static_cast<std::byte>((x + y) >> 3);
            } else if ((x / 480 + y / 270) % 3 == 0) {
                p[0] = std::byte{0xF0};
                p[1] = std::byte{0xF0};
                p[2] = std::byte{0xF0};
            } else {
                p[0] = static_cast<std::byte>(x * 255 / kWidth);
                p[1] = static_cast<std::byte>(y * 255 / kHeight);
                p[2] = static_cast<std::byte>((x ^ y) & 0x3F);
            }
            p[3] = std::byte{0};
        }
    }
    return pixels;
}

struct Tiles {
    struct Tile {
        Bytes message;    // the whole FrameTile message
        Bytes compressed; // its zstd frame
        std::size_t pixelBytes;
    };
    std::vector<Tile> tiles;
    std::size_t compressedBytes = 0;
};

const Tiles &tiles() {
    static const Tiles all = [] {
        Tiles t;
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
                FrameTile tile{
                    0,
                    FrameTile::Encoding::zstd,
                    static_cast<std::uint16_t>(tx),
                    static_cast<std::uint16_t>(ty),
                    w,
                    h,
                    compressed};
                t.compressedBytes += compressed.size();
                t.tiles.push_back({encodeMessage(tile), compressed, pixels.size()});
            }
        }
        return t;
    }();
    return all;
}

class NullTransport final : public Transport {
public:
    void start(std::weak_ptr<TransportReceiver>) override {}
    bool send(std::span<const std::byte>) override { return true; }
    void close() override {}
    TransportKind kind() const override { return TransportKind::webSocket; }
};

class NullDelegate final : public SessionDelegate {
public:
    void sessionAccepted(const ServerHello &) override {}
    void sessionFailed(const SessionEnd &) override {}
    void sessionEnded(const SessionEnd &) override {}
};

// A running session whose display maps the frame's head onto a frame surface.
struct Running {
    Running() {
        auto link = std::make_shared<platform::mivo::SessionLink>();
        display = std::make_shared<Display>(
            link, std::make_shared<platform::mivo::Keyboard>(link), std::make_shared<platform::mivo::Pointer>(link));
        session = Session::create(std::make_shared<NullTransport>(), SessionConfiguration{}, delegate);
        session->setFrameSink(display);
        session->start();
        ServerHello hello;
        hello.capabilities = capabilities::kAll;
        session->transportReceived(encodeMessage(hello), true);
        HeadRecord head{0, 0, 0, kWidth, kHeight, 96, 100, true, 0, "main"};
        const Layout layout{1, std::span(&head, 1)};
        display->serverLayout(layout);
        session->transportReceived(encodeMessage(layout), true);
        surface->setFrame({{0, 0}, {kWidth, kHeight}});
        if (display->map({{surface, 0}})) {
            std::abort();
        }
    }
    void frame() {
        for (const auto &tile : tiles().tiles) {
            session->transportReceived(tile.message, true);
        }
        ++sequence;
        std::array<std::byte, 16> end{};
        encodeMessage(FrameEnd{sequence}, end);
        session->transportReceived(end, true);
    }
    std::shared_ptr<NullDelegate> delegate = std::make_shared<NullDelegate>();
    std::shared_ptr<Display> display;
    std::shared_ptr<platform::ui::FrameSurface> surface = std::make_shared<platform::ui::FrameSurface>();
    std::shared_ptr<Session> session;
    std::uint32_t sequence = 0;
};

struct ZstdOnly {
    ZstdOnly() : context(ZSTD_createDCtx()), out(256 * 256 * 4) {}
    ~ZstdOnly() { ZSTD_freeDCtx(context); }
    void frame() {
        for (const auto &tile : tiles().tiles) {
            benchmark::DoNotOptimize(ZSTD_decompressDCtx(
                context, out.data(), tile.pixelBytes, tile.compressed.data(), tile.compressed.size()));
        }
    }
    ZSTD_DCtx *context;
    Bytes out;
};

void BM_DisplayFrame(benchmark::State &state) {
    Running running;
    running.frame();
    gAllocations.store(0);
    gCounting.store(true);
    for (auto _ : state) {
        running.frame();
    }
    gCounting.store(false);
    state.counters["allocs_per_frame"] =
        static_cast<double>(gAllocations.load()) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
    state.SetLabel(
        std::to_string(tiles().tiles.size()) + " tiles, " + std::to_string(tiles().compressedBytes / 1024) +
        " KiB compressed");
}

void BM_ZstdOnlyFrame(benchmark::State &state) {
    ZstdOnly zstd;
    for (auto _ : state) {
        zstd.frame();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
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

void BM_FrameRatio(benchmark::State &state) {
    Running running;
    ZstdOnly zstd;
    Bytes from(kFrameBytes, std::byte{1});
    Bytes to(kFrameBytes);
    running.frame();
    double sessionSeconds = 0;
    double zstdSeconds = 0;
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
        zstd.frame();
        auto t2 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::ClobberMemory();
        auto t3 = std::chrono::steady_clock::now();
        sessionSeconds += std::chrono::duration<double>(t1 - t0).count();
        zstdSeconds += std::chrono::duration<double>(t2 - t1).count();
        copySeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["vs_zstd"] = sessionSeconds / zstdSeconds;
    state.counters["vs_memcpy"] = sessionSeconds / copySeconds;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["frames_per_second"] = static_cast<double>(state.iterations()) / sessionSeconds;
}

BENCHMARK(BM_DisplayFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZstdOnlyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
