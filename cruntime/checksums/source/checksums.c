/*
 * Sets the library up and tears it down behind one flag, so repeated calls return at once; the CRC
 * choices made in crc.c outlast the clean-up.
 */
#include <tazu/checksums/checksums.h>

#include <tazu/checksums/crc.h>
#include <tazu/common/common.h>

#include <stdbool.h>

static bool s_library_initialized = false;

void tazu_checksums_library_init(struct tazu_allocator *allocator) {
    if (s_library_initialized) {
        return;
    }
    s_library_initialized = true;
    tazu_common_library_init(allocator);
    tazu_checksums_crc32_init();
    tazu_checksums_crc64_init();
}

void tazu_checksums_library_clean_up(void) {
    if (!s_library_initialized) {
        return;
    }
    s_library_initialized = false;
    tazu_common_library_clean_up();
}
