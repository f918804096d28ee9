#include "platform/remoting/bench/FrameBench.h"

#include "platform/remoting/Capabilities.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/TileEncoder.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

// The counting operator new below allocates with malloc and its delete frees; g++ takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};
thread_local bool tUncounted = false; // a peer's thread inside the benchmark (its server)

void counted() {
    if (gCounting.load(std::memory_order_relaxed) && !tUncounted) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

// Without sanitizers (which bring their own), malloc, calloc and realloc are replaced as well, so that the C
// libraries' allocations (the C runtime's, OpenSSL's, zstd's) count too; glibc's own functions do the work. operator
// new counts only where they are not replaced, as it allocates through malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_BENCH_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUORVEL_BENCH_COUNTS_MALLOC 0
#endif
#endif
#ifndef QUORVEL_BENCH_COUNTS_MALLOC
#define QUORVEL_BENCH_COUNTS_MALLOC 1
#endif

#if QUORVEL_BENCH_COUNTS_MALLOC
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);

void *malloc(std::size_t size) {
    counted();
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size) {
    counted();
    return __libc_calloc(count, size);
}
void *realloc(void *p, std::size_t size) {
    counted();
    return __libc_realloc(p, size);
}
}
#endif

// Replaces the executable's operator new: this file is linked once into each benchmark (an object library).
void *operator new(std::size_t size) {
    if (!QUORVEL_BENCH_COUNTS_MALLOC) {
        counted();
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

namespace platform::remoting::bench {

namespace {

// A desktop-like picture: smooth gradients, flat panels, and a noisy photo-like region (placed for 4K, scaled with
// the picture).
Bytes picture(std::uint32_t width, std::uint32_t height) {
    Bytes pixels(std::size_t{width} * height * 4);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::byte *p = pixels.data() + (std::size_t{y} * width + x) * 4;
            const std::uint32_t x4 = x * kWidth / width;
            const std::uint32_t y4 = y * kHeight / height;
            if (x4 > 2400 && x4 < 3400 && y4 > 300 && y4 < 1100) {
                noise = noise * 1103515245u + 12345u;
                p[0] = static_cast<std::byte>(noise >> 24);
                p[1] = static_cast<std::byte>(noise >> 16);
                p[2] = static_cast<std::byte>((x + y) >> 3);
            } else if ((x4 / 480 + y4 / 270) % 3 == 0) {
                p[0] = std::byte{0xF0};
                p[1] = std::byte{0xF0};
                p[2] = std::byte{0xF0};
            } else {
                p[0] = static_cast<std::byte>(x * 255 / width);
                p[1] = static_cast<std::byte>(y * 255 / height);
                p[2] = static_cast<std::byte>((x ^ y) & 0x3F);
            }
            p[3] = std::byte{0};
        }
    }
    return pixels;
}

} // namespace

const Tiles &tiles(std::uint32_t width, std::uint32_t height) {
    static std::mutex mutex;
    static std::map<std::pair<std::uint32_t, std::uint32_t>, Tiles> made;
    std::lock_guard lock(mutex);
    auto found = made.find({width, height});
    if (found != made.end()) {
        return found->second;
    }
    Tiles &t = made[{width, height}];
    {
        Bytes frame = picture(width, height);
        TileEncoder encoder(1);
        for (std::uint32_t ty = 0; ty < height; ty += kTile) {
            for (std::uint32_t tx = 0; tx < width; tx += kTile) {
                auto w = static_cast<std::uint16_t>(std::min(kTile, width - tx));
                auto h = static_cast<std::uint16_t>(std::min(kTile, height - ty));
                Bytes pixels(std::size_t{w} * h * 4);
                for (std::uint32_t row = 0; row < h; ++row) {
                    std::memcpy(
                        pixels.data() + std::size_t{row} * w * 4,
                        frame.data() + (std::size_t{ty + row} * width + tx) * 4,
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
    }
    return t;
}

void startCountingAllocations() {
    gAllocations.store(0);
    gCounting.store(true);
}

std::uint64_t stopCountingAllocations() {
    gCounting.store(false);
    return gAllocations.load();
}

void leaveThisThreadUncounted() {
    tUncounted = true;
}

FedSession::FedSession(std::shared_ptr<FrameSink> sink, std::uint32_t width, std::uint32_t height, unsigned threads)
    : tiles_(tiles(width, height)) {
    SessionConfiguration configuration;
    configuration.tileThreads = threads;
    configuration.pingInterval = std::chrono::seconds(60);
    configuration.keepAliveTimeout = std::chrono::hours(1);
    session_ = Session::create(std::make_shared<NullTransport>(), configuration, delegate_);
    session_->setFrameSink(std::move(sink));
    session_->start();
    ServerHello hello;
    hello.capabilities = capabilities::kAll;
    session_->transportReceived(encodeMessage(hello), true);
    HeadRecord head{0, 0, 0, width, height, 96, 100, true, 0, "main"};
    session_->transportReceived(encodeMessage(Layout{1, std::span(&head, 1)}), true);
}

void FedSession::frame() {
    for (const auto &tile : tiles_.tiles) {
        session_->transportReceived(tile.message, true);
    }
    std::array<std::byte, 16> end{};
    const std::size_t size = encodeMessage(FrameEnd{++sequence_}, end);
    session_->transportReceived(std::span<const std::byte>(end.data(), size), true);
}

ZstdOnly::ZstdOnly() : context_(ZSTD_createDCtx()), out_(std::size_t{kTile} * kTile * 4) {}

ZstdOnly::~ZstdOnly() {
    ZSTD_freeDCtx(context_);
}

void ZstdOnly::frame() {
    for (const auto &tile : tiles().tiles) {
        benchmark::DoNotOptimize(ZSTD_decompressDCtx(
            context_, out_.data(), tile.pixelBytes, tile.compressed.data(), tile.compressed.size()));
    }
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

} // namespace platform::remoting::bench
