/*
 * Runs a chain of handlers, each sitting in a slot, on one event loop. Read messages travel right
 * from slot to slot and write messages travel left, while read windows flow back from right to
 * left to limit how much may be sent. Setup, deferred work, statistics and shutdown run as loop
 * tasks; shutdown passes through the chain rightwards in the read direction, then leftwards in the
 * write direction. Work from other threads enters through a locked list, and a reference count
 * decides when the channel is freed. Slot links, windows and the channel state have no lock and
 * belong to the loop's thread.
 */
#include <tazu/io/channel.h>

#include <tazu/common/atomics.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/io/message_pool.h>

#include <string.h>

/* Read at several moments: when a loop gets its message pool, when a channel with back pressure is
   created, and when a write message is sized. At 16384, the window threshold becomes 32768. */
size_t g_tazu_channel_max_fragment_size = 16384;

/* The numeric order matters, because the code compares states with >=: statistics stop from
   SHUTTING_DOWN on, while window updates go on until SHUT_DOWN. Keep new states in the order a
   channel passes through them. */
enum s_channel_state {
    S_CHANNEL_SETTING_UP = 0,
    S_CHANNEL_ACTIVE = 1,
    S_CHANNEL_SHUTTING_DOWN = 2,
    S_CHANNEL_SHUT_DOWN = 3,
};

/* Identity under which each loop keeps the message pool its channels share. */
static int s_message_pool_key;

/* Carries the shutdown across the turn from the read pass to the write pass. It is embedded in the
   channel, so turning round needs no allocation that could fail in the middle of a shutdown. */
struct shutdown_notification {
    struct tazu_task task;
    int error_code;
    struct tazu_channel_slot *slot;
    bool shutdown_immediately;
};

/* Arguments of the one shutdown a channel accepts. A non-NULL task_fn in its task doubles as the
   mark that shutdown was already requested, so that field must stay zero until then. */
struct shutdown_request {
    struct tazu_channel_task task;
    struct tazu_channel *channel;
    int error_code;
    bool shutdown_immediately;
};

struct tazu_channel {
    struct tazu_allocator *alloc;
    struct tazu_event_loop *loop;
    /* Left end of the slot chain and the only way to reach the slots. A slot that is not linked
       from here is not freed along with the channel. */
    struct tazu_channel_slot *first;
    /* Borrowed from the loop's local storage and shared with other channels on that loop, so
       channel deletion leaves it alone. It is NULL until setup has run. */
    struct tazu_message_pool *msg_pool;
    enum s_channel_state channel_state;
    struct shutdown_notification shutdown_notify_task;
    tazu_channel_on_shutdown_completed_fn *on_shutdown_completed;
    void *shutdown_user_data;
    /* Starts at 2: one hold for the creator, given up through tazu_channel_destroy, and one for
       the setup task. If the creator destroys early, the count goes from 2 to 1 and the channel
       survives until the setup callback has returned. */
    struct tazu_atomic_var refcount;
    struct tazu_task deletion_task;
    struct tazu_task statistics_task;
    struct tazu_crt_statistics_handler *statistics_handler;
    uint64_t statistics_interval_start_time_ms;
    struct tazu_array_list statistic_list;
    /* Tasks handed to the loop but not yet run. Shutdown walks this list to cancel them, so a task
       must be linked here whenever its wrapper task is scheduled on the loop. */
    struct tazu_linked_list channel_thread_tasks;
    struct {
        /* Guards the list, the shut-down flag and the claim on the shutdown request. It is
           released before task callbacks run, so a callback can schedule more work without
           blocking on its own thread. */
        struct tazu_mutex lock;
        struct tazu_linked_list list;
        /* Drains the list on the loop's thread. It is scheduled exactly when the list goes from
           empty to non-empty, so a non-empty list means this task is pending. */
        struct tazu_task scheduling_task;
        struct shutdown_request shutdown_task;
        /* Copy of the shut-down state that other threads may read under the lock, since
           channel_state itself is not protected for them. */
        bool is_channel_shut_down;
    } cross_thread_tasks;
    /* An increment is sent on at once when the slot's window is at or below this size; above it,
       increments are gathered first. Stays 0 without back pressure, where windows are not tracked. */
    size_t window_update_batch_emit_threshold;
    struct tazu_channel_task window_update_task;
    bool read_back_pressure_enabled;
    /* True from scheduling the window update until it starts to run. There is a single embedded
       task for it, and queuing that twice would corrupt the list it is linked in. */
    bool window_update_scheduled;
    struct tazu_task completion_task; /* reports shutdown to the caller */
    int completion_error_code;
};

/* Lives from channel creation until the setup task has called back, and is freed there, whether
   setup worked or not. */
struct setup_args {
    struct tazu_allocator *alloc;
    struct tazu_channel *channel;
    tazu_channel_on_setup_completed_fn *on_setup_completed;
    void *user_data;
    struct tazu_task task;
};

/* Pool and local-storage entry share one allocation, so the loop's removal callback can release
   both through the object pointer. It keeps its own allocator because the pool can outlive the
   channel that created it. */
struct message_pool_local {
    struct tazu_allocator *alloc;
    struct tazu_event_loop_local_object local_object;
    struct tazu_message_pool pool;
};

static void s_schedule_cross_thread_tasks(struct tazu_task *task, void *arg, enum tazu_task_status status);
static void s_final_channel_deletion_task(struct tazu_task *task, void *arg, enum tazu_task_status status);

static void s_on_message_pool_removed(struct tazu_event_loop_local_object *object) {
    struct message_pool_local *local = object->object;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL,
        "static: message pool %p has been purged from the event-loop: likely because of shutdown",
        (void *)&local->pool);
    tazu_message_pool_clean_up(&local->pool);
    tazu_mem_release(local->alloc, local);
}

