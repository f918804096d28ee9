/*
 * Checks the CRC-32, CRC-32C and CRC-64/NVME functions against answers obtained elsewhere:
 * catalogue check values, zlib, ISA-L and a bit-at-a-time loop. The slicing tables are recomputed
 * from the polynomials, which matters because the long sweeps use the table versions as a
 * reference. The CrcPath cases run once per implementation path: SetUp switches the library to
 * that path, the body calls the ordinary public functions, and TearDown switches back to the
 * library's own choice. That selection is state held inside the library and shared by the tests,
 * so one that forces a path has to restore it.
 */
#include <tazu/checksums/crc.h>

#include "crc_private.h"
#include "crc_tables.h"

#include <tazu/common/cpu_feature.h>

#include <gtest/gtest.h>
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The nine ASCII digits over which CRC catalogues define their check value. It is a byte array and
// not a string literal, so sizeof gives 9 with no terminating zero in the sum.
const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The polynomials as the catalogue writes them (most significant bit first, as crc.h names them).
constexpr uint32_t kCrc32Polynomial = 0x04C11DB7u;
constexpr uint32_t kCrc32cPolynomial = 0x1EDC6F41u;
constexpr uint64_t kCrc64NvmePolynomial = 0xAD93D23594C93659ull;

// Mirrors the bits of v, so that bit i ends at position width - 1 - i. For the 8-bit value 0x01,
// the first round sets r to 1 and the seven rounds after it shift in zeros, which leaves 0x80.
template <typename T> constexpr T reflected(T v) {
    T r = 0;
    for (size_t i = 0; i < sizeof(T) * 8; ++i) {
        // Types narrower than int are shifted as int, so the cast drops the bits that moved past
        // the width of T.
        r = static_cast<T>((r << 1) | ((v >> i) & 1));
    }
    return r;
}

// One step of the reflected shift register.
template <typename T> T shiftBit(T crc, T reflectedPolynomial) {
    // The lowest bit is the one leaving the register, and the polynomial is applied only when that
    // bit is 1. With 0xEDB88320, a register of 2 becomes 1, and a register of 1 becomes
    // 0xEDB88320.
    return (crc & 1) ? (crc >> 1) ^ reflectedPolynomial : crc >> 1;
}

// Bit-at-a-time reference, written from the catalogue definition, independent of the slicing tables.
uint64_t bitwiseCrc64Nvme(const uint8_t *p, size_t n, uint64_t previous) {
    // previous is a finished checksum, so inverting it recovers the register as the earlier call
    // left it before its final inversion. A previous of 0 therefore starts from all ones, and n ==
    // 0 returns previous unchanged.
    uint64_t crc = ~previous;
    for (size_t i = 0; i < n; ++i) {
        // The byte goes into the low end because a reflected CRC takes the least significant bit
        // of each byte first.
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) {
            crc = shiftBit(crc, reflected(kCrc64NvmePolynomial));
        }
    }
    return ~crc;
}

// Entry [k][i] is what byte i followed by k zero bytes leaves in a register that started at zero. Returns the first
// entry that differs, or an empty text.
template <typename T, size_t Slices> std::string firstWrongEntry(const T (&table)[Slices][256], T polynomial) {
    for (size_t i = 0; i < 256; ++i) {
        T crc = static_cast<T>(i);
        // crc is carried from one slice to the next and not reset. Eight more shifts append one
        // more zero byte, so slice k is derived from slice k - 1 and a wrong order of the slices
        // is caught too.
        for (size_t k = 0; k < Slices; ++k) {
            for (int b = 0; b < 8; ++b) {
                crc = shiftBit(crc, reflected(polynomial));
            }
            if (table[k][i] != crc) {
                // The search goes through the byte values first and the slices within them, so a
                // fault at [3][1] is reported before one at [0][2].
                return "[" + std::to_string(k) + "][" + std::to_string(i) + "]";
            }
        }
    }
    return "";
}

