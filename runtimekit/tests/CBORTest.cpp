/*
 * Checks the CBOR encoder and decoder against fixed byte strings and against Python's cbor2. Table
 * tests write their input as hex, run it through decodeAll or a CBOREncoder, and compare items,
 * failure code or output hex. Further tests cover tags inside containers, the nesting ceiling and
 * huge counts. The round trips generate random trees on one side, pass them through the other
 * library and compare what comes back by position. Both generators use fixed seeds, so a failing
 * tree can be produced again.
 */
#include "runtimekit/CBORDecoder.h"
#include "runtimekit/CBOREncoder.h"
#include "runtimekit/Checksums.h"
#include "runtimekit/CommonRunTimeError.h"

#include <platform/testing/Python.h>

#include <tazu/common/error.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace runtimekit {
namespace {

using C = CBORType;

// Spaces are dropped before the digits are paired, so "a1010 2" reads as a1 01 02. The bound i + 1
// < size leaves out an odd last digit and also holds for an empty text, where size - 1 would wrap
// around. A character that is not a hex digit can make std::stoul throw.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char ch : hex) {
        if (ch != ' ') {
            digits += ch;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// One encoder takes all the values, so the result is their encodings end to end, without a
// separator.
std::string encodedHex(std::initializer_list<C> values) {
    CBOREncoder encoder;
    for (const C &value : values) {
        encoder.encode(value);
    }
    return encodeToHexString(encoder.getEncoded());
}

// Every item of |hex|, or the code of the first failure (then the items before it).
struct Decoded {
    std::vector<C> items;
    int failure = 0;
};

// Collects top-level items until the input ends or one fails. The items read before a failure are
// kept, so a test can check both how far decoding came and why it stopped.
Decoded decodeAll(std::vector<std::uint8_t> bytes) {
    Decoded decoded;
    CBORDecoder decoder(std::move(bytes));
    while (decoder.hasNext()) {
        try {
            decoded.items.push_back(decoder.popNext());
        } catch (const CommonRunTimeError &error) {
            decoded.failure = error.crtError().code;
            // Leaving the loop matters: the nesting test below shows that a failed decoder throws
            // again on the next pop, so going on would bring no further items.
            break;
        }
    }
    return decoded;
}

// The elements are unsigned items, the kind the decoder gives for non-negative integers. Signed
// ones would compare unequal even with the same numbers.
C arrayOf(std::initializer_list<std::uint64_t> values) {
    C::Array elements;
    for (std::uint64_t v : values) {
        elements.push_back(C::uint(v));
    }
    return C::array(std::move(elements));
}

// Twenty-five elements is past 23, the largest count a CBOR head byte holds by itself. The array
// therefore starts with two bytes, 98 19, and its last two elements also take two bytes each, 18
// 18 and 18 19.
C::Array oneToTwentyFive() {
    C::Array elements;
    for (std::uint64_t v = 1; v <= 25; ++v) {
        elements.push_back(C::uint(v));
    }
    return elements;
}

// Each row must decode to exactly the listed items, or fail with the given code and no items
// before it. Floats of half, single and double width all become doubles, and indefinite lengths
// give the same values as definite ones.
TEST(CBORDecoder, ReadsTheExamplesOfRfc8949AppendixA) {
    struct Case {
        const char *hex;
        std::vector<C> want;
        int failure = 0;
    };
    const C::Map aToE = {
        {"a", C::text("A")}, {"b", C::text("B")}, {"c", C::text("C")}, {"d", C::text("D")}, {"e", C::text("E")}};
    // A negative integer is stored as -1 - n, so 3903e7 is -1 - 999 = -1000. By the same rule
    // 3bffffffffffffffff is -2^64, which does not fit a signed 64-bit integer and is expected to
    // fail. Map keys must be text, hence the failure of a201020304. At the top level a tag is an
    // item followed by its content, except tag 1 over a number, which becomes a single date.
    const Case kCases[] = {
        {"00", {C::uint(0)}},
        {"01", {C::uint(1)}},
        {"0a", {C::uint(10)}},
        {"17", {C::uint(23)}},
        {"1818", {C::uint(24)}},
        {"1819", {C::uint(25)}},
        {"1864", {C::uint(100)}},
        {"1903e8", {C::uint(1000)}},
        {"1a000f4240", {C::uint(1000000)}},
        {"1b000000e8d4a51000", {C::uint(1000000000000)}},
        {"1bffffffffffffffff", {C::uint(UINT64_MAX)}},
        {"c249010000000000000000", {C::tag(2), C::bytes(fromHex("010000000000000000"))}},
        {"3bffffffffffffffff", {}, TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"c349010000000000000000", {C::tag(3), C::bytes(fromHex("010000000000000000"))}},
        {"20", {C::int_(-1)}},
        {"29", {C::int_(-10)}},
        {"3863", {C::int_(-100)}},
        {"3903e7", {C::int_(-1000)}},
        {"f90000", {C::double_(0.0)}},
        {"f98000", {C::double_(-0.0)}},
        {"f93c00", {C::double_(1.0)}},
        {"fb3ff199999999999a", {C::double_(1.1)}},
        {"f93e00", {C::double_(1.5)}},
        {"f97bff", {C::double_(65504.0)}},
        {"fa47c35000", {C::double_(100000.0)}},
        {"fa7f7fffff", {C::double_(3.4028234663852886e+38)}},
        {"fb7e37e43c8800759c", {C::double_(1.0e+300)}},
        {"f90001", {C::double_(5.960464477539063e-8)}},
        {"f90400", {C::double_(0.00006103515625)}},
        {"f9c400", {C::double_(-4.0)}},
        {"fbc010666666666666", {C::double_(-4.1)}},
        {"f97c00", {C::double_(INFINITY)}},
        {"f9fc00", {C::double_(-INFINITY)}},
        {"fa7f800000", {C::double_(INFINITY)}},
        {"faff800000", {C::double_(-INFINITY)}},
        {"fb7ff0000000000000", {C::double_(INFINITY)}},
        {"fbfff0000000000000", {C::double_(-INFINITY)}},
        {"f4", {C::bool_(false)}},
        {"f5", {C::bool_(true)}},
        {"f6", {C::null()}},
        {"f7", {C::undefined()}},
        {"c074323031332d30332d32315432303a30343a30305a", {C::tag(0), C::text("2013-03-21T20:04:00Z")}},
        {"c11a514b67b0", {C::date(1363896240)}},
        {"c1fb41d452d9ec200000", {C::date(1363896240.5)}},
        {"d74401020304", {C::tag(23), C::bytes({1, 2, 3, 4})}},
        {"d818456449455446", {C::tag(24), C::bytes(fromHex("6449455446"))}},
        {"d82076687474703a2f2f7777772e6578616d706c652e636f6d", {C::tag(32), C::text("http://www.example.com")}},
        {"40", {C::bytes({})}},
        {"4401020304", {C::bytes({1, 2, 3, 4})}},
        {"60", {C::text("")}},
        {"6161", {C::text("a")}},
        {"6449455446", {C::text("IETF")}},
        {"62225c", {C::text("\"\\")}},
        {"62c3bc", {C::text("\xC3\xBC")}},
        {"63e6b0b4", {C::text("\xE6\xB0\xB4")}},
        {"64f0908591", {C::text("\xF0\x90\x85\x91")}},
        {"80", {C::array({})}},
        {"83010203", {arrayOf({1, 2, 3})}},
        {"8301820203820405", {C::array({C::uint(1), arrayOf({2, 3}), arrayOf({4, 5})})}},
        {"98190102030405060708090a0b0c0d0e0f101112131415161718181819", {C::array(oneToTwentyFive())}},
        {"a0", {C::map({})}},
        {"a201020304", {}, TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"a26161016162820203", {C::map({{"a", C::uint(1)}, {"b", arrayOf({2, 3})}})}},
        {"826161a161626163", {C::array({C::text("a"), C::map({{"b", C::text("c")}})})}},
        {"a56161614161626142616361436164614461656145", {C::map(aToE)}},
        {"5f42010243030405ff", {C::bytes({1, 2, 3, 4, 5})}},
        {"7f657374726561646d696e67ff", {C::text("streaming")}},
        {"9fff", {C::array({})}},
        {"9f018202039f0405ffff", {C::array({C::uint(1), arrayOf({2, 3}), arrayOf({4, 5})})}},
        {"9f01820203820405ff", {C::array({C::uint(1), arrayOf({2, 3}), arrayOf({4, 5})})}},
        {"83018202039f0405ff", {C::array({C::uint(1), arrayOf({2, 3}), arrayOf({4, 5})})}},
        {"83019f0203ff820405", {C::array({C::uint(1), arrayOf({2, 3}), arrayOf({4, 5})})}},
        {"9f0102030405060708090a0b0c0d0e0f101112131415161718181819ff", {C::array(oneToTwentyFive())}},
        {"bf61610161629f0203ffff", {C::map({{"a", C::uint(1)}, {"b", arrayOf({2, 3})}})}},
        {"826161bf61626163ff", {C::array({C::text("a"), C::map({{"b", C::text("c")}})})}},
        {"bf6346756ef563416d7421ff", {C::map({{"Fun", C::bool_(true)}, {"Amt", C::int_(-2)}})}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.hex);
        Decoded decoded = decodeAll(fromHex(c.hex));
        EXPECT_EQ(decoded.failure, c.failure);
        EXPECT_EQ(decoded.items, c.want);
    }
    // NaN equals nothing, so it is checked by kind.
    for (const char *nan : {"f97e00", "fa7fc00000", "fb7ff8000000000000"}) {
        SCOPED_TRACE(nan);
        Decoded decoded = decodeAll(fromHex(nan));
        // This has to be an ASSERT: with no item decoded, the next lines would index an empty
        // vector.
        ASSERT_EQ(decoded.items.size(), 1u);
        EXPECT_TRUE(std::isnan(*decoded.items[0].getIf<double>()));
        EXPECT_NE(decoded.items[0], decoded.items[0]);
    }
}

// A double is written in the smallest form that keeps its value, with integers tried first and
// single precision before double. Half precision is read by the decoder but is not what these rows
// expect from the encoder, so 0.5 takes fa and four bytes.
TEST(CBOREncoder, WritesTheShortestExactForms) {
    struct Case {
        const char *name;
        std::vector<C> in;
        const char *want;
    };
    // 1.0 becomes the integer 01, and -0.0 becomes 00, which drops the sign. 0.5 is exact in
    // single precision, while 0.1 is not and needs fb. The integer form stops at the signed 64-bit
    // range: -2^63 is still an integer, but 2^63 goes out as a single. Dates follow the same rule
    // behind the tag byte c1, so whole seconds give 1a and four bytes, and a half second gives fb.
    const Case kCases[] = {
        {"double 1.0", {C::double_(1.0)}, "01"},
        {"double -1.0", {C::double_(-1.0)}, "20"},
        {"double -0.0", {C::double_(-0.0)}, "00"},
        {"double 0.5", {C::double_(0.5)}, "fa3f000000"},
        {"double 0.1", {C::double_(0.1)}, "fb3fb999999999999a"},
        {"double 1.1", {C::double_(1.1)}, "fb3ff199999999999a"},
        {"double 1.0e+300", {C::double_(1.0e+300)}, "fb7e37e43c8800759c"},
        {"largest single", {C::double_(3.4028234663852886e+38)}, "fa7f7fffff"},
        {"infinity", {C::double_(INFINITY)}, "fa7f800000"},
        {"2^63 is no integer", {C::double_(9223372036854775808.0)}, "fa5f000000"},
        {"-2^63", {C::double_(-9223372036854775808.0)}, "3b7fffffffffffffff"},
        {"int -1", {C::int_(-1)}, "20"},
        {"int 10", {C::int_(10)}, "0a"},
        {"int -1000", {C::int_(-1000)}, "3903e7"},
        {"most negative int", {C::int_(INT64_MIN)}, "3b7fffffffffffffff"},
        {"uint 500", {C::uint(500)}, "1901f4"},
        {"uint max", {C::uint(UINT64_MAX)}, "1bffffffffffffffff"},
        {"whole-second date", {C::date(1515531081)}, "c11a5a552b49"},
        {"fractional date", {C::date(1515531081.5)}, "c1fb41d6954ad2600000"},
        {"RFC date", {C::date(1363896240)}, "c11a514b67b0"},
        {"empty array", {C::array({})}, "80"},
        {"empty map", {C::map({})}, "a0"},
        {"empty text", {C::text("")}, "60"},
        {"empty bytes", {C::bytes({})}, "40"},
        {"true", {C::bool_(true)}, "f5"},
        {"false", {C::bool_(false)}, "f4"},
        {"null", {C::null()}, "f6"},
        {"undefined", {C::undefined()}, "f7"},
        {"a tag alone", {C::tag(32), C::text("a")}, "d8206161"},
        {"text", {C::text("IETF")}, "6449455446"},
        {"nested", {C::array({C::uint(1), arrayOf({2, 3}), arrayOf({4, 5})})}, "8301820203820405"},
        {"map", {C::map({{"a", C::uint(1)}, {"b", arrayOf({2, 3})}})}, "a26161016162820203"},
        {"indefinite array in three calls", {C::indef_array_start(), C::uint(1), C::indef_break()}, "9f01ff"},
        {"indefinite starts", {C::indef_bytes_start(), C::indef_text_start(), C::indef_map_start()}, "5f7fbf"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        CBOREncoder encoder;
        for (const C &value : c.in) {
            encoder.encode(value);
        }
        EXPECT_EQ(encodeToHexString(encoder.getEncoded()), c.want);
    }
    // The bits inside a NaN may differ between platforms, so just the form is checked: fa and four
    // bytes make ten hex digits.
    std::string nan = encodedHex({C::double_(std::numeric_limits<double>::quiet_NaN())});
    EXPECT_EQ(nan.size(), 10u);
    EXPECT_EQ(nan.substr(0, 2), "fa");
}

// Reading the output neither clears nor closes the encoder. The second read returns 01 again with
// 61 61 after it, so a caller who wants separate messages needs separate encoders.
TEST(CBOREncoder, KeepsItsBytesAcrossGetEncoded) {
    CBOREncoder encoder;
    EXPECT_TRUE(encoder.getEncoded().empty());
    encoder.encode(C::uint(1));
    EXPECT_EQ(encoder.getEncoded(), fromHex("01"));
    encoder.encode(C::text("a"));
    EXPECT_EQ(encoder.getEncoded(), fromHex("016161"));
}

// Covers what this decoder makes of input that the RFC examples leave open, such as repeated keys,
// mixed chunks, broken UTF-8, stray breaks and data that ends early.
TEST(CBORDecoder, EdgeCasesOfTheModel) {
    struct Case {
        const char *hex;
        std::vector<C> want;
        int failure = 0;
    };
    // In a2616101616102 the key "a" comes twice and the later value, 2, wins. Chunks of an
    // indefinite string are joined, but a text chunk inside bytes, or the reverse, is an
    // unexpected type. 1901 announces two bytes and has one, and 8201 announces two elements and
    // has one, so both are invalid data. A break outside a container is returned as an item, and
    // an invalid UTF-8 byte becomes U+FFFD instead of failing the text.
    const Case kCases[] = {
        {"3b7fffffffffffffff", {C::int_(INT64_MIN)}},
        {"f93c00", {C::double_(1.0)}},
        {"c101", {C::date(1)}},
        {"c120", {C::date(-1)}},
        {"c1fa3fc00000", {C::date(1.5)}},
        {"c16161", {}, TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"a1010 2", {}, TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"a2616101616102", {C::map({{"a", C::uint(2)}})}},
        {"5f41614162ff", {C::bytes({0x61, 0x62})}},
        {"7f61616162ff", {C::text("ab")}},
        {"5f6161ff", {}, TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"7f4161ff", {}, TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"5fff", {C::bytes({})}},
        {"9f0102ff", {arrayOf({1, 2})}},
        {"bf616101ff", {C::map({{"a", C::uint(1)}})}},
        {"bf0101ff", {}, TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"ff", {C::indef_break()}},
        {"6261ff", {C::text("a\xEF\xBF\xBD")}},
        {"1901", {}, TAZU_ERROR_INVALID_CBOR},
        {"8201", {}, TAZU_ERROR_INVALID_CBOR},
        {"9f01", {}, TAZU_ERROR_INVALID_CBOR},
        {"0102", {C::uint(1), C::uint(2)}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.hex);
        Decoded decoded = decodeAll(fromHex(c.hex));
        EXPECT_EQ(decoded.failure, c.failure);
        EXPECT_EQ(decoded.items, c.want);
    }

    CBORDecoder empty({});
    // hasNext is false for empty input, so a loop such as the one in decodeAll ends without an
    // error. Popping regardless must throw instead of returning some default item.
    EXPECT_FALSE(empty.hasNext());
    try {
        (void)empty.popNext();
        FAIL() << "popped from nothing";
    } catch (const CommonRunTimeError &error) {
        // Comparing with an error built from the code alone also shows that no context was added
        // to the message.
        EXPECT_EQ(error.crtError(), CRTError(TAZU_ERROR_INVALID_CBOR));
        EXPECT_EQ(error.crtError().message, "Malformed cbor data.");
    }

    CBORDecoder truncated(fromHex("1901"));
    // The second attempt checks that a failed pop does not skip the broken bytes and succeed on
    // what follows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_THROW((void)truncated.popNext(), CommonRunTimeError);
    }

    // Signedness is not kept on the wire: int_(5) is written as 05 and comes back as uint(5),
    // which is a different item. Expected values therefore need uint for non-negative integers.
    // Map equality ignores the order in which entries were given.
    EXPECT_EQ(decodeAll(fromHex(encodedHex({C::int_(5)}))).items, std::vector<C>{C::uint(5)});
    EXPECT_NE(C::uint(5), C::int_(5));
    EXPECT_EQ(C::map({{"a", C::uint(1)}, {"b", C::uint(2)}}), C::map({{"b", C::uint(2)}, {"a", C::uint(1)}}));
}

// A tag inside an array or a map stands for its content: read as an item of its own it would shift every element,
// key and value after it.
TEST(CBORDecoder, TagsInsideArraysAndMapsGiveTheirContent) {
    struct Case {
        const char *name;
        const char *hex;
        std::vector<C> want;
        int failure = 0;
    };
    // In the price row, c4 is dropped and 82 20 0f stays as the array of -1 and 15, so "n" is
    // still read as a key. Tag 1 over a number remains a date inside a container too. A break
    // right after a tag is an unexpected type, while input ending there is invalid data. The last
    // row shows the contrast: outside a container the tag is returned by itself.
    const Case kCases[] = {
        // cbor2.dumps([2**70, 7]): a bignum, tag 2.
        {"a bignum in an array",
         "82c24940000000000000000007",
         {C::array({C::bytes(fromHex("400000000000000000")), C::uint(7)})}},
        // cbor2.dumps({'when': CBORTag(0, '2013-03-21T20:04:00Z'), 'n': 2})
        {"a date text in a map",
         "a2647768656ec074323031332d30332d32315432303a30343a30305a616e02",
         {C::map({{"when", C::text("2013-03-21T20:04:00Z")}, {"n", C::uint(2)}})}},
        // cbor2.dumps({'price': Decimal('1.5'), 'n': 3}): tag 4 over [exponent, mantissa].
        {"a decimal fraction in a map",
         "a2657072696365c482200f616e03",
         {C::map({{"price", C::array({C::int_(-1), C::uint(15)})}, {"n", C::uint(3)}})}},
        // cbor2.dumps([CBORTag(55799, CBORTag(32, 'http://x'))]): tags on tags.
        {"tags on tags in an array", "81d9d9f7d82068687474703a2f2f78", {C::array({C::text("http://x")})}},
        {"a tagged key", "a1d820616b01", {C::map({{"k", C::uint(1)}})}},
        {"an indefinite array", "9fc24101c3410002ff", {C::array({C::bytes({1}), C::bytes({0}), C::uint(2)})}},
        {"an indefinite map", "bf6161c2410161620cff", {C::map({{"a", C::bytes({1})}, {"b", C::uint(12)}})}},
        {"the items after the array stay whole", "81c2410105", {C::array({C::bytes({1})}), C::uint(5)}},
        {"a date stays a date", "81c101", {C::array({C::date(1)})}},
        {"a tag without content", "9fc2ff", {}, TAZU_ERROR_CBOR_UNEXPECTED_TYPE},
        {"a tag at the end of the data", "81c2", {}, TAZU_ERROR_INVALID_CBOR},
        {"on its own a tag is still an item", "c24101", {C::tag(2), C::bytes({1})}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Decoded decoded = decodeAll(fromHex(c.hex));
        EXPECT_EQ(decoded.failure, c.failure);
        EXPECT_EQ(decoded.items, c.want);
    }
}

// Repeats a head byte depth times and appends the tail. nested(0x81, 3, {0x00}) gives 81 81 81 00,
// three one-element arrays around a zero.
std::vector<std::uint8_t> nested(std::uint8_t head, int depth, std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(depth), head);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Small inputs can nest very deeply, one level for each byte, so the decoder must refuse them by
// depth before its recursion or memory use grows with the input. The limit itself is still
// accepted, and one level more is not.
TEST(CBORDecoder, NestingHasACeiling) {
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        int failure;
    };
    const int ceiling = CBORDecoder::kMaxNestingDepth;
    std::vector<std::uint8_t> indefinite(static_cast<std::size_t>(ceiling), 0x9F);
    // resize keeps the 9F bytes already there and fills the new half with FF, so each opened array
    // gets its own break.
    indefinite.resize(2 * static_cast<std::size_t>(ceiling), 0xFF);
    // Too much depth is reported with the same code as malformed data. The row one past the
    // ceiling is complete, well-formed CBOR, so depth is what makes it fail. The later rows repeat
    // the check for indefinite arrays, maps, date tags and indefinite texts, each of which can
    // open a level with a single byte.
    const Case kCases[] = {
        {"arrays at the ceiling", nested(0x81, ceiling, {0x00}), 0},
        {"arrays one past it", nested(0x81, ceiling + 1, {0x00}), TAZU_ERROR_INVALID_CBOR},
        {"64 KiB of arrays", nested(0x81, 1 << 16, {0x00}), TAZU_ERROR_INVALID_CBOR},
        {"indefinite arrays at the ceiling", indefinite, 0},
        {"kilobytes of indefinite arrays", nested(0x9F, 8192, {}), TAZU_ERROR_INVALID_CBOR},
        {"kilobytes of maps", nested(0xA1, 8192, {}), TAZU_ERROR_INVALID_CBOR},
        {"kilobytes of date tags", nested(0xC1, 8192, {0x00}), TAZU_ERROR_INVALID_CBOR},
        {"kilobytes of indefinite texts", nested(0x7F, 8192, {}), TAZU_ERROR_INVALID_CBOR},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // A single pop is enough, because the whole nest is one top-level item.
        CBORDecoder decoder(c.bytes);
        int failure = 0;
        try {
            (void)decoder.popNext();
        } catch (const CommonRunTimeError &error) {
            failure = error.crtError().code;
        }
        EXPECT_EQ(failure, c.failure);
        if (failure != 0) {
            // A decoder that has given up must not resume partway through the nest and hand out
            // inner values as if they were top-level items.
            EXPECT_THROW((void)decoder.popNext(), CommonRunTimeError) << "the failure stays";
        }
    }
}

// The heads announce 2^64 - 1 or 2^32 elements, pairs or bytes, and then the input ends. Reserving
// space by that count would exhaust memory or throw a standard exception, which decodeAll does not
// catch. Finding that the data has run out must come first.
TEST(CBORDecoder, HugeCountsWithNothingAfterThemFailWithoutAllocatingByTheCount) {
    for (const char *hex :
         {"9bffffffffffffffff",
          "bbffffffffffffffff",
          "9b0000000100000000",
          "bb0000000100000000",
          "5bffffffffffffffff",
          "7b0000000100000000"}) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(decodeAll(fromHex(hex)).failure, TAZU_ERROR_INVALID_CBOR);
    }
}

// ---- round trips with Python's cbor2 ----

C randomTree(std::mt19937 &random, int depth) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Kinds 9 and 10 are the containers. Past depth 3 they can no longer be drawn, so the
    // recursion ends with leaves at depth 4 at the latest.
    int kind = pick(depth > 3 ? 9 : 11);
    switch (kind) {
        case 0:
            // Half the draws are below 30, which covers both sides of the step from 23 to 24,
            // where the value moves out of the head byte. The other half combine two 32-bit draws
            // into 64 bits.
            return C::uint(random() % 2 == 0 ? random() % 30 : (std::uint64_t{random()} << 32 | random()));
        case 1:
            // Subtracting from -1 keeps the result negative. A non-negative int_ would come back
            // as uint and compare unequal.
            return C::int_(-1 - static_cast<std::int64_t>(random() % 2 == 0 ? random() % 30 : random()));
        case 2:
            // The sum is never a whole number: x/7 + 1/(2k) would need an even number to divide 7.
            // A whole double would be written as an integer and come back as another kind. With k
            // at most 100, the distance to the nearest whole number is at least 1/1400, far more
            // than rounding can remove.
            return C::double_(static_cast<double>(random()) / 7.0 + 0.5 / (1 + pick(100)));
        case 3: {
            C::Bytes bytes(static_cast<std::size_t>(pick(20)));
            for (auto &b : bytes) {
                b = static_cast<std::uint8_t>(random());
            }
            return C::bytes(std::move(bytes));
        }
        case 4: {
            // The words include UTF-8 characters of two, three and four bytes, an embedded newline
            // and an empty text. Digits are appended to each, so the result itself is never empty.
            static const char *kWords[] = {
                "", "a", "zone", "\xC3\xBC", "\xE6\xB0\xB4", "\xF0\x9F\x98\x80", "line\nbreak"};
            return C::text(kWords[pick(7)] + std::to_string(pick(1000)));
        }
        case 5:
            return C::bool_(random() % 2 == 0);
        case 6:
            return C::null();
        case 7:
            return C::undefined();
        case 8:
            // Whole seconds pass through Python's datetime exactly. The range goes beyond 2^31, so
            // timestamps too large for a signed 32-bit number occur as well.
            return C::date(static_cast<double>(random() % 4000000000u));
        case 9: {
            C::Array elements;
            for (int i = pick(6); i > 0; --i) {
                elements.push_back(randomTree(random, depth + 1));
            }
            return C::array(std::move(elements));
        }
        default: {
            C::Map entries;
            for (int i = pick(6); i > 0; --i) {
                // Keys come from k0 to k49 and may repeat. A later value then replaces the earlier
                // one, so the map can be smaller than the number drawn.
                entries.insert_or_assign("k" + std::to_string(pick(50)), randomTree(random, depth + 1));
            }
            return C::map(std::move(entries));
        }
    }
}

