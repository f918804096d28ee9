/*
 * Measures SHA-256 and HMAC-SHA256 through the tazu functions and through libcrypto's EVP
 * interface, on the same bytes and the same key. Each benchmark builds its input before the timed
 * loop and reports throughput after it. The tazu variants keep the library initialized for the
 * whole run, while the EVP variants fetch their algorithm once up front, so neither cost is
 * counted per digest.
 */
#include <tazu/cal/hash.h>
#include <tazu/cal/hmac.h>
#include <tazu/common/allocator.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

/* One whole digest per iteration: create, feed |state.range(0)| bytes, finalize, destroy. The libcrypto
 * variants do the same steps with EVP directly, so the ratio is the cost of our layer. */

namespace {

// Fills a repeatable pattern, so both sides of a comparison hash identical data. Byte i is i * 31
// + 7 cut to 8 bits: 7, 38, 69, and at i = 9 the sum 286 becomes 30.
std::vector<uint8_t> Input(size_t len) {
    std::vector<uint8_t> input(len);
    for (size_t i = 0; i < len; ++i) {
        input[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    return input;
}

// Both HMAC benchmarks pass sizeof(kKey), so the key is 32 bytes long. Elements the initializer
// leaves out are zero and still belong to it.
const uint8_t kKey[32] = {0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                          0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};

// Ties the library's set-up and clean-up to a scope. It is declared first in a benchmark so that
// it is destroyed last.
struct Library {
    Library() { tazu_cal_library_init(tazu_default_allocator()); }
    ~Library() { tazu_cal_library_clean_up(); }
};

void BM_Sha256_Tazu(benchmark::State &state) {
    Library library;
    std::vector<uint8_t> input = Input(static_cast<size_t>(state.range(0)));
    tazu_byte_cursor cursor = tazu_byte_cursor_from_array(input.data(), input.size());
    uint8_t digest[32];
    for (auto _ : state) {
        // Wrapped anew each time so that the output starts at length 0 with room for all 32 bytes.
        tazu_byte_buf out = tazu_byte_buf_from_empty_array(digest, sizeof(digest));
        if (tazu_sha256_compute(tazu_default_allocator(), &cursor, &out, 0) != 0) {
            state.SkipWithError("sha256 failed");
        }
        // Makes the result count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(digest);
    }
    // Total bytes, from which the rate is computed: 1000 iterations of 64 bytes count as 64000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256_Evp(benchmark::State &state) {
    std::vector<uint8_t> input = Input(static_cast<size_t>(state.range(0)));
    // Fetched outside the loop, because looking up an algorithm by name is slow and would blur the
    // comparison.
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    uint8_t digest[32];
    for (auto _ : state) {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        unsigned int len = 0;
        if (EVP_DigestInit_ex(ctx, md, nullptr) != 1 || EVP_DigestUpdate(ctx, input.data(), input.size()) != 1 ||
            EVP_DigestFinal_ex(ctx, digest, &len) != 1) {
            state.SkipWithError("sha256 failed");
        }
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_free(md);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_HmacSha256_Tazu(benchmark::State &state) {
    Library library;
    std::vector<uint8_t> input = Input(static_cast<size_t>(state.range(0)));
    tazu_byte_cursor cursor = tazu_byte_cursor_from_array(input.data(), input.size());
    tazu_byte_cursor key = tazu_byte_cursor_from_array(kKey, sizeof(kKey));
    uint8_t digest[32];
    for (auto _ : state) {
        tazu_byte_buf out = tazu_byte_buf_from_empty_array(digest, sizeof(digest));
        if (tazu_sha256_hmac_compute(tazu_default_allocator(), &key, &cursor, &out, 0) != 0) {
            state.SkipWithError("hmac failed");
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_HmacSha256_Evp(benchmark::State &state) {
    std::vector<uint8_t> input = Input(static_cast<size_t>(state.range(0)));
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    // The length 0 tells OpenSSL to measure the string itself, and the end element terminates the
    // list. EVP_MAC_init reads it anew for every context.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string("digest", const_cast<char *>("SHA256"), 0),
        OSSL_PARAM_construct_end(),
    };
    uint8_t digest[32];
    for (auto _ : state) {
        EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(mac);
        size_t len = 0;
        if (EVP_MAC_init(ctx, kKey, sizeof(kKey), params) != 1 ||
            EVP_MAC_update(ctx, input.data(), input.size()) != 1 ||
            EVP_MAC_final(ctx, digest, &len, sizeof(digest)) != 1) {
            state.SkipWithError("hmac failed");
        }
        EVP_MAC_CTX_free(ctx);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MAC_free(mac);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

// The short message brings out the fixed cost per call, the long one the speed of the hashing
// itself.
BENCHMARK(BM_Sha256_Tazu)->Arg(64)->Arg(16384);
BENCHMARK(BM_Sha256_Evp)->Arg(64)->Arg(16384);
BENCHMARK(BM_HmacSha256_Tazu)->Arg(64)->Arg(16384);
BENCHMARK(BM_HmacSha256_Evp)->Arg(64)->Arg(16384);
