/*
 * Hands out ref-counted retry tokens and times retries with exponential back-off and optional
 * jitter. The public calls dispatch through a vtable, so callers do not depend on the strategy
 * behind them. In the exponential strategy a token is bound to one event loop and owns a single
 * task, which first delivers the token to its requester and later delivers each scheduled retry. A
 * mutex in the token guards the pending callbacks, while its counters are atomics. A token holds a
 * reference on its strategy and the strategy holds one on the event loop group, so teardown runs
 * in that order.
 */
#include "retry_strategy_private.h"

#include <tazu/common/assert.h>
#include <tazu/common/device_random.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/io/io.h>

#include <string.h>

/* The caller must already hold a reference, so the count cannot reach zero meanwhile and relaxed
   ordering is enough. */
void tazu_retry_strategy_acquire(struct tazu_retry_strategy *retry_strategy) {
    atomic_fetch_add_explicit(&retry_strategy->ref_count, 1, memory_order_relaxed);
}

/* Null is accepted. The decrement is sequentially consistent, unlike the increment, so writes made
   by other holders are visible to the one that sees 1 and runs destroy. */
void tazu_retry_strategy_release(struct tazu_retry_strategy *retry_strategy) {
    if (retry_strategy && atomic_fetch_sub(&retry_strategy->ref_count, 1) == 1) {
        retry_strategy->vtable->destroy(retry_strategy);
    }
}

int tazu_retry_strategy_acquire_retry_token(
    struct tazu_retry_strategy *retry_strategy,
    const struct tazu_byte_cursor *partition_id,
    tazu_retry_strategy_on_retry_token_acquired_fn *on_acquired,
    void *user_data,
    uint64_t timeout_ms) {
    TAZU_PRECONDITION(retry_strategy && on_acquired);
    return retry_strategy->vtable->acquire_token(retry_strategy, partition_id, on_acquired, user_data, timeout_ms);
}

int tazu_retry_strategy_schedule_retry(
    struct tazu_retry_token *token,
    enum tazu_retry_error_type error_type,
    tazu_retry_strategy_on_retry_ready_fn *retry_ready,
    void *user_data) {
    TAZU_PRECONDITION(token && retry_ready);
    return token->retry_strategy->vtable->schedule_retry(token, error_type, retry_ready, user_data);
}

int tazu_retry_token_record_success(struct tazu_retry_token *token) {
    TAZU_PRECONDITION(token);
    return token->retry_strategy->vtable->record_success(token);
}

void tazu_retry_token_acquire(struct tazu_retry_token *token) {
    atomic_fetch_add_explicit(&token->ref_count, 1, memory_order_relaxed);
}

/* Null is accepted. The last release reaches the strategy through the token itself, so the token
   must keep its strategy alive until release_token has run. */
void tazu_retry_token_release(struct tazu_retry_token *token) {
    if (token && atomic_fetch_sub(&token->ref_count, 1) == 1) {
        token->retry_strategy->vtable->release_token(token);
    }
}

/* ---- exponential back-off ---- */

struct s_exp_strategy {
    struct tazu_retry_strategy base;
    /* A copy with defaults filled in. Its el_group is a reference owned by the strategy, and its
       shutdown_options pointer is cleared in favour of the copy below. */
    struct tazu_exponential_backoff_retry_options config;
    struct tazu_shutdown_callback_options shutdown_options;
};

/* The settings are copied in when the token is created, with times already in nanoseconds, so
   scheduling a retry never has to read the strategy's config. */
