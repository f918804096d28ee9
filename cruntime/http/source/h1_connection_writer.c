/* The HTTP/1.1 connection's write side: the outgoing-stream task, which encodes the streams' messages in order into
 * the channel's messages, one write at a time. */

#include "private/h1_connection.h"

#include "private/h1_stream.h"

#include <tazu/common/math.h>

/* ---- the writer ---- */

static void s_write_outgoing_stream(struct tazu_h1_connection *connection, bool first_try);

/* Runs once the channel has finished with a message sent by s_write_outgoing_stream. The active
   flag is still set at this point, so no other write can have started in between. */
static void s_on_channel_write_complete(
    struct tazu_channel *channel, struct tazu_io_message *message, int err_code, void *user_data) {
    (void)message;
    struct tazu_h1_connection *connection = user_data;
    if (err_code != 0) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Message did not write to network, error %d (%s)",
            (void *)connection,
            err_code,
            tazu_error_name(err_code));
        /* Cleared before the shutdown, since no task is pending any more that would clear it
           later. */
        connection->thread_data.is_outgoing_stream_task_active = false;
        tazu_h1_connection_shutdown_due_to_error(connection, err_code);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Message finished writing to network. Rescheduling outgoing stream task.",
        (void *)connection);
    /* The next write starts from a task of its own rather than inside this callback, and the
       active flag stays set until that task has run. */
    tazu_channel_schedule_task_now(channel, &connection->thread_data.outgoing_stream_task);
}

/* Continues writing after a completed write and, through tazu_h1_connection_write_retry_task,
   after a stall. */
void tazu_h1_connection_outgoing_stream_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h1_connection *connection = arg;
    /* Any status but run-ready means the task will not do its work, so only the flag is put right
       and nothing is written. */
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        connection->thread_data.is_outgoing_stream_task_active = false;
        return;
    }
    s_write_outgoing_stream(connection, false);
}

/* The first stream not yet written; a server answers strictly in order, so a stream without its response yet holds
 * back every later one. */
static struct tazu_h1_stream *s_next_outgoing_stream(struct tazu_h1_connection *connection) {
    /* Set once the final stream has been sent; streams still in the list are then left unwritten. */
    if (connection->thread_data.is_writing_stopped) {
        return NULL;
    }
    for (struct tazu_linked_list_node *node = tazu_linked_list_begin(&connection->thread_data.stream_list);
         node != tazu_linked_list_end(&connection->thread_data.stream_list);
         node = tazu_linked_list_next(node)) {
        struct tazu_h1_stream *stream = TAZU_CONTAINER_OF(node, struct tazu_h1_stream, node);
        /* A stream whose message is already sent can still be in the list, for example while its
           incoming message is unfinished. */
        if (stream->is_outgoing_message_done) {
            continue;
        }
        if (connection->base.server_data != NULL && !stream->thread_data.has_outgoing_response) {
            return NULL;
        }
        return stream;
    }
    return NULL;
}

/* Each pass picks a stream if the encoder is idle, then encodes into one channel message and sends
   it. The function returns with is_outgoing_stream_task_active still set in two cases: a write is
   in flight, or a retry is scheduled. Every other exit clears it, so that a later call can start
   writing again. first_try affects only the logging. */
