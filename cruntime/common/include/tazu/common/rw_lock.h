#ifndef TAZU_COMMON_RW_LOCK_H
#define TAZU_COMMON_RW_LOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Storage of the platform read-write lock, kept opaque so that the header needs no POSIX feature macros. */
struct tazu_rw_lock {
    uint64_t lock_storage[8];
};

/* Each returns 0, or -1 with the error mapped as for the mutex (a held lock's try raises TAZU_ERROR_MUTEX_TIMEOUT). */
int tazu_rw_lock_init(struct tazu_rw_lock *lock);
void tazu_rw_lock_clean_up(struct tazu_rw_lock *lock);
int tazu_rw_lock_rlock(struct tazu_rw_lock *lock);
int tazu_rw_lock_wlock(struct tazu_rw_lock *lock);
int tazu_rw_lock_try_rlock(struct tazu_rw_lock *lock);
int tazu_rw_lock_try_wlock(struct tazu_rw_lock *lock);
int tazu_rw_lock_runlock(struct tazu_rw_lock *lock);
int tazu_rw_lock_wunlock(struct tazu_rw_lock *lock);

#ifdef __cplusplus
}
#endif

#endif
