/*
 * Runs one thread that waits on epoll for I/O events and timers, and gives callers a vtable for
 * scheduling tasks and subscribing handles on it. Each pass of the main loop waits, calls the
 * handlers of ready handles, takes over tasks queued by other threads, runs the due tasks and
 * works out the next wait from the scheduler. Scheduling on the loop thread goes straight to the
 * scheduler; from elsewhere it goes through a mutex-guarded list and an eventfd that wakes the
 * thread. Registering a handle and freeing its data are tasks too. A loop is created, run, stopped
 * and joined, and destroying it does the last two steps itself.
 */
#include "epoll_event_loop_private.h"

#include <tazu/common/clock.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>

#include <errno.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

enum {
    /* Bounds one epoll_wait and the two stack arrays in s_main_loop. If more descriptors are
       ready, the rest stay ready in the kernel and come with the next wait. */
    S_MAX_EVENTS = 100,
    S_DEFAULT_TIMEOUT_SEC = 100,
    S_THREAD_NAME_CAPACITY = 16, /* Linux keeps 15 characters of a thread name */
};

/* A loop goes from ready to running in s_run, to stopping in s_stop, and back to ready once
   s_wait_for_stop_completion has joined the thread. */
enum s_loop_state {
    S_STATE_READY_TO_RUN = 0,
    S_STATE_RUNNING = 1,
    S_STATE_STOPPING = 2,
};

/* SUBSCRIBED means that the descriptor was added to the epoll set. The last state tells a
   subscribe task that has not run yet, and the dispatch loop, to leave the handle alone. */
enum s_handle_state {
    S_HANDLE_UNSUBSCRIBED = 0,
    S_HANDLE_SUBSCRIBED = 1,
    S_HANDLE_UNSUBSCRIBED_FOR_GOOD = 2,
};

/* While the thread runs, cross_thread_data is shared under its mutex. The scheduler,
   connected_handle_count and thread_data_state have no lock and belong to the loop thread; after
   the join, the thread that stops or destroys the loop may touch them. */
struct epoll_loop {
    struct tazu_thread thread;
    tazu_thread_id_t thread_joined_to;
    tazu_thread_id_t loop_thread_id;
    struct tazu_atomic_var running_thread_id; /* tazu_thread_id_t *, or NULL */
    int epoll_fd;
    int wakeup_fd; /* eventfd: one write wakes the thread for any number of handed-over tasks */
    struct {
        struct tazu_mutex mutex;
        /* True from the moment a thread takes on the job of waking the loop until the loop
           collects the list. Whoever finds it true skips the eventfd write. */
        bool thread_signaled;
        struct tazu_linked_list tasks_to_schedule;
        enum s_loop_state state;
    } cross_thread_data;
    struct tazu_task_scheduler scheduler;
    size_t connected_handle_count;
    /* The loop thread's own copy of the state, so the loop condition needs no lock. It follows
       cross_thread_data.state in s_process_cross_thread_data. */
    enum s_loop_state thread_data_state;
    struct tazu_thread_options thread_options;
    char thread_name[S_THREAD_NAME_CAPACITY];
    struct tazu_atomic_var wakeup_writes;
};

/* Bookkeeping for one subscription, reached from the handle through additional_data and from epoll
   through data.ptr. Both tasks are embedded, so unsubscribing needs no allocation, and the struct
   must outlive them. */
struct handle_data {
    struct tazu_io_handle *owner;
    struct tazu_event_loop *event_loop;
    tazu_event_loop_on_event_fn *on_event;
    void *on_event_user_data;
    int events_subscribed;
    /* Flags gathered for the current wake-up, set back to 0 after dispatch so that they don't leak
       into the next one. */
    int events_this_loop;
    bool listed; /* on this wake-up's dispatch list */
    enum s_handle_state state;
    struct tazu_task subscribe_task;
    struct tazu_task cleanup_task;
};

static void s_destroy(struct tazu_event_loop *event_loop);
static int s_run(struct tazu_event_loop *event_loop);
static int s_stop(struct tazu_event_loop *event_loop);
static int s_wait_for_stop_completion(struct tazu_event_loop *event_loop);
static void s_schedule_task_now(struct tazu_event_loop *event_loop, struct tazu_task *task);
static void s_schedule_task_future(struct tazu_event_loop *event_loop, struct tazu_task *task, uint64_t run_at);
static void s_cancel_task(struct tazu_event_loop *event_loop, struct tazu_task *task);
static int s_subscribe_to_io_events(
    struct tazu_event_loop *event_loop,
    struct tazu_io_handle *handle,
    int events,
    tazu_event_loop_on_event_fn *on_event,
    void *user_data);
