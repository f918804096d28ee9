/*
 * Checks the Unicode text helpers: trimming, case, UTF-8 decoding, canonical composition and
 * markup escaping. Inputs are often spelled as raw bytes so that malformed UTF-8 can be tried as
 * well. The validating functions refuse such bytes, whereas the transforming and comparing ones
 * tested with them carry them through unchanged, so no data is lost.
 */
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using namespace platform::foundation;

TEST(Text, TrimsUnicodeWhitespaceAndNewlinesAtBothEndsOnly) {
    struct Case {
        const char *name;
        std::string in;
        std::string want;
    };
    // The no-break space, line separator and ideographic space take two or three bytes each, so
    // trimming must step by whole characters. A zero-width space lacks the Unicode whitespace
    // property and stays, and so does the malformed byte once the blanks around it are gone.
    const Case cases[] = {
        {"ascii", " \t\n a b \r\n", "a b"},
        {"no-break space and line separator", "\xc2\xa0x\xe2\x80\xa8", "x"},
        {"ideographic space", "\xe3\x80\x80y\xe3\x80\x80", "y"},
        {"only spaces", " \n\t ", ""},
        {"empty", "", ""},
        {"inner kept", "a \n b", "a \n b"},
        {"zero-width space is not whitespace", "\xe2\x80\x8bz", "\xe2\x80\x8bz"},
        {"malformed bytes stay", " \xff ", "\xff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.in), c.want);
    }
}

TEST(Text, CaseRulesAreUnicode) {
    EXPECT_EQ(lowercased("ÉCOLE Fr"), "école fr");
    // Sharp s folds to two letters, so the comparison needs full case folding; going character by
    // character, or comparing lengths first, would fail.
    EXPECT_TRUE(equalIgnoringCase("Straße", "STRASSE"));
    EXPECT_TRUE(equalIgnoringCase("english", "English"));
    EXPECT_FALSE(equalIgnoringCase("Eng", "English"));
    EXPECT_TRUE(isValidUtf8("é"));
    EXPECT_FALSE(isValidUtf8("\xc3"));
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80")); // a surrogate
}

TEST(Text, NextUtf8ScalarDecodesOneSequenceAndRefusesMalformedOnes) {
    struct Case {
        const char *name;
        std::string_view in;
        std::optional<char32_t> want;
        std::size_t after; // where |at| stands after a scalar
    };
    // Overlong rows spell a character in more bytes than it needs: C0 AF would be the slash, 2F,
    // in two bytes. F4 90 80 80 would be U+110000, one past the last scalar. The trailing x in the
    // two-byte row shows that decoding stops after one sequence.
    const Case kCases[] = {
        {"ASCII", "a", U'a', 1},
        {"two bytes", "\xc3\xa9x", U'\u00e9', 2},
        {"three bytes", "\xe2\x82\xac", U'\u20ac', 3},
        {"four bytes", "\xf0\x9f\x98\x80", U'\U0001F600', 4},
        {"the last scalar", "\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4},
        {"past U+10FFFF", "\xf4\x90\x80\x80", std::nullopt, 0},
        {"overlong", "\xc0\xaf", std::nullopt, 0},
        {"overlong three bytes", "\xe0\x80\xaf", std::nullopt, 0},
        {"a surrogate", "\xed\xa0\x80", std::nullopt, 0},
        {"cut short", "\xe2\x82", std::nullopt, 0},
        {"a lone continuation byte", "\x80", std::nullopt, 0},
        {"empty", "", std::nullopt, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        std::size_t at = 0;
        EXPECT_EQ(nextUtf8Scalar(c.in, at), c.want);
        // The position is checked only after a success, so the zeros in the refused rows promise
        // nothing about where it stands.
        if (c.want) {
            EXPECT_EQ(at, c.after);
        }
    }
}

TEST(Text, CanonicalEqualityIsNfc) {
    EXPECT_TRUE(equalCanonically("caf\u00e9", "cafe\u0301"));        // precomposed and combining acute
    EXPECT_TRUE(equalCanonically("\u212b", "\u00c5"));               // the angstrom sign is A with a ring
    EXPECT_TRUE(equalCanonically("q\u0323\u0307", "q\u0307\u0323")); // combining marks reordered
    EXPECT_FALSE(equalCanonically("\ufb01", "fi"));                  // a ligature is only compatible
    EXPECT_FALSE(equalCanonically("cafe", "caf\u00e9"));
    EXPECT_TRUE(equalCanonically("\xff", "\xff"));
    // Bytes that are not UTF-8 have no canonical form and are compared as they are, not all
    // treated as one replacement character.
    EXPECT_FALSE(equalCanonically("\xff", "\xfe"));
}

TEST(Text, CanonicallyComposedIsFormC) {
    EXPECT_EQ(canonicallyComposed("cafe\u0301"), "caf\u00e9");
    EXPECT_EQ(canonicallyComposed("\u212b"), "\u00c5");
    // The dot below has a lower combining class than the dot above, so it comes first. No single
    // character exists for q with either mark, so both stay separate.
    EXPECT_EQ(canonicallyComposed("q\u0307\u0323"), "q\u0323\u0307"); // marks in canonical order
    EXPECT_EQ(canonicallyComposed("\ufb01"), "\ufb01");               // a ligature is only compatible
    EXPECT_EQ(canonicallyComposed("plain"), "plain");
    // Malformed text comes back as it was, including its well-formed parts.
    EXPECT_EQ(canonicallyComposed("a\xff-"), "a\xff-");
}

TEST(Text, MarkupEscapingLeavesNothingThatMarkupWouldRead) {
    struct Case {
        const char *name;
        std::string in;
        std::string want;
    };
    // Escaping is not idempotent: an entity in the input is escaped again, so a text must pass
    // through exactly once. The carriage return becomes a reference because a markup parser would
    // otherwise fold it into the line feed. The strings with control characters give their length
    // explicitly, since a NUL would end them early.
    const Case cases[] = {
        {"plain text and UTF-8 stay", "Zoë says hi", "Zoë says hi"},
        {"the five characters", "<a href=\"x\">&'</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;"},
        {"an entity is escaped again", "&amp;", "&amp;amp;"},
        {"tab and line feed stay", "a\tb\nc", "a\tb\nc"},
        {"carriage return as a reference", "a\r\nb", "a&#13;\nb"},
        {"other controls as references", std::string("\x01\x1f\x0b", 3), "&#1;&#31;&#11;"},
        {"NUL and DEL are the caller's", std::string("\0\x7f", 2), std::string("\0\x7f", 2)},
        {"malformed UTF-8 is copied", "\xff<", "\xff&lt;"},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(markupEscaped(c.in), c.want);
    }
}

} // namespace
