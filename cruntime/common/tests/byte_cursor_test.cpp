/*
 * Checks the byte cursor functions, which cover splitting, advancing, reading, parsing, searching,
 * trimming and comparing, against tables of worked inputs and, at the end, against std::string and
 * the C library. Most tests build a cursor over a literal, call one function, then look at both
 * the result and what is left in the cursor, because a failed call is expected to consume nothing.
 * Two helpers turn split output into vectors of strings: one drives the iterator form, the other
 * reads a filled array list. Errors are reported through a return of -1 plus tazu_last_error. The
 * random test reuses the list helper and compares it with a simple reference split.
 */
#include <tazu/common/byte_buf.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/error.h>

#include "test_support.h"

namespace {

using commontest::CountingAllocator;
using commontest::Cursor;
using commontest::Str;

// Walks the iterator form to its end. The same piece goes back into each call and has to start out
// null, because it and the input are all the call is given to tell the first step from a later
// one.
std::vector<std::string> SplitAll(std::string_view text, char on) {
    tazu_byte_cursor input = Cursor(text);
    std::vector<std::string> pieces;
    tazu_byte_cursor piece{0, nullptr};
    while (tazu_byte_cursor_next_split(&input, on, &piece)) {
        pieces.push_back(Str(piece));
        // Turns an endless split into a test failure instead of a hang. The largest table case
        // yields four pieces, so 100 is far out of normal reach.
        if (pieces.size() > 100) {
            ADD_FAILURE() << "split does not end";
            break;
        }
    }
    // The call that returns false also resets the piece to null and zero, which leaves it ready to
    // start another walk.
    EXPECT_EQ(piece.ptr, nullptr);
    EXPECT_EQ(piece.len, 0u);
    return pieces;
}

TEST(ByteCursor, NextSplitRules) {
    struct Case {
        const char *name;
        std::string_view input;
        std::vector<std::string> want;
    };
    // A text with k separators gives k + 1 pieces, and empty ones are kept: ",a,,b" has three
    // commas and gives four pieces. Empty input therefore gives one empty piece, not none.
    const Case cases[] = {
        {"two pieces", "a,b", {"a", "b"}},
        {"trailing separator", "a,", {"a", ""}},
        {"only a separator", ",", {"", ""}},
        {"empty input with a pointer", std::string_view("x", 0), {""}},
        {"no separator", "abc", {"abc"}},
        {"leading and doubled", ",a,,b", {"", "a", "", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitAll(c.input, ','), c.want);
    }
}

TEST(ByteCursor, NextSplitOfANullInputYieldsOneEmptyPiece) {
    tazu_byte_cursor input{0, nullptr};
    tazu_byte_cursor piece{0, nullptr};
    ASSERT_TRUE(tazu_byte_cursor_next_split(&input, ',', &piece));
    // An empty piece needs a non-null pointer even when the input has none, since a null pointer
    // is how the end of the walk looks. Without that difference the second call could not know
    // that the single piece was already handed out.
    EXPECT_NE(piece.ptr, nullptr);
    EXPECT_EQ(piece.len, 0u);
    EXPECT_FALSE(tazu_byte_cursor_next_split(&input, ',', &piece));
    EXPECT_EQ(piece.ptr, nullptr);
}

// Copies the text of each listed cursor into its own string, so the result stays usable after the
// caller cleans up the list. The list itself is left as it was.
std::vector<std::string> SplitIntoList(tazu_array_list *list) {
    std::vector<std::string> pieces;
    for (size_t i = 0; i < tazu_array_list_length(list); ++i) {
        tazu_byte_cursor piece{};
        EXPECT_EQ(tazu_array_list_get_at(list, &piece, i), 0);
        pieces.push_back(Str(piece));
    }
    return pieces;
}

TEST(ByteCursor, SplitOnCharNLimitsThePieces) {
    struct Case {
        const char *name;
        std::string_view input;
        size_t n;
        std::vector<std::string> want;
    };
    // The limit n counts splits, not pieces: n = 2 on "a,b,c,d" cuts twice and gives three pieces,
    // the last holding the unsplit rest "c,d". Zero means no limit.
    const Case cases[] = {
        {"n = 2", "a,b,c,d", 2, {"a", "b", "c,d"}},
        {"n = 1", "a,b,c,d", 1, {"a", "b,c,d"}},
        {"no limit", "a,b,c,d", 0, {"a", "b", "c", "d"}},
        {"limit above the pieces", "a,b", 5, {"a", "b"}},
        {"last piece keeps a trailing separator", "a,b,", 1, {"a", "b,"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingAllocator counting;
        tazu_array_list list{};
        // The item size has to be that of a cursor, as that is what the split stores. Starting
        // with room for zero items makes the split grow the list from its first piece.
        ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), 0, sizeof(tazu_byte_cursor)), 0);
        tazu_byte_cursor input = Cursor(c.input);
        ASSERT_EQ(tazu_byte_cursor_split_on_char_n(&input, ',', c.n, &list), 0);
        EXPECT_EQ(SplitIntoList(&list), c.want);
        tazu_array_list_clean_up(&list);
    }
}

TEST(ByteCursor, SplitIntoAFullStaticListReportsTheSize) {
    tazu_byte_cursor storage[2];
    tazu_array_list list{};
    tazu_array_list_init_static(&list, storage, 2, sizeof(tazu_byte_cursor));
    tazu_byte_cursor input = Cursor("a,b,c");
    // The list has two fixed slots and "a,b,c" needs three, so the third piece fails the call. The
    // two pieces stored before that stay in the list and are not rolled back.
    EXPECT_EQ(tazu_byte_cursor_split_on_char(&input, ',', &list), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE);
    EXPECT_EQ(SplitIntoList(&list), (std::vector<std::string>{"a", "b"}));
}

TEST(ByteCursor, AdvanceRules) {
    const char text[] = "abcdef";
    // Both variants share one signature and have to behave alike, so a single body runs against
    // each.
    for (bool nospec : {false, true}) {
        SCOPED_TRACE(nospec);
        auto advance = nospec ? tazu_byte_cursor_advance_nospec : tazu_byte_cursor_advance;
        tazu_byte_cursor cursor = tazu_byte_cursor_from_array(text, 6);
        // Asking for 7 of 6 bytes yields a null cursor and leaves the source untouched; there is
        // no partial advance.
        tazu_byte_cursor taken = advance(&cursor, 7);
        EXPECT_EQ(taken.ptr, nullptr);
        EXPECT_EQ(taken.len, 0u);
        EXPECT_EQ(cursor.len, 6u);
        EXPECT_EQ(cursor.ptr, reinterpret_cast<const uint8_t *>(text));
        taken = advance(&cursor, 2);
        EXPECT_EQ(Str(taken), "ab");
        EXPECT_EQ(Str(cursor), "cdef");
        taken = advance(&cursor, 4);
        EXPECT_EQ(Str(taken), "cdef");
        EXPECT_EQ(cursor.len, 0u);
        // Taking exactly the remaining bytes leaves an empty cursor that points one past the data,
        // not a null one.
        EXPECT_EQ(cursor.ptr, reinterpret_cast<const uint8_t *>(text) + 6);
        // The length is far beyond the real array, so only the refusal is checked and the bytes
        // are not read through this cursor. The cast is needed because the cursor's pointer is not
        // to const.
        tazu_byte_cursor huge{SIZE_MAX, const_cast<uint8_t *>(reinterpret_cast<const uint8_t *>(text))};
        EXPECT_EQ(advance(&huge, 1).ptr, nullptr) << "lengths of 2^63 and above are refused";
        tazu_byte_cursor null_cursor{0, nullptr};
        taken = advance(&null_cursor, 0);
        EXPECT_EQ(null_cursor.ptr, nullptr);
    }
}

TEST(ByteCursor, NospecMask) {
    struct Case {
        size_t index;
        size_t bound;
        size_t want;
    };
    // The mask is all ones when index < bound and zero otherwise, with one exception: a bound
    // above SIZE_MAX >> 1 gives zero even for index 0. The last row is the largest accepted pair.
    // The refusal of huge lengths in AdvanceRules follows the same limit.
    const Case cases[] = {
        {0, 1, SIZE_MAX},
        {4, 5, SIZE_MAX},
        {5, 5, 0},
        {6, 5, 0},
        {0, 0, 0},
        {0, SIZE_MAX, 0},
        {SIZE_MAX, 1, 0},
        {(SIZE_MAX >> 1) - 1, SIZE_MAX >> 1, SIZE_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " < " << c.bound);
        EXPECT_EQ(tazu_nospec_mask(c.index, c.bound), c.want);
    }
}

TEST(ByteCursor, ReadersConsumeOnlyOnSuccess) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    tazu_byte_cursor cursor = tazu_byte_cursor_from_array(bytes, sizeof(bytes));
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    ASSERT_TRUE(tazu_byte_cursor_read_u8(&cursor, &u8));
    EXPECT_EQ(u8, 0x01);
    ASSERT_TRUE(tazu_byte_cursor_read_be16(&cursor, &u16));
    EXPECT_EQ(u16, 0x0203);
    ASSERT_TRUE(tazu_byte_cursor_read_be24(&cursor, &u32));
    EXPECT_EQ(u32, 0x040506u);
    // Reads of 1, 2 and 3 bytes have used 6 of the 9, so an 8-byte read cannot be met. It has to
    // leave the output and the remaining 3 bytes alone, which the next 2-byte read confirms by
    // getting 0x0708.
    EXPECT_FALSE(tazu_byte_cursor_read_be64(&cursor, &u64));
    EXPECT_EQ(u64, 0u);
    EXPECT_EQ(cursor.len, 3u);
    ASSERT_TRUE(tazu_byte_cursor_read_be16(&cursor, &u16));
    EXPECT_EQ(u16, 0x0708);
    // A recognisable value shows that a failed read does not write to its output.
    u16 = 0xAAAA;
    EXPECT_FALSE(tazu_byte_cursor_read_be16(&cursor, &u16)) << "one byte left";
    EXPECT_EQ(u16, 0xAAAA);
    EXPECT_EQ(cursor.len, 1u);
    // A read of zero bytes succeeds and accepts a null destination.
    EXPECT_TRUE(tazu_byte_cursor_read(&cursor, nullptr, 0));

