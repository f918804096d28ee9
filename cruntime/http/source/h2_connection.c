#include "private/h2_connection.h"

#include "private/h2_stream.h"

#include <tazu/common/clock.h>
#include <tazu/common/math.h>
#include <tazu/io/event_loop.h>

#include <inttypes.h>
#include <string.h>

#define S_CONNECTION_PREFACE "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"
#define S_CONNECTION_PREFACE_SIZE 24
/* The automatic connection window is opened to the protocol's largest right after the first SETTINGS frame. */
#define S_INITIAL_CONNECTION_WINDOW_INCREMENT (TAZU_H2_WINDOW_UPDATE_MAX - 65535u)
#define S_DEFAULT_MAX_CLOSED_STREAMS 32
/* A DATA frame is not attempted in fewer free bytes than this. */
#define S_MIN_DATA_MESSAGE_ROOM 18
#define S_NO_GOAWAY_YET (TAZU_H2_STREAM_ID_MAX + 1u)
/* How long a shutdown waits for its GOAWAY to be written. */
#define S_GOAWAY_TIMEOUT_NS 1000000000ULL

#define S_STREAM_LOGF(level, stream, fmt, ...)                                                                         \
    TAZU_LOGF(                                                                                                         \
        level,                                                                                                         \
        TAZU_LS_HTTP_STREAM,                                                                                           \
        "id=%u connection=%p state=%s: " fmt,                                                                          \
        (stream)->base.id,                                                                                             \
        (void *)(stream)->base.owning_connection,                                                                      \
        tazu_h2_stream_state_to_str((stream)->thread_data.state),                                                      \
        __VA_ARGS__)

static const uint32_t s_initial_settings[TAZU_H2_SETTINGS_TABLE_SIZE] = {
    0,
    4096,       /* HEADER_TABLE_SIZE */
    1,          /* ENABLE_PUSH */
    UINT32_MAX, /* MAX_CONCURRENT_STREAMS: no limit */
    65535,      /* INITIAL_WINDOW_SIZE */
    16384,      /* MAX_FRAME_SIZE */
    UINT32_MAX, /* MAX_HEADER_LIST_SIZE: no limit */
};

static const struct tazu_h2_decoder_vtable s_decoder_vtable;
static const struct tazu_http_connection_vtable s_h2_connection_vtable;

static void s_write_outgoing_frames(struct tazu_h2_connection *connection, bool first_try);
static void s_finish_shutdown(struct tazu_h2_connection *connection);
static void s_send_goaway(
    struct tazu_h2_connection *connection,
    uint32_t h2_error_code,
    bool allow_more_streams,
    const struct tazu_byte_cursor *debug_data);
static void s_stream_complete(struct tazu_h2_connection *connection, struct tazu_h2_stream *stream, int error_code);

void tazu_h2_connection_lock(struct tazu_h2_connection *connection) {
    int err = tazu_mutex_lock(&connection->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

void tazu_h2_connection_unlock(struct tazu_h2_connection *connection) {
    int err = tazu_mutex_unlock(&connection->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

static struct tazu_channel *s_channel(struct tazu_h2_connection *connection) {
    return connection->base.channel_slot->channel;
}

static uint64_t s_now(struct tazu_h2_connection *connection) {
    uint64_t now = 0;
    tazu_channel_current_clock_time(s_channel(connection), &now);
    return now;
}

/* Adds the whole milliseconds between two readings; a later reading that is not later resets the counter. */
static void s_add_elapsed_ms(uint64_t *counter, uint64_t earlier_ns, uint64_t later_ns) {
    if (later_ns > earlier_ns) {
        *counter += (later_ns - earlier_ns) / 1000000ULL;
    } else {
        *counter = 0;
    }
}

static bool s_is_server(const struct tazu_h2_connection *connection) {
    return connection->base.server_data != NULL;
}

static struct tazu_h2_stream *s_stream_from_node(struct tazu_linked_list_node *node) {
    return TAZU_CONTAINER_OF(node, struct tazu_h2_stream, node);
}

static void s_remove_from_lists(struct tazu_h2_stream *stream) {
    if (tazu_linked_list_node_is_in_list(&stream->node)) {
        tazu_linked_list_remove(&stream->node);
    }
}

/* ---- stopping ---- */

static void s_stop(
    struct tazu_h2_connection *connection,
    bool stop_reading,
    bool stop_writing,
    bool schedule_shutdown,
    int error_code) {
    if (stop_reading) {
        connection->thread_data.is_reading_stopped = true;
    }
    if (stop_writing) {
        connection->thread_data.is_writing_stopped = true;
    }
    tazu_h2_connection_lock(connection);
    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    connection->synced_data.is_open = false;
    tazu_h2_connection_unlock(connection);
    if (schedule_shutdown) {
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Shutting down connection with error code %d (%s).",
            (void *)connection,
            error_code,
            tazu_error_name(error_code));
        tazu_channel_shutdown(s_channel(connection), error_code);
    }
}

void tazu_h2_connection_shutdown_due_to_write_err(struct tazu_h2_connection *connection, int error_code) {
    if (connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
        s_finish_shutdown(connection);
    } else {
        s_stop(connection, false, true, true, error_code);
    }
}

/* ---- the outgoing queue and the writer ---- */

void tazu_h2_connection_enqueue_outgoing_frame(struct tazu_h2_connection *connection, struct tazu_h2_frame *frame) {
    if (frame->is_ack) {
        connection->thread_data.queued_ack_frames++;
    }
    struct tazu_linked_list *queue = &connection->thread_data.outgoing_frames_queue;
    if (frame->high_priority) {
        for (struct tazu_linked_list_node *node = tazu_linked_list_begin(queue); node != tazu_linked_list_end(queue);
             node = tazu_linked_list_next(node)) {
            struct tazu_h2_frame *queued = TAZU_CONTAINER_OF(node, struct tazu_h2_frame, node);
            if (queued != connection->thread_data.current_outgoing_frame && !queued->high_priority) {
                tazu_linked_list_insert_before(node, &frame->node);
                return;
            }
        }
    }
    tazu_linked_list_push_back(queue, &frame->node);
}

static void s_destroy_queued_frame(struct tazu_h2_connection *connection, struct tazu_h2_frame *frame) {
    if (frame->is_ack) {
        connection->thread_data.queued_ack_frames--;
    }
    tazu_h2_frame_destroy(frame);
}

/* An acknowledgement the peer asked for, unless it already has too many waiting to be written. */
static struct tazu_h2err s_enqueue_ack(struct tazu_h2_connection *connection, struct tazu_h2_frame *frame) {
    if (connection->thread_data.queued_ack_frames >= TAZU_H2_MAX_QUEUED_ACK_FRAMES) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Peer keeps asking for %s acknowledgements without reading them, %zu are queued already.",
            (void *)connection,
            tazu_h2_frame_type_to_str(frame->type),
            connection->thread_data.queued_ack_frames);
        tazu_h2_frame_destroy(frame);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM);
    }
    tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
    return TAZU_H2ERR_SUCCESS;
}

void tazu_h2_try_write_outgoing_frames(struct tazu_h2_connection *connection) {
    if (connection->thread_data.is_outgoing_frames_task_active) {
        return;
    }
    connection->thread_data.is_outgoing_frames_task_active = true;
    s_write_outgoing_frames(connection, true);
}

static void s_outgoing_frames_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    s_write_outgoing_frames(arg, false);
}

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
    tazu_channel_schedule_task_now(channel, &connection->outgoing_frames_task);
}

/* Bodies that had nothing ready rejoin the writers after a short delay; the writer itself goes idle meanwhile, so
 * control frames and other streams are not held back. */
static void s_stalled_body_retry_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h2_connection *connection = arg;
    connection->thread_data.is_stalled_body_retry_scheduled = false;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    tazu_linked_list_move_all_back(
        &connection->thread_data.outgoing_streams_list, &connection->thread_data.stalled_body_streams_list);
    tazu_h2_try_write_outgoing_frames(connection);
}

static void s_goaway_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h2_connection *connection = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY ||
        !connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
        return;
    }
    TAZU_LOGF_WARN(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: GOAWAY frame was not written within 1 s, finishing HTTP/2 handler shutdown without it",
        (void *)connection);
    s_finish_shutdown(connection);
}

static void s_park_stalled_body(struct tazu_h2_connection *connection, struct tazu_h2_stream *stream) {
    if (!stream->thread_data.body_stall_logged) {
        stream->thread_data.body_stall_logged = true;
        S_STREAM_LOGF(
            TAZU_LL_DEBUG,
            stream,
            "Body stream has no data ready, asking it again every %d ms until it has.",
            TAZU_H2_STALLED_BODY_RETRY_MS);
    }
    tazu_linked_list_push_back(&connection->thread_data.stalled_body_streams_list, &stream->node);
    if (!connection->thread_data.is_stalled_body_retry_scheduled) {
        connection->thread_data.is_stalled_body_retry_scheduled = true;
        uint64_t run_at = s_now(connection) + (uint64_t)TAZU_H2_STALLED_BODY_RETRY_MS * 1000000ULL;
        tazu_channel_schedule_task_future(s_channel(connection), &connection->stalled_body_retry_task, run_at);
    }
}

