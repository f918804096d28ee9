#include "private/h1_stream.h"

#include "private/h1_connection.h"

#include <tazu/common/clock.h>
#include <tazu/common/math.h>
#include <tazu/common/zero.h>
#include <tazu/io/event_loop.h>

static struct tazu_h1_connection *s_connection(const struct tazu_h1_stream *stream) {
    return (struct tazu_h1_connection *)stream->base.owning_connection;
}

static void s_stream_destroy(struct tazu_http_stream *stream_base) {
    struct tazu_h1_stream *stream = (struct tazu_h1_stream *)stream_base;
    tazu_h1_encoder_message_clean_up(&stream->encoder_message);
    tazu_h1_encoder_message_clean_up(&stream->synced_data.pending_outgoing_response);
    tazu_h1_trailer_destroy(stream->synced_data.pending_trailer);
    while (!tazu_linked_list_empty(&stream->synced_data.pending_chunk_list)) {
        tazu_h1_chunk_destroy(TAZU_CONTAINER_OF(
            tazu_linked_list_pop_front(&stream->synced_data.pending_chunk_list), struct tazu_h1_chunk, node));
    }
    tazu_byte_buf_clean_up(&stream->incoming_storage_buf);
    tazu_mem_release(stream->base.alloc, stream);
}

/* Schedules the stream's task unless it is already scheduled; the scheduling holds a stream reference. */
static void s_schedule_cross_thread_work(struct tazu_h1_stream *stream, bool already_scheduled) {
    if (already_scheduled) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_STREAM, "id=%p: Stream cross-thread work task was already scheduled.", (void *)stream);
        return;
    }
    tazu_http_stream_acquire(&stream->base);
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Scheduling stream cross-thread work task.", (void *)stream);
    tazu_channel_schedule_task_now(
        stream->base.owning_connection->channel_slot->channel, &stream->cross_thread_work_task);
}

static void s_stream_cross_thread_work_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h1_stream *stream = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        goto done;
    }
    struct tazu_h1_connection *connection = s_connection(stream);
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Running stream cross-thread work task.", (void *)stream);

    bool found_new_work = false;
    tazu_h1_connection_lock_synced_data(connection);
    stream->synced_data.is_cross_thread_work_task_scheduled = false;
    enum tazu_h1_stream_api_state api_state = stream->synced_data.api_state;
    if (!tazu_linked_list_empty(&stream->synced_data.pending_chunk_list)) {
        tazu_linked_list_move_all_back(
            &stream->thread_data.pending_chunk_list, &stream->synced_data.pending_chunk_list);
        found_new_work = true;
    }
    if (stream->synced_data.has_outgoing_response && !stream->thread_data.has_outgoing_response) {
        stream->thread_data.has_outgoing_response = true;
        stream->encoder_message = stream->synced_data.pending_outgoing_response;
        TAZU_ZERO_STRUCT(stream->synced_data.pending_outgoing_response);
        if (stream->encoder_message.has_connection_close_header) {
            stream->is_final_stream = true;
        }
        found_new_work = true;
    }
    if (stream->synced_data.pending_trailer != NULL) {
        tazu_h1_trailer_destroy(stream->encoder_message.trailer);
        stream->encoder_message.trailer = stream->synced_data.pending_trailer;
        stream->synced_data.pending_trailer = NULL;
        found_new_work = true;
    }
    uint64_t window_update = stream->synced_data.pending_window_update;
    stream->synced_data.pending_window_update = 0;
    tazu_h1_connection_unlock_synced_data(connection);

    if (found_new_work && api_state == TAZU_H1_STREAM_API_STATE_ACTIVE) {
        tazu_h1_connection_try_write_outgoing_stream(connection);
    }
    stream->thread_data.stream_window = tazu_add_u64_saturating(stream->thread_data.stream_window, window_update);
    if (window_update > 0 && api_state == TAZU_H1_STREAM_API_STATE_ACTIVE) {
        tazu_h1_connection_try_process_read_messages(connection);
    }

done:
    tazu_http_stream_release(&stream->base);
}

static int s_api_state_error(enum tazu_h1_stream_api_state state) {
    if (state == TAZU_H1_STREAM_API_STATE_INIT) {
        return TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED;
    }
    if (state == TAZU_H1_STREAM_API_STATE_COMPLETE) {
        return TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED;
    }
    return 0;
}

