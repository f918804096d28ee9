#define _GNU_SOURCE /* pthread_setname_np, nanosleep */

#include <tazu/common/thread.h>

#include <tazu/common/allocator.h>
#include <tazu/common/clock.h>
#include <tazu/common/condition_variable.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/common/mutex.h>
#include <tazu/common/string.h>

#include "private/thread_shared.h"

#include <errno.h>
#include <string.h>
#include <time.h>

/* Linux keeps at most 15 bytes of a thread name. */
enum { S_THREAD_NAME_MAX = 15 };

static struct tazu_thread_options s_default_options = {
    .stack_size = 0,
    .cpu_id = -1,
    .join_strategy = TAZU_TJS_MANUAL,
    .name = {.len = 0, .ptr = NULL},
};

struct thread_atexit_callback {
    tazu_thread_atexit_fn *callback;
    void *user_data;
    struct thread_atexit_callback *next;
};

struct thread_wrapper {
    struct tazu_allocator *allocator;
    struct thread_wrapper *next_pending; /* link of the pending-join list */
    tazu_thread_function *func;
    void *arg;
    struct thread_atexit_callback *atexit;
    void (*call_once)(void *);
    void *once_arg;
    struct tazu_string *name;
    struct tazu_thread thread_copy;
    bool membind;
    bool managed;
};

static _Thread_local struct thread_wrapper *tl_wrapper = NULL;

static struct {
    struct tazu_mutex lock;
    struct tazu_condition_variable signal;
    size_t unjoined_count;
    size_t managed_launch_count; /* of unjoined_count, the threads launched managed */
    uint64_t join_timeout_ns;
    struct thread_wrapper *pending_join_head;
} s_registry = {
    .lock = TAZU_MUTEX_INIT,
    .signal = TAZU_CONDITION_VARIABLE_INIT,
    .unjoined_count = 0,
    .managed_launch_count = 0,
    .join_timeout_ns = 0,
    .pending_join_head = NULL,
};

const struct tazu_thread_options *tazu_default_thread_options(void) {
    return &s_default_options;
}

int tazu_thread_init(struct tazu_thread *thread, struct tazu_allocator *allocator) {
    thread->allocator = allocator;
    thread->detach_state = TAZU_THREAD_NOT_CREATED;
    memset(&thread->thread_id, 0, sizeof(thread->thread_id));
    return 0;
}

static void s_free_wrapper(struct thread_wrapper *wrapper) {
    tazu_string_destroy(wrapper->name);
    wrapper->name = NULL;
    tazu_mem_release(wrapper->allocator, wrapper);
}

void tazu_thread_increment_unjoined_count(void) {
    tazu_mutex_lock(&s_registry.lock);
    s_registry.unjoined_count += 1;
    tazu_mutex_unlock(&s_registry.lock);
}

void tazu_thread_decrement_unjoined_count(void) {
    tazu_mutex_lock(&s_registry.lock);
    s_registry.unjoined_count -= 1;
    tazu_condition_variable_notify_all(&s_registry.signal);
    tazu_mutex_unlock(&s_registry.lock);
}

size_t tazu_thread_get_managed_thread_count(void) {
    tazu_mutex_lock(&s_registry.lock);
    size_t count = s_registry.unjoined_count;
    tazu_mutex_unlock(&s_registry.lock);
    return count;
}

void tazu_thread_set_managed_join_timeout_ns(uint64_t timeout_in_ns) {
    tazu_mutex_lock(&s_registry.lock);
    s_registry.join_timeout_ns = timeout_in_ns;
    tazu_mutex_unlock(&s_registry.lock);
}

void tazu_thread_join_and_free_wrapper_list(struct thread_wrapper *list) {
    while (list) {
        struct thread_wrapper *wrapper = list;
        list = wrapper->next_pending;
        wrapper->thread_copy.detach_state = TAZU_THREAD_JOINABLE;
        tazu_thread_join(&wrapper->thread_copy);
        /* A thread that cannot be joined is let go rather than leaked as a zombie. */
        tazu_thread_clean_up(&wrapper->thread_copy);
        s_free_wrapper(wrapper);
        tazu_mutex_lock(&s_registry.lock);
        s_registry.managed_launch_count -= 1;
        tazu_mutex_unlock(&s_registry.lock);
        tazu_thread_decrement_unjoined_count();
    }
}

