/*
 * Checks that library init and clean-up calls are counted: after two inits, error strings and log
 * subject names survive the first clean-up and go with the second.
 */
#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#include <gtest/gtest.h>

#include <string>

TEST(SdkutilsLibrary, InitIsCountedAndCleanUpUnregistersOnlyAtZero) {
    tazu_sdkutils_library_init(tazu_default_allocator());
    tazu_sdkutils_library_init(tazu_default_allocator());
    // EXPECT, unlike ASSERT, carries on after a mismatch, so both clean-ups below still run.
    EXPECT_STREQ(
        "tazu-c-sdkutils: TAZU_ERROR_SDKUTILS_ENDPOINTS_REGEX_NO_MATCH, Text does not match specified regex",
        tazu_error_debug_str(TAZU_ERROR_SDKUTILS_ENDPOINTS_REGEX_NO_MATCH));
    // The literal pins the number itself, so renumbering the constant fails here.
    EXPECT_EQ(0x3C0C, TAZU_ERROR_SDKUTILS_ENDPOINTS_REGEX_NO_MATCH);
    EXPECT_STREQ("TAZUEndpoints", tazu_log_subject_name(0x3C06));
    tazu_sdkutils_library_clean_up();
    // Two inits less one clean-up leaves one holder, so the name must still resolve.
    EXPECT_STREQ("TAZUProfile", tazu_log_subject_name(TAZU_LS_SDKUTILS_PROFILE));
    tazu_sdkutils_library_clean_up();
    EXPECT_STREQ("Unknown Error Code", tazu_error_debug_str(TAZU_ERROR_SDKUTILS_GENERAL));
    EXPECT_STREQ("Unknown", tazu_log_subject_name(TAZU_LS_SDKUTILS_PROFILE));
}