static int s_stream_write_chunk(struct tazu_http_stream *stream_base, const struct tazu_http1_chunk_options *options) {
    struct tazu_h1_stream *stream = (struct tazu_h1_stream *)stream_base;
    struct tazu_h1_connection *connection = s_connection(stream);
    if (options->chunk_data == NULL && options->chunk_data_size > 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Chunk data cannot be NULL if data size is non-zero", (void *)stream_base);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct tazu_h1_chunk *chunk = tazu_h1_chunk_new(stream_base->alloc, options);
    if (chunk == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Failed to initialize streamed chunk, error %d (%s).",
            (void *)stream_base,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }

    int error = 0;
    bool already_scheduled = false;
    tazu_h1_connection_lock_synced_data(connection);
    error = s_api_state_error(stream->synced_data.api_state);
    if (error == 0 && !stream->synced_data.using_chunked_encoding) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Cannot write chunks without 'transfer-encoding: chunked' header.",
            (void *)stream_base);
        error = TAZU_ERROR_INVALID_STATE;
    }
    if (error == 0 && stream->synced_data.has_final_chunk) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Cannot write additional chunk after final chunk.", (void *)stream_base);
        error = TAZU_ERROR_INVALID_STATE;
    }
    if (error == 0) {
        if (chunk->data_size == 0) {
            stream->synced_data.has_final_chunk = true;
        }
        tazu_linked_list_push_back(&stream->synced_data.pending_chunk_list, &chunk->node);
        already_scheduled = stream->synced_data.is_cross_thread_work_task_scheduled;
        stream->synced_data.is_cross_thread_work_task_scheduled = true;
    }
    tazu_h1_connection_unlock_synced_data(connection);

    if (error != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Failed to add chunk, error %d (%s)",
            (void *)stream_base,
            error,
            tazu_error_name(error));
        tazu_h1_chunk_destroy(chunk);
        return tazu_raise_error(error);
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Adding chunk with size %llu to stream",
        (void *)stream_base,
        (unsigned long long)options->chunk_data_size);
    s_schedule_cross_thread_work(stream, already_scheduled);
    return 0;
}

static int
s_stream_add_trailer(struct tazu_http_stream *stream_base, const struct tazu_http_headers *trailing_headers) {
    struct tazu_h1_stream *stream = (struct tazu_h1_stream *)stream_base;
    struct tazu_h1_connection *connection = s_connection(stream);
    struct tazu_h1_trailer *trailer = tazu_h1_trailer_new(stream_base->alloc, trailing_headers);
    if (trailer == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Failed to initialize streamed trailer, error %d (%s).",
            (void *)stream_base,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }

    int error = 0;
    bool already_scheduled = false;
    tazu_h1_connection_lock_synced_data(connection);
    error = s_api_state_error(stream->synced_data.api_state);
    if (error == 0 && !stream->synced_data.using_chunked_encoding) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Cannot write trailers without 'transfer-encoding: chunked' header.",
            (void *)stream_base);
        error = TAZU_ERROR_INVALID_STATE;
    }
    if (error == 0 && stream->synced_data.has_added_trailer) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Cannot write trailers twice.", (void *)stream_base);
        error = TAZU_ERROR_INVALID_STATE;
    }
    if (error == 0 && stream->synced_data.has_final_chunk) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Cannot write trailers after final chunk.", (void *)stream_base);
        error = TAZU_ERROR_INVALID_STATE;
    }
    if (error == 0) {
        stream->synced_data.pending_trailer = trailer;
        stream->synced_data.has_added_trailer = true;
        already_scheduled = stream->synced_data.is_cross_thread_work_task_scheduled;
        stream->synced_data.is_cross_thread_work_task_scheduled = true;
    }
    tazu_h1_connection_unlock_synced_data(connection);

    if (error != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Failed to add trailer, error %d (%s)",
            (void *)stream_base,
            error,
            tazu_error_name(error));
        tazu_h1_trailer_destroy(trailer);
        return tazu_raise_error(error);
    }
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Adding trailer to stream", (void *)stream_base);
    s_schedule_cross_thread_work(stream, already_scheduled);
    return 0;
}

static void s_stream_update_window(struct tazu_http_stream *stream_base, size_t increment_size) {
    struct tazu_h1_stream *stream = (struct tazu_h1_stream *)stream_base;
    struct tazu_h1_connection *connection = s_connection(stream);
    if (increment_size == 0 || !connection->base.stream_manual_window_management) {
        return;
    }
    bool should_schedule = false;
    tazu_h1_connection_lock_synced_data(connection);
    stream->synced_data.pending_window_update =
        tazu_add_u64_saturating(stream->synced_data.pending_window_update, (uint64_t)increment_size);
    if (stream->synced_data.api_state == TAZU_H1_STREAM_API_STATE_ACTIVE &&
        !stream->synced_data.is_cross_thread_work_task_scheduled) {
        stream->synced_data.is_cross_thread_work_task_scheduled = true;
        should_schedule = true;
    }
    tazu_h1_connection_unlock_synced_data(connection);
    if (should_schedule) {
        s_schedule_cross_thread_work(stream, false);
    }
}

