/*
 * Checks how C error codes become CRTError values and how text and lists cross from C structures
 * to C++ ones. The error tests build values directly or through the thread's last error and
 * compare code, name and message. The bridge tests feed hand-made cursors and lists to the
 * conversion functions, with the stress on invalid UTF-8, empty ranges and a list without storage.
 */
#include "runtimekit/CRTError.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/CommonRuntimeKit.h"

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/error.h>
#include <tazu/common/string.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace runtimekit {
namespace {

// Codes from 1 to 2^31 - 1 are kept, and anything else turns into code 3 with that code's own name
// and message. The 64-bit rows show that the check comes before narrowing: 2147483648 cut to 32
// bits would turn negative, and the largest unsigned value would turn into -1.
TEST(CRTError, CodesOutsideTheSignedRangeAreUnknown) {
    struct Case {
        const char *name;
        CRTError error;
    };
    const Case kCases[] = {
        {"zero", CRTError(0)},
        {"negative", CRTError(-5)},
        {"above 2^31 - 1 as 64 bits", CRTError(std::int64_t{2147483648})},
        {"largest unsigned 64-bit", CRTError(UINT64_MAX)},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.code, 3);
        EXPECT_EQ(c.error.message, "Unknown error.");
        EXPECT_EQ(c.error.name, "TAZU_ERROR_UNKNOWN");
    }
    EXPECT_EQ(CRTError(std::int64_t{2147483647}).code, 2147483647);
}

// Being in range is enough to keep the number. With no table entry, name and message share the
// same placeholder text.
TEST(CRTError, ACodeNoTableKnowsKeepsItsNumber) {
    CRTError error(40000);
    EXPECT_EQ(error.code, 40000);
    EXPECT_EQ(error.message, "Unknown Error Code");
    EXPECT_EQ(error.name, "Unknown Error Code");
}

// The library's message may or may not end in a full stop. "Unsupported operation." gets none
// added, while "Unknown Error Code" gets one before the context.
TEST(CRTError, ContextFollowsTheMessageAfterOneFullStop) {
    EXPECT_EQ(CRTError(TAZU_ERROR_UNSUPPORTED_OPERATION, "Twice.").message, "Unsupported operation. Twice.");
    EXPECT_EQ(CRTError(40000, "Why").message, "Unknown Error Code. Why");
    EXPECT_EQ(CRTError(TAZU_ERROR_UNSUPPORTED_OPERATION).message, "Unsupported operation.");
    EXPECT_EQ(CRTError(TAZU_ERROR_UNSUPPORTED_OPERATION).name, "TAZU_ERROR_UNSUPPORTED_OPERATION");
}

TEST(CRTError, EqualityTakesEveryField) {
    EXPECT_EQ(CRTError(6), CRTError(6));
    EXPECT_NE(CRTError(6), CRTError(6, "context"));
    EXPECT_NE(CRTError(6, "a"), CRTError(6, "b"));
    EXPECT_NE(CRTError(6), CRTError(34));
}

// Without a pending error the last code is 0, which falls under the range rule above and gives
// code 3. The description puts name and number in brackets after the message.
TEST(CRTError, FromTheThreadsLastError) {
    tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    EXPECT_EQ(CRTError::makeFromLastError(), CRTError(TAZU_ERROR_SHORT_BUFFER));
    tazu_reset_error();
    EXPECT_EQ(CRTError::makeFromLastError().code, 3);
    CommonRunTimeError thrown{CRTError(TAZU_ERROR_SHORT_BUFFER)};
    EXPECT_EQ(thrown.description(), "Buffer is not large enough to hold result. (TAZU_ERROR_SHORT_BUFFER, 4)");
}

// A second call must be harmless, since independent users of the library may each initialise it.
TEST(CommonRuntimeKit, InitializingTwiceKeepsTheLibrariesUp) {
    CommonRuntimeKit::initialize();
    CommonRuntimeKit::initialize();
    // The tables of the libraries it brings up answer: I/O, HTTP, auth and event streams.
    for (int code : {0x400, 0x800, 0x1800, 0x1000}) {
        SCOPED_TRACE(code);
        EXPECT_NE(CRTError(code).name, "Unknown Error Code");
    }
}