static int s_unsubscribe_from_io_events(struct tazu_event_loop *event_loop, struct tazu_io_handle *handle);
static void s_free_io_event_resources(void *user_data);
static bool s_is_on_callers_thread(struct tazu_event_loop *event_loop);

/* connect_to_io_completion_port stays NULL because completion ports are a Windows mechanism with
   no counterpart in epoll. */
static const struct tazu_event_loop_vtable s_vtable = {
    .destroy = s_destroy,
    .run = s_run,
    .stop = s_stop,
    .wait_for_stop_completion = s_wait_for_stop_completion,
    .schedule_task_now = s_schedule_task_now,
    .schedule_task_future = s_schedule_task_future,
    .cancel_task = s_cancel_task,
    .connect_to_io_completion_port = NULL,
    .subscribe_to_io_events = s_subscribe_to_io_events,
    .unsubscribe_from_io_events = s_unsubscribe_from_io_events,
    .free_io_event_resources = s_free_io_event_resources,
    .is_on_callers_thread = s_is_on_callers_thread,
};

/* Builds a loop that is ready for s_run but has no thread yet. options and its clock are required,
   while thread_options may be NULL and then takes the defaults. On failure it returns NULL, after
   the labels at the end have undone the finished steps in reverse order. */
struct tazu_event_loop *
tazu_event_loop_new_with_epoll(struct tazu_allocator *alloc, const struct tazu_event_loop_options *options) {
    TAZU_FATAL_ASSERT(options);
    TAZU_FATAL_ASSERT(options->clock);
    struct tazu_event_loop *loop = tazu_mem_calloc(alloc, 1, sizeof(struct tazu_event_loop));
    TAZU_LOGF_INFO(TAZU_LS_IO_EVENT_LOOP, "id=%p: Initializing edge-triggered epoll", (void *)loop);
    if (tazu_event_loop_init_base(loop, alloc, options->clock)) {
        goto on_base_error;
    }
    struct epoll_loop *impl = tazu_mem_calloc(alloc, 1, sizeof(struct epoll_loop));
    impl->thread_options = options->thread_options ? *options->thread_options : *tazu_default_thread_options();
    size_t name_len = impl->thread_options.name.len;
    /* Leaves room for the terminating zero: a 20-character name is cut to 15, and byte 16 is still
       zero from the calloc. */
    if (name_len >= S_THREAD_NAME_CAPACITY) {
        name_len = S_THREAD_NAME_CAPACITY - 1;
    }
    if (name_len > 0) {
        memcpy(impl->thread_name, impl->thread_options.name.ptr, name_len);
    }
    /* The copied options still point at the caller's name, so the cursor is moved to the copy
       inside impl, which lives as long as the loop. */
    impl->thread_options.name = tazu_byte_cursor_from_array(impl->thread_name, name_len);
    tazu_atomic_init_ptr(&impl->running_thread_id, NULL);
    tazu_atomic_init_int(&impl->wakeup_writes, 0);
    tazu_thread_init(&impl->thread, alloc);

    impl->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (impl->epoll_fd < 0) {
        TAZU_LOGF_FATAL(TAZU_LS_IO_EVENT_LOOP, "id=%p: Failed to open epoll handle.", (void *)loop);
        tazu_raise_error(TAZU_ERROR_SYS_CALL_FAILURE);
        goto on_epoll_error;
    }
    /* Non-blocking, so that neither the loop's read nor another thread's write can ever hang on
       the counter. */
    impl->wakeup_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl->wakeup_fd < 0) {
        TAZU_LOGF_FATAL(TAZU_LS_IO_EVENT_LOOP, "id=%p: failed to open eventfd handle.", (void *)loop);
        tazu_raise_error(TAZU_ERROR_SYS_CALL_FAILURE);
        goto on_eventfd_error;
    }
    TAZU_LOGF_TRACE(TAZU_LS_IO_EVENT_LOOP, "id=%p: eventfd descriptor %d.", (void *)loop, impl->wakeup_fd);
    /* The NULL pointer marks the wake-up descriptor. Subscribed handles register their
       handle_data, which is never NULL, so the main loop can tell the two apart. */
    struct epoll_event wakeup_event = {.events = EPOLLIN | EPOLLET, .data.ptr = NULL};
    if (epoll_ctl(impl->epoll_fd, EPOLL_CTL_ADD, impl->wakeup_fd, &wakeup_event)) {
        TAZU_LOGF_FATAL(TAZU_LS_IO_EVENT_LOOP, "id=%p: failed to create cross-thread signal event.", (void *)loop);
        tazu_raise_error(TAZU_ERROR_SYS_CALL_FAILURE);
        goto on_register_error;
    }
    if (tazu_mutex_init(&impl->cross_thread_data.mutex)) {
        goto on_mutex_error;
    }
    tazu_linked_list_init(&impl->cross_thread_data.tasks_to_schedule);
    impl->cross_thread_data.thread_signaled = false;
    impl->cross_thread_data.state = S_STATE_READY_TO_RUN;
    impl->thread_data_state = S_STATE_READY_TO_RUN;
    if (tazu_task_scheduler_init(&impl->scheduler, alloc)) {
        goto on_scheduler_error;
    }
    loop->impl_data = impl;
    loop->vtable = &s_vtable;
    return loop;

