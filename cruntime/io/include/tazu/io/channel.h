#ifndef TAZU_IO_CHANNEL_H
#define TAZU_IO_CHANNEL_H

/* A channel: a pipeline of handlers bound to one event loop. Slots run from the transport end (left, the first slot)
 * to the application end (right). Reads travel right, writes left. Everything runs on the loop thread except
 * scheduling, tazu_channel_shutdown and holds. */

#include <tazu/common/array_list.h>
#include <tazu/common/statistics.h>
#include <tazu/common/task_scheduler.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/io.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_channel_direction {
    TAZU_CHANNEL_DIR_READ = 0,
    TAZU_CHANNEL_DIR_WRITE = 1,
};

struct tazu_channel;
struct tazu_channel_slot;
struct tazu_channel_handler;

typedef void(tazu_channel_on_setup_completed_fn)(struct tazu_channel *channel, int error_code, void *user_data);
typedef void(tazu_channel_on_shutdown_completed_fn)(struct tazu_channel *channel, int error_code, void *user_data);

struct tazu_channel_handler_vtable {
    int (*process_read_message)(
        struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message);
    int (*process_write_message)(
        struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message);
    int (*increment_read_window)(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size);
    /* Must end, now or later, with tazu_channel_slot_on_handler_shutdown_complete. */
    int (*shutdown)(
        struct tazu_channel_handler *handler,
        struct tazu_channel_slot *slot,
        enum tazu_channel_direction dir,
        int error_code,
        bool free_scarce_resources_immediately);
    size_t (*initial_window_size)(struct tazu_channel_handler *handler);
    size_t (*message_overhead)(struct tazu_channel_handler *handler);
    void (*destroy)(struct tazu_channel_handler *handler);
    void (*reset_statistics)(struct tazu_channel_handler *handler);                                 /* may be NULL */
    void (*gather_statistics)(struct tazu_channel_handler *handler, struct tazu_array_list *stats); /* may be NULL */
    void (*trigger_read)(struct tazu_channel_handler *handler);                                     /* may be NULL */
};

struct tazu_channel_handler {
    const struct tazu_channel_handler_vtable *vtable;
    struct tazu_allocator *alloc;
    struct tazu_channel_slot *slot;
    void *impl;
};

struct tazu_channel_slot {
    struct tazu_allocator *alloc;
    struct tazu_channel *channel;
    struct tazu_channel_slot *adj_left;
    struct tazu_channel_slot *adj_right;
    struct tazu_channel_handler *handler;
    size_t window_size;
    size_t upstream_message_overhead;
    size_t current_window_update_batch_size;
};

struct tazu_channel_task;
typedef void(tazu_channel_task_fn)(struct tazu_channel_task *channel_task, void *arg, enum tazu_task_status status);

struct tazu_channel_task {
    struct tazu_task wrapper_task;
    tazu_channel_task_fn *task_fn;
    void *arg;
    const char *type_tag;
    struct tazu_linked_list_node node;
};

struct tazu_channel_options {
    struct tazu_event_loop *event_loop;
    tazu_channel_on_setup_completed_fn *on_setup_completed;
    tazu_channel_on_shutdown_completed_fn *on_shutdown_completed;
    void *setup_user_data;
    void *shutdown_user_data;
    bool enable_read_back_pressure;
};

extern size_t g_tazu_channel_max_fragment_size;

/* NULL on failure. |on_setup_completed| runs later on the loop thread, with -1 as error when set-up failed. */
struct tazu_channel *tazu_channel_new(struct tazu_allocator *alloc, const struct tazu_channel_options *creation_args);
/* Releases the caller's hold; the memory goes when every hold is released. */
void tazu_channel_destroy(struct tazu_channel *channel);
void tazu_channel_acquire_hold(struct tazu_channel *channel);
void tazu_channel_release_hold(struct tazu_channel *channel);
/* Any thread; only the first error code counts. Returns 0. */
int tazu_channel_shutdown(struct tazu_channel *channel, int error_code);

