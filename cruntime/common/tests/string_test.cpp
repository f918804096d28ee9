/*
 * Exercises the counted string type, whose header, bytes and terminating NUL share one heap block,
 * along with its comparison, destruction and cursor or buffer helpers. Tests on the StringTest
 * fixture allocate through a counting allocator, and its teardown fails a test that leaves a block
 * behind, so owned strings must be destroyed before the body ends. Static strings carry a null
 * allocator and must come through cloning and destruction unchanged. The bounded length checks for
 * plain C strings stand apart and need no allocator.
 */
#include <tazu/common/string.h>

#include <algorithm>
#include <cstring>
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

TAZU_STATIC_STRING_FROM_LITERAL(s_home, "HOME");

class StringTest : public ::testing::Test {
protected:
    CountingAllocator counting;
    // Runs after the test body, so a string destroyed too late or not at all shows up here as a
    // non-zero balance.
    void TearDown() override { EXPECT_EQ(counting.outstanding, 0u) << "leaked strings"; }
};

TEST_F(StringTest, EveryConstructorCopiesAndTerminates) {
    const char text[] = "hello";
    tazu_byte_buf buf = tazu_byte_buf_from_c_str(text);
    tazu_byte_cursor cursor = Cursor(text);
    tazu_string *strings[] = {
        tazu_string_new_from_c_str(counting.get(), text),
        tazu_string_new_from_array(counting.get(), reinterpret_cast<const uint8_t *>(text), 5),
        tazu_string_new_from_cursor(counting.get(), &cursor),
        tazu_string_new_from_buf(counting.get(), &buf),
    };
    for (tazu_string *str : strings) {
        ASSERT_NE(str, nullptr);
        EXPECT_EQ(str->len, 5u);
        EXPECT_EQ(str->allocator, counting.get());
        // A different address proves the bytes were copied, so the string may outlive its source.
        EXPECT_NE(tazu_string_c_str(str), text);
        EXPECT_STREQ(tazu_string_c_str(str), "hello");
        EXPECT_TRUE(tazu_string_is_valid(str));
        // With a 16-byte header, "hello" asks for 16 + 5 + 1 = 22 bytes.
        EXPECT_EQ(counting.last_request, 16u + 5u + 1u) << "header, bytes and terminator in one block";
    }
    tazu_string *copy = tazu_string_new_from_string(counting.get(), strings[0]);
    EXPECT_TRUE(tazu_string_eq(copy, strings[0]));
    tazu_string_destroy(copy);
    for (tazu_string *str : strings) {
        tazu_string_destroy(str);
    }
    // Four constructors plus the copy of the first string: one allocation each, with no second
    // block for the bytes.
    EXPECT_EQ(counting.acquires, 5u);
}

TEST_F(StringTest, EmptyStringIsSeventeenBytes) {
    tazu_string *empty = tazu_string_new_from_c_str(counting.get(), "");
    ASSERT_NE(empty, nullptr);
    // The header and the terminator remain even with no text: 16 + 0 + 1 = 17.
    EXPECT_EQ(counting.last_request, 17u);
    EXPECT_EQ(tazu_byte_cursor_from_string(empty).len, 0u);
    EXPECT_STREQ(tazu_string_c_str(empty), "");
    tazu_string_destroy(empty);
}

