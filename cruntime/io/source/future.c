/*
 * Carries one result or error from a producer to a consumer, possibly on different threads.
 * Completion happens once, under the future's lock: it stores the outcome, wakes waiting threads
 * and takes out the registered callback, which is started after the lock is released. A consumer
 * that registers late finds the future done and has its callback started at once, or is told so.
 * The callback runs directly, as an event loop task or as a channel task. The result lives in the
 * same allocation as the future, and typed wrappers at the end cast their pointers to this common
 * implementation.
 */
#include <tazu/io/future.h>

#include <tazu/common/assert.h>
#include <tazu/common/condition_variable.h>
#include <tazu/common/error.h>
#include <tazu/common/mutex.h>
#include <tazu/common/ref_count.h>
#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>

#include <string.h>

/* Decides the thread a callback runs on: the completing or registering thread for DIRECT,
   otherwise the thread that runs tasks for the given event loop or channel. */
enum s_callback_kind {
    S_CALLBACK_DIRECT = 0,
    S_CALLBACK_EVENT_LOOP = 1,
    S_CALLBACK_CHANNEL = 2,
};

/* Says what the storage holds and how it is disposed of. By-value kinds keep the value itself
   there, while pointer kinds keep just the pointer. The values must fit the three-bit type field
   of the future, so 7 is the highest possible. */
enum s_result_kind {
    S_RESULT_BY_VALUE = 0,
    S_RESULT_BY_VALUE_WITH_CLEAN_UP = 1,
    S_RESULT_POINTER = 2,
    S_RESULT_POINTER_WITH_DESTROY = 3,
    S_RESULT_POINTER_WITH_RELEASE = 4,
};

/* |fn| also serves as the mark that a callback is set, so a zeroed struct means none. |kind| tells
   which member of |target| is valid; DIRECT uses neither. */
struct s_callback {
    tazu_future_callback_fn *fn;
    void *user_data;
    union {
        struct tazu_event_loop *event_loop;
        struct tazu_channel *channel;
    } target;
    enum s_callback_kind kind;
};

/* The lock guards completion and the stored callback. After is_done is set, the error code and the
   result are not written again, except that the result can be moved out once. */
struct tazu_future_impl {
    struct tazu_allocator *alloc;
    struct tazu_ref_count ref_count;
    struct tazu_mutex lock;
    struct tazu_condition_variable wait_cvar;
    struct s_callback callback;
    union {
        tazu_future_impl_result_clean_up_fn *clean_up;
        tazu_future_impl_result_destroy_fn *destroy;
        tazu_future_impl_result_release_fn *release;
    } result_dtor;
    /* Zero on a finished future means success; tazu_future_impl_set_error makes sure that a
       failure is not stored as zero. */
    int error_code;
    /* The four bit-fields add up to 27 + 3 + 1 + 1 = 32 bits. The 27 bits for the size are the
       reason for the limit asserted in s_new. */
    unsigned int result_size : 27;
    unsigned int type : 3;
    unsigned int is_done : 1;
    unsigned int owns_result : 1;
    /* result storage follows, aligned for any type */
    max_align_t storage[];
};

static void *s_storage(const struct tazu_future_impl *future) {
    return (void *)future->storage;
}

/* Disposes of a result held at |addr| by the future's result kind. */
static void s_dispose(const struct tazu_future_impl *future, void *addr) {
    /* The clean-up function gets the address of the value, whereas destroy and release get the
       pointer read from that address. A NULL pointer is a valid result and is skipped. The plain
       kinds end in the default branch, as they have nothing to dispose of. */
    switch (future->type) {
        case S_RESULT_BY_VALUE_WITH_CLEAN_UP:
            future->result_dtor.clean_up(addr);
            break;
        case S_RESULT_POINTER_WITH_DESTROY: {
            void *ptr = *(void **)addr;
            if (ptr) {
                future->result_dtor.destroy(ptr);
            }
            break;
        }
        case S_RESULT_POINTER_WITH_RELEASE: {
            void *ptr = *(void **)addr;
            if (ptr) {
                future->result_dtor.release(ptr);
            }
            break;
        }
        default:
            break;
    }
}