uint32_t zlibCrc32(const uint8_t *p, size_t n) {
    // zlib does both inversions itself, so a start of 0 gives a value that compares directly with
    // a tazu checksum whose previous value is 0.
    return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

// ISA-L's iSCSI routine neither inverts on entry nor on exit.
uint32_t isalCrc32c(const uint8_t *p, size_t n) {
    // Both inversions are supplied here: all ones go in, which matches a previous value of 0, and
    // the result is flipped on the way out. The const_cast only fits the routine's non-const
    // parameter.
    return ~crc32_iscsi(const_cast<uint8_t *>(p), static_cast<int>(n), 0xFFFFFFFFu);
}

// The standard fixes the output of mt19937 for a given seed, so a failing buffer can be produced
// again from its length and seed.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

TEST(Crc, SlicingTablesFollowFromThePolynomials) {
    EXPECT_EQ(reflected(kCrc32Polynomial), 0xEDB88320u);
    EXPECT_EQ(reflected(kCrc32cPolynomial), 0x82F63B78u);
    EXPECT_EQ(reflected(kCrc64NvmePolynomial), 0x9A6C9329AC4BC9B5ull);
    // Comparing with an empty text instead of testing a bool makes a failure print the indices of
    // the wrong entry.
    EXPECT_EQ(firstWrongEntry(tazu_crc32_table, kCrc32Polynomial), "");
    EXPECT_EQ(firstWrongEntry(tazu_crc32c_table, kCrc32cPolynomial), "");
    EXPECT_EQ(firstWrongEntry(tazu_crc64nvme_table, kCrc64NvmePolynomial), "");
}

TEST(Crc, CatalogueCheckValues) {
    EXPECT_EQ(tazu_checksums_crc32(kCheck, sizeof kCheck, 0), 0xCBF43926u);
    EXPECT_EQ(tazu_checksums_crc32c(kCheck, sizeof kCheck, 0), 0xE3069283u);
    EXPECT_EQ(tazu_checksums_crc64nvme(kCheck, sizeof kCheck, 0), 0xAE8B14860A799888ull);
    EXPECT_EQ(tazu_checksums_crc32_ex(kCheck, sizeof kCheck, 0), 0xCBF43926u);
    EXPECT_EQ(tazu_checksums_crc32c_ex(kCheck, sizeof kCheck, 0), 0xE3069283u);
    EXPECT_EQ(tazu_checksums_crc64nvme_ex(kCheck, sizeof kCheck, 0), 0xAE8B14860A799888ull);
}

TEST(Crc, EmptyOrNegativeLengthReturnsPrevious) {
    EXPECT_EQ(tazu_checksums_crc32(kCheck, 0, 0x1234u), 0x1234u);
    EXPECT_EQ(tazu_checksums_crc32(kCheck, -5, 0x1234u), 0x1234u);
    EXPECT_EQ(tazu_checksums_crc32c(kCheck, -1, 7u), 7u);
    EXPECT_EQ(tazu_checksums_crc64nvme(kCheck, 0, 99u), 99u);
    // A null input with a positive length is treated like an empty one and also hands back the
    // previous value.
    EXPECT_EQ(tazu_checksums_crc64nvme(nullptr, 10, 99u), 99u);
    EXPECT_EQ(tazu_checksums_crc32_ex(kCheck, 0, 5u), 5u);
}

// The value passed on is the finished checksum of the first four digits, not a raw register.
// Feeding it in with the other five digits must give the check value of all nine.
TEST(Crc, ContinuesFromPreviousValue) {
    uint32_t a = tazu_checksums_crc32(kCheck, 4, 0);
    EXPECT_EQ(tazu_checksums_crc32(kCheck + 4, 5, a), 0xCBF43926u);
    uint32_t c = tazu_checksums_crc32c(kCheck, 4, 0);
    EXPECT_EQ(tazu_checksums_crc32c(kCheck + 4, 5, c), 0xE3069283u);
    uint64_t d = tazu_checksums_crc64nvme(kCheck, 4, 0);
    EXPECT_EQ(tazu_checksums_crc64nvme(kCheck + 4, 5, d), 0xAE8B14860A799888ull);
}

// Each path the processor has, forced for all three polynomials, then the choice the library makes by itself.
enum class Path { Table, Sse42, Clmul, Vpclmul, Vpclmul256, Chosen };

class CrcPath : public testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        // Chosen has no counterpart among the library's paths, so it has to be handled before the
        // cast below.
        if (GetParam() == Path::Chosen) {
            tazu_checksums_crc_select_best();
            return;
        }
        // The cast carries the number over unchanged, so the enumerators of Path must stay in the
        // same order as those of tazu_crc_path.
        auto path = static_cast<tazu_crc_path>(GetParam());
        if (!tazu_checksums_crc_force_path(path)) {
            // Skipping in SetUp keeps the test body from running, so a processor without the
            // instructions reports a skip and not a failure. TearDown still runs.
            GTEST_SKIP() << "this processor lacks the path";
        }
    }
    // The forced path outlives the fixture object. Without this reset, tests that run later would
    // stay on the last forced path.
    void TearDown() override { tazu_checksums_crc_select_best(); }
};