void tazu_thread_pending_join_add(struct thread_wrapper *wrapper) {
    tazu_mutex_lock(&s_registry.lock);
    struct thread_wrapper *earlier = s_registry.pending_join_head;
    wrapper->next_pending = NULL;
    s_registry.pending_join_head = wrapper;
    /* A waiter in tazu_thread_join_all_managed may now join this thread. */
    tazu_condition_variable_notify_all(&s_registry.signal);
    tazu_mutex_unlock(&s_registry.lock);
    tazu_thread_join_and_free_wrapper_list(earlier);
}

void tazu_thread_initialize_thread_management(void) {
    tazu_mutex_lock(&s_registry.lock);
    s_registry.pending_join_head = NULL;
    tazu_mutex_unlock(&s_registry.lock);
}

/* The count a join waits to see at 0: every unjoined thread, or only those launched managed. */
static size_t s_awaited_count(bool launches_only) {
    return launches_only ? s_registry.managed_launch_count : s_registry.unjoined_count;
}

/* Something to do: every awaited thread is joined, or a finished one waits to be. Waiting only for a count below 2
 * would spin while the last managed thread is still running. */
static bool s_join_work_ready(void *ctx) {
    return s_awaited_count(*(const bool *)ctx) == 0 || s_registry.pending_join_head != NULL;
}

static int s_join_managed(uint64_t timeout, bool launches_only);

int tazu_thread_join_all_managed(void) {
    tazu_mutex_lock(&s_registry.lock);
    uint64_t timeout = s_registry.join_timeout_ns;
    tazu_mutex_unlock(&s_registry.lock);
    return s_join_managed(timeout, false);
}

int tazu_thread_join_managed_launches_within(uint64_t timeout_in_ns) {
    return s_join_managed(timeout_in_ns, true);
}

static int s_join_managed(uint64_t timeout, bool launches_only) {
    uint64_t deadline = 0;
    if (timeout > 0) {
        uint64_t now = 0;
        tazu_sys_clock_get_ticks(&now);
        deadline = now + timeout;
    }

    bool all_in_time = true;
    bool again = true;
    while (again) {
        tazu_mutex_lock(&s_registry.lock);
        if (timeout > 0) {
            uint64_t now = 0;
            tazu_sys_clock_get_ticks(&now);
            int64_t left = now < deadline ? (int64_t)(deadline - now) : 0;
            tazu_condition_variable_wait_for_pred(
                &s_registry.signal, &s_registry.lock, left, s_join_work_ready, &launches_only);
        } else {
            tazu_condition_variable_wait_pred(&s_registry.signal, &s_registry.lock, s_join_work_ready, &launches_only);
        }
        size_t count = s_awaited_count(launches_only);
        uint64_t now = 0;
        tazu_sys_clock_get_ticks(&now);
        bool in_time = timeout == 0 || now < deadline;
        struct thread_wrapper *pending = s_registry.pending_join_head;
        s_registry.pending_join_head = NULL;
        tazu_mutex_unlock(&s_registry.lock);

        tazu_thread_join_and_free_wrapper_list(pending);
        if (!in_time) {
            all_in_time = false;
        }
        again = count > 0 && in_time;
    }
    if (!all_in_time) {
        return tazu_raise_error(TAZU_ERROR_COND_VARIABLE_TIMED_OUT);
    }
    return 0;
}