    // Big-endian 0x3F800000 is 1.0f and 0xC000000000000000 is -2.0. The four bytes after them come
    // out right as an integer only if the float reads consumed exactly 4 + 8 bytes.
    const uint8_t floats[] = {
        0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
    tazu_byte_cursor f = tazu_byte_cursor_from_array(floats, sizeof(floats));
    float single = 0;
    double dbl = 0;
    ASSERT_TRUE(tazu_byte_cursor_read_float_be32(&f, &single));
    EXPECT_EQ(single, 1.0f);
    ASSERT_TRUE(tazu_byte_cursor_read_float_be64(&f, &dbl));
    EXPECT_EQ(dbl, -2.0);
    ASSERT_TRUE(tazu_byte_cursor_read_be32(&f, &u32));
    EXPECT_EQ(u32, 0x01020304u);
}

TEST(ByteCursor, ReadAndFillBuffer) {
    tazu_byte_cursor cursor = Cursor("abcdef");
    uint8_t storage[4];
    tazu_byte_buf dest = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    // The amount read is set by the buffer's capacity, here 4, not by what the cursor holds.
    ASSERT_TRUE(tazu_byte_cursor_read_and_fill_buffer(&cursor, &dest));
    EXPECT_EQ(Str(dest), "abcd");
    dest.len = 0;
    // Two bytes are left for a capacity of 4, so the call fails as a whole: "ef" stays in the
    // cursor and the buffer stays empty.
    EXPECT_FALSE(tazu_byte_cursor_read_and_fill_buffer(&cursor, &dest));
    EXPECT_EQ(dest.len, 0u);
    EXPECT_EQ(Str(cursor), "ef");
}

TEST(ByteCursor, ReadHexU8) {
    struct Case {
        const char *input;
        bool ok;
        uint8_t want;
        size_t left;
    };
    // Exactly two digits are consumed, in either case, so "a0z" leaves one byte. If the second
    // digit is bad, as in "7G", the first is not consumed either.
    const Case cases[] = {
        {"7F", true, 0x7F, 0},
        {"a0z", true, 0xA0, 1},
        {"7G", false, 0, 2},
        {"7", false, 0, 1},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        tazu_byte_cursor cursor = tazu_byte_cursor_from_c_str(c.input);
        uint8_t value = 0;
        EXPECT_EQ(tazu_byte_cursor_read_hex_u8(&cursor, &value), c.ok);
        EXPECT_EQ(value, c.want);
        EXPECT_EQ(cursor.len, c.left);
    }
}

TEST(ByteCursor, ParseU64) {
    struct Case {
        const char *input;
        bool hex;
        int result;
        int error;
        uint64_t want;
    };
    // The whole input has to be digits: no sign, space or 0x prefix, and not empty. The decimal
    // rows sit on both sides of the 64-bit limit; in hex, sixteen f digits fit while a 1 followed
    // by sixteen zeros is 2^64 and overflows.
    const Case cases[] = {
        {"18446744073709551615", false, 0, 0, UINT64_MAX},
        {"18446744073709551616", false, -1, TAZU_ERROR_OVERFLOW_DETECTED, 0},
        {"99999999999999999999999", false, -1, TAZU_ERROR_OVERFLOW_DETECTED, 0},
        {"12a", false, -1, TAZU_ERROR_INVALID_ARGUMENT, 0},
        {"", false, -1, TAZU_ERROR_INVALID_ARGUMENT, 0},
        {"+1", false, -1, TAZU_ERROR_INVALID_ARGUMENT, 0},
        {" 1", false, -1, TAZU_ERROR_INVALID_ARGUMENT, 0},
        {"007", false, 0, 0, 7},
        {"fF", true, 0, 0, 255},
        {"ffffffffffffffff", true, 0, 0, UINT64_MAX},
        {"10000000000000000", true, -1, TAZU_ERROR_OVERFLOW_DETECTED, 0},
        {"0x1", true, -1, TAZU_ERROR_INVALID_ARGUMENT, 0},
        {"g", true, -1, TAZU_ERROR_INVALID_ARGUMENT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        // A non-zero start value shows that a failed parse sets the output to 0, unlike the cursor
        // readers, which leave theirs alone.
        uint64_t out = 12345;
        // Clears the code left by the previous row, so that a stale error cannot satisfy the check
        // below.
        tazu_reset_error();
        tazu_byte_cursor cursor = tazu_byte_cursor_from_c_str(c.input);
        const int result =
            c.hex ? tazu_byte_cursor_utf8_parse_u64_hex(cursor, &out) : tazu_byte_cursor_utf8_parse_u64(cursor, &out);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.want);
        if (c.result != 0) {
            EXPECT_EQ(tazu_last_error(), c.error);
        }
    }
}

TEST(ByteCursor, FindExact) {
    struct Case {
        const char *input;
        const char *needle;
        int result;
        int error;
        const char *want;
    };
    // A match runs from the needle to the end of the input, so "ab" in "xxabyab" gives "abyab",
    // from the first occurrence. In "aab" the search has to retry from the second a after a
    // partial match. An empty needle is an error, not a match at the start.
    const Case cases[] = {
        {"xxabyab", "ab", 0, 0, "abyab"},
        {"aab", "ab", 0, 0, "ab"},
        {"abc", "abc", 0, 0, "abc"},
        {"ab", "abc", -1, TAZU_ERROR_STRING_MATCH_NOT_FOUND, ""},
        {"xxa", "ab", -1, TAZU_ERROR_STRING_MATCH_NOT_FOUND, ""},
        {"abc", "", -1, TAZU_ERROR_SHORT_BUFFER, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        tazu_byte_cursor input = tazu_byte_cursor_from_c_str(c.input);
        tazu_byte_cursor needle = tazu_byte_cursor_from_c_str(c.needle);
        tazu_byte_cursor found{0, nullptr};
        EXPECT_EQ(tazu_byte_cursor_find_exact(&input, &needle, &found), c.result);
        if (c.result == 0) {
            EXPECT_EQ(Str(found), c.want);
        } else {
            EXPECT_EQ(tazu_last_error(), c.error);
            EXPECT_EQ(found.ptr, nullptr);
        }
    }
}

bool IsX(uint8_t c) {
    return c == 'x';
}

TEST(ByteCursor, Trimming) {
    tazu_byte_cursor source = Cursor("xxabxcxx");
    EXPECT_EQ(Str(tazu_byte_cursor_left_trim_pred(&source, IsX)), "abxcxx");
    EXPECT_EQ(Str(tazu_byte_cursor_right_trim_pred(&source, IsX)), "xxabxc");
    EXPECT_EQ(Str(tazu_byte_cursor_trim_pred(&source, IsX)), "abxc");
    // Trimming returns a narrower view and does not change the source, which is why the three
    // calls above can share it.
    EXPECT_EQ(Str(source), "xxabxcxx");
    tazu_byte_cursor all = Cursor("xxx");
    tazu_byte_cursor trimmed = tazu_byte_cursor_trim_pred(&all, IsX);
    EXPECT_EQ(trimmed.len, 0u);
    EXPECT_EQ(trimmed.ptr, all.ptr + 3) << "positioned at the end";
    EXPECT_TRUE(tazu_byte_cursor_satisfies_pred(&all, IsX));
    EXPECT_FALSE(tazu_byte_cursor_satisfies_pred(&source, IsX));
    tazu_byte_cursor empty{0, nullptr};
    // With no byte to fail the predicate, an empty cursor satisfies it.
    EXPECT_TRUE(tazu_byte_cursor_satisfies_pred(&empty, IsX));
    tazu_byte_cursor spaced = Cursor(" \t\r\nvalue \v\f");
    EXPECT_EQ(Str(tazu_byte_cursor_trim_pred(&spaced, tazu_char_is_space)), "value");
}

TEST(ByteCursor, Comparison) {
    tazu_byte_cursor abc = Cursor("abc");
    tazu_byte_cursor upper = Cursor("ABC");
    tazu_byte_cursor abcd = Cursor("abcd");
    tazu_byte_cursor empty{0, nullptr};
    tazu_byte_cursor empty_ptr = Cursor("");
    EXPECT_TRUE(tazu_byte_cursor_eq(&empty, &empty_ptr));
    EXPECT_FALSE(tazu_byte_cursor_eq(&abc, &upper));
    EXPECT_TRUE(tazu_byte_cursor_eq_ignore_case(&abc, &upper));
    EXPECT_FALSE(tazu_byte_cursor_eq_ignore_case(&abc, &abcd));
    tazu_byte_buf buf = tazu_byte_buf_from_c_str("ABC");
    EXPECT_FALSE(tazu_byte_cursor_eq_byte_buf(&abc, &buf));
    EXPECT_TRUE(tazu_byte_cursor_eq_byte_buf_ignore_case(&abc, &buf));
    EXPECT_TRUE(tazu_byte_cursor_eq_c_str(&abc, "abc"));
    EXPECT_FALSE(tazu_byte_cursor_eq_c_str(&abc, "abcd"));
    EXPECT_TRUE(tazu_byte_cursor_eq_c_str_ignore_case(&upper, "abc"));
    EXPECT_TRUE(tazu_byte_cursor_starts_with(&abcd, &abc));
    EXPECT_FALSE(tazu_byte_cursor_starts_with(&abc, &abcd));
    EXPECT_TRUE(tazu_byte_cursor_starts_with(&abc, &empty));
    EXPECT_FALSE(tazu_byte_cursor_starts_with(&abcd, &upper));
    EXPECT_TRUE(tazu_byte_cursor_starts_with_ignore_case(&abcd, &upper));

    struct Case {
        const char *a;
        const char *b;
        int lexical; // sign only
        int lookup;
    };
    // The lexical result goes by raw byte values, where 'A' (0x41) sorts before 'a' (0x61); the
    // lookup result maps bytes to lower case first, so "abc" and "ABC" tie. When one text is a
    // prefix of the other, the shorter sorts first.
    const Case cases[] = {
        {"ABC", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"", "a", -1, -1},
        {"", "", 0, 0},
        {"abc", "ABC", 1, 0},
        {"b", "A", 1, 1},
    };
    // Reduces the lexical result to -1, 0 or 1, since its size is not checked. The lookup result
    // is compared directly and has to be exactly one of those values.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        tazu_byte_cursor a = tazu_byte_cursor_from_c_str(c.a);
        tazu_byte_cursor b = tazu_byte_cursor_from_c_str(c.b);
        EXPECT_EQ(sign(tazu_byte_cursor_compare_lexical(&a, &b)), c.lexical);
        EXPECT_EQ(tazu_byte_cursor_compare_lookup(&a, &b, tazu_lookup_table_to_lower_get()), c.lookup);
    }
}

TEST(ByteCursor, LookupTablesAndClassesAgreeWithTheCLocale) {
    const uint8_t *lower = tazu_lookup_table_to_lower_get();
    const uint8_t *hex = tazu_lookup_table_hex_to_num_get();
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // The "C" locale is the oracle for plain ASCII classes.
        EXPECT_EQ(lower[c], (c < 128) ? std::tolower(c) : c);
        EXPECT_EQ(tazu_isalpha(c), c < 128 && std::isalpha(c) != 0);
        EXPECT_EQ(tazu_isdigit(c), c < 128 && std::isdigit(c) != 0);
        EXPECT_EQ(tazu_isalnum(c), c < 128 && std::isalnum(c) != 0);
        EXPECT_EQ(tazu_isxdigit(c), c < 128 && std::isxdigit(c) != 0);
        EXPECT_EQ(tazu_isspace(c), c < 128 && std::isspace(c) != 0);
        EXPECT_EQ(tazu_char_is_space(static_cast<uint8_t>(c)), tazu_isspace(c));
        if (c < 128 && std::isxdigit(c)) {
            // strtol needs a terminated string, so the digit gets its own two-byte array. Bytes
            // that are not hex digits are marked 255 in the table, a value no digit can have.
            const char digit[2] = {static_cast<char>(c), '\0'};
            EXPECT_EQ(hex[c], std::strtol(digit, nullptr, 16));
        } else {
            EXPECT_EQ(hex[c], 255);
        }
    }
    EXPECT_FALSE(tazu_isalpha(-1));
    // 256 + ' ' is 288, which would pass as a space if the argument were cut down to 8 bits.
    EXPECT_FALSE(tazu_isspace(256 + ' '));
}

