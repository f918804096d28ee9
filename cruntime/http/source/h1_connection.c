/*
 * Runs one HTTP/1.1 connection, client or server, as a handler in a channel. State is split in
 * two: thread_data belongs to the channel's thread and is used without a lock, while synced_data
 * is guarded by a mutex so that other threads can reach it. Activating a client stream or asking
 * for a shutdown records the request in synced_data and schedules a task that carries it over to
 * the channel thread. Incoming messages are charged against a window and queued before they are
 * processed. On shutdown, the read direction may wait for queued data to be delivered, and the
 * write direction completes the streams that are left.
 */
#include "private/h1_connection.h"

#include "private/h1_stream.h"
#include "private/http_impl.h"

#include <tazu/common/math.h>
#include <tazu/common/string.h>
#include <tazu/io/event_loop.h>

#include <string.h>

#define S_DECODER_SCRATCH_SIZE 256
/* These two caps apply when the read buffer size is derived rather than given; see
   s_connection_new. */
#define S_MAX_AUTOMATIC_BUFFER_FROM_WINDOW (1024 * 1024)
#define S_MAX_AUTOMATIC_BUFFER_FROM_FRAGMENTS (256 * 1024)

static struct tazu_h1_connection *s_from_handler(struct tazu_channel_handler *handler) {
    return handler->impl;
}

struct tazu_channel *tazu_h1_connection_channel(struct tazu_h1_connection *connection) {
    return connection->base.channel_slot->channel;
}

uint64_t tazu_h1_connection_now(struct tazu_h1_connection *connection) {
    uint64_t now = 0;
    tazu_channel_current_clock_time(tazu_h1_connection_channel(connection), &now);
    return now;
}

/* Nanoseconds in, whole milliseconds out, rounded down: 2999999 ns count as 2 ms. A clock that did
   not advance gives 0 instead of wrapping to a huge unsigned value. */
static uint64_t s_elapsed_ms(uint64_t from_ns, uint64_t to_ns) {
    return to_ns > from_ns ? (to_ns - from_ns) / 1000000ULL : 0;
}

/* A socket closed by the peer counts as clean here, like code 0. The shutdown handler still turns
   both into an error for streams that had not finished. */
bool tazu_h1_connection_is_clean_close(int error_code) {
    return error_code == 0 || error_code == TAZU_IO_SOCKET_CLOSED;
}

/* A failed lock or unlock ends the process, so callers have no error path. Completing streams,
   scheduling tasks and shutting down the channel are all done after the unlock in this code; keep
   it that way, since such calls can come back and want the lock. */
