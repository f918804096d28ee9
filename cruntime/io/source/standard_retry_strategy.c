/*
 * Limits retries with a capacity budget for each partition, on top of an exponential backoff
 * strategy that does the waiting. Acquiring a token ties it to its partition's bucket; scheduling
 * a retry takes capacity from that bucket before the backing strategy is asked, and recording a
 * success gives capacity back. The caller deals with the outer token only, while the nested
 * backing token stays inside it. Tokens hold references on their bucket and on the strategy, so
 * both outlive them. A second, separate strategy refuses every token, for callers that want no
 * retries.
 */
#include "retry_strategy_private.h"

#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/logging.h>
#include <tazu/common/mutex.h>
#include <tazu/common/string.h>
#include <tazu/io/io.h>

#include <string.h>

/* A partition's retry budget. The table holds one reference and every token of the partition one more, so a
 * bucket outlives its removal from the table while tokens still use it. */
struct s_bucket {
    struct tazu_allocator *allocator;
    /* A plain pointer without a reference. It stays valid because each token holds a reference on
       the strategy, and the table gives up its buckets when the strategy is destroyed. */
    struct s_standard_strategy *owner;
    struct tazu_string *partition_id;
    /* Views partition_id, or is s_empty_partition when there is none. It doubles as the table key,
       so it must not change while the bucket is in the table. */
    struct tazu_byte_cursor partition_id_cur;
    /* Stays between 0 and the owner's max_capacity. */
    size_t current_capacity;
    /* Guards current_capacity and also last_retry_cost of the bucket's tokens, because the two
       change together. */
    struct tazu_mutex partition_lock;
    /* Atomic because tokens drop their references without holding the strategy's lock. */
    _Atomic(size_t) ref_count;
};

struct s_standard_strategy {
    struct tazu_retry_strategy base;
    struct tazu_retry_strategy *exponential_backoff_retry_strategy;
    /* Both the starting capacity of a new bucket and the ceiling when capacity is given back. */
    size_t max_capacity;
    struct tazu_hash_table token_buckets;
    /* Guards token_buckets, including the step from finding a bucket to taking a reference on it.
       It is never held together with a partition_lock. */
    struct tazu_mutex lock;
};

struct s_standard_token {
    struct tazu_retry_token base;
    struct s_bucket *strategy_bucket;
    /* NULL until the backing strategy has delivered it. Scheduling a retry goes through it, so
       that is possible only after a successful acquire callback. */
    struct tazu_retry_token *exp_backoff_token;
    tazu_retry_strategy_on_retry_token_acquired_fn *original_on_acquired;
    tazu_retry_strategy_on_retry_ready_fn *original_on_ready;
    /* What the next recorded success gives back: 1 before any retry, then the cost of the latest
       retry, and 0 once a success has been recorded. */
    size_t last_retry_cost;
    /* One slot for both callbacks: it holds the acquire call's data until a retry is scheduled,
       and that call's data from then on. */
    void *original_user_data;
};

/* Failure is fatal because the callers have no way to go on without the lock and no error path for
   it. */
static void s_must_lock(struct tazu_mutex *mutex) {
    TAZU_FATAL_ASSERT_WITH_TEXT(tazu_mutex_lock(mutex) == 0, "Mutex lock failed");
}

static void s_must_unlock(struct tazu_mutex *mutex) {
    TAZU_FATAL_ASSERT_WITH_TEXT(tazu_mutex_unlock(mutex) == 0, "Mutex unlock failed");
}

static void s_bucket_release(struct s_bucket *bucket) {
    /* atomic_fetch_sub returns the count from before the decrement, so 1 means that this was the
       last reference. */
    if (atomic_fetch_sub(&bucket->ref_count, 1) != 1) {
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: destroying bucket partition " TAZU_PRI_BYTES,
        (void *)bucket,
        TAZU_BYTE_CURSOR_PRI(bucket->partition_id_cur));
    tazu_string_destroy(bucket->partition_id);
    tazu_mutex_clean_up(&bucket->partition_lock);
    tazu_mem_release(bucket->allocator, bucket);
}

/* The table's destructor for its values. It gives up the table's own reference and does not free
   the bucket outright. */
static void s_bucket_table_value_destroy(void *value) {
    s_bucket_release(value);
}

/* Stands in for a NULL or zero-length partition id, so that callers without one share a single
   bucket. */
static const struct tazu_byte_cursor s_empty_partition = {.len = 0, .ptr = (uint8_t *)""};

