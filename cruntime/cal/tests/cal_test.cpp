/*
 * Checks that starting the library makes its error codes and log subjects readable as text, and
 * that clean-up takes them away again. The lookups take a bare code and no handle, so the test
 * depends on shared state and on its order: start, look up, clean up, look up again.
 */
#include <tazu/cal/cal.h>

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#include <gtest/gtest.h>

namespace {

TEST(CalLibrary, RegistersErrorsAndSubjectsUntilCleanUp) {
    tazu_cal_library_init(tazu_default_allocator());
    // A repeated start is accepted and not counted: the single clean-up further down is enough to
    // undo both calls.
    tazu_cal_library_init(tazu_default_allocator());
    EXPECT_STREQ(
        "An ASN.1 DER decoding operation failed on malformed input.",
        tazu_error_str(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED));
    EXPECT_STREQ("TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED", tazu_error_name(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED));
    EXPECT_STREQ("tazu-c-cal", tazu_error_lib_name(TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED));
    EXPECT_STREQ(
        "tazu-c-cal: TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT, Key format is not supported.",
        tazu_error_debug_str(TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT));
    EXPECT_STREQ(
        "An attempt was made to perform an Asymmetric cryptographic operation with thewrong key component. "
        "For example, attempt toverify a signature with a private key or sign a message with a public key.",
        tazu_error_str(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT));
    // Pins the numeric values, which would shift if a code were inserted between these two: 0x1C0B
    // lies 11 above 0x1C00.
    EXPECT_EQ(0x1C00, TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED);
    EXPECT_EQ(0x1C0B, TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    EXPECT_STREQ("Out of memory.", tazu_error_str(TAZU_ERROR_OOM));
    EXPECT_STREQ("tazu-c-cal", tazu_log_subject_name(TAZU_LS_CAL_GENERAL));
    EXPECT_STREQ("rsa", tazu_log_subject_name(TAZU_LS_CAL_RSA));
    EXPECT_STREQ("ed25519", tazu_log_subject_name(TAZU_LS_CAL_ED25519));
    EXPECT_STREQ("Unknown", tazu_log_subject_name(TAZU_LS_CAL_ED25519 + 1));

    tazu_cal_library_clean_up();
    // After clean-up a lookup falls back to placeholder text.
    EXPECT_STREQ("Unknown Error Code", tazu_error_str(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED));
    EXPECT_STREQ("Unknown", tazu_log_subject_name(TAZU_LS_CAL_RSA));
    tazu_cal_library_clean_up();
}

} // namespace