static const struct tazu_http_stream_vtable s_stream_vtable = {
    .destroy = s_stream_destroy,
    .update_window = s_stream_update_window,
    .activate = tazu_h1_stream_activate,
    .cancel = tazu_h1_stream_cancel,
    .http1_write_chunk = s_stream_write_chunk,
    .http1_add_trailer = s_stream_add_trailer,
};

static struct tazu_h1_stream *s_stream_new_common(
    struct tazu_http_connection *connection_base,
    void *user_data,
    tazu_http_on_incoming_headers_fn *on_incoming_headers,
    tazu_http_on_incoming_header_block_done_fn *on_incoming_header_block_done,
    tazu_http_on_incoming_body_fn *on_incoming_body,
    tazu_http_on_stream_complete_fn *on_complete,
    tazu_http_on_stream_destroy_fn *on_destroy) {
    struct tazu_h1_connection *connection = (struct tazu_h1_connection *)connection_base;
    struct tazu_h1_stream *stream = tazu_mem_calloc(connection_base->alloc, 1, sizeof(struct tazu_h1_stream));
    stream->base.vtable = &s_stream_vtable;
    stream->base.alloc = connection_base->alloc;
    stream->base.owning_connection = connection_base;
    stream->base.user_data = user_data;
    stream->base.on_incoming_headers = on_incoming_headers;
    stream->base.on_incoming_header_block_done = on_incoming_header_block_done;
    stream->base.on_incoming_body = on_incoming_body;
    stream->base.on_complete = on_complete;
    stream->base.on_destroy = on_destroy;
    stream->base.metrics.send_start_timestamp_ns = -1;
    stream->base.metrics.send_end_timestamp_ns = -1;
    stream->base.metrics.sending_duration_ns = -1;
    stream->base.metrics.receive_start_timestamp_ns = -1;
    stream->base.metrics.receive_end_timestamp_ns = -1;
    stream->base.metrics.receiving_duration_ns = -1;
    tazu_channel_task_init(
        &stream->cross_thread_work_task, s_stream_cross_thread_work_task, stream, "http1_stream_cross_thread_work");
    tazu_linked_list_init(&stream->thread_data.pending_chunk_list);
    tazu_linked_list_init(&stream->synced_data.pending_chunk_list);
    stream->thread_data.stream_window = connection->initial_stream_window_size;
    tazu_atomic_init_int(&stream->base.refcount, 1);
    return stream;
}

struct tazu_h1_stream *tazu_h1_stream_new_request(
    struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options) {
    struct tazu_h1_stream *stream = s_stream_new_common(
        client_connection,
        options->user_data,
        options->on_response_headers,
        options->on_response_header_block_done,
        options->on_response_body,
        options->on_complete,
        options->on_destroy);

    if (client_connection->proxy_request_transform != NULL &&
        client_connection->proxy_request_transform(options->request, client_connection->user_data)) {
        goto on_error;
    }
    stream->base.client_data = &stream->base.client_or_server_data.client;
    stream->base.client_data->response_status = -1;
    stream->base.client_data->response_first_byte_timeout_ms = options->response_first_byte_timeout_ms;
    stream->base.on_metrics = options->on_metrics;

    if (tazu_h1_encoder_message_init_from_request(
            &stream->encoder_message,
            client_connection->alloc,
            options->request,
            &stream->thread_data.pending_chunk_list)) {
        goto on_error;
    }
    stream->is_final_stream = stream->encoder_message.has_connection_close_header;
    stream->synced_data.using_chunked_encoding = stream->encoder_message.has_chunked_encoding_header;
    return stream;

on_error:
    s_stream_destroy(&stream->base);
    return NULL;
}

