/*
 * Hands one result or error code from the thread that finishes some work to the code that waits
 * for it. A producer completes the future with a result or an error; a consumer learns of it
 * through a callback, a poll or a blocking wait, then checks the error before it reads the result.
 * Both sides may hold their own reference. The untyped functions deal in addresses and sizes, and
 * a macro declares typed counterparts for bool, size and void.
 */
#ifndef TAZU_IO_FUTURE_H
#define TAZU_IO_FUTURE_H

/* A thread-safe, reference-counted slot completed once with a value or an error; at most one completion
 * callback, run directly, as an event-loop task or as a channel task. */

#include <tazu/common/allocator.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_channel;
struct tazu_event_loop;
struct tazu_future_impl;

/* Gets neither the future nor its result, so |user_data| has to lead to the future when the
   callback wants to read the outcome. */
typedef void(tazu_future_callback_fn)(void *user_data);
/* Kind 1 receives the result's address; kinds 3 and 4 receive the stored pointer. */
typedef void(tazu_future_impl_result_clean_up_fn)(void *result_addr);
/* Has the same signature as the clean-up type above, so the compiler accepts one in place of the
   other, though the argument would then be the wrong kind of address. */
typedef void(tazu_future_impl_result_destroy_fn)(void *result);
typedef void(tazu_future_impl_result_release_fn)(void *result);

struct tazu_future_impl *tazu_future_impl_new_by_value(struct tazu_allocator *alloc, size_t result_size);
/* |result_clean_up| may release what the value owns but must not free the address it is given,
   which is where the future keeps the value. */
struct tazu_future_impl *tazu_future_impl_new_by_value_with_clean_up(
    struct tazu_allocator *alloc, size_t result_size, tazu_future_impl_result_clean_up_fn *result_clean_up);
/* Takes no function for disposing of the object, so the object's lifetime has to be managed
   outside the future. */
struct tazu_future_impl *tazu_future_impl_new_pointer(struct tazu_allocator *alloc);
struct tazu_future_impl *tazu_future_impl_new_pointer_with_destroy(
    struct tazu_allocator *alloc, tazu_future_impl_result_destroy_fn *result_destroy);
struct tazu_future_impl *tazu_future_impl_new_pointer_with_release(
    struct tazu_allocator *alloc, tazu_future_impl_result_release_fn *result_release);

struct tazu_future_impl *tazu_future_impl_acquire(struct tazu_future_impl *future);
struct tazu_future_impl *tazu_future_impl_release(struct tazu_future_impl *future);

/* True is final, but false may be outdated before the caller acts on it, since another thread can
   complete the future; the if-not-done registration closes that gap. */
bool tazu_future_impl_is_done(const struct tazu_future_impl *future);
/* 0 can stand for success because an error of 0 is never stored as such: setting it records
   TAZU_ERROR_UNKNOWN. */
int tazu_future_impl_get_error(const struct tazu_future_impl *future);
void *tazu_future_impl_get_result_address(const struct tazu_future_impl *future);
/* Takes no size, so |dst_address| needs room for the whole result, as sized when the future was
   created. */
void tazu_future_impl_get_result_by_move(struct tazu_future_impl *future, void *dst_address);

/* An error code of 0 becomes TAZU_ERROR_UNKNOWN. A second completion keeps the first. */
void tazu_future_impl_set_error(struct tazu_future_impl *future, int error_code);
/* Moves the value at |src_address| into the future and zeroes the source. */
void tazu_future_impl_set_result_by_move(struct tazu_future_impl *future, void *src_address);

/* One callback per future; on a finished future it runs at once. */
void tazu_future_impl_register_callback(
    struct tazu_future_impl *future, tazu_future_callback_fn *on_done, void *user_data);
/* False (and nothing runs) when the future is already done. */
bool tazu_future_impl_register_callback_if_not_done(
    struct tazu_future_impl *future, tazu_future_callback_fn *on_done, void *user_data);
/* A loop has no reference count of its own, its group has, so the caller keeps the loop alive
   until |on_done| has run. */
void tazu_future_impl_register_event_loop_callback(
    struct tazu_future_impl *future,
    struct tazu_event_loop *event_loop,
    tazu_future_callback_fn *on_done,
    void *user_data);
/* Holds the channel until the callback has run. */
void tazu_future_impl_register_channel_callback(
    struct tazu_future_impl *future, struct tazu_channel *channel, tazu_future_callback_fn *on_done, void *user_data);

/* True when done within |timeout_ns|. */
bool tazu_future_impl_wait(const struct tazu_future_impl *future, uint64_t timeout_ns);

/* Typed wrappers. */
struct tazu_future_bool;
struct tazu_future_size;
struct tazu_future_void;

/* With NAME as size, the first line yields struct tazu_future_size *tazu_future_size_new(...).
   Setting and getting results is declared outside the macro because those signatures differ by
   kind. */
#define TAZU_DECLARE_FUTURE_COMMON(NAME)                                                                               \
    struct tazu_future_##NAME *tazu_future_##NAME##_new(struct tazu_allocator *alloc);                                 \
    struct tazu_future_##NAME *tazu_future_##NAME##_acquire(struct tazu_future_##NAME *future);                        \
    struct tazu_future_##NAME *tazu_future_##NAME##_release(struct tazu_future_##NAME *future);                        \
    void tazu_future_##NAME##_set_error(struct tazu_future_##NAME *future, int error_code);                            \
    bool tazu_future_##NAME##_is_done(const struct tazu_future_##NAME *future);                                        \
    int tazu_future_##NAME##_get_error(const struct tazu_future_##NAME *future);                                       \
    void tazu_future_##NAME##_register_callback(                                                                       \
        struct tazu_future_##NAME *future, tazu_future_callback_fn *on_done, void *user_data);                         \
    bool tazu_future_##NAME##_register_callback_if_not_done(                                                           \
        struct tazu_future_##NAME *future, tazu_future_callback_fn *on_done, void *user_data);                         \
    void tazu_future_##NAME##_register_event_loop_callback(                                                            \
        struct tazu_future_##NAME *future,                                                                             \
        struct tazu_event_loop *event_loop,                                                                            \
        tazu_future_callback_fn *on_done,                                                                              \
        void *user_data);                                                                                              \
    void tazu_future_##NAME##_register_channel_callback(                                                               \
        struct tazu_future_##NAME *future,                                                                             \
        struct tazu_channel *channel,                                                                                  \
        tazu_future_callback_fn *on_done,                                                                              \
        void *user_data);                                                                                              \
    bool tazu_future_##NAME##_wait(struct tazu_future_##NAME *future, uint64_t timeout_ns);

/* Before C23, stdbool.h defines bool as a macro; since NAME is used only beside ##, it is pasted
   unexpanded and gives tazu_future_bool, not tazu_future__Bool. */
TAZU_DECLARE_FUTURE_COMMON(bool)
void tazu_future_bool_set_result(struct tazu_future_bool *future, bool result);
bool tazu_future_bool_get_result(const struct tazu_future_bool *future);

TAZU_DECLARE_FUTURE_COMMON(size)
void tazu_future_size_set_result(struct tazu_future_size *future, size_t result);
/* 0 is an ordinary result here, so it cannot signal failure; the error code does. */
size_t tazu_future_size_get_result(const struct tazu_future_size *future);

/* No getter follows: a finished void future tells only success or failure, through its error code. */
TAZU_DECLARE_FUTURE_COMMON(void)
void tazu_future_void_set_result(struct tazu_future_void *future);

#ifdef __cplusplus
}
#endif

#endif