struct s_exp_token {
    struct tazu_retry_token base;
    /* Counts only retries that used up budget; client-error retries leave it alone. */
    _Atomic(size_t) current_retry_count;
    /* In nanoseconds. It stays 0 until a back-off has been computed, and decorrelated jitter reads
       0 as having no previous value. */
    _Atomic(uint64_t) last_backoff;
    size_t max_retries;
    uint64_t backoff_scale_factor_ns;
    uint64_t maximum_backoff_ns;
    enum tazu_exponential_backoff_jitter_mode jitter_mode;
    struct tazu_event_loop *bound_loop;
    tazu_generate_random_fn *generate_random;
    tazu_generate_random_with_user_data_fn *generate_random_impl;
    void *generate_random_user_data;
    /* Initialised once and queued again for each retry, so it must never be queued twice at the
       same time. */
    struct tazu_task retry_task;
    /* Guards acquired_fn, retry_ready_fn and user_data once the task has been scheduled. */
    struct tazu_mutex lock;
    /* At most one of the two callbacks is set at a time; when both are null the task slot is free. */
    tazu_retry_strategy_on_retry_token_acquired_fn *acquired_fn;
    tazu_retry_strategy_on_retry_ready_fn *retry_ready_fn;
    void *user_data;
};

/* Fits the generate_random signature and is installed when the config supplies neither kind of
   generator. */
static uint64_t s_device_random(void) {
    uint64_t value = 0;
    tazu_device_random_u64(&value);
    return value;
}

/* Depends on its arguments alone, so a given random_value yields a repeatable result. The base
   wait doubles with each counted retry up to the maximum, and jitter then picks a value below that
   ceiling or, in decorrelated mode, a value from a range built on the previous wait. */
uint64_t tazu_exponential_backoff_compute(
    enum tazu_exponential_backoff_jitter_mode jitter_mode,
    size_t retry_count,
    uint64_t scale_factor_ns,
    uint64_t max_backoff_ns,
    uint64_t last_backoff_ns,
    uint64_t random_value) {
    /* Shifting a 64-bit value by 64 or more is undefined, so the shift stops at 63. */
    size_t count = retry_count > 63 ? 63 : retry_count;
    uint64_t ceiling = scale_factor_ns;
    if (ceiling != 0) {
        /* Overflow is tested before the shift. With a 500 ms scale, counts 0, 1 and 2 give 500 ms,
           1 s and 2 s; count 6 gives 32 s, which a 20 s maximum then cuts to 20 s. */
        ceiling = (ceiling > (UINT64_MAX >> count)) ? UINT64_MAX : ceiling << count;
    }
    if (ceiling > max_backoff_ns) {
        ceiling = max_backoff_ns;
    }
    if (jitter_mode == TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE) {
        return ceiling;
    }
    /* The range runs between the scale factor and three times the last wait, capped at the
       maximum. With a 500 ms scale and a last wait of 400 ms, the result is at least 500 ms and
       below 1200 ms. */
    if (jitter_mode == TAZU_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED && last_backoff_ns != 0) {
        uint64_t tripled = tazu_mul_u64_saturating(last_backoff_ns, 3);
        uint64_t upper = tripled < max_backoff_ns ? tripled : max_backoff_ns;
        /* Equal bounds leave an empty range, and the modulo below would divide by zero. */
        if (upper == scale_factor_ns) {
            return 0;
        }
        /* The tripled value can fall below the scale factor, so the bounds are sorted to keep the
           subtraction from wrapping. A last wait of 100 ms with a 500 ms scale gives 300 ms to 500
           ms. */
        uint64_t low = scale_factor_ns < upper ? scale_factor_ns : upper;
        uint64_t high = scale_factor_ns < upper ? upper : scale_factor_ns;
        return low + random_value % (high - low);
    }
    /* Full and default jitter, and the first decorrelated back-off. */
    return ceiling == 0 ? 0 : random_value % ceiling;
}

uint64_t tazu_exponential_backoff_token_last_backoff(const struct tazu_retry_token *token) {
    const struct s_exp_token *t = token->impl;
    return atomic_load(&((struct s_exp_token *)t)->last_backoff);
}

size_t tazu_exponential_backoff_token_retry_count(const struct tazu_retry_token *token) {
    const struct s_exp_token *t = token->impl;
    return atomic_load(&((struct s_exp_token *)t)->current_retry_count);
}