// Each tree is encoded to one line of hex, decoded and encoded again by cbor2, and decoded here.
// Equality with the original shows that cbor2 understood our bytes and that we understand its own
// choice of encoding.
TEST(CBORRoundTrip, OurTreesThroughCbor2AndBack) {
    std::mt19937 random(8949);
    std::vector<C> trees;
    std::ostringstream lines;
    for (int i = 0; i < 200; ++i) {
        trees.push_back(randomTree(random, 0));
        CBOREncoder encoder;
        encoder.encode(trees.back());
        lines << encodeToHexString(encoder.getEncoded()) << '\n';
    }
    // The script reads the hex lines from the file named by its first argument. Dates must be
    // written as timestamps, because cbor2 otherwise writes them as text under tag 0, which would
    // not decode to a date item.
    const char *script = R"PY(
import sys, datetime, cbor2
for line in open(sys.argv[1]):
    value = cbor2.loads(bytes.fromhex(line.strip()))
    print(cbor2.dumps(value, datetime_as_timestamp=True, timezone=datetime.timezone.utc).hex())
)PY";
    ::testsupport::PythonResult result = ::testsupport::runPython(script, lines.str());
    ASSERT_EQ(result.status, 0) << result.out;
    std::istringstream answers(result.out);
    std::string line;
    std::size_t i = 0;
    while (std::getline(answers, line)) {
        // Guards the trees[i] below in case the script prints more lines than it was given. The
        // count after the loop catches fewer.
        ASSERT_LT(i, trees.size());
        SCOPED_TRACE(line);
        Decoded decoded = decodeAll(fromHex(line));
        ASSERT_EQ(decoded.failure, 0);
        ASSERT_EQ(decoded.items.size(), 1u);
        EXPECT_EQ(decoded.items[0], trees[i]) << "tree " << i;
        ++i;
    }
    EXPECT_EQ(i, trees.size());
}

