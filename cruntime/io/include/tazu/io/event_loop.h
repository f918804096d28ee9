#ifndef TAZU_IO_EVENT_LOOP_H
#define TAZU_IO_EVENT_LOOP_H

/* Event loops (one thread that waits for descriptor readiness and runs tasks) and reference-counted groups of them.
 * Callbacks run only on the loop's thread. Scheduling, cancelling, subscribing, stop and is_on_callers_thread may be
 * called from any thread. */

#include <tazu/common/array_list.h>
#include <tazu/common/atomics.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/task_scheduler.h>
#include <tazu/common/thread.h>
#include <tazu/io/io.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_io_event_type {
    TAZU_IO_EVENT_TYPE_READABLE = 1,
    TAZU_IO_EVENT_TYPE_WRITABLE = 2,
    TAZU_IO_EVENT_TYPE_REMOTE_HANG_UP = 4,
    TAZU_IO_EVENT_TYPE_CLOSED = 8,
    TAZU_IO_EVENT_TYPE_ERROR = 16,
};

enum tazu_event_loop_type {
    TAZU_EVENT_LOOP_PLATFORM_DEFAULT = 0,
    TAZU_EVENT_LOOP_EPOLL = 1,
    TAZU_EVENT_LOOP_IOCP = 2,
    TAZU_EVENT_LOOP_KQUEUE = 3,
    TAZU_EVENT_LOOP_DISPATCH_QUEUE = 4,
};

struct tazu_event_loop;

typedef int(tazu_io_clock_fn)(uint64_t *timestamp);
typedef void(tazu_event_loop_on_event_fn)(
    struct tazu_event_loop *event_loop, struct tazu_io_handle *handle, int events, void *user_data);

struct tazu_event_loop_vtable {
    void (*destroy)(struct tazu_event_loop *event_loop);
    int (*run)(struct tazu_event_loop *event_loop);
    int (*stop)(struct tazu_event_loop *event_loop);
    int (*wait_for_stop_completion)(struct tazu_event_loop *event_loop);
    void (*schedule_task_now)(struct tazu_event_loop *event_loop, struct tazu_task *task);
    void (*schedule_task_future)(struct tazu_event_loop *event_loop, struct tazu_task *task, uint64_t run_at_nanos);
    void (*cancel_task)(struct tazu_event_loop *event_loop, struct tazu_task *task);
    int (*connect_to_io_completion_port)(struct tazu_event_loop *event_loop, struct tazu_io_handle *handle);
    int (*subscribe_to_io_events)(
        struct tazu_event_loop *event_loop,
        struct tazu_io_handle *handle,
        int events,
        tazu_event_loop_on_event_fn *on_event,
        void *user_data);
    int (*unsubscribe_from_io_events)(struct tazu_event_loop *event_loop, struct tazu_io_handle *handle);
    void (*free_io_event_resources)(void *user_data);
    bool (*is_on_callers_thread)(struct tazu_event_loop *event_loop);
};

struct tazu_event_loop {
    const struct tazu_event_loop_vtable *vtable;
    struct tazu_allocator *alloc;
    tazu_io_clock_fn *clock;
    struct tazu_hash_table local_data;
    struct tazu_atomic_var current_load_factor;
    uint64_t latest_tick_start;
    size_t current_tick_latency_sum;
    struct tazu_atomic_var next_flush_time;
    void *impl_data;
};

struct tazu_event_loop_local_object;
typedef void(tazu_event_loop_on_local_object_removed_fn)(struct tazu_event_loop_local_object *);

struct tazu_event_loop_local_object {
    const void *key;
    void *object;
    tazu_event_loop_on_local_object_removed_fn *on_object_removed;
};

struct tazu_event_loop_options {
    tazu_io_clock_fn *clock;
    const struct tazu_thread_options *thread_options; /* NULL = default thread options */
    enum tazu_event_loop_type type;
};

typedef struct tazu_event_loop *(
    tazu_new_event_loop_fn)(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options, void *new_loop_user_data);

typedef void(tazu_shutdown_callback_fn)(void *user_data);

struct tazu_shutdown_callback_options {
    tazu_shutdown_callback_fn *shutdown_callback_fn;
    void *shutdown_callback_user_data;
};

struct tazu_event_loop_group {
    struct tazu_allocator *allocator;
    struct tazu_array_list event_loops;
    struct tazu_ref_count ref_count;
    struct tazu_shutdown_callback_options shutdown_options;
};

struct tazu_event_loop_group_options {
    uint16_t loop_count; /* 0 = processor count halved (at least 1) */
    enum tazu_event_loop_type type;
    const struct tazu_shutdown_callback_options *shutdown_options;
    uint16_t *cpu_group;              /* NULL = not pinned */
    tazu_io_clock_fn *clock_override; /* NULL = tazu_high_res_clock_get_ticks */
};

/* Resolves the type (epoll is this platform's default) and constructs it; NULL with the error set. */
struct tazu_event_loop *
tazu_event_loop_new(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options);
struct tazu_event_loop *tazu_event_loop_new_default(struct tazu_allocator *alloc, tazu_io_clock_fn *clock);
struct tazu_event_loop *
tazu_event_loop_new_with_epoll(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options);
/* Refused here: each returns NULL with TAZU_ERROR_PLATFORM_NOT_SUPPORTED. */
struct tazu_event_loop *
tazu_event_loop_new_with_kqueue(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options);
struct tazu_event_loop *
tazu_event_loop_new_with_iocp(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options);
struct tazu_event_loop *
tazu_event_loop_new_with_dispatch_queue(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options);
/* A valid type becomes the process default; an invalid one resets it to 0. Returns the validation result. */
int tazu_event_loop_override_default_type(enum tazu_event_loop_type default_type_override);

