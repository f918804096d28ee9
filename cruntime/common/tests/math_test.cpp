/*
 * Checks small numeric and byte-level helpers: checked and saturating arithmetic, bit counts,
 * power-of-two rounding, byte order, timestamp conversion, encoding detection, secure zeroing and
 * CPU feature queries. The tests share no state beyond the library's last-error value, which the
 * tables reset where they depend on it. Larger groups are tables of inputs and wanted results,
 * with each row's name or value traced into the failure message. Several expectations assume a
 * 64-bit, little-endian host. CPU features are compared with the flags Linux reports.
 */
#include <tazu/common/math.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tazu/common/byte_order.h>
#include <tazu/common/cpu_feature.h>
#include <tazu/common/encoding_detect.h>
#include <tazu/common/timestamp.h>
#include <tazu/common/zero.h>

namespace {

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

TEST(CheckedArithmetic, U64Table) {
    struct Case {
        const char *name;
        // The add, sub and mul functions share this signature, which lets one loop run rows for
        // all three.
        int (*fn)(uint64_t, uint64_t, uint64_t *);
        uint64_t a;
        uint64_t b;
        bool ok;
        // Compared only when ok is true; failing rows hold 0 as a filler.
        uint64_t want;
    };
    const Case cases[] = {
        {"add", tazu_add_u64_checked, 1, 2, true, 3},
        {"add to max", tazu_add_u64_checked, kU64Max - 1, 1, true, kU64Max},
        {"add wraps", tazu_add_u64_checked, kU64Max, 1, false, 0},
        {"sub", tazu_sub_u64_checked, 5, 3, true, 2},
        {"sub to zero", tazu_sub_u64_checked, 3, 3, true, 0},
        {"sub below zero", tazu_sub_u64_checked, 3, 5, false, 0},
        {"mul", tazu_mul_u64_checked, 1ULL << 31, 1ULL << 32, true, 1ULL << 63},
        {"mul 2^32 x 2^32", tazu_mul_u64_checked, 1ULL << 32, 1ULL << 32, false, 0},
        {"mul by zero", tazu_mul_u64_checked, kU64Max, 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears any error left by the previous row; otherwise a success row could see a stale
        // overflow, or a failing row could pass without raising its own.
        tazu_reset_error();
        uint64_t r = 0;
        EXPECT_EQ(c.fn(c.a, c.b, &r), c.ok ? 0 : -1);
        if (c.ok) {
            EXPECT_EQ(r, c.want);
            EXPECT_EQ(tazu_last_error(), 0);
        } else {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
        }
    }
}

TEST(CheckedArithmetic, U32AndSizeFormsUseTheirOwnWidth) {
    uint32_t r32 = 0;
    EXPECT_EQ(tazu_add_u32_checked(UINT32_MAX, 1, &r32), -1);
    // 2^16 * 2^16 is 2^32, one more than a 32-bit value holds; the next line's 2^31 still fits. An
    // implementation working in 64 bits without a range check would wrongly accept the first.
    EXPECT_EQ(tazu_mul_u32_checked(1u << 16, 1u << 16, &r32), -1);
    EXPECT_EQ(tazu_mul_u32_checked(1u << 16, 1u << 15, &r32), 0);
    EXPECT_EQ(r32, 1u << 31);
    EXPECT_EQ(tazu_sub_u32_checked(0, 1, &r32), -1);
    size_t rs = 0;
    EXPECT_EQ(tazu_add_size_checked(SIZE_MAX, 1, &rs), -1);
    EXPECT_EQ(tazu_sub_size_checked(1, 2, &rs), -1);
    // SIZE_MAX / 2 + 1 is 2^63, and doubling it gives 2^64, which is just too large. Without the +
    // 1 the product is 2^64 - 2 and fits.
    EXPECT_EQ(tazu_mul_size_checked(SIZE_MAX / 2 + 1, 2, &rs), -1);
    EXPECT_EQ(tazu_mul_size_checked(SIZE_MAX / 2, 2, &rs), 0);
}

TEST(SaturatingArithmetic, ClampsAtTheEnds) {
    EXPECT_EQ(tazu_mul_u64_saturating(1ULL << 32, 1ULL << 32), kU64Max);
    EXPECT_EQ(tazu_sub_u32_saturating(3, 5), 0u);
    EXPECT_EQ(tazu_add_u32_saturating(UINT32_MAX, 7), UINT32_MAX);
    EXPECT_EQ(tazu_add_u64_saturating(kU64Max, 1), kU64Max);
    // Reaches the maximum exactly, with no clamping needed; the u64 line above goes one past it.
    EXPECT_EQ(tazu_add_size_saturating(SIZE_MAX - 1, 1), SIZE_MAX);
    EXPECT_EQ(tazu_sub_size_saturating(1, SIZE_MAX), 0u);
    EXPECT_EQ(tazu_mul_size_saturating(SIZE_MAX / 2, 3), SIZE_MAX);
    // 70000 * 70000 is 4,900,000,000, above the 32-bit maximum of 4,294,967,295.
    EXPECT_EQ(tazu_mul_u32_saturating(70000, 70000), UINT32_MAX);
    EXPECT_EQ(tazu_sub_u64_saturating(10, 4), 6u);
}

TEST(CheckedArithmetic, SumOfMany) {
    // Starts at 99 so that the sum of no terms has to be written as 0, not merely left alone.
    size_t r = 99;
    EXPECT_EQ(tazu_add_size_checked_varargs(0, &r), 0);
    EXPECT_EQ(r, 0u);
    // The operands are variadic and get no conversion to a declared type, so each must already be
    // a size_t. A plain int literal would be passed with the wrong width.
    EXPECT_EQ(tazu_add_size_checked_varargs(3, &r, size_t{1}, size_t{2}, size_t{3}), 0);
    EXPECT_EQ(r, 6u);
    tazu_reset_error();
    // The first two operands add up to exactly SIZE_MAX; only the last one overflows, so the check
    // has to cover each step of the sum.
    EXPECT_EQ(tazu_add_size_checked_varargs(3, &r, SIZE_MAX - 1, size_t{1}, size_t{1}), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
}

TEST(Bits, LeadingAndTrailingZeros) {
    // For zero the answer is the full width of the type. The compiler builtins for these counts
    // leave zero undefined, so it needs its own handling.
    EXPECT_EQ(tazu_clz_u32(0), 32u);
    EXPECT_EQ(tazu_clz_u32(1), 31u);
    EXPECT_EQ(tazu_clz_i32(-1), 0u);
    EXPECT_EQ(tazu_clz_u64(0), 64u);
    // Bit 40 is the highest one set, leaving bits 63 down to 41 above it: 23 zeros.
    EXPECT_EQ(tazu_clz_u64(1ULL << 40), 23u);
    EXPECT_EQ(tazu_clz_i64(-1), 0u);
    EXPECT_EQ(tazu_clz_size(1), 63u);
    EXPECT_EQ(tazu_ctz_u32(0), 32u);
    EXPECT_EQ(tazu_ctz_u32(8), 3u);
    // INT32_MIN has only its sign bit set, so 31 zeros lie below it.
    EXPECT_EQ(tazu_ctz_i32(INT32_MIN), 31u);
    EXPECT_EQ(tazu_ctz_u64(0), 64u);
    EXPECT_EQ(tazu_ctz_u64(1ULL << 63), 63u);
    EXPECT_EQ(tazu_ctz_i64(2), 1u);
    EXPECT_EQ(tazu_ctz_size(0), 64u);
}

TEST(Bits, PowersOfTwo) {
    // Zero needs an explicit test, because the usual n & (n - 1) trick yields 0 for it as well.
    EXPECT_FALSE(tazu_is_power_of_two(0));
    EXPECT_TRUE(tazu_is_power_of_two(1));
    EXPECT_FALSE(tazu_is_power_of_two(6));
    EXPECT_TRUE(tazu_is_power_of_two(size_t{1} << 63));
    struct Case {
        size_t n;
        bool ok;
        size_t want;
    };
    // Zero rounds up to 1 and exact powers stay as they are. Anything above 2^63 would need 2^64,
    // which a 64-bit size_t cannot hold, so it is reported as overflow.
    const Case cases[] = {
        {0, true, 1},
        {1, true, 1},
        {3, true, 4},
        {4, true, 4},
        {5, true, 8},
        {size_t{1} << 63, true, size_t{1} << 63},
        {(size_t{1} << 62) + 1, true, size_t{1} << 63},
        {(size_t{1} << 63) + 1, false, 0},
        {SIZE_MAX, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        size_t r = 0;
        tazu_reset_error();
        EXPECT_EQ(tazu_round_up_to_power_of_two(c.n, &r), c.ok ? 0 : -1);
        if (c.ok) {
            EXPECT_EQ(r, c.want);
        } else {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
        }
    }
}

TEST(MinMax, OrdinaryComparison) {
    EXPECT_EQ(tazu_min_i8(-3, 2), -3);
    EXPECT_EQ(tazu_max_u8(3, 200), 200);
    EXPECT_EQ(tazu_min_i64(INT64_MIN, 0), INT64_MIN);
    EXPECT_EQ(tazu_max_size(SIZE_MAX, 0), SIZE_MAX);
    EXPECT_EQ(tazu_min_int(-1, 1), -1);
    EXPECT_EQ(tazu_max_double(-0.5, -1.5), -0.5);
    // With NaN the rule returns the second operand.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(tazu_min_float(nan, 1.0f), 1.0f);
    EXPECT_EQ(tazu_max_float(nan, 1.0f), 1.0f);
}

TEST(ByteOrder, SwapsAndBigEndianLoadsAndStores) {
    // The swapped values below hold only on a little-endian host, so this states the assumption
    // first.
    EXPECT_FALSE(tazu_is_big_endian());
    EXPECT_EQ(tazu_hton16(0x1234), 0x3412);
    EXPECT_EQ(tazu_ntoh32(0x12345678u), 0x78563412u);
    EXPECT_EQ(tazu_hton64(0x0102030405060708ULL), 0x0807060504030201ULL);
    // Only the round trip is compared, since a swapped float may be an odd bit pattern with no
    // useful value of its own.
    EXPECT_EQ(tazu_ntohf32(tazu_htonf32(1.5f)), 1.5f);
    EXPECT_EQ(tazu_ntohf64(tazu_htonf64(-2.25)), -2.25);

    uint8_t bytes[8] = {};
    tazu_write_u16(0xABCD, bytes);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(tazu_read_u16(bytes), 0xABCD);
    // Only the low 24 bits are stored: the 0xFF on top is dropped, leaving bytes 12 34 56.
    tazu_write_u24(0xFF123456u, bytes);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[2], 0x56);
    EXPECT_EQ(tazu_read_u24(bytes), 0x123456u);
    tazu_write_u32(0x01020304u, bytes);
    EXPECT_EQ(bytes[3], 0x04);
    EXPECT_EQ(tazu_read_u32(bytes), 0x01020304u);
    tazu_write_u64(0x0102030405060708ULL, bytes);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[7], 0x08);
    EXPECT_EQ(tazu_read_u64(bytes), 0x0102030405060708ULL);
}

TEST(Timestamp, ConversionTable) {
    struct Case {
        const char *name;
        uint64_t ts;
        uint64_t from;
        uint64_t to;
        uint64_t want;
        // Counted in ticks of the source unit: 1999 ms becomes 1 s with 999 ms left over.
        uint64_t want_remainder;
    };
    // A remainder is reported when the source frequency is a multiple of the target. Going from 3
    // to 2 ticks per second, 10 becomes 20 / 3 = 6 and the remainder is 0. The large row would
    // overflow if the value were multiplied before dividing.
    const Case cases[] = {
        {"1999 ms to s", 1999, TAZU_TIMESTAMP_MILLIS, TAZU_TIMESTAMP_SECS, 1, 999},
        {"3 s to ns", 3, TAZU_TIMESTAMP_SECS, TAZU_TIMESTAMP_NANOS, 3000000000ULL, 0},
        {"1234567 ns to us", 1234567, TAZU_TIMESTAMP_NANOS, TAZU_TIMESTAMP_MICROS, 1234, 567},
        {"saturates", kU64Max, TAZU_TIMESTAMP_SECS, TAZU_TIMESTAMP_NANOS, kU64Max, 0},
        {"no exact divisor", 10, 3, 2, 6, 0},
        {"same unit", 42, 1000, 1000, 42, 0},
        {"large ns to ms keeps precision",
         kU64Max,
         TAZU_TIMESTAMP_NANOS,
         TAZU_TIMESTAMP_MILLIS,
         kU64Max / 1000000,
         kU64Max % 1000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting value 77 shows that the function writes the remainder even when it is 0.
        uint64_t remainder = 77;
        EXPECT_EQ(tazu_timestamp_convert_u64(c.ts, c.from, c.to, &remainder), c.want);
        EXPECT_EQ(remainder, c.want_remainder);
        EXPECT_EQ(tazu_timestamp_convert_u64(c.ts, c.from, c.to, nullptr), c.want);
    }
    uint64_t remainder = 0;
    EXPECT_EQ(tazu_timestamp_convert(1999, TAZU_TIMESTAMP_MILLIS, TAZU_TIMESTAMP_SECS, &remainder), 1u);
    EXPECT_EQ(remainder, 999u);
}

TEST(TimestampDeathTest, ZeroFrequencyIsFatal) {
    // A frequency of zero would mean dividing by zero, so it ends the process instead of returning
    // an error.
    EXPECT_DEATH(tazu_timestamp_convert_u64(1, 0, 1, nullptr), "Fatal error condition occurred");
}

TEST(EncodingDetect, ByteOrderMarksAndAscii) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        tazu_text_encoding want;
        bool utf8;
    };
    // The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer
    // one has to be tried first. Without a mark, pure ASCII is recognised and anything else stays
    // unknown, even when it happens to be valid UTF-8.
    const Case cases[] = {
        {"empty", {}, TAZU_TEXT_ASCII, true},
        {"UTF-32 LE BOM", {0xFF, 0xFE, 0x00, 0x00, 0x41}, TAZU_TEXT_UTF32, false},
        {"UTF-32 BE BOM", {0x00, 0x00, 0xFE, 0xFF}, TAZU_TEXT_UTF32, false},
        {"UTF-16 LE BOM", {0xFF, 0xFE, 0x41}, TAZU_TEXT_UTF16, false},
        {"UTF-16 BE BOM", {0xFE, 0xFF}, TAZU_TEXT_UTF16, false},
        {"UTF-8 BOM", {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, TAZU_TEXT_UTF8, true},
        {"non-ASCII without BOM", {0x41, 0xC3, 0xA9}, TAZU_TEXT_UNKNOWN, false},
        {"ASCII", {0x41, 0x42}, TAZU_TEXT_ASCII, true},
        {"truncated UTF-8 BOM", {0xEF, 0xBB}, TAZU_TEXT_UNKNOWN, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tazu_text_detect_encoding(c.bytes.data(), c.bytes.size()), c.want);
        // Plain ASCII counts as UTF-8 too, including empty input, for which data() may be null.
        EXPECT_EQ(tazu_text_is_utf8(c.bytes.data(), c.bytes.size()), c.utf8);
    }
}

TEST(Memory, SecureZeroAndZeroTest) {
    uint8_t bytes[16];
    std::memset(bytes, 0x7E, sizeof(bytes));
    EXPECT_FALSE(tazu_is_mem_zeroed(bytes, sizeof(bytes)));
    tazu_secure_zero(bytes, 8);
    EXPECT_TRUE(tazu_is_mem_zeroed(bytes, 8));
    // Nine bytes take in the first untouched 0x7E, which shows that exactly eight were cleared.
    EXPECT_FALSE(tazu_is_mem_zeroed(bytes, 9));
    // A null pointer must be ignored even with a non-zero length, and a zero length must leave the
    // buffer alone.
    tazu_secure_zero(nullptr, 8);
    tazu_secure_zero(bytes + 8, 0);
    EXPECT_EQ(bytes[8], 0x7E);
    EXPECT_TRUE(tazu_is_mem_zeroed(nullptr, 0));
}

// The kernel's own reading of the processor's flags is the oracle.
std::set<std::string> cpuinfoFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix only, without searching the rest of the line.
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string w; words >> w;) {
                flags.insert(w);
            }
            // The first processor's entry is enough; later ones are not read.
            break;
        }
    }
    return flags;
}