static void s_write_outgoing_frames(struct tazu_h2_connection *connection, bool first_try) {
    struct tazu_h2_frame_encoder *encoder = &connection->encoder;
    if (connection->thread_data.is_writing_stopped) {
        return;
    }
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
        if (connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
            s_finish_shutdown(connection);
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
    message->on_completion = s_on_channel_write_complete;
    message->user_data = connection;
    struct tazu_byte_buf *output = &message->message_data;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Outgoing frames task acquired message with %zu bytes available",
        (void *)connection,
        output->capacity - output->len);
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
        if (!complete) {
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
        tazu_linked_list_remove(&frame->node);
        s_destroy_queued_frame(connection, frame);
        connection->thread_data.current_outgoing_frame = NULL;
    }

    /* Then DATA, one frame per stream per turn. */
    if (tazu_linked_list_empty(queue) && may_write_data) {
        struct tazu_linked_list *outgoing = &connection->thread_data.outgoing_streams_list;
        struct tazu_linked_list partly_stalled;
        tazu_linked_list_init(&partly_stalled);
        int data_error = 0;
        while (!tazu_linked_list_empty(outgoing)) {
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
            struct tazu_h2_stream *stream = s_stream_from_node(tazu_linked_list_pop_front(outgoing));
            size_t before = output->len;
            int status = 0;
            if (tazu_h2_stream_encode_data_frame(stream, encoder, output, &status)) {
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
                    stream->thread_data.waiting_for_writes = true;
                    tazu_linked_list_push_back(&connection->thread_data.waiting_streams_list, &stream->node);
                    break;
                case TAZU_H2_DATA_ENCODE_ONGOING_WINDOW_STALLED:
                    tazu_linked_list_push_back(&connection->thread_data.stalled_window_streams_list, &stream->node);
                    S_STREAM_LOGF(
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
        tazu_linked_list_move_all_back(outgoing, &partly_stalled);
        if (data_error) {
            tazu_raise_error(data_error);
            goto error;
        }
        if (tazu_linked_list_empty(outgoing)) {
            s_add_elapsed_ms(
                &connection->thread_data.stats.pending_outgoing_stream_ms,
                connection->thread_data.outgoing_timestamp_ns,
                s_now(connection));
        }
    }

    if (output->len == 0) {
        tazu_mem_release(message->allocator, message);
        if (!tazu_linked_list_empty(&connection->thread_data.outgoing_streams_list)) {
            TAZU_LOGF_WARN(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Outgoing frames task sent no data, will try again next tick.",
                (void *)connection);
            tazu_channel_schedule_task_now(s_channel(connection), &connection->outgoing_frames_task);
            return;
        }
        /* Every stream waits for its body, its window or its writes: the writer rests until something starts it. */
        connection->thread_data.is_outgoing_frames_task_active = false;
        if (connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
            s_finish_shutdown(connection);
        }
        return;
    }

    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Outgoing frames task sending message of size %zu",
        (void *)connection,
        output->len);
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
    int error_code = tazu_last_error();
    tazu_mem_release(message->allocator, message);
    tazu_h2_connection_shutdown_due_to_write_err(connection, error_code);
}

/* ---- streams closing ---- */

static void s_stream_complete(struct tazu_h2_connection *connection, struct tazu_h2_stream *stream, int error_code) {
    if (error_code) {
        S_STREAM_LOGF(
            TAZU_LL_ERROR, stream, "Stream completed with error %d (%s).", error_code, tazu_error_name(error_code));
    } else if (stream->base.client_data != NULL) {
        int status = stream->base.client_data->response_status;
        S_STREAM_LOGF(
            TAZU_LL_DEBUG,
            stream,
            "Client stream complete, response status %d (%s)",
            status,
            tazu_http_status_text(status));
    } else {
        S_STREAM_LOGF(TAZU_LL_DEBUG, stream, "%s", "Server stream complete");
    }
    tazu_hash_table_remove(&connection->thread_data.active_streams_map, (void *)(uintptr_t)stream->base.id, NULL, NULL);
    s_remove_from_lists(stream);
    if (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) == 0 &&
        connection->thread_data.incoming_timestamp_ns != 0) {
        s_add_elapsed_ms(
            &connection->thread_data.stats.pending_incoming_stream_ms,
            connection->thread_data.incoming_timestamp_ns,
            s_now(connection));
        connection->thread_data.stats.was_inactive = true;
        connection->thread_data.incoming_timestamp_ns = 0;
    }
    tazu_h2_stream_complete(stream, error_code);
    /* The reference taken at activation. */
    tazu_http_stream_release(&stream->base);
}

static int s_record_closed_stream(struct tazu_h2_connection *connection, uint32_t stream_id, int closed_when) {
    if (tazu_cache_put(
            connection->thread_data.closed_streams, (void *)(uintptr_t)stream_id, (void *)(uintptr_t)closed_when)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed inserting ID into cache of recently closed streams",
            (void *)connection);
        return -1;
    }
    return 0;
}

int tazu_h2_connection_on_stream_closed(
    struct tazu_h2_connection *connection, struct tazu_h2_stream *stream, int closed_when, int error_code) {
    uint32_t stream_id = stream->base.id;
    s_stream_complete(connection, stream, error_code);
    return s_record_closed_stream(connection, stream_id, closed_when);
}

int tazu_h2_connection_send_rst_and_close_reserved_stream(
    struct tazu_h2_connection *connection, uint32_t stream_id, uint32_t h2_error_code) {
    struct tazu_h2_frame *frame = tazu_h2_frame_new_rst_stream(connection->base.alloc, stream_id, h2_error_code);
    if (frame == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Error creating RST_STREAM frame, %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
    return s_record_closed_stream(connection, stream_id, TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT);
}

/* ---- incoming frames ---- */

/* The active stream a frame is for; none with success means: ignore the frame. */
static struct tazu_h2err s_get_active_stream_for_incoming_frame(
    struct tazu_h2_connection *connection,
    uint32_t stream_id,
    enum tazu_h2_frame_type frame_type,
    struct tazu_h2_stream **out_stream) {
    *out_stream = NULL;
    struct tazu_hash_element *found = NULL;
    tazu_hash_table_find(&connection->thread_data.active_streams_map, (void *)(uintptr_t)stream_id, &found);
    if (found != NULL) {
        *out_stream = found->value;
        return TAZU_H2ERR_SUCCESS;
    }
    const char *type_name = tazu_h2_frame_type_to_str(frame_type);
    bool peer_initiated = s_is_server(connection) || (stream_id % 2) == 0;
    if (peer_initiated) {
        if (stream_id > connection->thread_data.latest_peer_initiated_stream_id) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Illegal to receive %s frame on stream id=%" PRIu32 " state=IDLE",
                (void *)connection,
                type_name,
                stream_id);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
        }
        if (stream_id > connection->thread_data.goaway_sent_last_stream_id) {
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Ignoring %s frame on stream id=%" PRIu32 " because GOAWAY sent with last-stream-id=%" PRIu32,
                (void *)connection,
                type_name,
                stream_id,
                connection->thread_data.goaway_sent_last_stream_id);
            return TAZU_H2ERR_SUCCESS;
        }
    } else if (stream_id >= connection->base.next_stream_id) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Illegal to receive %s frame on stream id=%" PRIu32 " state=IDLE",
            (void *)connection,
            type_name,
            stream_id);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }

    void *cached = NULL;
    if (tazu_cache_find(connection->thread_data.closed_streams, (void *)(uintptr_t)stream_id, &cached)) {
        return tazu_h2err_from_last_error();
    }
    if (frame_type == TAZU_H2_FRAME_T_PRIORITY) {
        return TAZU_H2ERR_SUCCESS;
    }
    if (cached == NULL) {
        /* A stream that closed long ago may still see the peer's late WINDOW_UPDATE or RST_STREAM: once many streams
         * have closed its id is no longer remembered, and that must not cost the connection. */
        if (frame_type == TAZU_H2_FRAME_T_WINDOW_UPDATE || frame_type == TAZU_H2_FRAME_T_RST_STREAM) {
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Ignoring %s frame on stream id=%" PRIu32 ", a stream closed earlier.",
                (void *)connection,
                type_name,
                stream_id);
            return TAZU_H2ERR_SUCCESS;
        }
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Illegal to receive %s frame on stream id=%" PRIu32
            ", no memory of closed stream (ID skipped, or removed from cache)",
            (void *)connection,
            type_name,
            stream_id);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    switch ((int)(uintptr_t)cached) {
        case TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT:
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Ignoring %s frame on stream id=%" PRIu32 " because RST_STREAM was recently sent.",
                (void *)connection,
                type_name,
                stream_id);
            return TAZU_H2ERR_SUCCESS;
        case TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_RECEIVED: {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Illegal to receive %s frame on stream id=%" PRIu32 " after RST_STREAM has been received",
                (void *)connection,
                type_name,
                stream_id);
            struct tazu_h2_frame *rst =
                tazu_h2_frame_new_rst_stream(connection->base.alloc, stream_id, TAZU_HTTP2_ERR_STREAM_CLOSED);
            if (rst == NULL) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Error creating RST_STREAM frame, %s",
                    (void *)connection,
                    tazu_error_name(tazu_last_error()));
                return tazu_h2err_from_last_error();
            }
            tazu_h2_connection_enqueue_outgoing_frame(connection, rst);
            return TAZU_H2ERR_SUCCESS;
        }
        case TAZU_H2_STREAM_CLOSED_WHEN_BOTH_SIDES_END_STREAM:
            if (frame_type == TAZU_H2_FRAME_T_WINDOW_UPDATE || frame_type == TAZU_H2_FRAME_T_RST_STREAM) {
                TAZU_LOGF_TRACE(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Ignoring %s frame on stream id=%" PRIu32 " because END_STREAM flag was recently sent.",
                    (void *)connection,
                    type_name,
                    stream_id);
                return TAZU_H2ERR_SUCCESS;
            }
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Illegal to receive %s frame on stream id=%" PRIu32 " after END_STREAM has been received.",
                (void *)connection,
                type_name,
                stream_id);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_STREAM_CLOSED);
        default:
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Invalid state fo cached closed stream, stream id=%" PRIu32,
                (void *)connection,
                stream_id);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_INTERNAL_ERROR);
    }
}

