#pragma once

// What the frame-path benchmarks share: a 3840 x 2160 desktop-like picture (or one of another size) cut into
// 256 x 256 zstd tiles, each encoded once as its FrameTile message; a count of the allocations made while counting is
// on (FrameBench.cpp replaces operator new for the executable that links it); a transport and a session delegate that
// do nothing, and a session fed the picture's frames from memory over them; and the floors a frame path is measured
// against, with the benchmark that sets a session's frame beside them.
#include "platform/remoting/FrameSink.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/Transport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

struct ZSTD_DCtx_s;

namespace platform::remoting::bench {

using Bytes = std::vector<std::byte>;

inline constexpr std::uint32_t kWidth = 3840;
inline constexpr std::uint32_t kHeight = 2160;
inline constexpr std::uint32_t kTile = 256;
inline constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

struct Tiles {
    struct Tile {
        Bytes message;    // the whole FrameTile message, on head 0
        Bytes compressed; // its zstd frame
        std::size_t pixelBytes;
    };
    std::vector<Tile> tiles;
    std::size_t compressedBytes = 0;
};

// The frame's tiles, made at the first call; of the same picture at another size (1920 x 1080, say) when asked.
const Tiles &tiles(std::uint32_t width = kWidth, std::uint32_t height = kHeight);

// Counts every allocation from now until stopCountingAllocations(), which answers how many there were: operator new
// and (in builds without sanitizers) malloc, calloc and realloc, on every thread but those left uncounted. One thread
// at a time.
void startCountingAllocations();
std::uint64_t stopCountingAllocations();
// The calling thread's allocations are not counted from now on: a peer's thread inside the benchmark.
void leaveThisThreadUncounted();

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

// A session over a NullTransport, accepted with every capability and laid out with one head of |width| x |height|,
// drawing into |sink| on |threads| tile threads; frame() feeds it the tiles of the picture at that size and their
// FrameEnd on the calling thread. It may hear nothing for long (between a benchmark's turns): its keep-alive waits.
class FedSession {
public:
    FedSession(std::shared_ptr<FrameSink> sink, std::uint32_t width, std::uint32_t height, unsigned threads);
    void frame();
    [[nodiscard]] Session &session() { return *session_; }

private:
    const Tiles &tiles_;
    std::shared_ptr<NullDelegate> delegate_ = std::make_shared<NullDelegate>();
    std::shared_ptr<Session> session_;
    std::uint32_t sequence_ = 0;
};

// libzstd's own decompression of the frame's tiles into one flat buffer on one core: the floor for any zstd decoder
// on one thread.
class ZstdOnly {
public:
    ZstdOnly();
    ~ZstdOnly();
    ZstdOnly(const ZstdOnly &) = delete;
    ZstdOnly &operator=(const ZstdOnly &) = delete;

    void frame();

private:
    ZSTD_DCtx_s *context_;
    Bytes out_;
};

// The floors alone: the zstd decompression of a frame, and a plain memcpy of it (what handing over a decoded frame
// costs at the least).
void BM_ZstdOnlyFrame(benchmark::State &state);
void BM_MemcpyFrame(benchmark::State &state);

// A frame path of |Running| (made with the thread count of the benchmark's argument; frame() draws one frame) run
// alternately with both floors: session time / zstd time as "vs_zstd", session time / memcpy time as "vs_memcpy",
// frames a second, and the allocations the path made per frame as "allocs_per_frame".
template <class Running> void frameRatio(benchmark::State &state) {
    Running running(static_cast<unsigned>(state.range(0)));
    ZstdOnly zstd;
    Bytes from(kFrameBytes, std::byte{1});
    Bytes to(kFrameBytes);
    running.frame(); // two frames in, every buffer has grown to its size
    running.frame();
    double sessionSeconds = 0;
    double zstdSeconds = 0;
    double copySeconds = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        startCountingAllocations();
        auto t0 = std::chrono::steady_clock::now();
        running.frame();
        auto t1 = std::chrono::steady_clock::now();
        allocations += stopCountingAllocations();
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

} // namespace platform::remoting::bench
