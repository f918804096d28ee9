// The facade's hot paths against the best peer installed here, each pair timed in turns inside one benchmark so
// that the ratio ("ratio": ours over the peer's throughput) comes from one run on the same noisy machine:
// computeCRC32 against zlib's crc32 and computeSHA256 against OpenSSL's EVP on 1 MiB; CBOR encoding and decoding
// of a nested 64 KiB document against libcbor alone (its item tree serialised, and loaded).
#include "runtimekit/CBORDecoder.h"
#include "runtimekit/CBOREncoder.h"
#include "runtimekit/Checksums.h"
#include "runtimekit/CommonRuntimeKit.h"
#include "runtimekit/Hash.h"

#include "InTurns.h"

#include <benchmark/benchmark.h>
#include <cbor.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace runtimekit {
namespace {

// Builds its inputs from generators with constant seeds, so runs measure the same data, and hands
// inTurns two lambdas per benchmark, the facade's first and the peer's second. Inputs are prepared
// before inTurns starts its clock; only the lambda bodies are timed. The checksum and hash pairs
// read one buffer of random bytes. The CBOR pairs share document(): for encoding, toLibcbor
// mirrors its tree so both sides write the same content, and for decoding both sides read the
// bytes CBOREncoder made of it. Results go through benchmark::DoNotOptimize, without which the
// compiler could drop the work.
std::vector<std::uint8_t> randomBytes(std::size_t n) {
    std::mt19937 random(1321);
    std::vector<std::uint8_t> bytes(n);
    for (auto &b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

void BM_CRC32_AgainstZlib(benchmark::State &state) {
    std::vector<std::uint8_t> data = randomBytes(1 << 20);
    inTurns(
        state,
        [&] { benchmark::DoNotOptimize(computeCRC32(data)); },
        [&] { benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size()))); });
    // Doubled because each iteration reads the buffer once per side: 2 MiB for 1 MiB of data. The
    // byte rate therefore blends both sides; ours_us and peer_us tell them apart.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()) * 2);
}
BENCHMARK(BM_CRC32_AgainstZlib);

void BM_SHA256_AgainstEvp(benchmark::State &state) {
    CommonRuntimeKit::initialize();
    std::vector<std::uint8_t> data = randomBytes(1 << 20);
    // Fetched once, outside the timed part, because the lookup among OpenSSL's providers would
    // otherwise be charged to the peer on each call. The reference is owned here and must outlive
    // inTurns.
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    inTurns(
        state,
        [&] { benchmark::DoNotOptimize(computeSHA256(data)); },
        [&] {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            // A new context per call makes the peer pay for set-up and release, as a one-shot hash
            // does.
            EVP_MD_CTX *context = EVP_MD_CTX_new();
            EVP_DigestInit_ex(context, md, nullptr);
            EVP_DigestUpdate(context, data.data(), data.size());
            EVP_DigestFinal_ex(context, digest, &length);
            EVP_MD_CTX_free(context);
            benchmark::DoNotOptimize(digest);
        });
    EVP_MD_free(md);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()) * 2);
}
BENCHMARK(BM_SHA256_AgainstEvp);

// A nested document of about 64 KiB: records of texts, numbers, flags, bytes and lists.
CBORType document() {
    // The constant seed gives the encoding and decoding benchmarks the same document, though each
    // calls document() itself.
    std::mt19937 random(8949);
    CBORType::Array records;
    for (int i = 0; i < 400; ++i) {
        CBORType::Array tags;
        for (int t = 0; t < 4; ++t) {
            tags.push_back(CBORType::text("tag-" + std::to_string(random() % 1000)));
        }
        // Entries of a braced list are evaluated left to right, which fixes the draw each field
        // gets. For delta the cast comes before the minus sign, since negating the generator's
        // unsigned result would wrap; the values run from -99999 to 0.
        CBORType::Map record = {
            {"id", CBORType::uint(random())},
            {"name", CBORType::text("record number " + std::to_string(i))},
            {"score", CBORType::double_(static_cast<double>(random()) / 3.0)},
            {"delta", CBORType::int_(-static_cast<std::int64_t>(random() % 100000))},
            {"active", CBORType::bool_(i % 3 == 0)},
            {"blob", CBORType::bytes(CBORType::Bytes(24, static_cast<std::uint8_t>(i)))},
            {"tags", CBORType::array(std::move(tags))},
            {"owner", CBORType::map({{"region", CBORType::text("us-east-1")}, {"zone", CBORType::uint(3)}})},
        };
        records.push_back(CBORType::map(std::move(record)));
    }
    return CBORType::map({{"version", CBORType::uint(1)}, {"records", CBORType::array(std::move(records))}});
}