static struct tazu_h2err s_decoder_on_headers_begin(uint32_t stream_id, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (s_is_server(connection)) {
        /* Server streams are not provided: the first request ends the connection. */
        return tazu_h2err_from_tazu_code(TAZU_ERROR_UNIMPLEMENTED);
    }
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        s_get_active_stream_for_incoming_frame(connection, stream_id, TAZU_H2_FRAME_T_HEADERS, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_headers_begin(stream);
}

static struct tazu_h2err s_decoder_on_headers_i(
    uint32_t stream_id,
    const struct tazu_http_header *header,
    enum tazu_http_header_name name_enum,
    enum tazu_http_header_block block_type,
    void *userdata) {
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        s_get_active_stream_for_incoming_frame(userdata, stream_id, TAZU_H2_FRAME_T_HEADERS, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_headers_i(stream, header, name_enum, block_type);
}

static struct tazu_h2err
s_decoder_on_headers_end(uint32_t stream_id, bool malformed, enum tazu_http_header_block block_type, void *userdata) {
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        s_get_active_stream_for_incoming_frame(userdata, stream_id, TAZU_H2_FRAME_T_HEADERS, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_headers_end(stream, malformed, block_type);
}

static struct tazu_h2err
s_decoder_on_push_promise_begin(uint32_t stream_id, uint32_t promised_stream_id, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (promised_stream_id <= connection->thread_data.latest_peer_initiated_stream_id) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Newly promised stream ID %" PRIu32 " must be higher than previously established ID %" PRIu32,
            (void *)connection,
            promised_stream_id,
            connection->thread_data.latest_peer_initiated_stream_id);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    connection->thread_data.latest_peer_initiated_stream_id = promised_stream_id;
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        s_get_active_stream_for_incoming_frame(connection, stream_id, TAZU_H2_FRAME_T_PUSH_PROMISE, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_push_promise(stream, promised_stream_id);
}

static struct tazu_h2err s_decoder_on_data_begin(
    uint32_t stream_id, uint32_t payload_len, uint32_t total_padding_bytes, bool end_stream, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (connection->thread_data.window_size_self < payload_len) {
        tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: DATA length %" PRIu32 " exceeds flow-control window %zu",
            (void *)connection,
            payload_len,
            connection->thread_data.window_size_self);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR);
    }
    connection->thread_data.window_size_self -= payload_len;

    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        s_get_active_stream_for_incoming_frame(connection, stream_id, TAZU_H2_FRAME_T_DATA, &stream);
    if (tazu_h2err_failed(err)) {
        return err;
    }
    if (stream != NULL) {
        err = tazu_h2_stream_on_decoder_data_begin(stream, payload_len, total_padding_bytes, end_stream);
        if (tazu_h2err_failed(err)) {
            return err;
        }
    }

    /* The connection window comes back in full even for DATA of an ignored stream. */
    uint32_t increment = connection->conn_manual_window_management ? total_padding_bytes : payload_len;
    if (increment != 0) {
        struct tazu_h2_frame *frame = tazu_h2_frame_new_window_update(connection->base.alloc, 0, increment);
        if (frame == NULL) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: WINDOW_UPDATE frame on connection failed to be sent, error %s",
                (void *)connection,
                tazu_error_name(tazu_last_error()));
            return tazu_h2err_from_last_error();
        }
        tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
        connection->thread_data.window_size_self += increment;
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Automatically updating connection window by %" PRIu32 "(%" PRIu32 " due to padding).",
            (void *)connection,
            increment,
            total_padding_bytes);
    }
    return TAZU_H2ERR_SUCCESS;
}

static struct tazu_h2err s_decoder_on_data_i(uint32_t stream_id, struct tazu_byte_cursor data, void *userdata) {
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err = s_get_active_stream_for_incoming_frame(userdata, stream_id, TAZU_H2_FRAME_T_DATA, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_data_i(stream, data);
}

static struct tazu_h2err s_decoder_on_end_stream(uint32_t stream_id, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    struct tazu_hash_element *found = NULL;
    tazu_hash_table_find(&connection->thread_data.active_streams_map, (void *)(uintptr_t)stream_id, &found);
    if (found == NULL) {
        return TAZU_H2ERR_SUCCESS;
    }
    return tazu_h2_stream_on_decoder_end_stream(found->value);
}

static struct tazu_h2err s_decoder_on_rst_stream(uint32_t stream_id, uint32_t h2_error_code, void *userdata) {
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        s_get_active_stream_for_incoming_frame(userdata, stream_id, TAZU_H2_FRAME_T_RST_STREAM, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_rst_stream(stream, h2_error_code);
}

static struct tazu_h2err s_decoder_on_ping(uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE], void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    struct tazu_h2_frame *ack = tazu_h2_frame_new_ping(connection->base.alloc, true, opaque_data);
    if (ack == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Ping ACK frame failed to be sent, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        return tazu_h2err_from_last_error();
    }
    return s_enqueue_ack(connection, ack);
}

static struct tazu_h2err s_decoder_on_ping_ack(uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE], void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (tazu_linked_list_empty(&connection->thread_data.pending_ping_queue)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "id=%p: Received extraneous PING ACK.", (void *)connection);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    struct tazu_h2_pending_ping *ping = TAZU_CONTAINER_OF(
        tazu_linked_list_pop_front(&connection->thread_data.pending_ping_queue), struct tazu_h2_pending_ping, node);
    struct tazu_h2err err = TAZU_H2ERR_SUCCESS;
    if (memcmp(ping->opaque_data, opaque_data, TAZU_H2_PING_DATA_SIZE) != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Received PING ACK with mismatched opaque-data.", (void *)connection);
        if (ping->on_completed != NULL) {
            ping->on_completed(&connection->base, 0, TAZU_ERROR_HTTP_PROTOCOL_ERROR, ping->user_data);
        }
        err = tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
        goto done;
    }
    uint64_t now = 0;
    if (tazu_high_res_clock_get_ticks(&now)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed getting the time stamp when PING ACK received, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        goto clock_failed;
    }
    if (now < ping->started_time) {
        tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Overflow from time stamp when PING ACK received, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        goto clock_failed;
    }
    uint64_t rtt = now - ping->started_time;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Round trip time is %lf ms, approximately",
        (void *)connection,
        (double)rtt / 1000000.0);
    if (ping->on_completed != NULL) {
        ping->on_completed(&connection->base, rtt, 0, ping->user_data);
    }
    goto done;

clock_failed:
    if (ping->on_completed != NULL) {
        ping->on_completed(&connection->base, 0, tazu_last_error(), ping->user_data);
    }
    err = tazu_h2err_from_last_error();
done:
    tazu_mem_release(connection->base.alloc, ping);
    return err;
}

static void s_refresh_synced_settings(struct tazu_h2_connection *connection) {
    tazu_h2_connection_lock(connection);
    memcpy(
        connection->synced_data.settings_peer,
        connection->thread_data.settings_peer,
        sizeof(connection->synced_data.settings_peer));
    memcpy(
        connection->synced_data.settings_self,
        connection->thread_data.settings_self,
        sizeof(connection->synced_data.settings_self));
    tazu_h2_connection_unlock(connection);
}

/* Every active stream's window on one side moves by the same signed amount. */
static struct tazu_h2err s_change_stream_windows(struct tazu_h2_connection *connection, int32_t change, bool self) {
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&connection->thread_data.active_streams_map);
         !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        struct tazu_h2_stream *stream = iter.element.value;
        struct tazu_h2err err = tazu_h2_stream_window_size_change(stream, change, self);
        if (tazu_h2err_failed(err)) {
            return err;
        }
    }
    return TAZU_H2ERR_SUCCESS;
}

/* A larger INITIAL_WINDOW_SIZE opens the window of every stream, also of those waiting for their window: they write
 * again without waiting for a WINDOW_UPDATE that the peer need not send. */
static void s_resume_window_stalled_streams(struct tazu_h2_connection *connection) {
    struct tazu_linked_list *stalled = &connection->thread_data.stalled_window_streams_list;
    struct tazu_linked_list_node *node = tazu_linked_list_begin(stalled);
    while (node != tazu_linked_list_end(stalled)) {
        struct tazu_linked_list_node *next = tazu_linked_list_next(node);
        struct tazu_h2_stream *stream = s_stream_from_node(node);
        if (stream->thread_data.window_size_peer > TAZU_H2_MIN_WINDOW_SIZE) {
            tazu_linked_list_remove(node);
            tazu_linked_list_push_back(&connection->thread_data.outgoing_streams_list, node);
        }
        node = next;
    }
}