/* Each label undoes one step and falls through to the earlier ones, so a new setup step needs its
   label at the matching place. */
on_scheduler_error:
    tazu_mutex_clean_up(&impl->cross_thread_data.mutex);
on_mutex_error:
    epoll_ctl(impl->epoll_fd, EPOLL_CTL_DEL, impl->wakeup_fd, NULL);
on_register_error:
    close(impl->wakeup_fd);
on_eventfd_error:
    close(impl->epoll_fd);
on_epoll_error:
    tazu_thread_clean_up(&impl->thread);
    tazu_mem_release(alloc, impl);
    tazu_event_loop_clean_up_base(loop);
on_base_error:
    tazu_mem_release(alloc, loop);
    return NULL;
}

/* Counts wake-ups, not tasks: three tasks queued before the loop thread collects them add 1. */
size_t tazu_epoll_event_loop_wakeup_write_count(struct tazu_event_loop *event_loop) {
    struct epoll_loop *impl = event_loop->impl_data;
    return tazu_atomic_load_int(&impl->wakeup_writes);
}

/* Called without the mutex held, and only by the thread that switched thread_signaled from false
   to true. An eventfd takes writes of 8 bytes, hence the uint64_t; the value 1 just makes the
   counter non-zero. */
static void s_signal_cross_thread_data_changed(struct tazu_event_loop *event_loop) {
    struct epoll_loop *impl = event_loop->impl_data;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_EVENT_LOOP,
        "id=%p: signaling event-loop that cross-thread tasks need to be scheduled.",
        (void *)event_loop);
    uint64_t counter = 1;
    ssize_t written;
    do {
        written = write(impl->wakeup_fd, &counter, sizeof(counter));
    } while (written < 0 && errno == EINTR);
    /* EAGAIN means the counter is saturated: the thread is already woken. */
    tazu_atomic_fetch_add(&impl->wakeup_writes, 1);
}

static int s_run(struct tazu_event_loop *event_loop);
static void s_main_loop(void *args);

/* The state is set before the launch, so that a stop arriving right after the thread starts finds
   RUNNING and takes effect. The unjoined count also goes up first; it comes down here if the
   launch fails, otherwise at the join. */
static int s_run(struct tazu_event_loop *event_loop) {
    struct epoll_loop *impl = event_loop->impl_data;
    TAZU_LOGF_INFO(TAZU_LS_IO_EVENT_LOOP, "id=%p: starting event-loop thread.", (void *)event_loop);
    impl->cross_thread_data.state = S_STATE_RUNNING;
    tazu_thread_increment_unjoined_count();
    if (tazu_thread_launch(&impl->thread, s_main_loop, event_loop, &impl->thread_options)) {
        tazu_thread_decrement_unjoined_count();
        TAZU_LOGF_FATAL(TAZU_LS_IO_EVENT_LOOP, "id=%p: thread creation failed.", (void *)event_loop);
        impl->cross_thread_data.state = S_STATE_READY_TO_RUN;
        return -1;
    }
    return 0;
}