static void s_on_channel_setup_complete(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct setup_args *setup = arg;
    struct tazu_channel *channel = setup->channel;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL, "id=%p: setup complete, notifying caller.", (void *)channel);
    int error_code = -1;
    /* A canceled setup task skips the pool and reports -1. The callback still runs and the hold is
       still dropped, so the caller hears of a failed setup too. */
    if (status == TAZU_TASK_STATUS_RUN_READY) {
        struct tazu_event_loop_local_object stored;
        /* The first channel on a loop creates the pool and later ones find it here. Its block
           sizes are therefore fixed by the fragment size in force at that first setup, whatever
           the global holds later. */
        if (tazu_event_loop_fetch_local_object(channel->loop, &s_message_pool_key, &stored) == 0) {
            channel->msg_pool = &((struct message_pool_local *)stored.object)->pool;
            TAZU_LOGF_DEBUG(
                TAZU_LS_IO_CHANNEL,
                "id=%p: message pool %p found in event-loop local storage: using it.",
                (void *)channel,
                (void *)channel->msg_pool);
        } else {
            struct message_pool_local *local = tazu_mem_calloc(channel->alloc, 1, sizeof(struct message_pool_local));
            struct tazu_message_pool_creation_args args = {
                .application_data_msg_data_size = g_tazu_channel_max_fragment_size,
                .application_data_msg_count = 4,
                .small_block_msg_data_size = 128,
                .small_block_msg_count = 4,
            };
            if (local != NULL && tazu_message_pool_init(&local->pool, channel->alloc, &args) == 0) {
                local->alloc = channel->alloc;
                local->local_object.key = &s_message_pool_key;
                local->local_object.object = local;
                local->local_object.on_object_removed = s_on_message_pool_removed;
                TAZU_LOGF_DEBUG(
                    TAZU_LS_IO_CHANNEL,
                    "id=%p: no message pool is currently stored in the event-loop local storage, adding %p with max "
                    "message size %zu, message count 4, with 4 small blocks of 128 bytes.",
                    (void *)channel,
                    (void *)&local->pool,
                    g_tazu_channel_max_fragment_size);
                /* Once stored, the pool belongs to the loop and is freed by
                   s_on_message_pool_removed. If storing fails, nobody else owns it, so it is taken
                   apart here and msg_pool stays NULL, which makes setup report an error. */
                if (tazu_event_loop_put_local_object(channel->loop, &local->local_object) == 0) {
                    channel->msg_pool = &local->pool;
                } else {
                    tazu_message_pool_clean_up(&local->pool);
                    tazu_mem_release(channel->alloc, local);
                }
            } else if (local != NULL) {
                tazu_mem_release(channel->alloc, local);
            }
        }
        if (channel->msg_pool != NULL) {
            error_code = 0;
            channel->channel_state = S_CHANNEL_ACTIVE;
        }
    }
    /* The state is already ACTIVE when a successful setup calls back, so the callback can build
       slots and request messages. The hold is dropped only afterwards, because this may be the
       last one and would free the channel. */
    setup->on_setup_completed(channel, error_code, setup->user_data);
    tazu_channel_release_hold(channel);
    tazu_mem_release(setup->alloc, setup);
}

/* Returns before setup is finished; the result arrives through on_setup_completed on the loop. A
   NULL return means that nothing was scheduled and no callback will come. The event loop and the
   setup callback are mandatory, while on_shutdown_completed may be NULL. */
struct tazu_channel *tazu_channel_new(struct tazu_allocator *alloc, const struct tazu_channel_options *creation_args) {
    TAZU_FATAL_ASSERT(creation_args->event_loop);
    TAZU_FATAL_ASSERT(creation_args->on_setup_completed);
    struct tazu_channel *channel = tazu_mem_calloc(alloc, 1, sizeof(struct tazu_channel));
    TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL, "id=%p: Beginning creation and setup of new channel.", (void *)channel);
    channel->alloc = alloc;
    channel->loop = creation_args->event_loop;
    channel->on_shutdown_completed = creation_args->on_shutdown_completed;
    channel->shutdown_user_data = creation_args->shutdown_user_data;
    if (tazu_array_list_init_dynamic(&channel->statistic_list, alloc, 5, sizeof(void *))) {
        goto on_list_error;
    }
    tazu_atomic_init_int(&channel->refcount, 2);
    tazu_linked_list_init(&channel->channel_thread_tasks);
    tazu_linked_list_init(&channel->cross_thread_tasks.list);
    if (tazu_mutex_init(&channel->cross_thread_tasks.lock)) {
        goto on_mutex_error;
    }
    tazu_task_init(
        &channel->cross_thread_tasks.scheduling_task,
        s_schedule_cross_thread_tasks,
        channel,
        "schedule_cross_thread_tasks");
    channel->channel_state = S_CHANNEL_SETTING_UP;
    if (creation_args->enable_read_back_pressure) {
        channel->read_back_pressure_enabled = true;
        channel->window_update_batch_emit_threshold = 2 * g_tazu_channel_max_fragment_size;
    }
    struct setup_args *setup = tazu_mem_calloc(alloc, 1, sizeof(struct setup_args));
    setup->alloc = alloc;
    setup->channel = channel;
    setup->on_setup_completed = creation_args->on_setup_completed;
    setup->user_data = creation_args->setup_user_data;
    tazu_task_init(&setup->task, s_on_channel_setup_complete, setup, "on_channel_setup_complete");
    tazu_event_loop_schedule_task_now(channel->loop, &setup->task);
    return channel;

/* The labels undo in reverse order: a mutex failure frees the list and then the channel, a list
   failure only the channel. A new step that can fail needs its own label above these. */
on_mutex_error:
    tazu_array_list_clean_up(&channel->statistic_list);
on_list_error:
    tazu_mem_release(alloc, channel);
    return NULL;
}

/* Must run on the loop's thread with no holds left. Each right-hand link is read before its slot
   is freed, and the handler goes before the slot that holds it. */
static void s_final_channel_deletion(struct tazu_channel *channel) {
    struct tazu_channel_slot *current = channel->first;
    while (current != NULL) {
        struct tazu_channel_slot *next = current->adj_right;
        if (current->handler != NULL) {
            tazu_channel_handler_destroy(current->handler);
        }
        tazu_mem_release(current->alloc, current);
        current = next;
    }
    channel->first = NULL;
    tazu_array_list_clean_up(&channel->statistic_list);
    tazu_crt_statistics_handler_destroy(channel->statistics_handler);
    channel->statistics_handler = NULL;
    tazu_mutex_clean_up(&channel->cross_thread_tasks.lock);
    tazu_mem_release(channel->alloc, channel);
}