TEST(ByteCursor, Constructors) {
    tazu_byte_cursor null_text = tazu_byte_cursor_from_c_str(nullptr);
    EXPECT_EQ(null_text.len, 0u);
    EXPECT_EQ(null_text.ptr, nullptr);
    EXPECT_TRUE(tazu_byte_cursor_is_valid(&null_text));
    // A null pointer is valid only together with length zero.
    tazu_byte_cursor broken{3, nullptr};
    EXPECT_FALSE(tazu_byte_cursor_is_valid(&broken));
    EXPECT_FALSE(tazu_byte_cursor_is_valid(nullptr));
    tazu_byte_buf buf = tazu_byte_buf_from_c_str("xyz");
    tazu_byte_cursor from_buf = tazu_byte_cursor_from_buf(&buf);
    // The cursor shares the buffer's memory instead of copying it, so it must not be used after
    // that memory is gone.
    EXPECT_EQ(from_buf.ptr, buf.buffer);
    EXPECT_EQ(from_buf.len, 3u);
}

} // namespace

namespace {

const tazu_byte_cursor kStaticCursor = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("content-length");

TEST(ByteCursor, LiteralInitialiserAndPrintHelpers) {
    EXPECT_EQ(kStaticCursor.len, 14u);
    EXPECT_TRUE(tazu_byte_cursor_eq_c_str(&kStaticCursor, "content-length"));
    char line[64];
    tazu_byte_cursor part = Cursor("abcdef");
    // The bytes "def" still follow the shortened view, so the output shows that printing stops at
    // the length and not at a terminator. The format macro and the argument macro have to be used
    // as a pair.
    part.len = 3;
    std::snprintf(line, sizeof(line), "[" TAZU_PRI_BYTES "]", TAZU_BYTE_CURSOR_PRI(part));
    EXPECT_STREQ(line, "[abc]");
    tazu_byte_buf buf = tazu_byte_buf_from_c_str("xyz");
    std::snprintf(line, sizeof(line), "[" TAZU_PRI_BYTES "]", TAZU_BYTE_BUF_PRI(buf));
    EXPECT_STREQ(line, "[xyz]");
}

} // namespace