void tazu_h1_connection_lock_synced_data(struct tazu_h1_connection *connection) {
    int err = tazu_mutex_lock(&connection->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

void tazu_h1_connection_unlock_synced_data(struct tazu_h1_connection *connection) {
    int err = tazu_mutex_unlock(&connection->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

/* ---- which streams are being written and read, with the time each direction was busy ---- */

void tazu_h1_connection_set_outgoing_stream(struct tazu_h1_connection *connection, struct tazu_h1_stream *stream) {
    struct tazu_h1_stream *previous = connection->thread_data.outgoing_stream;
    if (previous == stream) {
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION, "id=%p: Current outgoing stream is now %p.", (void *)connection, (void *)stream);
    uint64_t now = tazu_h1_connection_now(connection);
    /* With a start at 100 ms, a switch to a second stream at 300 ms and idle at 450 ms, the total
       grows once, by 350 ms, unless statistics were gathered in between. */
    if (previous == NULL) {
        connection->thread_data.outgoing_stream_timestamp_ns = now;
    } else if (stream == NULL) {
        connection->thread_data.stats.pending_outgoing_stream_ms +=
            s_elapsed_ms(connection->thread_data.outgoing_stream_timestamp_ns, now);
    }
    connection->thread_data.outgoing_stream = stream;
    if (stream != NULL) {
        /* Each stream gets its own send start, even when the busy period began with an earlier
           stream. */
        stream->base.metrics.send_start_timestamp_ns = (int64_t)now;
    }
}

/* Same bookkeeping as for the outgoing side, but without a per-stream timestamp. */
void tazu_h1_connection_set_incoming_stream(struct tazu_h1_connection *connection, struct tazu_h1_stream *stream) {
    struct tazu_h1_stream *previous = connection->thread_data.incoming_stream;
    if (previous == stream) {
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION, "id=%p: Current incoming stream is now %p.", (void *)connection, (void *)stream);
    uint64_t now = tazu_h1_connection_now(connection);
    if (previous == NULL) {
        connection->thread_data.incoming_stream_timestamp_ns = now;
    } else if (stream == NULL) {
        connection->thread_data.stats.pending_incoming_stream_ms +=
            s_elapsed_ms(connection->thread_data.incoming_stream_timestamp_ns, now);
    }
    connection->thread_data.incoming_stream = stream;
}

/* A client reads responses in request order: the oldest stream is the one being read. */
void tazu_h1_connection_client_update_incoming_stream(struct tazu_h1_connection *connection) {
    struct tazu_h1_stream *desired = NULL;
    /* Once reading has ended there is no incoming stream, even if streams are still listed, so
       their waiting time stops counting. */
    if (connection->thread_data.read_state != TAZU_CONNECTION_READ_SHUT_DOWN_COMPLETE &&
        !tazu_linked_list_empty(&connection->thread_data.stream_list)) {
        desired = TAZU_CONTAINER_OF(
            tazu_linked_list_front(&connection->thread_data.stream_list), struct tazu_h1_stream, node);
    }
    tazu_h1_connection_set_incoming_stream(connection, desired);
}

/* The stream leaves both directions, so that nothing points at it once it completes. */
void tazu_h1_connection_forget_stream(struct tazu_h1_connection *connection, struct tazu_h1_stream *stream) {
    if (connection->thread_data.outgoing_stream == stream) {
        /* The encoder may still point at the stream's message and chunks. */
        tazu_h1_encoder_clean_up(&connection->thread_data.encoder);
        /* The encoder is set up again at once because the connection goes on using it for later
           streams. */
        tazu_h1_encoder_init(&connection->thread_data.encoder, connection->base.alloc);
        tazu_h1_connection_set_outgoing_stream(connection, NULL);
    }
    if (connection->thread_data.incoming_stream == stream) {
        tazu_h1_connection_set_incoming_stream(connection, NULL);
    }
}

/* ---- shutting down ---- */

void tazu_h1_connection_stop(
    struct tazu_h1_connection *connection,
    bool stop_reading,
    bool stop_writing,
    bool schedule_shutdown,
    int error_code) {
    if (stop_reading) {
        /* This state means that the read shutdown was held back for queued data and the channel is
           still waiting to hear that it finished. The code saved at that time wins over the one
           passed in now. */
        if (connection->thread_data.read_state == TAZU_CONNECTION_READ_SHUTTING_DOWN) {
            int code = connection->thread_data.pending_shutdown_error_code != 0
                           ? connection->thread_data.pending_shutdown_error_code
                           : error_code;
            /* The state changes before the channel is told, so that anything the call triggers
               already sees reading as finished and cannot report it twice. */
            connection->thread_data.read_state = TAZU_CONNECTION_READ_SHUT_DOWN_COMPLETE;
            tazu_channel_slot_on_handler_shutdown_complete(
                connection->base.channel_slot, TAZU_CHANNEL_DIR_READ, code, false);
        } else {
            connection->thread_data.read_state = TAZU_CONNECTION_READ_SHUT_DOWN_COMPLETE;
        }
    }
    if (stop_writing) {
        connection->thread_data.is_writing_stopped = true;
    }
    /* Taken even on the channel thread, because other threads read these two fields to decide
       whether a stream may start. */
    tazu_h1_connection_lock_synced_data(connection);
    connection->synced_data.is_open = false;
    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    tazu_h1_connection_unlock_synced_data(connection);

    if (schedule_shutdown) {
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Shutting down connection with error code %d (%s).",
            (void *)connection,
            error_code,
            tazu_error_name(error_code));
        tazu_channel_shutdown(tazu_h1_connection_channel(connection), error_code);
        if (stop_reading) {
            /* Whatever is still on its way in is dropped. */
            tazu_channel_slot_increment_read_window(connection->base.channel_slot, SIZE_MAX);
        }
    }
}

void tazu_h1_connection_shutdown_due_to_error(struct tazu_h1_connection *connection, int error_code) {
    /* An error path must not end with code 0, which would pass for a clean close, so 0 is
       replaced. */
    tazu_h1_connection_stop(connection, true, true, true, error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN);
}

/* The task object exists once per connection and must not be queued twice. Callers read and set
   the scheduled flag in one locked section and pass the old value here, so just the caller that
   turned it from false to true schedules. */
static void s_schedule_cross_thread_work(struct tazu_h1_connection *connection, bool already_scheduled) {
    if (already_scheduled) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Connection cross-thread work task was already scheduled",
            (void *)connection);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION, "id=%p: Scheduling connection cross-thread work task.", (void *)connection);
    tazu_channel_schedule_task_now(
        tazu_h1_connection_channel(connection), &connection->thread_data.cross_thread_work_task);
}

/* Can be called from any thread: it leaves a note under the lock and lets the channel thread do
   the stopping. New streams are refused immediately, before the task has run. */
void tazu_h1_connection_request_shutdown(struct tazu_h1_connection *connection, int error_code) {
    tazu_h1_connection_lock_synced_data(connection);
    /* While a request is waiting, the first error code is kept, so a later close with code 0
       cannot hide the original reason. */
    if (!connection->synced_data.shutdown_requested) {
        connection->synced_data.shutdown_requested = true;
        connection->synced_data.shutdown_error_code = error_code;
    }
    connection->synced_data.is_open = false;
    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    bool already_scheduled = connection->synced_data.is_cross_thread_work_task_scheduled;
    connection->synced_data.is_cross_thread_work_task_scheduled = true;
    tazu_h1_connection_unlock_synced_data(connection);
    s_schedule_cross_thread_work(connection, already_scheduled);
}

/* ---- work handed over from other threads ---- */

static void s_cross_thread_work_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h1_connection *connection = arg;
    /* A cancelled task leaves synced_data as it is. Streams still waiting there are picked up by
       the shutdown in the write direction. */
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Running connection cross-thread work task.", (void *)connection);
    tazu_h1_connection_lock_synced_data(connection);
    /* Cleared in the same locked section that empties the list. A stream added after the unlock
       then finds the flag false and schedules another run; clearing it later could strand that
       stream. */
    connection->synced_data.is_cross_thread_work_task_scheduled = false;
    bool has_new_streams = !tazu_linked_list_empty(&connection->synced_data.new_client_stream_list);
    /* Appending keeps the order of activation, which on a client is also the order in which
       responses are matched to requests. */
    tazu_linked_list_move_all_back(
        &connection->thread_data.stream_list, &connection->synced_data.new_client_stream_list);
    bool shutdown_requested = connection->synced_data.shutdown_requested;
    int shutdown_error_code = connection->synced_data.shutdown_error_code;
    connection->synced_data.shutdown_requested = false;
    connection->synced_data.shutdown_error_code = 0;
    tazu_h1_connection_unlock_synced_data(connection);

    /* The shutdown comes before the attempt to write, so that writing is already marked as stopped
       when newly moved streams are looked at. */
    if (shutdown_requested) {
        tazu_h1_connection_stop(connection, true, true, true, shutdown_error_code);
    }
    if (has_new_streams) {
        tazu_h1_connection_try_write_outgoing_stream(connection);
    }
}