struct tazu_h1_stream *tazu_h1_stream_new_request_handler(const struct tazu_http_request_handler_options *options) {
    struct tazu_http_connection *connection = options->server_connection;
    struct tazu_h1_stream *stream = s_stream_new_common(
        connection,
        options->user_data,
        options->on_request_headers,
        options->on_request_header_block_done,
        options->on_request_body,
        options->on_complete,
        options->on_destroy);
    stream->base.id = tazu_http_connection_get_next_stream_id(connection);
    if (stream->base.id == 0) {
        s_stream_destroy(&stream->base);
        return NULL;
    }
    stream->base.metrics.stream_id = stream->base.id;
    stream->synced_data.api_state = TAZU_H1_STREAM_API_STATE_ACTIVE;
    stream->base.server_data = &stream->base.client_or_server_data.server;
    stream->base.server_data->on_request_done = options->on_request_done;
    /* The connection's reference, dropped at completion. */
    tazu_atomic_fetch_add(&stream->base.refcount, 1);
    return stream;
}

int tazu_h1_stream_send_response(struct tazu_h1_stream *stream, struct tazu_http_message *response) {
    struct tazu_h1_connection *connection = s_connection(stream);
    struct tazu_h1_encoder_message message;
    bool body_headers_ignored = stream->base.request_method == TAZU_HTTP_METHOD_HEAD;
    if (tazu_h1_encoder_message_init_from_response(
            &message, stream->base.alloc, response, body_headers_ignored, &stream->thread_data.pending_chunk_list)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Sending response on the stream failed, error %d (%s)",
            (void *)stream,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }

    int error = 0;
    bool already_scheduled = false;
    tazu_h1_connection_lock_synced_data(connection);
    if (stream->synced_data.api_state == TAZU_H1_STREAM_API_STATE_COMPLETE) {
        error = TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED;
    } else if (stream->synced_data.has_outgoing_response) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Response already created on the stream", (void *)stream);
        error = TAZU_ERROR_INVALID_STATE;
    } else {
        stream->synced_data.has_outgoing_response = true;
        stream->synced_data.pending_outgoing_response = message;
        if (message.has_connection_close_header) {
            connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
        }
        stream->synced_data.using_chunked_encoding = message.has_chunked_encoding_header;
        already_scheduled = stream->synced_data.is_cross_thread_work_task_scheduled;
        stream->synced_data.is_cross_thread_work_task_scheduled = true;
    }
    tazu_h1_connection_unlock_synced_data(connection);

    if (error != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Sending response on the stream failed, error %d (%s)",
            (void *)stream,
            error,
            tazu_error_name(error));
        tazu_h1_encoder_message_clean_up(&message);
        return tazu_raise_error(error);
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_STREAM, "id=%p: Created response on connection=%p: ", (void *)stream, (void *)connection);
    s_schedule_cross_thread_work(stream, already_scheduled);
    return 0;
}

/* ---- timing and completion (channel thread) ---- */

static uint64_t s_channel_now(struct tazu_h1_stream *stream) {
    uint64_t now = 0;
    tazu_channel_current_clock_time(stream->base.owning_connection->channel_slot->channel, &now);
    return now;
}

static void
s_response_first_byte_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    struct tazu_h1_stream *stream = arg;
    task->task_fn = NULL; /* not scheduled any more */
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    struct tazu_h1_connection *connection = s_connection(stream);
    uint64_t timeout_ms = stream->base.client_data->response_first_byte_timeout_ms != 0
                              ? stream->base.client_data->response_first_byte_timeout_ms
                              : connection->base.client_data->response_first_byte_timeout_ms;
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Closing connection. Timed out waiting for first byte of HTTP response, after sending the full "
        "request. response_first_byte_timeout_ms=%llu",
        (void *)connection,
        (unsigned long long)timeout_ms);
    tazu_h1_connection_shutdown_due_to_error(connection, TAZU_ERROR_HTTP_RESPONSE_FIRST_BYTE_TIMEOUT);
}

static void s_cancel_response_first_byte_timeout(struct tazu_h1_stream *stream) {
    if (stream->base.client_data == NULL) {
        return;
    }
    struct tazu_channel_task *task = &stream->base.client_data->response_first_byte_timeout_task;
    if (task->task_fn != NULL) {
        struct tazu_event_loop *loop =
            tazu_channel_get_event_loop(stream->base.owning_connection->channel_slot->channel);
        tazu_event_loop_cancel_task(loop, &task->wrapper_task);
    }
}

void tazu_h1_stream_cancel_first_byte_timeout(struct tazu_h1_stream *stream) {
    s_cancel_response_first_byte_timeout(stream);
}

