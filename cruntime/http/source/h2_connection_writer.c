/* The HTTP/2 connection's outgoing queue and its writer: frames in order into channel messages, the DATA of the
 * streams within their windows, bodies that stall parked and retried. */

#include "private/h2_connection.h"

#include "private/h2_stream.h"

#include <tazu/common/clock.h>
#include <tazu/io/event_loop.h>

#include <inttypes.h>
#include <string.h>

/* Moves queued control frames and stream DATA into channel messages, one message per run. After
   queueing work a caller uses tazu_h2_try_write_outgoing_frames, which starts the writer if it is
   idle; the completion of each message schedules the next run until nothing can be written.
   is_outgoing_frames_task_active keeps a second cycle from starting, so a run that comes to rest
   must clear it. A stream taken from the outgoing list returns to it or moves to the list for what
   it lacks: body data, window or writes. */
#define S_CONNECTION_PREFACE "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"
/* Leaves out the literal's closing zero byte: 14 + 4 + 2 + 4 characters make 24, where sizeof
   would give 25. */
#define S_CONNECTION_PREFACE_SIZE 24
/* A DATA frame is not attempted in fewer free bytes than this. */
#define S_MIN_DATA_MESSAGE_ROOM 18

static void s_write_outgoing_frames(struct tazu_h2_connection *connection, bool first_try);

/* Takes ownership of the frame but does not start the writer; the caller does that when it has
   queued what it needs. */
void tazu_h2_connection_enqueue_outgoing_frame(struct tazu_h2_connection *connection, struct tazu_h2_frame *frame) {
    /* Counts acknowledgements from queueing to destruction. The matching decrement is in
       s_destroy_queued_frame, so a queued frame has to be destroyed through that function. */
    if (frame->is_ack) {
        connection->thread_data.queued_ack_frames++;
    }
    struct tazu_linked_list *queue = &connection->thread_data.outgoing_frames_queue;
    if (frame->high_priority) {
        /* Puts the frame behind the urgent ones already waiting and ahead of the first ordinary
           one. With A half written, B urgent and C ordinary, a new urgent frame D gives A, B, D,
           C. */
        for (struct tazu_linked_list_node *node = tazu_linked_list_begin(queue); node != tazu_linked_list_end(queue);
             node = tazu_linked_list_next(node)) {
            struct tazu_h2_frame *queued = TAZU_CONTAINER_OF(node, struct tazu_h2_frame, node);
            /* The current frame is passed over even if it is ordinary: part of it may already be
               in a message, so nothing may be put in front of it. */
            if (queued != connection->thread_data.current_outgoing_frame && !queued->high_priority) {
                tazu_linked_list_insert_before(node, &frame->node);
                return;
            }
        }
    }
    /* Also reached by an urgent frame when the queue is empty or holds nothing it may overtake. */
    tazu_linked_list_push_back(queue, &frame->node);
}

static void s_destroy_queued_frame(struct tazu_h2_connection *connection, struct tazu_h2_frame *frame) {
    if (frame->is_ack) {
        connection->thread_data.queued_ack_frames--;
    }
    tazu_h2_frame_destroy(frame);
}

/* An acknowledgement the peer asked for, unless it already has too many waiting to be written. */
struct tazu_h2err tazu_h2_connection_enqueue_ack(struct tazu_h2_connection *connection, struct tazu_h2_frame *frame) {
    /* The limit bounds the memory a peer can make us hold by sending PING or SETTINGS frames
       without reading the answers. */
    if (connection->thread_data.queued_ack_frames >= TAZU_H2_MAX_QUEUED_ACK_FRAMES) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Peer keeps asking for %s acknowledgements without reading them, %zu are queued already.",
            (void *)connection,
            tazu_h2_frame_type_to_str(frame->type),
            connection->thread_data.queued_ack_frames);
        /* Destroyed directly, because this frame was never queued or counted;
           s_destroy_queued_frame would lower the counter for it. */
        tazu_h2_frame_destroy(frame);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM);
    }
    tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
    return TAZU_H2ERR_SUCCESS;
}

/* Does nothing while a cycle is active: its next run looks at the queues afresh and finds the new
   work. */
void tazu_h2_try_write_outgoing_frames(struct tazu_h2_connection *connection) {
    if (connection->thread_data.is_outgoing_frames_task_active) {
        return;
    }
    /* Set before the call, because the writer clears it again itself when it finds nothing to do. */
    connection->thread_data.is_outgoing_frames_task_active = true;
    s_write_outgoing_frames(connection, true);
}

void tazu_h2_connection_outgoing_frames_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    s_write_outgoing_frames(arg, false);
}

/* Drives the cycle: the next message is begun when the last one has been written, so unsent output
   does not pile up in the channel. */