static void s_future_destroy(void *object) {
    struct tazu_future_impl *future = object;
    /* owns_result is clear if no result was ever set or if it was moved out, so a result that now
       belongs to the consumer is not disposed of a second time. */
    if (future->owns_result && !future->error_code) {
        s_dispose(future, s_storage(future));
    }
    tazu_condition_variable_clean_up(&future->wait_cvar);
    tazu_mutex_clean_up(&future->lock);
    tazu_mem_release(future->alloc, future);
}

/* Returns NULL if the lock or the condition variable cannot be set up, after undoing the steps
   that did succeed. The caller fills in result_dtor afterwards, for the kinds that need it. */
static struct tazu_future_impl *s_new(struct tazu_allocator *alloc, size_t result_size, enum s_result_kind kind) {
    TAZU_FATAL_ASSERT(result_size < (1u << 27));
    /* sizeof does not count the flexible array at the end, so the result's bytes are added to it.
       The zeroed memory also supplies the starting state: not done, no error, no result and no
       callback. */
    struct tazu_future_impl *future = tazu_mem_calloc(alloc, 1, sizeof(struct tazu_future_impl) + result_size);
    future->alloc = alloc;
    tazu_ref_count_init(&future->ref_count, future, s_future_destroy);
    if (tazu_mutex_init(&future->lock)) {
        tazu_mem_release(alloc, future);
        return NULL;
    }
    if (tazu_condition_variable_init(&future->wait_cvar)) {
        tazu_mutex_clean_up(&future->lock);
        tazu_mem_release(alloc, future);
        return NULL;
    }
    future->result_size = (unsigned int)result_size;
    future->type = kind;
    return future;
}

struct tazu_future_impl *tazu_future_impl_new_by_value(struct tazu_allocator *alloc, size_t result_size) {
    return s_new(alloc, result_size, S_RESULT_BY_VALUE);
}

struct tazu_future_impl *tazu_future_impl_new_by_value_with_clean_up(
    struct tazu_allocator *alloc, size_t result_size, tazu_future_impl_result_clean_up_fn *result_clean_up) {
    TAZU_PRECONDITION(result_clean_up);
    struct tazu_future_impl *future = s_new(alloc, result_size, S_RESULT_BY_VALUE_WITH_CLEAN_UP);
    if (future) {
        /* No lock is needed here, as no other thread can know of the future before it is returned. */
        future->result_dtor.clean_up = result_clean_up;
    }
    return future;
}

/* For pointers the future does not own: if the result is never collected, what it points to is
   left alone. */
struct tazu_future_impl *tazu_future_impl_new_pointer(struct tazu_allocator *alloc) {
    return s_new(alloc, sizeof(void *), S_RESULT_POINTER);
}

struct tazu_future_impl *tazu_future_impl_new_pointer_with_destroy(
    struct tazu_allocator *alloc, tazu_future_impl_result_destroy_fn *result_destroy) {
    TAZU_PRECONDITION(result_destroy);
    struct tazu_future_impl *future = s_new(alloc, sizeof(void *), S_RESULT_POINTER_WITH_DESTROY);
    if (future) {
        future->result_dtor.destroy = result_destroy;
    }
    return future;
}

struct tazu_future_impl *tazu_future_impl_new_pointer_with_release(
    struct tazu_allocator *alloc, tazu_future_impl_result_release_fn *result_release) {
    TAZU_PRECONDITION(result_release);
    struct tazu_future_impl *future = s_new(alloc, sizeof(void *), S_RESULT_POINTER_WITH_RELEASE);
    if (future) {
        future->result_dtor.release = result_release;
    }
    return future;
}

struct tazu_future_impl *tazu_future_impl_acquire(struct tazu_future_impl *future) {
    if (future) {
        tazu_ref_count_acquire(&future->ref_count);
    }
    return future;
}

/* Returns NULL so that a caller can drop its reference and clear its variable in one statement.
   The object may be destroyed during this call if the reference was the last one. */