namespace {

// Reference split: at most max_splits + 1 pieces (0: no limit), the last running to the end.
std::vector<std::string> ModelSplit(const std::string &text, char on, size_t max_splits) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(on, start);
        // With "a,b,c" and a limit of 1, the first pass stores "a" and the second finds the limit
        // reached and stores "b,c". After a trailing separator start equals the text size, where
        // substr gives the empty last piece.
        if (at == std::string::npos || (max_splits != 0 && pieces.size() == max_splits)) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

TEST(ByteCursor, RandomSplitsAndSearchesMatchStdString) {
    // The fixed seed makes each run use the same texts, so a failure can be repeated.
    std::mt19937 random(7);
    CountingAllocator counting;
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 12, 'a');
        for (char &c : text) {
            // Three characters, one of them the separator, make empty pieces and needle matches
            // frequent in texts of 0 to 11 bytes.
            c = "ab,"[random() % 3];
        }
        const size_t n = random() % 4;
        SCOPED_TRACE(testing::Message() << '"' << text << "\" n=" << n);

        tazu_array_list list{};
        ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), 1, sizeof(tazu_byte_cursor)), 0);
        tazu_byte_cursor input = Cursor(text);
        ASSERT_EQ(tazu_byte_cursor_split_on_char_n(&input, ',', n, &list), 0);
        ASSERT_EQ(SplitIntoList(&list), ModelSplit(text, ',', n));
        tazu_array_list_clean_up(&list);

        // The needle has 1 to 3 characters and is never empty, because find_exact rejects an empty
        // needle while std::string::find accepts it.
        std::string needle(1 + random() % 3, 'a');
        for (char &c : needle) {
            c = "ab,"[random() % 3];
        }
        tazu_byte_cursor to_find = Cursor(needle);
        tazu_byte_cursor found{0, nullptr};
        const size_t want = text.find(needle);
        if (want == std::string::npos) {
            // The search reuses the cursor that was just split, so it also depends on the split
            // leaving its input whole.
            ASSERT_EQ(tazu_byte_cursor_find_exact(&input, &to_find, &found), -1) << needle;
        } else {
            ASSERT_EQ(tazu_byte_cursor_find_exact(&input, &to_find, &found), 0) << needle;
            ASSERT_EQ(Str(found), text.substr(want)) << needle;
        }
    }
    // One allocator serves all rounds, so a list whose memory was not given back in any of them
    // would show here.
    EXPECT_EQ(counting.outstanding, 0u);
}

} // namespace
