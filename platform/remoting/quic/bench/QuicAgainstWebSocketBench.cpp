// QUIC against WEBSOCKET on loopback through the same instance: the simulator's, reached over its websocket directly
// and over QUIC through its relay (tools/quic-relay), by the Mivo library as the client connects. Each iteration
// measures both, one after the other, and reports each figure and the ratio QUIC / WEBSOCKET:
//   BM_ConnectionSetUp      the time from connectAsync() to its completion (QUIC's handshake against TCP's and TLS's
//                           and the websocket's upgrade, then the hello);
//   BM_FrameThroughput      the frames a second the client completes of a 1280 x 720 head with the instance drawing
//                           as fast as the acknowledgements let it, over one second each.
// The QUIC figures include the relay's hop; both share the instance's own cost, so the ratio shows what QUIC and its
// relay add or save.
#include "platform/async/SyncWait.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Mivo.h"
#include "platform/remoting/QuicConnector.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/FrameSurface.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using platform::foundation::Value;
using platform::mivo::Client;
using platform::mivo::MivoError;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = 10s;
constexpr auto kStream = 1s;
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

testsupport::Simulator &sim() {
    static testsupport::Simulator &s = []() -> testsupport::Simulator & {
        auto &shared = testsupport::Simulator::shared();
        static auto webSocket =
            platform::remoting::WebSocketConnector::registerWith(platform::mivo::Mivo::transports());
        static auto quic = platform::remoting::QuicConnector::registerWith(platform::mivo::Mivo::transports());
        return shared;
    }();
    return s;
}

// One client of the instance over one transport (1 WEBSOCKET, 2 QUIC), connected; ended when dropped.
class Connected {
public:
    explicit Connected(int selection) {
        client_ = Client::create(
            "quorvel-bench",
            "localhost",
            static_cast<std::uint16_t>(sim().port()),
            static_cast<std::uint16_t>(sim().quicPort()),
            selection,
            std::nullopt,
            "/mivo",
            {},
            sim().caFile().string(),
            10000);
        const auto start = Clock::now();
        client_->connectAsync(
            {"s-bench", "sim-auth-token"},
            std::nullopt,
            std::nullopt,
            [record = record_](std::uint32_t) { record->ended.store(true); },
            [record = record_](std::optional<MivoError> error) {
                std::lock_guard lock(record->mutex);
                record->completion = std::move(error);
            });
        const bool completed = platform::async::runMainUntil(
            [&] {
                std::lock_guard lock(record_->mutex);
                return record_->completion.has_value();
            },
            kWait);
        setUp = Clock::now() - start;
        std::lock_guard lock(record_->mutex);
        if (!completed) {
            error = "no completion";
        } else if (record_->completion->has_value()) {
            error = (*record_->completion)->description();
        }
    }
    ~Connected() {
        client_->disconnect();
        if (error.empty()) {
            (void)platform::async::runMainUntil([&] { return record_->ended.load(); }, kWait);
        }
    }
    Connected(const Connected &) = delete;
    Connected &operator=(const Connected &) = delete;

    // The frames a second completed over kStream, or 0.
    double framesPerSecond() {
        std::atomic<int> layouts{0};
        auto token = client_->display().layout().observe([&](const auto &, const auto &) { layouts.fetch_add(1); });
        if (!client_->display().requestLayout(
                *platform::mivo::DisplayLayout::create({{"main", true, 0, 0, kWidth, kHeight, 96}})) ||
            !platform::async::runMainUntil([&] { return layouts.load() > 0; }, kWait)) {
            return 0;
        }
        auto surface = std::make_shared<platform::ui::FrameSurface>();
        surface->setFrame({{0, 0}, {static_cast<double>(kWidth), static_cast<double>(kHeight)}});
        std::atomic<std::uint64_t> frames{0};
        surface->buffer()->setFrameListener([&] { frames.fetch_add(1); });
        if (client_->display().map({{surface, 0}}).has_value() ||
            !platform::async::runMainUntil([&] { return frames.load() > 0; }, kWait)) {
            surface->buffer()->setFrameListener({});
            return 0;
        }
        const auto first = frames.load();
        const auto start = Clock::now();
        (void)platform::async::runMainUntil([&] { return Clock::now() - start >= kStream; }, kStream + 1s);
        const auto counted = frames.load() - first;
        const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        surface->buffer()->setFrameListener({});
        return static_cast<double>(counted) / elapsed;
    }

    Clock::duration setUp{};
    std::string error; // empty once connected

private:
    struct Record {
        std::mutex mutex;
        std::optional<std::optional<MivoError>> completion;
        std::atomic<bool> ended{false};
    };
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::shared_ptr<Client> client_;
};

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_ConnectionSetUp(benchmark::State &state) {
    if (sim().quicPort() == 0) {
        state.SkipWithError("the simulator runs no QUIC relay");
        return;
    }
    sim().reset();
    double webSocketMs = 0;
    double quicMs = 0;
    for (auto _ : state) {
        for (const int selection : {1, 2}) {
            Connected c(selection);
            if (!c.error.empty()) {
                state.SkipWithError(((selection == 2 ? "QUIC: " : "WEBSOCKET: ") + c.error).c_str());
                return;
            }
            (selection == 2 ? quicMs : webSocketMs) += milliseconds(c.setUp);
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["websocket_ms"] = webSocketMs / n;
    state.counters["quic_ms"] = quicMs / n;
    state.counters["quic/websocket"] = quicMs / webSocketMs;
}
BENCHMARK(BM_ConnectionSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameThroughput(benchmark::State &state) {
    if (sim().quicPort() == 0) {
        state.SkipWithError("the simulator runs no QUIC relay");
        return;
    }
    sim().reset();
    Value config = Value::emptyObject();
    config.set("frameRate", Value(1000));
    double webSocketFps = 0;
    double quicFps = 0;
    for (auto _ : state) {
        for (const int selection : {1, 2}) {
            (void)sim().control("POST", "instance/config", config);
            Connected c(selection);
            const double fps = c.error.empty() ? c.framesPerSecond() : 0;
            if (fps == 0) {
                state.SkipWithError(
                    (std::string(selection == 2 ? "QUIC: " : "WEBSOCKET: ") + (c.error.empty() ? "no frames" : c.error))
                        .c_str());
                return;
            }
            (selection == 2 ? quicFps : webSocketFps) += fps;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["websocket_fps"] = webSocketFps / n;
    state.counters["quic_fps"] = quicFps / n;
    state.counters["quic/websocket"] = quicFps / webSocketFps;
}
BENCHMARK(BM_FrameThroughput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
