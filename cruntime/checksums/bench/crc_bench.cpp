// Our CRCs side by side with zlib and ISA-L. ISA-L has no CRC-64/NVME polynomial; its reflected ECMA
// CRC-64 (same width, reflection and table shape) stands in for speed only.
#include <tazu/checksums/crc.h>

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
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

#define TAZU_CRC_SIZES Arg(64)->Arg(4096)->Arg(1 << 20)
BENCHMARK(BM_Crc32_Tazu)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32_Zlib)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32c_Tazu)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32c_Isal)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc64Nvme_Tazu)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc64EcmaRefl_Isal)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32cRatio_Isal)->TAZU_CRC_SIZES;
BENCHMARK(BM_Crc32Ratio_Zlib)->TAZU_CRC_SIZES;

} // namespace