// The same tree as libcbor items.
cbor_item_t *toLibcbor(const CBORType &value) {
    // Picks the libcbor constructor by the type held and recurses for arrays and maps. The caller
    // owns one reference to the returned item and has to release it.
    return std::visit(
        [](const auto &v) -> cbor_item_t * {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::uint64_t>) {
                return cbor_build_uint64(v);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                // CBOR stores a negative n as the unsigned number -1 - n, which in two's
                // complement is ~n: -5 is stored as 4. The complement also holds for the smallest
                // int64_t, where negating would overflow. Zero and above have no negative form, so
                // they become unsigned items.
                return v >= 0 ? cbor_build_uint64(static_cast<std::uint64_t>(v))
                              : cbor_build_negint64(~static_cast<std::uint64_t>(v));
            } else if constexpr (std::is_same_v<V, double>) {
                return cbor_build_float8(v);
            } else if constexpr (std::is_same_v<V, bool>) {
                return cbor_build_bool(v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                return cbor_build_stringn(v.data(), v.size());
            } else if constexpr (std::is_same_v<V, CBORType::Bytes>) {
                return cbor_build_bytestring(v.data(), v.size());
            } else if constexpr (std::is_same_v<V, CBORType::Array>) {
                cbor_item_t *array = cbor_new_definite_array(v.size());
                for (const CBORType &element : v) {
                    cbor_item_t *item = toLibcbor(element);
                    // The array takes its own reference, so the local one is dropped next;
                    // otherwise the element would outlive the array and leak.
                    cbor_array_push(array, item);
                    cbor_decref(&item);
                }
                return array;
            } else if constexpr (std::is_same_v<V, CBORType::Map>) {
                cbor_item_t *map = cbor_new_definite_map(v.size());
                for (const auto &[key, member] : v) {
                    cbor_item_t *k = cbor_build_stringn(key.data(), key.size());
                    cbor_item_t *m = toLibcbor(member);
                    // As with arrays, the map holds its own references to key and value, and both
                    // local ones are released.
                    cbor_map_add(map, cbor_pair{k, m});
                    cbor_decref(&k);
                    cbor_decref(&m);
                }
                return map;
            } else {
                return cbor_new_null();
            }
        },
        value.value());
}

void BM_CBOREncode_AgainstLibcbor(benchmark::State &state) {
    CBORType tree = document();
    // Built ahead, so the peer is timed for serialising alone.
    cbor_item_t *item = toLibcbor(tree);
    std::size_t size = 0;
    inTurns(
        state,
        [&] {
            CBOREncoder encoder;
            encoder.encode(tree);
            std::vector<std::uint8_t> bytes = encoder.getEncoded();
            // Each run produces the same length, so the last one stands for the document in the
            // counter below.
            size = bytes.size();
            benchmark::DoNotOptimize(bytes.data());
        },
        [&] {
            unsigned char *buffer = nullptr;
            std::size_t capacity = 0;
            // Allocates the buffer itself and leaves it to the caller, hence the free in each
            // turn.
            std::size_t written = cbor_serialize_alloc(item, &buffer, &capacity);
            benchmark::DoNotOptimize(written);
            std::free(buffer);
        });
    // Dropping the root's last reference frees the whole tree. It has to follow inTurns, whose
    // peer lambda reads the item.
    cbor_decref(&item);
    state.counters["document_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CBOREncode_AgainstLibcbor);

void BM_CBORDecode_AgainstLibcbor(benchmark::State &state) {
    CBOREncoder encoder;
    encoder.encode(document());
    const std::vector<std::uint8_t> bytes = encoder.getEncoded();
    inTurns(
        state,
        [&] {
            CBORDecoder decoder(bytes);
            benchmark::DoNotOptimize(decoder.popNext());
        },
        [&] {
            cbor_load_result result{};
            cbor_item_t *item = cbor_load(bytes.data(), bytes.size(), &result);
            // cbor_load gives null when it cannot parse the bytes; returning here keeps
            // cbor_decref from being handed a null item.
            if (item == nullptr) {
                state.SkipWithError("libcbor could not load the document");
                return;
            }
            // Freeing the tree falls inside the peer's time.
            cbor_decref(&item);
        });
    state.counters["document_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CBORDecode_AgainstLibcbor);

} // namespace
} // namespace runtimekit
