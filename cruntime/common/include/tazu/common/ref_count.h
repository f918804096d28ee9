#ifndef TAZU_COMMON_REF_COUNT_H
#define TAZU_COMMON_REF_COUNT_H

#include <stddef.h>

#ifdef __cplusplus
#include <atomic>
#define TAZU_REF_COUNT_ATOMIC(T) std::atomic<T>
extern "C" {
#else
#include <stdatomic.h>
#define TAZU_REF_COUNT_ATOMIC(T) _Atomic(T)
#endif

typedef void(tazu_simple_completion_callback)(void *object);

/* An atomic count of holders, embedded in the object it counts. */
struct tazu_ref_count {
    TAZU_REF_COUNT_ATOMIC(size_t) ref_count;
    void *object;
    tazu_simple_completion_callback *on_zero_fn;
};

/* Count := 1. */
void tazu_ref_count_init(struct tazu_ref_count *ref_count, void *object, tazu_simple_completion_callback *on_zero_fn);

/* Adds a holder; returns |object|. */
void *tazu_ref_count_acquire(struct tazu_ref_count *ref_count);

/* Drops a holder; the release that takes the count from 1 to 0 calls on_zero_fn(object). Returns the new count. */
size_t tazu_ref_count_release(struct tazu_ref_count *ref_count);

#ifdef __cplusplus
}
#endif

#endif