TEST_F(StringTest, BadInputGivesNull) {
    EXPECT_EQ(tazu_string_new_from_c_str(counting.get(), nullptr), nullptr);
    // Null with a length of 3 promises bytes that don't exist, so it is refused. Null with length
    // 0 is accepted further down.
    EXPECT_EQ(tazu_string_new_from_array(counting.get(), nullptr, 3), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    tazu_byte_cursor broken{2, nullptr};
    EXPECT_EQ(tazu_string_new_from_cursor(counting.get(), &broken), nullptr);
    EXPECT_EQ(tazu_string_new_from_string(counting.get(), nullptr), nullptr);
    // Bad input has to be turned away before the allocator is touched, leaving nothing to free.
    EXPECT_EQ(counting.acquires, 0u);
    // No bytes at all is an empty string, not an error.
    tazu_string *empty = tazu_string_new_from_array(counting.get(), nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(tazu_string_c_str(empty), "");
    tazu_string_destroy(empty);
}

TEST_F(StringTest, StaticStringsAreReusedAndSurviveDestruction) {
    EXPECT_EQ(s_home->allocator, nullptr);
    // A static string is never freed, so cloning can hand back the same pointer without
    // allocating. The total of 2 at the end counts just the owned string and its clone.
    EXPECT_EQ(tazu_string_clone_or_reuse(counting.get(), s_home), s_home);
    tazu_string_destroy(const_cast<tazu_string *>(s_home));
    // The secure variant must skip static strings before it wipes anything; otherwise the
    // comparison below would find zeros in place of HOME.
    tazu_string_destroy_secure(const_cast<tazu_string *>(s_home));
    EXPECT_STREQ(tazu_string_c_str(s_home), "HOME");
    EXPECT_TRUE(tazu_string_is_valid(s_home));

    tazu_string *owned = tazu_string_new_from_c_str(counting.get(), "value");
    tazu_string *clone = tazu_string_clone_or_reuse(counting.get(), owned);
    EXPECT_NE(clone, owned);
    EXPECT_TRUE(tazu_string_eq(clone, owned));
    tazu_string_destroy(clone);
    tazu_string_destroy(owned);
    tazu_string_destroy(nullptr);
    tazu_string_destroy_secure(nullptr);
    EXPECT_EQ(counting.acquires, 2u);
}

TEST_F(StringTest, SecureDestroyWipesTheBytes) {
    // Static so that the lambda can reach it without a capture; a capturing lambda would not
    // convert to the plain function pointer in mem_release.
    static std::vector<uint8_t> released;
    // A copy of the counting allocator with just its release step replaced. The replacement
    // records the bytes and then forwards the block, so the balance checked in teardown still
    // returns to zero.
    tazu_allocator watching = *counting.get();
    watching.mem_release = [](tazu_allocator *allocator, void *ptr) {
        const auto *str = static_cast<const tazu_string *>(ptr);
        // The bytes have to be read before the block is given back. The recorded size comes from
        // len, so wiping must clear the text but leave the length intact.
        released.assign(str->bytes, str->bytes + str->len);
        CountingAllocator::release(allocator, ptr);
    };
    tazu_string *secret = tazu_string_new_from_c_str(&watching, "hunter2");
    tazu_string_destroy_secure(secret);
    // "hunter2" has seven characters, hence seven zeros.
    EXPECT_EQ(released, std::vector<uint8_t>(7, 0));
    tazu_string *plain = tazu_string_new_from_c_str(&watching, "plain");
    tazu_string_destroy(plain);
    // Ordinary destruction leaves the text in place, which also shows that the zeros above came
    // from the secure call and not from the allocator.
    EXPECT_EQ(released, std::vector<uint8_t>({'p', 'l', 'a', 'i', 'n'}));
}

TEST_F(StringTest, CompareOrdersByBytesThenLengthWithNullFirst) {
    tazu_string *abc = tazu_string_new_from_c_str(counting.get(), "abc");
    tazu_string *abd = tazu_string_new_from_c_str(counting.get(), "abd");
    tazu_string *abcd = tazu_string_new_from_c_str(counting.get(), "abcd");
    tazu_string *empty = tazu_string_new_from_c_str(counting.get(), "");
    EXPECT_LT(tazu_string_compare(abc, abd), 0);
    // "abc" matches all of "abcd" that it can be compared with, so the shorter one comes first.
    // Against "abd" the third byte decides, and length is not consulted.
    EXPECT_LT(tazu_string_compare(abc, abcd), 0);
    EXPECT_GT(tazu_string_compare(abcd, abc), 0);
    EXPECT_LT(tazu_string_compare(nullptr, empty), 0);
    EXPECT_GT(tazu_string_compare(empty, nullptr), 0);
    EXPECT_EQ(tazu_string_compare(nullptr, nullptr), 0);
    EXPECT_EQ(tazu_string_compare(abc, abc), 0);

    // Sorting a list of string pointers.
    tazu_array_list list{};
    ASSERT_EQ(tazu_array_list_init_dynamic(&list, counting.get(), 0, sizeof(tazu_string *)), 0);
    // The list stores the pointers themselves, so each push passes the address of a pointer and
    // copies sizeof(tazu_string *) bytes. The strings stay owned by this test.
    for (tazu_string *s : {abcd, empty, abd, abc}) {
        ASSERT_EQ(tazu_array_list_push_back(&list, &s), 0);
    }
    tazu_array_list_sort(&list, tazu_array_list_comparator_string);
    std::vector<std::string> sorted;
    for (size_t i = 0; i < tazu_array_list_length(&list); ++i) {
        tazu_string *s = nullptr;
        ASSERT_EQ(tazu_array_list_get_at(&list, &s, i), 0);
        sorted.push_back(tazu_string_c_str(s));
    }
    // "abcd" comes before "abd" although it is longer, because 'c' is less than 'd' at the third
    // byte.
    EXPECT_EQ(sorted, (std::vector<std::string>{"", "abc", "abcd", "abd"}));
    // The comparator receives pointers to elements, that is, pointers to string pointers. A null
    // element address sorts first, like a null string.
    EXPECT_LT(tazu_array_list_comparator_string(nullptr, &abc), 0);
    // Releases the list's own storage only; the four strings are still destroyed one by one below.
    tazu_array_list_clean_up(&list);

    for (tazu_string *s : {abc, abd, abcd, empty}) {
        tazu_string_destroy(s);
    }
}

TEST_F(StringTest, EqualityFamily) {
    tazu_string *content_type = tazu_string_new_from_c_str(counting.get(), "Content-Type");
    tazu_string *lower = tazu_string_new_from_c_str(counting.get(), "content-type");
    EXPECT_FALSE(tazu_string_eq(content_type, lower));
    EXPECT_TRUE(tazu_string_eq_ignore_case(content_type, lower));
    // Null equals only null throughout this family. One null side gives false in either argument
    // position, and two give true.
    EXPECT_FALSE(tazu_string_eq(content_type, nullptr));
    EXPECT_FALSE(tazu_string_eq(nullptr, content_type));
    EXPECT_TRUE(tazu_string_eq(nullptr, nullptr));
    EXPECT_TRUE(tazu_string_eq_ignore_case(nullptr, nullptr));

    EXPECT_TRUE(tazu_string_eq_c_str_ignore_case(content_type, "content-type"));
    EXPECT_FALSE(tazu_string_eq_c_str(content_type, "content-type"));
    // One extra character at the end must break equality, so the comparison can't stop once the
    // string's own bytes have matched.
    EXPECT_FALSE(tazu_string_eq_c_str(content_type, "Content-Types"));
    EXPECT_TRUE(tazu_string_eq_c_str_ignore_case(nullptr, nullptr));
    EXPECT_TRUE(tazu_string_eq_c_str(nullptr, nullptr));
    EXPECT_FALSE(tazu_string_eq_c_str(content_type, nullptr));

    tazu_byte_cursor cursor = Cursor("CONTENT-TYPE");
    EXPECT_FALSE(tazu_string_eq_byte_cursor(content_type, &cursor));
    EXPECT_TRUE(tazu_string_eq_byte_cursor_ignore_case(content_type, &cursor));
    EXPECT_TRUE(tazu_string_eq_byte_cursor(nullptr, nullptr));
    EXPECT_FALSE(tazu_string_eq_byte_cursor(nullptr, &cursor));
    tazu_byte_buf buf = tazu_byte_buf_from_c_str("Content-Type");
    EXPECT_TRUE(tazu_string_eq_byte_buf(content_type, &buf));
    EXPECT_TRUE(tazu_string_eq_byte_buf_ignore_case(lower, &buf));
    EXPECT_FALSE(tazu_string_eq_byte_buf(lower, &buf));
    EXPECT_FALSE(tazu_string_eq_byte_buf(nullptr, &buf));

    tazu_string_destroy(content_type);
    tazu_string_destroy(lower);
}

TEST_F(StringTest, CursorAndBufferHelpers) {
    EXPECT_EQ(tazu_byte_cursor_from_string(nullptr).len, 0u);
    EXPECT_EQ(Str(tazu_byte_cursor_from_string(s_home)), "HOME");
    // Six bytes hold "HOME" once and leave two. The second write needs four, so it must fail whole
    // and leave the buffer as it was, with no partial "HO" added.
    uint8_t storage[6];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    EXPECT_TRUE(tazu_byte_buf_write_from_whole_string(&buf, s_home));
    EXPECT_FALSE(tazu_byte_buf_write_from_whole_string(&buf, s_home)) << "no growth";
    EXPECT_EQ(Str(buf), "HOME");
    EXPECT_FALSE(tazu_byte_buf_write_from_whole_string(nullptr, s_home));
    EXPECT_FALSE(tazu_byte_buf_write_from_whole_string(&buf, nullptr));
}

TEST(SecureStrlen, BoundsAndErrors) {
    size_t len = 99;
    EXPECT_EQ(tazu_secure_strlen("abc", 4, &len), 0);
    // The limit of 4 covers three letters and the NUL, and the NUL is not counted in the result.
    // With a limit of 3 the same literal is refused.
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(tazu_secure_strlen("abc", 3, &len), -1) << "the NUL must lie within max";
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(tazu_secure_strlen(unterminated, sizeof(unterminated), &len), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED);
    EXPECT_EQ(tazu_secure_strlen(nullptr, 4, &len), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_secure_strlen("abc", 4, nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(tazu_c_string_is_valid(""));
    EXPECT_FALSE(tazu_c_string_is_valid(nullptr));
}

} // namespace