/* Gives a request its id and queues it for the channel thread. Until this succeeds the connection
   does not know the stream. The whole change is made under one lock, so ids are handed out in the
   order in which streams enter the queue. */
int tazu_h1_stream_activate(struct tazu_http_stream *stream_base) {
    struct tazu_h1_stream *stream = (struct tazu_h1_stream *)stream_base;
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)stream_base->owning_connection;

    tazu_h1_connection_lock_synced_data(connection);
    /* A non-zero id marks a stream that was activated before. Repeating the call succeeds and does
       not queue or reference it again. */
    if (stream_base->id != 0) {
        tazu_h1_connection_unlock_synced_data(connection);
        return 0;
    }
    /* Checked again although s_make_request looked at it, because the connection may have closed
       between creating and activating the stream. On failure the id stays 0 and no reference is
       taken. */
    int error = connection->synced_data.new_stream_error_code;
    if (error != 0) {
        tazu_h1_connection_unlock_synced_data(connection);
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to activate the stream id=%p, new streams are not allowed now. error %d (%s)",
            (void *)connection,
            (void *)stream,
            error,
            tazu_error_name(error));
        return tazu_raise_error(error);
    }
    uint32_t id = tazu_http_connection_get_next_stream_id(&connection->base);
    /* 0 is the failure value, which is why it can also mean "not activated" above. */
    if (id == 0) {
        tazu_h1_connection_unlock_synced_data(connection);
        return -1;
    }
    stream_base->id = id;
    stream_base->metrics.stream_id = id;
    stream->synced_data.api_state = TAZU_H1_STREAM_API_STATE_ACTIVE;
    /* The connection's reference, dropped at completion; taken before the channel thread can see the stream. */
    tazu_http_stream_acquire(stream_base);
    tazu_linked_list_push_back(&connection->synced_data.new_client_stream_list, &stream->node);
    bool already_scheduled = connection->synced_data.is_cross_thread_work_task_scheduled;
    connection->synced_data.is_cross_thread_work_task_scheduled = true;
    tazu_h1_connection_unlock_synced_data(connection);

    s_schedule_cross_thread_work(connection, already_scheduled);
    return 0;
}

/* HTTP/1.1 has no way to drop one exchange and keep the rest in step, so cancelling a stream takes
   down the whole connection, along with any other streams on it. */