/* Asks the thread to stop and returns without waiting. It does nothing if the loop was never run
   or is already stopping, so repeated calls are harmless. It shares thread_signaled with the task
   queue, so a wake-up already on its way also delivers the stop. */
static int s_stop(struct tazu_event_loop *event_loop) {
    struct epoll_loop *impl = event_loop->impl_data;
    bool signal = false;
    tazu_mutex_lock(&impl->cross_thread_data.mutex);
    if (impl->cross_thread_data.state == S_STATE_RUNNING) {
        impl->cross_thread_data.state = S_STATE_STOPPING;
        signal = !impl->cross_thread_data.thread_signaled;
        impl->cross_thread_data.thread_signaled = true;
    }
    tazu_mutex_unlock(&impl->cross_thread_data.mutex);
    if (signal) {
        s_signal_cross_thread_data_changed(event_loop);
    }
    return 0;
}

/* Blocks until the thread has ended, so it needs an earlier s_stop and must not be called on the
   loop thread. If there is no joinable thread it reports success at once, which lets s_destroy
   handle a loop that was never run. */
static int s_wait_for_stop_completion(struct tazu_event_loop *event_loop) {
    struct epoll_loop *impl = event_loop->impl_data;
    if (tazu_thread_get_detach_state(&impl->thread) != TAZU_THREAD_JOINABLE) {
        return 0;
    }
    int result = tazu_thread_join(&impl->thread);
    tazu_thread_decrement_unjoined_count();
    if (result) {
        return -1;
    }
    impl->cross_thread_data.state = S_STATE_READY_TO_RUN;
    impl->thread_data_state = S_STATE_READY_TO_RUN;
    return 0;
}

/* A run_at of 0 means as soon as possible. On the loop thread the task goes into the scheduler
   without locking; from any other thread, or before the loop runs, it is queued for
   s_process_cross_thread_data. */
static void s_schedule_task_common(struct tazu_event_loop *event_loop, struct tazu_task *task, uint64_t run_at) {
    struct epoll_loop *impl = event_loop->impl_data;
    if (s_is_on_callers_thread(event_loop)) {
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_EVENT_LOOP,
            "id=%p: scheduling task %p in-thread for timestamp %llu",
            (void *)event_loop,
            (void *)task,
            (unsigned long long)run_at);
        if (run_at == 0) {
            tazu_task_scheduler_schedule_now(&impl->scheduler, task);
        } else {
            tazu_task_scheduler_schedule_future(&impl->scheduler, task, run_at);
        }
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_EVENT_LOOP,
        "id=%p: scheduling task %p cross-thread for timestamp %llu",
        (void *)event_loop,
        (void *)task,
        (unsigned long long)run_at);
    /* Carries run_at across the queue; the loop thread reads it back to choose between now and
       later. */
    task->timestamp = run_at;
    bool signal = false;
    tazu_mutex_lock(&impl->cross_thread_data.mutex);
    tazu_linked_list_push_back(&impl->cross_thread_data.tasks_to_schedule, &task->node);
    /* If three tasks are pushed before the loop thread wakes, the first sets the flag and writes
       to the eventfd, and the other two are just added to the list. One swap then collects all
       three. */
    if (!impl->cross_thread_data.thread_signaled) {
        impl->cross_thread_data.thread_signaled = true;
        signal = true;
    }
    tazu_mutex_unlock(&impl->cross_thread_data.mutex);
    /* The write comes after the unlock, so the woken thread does not run straight into a mutex
       that is still held. */
    if (signal) {
        s_signal_cross_thread_data_changed(event_loop);
    }
}

static void s_schedule_task_now(struct tazu_event_loop *event_loop, struct tazu_task *task) {
    s_schedule_task_common(event_loop, task, 0);
}

static void s_schedule_task_future(struct tazu_event_loop *event_loop, struct tazu_task *task, uint64_t run_at) {
    s_schedule_task_common(event_loop, task, run_at);
}

/* Works on the scheduler directly, without a lock or a thread check, so it must be called on the
   loop thread. */
static void s_cancel_task(struct tazu_event_loop *event_loop, struct tazu_task *task) {
    struct epoll_loop *impl = event_loop->impl_data;
    TAZU_LOGF_TRACE(TAZU_LS_IO_EVENT_LOOP, "id=%p: cancelling task %p", (void *)event_loop, (void *)task);
    tazu_task_scheduler_cancel_task(&impl->scheduler, task);
}