/* Has to match the case-insensitive hash given to the table: ids that compare equal here must also
   hash alike, or one partition could end up with two budgets. */
static bool s_cursor_ptr_eq_ignore_case(const void *a, const void *b) {
    return tazu_byte_cursor_eq_ignore_case(a, b);
}

static void s_standard_on_backing_acquired(
    struct tazu_retry_strategy *backing, int error_code, struct tazu_retry_token *backing_token, void *user_data) {
    (void)backing;
    /* This is the token that s_standard_acquire_token allocated and passed along as user data. */
    struct s_standard_token *token = user_data;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: token acquired callback invoked with error %s with token %p and nested token %p",
        (void *)token->base.retry_strategy,
        tazu_error_str(error_code),
        (void *)&token->base,
        (void *)backing_token);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: invoking on_retry_token_acquired callback",
        (void *)token->base.retry_strategy);
    if (error_code) {
        token->original_on_acquired(token->base.retry_strategy, error_code, NULL, token->original_user_data);
        tazu_retry_token_release(backing_token);
        tazu_retry_token_release(&token->base);
    } else {
        /* Stored before the caller hears of the token, because its callback may schedule a retry
           at once, and that needs the nested token. */
        token->exp_backoff_token = backing_token;
        token->original_on_acquired(token->base.retry_strategy, 0, &token->base, token->original_user_data);
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: on_retry_token_acquired callback completed",
        (void *)token->base.retry_strategy);
}

/* Under the table lock: the partition's bucket, made on first use; it comes back with a reference for the token. */
static struct s_bucket *s_find_or_create_bucket(struct s_standard_strategy *strategy, struct tazu_byte_cursor id) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&strategy->token_buckets, &id, &element);
    if (element) {
        struct s_bucket *bucket = element->value;
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
            "id=%p: bucket %p for partition_id " TAZU_PRI_BYTES " found",
            (void *)strategy,
            (void *)bucket,
            TAZU_BYTE_CURSOR_PRI(id));
        /* Counted while the table lock is still held. A failing acquire on another thread removes
           a bucket whose count is 2; raising it to 3 here first prevents that. */
        atomic_fetch_add(&bucket->ref_count, 1);
        return bucket;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: bucket for partition_id " TAZU_PRI_BYTES " does not exist, attempting to create one",
        (void *)strategy,
        TAZU_BYTE_CURSOR_PRI(id));
    struct s_bucket *bucket = tazu_mem_calloc(strategy->base.allocator, 1, sizeof(*bucket));
    bucket->allocator = strategy->base.allocator;
    bucket->owner = strategy;
    /* A new partition starts with its full budget. */
    bucket->current_capacity = strategy->max_capacity;
    atomic_init(&bucket->ref_count, 2); /* the table's and the token's */
    if (id.len > 0) {
        /* The bucket owns a string of its own, so that the table key does not depend on the
           caller's memory. */
        bucket->partition_id = tazu_string_new_from_cursor(bucket->allocator, &id);
        if (bucket->partition_id == NULL) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
                "id=%p: error when allocating partition_id %s",
                (void *)strategy,
                tazu_error_str(tazu_last_error()));
            /* The mutex is not set up yet, so only the memory has to be released. */
            tazu_mem_release(bucket->allocator, bucket);
            return NULL;
        }
        bucket->partition_id_cur = tazu_byte_cursor_from_string(bucket->partition_id);
    } else {
        bucket->partition_id_cur = s_empty_partition;
    }
    TAZU_FATAL_ASSERT_WITH_TEXT(tazu_mutex_init(&bucket->partition_lock) == 0, "mutex init failed");
    /* The key is the cursor inside the bucket and not the caller's id, so key and value live
       equally long. */
    if (tazu_hash_table_put(&strategy->token_buckets, &bucket->partition_id_cur, bucket, NULL)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
            "id=%p: error when putting bucket to token_bucket table %s",
            (void *)strategy,
            tazu_error_str(tazu_last_error()));
        /* No one else has seen this bucket, so it is taken apart directly instead of counting down
           its two references. */
        tazu_string_destroy(bucket->partition_id);
        tazu_mutex_clean_up(&bucket->partition_lock);
        tazu_mem_release(bucket->allocator, bucket);
        return NULL;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: bucket %p for partition_id " TAZU_PRI_BYTES " created",
        (void *)strategy,
        (void *)bucket,
        TAZU_BYTE_CURSOR_PRI(id));
    return bucket;
}