static void s_final_channel_deletion_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    s_final_channel_deletion(arg);
}

void tazu_channel_destroy(struct tazu_channel *channel) {
    TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL, "id=%p: destroying channel.", (void *)channel);
    tazu_channel_release_hold(channel);
}

void tazu_channel_acquire_hold(struct tazu_channel *channel) {
    tazu_atomic_fetch_add(&channel->refcount, 1);
}

void tazu_channel_release_hold(struct tazu_channel *channel) {
    /* The subtraction yields the old value, so 1 means this call dropped the last hold. Whoever
       sees a larger value must not touch the channel again, since another thread may free it at
       any moment. */
    size_t prev = tazu_atomic_fetch_sub(&channel->refcount, 1);
    TAZU_ASSERT(prev != 0);
    if (prev != 1) {
        return;
    }
    /* Handlers are destroyed on the loop's thread, so a last release from elsewhere is carried
       over by a task. That task can be embedded in the channel, because the deletion it runs is
       the last use of the channel. */
    if (tazu_channel_thread_is_callers_thread(channel)) {
        s_final_channel_deletion(channel);
    } else {
        tazu_task_init(&channel->deletion_task, s_final_channel_deletion_task, channel, "final_channel_deletion");
        tazu_event_loop_schedule_task_now(channel->loop, &channel->deletion_task);
    }
}

/* Tasks. */

static void s_channel_task_run(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    struct tazu_channel_task *channel_task = TAZU_CONTAINER_OF(task, struct tazu_channel_task, wrapper_task);
    struct tazu_channel *channel = arg;
    /* Unlink before the callback: it may free the task or schedule it again, and either would
       damage the list if the node were still in it. */
    tazu_linked_list_remove(&channel_task->node);
    enum tazu_task_status final_status =
        channel->channel_state == S_CHANNEL_SHUT_DOWN ? TAZU_TASK_STATUS_CANCELED : status;
    channel_task->task_fn(channel_task, channel_task->arg, final_status);
}

static void s_register_pending_task_cross_thread(struct tazu_channel *channel, struct tazu_channel_task *task) {
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL,
        "id=%p: scheduling task with wrapper task id %p from outside the event-loop thread.",
        (void *)channel,
        (void *)&task->wrapper_task);
    tazu_mutex_lock(&channel->cross_thread_tasks.lock);
    /* Checked under the same lock that sets the flag, so a task is either queued before shutdown
       and canceled by it, or refused here. A refused task runs its callback with CANCELED on the
       calling thread, before the schedule call returns. */
    if (channel->cross_thread_tasks.is_channel_shut_down) {
        tazu_mutex_unlock(&channel->cross_thread_tasks.lock);
        task->task_fn(task, task->arg, TAZU_TASK_STATUS_CANCELED);
        return;
    }
    bool was_empty = tazu_linked_list_empty(&channel->cross_thread_tasks.list);
    tazu_linked_list_push_back(&channel->cross_thread_tasks.list, &task->node);
    if (was_empty) {
        /* Under the lock, so two threads never schedule the one scheduling task twice. */
        tazu_event_loop_schedule_task_now(channel->loop, &channel->cross_thread_tasks.scheduling_task);
    }
    tazu_mutex_unlock(&channel->cross_thread_tasks.lock);
}

static void s_schedule_cross_thread_tasks(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_channel *channel = arg;
    struct tazu_linked_list tasks;
    tazu_linked_list_init(&tasks);
    tazu_mutex_lock(&channel->cross_thread_tasks.lock);
    /* Taking the whole list in one swap keeps the lock short. Tasks added while this batch runs
       find an empty list and schedule this function again. */
    tazu_linked_list_swap_contents(&tasks, &channel->cross_thread_tasks.list);
    enum tazu_task_status final_status =
        channel->channel_state == S_CHANNEL_SHUT_DOWN ? TAZU_TASK_STATUS_CANCELED : status;
    tazu_mutex_unlock(&channel->cross_thread_tasks.lock);
    while (!tazu_linked_list_empty(&tasks)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&tasks);
        struct tazu_channel_task *channel_task = TAZU_CONTAINER_OF(node, struct tazu_channel_task, node);
        /* A timestamp of 0 means now, so the callback runs straight from here without another trip
           through the loop. A task due at 5000000 is instead moved to channel_thread_tasks and
           scheduled for that time. When canceled, both kinds are called at once. */
        if (final_status == TAZU_TASK_STATUS_RUN_READY && channel_task->wrapper_task.timestamp != 0) {
            tazu_linked_list_push_back(&channel->channel_thread_tasks, &channel_task->node);
            tazu_event_loop_schedule_task_future(
                channel->loop, &channel_task->wrapper_task, channel_task->wrapper_task.timestamp);
        } else {
            channel_task->task_fn(channel_task, channel_task->arg, final_status);
        }
    }
}

/* Has to finish before the task is published on a list. The run time is stored in the task itself,
   since a task from another thread is given to the loop only later, when
   s_schedule_cross_thread_tasks reads it back. */
static void s_prepare_task(struct tazu_channel *channel, struct tazu_channel_task *task, uint64_t run_at) {
    tazu_task_init(&task->wrapper_task, s_channel_task_run, channel, task->type_tag);
    task->wrapper_task.timestamp = run_at;
    tazu_linked_list_node_reset(&task->node);
}