static void s_write_outgoing_stream(struct tazu_h1_connection *connection, bool first_try) {
    struct tazu_channel_slot *slot = connection->base.channel_slot;
    int error_code = 0;

    while (true) {
        /* Checked on every pass, because finishing a final stream or a callback run during the
           previous pass can change these flags. */
        if (connection->thread_data.is_writing_stopped || connection->thread_data.has_switched_protocols) {
            connection->thread_data.is_outgoing_stream_task_active = false;
            return;
        }

        struct tazu_h1_stream *current = connection->thread_data.outgoing_stream;
        if (current == NULL || !tazu_h1_encoder_is_message_in_progress(&connection->thread_data.encoder)) {
            /* An idle encoder with a stream still set means that stream's message has been encoded
               to its end. */
            if (current != NULL) {
                /* Must come before s_next_outgoing_stream, which would otherwise return this same
                   stream again. */
                tazu_h1_stream_mark_outgoing_message_done(current);
                if (current->is_final_stream) {
                    TAZU_LOGF_TRACE(
                        TAZU_LS_HTTP_CONNECTION,
                        "id=%p: Done sending final stream, no further streams will be sent.",
                        (void *)connection);
                    connection->thread_data.is_writing_stopped = true;
                    /* Both fields change under one lock, so another thread holding it sees the
                       closed state together with its error code. */
                    tazu_h1_connection_lock_synced_data(connection);
                    connection->synced_data.is_open = false;
                    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
                    tazu_h1_connection_unlock_synced_data(connection);
                }
                /* A stream completes only when both directions are done. If the incoming message
                   is unfinished, completion is not triggered here. */
                if (current->is_incoming_message_done) {
                    tazu_h1_stream_complete(current, 0);
                }
            }

            struct tazu_h1_stream *next = s_next_outgoing_stream(connection);
            /* Nothing was being written and nothing is waiting. If a stream has just finished
               instead, the code below still has to clear it, and the loop then ends at the next
               check. */
            if (next == NULL && connection->thread_data.outgoing_stream == NULL) {
                break;
            }
            /* Reads the field again instead of using current, which may have been completed just
               above. */
            if (connection->thread_data.outgoing_stream != NULL) {
                tazu_h1_connection_set_outgoing_stream(connection, NULL);
            }
            tazu_h1_connection_set_outgoing_stream(connection, next);
            if (next != NULL &&
                tazu_h1_encoder_start_message(&connection->thread_data.encoder, &next->encoder_message, &next->base)) {
                error_code = tazu_last_error();
                goto on_error;
            }
            if (connection->base.client_data != NULL) {
                tazu_h1_connection_client_update_incoming_stream(connection);
            }
        }

        /* Leaving the loop while waiting for chunks keeps outgoing_stream in place but clears the
           active flag, so tazu_h1_connection_try_write_outgoing_stream can resume the same message
           later. */
        if (connection->thread_data.outgoing_stream == NULL ||
            tazu_h1_encoder_is_waiting_for_chunks(&connection->thread_data.encoder)) {
            break;
        }
        if (first_try) {
            TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Outgoing stream task has begun.", (void *)connection);
        }

        /* The message belongs to this function until the send succeeds, so each failure path after
           this point releases it. */
        struct tazu_io_message *message = tazu_channel_slot_acquire_max_message_for_write(slot);
        if (message == NULL) {
            error_code = tazu_last_error();
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Failed to acquire message from pool, error %d (%s). Closing connection.",
                (void *)connection,
                error_code,
                tazu_error_name(error_code));
            goto on_error;
        }
        message->on_completion = s_on_channel_write_complete;
        message->user_data = connection;
        if (tazu_h1_encoder_process(&connection->thread_data.encoder, &message->message_data)) {
            /* The error is saved before the release, which might otherwise replace it. */
            error_code = tazu_last_error();
            tazu_mem_release(message->allocator, message);
            goto on_error;
        }

        /* An empty message is not sent. Without a send there would be no completion to restart the
           task, so the cases below must arrange what happens next. */
        if (message->message_data.len == 0) {
            tazu_mem_release(message->allocator, message);
            if (!tazu_h1_encoder_is_message_in_progress(&connection->thread_data.encoder) ||
                tazu_h1_encoder_is_waiting_for_chunks(&connection->thread_data.encoder)) {
                /* The message ended without another byte, or waits for the user's next chunk. */
                continue;
            }
            /* The body stream has nothing ready: look again after a pause rather than on every tick. */
            if (!connection->thread_data.is_write_stalled) {
                connection->thread_data.is_write_stalled = true;
                TAZU_LOGF_WARN(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Current outgoing stream %p sent no data, will try again in %llu ms.",
                    (void *)connection,
                    (void *)connection->thread_data.outgoing_stream,
                    (unsigned long long)(TAZU_H1_WRITE_RETRY_DELAY_NS / 1000000ULL));
            }
            /* The addition saturates, so a clock value near the maximum cannot wrap round to a
               time in the past. */
            tazu_channel_schedule_task_future(
                tazu_h1_connection_channel(connection),
                &connection->thread_data.write_retry_task,
                tazu_add_u64_saturating(tazu_h1_connection_now(connection), TAZU_H1_WRITE_RETRY_DELAY_NS));
            /* The active flag stays set, so attempts to write in the meantime return at once and
               the retry task alone resumes the work. */
            return;
        }
        connection->thread_data.is_write_stalled = false;

        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Outgoing stream task is sending message of size %zu.",
            (void *)connection,
            message->message_data.len);
        if (tazu_channel_slot_send_message(slot, message, TAZU_CHANNEL_DIR_WRITE)) {
            error_code = tazu_last_error();
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Failed to send message in write direction, error %d (%s). Closing connection.",
                (void *)connection,
                error_code,
                tazu_error_name(error_code));
            /* A failed send leaves the message with this function; after a successful one it is
               not touched again. */
            tazu_mem_release(message->allocator, message);
            goto on_error;
        }
        /* Active until the write completes. */
        return;
    }

    if (!first_try) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Outgoing stream task stopped. outgoing_stream=%p waiting_for_chunks:%d",
            (void *)connection,
            (void *)connection->thread_data.outgoing_stream,
            tazu_h1_encoder_is_waiting_for_chunks(&connection->thread_data.encoder));
    }
    connection->thread_data.is_outgoing_stream_task_active = false;
    return;

on_error:
    connection->thread_data.is_outgoing_stream_task_active = false;
    tazu_h1_connection_shutdown_due_to_error(connection, error_code);
}

/* Entry point for starting the writer. It does nothing while a write is in flight or a retry is
   pending, which keeps a single writer at work and the streams' bytes in order. */
void tazu_h1_connection_try_write_outgoing_stream(struct tazu_h1_connection *connection) {
    if (connection->thread_data.is_outgoing_stream_task_active) {
        return;
    }
    connection->thread_data.is_outgoing_stream_task_active = true;
    s_write_outgoing_stream(connection, true);
}

/* The retry has its own task object, apart from outgoing_stream_task, but runs the same code,
   including the clearing of the active flag when the task is cancelled. */
void tazu_h1_connection_write_retry_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    tazu_h1_connection_outgoing_stream_task(task, arg, status);
}