struct tazu_future_impl *tazu_future_impl_release(struct tazu_future_impl *future) {
    if (future) {
        tazu_ref_count_release(&future->ref_count);
    }
    return NULL;
}

bool tazu_future_impl_is_done(const struct tazu_future_impl *future) {
    /* Taking the lock writes to the mutex, so the const has to be cast away even though the
       future's visible state does not change. */
    struct tazu_future_impl *mut = (struct tazu_future_impl *)future;
    tazu_mutex_lock(&mut->lock);
    bool done = future->is_done;
    tazu_mutex_unlock(&mut->lock);
    return done;
}

/* May be called only after the future is known to be done, through a callback, a wait or is_done;
   otherwise the assertion stops the program. No lock is taken, because the error code is final by
   then. */
int tazu_future_impl_get_error(const struct tazu_future_impl *future) {
    TAZU_FATAL_ASSERT(future->is_done && "Cannot get error before future is done");
    return future->error_code;
}

/* The address points into the future itself, so it is valid only while the caller holds a
   reference and until the result is moved out. Asking too early, after an error or after a move is
   a fatal assertion, not an error return. */
void *tazu_future_impl_get_result_address(const struct tazu_future_impl *future) {
    TAZU_FATAL_ASSERT(future->is_done && "Cannot get result before future is done");
    TAZU_FATAL_ASSERT(!future->error_code && "Cannot get result from future that failed with an error");
    TAZU_FATAL_ASSERT(future->owns_result && "Result was already moved from future");
    return s_storage(future);
}

/* Hands the result to the caller, who has to dispose of it from then on. |dst_address| needs room
   for result_size bytes; for a pointer kind it is the address of a pointer variable. */
void tazu_future_impl_get_result_by_move(struct tazu_future_impl *future, void *dst_address) {
    void *src = tazu_future_impl_get_result_address(future);
    memcpy(dst_address, src, future->result_size);
    memset(src, 0, future->result_size);
    /* Makes a second attempt to get the result fail its assertion, and keeps s_future_destroy from
       disposing of what the caller now owns. */
    future->owns_result = false;
}

/* ---- running a callback ---- */

struct s_loop_callback_task {
    /* The record has its own copy of the allocator because it holds no reference to the future,
       which may be gone before the task runs. */
    struct tazu_allocator *alloc;
    struct tazu_task task;
    struct s_callback callback;
};

static void s_event_loop_callback_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct s_loop_callback_task *record = arg;
    /* Called whatever the task status is, so a consumer waiting for the callback still hears of
       the completion if the loop does not run the task normally. */
    record->callback.fn(record->callback.user_data);
    tazu_mem_release(record->alloc, record);
}

struct s_channel_callback_task {
    struct tazu_allocator *alloc;
    struct tazu_channel_task task;
    struct s_callback callback;
};

static void s_channel_callback_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct s_channel_callback_task *record = arg;
    record->callback.fn(record->callback.user_data);
    /* Released only after the callback, which may still need the channel, and before the record is
       freed, since the channel pointer is read from it. */
    tazu_channel_release_hold(record->callback.target.channel);
    tazu_mem_release(record->alloc, record);
}

/* Has to be called without the future's lock. A direct callback runs right here and may call
   tazu_future_impl_is_done or register again, and both take that same lock. */
static void s_invoke(struct tazu_future_impl *future, struct s_callback callback) {
    switch (callback.kind) {
        case S_CALLBACK_DIRECT:
            callback.fn(callback.user_data);
            break;
        case S_CALLBACK_EVENT_LOOP: {
            /* Allocated on the heap because the task has to outlive this call: the loop uses it
               later, and s_event_loop_callback_task frees the record when it has finished. */
            struct s_loop_callback_task *record = tazu_mem_calloc(future->alloc, 1, sizeof(*record));
            record->alloc = future->alloc;
            record->callback = callback;
            tazu_task_init(&record->task, s_event_loop_callback_task, record, "tazu_future_event_loop_callback");
            tazu_event_loop_schedule_task_now(callback.target.event_loop, &record->task);
            break;
        }
        case S_CALLBACK_CHANNEL: {
            struct s_channel_callback_task *record = tazu_mem_calloc(future->alloc, 1, sizeof(*record));
            record->alloc = future->alloc;
            record->callback = callback;
            tazu_channel_task_init(&record->task, s_channel_callback_task, record, "tazu_future_channel_callback");
            tazu_channel_schedule_task_now(callback.target.channel, &record->task);
            break;
        }
    }
}

