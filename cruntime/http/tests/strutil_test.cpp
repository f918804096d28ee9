/*
 * Tests the string checks for HTTP syntax and a set of pointers that can also be read by index or
 * at random. The string tests run each text through all five character checks, so a row shows
 * where the rules differ. The set tests use the addresses of the fixture's integers as elements,
 * and a callback records each removed one in a static set, because it is given the element and
 * nothing else.
 */
#include "http_test_support.h"

#include "private/random_access_set.h"
#include "private/strutil.h"

#include <tazu/common/error.h>
#include <tazu/common/hash_table.h>

#include <set>
#include <string>

namespace httptest::strutil {

using httptest::cursor;
using httptest::str;

// Line breaks stay even at the ends, so a later check of the field value can still refuse them.
TEST(HttpStrutil, TrimsOnlySpacesAndTabs) {
    EXPECT_EQ(str(tazu_strutil_trim_http_whitespace(cursor("  \tabc \t"))), "abc");
    EXPECT_EQ(str(tazu_strutil_trim_http_whitespace(cursor(" \t "))), "");
    EXPECT_EQ(str(tazu_strutil_trim_http_whitespace(cursor("\r\nabc\n"))), "\r\nabc\n");
}

// Empty text passes as a field value or reason phrase, but not as a token or request target.
// Blanks at the ends separate a field value, which refuses them, from a reason phrase. The delete
// byte passes only as a request target.
TEST(HttpStrutil, CharacterClasses) {
    struct Case {
        const char *name;
        // Keeps its length, so the nul row is tested as three bytes; a plain C string would end
        // after the a.
        std::string text;
        bool token;
        bool lowerToken;
        bool fieldValue;
        bool reasonPhrase;
        bool requestTarget;
    } cases[] = {
        {"empty", "", false, false, true, true, false},
        {"mixed-case token", "Content-Length", true, false, true, true, true},
        {"lower-case token", "x-amz-date", true, true, true, true, true},
        {"every token punctuation", "!#$%&'*+-.^_`|~09az", true, true, true, true, true},
        {"separator", "a:b", false, false, true, true, true},
        {"leading space", " abc", false, false, false, true, false},
        {"trailing tab", "abc\t", false, false, false, true, false},
        {"inner space", "a b", false, false, true, true, false},
        {"delete byte",
         "a\x7f"
         "b",
         false,
         false,
         false,
         false,
         true},
        {"obs-text", "caf\xc3\xa9", false, false, true, true, true},
        {"carriage return", "a\rb", false, false, false, false, false},
        {"line feed", "a\nb", false, false, false, false, false},
        {"nul", std::string("a\0b", 3), false, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tazu_strutil_is_http_token(cursor(c.text)), c.token);
        EXPECT_EQ(tazu_strutil_is_lowercase_http_token(cursor(c.text)), c.lowerToken);
        EXPECT_EQ(tazu_strutil_is_http_field_value(cursor(c.text)), c.fieldValue);
        EXPECT_EQ(tazu_strutil_is_http_reason_phrase(cursor(c.text)), c.reasonPhrase);
        EXPECT_EQ(tazu_strutil_is_http_request_target(cursor(c.text)), c.requestTarget);
    }
    // Only a colon at the start counts, so path: is an ordinary name as far as this check goes.
    EXPECT_TRUE(tazu_strutil_is_http_pseudo_header_name(cursor(":path")));
    EXPECT_FALSE(tazu_strutil_is_http_pseudo_header_name(cursor("path:")));
    EXPECT_FALSE(tazu_strutil_is_http_pseudo_header_name(cursor("")));
}

class RandomAccessSet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(
            tazu_random_access_set_init(&set, tazu_default_allocator(), tazu_hash_ptr, tazu_ptr_eq, onDestroy, 0), 0);
        // Static, so elements recorded by an earlier test would still be in it.
        destroyed.clear();
    }
    void TearDown() override { tazu_random_access_set_clean_up(&set); }
    // Only records the address. The elements are members of the fixture and must not be freed.
    static void onDestroy(void *element) { destroyed.insert(element); }
    void *at(size_t index) {
        void *out = nullptr;
        EXPECT_EQ(tazu_random_access_set_random_get_ptr_index(&set, &out, index), 0);
        return out;
    }

    tazu_random_access_set set{};
    static inline std::set<void *> destroyed;
    int a = 0, b = 0, c = 0;
};