static struct tazu_h2err
s_decoder_on_settings(const struct tazu_http2_setting *settings_array, size_t num_settings, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Setting frame processing ends", (void *)connection);
    struct tazu_h2_frame *ack = tazu_h2_frame_new_settings(connection->base.alloc, NULL, 0, true);
    if (ack == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Settings ACK frame failed to be sent, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        return tazu_h2err_from_last_error();
    }
    struct tazu_h2err err = s_enqueue_ack(connection, ack);
    if (tazu_h2err_failed(err)) {
        return err;
    }

    struct tazu_http2_setting changes[TAZU_H2_SETTINGS_TABLE_SIZE * 8];
    struct tazu_http2_setting *changed = changes;
    if (num_settings > sizeof(changes) / sizeof(changes[0])) {
        changed = tazu_mem_calloc(connection->base.alloc, num_settings, sizeof(struct tazu_http2_setting));
    }
    size_t num_changed = 0;
    uint32_t *peer = connection->thread_data.settings_peer;
    for (size_t i = 0; i < num_settings; ++i) {
        const struct tazu_http2_setting *setting = &settings_array[i];
        if (setting->id < TAZU_HTTP2_SETTINGS_BEGIN_RANGE || setting->id >= TAZU_HTTP2_SETTINGS_END_RANGE ||
            peer[setting->id] == setting->value) {
            continue;
        }
        switch (setting->id) {
            case TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE:
                tazu_h2_frame_encoder_set_setting_max_frame_size(&connection->encoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE: {
                int32_t change = (int32_t)(setting->value - peer[setting->id]);
                err = s_change_stream_windows(connection, change, false);
                if (tazu_h2err_failed(err)) {
                    TAZU_LOGF_ERROR(
                        TAZU_LS_HTTP_CONNECTION,
                        "id=%p: Connection error, change to SETTINGS_INITIAL_WINDOW_SIZE caused a stream's "
                        "flow-control window to exceed the maximum size",
                        (void *)connection);
                    goto done;
                }
                break;
            }
            case TAZU_HTTP2_SETTINGS_HEADER_TABLE_SIZE:
                tazu_h2_frame_encoder_set_setting_header_table_size(&connection->encoder, setting->value);
                break;
            default:
                break;
        }
        peer[setting->id] = setting->value;
        changed[num_changed++] = *setting;
    }
    s_resume_window_stalled_streams(connection);
    s_refresh_synced_settings(connection);
    if (connection->on_remote_settings_change != NULL) {
        connection->on_remote_settings_change(&connection->base, changed, num_changed, connection->base.user_data);
    }
done:
    if (changed != changes) {
        tazu_mem_release(connection->base.alloc, changed);
    }
    return err;
}

static struct tazu_h2err s_decoder_on_settings_ack(void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (tazu_linked_list_empty(&connection->thread_data.pending_settings_queue)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Received a malicious extra SETTINGS acknowledgment", (void *)connection);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    struct tazu_h2_pending_settings *pending = TAZU_CONTAINER_OF(
        tazu_linked_list_pop_front(&connection->thread_data.pending_settings_queue),
        struct tazu_h2_pending_settings,
        node);
    uint32_t *self = connection->thread_data.settings_self;
    for (size_t i = 0; i < pending->num_settings; ++i) {
        const struct tazu_http2_setting *setting = &pending->settings_array[i];
        if (setting->id < TAZU_HTTP2_SETTINGS_BEGIN_RANGE || setting->id >= TAZU_HTTP2_SETTINGS_END_RANGE ||
            self[setting->id] == setting->value) {
            continue;
        }
        switch (setting->id) {
            case TAZU_HTTP2_SETTINGS_HEADER_TABLE_SIZE:
                tazu_h2_decoder_set_setting_header_table_size(connection->decoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_ENABLE_PUSH:
                tazu_h2_decoder_set_setting_enable_push(connection->decoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE:
                tazu_h2_decoder_set_setting_max_frame_size(connection->decoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE:
                tazu_h2_decoder_set_setting_max_header_list_size(connection->decoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE: {
                int32_t change = (int32_t)(setting->value - self[setting->id]);
                struct tazu_h2err err = s_change_stream_windows(connection, change, true);
                if (tazu_h2err_failed(err)) {
                    TAZU_LOGF_ERROR(
                        TAZU_LS_HTTP_CONNECTION,
                        "id=%p: Connection error, change to SETTINGS_INITIAL_WINDOW_SIZE from internal caused a "
                        "stream's flow-control window to exceed the maximum size",
                        (void *)connection);
                    if (pending->on_completed != NULL) {
                        pending->on_completed(&connection->base, err.tazu_code, pending->user_data);
                    }
                    tazu_mem_release(connection->base.alloc, pending);
                    return err;
                }
                break;
            }
            default:
                break;
        }
        self[setting->id] = setting->value;
    }
    s_refresh_synced_settings(connection);
    if (pending->on_completed != NULL) {
        pending->on_completed(&connection->base, 0, pending->user_data);
    }
    tazu_mem_release(connection->base.alloc, pending);
    return TAZU_H2ERR_SUCCESS;
}

static struct tazu_h2err
s_decoder_on_goaway(uint32_t last_stream, uint32_t error_code, struct tazu_byte_cursor debug_data, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (last_stream > connection->thread_data.goaway_received_last_stream_id) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Received GOAWAY with invalid last-stream-id=%" PRIu32
            ", must not exceed previous last-stream-id=%" PRIu32,
            (void *)connection,
            last_stream,
            connection->thread_data.goaway_received_last_stream_id);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    tazu_h2_connection_lock(connection);
    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_GOAWAY_RECEIVED;
    connection->synced_data.goaway_received_last_stream_id = last_stream;
    connection->synced_data.goaway_received_http2_error_code = error_code;
    tazu_h2_connection_unlock(connection);
    connection->thread_data.goaway_received_last_stream_id = last_stream;
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Received GOAWAY error-code=%s(0x%x) last-stream-id=%" PRIu32,
        (void *)connection,
        tazu_http2_error_code_to_str(error_code),
        error_code,
        last_stream);

    /* Completing a stream removes it from the map: collect first. */
    struct tazu_linked_list doomed;
    tazu_linked_list_init(&doomed);
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&connection->thread_data.active_streams_map);
         !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        struct tazu_h2_stream *stream = iter.element.value;
        if (stream->base.id > last_stream) {
            s_remove_from_lists(stream);
            tazu_linked_list_push_back(&doomed, &stream->node);
        }
    }
    while (!tazu_linked_list_empty(&doomed)) {
        struct tazu_h2_stream *stream = s_stream_from_node(tazu_linked_list_pop_front(&doomed));
        S_STREAM_LOGF(
            TAZU_LL_DEBUG,
            stream,
            "%s",
            "stream ID is higher than GOAWAY last stream ID, please retry this stream on a new connection.");
        s_stream_complete(connection, stream, TAZU_ERROR_HTTP_GOAWAY_RECEIVED);
    }
    if (connection->on_goaway_received != NULL) {
        connection->on_goaway_received(
            &connection->base, last_stream, error_code, debug_data, connection->base.user_data);
    }
    return TAZU_H2ERR_SUCCESS;
}

static struct tazu_h2err s_decoder_on_window_update(uint32_t stream_id, uint32_t increment, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (stream_id == 0) {
        if (increment == 0) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION, "id=%p: Window update frame with 0 increment size", (void *)connection);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
        }
        if (connection->thread_data.window_size_peer + increment > TAZU_H2_WINDOW_UPDATE_MAX) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Window update frame causes the connection flow-control window exceeding the maximum size",
                (void *)connection);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR);
        }
        if (connection->thread_data.window_size_peer <= TAZU_H2_MIN_WINDOW_SIZE) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Peer connection's flow-control window is resumed from too small to %" PRIu32
                ". Connection will resume sending DATA.",
                (void *)connection,
                increment);
        }
        connection->thread_data.window_size_peer += increment;
        return TAZU_H2ERR_SUCCESS;
    }
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        s_get_active_stream_for_incoming_frame(connection, stream_id, TAZU_H2_FRAME_T_WINDOW_UPDATE, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    bool resumed = false;
    err = tazu_h2_stream_on_decoder_window_update(stream, increment, &resumed);
    if (tazu_h2err_failed(err)) {
        return err;
    }
    if (resumed) {
        S_STREAM_LOGF(
            TAZU_LL_DEBUG,
            stream,
            "Peer stream's flow-control window is resumed from 0 or negative to %" PRIu32
            " Stream will resume sending data.",
            (uint32_t)stream->thread_data.window_size_peer);
        s_remove_from_lists(stream);
        tazu_linked_list_push_back(&connection->thread_data.outgoing_streams_list, &stream->node);
    }
    return TAZU_H2ERR_SUCCESS;
}

static const struct tazu_h2_decoder_vtable s_decoder_vtable = {
    .on_headers_begin = s_decoder_on_headers_begin,
    .on_headers_i = s_decoder_on_headers_i,
    .on_headers_end = s_decoder_on_headers_end,
    .on_push_promise_begin = s_decoder_on_push_promise_begin,
    .on_data_begin = s_decoder_on_data_begin,
    .on_data_i = s_decoder_on_data_i,
    .on_end_stream = s_decoder_on_end_stream,
    .on_rst_stream = s_decoder_on_rst_stream,
    .on_ping_ack = s_decoder_on_ping_ack,
    .on_ping = s_decoder_on_ping,
    .on_settings_ack = s_decoder_on_settings_ack,
    .on_settings = s_decoder_on_settings,
    .on_goaway = s_decoder_on_goaway,
    .on_window_update = s_decoder_on_window_update,
};

static void s_take_cross_thread_work(struct tazu_h2_connection *connection, bool from_task);

/* Whether anything waits for the cross-thread task. */
static bool s_has_cross_thread_work(struct tazu_h2_connection *connection) {
    tazu_h2_connection_lock(connection);
    bool scheduled = connection->synced_data.is_cross_thread_work_task_scheduled;
    tazu_h2_connection_unlock(connection);
    return scheduled;
}