/* Both setters end here. If several threads race to complete the future, the first to get the lock
   decides the outcome. A later error is dropped without notice, and a later result is disposed of,
   so the caller gives up its result in either case. */
static void s_complete(struct tazu_future_impl *future, void *src_address, int error_code, bool is_error) {
    tazu_mutex_lock(&future->lock);
    if (future->is_done) {
        tazu_mutex_unlock(&future->lock);
        if (!is_error) {
            /* The first result stands; the second is ours to dispose of. */
            s_dispose(future, src_address);
        }
        return;
    }
    future->is_done = true;
    /* Taken out under the lock and used after it is released. From then on no other call can find
       the same callback in the future, so it is started only once. */
    struct s_callback callback = future->callback;
    memset(&future->callback, 0, sizeof(future->callback));
    if (is_error) {
        future->error_code = error_code;
    } else {
        TAZU_FATAL_ASSERT(src_address != NULL);
        future->owns_result = true;
        memcpy(s_storage(future), src_address, future->result_size);
        /* Completes the move: a caller that passed the address of its pointer variable finds NULL
           there and cannot release the object by mistake. */
        memset(src_address, 0, future->result_size);
    }
    tazu_condition_variable_notify_all(&future->wait_cvar);
    tazu_mutex_unlock(&future->lock);
    /* Waiting threads have already been notified at this point, so one of them may return from its
       wait before the callback has run. */
    if (callback.fn) {
        s_invoke(future, callback);
    }
}

/* An error code of zero is replaced with TAZU_ERROR_UNKNOWN, because a stored zero would read as
   success on a future that has no result. */
void tazu_future_impl_set_error(struct tazu_future_impl *future, int error_code) {
    s_complete(future, NULL, error_code ? error_code : TAZU_ERROR_UNKNOWN, true);
}

/* |src_address| must point to result_size bytes. For pointer kinds that is the address of the
   pointer variable, not the pointer itself. */
void tazu_future_impl_set_result_by_move(struct tazu_future_impl *future, void *src_address) {
    s_complete(future, src_address, 0, false);
}

/* Returns true when the callback was stored; false when the future is done (nothing stored). */
static bool s_register(struct tazu_future_impl *future, struct s_callback callback) {
    tazu_mutex_lock(&future->lock);
    /* Completion clears the stored callback, so on a finished future this check passes and the
       function returns false. It fires when a second callback is registered while the first is
       still pending. */
    TAZU_FATAL_ASSERT(future->callback.fn == NULL && "Future done callback must only be set once");
    bool stored = false;
    /* Tested under the same lock that s_complete holds while it sets is_done. The callback is thus
       either stored in time for completion to find it, or the caller learns that the future is
       done; it cannot be lost in between. */
    if (!future->is_done) {
        future->callback = callback;
        stored = true;
    }
    tazu_mutex_unlock(&future->lock);
    return stored;
}

/* If the future is already done, |on_done| runs on the calling thread before this function
   returns. Callers must not hold a lock that the callback takes as well. */
void tazu_future_impl_register_callback(
    struct tazu_future_impl *future, tazu_future_callback_fn *on_done, void *user_data) {
    TAZU_PRECONDITION(on_done);
    struct s_callback callback = {.fn = on_done, .user_data = user_data, .kind = S_CALLBACK_DIRECT};
    if (!s_register(future, callback)) {
        s_invoke(future, callback);
    }
}

/* On false the callback is not stored and will not be called, so the caller goes on to handle the
   result itself. This lets a loop over many finished futures run without nesting one callback in
   another. */