static void s_on_channel_write_complete(
    struct tazu_channel *channel, struct tazu_io_message *message, int error_code, void *user_data) {
    (void)message;
    struct tazu_h2_connection *connection = user_data;
    if (error_code) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Message did not write to network, error %s",
            (void *)connection,
            tazu_error_name(error_code));
        tazu_h2_connection_shutdown_due_to_write_err(connection, error_code);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Message finished writing to network. Rescheduling outgoing frame task",
        (void *)connection);
    /* Scheduled even when nothing is left to send. That last run is the one that clears the active
       flag and finishes a shutdown waiting for GOAWAY. */
    tazu_channel_schedule_task_now(channel, &connection->outgoing_frames_task);
}

/* Bodies that had nothing ready rejoin the writers after a short delay; the writer itself goes idle meanwhile, so
 * control frames and other streams are not held back. */
void tazu_h2_connection_stalled_body_retry_task(
    struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h2_connection *connection = arg;
    /* Cleared first, since the write below can run at once and park a stream again, which must be
       able to schedule another retry. */
    connection->thread_data.is_stalled_body_retry_scheduled = false;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    /* Happens whether or not the writer is active; if it is, its next run finds the streams on the
       outgoing list. */
    tazu_linked_list_move_all_back(
        &connection->thread_data.outgoing_streams_list, &connection->thread_data.stalled_body_streams_list);
    tazu_h2_try_write_outgoing_frames(connection);
}

void tazu_h2_connection_goaway_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h2_connection *connection = arg;
    /* When the shutdown has already finished waiting for GOAWAY, the timer has nothing left to do. */
    if (status != TAZU_TASK_STATUS_RUN_READY ||
        !connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
        return;
    }
    TAZU_LOGF_WARN(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: GOAWAY frame was not written within 1 s, finishing HTTP/2 handler shutdown without it",
        (void *)connection);
    tazu_h2_connection_finish_shutdown(connection);
}

/* Takes a stream that is on no list and whose body gave no bytes this turn. */
static void s_park_stalled_body(struct tazu_h2_connection *connection, struct tazu_h2_stream *stream) {
    /* One line per stall, not one per retry; the writer resets the flag as soon as the stream
       yields bytes again. */
    if (!stream->thread_data.body_stall_logged) {
        stream->thread_data.body_stall_logged = true;
        TAZU_H2_CONNECTION_STREAM_LOGF(
            TAZU_LL_DEBUG,
            stream,
            "Body stream has no data ready, asking it again every %d ms until it has.",
            TAZU_H2_STALLED_BODY_RETRY_MS);
    }
    tazu_linked_list_push_back(&connection->thread_data.stalled_body_streams_list, &stream->node);
    /* One timer serves all parked streams. A stream parked while it is running joins that retry
       and so waits for less than the full delay. */
    if (!connection->thread_data.is_stalled_body_retry_scheduled) {
        connection->thread_data.is_stalled_body_retry_scheduled = true;
        /* The clock is in nanoseconds. The cast makes the product 64 bits wide before it is
           computed: 10 ms becomes 10,000,000 ns. */
        uint64_t run_at = tazu_h2_connection_now(connection) + (uint64_t)TAZU_H2_STALLED_BODY_RETRY_MS * 1000000ULL;
        tazu_channel_schedule_task_future(
            tazu_h2_connection_channel(connection), &connection->stalled_body_retry_task, run_at);
    }
}

/* Fills and sends one message: preface if due, control frames, then DATA. It ends in one of four
   ways: message sent, another run scheduled, writer at rest, or connection shut down after an
   error. */