void tazu_h1_stream_cancel(struct tazu_http_stream *stream_base, int error_code) {
    struct tazu_h1_stream *stream = (struct tazu_h1_stream *)stream_base;
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)stream_base->owning_connection;
    tazu_h1_connection_lock_synced_data(connection);
    /* Both conditions are read under one lock. A stream that was not activated or is no longer
       active, or a connection already closing, leaves nothing to do. */
    bool cancel = stream->synced_data.api_state == TAZU_H1_STREAM_API_STATE_ACTIVE && connection->synced_data.is_open;
    tazu_h1_connection_unlock_synced_data(connection);
    if (!cancel) {
        TAZU_LOGF_DEBUG(TAZU_LS_HTTP_STREAM, "id=%p: Stream not active, nothing to cancel.", (void *)stream);
        return;
    }
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Connection shutting down due to stream=%p cancelled with error code %d (%s).",
        (void *)connection,
        (void *)stream,
        error_code,
        tazu_error_name(error_code));
    tazu_h1_connection_request_shutdown(connection, error_code);
}

/* ---- protocol switch ---- */

int tazu_h1_connection_switch_protocols(struct tazu_h1_connection *connection) {
    struct tazu_linked_list *streams = &connection->thread_data.stream_list;
    /* On a non-empty list, front and back are the same node when it holds a single stream. Any
       further stream would have no HTTP traffic left to finish with. */
    bool exactly_one =
        !tazu_linked_list_empty(streams) && tazu_linked_list_front(streams) == tazu_linked_list_back(streams);
    if (!exactly_one) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot switch protocols while further streams are pending, closing connection.",
            (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Connection has switched protocols, another channel handler must be installed to deal with further "
        "data.",
        (void *)connection);
    connection->thread_data.has_switched_protocols = true;
    tazu_h1_connection_lock_synced_data(connection);
    /* A separate code lets callers tell a switched connection from a closed one when a new stream
       is refused. */
    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_SWITCHED_PROTOCOLS;
    tazu_h1_connection_unlock_synced_data(connection);
    return 0;
}

/* ---- channel handler ---- */

static int s_handler_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)slot;
    struct tazu_h1_connection *connection = s_from_handler(handler);
    size_t size = message->message_data.len;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Incoming message of size %zu.", (void *)connection, size);
    /* Data arriving after reading has ended is freed here, and 0 is returned because the message
       has been consumed; returning an error would leave it with the sender. */
    if (connection->thread_data.read_state == TAZU_CONNECTION_READ_SHUT_DOWN_COMPLETE) {
        tazu_mem_release(message->allocator, message);
        tazu_h1_connection_shutdown_due_to_error(connection, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
        return 0;
    }
    /* The window is what the other side was allowed to send. The test also protects the unsigned
       subtraction below from wrapping. */
    if (size > connection->thread_data.connection_window) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Internal error. Message exceeds connection's window.", (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    /* Bytes are charged on arrival, before they are processed. With a window of 1000, a message of
       300 leaves 700 and raises the pending bytes by 300. */
    connection->thread_data.connection_window -= size;
    /* The mark records how far into the message processing has got, so it has to start at 0. */
    message->copy_mark = 0;
    tazu_linked_list_push_back(&connection->thread_data.read_buffer.messages, &message->queueing_handle);
    connection->thread_data.read_buffer.pending_bytes += size;
    tazu_h1_connection_try_process_read_messages(connection);
    return 0;
}

static int s_handler_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    struct tazu_h1_connection *connection = s_from_handler(handler);
    /* Another handler may write through this one only after a protocol switch and while writing is
       still allowed. Otherwise its bytes would land in the middle of HTTP messages. */
    if (connection->thread_data.has_switched_protocols && !connection->thread_data.is_writing_stopped) {
        return tazu_channel_slot_send_message(slot, message, TAZU_CHANNEL_DIR_WRITE);
    }
    /* Stopped writing takes precedence when choosing the code; a write before any switch is
       reported as an invalid state. */
    int error =
        connection->thread_data.is_writing_stopped ? TAZU_ERROR_HTTP_CONNECTION_CLOSED : TAZU_ERROR_INVALID_STATE;
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Destroying write message without passing it along, error %d (%s)",
        (void *)connection,
        error,
        tazu_error_name(error));
    tazu_h1_connection_shutdown_due_to_error(connection, error);
    /* The sender keeps the message it could not hand over. */
    return tazu_raise_error(error);
}

static int
s_handler_increment_read_window(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    (void)slot;
    struct tazu_h1_connection *connection = s_from_handler(handler);
    /* Before a switch, no handler may sit further along the channel, so a window update from there
       is treated as an error that ends the connection. */
    if (!connection->thread_data.has_switched_protocols) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: HTTP connection cannot have a downstream handler without first switching protocols",
            (void *)connection);
        tazu_h1_connection_shutdown_due_to_error(connection, TAZU_ERROR_INVALID_STATE);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Handler in read direction incremented read window by %zu. Sending queued messages, if any.",
        (void *)connection,
        size);
    /* The size is only logged. The new room is used by trying the queue again, because messages
       may have been held back for lack of window. */
    tazu_h1_connection_try_process_read_messages(connection);
    return 0;
}