struct tazu_event_loop *tazu_channel_get_event_loop(struct tazu_channel *channel);
struct tazu_channel_slot *tazu_channel_get_first_slot(struct tazu_channel *channel);
bool tazu_channel_thread_is_callers_thread(struct tazu_channel *channel);
int tazu_channel_current_clock_time(struct tazu_channel *channel, uint64_t *time_nanos);
int tazu_channel_fetch_local_object(
    struct tazu_channel *channel, const void *key, struct tazu_event_loop_local_object *obj);
int tazu_channel_put_local_object(
    struct tazu_channel *channel, const void *key, struct tazu_event_loop_local_object *obj);
int tazu_channel_remove_local_object(
    struct tazu_channel *channel, const void *key, struct tazu_event_loop_local_object *removed_obj);

/* A message of at least min(size, max fragment) bytes, owned by the caller. Never NULL. */
struct tazu_io_message *tazu_channel_acquire_message_from_pool(
    struct tazu_channel *channel, enum tazu_io_message_type message_type, size_t size_hint);

void tazu_channel_task_init(
    struct tazu_channel_task *channel_task, tazu_channel_task_fn *task_fn, void *arg, const char *type_tag);
/* Any thread. On a shut-down channel the task runs at once with TAZU_TASK_STATUS_CANCELED. */
void tazu_channel_schedule_task_now(struct tazu_channel *channel, struct tazu_channel_task *task);
void tazu_channel_schedule_task_future(struct tazu_channel *channel, struct tazu_channel_task *task, uint64_t run_at);
/* Keeps submission order even from the loop thread. */
void tazu_channel_schedule_task_now_serialized(struct tazu_channel *channel, struct tazu_channel_task *task);

int tazu_channel_set_statistics_handler(struct tazu_channel *channel, struct tazu_crt_statistics_handler *handler);
/* Loop thread only; -1 with TAZU_ERROR_INVALID_STATE when there is no first handler. */
int tazu_channel_trigger_read(struct tazu_channel *channel);

struct tazu_channel_slot *tazu_channel_slot_new(struct tazu_channel *channel);
int tazu_channel_slot_insert_right(struct tazu_channel_slot *slot, struct tazu_channel_slot *to_add);
int tazu_channel_slot_insert_left(struct tazu_channel_slot *slot, struct tazu_channel_slot *to_add);
/* -1 with TAZU_ERROR_INVALID_STATE when the channel has no first slot or |to_add| is it. */
int tazu_channel_slot_insert_end(struct tazu_channel *channel, struct tazu_channel_slot *to_add);
int tazu_channel_slot_remove(struct tazu_channel_slot *slot);
int tazu_channel_slot_replace(struct tazu_channel_slot *remove, struct tazu_channel_slot *new_slot);
int tazu_channel_slot_set_handler(struct tazu_channel_slot *slot, struct tazu_channel_handler *handler);
/* The receiver's result; on failure the caller still owns |message|. A read larger than the receiver's window fails
 * with TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW. */
int tazu_channel_slot_send_message(
    struct tazu_channel_slot *slot, struct tazu_io_message *message, enum tazu_channel_direction dir);
int tazu_channel_slot_increment_read_window(struct tazu_channel_slot *slot, size_t window);
size_t tazu_channel_slot_downstream_read_window(struct tazu_channel_slot *slot);
size_t tazu_channel_slot_upstream_message_overhead(struct tazu_channel_slot *slot);
struct tazu_io_message *tazu_channel_slot_acquire_max_message_for_write(struct tazu_channel_slot *slot);
int tazu_channel_slot_shutdown(
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int err_code,
    bool free_scarce_resources_immediately);
int tazu_channel_slot_on_handler_shutdown_complete(
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int err_code,
    bool free_scarce_resources_immediately);

int tazu_channel_handler_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message);
int tazu_channel_handler_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message);
int tazu_channel_handler_increment_read_window(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size);
int tazu_channel_handler_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool free_scarce_resources_immediately);
size_t tazu_channel_handler_initial_window_size(struct tazu_channel_handler *handler);
void tazu_channel_handler_destroy(struct tazu_channel_handler *handler);

#ifdef __cplusplus
}
#endif

#endif