static int s_handler_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    struct tazu_h2_connection *connection = handler->impl;
    size_t size = message->message_data.len;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Begin processing message of size %zu.", (void *)connection, size);
    if (connection->thread_data.is_reading_stopped) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot process message because connection is shutting down.",
            (void *)connection);
        goto done;
    }
    struct tazu_byte_cursor data = tazu_byte_cursor_from_buf(&message->message_data);
    struct tazu_h2err err = tazu_h2_decode(connection->decoder, &data);
    if (tazu_h2err_success(err) && tazu_channel_slot_increment_read_window(slot, size)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Incrementing read window failed, error %d (%s). Closing connection",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        err = tazu_h2err_from_last_error();
    }
    if (tazu_h2err_failed(err)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failure while receiving frames, %s. Sending GOAWAY %s(0x%x) and closing connection",
            (void *)connection,
            tazu_error_name(err.tazu_code),
            tazu_http2_error_code_to_str(err.h2_code),
            err.h2_code);
        s_send_goaway(connection, err.h2_code, false, NULL);
        tazu_h2_try_write_outgoing_frames(connection);
        s_stop(connection, true, false, true, err.tazu_code);
    }
done:
    tazu_mem_release(message->allocator, message);
    /* What this read's callbacks handed over (new streams made as others completed, above all) goes out in the same
     * write as the frames the read queued: a second small write would wait, under Nagle's rule, for the peer's
     * delayed ACK of the first, which a peer with nothing to answer sends only some 40 ms later. */
    if (!connection->thread_data.is_reading_stopped && s_has_cross_thread_work(connection)) {
        s_take_cross_thread_work(connection, false);
    }
    tazu_h2_try_write_outgoing_frames(connection);
    return 0;
}

/* ---- GOAWAY ---- */

static void s_send_goaway(
    struct tazu_h2_connection *connection,
    uint32_t h2_error_code,
    bool allow_more_streams,
    const struct tazu_byte_cursor *debug_data) {
    uint32_t last_stream_id = TAZU_H2_STREAM_ID_MAX;
    if (allow_more_streams) {
        if (connection->thread_data.goaway_sent_last_stream_id < TAZU_H2_STREAM_ID_MAX) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: GOAWAY frame with lower last stream id has been sent, ignoring sending graceful shutdown "
                "warning.",
                (void *)connection);
            return;
        }
    } else {
        last_stream_id = connection->thread_data.latest_peer_initiated_stream_id;
        if (connection->thread_data.goaway_sent_last_stream_id < last_stream_id) {
            last_stream_id = connection->thread_data.goaway_sent_last_stream_id;
        }
    }
    struct tazu_byte_cursor debug = debug_data != NULL ? *debug_data : (struct tazu_byte_cursor){0};
    struct tazu_h2_frame *frame =
        tazu_h2_frame_new_goaway(connection->base.alloc, last_stream_id, h2_error_code, debug);
    if (frame == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Error creating GOAWAY frame, %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        tazu_h2_connection_shutdown_due_to_write_err(connection, tazu_last_error());
        return;
    }
    connection->thread_data.goaway_sent_last_stream_id = last_stream_id;
    tazu_h2_connection_lock(connection);
    connection->synced_data.goaway_sent_last_stream_id = last_stream_id;
    connection->synced_data.goaway_sent_http2_error_code = h2_error_code;
    tazu_h2_connection_unlock(connection);
    tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
}

/* ---- work handed over by other threads ---- */

/* Takes in what other threads (or this one, through the public calls) handed over: frames, new streams, settings,
 * pings, GOAWAYs, window updates. |from_task| when run by the cross-thread task, which may then be scheduled again;
 * else the task is still queued and finds whatever comes after. */
static void s_take_cross_thread_work(struct tazu_h2_connection *connection, bool from_task) {
    struct tazu_linked_list frames, streams, settings, pings, goaways;
    tazu_linked_list_init(&frames);
    tazu_linked_list_init(&streams);
    tazu_linked_list_init(&settings);
    tazu_linked_list_init(&pings);
    tazu_linked_list_init(&goaways);
    tazu_h2_connection_lock(connection);
    if (from_task) {
        connection->synced_data.is_cross_thread_work_task_scheduled = false;
    }
    tazu_linked_list_move_all_back(&frames, &connection->synced_data.pending_frame_list);
    tazu_linked_list_move_all_back(&streams, &connection->synced_data.pending_stream_list);
    tazu_linked_list_move_all_back(&settings, &connection->synced_data.pending_settings_list);
    tazu_linked_list_move_all_back(&pings, &connection->synced_data.pending_ping_list);
    tazu_linked_list_move_all_back(&goaways, &connection->synced_data.pending_goaway_list);
    uint64_t window_update = connection->synced_data.window_update_size;
    connection->synced_data.window_update_size = 0;
    int new_stream_error_code = connection->synced_data.new_stream_error_code;
    tazu_h2_connection_unlock(connection);

    while (!tazu_linked_list_empty(&frames)) {
        tazu_h2_connection_enqueue_outgoing_frame(
            connection, TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&frames), struct tazu_h2_frame, node));
    }

    if (window_update > 0) {
        /* The window the user opens must stay within what the peer may be told, counting what is already open. */
        if (connection->thread_data.window_size_self + window_update > TAZU_H2_WINDOW_UPDATE_MAX) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: The connection's flow-control window would grow to %" PRIu64
                ", beyond 2**31 -1, the max for HTTP/2. The connection will close.",
                (void *)connection,
                (uint64_t)connection->thread_data.window_size_self + window_update);
            s_stop(connection, false, false, true, TAZU_ERROR_OVERFLOW_DETECTED);
        } else {
            struct tazu_h2_frame *frame =
                tazu_h2_frame_new_window_update(connection->base.alloc, 0, (uint32_t)window_update);
            if (frame == NULL) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Failed to create WINDOW_UPDATE frame on connection, error %s",
                    (void *)connection,
                    tazu_error_name(tazu_last_error()));
                s_stop(connection, false, false, true, TAZU_ERROR_OVERFLOW_DETECTED);
            } else {
                tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
                connection->thread_data.window_size_self =
                    tazu_add_size_saturating(connection->thread_data.window_size_self, (size_t)window_update);
            }
        }
    }

    while (!tazu_linked_list_empty(&streams)) {
        struct tazu_h2_stream *stream = s_stream_from_node(tazu_linked_list_pop_front(&streams));
        if (new_stream_error_code) {
            tazu_raise_error(new_stream_error_code);
            S_STREAM_LOGF(
                TAZU_LL_ERROR,
                stream,
                "Failed activating stream, error %d (%s)",
                new_stream_error_code,
                tazu_error_name(new_stream_error_code));
            s_stream_complete(connection, stream, new_stream_error_code);
            continue;
        }
        size_t active = tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map);
        if (active >= connection->thread_data.settings_peer[TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS]) {
            S_STREAM_LOGF(TAZU_LL_ERROR, stream, "%s", "Failed activating stream, max concurrent streams are reached");
            tazu_raise_error(TAZU_ERROR_HTTP_MAX_CONCURRENT_STREAMS_EXCEEDED);
            s_stream_complete(connection, stream, TAZU_ERROR_HTTP_MAX_CONCURRENT_STREAMS_EXCEEDED);
            continue;
        }
        if (tazu_hash_table_put(
                &connection->thread_data.active_streams_map, (void *)(uintptr_t)stream->base.id, stream, NULL)) {
            S_STREAM_LOGF(TAZU_LL_ERROR, stream, "%s", "Failed inserting stream into map");
            s_stream_complete(connection, stream, tazu_last_error());
            continue;
        }
        enum tazu_h2_stream_body_state body_state = TAZU_H2_STREAM_BODY_STATE_NONE;
        if (tazu_h2_stream_on_activated(stream, &body_state)) {
            s_stream_complete(connection, stream, tazu_last_error());
            continue;
        }
        if (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) == 1) {
            connection->thread_data.incoming_timestamp_ns = s_now(connection);
        }
        if (body_state == TAZU_H2_STREAM_BODY_STATE_ONGOING) {
            if (tazu_linked_list_empty(&connection->thread_data.outgoing_streams_list)) {
                connection->thread_data.outgoing_timestamp_ns = s_now(connection);
            }
            tazu_linked_list_push_back(&connection->thread_data.outgoing_streams_list, &stream->node);
        } else if (body_state == TAZU_H2_STREAM_BODY_STATE_WAITING_WRITES) {
            tazu_linked_list_push_back(&connection->thread_data.waiting_streams_list, &stream->node);
        }
    }

    tazu_linked_list_move_all_back(&connection->thread_data.pending_settings_queue, &settings);
    tazu_linked_list_move_all_back(&connection->thread_data.pending_ping_queue, &pings);

    while (!tazu_linked_list_empty(&goaways)) {
        struct tazu_h2_pending_goaway *goaway =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&goaways), struct tazu_h2_pending_goaway, node);
        s_send_goaway(connection, goaway->http2_error, goaway->allow_more_streams, &goaway->debug_data);
        tazu_mem_release(connection->base.alloc, goaway);
    }
}

static void s_cross_thread_work_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h2_connection *connection = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    s_take_cross_thread_work(connection, true);
    tazu_h2_try_write_outgoing_frames(connection);
}

/* Under the lock. */
static void s_schedule_cross_thread_work_locked(struct tazu_h2_connection *connection, bool *schedule) {
    *schedule = !connection->synced_data.is_cross_thread_work_task_scheduled;
    connection->synced_data.is_cross_thread_work_task_scheduled = true;
}

static void s_schedule_cross_thread_work(struct tazu_h2_connection *connection) {
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Scheduling cross-thread work task", (void *)connection);
    tazu_channel_schedule_task_now(s_channel(connection), &connection->cross_thread_work_task);
}