/* Adds the descriptor to the epoll set on the loop thread. A failure reaches the subscriber
   through on_event with the error flag, as s_subscribe_to_io_events has long returned by then. */
static void s_subscribe_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct handle_data *data = arg;
    struct tazu_event_loop *event_loop = data->event_loop;
    struct epoll_loop *impl = event_loop->impl_data;
    /* Counted before the early return, because s_free_io_event_resources subtracts 1 for a
       cancelled or already unsubscribed handle as well. */
    impl->connected_handle_count += 1;
    if (status == TAZU_TASK_STATUS_CANCELED || data->state == S_HANDLE_UNSUBSCRIBED_FOR_GOOD) {
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_EVENT_LOOP, "id=%p: subscribing to events on fd %d", (void *)event_loop, data->owner->data.fd);
    /* With edge triggering, a handler hears about new activity, not about data left over, so it
       should read or write until EAGAIN. EPOLLHUP and EPOLLERR are missing here because epoll
       reports them without being asked. */
    struct epoll_event event = {.events = EPOLLET | EPOLLRDHUP, .data.ptr = data};
    if (data->events_subscribed & TAZU_IO_EVENT_TYPE_READABLE) {
        event.events |= EPOLLIN;
    }
    if (data->events_subscribed & TAZU_IO_EVENT_TYPE_WRITABLE) {
        event.events |= EPOLLOUT;
    }
    if (epoll_ctl(impl->epoll_fd, EPOLL_CTL_ADD, data->owner->data.fd, &event)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_EVENT_LOOP,
            "id=%p: failed to subscribe to events on fd %d",
            (void *)event_loop,
            data->owner->data.fd);
        data->on_event(event_loop, data->owner, TAZU_IO_EVENT_TYPE_ERROR, data->on_event_user_data);
        return;
    }
    data->state = S_HANDLE_SUBSCRIBED;
}

/* Ignores the status on purpose: the data must be freed even when the task is cancelled while the
   loop is being destroyed. */
static void s_cleanup_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    s_free_io_event_resources(arg);
}

/* May be called from any thread. A return of 0 means that the request was queued, not that the
   descriptor is registered. The data stays attached to the handle until it is unsubscribed, even
   if registration fails. */
static int s_subscribe_to_io_events(
    struct tazu_event_loop *event_loop,
    struct tazu_io_handle *handle,
    int events,
    tazu_event_loop_on_event_fn *on_event,
    void *user_data) {
    struct handle_data *data = tazu_mem_calloc(event_loop->alloc, 1, sizeof(struct handle_data));
    data->owner = handle;
    data->event_loop = event_loop;
    data->on_event = on_event;
    data->on_event_user_data = user_data;
    data->events_subscribed = events;
    data->state = S_HANDLE_UNSUBSCRIBED;
    handle->additional_data = data;
    tazu_task_init(&data->subscribe_task, s_subscribe_task, data, "epoll_event_loop_subscribe");
    s_schedule_task_now(event_loop, &data->subscribe_task);
    return 0;
}

/* Must run on the loop thread, since it changes state that the dispatch loop reads without a lock.
   A second call for the same handle finds additional_data NULL and raises
   TAZU_ERROR_IO_NOT_SUBSCRIBED. */
static int s_unsubscribe_from_io_events(struct tazu_event_loop *event_loop, struct tazu_io_handle *handle) {
    struct epoll_loop *impl = event_loop->impl_data;
    struct handle_data *data = handle->additional_data;
    TAZU_ASSERT(s_is_on_callers_thread(event_loop));
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_EVENT_LOOP, "id=%p: un-subscribing from events on fd %d", (void *)event_loop, handle->data.fd);
    if (data == NULL) {
        return tazu_raise_error(TAZU_ERROR_IO_NOT_SUBSCRIBED);
    }
    if (data->state == S_HANDLE_SUBSCRIBED) {
        /* The descriptor may already be closed, which removed it from the set: nothing to report. */
        epoll_ctl(impl->epoll_fd, EPOLL_CTL_DEL, handle->data.fd, NULL);
    }
    /* The data is not freed here because the caller may be an event callback, and the dispatch
       loop still holds pointers to it in its list. Tasks run after dispatch, when that list is
       finished with. */
    tazu_task_init(&data->cleanup_task, s_cleanup_task, data, "epoll_event_loop_clean_up_handle_data");
    s_schedule_task_now(event_loop, &data->cleanup_task);
    data->state = S_HANDLE_UNSUBSCRIBED_FOR_GOOD;
    handle->additional_data = NULL;
    return 0;
}

