// The engine with a code's tables (codes looked up directly, decoding 8 bits a step) against the same engine asking
// its coder for every symbol: the same bytes out, the same errors, whatever the output's room and the input's splits.
#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/compression/huffman.h>

#include "hpack_coder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const tazu_huffman_table &hpackTable() {
    static const std::unique_ptr<tazu_huffman_table> table = [] {
        auto t = std::make_unique<tazu_huffman_table>();
        EXPECT_EQ(tazu_huffman_table_init(t.get(), compressiontest::coder()), 0);
        return t;
    }();
    return *table;
}

struct Outcome {
    int result = 0; // of the last call: 0, or the error raised
    std::vector<uint8_t> bytes;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o) {
    return out << (o.result == 0 ? "ok" : tazu_error_name(o.result)) << ", " << o.bytes.size() << " bytes";
}

// Encodes |in| into outputs of |room| bytes each (one output of all it needs when 0), with or without the table.
Outcome encode(const std::vector<uint8_t> &in, bool withTable, size_t room) {
    tazu_huffman_encoder encoder;
    tazu_huffman_encoder_init(&encoder, compressiontest::coder());
    if (withTable) {
        tazu_huffman_encoder_use_table(&encoder, &hpackTable());
    }
    tazu_byte_cursor c = tazu_byte_cursor_from_array(in.data(), in.size());
    const size_t length = tazu_huffman_get_encoded_length(&encoder, c);
    Outcome o;
    for (int calls = 0; calls < 100000; ++calls) {
        std::vector<uint8_t> buffer(room == 0 ? length + 1 : room);
        tazu_byte_buf out = tazu_byte_buf_from_empty_array(buffer.data(), buffer.size());
        int r = tazu_huffman_encode(&encoder, &c, &out);
        o.bytes.insert(o.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(out.len));
        o.result = r == 0 ? 0 : tazu_last_error();
        if (r == 0 || o.result != TAZU_ERROR_SHORT_BUFFER) {
            break;
        }
    }
    EXPECT_TRUE(o.result != 0 || o.bytes.size() == length);
    return o;
}

// Decodes |in| fed in pieces of |piece| bytes (all at once when 0) into outputs of |room| bytes (a growing one when
// 0), then finishes; with or without the table.
Outcome decode(const std::vector<uint8_t> &in, bool withTable, size_t piece, size_t room) {
    tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, compressiontest::coder());
    if (withTable) {
        tazu_huffman_decoder_use_table(&decoder, &hpackTable());
    }
    tazu_huffman_decoder_allow_growth(&decoder, room == 0);
    Outcome o;
    tazu_byte_buf out;
    tazu_byte_buf_init(&out, tazu_default_allocator(), room);
    size_t at = 0;
    while (o.result == 0 && at < in.size()) {
        size_t n = piece == 0 ? in.size() - at : std::min(piece, in.size() - at);
        tazu_byte_cursor c = tazu_byte_cursor_from_array(in.data() + at, n);
        for (int calls = 0; calls < 100000; ++calls) {
            int r = tazu_huffman_decode(&decoder, &c, &out);
            o.bytes.insert(o.bytes.end(), out.buffer, out.buffer + out.len);
            out.len = 0;
            o.result = r == 0 ? 0 : tazu_last_error();
            if (r == 0 || o.result != TAZU_ERROR_SHORT_BUFFER) {
                break;
            }
            o.result = 0; // the output was emptied: go on with the same input
        }
        at += n;
        EXPECT_TRUE(o.result != 0 || c.len == 0);
    }
    if (o.result == 0 && tazu_huffman_decode_finish(&decoder) != 0) {
        o.result = tazu_last_error();
    }
    tazu_byte_buf_clean_up(&out);
    return o;
}

std::vector<uint8_t> bytesOf(const std::string &s) {
    return {s.begin(), s.end()};
}