static void s_write_outgoing_frames(struct tazu_h2_connection *connection, bool first_try) {
    struct tazu_h2_frame_encoder *encoder = &connection->encoder;
    /* The active flag is left as it is, so a cycle that was running when writing stopped cannot be
       started again. */
    if (connection->thread_data.is_writing_stopped) {
        return;
    }
    /* While shutdown waits for GOAWAY no DATA is written, so running bodies cannot delay it. */
    bool may_write_data = connection->thread_data.window_size_peer > TAZU_H2_MIN_WINDOW_SIZE &&
                          !connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written;
    bool has_control = !tazu_linked_list_empty(&connection->thread_data.outgoing_frames_queue);
    bool has_data = !tazu_linked_list_empty(&connection->thread_data.outgoing_streams_list);
    if (!has_control && (!has_data || !may_write_data)) {
        if (!first_try) {
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Outgoing frames task stopped. has_control_frames:%d has_data_frames:%d "
                "may_write_data_frames:%d",
                (void *)connection,
                has_control,
                has_data,
                may_write_data);
        }
        connection->thread_data.is_outgoing_frames_task_active = false;
        /* The control queue is empty here, so no GOAWAY is left to encode and shutdown can go on. */
        if (connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
            tazu_h2_connection_finish_shutdown(connection);
        }
        return;
    }
    if (first_try) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Starting outgoing frames task", (void *)connection);
    }

    struct tazu_channel_slot *slot = connection->base.channel_slot;
    struct tazu_io_message *message = tazu_channel_slot_acquire_max_message_for_write(slot);
    if (message == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to acquire message from pool, closing connection.",
            (void *)connection);
        tazu_h2_connection_shutdown_due_to_write_err(connection, tazu_last_error());
        return;
    }
    /* Set before anything is encoded, as the cycle depends on this callback to schedule the next
       run. */
    message->on_completion = s_on_channel_write_complete;
    message->user_data = connection;
    struct tazu_byte_buf *output = &message->message_data;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Outgoing frames task acquired message with %zu bytes available",
        (void *)connection,
        output->capacity - output->len);
    /* The preface must be the first bytes on the connection, ahead of any queued frame, and must
       not be split; hence the check for room. */
    if (connection->thread_data.preface_pending) {
        if (output->capacity - output->len < S_CONNECTION_PREFACE_SIZE) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION, "id=%p: Message is too small for the connection preface", (void *)connection);
            tazu_raise_error(TAZU_ERROR_INVALID_STATE);
            goto error;
        }
        tazu_byte_buf_write(output, (const uint8_t *)S_CONNECTION_PREFACE, S_CONNECTION_PREFACE_SIZE);
        connection->thread_data.preface_pending = false;
    }

    /* Control frames first. */
    struct tazu_linked_list *queue = &connection->thread_data.outgoing_frames_queue;
    while (!tazu_linked_list_empty(queue)) {
        struct tazu_h2_frame *frame = TAZU_CONTAINER_OF(tazu_linked_list_front(queue), struct tazu_h2_frame, node);
        /* Marks the frame so that an urgent one queued later is not placed before it. The mark
           stays set when the frame is only partly written. */
        connection->thread_data.current_outgoing_frame = frame;
        bool complete = false;
        if (tazu_h2_encode_frame(encoder, frame, output, &complete)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Error encoding frame: type=%s stream=%" PRIu32 " error=%s",
                (void *)connection,
                tazu_h2_frame_type_to_str(frame->type),
                frame->stream_id,
                tazu_error_name(tazu_last_error()));
            goto error;
        }
        /* No more room: the frame stays at the front of the queue and is continued in the next
           message. */
        if (!complete) {
            /* An empty message is as much room as there will be, so trying again would never end.
               If the preface is in the message, the next one offers more room and the run goes on
               normally. */
            if (output->len == 0) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Message is too small for encoder. frame-type=%s stream=%" PRIu32 " available-space=%zu",
                    (void *)connection,
                    tazu_h2_frame_type_to_str(frame->type),
                    frame->stream_id,
                    output->capacity);
                tazu_raise_error(TAZU_ERROR_INVALID_STATE);
                goto error;
            }
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Outgoing frames task filled message, and has more frames to send later",
                (void *)connection);
            break;
        }
        /* Unlinked before it is destroyed, since the list node is part of the frame. */
        tazu_linked_list_remove(&frame->node);
        s_destroy_queued_frame(connection, frame);
        connection->thread_data.current_outgoing_frame = NULL;
    }

    /* Then DATA, one frame per stream per turn. */
    if (tazu_linked_list_empty(queue) && may_write_data) {
        /* DATA starts only once the control queue is drained, because a control frame cut off by
           the end of the message must be continued before anything else is sent. */
        struct tazu_linked_list *outgoing = &connection->thread_data.outgoing_streams_list;
        /* Holds streams that gave some bytes and then ran dry. Back on the outgoing list they
           would be asked again at once in this same loop. */
        struct tazu_linked_list partly_stalled;
        tazu_linked_list_init(&partly_stalled);
        int data_error = 0;
        while (!tazu_linked_list_empty(outgoing)) {
            /* Checked again on every turn, because the DATA just encoded has used up part of the
               connection's window. */
            if (connection->thread_data.window_size_peer <= TAZU_H2_MIN_WINDOW_SIZE) {
                TAZU_LOGF_DEBUG(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Peer connection's flow-control window is too small now %zu. Connection will stop "
                    "sending DATA until WINDOW_UPDATE is received.",
                    (void *)connection,
                    connection->thread_data.window_size_peer);
                break;
            }
            if (output->capacity - output->len < S_MIN_DATA_MESSAGE_ROOM) {
                TAZU_LOGF_TRACE(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Outgoing frames task filled message, and has more frames to send later",
                    (void *)connection);
                break;
            }
            /* From here the stream is on no list until the switch below places it, and the list's
               order gives the streams their turns: with A and B both ongoing, the frames go A, B,
               A, B until the message is full. */
            struct tazu_h2_stream *stream = tazu_h2_connection_stream_from_node(tazu_linked_list_pop_front(outgoing));
            size_t before = output->len;
            int status = 0;
            if (tazu_h2_stream_encode_data_frame(stream, encoder, output, &status)) {
                /* Kept aside so that the lists can be put in order before the error is raised
                   again after the loop. */
                data_error = tazu_last_error();
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Connection error while encoding DATA on stream %" PRIu32 ", %s",
                    (void *)connection,
                    stream->base.id,
                    tazu_error_name(data_error));
                break;
            }
            /* A completed stream may be gone already. */
            if (status != TAZU_H2_DATA_ENCODE_COMPLETE && output->len > before) {
                stream->thread_data.body_stall_logged = false;
            }
            switch (status) {
                case TAZU_H2_DATA_ENCODE_COMPLETE:
                    break;
                case TAZU_H2_DATA_ENCODE_ONGOING:
                    tazu_linked_list_push_back(outgoing, &stream->node);
                    break;
                case TAZU_H2_DATA_ENCODE_ONGOING_BODY_STREAM_STALLED:
                    if (output->len > before) {
                        /* It gave something: asked again after the others. */
                        tazu_linked_list_push_back(&partly_stalled, &stream->node);
                    } else {
                        s_park_stalled_body(connection, stream);
                    }
                    break;
                case TAZU_H2_DATA_ENCODE_ONGOING_WAITING_FOR_WRITES:
                    /* The flag tells that the stream sits on the waiting list, so a later write
                       knows it has to be moved back. */
                    stream->thread_data.waiting_for_writes = true;
                    tazu_linked_list_push_back(&connection->thread_data.waiting_streams_list, &stream->node);
                    break;
                case TAZU_H2_DATA_ENCODE_ONGOING_WINDOW_STALLED:
                    tazu_linked_list_push_back(&connection->thread_data.stalled_window_streams_list, &stream->node);
                    TAZU_H2_CONNECTION_STREAM_LOGF(
                        TAZU_LL_DEBUG,
                        stream,
                        "%s",
                        "Peer stream's flow-control window is too small. Data frames on this stream will not be sent "
                        "until WINDOW_UPDATE.");
                    break;
                default:
                    TAZU_LOGF_ERROR(
                        TAZU_LS_HTTP_CONNECTION, "id=%p: Data encode status is invalid.", (void *)connection);
                    data_error = TAZU_ERROR_INVALID_STATE;
                    break;
            }
            if (data_error) {
                break;
            }
        }
        /* Done before the error check, so that these streams are not left on a list that ends with
           this function. */
        tazu_linked_list_move_all_back(outgoing, &partly_stalled);
        if (data_error) {
            tazu_raise_error(data_error);
            goto error;
        }
        /* Parked and window-stalled streams are on other lists, so the time stops counting here
           even though they still have data to send. */
        if (tazu_linked_list_empty(outgoing)) {
            tazu_h2_connection_add_elapsed_ms(
                &connection->thread_data.stats.pending_outgoing_stream_ms,
                connection->thread_data.outgoing_timestamp_ns,
                tazu_h2_connection_now(connection));
        }
    }

    /* Possible when the streams had neither bytes nor window to offer. An unsent message gets no
       completion callback, so this branch has to schedule the next run or clear the active flag
       itself. */
    if (output->len == 0) {
        tazu_mem_release(message->allocator, message);
        if (!tazu_linked_list_empty(&connection->thread_data.outgoing_streams_list)) {
            TAZU_LOGF_WARN(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Outgoing frames task sent no data, will try again next tick.",
                (void *)connection);
            /* The active flag stays set, since the cycle goes on through this task. */
            tazu_channel_schedule_task_now(tazu_h2_connection_channel(connection), &connection->outgoing_frames_task);
            return;
        }
        /* Every stream waits for its body, its window or its writes: the writer rests until something starts it. */
        connection->thread_data.is_outgoing_frames_task_active = false;
        if (connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
            tazu_h2_connection_finish_shutdown(connection);
        }
        return;
    }

    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Outgoing frames task sending message of size %zu",
        (void *)connection,
        output->len);
    /* On success the message belongs to the channel and must not be touched again; on failure it
       is still ours and is released below. */
    if (tazu_channel_slot_send_message(slot, message, TAZU_CHANNEL_DIR_WRITE)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to send channel message: %s. Closing connection.",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        goto error;
    }
    return;

error:;
    /* Read before the release and the shutdown, which might replace the last error. */
    int error_code = tazu_last_error();
    tazu_mem_release(message->allocator, message);
    tazu_h2_connection_shutdown_due_to_write_err(connection, error_code);
}