/* Changes connected_handle_count without a lock, so it belongs on the loop thread or on the thread
   that destroys the loop. */
static void s_free_io_event_resources(void *user_data) {
    struct handle_data *data = user_data;
    if (data == NULL) {
        return;
    }
    struct epoll_loop *impl = data->event_loop->impl_data;
    impl->connected_handle_count -= 1;
    tazu_mem_release(data->event_loop->alloc, data);
}

/* Can be asked from any thread: the pointer is atomic and is published after the id it points to
   is written. NULL, before the loop starts or after it ends, gives false for everyone. */
static bool s_is_on_callers_thread(struct tazu_event_loop *event_loop) {
    struct epoll_loop *impl = event_loop->impl_data;
    tazu_thread_id_t *running = tazu_atomic_load_ptr(&impl->running_thread_id);
    return running != NULL && tazu_thread_thread_id_equal(*running, tazu_thread_current_thread_id());
}

/* Moves the stop request and the queued tasks over to the loop thread's own data. */
static void s_process_cross_thread_data(struct tazu_event_loop *event_loop) {
    struct epoll_loop *impl = event_loop->impl_data;
    TAZU_LOGF_TRACE(TAZU_LS_IO_EVENT_LOOP, "id=%p: notified of cross-thread data to process", (void *)event_loop);
    struct tazu_linked_list tasks;
    tazu_linked_list_init(&tasks);
    tazu_mutex_lock(&impl->cross_thread_data.mutex);
    /* The flag is cleared and the list taken under one lock. A task is therefore either in this
       batch, or its sender finds the flag false and wakes the loop again; otherwise it could sit
       in the list with no wake-up coming. */
    impl->cross_thread_data.thread_signaled = false;
    if (impl->cross_thread_data.state == S_STATE_STOPPING && impl->thread_data_state == S_STATE_RUNNING) {
        impl->thread_data_state = S_STATE_STOPPING;
    }
    /* Swapping with an empty list keeps the lock short whatever the number of tasks, and
       scheduling them happens outside it. */
    tazu_linked_list_swap_contents(&tasks, &impl->cross_thread_data.tasks_to_schedule);
    tazu_mutex_unlock(&impl->cross_thread_data.mutex);
    TAZU_LOGF_TRACE(TAZU_LS_IO_EVENT_LOOP, "id=%p: processing cross-thread tasks", (void *)event_loop);
    while (!tazu_linked_list_empty(&tasks)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&tasks);
        struct tazu_task *task = TAZU_CONTAINER_OF(node, struct tazu_task, node);
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_EVENT_LOOP,
            "id=%p: task %p pulled to event-loop, scheduling now.",
            (void *)event_loop,
            (void *)task);
        if (task->timestamp == 0) {
            tazu_task_scheduler_schedule_now(&impl->scheduler, task);
        } else {
            tazu_task_scheduler_schedule_future(&impl->scheduler, task, task->timestamp);
        }
    }
}

/* Translates each epoll bit on its own, so EPOLLIN with EPOLLRDHUP gives readable plus remote
   hang-up. Unknown bits are dropped, and a result of 0 makes the main loop skip the event. */
static int s_events_from_epoll(uint32_t events) {
    int result = 0;
    if (events & EPOLLIN) {
        result |= TAZU_IO_EVENT_TYPE_READABLE;
    }
    if (events & EPOLLOUT) {
        result |= TAZU_IO_EVENT_TYPE_WRITABLE;
    }
    if (events & EPOLLRDHUP) {
        result |= TAZU_IO_EVENT_TYPE_REMOTE_HANG_UP;
    }
    if (events & EPOLLHUP) {
        result |= TAZU_IO_EVENT_TYPE_CLOSED;
    }
    if (events & EPOLLERR) {
        result |= TAZU_IO_EVENT_TYPE_ERROR;
    }
    return result;
}

/* Body of the loop thread. The stop state is checked once per pass, so the pass that picks up a
   stop still runs its due tasks before the loop ends. */