static void s_schedule_task(struct tazu_channel *channel, struct tazu_channel_task *task, uint64_t run_at) {
    s_prepare_task(channel, task, run_at);
    if (!tazu_event_loop_thread_is_callers_thread(channel->loop)) {
        s_register_pending_task_cross_thread(channel, task);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL,
        "id=%p: scheduling task with wrapper task id %p.",
        (void *)channel,
        (void *)&task->wrapper_task);
    /* The loop's thread may read channel_state directly. The callback runs inside this call, so
       callers must be ready for their task to be over, and perhaps freed, by the time scheduling
       returns. */
    if (channel->channel_state == S_CHANNEL_SHUT_DOWN) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_CHANNEL,
            "id=%p: Running %s channel task immediately as canceled due to shut down channel",
            (void *)channel,
            task->type_tag);
        task->task_fn(task, task->arg, TAZU_TASK_STATUS_CANCELED);
        return;
    }
    tazu_linked_list_push_back(&channel->channel_thread_tasks, &task->node);
    if (run_at == 0) {
        tazu_event_loop_schedule_task_now(channel->loop, &task->wrapper_task);
    } else {
        tazu_event_loop_schedule_task_future(channel->loop, &task->wrapper_task, run_at);
    }
}

/* Clears the whole structure, including its list node, so it must not be used on a task that is
   still queued. type_tag is kept as a pointer and has to stay valid as long as the task is in use. */
void tazu_channel_task_init(
    struct tazu_channel_task *channel_task, tazu_channel_task_fn *task_fn, void *arg, const char *type_tag) {
    memset(channel_task, 0, sizeof(*channel_task));
    channel_task->task_fn = task_fn;
    channel_task->arg = arg;
    channel_task->type_tag = type_tag;
}

void tazu_channel_schedule_task_now(struct tazu_channel *channel, struct tazu_channel_task *task) {
    s_schedule_task(channel, task, 0);
}

void tazu_channel_schedule_task_future(struct tazu_channel *channel, struct tazu_channel_task *task, uint64_t run_at) {
    s_schedule_task(channel, task, run_at);
}

/* Goes through the locked list even on the loop's own thread. Tasks scheduled this way from
   several threads therefore run in the order in which they entered the list, and not inside this
   call unless the channel is shut down. */
void tazu_channel_schedule_task_now_serialized(struct tazu_channel *channel, struct tazu_channel_task *task) {
    s_prepare_task(channel, task, 0);
    s_register_pending_task_cross_thread(channel, task);
}

/* Shutdown. */

static void s_shutdown_completion_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct tazu_channel *channel = arg;
    /* Takes the front element each time instead of stepping along, because canceling runs
       s_channel_task_run, which unlinks it. The state is SHUT_DOWN by now, so a callback that
       tries to schedule again is canceled at once and the list can only shrink. */
    while (!tazu_linked_list_empty(&channel->channel_thread_tasks)) {
        struct tazu_linked_list_node *node = tazu_linked_list_front(&channel->channel_thread_tasks);
        struct tazu_channel_task *channel_task = TAZU_CONTAINER_OF(node, struct tazu_channel_task, node);
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_CHANNEL,
            "id=%p: during shutdown, canceling task %p",
            (void *)channel,
            (void *)&channel_task->wrapper_task);
        /* The runner unlinks the task and calls it with CANCELED. */
        tazu_event_loop_cancel_task(channel->loop, &channel_task->wrapper_task);
    }
    tazu_mutex_lock(&channel->cross_thread_tasks.lock);
    bool cancel_cross_thread = !tazu_linked_list_empty(&channel->cross_thread_tasks.list);
    tazu_mutex_unlock(&channel->cross_thread_tasks.lock);
    /* The lock is given up first because the canceled task takes it again to drain the list. The
       shut-down flag is already set, so nothing can be added between the check and the cancel. */
    if (cancel_cross_thread) {
        tazu_event_loop_cancel_task(channel->loop, &channel->cross_thread_tasks.scheduling_task);
    }
    /* Last use of the channel here, as the callback may drop the final hold and free it on the
       spot. */
    channel->on_shutdown_completed(channel, channel->completion_error_code, channel->shutdown_user_data);
}

/* Ends the shutdown, on the loop's thread. The state changes first so that callbacks triggered by
   the steps below already see a closed channel; the locked flag then closes the door to other
   threads. The caller is told from a separate task, which lets the handler that finished the write
   pass return before the channel can be freed. */
static void s_mark_shut_down(struct tazu_channel *channel, int error_code) {
    channel->channel_state = S_CHANNEL_SHUT_DOWN;
    TAZU_LOGF_TRACE(TAZU_LS_IO_CHANNEL, "id=%p: shutdown completed", (void *)channel);
    if (channel->statistics_handler != NULL) {
        /* The sampling timer must not fire on a channel that is about to be freed. */
        tazu_event_loop_cancel_task(channel->loop, &channel->statistics_task);
    }
    tazu_mutex_lock(&channel->cross_thread_tasks.lock);
    channel->cross_thread_tasks.is_channel_shut_down = true;
    tazu_mutex_unlock(&channel->cross_thread_tasks.lock);
    if (channel->on_shutdown_completed != NULL) {
        channel->completion_error_code = error_code;
        tazu_task_init(&channel->completion_task, s_shutdown_completion_task, channel, "channel_shutdown_complete");
        tazu_event_loop_schedule_task_now(channel->loop, &channel->completion_task);
    }
}

static void s_shutdown_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    /* The status is not consulted, so a canceled request still begins the shutdown. A channel
       already shutting down or shut down is left as it is. */
    struct shutdown_request *request = arg;
    struct tazu_channel *channel = request->channel;
    if (channel->channel_state != S_CHANNEL_SETTING_UP && channel->channel_state != S_CHANNEL_ACTIVE) {
        return;
    }
    TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL, "id=%p: beginning shutdown process", (void *)channel);
    channel->channel_state = S_CHANNEL_SHUTTING_DOWN;
    struct tazu_channel_slot *slot = channel->first;
    /* A first slot without a handler has nothing to shut down: the channel counts as having no slots. */
    if (slot != NULL && slot->handler != NULL) {
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_CHANNEL,
            "id=%p: shutting down slot %p (the first one) in the read direction",
            (void *)channel,
            (void *)slot);
        tazu_channel_slot_shutdown(slot, TAZU_CHANNEL_DIR_READ, request->error_code, request->shutdown_immediately);
        return;
    }
    s_mark_shut_down(channel, request->error_code);
}

/* May be called from any thread and more than once. Only the first call counts: after calls with
   codes 5 and then 7, shutdown runs with 5 and the second call just returns 0. The return value
   says nothing about completion, which is reported through on_shutdown_completed. */
