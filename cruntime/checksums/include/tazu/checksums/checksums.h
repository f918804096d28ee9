#ifndef TAZU_CHECKSUMS_CHECKSUMS_H
#define TAZU_CHECKSUMS_CHECKSUMS_H

#include <tazu/common/allocator.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Once per process: initialises the common library and selects the CRC implementations. */
void tazu_checksums_library_init(struct tazu_allocator *allocator);
void tazu_checksums_library_clean_up(void);

#ifdef __cplusplus
}
#endif

#endif