TEST(CpuFeatures, AgreeWithTheKernelsFlags) {
    auto flags = cpuinfoFlags();
#if defined(__x86_64__)
    ASSERT_FALSE(flags.empty());
    auto has = [&](const char *f) { return flags.count(f) == 1; };
    EXPECT_EQ(tazu_cpu_has_feature(TAZU_CPU_FEATURE_CLMUL), has("pclmulqdq"));
    EXPECT_EQ(tazu_cpu_has_feature(TAZU_CPU_FEATURE_SSE_4_1), has("sse4_1"));
    EXPECT_EQ(tazu_cpu_has_feature(TAZU_CPU_FEATURE_SSE_4_2), has("sse4_2"));
    EXPECT_EQ(tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX2), has("avx2"));
    EXPECT_EQ(tazu_cpu_has_feature(TAZU_CPU_FEATURE_BMI2), has("bmi2"));
    // The library reports AVX512 as one feature, true only when these four separate kernel flags
    // are present together.
    EXPECT_EQ(
        tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX512),
        has("avx512f") && has("avx512bw") && has("avx512dq") && has("avx512vl"));
    EXPECT_EQ(tazu_cpu_has_feature(TAZU_CPU_FEATURE_VPCLMULQDQ), has("vpclmulqdq"));
    for (auto f : {TAZU_CPU_FEATURE_ARM_CRC, TAZU_CPU_FEATURE_ARM_PMULL, TAZU_CPU_FEATURE_ARM_CRYPTO}) {
        EXPECT_FALSE(tazu_cpu_has_feature(f));
    }
#else
    (void)flags;
#endif
    // COUNT is the end marker of the enumeration, not a feature, so asking for it must give false.
    EXPECT_FALSE(tazu_cpu_has_feature(TAZU_CPU_FEATURE_COUNT));
}

} // namespace