int tazu_event_loop_init_base(
    struct tazu_event_loop *event_loop, struct tazu_allocator *alloc, tazu_io_clock_fn *clock);
struct tazu_event_loop *tazu_event_loop_new_base(
    struct tazu_allocator *alloc, tazu_io_clock_fn *clock, const struct tazu_event_loop_vtable *vtable, void *impl);
void tazu_event_loop_clean_up_base(struct tazu_event_loop *event_loop);
void *tazu_event_loop_get_impl(struct tazu_event_loop *event_loop);

void tazu_event_loop_destroy(struct tazu_event_loop *event_loop);
int tazu_event_loop_run(struct tazu_event_loop *event_loop);
int tazu_event_loop_stop(struct tazu_event_loop *event_loop);
int tazu_event_loop_wait_for_stop_completion(struct tazu_event_loop *event_loop);
void tazu_event_loop_schedule_task_now(struct tazu_event_loop *event_loop, struct tazu_task *task);
void tazu_event_loop_schedule_task_future(struct tazu_event_loop *event_loop, struct tazu_task *task, uint64_t run_at);
/* Loop thread only: the task runs at once with TAZU_TASK_STATUS_CANCELED. */
void tazu_event_loop_cancel_task(struct tazu_event_loop *event_loop, struct tazu_task *task);
int tazu_event_loop_connect_handle_to_io_completion_port(
    struct tazu_event_loop *event_loop, struct tazu_io_handle *handle);
/* Asynchronous: failures arrive later as TAZU_IO_EVENT_TYPE_ERROR through |on_event|. */
int tazu_event_loop_subscribe_to_io_events(
    struct tazu_event_loop *event_loop,
    struct tazu_io_handle *handle,
    int events,
    tazu_event_loop_on_event_fn *on_event,
    void *user_data);
/* Loop thread only: takes effect at once (events already gathered for this wake-up are dropped); the per-handle
 * record is freed by a task. */
int tazu_event_loop_unsubscribe_from_io_events(struct tazu_event_loop *event_loop, struct tazu_io_handle *handle);
void tazu_event_loop_free_io_event_resources(struct tazu_event_loop *event_loop, struct tazu_io_handle *handle);
bool tazu_event_loop_thread_is_callers_thread(struct tazu_event_loop *event_loop);
int tazu_event_loop_current_clock_time(struct tazu_event_loop *event_loop, uint64_t *time_nanos);

/* Local objects (loop thread only). Fetch fails with TAZU_ERROR_INVALID_ARGUMENT for a missing key. */
int tazu_event_loop_fetch_local_object(
    struct tazu_event_loop *event_loop, void *key, struct tazu_event_loop_local_object *obj);
int tazu_event_loop_put_local_object(struct tazu_event_loop *event_loop, struct tazu_event_loop_local_object *obj);
int tazu_event_loop_remove_local_object(
    struct tazu_event_loop *event_loop, void *key, struct tazu_event_loop_local_object *removed_obj);

void tazu_event_loop_register_tick_start(struct tazu_event_loop *event_loop);
void tazu_event_loop_register_tick_end(struct tazu_event_loop *event_loop);
size_t tazu_event_loop_get_load_factor(struct tazu_event_loop *event_loop);

struct tazu_event_loop_group *
tazu_event_loop_group_new(struct tazu_allocator *alloc, const struct tazu_event_loop_group_options *options);
struct tazu_event_loop_group *tazu_event_loop_group_new_internal(
    struct tazu_allocator *allocator,
    const struct tazu_event_loop_group_options *options,
    tazu_new_event_loop_fn *new_loop_fn,
    void *new_loop_user_data);
struct tazu_event_loop_group *tazu_event_loop_group_new_default(
    struct tazu_allocator *alloc, uint16_t max_threads, const struct tazu_shutdown_callback_options *shutdown_options);
struct tazu_event_loop_group *tazu_event_loop_group_new_default_pinned_to_cpu_group(
    struct tazu_allocator *alloc,
    uint16_t max_threads,
    uint16_t cpu_group,
    const struct tazu_shutdown_callback_options *shutdown_options);
struct tazu_event_loop_group *tazu_event_loop_group_acquire(struct tazu_event_loop_group *el_group);
/* The last release destroys the loops on a thread of its own, then calls the shutdown callback. */
void tazu_event_loop_group_release(struct tazu_event_loop_group *el_group);
size_t tazu_event_loop_group_get_loop_count(struct tazu_event_loop_group *el_group);
/* NULL with TAZU_ERROR_INVALID_INDEX past the end. */
struct tazu_event_loop *tazu_event_loop_group_get_loop_at(struct tazu_event_loop_group *el_group, size_t index);
/* The less loaded of two loops picked at random; NULL for an empty group. */
struct tazu_event_loop *tazu_event_loop_group_get_next_loop(struct tazu_event_loop_group *el_group);

#ifdef __cplusplus
}
#endif

#endif
