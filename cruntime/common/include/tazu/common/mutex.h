#ifndef TAZU_COMMON_MUTEX_H
#define TAZU_COMMON_MUTEX_H

#include <pthread.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A non-recursive mutex. */
struct tazu_mutex {
    pthread_mutex_t mutex_handle;
    bool initialized;
};

/* Static initialiser for process-wide mutexes. */
#define TAZU_MUTEX_INIT                                                                                                \
    { .mutex_handle = PTHREAD_MUTEX_INITIALIZER, .initialized = true }

/* Returns 0, or -1 with the mapped error (initialized is then false). */
int tazu_mutex_init(struct tazu_mutex *mutex);

/* Destroys the platform mutex when initialised and zeroes the record; harmless twice. */
void tazu_mutex_clean_up(struct tazu_mutex *mutex);

/* Each returns 0, or -1 with the mapped error; try_lock of a held mutex raises TAZU_ERROR_MUTEX_TIMEOUT. */
int tazu_mutex_lock(struct tazu_mutex *mutex);
int tazu_mutex_try_lock(struct tazu_mutex *mutex);
int tazu_mutex_unlock(struct tazu_mutex *mutex);

#ifdef __cplusplus
}
#endif

#endif