TEST(HuffmanTable, RefusesCodesItCannotStepThrough) {
    struct Case {
        const char *why;
        std::vector<tazu_huffman_code> codes; // for symbols 0, 1, ...; the rest have none
    };
    const Case cases[] = {
        {"a code of 3 bits", {{0x5, 3}, {0x3, 5}}},
        {"a code that is a prefix of another", {{0x5, 4}, {0x5A, 8}}},
        {"another code's prefix", {{0x5A, 8}, {0x5, 4}}},
        {"one code twice", {{0x5A, 8}, {0x5A, 8}}},
        {"a code of 33 bits", {{0x1, 33}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        static const std::vector<tazu_huffman_code> *current = nullptr;
        current = &c.codes;
        tazu_huffman_symbol_coder coder{
            [](uint8_t symbol, void *) {
                return symbol < current->size() ? (*current)[symbol] : tazu_huffman_code{0, 0};
            },
            compressiontest::decode,
            nullptr};
        auto table = std::make_unique<tazu_huffman_table>();
        EXPECT_EQ(tazu_huffman_table_init(table.get(), &coder), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    }
    // 2^9 codes of 9 bits would need 511 inner nodes: only 256 symbols exist, so a sparse code of long codes does.
    tazu_huffman_symbol_coder sparse{
        [](uint8_t symbol, void *) {
            return tazu_huffman_code{static_cast<uint32_t>(symbol) << 22, 30};
        },
        compressiontest::decode,
        nullptr};
    auto table = std::make_unique<tazu_huffman_table>();
    EXPECT_EQ(tazu_huffman_table_init(table.get(), &sparse), -1);
}

TEST(HuffmanTable, EncodesAsTheCoderDoesIntoOutputsOfAnySize) {
    std::mt19937 rng(58);
    std::vector<std::vector<uint8_t>> inputs = {
        {}, bytesOf("a"), bytesOf("www.example.com"), bytesOf("Mon, 21 Oct 2013 20:13:21 GMT \x01\xff\x7f")};
    for (int i = 0; i < 60; ++i) {
        std::vector<uint8_t> in(rng() % 200);
        for (auto &b : in) {
            b = static_cast<uint8_t>(i % 2 == 0 ? 32 + rng() % 95 : rng() % 256);
        }
        inputs.push_back(in);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (size_t room : {0, 1, 2, 3, 5, 8, 9, 13, 64}) {
            SCOPED_TRACE(testing::Message() << "input " << i << ", room " << room);
            EXPECT_EQ(encode(inputs[i], true, room), encode(inputs[i], false, room));
        }
    }
}

// One pass for length and bytes: the very bytes of the two-pass encoder when they are fewer than the limit, SIZE_MAX
// otherwise, and never a byte written past the limit (codes long and short, limits around the encoded length).
TEST(HuffmanTable, EncodesIfShorterExactlyAtEveryLimitAroundTheLength) {
    std::mt19937 rng(61);
    std::vector<std::vector<uint8_t>> inputs = {{}, bytesOf("a"), bytesOf("www.example.com"), {0xff, 0x00, 0xfe, 0x01}};
    for (int i = 0; i < 120; ++i) {
        std::vector<uint8_t> in(rng() % 90);
        for (auto &b : in) {
            // Text (short codes, two a step), any byte (long codes, one a step) or a mix.
            b = static_cast<uint8_t>(
                i % 3 == 0   ? 32 + rng() % 95
                : i % 3 == 1 ? rng() % 256
                             : (rng() % 4 == 0 ? rng() : 'e'));
        }
        inputs.push_back(in);
    }
    tazu_huffman_encoder encoder;
    tazu_huffman_encoder_init(&encoder, compressiontest::coder());
    tazu_huffman_encoder_use_table(&encoder, &hpackTable());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<uint8_t> want = encode(inputs[i], true, 0).bytes;
        tazu_byte_cursor in = tazu_byte_cursor_from_array(inputs[i].data(), inputs[i].size());
        for (size_t limit = want.size() > 6 ? want.size() - 6 : 0; limit <= want.size() + 6; ++limit) {
            SCOPED_TRACE(testing::Message() << "input " << i << ", limit " << limit);
            std::vector<uint8_t> out(limit + 8, 0xA5);
            size_t n = tazu_huffman_encode_if_shorter(&encoder, in, out.data(), limit);
            if (want.size() < limit) {
                ASSERT_EQ(n, want.size());
                EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), want);
            } else {
                EXPECT_EQ(n, SIZE_MAX);
            }
            EXPECT_EQ(
                std::vector<uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(limit), out.end()),
                std::vector<uint8_t>(8, 0xA5));
        }
    }
    // Without a table, or with bits of an earlier call pending, it declines.
    tazu_huffman_encoder bare;
    tazu_huffman_encoder_init(&bare, compressiontest::coder());
    uint8_t out[16];
    EXPECT_EQ(tazu_huffman_encode_if_shorter(&bare, tazu_byte_cursor_from_c_str("a"), out, sizeof out), SIZE_MAX);
    encoder.overflow_bits.num_bits = 3;
    EXPECT_EQ(tazu_huffman_encode_if_shorter(&encoder, tazu_byte_cursor_from_c_str("a"), out, sizeof out), SIZE_MAX);
}