TEST_P(CrcPath, RandomBuffersAgreeWithZlibIsalAndBitwiseReference) {
    // This generator only supplies seeds, one per length, so the buffers differ from each other
    // but are the same for each path and in each run.
    std::mt19937 rng(42);
    // Around every switch between lane widths, stream counts and the tables' tail.
    for (size_t len : {1u,   2u,   3u,    4u,    5u,    7u,    8u,    9u,    15u,   16u,    17u,    31u,  32u,
                       33u,  63u,  64u,   100u,  127u,  128u,  129u,  191u,  192u,  255u,   256u,   257u, 511u,
                       512u, 513u, 1000u, 3071u, 3072u, 3073u, 4096u, 6200u, 9216u, 65537u, 200003u}) {
        SCOPED_TRACE(len);
        auto data = randomBytes(len, static_cast<uint32_t>(rng()));
        int n = static_cast<int>(len);
        EXPECT_EQ(tazu_checksums_crc32(data.data(), n, 0), zlibCrc32(data.data(), len));
        // Unlike the iSCSI routine, ISA-L's gzip routine inverts by itself, so it takes 0 and
        // needs no wrapper.
        EXPECT_EQ(tazu_checksums_crc32(data.data(), n, 0), crc32_gzip_refl(0, data.data(), len));
        EXPECT_EQ(tazu_checksums_crc32c(data.data(), n, 0), isalCrc32c(data.data(), len));
        EXPECT_EQ(tazu_checksums_crc64nvme(data.data(), n, 0), bitwiseCrc64Nvme(data.data(), len, 0));
    }
}

TEST_P(CrcPath, EverySplitPointOfAStreamedUpdateAgrees) {
    auto data = randomBytes(600, 7);
    uint32_t want32 = zlibCrc32(data.data(), data.size());
    uint32_t want32c = isalCrc32c(data.data(), data.size());
    uint64_t want64 = bitwiseCrc64Nvme(data.data(), data.size(), 0);
    // Both ends are included, which makes 601 splits. At 0 the first call is empty and at 600 the
    // second one is, so an empty call has to pass its previous value through.
    for (size_t split = 0; split <= data.size(); ++split) {
        SCOPED_TRACE(split);
        int a = static_cast<int>(split);
        int b = static_cast<int>(data.size() - split);
        EXPECT_EQ(tazu_checksums_crc32(data.data() + split, b, tazu_checksums_crc32(data.data(), a, 0)), want32);
        EXPECT_EQ(tazu_checksums_crc32c(data.data() + split, b, tazu_checksums_crc32c(data.data(), a, 0)), want32c);
        EXPECT_EQ(
            tazu_checksums_crc64nvme(data.data() + split, b, tazu_checksums_crc64nvme(data.data(), a, 0)), want64);
    }
}