static void *s_thread_fn(void *arg) {
    struct thread_wrapper *heap_wrapper = arg;
    heap_wrapper->thread_copy.thread_id = pthread_self();
    if (heap_wrapper->name) {
        char name[S_THREAD_NAME_MAX + 1];
        size_t len = heap_wrapper->name->len < S_THREAD_NAME_MAX ? heap_wrapper->name->len : S_THREAD_NAME_MAX;
        memcpy(name, tazu_string_c_str(heap_wrapper->name), len);
        name[len] = '\0';
        pthread_setname_np(pthread_self(), name);
        tazu_string_destroy(heap_wrapper->name);
        heap_wrapper->name = NULL;
    }

    struct thread_wrapper wrapper = *heap_wrapper;
    tl_wrapper = &wrapper;
    bool managed = wrapper.managed;

    wrapper.func(wrapper.arg);

    if (!managed) {
        tazu_mem_release(heap_wrapper->allocator, heap_wrapper);
        heap_wrapper = NULL;
    }

    struct thread_atexit_callback *exit_callback = wrapper.atexit;
    while (exit_callback) {
        struct thread_atexit_callback *next = exit_callback->next;
        tazu_thread_atexit_fn *callback = exit_callback->callback;
        void *user_data = exit_callback->user_data;
        tazu_mem_release(wrapper.allocator, exit_callback);
        callback(user_data);
        exit_callback = next;
    }
    tl_wrapper = NULL;

    if (managed) {
        tazu_thread_pending_join_add(heap_wrapper);
    }
    return NULL;
}

static int s_raise_launch_error(int err) {
    switch (err) {
        case EPERM:
            return tazu_raise_error(TAZU_ERROR_THREAD_NO_PERMISSIONS);
        case ENOMEM:
            return tazu_raise_error(TAZU_ERROR_OOM);
        case EAGAIN:
            return tazu_raise_error(TAZU_ERROR_THREAD_INSUFFICIENT_RESOURCE);
        case EINVAL:
            return tazu_raise_error(TAZU_ERROR_THREAD_INVALID_SETTINGS);
        default:
            return tazu_raise_error(TAZU_ERROR_UNKNOWN);
    }
}

int tazu_thread_launch(
    struct tazu_thread *thread, tazu_thread_function *func, void *arg, const struct tazu_thread_options *options) {

    pthread_attr_t attributes;
    pthread_attr_t *attributes_ptr = NULL;
    struct thread_wrapper *wrapper = NULL;
    bool managed = options && options->join_strategy == TAZU_TJS_MANAGED;
    int err = 0;

    if (managed) {
        thread->detach_state = TAZU_THREAD_MANAGED;
    }

    if (options) {
        err = pthread_attr_init(&attributes);
        if (err) {
            goto on_error;
        }
        attributes_ptr = &attributes;
        if (options->stack_size > 16384) {
            err = pthread_attr_setstacksize(attributes_ptr, (size_t)options->stack_size);
        } else if (options->stack_size == 0) {
            size_t default_size = 0;
            err = pthread_attr_getstacksize(attributes_ptr, &default_size);
            if (!err && default_size < 1024 * 1024) {
                err = pthread_attr_setstacksize(attributes_ptr, 1024 * 1024);
            }
        }
        if (err) {
            goto on_error;
        }
    }

    wrapper = tazu_mem_calloc(thread->allocator, 1, sizeof(struct thread_wrapper));
    wrapper->allocator = thread->allocator;
    wrapper->func = func;
    wrapper->arg = arg;
    wrapper->managed = managed;
    if (options) {
        wrapper->membind = options->cpu_id >= 0;
        if (options->name.len > 0) {
            wrapper->name = tazu_string_new_from_cursor(thread->allocator, &options->name);
        }
    }

    if (managed) {
        tazu_mutex_lock(&s_registry.lock);
        s_registry.managed_launch_count += 1;
        tazu_mutex_unlock(&s_registry.lock);
        tazu_thread_increment_unjoined_count();
    }
    wrapper->thread_copy = *thread;
    err = pthread_create(&thread->thread_id, attributes_ptr, s_thread_fn, wrapper);
    if (err) {
        if (managed) {
            tazu_mutex_lock(&s_registry.lock);
            s_registry.managed_launch_count -= 1;
            tazu_mutex_unlock(&s_registry.lock);
            tazu_thread_decrement_unjoined_count();
        }
        TAZU_LOGF_ERROR(TAZU_LS_COMMON_THREAD, "id=%p: pthread_create() failed with %d", (void *)thread, err);
        goto on_error;
    }
    if (!managed) {
        thread->detach_state = TAZU_THREAD_JOINABLE;
    }

on_error:
    if (attributes_ptr) {
        pthread_attr_destroy(attributes_ptr);
    }
    if (err) {
        if (wrapper) {
            s_free_wrapper(wrapper);
        }
        if (options && options->cpu_id >= 0) {
            TAZU_LOGF_INFO(
                TAZU_LS_COMMON_THREAD,
                "id=%p: Attempting to launch the thread again without pinning to a cpu_id",
                (void *)thread);
            struct tazu_thread_options new_options = *options;
            new_options.cpu_id = -1;
            return tazu_thread_launch(thread, func, arg, &new_options);
        }
        return s_raise_launch_error(err);
    }
    return 0;
}

