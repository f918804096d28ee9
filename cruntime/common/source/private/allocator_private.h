#ifndef TAZU_COMMON_PRIVATE_ALLOCATOR_PRIVATE_H
#define TAZU_COMMON_PRIVATE_ALLOCATOR_PRIVATE_H

#include <tazu/common/macros.h>

/* The out-of-memory exit of tazu_mem_acquire, for callers that asked an allocator directly and got NULL: writes
 * "Unhandled OOM encountered in tazu_mem_acquire with allocator" to standard error and aborts. */
TAZU_NORETURN void tazu_mem_out_of_memory(void);

#endif /* TAZU_COMMON_PRIVATE_ALLOCATOR_PRIVATE_H */
