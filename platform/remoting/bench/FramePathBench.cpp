// The frame path: a full 3840 x 2160 BGRX frame in 256 x 256 zstd tiles, each one websocket message, through the
// client session into a reused surface buffer, acknowledged at its end. Beside it: libzstd's own decompression of
// the same tiles into one flat buffer on one core (the floor for any zstd decoder on one thread), and a plain memcpy
// of the frame (what handing over a decoded frame costs at the least). BM_FrameRatio/<threads> runs the three
// alternately, the session drawing the tiles on that many threads (the surface lets them be drawn in parallel), and
// reports session time / zstd time as "vs_zstd" and session time / memcpy time as "vs_memcpy" (machines here are
// shared: read the ratios), frames a second and the allocations the session made per frame as "allocs_per_frame"
// (0 once running).
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/FrameSink.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/TileEncoder.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/bench/FrameBench.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using namespace platform::remoting;
using namespace platform::remoting::bench;

class Surface final : public FrameSink {
public:
    PixelBuffer beginTile(std::uint16_t, const TileArea &) override {
        return {pixels.data(), kWidth, kHeight, std::size_t{kWidth} * 4};
    }
    void endTile(std::uint16_t, bool) override {}
    void frameEnded(std::uint32_t) override {}
    bool beginTiles() override { return true; }
    PixelBuffer placeTile(std::uint16_t headId, const TileArea &area) override { return beginTile(headId, area); }
    Bytes pixels = Bytes(kFrameBytes);
};

// A running session with the frame's head mapped onto a surface, drawing tiles on |threads|.
struct Running {
    explicit Running(unsigned threads = 1) : fed(surface, kWidth, kHeight, threads) {}
    void frame() { fed.frame(); }
    std::shared_ptr<Surface> surface = std::make_shared<Surface>();
    FedSession fed;
};

void BM_SessionFrame(benchmark::State &state) {
    Running running;
    running.frame();
    startCountingAllocations();
    for (auto _ : state) {
        running.frame();
    }
    const std::uint64_t allocations = stopCountingAllocations();
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
    state.SetLabel(
        std::to_string(tiles().tiles.size()) + " tiles, " + std::to_string(tiles().compressedBytes / 1024) +
        " KiB compressed");
}

void BM_FrameRatio(benchmark::State &state) {
    frameRatio<Running>(state);
}

BENCHMARK(BM_SessionFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZstdOnlyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
// The least minimum time under the sanitizers, where the benchmark only has to run.
constexpr double kMinTime = QUORVEL_BENCH_SMOKE ? 0.001 : 2.0;
BENCHMARK(BM_FrameRatio)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(kMinTime);

} // namespace