int tazu_channel_shutdown(struct tazu_channel *channel, int error_code) {
    tazu_mutex_lock(&channel->cross_thread_tasks.lock);
    if (channel->cross_thread_tasks.shutdown_task.task.task_fn != NULL) {
        tazu_mutex_unlock(&channel->cross_thread_tasks.lock);
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_CHANNEL, "id=%p: Channel shutdown is already pending, not scheduling another.", (void *)channel);
        return 0;
    }
    struct shutdown_request *request = &channel->cross_thread_tasks.shutdown_task;
    request->channel = channel;
    request->error_code = error_code;
    request->shutdown_immediately = false;
    tazu_channel_task_init(&request->task, s_shutdown_task, request, "channel_shutdown");
    /* Must be unlocked before scheduling, because off the loop's thread scheduling takes this same
       lock and would deadlock. */
    tazu_mutex_unlock(&channel->cross_thread_tasks.lock);
    TAZU_LOGF_TRACE(TAZU_LS_IO_CHANNEL, "id=%p: channel shutdown task is scheduled", (void *)channel);
    tazu_channel_schedule_task_now(channel, &request->task);
    return 0;
}

/* Begins the write pass at the slot where the read pass ended. That slot and its handler must
   still be in place when the task runs. */
static void s_shutdown_notification_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)status;
    struct tazu_channel *channel = arg;
    struct shutdown_notification *notify = &channel->shutdown_notify_task;
    task->fn = NULL;
    tazu_channel_handler_shutdown(
        notify->slot->handler, notify->slot, TAZU_CHANNEL_DIR_WRITE, notify->error_code, notify->shutdown_immediately);
}

/* Handlers call this when they have finished one direction, and it moves the shutdown on to the
   next slot. With slots A, B and C the order is read A, B, C, then write C, B, A, after which the
   channel is marked shut down. */
int tazu_channel_slot_on_handler_shutdown_complete(
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int err_code,
    bool free_scarce_resources_immediately) {
    struct tazu_channel *channel = slot->channel;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL,
        "id=%p: handler %p shutdown in %s dir completed.",
        (void *)channel,
        (void *)slot->handler,
        dir == TAZU_CHANNEL_DIR_READ ? "read" : "write");
    /* A completion that arrives after the channel has closed is dropped, so the callback is not
       scheduled a second time. */
    if (channel->channel_state == S_CHANNEL_SHUT_DOWN) {
        return 0;
    }
    if (dir == TAZU_CHANNEL_DIR_READ) {
        if (slot->adj_right != NULL && slot->adj_right->handler != NULL) {
            return tazu_channel_slot_shutdown(slot->adj_right, dir, err_code, free_scarce_resources_immediately);
        }
        /* The right end turns the shutdown round; a task keeps the write pass off this call stack. */
        channel->shutdown_notify_task.slot = slot;
        channel->shutdown_notify_task.error_code = err_code;
        channel->shutdown_notify_task.shutdown_immediately = free_scarce_resources_immediately;
        tazu_task_init(
            &channel->shutdown_notify_task.task, s_shutdown_notification_task, channel, "channel_shutdown_write");
        tazu_event_loop_schedule_task_now(channel->loop, &channel->shutdown_notify_task.task);
        return 0;
    }
    if (slot->adj_left != NULL && slot->adj_left->handler != NULL) {
        return tazu_channel_slot_shutdown(slot->adj_left, dir, err_code, free_scarce_resources_immediately);
    }
    /* Reaching the first slot in the write direction means that both passes are over. */
    if (channel->first == slot) {
        s_mark_shut_down(channel, err_code);
    }
    return 0;
}

/* Only starts the shutdown of one slot, which must have a handler. The chain waits until that
   handler reports through tazu_channel_slot_on_handler_shutdown_complete; a handler that does not
   report leaves the channel in SHUTTING_DOWN. */
int tazu_channel_slot_shutdown(
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int err_code,
    bool free_scarce_resources_immediately) {
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL,
        "id=%p: shutting down slot %p, with handler %p in %s direction with error code %d",
        (void *)slot->channel,
        (void *)slot,
        (void *)slot->handler,
        dir == TAZU_CHANNEL_DIR_READ ? "read" : "write",
        err_code);
    return tazu_channel_handler_shutdown(slot->handler, slot, dir, err_code, free_scarce_resources_immediately);
}

/* Accessors. */

struct tazu_event_loop *tazu_channel_get_event_loop(struct tazu_channel *channel) {
    return channel->loop;
}

struct tazu_channel_slot *tazu_channel_get_first_slot(struct tazu_channel *channel) {
    return channel->first;
}

bool tazu_channel_thread_is_callers_thread(struct tazu_channel *channel) {
    return tazu_event_loop_thread_is_callers_thread(channel->loop);
}

int tazu_channel_current_clock_time(struct tazu_channel *channel, uint64_t *time_nanos) {
    return tazu_event_loop_current_clock_time(channel->loop, time_nanos);
}

int tazu_channel_fetch_local_object(
    struct tazu_channel *channel, const void *key, struct tazu_event_loop_local_object *obj) {
    return tazu_event_loop_fetch_local_object(channel->loop, (void *)key, obj);
}

/* The object carries its own key, as the pool entry does in setup, so obj->key must be set before
   the call; the separate argument has no effect. */
int tazu_channel_put_local_object(
    struct tazu_channel *channel, const void *key, struct tazu_event_loop_local_object *obj) {
    (void)key;
    return tazu_event_loop_put_local_object(channel->loop, obj);
}

int tazu_channel_remove_local_object(
    struct tazu_channel *channel, const void *key, struct tazu_event_loop_local_object *removed_obj) {
    return tazu_event_loop_remove_local_object(channel->loop, (void *)key, removed_obj);
}

/* Usable once setup has succeeded, since the pool pointer is set there. The message is stamped
   with this channel because the pool is shared and does not say which channel a message serves. */