TEST_P(CrcPath, ResultDoesNotDependOnAlignment) {
    auto data = randomBytes(1100, 11);
    // Room for the largest shift: offset 63 plus 1100 bytes ends at 1163 of 1164.
    std::vector<uint8_t> shifted(data.size() + 64);
    uint32_t want32 = zlibCrc32(data.data(), data.size());
    uint32_t want32c = isalCrc32c(data.data(), data.size());
    uint64_t want64 = bitwiseCrc64Nvme(data.data(), data.size(), 0);
    // Sixty-four consecutive starts cover each address modulo 64, the width of a 512-bit register,
    // wherever the vector itself begins.
    for (size_t offset = 0; offset < 64; ++offset) {
        SCOPED_TRACE(offset);
        // The same content is written again at each offset, so the expected values computed once
        // from data remain valid.
        std::memcpy(shifted.data() + offset, data.data(), data.size());
        const uint8_t *p = shifted.data() + offset;
        int n = static_cast<int>(data.size());
        EXPECT_EQ(tazu_checksums_crc32(p, n, 0), want32);
        EXPECT_EQ(tazu_checksums_crc32c(p, n, 0), want32c);
        EXPECT_EQ(tazu_checksums_crc64nvme(p, n, 0), want64);
    }
}

// Every length up to 4096 from starts off every alignment, against the tables (and zlib and ISA-L for the 32-bit
// ones): each lane width's main loop, its reductions and its tails meet every remainder.
TEST_P(CrcPath, EveryLengthUpTo4096FromUnalignedStartsAgreesWithTheTables) {
    // The largest start is 35, so the longest read ends at byte 4131 of 4160.
    auto data = randomBytes(4096 + 64, 23);
    for (size_t offset : {0u, 1u, 7u, 13u, 32u + 3u}) {
        for (size_t len = 0; len <= 4096; ++len) {
            const uint8_t *p = data.data() + offset;
            int n = static_cast<int>(len);
            // Gives each length its own starting value, cut to 32 bits: 0 for length 0, 0x9E3779B9
            // for 1 and 0x3C6EF372 for 2. A path that mishandles previous cannot hide behind a
            // constant 0.
            uint32_t previous = static_cast<uint32_t>(len * 0x9E3779B9u);
            // This local hides zlib's function of the same name for the rest of the block, so zlib
            // has to be reached through zlibCrc32.
            uint32_t crc32 = tazu_checksums_crc32(p, n, previous);
            uint32_t crc32c = tazu_checksums_crc32c(p, n, previous);
            uint64_t crc64 = tazu_checksums_crc64nvme(p, n, previous);
            // The table versions are compared with the varying previous value. The zlib and ISA-L
            // wrappers take no previous value, so those comparisons start again from 0, and length
            // 0 is expected to give 0 without calling ISA-L.
            if (crc32 != tazu_checksums_crc32_sw(p, n, previous) ||
                crc32c != tazu_checksums_crc32c_sw(p, n, previous) ||
                crc64 != tazu_checksums_crc64nvme_sw(p, n, previous) ||
                tazu_checksums_crc32(p, n, 0) != zlibCrc32(p, len) ||
                tazu_checksums_crc32c(p, n, 0) != (len == 0 ? 0 : isalCrc32c(p, len))) {
                // Reports the first mismatch and stops, since a broken path could otherwise fail
                // in up to 20485 combinations.
                ADD_FAILURE() << "length " << len << " from offset " << offset;
                return;
            }
        }
    }
}

