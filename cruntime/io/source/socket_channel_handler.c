#include <tazu/io/socket_channel_handler.h>

#include <tazu/common/array_list.h>
#include <tazu/common/logging.h>

/* The first handler of a channel: it moves bytes between the socket and the channel, on the channel's loop thread.
 * It borrows the socket; whoever made the channel cleans the socket up, after the channel is gone. */

struct socket_handler {
    struct tazu_socket *socket;
    struct tazu_channel_slot *slot;
    size_t max_rw_size; /* the most one read pass takes, so that one busy socket does not hold the loop */
    struct tazu_channel_task read_task_storage; /* task_fn is set while a read task is pending: at most one is */
    struct tazu_channel_task shutdown_task_storage;
    struct tazu_crt_statistics_socket stats;
    int shutdown_err_code;
    bool shutdown_in_progress; /* no more reads once set */
};

struct socket_handler_allocation {
    struct tazu_channel_handler handler;
    struct socket_handler impl;
};

static void s_do_read(struct socket_handler *handler);

static void s_read_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    struct socket_handler *handler = arg;
    /* No longer pending, before the read: the pass may need to schedule the next one. */
    task->task_fn = NULL;
    task->arg = NULL;
    if (status == TAZU_TASK_STATUS_RUN_READY) {
        s_do_read(handler);
    }
}

/* One read pass: until the socket would block, the downstream window is full, or max_rw_size bytes came in. The
 * socket's events are edge-triggered, so the pass may stop early only where something else resumes it: a full window
 * reopens through s_increment_read_window, and the max_rw_size stop schedules a read task for the next tick. */
static void s_do_read(struct socket_handler *handler) {
    if (handler->shutdown_in_progress) {
        return;
    }
    size_t downstream_window = tazu_channel_slot_downstream_read_window(handler->slot);
    size_t max_to_read = downstream_window > handler->max_rw_size ? handler->max_rw_size : downstream_window;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET_HANDLER,
        "id=%p: invoking read. Downstream window %llu, max_to_read %llu",
        (void *)handler->slot->handler,
        (unsigned long long)downstream_window,
        (unsigned long long)max_to_read);
    if (max_to_read == 0) {
        return;
    }
    size_t total_read = 0;
    int last_error = 0;
    while (total_read < max_to_read) {
        size_t iter_max_read = max_to_read - total_read;
        struct tazu_io_message *message = tazu_channel_acquire_message_from_pool(
            handler->slot->channel, TAZU_IO_MESSAGE_APPLICATION_DATA, iter_max_read);
        size_t read = 0;
        if (tazu_socket_read(handler->socket, &message->message_data, &read)) {
            last_error = tazu_last_error();
            tazu_mem_release(message->allocator, message);
            break;
        }
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET_HANDLER,
            "id=%p: read %llu from socket",
            (void *)handler->slot->handler,
            (unsigned long long)read);
        total_read += read;
        if (tazu_channel_slot_send_message(handler->slot, message, TAZU_CHANNEL_DIR_READ)) {
            last_error = tazu_last_error();
            tazu_mem_release(message->allocator, message);
            break;
        }
        /* Only a message with no room reads nothing without an error; reading on would spin. */
        if (read == 0) {
            break;
        }
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET_HANDLER,
        "id=%p: total read on this tick %llu",
        (void *)handler->slot->handler,
        (unsigned long long)total_read);
    handler->stats.bytes_read += total_read;
    if (total_read < max_to_read) {
        if (last_error == TAZU_IO_READ_WOULD_BLOCK) {
            TAZU_LOGF_TRACE(
                TAZU_LS_IO_SOCKET_HANDLER,
                "id=%p: out of data to read on socket. Waiting on event-loop notification.",
                (void *)handler->slot->handler);
            return;
        }
        /* The peer's close (TAZU_IO_SOCKET_CLOSED) ends the channel like any other read error. */
        if (last_error != 0) {
            tazu_channel_shutdown(handler->slot->channel, last_error);
        }
        return;
    }
    if (total_read == handler->max_rw_size && handler->read_task_storage.task_fn == NULL) {
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET_HANDLER,
            "id=%p: more data is pending read, but we've exceeded the max read on this tick. Scheduling a task to "
            "read on next tick.",
            (void *)handler->slot->handler);
        tazu_channel_task_init(&handler->read_task_storage, s_read_task, handler, "socket_handler_re_read");
        tazu_channel_schedule_task_now(handler->slot->channel, &handler->read_task_storage);
    }
}