void tazu_h1_stream_mark_outgoing_message_done(struct tazu_h1_stream *stream) {
    if (stream->is_outgoing_message_done) {
        return;
    }
    stream->is_outgoing_message_done = true;
    uint64_t now = s_channel_now(stream);
    stream->base.metrics.send_end_timestamp_ns = (int64_t)now;
    if (stream->base.metrics.send_start_timestamp_ns >= 0) {
        stream->base.metrics.sending_duration_ns = (int64_t)now - stream->base.metrics.send_start_timestamp_ns;
    }

    struct tazu_http_connection *connection = stream->base.owning_connection;
    if (stream->base.client_data == NULL || connection->client_data == NULL ||
        stream->base.metrics.receive_start_timestamp_ns >= 0) {
        return;
    }
    uint64_t timeout_ms = stream->base.client_data->response_first_byte_timeout_ms;
    if (timeout_ms == 0) {
        timeout_ms = connection->client_data->response_first_byte_timeout_ms;
    }
    if (timeout_ms == 0) {
        return;
    }
    struct tazu_channel_task *task = &stream->base.client_data->response_first_byte_timeout_task;
    tazu_channel_task_init(
        task, s_response_first_byte_timeout_task, stream, "http_stream_response_first_byte_timeout_task");
    uint64_t timeout_ns = tazu_mul_u64_saturating(timeout_ms, 1000000ULL);
    tazu_channel_schedule_task_future(
        connection->channel_slot->channel, task, tazu_add_u64_saturating(now, timeout_ns));
}

void tazu_h1_stream_complete(struct tazu_h1_stream *stream, int error_code) {
    if (stream->has_completed) {
        return;
    }
    stream->has_completed = true;
    struct tazu_h1_connection *connection = s_connection(stream);

    if (error_code == 0 && stream->base.client_data != NULL &&
        stream->base.request_method == TAZU_HTTP_METHOD_CONNECT && stream->base.client_data->response_status == 200) {
        if (tazu_h1_connection_switch_protocols(connection)) {
            error_code = TAZU_ERROR_HTTP_PROTOCOL_SWITCH_FAILURE;
            tazu_h1_connection_shutdown_due_to_error(connection, error_code);
        }
    }
    s_cancel_response_first_byte_timeout(stream);

    if (error_code != 0) {
        if (stream->base.client_data != NULL && stream->is_incoming_message_done) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Ignoring error code %d (%s). The response has been fully received,so the stream will complete "
                "successfully.",
                (void *)stream,
                error_code,
                tazu_error_name(error_code));
            error_code = 0;
        } else if (stream->base.server_data != NULL && stream->is_outgoing_message_done) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Ignoring error code %d (%s). The response has been fully sent, so the stream will complete "
                "successfully",
                (void *)stream,
                error_code,
                tazu_error_name(error_code));
            error_code = 0;
        }
    }

    if (tazu_linked_list_node_is_in_list(&stream->node)) {
        tazu_linked_list_remove(&stream->node);
    }
    tazu_h1_connection_forget_stream(connection, stream);

    if (error_code != 0) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Stream completed with error code %d (%s).",
            (void *)stream,
            error_code,
            tazu_error_name(error_code));
    } else if (stream->base.client_data != NULL) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Client request complete, response status: %d (%s).",
            (void *)stream,
            stream->base.client_data->response_status,
            tazu_http_status_text(stream->base.client_data->response_status));
    } else {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Server response to %.*s request complete.",
            (void *)stream,
            TAZU_BYTE_CURSOR_PRI(stream->base.server_data->request_method_str));
    }

    if (stream->is_final_stream) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Closing connection due to completion of final stream.",
            (void *)connection);
        tazu_h1_connection_request_shutdown(connection, 0);
    }

    tazu_h1_connection_lock_synced_data(connection);
    stream->synced_data.api_state = TAZU_H1_STREAM_API_STATE_COMPLETE;
    tazu_linked_list_move_all_back(&stream->thread_data.pending_chunk_list, &stream->synced_data.pending_chunk_list);
    tazu_h1_connection_unlock_synced_data(connection);
    while (!tazu_linked_list_empty(&stream->thread_data.pending_chunk_list)) {
        struct tazu_h1_chunk *chunk = TAZU_CONTAINER_OF(
            tazu_linked_list_pop_front(&stream->thread_data.pending_chunk_list), struct tazu_h1_chunk, node);
        tazu_h1_chunk_complete_and_destroy(chunk, &stream->base, TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED);
    }

    if (stream->base.on_metrics != NULL) {
        stream->base.on_metrics(&stream->base, &stream->base.metrics, stream->base.user_data);
    }
    if (stream->base.on_complete != NULL) {
        stream->base.on_complete(&stream->base, error_code, stream->base.user_data);
    }
    tazu_http_stream_release(&stream->base);
}