/* Called once per direction, and possibly a second time for reading when a delayed shutdown has to
   be forced. Returning 0 without reporting completion to the slot means "not finished yet";
   tazu_h1_connection_stop reports it later. */
static int s_handler_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool free_scarce_resources_immediately) {
    struct tazu_h1_connection *connection = s_from_handler(handler);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Channel shutting down in %s direction with error code %d (%s).",
        (void *)connection,
        dir == TAZU_CHANNEL_DIR_READ ? "read" : "write",
        error_code,
        tazu_error_name(error_code));

    if (dir == TAZU_CHANNEL_DIR_WRITE) {
        connection->thread_data.is_writing_stopped = true;
        /* Streams activated but not yet moved by the cross-thread task. They are taken in the same
           locked section that blocks new ones, so none can slip in between, and are completed
           after the unlock. */
        struct tazu_linked_list late_streams;
        tazu_linked_list_init(&late_streams);
        tazu_h1_connection_lock_synced_data(connection);
        connection->synced_data.is_open = false;
        connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
        tazu_linked_list_move_all_back(&late_streams, &connection->synced_data.new_client_stream_list);
        tazu_h1_connection_unlock_synced_data(connection);

        /* A peer that simply went away ended the exchange too early: the streams learn that the connection closed. */
        int stream_error =
            tazu_h1_connection_is_clean_close(error_code) ? TAZU_ERROR_HTTP_CONNECTION_CLOSED : error_code;
        /* The front is read afresh on each pass, so the loop relies on completion taking the
           stream off its list. Walking with a saved next pointer would be fragile if completing
           one stream affected others. */
        while (!tazu_linked_list_empty(&connection->thread_data.stream_list)) {
            tazu_h1_stream_complete(
                TAZU_CONTAINER_OF(
                    tazu_linked_list_front(&connection->thread_data.stream_list), struct tazu_h1_stream, node),
                stream_error);
        }
        while (!tazu_linked_list_empty(&late_streams)) {
            tazu_h1_stream_complete(
                TAZU_CONTAINER_OF(tazu_linked_list_front(&late_streams), struct tazu_h1_stream, node), stream_error);
        }
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
    }

    /* Reading is held open only while received bytes are still undelivered. If resources must be
       freed at once, or nothing is queued, the shutdown goes ahead directly. */
    if (!free_scarce_resources_immediately && connection->thread_data.read_state == TAZU_CONNECTION_READ_OPEN &&
        connection->thread_data.read_buffer.pending_bytes > 0) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Connection still have pending data to be delivered during shutdown. Wait until downstream reads "
            "the data.",
            (void *)connection);
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Current window stats: connection=%zu, stream=%llu buffer=%zu/%zu",
            (void *)connection,
            connection->thread_data.connection_window,
            connection->thread_data.incoming_stream != NULL
                ? (unsigned long long)connection->thread_data.incoming_stream->thread_data.stream_window
                : 0ULL,
            connection->thread_data.read_buffer.pending_bytes,
            connection->thread_data.read_buffer.capacity);
        /* State and code are stored before the queue is tried, because processing may empty it on
           the spot and finish the delayed shutdown within this call. */
        connection->thread_data.read_state = TAZU_CONNECTION_READ_SHUTTING_DOWN;
        connection->thread_data.pending_shutdown_error_code = error_code;
        tazu_h1_connection_try_process_read_messages(connection);
        return 0;
    }
    if (connection->thread_data.read_state == TAZU_CONNECTION_READ_SHUTTING_DOWN) {
        /* Told again, now to free everything: the delayed shutdown completes here. */
        tazu_h1_connection_stop(connection, true, false, false, error_code);
        return 0;
    }
    /* A shutdown that was never delayed tells the reading side that input has ended, and does so
       while the state is still open. The stop below then marks reading as complete. */
    if (connection->thread_data.read_state == TAZU_CONNECTION_READ_OPEN) {
        tazu_h1_connection_end_of_input(connection, error_code);
    }
    /* The state cannot be the delayed one on this path, so this call does not report to the slot,
       and the return statement does so exactly once. */
    tazu_h1_connection_stop(connection, true, false, false, error_code);
    return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
}

static size_t s_handler_initial_window_size(struct tazu_channel_handler *handler) {
    /* Read before any data has arrived, this equals the buffer capacity, so the peer's first burst
       cannot exceed what the connection agreed to hold. */
    return s_from_handler(handler)->thread_data.connection_window;
}

static size_t s_handler_message_overhead(struct tazu_channel_handler *handler) {
    (void)handler;
    return 0;
}

/* The handler is embedded in the connection, so releasing the connection ends the handler as well.
   Messages that were never processed are freed first, since nothing else owns them by now. */
