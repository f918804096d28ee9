// Our CRCs side by side with zlib and ISA-L. ISA-L has no CRC-64/NVME polynomial; its reflected ECMA
// CRC-64 (same width, reflection and table shape) stands in for speed only.
#include <tazu/checksums/crc.h>

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> makeInput(int64_t n) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    uint32_t x = 2463534242u;
    for (auto &b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

template <typename F> void run(benchmark::State &state, F &&f) {
    auto data = makeInput(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(data.data(), static_cast<int>(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc32_Tazu(benchmark::State &s) {
    run(s, [](const uint8_t *p, int n) { return tazu_checksums_crc32(p, n, 0); });
}
void BM_Crc32_Zlib(benchmark::State &s) {
    run(s, [](const uint8_t *p, int n) { return crc32(0, p, static_cast<uInt>(n)); });
}
void BM_Crc32c_Tazu(benchmark::State &s) {
    run(s, [](const uint8_t *p, int n) { return tazu_checksums_crc32c(p, n, 0); });
}
void BM_Crc32c_Isal(benchmark::State &s) {
    run(s, [](const uint8_t *p, int n) { return crc32_iscsi(const_cast<uint8_t *>(p), n, 0xFFFFFFFFu); });
}
void BM_Crc64Nvme_Tazu(benchmark::State &s) {
    run(s, [](const uint8_t *p, int n) { return tazu_checksums_crc64nvme(p, n, 0); });
}
void BM_Crc64EcmaRefl_Isal(benchmark::State &s) {
    run(s, [](const uint8_t *p, int n) { return crc64_ecma_refl(0, p, static_cast<uint64_t>(n)); });
}

// Ours and the peer over the same buffer in turns within one run, so that the ratio (peer time / ours, above 1: ours
// is faster) holds on a loaded machine.
template <typename Ours, typename Peer> void runRatio(benchmark::State &state, Ours &&ours, Peer &&peer) {
    auto data = makeInput(state.range(0));
    const int n = static_cast<int>(data.size());
    double oursSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 8; ++i) {
            benchmark::DoNotOptimize(ours(data.data(), n));
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < 8; ++i) {
            benchmark::DoNotOptimize(peer(data.data(), n));
        }
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.SetBytesProcessed(state.iterations() * 8 * state.range(0));
    state.counters["ratio"] = oursSeconds > 0 ? peerSeconds / oursSeconds : 0;
}

void BM_Crc32cRatio_Isal(benchmark::State &s) {
    runRatio(
        s,
        [](const uint8_t *p, int n) { return tazu_checksums_crc32c(p, n, 0); },
        [](const uint8_t *p, int n) { return crc32_iscsi(const_cast<uint8_t *>(p), n, 0xFFFFFFFFu); });
}
void BM_Crc32Ratio_Zlib(benchmark::State &s) {
    runRatio(
        s,
        [](const uint8_t *p, int n) { return tazu_checksums_crc32(p, n, 0); },
        [](const uint8_t *p, int n) { return crc32(0, p, static_cast<uInt>(n)); });
}

// CRC-32 with its copy against the same CRC alone ("ratio": near 1 when the copy rides along for free) and against the
// CRC followed by memcpy ("ratioCrcThenMemcpy"), in turns in one run. The destination starts 1 KiB into its buffer:
// glibc's memcpy (rep movsb) slows about tenfold on this processor when the destination lies a few bytes past the
// source modulo the page, as two buffers allocated in a row do.
void BM_Crc32CopyRatio_Crc32(benchmark::State &state) {
    auto data = makeInput(state.range(0));
    std::vector<uint8_t> room(data.size() + 1024);
    uint8_t *destination = room.data() + 1024;
    const int n = static_cast<int>(data.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration copying{};
    Clock::duration alone{};
    Clock::duration thenMemcpy{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < 8; ++i) {
            benchmark::DoNotOptimize(tazu_checksums_crc32_copy(destination, data.data(), n, 0));
        }
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        for (int i = 0; i < 8; ++i) {
            benchmark::DoNotOptimize(tazu_checksums_crc32(data.data(), n, 0));
        }
        auto t2 = Clock::now();
        for (int i = 0; i < 8; ++i) {
            benchmark::DoNotOptimize(tazu_checksums_crc32(data.data(), n, 0));
            std::memcpy(destination, data.data(), data.size());
        }
        benchmark::ClobberMemory();
        auto t3 = Clock::now();
        copying += t1 - t0;
        alone += t2 - t1;
        thenMemcpy += t3 - t2;
    }
    state.SetBytesProcessed(state.iterations() * 8 * state.range(0));
    const auto ours = static_cast<double>(copying.count());
    state.counters["ratio"] = ours > 0 ? static_cast<double>(alone.count()) / ours : 0;
    state.counters["ratioCrcThenMemcpy"] = ours > 0 ? static_cast<double>(thenMemcpy.count()) / ours : 0;
}

#define TAZU_CRC_SIZES Arg(64)->Arg(4096)->Arg(1 << 20)
BENCHMARK(BM_Crc32_Tazu)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32_Zlib)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32c_Tazu)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32c_Isal)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc64Nvme_Tazu)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc64EcmaRefl_Isal)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32cRatio_Isal)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32Ratio_Zlib)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32CopyRatio_Crc32)->Arg(100)->Arg(16 * 1024)->Arg(64 * 1024);

} // namespace