int tazu_h2_stream_activate(struct tazu_http_stream *stream_base) {
    struct tazu_h2_stream *stream = (struct tazu_h2_stream *)stream_base;
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)stream_base->owning_connection;
    int err = tazu_mutex_lock(&stream->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
    tazu_h2_connection_lock(connection);
    if (stream_base->id != 0) {
        tazu_h2_connection_unlock(connection);
        tazu_mutex_unlock(&stream->synced_data.lock);
        return 0;
    }
    int new_stream_error_code = connection->synced_data.new_stream_error_code;
    if (new_stream_error_code) {
        tazu_h2_connection_unlock(connection);
        tazu_mutex_unlock(&stream->synced_data.lock);
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to activate the stream id=%p, new streams are not allowed now. error %d (%s)",
            (void *)connection,
            (void *)stream,
            new_stream_error_code,
            tazu_error_name(new_stream_error_code));
        return tazu_raise_error(new_stream_error_code);
    }
    uint32_t stream_id = tazu_http_connection_get_next_stream_id(&connection->base);
    bool schedule = false;
    if (stream_id != 0) {
        stream_base->id = stream_id;
        s_schedule_cross_thread_work_locked(connection, &schedule);
        tazu_linked_list_push_back(&connection->synced_data.pending_stream_list, &stream->node);
        stream->synced_data.api_state = TAZU_H2_STREAM_API_STATE_ACTIVE;
    }
    tazu_h2_connection_unlock(connection);
    tazu_mutex_unlock(&stream->synced_data.lock);
    if (stream_id == 0) {
        return -1;
    }
    /* Held by the connection until the stream completes. */
    tazu_http_stream_acquire(stream_base);
    stream_base->metrics.stream_id = stream_id;
    if (schedule) {
        s_schedule_cross_thread_work(connection);
    }
    return 0;
}

/* ---- connection slots ---- */

static struct tazu_http_stream *
s_make_request(struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)client_connection;
    struct tazu_h2_stream *stream = tazu_h2_stream_new_request(client_connection, options);
    if (stream == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create stream, error %d (%s)",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return NULL;
    }
    tazu_h2_connection_lock(connection);
    int error = connection->synced_data.new_stream_error_code;
    tazu_h2_connection_unlock(connection);
    if (error) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot create request stream, error %d (%s)",
            (void *)connection,
            error,
            tazu_error_name(error));
        stream->base.vtable->destroy(&stream->base);
        tazu_raise_error(error);
        return NULL;
    }
    S_STREAM_LOGF(TAZU_LL_DEBUG, stream, "%s", "Created HTTP/2 request stream");
    return &stream->base;
}

static void s_close(struct tazu_http_connection *connection_base) {
    s_stop((struct tazu_h2_connection *)connection_base, false, false, true, 0);
}

static void s_stop_new_requests(struct tazu_http_connection *connection_base) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    tazu_h2_connection_lock(connection);
    if (connection->synced_data.new_stream_error_code == 0) {
        connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    }
    tazu_h2_connection_unlock(connection);
}

static bool s_is_open(const struct tazu_http_connection *connection_base) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    tazu_h2_connection_lock(connection);
    bool is_open = connection->synced_data.is_open;
    tazu_h2_connection_unlock(connection);
    return is_open;
}

static bool s_new_requests_allowed(const struct tazu_http_connection *connection_base) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    tazu_h2_connection_lock(connection);
    bool allowed = connection->synced_data.new_stream_error_code == 0;
    tazu_h2_connection_unlock(connection);
    return allowed;
}

static void s_update_window(struct tazu_http_connection *connection_base, uint32_t increment_size) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    if (increment_size == 0) {
        return;
    }
    if (!connection->conn_manual_window_management) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Connection manual window management is off, update window operations are not supported.",
            (void *)connection);
        return;
    }
    bool schedule = false;
    bool overflow = false;
    tazu_h2_connection_lock(connection);
    uint64_t sum = connection->synced_data.window_update_size + increment_size;
    if (sum > TAZU_H2_WINDOW_UPDATE_MAX) {
        overflow = true;
    } else if (connection->synced_data.is_open) {
        connection->synced_data.window_update_size = sum;
        s_schedule_cross_thread_work_locked(connection, &schedule);
    }
    tazu_h2_connection_unlock(connection);
    if (overflow) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: The connection's flow-control windows has been incremented beyond 2**31 -1, the max for HTTP/2. "
            "The connection will close.",
            (void *)connection);
        tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
        s_stop(connection, false, false, true, TAZU_ERROR_OVERFLOW_DETECTED);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: User requested to update the HTTP/2 connection's flow-control windows by %" PRIu32 ".",
        (void *)connection,
        increment_size);
    if (schedule) {
        s_schedule_cross_thread_work(connection);
    }
}

/* Queues |frame| and its completion |record| (on |records|, a list of synced_data) for the connection's thread. A
 * connection closed or closing refuses both and frees them. */
static int s_queue_frame_with_record(
    struct tazu_h2_connection *connection,
    struct tazu_h2_frame *frame,
    struct tazu_linked_list *records,
    struct tazu_linked_list_node *record_node,
    void *record,
    const char *what) {
    bool schedule = false;
    tazu_h2_connection_lock(connection);
    bool is_open = connection->synced_data.is_open;
    if (is_open) {
        tazu_linked_list_push_back(&connection->synced_data.pending_frame_list, &frame->node);
        tazu_linked_list_push_back(records, record_node);
        s_schedule_cross_thread_work_locked(connection, &schedule);
    }
    tazu_h2_connection_unlock(connection);
    if (!is_open) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Failed to %s, connection is closed or closing.", (void *)connection, what);
        tazu_h2_frame_destroy(frame);
        tazu_mem_release(connection->base.alloc, record);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    if (schedule) {
        s_schedule_cross_thread_work(connection);
    }
    return 0;
}

static int s_change_settings(
    struct tazu_http_connection *connection_base,
    const struct tazu_http2_setting *settings_array,
    size_t num_settings,
    tazu_http2_on_change_settings_complete_fn *on_completed,
    void *user_data) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    if (settings_array == NULL && num_settings != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Settings_array is NULL and num_settings is not zero.", (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct tazu_h2_pending_settings *pending = tazu_mem_calloc(
        connection->base.alloc,
        1,
        sizeof(struct tazu_h2_pending_settings) + num_settings * sizeof(struct tazu_http2_setting));
    pending->settings_array = (struct tazu_http2_setting *)(pending + 1);
    if (num_settings > 0) {
        memcpy(pending->settings_array, settings_array, num_settings * sizeof(struct tazu_http2_setting));
    }
    pending->num_settings = num_settings;
    pending->on_completed = on_completed;
    pending->user_data = user_data;
    struct tazu_h2_frame *frame =
        tazu_h2_frame_new_settings(connection->base.alloc, settings_array, num_settings, false);
    if (frame == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create settings frame, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        tazu_mem_release(connection->base.alloc, pending);
        return -1;
    }
    return s_queue_frame_with_record(
        connection, frame, &connection->synced_data.pending_settings_list, &pending->node, pending, "change settings");
}

static int s_send_ping(
    struct tazu_http_connection *connection_base,
    const struct tazu_byte_cursor *optional_opaque_data,
    tazu_http2_on_ping_complete_fn *on_completed,
    void *user_data) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    if (optional_opaque_data != NULL && optional_opaque_data->len != TAZU_H2_PING_DATA_SIZE) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Only 8 bytes opaque data supported for PING in HTTP/2",
            (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    uint64_t now = 0;
    if (tazu_high_res_clock_get_ticks(&now)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed getting the time stamp to start PING, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    struct tazu_h2_pending_ping *ping = tazu_mem_calloc(connection->base.alloc, 1, sizeof(struct tazu_h2_pending_ping));
    if (optional_opaque_data != NULL) {
        memcpy(ping->opaque_data, optional_opaque_data->ptr, TAZU_H2_PING_DATA_SIZE);
    }
    ping->started_time = now;
    ping->on_completed = on_completed;
    ping->user_data = user_data;
    struct tazu_h2_frame *frame = tazu_h2_frame_new_ping(connection->base.alloc, false, ping->opaque_data);
    if (frame == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create PING frame, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        tazu_mem_release(connection->base.alloc, ping);
        return -1;
    }
    return s_queue_frame_with_record(
        connection, frame, &connection->synced_data.pending_ping_list, &ping->node, ping, "send ping");
}

static void s_send_goaway_request(
    struct tazu_http_connection *connection_base,
    uint32_t http2_error,
    bool allow_more_streams,
    const struct tazu_byte_cursor *optional_debug_data) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    size_t debug_len = optional_debug_data != NULL ? optional_debug_data->len : 0;
    struct tazu_h2_pending_goaway *goaway =
        tazu_mem_calloc(connection->base.alloc, 1, sizeof(struct tazu_h2_pending_goaway) + debug_len);
    goaway->allow_more_streams = allow_more_streams;
    goaway->http2_error = http2_error;
    if (debug_len > 0) {
        memcpy(goaway + 1, optional_debug_data->ptr, debug_len);
        goaway->debug_data = tazu_byte_cursor_from_array(goaway + 1, debug_len);
    }
    bool schedule = false;
    tazu_h2_connection_lock(connection);
    bool is_open = connection->synced_data.is_open;
    if (is_open) {
        tazu_linked_list_push_back(&connection->synced_data.pending_goaway_list, &goaway->node);
        s_schedule_cross_thread_work_locked(connection, &schedule);
    }
    tazu_h2_connection_unlock(connection);
    if (!is_open) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Goaway not sent, connection is closed or closing.", (void *)connection);
        tazu_mem_release(connection->base.alloc, goaway);
        return;
    }
    if (http2_error != 0 && allow_more_streams) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Send goaway with allow more streams on and non-zero error code %s(0x%x)",
            (void *)connection,
            tazu_http2_error_code_to_str(http2_error),
            http2_error);
    }
    if (schedule) {
        s_schedule_cross_thread_work(connection);
    }
}