static void s_handler_destroy(struct tazu_channel_handler *handler) {
    struct tazu_h1_connection *connection = s_from_handler(handler);
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Destroying connection.", (void *)connection);
    while (!tazu_linked_list_empty(&connection->thread_data.read_buffer.messages)) {
        tazu_h1_connection_pop_read_message(connection);
    }
    tazu_h1_decoder_destroy(connection->thread_data.incoming_stream_decoder);
    tazu_h1_encoder_clean_up(&connection->thread_data.encoder);
    tazu_mutex_clean_up(&connection->synced_data.lock);
    tazu_mem_release(connection->base.alloc, connection);
}

static void s_handler_reset_statistics(struct tazu_channel_handler *handler) {
    tazu_crt_statistics_http1_channel_reset(&s_from_handler(handler)->thread_data.stats);
}

/* Brings the busy times up to the present before handing them out, since a stream still in
   progress has not been added yet. */
static void s_handler_gather_statistics(struct tazu_channel_handler *handler, struct tazu_array_list *stats_list) {
    struct tazu_h1_connection *connection = s_from_handler(handler);
    uint64_t now = tazu_h1_connection_now(connection);
    struct tazu_crt_statistics_http1_channel *stats = &connection->thread_data.stats;
    if (connection->thread_data.outgoing_stream != NULL) {
        stats->pending_outgoing_stream_ms += s_elapsed_ms(connection->thread_data.outgoing_stream_timestamp_ns, now);
        /* Moving the start to now keeps the same span from being counted again. A stream begun at
           200 ms and sampled at 1000 ms adds 800; if it ends at 1300 ms, the setter adds just 300. */
        connection->thread_data.outgoing_stream_timestamp_ns = now;
        stats->current_outgoing_stream_id = connection->thread_data.outgoing_stream->base.id;
    }
    if (connection->thread_data.incoming_stream != NULL) {
        stats->pending_incoming_stream_ms += s_elapsed_ms(connection->thread_data.incoming_stream_timestamp_ns, now);
        connection->thread_data.incoming_stream_timestamp_ns = now;
        stats->current_incoming_stream_id = connection->thread_data.incoming_stream->base.id;
    }
    /* The list receives a pointer to the live counters, not a copy. Readers have to finish with it
       before the counters are reset. */
    void *record = stats;
    tazu_array_list_push_back(stats_list, &record);
}

static void s_on_channel_handler_installed(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot) {
    struct tazu_h1_connection *connection = s_from_handler(handler);
    connection->base.channel_slot = slot;
    /* The creator's reference holds the channel until its release. */
    tazu_channel_acquire_hold(slot->channel);
}

/* ---- connection slots ---- */

static struct tazu_http_stream *
s_make_request(struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options) {
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)client_connection;
    struct tazu_h1_stream *stream = tazu_h1_stream_new_request(client_connection, options);
    if (stream == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot create request stream, error %d (%s)",
            (void *)client_connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return NULL;
    }
    /* The lock is held just for the read, so the answer can be out of date at once. This check
       fails early; the binding one is in tazu_h1_stream_activate. */
    tazu_h1_connection_lock_synced_data(connection);
    int error = connection->synced_data.new_stream_error_code;
    tazu_h1_connection_unlock_synced_data(connection);
    if (error != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot create request stream, error %d (%s)",
            (void *)client_connection,
            error,
            tazu_error_name(error));
        /* The stream was never handed out or queued, so it is destroyed directly rather than
           through its reference count. The error is raised afterwards so that nothing done during
           the destruction can replace it. */
        stream->base.vtable->destroy(&stream->base);
        tazu_raise_error(error);
        return NULL;
    }
    /* Empty cursors keep the log line well defined if the message yields no method or path. */
    struct tazu_byte_cursor method = {0};
    struct tazu_byte_cursor path = {0};
    tazu_http_message_get_request_method(options->request, &method);
    tazu_http_message_get_request_path(options->request, &path);
    stream->base.request_method = tazu_http_str_to_method(method);
    struct tazu_byte_cursor version = tazu_http_version_to_str(TAZU_HTTP_VERSION_1_1);
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Created client request on connection=%p: %.*s %.*s %.*s",
        (void *)stream,
        (void *)client_connection,
        TAZU_BYTE_CURSOR_PRI(method),
        TAZU_BYTE_CURSOR_PRI(path),
        TAZU_BYTE_CURSOR_PRI(version));
    return &stream->base;
}