struct tazu_io_message *tazu_channel_acquire_message_from_pool(
    struct tazu_channel *channel, enum tazu_io_message_type message_type, size_t size_hint) {
    struct tazu_io_message *message = tazu_message_pool_acquire(channel->msg_pool, message_type, size_hint);
    message->owning_channel = channel;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL,
        "id=%p: acquired message %p of capacity %zu from pool %p. Requested size was %zu",
        (void *)channel,
        (void *)message,
        message->message_data.capacity,
        (void *)channel->msg_pool,
        size_hint);
    return message;
}

/* Statistics. */

static void s_reset_statistics(struct tazu_channel *channel) {
    for (struct tazu_channel_slot *slot = channel->first; slot != NULL; slot = slot->adj_right) {
        if (slot->handler != NULL && slot->handler->vtable->reset_statistics != NULL) {
            slot->handler->vtable->reset_statistics(slot->handler);
        }
    }
}

static void s_gather_statistics_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_channel *channel = arg;
    /* The status is tested first on purpose: canceling this task while a handler is being replaced
       must return before the handler pointer is looked at. Every early return also ends the
       sampling, as the next run is scheduled only at the bottom. */
    if (status != TAZU_TASK_STATUS_RUN_READY || channel->statistics_handler == NULL ||
        channel->channel_state >= S_CHANNEL_SHUTTING_DOWN) {
        return;
    }
    uint64_t now_ns = 0;
    if (tazu_channel_current_clock_time(channel, &now_ns)) {
        return;
    }
    /* Intervals are reported in milliseconds and rounded down: 1500999999 ns gives 1500. The next
       start reuses this end value, so intervals join without gaps. */
    uint64_t now_ms = now_ns / 1000000ULL;
    tazu_array_list_clear(&channel->statistic_list);
    for (struct tazu_channel_slot *slot = channel->first; slot != NULL; slot = slot->adj_right) {
        if (slot->handler != NULL && slot->handler->vtable->gather_statistics != NULL) {
            slot->handler->vtable->gather_statistics(slot->handler, &channel->statistic_list);
        }
    }
    struct tazu_crt_statistics_sample_interval interval = {
        .begin_time_ms = channel->statistics_interval_start_time_ms,
        .end_time_ms = now_ms,
    };
    tazu_crt_statistics_handler_process_statistics(
        channel->statistics_handler, &interval, &channel->statistic_list, channel);
    /* Reset follows processing, so the handler sees the finished interval's figures and the next
       interval starts from a clean count. */
    s_reset_statistics(channel);
    /* Saturating arithmetic keeps a very long interval from wrapping round to a time that is
       already past. An interval of 2000 ms becomes 2000000000 ns, counted from the start of this
       run, not from its end. */
    uint64_t interval_ns = tazu_mul_u64_saturating(
        tazu_crt_statistics_handler_get_report_interval_ms(channel->statistics_handler), 1000000);
    tazu_event_loop_schedule_task_future(
        channel->loop, &channel->statistics_task, tazu_add_u64_saturating(now_ns, interval_ns));
    channel->statistics_interval_start_time_ms = now_ms;
}

/* The channel owns the handler after success and destroys it on replacement or deletion. NULL just
   removes the current one. If the clock cannot be read, -1 is returned with the old handler
   already gone and the new one not taken over. */
int tazu_channel_set_statistics_handler(struct tazu_channel *channel, struct tazu_crt_statistics_handler *handler) {
    TAZU_FATAL_ASSERT(tazu_channel_thread_is_callers_thread(channel));
    if (channel->statistics_handler != NULL) {
        tazu_crt_statistics_handler_destroy(channel->statistics_handler);
        tazu_event_loop_cancel_task(channel->loop, &channel->statistics_task);
        channel->statistics_handler = NULL;
    }
    if (handler == NULL) {
        return 0;
    }
    uint64_t now_ns = 0;
    if (tazu_channel_current_clock_time(channel, &now_ns)) {
        return -1;
    }
    tazu_task_init(&channel->statistics_task, s_gather_statistics_task, channel, "gather_statistics");
    channel->statistics_handler = handler;
    channel->statistics_interval_start_time_ms = now_ns / 1000000ULL;
    s_reset_statistics(channel);
    uint64_t interval_ns =
        tazu_mul_u64_saturating(tazu_crt_statistics_handler_get_report_interval_ms(handler), 1000000);
    tazu_event_loop_schedule_task_future(
        channel->loop, &channel->statistics_task, tazu_add_u64_saturating(now_ns, interval_ns));
    return 0;
}

/* Asks the leftmost handler to read, and only from the loop's thread. A handler without the
   optional trigger_read hook counts as success, while an empty chain is an invalid state. */