static int s_get_goaway(
    struct tazu_h2_connection *connection, bool sent, uint32_t *out_http2_error, uint32_t *out_last_stream_id) {
    tazu_h2_connection_lock(connection);
    uint32_t last = sent ? connection->synced_data.goaway_sent_last_stream_id
                         : connection->synced_data.goaway_received_last_stream_id;
    uint32_t code = sent ? connection->synced_data.goaway_sent_http2_error_code
                         : connection->synced_data.goaway_received_http2_error_code;
    tazu_h2_connection_unlock(connection);
    if (last == S_NO_GOAWAY_YET) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: %s",
            (void *)connection,
            sent ? "No GOAWAY has been sent so far." : "No GOAWAY has been received so far.");
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    *out_http2_error = code;
    *out_last_stream_id = last;
    return 0;
}

static int s_get_sent_goaway(
    struct tazu_http_connection *connection_base, uint32_t *out_http2_error, uint32_t *out_last_stream_id) {
    return s_get_goaway((struct tazu_h2_connection *)connection_base, true, out_http2_error, out_last_stream_id);
}

static int s_get_received_goaway(
    struct tazu_http_connection *connection_base, uint32_t *out_http2_error, uint32_t *out_last_stream_id) {
    return s_get_goaway((struct tazu_h2_connection *)connection_base, false, out_http2_error, out_last_stream_id);
}

static void s_connection_get_settings(
    const struct tazu_http_connection *connection_base,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE],
    bool local) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    tazu_h2_connection_lock(connection);
    const uint32_t *table = local ? connection->synced_data.settings_self : connection->synced_data.settings_peer;
    for (int id = TAZU_HTTP2_SETTINGS_BEGIN_RANGE; id < TAZU_HTTP2_SETTINGS_END_RANGE; ++id) {
        out_settings[id - TAZU_HTTP2_SETTINGS_BEGIN_RANGE].id = (enum tazu_http2_settings_id)id;
        out_settings[id - TAZU_HTTP2_SETTINGS_BEGIN_RANGE].value = table[id];
    }
    tazu_h2_connection_unlock(connection);
}

static void s_get_local_settings(
    const struct tazu_http_connection *connection_base,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]) {
    s_connection_get_settings(connection_base, out_settings, true);
}

static void s_get_remote_settings(
    const struct tazu_http_connection *connection_base,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]) {
    s_connection_get_settings(connection_base, out_settings, false);
}

/* ---- channel handler ---- */

static void s_finish_shutdown(struct tazu_h2_connection *connection) {
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Finishing HTTP/2 handler shutdown", (void *)connection);
    connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written = false;
    connection->thread_data.is_writing_stopped = true;

    struct tazu_linked_list streams, frames, settings, pings;
    tazu_linked_list_init(&streams);
    tazu_linked_list_init(&frames);
    tazu_linked_list_init(&settings);
    tazu_linked_list_init(&pings);
    tazu_h2_connection_lock(connection);
    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    connection->synced_data.is_open = false;
    tazu_linked_list_move_all_back(&streams, &connection->synced_data.pending_stream_list);
    tazu_linked_list_move_all_back(&frames, &connection->synced_data.pending_frame_list);
    tazu_linked_list_move_all_back(&settings, &connection->synced_data.pending_settings_list);
    tazu_linked_list_move_all_back(&pings, &connection->synced_data.pending_ping_list);
    tazu_h2_connection_unlock(connection);

    const int error = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    while (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) > 0) {
        struct tazu_hash_iter iter = tazu_hash_iter_begin(&connection->thread_data.active_streams_map);
        s_stream_complete(connection, iter.element.value, error);
    }
    while (!tazu_linked_list_empty(&streams)) {
        s_stream_complete(connection, s_stream_from_node(tazu_linked_list_pop_front(&streams)), error);
    }
    while (!tazu_linked_list_empty(&frames)) {
        tazu_h2_frame_destroy(TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&frames), struct tazu_h2_frame, node));
    }
    tazu_linked_list_move_all_back(&settings, &connection->thread_data.pending_settings_queue);
    tazu_linked_list_move_all_back(&pings, &connection->thread_data.pending_ping_queue);
    while (!tazu_linked_list_empty(&settings)) {
        struct tazu_h2_pending_settings *pending =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&settings), struct tazu_h2_pending_settings, node);
        if (pending->on_completed != NULL) {
            pending->on_completed(&connection->base, error, pending->user_data);
        }
        tazu_mem_release(connection->base.alloc, pending);
    }
    while (!tazu_linked_list_empty(&pings)) {
        struct tazu_h2_pending_ping *ping =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&pings), struct tazu_h2_pending_ping, node);
        if (ping->on_completed != NULL) {
            ping->on_completed(&connection->base, 0, error, ping->user_data);
        }
        tazu_mem_release(connection->base.alloc, ping);
    }
    tazu_channel_slot_on_handler_shutdown_complete(
        connection->base.channel_slot,
        TAZU_CHANNEL_DIR_WRITE,
        connection->thread_data.channel_shutdown_error_code,
        connection->thread_data.channel_shutdown_immediately);
}

static int s_handler_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool free_scarce_resources_immediately) {
    struct tazu_h2_connection *connection = handler->impl;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Channel shutting down in %s direction with error code %d (%s).",
        (void *)connection,
        dir == TAZU_CHANNEL_DIR_READ ? "read" : "write",
        error_code,
        tazu_error_name(error_code));

    if (dir == TAZU_CHANNEL_DIR_READ) {
        connection->thread_data.is_reading_stopped = true;
        struct tazu_linked_list goaways;
        tazu_linked_list_init(&goaways);
        tazu_h2_connection_lock(connection);
        connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
        connection->synced_data.is_open = false;
        tazu_linked_list_move_all_back(&goaways, &connection->synced_data.pending_goaway_list);
        tazu_h2_connection_unlock(connection);
        bool sent = false;
        while (!tazu_linked_list_empty(&goaways)) {
            struct tazu_h2_pending_goaway *goaway =
                TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&goaways), struct tazu_h2_pending_goaway, node);
            s_send_goaway(connection, goaway->http2_error, goaway->allow_more_streams, &goaway->debug_data);
            tazu_mem_release(connection->base.alloc, goaway);
            sent = true;
        }
        if (connection->thread_data.goaway_sent_last_stream_id == TAZU_H2_STREAM_ID_MAX) {
            s_send_goaway(
                connection, error_code ? TAZU_HTTP2_ERR_INTERNAL_ERROR : TAZU_HTTP2_ERR_NO_ERROR, false, NULL);
            sent = true;
        }
        if (sent) {
            tazu_h2_try_write_outgoing_frames(connection);
        }
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
    }

    connection->thread_data.channel_shutdown_error_code = error_code;
    connection->thread_data.channel_shutdown_immediately = free_scarce_resources_immediately;
    connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written = true;
    if (!free_scarce_resources_immediately && !connection->thread_data.is_writing_stopped &&
        connection->thread_data.is_outgoing_frames_task_active) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: HTTP/2 handler will finish shutdown once GOAWAY frame is written",
            (void *)connection);
        tazu_channel_schedule_task_future(
            s_channel(connection),
            &connection->goaway_timeout_task,
            tazu_add_u64_saturating(s_now(connection), S_GOAWAY_TIMEOUT_NS));
        return 0;
    }
    s_finish_shutdown(connection);
    return 0;
}

static int s_handler_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)handler;
    (void)slot;
    (void)message;
    return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
}

static int
s_handler_increment_read_window(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    (void)handler;
    (void)slot;
    (void)size;
    return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
}

static size_t s_handler_initial_window_size(struct tazu_channel_handler *handler) {
    (void)handler;
    return SIZE_MAX;
}

static size_t s_handler_message_overhead(struct tazu_channel_handler *handler) {
    (void)handler;
    return TAZU_H2_FRAME_PREFIX_SIZE;
}

static void s_handler_destroy(struct tazu_channel_handler *handler) {
    struct tazu_h2_connection *connection = handler->impl;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Destroying connection", (void *)connection);
    while (!tazu_linked_list_empty(&connection->thread_data.outgoing_frames_queue)) {
        tazu_h2_frame_destroy(TAZU_CONTAINER_OF(
            tazu_linked_list_pop_front(&connection->thread_data.outgoing_frames_queue), struct tazu_h2_frame, node));
    }
    if (connection->thread_data.init_pending_settings != NULL) {
        tazu_mem_release(connection->base.alloc, connection->thread_data.init_pending_settings);
    }
    tazu_h2_decoder_destroy(connection->decoder);
    tazu_h2_frame_encoder_clean_up(&connection->encoder);
    tazu_hash_table_clean_up(&connection->thread_data.active_streams_map);
    if (connection->thread_data.closed_streams != NULL) {
        tazu_cache_destroy(connection->thread_data.closed_streams);
    }
    tazu_mutex_clean_up(&connection->synced_data.lock);
    tazu_mem_release(connection->base.alloc, connection);
}

static void s_handler_reset_statistics(struct tazu_channel_handler *handler) {
    struct tazu_h2_connection *connection = handler->impl;
    tazu_crt_statistics_http2_channel_reset(&connection->thread_data.stats);
    if (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) == 0) {
        connection->thread_data.stats.was_inactive = true;
    }
}