/* Success means that the backing strategy accepted the request; the token itself arrives later
   through on_acquired. On failure, everything taken here is given back before returning. */
static int s_standard_acquire_token(
    struct tazu_retry_strategy *retry_strategy,
    const struct tazu_byte_cursor *partition_id,
    tazu_retry_strategy_on_retry_token_acquired_fn *on_acquired,
    void *user_data,
    uint64_t timeout_ms) {
    struct s_standard_strategy *strategy = retry_strategy->impl;
    struct tazu_byte_cursor id = (partition_id && partition_id->len > 0) ? *partition_id : s_empty_partition;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: attempting to acquire retry token for partition_id " TAZU_PRI_BYTES,
        (void *)strategy,
        TAZU_BYTE_CURSOR_PRI(id));
    struct s_standard_token *token = tazu_mem_calloc(retry_strategy->allocator, 1, sizeof(*token));
    token->original_on_acquired = on_acquired;
    token->original_user_data = user_data;

    s_must_lock(&strategy->lock);
    struct s_bucket *bucket = s_find_or_create_bucket(strategy, id);
    s_must_unlock(&strategy->lock);
    if (bucket == NULL) {
        /* The strategy reference has not been taken yet and the error is already raised, so
           freeing the token is enough. */
        tazu_mem_release(retry_strategy->allocator, token);
        return TAZU_OP_ERR;
    }

    token->strategy_bucket = bucket;
    token->base.allocator = retry_strategy->allocator;
    token->base.retry_strategy = retry_strategy;
    atomic_init(&token->base.ref_count, 1);
    token->base.impl = token;
    /* Lets a drained bucket recover through operations that succeed without a retry: from 0, five
       of them bring it to 5, the full price of one non-transient retry. */
    token->last_retry_cost = 1;
    /* Keeps the strategy, and with it the bucket's owner pointer, alive until
       s_standard_release_token. */
    tazu_retry_strategy_acquire(retry_strategy);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: allocated token %p for partition_id " TAZU_PRI_BYTES,
        (void *)strategy,
        (void *)token,
        TAZU_BYTE_CURSOR_PRI(id));

    /* The token has to be complete by now, since the callback receives it and could run before
       this call returns. */
    if (tazu_retry_strategy_acquire_retry_token(
            strategy->exponential_backoff_retry_strategy, &id, s_standard_on_backing_acquired, token, timeout_ms)) {
        /* Saved first, because the cleanup below could change the last error. */
        int error_code = tazu_last_error();
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
            "id=%p: error when acquiring retry token from backing retry strategy %p: %s",
            (void *)strategy,
            (void *)strategy->exponential_backoff_retry_strategy,
            tazu_error_str(error_code));
        /* Drop the partition's bucket from the table only when no other token still uses it. */
        s_must_lock(&strategy->lock);
        /* The 2 are the table's reference and this token's. With the lock held, no thread can find
           the bucket and add a third. A higher count means that the spent budget still matters to
           another token. This token's reference also keeps the key readable during the removal. */
        if (atomic_load(&bucket->ref_count) == 2) {
            tazu_hash_table_remove(&strategy->token_buckets, &bucket->partition_id_cur, NULL, NULL);
        }
        s_must_unlock(&strategy->lock);
        s_bucket_release(bucket);
        /* Freed directly and not through its reference count, because there is no nested token to
           release. */
        tazu_mem_release(retry_strategy->allocator, token);
        tazu_retry_strategy_release(retry_strategy);
        return tazu_raise_error(error_code);
    }
    return TAZU_OP_SUCCESS;
}

static void s_standard_on_backing_ready(struct tazu_retry_token *backing_token, int error_code, void *user_data) {
    struct s_standard_token *token = user_data;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: invoking on_retry_ready callback with error %s, token %p, and nested token %p",
        (void *)token->base.retry_strategy,
        tazu_error_str(error_code),
        (void *)&token->base,
        (void *)backing_token);
    /* The caller gets the outer token back, never the nested one. */
    token->original_on_ready(&token->base, error_code, token->original_user_data);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: on_retry_ready callback completed",
        (void *)token->base.retry_strategy);
    /* Drops the reference that s_standard_schedule_retry took for the pending retry. It comes last
       because the callback may have released the caller's own reference, which makes this the one
       that frees the token. */
    tazu_retry_token_release(&token->base);
}

/* The price of a retry in units of capacity: a full bucket of 500 pays for 50 transient retries or
   for 100 of the others. Client errors are turned away before a price is asked for. */