static struct tazu_http_stream *
s_new_server_request_handler_stream(const struct tazu_http_request_handler_options *options) {
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)options->server_connection;
    /* The thread is tested first because the flag beside it belongs to the channel thread and may
       not be read from another one. */
    if (!tazu_channel_thread_is_callers_thread(tazu_h1_connection_channel(connection)) ||
        !connection->thread_data.can_create_request_handler_stream) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: tazu_http_stream_new_server_request_handler() can only be called during incoming request "
            "callback.",
            (void *)connection);
        tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        return NULL;
    }
    struct tazu_h1_stream *stream = tazu_h1_stream_new_request_handler(options);
    if (stream == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create request handler stream, error %d (%s).",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return NULL;
    }
    /* One request gets at most one handler stream, so the permission is used up here. A failed
       creation above leaves it in place. */
    connection->thread_data.can_create_request_handler_stream = false;
    /* Goes straight into the channel thread's list without the lock or the task, as the caller was
       just shown to be on that thread. */
    tazu_linked_list_push_back(&connection->thread_data.stream_list, &stream->node);
    /* The stream keeps its connection alive, so this reference has to be given back when the
       stream goes away. */
    tazu_http_connection_acquire(&connection->base);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Created request handler stream on server connection=%p",
        (void *)stream,
        (void *)connection);
    return &stream->base;
}

static int s_stream_send_response(struct tazu_http_stream *stream, struct tazu_http_message *response) {
    return tazu_h1_stream_send_response((struct tazu_h1_stream *)stream, response);
}

static void s_close(struct tazu_http_connection *connection_base) {
    /* Code 0 marks a wanted close. Streams still running nevertheless complete with a
       connection-closed error. */
    tazu_h1_connection_request_shutdown((struct tazu_h1_connection *)connection_base, 0);
}

static void s_stop_new_requests(struct tazu_http_connection *connection_base) {
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)connection_base;
    tazu_h1_connection_lock_synced_data(connection);
    /* An earlier reason, such as a protocol switch, is kept. The connection stays open, so streams
       that are already active can finish. */
    if (connection->synced_data.new_stream_error_code == 0) {
        connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    }
    tazu_h1_connection_unlock_synced_data(connection);
}

/* Locking changes the mutex, hence the cast that drops const. The answer may be outdated by the
   time the caller acts on it. */
static bool s_is_open(const struct tazu_http_connection *connection_base) {
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)connection_base;
    tazu_h1_connection_lock_synced_data(connection);
    bool is_open = connection->synced_data.is_open;
    tazu_h1_connection_unlock_synced_data(connection);
    return is_open;
}

/* Can be false while s_is_open is true, for instance after new requests were stopped or protocols
   were switched. */
static bool s_new_requests_allowed(const struct tazu_http_connection *connection_base) {
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)connection_base;
    tazu_h1_connection_lock_synced_data(connection);
    bool allowed = connection->synced_data.new_stream_error_code == 0;
    tazu_h1_connection_unlock_synced_data(connection);
    return allowed;
}

static const struct tazu_http_connection_vtable s_h1_connection_vtable = {
    .channel_handler_vtable =
        {
            .process_read_message = s_handler_process_read_message,
            .process_write_message = s_handler_process_write_message,
            .increment_read_window = s_handler_increment_read_window,
            .shutdown = s_handler_shutdown,
            .initial_window_size = s_handler_initial_window_size,
            .message_overhead = s_handler_message_overhead,
            .destroy = s_handler_destroy,
            .reset_statistics = s_handler_reset_statistics,
            .gather_statistics = s_handler_gather_statistics,
        },
    .on_channel_handler_installed = s_on_channel_handler_installed,
    .make_request = s_make_request,
    .new_server_request_handler_stream = s_new_server_request_handler_stream,
    .stream_send_response = s_stream_send_response,
    .close = s_close,
    .stop_new_requests = s_stop_new_requests,
    .is_open = s_is_open,
    .new_requests_allowed = s_new_requests_allowed,
};

/* ---- creation ---- */