static void s_handler_gather_statistics(struct tazu_channel_handler *handler, struct tazu_array_list *stats_list) {
    struct tazu_h2_connection *connection = handler->impl;
    uint64_t now = 0;
    if (tazu_channel_current_clock_time(s_channel(connection), &now)) {
        return;
    }
    if (!tazu_linked_list_empty(&connection->thread_data.outgoing_streams_list)) {
        s_add_elapsed_ms(
            &connection->thread_data.stats.pending_outgoing_stream_ms,
            connection->thread_data.outgoing_timestamp_ns,
            now);
        connection->thread_data.outgoing_timestamp_ns = now;
    }
    if (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) > 0) {
        s_add_elapsed_ms(
            &connection->thread_data.stats.pending_incoming_stream_ms,
            connection->thread_data.incoming_timestamp_ns,
            now);
        connection->thread_data.incoming_timestamp_ns = now;
    } else {
        connection->thread_data.stats.was_inactive = true;
    }
    void *record = &connection->thread_data.stats;
    tazu_array_list_push_back(stats_list, &record);
}

static void s_on_channel_handler_installed(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot) {
    struct tazu_h2_connection *connection = handler->impl;
    connection->base.channel_slot = slot;
    /* The creator's reference holds the channel until its release. */
    tazu_channel_acquire_hold(slot->channel);

    /* The writer puts the preface ahead of the first frames, in one write with them. */
    connection->thread_data.preface_pending = !s_is_server(connection);

    struct tazu_h2_pending_settings *init = connection->thread_data.init_pending_settings;
    connection->thread_data.init_pending_settings = NULL;
    init->user_data = connection->base.user_data;
    tazu_linked_list_push_back(&connection->thread_data.pending_settings_queue, &init->node);
    struct tazu_h2_frame *settings =
        tazu_h2_frame_new_settings(connection->base.alloc, init->settings_array, init->num_settings, false);
    if (settings == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create the initial settings frame, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        tazu_linked_list_remove(&init->node);
        tazu_mem_release(connection->base.alloc, init);
        tazu_h2_connection_shutdown_due_to_write_err(connection, tazu_last_error());
        return;
    }
    tazu_h2_connection_enqueue_outgoing_frame(connection, settings);
    if (!connection->conn_manual_window_management) {
        struct tazu_h2_frame *window =
            tazu_h2_frame_new_window_update(connection->base.alloc, 0, S_INITIAL_CONNECTION_WINDOW_INCREMENT);
        if (window == NULL) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Failed to create the initial WINDOW_UPDATE frame, error %s",
                (void *)connection,
                tazu_error_name(tazu_last_error()));
            tazu_h2_connection_shutdown_due_to_write_err(connection, tazu_last_error());
            return;
        }
        tazu_h2_connection_enqueue_outgoing_frame(connection, window);
        connection->thread_data.window_size_self += S_INITIAL_CONNECTION_WINDOW_INCREMENT;
    }
    tazu_h2_try_write_outgoing_frames(connection);
}

static const struct tazu_http_connection_vtable s_h2_connection_vtable = {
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
    .close = s_close,
    .stop_new_requests = s_stop_new_requests,
    .is_open = s_is_open,
    .new_requests_allowed = s_new_requests_allowed,
    .update_window = s_update_window,
    .change_settings = s_change_settings,
    .send_ping = s_send_ping,
    .send_goaway = s_send_goaway_request,
    .get_sent_goaway = s_get_sent_goaway,
    .get_received_goaway = s_get_received_goaway,
    .get_local_settings = s_get_local_settings,
    .get_remote_settings = s_get_remote_settings,
};

/* ---- creation ---- */

static struct tazu_http_connection *s_connection_new(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *options,
    bool is_server) {
    /* The server passes none. */
    const struct tazu_http2_connection_options defaults = {0};
    if (options == NULL) {
        options = &defaults;
    }
    struct tazu_h2_connection *connection = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_h2_connection));
    connection->base.vtable = &s_h2_connection_vtable;
    connection->base.channel_handler.vtable = &s_h2_connection_vtable.channel_handler_vtable;
    connection->base.channel_handler.alloc = allocator;
    connection->base.channel_handler.impl = connection;
    connection->base.alloc = allocator;
    connection->base.http_version = TAZU_HTTP_VERSION_2;
    tazu_atomic_init_int(&connection->base.refcount, 1);
    connection->base.next_stream_id = is_server ? 2 : 1;
    if (is_server) {
        connection->base.server_data = &connection->base.client_or_server_data.server;
    } else {
        connection->base.client_data = &connection->base.client_or_server_data.client;
    }
    connection->base.stream_manual_window_management = manual_window_management;

    connection->on_goaway_received = options->on_goaway_received;
    connection->on_remote_settings_change = options->on_remote_settings_change;
    connection->conn_manual_window_management = options->conn_manual_window_management;
    tazu_channel_task_init(
        &connection->cross_thread_work_task, s_cross_thread_work_task, connection, "HTTP/2 cross-thread work");
    tazu_channel_task_init(
        &connection->outgoing_frames_task, s_outgoing_frames_task, connection, "HTTP/2 outgoing frames");
    tazu_channel_task_init(
        &connection->stalled_body_retry_task, s_stalled_body_retry_task, connection, "HTTP/2 stalled body retry");
    tazu_channel_task_init(
        &connection->goaway_timeout_task, s_goaway_timeout_task, connection, "HTTP/2 GOAWAY timeout");

    tazu_linked_list_init(&connection->thread_data.pending_settings_queue);
    tazu_linked_list_init(&connection->thread_data.pending_ping_queue);
    tazu_linked_list_init(&connection->thread_data.outgoing_streams_list);
    tazu_linked_list_init(&connection->thread_data.stalled_window_streams_list);
    tazu_linked_list_init(&connection->thread_data.waiting_streams_list);
    tazu_linked_list_init(&connection->thread_data.stalled_body_streams_list);
    tazu_linked_list_init(&connection->thread_data.outgoing_frames_queue);
    tazu_linked_list_init(&connection->synced_data.pending_stream_list);
    tazu_linked_list_init(&connection->synced_data.pending_frame_list);
    tazu_linked_list_init(&connection->synced_data.pending_settings_list);
    tazu_linked_list_init(&connection->synced_data.pending_ping_list);
    tazu_linked_list_init(&connection->synced_data.pending_goaway_list);

    if (tazu_mutex_init(&connection->synced_data.lock)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Mutex init error %d (%s).",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        tazu_mem_release(allocator, connection);
        return NULL;
    }
    if (tazu_hash_table_init(
            &connection->thread_data.active_streams_map, allocator, 8, tazu_hash_ptr, tazu_ptr_eq, NULL, NULL)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Hashtable init error %d (%s).",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto error;
    }
    size_t max_closed_streams =
        options->max_closed_streams ? options->max_closed_streams : S_DEFAULT_MAX_CLOSED_STREAMS;
    connection->thread_data.closed_streams =
        tazu_cache_new_fifo(allocator, tazu_hash_ptr, tazu_ptr_eq, NULL, NULL, max_closed_streams);
    if (connection->thread_data.closed_streams == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: FIFO cache init error %d (%s).",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto error;
    }

    memcpy(connection->thread_data.settings_peer, s_initial_settings, sizeof(s_initial_settings));
    memcpy(connection->thread_data.settings_self, s_initial_settings, sizeof(s_initial_settings));
    memcpy(connection->synced_data.settings_peer, s_initial_settings, sizeof(s_initial_settings));
    memcpy(connection->synced_data.settings_self, s_initial_settings, sizeof(s_initial_settings));
    connection->thread_data.window_size_peer = 65535;
    connection->thread_data.window_size_self = 65535;
    connection->thread_data.goaway_received_last_stream_id = TAZU_H2_STREAM_ID_MAX;
    connection->thread_data.goaway_sent_last_stream_id = TAZU_H2_STREAM_ID_MAX;
    tazu_crt_statistics_http2_channel_init(&connection->thread_data.stats);
    connection->thread_data.stats.was_inactive = true;
    connection->synced_data.is_open = true;
    connection->synced_data.goaway_sent_last_stream_id = S_NO_GOAWAY_YET;
    connection->synced_data.goaway_received_last_stream_id = S_NO_GOAWAY_YET;

    struct tazu_h2_decoder_params params = {
        .alloc = allocator,
        .vtable = &s_decoder_vtable,
        .userdata = connection,
        .logging_id = connection,
        .is_server = is_server,
        .skip_connection_preface = false,
    };
    connection->decoder = tazu_h2_decoder_new(&params);
    if (connection->decoder == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Decoder init error %d (%s)",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto error;
    }
    tazu_h2_frame_encoder_init(&connection->encoder, allocator, connection);

    size_t num_settings = options->num_initial_settings;
    struct tazu_h2_pending_settings *init = tazu_mem_calloc(
        allocator, 1, sizeof(struct tazu_h2_pending_settings) + num_settings * sizeof(struct tazu_http2_setting));
    init->settings_array = (struct tazu_http2_setting *)(init + 1);
    if (num_settings > 0) {
        memcpy(init->settings_array, options->initial_settings_array, num_settings * sizeof(struct tazu_http2_setting));
    }
    init->num_settings = num_settings;
    init->on_completed = options->on_initial_settings_completed;
    connection->thread_data.init_pending_settings = init;
    return &connection->base;

error:
    s_handler_destroy(&connection->base.channel_handler);
    return NULL;
}

struct tazu_http_connection *tazu_http_connection_new_http2_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options) {
    return s_connection_new(allocator, manual_window_management, http2_options, false);
}

struct tazu_http_connection *tazu_http_connection_new_http2_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options) {
    return s_connection_new(allocator, manual_window_management, http2_options, true);
}