static size_t s_cost_of(enum tazu_retry_error_type error_type) {
    return error_type == TAZU_RETRY_ERROR_TYPE_TRANSIENT ? 10 : 5;
}

/* Pays from the bucket first, then asks the backing strategy, and refunds the price if that fails.
   A token can have one pending retry at a time, because the callback, its user data and the cost
   have a single slot each. */
static int s_standard_schedule_retry(
    struct tazu_retry_token *base,
    enum tazu_retry_error_type error_type,
    tazu_retry_strategy_on_retry_ready_fn *retry_ready,
    void *user_data) {
    /* Refused before the bucket is touched, so such a request costs nothing. */
    if (error_type == TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR) {
        return tazu_raise_error(TAZU_IO_RETRY_PERMISSION_DENIED);
    }
    struct s_standard_token *token = base->impl;
    struct s_bucket *bucket = token->strategy_bucket;
    s_must_lock(&bucket->partition_lock);
    if (bucket->current_capacity == 0) {
        s_must_unlock(&bucket->partition_lock);
        TAZU_LOGF_INFO(
            TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
            "token_id=%p: requested to schedule retry but the bucket capacity is empty. Rejecting retry request.",
            (void *)base);
        return tazu_raise_error(TAZU_IO_RETRY_PERMISSION_DENIED);
    }
    size_t cost = s_cost_of(error_type);
    /* The last units still buy a whole retry: with 3 left, a transient one costs 3 instead of 10
       and leaves 0. Further requests are then refused until capacity is given back. The cap also
       keeps the unsigned subtraction below from wrapping. */
    if (cost > bucket->current_capacity) {
        cost = bucket->current_capacity;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "token_id=%p: reducing retry capacity by %zu from %zu and scheduling retry.",
        (void *)base,
        cost,
        bucket->current_capacity);
    token->original_on_ready = retry_ready;
    token->original_user_data = user_data;
    /* Kept so that a failed attempt does not change what a later success gives back. */
    size_t previous_cost = token->last_retry_cost;
    token->last_retry_cost = cost;
    bucket->current_capacity -= cost;
    /* Unlocked before calling out, since a ready callback may record a success, which takes the
       same lock. */
    s_must_unlock(&bucket->partition_lock);

    /* A reference for the pending retry, so the token survives even if the caller lets go of it
       meanwhile. It is taken before the call because the ready callback, which drops it, could run
       before the call returns. */
    tazu_retry_token_acquire(base);
    if (tazu_retry_strategy_schedule_retry(token->exp_backoff_token, error_type, s_standard_on_backing_ready, token)) {
        int error_code = tazu_last_error();
        /* Takes back the callback's reference; the caller's own one keeps the token usable below. */
        tazu_retry_token_release(base);
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
            "token_id=%p: error occurred while scheduling retry: %s.",
            (void *)base,
            tazu_error_str(error_code));
        s_must_lock(&bucket->partition_lock);
        token->last_retry_cost = previous_cost;
        /* Others may have added capacity while the lock was free, hence the new cap. With a
           maximum of 500 and a cost of 10, a bucket that went from 500 to 490 and was raised to
           495 would reach 505 and is set to 500. */
        size_t restored = bucket->current_capacity + cost;
        bucket->current_capacity = restored > bucket->owner->max_capacity ? bucket->owner->max_capacity : restored;
        s_must_unlock(&bucket->partition_lock);
        return tazu_raise_error(error_code);
    }
    return TAZU_OP_SUCCESS;
}

/* Gives back the cost of the latest retry only; earlier ones stay spent. From 500, a transient
   retry leaves 490 and a non-transient one 485, and a success then brings the bucket to 490. */
static int s_standard_record_success(struct tazu_retry_token *base) {
    struct s_standard_token *token = base->impl;
    struct s_bucket *bucket = token->strategy_bucket;
    s_must_lock(&bucket->partition_lock);
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "token_id=%p: partition=" TAZU_PRI_BYTES
        ": recording successful operation and adding %zu units of capacity back to the bucket.",
        (void *)base,
        TAZU_BYTE_CURSOR_PRI(bucket->partition_id_cur),
        token->last_retry_cost);
    size_t capacity = bucket->current_capacity + token->last_retry_cost;
    bucket->current_capacity = capacity > bucket->owner->max_capacity ? bucket->owner->max_capacity : capacity;
    /* A second success on the same token adds nothing until another retry has been paid for. */
    token->last_retry_cost = 0;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "bucket_id=%p: partition=" TAZU_PRI_BYTES " : new capacity is %zu.",
        (void *)bucket,
        TAZU_BYTE_CURSOR_PRI(bucket->partition_id_cur),
        bucket->current_capacity);
    s_must_unlock(&bucket->partition_lock);
    return TAZU_OP_SUCCESS;
}