TEST(CBridge, DecodesUtf8ReplacingEachInvalidSequence) {
    struct Case {
        const char *name;
        std::string in;
        std::string want;
    };
    const std::string r = "\xEF\xBF\xBD";
    // A sequence that starts well but breaks off gets one replacement: E2 82 before "z" gives a
    // single U+FFFD. Where the second byte can never follow the first, each byte is replaced
    // separately, so the surrogate ED A0 80 gives three. The long ascii rows place the break at
    // different offsets around eight-byte boundaries, where a check that reads whole words could
    // miss it.
    const Case kCases[] = {
        {"ascii", "plain", "plain"},
        {"two-, three- and four-byte sequences",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a lone continuation byte", "a\x80z", "a" + r + "z"},
        {"a truncated sequence at the end", "a\xE2\x82", "a" + r},
        {"a truncated sequence before ascii", "\xE2\x82z", r + "z"},
        {"an overlong encoding", "\xC0\xAF", r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"bytes that lead nothing", "\xFE\xFF", r + r},
        {"a break after whole words of ascii", "abcdefghijklmnop\x80q", "abcdefghijklmnop" + r + "q"},
        {"a break inside the first word of a long text",
         "abc\x80"
         "defghijklmnop",
         "abc" + r + "defghijklmnop"},
        {"a sequence across a word's end", "abcdefg\xC3\xA9hijklmnop", "abcdefg\xC3\xA9hijklmnop"},
        {"a truncated sequence after words", "abcdefghijklmnop\xE2\x82", "abcdefghijklmnop" + r},
        // A broken last byte after each length of ascii: it is only in the overlapping tail of the short checks.
        {"a break as the second byte", "a\x80", "a" + r},
        {"a break as the fourth byte", "abc\x80", "abc" + r},
        {"a break as the seventh byte", "abcdef\x80", "abcdef" + r},
        {"a break as the eighth byte", "abcdefg\x80", "abcdefg" + r},
        {"a break as the eleventh byte", "abcdefghij\x80", "abcdefghij" + r},
        {"a break as the seventeenth byte", "abcdefghijklmnop\x80", "abcdefghijklmnop" + r},
        {"ascii of a word and a part", "abcdefghijk", "abcdefghijk"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeUtf8Lossily(c.in), c.want);
    }
}

TEST(CBridge, AnEmptyRangeIsTheEmptyTextWhateverItsPointer) {
    // Address 1 is not readable, so the conversion must look at the length before it touches the
    // pointer.
    tazu_byte_cursor dangling{0, reinterpret_cast<std::uint8_t *>(std::uintptr_t{1})};
    EXPECT_EQ(stringFromCursor(dangling), "");
    EXPECT_EQ(stringFromCursor(tazu_byte_cursor_from_c_str("ok\xFF")), "ok\xEF\xBF\xBD");
}

TEST(CBridge, ListsFromCComeBackInOrder) {
    tazu_byte_cursor cursors[] = {tazu_byte_cursor_from_c_str("one"), tazu_byte_cursor_from_c_str("")};
    tazu_array_list cursorList{};
    // A static list uses the given array as its storage, so the array has to outlive it and there
    // is no list memory to free.
    tazu_array_list_init_static_from_initialized(&cursorList, cursors, 2, sizeof(tazu_byte_cursor));
    EXPECT_EQ(stringsFromCursorList(cursorList), (std::vector<std::string>{"one", ""}));

    tazu_string *strings[] = {
        tazu_string_new_from_c_str(tazu_default_allocator(), "a"),
        tazu_string_new_from_c_str(tazu_default_allocator(), "b\xC3")};
    tazu_array_list stringList{};
    tazu_array_list_init_static_from_initialized(&stringList, strings, 2, sizeof(tazu_string *));
    EXPECT_EQ(stringsFromStringList(stringList), (std::vector<std::string>{"a", "b\xEF\xBF\xBD"}));
    // The lists hold just pointers, so the strings are destroyed separately, after the comparison
    // has read them.
    for (tazu_string *s : strings) {
        tazu_string_destroy(s);
    }

    CursorArray array({"x", "yz"});
    ASSERT_EQ(array.size(), 2u);
    // The text is built from pointer and length because a cursor promises no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(array.data()[1].ptr), array.data()[1].len), "yz");
}

// A length without storage breaks the list's own invariant, so the process stops instead of
// reading through null. The expected text is a regular expression, hence the escaped bars.
TEST(CBridgeDeathTest, AListWithLengthButNoStorageStops) {
    tazu_array_list broken{};
    broken.length = 1;
    broken.item_size = sizeof(tazu_byte_cursor);
    EXPECT_DEATH((void)stringsFromCursorList(broken), "!list->length \\|\\| list->data");
}

} // namespace
} // namespace runtimekit
