/*
 * Exercises the DER encoder and decoder against fixed byte strings, against each other and against
 * the openssl command line. Encoder tests write elements into a buffer of fixed capacity and
 * compare the finished bytes, which can be fetched once the open containers are closed. Decoder
 * tests hand over a whole document: malformed input is refused when the decoder is created, so a
 * non-null decoder means the document parsed, and tazu_der_decoder_next then walks its elements.
 * Failures are told apart through tazu_last_error, which the table tests reset before a case.
 */
#include <tazu/cal/der.h>

#include "support/cal_test_support.h"

#include <memory>
#include <random>
#include <string>

using namespace caltest;

namespace {

class Der : public CalTest {};

// Lets unique_ptr free the encoder even when an ASSERT leaves the test early. unique_ptr skips its
// deleter for a null pointer, so a failed creation needs no special handling.
struct EncoderDeleter {
    void operator()(tazu_der_encoder *encoder) const { tazu_der_encoder_destroy(encoder); }
};
struct DecoderDeleter {
    void operator()(tazu_der_decoder *decoder) const { tazu_der_decoder_destroy(decoder); }
};
using EncoderPtr = std::unique_ptr<tazu_der_encoder, EncoderDeleter>;
using DecoderPtr = std::unique_ptr<tazu_der_decoder, DecoderDeleter>;

// Returns the finished encoding as lowercase hex. A failed fetch is reported with EXPECT because
// the ASSERT macros return without a value and cannot be used in a function that returns a string.
std::string Contents(tazu_der_encoder *encoder) {
    tazu_byte_cursor contents{};
    EXPECT_EQ(0, tazu_der_encoder_get_contents(encoder, &contents));
    return ToHex(contents);
}

TEST_F(Der, EncodesSequenceOfPrimitives) {
    EncoderPtr encoder(tazu_der_encoder_new(allocator(), 64));
    ASSERT_NE(nullptr, encoder);
    // The top bit of 0x80 is set, so as a signed DER integer it would be negative. The encoder has
    // to put a zero byte in front.
    Bytes integer = FromHex("80");
    ASSERT_EQ(0, tazu_der_encoder_begin_sequence(encoder.get()));
    ASSERT_EQ(0, tazu_der_encoder_write_unsigned_integer(encoder.get(), Cursor(integer)));
    ASSERT_EQ(0, tazu_der_encoder_write_boolean(encoder.get(), true));
    ASSERT_EQ(0, tazu_der_encoder_write_null(encoder.get()));
    tazu_byte_cursor contents{};
    // The sequence is still open here and its length is not final, so the contents are withheld.
    EXPECT_EQ(-1, tazu_der_encoder_get_contents(encoder.get(), &contents));
    EXPECT_EQ(TAZU_ERROR_INVALID_STATE, tazu_last_error());
    ASSERT_EQ(0, tazu_der_encoder_end_sequence(encoder.get()));
    // The bytes split into 30 09 for the sequence, 02 02 00 80 for the padded integer, 01 01 ff
    // for true and 05 00 for null. The children take 4 + 3 + 2 = 9 bytes, which is the sequence
    // length.
    EXPECT_EQ("3009020200800101ff0500", Contents(encoder.get()));
    // No container is open any more, so a second end has nothing to close.
    EXPECT_EQ(-1, tazu_der_encoder_end_sequence(encoder.get()));
    EXPECT_EQ(TAZU_ERROR_LIST_EMPTY, tazu_last_error());
}

TEST_F(Der, EncodesMinimalIntegersAndLengths) {
    struct Case {
        const char *name;
        Bytes value;
        bool integer;
        std::string want_prefix;
    };
    // The prefix is the tag, the length and, for integers, the value. Lengths up to 127 fit in one
    // byte; beyond that, 0x80 plus the number of length bytes comes first. So 300, which is
    // 0x012c, becomes 82 01 2c, and 65536 needs three bytes after 83.
    const Case kCases[] = {
        {"leading zeros dropped", FromHex("00000001"), true, "020101"},
        {"zero", FromHex("0000"), true, "020100"},
        {"empty is zero", Bytes(), true, "020100"},
        {"top bit gets zero byte", FromHex("00ff"), true, "020200ff"},
        {"127 bytes short form", Bytes(127, 0x11), false, "047f"},
        {"128 bytes", Bytes(128, 0x11), false, "048180"},
        {"300 bytes", Bytes(300, 0x11), false, "0482012c"},
        {"65536 bytes three length bytes", Bytes(65536, 0x11), false, "0483010000"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // The capacity has to hold the largest row, 65536 content bytes plus a 5-byte header.
        EncoderPtr encoder(tazu_der_encoder_new(allocator(), 70000));
        if (c.integer) {
            ASSERT_EQ(0, tazu_der_encoder_write_unsigned_integer(encoder.get(), Cursor(c.value)));
        } else {
            ASSERT_EQ(0, tazu_der_encoder_write_octet_string(encoder.get(), Cursor(c.value)));
        }
        std::string contents = Contents(encoder.get());
        EXPECT_EQ(c.want_prefix, contents.substr(0, c.want_prefix.size()));
        // The prefix alone would not show lost content. Each content byte adds two hex digits, so
        // 127 bytes give 4 + 254 = 258 characters.
        if (!c.integer) {
            EXPECT_EQ(c.want_prefix.size() + 2 * c.value.size(), contents.size());
        }
    }
}

TEST_F(Der, RefusesWritesThatDoNotFit) {
    // With a capacity of 4, three octets need 2 header bytes plus 3 and are refused, while two
    // octets fill the buffer exactly. The null that follows would need 2 more bytes.
    EncoderPtr encoder(tazu_der_encoder_new(allocator(), 4));
    Bytes three(3, 0x01);
    EXPECT_EQ(-1, tazu_der_encoder_write_octet_string(encoder.get(), Cursor(three)));
    EXPECT_EQ(TAZU_ERROR_INVALID_BUFFER_SIZE, tazu_last_error());
    Bytes two(2, 0x01);
    EXPECT_EQ(0, tazu_der_encoder_write_octet_string(encoder.get(), Cursor(two)));
    EXPECT_EQ(-1, tazu_der_encoder_write_null(encoder.get()));
    // The refused writes before and after the good one leave no partial header behind.
    EXPECT_EQ("04020101", Contents(encoder.get()));
}

TEST_F(Der, OutputIsReadByOpensslAsn1parse) {
    TempDir dir;
    EncoderPtr encoder(tazu_der_encoder_new(allocator(), 1024));
    Bytes big_int = FromHex("ff00112233445566778899");
    Bytes octets(300, 0xab);
    Bytes bits = FromHex("0102");
    ASSERT_EQ(0, tazu_der_encoder_begin_sequence(encoder.get()));
    ASSERT_EQ(0, tazu_der_encoder_write_unsigned_integer(encoder.get(), Cursor(big_int)));
    ASSERT_EQ(0, tazu_der_encoder_begin_set(encoder.get()));
    ASSERT_EQ(0, tazu_der_encoder_write_boolean(encoder.get(), false));
    ASSERT_EQ(0, tazu_der_encoder_write_null(encoder.get()));
    ASSERT_EQ(0, tazu_der_encoder_end_set(encoder.get()));
    ASSERT_EQ(0, tazu_der_encoder_write_octet_string(encoder.get(), Cursor(octets)));
    ASSERT_EQ(0, tazu_der_encoder_write_bit_string(encoder.get(), Cursor(bits)));
    ASSERT_EQ(0, tazu_der_encoder_end_sequence(encoder.get()));
    tazu_byte_cursor contents{};
    ASSERT_EQ(0, tazu_der_encoder_get_contents(encoder.get(), &contents));
    WriteFile(dir.file("out.der"), Bytes(contents.ptr, contents.ptr + contents.len));

    CommandResult parsed = RunOpenssl({"asn1parse", "-inform", "DER", "-in", "out.der"}, dir.path());
    ASSERT_EQ(0, parsed.exit_code) << parsed.output;
    // These lines follow the order of the writes above. The integer prints without its padding
    // zero, and 300 is the content length of the octet string, not its encoded size.
    const char *kExpected[] = {
        "cons: SEQUENCE",
        "prim: INTEGER           :FF00112233445566778899",
        "cons: SET",
        "prim: BOOLEAN           :0",
        "prim: NULL",
        "l= 300 prim: OCTET STRING",
        "prim: BIT STRING",
    };
    size_t at = 0;
    for (const char *line : kExpected) {
        SCOPED_TRACE(line);
        size_t found = parsed.output.find(line, at);
        ASSERT_NE(std::string::npos, found) << parsed.output;
        // Starting the next search at the last match makes the loop check order as well as
        // presence.
        at = found;
    }
}

TEST_F(Der, DecodesElementsInDocumentOrder) {
    Bytes input = FromHex("3009020200800101ff0500");
    DecoderPtr decoder(tazu_der_decoder_new(allocator(), Cursor(input)));
    ASSERT_NE(nullptr, decoder);
    ASSERT_TRUE(tazu_der_decoder_next(decoder.get()));
    EXPECT_EQ(TAZU_DER_SEQUENCE, tazu_der_decoder_tlv_type(decoder.get()));
    // The count is the number of direct children, while the length is the content size in bytes
    // without the 2-byte header.
    EXPECT_EQ(3u, tazu_der_decoder_tlv_count(decoder.get()));
    EXPECT_EQ(9u, tazu_der_decoder_tlv_length(decoder.get()));

    // Advancing from a container steps into its first child, so parents come before their
    // contents.
    ASSERT_TRUE(tazu_der_decoder_next(decoder.get()));
    EXPECT_EQ(TAZU_DER_INTEGER, tazu_der_decoder_tlv_type(decoder.get()));
    tazu_byte_cursor integer{};
    ASSERT_EQ(0, tazu_der_decoder_tlv_unsigned_integer(decoder.get(), &integer));
    // The encoding holds 00 80; the sign byte is dropped when the value is read as unsigned.
    EXPECT_EQ("80", ToHex(integer));
    tazu_byte_cursor string{};
    // Reading an element as the wrong type fails without moving the decoder, which goes on to the
    // boolean next.
    EXPECT_EQ(-1, tazu_der_decoder_tlv_string(decoder.get(), &string));
    EXPECT_EQ(TAZU_ERROR_CAL_MISMATCHED_DER_TYPE, tazu_last_error());

    ASSERT_TRUE(tazu_der_decoder_next(decoder.get()));
    EXPECT_EQ(TAZU_DER_BOOLEAN, tazu_der_decoder_tlv_type(decoder.get()));
    bool flag = false;
    ASSERT_EQ(0, tazu_der_decoder_tlv_boolean(decoder.get(), &flag));
    EXPECT_TRUE(flag);

    ASSERT_TRUE(tazu_der_decoder_next(decoder.get()));
    EXPECT_EQ(TAZU_DER_NULL, tazu_der_decoder_tlv_type(decoder.get()));
    EXPECT_FALSE(tazu_der_decoder_next(decoder.get()));
}

TEST_F(Der, DecodesWhatTheEncoderWrites) {
    EncoderPtr encoder(tazu_der_encoder_new(allocator(), 100000));
    // 70000 is 0x011170, so both this string and the sequence around it need three length bytes.
    // The whole document takes 70015 bytes, within the encoder's capacity.
    Bytes big(70000, 0x5a);
    Bytes bits = FromHex("00ff");
    ASSERT_EQ(0, tazu_der_encoder_begin_sequence(encoder.get()));
    ASSERT_EQ(0, tazu_der_encoder_write_octet_string(encoder.get(), Cursor(big)));
    ASSERT_EQ(0, tazu_der_encoder_write_bit_string(encoder.get(), Cursor(bits)));
    ASSERT_EQ(0, tazu_der_encoder_end_sequence(encoder.get()));
    tazu_byte_cursor contents{};
    ASSERT_EQ(0, tazu_der_encoder_get_contents(encoder.get(), &contents));

    DecoderPtr decoder(tazu_der_decoder_new(allocator(), contents));
    ASSERT_NE(nullptr, decoder);
    ASSERT_TRUE(tazu_der_decoder_next(decoder.get()));
    EXPECT_EQ(2u, tazu_der_decoder_tlv_count(decoder.get()));
    ASSERT_TRUE(tazu_der_decoder_next(decoder.get()));
    tazu_byte_cursor value{};
    ASSERT_EQ(0, tazu_der_decoder_tlv_string(decoder.get(), &value));
    EXPECT_EQ(big.size(), value.len);
    ASSERT_TRUE(tazu_der_decoder_next(decoder.get()));
    ASSERT_EQ(0, tazu_der_decoder_tlv_string(decoder.get(), &value));
    // The leading zero belongs to the payload. DER puts an unused-bits byte in front of a bit
    // string's data, and a decoder that kept it would return 0000ff here.
    EXPECT_EQ("00ff", ToHex(value));
}

// Builds empty sequences nested to the given depth, from the inside out, as hex. Depth 1 gives
// 3000, depth 2 gives 30023000 and depth 3 gives 300430023000. The length is written as a single
// byte and grows by 2 per level, so the result is valid DER up to depth 64, where the outer length
// is 126.
std::string Nested(int depth) {
    std::string inner;
    for (int i = 0; i < depth; ++i) {
        inner.insert(0, "30" + ToHex(Bytes{static_cast<uint8_t>(inner.size() / 2)}));
    }
    return inner;
}

// Pins the limit from both sides: 15 levels parse and 16 are refused, although the input is
// otherwise well formed.
TEST_F(Der, LimitsNesting) {
    Bytes fifteen = FromHex(Nested(15));
    DecoderPtr ok(tazu_der_decoder_new(allocator(), Cursor(fifteen)));
    EXPECT_NE(nullptr, ok);
    Bytes sixteen = FromHex(Nested(16));
    DecoderPtr too_deep(tazu_der_decoder_new(allocator(), Cursor(sixteen)));
    EXPECT_EQ(nullptr, too_deep);
    EXPECT_EQ(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED, tazu_last_error());
}

TEST_F(Der, AcceptsMinimalLongForms) {
    struct Case {
        const char *name;
        std::string hex;
        size_t value_len;
    };
    // The filler strings are hex text, so 256 characters stand for 128 bytes. The padded integer
    // 00 80 reports a length of 1, since the sign byte is not counted, while a plain zero keeps
    // its single byte.
    const Case kCases[] = {
        {"one length byte", "0481" + std::string("80") + std::string(256, 'a'), 128},
        {"two length bytes", "048201" + std::string("00") + std::string(512, 'b'), 256},
        {"three length bytes", "0483010000" + std::string(131072, 'c'), 65536},
        {"zero integer", "020100", 1},
        {"integer with needed zero", "02020080", 1},
        {"empty input", "", 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes input = FromHex(c.hex);
        DecoderPtr decoder(tazu_der_decoder_new(allocator(), Cursor(input)));
        ASSERT_NE(nullptr, decoder);
        // Empty input still yields a decoder, just one with no elements. That is why the
        // truncation test starts at one byte.
        if (input.empty()) {
            EXPECT_FALSE(tazu_der_decoder_next(decoder.get()));
            continue;
        }
        ASSERT_TRUE(tazu_der_decoder_next(decoder.get()));
        EXPECT_EQ(c.value_len, tazu_der_decoder_tlv_length(decoder.get()));
    }
}

TEST_F(Der, RejectsMalformedInput) {
    struct Case {
        const char *name;
        const char *hex;
        int want;
    };
    const int kMalformed = TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED;
    // The rows cover leftover bytes, length encoding, integer form and tag form. In 3004020105ff
    // the child 02 01 05 uses 3 of the 4 content bytes and ff cannot start another element. In
    // 3002020105 the child needs 3 bytes but its parent grants 2. A negative integer has its own
    // error code at the top level, but inside a sequence it is reported as malformed.
    const Case kCases[] = {
        {"stray byte after value", "02010500", kMalformed},
        {"stray line feed after value", "0201050a", kMalformed},
        {"second top-level value", "020105020106", kMalformed},
        {"stray byte inside sequence", "3004020105ff", kMalformed},
        {"stray line feed inside sequence", "30040201050a", kMalformed},
        {"child overruns its sequence", "3002020105", kMalformed},
        {"long form for a short length", "04810100", kMalformed},
        {"leading zero length byte",
         "0482007f"
         "00",
         kMalformed},
        {"long form for 127",
         "04817f"
         "00",
         kMalformed},
        {"indefinite length",
         "3080020105"
         "0000",
         kMalformed},
        {"five length bytes",
         "04850000000001"
         "00",
         kMalformed},
        {"length past input", "040500", kMalformed},
        {"tag without length", "04", kMalformed},
        {"truncated long length", "048201", kMalformed},
        {"non-minimal integer", "0202007f", kMalformed},
        {"non-minimal zero", "02020000", kMalformed},
        {"empty integer", "0200", kMalformed},
        {"negative integer", "0201ff", TAZU_ERROR_CAL_DER_UNSUPPORTED_NEGATIVE_INT},
        {"negative integer in sequence", "30030201ff", kMalformed},
        {"non-minimal integer in sequence", "30040202007f", kMalformed},
        {"boolean not ff", "010101", kMalformed},
        {"boolean too long", "01020000", kMalformed},
        {"null with content", "050100", kMalformed},
        {"bit string without unused-bits byte", "0300", kMalformed},
        {"bit string with eight unused bits", "03020800", kMalformed},
        {"constructed octet string", "2403040100", kMalformed},
        {"primitive sequence", "1003020100", kMalformed},
        {"high tag number",
         "1f8101"
         "00",
         kMalformed},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes input = FromHex(c.hex);
        // Nearly every row expects the same code, so one left over from the row before would hide
        // a refusal that sets no error.
        tazu_reset_error();
        DecoderPtr decoder(tazu_der_decoder_new(allocator(), Cursor(input)));
        EXPECT_EQ(nullptr, decoder);
        EXPECT_EQ(c.want, tazu_last_error());
    }
}

TEST_F(Der, RejectsEveryTruncation) {
    /* An ECPrivateKey-shaped document: nested, context tags, every element type the key loaders read. */
    const Bytes whole = FromHex(
        "3077020101042000112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"
        "a00a06082a8648ce3d030107a14403420004" +
        std::string(128, '5'));
    DecoderPtr full(tazu_der_decoder_new(allocator(), Cursor(whole)));
    ASSERT_NE(nullptr, full);
    // The outer header promises 119 content bytes, so each prefix from 1 to 120 bytes has to be
    // refused.
    for (size_t len = 1; len < whole.size(); ++len) {
        SCOPED_TRACE("first " + std::to_string(len) + " bytes");
        tazu_reset_error();
        DecoderPtr decoder(tazu_der_decoder_new(allocator(), tazu_byte_cursor_from_array(whole.data(), len)));
        EXPECT_EQ(nullptr, decoder);
        EXPECT_EQ(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED, tazu_last_error());
    }
}

TEST_F(Der, SurvivesRandomInput) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(8825);
    for (int round = 0; round < 3000; ++round) {
        Bytes input = RandomBytes(rng() % 64, rng());
        // A random first byte is rarely a sequence tag. Forcing 0x30 in the even rounds sends more
        // inputs into the code that parses nested elements.
        if (!input.empty() && round % 2 == 0) {
            input[0] = 0x30;
        }
        DecoderPtr decoder(tazu_der_decoder_new(allocator(), Cursor(input)));
        if (decoder == nullptr) {
            continue;
        }
        /* Whatever parsed must be walkable end to end. */
        size_t walked = 0;
        while (tazu_der_decoder_next(decoder.get())) {
            tazu_byte_cursor blob{};
            if (tazu_der_decoder_tlv_type(decoder.get()) != TAZU_DER_NULL) {
                ASSERT_EQ(0, tazu_der_decoder_tlv_blob(decoder.get(), &blob));
                // An element's content is part of the input, so a longer blob would mean a length
                // had been trusted past the end.
                ASSERT_LE(blob.len, input.size());
            }
            ++walked;
        }
        // An input that parses has at least one element unless it was empty.
        EXPECT_EQ(input.empty(), walked == 0);
    }
}

} // namespace
