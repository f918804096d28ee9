/* Wraps pthread condition variables and turns their error numbers into the library's raised
   errors. The timed waits convert a relative time into one absolute wall-clock deadline and hand
   that to pthread_cond_timedwait. The predicate variants loop over the plain waits, because a
   thread can wake without its condition being true. */
#define _POSIX_C_SOURCE 200809L /* pthread_cond_timedwait */

#include <tazu/common/condition_variable.h>

#include <tazu/common/clock.h>
#include <tazu/common/error.h>

#include <errno.h>
#include <string.h>
#include <time.h>

static int s_raise_cv_error(int err) {
    switch (err) {
        case ENOMEM:
            return tazu_raise_error(TAZU_ERROR_OOM);
        case ETIMEDOUT:
            return tazu_raise_error(TAZU_ERROR_COND_VARIABLE_TIMED_OUT);
        default:
            return tazu_raise_error(TAZU_ERROR_COND_VARIABLE_ERROR_UNKNOWN);
    }
}

int tazu_condition_variable_init(struct tazu_condition_variable *condition_variable) {
    /* Default attributes make timed waits use the realtime clock, the one s_deadline_from_now
       reads. The two must stay the same, or deadlines lose their meaning. */
    if (pthread_cond_init(&condition_variable->condition_handle, NULL)) {
        /* Zeroing leaves initialized false, so a later clean-up skips pthread_cond_destroy. */
        memset(condition_variable, 0, sizeof(*condition_variable));
        return tazu_raise_error(TAZU_ERROR_COND_VARIABLE_INIT_FAILED);
    }
    condition_variable->initialized = true;
    return 0;
}

void tazu_condition_variable_clean_up(struct tazu_condition_variable *condition_variable) {
    if (condition_variable->initialized) {
        pthread_cond_destroy(&condition_variable->condition_handle);
    }
    memset(condition_variable, 0, sizeof(*condition_variable));
}

int tazu_condition_variable_notify_one(struct tazu_condition_variable *condition_variable) {
    int err = pthread_cond_signal(&condition_variable->condition_handle);
    return err ? s_raise_cv_error(err) : 0;
}

int tazu_condition_variable_notify_all(struct tazu_condition_variable *condition_variable) {
    int err = pthread_cond_broadcast(&condition_variable->condition_handle);
    return err ? s_raise_cv_error(err) : 0;
}

int tazu_condition_variable_wait(struct tazu_condition_variable *condition_variable, struct tazu_mutex *mutex) {
    /* The caller must hold the mutex. It is released while the thread sleeps and held again on
       return. */
    int err = pthread_cond_wait(&condition_variable->condition_handle, &mutex->mutex_handle);
    return err ? s_raise_cv_error(err) : 0;
}

/* Absolute wall-clock deadline |time_to_wait| from now, in nanoseconds, clamped to the representable range. */
static int s_deadline_from_now(int64_t time_to_wait, uint64_t *deadline) {
    uint64_t now = 0;
    if (tazu_sys_clock_get_ticks(&now)) {
        return -1;
    }
    if (time_to_wait <= 0) {
        /* Negating INT64_MIN would overflow, so its magnitude is built in unsigned arithmetic. A
           negative wait gives a deadline in the past: at now = 100, a wait of -30 gives 70 and
           -200 is clamped to 0. */
        uint64_t back = time_to_wait == INT64_MIN ? (uint64_t)INT64_MAX + 1 : (uint64_t)(-time_to_wait);
        *deadline = back > now ? 0 : now - back;
    } else {
        /* Unsigned addition wraps, and a wrapped sum is smaller than now; it becomes the latest
           deadline rather than one long past. */
        uint64_t sum = now + (uint64_t)time_to_wait;
        *deadline = sum < now ? UINT64_MAX : sum;
    }
    return 0;
}

static int
s_wait_until(struct tazu_condition_variable *condition_variable, struct tazu_mutex *mutex, uint64_t deadline) {
    struct timespec ts;
    uint64_t secs = deadline / 1000000000ULL;
    /* time_t is signed 64-bit here; a deadline beyond it is as good as never. */
    if (secs > (uint64_t)INT64_MAX) {
        secs = (uint64_t)INT64_MAX;
    }
    ts.tv_sec = (time_t)secs;
    /* 2500000000 splits into 2 s and 500000000 ns; the remainder stays below one billion, as
       tv_nsec requires. */
    ts.tv_nsec = (long)(deadline % 1000000000ULL);
    int err = pthread_cond_timedwait(&condition_variable->condition_handle, &mutex->mutex_handle, &ts);
    return err ? s_raise_cv_error(err) : 0;
}

int tazu_condition_variable_wait_for(
    struct tazu_condition_variable *condition_variable, struct tazu_mutex *mutex, int64_t time_to_wait) {
    uint64_t deadline = 0;
    if (s_deadline_from_now(time_to_wait, &deadline)) {
        return -1;
    }
    return s_wait_until(condition_variable, mutex, deadline);
}

int tazu_condition_variable_wait_pred(
    struct tazu_condition_variable *condition_variable,
    struct tazu_mutex *mutex,
    tazu_condition_predicate_fn *pred,
    void *pred_ctx) {
    /* The predicate is tested before the first sleep, so a notification sent earlier is not
       missed. The mutex must be held on entry, since it guards the state the predicate reads. */
    while (!pred(pred_ctx)) {
        if (tazu_condition_variable_wait(condition_variable, mutex)) {
            return -1;
        }
    }
    return 0;
}

int tazu_condition_variable_wait_for_pred(
    struct tazu_condition_variable *condition_variable,
    struct tazu_mutex *mutex,
    int64_t time_to_wait,
    tazu_condition_predicate_fn *pred,
    void *pred_ctx) {
    /* One deadline for the whole call: wake-ups that leave the predicate false must not extend the limit. */
    uint64_t deadline = 0;
    if (s_deadline_from_now(time_to_wait, &deadline)) {
        return -1;
    }
    /* A zero or negative time_to_wait still succeeds when the predicate already holds, because the
       deadline matters only once a wait starts. */
    while (!pred(pred_ctx)) {
        if (s_wait_until(condition_variable, mutex, deadline)) {
            return -1;
        }
    }
    return 0;
}
