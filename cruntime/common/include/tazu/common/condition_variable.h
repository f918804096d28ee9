#ifndef TAZU_COMMON_CONDITION_VARIABLE_H
#define TAZU_COMMON_CONDITION_VARIABLE_H

#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>

#include <tazu/common/mutex.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_condition_variable {
    pthread_cond_t condition_handle;
    bool initialized;
};

#define TAZU_CONDITION_VARIABLE_INIT                                                                                   \
    { .condition_handle = PTHREAD_COND_INITIALIZER, .initialized = true }

/* Predicate of the predicate waits; true ends the wait. */
typedef bool(tazu_condition_predicate_fn)(void *ctx);

/* Returns 0, or -1 with TAZU_ERROR_COND_VARIABLE_INIT_FAILED (the record is then zeroed). */
int tazu_condition_variable_init(struct tazu_condition_variable *condition_variable);

/* Destroys only when initialised, then zeroes; harmless twice. */
void tazu_condition_variable_clean_up(struct tazu_condition_variable *condition_variable);

int tazu_condition_variable_notify_one(struct tazu_condition_variable *condition_variable);
int tazu_condition_variable_notify_all(struct tazu_condition_variable *condition_variable);

/* Waits with |mutex| held by the caller. */
int tazu_condition_variable_wait(struct tazu_condition_variable *condition_variable, struct tazu_mutex *mutex);

/* Waits |time_to_wait| nanoseconds at most (against the wall clock). A timed-out wait returns -1 with
 * TAZU_ERROR_COND_VARIABLE_TIMED_OUT. */
int tazu_condition_variable_wait_for(
    struct tazu_condition_variable *condition_variable, struct tazu_mutex *mutex, int64_t time_to_wait);

/* Waits until pred(ctx) holds; the predicate is evaluated before the first wait. */
int tazu_condition_variable_wait_pred(
    struct tazu_condition_variable *condition_variable,
    struct tazu_mutex *mutex,
    tazu_condition_predicate_fn *pred,
    void *pred_ctx);

/* Waits until pred(ctx) holds or |time_to_wait| nanoseconds have passed since the call, whatever the number of
 * wake-ups in between. A timeout returns -1 with TAZU_ERROR_COND_VARIABLE_TIMED_OUT. */
int tazu_condition_variable_wait_for_pred(
    struct tazu_condition_variable *condition_variable,
    struct tazu_mutex *mutex,
    int64_t time_to_wait,
    tazu_condition_predicate_fn *pred,
    void *pred_ctx);

#ifdef __cplusplus
}
#endif

#endif
