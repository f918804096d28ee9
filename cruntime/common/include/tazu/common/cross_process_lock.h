#ifndef TAZU_COMMON_CROSS_PROCESS_LOCK_H
#define TAZU_COMMON_CROSS_PROCESS_LOCK_H

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A non-blocking, machine-wide lock named by |instance_nonce|, held through an advisory lock on a file under
 * "/tmp/tazu_crt_cross_process_lock/"; released when the holder ends. */
struct tazu_cross_process_lock;

/* The lock, or NULL: held elsewhere (TAZU_ERROR_MUTEX_CALLER_NOT_OWNER), a nonce with "/" or empty
 * (TAZU_ERROR_INVALID_ARGUMENT), an unsafe lock folder (TAZU_ERROR_NO_PERMISSION), or the file's open error. */
struct tazu_cross_process_lock *
tazu_cross_process_lock_try_acquire(struct tazu_allocator *allocator, struct tazu_byte_cursor instance_nonce);

/* NULL is ignored. The lock file stays. */
void tazu_cross_process_lock_release(struct tazu_cross_process_lock *instance_lock);

#ifdef __cplusplus
}
#endif

#endif
