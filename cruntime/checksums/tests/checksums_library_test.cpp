#include <tazu/checksums/checksums.h>
#include <tazu/checksums/crc.h>
#include <tazu/common/allocator.h>
#include <tazu/common/error.h>

#include <gtest/gtest.h>

namespace {

// Initialising two libraries initialises the common library once; the last clean-up of each undoes its own part.
TEST(ChecksumsLibrary, InitialisesTheCommonLibrary) {
    tazu_checksums_library_init(tazu_default_allocator());
    tazu_checksums_library_init(tazu_default_allocator());
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), "Out of memory.");
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(tazu_checksums_crc32c(check, 9, 0), 0xE3069283u);
    tazu_checksums_library_clean_up();
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), "Unknown Error Code");
}

} // namespace