static void s_standard_release_token(struct tazu_retry_token *base) {
    struct s_standard_token *token = base->impl;
    /* Read out before the token is freed, because the strategy reference goes last. Dropping it
       may destroy the strategy, so the bucket has to be let go before that. */
    struct tazu_retry_strategy *strategy = base->retry_strategy;
    TAZU_LOGF_TRACE(TAZU_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: releasing token", (void *)base);
    tazu_retry_token_release(token->exp_backoff_token);
    s_bucket_release(token->strategy_bucket);
    tazu_mem_release(base->allocator, token);
    tazu_retry_strategy_release(strategy);
}

/* Live tokens hold references on the strategy, so none are left here, and cleaning up the table
   drops the last reference on each bucket. */
static void s_standard_destroy(struct tazu_retry_strategy *base) {
    struct s_standard_strategy *strategy = base->impl;
    TAZU_LOGF_TRACE(TAZU_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: destroying self", (void *)base);
    tazu_retry_strategy_release(strategy->exponential_backoff_retry_strategy);
    tazu_hash_table_clean_up(&strategy->token_buckets);
    tazu_mutex_clean_up(&strategy->lock);
    tazu_mem_release(base->allocator, strategy);
}

static const struct tazu_retry_strategy_vtable s_standard_vtable = {
    .destroy = s_standard_destroy,
    .acquire_token = s_standard_acquire_token,
    .schedule_retry = s_standard_schedule_retry,
    .record_success = s_standard_record_success,
    .release_token = s_standard_release_token,
};

struct tazu_retry_strategy *
tazu_retry_strategy_new_standard(struct tazu_allocator *allocator, const struct tazu_standard_retry_options *config) {
    TAZU_PRECONDITION(allocator && config);
    TAZU_LOGF_INFO(TAZU_LS_IO_STANDARD_RETRY_STRATEGY, "static: creating new standard retry strategy");
    struct s_standard_strategy *strategy = tazu_mem_calloc(allocator, 1, sizeof(*strategy));
    strategy->base.allocator = allocator;
    strategy->base.vtable = &s_standard_vtable;
    atomic_init(&strategy->base.ref_count, 1);
    strategy->base.impl = strategy;

    /* A copy, so that filling in the default leaves the caller's options unchanged. */
    struct tazu_exponential_backoff_retry_options exp_options = config->backoff_retry_options;
    /* 0 counts as not set and becomes 3, so it does not turn retries off;
       tazu_retry_strategy_new_no_retry is there for that. */
    if (exp_options.max_retries == 0) {
        exp_options.max_retries = 3;
    }
    TAZU_LOGF_INFO(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: creating backing exponential backoff strategy with max_retries of %zu",
        (void *)strategy,
        exp_options.max_retries);
    strategy->exponential_backoff_retry_strategy = tazu_retry_strategy_new_exponential_backoff(allocator, &exp_options);
    if (strategy->exponential_backoff_retry_strategy == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
            "id=%p: allocation of new exponential backoff retry strategy failed: %s",
            (void *)strategy,
            tazu_error_str(tazu_last_error()));
        tazu_mem_release(allocator, strategy);
        return NULL;
    }
    /* Keys get no destructor, as they are part of their buckets and go away with them. */
    if (tazu_hash_table_init(
            &strategy->token_buckets,
            allocator,
            16,
            tazu_hash_byte_cursor_ptr_ignore_case,
            s_cursor_ptr_eq_ignore_case,
            NULL,
            s_bucket_table_value_destroy)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
            "id=%p: token bucket table creation failed: %s",
            (void *)strategy,
            tazu_error_str(tazu_last_error()));
        tazu_retry_strategy_release(strategy->exponential_backoff_retry_strategy);
        tazu_mem_release(allocator, strategy);
        return NULL;
    }
    TAZU_FATAL_ASSERT_WITH_TEXT(tazu_mutex_init(&strategy->lock) == 0, "mutex init failed!");
    /* 0 selects the default of 500. This must be set before the first acquire, since new buckets
       start from it. */
    strategy->max_capacity = config->initial_bucket_capacity ? config->initial_bucket_capacity : 500;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_STANDARD_RETRY_STRATEGY,
        "id=%p: maximum bucket capacity set to %zu",
        (void *)strategy,
        strategy->max_capacity);
    return &strategy->base;
}