// Here Python makes the trees, and the bytes it gets back are ours. The comparison runs in Python,
// on its own values, so the encoder is free to choose a different form for the same value.
TEST(CBORRoundTrip, Cbor2TreesThroughUsAndBack) {
    // The same script runs twice, and the first line of its input selects the mode. The fixed seed
    // makes the second run rebuild the trees of the first, so nothing but our hex has to be passed
    // back. Changing the order of random calls in tree is harmless as long as both modes share it.
    // Negative integers reach down to -2^63, the lowest value a signed 64-bit item can hold.
    const char *generate = R"PY(
import sys, random, datetime, cbor2
mode = open(sys.argv[1]).read().split('\n', 1)
random.seed(8949)
def tree(depth):
    kind = random.randrange(9 if depth > 3 else 11)
    if kind == 0: return random.choice([random.randrange(30), random.randrange(2**64)])
    if kind == 1: return -1 - random.choice([random.randrange(30), random.randrange(2**63)])
    if kind == 2: return random.uniform(-1e6, 1e6) + 0.25
    if kind == 3: return bytes(random.randrange(256) for _ in range(random.randrange(20)))
    if kind == 4: return random.choice(['', 'x', '\u00fc', '\u6c34', '\U0001F600']) * random.randrange(4)
    if kind == 5: return random.random() < 0.5
    if kind == 6: return None
    if kind == 7: return cbor2.undefined
    if kind == 8: return datetime.datetime.fromtimestamp(random.randrange(4000000000), datetime.timezone.utc)
    if kind == 9: return [tree(depth + 1) for _ in range(random.randrange(6))]
    return {'k%d' % random.randrange(50): tree(depth + 1) for _ in range(random.randrange(6))}
trees = [tree(0) for _ in range(200)]
if mode[0] == 'generate':
    for t in trees:
        print(cbor2.dumps(t, datetime_as_timestamp=True, timezone=datetime.timezone.utc).hex())
else:
    back = [cbor2.loads(bytes.fromhex(l)) for l in mode[1].split()]
    bad = [i for i, (a, b) in enumerate(zip(trees, back)) if a != b]
    print('ok' if len(back) == len(trees) and not bad else 'mismatch %d of %d: %s' % (len(bad), len(back), bad[:5]))
)PY";
    ::testsupport::PythonResult generated = ::testsupport::runPython(generate, "generate\n");
    ASSERT_EQ(generated.status, 0) << generated.out;
    std::istringstream lines(generated.out);
    std::ostringstream reencoded;
    // The mode line has to come before any hex, since the script splits it off at the first
    // newline.
    reencoded << "compare\n";
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        Decoded decoded = decodeAll(fromHex(line));
        ASSERT_EQ(decoded.failure, 0);
        ASSERT_EQ(decoded.items.size(), 1u);
        CBOREncoder encoder;
        encoder.encode(decoded.items[0]);
        reencoded << encodeToHexString(encoder.getEncoded()) << '\n';
        ++count;
    }
    // Checked here as well as in the script, so that lost lines show up before the comparison
    // starts.
    EXPECT_EQ(count, 200);
    ::testsupport::PythonResult compared = ::testsupport::runPython(generate, reencoded.str());
    ASSERT_EQ(compared.status, 0) << compared.out;
    // The script exits normally on a mismatch too, so the verdict is in its output and not in its
    // status.
    EXPECT_EQ(compared.out, "ok\n");
}

} // namespace
} // namespace runtimekit
