/*
 * Declares a reference-counted interface for pacing retries, with three constructors that return
 * the same strategy type, so calling code does not depend on which one was chosen. A strategy
 * carries a function table, and a token points back to its strategy, which lets the calls that
 * take just a token reach the right implementation. Control runs from acquiring a token, through
 * its callback, to scheduling retries or recording success, and ends with releasing the token.
 * Waiting is handed to event loops, so results arrive through callbacks as well as return values.
 */
#ifndef TAZU_IO_RETRY_STRATEGY_H
#define TAZU_IO_RETRY_STRATEGY_H

/* Retry strategies: a caller acquires a token for a partition, asks for a retry after a retryable failure (the
 * strategy refuses or calls back on an event-loop thread after a back-off), records success, releases the token. */

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/io/event_loop.h>

#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
extern "C" {
#else
#include <stdatomic.h>
#endif

struct tazu_retry_strategy;
struct tazu_retry_token;

enum tazu_retry_error_type {
    TAZU_RETRY_ERROR_TYPE_TRANSIENT = 0,
    TAZU_RETRY_ERROR_TYPE_THROTTLING = 1,
    TAZU_RETRY_ERROR_TYPE_SERVER_ERROR = 2,
    TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR = 3,
};

typedef void(tazu_retry_strategy_on_retry_token_acquired_fn)(
    struct tazu_retry_strategy *retry_strategy, int error_code, struct tazu_retry_token *token, void *user_data);
typedef void(tazu_retry_strategy_on_retry_ready_fn)(struct tazu_retry_token *token, int error_code, void *user_data);
typedef uint64_t(tazu_generate_random_fn)(void);
typedef uint64_t(tazu_generate_random_with_user_data_fn)(void *user_data);

/* An implementation fills in this table. Acquiring a token starts from the strategy because no
   token exists yet; the three token entries find their strategy through the token's own pointer. */
struct tazu_retry_strategy_vtable {
    void (*destroy)(struct tazu_retry_strategy *retry_strategy);
    int (*acquire_token)(
        struct tazu_retry_strategy *retry_strategy,
        const struct tazu_byte_cursor *partition_id,
        tazu_retry_strategy_on_retry_token_acquired_fn *on_acquired,
        void *user_data,
        uint64_t timeout_ms);
    int (*schedule_retry)(
        struct tazu_retry_token *token,
        enum tazu_retry_error_type error_type,
        tazu_retry_strategy_on_retry_ready_fn *retry_ready,
        void *user_data);
    int (*record_success)(struct tazu_retry_token *token);
    void (*release_token)(struct tazu_retry_token *token);
};

#ifdef __cplusplus
/* C and C++ spell atomics differently, and the structs below are shared by both languages, so the
   two forms must agree in size and alignment or the fields after the count would be read at
   different offsets. */
#define TAZU_RETRY_ATOMIC_SIZE std::atomic<size_t>
#else
#define TAZU_RETRY_ATOMIC_SIZE _Atomic(size_t)
#endif

struct tazu_retry_strategy {
    struct tazu_allocator *allocator;
    const struct tazu_retry_strategy_vtable *vtable;
    TAZU_RETRY_ATOMIC_SIZE ref_count;
    /* Implementation-specific state, kept behind a void pointer so that the common struct stays
       the same for every strategy. */
    void *impl;
};

struct tazu_retry_token {
    struct tazu_allocator *allocator;
    struct tazu_retry_strategy *retry_strategy;
    /* Counted separately from the strategy's references. It is atomic because callbacks run on
       event-loop threads, where a reference can be dropped while another thread holds one. */
    TAZU_RETRY_ATOMIC_SIZE ref_count;
    void *impl;
};

enum tazu_exponential_backoff_jitter_mode {
    TAZU_EXPONENTIAL_BACKOFF_JITTER_DEFAULT = 0,
    TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE = 1,
    TAZU_EXPONENTIAL_BACKOFF_JITTER_FULL = 2,
    TAZU_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED = 3,
};

/* Zero selects the default in the numeric fields and the jitter mode, so max_retries 0 means five
   retries, not none. */
struct tazu_exponential_backoff_retry_options {
    struct tazu_event_loop_group *el_group; /* required */
    size_t max_retries;                     /* 0 = 5; below 64 */
    uint32_t backoff_scale_factor_ms;       /* 0 = 500 */
    /* In seconds, while the scale factor is in milliseconds: the default cap of 20 is 20000 ms, 40
       times the default factor of 500 ms. */
    uint32_t max_backoff_secs;              /* 0 = 20 */
    enum tazu_exponential_backoff_jitter_mode jitter_mode;
    tazu_generate_random_fn *generate_random; /* neither random function: the device's random source */
    tazu_generate_random_with_user_data_fn *generate_random_impl;
    /* Context for the generator that takes an argument; the plain generator has no parameter to
       receive it. */
    void *generate_random_user_data;
    const struct tazu_shutdown_callback_options *shutdown_options; /* called after the strategy is gone */
};

struct tazu_standard_retry_options {
    struct tazu_exponential_backoff_retry_options backoff_retry_options; /* max_retries 0 = 3 here */
    size_t initial_bucket_capacity;                                      /* 0 = 500 */
};

struct tazu_no_retry_options {
    const struct tazu_shutdown_callback_options *shutdown_options;
};

void tazu_retry_strategy_acquire(struct tazu_retry_strategy *retry_strategy);
void tazu_retry_strategy_release(struct tazu_retry_strategy *retry_strategy);
/* The callback comes later on an event-loop thread with the token, which the caller then owns. */
int tazu_retry_strategy_acquire_retry_token(
    struct tazu_retry_strategy *retry_strategy,
    const struct tazu_byte_cursor *partition_id,
    tazu_retry_strategy_on_retry_token_acquired_fn *on_acquired,
    void *user_data,
    uint64_t timeout_ms);
int tazu_retry_strategy_schedule_retry(
    struct tazu_retry_token *token,
    enum tazu_retry_error_type error_type,
    tazu_retry_strategy_on_retry_ready_fn *retry_ready,
    void *user_data);
int tazu_retry_token_record_success(struct tazu_retry_token *token);
void tazu_retry_token_acquire(struct tazu_retry_token *token);
void tazu_retry_token_release(struct tazu_retry_token *token);

struct tazu_retry_strategy *tazu_retry_strategy_new_exponential_backoff(
    struct tazu_allocator *allocator, const struct tazu_exponential_backoff_retry_options *config);
struct tazu_retry_strategy *
tazu_retry_strategy_new_standard(struct tazu_allocator *allocator, const struct tazu_standard_retry_options *config);
struct tazu_retry_strategy *
tazu_retry_strategy_new_no_retry(struct tazu_allocator *allocator, const struct tazu_no_retry_options *config);

#ifdef __cplusplus
}
#endif

#endif