// CRC-32C of every length from 4096 to 8192, where the crc32 instruction and the folding lanes may share each chunk of
// the input: a few chunks, then every remainder after them, against the tables and ISA-L; then a long one.
TEST_P(CrcPath, Crc32cOfEveryLengthFrom4096To8192AgreesWithTheTablesAndIsal) {
    auto data = randomBytes(8192 + 8, 29);
    for (size_t offset : {0u, 5u}) {
        for (size_t len = 4096; len <= 8192; ++len) {
            const uint8_t *p = data.data() + offset;
            int n = static_cast<int>(len);
            uint32_t previous = static_cast<uint32_t>(len * 0x9E3779B9u);
            if (tazu_checksums_crc32c(p, n, previous) != tazu_checksums_crc32c_sw(p, n, previous) ||
                tazu_checksums_crc32c(p, n, 0) != isalCrc32c(p, len)) {
                ADD_FAILURE() << "length " << len << " from offset " << offset;
                return;
            }
        }
    }
    // And one long enough for the loop to prefetch ahead.
    auto longer = randomBytes((4u << 20) + 777, 37);
    // The buffer has 4195081 bytes, and starting one byte in leaves 4195080 to sum from an odd
    // offset into it.
    EXPECT_EQ(
        tazu_checksums_crc32c(longer.data() + 1, static_cast<int>(longer.size() - 1), 0),
        isalCrc32c(longer.data() + 1, longer.size() - 1));
}

// The checksum with its copy: the same value as the checksum alone, the bytes copied exactly and nothing written
// around them, for every length to 300 and long ones (each lane width's loops and tails), from and to unaligned
// addresses, continuing from a previous value; in pieces through the _ex form as well.
TEST_P(CrcPath, CopyingChecksumEqualsTheChecksumAndCopiesExactly) {
    constexpr size_t kGuard = 64;
    auto data = randomBytes(70000 + 64, 31);
    std::vector<size_t> lengths;
    for (size_t len = 0; len <= 300; ++len) {
        lengths.push_back(len);
    }
    for (size_t len : {511u, 512u, 513u, 4095u, 4096u, 16384u + 75u, 65536u, 69999u}) {
        lengths.push_back(len);
    }
    for (size_t from : {0u, 3u, 17u}) {
        for (size_t to : {0u, 1u, 13u}) {
            for (size_t len : lengths) {
                const uint8_t *input = data.data() + from;
                // The room is len + 144 bytes filled with 0xA5. With the data starting at 64 + to,
                // at least 64 guard bytes lie before it and 80 - to, so at least 67, after it.
                std::vector<uint8_t> room(len + 2 * kGuard + 16, 0xA5);
                uint8_t *destination = room.data() + kGuard + to;
                const int n = static_cast<int>(len);
                const uint32_t previous = static_cast<uint32_t>(len * 0x9E3779B9u);
                const uint32_t crc = tazu_checksums_crc32_copy(destination, input, n, previous);
                const bool copied = len == 0 || std::memcmp(destination, input, len) == 0;
                bool untouched = true;
                // Scans the whole room. The bytes of [destination, destination + len) are exempt,
                // and any other byte that no longer holds 0xA5 means a write outside the copy.
                for (size_t i = 0; i < room.size(); ++i) {
                    const bool inside = room.data() + i >= destination && room.data() + i < destination + len;
                    untouched = untouched && (inside || room[i] == 0xA5);
                }
                if (crc != tazu_checksums_crc32(input, n, previous) || !copied || !untouched) {
                    ADD_FAILURE() << "length " << len << " from offset " << from << " to offset " << to
                                  << (copied ? "" : ": bytes differ") << (untouched ? "" : ": wrote outside");
                    return;
                }
            }
        }
    }
    std::vector<uint8_t> copy(70000);
    uint32_t crc = tazu_checksums_crc32_copy_ex(copy.data(), data.data(), 30001, 0);
    // The second piece starts at 30001 in both buffers and continues from the first piece's
    // checksum, so the two together must equal one pass over all 70000 bytes.
    crc = tazu_checksums_crc32_copy_ex(copy.data() + 30001, data.data() + 30001, 70000 - 30001, crc);
    EXPECT_EQ(crc, zlibCrc32(data.data(), 70000));
    EXPECT_EQ(std::memcmp(copy.data(), data.data(), copy.size()), 0);
    // A null input or a negative length returns the previous value, as in the functions that do
    // not copy.
    EXPECT_EQ(tazu_checksums_crc32_copy(copy.data(), nullptr, 10, 7u), 7u);
    EXPECT_EQ(tazu_checksums_crc32_copy(copy.data(), data.data(), -1, 7u), 7u);
}

