#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace runtimekit {

// Times |ours| and |peer| in turns inside one benchmark, so that the ratio ("ratio": ours over the peer's throughput,
// above 1 ours faster) comes from one run on the same noisy machine; "ours_us" and "peer_us" are the means of one call
// each.
template <typename Ours, typename Peer> void inTurns(benchmark::State &state, Ours &&ours, Peer &&peer) {
    using Clock = std::chrono::steady_clock;
    std::chrono::nanoseconds oursTime{0};
    std::chrono::nanoseconds peerTime{0};
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        peer();
        auto t2 = Clock::now();
        oursTime += t1 - t0;
        peerTime += t2 - t1;
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = static_cast<double>(oursTime.count()) / n / 1000.0;
    state.counters["peer_us"] = static_cast<double>(peerTime.count()) / n / 1000.0;
    state.counters["ratio"] = oursTime.count() > 0 ? static_cast<double>(peerTime.count()) / oursTime.count() : 0;
}

} // namespace runtimekit
