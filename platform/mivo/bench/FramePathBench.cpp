// The frame path of the Mivo library: a full 3840 x 2160 BGRX frame in 256 x 256 zstd tiles, each one websocket
// message, through the session into the display, which has the tiles decoded into the frame it builds in the mapped
// frame surface's buffer and completes the frame there. Beside it, as in platform/remoting's bench: libzstd's own
// decompression of the same tiles on one core (the floor for any zstd decoder on one thread) and a plain memcpy of
// the frame. BM_FrameRatio/<threads> has the session draw the tiles on that many threads and reports the library's
// time against both as "vs_zstd" and "vs_memcpy" (read the ratios: the machines are shared), frames a second, and
// the allocations per frame as "allocs_per_frame" (0 once running).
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
#include "platform/remoting/bench/FrameBench.h"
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

namespace {

using namespace platform::remoting;
using namespace platform::remoting::bench;
using platform::mivo::Display;

// A running session whose display maps the frame's head onto a frame surface, its tiles drawn on |threads|.
struct Running {
    explicit Running(unsigned threads = 1) {
        auto link = std::make_shared<platform::mivo::SessionLink>();
        display = std::make_shared<Display>(
            link, std::make_shared<platform::mivo::Keyboard>(link), std::make_shared<platform::mivo::Pointer>(link));
        SessionConfiguration configuration;
        configuration.tileThreads = threads;
        session = Session::create(std::make_shared<NullTransport>(), configuration, delegate);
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

void BM_DisplayFrame(benchmark::State &state) {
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

BENCHMARK(BM_DisplayFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZstdOnlyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
// The least minimum time under the sanitizers, where the benchmark only has to run.
constexpr double kMinTime = QUORVEL_BENCH_SMOKE ? 0.001 : 2.0;
BENCHMARK(BM_FrameRatio)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(kMinTime);

} // namespace
