/*
 * Exercises the Huffman encoder and decoder with the HPACK code, asking the coder for every symbol
 * instead of using a prebuilt table. Results are held against the RFC 7541 examples, Python's
 * hpack package and the engine's own inverse. Most tests go through a one-shot encode to hex and a
 * one-shot decode with a growing output. Those about short outputs, split input or failures drive
 * the engine directly, because the encoder or decoder and the input cursor must then live on from
 * one call to the next.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/encoding.h>
#include <tazu/common/error.h>
#include <tazu/compression/huffman.h>

#include "hpack_coder.h"
#include "huffman_round_trip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives lower-case digits, high half of the byte first, so results compare as text with the
// expected strings.
std::string toHex(const uint8_t *p, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(tazu_hex_digit(p[i] >> 4, false));
        out.push_back(tazu_hex_digit(p[i], false));
    }
    return out;
}

// Takes two digits at a time; an odd last digit is dropped and an empty string gives no bytes.
std::vector<uint8_t> fromHex(const std::string &hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Frees the buffer when the scope ends, including when an ASSERT leaves the test early. Copying is
// deleted because two copies would clean up the same memory.
struct OwnedBuf {
    tazu_byte_buf buf{};
    explicit OwnedBuf(size_t capacity) { tazu_byte_buf_init(&buf, tazu_default_allocator(), capacity); }
    ~OwnedBuf() { tazu_byte_buf_clean_up(&buf); }
    OwnedBuf(const OwnedBuf &) = delete;
    OwnedBuf &operator=(const OwnedBuf &) = delete;
    std::string hex() const { return toHex(buf.buffer, buf.len); }
    std::string text() const { return std::string(reinterpret_cast<const char *>(buf.buffer), buf.len); }
};

std::string encodeAll(const std::string &in) {
    tazu_huffman_encoder encoder;
    tazu_huffman_encoder_init(&encoder, compressiontest::coder());
    tazu_byte_cursor c = tazu_byte_cursor_from_array(in.data(), in.size());
    // The longest HPACK code is 30 bits, so four bytes per symbol are enough and this encode
    // cannot run out of room.
    OwnedBuf out(in.size() * 4 + 8);
    EXPECT_EQ(tazu_huffman_encode(&encoder, &c, &out.buf), 0);
    EXPECT_EQ(c.len, 0u);
    // The predicted length must match what was written, padding included. A fresh cursor is needed
    // because encoding has used up the first one.
    EXPECT_EQ(
        tazu_huffman_get_encoded_length(&encoder, tazu_byte_cursor_from_array(in.data(), in.size())), out.buf.len);
    return out.hex();
}

// Returns -1 on any decoding error.
int decodeAll(const std::vector<uint8_t> &bytes, std::string *out) {
    tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, compressiontest::coder());
    // Growth lets the output start at capacity 0, so callers need not know the decoded size.
    tazu_huffman_decoder_allow_growth(&decoder, true);
    OwnedBuf buf(0);
    tazu_byte_cursor c = tazu_byte_cursor_from_array(bytes.data(), bytes.size());
    // Leftover bits are judged only in finish, so bad padding shows up there. When decode itself
    // fails, finish is skipped and the last error stays the one decode raised; the caller's string
    // is then left untouched.
    if (tazu_huffman_decode(&decoder, &c, &buf.buf) || tazu_huffman_decode_finish(&decoder)) {
        return -1;
    }
    *out = buf.text();
    return 0;
}

struct Example {
    const char *plain;
    const char *huffman;
};

// RFC 7541 Appendix C.4 and C.6: every Huffman-coded string literal of the examples.
const Example kRfc7541[] = {
    {"www.example.com", "f1e3c2e5f23a6ba0ab90f4ff"},
    {"no-cache", "a8eb10649cbf"},
    {"custom-key", "25a849e95ba97d7f"},
    {"custom-value", "25a849e95bb8e8b4bf"},
    {"302", "6402"},
    {"private", "aec3771a4b"},
    {"Mon, 21 Oct 2013 20:13:21 GMT", "d07abe941054d444a8200595040b8166e082a62d1bff"},
    {"https://www.example.com", "9d29ad171863c78f0b97c8e9ae82ae43d3"},
    {"307", "640eff"},
    {"Mon, 21 Oct 2013 20:13:22 GMT", "d07abe941054d444a8200595040b8166e084a62d1bff"},
    {"gzip", "9bd9ab"},
    {"foo=ASDJKHQKBZXOQWEOPIUAXQWEOIU; max-age=3600; version=1",
     "94e7821dd7f2e6c7b335dfdfcd5b3960d5af27087f3672c1ab270fb5291f9587316065c003ed4ee5b1063d5007"},
};

TEST(Huffman, Rfc7541AppendixCExamplesEncodeAndDecodeByteForByte) {
    for (const auto &e : kRfc7541) {
        SCOPED_TRACE(e.plain);
        EXPECT_EQ(encodeAll(e.plain), e.huffman);
        std::string decoded;
        ASSERT_EQ(decodeAll(fromHex(e.huffman), &decoded), 0);
        EXPECT_EQ(decoded, e.plain);
    }
}

TEST(Huffman, FinalPartialByteIsPaddedWithOnes) {
    // 'a' is 00011 (5 bits): three one-bits of padding.
    EXPECT_EQ(encodeAll("a"), "1f");
    // Empty input yields no bytes at all, not a byte of padding.
    EXPECT_EQ(encodeAll(""), "");
}

TEST(Huffman, ResumesAfterAFullOutputInTheMiddleOfACode) {
    const std::string in = "Mon, 21 Oct 2013 20:13:21 GMT \x01\xff\x7f";
    const std::string whole = encodeAll(in);
    // The last three bytes of the input have codes of more than 20 bits, so with one-byte outputs
    // a single code is spread over several calls.
    for (size_t chunk = 1; chunk <= 8; ++chunk) {
        SCOPED_TRACE(chunk);
        tazu_huffman_encoder encoder;
        tazu_huffman_encoder_init(&encoder, compressiontest::coder());
        tazu_byte_cursor c = tazu_byte_cursor_from_array(in.data(), in.size());
        std::string joined;
        int calls = 0;
        for (;;) {
            // Each call gets a new, empty output, while the encoder keeps the bits that did not
            // fit and the cursor keeps its place. The pieces joined must equal the one-shot
            // encoding.
            OwnedBuf out(chunk);
            int r = tazu_huffman_encode(&encoder, &c, &out.buf);
            joined += out.hex();
            ++calls;
            if (r == 0) {
                break;
            }
            ASSERT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
            // A call cut short must still have written something, or the loop would make no
            // headway; the cap on calls below stops it in any case.
            ASSERT_GT(out.buf.len, 0u);
            ASSERT_LT(calls, 1000);
        }
        EXPECT_EQ(joined, whole);
    }
}

TEST(Huffman, UnknownSymbolFailsToEncode) {
    static tazu_huffman_symbol_coder partial{
        [](uint8_t symbol, void *) {
            // A length of 0 bits is how a coder reports that it has no code for a symbol. The 'x'
            // stands third, so the failure comes after two symbols that do encode.
            return symbol == 'x' ? tazu_huffman_code{0, 0} : compressiontest::encode(symbol, nullptr);
        },
        compressiontest::decode,
        nullptr};
    tazu_huffman_encoder encoder;
    tazu_huffman_encoder_init(&encoder, &partial);
    std::string in = "abxc";
    tazu_byte_cursor c = tazu_byte_cursor_from_array(in.data(), in.size());
    OwnedBuf out(16);
    EXPECT_EQ(tazu_huffman_encode(&encoder, &c, &out.buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
}

TEST(Huffman, DecodesInputSplitAtEveryPoint) {
    const std::string plain = "custom-value: https://www.example.com";
    auto bytes = fromHex(encodeAll(plain));
    // Both ends are included, so the first or the second piece is empty once each.
    for (size_t split = 0; split <= bytes.size(); ++split) {
        SCOPED_TRACE(split);
        tazu_huffman_decoder decoder;
        tazu_huffman_decoder_init(&decoder, compressiontest::coder());
        // Room for exactly the decoded text and no growth: filling the last byte must not count as
        // a short buffer.
        OwnedBuf out(plain.size());
        tazu_byte_cursor first = tazu_byte_cursor_from_array(bytes.data(), split);
        tazu_byte_cursor second = tazu_byte_cursor_from_array(bytes.data() + split, bytes.size() - split);
        // A piece that ends inside a code is not an error: the decoder holds the bits for the next
        // call. That is why finish comes only after the last piece.
        ASSERT_EQ(tazu_huffman_decode(&decoder, &first, &out.buf), 0);
        ASSERT_EQ(tazu_huffman_decode(&decoder, &second, &out.buf), 0);
        ASSERT_EQ(tazu_huffman_decode_finish(&decoder), 0);
        EXPECT_EQ(out.text(), plain);
    }
}

TEST(Huffman, FullOutputWithoutGrowthFails) {
    auto bytes = fromHex("f1e3c2e5f23a6ba0ab90f4ff");
    tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, compressiontest::coder());
    OwnedBuf out(4);
    tazu_byte_cursor c = tazu_byte_cursor_from_array(bytes.data(), bytes.size());
    EXPECT_EQ(tazu_huffman_decode(&decoder, &c, &out.buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
    // The four symbols that fit stay in the output; the error is raised for the fifth.
    EXPECT_EQ(out.text(), "www.");

    std::string grown;
    ASSERT_EQ(decodeAll(bytes, &grown), 0); // with growth, from a buffer of capacity 0
    EXPECT_EQ(grown, "www.example.com");
}

// RFC 7541 section 5.2: padding longer than 7 bits, padding that is not the EOS prefix (ones), a truncated code and
// the EOS symbol itself are decoding errors.
TEST(Huffman, TruncatedCodesAndBadPaddingAreErrors) {
    struct Case {
        const char *hex;
        const char *why;
    };
    // Worked bits: 18 is 00011 000, 'a' followed by zeros where ones are required; 1fff is 00011
    // and eleven ones, over the 7 allowed; ff is eight ones, one too many.
    const Case cases[] = {
        {"18", "'a' then zero padding"},
        {"00", "'0' then three zero bits"},
        {"1fff", "'a' then 11 bits of padding"},
        {"ff", "eight one-bits"},
        {"fff8", "a 13-bit code cut after 12 bits"},
        {"1fffffffff", "'a' then EOS"},
        {"ffffffff", "EOS"},
        {"f1e3c2e5f23a6ba0ab90f4", "last code cut short"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::string out;
        EXPECT_EQ(decodeAll(fromHex(c.hex), &out), -1);
        // The error is the same whether decode or finish finds the problem.
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
    }
}

TEST(Huffman, EncodingAgreesWithPythonHpack) {
    // The fixed seed gives the same inputs on every run.
    std::mt19937 rng(99);
    std::vector<std::string> inputs;
    std::string hexInputs;
    for (int i = 0; i < 100; ++i) {
        std::string s(rng() % 40, '\0');
        for (auto &ch : s) {
            // Even rounds use printable ASCII, 32 to 126, with mostly short codes; odd rounds use
            // any byte value, which brings in the long ones.
            ch = static_cast<char>(i % 2 == 0 ? 32 + rng() % 95 : rng() % 256);
        }
        inputs.push_back(s);
        // Hex keeps quotes, zero bytes and other special characters out of the shell command line.
        hexInputs += toHex(reinterpret_cast<const uint8_t *>(s.data()), s.size()) + " ";
    }
    std::string cmd =
        QUORVEL_PYTHON
        " -c \"import sys; from hpack.huffman import HuffmanEncoder; "
        "from hpack.huffman_constants import REQUEST_CODES as C, REQUEST_CODES_LENGTH as L; e = HuffmanEncoder(C, L); "
        "[print(e.encode(bytes.fromhex(h)).hex()) for h in sys.argv[1:]]\" " +
        hexInputs;
    // An empty input is passed as nothing; keep the list aligned by skipping empties on both sides.
    std::vector<std::string> expected;
    FILE *py = popen(cmd.c_str(), "r");
    ASSERT_NE(py, nullptr);
    // At most 39 symbols of 30 bits make 1170 bits, 147 bytes or 294 digits, so a result always
    // fits on one line of this buffer.
    char line[4096];
    while (fgets(line, sizeof line, py) != nullptr) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) {
            l.pop_back();
        }
        expected.push_back(l);
    }
    // A non-zero exit, such as when the hpack package cannot be imported, fails here before any
    // results are compared.
    ASSERT_EQ(pclose(py), 0);
    std::vector<std::string> ours;
    for (const auto &s : inputs) {
        if (!s.empty()) {
            ours.push_back(encodeAll(s));
        }
    }
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(ours.size(), expected.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i], expected[i]) << i;
        std::string decoded;
        ASSERT_EQ(decodeAll(fromHex(expected[i]), &decoded), 0);
    }
}

TEST(Huffman, RoundTripsWithOutputThatGrowsAFewBytesPerCall) {
    const std::string in = "Mon, 21 Oct 2013 20:13:21 GMT";
    // 22 is the byte length of this string's encoding in the RFC example above. Without a step,
    // the whole output room is offered at once.
    EXPECT_EQ(compressiontest::roundTrip(compressiontest::coder(), in, 22), "");
    // Room grows by 1 to 5 bytes per call, so encode and decode are both interrupted and resumed
    // at different places.
    for (size_t step = 1; step < 6; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(compressiontest::roundTrip(compressiontest::coder(), in, 22, step), "");
    }
    // Long codes: more than twice the input's length.
    EXPECT_EQ(compressiontest::roundTrip(compressiontest::coder(), "\x01\xff\x7f\xfe", 0, 1), "");
    // A wrong expected length must be reported, which shows that the empty results above come from
    // a check that can fail.
    EXPECT_EQ(compressiontest::roundTrip(compressiontest::coder(), in, 21), "encoded length is incorrect");
}

} // namespace