/* A failed lock is fatal, so callers have no error path to handle. */
static void s_lock(struct s_exp_token *token) {
    TAZU_FATAL_ASSERT_WITH_TEXT(tazu_mutex_lock(&token->lock) == 0, "Retry token mutex acquisition failed");
}

static void s_unlock(struct s_exp_token *token) {
    TAZU_FATAL_ASSERT_WITH_TEXT(tazu_mutex_unlock(&token->lock) == 0, "Retry token mutex release failed");
}

/* Runs on the token's bound loop for both the first delivery and later retries. Whichever callback
   was stored decides which case this is. */
static void s_exp_retry_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_exp_token *token = arg;
    s_lock(token);
    tazu_retry_strategy_on_retry_token_acquired_fn *acquired_fn = token->acquired_fn;
    tazu_retry_strategy_on_retry_ready_fn *retry_ready_fn = token->retry_ready_fn;
    void *user_data = token->user_data;
    /* The slot is emptied before the callback runs, so retry_ready can schedule the next retry on
       this token from inside its own call. */
    token->acquired_fn = NULL;
    token->retry_ready_fn = NULL;
    token->user_data = NULL;
    s_unlock(token);

    /* The callback may release the caller's last reference; this temporary one keeps the token
       valid until the function ends. */
    tazu_retry_token_acquire(&token->base);
    int error_code = status == TAZU_TASK_STATUS_CANCELED ? TAZU_ERROR_IO_OPERATION_CANCELLED : 0;
    if (acquired_fn) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
            "id=%p: Vending retry_token %p",
            (void *)token->base.retry_strategy,
            (void *)&token->base);
        /* The reference from creation passes to the receiver here, even when error_code reports
           cancellation, so only the temporary one is dropped afterwards. */
        acquired_fn(token->base.retry_strategy, error_code, &token->base, user_data);
    } else if (retry_ready_fn) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
            "id=%p: Invoking retry_ready for token %p",
            (void *)token->base.retry_strategy,
            (void *)&token->base);
        retry_ready_fn(&token->base, error_code, user_data);
        /* Drops the reference that s_exp_schedule_retry took for the queued task. */
        tazu_retry_token_release(&token->base);
    }
    tazu_retry_token_release(&token->base);
}

/* Creates the token and returns at once; on_acquired is called later from the bound loop. The
   partition and timeout have no effect in this strategy. If an error is returned, on_acquired is
   not called. */
static int s_exp_acquire_token(
    struct tazu_retry_strategy *retry_strategy,
    const struct tazu_byte_cursor *partition_id,
    tazu_retry_strategy_on_retry_token_acquired_fn *on_acquired,
    void *user_data,
    uint64_t timeout_ms) {
    (void)partition_id;
    (void)timeout_ms;
    struct s_exp_strategy *strategy = retry_strategy->impl;
    struct s_exp_token *token = tazu_mem_calloc(retry_strategy->allocator, 1, sizeof(*token));
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
        "id=%p: Initializing retry token %p",
        (void *)retry_strategy,
        (void *)token);
    /* Done before any reference is taken, so a failure has only the memory to give back. */
    if (tazu_mutex_init(&token->lock)) {
        tazu_mem_release(retry_strategy->allocator, token);
        return TAZU_OP_ERR;
    }
    token->base.allocator = retry_strategy->allocator;
    token->base.retry_strategy = retry_strategy;
    atomic_init(&token->base.ref_count, 1);
    token->base.impl = token;
    tazu_retry_strategy_acquire(retry_strategy);

    token->bound_loop = tazu_event_loop_group_get_next_loop(strategy->config.el_group);
    token->max_retries = strategy->config.max_retries;
    /* The default settings of 500 ms and 20 s become 500000000 ns and 20000000000 ns. */
    token->backoff_scale_factor_ns = (uint64_t)strategy->config.backoff_scale_factor_ms * 1000000ull;
    token->maximum_backoff_ns = (uint64_t)strategy->config.max_backoff_secs * 1000000000ull;
    token->jitter_mode = strategy->config.jitter_mode;
    token->generate_random = strategy->config.generate_random;
    token->generate_random_impl = strategy->config.generate_random_impl;
    token->generate_random_user_data = strategy->config.generate_random_user_data;
    atomic_init(&token->current_retry_count, 0);
    atomic_init(&token->last_backoff, 0);
    /* Stored without the lock because no other thread knows the token yet. That ends with the
       scheduling call below, which therefore has to come last. */
    token->acquired_fn = on_acquired;
    token->user_data = user_data;
    tazu_task_init(&token->retry_task, s_exp_retry_task, token, "tazu_exponential_backoff_retry_task");
    tazu_event_loop_schedule_task_now(token->bound_loop, &token->retry_task);
    return TAZU_OP_SUCCESS;
}

