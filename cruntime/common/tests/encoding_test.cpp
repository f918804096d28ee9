/*
 * Checks hexadecimal and Base64 conversion between borrowed input cursors and owned output
 * buffers. Fixed vectors cover the normal results, and further cases cover malformed text, buffers
 * that are too small and lengths that overflow. The output rules differ by function: plain hex
 * encoding replaces the contents, its dynamic variant appends and grows, and Base64 encoding
 * appends without growing. A final test compares random data with OpenSSL in both directions.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/encoding.h>
#include <tazu/common/error.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The cursor only points at the characters, so the viewed text must outlive it.
tazu_byte_cursor cursorOf(std::string_view s) {
    return tazu_byte_cursor_from_array(s.data(), s.size());
}

std::string textOf(const tazu_byte_buf &b) {
    return std::string(reinterpret_cast<const char *>(b.buffer), b.len);
}

// Frees the buffer at the end of the scope, also when a fatal assertion leaves the test early.
// Copying is disabled because two owners would free the same memory.
struct OwnedBuf {
    tazu_byte_buf buf{};
    explicit OwnedBuf(size_t capacity) { tazu_byte_buf_init(&buf, tazu_default_allocator(), capacity); }
    ~OwnedBuf() { tazu_byte_buf_clean_up(&buf); }
    OwnedBuf(const OwnedBuf &) = delete;
    OwnedBuf &operator=(const OwnedBuf &) = delete;
};

TEST(Hex, EncodesLowerCaseAndOverwrites) {
    const uint8_t bytes[] = {0x00, 0xFF, 0x10};
    tazu_byte_cursor in = tazu_byte_cursor_from_array(bytes, sizeof bytes);
    OwnedBuf out(16);
    // Old contents longer than the six-character result show that both the bytes and the length
    // are replaced.
    std::memcpy(out.buf.buffer, "zzzzzzzzzz", 10);
    out.buf.len = 10;
    ASSERT_EQ(tazu_hex_encode(&in, &out.buf), 0);
    EXPECT_EQ(textOf(out.buf), "00ff10");
}

TEST(Hex, EncodeAppendDynamicAppendsAfterContents) {
    const uint8_t bytes[] = {0xAB, 0x01};
    tazu_byte_cursor in = tazu_byte_cursor_from_array(bytes, sizeof bytes);
    // Capacity 1 is already used up by the 'x', so adding four digits must make the buffer grow.
    OwnedBuf out(1);
    out.buf.buffer[0] = 'x';
    out.buf.len = 1;
    ASSERT_EQ(tazu_hex_encode_append_dynamic(&in, &out.buf), 0);
    EXPECT_EQ(textOf(out.buf), "xab01");
}

TEST(Hex, EncodeRejectsShortBuffer) {
    tazu_byte_cursor in = cursorOf("abc");
    // Three bytes need six digits, one more than this capacity.
    OwnedBuf out(5);
    EXPECT_EQ(tazu_hex_encode(&in, &out.buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
    EXPECT_EQ(out.buf.len, 0u);
}

TEST(Hex, DecodesEitherCaseAndOddLength) {
    struct Case {
        const char *in;
        std::vector<uint8_t> want;
    };
    // An odd number of digits is read as if a zero stood in front: "ABC" is 0A BC and "7" is 07.
    const Case cases[] = {
        {"", {}},
        {"ABC", {0x0A, 0xBC}},
        {"00ff10", {0x00, 0xFF, 0x10}},
        {"DeadBeef", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"7", {0x07}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        tazu_byte_cursor in = tazu_byte_cursor_from_c_str(c.in);
        OwnedBuf out(8);
        ASSERT_EQ(tazu_hex_decode(&in, &out.buf), 0);
        EXPECT_EQ(std::vector<uint8_t>(out.buf.buffer, out.buf.buffer + out.buf.len), c.want);
    }
}

TEST(Hex, DecodeRejectsBadDigitsAndShortBuffer) {
    tazu_byte_cursor bad = tazu_byte_cursor_from_c_str("0g");
    OwnedBuf out(8);
    EXPECT_EQ(tazu_hex_decode(&bad, &out.buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_HEX_STR);
    tazu_byte_cursor longer = tazu_byte_cursor_from_c_str("0011223344");
    // Ten digits decode to five bytes, one more than this capacity.
    OwnedBuf small(4);
    EXPECT_EQ(tazu_hex_decode(&longer, &small.buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
}

TEST(Hex, LengthCalculatorsDetectOverflow) {
    size_t out = 0;
    // Twice this length is exactly one more than SIZE_MAX, so it would wrap to 0.
    EXPECT_EQ(tazu_hex_compute_encoded_len(SIZE_MAX / 2 + 1, &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
    // Rounding an odd length up adds 1, which would wrap here. For 5 digits the same rounding
    // gives (5 + 1) / 2 = 3.
    EXPECT_EQ(tazu_hex_compute_decoded_len(SIZE_MAX, &out), -1);
    EXPECT_EQ(tazu_hex_compute_decoded_len(5, &out), 0);
    EXPECT_EQ(out, 3u);
}

// RFC 4648 section 10.
TEST(Base64, Rfc4648VectorsBothWays) {
    struct Case {
        const char *plain;
        const char *encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plain);
        tazu_byte_cursor plain = tazu_byte_cursor_from_c_str(c.plain);
        OwnedBuf enc(16);
        ASSERT_EQ(tazu_base64_encode(&plain, &enc.buf), 0);
        EXPECT_EQ(textOf(enc.buf), c.encoded);

        tazu_byte_cursor encoded = tazu_byte_cursor_from_c_str(c.encoded);
        OwnedBuf dec(16);
        ASSERT_EQ(tazu_base64_decode(&encoded, &dec.buf), 0);
        EXPECT_EQ(textOf(dec.buf), c.plain);
    }
}

TEST(Base64, EncodeAppendsWithoutGrowing) {
    tazu_byte_cursor plain = cursorOf("foo");
    // The encoded text takes four bytes and one is in use, so five are needed. Capacity 4 fails
    // and leaves the length at 1; capacity 5 fits exactly.
    OwnedBuf out(4);
    out.buf.buffer[0] = '>';
    out.buf.len = 1;
    EXPECT_EQ(tazu_base64_encode(&plain, &out.buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
    EXPECT_EQ(out.buf.len, 1u);
    OwnedBuf roomy(5);
    roomy.buf.buffer[0] = '>';
    roomy.buf.len = 1;
    ASSERT_EQ(tazu_base64_encode(&plain, &roomy.buf), 0);
    EXPECT_EQ(textOf(roomy.buf), ">Zm9v");
}

TEST(Base64, DecodeRejectsMalformedText) {
    struct Case {
        const char *text;
        const char *why;
    };
    // Padding is valid only at the very end, as one or two characters. Line breaks and blanks are
    // not skipped.
    const Case cases[] = {
        {"Zm9", "length not a multiple of 4"},
        {"Zm=v", "padding before a data character"},
        {"Z=9v", "padding in the second position"},
        {"Zg==Zg==", "padding in a group that is not the last"},
        {"Z===", "three padding characters"},
        {"====", "only padding"},
        {"Zm9v\n", "line break"},
        {"Zm 9", "blank"},
        {"Zm9-", "url-safe alphabet"},
        {"Zm9_", "url-safe alphabet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        tazu_byte_cursor text = tazu_byte_cursor_from_c_str(c.text);
        OwnedBuf out(16);
        EXPECT_EQ(tazu_base64_decode(&text, &out.buf), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_BASE64_STR);
    }
}

TEST(Base64, EveryByteOutsideTheAlphabetIsRejected) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int b = 0; b < 256; ++b) {
        std::string text = "AAAA";
        // Only the second character varies. The padding sign also counts as outside the alphabet,
        // because it is not allowed in that position.
        text[1] = static_cast<char>(b);
        tazu_byte_cursor c = cursorOf(text);
        OwnedBuf out(4);
        // The search takes a single character, so byte 0 is looked up like the others and not
        // treated as the end of a string.
        bool inAlphabet = alphabet.find(static_cast<char>(b)) != std::string::npos;
        EXPECT_EQ(tazu_base64_decode(&c, &out.buf), inAlphabet ? 0 : -1) << "byte " << b;
    }
}

TEST(Base64, DecodeRejectsShortBuffer) {
    tazu_byte_cursor text = cursorOf("Zm9v");
    // Four characters without padding decode to three bytes, one more than this capacity.
    OwnedBuf out(2);
    EXPECT_EQ(tazu_base64_decode(&text, &out.buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
}

TEST(Base64, LengthCalculators) {
    size_t out = 0;
    // Rounding up to a group of three adds 2, which already wraps for this length.
    EXPECT_EQ(tazu_base64_compute_encoded_len(SIZE_MAX - 1, &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
    // Here the rounding fits but the multiplication by 4 overflows, so both steps need a check.
    EXPECT_EQ(tazu_base64_compute_encoded_len(SIZE_MAX - 10, &out), -1);
    // Four bytes fill two groups of three, giving 2 * 4 = 8 characters.
    EXPECT_EQ(tazu_base64_compute_encoded_len(4, &out), 0);
    EXPECT_EQ(out, 8u);
    tazu_byte_cursor text = cursorOf("Zg==");
    ASSERT_EQ(tazu_base64_compute_decoded_len(&text, &out), 0);
    // One group stands for three bytes, less two for the padding.
    EXPECT_EQ(out, 1u);
}

TEST(Base64, RandomBuffersAgreeWithOpenSsl) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        // Each tenth round uses 4000 to 4099 bytes and the others 0 to 299, so empty input and all
        // three remainders modulo 3 can occur.
        size_t n = round % 10 == 0 ? 4000 + rng() % 100 : rng() % 300; // the vector rounds and their tails
        std::vector<uint8_t> data(n);
        for (auto &b : data) {
            b = static_cast<uint8_t>(rng());
        }
        SCOPED_TRACE(n);
        // The extra byte is for the NUL that EVP_EncodeBlock writes after the text but leaves out
        // of its result. One input byte gives 4 + 1 = 5.
        std::vector<uint8_t> oracle(4 * ((n + 2) / 3) + 1);
        int oracleLen = EVP_EncodeBlock(oracle.data(), data.data(), static_cast<int>(n));

        tazu_byte_cursor in = tazu_byte_cursor_from_array(data.data(), n);
        OwnedBuf enc(oracle.size());
        ASSERT_EQ(tazu_base64_encode(&in, &enc.buf), 0);
        ASSERT_EQ(enc.buf.len, static_cast<size_t>(oracleLen));
        EXPECT_EQ(std::memcmp(enc.buf.buffer, oracle.data(), enc.buf.len), 0);

        // Decodes OpenSSL's text instead of the library's own, so matching errors in the encoder
        // and decoder cannot cancel out.
        tazu_byte_cursor text = tazu_byte_cursor_from_array(oracle.data(), static_cast<size_t>(oracleLen));
        // One spare byte keeps the capacity above zero when n is 0.
        OwnedBuf dec(n + 1);
        ASSERT_EQ(tazu_base64_decode(&text, &dec.buf), 0);
        ASSERT_EQ(dec.buf.len, n);
        // An empty vector may return a null pointer, which must not be passed to memcmp even with
        // length 0.
        EXPECT_TRUE(n == 0 || std::memcmp(dec.buf.buffer, data.data(), n) == 0);
    }
}

} // namespace