/* Takes its own reference on backing, so the caller keeps the one it had. No lock covers the swap,
   while s_standard_acquire_token reads the same field, so call this before the strategy is in use. */
void tazu_standard_retry_strategy_replace_backing(
    struct tazu_retry_strategy *standard, struct tazu_retry_strategy *backing) {
    struct s_standard_strategy *strategy = standard->impl;
    /* Acquired before the old one is released, so that passing in the strategy already installed
       does not destroy it. */
    tazu_retry_strategy_acquire(backing);
    tazu_retry_strategy_release(strategy->exponential_backoff_retry_strategy);
    strategy->exponential_backoff_retry_strategy = backing;
}

/* ---- no retries ---- */

struct s_no_retry_strategy {
    struct tazu_retry_strategy base;
    /* Stays zeroed when the caller gave none, which s_no_retry_destroy reads as having no
       callback. */
    struct tazu_shutdown_callback_options shutdown_options;
};

static void s_no_retry_destroy(struct tazu_retry_strategy *base) {
    struct s_no_retry_strategy *strategy = base->impl;
    /* Copied out because the callback runs after the strategy's memory is gone; its owner can then
       take that call as the end of the strategy. */
    struct tazu_shutdown_callback_options shutdown = strategy->shutdown_options;
    tazu_mem_release(base->allocator, strategy);
    if (shutdown.shutdown_callback_fn) {
        shutdown.shutdown_callback_fn(shutdown.shutdown_callback_user_data);
    }
}

/* Refuses through the return value alone, without calling on_acquired. No token of this strategy
   can therefore exist, which is why the token functions below treat being called as a fatal error. */
static int s_no_retry_acquire_token(
    struct tazu_retry_strategy *retry_strategy,
    const struct tazu_byte_cursor *partition_id,
    tazu_retry_strategy_on_retry_token_acquired_fn *on_acquired,
    void *user_data,
    uint64_t timeout_ms) {
    (void)retry_strategy;
    (void)partition_id;
    (void)on_acquired;
    (void)user_data;
    (void)timeout_ms;
    return tazu_raise_error(TAZU_IO_RETRY_PERMISSION_DENIED);
}

static int s_no_retry_schedule_retry(
    struct tazu_retry_token *token,
    enum tazu_retry_error_type error_type,
    tazu_retry_strategy_on_retry_ready_fn *retry_ready,
    void *user_data) {
    (void)token;
    (void)error_type;
    (void)retry_ready;
    (void)user_data;
    TAZU_FATAL_ASSERT_WITH_TEXT(0, "schedule_retry must not be called for no_retries retry strategy");
    return TAZU_OP_ERR;
}

static int s_no_retry_record_success(struct tazu_retry_token *token) {
    (void)token;
    TAZU_FATAL_ASSERT_WITH_TEXT(0, "record_success must not be called for no_retries retry strategy");
    return TAZU_OP_ERR;
}

static void s_no_retry_release_token(struct tazu_retry_token *token) {
    (void)token;
    TAZU_FATAL_ASSERT_WITH_TEXT(0, "release_token must not be called for no_retries retry strategy");
}

static const struct tazu_retry_strategy_vtable s_no_retry_vtable = {
    .destroy = s_no_retry_destroy,
    .acquire_token = s_no_retry_acquire_token,
    .schedule_retry = s_no_retry_schedule_retry,
    .record_success = s_no_retry_record_success,
    .release_token = s_no_retry_release_token,
};

struct tazu_retry_strategy *
tazu_retry_strategy_new_no_retry(struct tazu_allocator *allocator, const struct tazu_no_retry_options *config) {
    TAZU_PRECONDITION(allocator);
    struct s_no_retry_strategy *strategy = tazu_mem_calloc(allocator, 1, sizeof(*strategy));
    strategy->base.allocator = allocator;
    strategy->base.vtable = &s_no_retry_vtable;
    atomic_init(&strategy->base.ref_count, 1);
    strategy->base.impl = strategy;
    /* Both config and its shutdown_options may be NULL. */
    if (config && config->shutdown_options) {
        strategy->shutdown_options = *config->shutdown_options;
    }
    return &strategy->base;
}