static struct tazu_http_connection *s_connection_new(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options,
    bool is_server) {
    struct tazu_h1_connection *connection = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_h1_connection));
    connection->base.vtable = &s_h1_connection_vtable;
    connection->base.channel_handler.vtable = &s_h1_connection_vtable.channel_handler_vtable;
    connection->base.channel_handler.alloc = allocator;
    connection->base.channel_handler.impl = connection;
    connection->base.alloc = allocator;
    connection->base.http_version = TAZU_HTTP_VERSION_1_1;
    tazu_atomic_init_int(&connection->base.refcount, 1);
    /* Clients start at an odd id and servers at an even one, and 0 is left free to mean "no id
       yet". */
    connection->base.next_stream_id = is_server ? 2 : 1;
    if (is_server) {
        connection->base.server_data = &connection->base.client_or_server_data.server;
    } else {
        connection->base.client_data = &connection->base.client_or_server_data.client;
    }
    connection->base.stream_manual_window_management = manual_window_management;

    /* Without manual window management both the buffer and the stream window start at the largest
       size, so flow control does not hold data back. */
    size_t capacity = SIZE_MAX;
    connection->initial_stream_window_size = SIZE_MAX;
    if (manual_window_management) {
        connection->initial_stream_window_size = initial_window_size;
        capacity = http1_options != NULL ? http1_options->read_buffer_capacity : 0;
        /* No options, or a capacity of 0, means that the size is chosen here: the larger of the
           capped stream window and four capped fragments. With fragments of 16 KiB, a window of
           1000 bytes gives 64 KiB, while a window of 5 MiB gives 1 MiB. */
        if (capacity == 0) {
            size_t from_window = initial_window_size < S_MAX_AUTOMATIC_BUFFER_FROM_WINDOW
                                     ? initial_window_size
                                     : S_MAX_AUTOMATIC_BUFFER_FROM_WINDOW;
            size_t from_fragments = tazu_mul_size_saturating(4, g_tazu_channel_max_fragment_size);
            if (from_fragments > S_MAX_AUTOMATIC_BUFFER_FROM_FRAGMENTS) {
                from_fragments = S_MAX_AUTOMATIC_BUFFER_FROM_FRAGMENTS;
            }
            capacity = from_window > from_fragments ? from_window : from_fragments;
        }
    }
    connection->thread_data.read_buffer.capacity = capacity;
    /* An empty buffer can take its full capacity, so window and capacity start out equal. */
    connection->thread_data.connection_window = capacity;

    tazu_h1_encoder_init(&connection->thread_data.encoder, allocator);
    tazu_channel_task_init(
        &connection->thread_data.outgoing_stream_task,
        tazu_h1_connection_outgoing_stream_task,
        connection,
        "http1_connection_outgoing_stream");
    tazu_channel_task_init(
        &connection->thread_data.cross_thread_work_task,
        s_cross_thread_work_task,
        connection,
        "http1_connection_cross_thread_work");
    tazu_channel_task_init(
        &connection->thread_data.write_retry_task,
        tazu_h1_connection_write_retry_task,
        connection,
        "http1_connection_write_retry");
    tazu_linked_list_init(&connection->thread_data.stream_list);
    tazu_linked_list_init(&connection->thread_data.read_buffer.messages);
    tazu_linked_list_init(&connection->synced_data.new_client_stream_list);
    tazu_crt_statistics_http1_channel_init(&connection->thread_data.stats);

    if (tazu_mutex_init(&connection->synced_data.lock)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Failed to initialize mutex, error %d (%s).",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        tazu_mem_release(allocator, connection);
        return NULL;
    }
    /* Set without the lock, as no other thread can know this connection yet. */
    connection->synced_data.is_open = true;

    struct tazu_h1_decoder_params params = {
        .alloc = allocator,
        .scratch_space_initial_size = S_DECODER_SCRATCH_SIZE,
        .is_decoding_requests = is_server,
        .user_data = connection,
        .vtable = tazu_h1_connection_decoder_vtable,
    };
    connection->thread_data.incoming_stream_decoder = tazu_h1_decoder_new(&params);
    if (connection->thread_data.incoming_stream_decoder == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Failed to create decoder, error %d (%s).",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        tazu_mutex_clean_up(&connection->synced_data.lock);
        tazu_mem_release(allocator, connection);
        return NULL;
    }
    return &connection->base;
}

struct tazu_http_connection *tazu_http_connection_new_http1_1_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options) {
    return s_connection_new(allocator, manual_window_management, initial_window_size, http1_options, false);
}

struct tazu_http_connection *tazu_http_connection_new_http1_1_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options) {
    return s_connection_new(allocator, manual_window_management, initial_window_size, http1_options, true);
}

/* Returns the live counters, which the channel thread changes without a lock. */
struct tazu_crt_statistics_http1_channel *tazu_h1_connection_get_statistics(struct tazu_http_connection *connection) {
    return &((struct tazu_h1_connection *)connection)->thread_data.stats;
}

struct tazu_h1_window_stats tazu_h1_connection_window_stats(struct tazu_http_connection *connection_base) {
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)connection_base;
    /* Without an incoming stream the window is reported as 0; has_incoming_stream tells that case
       from a stream whose window is used up. */
    struct tazu_h1_stream *incoming = connection->thread_data.incoming_stream;
    struct tazu_h1_window_stats stats = {
        .connection_window = connection->thread_data.connection_window,
        .recent_window_increments = connection->thread_data.recent_window_increments,
        .buffer_capacity = connection->thread_data.read_buffer.capacity,
        .buffer_pending_bytes = connection->thread_data.read_buffer.pending_bytes,
        .stream_window = incoming != NULL ? incoming->thread_data.stream_window : 0,
        .has_incoming_stream = incoming != NULL,
    };
    /* Reading starts a new count, so each call reports the increments since the previous one and
       two observers would take them from each other. */
    connection->thread_data.recent_window_increments = 0;
    return stats;
}