int tazu_thread_join(struct tazu_thread *thread) {
    if (thread->detach_state != TAZU_THREAD_JOINABLE) {
        return 0;
    }
    int err = pthread_join(thread->thread_id, NULL);
    switch (err) {
        case ESRCH:
            return tazu_raise_error(TAZU_ERROR_THREAD_NO_SUCH_THREAD_ID);
        case EDEADLK:
            return tazu_raise_error(TAZU_ERROR_THREAD_DEADLOCK_DETECTED);
        case EINVAL:
            return tazu_raise_error(TAZU_ERROR_THREAD_NOT_JOINABLE);
        default:
            thread->detach_state = TAZU_THREAD_JOIN_COMPLETED;
            return 0;
    }
}

void tazu_thread_clean_up(struct tazu_thread *thread) {
    if (thread->detach_state == TAZU_THREAD_JOINABLE) {
        pthread_detach(thread->thread_id);
        thread->detach_state = TAZU_THREAD_JOIN_COMPLETED;
    }
}

tazu_thread_id_t tazu_thread_get_id(const struct tazu_thread *thread) {
    return thread->thread_id;
}

enum tazu_thread_detach_state tazu_thread_get_detach_state(const struct tazu_thread *thread) {
    return thread->detach_state;
}

tazu_thread_id_t tazu_thread_current_thread_id(void) {
    return pthread_self();
}

bool tazu_thread_thread_id_equal(tazu_thread_id_t t1, tazu_thread_id_t t2) {
    return pthread_equal(t1, t2) != 0;
}

int tazu_thread_current_sleep(uint64_t nanos) {
    struct timespec duration = {
        .tv_sec = (time_t)(nanos / 1000000000ULL),
        .tv_nsec = (long)(nanos % 1000000000ULL),
    };
    return nanosleep(&duration, NULL);
}

int tazu_thread_current_at_exit(tazu_thread_atexit_fn *callback, void *user_data) {
    if (!tl_wrapper) {
        return tazu_raise_error(TAZU_ERROR_THREAD_NOT_JOINABLE);
    }
    struct thread_atexit_callback *node = tazu_mem_acquire(tl_wrapper->allocator, sizeof(*node));
    node->callback = callback;
    node->user_data = user_data;
    node->next = tl_wrapper->atexit;
    tl_wrapper->atexit = node;
    return 0;
}

int tazu_thread_current_name(struct tazu_allocator *allocator, struct tazu_string **out_name) {
    (void)allocator;
    *out_name = NULL;
    return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
}

int tazu_thread_name(struct tazu_allocator *allocator, tazu_thread_id_t thread_id, struct tazu_string **out_name) {
    (void)allocator;
    (void)thread_id;
    *out_name = NULL;
    return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
}

static void s_call_once_trampoline(void) {
    tl_wrapper->call_once(tl_wrapper->once_arg);
}

int tazu_thread_call_once(tazu_thread_once *flag, void (*call_once)(void *), void *user_data) {
    struct thread_wrapper temporary;
    bool own_record = tl_wrapper == NULL;
    if (own_record) {
        memset(&temporary, 0, sizeof(temporary));
        tl_wrapper = &temporary;
    }
    /* Nested once-calls overwrite the slots; keep the caller's pair so it survives. */
    void (*saved_fn)(void *) = tl_wrapper->call_once;
    void *saved_arg = tl_wrapper->once_arg;
    tl_wrapper->call_once = call_once;
    tl_wrapper->once_arg = user_data;
    int result = pthread_once(flag, s_call_once_trampoline);
    tl_wrapper->call_once = saved_fn;
    tl_wrapper->once_arg = saved_arg;
    if (own_record) {
        tl_wrapper = NULL;
    }
    return result;
}
