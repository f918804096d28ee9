/*
 * Checks the life cycle of the library's global state: error and log names resolve only between
 * initialisation and clean-up, and the pair can be repeated. The tests share one set of tables
 * when run in one process, so each test that initialises also cleans up at its end.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/common.h>
#include <tazu/common/error.h>
#include <tazu/common/json.h>

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(CommonLibrary, InitRegistersTablesAndCleanUpRemovesThem) {
    // Holds only while the library is not initialised, so an earlier test must not leave it so.
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), "Unknown Error Code");
    tazu_common_library_init(tazu_default_allocator());
    EXPECT_STREQ(tazu_error_str(1), "Out of memory.");
    EXPECT_STREQ(tazu_log_subject_name(9), "cbor");
    tazu_common_library_clean_up();
    EXPECT_STREQ(tazu_error_str(1), "Unknown Error Code");
    EXPECT_STREQ(tazu_log_subject_name(9), "Unknown");
    // Again after clean-up.
    tazu_common_library_init(tazu_default_allocator());
    EXPECT_STREQ(tazu_error_str(61), "Unexpected cbor type encountered.");
    tazu_common_library_clean_up();
}

TEST(CommonLibrary, CleanUpWithoutInitDoesNothing) {
    tazu_common_library_clean_up();
    EXPECT_STREQ(tazu_error_str(1), "Unknown Error Code");
}

// JSON values come from the allocator given at initialisation; a second init with another allocator changes nothing.
TEST(CommonLibrary, JsonAllocationsGoThroughTheFirstAllocator) {
    commontest::CountingAllocator first;
    commontest::CountingAllocator second;
    tazu_common_library_init(first.get());
    // The second call must not replace the allocator stored by the first.
    tazu_common_library_init(second.get());
    tazu_json_value *v = tazu_json_value_new_from_string(
        tazu_default_allocator(), tazu_byte_cursor_from_c_str(R"({"a":[1,2,{"b":"c"}]})"));
    ASSERT_NE(v, nullptr);
    EXPECT_GT(first.acquires, 0u);
    EXPECT_EQ(second.acquires, 0u);
    tazu_json_value_destroy(v);
    // Destroying the root must also free the nested array, object and strings.
    EXPECT_EQ(first.outstanding, 0u);
    tazu_common_library_clean_up();
}

TEST(CommonLibraryDeathTest, UseBeforeInitStops) {
    // The statement runs in a child process, so its abort does not end the test run. The
    // parentheses are escaped because the text is a regular expression.
    EXPECT_DEATH(
        tazu_common_fatal_assert_library_initialized(),
        "tazu_common_library_init\\(\\) must be called before using any functionality in tazu-c-common.");
}

} // namespace
