#define _GNU_SOURCE /* pthread_mutexattr_settype */

#include <tazu/common/mutex.h>

#include <tazu/common/error.h>

#include "private/sync_errors.h"

#include <errno.h>
#include <string.h>

int tazu_private_convert_and_raise_mutex_error(int platform_error) {
    switch (platform_error) {
        case EPERM:
            return tazu_raise_error(TAZU_ERROR_MUTEX_CALLER_NOT_OWNER);
        case EDEADLK:
            return tazu_raise_error(TAZU_ERROR_THREAD_DEADLOCK_DETECTED);
        case ENOMEM:
            return tazu_raise_error(TAZU_ERROR_OOM);
        case EBUSY:
            return tazu_raise_error(TAZU_ERROR_MUTEX_TIMEOUT);
        case EINVAL:
            return tazu_raise_error(TAZU_ERROR_MUTEX_NOT_INIT);
        default:
            return tazu_raise_error(TAZU_ERROR_MUTEX_FAILED);
    }
}

int tazu_mutex_init(struct tazu_mutex *mutex) {
    pthread_mutexattr_t attr;
    mutex->initialized = false;
    int err = pthread_mutexattr_init(&attr);
    if (err) {
        return tazu_private_convert_and_raise_mutex_error(err);
    }
    err = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
    if (!err) {
        err = pthread_mutex_init(&mutex->mutex_handle, &attr);
    }
    pthread_mutexattr_destroy(&attr);
    if (err) {
        return tazu_private_convert_and_raise_mutex_error(err);
    }
    mutex->initialized = true;
    return 0;
}

void tazu_mutex_clean_up(struct tazu_mutex *mutex) {
    if (mutex->initialized) {
        pthread_mutex_destroy(&mutex->mutex_handle);
    }
    memset(mutex, 0, sizeof(*mutex));
}

int tazu_mutex_lock(struct tazu_mutex *mutex) {
    int err = pthread_mutex_lock(&mutex->mutex_handle);
    return err ? tazu_private_convert_and_raise_mutex_error(err) : 0;
}

int tazu_mutex_try_lock(struct tazu_mutex *mutex) {
    int err = pthread_mutex_trylock(&mutex->mutex_handle);
    return err ? tazu_private_convert_and_raise_mutex_error(err) : 0;
}

int tazu_mutex_unlock(struct tazu_mutex *mutex) {
    int err = pthread_mutex_unlock(&mutex->mutex_handle);
    return err ? tazu_private_convert_and_raise_mutex_error(err) : 0;
}