TEST(HuffmanTable, UnknownSymbolFailsToEncodeAsWithTheCoder) {
    static tazu_huffman_symbol_coder partial{
        [](uint8_t symbol, void *) {
            return symbol == 'x' ? tazu_huffman_code{0, 0} : compressiontest::encode(symbol, nullptr);
        },
        compressiontest::decode,
        nullptr};
    auto table = std::make_unique<tazu_huffman_table>();
    ASSERT_EQ(tazu_huffman_table_init(table.get(), &partial), 0);
    for (const std::string &in : {std::string("abxc"), std::string(40, 'a') + "x"}) {
        SCOPED_TRACE(in);
        tazu_huffman_encoder encoder;
        tazu_huffman_encoder_init(&encoder, &partial);
        tazu_huffman_encoder_use_table(&encoder, table.get());
        tazu_byte_cursor c = tazu_byte_cursor_from_array(in.data(), in.size());
        std::vector<uint8_t> buffer(64);
        tazu_byte_buf out = tazu_byte_buf_from_empty_array(buffer.data(), buffer.size());
        EXPECT_EQ(tazu_huffman_encode(&encoder, &c, &out), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
        EXPECT_EQ(c.len, in.size() - in.find('x')); // stopped at the x
    }
}

TEST(HuffmanTable, DecodesAsTheCoderDoesWhateverTheSplitsAndRoom) {
    std::mt19937 rng(7541);
    std::vector<std::vector<uint8_t>> inputs;
    // Good strings, each with its padding.
    for (const char *plain : {"www.example.com", "custom-value: https://www.example.com", "\x01\xff\x7f\xfe", "a"}) {
        inputs.push_back(encode(bytesOf(plain), false, 0).bytes);
    }
    // Bad ones: zero padding, 8 bits of padding, a cut code, EOS at the end and in the middle.
    for (const char *hex : {"18", "00", "1fff", "ff", "fff8", "1fffffffff", "ffffffff", "3fffffff41", "fffffffc10"}) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; hex[i] != 0; i += 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
        }
        inputs.push_back(bytes);
    }
    // Random bytes: mostly not a valid string.
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> in(rng() % 48);
        for (auto &b : in) {
            b = static_cast<uint8_t>(rng() % 4 == 0 ? 0xff : rng() % 256);
        }
        inputs.push_back(in);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (size_t piece : {0, 1, 3}) {
            for (size_t room : {0, 1, 2, 7}) {
                SCOPED_TRACE(testing::Message() << "input " << i << ", piece " << piece << ", room " << room);
                Outcome table = decode(inputs[i], true, piece, room);
                Outcome coder = decode(inputs[i], false, piece, room);
                // A bit string that no code begins with fails as it arrives with the table, and no later than the
                // end of the string with the coder; the error is the same.
                EXPECT_EQ(table.result, coder.result);
                if (coder.result == 0) {
                    EXPECT_EQ(table.bytes, coder.bytes);
                }
            }
        }
    }
}

TEST(HuffmanTable, AnEndOfStringCodeStaysBufferedWhereItFails) {
    // 'a' (5 bits), then 30 one-bits: the decoder's buffered bits start with them, as callers that tell the
    // end-of-string code apart from other failures expect.
    const std::vector<uint8_t> in = {0x1f, 0xff, 0xff, 0xff, 0xfe};
    tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, compressiontest::coder());
    tazu_huffman_decoder_use_table(&decoder, &hpackTable());
    tazu_huffman_decoder_allow_growth(&decoder, true);
    tazu_byte_buf out;
    tazu_byte_buf_init(&out, tazu_default_allocator(), 0);
    tazu_byte_cursor c = tazu_byte_cursor_from_array(in.data(), in.size());
    EXPECT_EQ(tazu_huffman_decode(&decoder, &c, &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.buffer), out.len), "a");
    EXPECT_GE(decoder.num_bits, 30);
    EXPECT_EQ(decoder.working_bits >> 34, 0x3FFFFFFFu);
    tazu_byte_buf_clean_up(&out);
}

} // namespace
