/*
 * Checks that the library may be initialised twice and is fully undone by one clean-up, with its
 * error texts and log subjects registered in between.
 */
#include <tazu/auth/auth.h>
#include <tazu/sdkutils/sdkutils.h>

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#include <gtest/gtest.h>

TEST(AuthLibrary, RepeatedInitNeedsOneCleanUpAndLeavesNothingRegistered) {
    tazu_auth_library_init(nullptr);
    tazu_auth_library_init(nullptr);
    EXPECT_STREQ(
        "tazu-c-auth: TAZU_AUTH_SSO_TOKEN_INVALID, Token sourced by the sso token provider is invalid.",
        tazu_error_debug_str(TAZU_AUTH_SSO_TOKEN_INVALID));
    // Literal numbers pin the values, so an enumerator inserted further up makes the test fail.
    EXPECT_EQ(0x181F, TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_HOST);
    EXPECT_STREQ("AuthSigning", tazu_log_subject_name(0x1803));
    EXPECT_STREQ("SDKUtils", tazu_log_subject_name(0x3C00));
    EXPECT_EQ(tazu_default_allocator(), tazu_auth_get_allocator());
    tazu_auth_library_clean_up();
    // The SDK utilities' registrations must disappear as well, although only the auth library was
    // cleaned up.
    EXPECT_STREQ("Unknown Error Code", tazu_error_debug_str(TAZU_AUTH_SSO_TOKEN_INVALID));
    EXPECT_STREQ("Unknown Error Code", tazu_error_debug_str(TAZU_ERROR_SDKUTILS_GENERAL));
    EXPECT_STREQ("Unknown", tazu_log_subject_name(0x1803));
}