static void s_main_loop(void *args) {
    struct tazu_event_loop *event_loop = args;
    struct epoll_loop *impl = event_loop->impl_data;
    TAZU_LOGF_INFO(TAZU_LS_IO_EVENT_LOOP, "id=%p: main loop started", (void *)event_loop);
    /* The id must be in place before its address is published, as other threads compare against it
       as soon as the pointer is set. */
    impl->loop_thread_id = tazu_thread_current_thread_id();
    tazu_atomic_store_ptr(&impl->running_thread_id, &impl->loop_thread_id);
    impl->thread_data_state = S_STATE_RUNNING;
    /* Tasks queued before the thread started don't wait this long: their eventfd write is still
       pending, so the first epoll_wait returns at once. */
    uint64_t timeout_ns = (uint64_t)S_DEFAULT_TIMEOUT_SEC * 1000000000ULL;
    TAZU_LOGF_INFO(
        TAZU_LS_IO_EVENT_LOOP,
        "id=%p: default timeout %ds, and max events to process per tick %d",
        (void *)event_loop,
        S_DEFAULT_TIMEOUT_SEC,
        S_MAX_EVENTS);

    struct epoll_event events[S_MAX_EVENTS];
    struct handle_data *listed[S_MAX_EVENTS];

    while (impl->thread_data_state == S_STATE_RUNNING) {
        /* Round up: waking a little late beats spinning on a sub-millisecond remainder. */
        uint64_t timeout_ms = timeout_ns / 1000000ULL + (timeout_ns % 1000000ULL != 0);
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_EVENT_LOOP,
            "id=%p: waiting for a maximum of %ds %lluns",
            (void *)event_loop,
            (int)(timeout_ns / 1000000000ULL),
            (unsigned long long)(timeout_ns % 1000000000ULL));
        int event_count = epoll_wait(impl->epoll_fd, events, S_MAX_EVENTS, (int)timeout_ms);
        tazu_event_loop_register_tick_start(event_loop);
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_EVENT_LOOP, "id=%p: wake up with %d events to process.", (void *)event_loop, event_count);

        bool cross_thread = false;
        size_t listed_count = 0;
        if (event_count < 0) {
            /* EINTR included: look at cross-thread data and go round again. */
            tazu_raise_error(TAZU_ERROR_SYS_CALL_FAILURE);
            /* The eventfd is not read on this path. A pending count stays there and is reported by
               the next wait. */
            cross_thread = true;
            event_count = 0;
        }
        /* First gathers all the events and calls no handler yet, so that the callbacks below run
           against a finished list. */
        for (int i = 0; i < event_count; ++i) {
            struct handle_data *data = events[i].data.ptr;
            if (data == NULL) {
                /* One read takes the whole count back to 0; a second would only find EAGAIN. A write that comes
                 * after it is a new edge, reported by the next wait. */
                uint64_t counter = 0;
                ssize_t taken = read(impl->wakeup_fd, &counter, sizeof(counter));
                (void)taken;
                cross_thread = true;
                continue;
            }
            int flags = s_events_from_epoll(events[i].events);
            if (flags == 0) {
                continue;
            }
            /* Each handle is listed once and its flags are merged, so it gets one callback per
               wake-up and the list can't outgrow the events array. */
            if (!data->listed) {
                data->listed = true;
                listed[listed_count++] = data;
            }
            data->events_this_loop |= flags;
        }
        for (size_t i = 0; i < listed_count; ++i) {
            struct handle_data *data = listed[i];
            /* A handle unsubscribed by an earlier callback of this wake-up gets nothing more. */
            if (data->state == S_HANDLE_SUBSCRIBED) {
                TAZU_LOGF_TRACE(
                    TAZU_LS_IO_EVENT_LOOP,
                    "id=%p: activity on fd %d, invoking handler.",
                    (void *)event_loop,
                    data->owner->data.fd);
                data->on_event(event_loop, data->owner, data->events_this_loop, data->on_event_user_data);
            }
            /* Still valid if the callback has just unsubscribed the handle, because the cleanup
               task that frees data can't run before this loop is done. */
            data->events_this_loop = 0;
            data->listed = false;
        }
        /* Comes before the scheduler runs, so a task handed over for now can run in this same pass
           instead of after another wait. */
        if (cross_thread) {
            s_process_cross_thread_data(event_loop);
        }

        uint64_t now = 0;
        int clock_result = event_loop->clock(&now);
        TAZU_LOGF_TRACE(TAZU_LS_IO_EVENT_LOOP, "id=%p: running scheduled tasks.", (void *)event_loop);
        tazu_task_scheduler_run_all(&impl->scheduler, now);

        /* The tasks took time, so the clock is read again; with the old value the wait would come
           out too long. */
        clock_result = event_loop->clock(&now);
        uint64_t next_run_time = 0;
        if (tazu_task_scheduler_has_tasks(&impl->scheduler, &next_run_time) && clock_result == 0) {
            /* With the next task at 5,000,000 ns and now at 3,500,000 ns the wait is 1,500,000 ns.
               A task already due gives 0, where the unsigned subtraction would wrap to a huge
               value. */
            timeout_ns = next_run_time > now ? next_run_time - now : 0;
            TAZU_LOGF_TRACE(
                TAZU_LS_IO_EVENT_LOOP,
                "id=%p: detected more scheduled tasks with the next occurring at %llu using timeout of %ds %lluns.",
                (void *)event_loop,
                (unsigned long long)next_run_time,
                (int)(timeout_ns / 1000000000ULL),
                (unsigned long long)(timeout_ns % 1000000000ULL));
        } else {
            TAZU_LOGF_TRACE(
                TAZU_LS_IO_EVENT_LOOP, "id=%p: no more scheduled tasks using default timeout.", (void *)event_loop);
            timeout_ns = (uint64_t)S_DEFAULT_TIMEOUT_SEC * 1000000000ULL;
        }
        tazu_event_loop_register_tick_end(event_loop);
    }
    TAZU_LOGF_INFO(TAZU_LS_IO_EVENT_LOOP, "id=%p: exiting main loop", (void *)event_loop);
    /* From here on no thread counts as the loop thread, so newly scheduled tasks go to the
       cross-thread list. */
    tazu_atomic_store_ptr(&impl->running_thread_id, NULL);
}

