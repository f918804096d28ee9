#include <tazu/common/error.h>
#include <tazu/io/io.h>

#include <gtest/gtest.h>

#include <string>

#include "io_test_support.h"

namespace {

using IoErrorTable = iotest::IoLibrary;

// Rows written out by hand, at the seams of the table: its ends, the codes around the PKCS#11 rows whose messages are
// assembled from their names, and the rows after them.
TEST_F(IoErrorTable, CodesKeepTheirNumbersNamesAndMessages) {
    struct Row {
        int code;
        const char *name;
        const char *message;
    };
    const Row rows[] = {
        {1024, "TAZU_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT", "Channel cannot accept input"},
        {1064, "DEPRECATED_TAZU_IO_INVALID_FILE_HANDLE", "Operation failed because the file handle was invalid"},
        {1077,
         "TAZU_ERROR_PKCS11_UNKNOWN_CRYPTOKI_RETURN_VALUE",
         "A PKCS#11 (Cryptoki) library function failed with an unknown return value (CKR_). See log for more details."},
        {1078,
         "TAZU_ERROR_PKCS11_CKR_CANCEL",
         "A PKCS#11 (Cryptoki) library function failed with return value CKR_CANCEL"},
        {1164,
         "TAZU_ERROR_PKCS11_CKR_NEXT_OTP",
         "A PKCS#11 (Cryptoki) library function failed with return value CKR_NEXT_OTP"},
        {1170,
         "TAZU_ERROR_PKCS11_CKR_FUNCTION_REJECTED",
         "A PKCS#11 (Cryptoki) library function failed with return value CKR_FUNCTION_REJECTED"},
        {1171,
         "TAZU_ERROR_IO_PINNED_EVENT_LOOP_MISMATCH",
         "A connection was requested on an event loop that is not associated with the client bootstrap's event loop "
         "group."},
        {1179, "TAZU_ERROR_PEM_MALFORMED", "Malformed PEM object encountered."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(tazu_error_name(row.code), row.name);
        EXPECT_STREQ(tazu_error_str(row.code), row.message);
        EXPECT_STREQ(tazu_error_lib_name(row.code), "tazu-c-io");
    }
    EXPECT_EQ(TAZU_ERROR_PKCS11_CKR_CANCEL, 1078);
    EXPECT_EQ(TAZU_ERROR_PEM_MALFORMED, 1179);
    EXPECT_EQ(TAZU_IO_INVALID_FILE_HANDLE, TAZU_ERROR_INVALID_FILE_HANDLE);
}

TEST_F(IoErrorTable, EveryCodeOfTheBlockHasItsRowAndNothingFollows) {
    for (int code = TAZU_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT; code <= TAZU_ERROR_PEM_MALFORMED; ++code) {
        SCOPED_TRACE(code);
        const std::string debug = std::string("tazu-c-io: ") + tazu_error_name(code) + ", " + tazu_error_str(code);
        EXPECT_EQ(tazu_error_debug_str(code), debug);
    }
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_PEM_MALFORMED + 1), "Unknown Error Code");
}

TEST_F(IoErrorTable, LogSubjectsKeepTheirNames) {
    struct Subject {
        tazu_log_subject_t id;
        const char *name;
    };
    const Subject subjects[] = {
        {1024, "tazu-c-io"},
        {TAZU_LS_IO_SOCKET_HANDLER, "socket-handler"},
        {TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY, "exp-backoff-strategy"},
        {1039, "pem"},
        {1040, "Unknown"},
    };
    for (const Subject &subject : subjects) {
        SCOPED_TRACE(subject.name);
        EXPECT_STREQ(tazu_log_subject_name(subject.id), subject.name);
    }
}

} // namespace
