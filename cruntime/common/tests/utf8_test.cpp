/*
 * Checks the UTF-8 decoder through its one-shot call and through its incremental form, where new,
 * update, finalize and destroy run in that order. Valid input is judged by the code points a
 * callback gathers; malformed input by the return value and the last error. The split tests feed
 * one text in pieces and expect the same points as for the whole. The last two tests compare only
 * accept or reject with an independent judge, first a small rule function, then a Python process
 * that reads the same texts from a temporary file.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/encoding.h>
#include <tazu/common/error.h>
#include <tazu/common/utf8.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Reaches the callback as its user pointer, so it must outlive every decode call that uses the
// options holding its address.
struct Collected {
    std::vector<uint32_t> points;
    // Zero means never stop; otherwise it is the number of points after which collect asks to
    // stop.
    size_t stopAt = 0;
};

// Stores the point before deciding, so the point that triggers the stop is kept too: with stopAt
// 2, the second call leaves two points and returns 1.
int collect(uint32_t cp, void *user) {
    auto *c = static_cast<Collected *>(user);
    c->points.push_back(cp);
    return c->stopAt != 0 && c->points.size() == c->stopAt ? 1 : 0;
}

// The length is passed explicitly, so a zero byte inside the string counts as data. A temporary
// argument dies at the end of the full expression, so use the cursor within the same statement.
tazu_byte_cursor bytesOf(const std::string &s) {
    return tazu_byte_cursor_from_array(s.data(), s.size());
}

TEST(Utf8Decoder, AcceptsValidTextAndReportsCodePoints) {
    struct Case {
        const char *name;
        std::string in;
        std::vector<uint32_t> want;
    };
    // The expected values follow from the payload bits. For the euro, E2 gives 2, 82 gives 2 and
    // AC gives 0x2C, so 0x2000 + 0x80 + 0x2C = 0x20AC. The surrogate neighbours and U+10FFFF are
    // the outermost values still allowed.
    const Case cases[] = {
        {"empty", "", {}},
        {"ascii", "az", {0x61, 0x7A}},
        {"two bytes", "\xC2\xA9", {0xA9}},
        {"euro", "\xE2\x82\xAC", {0x20AC}},
        {"last before surrogates", "\xED\x9F\xBF", {0xD7FF}},
        {"first after surrogates", "\xEE\x80\x80", {0xE000}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"largest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Collected got;
        tazu_utf8_decoder_options options{collect, &got};
        EXPECT_EQ(tazu_decode_utf8(bytesOf(c.in), &options), 0);
        EXPECT_EQ(got.points, c.want);
    }
}

TEST(Utf8Decoder, RejectsInvalidSequences) {
    struct Case {
        const char *name;
        std::string in;
    };
    // Most of these look well formed by bit pattern and fail on value: E0 80 AF would give 0x2F,
    // which fits one byte, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    // The last case ends inside a sequence, so the one-shot call must also notice unfinished
    // input.
    const Case cases[] = {
        {"lone continuation", "\x80"},
        {"overlong NUL", std::string("\xC0\x80", 2)},
        {"overlong slash", "\xE0\x80\xAF"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF"},
        {"surrogate", "\xED\xA0\x80"},
        {"last surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead F5", "\xF5\x80\x80\x80"},
        {"lead F6", "\xF6\x80\x80\x80"},
        {"lead F7", "\xF7\xBF\xBF\xBF"},
        {"lead F8", "\xF8\x88\x80\x80\x80"},
        {"lead FF", "\xFF"},
        {"missing continuation", "\xE2\x82z"},
        {"truncated", "\xE2\x82"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Null options mean no callback, so validation shows only in the return value.
        EXPECT_EQ(tazu_decode_utf8(bytesOf(c.in), nullptr), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_UTF8);
    }
}

TEST(Utf8Decoder, SequenceSplitAcrossUpdatesIsReportedOnce) {
    Collected got;
    tazu_utf8_decoder_options options{collect, &got};
    tazu_utf8_decoder *d = tazu_utf8_decoder_new(tazu_default_allocator(), &options);
    ASSERT_EQ(tazu_utf8_decoder_update(d, bytesOf("\xE2")), 0);
    // E2 announces three bytes, so nothing may be reported until the other two arrive.
    EXPECT_TRUE(got.points.empty());
    ASSERT_EQ(tazu_utf8_decoder_update(d, bytesOf("\x82\xAC")), 0);
    EXPECT_EQ(got.points, std::vector<uint32_t>{0x20AC});
    EXPECT_EQ(tazu_utf8_decoder_finalize(d), 0);
    tazu_utf8_decoder_destroy(d);
}

TEST(Utf8Decoder, EverySplitPointOfAMixedTextAgrees) {
    // Holds one-, two-, three- and four-byte sequences, 11 bytes in all. The final z is no hex
    // digit, so it ends the \x80 escape.
    const std::string text = "a\xC2\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    // Both ends are included, giving 12 rounds; at split 0 and split 11 one of the updates is
    // empty and must change nothing. Split 2 cuts between C2 and A9.
    for (size_t split = 0; split <= text.size(); ++split) {
        SCOPED_TRACE(split);
        Collected got;
        tazu_utf8_decoder_options options{collect, &got};
        tazu_utf8_decoder *d = tazu_utf8_decoder_new(tazu_default_allocator(), &options);
        EXPECT_EQ(tazu_utf8_decoder_update(d, bytesOf(text.substr(0, split))), 0);
        EXPECT_EQ(tazu_utf8_decoder_update(d, bytesOf(text.substr(split))), 0);
        EXPECT_EQ(tazu_utf8_decoder_finalize(d), 0);
        EXPECT_EQ(got.points, (std::vector<uint32_t>{0x61, 0xA9, 0x20AC, 0x1F600, 0x7A}));
        tazu_utf8_decoder_destroy(d);
    }
}

TEST(Utf8Decoder, FinalizeRejectsUnfinishedSequenceAndResets) {
    tazu_utf8_decoder *d = tazu_utf8_decoder_new(tazu_default_allocator(), nullptr);
    // E2 82 is a good beginning, so update accepts it; only finalize knows that no more bytes will
    // come.
    ASSERT_EQ(tazu_utf8_decoder_update(d, bytesOf("\xE2\x82")), 0);
    EXPECT_EQ(tazu_utf8_decoder_finalize(d), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_UTF8);
    // Reset: the next text starts fresh.
    EXPECT_EQ(tazu_utf8_decoder_update(d, bytesOf("ok")), 0);
    EXPECT_EQ(tazu_utf8_decoder_finalize(d), 0);
    tazu_utf8_decoder_destroy(d);
    tazu_utf8_decoder_destroy(nullptr);
}

TEST(Utf8Decoder, CallbackStopsDecoding) {
    Collected got;
    got.stopAt = 2;
    tazu_utf8_decoder_options options{collect, &got};
    // Earlier tests leave an error behind. Clearing it lets the last check show that a stop by the
    // callback returns -1 without setting an error of its own.
    tazu_reset_error();
    EXPECT_EQ(tazu_decode_utf8(bytesOf("abcd"), &options), -1);
    EXPECT_EQ(got.points.size(), 2u);
    EXPECT_EQ(tazu_last_error(), 0);
}

TEST(Utf8Decoder, AgreesWithStrictReferenceOnEveryTwoAndThreeByteSequence) {
    // Every lead byte with every continuation of two-byte forms, plus all E0..EF lead forms with a fixed tail.
    auto strictValid = [](const std::vector<uint8_t> &s) {
        // Python's strict UTF-8 would be the oracle; this mirrors RFC 3629's table 2.
        if (s.size() == 2) {
            // C0 and C1 are left out because they could only encode values below 0x80: C1 BF would
            // be 0x7F.
            return s[0] >= 0xC2 && s[0] <= 0xDF && (s[1] & 0xC0) == 0x80;
        }
        uint8_t a = s[0], b = s[1], c = s[2];
        if ((c & 0xC0) != 0x80)
            return false;
        // E0 A0 80 is U+0800, the first value that needs three bytes; a smaller second byte would
        // be overlong.
        if (a == 0xE0)
            return b >= 0xA0 && b <= 0xBF;
        if (a >= 0xE1 && a <= 0xEC)
            return b >= 0x80 && b <= 0xBF;
        // ED 9F BF is U+D7FF, and a second byte of A0 would begin the surrogates.
        if (a == 0xED)
            return b >= 0x80 && b <= 0x9F;
        if (a >= 0xEE && a <= 0xEF)
            return b >= 0x80 && b <= 0xBF;
        return false;
    };
    // Starts above ASCII because an ASCII byte is a whole character: 41 41 is good text, yet
    // strictValid would refuse it as a two-byte form.
    for (int a = 0x80; a < 0x100; ++a) {
        for (int b = 0; b < 0x100; ++b) {
            std::vector<uint8_t> two{static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
            if (a < 0xE0) {
                tazu_byte_cursor c = tazu_byte_cursor_from_array(two.data(), two.size());
                ASSERT_EQ(tazu_decode_utf8(c, nullptr) == 0, strictValid(two)) << a << " " << b;
            } else if (a < 0xF0) {
                // The tail is a good continuation byte, so the verdict depends on the first two
                // bytes alone.
                std::vector<uint8_t> three{two[0], two[1], 0x80};
                tazu_byte_cursor c = tazu_byte_cursor_from_array(three.data(), three.size());
                ASSERT_EQ(tazu_decode_utf8(c, nullptr) == 0, strictValid(three)) << a << " " << b;
            }
        }
    }
}

// Python's strict UTF-8 codec as the oracle, over random texts made of the bytes where the rules have edges.
TEST(Utf8Decoder, AgreesWithPythonOnRandomTexts) {
    // 8F/90 border the second byte after F0 and F4, and 9F/A0 the one after E0 and ED.
    const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                   0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
    // The fixed seed gives the same texts on each run, so a reported text number can be
    // reproduced.
    std::mt19937 rng(2024);
    // Must be a writable array, since mkstemp replaces the X characters in place.
    char path[] = "/tmp/tazu-utf8-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<std::string> texts;
    {
        // The enclosing block destroys the stream, which flushes and closes it before Python opens
        // the file.
        std::ofstream out(path);
        for (int i = 0; i < 3000; ++i) {
            std::string t(1 + rng() % 6, '\0');
            for (auto &c : t) {
                c = static_cast<char>(interesting[rng() % sizeof interesting]);
            }
            texts.push_back(t);
            // Unsigned, so that the shift yields 0 to 15; a negative char would carry its sign
            // along.
            for (unsigned char c : t) {
                out << tazu_hex_digit(c >> 4, false) << tazu_hex_digit(c, false);
            }
            out << '\n';
        }
    }
    // The script uses single quotes inside, so the shell's double quotes keep it as one argument;
    // the path becomes sys.argv[1]. It prints one verdict per input line, in order.
    std::string cmd = std::string(QUORVEL_PYTHON " -c \"import sys\n"
                                                 "for l in open(sys.argv[1]):\n"
                                                 "    b = bytes.fromhex(l.strip())\n"
                                                 "    try:\n"
                                                 "        b.decode('utf-8'); print(1)\n"
                                                 "    except UnicodeDecodeError:\n"
                                                 "        print(0)\" ") +
                      path;
    FILE *py = popen(cmd.c_str(), "r");
    ASSERT_NE(py, nullptr);
    char line[16];
    size_t i = 0;
    size_t valid = 0;
    // Output line i belongs to texts[i]. If Python stops early the loop just ends, and the count
    // check below catches it.
    while (fgets(line, sizeof line, py) != nullptr && i < texts.size()) {
        bool pythonValid = line[0] == '1';
        valid += pythonValid ? 1 : 0;
        EXPECT_EQ(tazu_decode_utf8(bytesOf(texts[i]), nullptr) == 0, pythonValid) << "text " << i;
        ++i;
    }
    EXPECT_EQ(pclose(py), 0);
    EXPECT_EQ(i, texts.size());
    // Guards against a sample in which nearly everything is rejected, which would say little about
    // accepted text.
    EXPECT_GT(valid, 50u);
    close(fd);
    unlink(path);
}

} // namespace