bool tazu_future_impl_register_callback_if_not_done(
    struct tazu_future_impl *future, tazu_future_callback_fn *on_done, void *user_data) {
    TAZU_PRECONDITION(on_done);
    struct s_callback callback = {.fn = on_done, .user_data = user_data, .kind = S_CALLBACK_DIRECT};
    return s_register(future, callback);
}

/* Goes through the loop's task queue even if the future is already done and the caller is on the
   loop's thread. No reference is taken on the loop, so the caller has to keep it alive until the
   callback has run. */
void tazu_future_impl_register_event_loop_callback(
    struct tazu_future_impl *future,
    struct tazu_event_loop *event_loop,
    tazu_future_callback_fn *on_done,
    void *user_data) {
    TAZU_PRECONDITION(on_done && event_loop);
    struct s_callback callback = {
        .fn = on_done, .user_data = user_data, .target.event_loop = event_loop, .kind = S_CALLBACK_EVENT_LOOP};
    if (!s_register(future, callback)) {
        s_invoke(future, callback);
    }
}

void tazu_future_impl_register_channel_callback(
    struct tazu_future_impl *future, struct tazu_channel *channel, tazu_future_callback_fn *on_done, void *user_data) {
    TAZU_PRECONDITION(on_done && channel);
    /* The hold must come before registration: as soon as the callback is stored, another thread
       may complete the future, and the channel task would then give back a hold not yet taken. */
    tazu_channel_acquire_hold(channel);
    struct s_callback callback = {
        .fn = on_done, .user_data = user_data, .target.channel = channel, .kind = S_CALLBACK_CHANNEL};
    if (!s_register(future, callback)) {
        s_invoke(future, callback);
    }
}

/* Evaluated by the condition variable with the lock held, so it reads is_done directly. Calling
   tazu_future_impl_is_done here would try to take the lock twice. */
static bool s_is_done_pred(void *ctx) {
    return ((struct tazu_future_impl *)ctx)->is_done;
}

/* Returns true if the future is done and false if the time ran out first. True does not mean
   success; the error still has to be checked. */
bool tazu_future_impl_wait(const struct tazu_future_impl *future, uint64_t timeout_ns) {
    struct tazu_future_impl *mut = (struct tazu_future_impl *)future;
    /* The condition variable takes a signed time. UINT64_MAX, a natural way to ask for no limit,
       would turn into -1 in a plain cast; clamped to INT64_MAX it is a wait of about 292 years. */
    int64_t wait_ns = timeout_ns > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)timeout_ns;
    tazu_mutex_lock(&mut->lock);
    tazu_condition_variable_wait_for_pred(&mut->wait_cvar, &mut->lock, wait_ns, s_is_done_pred, mut);
    /* Read again under the lock and used in place of the wait's return value, so a completion that
       arrives just as the time runs out still counts as done. */
    bool done = mut->is_done;
    tazu_mutex_unlock(&mut->lock);
    return done;
}

/* ---- typed wrappers ---- */

#define S_IMPL(f) ((struct tazu_future_impl *)(f))
#define S_CIMPL(f) ((const struct tazu_future_impl *)(f))

/* Generates the functions that are the same for every result type; setting and getting the result
   differ by type and are written out below. A typed future is the common struct behind a cast
   pointer, so each wrapper may only be given futures made by its own _new function. The size
   passed here must match the type that the setter and getter use. */