int tazu_channel_trigger_read(struct tazu_channel *channel) {
    if (channel == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (!tazu_channel_thread_is_callers_thread(channel)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    struct tazu_channel_slot *slot = channel->first;
    if (slot == NULL || slot->handler == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    if (slot->handler->vtable->trigger_read != NULL) {
        slot->handler->vtable->trigger_read(slot->handler);
    }
    return 0;
}

/* Slots. */

static void s_update_overheads(struct tazu_channel *channel) {
    /* Each slot gets the sum of the overheads to its left, without its own. Handlers with
       overheads 0, 29 and 9 give their slots 0, 0 and 29. Every change to the chain or to a
       handler must run this again, or write messages would be sized wrongly. */
    size_t overhead = 0;
    for (struct tazu_channel_slot *slot = channel->first; slot != NULL; slot = slot->adj_right) {
        slot->upstream_message_overhead = overhead;
        if (slot->handler != NULL) {
            overhead += slot->handler->vtable->message_overhead(slot->handler);
        }
    }
}

struct tazu_channel_slot *tazu_channel_slot_new(struct tazu_channel *channel) {
    struct tazu_channel_slot *slot = tazu_mem_calloc(channel->alloc, 1, sizeof(struct tazu_channel_slot));
    TAZU_LOGF_TRACE(TAZU_LS_IO_CHANNEL, "id=%p: creating new slot %p.", (void *)channel, (void *)slot);
    slot->alloc = channel->alloc;
    slot->channel = channel;
    /* The first slot created becomes the chain by itself. Later ones are loose until one of the
       insert functions links them, and until then deleting the channel does not free them. */
    if (channel->first == NULL) {
        channel->first = slot;
    }
    return slot;
}

int tazu_channel_slot_insert_right(struct tazu_channel_slot *slot, struct tazu_channel_slot *to_add) {
    to_add->adj_right = slot->adj_right;
    if (slot->adj_right != NULL) {
        slot->adj_right->adj_left = to_add;
    }
    slot->adj_right = to_add;
    to_add->adj_left = slot;
    s_update_overheads(slot->channel);
    return 0;
}

int tazu_channel_slot_insert_left(struct tazu_channel_slot *slot, struct tazu_channel_slot *to_add) {
    to_add->adj_left = slot->adj_left;
    if (slot->adj_left != NULL) {
        slot->adj_left->adj_right = to_add;
    }
    slot->adj_left = to_add;
    to_add->adj_right = slot;
    /* Inserting in front of the head moves the head, otherwise the new slot could not be reached
       from the channel. */
    if (slot->channel->first == slot) {
        slot->channel->first = to_add;
    }
    s_update_overheads(slot->channel);
    return 0;
}

int tazu_channel_slot_insert_end(struct tazu_channel *channel, struct tazu_channel_slot *to_add) {
    /* At least one slot must be in the chain, and to_add must not be the head. The very first slot
       is linked by tazu_channel_slot_new, so calling this for it fails with an invalid state. */
    if (channel->first == NULL || channel->first == to_add) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    struct tazu_channel_slot *last = channel->first;
    while (last->adj_right != NULL) {
        last = last->adj_right;
    }
    return tazu_channel_slot_insert_right(last, to_add);
}

/* Unlinks the slot, updates the overheads of the rest, then destroys the handler and frees the
   slot. The pointer is dead afterwards, so a handler that removes its own slot must not touch
   either one again. */
int tazu_channel_slot_remove(struct tazu_channel_slot *slot) {
    struct tazu_channel *channel = slot->channel;
    if (slot->adj_right != NULL) {
        slot->adj_right->adj_left = slot->adj_left;
    }
    if (slot->adj_left != NULL) {
        slot->adj_left->adj_right = slot->adj_right;
    }
    if (channel->first == slot) {
        channel->first = slot->adj_right;
    }
    s_update_overheads(channel);
    if (slot->handler != NULL) {
        tazu_channel_handler_destroy(slot->handler);
    }
    tazu_mem_release(slot->alloc, slot);
    return 0;
}

/* Puts new_slot exactly where the old slot was, with both neighbours and the head updated, before
   the old handler is destroyed. A handler must already be set on new_slot if its overhead is to
   count in this update. */
int tazu_channel_slot_replace(struct tazu_channel_slot *remove, struct tazu_channel_slot *new_slot) {
    struct tazu_channel *channel = remove->channel;
    new_slot->adj_left = remove->adj_left;
    new_slot->adj_right = remove->adj_right;
    if (remove->adj_left != NULL) {
        remove->adj_left->adj_right = new_slot;
    }
    if (remove->adj_right != NULL) {
        remove->adj_right->adj_left = new_slot;
    }
    if (channel->first == remove) {
        channel->first = new_slot;
    }
    s_update_overheads(channel);
    if (remove->handler != NULL) {
        tazu_channel_handler_destroy(remove->handler);
    }
    tazu_mem_release(remove->alloc, remove);
    return 0;
}

/* Offers the handler's initial window as a first increment, which reaches the left neighbour
   through the usual window update. Without back pressure that step does nothing and 0 is returned. */
int tazu_channel_slot_set_handler(struct tazu_channel_slot *slot, struct tazu_channel_handler *handler) {
    slot->handler = handler;
    handler->slot = slot;
    s_update_overheads(slot->channel);
    return tazu_channel_slot_increment_read_window(slot, tazu_channel_handler_initial_window_size(handler));
}

static void s_window_update_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);

static void s_schedule_window_update(struct tazu_channel *channel) {
    channel->window_update_scheduled = true;
    tazu_channel_task_init(&channel->window_update_task, s_window_update_task, channel, "window update task");
    tazu_channel_schedule_task_now(channel, &channel->window_update_task);
}

/* A slot left of |slot| that can take no more: only an update lets anything through it again. The first slot is left
 * out, as nothing sends it reads. */
static bool s_closed_window_to_the_left(struct tazu_channel_slot *slot) {
    for (struct tazu_channel_slot *left = slot->adj_left; left != NULL && left->adj_left != NULL;
         left = left->adj_left) {
        if (left->window_size == 0) {
            return true;
        }
    }
    return false;
}

static bool s_batched_from(struct tazu_channel_slot *slot) {
    for (; slot != NULL; slot = slot->adj_right) {
        if (slot->current_window_update_batch_size > 0) {
            return true;
        }
    }
    return false;
}

/* Read messages need a handler in the slot to the right, write messages one in the slot to the
   left. Only the read direction is limited by a window. */
int tazu_channel_slot_send_message(
    struct tazu_channel_slot *slot, struct tazu_io_message *message, enum tazu_channel_direction dir) {
    struct tazu_channel *channel = slot->channel;
    if (dir == TAZU_CHANNEL_DIR_READ) {
        struct tazu_channel_slot *right = slot->adj_right;
        TAZU_ASSERT(right != NULL && right->handler != NULL);
        size_t len = message->message_data.len;
        /* A message may use up the window exactly: 100 bytes pass a window of 100 and close it,
           while 101 are refused. A refused message leaves the window unchanged and does not reach
           the next handler. */
        if (channel->read_back_pressure_enabled && right->window_size < len) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_CHANNEL,
                "id=%p: sending message of size %zu, from slot %p to slot %p with handler %p, but this would exceed "
                "the channel's read window, this is always a programming error.",
                (void *)channel,
                len,
                (void *)slot,
                (void *)right,
                (void *)right->handler);
            return tazu_raise_error(TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW);
        }
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_CHANNEL,
            "id=%p: sending read message of size %zu, from slot %p to slot %p with handler %p.",
            (void *)channel,
            len,
            (void *)slot,
            (void *)right,
            (void *)right->handler);
        if (channel->read_back_pressure_enabled) {
            /* Charged before the handler runs, so an increment it makes while processing is judged
               against the reduced window. */
            right->window_size -= len;
            /* Increments batched at or beyond a window that has just closed would otherwise wait for the next one. */
            if (right->window_size == 0 && !channel->window_update_scheduled && s_batched_from(right)) {
                s_schedule_window_update(channel);
            }
        }
        return tazu_channel_handler_process_read_message(right->handler, right, message);
    }
    struct tazu_channel_slot *left = slot->adj_left;
    TAZU_ASSERT(left != NULL && left->handler != NULL);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL,
        "id=%p: sending write message of size %zu, from slot %p to slot %p with handler %p.",
        (void *)channel,
        message->message_data.len,
        (void *)slot,
        (void *)left,
        (void *)left->handler);
    return tazu_channel_handler_process_write_message(left->handler, left, message);
}

