/* Wraps a POSIX read-write lock in storage supplied by the caller. The functions cast that storage
   to the pthread type and make one pthread call; apart from clean-up, they turn a nonzero code
   into a raised library error. Initialisation has to succeed before any other call. */
#define _POSIX_C_SOURCE 200809L /* pthread_rwlock_t */

#include <tazu/common/rw_lock.h>

#include "private/sync_errors.h"

#include <pthread.h>
#include <stdalign.h>

_Static_assert(sizeof(pthread_rwlock_t) <= sizeof(struct tazu_rw_lock), "rw lock storage too small");
_Static_assert(alignof(pthread_rwlock_t) <= alignof(struct tazu_rw_lock), "rw lock storage misaligned");

static pthread_rwlock_t *s_handle(struct tazu_rw_lock *lock) {
    return (pthread_rwlock_t *)(void *)lock->lock_storage;
}

static int s_result(int err) {
    /* pthread functions return their error code instead of setting errno, so a try call on a busy
       lock also ends up here. */
    return err ? tazu_private_convert_and_raise_mutex_error(err) : 0;
}

int tazu_rw_lock_init(struct tazu_rw_lock *lock) {
    return s_result(pthread_rwlock_init(s_handle(lock), NULL));
}

void tazu_rw_lock_clean_up(struct tazu_rw_lock *lock) {
    pthread_rwlock_destroy(s_handle(lock));
}

int tazu_rw_lock_rlock(struct tazu_rw_lock *lock) {
    return s_result(pthread_rwlock_rdlock(s_handle(lock)));
}

int tazu_rw_lock_wlock(struct tazu_rw_lock *lock) {
    return s_result(pthread_rwlock_wrlock(s_handle(lock)));
}

int tazu_rw_lock_try_rlock(struct tazu_rw_lock *lock) {
    return s_result(pthread_rwlock_tryrdlock(s_handle(lock)));
}

int tazu_rw_lock_try_wlock(struct tazu_rw_lock *lock) {
    return s_result(pthread_rwlock_trywrlock(s_handle(lock)));
}

int tazu_rw_lock_runlock(struct tazu_rw_lock *lock) {
    /* POSIX has one unlock call for both modes. */
    return s_result(pthread_rwlock_unlock(s_handle(lock)));
}

int tazu_rw_lock_wunlock(struct tazu_rw_lock *lock) {
    return s_result(pthread_rwlock_unlock(s_handle(lock)));
}