// Supplies the last part of each test's name. The array is indexed by the enumerator, so it must
// follow the order of Path, and GoogleTest accepts only letters, digits and underscores here.
std::string pathName(const testing::TestParamInfo<Path> &info) {
    static const char *const names[] = {"Table", "Sse42", "Clmul", "Vpclmul", "Vpclmul256", "Chosen"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(
    Paths,
    CrcPath,
    testing::Values(Path::Table, Path::Sse42, Path::Clmul, Path::Vpclmul, Path::Vpclmul256, Path::Chosen),
    pathName);

// A plain TEST despite the shared name: it does not use the fixture, runs once and forces no path.
TEST(CrcPath, EachPathIsThereExactlyWhenTheProcessorHasItsInstructions) {
    EXPECT_TRUE(tazu_checksums_crc_path_available(TAZU_CRC_PATH_TABLE));
#if defined(__x86_64__)
    // Carry-less multiplication is needed by each accelerated path, including the one named after
    // SSE 4.2.
    bool clmul = tazu_cpu_has_feature(TAZU_CPU_FEATURE_CLMUL);
    EXPECT_EQ(
        tazu_checksums_crc_path_available(TAZU_CRC_PATH_SSE42),
        clmul && tazu_cpu_has_feature(TAZU_CPU_FEATURE_SSE_4_2));
    EXPECT_EQ(
        tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL),
        clmul && tazu_cpu_has_feature(TAZU_CPU_FEATURE_SSE_4_1));
    EXPECT_EQ(
        tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL),
        tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL) && tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX512) &&
            tazu_cpu_has_feature(TAZU_CPU_FEATURE_VPCLMULQDQ));
    // The 256-bit path needs both the SSE 4.2 and the CLMUL path, while the AVX-512 one above
    // builds on CLMUL alone.
    EXPECT_EQ(
        tazu_checksums_crc_path_available(TAZU_CRC_PATH_VPCLMUL256),
        tazu_checksums_crc_path_available(TAZU_CRC_PATH_SSE42) &&
            tazu_checksums_crc_path_available(TAZU_CRC_PATH_CLMUL) && tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX2) &&
            tazu_cpu_has_feature(TAZU_CPU_FEATURE_VPCLMULQDQ));
#else
    EXPECT_FALSE(tazu_checksums_crc_path_available(TAZU_CRC_PATH_SSE42));
#endif
    // The count is one past the last path, so it serves as an out-of-range value that both the
    // query and the forcing call must refuse.
    EXPECT_FALSE(tazu_checksums_crc_path_available(TAZU_CRC_PATH_COUNT));
    EXPECT_FALSE(tazu_checksums_crc_force_path(TAZU_CRC_PATH_COUNT));
}

TEST(Crc, IsalCrc64EcmaShapeIsNotNvme) {
    // ISA-L lacks the NVME polynomial: its reflected ECMA routine (CRC-64/XZ) has the same shape but another check
    // value, which is why the benchmark compares speed only.
    EXPECT_EQ(crc64_ecma_refl(0, kCheck, sizeof kCheck), 0x995DC9BBDF1939FAull);
    EXPECT_NE(crc64_ecma_refl(0, kCheck, sizeof kCheck), tazu_checksums_crc64nvme(kCheck, sizeof kCheck, 0));
}

} // namespace
