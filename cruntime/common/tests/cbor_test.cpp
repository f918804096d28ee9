/*
 * Checks the CBOR encoder and decoder against hex strings, both for exact bytes and for how
 * damaged or hostile input fails. Test data goes from hex to a byte vector, and a decoder reads
 * that vector through a cursor, while one encoder per test collects output that is turned back
 * into hex for comparison. The encoder appends, so tests that loop over cases reset it before each
 * one. Decoders read the source in place, so the bytes must outlive the decoder and the cursors it
 * returns.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/cbor.h>
#include <tazu/common/common.h>
#include <tazu/common/encoding.h>
#include <tazu/common/error.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Takes two digits per byte. Testing i + 1 against the size makes an empty string give an empty
// vector and leaves out an unpaired last digit; a pair that does not start with a hex digit makes
// std::stoul throw.
std::vector<uint8_t> fromHex(const std::string &hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string toHex(tazu_byte_cursor c) {
    std::string out;
    for (size_t i = 0; i < c.len; ++i) {
        // The high digit is shifted down, while the low one is passed as the whole byte, so this
        // relies on tazu_hex_digit looking at the low four bits only. The expected strings are in
        // lower case, which the false argument has to give.
        out.push_back(tazu_hex_digit(c.ptr[i] >> 4, false));
        out.push_back(tazu_hex_digit(c.ptr[i], false));
    }
    return out;
}

class Cbor : public ::testing::Test {
protected:
    void SetUp() override {
        tazu_common_library_init(tazu_default_allocator());
        encoder = tazu_cbor_encoder_new(tazu_default_allocator());
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the encoder goes while the library is still
        // initialized.
        tazu_cbor_encoder_destroy(encoder);
        tazu_common_library_clean_up();
    }
    std::string encoded() { return toHex(tazu_cbor_encoder_get_encoded_data(encoder)); }

    // Decodes every item of |bytes| and writes it again with the encoder; false when an item cannot be read.
    bool reencode(const std::vector<uint8_t> &bytes) {
        // The decoder refers to the caller's vector, which stays alive for the whole call.
        tazu_cbor_decoder *d =
            tazu_cbor_decoder_new(tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
        bool ok = true;
        // Each turn handles one head, with its content if it is a number or string. Containers
        // need no recursion: for 8301820203820405 the loop sees array of 3, 1, array of 2, 2, 3,
        // array of 2, 4, 5, and writes them in that order.
        while (ok && tazu_cbor_decoder_get_remaining_length(d) > 0) {
            tazu_cbor_type type = TAZU_CBOR_TYPE_UNKNOWN;
            // Peeking leaves the item in place, so the matching pop below can still read it.
            if (tazu_cbor_decoder_peek_type(d, &type)) {
                ok = false;
                break;
            }
            // Integers, element counts and tag numbers share u, as each is an unsigned 64-bit
            // argument in CBOR.
            uint64_t u = 0;
            double f = 0;
            bool b = false;
            tazu_byte_cursor c{};
            switch (type) {
                case TAZU_CBOR_TYPE_UINT:
                    // If a pop fails, something is still written, but ok ends the loop and the
                    // false result tells the caller not to use the output. The other cases work
                    // the same way.
                    ok = tazu_cbor_decoder_pop_next_unsigned_int_val(d, &u) == 0;
                    tazu_cbor_encoder_write_uint(encoder, u);
                    break;
                case TAZU_CBOR_TYPE_NEGINT:
                    // Negative integers travel as unsigned values because the range goes below
                    // int64_t: 3bffffffffffffffff stands for -2^64.
                    ok = tazu_cbor_decoder_pop_next_negative_int_val(d, &u) == 0;
                    tazu_cbor_encoder_write_negint(encoder, u);
                    break;
                case TAZU_CBOR_TYPE_FLOAT:
                    ok = tazu_cbor_decoder_pop_next_float_val(d, &f) == 0;
                    tazu_cbor_encoder_write_float(encoder, f);
                    break;
                case TAZU_CBOR_TYPE_BYTES:
                    ok = tazu_cbor_decoder_pop_next_bytes_val(d, &c) == 0;
                    tazu_cbor_encoder_write_bytes(encoder, c);
                    break;
                case TAZU_CBOR_TYPE_TEXT:
                    ok = tazu_cbor_decoder_pop_next_text_val(d, &c) == 0;
                    tazu_cbor_encoder_write_text(encoder, c);
                    break;
                case TAZU_CBOR_TYPE_ARRAY_START:
                    // Only the head is popped here; the elements follow as items of their own in
                    // later turns.
                    ok = tazu_cbor_decoder_pop_next_array_start(d, &u) == 0;
                    tazu_cbor_encoder_write_array_start(encoder, u);
                    break;
                case TAZU_CBOR_TYPE_MAP_START:
                    ok = tazu_cbor_decoder_pop_next_map_start(d, &u) == 0;
                    tazu_cbor_encoder_write_map_start(encoder, u);
                    break;
                case TAZU_CBOR_TYPE_TAG:
                    ok = tazu_cbor_decoder_pop_next_tag_val(d, &u) == 0;
                    tazu_cbor_encoder_write_tag(encoder, u);
                    break;
                case TAZU_CBOR_TYPE_BOOL:
                    ok = tazu_cbor_decoder_pop_next_boolean_val(d, &b) == 0;
                    tazu_cbor_encoder_write_bool(encoder, b);
                    break;
                default:
                    // What is left carries no value to pop, so the element is skipped and the type
                    // peeked earlier decides what to write. The start of an indefinite container
                    // is consumed alone, and its end comes round later as a break item.
                    ok = tazu_cbor_decoder_consume_next_single_element(d) == 0;
                    switch (type) {
                        case TAZU_CBOR_TYPE_NULL:
                            tazu_cbor_encoder_write_null(encoder);
                            break;
                        case TAZU_CBOR_TYPE_UNDEFINED:
                            tazu_cbor_encoder_write_undefined(encoder);
                            break;
                        case TAZU_CBOR_TYPE_BREAK:
                            tazu_cbor_encoder_write_break(encoder);
                            break;
                        case TAZU_CBOR_TYPE_INDEF_BYTES_START:
                            tazu_cbor_encoder_write_indef_bytes_start(encoder);
                            break;
                        case TAZU_CBOR_TYPE_INDEF_TEXT_START:
                            tazu_cbor_encoder_write_indef_text_start(encoder);
                            break;
                        case TAZU_CBOR_TYPE_INDEF_ARRAY_START:
                            tazu_cbor_encoder_write_indef_array_start(encoder);
                            break;
                        case TAZU_CBOR_TYPE_INDEF_MAP_START:
                            tazu_cbor_encoder_write_indef_map_start(encoder);
                            break;
                        default:
                            // A type with no matching write call counts as a failure even if it
                            // was consumed, or the output would silently lack an item.
                            ok = false;
                            break;
                    }
                    break;
            }
        }
        tazu_cbor_decoder_destroy(d);
        return ok;
    }

    tazu_cbor_encoder *encoder = nullptr;
};

// RFC 8949 Appendix A: every example without a floating-point item (those are checked below, because the encoder
// writes the shortest exact form, which for whole numbers is an integer).
TEST_F(Cbor, Rfc8949AppendixAExamplesDecodeAndEncodeByteForByte) {
    // The encoder is given values, not widths, so equality also shows that it picks the shortest
    // head: 17 holds 23 in the head byte itself, while 24 needs a second byte, 1818. In
    // 5f42010243030405ff the two chunks of the byte string must stay separate, with the break
    // after them.
    const char *cases[] = {
        "00",
        "01",
        "0a",
        "17",
        "1818",
        "1819",
        "1864",
        "1903e8",
        "1a000f4240",
        "1b000000e8d4a51000",
        "1bffffffffffffffff",
        "c249010000000000000000",
        "3bffffffffffffffff",
        "c349010000000000000000",
        "20",
        "29",
        "3863",
        "3903e7",
        "f4",
        "f5",
        "f6",
        "f7",
        "c074323031332d30332d32315432303a30343a30305a",
        "c11a514b67b0",
        "d74401020304",
        "d818456449455446",
        "d82076687474703a2f2f7777772e6578616d706c652e636f6d",
        "40",
        "4401020304",
        "60",
        "6161",
        "6449455446",
        "62225c",
        "62c3bc",
        "63e6b0b4",
        "64f0908591",
        "80",
        "83010203",
        "8301820203820405",
        "98190102030405060708090a0b0c0d0e0f101112131415161718181819",
        "a0",
        "a201020304",
        "a26161016162820203",
        "826161a161626163",
        "a56161614161626142616361436164614461656145",
        "5f42010243030405ff",
        "7f657374726561646d696e67ff",
        "9fff",
        "9f018202039f0405ffff",
        "9f01820203820405ff",
        "83018202039f0405ff",
        "83019f0203ff820405",
        "9f0102030405060708090a0b0c0d0e0f101112131415161718181819ff",
        "bf61610161629f0203ffff",
        "826161bf61626163ff",
        "bf6346756ef563416d7421ff",
    };
    for (const char *hex : cases) {
        SCOPED_TRACE(hex);
        // Without the reset, the output of the previous case would stay in front of this one.
        tazu_cbor_encoder_reset(encoder);
        ASSERT_TRUE(reencode(fromHex(hex)));
        EXPECT_EQ(encoded(), hex);
    }
}

TEST_F(Cbor, Rfc8949AppendixAFloatsDecode) {
    struct Case {
        const char *hex;
        double want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Covers half, single and double widths (f9, fa, fb), including the half-precision extremes:
    // 65504 is the largest finite value and f90001 the smallest above zero, 2^-24. As an example,
    // f93e00 has exponent bits 15, meaning 2^0, and fraction 512/1024, which gives 1.5.
    const Case cases[] = {
        {"f90000", 0.0},
        {"f98000", -0.0},
        {"f93c00", 1.0},
        {"fb3ff199999999999a", 1.1},
        {"f93e00", 1.5},
        {"f97bff", 65504.0},
        {"fa47c35000", 100000.0},
        {"fa7f7fffff", 3.4028234663852886e+38},
        {"fb7e37e43c8800759c", 1.0e+300},
        {"f90001", 5.960464477539063e-8},
        {"f90400", 0.00006103515625},
        {"f9c400", -4.0},
        {"fbc010666666666666", -4.1},
        {"f97c00", inf},
        {"f9fc00", -inf},
        {"fa7f800000", inf},
        {"faff800000", -inf},
        {"fb7ff0000000000000", inf},
        {"fbfff0000000000000", -inf},
        {"c1fb41d452d9ec200000", 1363896240.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        auto bytes = fromHex(c.hex);
        tazu_cbor_decoder *d =
            tazu_cbor_decoder_new(tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
        uint64_t tag = 0;
        tazu_cbor_type type = TAZU_CBOR_TYPE_UNKNOWN;
        ASSERT_EQ(tazu_cbor_decoder_peek_type(d, &type), 0);
        // One case wraps its float in tag 1. The tag is an item of its own and must be popped
        // first, as a float pop does not accept it.
        if (type == TAZU_CBOR_TYPE_TAG) {
            ASSERT_EQ(tazu_cbor_decoder_pop_next_tag_val(d, &tag), 0);
            EXPECT_EQ(tag, 1u);
        }
        double f = 0;
        ASSERT_EQ(tazu_cbor_decoder_pop_next_float_val(d, &f), 0);
        EXPECT_EQ(f, c.want);
        // -0.0 == 0.0 holds, so the comparison above cannot tell f98000 from f90000; the sign bit
        // can.
        EXPECT_EQ(std::signbit(f), std::signbit(c.want));
        EXPECT_EQ(tazu_cbor_decoder_get_remaining_length(d), 0u);
        tazu_cbor_decoder_destroy(d);
    }
    // NaN is unequal even to itself, so these encodings are kept out of the table above and
    // checked with isnan.
    for (const char *nan : {"f97e00", "fa7fc00000", "fb7ff8000000000000"}) {
        SCOPED_TRACE(nan);
        auto bytes = fromHex(nan);
        tazu_cbor_decoder *d =
            tazu_cbor_decoder_new(tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
        double f = 0;
        ASSERT_EQ(tazu_cbor_decoder_pop_next_float_val(d, &f), 0);
        EXPECT_TRUE(std::isnan(f));
        tazu_cbor_decoder_destroy(d);
    }
}

TEST_F(Cbor, FloatsEncodeInTheirShortestExactForm) {
    struct Case {
        double value;
        const char *hex;
    };
    // Whole numbers in the int64_t range become integers, so 100000.0 gives 1a000186a0. 2^63 is
    // just past that range and goes out as a single, while -2^63 still fits and becomes a negative
    // integer with argument 2^63 - 1. Other values use a single if it holds them exactly, as 1.5
    // does, and a double if not, as for 0.1. Half precision is not used: 1.5 is fa3fc00000, not
    // f93e00.
    const Case cases[] = {
        {1.0, "01"},
        {-1.0, "20"},
        {1.5, "fa3fc00000"},
        {0.1, "fb3fb999999999999a"},
        {9223372036854775808.0, "fa5f000000"},
        {-9223372036854775808.0, "3b7fffffffffffffff"},
        {1.1, "fb3ff199999999999a"},
        {1.0e+300, "fb7e37e43c8800759c"},
        {-4.1, "fbc010666666666666"},
        {3.4028234663852886e+38, "fa7f7fffff"},
        {100000.0, "1a000186a0"},
        {std::numeric_limits<double>::infinity(), "fa7f800000"},
        {-std::numeric_limits<double>::infinity(), "faff800000"},
        {std::numeric_limits<double>::quiet_NaN(), "fa7fc00000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        tazu_cbor_encoder_reset(encoder);
        tazu_cbor_encoder_write_float(encoder, c.value);
        EXPECT_EQ(encoded(), c.hex);
    }
}

TEST_F(Cbor, EmptyStringsWriteOnlyTheirHead) {
    tazu_cbor_encoder_write_text(encoder, tazu_byte_cursor_from_c_str(""));
    tazu_cbor_encoder_write_bytes(encoder, tazu_byte_cursor_from_c_str(""));
    // Both heads carry a length of 0 in their low five bits, 60 for text and 40 for bytes, so no
    // content follows.
    EXPECT_EQ(encoded(), "6040");
}

TEST_F(Cbor, LongStringsGrowTheBuffer) {
    std::string big(100000, 'x');
    tazu_cbor_encoder_write_text(encoder, tazu_byte_cursor_from_array(big.data(), big.size()));
    tazu_byte_cursor out = tazu_cbor_encoder_get_encoded_data(encoder);
    // 100000 is above 65535, so the length takes four bytes after the initial byte, which makes a
    // head of 5 bytes.
    ASSERT_EQ(out.len, big.size() + 5);
    // This decoder reads straight from the encoder's buffer, so the encoder must not be written to
    // or reset until the checks are done.
    tazu_cbor_decoder *d = tazu_cbor_decoder_new(tazu_default_allocator(), out);
    tazu_byte_cursor text{};
    ASSERT_EQ(tazu_cbor_decoder_pop_next_text_val(d, &text), 0);
    EXPECT_EQ(text.len, big.size());
    // The popped text is a view into the source, right behind the head, and not a copy.
    EXPECT_EQ(text.ptr, out.ptr + 5);
    tazu_cbor_decoder_destroy(d);
}

TEST_F(Cbor, UnexpectedTypeKeepsTheItem) {
    auto bytes = fromHex("6161");
    tazu_cbor_decoder *d =
        tazu_cbor_decoder_new(tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
    uint64_t u = 0;
    // A pop of the wrong type must fail without moving on, so that the caller can try another; the
    // text pop below finds the same item.
    EXPECT_EQ(tazu_cbor_decoder_pop_next_unsigned_int_val(d, &u), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_CBOR_UNEXPECTED_TYPE);
    tazu_byte_cursor text{};
    ASSERT_EQ(tazu_cbor_decoder_pop_next_text_val(d, &text), 0);
    // The cursor has no terminating zero, so the string is built from pointer and length.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(text.ptr), text.len), "a");
    tazu_cbor_decoder_destroy(d);
}

TEST_F(Cbor, TruncatedSourceFailsForGood) {
    // The cut falls in different places: 19 lacks its two value bytes, 62c3 has one of two text
    // bytes, and 5f4201 breaks off inside a chunk. 8301 starts with complete items and only then
    // lacks two of three elements, which is why the test consumes the whole item instead of just
    // peeking.
    const char *cases[] = {"19", "1a0001", "62c3", "8301", "d8", "fa7f80", "5f4201"};
    for (const char *hex : cases) {
        SCOPED_TRACE(hex);
        auto bytes = fromHex(hex);
        tazu_cbor_decoder *d =
            tazu_cbor_decoder_new(tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
        EXPECT_EQ(tazu_cbor_decoder_consume_next_whole_data_item(d), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_CBOR);
        tazu_cbor_type type = TAZU_CBOR_TYPE_UNKNOWN;
        // Clearing the error first shows that the peek reports the failure itself, rather than
        // leaving the earlier code behind.
        tazu_reset_error();
        EXPECT_EQ(tazu_cbor_decoder_peek_type(d, &type), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_CBOR);
        tazu_cbor_decoder_destroy(d);
    }
}

TEST_F(Cbor, MalformedItemsAreRejected) {
    // Reserved additional information 28 to 30, and simple values libcbor's stream decoder does not report.
    const char *cases[] = {"1c", "3d", "5e", "f0", "f8ff", "ff"};
    for (const char *hex : cases) {
        SCOPED_TRACE(hex);
        auto bytes = fromHex(hex);
        tazu_cbor_decoder *d =
            tazu_cbor_decoder_new(tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
        tazu_cbor_type type = TAZU_CBOR_TYPE_UNKNOWN;
        // A peek is enough here, because these items are already wrong in their head.
        int result = tazu_cbor_decoder_peek_type(d, &type);
        if (std::string(hex) == "ff") {
            // A lone break is reported as such; the caller decides whether it is allowed.
            EXPECT_EQ(result, 0);
            EXPECT_EQ(type, TAZU_CBOR_TYPE_BREAK);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_CBOR);
        }
        tazu_cbor_decoder_destroy(d);
    }
}

TEST_F(Cbor, ConsumeWholeItems) {
    struct Case {
        const char *hex;
        size_t left;
    };
    // left is the number of bytes that must remain after one whole item. In 9f0102ff01 the start,
    // 1, 2 and the break are consumed, so only the last 01 is left; stopping after the head would
    // leave 4.
    const Case cases[] = {
        {"9f0102ff01", 1},                 // indefinite array of two, then 1
        {"8301820203820405f6", 1},         // nested definite array
        {"a26161016162820203f6", 1},       // map with a nested array
        {"c11a514b67b0f6", 1},             // tag and its item
        {"5f42010243030405ff01", 1},       // indefinite byte string
        {"bf6346756ef563416d7421ff00", 1}, // indefinite map
        {"00", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        auto bytes = fromHex(c.hex);
        tazu_cbor_decoder *d =
            tazu_cbor_decoder_new(tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
        ASSERT_EQ(tazu_cbor_decoder_consume_next_whole_data_item(d), 0);
        EXPECT_EQ(tazu_cbor_decoder_get_remaining_length(d), c.left);
        tazu_cbor_decoder_destroy(d);
    }
}

// Outside data must not be able to recurse without bound: nesting past the limit fails cleanly.
TEST_F(Cbor, ConsumeWholeItemBoundsNestingDepth) {
    struct Case {
        uint8_t head;
        const char *what;
    };
    // Each head opens exactly one level and, apart from the indefinite array, needs just one item
    // or pair to be complete, so depth heads in a row give depth levels.
    const Case cases[] = {{0x81, "arrays"}, {0x9f, "indefinite arrays"}, {0xc1, "tags"}, {0xa1, "maps"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The limit itself must still pass and one more level must fail; 100000 levels show that a
        // far deeper input is also turned down with an error.
        for (size_t depth :
             {size_t{TAZU_CBOR_MAX_NESTING_DEPTH}, size_t{TAZU_CBOR_MAX_NESTING_DEPTH + 1}, size_t{100000}}) {
            SCOPED_TRACE(depth);
            // For arrays and tags, depth 2 gives 81 81 00 or c1 c1 00, where the final 0 is the
            // innermost item.
            std::vector<uint8_t> bytes(depth, c.head);
            bytes.push_back(0x00);
            if (c.head == 0xa1) {
                // Each map's key is 0, its value the next map.
                bytes.clear();
                // A bare run of a1 would put maps in key position and leave them without values.
                // With a key after each head, depth 2 becomes a1 00 a1 00 00.
                for (size_t i = 0; i < depth; ++i) {
                    bytes.push_back(0xa1);
                    bytes.push_back(0x00);
                }
                bytes.push_back(0x00);
            }
            if (c.head == 0x9f) {
                // Each indefinite array needs its own break, so depth 2 becomes 9f 9f 00 ff ff.
                bytes.insert(bytes.end(), depth, 0xff);
            }
            tazu_cbor_decoder *d = tazu_cbor_decoder_new(
                tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
            int result = tazu_cbor_decoder_consume_next_whole_data_item(d);
            if (depth <= TAZU_CBOR_MAX_NESTING_DEPTH) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(tazu_cbor_decoder_get_remaining_length(d), 0u);
            } else {
                // The bytes are well formed at this depth too, so the error comes from the nesting
                // limit alone.
                EXPECT_EQ(result, -1);
                EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_CBOR);
            }
            tazu_cbor_decoder_destroy(d);
        }
    }
}

TEST_F(Cbor, HugeCountsRunOutOfDataInsteadOfLooping) {
    // An array claiming 2^64 - 1 elements with one present.
    auto bytes = fromHex("9bffffffffffffffff00");
    tazu_cbor_decoder *d =
        tazu_cbor_decoder_new(tazu_default_allocator(), tazu_byte_cursor_from_array(bytes.data(), bytes.size()));
    // The call must fail as soon as the data ends after the first element, whatever the head
    // claims, so the count must not be used to size or pace the work up front.
    EXPECT_EQ(tazu_cbor_decoder_consume_next_whole_data_item(d), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_CBOR);
    tazu_cbor_decoder_destroy(d);
}

TEST_F(Cbor, TypeNames) {
    EXPECT_STREQ(tazu_cbor_type_cstr(TAZU_CBOR_TYPE_UNKNOWN), "<UNKNOWN TYPE>");
    // A number outside the named types must get the fallback text, so the result can be printed
    // without a null check.
    EXPECT_STREQ(tazu_cbor_type_cstr(static_cast<tazu_cbor_type>(17)), "<UNKNOWN TYPE>");
    EXPECT_STREQ(tazu_cbor_type_cstr(TAZU_CBOR_TYPE_UINT), "TAZU_CBOR_TYPE_UINT");
    EXPECT_STREQ(tazu_cbor_type_cstr(TAZU_CBOR_TYPE_INDEF_MAP_START), "TAZU_CBOR_TYPE_INDEF_MAP_START");
}

} // namespace
