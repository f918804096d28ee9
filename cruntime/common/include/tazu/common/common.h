#ifndef TAZU_COMMON_COMMON_H
#define TAZU_COMMON_COMMON_H

#include <tazu/common/allocator.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Prepares the common library once: registers its error and log-subject tables and sets up the JSON and CBOR layers
 * with |allocator| for the life of the process. Later calls do nothing until clean-up. Not thread-safe: call it at
 * start-up, before other threads use the runtime. */
void tazu_common_library_init(struct tazu_allocator *allocator);

/* Undoes the initialisation; does nothing when not initialised. */
void tazu_common_library_clean_up(void);

/* Stops the process when the library is not initialised. */
void tazu_common_fatal_assert_library_initialized(void);

#ifdef __cplusplus
}
#endif

#endif