static void s_window_update_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_channel *channel = arg;
    /* Cleared before any handler is called, so increments made during the pass can schedule
       another update. */
    channel->window_update_scheduled = false;
    if (status != TAZU_TASK_STATUS_RUN_READY || channel->channel_state >= S_CHANNEL_SHUT_DOWN) {
        return;
    }
    struct tazu_channel_slot *slot = channel->first;
    /* Starts at the right end because a left handler usually answers an increment by enlarging its
       own slot's batch. Walking leftwards picks that batch up in the same pass, so one task can
       carry room along the whole chain. */
    while (slot != NULL && slot->adj_right != NULL) {
        slot = slot->adj_right;
    }
    for (; slot != NULL && slot->adj_left != NULL; slot = slot->adj_left) {
        struct tazu_channel_slot *left = slot->adj_left;
        if (left->handler == NULL) {
            continue;
        }
        /* The batch is taken and zeroed before the call, so what the handler adds meanwhile is
           kept for later. With a window of 1000 and a batch of 500, the slot then has 1500 and its
           left neighbour is told 500. */
        size_t batch = slot->current_window_update_batch_size;
        slot->window_size = tazu_add_size_saturating(slot->window_size, batch);
        slot->current_window_update_batch_size = 0;
        if (tazu_channel_handler_increment_read_window(left->handler, left, batch)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_CHANNEL,
                "channel %p: channel update task failed with status %d",
                (void *)channel,
                tazu_last_error());
            /* Shutdown is only scheduled here, so the pass stops at once instead of passing
               increments on to handlers further left. */
            tazu_channel_shutdown(channel, tazu_last_error());
            return;
        }
    }
}

/* Adds room for reads into this slot; the window itself grows only when the update task runs. With
   a threshold of 32768, an increment of 1000 is sent on at a window of 20000 but normally held
   back at 50000. Ignored without back pressure and after shutdown; the sum saturates instead of
   wrapping. */
int tazu_channel_slot_increment_read_window(struct tazu_channel_slot *slot, size_t window) {
    struct tazu_channel *channel = slot->channel;
    if (!channel->read_back_pressure_enabled || channel->channel_state >= S_CHANNEL_SHUT_DOWN) {
        return 0;
    }
    slot->current_window_update_batch_size = tazu_add_size_saturating(slot->current_window_update_batch_size, window);
    /* Batching holds small increments back while this slot has room, but not while a slot to its left is closed:
     * nothing would reach this slot to use its room, and no later increment would come to send the batch. */
    if (!channel->window_update_scheduled &&
        (slot->window_size <= channel->window_update_batch_emit_threshold || s_closed_window_to_the_left(slot))) {
        s_schedule_window_update(channel);
    }
    return 0;
}

/* Tells how much may be sent to the right now, not counting increments still batched. SIZE_MAX
   stands for no limit when back pressure is off. */
size_t tazu_channel_slot_downstream_read_window(struct tazu_channel_slot *slot) {
    if (!slot->channel->read_back_pressure_enabled) {
        return SIZE_MAX;
    }
    TAZU_ASSERT(slot->adj_right != NULL);
    return slot->adj_right->window_size;
}

size_t tazu_channel_slot_upstream_message_overhead(struct tazu_channel_slot *slot) {
    return slot->upstream_message_overhead;
}

/* Leaves room for the bytes that handlers to the left will add, so the finished message still fits
   in one fragment. With a limit of 16384 and 29 bytes of overhead, it asks for 16355. */
struct tazu_io_message *tazu_channel_slot_acquire_max_message_for_write(struct tazu_channel_slot *slot) {
    size_t overhead = tazu_channel_slot_upstream_message_overhead(slot);
    TAZU_FATAL_ASSERT_WITH_TEXT(
        overhead < g_tazu_channel_max_fragment_size,
        "overhead < g_tazu_channel_max_fragment_size && \"Upstream overhead cannot exceed channel's max message "
        "size\"");
    return tazu_channel_acquire_message_from_pool(
        slot->channel, TAZU_IO_MESSAGE_APPLICATION_DATA, g_tazu_channel_max_fragment_size - overhead);
}

/* Handler dispatch. */

int tazu_channel_handler_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    /* This entry is called without a NULL test, like those for writing, windows, shutdown, message
       overhead and destruction, so a handler must provide them. Only trigger_read,
       gather_statistics and reset_statistics are optional. */
    return handler->vtable->process_read_message(handler, slot, message);
}

int tazu_channel_handler_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    return handler->vtable->process_write_message(handler, slot, message);
}

int tazu_channel_handler_increment_read_window(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    return handler->vtable->increment_read_window(handler, slot, size);
}

int tazu_channel_handler_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool free_scarce_resources_immediately) {
    /* The return value covers just the start; the end of the handler's shutdown is reported
       separately and may come later. */
    return handler->vtable->shutdown(handler, slot, dir, error_code, free_scarce_resources_immediately);
}

size_t tazu_channel_handler_initial_window_size(struct tazu_channel_handler *handler) {
    return handler->vtable->initial_window_size(handler);
}

void tazu_channel_handler_destroy(struct tazu_channel_handler *handler) {
    /* Frees the handler's side only. The slot is a separate allocation, released by the caller
       after this returns. */
    handler->vtable->destroy(handler);
}