// Adding an element again also returns 0, so the flag is the only sign that nothing was added.
TEST_F(RandomAccessSet, AddingTwiceKeepsOneAndSaysSo) {
    bool added = false;
    ASSERT_EQ(tazu_random_access_set_add(&set, &a, &added), 0);
    EXPECT_TRUE(added);
    ASSERT_EQ(tazu_random_access_set_add(&set, &a, &added), 0);
    EXPECT_FALSE(added);
    EXPECT_EQ(tazu_random_access_set_get_size(&set), 1u);
}

// The elements start as a, b, c. Removing a puts c at index 0 and gives c, b without shifting the
// rest, so indexes are not stable across removals.
TEST_F(RandomAccessSet, RemovalMovesTheLastElementIntoTheHole) {
    bool added = false;
    for (int *p : {&a, &b, &c})
        ASSERT_EQ(tazu_random_access_set_add(&set, p, &added), 0);
    ASSERT_EQ(tazu_random_access_set_remove(&set, &a), 0);
    EXPECT_EQ(destroyed, std::set<void *>{&a});
    EXPECT_EQ(tazu_random_access_set_get_size(&set), 2u);
    EXPECT_EQ(at(0), &c);
    EXPECT_EQ(at(1), &b);
    // The moved element's index was updated: removing it leaves the other one in place.
    ASSERT_EQ(tazu_random_access_set_remove(&set, &c), 0);
    EXPECT_EQ(at(0), &b);
    bool exist = true;
    ASSERT_EQ(tazu_random_access_set_exist(&set, &a, &exist), 0);
    EXPECT_FALSE(exist);
    ASSERT_EQ(tazu_random_access_set_exist(&set, &b, &exist), 0);
    EXPECT_TRUE(exist);
    // Absent elements and an empty set are no error.
    EXPECT_EQ(tazu_random_access_set_remove(&set, &a), 0);
    ASSERT_EQ(tazu_random_access_set_remove(&set, &b), 0);
    EXPECT_EQ(tazu_random_access_set_remove(&set, &b), 0);
    EXPECT_EQ(destroyed, (std::set<void *>{&a, &b, &c}));
}

// Picking from an empty set is an error, whereas removing from one is not.
TEST_F(RandomAccessSet, RandomPicksAndIndexBounds) {
    void *out = nullptr;
    EXPECT_EQ(tazu_random_access_set_random_get_ptr(&set, &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_LIST_EMPTY);
    bool added = false;
    ASSERT_EQ(tazu_random_access_set_add(&set, &a, &added), 0);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(tazu_random_access_set_random_get_ptr(&set, &out), 0);
        EXPECT_EQ(out, &a);
    }
    ASSERT_EQ(tazu_random_access_set_add(&set, &b, &added), 0);
    std::set<void *> seen;
    // Stops as soon as both were seen. With even odds, 200 picks would miss one of them with a
    // chance of about 1 in 2 to the power of 199.
    for (int i = 0; i < 200 && seen.size() < 2; ++i) {
        ASSERT_EQ(tazu_random_access_set_random_get_ptr(&set, &out), 0);
        seen.insert(out);
    }
    EXPECT_EQ(seen, (std::set<void *>{&a, &b}));
    // With two elements, 2 is the first index out of range.
    EXPECT_EQ(tazu_random_access_set_random_get_ptr_index(&set, &out, 2), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_INDEX);
}

// Room for SIZE_MAX / 2 pointers takes more bytes than size_t can count, so the size calculation
// itself must fail.
TEST(RandomAccessSetInit, OversizedInitialAllocationFails) {
    tazu_random_access_set set{};
    EXPECT_EQ(
        tazu_random_access_set_init(&set, tazu_default_allocator(), tazu_hash_ptr, tazu_ptr_eq, nullptr, SIZE_MAX / 2),
        -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
    // Clean-up must also accept a set whose initialisation failed, and null.
    tazu_random_access_set_clean_up(&set);
    tazu_random_access_set_clean_up(nullptr);
}

} // namespace httptest::strutil
