/*
 * Follows the library's error strings through set-up and teardown: unknown before init, readable
 * after it, unknown again after clean-up.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/common.h>
#include <tazu/common/error.h>
#include <tazu/compression/compression.h>

#include <gtest/gtest.h>

namespace {

TEST(CompressionLibrary, RegistersItsErrorTableOnce) {
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL), "Unknown Error Code");
    tazu_compression_library_init(tazu_default_allocator());
    // Init may be repeated, and calls are not counted: the single clean-up below undoes both.
    tazu_compression_library_init(tazu_default_allocator());
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL), "Compression encountered an unknown symbol.");
    EXPECT_STREQ(tazu_error_lib_name(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL), "tazu-c-compression");
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), "Out of memory.");
    tazu_compression_library_clean_up();
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL), "Unknown Error Code");
    // Clean-up takes the common library's error strings away too.
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), "Unknown Error Code");
}

} // namespace