/* Computes the wait, claims the token's task slot and queues the task. On an error return,
   retry_ready is not stored and no reference is taken. */
static int s_exp_schedule_retry(
    struct tazu_retry_token *base,
    enum tazu_retry_error_type error_type,
    tazu_retry_strategy_on_retry_ready_fn *retry_ready,
    void *user_data) {
    struct s_exp_token *token = base->impl;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
        "id=%p: Attempting retry on token %p with error type %d",
        (void *)base->retry_strategy,
        (void *)base,
        (int)error_type);
    uint64_t run_at = 0;
    /* A client error skips both the budget check and the back-off: run_at stays 0, which asks for
       no delay, and the count does not move. */
    if (error_type != TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR) {
        size_t count = atomic_load(&token->current_retry_count);
        /* With max_retries at 5, counts 0 to 4 pass and a sixth counted retry is refused. */
        if (count >= token->max_retries) {
            TAZU_LOGF_WARN(
                TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
                "id=%p: token %p has exhausted allowed retries. Retry count %zu max retries %zu",
                (void *)base->retry_strategy,
                (void *)base,
                count,
                token->max_retries);
            return tazu_raise_error(TAZU_IO_MAX_RETRIES_EXCEEDED);
        }
        uint64_t random_value = 0;
        if (token->jitter_mode != TAZU_EXPONENTIAL_BACKOFF_JITTER_NONE) {
            /* The generator that takes user data wins when both are set. */
            random_value = token->generate_random_impl ? token->generate_random_impl(token->generate_random_user_data)
                                                       : token->generate_random();
        }
        uint64_t backoff = tazu_exponential_backoff_compute(
            token->jitter_mode,
            count,
            token->backoff_scale_factor_ns,
            token->maximum_backoff_ns,
            atomic_load(&token->last_backoff),
            random_value);
        uint64_t now = 0;
        tazu_event_loop_current_clock_time(token->bound_loop, &now);
        /* The loop takes an absolute time, so the wait is added to the loop's own clock;
           saturating keeps a huge wait from wrapping into the past. */
        run_at = tazu_add_u64_saturating(now, backoff);
        atomic_store(&token->last_backoff, backoff);
        atomic_fetch_add(&token->current_retry_count, 1);
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
            "id=%p: Computed backoff value of %lluns on token %p",
            (void *)base->retry_strategy,
            (unsigned long long)backoff,
            (void *)base);
    }

    /* Checking and claiming the slot happen under one lock, so two threads cannot both queue the
       task. The callback pointers are tested as well because user_data may legitimately be null. */
    s_lock(token);
    /* The task slot is single: a pending acquisition or retry owns it (callbacks are cleared when it runs). */
    bool already_scheduled = token->user_data != NULL || token->acquired_fn != NULL || token->retry_ready_fn != NULL;
    if (already_scheduled) {
        s_unlock(token);
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
            "id=%p: retry token %p is already scheduled.",
            (void *)base->retry_strategy,
            (void *)base);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    token->retry_ready_fn = retry_ready;
    token->user_data = user_data;
    /* The queued task needs its own reference, since the caller may release the token before the
       wait is over. */
    tazu_retry_token_acquire(base);
    s_unlock(token);
    tazu_event_loop_schedule_task_future(token->bound_loop, &token->retry_task, run_at);
    return TAZU_OP_SUCCESS;
}