static void s_on_readable(struct tazu_socket *socket, int error_code, void *user_data) {
    (void)socket;
    struct socket_handler *handler = user_data;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET_HANDLER,
        "id=%p: socket on-readable with error code %d(%s)",
        (void *)handler->slot->handler,
        error_code,
        tazu_error_name(error_code));
    /* The read pass meets the same condition when it reads. */
    s_do_read(handler);
}

static int s_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)slot;
    (void)message;
    TAZU_LOGF_FATAL(
        TAZU_LS_IO_SOCKET_HANDLER,
        "id=%p: process_read_message called on socket handler. This should never happen",
        (void *)handler);
    return tazu_raise_error(TAZU_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT);
}

/* From the socket's written task, or from inside tazu_socket_close when the shutdown closes the socket. The message is
 * ours until here: the channel handed it over with process_write_message. */
static void s_on_written(struct tazu_socket *socket, int error_code, size_t amount_written, void *user_data) {
    struct tazu_io_message *message = user_data;
    struct tazu_channel *channel = message->owning_channel;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET_HANDLER,
        "static: write of size %llu, completed on channel %p",
        (unsigned long long)amount_written,
        (void *)channel);
    if (message->on_completion != NULL) {
        message->on_completion(channel, message, error_code, message->user_data);
    }
    if (socket->handler != NULL) {
        struct socket_handler *handler = socket->handler->impl;
        handler->stats.bytes_written += amount_written;
    }
    tazu_mem_release(message->allocator, message);
    if (error_code) {
        tazu_channel_shutdown(channel, error_code);
    }
}

static int s_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)slot;
    struct socket_handler *impl = handler->impl;
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET_HANDLER,
        "id=%p: writing message of size %llu",
        (void *)handler,
        (unsigned long long)message->message_data.len);
    if (!tazu_socket_is_open(impl->socket)) {
        return tazu_raise_error(TAZU_IO_SOCKET_CLOSED);
    }
    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_buf(&message->message_data);
    return tazu_socket_write(impl->socket, &cursor, s_on_written, message);
}

/* The window has opened: a pass that stopped at its edge left bytes in the socket, for which no event will come. */
static int s_increment_read_window(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    (void)size;
    struct socket_handler *impl = handler->impl;
    if (impl->shutdown_in_progress || impl->read_task_storage.task_fn != NULL) {
        return 0;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET_HANDLER,
        "id=%p: increment read window message received, scheduling task for another read operation.",
        (void *)handler);
    tazu_channel_task_init(&impl->read_task_storage, s_read_task, impl, "socket_handler_read_on_window_increment");
    tazu_channel_schedule_task_now(slot->channel, &impl->read_task_storage);
    return 0;
}

static void s_close_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct socket_handler *impl = arg;
    tazu_channel_slot_on_handler_shutdown_complete(impl->slot, TAZU_CHANNEL_DIR_WRITE, impl->shutdown_err_code, false);
}