/* Stops and joins the thread, cancels what is left and frees everything, so no other thread may
   use the loop any more. It must not be called on the loop thread, which can't join itself. */
static void s_destroy(struct tazu_event_loop *event_loop) {
    struct epoll_loop *impl = event_loop->impl_data;
    TAZU_LOGF_INFO(TAZU_LS_IO_EVENT_LOOP, "id=%p: destroying event_loop", (void *)event_loop);
    s_stop(event_loop);
    if (s_wait_for_stop_completion(event_loop)) {
        TAZU_LOGF_WARN(
            TAZU_LS_IO_EVENT_LOOP,
            "id=%p: failed to destroy event-thread, resources have been leaked",
            (void *)event_loop);
        /* Without a successful join the thread might still be using this memory, so nothing is
           freed. */
        return;
    }
    /* From here on this thread stands in for the loop thread, so cancelled tasks may use loop-only calls. */
    impl->thread_joined_to = tazu_thread_current_thread_id();
    tazu_atomic_store_ptr(&impl->running_thread_id, &impl->thread_joined_to);
    tazu_task_scheduler_clean_up(&impl->scheduler);
    /* These tasks were queued after the loop's last collection and never reached the scheduler.
       Running them as cancelled gives their owners the chance to release what they hold. No lock
       is needed, as the loop thread is gone. */
    while (!tazu_linked_list_empty(&impl->cross_thread_data.tasks_to_schedule)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&impl->cross_thread_data.tasks_to_schedule);
        struct tazu_task *task = TAZU_CONTAINER_OF(node, struct tazu_task, node);
        tazu_task_run(task, TAZU_TASK_STATUS_CANCELED);
    }
    tazu_mutex_clean_up(&impl->cross_thread_data.mutex);
    epoll_ctl(impl->epoll_fd, EPOLL_CTL_DEL, impl->wakeup_fd, NULL);
    close(impl->wakeup_fd);
    close(impl->epoll_fd);
    tazu_thread_clean_up(&impl->thread);
    tazu_event_loop_clean_up_base(event_loop);
    tazu_atomic_store_ptr(&impl->running_thread_id, NULL);
    /* impl goes first, because the allocator for both releases is read from event_loop. */
    tazu_mem_release(event_loop->alloc, impl);
    tazu_mem_release(event_loop->alloc, event_loop);
}