#define S_DEFINE_FUTURE_COMMON(NAME, SIZE)                                                                             \
    struct tazu_future_##NAME *tazu_future_##NAME##_new(struct tazu_allocator *alloc) {                                \
        return (struct tazu_future_##NAME *)tazu_future_impl_new_by_value(alloc, SIZE);                                \
    }                                                                                                                  \
    struct tazu_future_##NAME *tazu_future_##NAME##_acquire(struct tazu_future_##NAME *future) {                       \
        return (struct tazu_future_##NAME *)tazu_future_impl_acquire(S_IMPL(future));                                  \
    }                                                                                                                  \
    struct tazu_future_##NAME *tazu_future_##NAME##_release(struct tazu_future_##NAME *future) {                       \
        return (struct tazu_future_##NAME *)tazu_future_impl_release(S_IMPL(future));                                  \
    }                                                                                                                  \
    void tazu_future_##NAME##_set_error(struct tazu_future_##NAME *future, int error_code) {                           \
        tazu_future_impl_set_error(S_IMPL(future), error_code);                                                        \
    }                                                                                                                  \
    bool tazu_future_##NAME##_is_done(const struct tazu_future_##NAME *future) {                                       \
        return tazu_future_impl_is_done(S_CIMPL(future));                                                              \
    }                                                                                                                  \
    int tazu_future_##NAME##_get_error(const struct tazu_future_##NAME *future) {                                      \
        return tazu_future_impl_get_error(S_CIMPL(future));                                                            \
    }                                                                                                                  \
    void tazu_future_##NAME##_register_callback(                                                                       \
        struct tazu_future_##NAME *future, tazu_future_callback_fn *on_done, void *user_data) {                        \
        tazu_future_impl_register_callback(S_IMPL(future), on_done, user_data);                                        \
    }                                                                                                                  \
    bool tazu_future_##NAME##_register_callback_if_not_done(                                                           \
        struct tazu_future_##NAME *future, tazu_future_callback_fn *on_done, void *user_data) {                        \
        return tazu_future_impl_register_callback_if_not_done(S_IMPL(future), on_done, user_data);                     \
    }                                                                                                                  \
    void tazu_future_##NAME##_register_event_loop_callback(                                                            \
        struct tazu_future_##NAME *future,                                                                             \
        struct tazu_event_loop *event_loop,                                                                            \
        tazu_future_callback_fn *on_done,                                                                              \
        void *user_data) {                                                                                             \
        tazu_future_impl_register_event_loop_callback(S_IMPL(future), event_loop, on_done, user_data);                 \
    }                                                                                                                  \
    void tazu_future_##NAME##_register_channel_callback(                                                               \
        struct tazu_future_##NAME *future,                                                                             \
        struct tazu_channel *channel,                                                                                  \
        tazu_future_callback_fn *on_done,                                                                              \
        void *user_data) {                                                                                             \
        tazu_future_impl_register_channel_callback(S_IMPL(future), channel, on_done, user_data);                       \
    }                                                                                                                  \
    bool tazu_future_##NAME##_wait(struct tazu_future_##NAME *future, uint64_t timeout_ns) {                           \
        return tazu_future_impl_wait(S_CIMPL(future), timeout_ns);                                                     \
    }

S_DEFINE_FUTURE_COMMON(bool, sizeof(bool))
S_DEFINE_FUTURE_COMMON(size, sizeof(size_t))
S_DEFINE_FUTURE_COMMON(void, sizeof(bool))

void tazu_future_bool_set_result(struct tazu_future_bool *future, bool result) {
    /* |result| is this function's own copy, so zeroing it after the move does not affect the
       caller's variable. */
    tazu_future_impl_set_result_by_move(S_IMPL(future), &result);
}

/* Reads the value in place and does not move it, so it can be called repeatedly. It asserts if the
   future failed, so check the error first. */
bool tazu_future_bool_get_result(const struct tazu_future_bool *future) {
    return *(const bool *)tazu_future_impl_get_result_address(S_CIMPL(future));
}

void tazu_future_size_set_result(struct tazu_future_size *future, size_t result) {
    tazu_future_impl_set_result_by_move(S_IMPL(future), &result);
}

size_t tazu_future_size_get_result(const struct tazu_future_size *future) {
    return *(const size_t *)tazu_future_impl_get_result_address(S_CIMPL(future));
}

void tazu_future_void_set_result(struct tazu_future_void *future) {
    /* A future without a value still stores one bool, because s_complete requires a source address
       for every success. The value carries no meaning, and there is no getter for it here. */
    bool result = false;
    tazu_future_impl_set_result_by_move(S_IMPL(future), &result);
}