/* The budget belongs to a single token, so success has nothing to give back to the strategy. */
static int s_exp_record_success(struct tazu_retry_token *token) {
    (void)token;
    return TAZU_OP_SUCCESS;
}

/* The strategy pointer is saved before the token is freed. Its reference is dropped last because
   that may destroy the strategy. */
static void s_exp_release_token(struct tazu_retry_token *base) {
    struct s_exp_token *token = base->impl;
    struct tazu_retry_strategy *strategy = base->retry_strategy;
    tazu_mutex_clean_up(&token->lock);
    tazu_mem_release(base->allocator, token);
    tazu_retry_strategy_release(strategy);
}

/* Runs on the last strategy reference. Everything still needed is copied out before the free; the
   shutdown callback then runs while the group reference is still held. */
static void s_exp_destroy(struct tazu_retry_strategy *base) {
    struct s_exp_strategy *strategy = base->impl;
    struct tazu_event_loop_group *group = strategy->config.el_group;
    struct tazu_shutdown_callback_options shutdown = strategy->shutdown_options;
    tazu_mem_release(base->allocator, strategy);
    if (shutdown.shutdown_callback_fn) {
        shutdown.shutdown_callback_fn(shutdown.shutdown_callback_user_data);
    }
    tazu_event_loop_group_release(group);
}

static const struct tazu_retry_strategy_vtable s_exp_vtable = {
    .destroy = s_exp_destroy,
    .acquire_token = s_exp_acquire_token,
    .schedule_retry = s_exp_schedule_retry,
    .record_success = s_exp_record_success,
    .release_token = s_exp_release_token,
};

/* Returns a strategy with one reference owned by the caller, or null with an error raised. Zero in
   a numeric setting selects its default: 5 retries, 500 ms scale, 20 s maximum. */
struct tazu_retry_strategy *tazu_retry_strategy_new_exponential_backoff(
    struct tazu_allocator *allocator, const struct tazu_exponential_backoff_retry_options *config) {
    TAZU_PRECONDITION(allocator && config);
    /* The cast to unsigned turns a negative mode into a large number, so one comparison rejects
       both ends. */
    if (config->max_retries >= 64 || config->el_group == NULL || (unsigned)config->jitter_mode >= 4) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct s_exp_strategy *strategy = tazu_mem_calloc(allocator, 1, sizeof(*strategy));
    TAZU_LOGF_INFO(
        TAZU_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
        "id=%p: Initializing exponential backoff retry strategy with scale factor: %u jitter mode: %d and max "
        "retries %zu",
        (void *)strategy,
        config->backoff_scale_factor_ms,
        (int)config->jitter_mode,
        config->max_retries);
    strategy->base.allocator = allocator;
    strategy->base.vtable = &s_exp_vtable;
    atomic_init(&strategy->base.ref_count, 1);
    strategy->base.impl = strategy;
    strategy->config = *config;
    /* The struct copy above took only the pointer; this takes the reference that s_exp_destroy
       gives back. */
    strategy->config.el_group = tazu_event_loop_group_acquire(config->el_group);
    if (strategy->config.max_retries == 0) {
        strategy->config.max_retries = 5;
    }
    if (strategy->config.backoff_scale_factor_ms == 0) {
        strategy->config.backoff_scale_factor_ms = 500;
    }
    if (strategy->config.max_backoff_secs == 0) {
        strategy->config.max_backoff_secs = 20;
    }
    if (!strategy->config.generate_random && !strategy->config.generate_random_impl) {
        strategy->config.generate_random = s_device_random;
    }
    if (config->shutdown_options) {
        strategy->shutdown_options = *config->shutdown_options;
    }
    /* The options were copied by value, so the pointer into the caller's memory is not kept. */
    strategy->config.shutdown_options = NULL;
    return &strategy->base;
}