static int s_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool free_scarce_resource_immediately) {
    struct socket_handler *impl = handler->impl;
    impl->shutdown_in_progress = true;
    if (dir == TAZU_CHANNEL_DIR_READ) {
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET_HANDLER,
            "id=%p: shutting down read direction with error_code %d",
            (void *)handler,
            error_code);
        /* The socket normally stays open for what the write direction still sends on its way down. */
        if (free_scarce_resource_immediately && tazu_socket_is_open(impl->socket)) {
            if (tazu_socket_close(impl->socket)) {
                return -1;
            }
        }
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resource_immediately);
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET_HANDLER,
        "id=%p: shutting down write direction with error_code %d",
        (void *)handler,
        error_code);
    if (tazu_socket_is_open(impl->socket)) {
        tazu_socket_close(impl->socket);
    }
    /* After the close: pending write callbacks have reached the channel before it finishes shutting down. From a task:
     * completing the last direction lets the channel's owner free the channel, this handler and the socket, which
     * must not happen while this call is still on the stack. */
    impl->shutdown_err_code = error_code;
    tazu_channel_task_init(&impl->shutdown_task_storage, s_close_task, impl, "socket_handler_close");
    tazu_channel_schedule_task_now(slot->channel, &impl->shutdown_task_storage);
    return 0;
}

static size_t s_initial_window_size(struct tazu_channel_handler *handler) {
    (void)handler;
    return SIZE_MAX;
}

static size_t s_message_overhead(struct tazu_channel_handler *handler) {
    (void)handler;
    return 0;
}

static void s_destroy(struct tazu_channel_handler *handler) {
    struct socket_handler_allocation *allocation =
        TAZU_CONTAINER_OF(handler, struct socket_handler_allocation, handler);
    /* The socket is not touched: its owner may already have freed it. */
    tazu_crt_statistics_socket_cleanup(&allocation->impl.stats);
    tazu_mem_release(handler->alloc, allocation);
}

static void s_reset_statistics(struct tazu_channel_handler *handler) {
    struct socket_handler *impl = handler->impl;
    tazu_crt_statistics_socket_reset(&impl->stats);
}

static void s_gather_statistics(struct tazu_channel_handler *handler, struct tazu_array_list *stats) {
    struct socket_handler *impl = handler->impl;
    void *record = &impl->stats;
    tazu_array_list_push_back(stats, &record);
}

static void s_trigger_read(struct tazu_channel_handler *handler) {
    s_do_read(handler->impl);
}

static const struct tazu_channel_handler_vtable s_vtable = {
    .process_read_message = s_process_read_message,
    .process_write_message = s_process_write_message,
    .increment_read_window = s_increment_read_window,
    .shutdown = s_shutdown,
    .initial_window_size = s_initial_window_size,
    .message_overhead = s_message_overhead,
    .destroy = s_destroy,
    .reset_statistics = s_reset_statistics,
    .gather_statistics = s_gather_statistics,
    .trigger_read = s_trigger_read,
};

struct tazu_channel_handler *tazu_socket_handler_new(
    struct tazu_allocator *allocator,
    struct tazu_socket *socket,
    struct tazu_channel_slot *slot,
    size_t max_read_size) {
    struct socket_handler_allocation *allocation = tazu_mem_calloc(allocator, 1, sizeof(*allocation));
    struct socket_handler *impl = &allocation->impl;
    impl->socket = socket;
    impl->slot = slot;
    impl->max_rw_size = max_read_size;
    tazu_crt_statistics_socket_init(&impl->stats);
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_SOCKET_HANDLER,
        "id=%p: Socket handler created with max_read_size of %llu",
        (void *)&allocation->handler,
        (unsigned long long)max_read_size);
    allocation->handler.vtable = &s_vtable;
    allocation->handler.alloc = allocator;
    allocation->handler.slot = slot;
    allocation->handler.impl = impl;
    if (tazu_socket_subscribe_to_readable_events(socket, s_on_readable, impl)) {
        tazu_mem_release(allocator, allocation);
        return NULL;
    }
    socket->handler = &allocation->handler;
    return &allocation->handler;
}

struct tazu_socket *tazu_socket_handler_get_socket(const struct tazu_channel_handler *handler) {
    const struct socket_handler *impl = handler->impl;
    return impl->socket;
}
