// The running checksums against the best peers installed here, timed in turns in one benchmark so that the ratio
// ("ratio": ours over the peer's throughput) comes from one run: one update of 4 KiB or 1 MiB and the digest, CRC-32
// against zlib, CRC-32C against ISA-L's crc32_iscsi, CRC-64/NVME against ISA-L's CRC-64 of the same shape (ISA-L has
// no NVME polynomial), SHA-1, SHA-256 and MD5 against OpenSSL's EVP; and a 64 MiB chunked body with a CRC-32C trailer
// read through readAsync, in one task, against the bare CRC-32C of the same bytes.
#include "clientruntime/BufferedStream.h"
#include "clientruntime/Checksum.h"
#include "clientruntime/ChecksumAlgorithm.h"
#include "clientruntime/ChunkedStream.h"

#include "runtimekit/Checksums.h"
#include "runtimekit/CommonRuntimeKit.h"

#include "InTurns.h"

#include "platform/async/SyncWait.h"

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>

namespace clientruntime {
namespace {

Data randomBytes(std::size_t n) {
    std::mt19937 random(1321);
    Data bytes(n);
    for (auto &b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

void evpDigest(const char *name, const Data &data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_get_digestbyname(name), nullptr);
    EVP_DigestUpdate(context, data.data(), data.size());
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    benchmark::DoNotOptimize(digest);
}

// range(0): the algorithm's index; range(1): the update's size.
void BM_Checksum_AgainstPeer(benchmark::State &state) {
    runtimekit::CommonRuntimeKit::initialize();
    const ChecksumAlgorithm algorithm = ChecksumAlgorithm::allCases().at(static_cast<std::size_t>(state.range(0)));
    const Data data = randomBytes(static_cast<std::size_t>(state.range(1)));
    auto *bytes = const_cast<std::uint8_t *>(data.data());
    const auto size = static_cast<int>(data.size());
    runtimekit::inTurns(
        state,
        [&] {
            std::shared_ptr<Checksum> checksum = algorithm.createChecksum();
            checksum->update(data);
            benchmark::DoNotOptimize(checksum->digest());
        },
        [&] {
            switch (algorithm.value()) {
                case ChecksumAlgorithm::Case::crc32:
                    benchmark::DoNotOptimize(crc32(0, bytes, static_cast<uInt>(size)));
                    break;
                case ChecksumAlgorithm::Case::crc32c:
                    benchmark::DoNotOptimize(~crc32_iscsi(bytes, size, 0xFFFFFFFFu));
                    break;
                case ChecksumAlgorithm::Case::crc64nvme:
                    benchmark::DoNotOptimize(crc64_ecma_refl(0, bytes, static_cast<std::uint64_t>(size)));
                    break;
                case ChecksumAlgorithm::Case::sha1:
                    evpDigest("SHA1", data);
                    break;
                case ChecksumAlgorithm::Case::sha256:
                    evpDigest("SHA256", data);
                    break;
                case ChecksumAlgorithm::Case::md5:
                    evpDigest("MD5", data);
                    break;
            }
        });
    state.SetLabel(algorithm.toString());
    state.SetBytesProcessed(state.iterations() * state.range(1) * 2);
}
BENCHMARK(BM_Checksum_AgainstPeer)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {4096, 1 << 20}});

void BM_ChunkedBody64MiB_AgainstBareCRC32C(benchmark::State &state) {
    runtimekit::CommonRuntimeKit::initialize();
    const Data data = randomBytes(64u << 20);
    runtimekit::SigningConfig unsignedUpload;
    unsignedUpload.signedBodyValue = runtimekit::SignedBodyValue::streamingUnSignedPayloadTrailer();
    // The stream drops the body's bytes as they are read; glibc would hand the 64 MiB back to the system inside the
    // turn (a trim of the heap's top), which is the fixture's cost, not the encoding's.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{};
    Clock::duration peerTime{};
    for (auto _ : state) {
        // The body's bytes are there before the turn, as the peer's are, in the pieces the reader asks for: what it
        // costs to read them is the input's, not the encoding's.
        state.PauseTiming();
        auto body = std::make_shared<BufferedStream>();
        for (std::size_t at = 0; at < data.size(); at += CHUNK_SIZE_BYTES) {
            body->write(Data(
                data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + CHUNK_SIZE_BYTES, data.size()))));
        }
        body->close();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        auto stream = std::make_shared<ChunkedStream>(body, unsignedUpload, "", Headers(), "crc32c");
        const auto readAll = [](std::shared_ptr<ChunkedStream> chunked) -> platform::async::Task<std::size_t> {
            std::size_t framed = 0;
            while (std::optional<Data> piece = co_await chunked->readAsync(std::numeric_limits<std::size_t>::max())) {
                framed += piece->size();
            }
            co_return framed;
        };
        benchmark::DoNotOptimize(platform::async::syncWait(readAll(std::move(stream))));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(runtimekit::computeCRC32C(data));
        const auto t2 = Clock::now();
        oursTime += t1 - t0;
        peerTime += t2 - t1;
        // Its 64 MiB go back to the system outside the turns too.
        state.PauseTiming();
        body.reset();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / n;
    state.counters["peer_us"] = std::chrono::duration<double, std::micro>(peerTime).count() / n;
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // Ours over the peer's throughput, as inTurns gives it.
    state.counters["ratio"] =
        oursTime.count() > 0 ? static_cast<double>(peerTime.count()) / static_cast<double>(oursTime.count()) : 0;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()) * 2);
}
BENCHMARK(BM_ChunkedBody64MiB_AgainstBareCRC32C)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace clientruntime
