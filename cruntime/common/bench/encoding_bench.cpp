// Base64 side by side with OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock.
#include <tazu/common/encoding.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace {

// A xorshift generator with a fixed start, so both libraries get the same bytes in each run. The
// start must not be 0, because shifts and XORs of 0 stay 0.
std::vector<uint8_t> makeInput(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 2463534242u;
    for (auto &b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

std::vector<uint8_t> encodedOf(const std::vector<uint8_t> &in) {
    // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a terminating
    // zero that its return value leaves out. For 64 bytes that is 4 * 22 + 1 = 89 bytes of room,
    // cut to 88 by the resize.
    std::vector<uint8_t> out(4 * ((in.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(in.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

void BM_Base64Encode_Tazu(benchmark::State &state) {
    auto in = makeInput(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(4 * ((in.size() + 2) / 3) + 1);
    tazu_byte_cursor cursor = tazu_byte_cursor_from_array(in.data(), in.size());
    for (auto _ : state) {
        // A new empty view of the same storage per round, so each encoding starts at the front
        // with the full capacity.
        tazu_byte_buf buf = tazu_byte_buf_from_empty_array(out.data(), out.size());
        benchmark::DoNotOptimize(tazu_base64_encode(&cursor, &buf));
        // Makes the compiler assume that out is read, so the writes into it cannot be dropped as
        // dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64Encode_OpenSsl(benchmark::State &state) {
    auto in = makeInput(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(4 * ((in.size() + 2) / 3) + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(in.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64Decode_Tazu(benchmark::State &state) {
    auto text = encodedOf(makeInput(static_cast<size_t>(state.range(0))));
    // More than enough, since 4 characters give at most 3 bytes.
    std::vector<uint8_t> out(text.size());
    tazu_byte_cursor cursor = tazu_byte_cursor_from_array(text.data(), text.size());
    for (auto _ : state) {
        tazu_byte_buf buf = tazu_byte_buf_from_empty_array(out.data(), out.size());
        benchmark::DoNotOptimize(tazu_base64_decode(&cursor, &buf));
        benchmark::ClobberMemory();
    }
    // Counts decoded bytes, not characters: 64 for a text of 88. Encoding and decoding rates thus
    // share one unit.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64Decode_OpenSsl(benchmark::State &state) {
    auto text = encodedOf(makeInput(static_cast<size_t>(state.range(0))));
    std::vector<uint8_t> out(text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text.data(), static_cast<int>(text.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Expands to the calls after the arrow, so the four benchmarks run on the same three sizes.
#define TAZU_SIZES Arg(64)->Arg(4096)->Arg(1 << 20)
BENCHMARK(BM_Base64Encode_Tazu)->TAZU_SIZES;
BENCHMARK(BM_Base64Encode_OpenSsl)->TAZU_SIZES;
BENCHMARK(BM_Base64Decode_Tazu)->TAZU_SIZES;
BENCHMARK(BM_Base64Decode_OpenSsl)->TAZU_SIZES;

} // namespace
