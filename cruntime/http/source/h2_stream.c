/*
 * Carries one HTTP/2 client request and its response through the stream state machine. Creation
 * validates the request and queues its body, activation sends HEADERS, and from then on DATA
 * encoding and the decoder callbacks move the state towards CLOSED. Fields in thread_data belong
 * to the channel thread and are used without a lock, while synced_data is shared under the mutex.
 * Calls from other threads record what they want in synced_data and schedule one task that carries
 * it out on the channel thread. Most stream errors are answered with RST_STREAM and then reported
 * upward as success.
 */
#include "private/h2_stream.h"

#include "private/h2_connection.h"
#include "private/strutil.h"

#include <tazu/common/clock.h>
#include <tazu/io/stream.h>

#include <inttypes.h>

/* Reads thread_data.state, so it suits code on the channel thread or code that still has the
   stream to itself. The operations open to any thread log through TAZU_LOGF with the stream's
   address instead. */
#define S_STREAM_LOGF(level, stream, fmt, ...)                                                                         \
    TAZU_LOGF(                                                                                                         \
        level,                                                                                                         \
        TAZU_LS_HTTP_STREAM,                                                                                           \
        "id=%u connection=%p state=%s: " fmt,                                                                          \
        (stream)->base.id,                                                                                             \
        (void *)(stream)->base.owning_connection,                                                                      \
        tazu_h2_stream_state_to_str((stream)->thread_data.state),                                                      \
        __VA_ARGS__)
/* The text goes in as an argument of "%s", not as the format, so a percent sign in it is printed
   literally, and the variadic part of S_STREAM_LOGF is not left empty. */
#define S_STREAM_LOG(level, stream, text) S_STREAM_LOGF(level, stream, "%s", text)

/* Declared ahead of its definition at the end because tazu_h2_stream_new_request stores its
   address. */
static const struct tazu_http_stream_vtable s_h2_stream_vtable;

/* Returns string literals, so the caller has nothing to free and may keep the pointer. A value
   outside the enum still gets a printable text, which lets the log macro use the result unchecked. */
const char *tazu_h2_stream_state_to_str(enum tazu_h2_stream_state state) {
    switch (state) {
        case TAZU_H2_STREAM_STATE_IDLE:
            return "IDLE";
        case TAZU_H2_STREAM_STATE_RESERVED_LOCAL:
            return "RESERVED_LOCAL";
        case TAZU_H2_STREAM_STATE_RESERVED_REMOTE:
            return "RESERVED_REMOTE";
        case TAZU_H2_STREAM_STATE_OPEN:
            return "OPEN";
        case TAZU_H2_STREAM_STATE_HALF_CLOSED_LOCAL:
            return "HALF_CLOSED_LOCAL";
        case TAZU_H2_STREAM_STATE_HALF_CLOSED_REMOTE:
            return "HALF_CLOSED_REMOTE";
        case TAZU_H2_STREAM_STATE_CLOSED:
            return "CLOSED";
        default:
            return "*** UNKNOWN ***";
    }
}

/* The cast relies on the base connection being the first member of tazu_h2_connection. The casts
   from tazu_http_stream to tazu_h2_stream further down rely on the same layout. */
static struct tazu_h2_connection *s_connection(struct tazu_h2_stream *stream) {
    return (struct tazu_h2_connection *)stream->base.owning_connection;
}

/* Guards synced_data only. A failure to lock is treated as fatal, so callers have no error path
   for it. User callbacks are invoked outside the lock, because they may call stream functions that
   take it again. */
static void s_lock(struct tazu_h2_stream *stream) {
    int err = tazu_mutex_lock(&stream->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

static void s_unlock(struct tazu_h2_stream *stream) {
    int err = tazu_mutex_unlock(&stream->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

/* Signed, so that a timestamp can share its field with the -1 that marks a time not yet recorded,
   and so that two of them subtract directly into a duration. */
static int64_t s_clock_now(void) {
    uint64_t now = 0;
    tazu_high_res_clock_get_ticks(&now);
    return (int64_t)now;
}

/* ---- what a state accepts ---- */

static struct tazu_h2err
s_check_state_allows_frame_type(const struct tazu_h2_stream *stream, enum tazu_h2_frame_type frame_type) {
    /* Judges frames coming from the peer, not those being sent. It only picks the error and logs
       it; the caller decides whether to reset the stream or hand the error on. */
    enum tazu_h2_stream_state state = stream->thread_data.state;
    bool allowed = false;
    switch (state) {
        /* A promised stream can only begin with its response HEADERS or be given up, so DATA here
           is refused. */
        case TAZU_H2_STREAM_STATE_RESERVED_REMOTE:
            allowed = frame_type == TAZU_H2_FRAME_T_HEADERS || frame_type == TAZU_H2_FRAME_T_RST_STREAM;
            break;
        /* Both states share one rule: having finished our own sending puts no limit on what the
           peer may still send. WINDOW_UPDATE stays legal in HALF_CLOSED_LOCAL, since the peer may
           have sent it before our END_STREAM reached it. */
        case TAZU_H2_STREAM_STATE_OPEN:
        case TAZU_H2_STREAM_STATE_HALF_CLOSED_LOCAL:
            allowed = frame_type == TAZU_H2_FRAME_T_DATA || frame_type == TAZU_H2_FRAME_T_HEADERS ||
                      frame_type == TAZU_H2_FRAME_T_RST_STREAM || frame_type == TAZU_H2_FRAME_T_PUSH_PROMISE ||
                      frame_type == TAZU_H2_FRAME_T_WINDOW_UPDATE;
            break;
        /* The peer has ended its side, so no more HEADERS or DATA may come. It may still open the
           window for the request body we are sending, or reset the stream. */
        case TAZU_H2_STREAM_STATE_HALF_CLOSED_REMOTE:
            allowed = frame_type == TAZU_H2_FRAME_T_RST_STREAM || frame_type == TAZU_H2_FRAME_T_WINDOW_UPDATE;
            break;
        /* IDLE, RESERVED_LOCAL and CLOSED accept nothing. */
        default:
            break;
    }
    if (allowed) {
        return TAZU_H2ERR_SUCCESS;
    }
    S_STREAM_LOGF(
        TAZU_LL_ERROR,
        stream,
        "Malformed message, cannot receive %s frame in %s state",
        tazu_h2_frame_type_to_str(frame_type),
        tazu_h2_stream_state_to_str(state));
    /* The code depends on whether the peer had already finished. DATA in HALF_CLOSED_REMOTE gives
       STREAM_CLOSED, while DATA in RESERVED_REMOTE comes too early and gives PROTOCOL_ERROR. */
    if (state == TAZU_H2_STREAM_STATE_HALF_CLOSED_REMOTE || state == TAZU_H2_STREAM_STATE_CLOSED) {
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_STREAM_CLOSED);
    }
    return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
}

/* ---- writes ---- */

static void
s_stream_data_write_destroy(struct tazu_h2_stream *stream, struct tazu_h2_stream_data_write *write, int error_code) {
    /* Ends a write in every outcome, with error_code 0 for one that was fully encoded. The
       callback runs before the source is released and the memory freed, and the caller must have
       unlinked the node from its list beforehand. */
    if (write->on_complete != NULL) {
        write->on_complete(&stream->base, error_code, write->user_data);
    }
    if (write->data_source != NULL) {
        tazu_input_stream_release(write->data_source);
    }
    tazu_mem_release(stream->base.alloc, write);
}

/* Fails every write that has not been fully encoded. Pending writes are appended behind the
   outgoing ones, so the callbacks run in the order in which the writes were made. The lock covers
   only the move; the callbacks run after it is released, since one of them may call back into the
   stream. Calling this again on empty lists does nothing, which is why both completion and
   destruction can use it. */
static void s_stream_cancel_writes(struct tazu_h2_stream *stream) {
    s_lock(stream);
    tazu_linked_list_move_all_back(&stream->thread_data.outgoing_writes, &stream->synced_data.pending_write_list);
    s_unlock(stream);
    while (!tazu_linked_list_empty(&stream->thread_data.outgoing_writes)) {
        struct tazu_h2_stream_data_write *write = TAZU_CONTAINER_OF(
            tazu_linked_list_pop_front(&stream->thread_data.outgoing_writes), struct tazu_h2_stream_data_write, node);
        S_STREAM_LOGF(TAZU_LL_DEBUG, stream, "Stream closing, cancelling write of stream %p", (void *)stream);
        s_stream_data_write_destroy(stream, write, TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED);
    }
}

/* ---- creation and destruction ---- */

static void s_stream_destroy(struct tazu_http_stream *stream_base) {
    struct tazu_h2_stream *stream = (struct tazu_h2_stream *)stream_base;
    s_stream_cancel_writes(stream);
    S_STREAM_LOG(TAZU_LL_DEBUG, stream, "Destroying stream");
    tazu_mutex_clean_up(&stream->synced_data.lock);
    tazu_http_message_release(stream->thread_data.outgoing_message);
    tazu_mem_release(stream->base.alloc, stream);
}

/* Declared early because tazu_h2_stream_new_request binds the task to it. */
static void s_stream_cross_thread_work_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);

/* A value that is no field value (CR, LF, NUL or another control but tab) never leaves: the peer, or an HTTP/1.1 hop
 * behind it, could take it for the end of the header. */
static int s_check_field_values(const struct tazu_http_message *message) {
    /* Stops at the first bad value. The log gives the name of the header but not its value, as the
       value may hold the very control characters being refused. */
    const struct tazu_http_headers *headers = tazu_http_message_get_const_headers(message);
    size_t count = tazu_http_headers_count(headers);
    for (size_t i = 0; i < count; ++i) {
        struct tazu_http_header header;
        tazu_http_headers_get_index(headers, i, &header);
        if (!tazu_strutil_is_http_field_value(header.value)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=static: Header '" TAZU_PRI_BYTES "' has invalid value",
                TAZU_BYTE_CURSOR_PRI(header.name));
            return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
        }
    }
    return 0;
}

/* Builds a stream in state IDLE without sending anything, and returns NULL with an error raised if
   the request cannot be used. The result carries one reference for the caller. The whole structure
   is zeroed first, so only fields whose start value is not zero, or that are lists, need setting
   below. */
struct tazu_h2_stream *tazu_h2_stream_new_request(
    struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options) {
    struct tazu_http_message *message = NULL;
    /* Either case leaves this function holding one reference to an HTTP/2 message: a new reference
       to the caller's own message, or a message converted from HTTP/1.1. The failure paths below
       can therefore release it the same way, whichever case applied. */
    switch (tazu_http_message_get_protocol_version(options->request)) {
        case TAZU_HTTP_VERSION_2:
            message = tazu_http_message_acquire(options->request);
            break;
        case TAZU_HTTP_VERSION_1_1:
            message = tazu_http2_message_new_from_http1(client_connection->alloc, options->request);
            if (message == NULL) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_STREAM, "Stream failed to create the HTTP/2 message from HTTP/1.1 message");
                return NULL;
            }
            break;
        default:
            tazu_raise_error(TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL);
            return NULL;
    }
    struct tazu_byte_cursor method = {0};
    /* Checked after the conversion, so requests of both protocol versions pass the same test. A
       message without a method is refused here too, because the method is needed below and again
       when the response ends. */
    if (s_check_field_values(message) || tazu_http_message_get_request_method(message, &method)) {
        tazu_http_message_release(message);
        return NULL;
    }

    struct tazu_h2_stream *stream = tazu_mem_calloc(client_connection->alloc, 1, sizeof(struct tazu_h2_stream));
    stream->base.vtable = &s_h2_stream_vtable;
    stream->base.alloc = client_connection->alloc;
    stream->base.owning_connection = client_connection;
    stream->base.user_data = options->user_data;
    stream->base.on_incoming_headers = options->on_response_headers;
    stream->base.on_incoming_header_block_done = options->on_response_header_block_done;
    stream->base.on_incoming_body = options->on_response_body;
    stream->base.on_metrics = options->on_metrics;
    stream->base.on_complete = options->on_complete;
    stream->base.on_destroy = options->on_destroy;
    tazu_atomic_init_int(&stream->base.refcount, 1);
    /* Kept for the end of the response: a reply to HEAD may announce a content-length without
       sending a body, and tazu_h2_stream_on_decoder_end_stream has to know that. */
    stream->base.request_method = tazu_http_str_to_method(method);
    /* -1 marks a time that was not recorded. The receiving side tests for it, both to stamp only
       the first header block and to leave the duration at -1 when no start is known. */
    stream->base.metrics.send_start_timestamp_ns = -1;
    stream->base.metrics.send_end_timestamp_ns = -1;
    stream->base.metrics.sending_duration_ns = -1;
    stream->base.metrics.receive_start_timestamp_ns = -1;
    stream->base.metrics.receive_end_timestamp_ns = -1;
    stream->base.metrics.receiving_duration_ns = -1;
    stream->base.client_data = &stream->base.client_or_server_data.client;
    /* Stays -1 until a readable status arrives, so it cannot be mistaken for a real status such as
       304. */
    stream->base.client_data->response_status = -1;

    /* The task is embedded in the stream and reused, so it must not be scheduled again while it is
       still waiting. The is_cross_thread_work_task_scheduled flag ensures that. */
    tazu_channel_task_init(
        &stream->cross_thread_work_task, s_stream_cross_thread_work_task, stream, "HTTP/2 stream cross-thread work");
    stream->thread_data.state = TAZU_H2_STREAM_STATE_IDLE;
    stream->thread_data.outgoing_message = message;
    tazu_linked_list_init(&stream->thread_data.outgoing_writes);
    tazu_linked_list_init(&stream->synced_data.pending_write_list);
    stream->manual_write = options->http2_use_manual_data_writes;
    /* Without manual writes the request body is the only write, so manual writing counts as over
       from the start. */
    stream->synced_data.manual_write_ended = !stream->manual_write;
    /* Only a filler. The value is acted on only when reset_called is set, and
       s_stream_reset_stream_internal stores a real error together with that flag. */
    stream->synced_data.reset_error = (struct tazu_h2err){.h2_code = TAZU_HTTP2_ERR_COUNT + 0u, .tazu_code = 0};
    stream->synced_data.api_state = TAZU_H2_STREAM_API_STATE_INIT;
    /* -1 means that no RST_STREAM went out or came in; the two getters turn it into an error. */
    stream->sent_reset_error_code = -1;
    stream->received_reset_error_code = -1;

    struct tazu_input_stream *body = tazu_http_message_get_body_stream(message);
    /* The message body becomes the first write in the queue, so it goes out ahead of anything the
       user writes later. It has no on_complete, since the caller did not submit it as a write. */
    if (body != NULL) {
        struct tazu_h2_stream_data_write *write =
            tazu_mem_calloc(stream->base.alloc, 1, sizeof(struct tazu_h2_stream_data_write));
        write->data_source = tazu_input_stream_acquire(body);
        /* With manual writes the body is only the first part, and END_STREAM is left to a later
           write by the user. Without them the body is all there is and must end the stream itself. */
        write->end_stream = !stream->manual_write;
        tazu_linked_list_push_back(&stream->thread_data.outgoing_writes, &write->node);
    }

    /* The usual cleanup through s_stream_destroy is not possible here, as it would lock the mutex
       that failed to initialize. The body write, the message and the stream are therefore undone
       by hand, in that order. */
    if (tazu_mutex_init(&stream->synced_data.lock)) {
        S_STREAM_LOGF(
            TAZU_LL_ERROR, stream, "Mutex init error %d (%s).", tazu_last_error(), tazu_error_name(tazu_last_error()));
        while (!tazu_linked_list_empty(&stream->thread_data.outgoing_writes)) {
            s_stream_data_write_destroy(
                stream,
                TAZU_CONTAINER_OF(
                    tazu_linked_list_pop_front(&stream->thread_data.outgoing_writes),
                    struct tazu_h2_stream_data_write,
                    node),
                0);
        }
        tazu_http_message_release(message);
        tazu_mem_release(stream->base.alloc, stream);
        return NULL;
    }
    return stream;
}

/* ---- the channel thread's side ---- */

int tazu_h2_stream_on_activated(struct tazu_h2_stream *stream, enum tazu_h2_stream_body_state *body_state) {
    struct tazu_h2_connection *connection = s_connection(stream);
    struct tazu_http_message *message = stream->thread_data.outgoing_message;
    /* With manual writes the stream has to stay open even if the message has no body, because the
       user may still write. END_STREAM then goes on the last write and not on HEADERS. */
    bool has_body = tazu_http_message_get_body_stream(message) != NULL || stream->manual_write;
    /* The frame is created before any field changes, so a failure leaves the stream in IDLE with
       its metrics unset. */
    struct tazu_h2_frame *headers = tazu_h2_frame_new_headers(
        stream->base.alloc, stream->base.id, tazu_http_message_get_headers(message), !has_body, 0, NULL);
    if (headers == NULL) {
        S_STREAM_LOGF(TAZU_LL_ERROR, stream, "Failed to create HEADERS frame: %s", tazu_error_name(tazu_last_error()));
        return -1;
    }
    stream->base.metrics.send_start_timestamp_ns = s_clock_now();
    /* Both windows start from the settings in force now and not from those at creation, as the
       settings may have changed while the stream was waiting to be activated. */
    stream->thread_data.window_size_peer =
        (int32_t)connection->thread_data.settings_peer[TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE];
    stream->thread_data.window_size_self =
        connection->thread_data.settings_self[TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE];
    if (has_body) {
        stream->thread_data.state = TAZU_H2_STREAM_STATE_OPEN;
        S_STREAM_LOG(TAZU_LL_TRACE, stream, "Sending HEADERS. State -> OPEN");
    } else {
        /* HEADERS carried END_STREAM, so sending is finished already and its duration is fixed
           here. With a body this happens in tazu_h2_stream_encode_data_frame. */
        stream->thread_data.state = TAZU_H2_STREAM_STATE_HALF_CLOSED_LOCAL;
        S_STREAM_LOG(TAZU_LL_TRACE, stream, "Sending HEADERS with END_STREAM. State -> HALF_CLOSED_LOCAL");
        stream->base.metrics.send_end_timestamp_ns = s_clock_now();
        stream->base.metrics.sending_duration_ns =
            stream->base.metrics.send_end_timestamp_ns - stream->base.metrics.send_start_timestamp_ns;
    }
    /* A queued body gives ONGOING, even with manual writes. Manual writes without a body give
       WAITING_WRITES, and a plain request such as a GET without a body gives NONE. */
    if (!tazu_linked_list_empty(&stream->thread_data.outgoing_writes)) {
        *body_state = TAZU_H2_STREAM_BODY_STATE_ONGOING;
    } else if (stream->manual_write) {
        /* Tells the cross-thread task that it must put the stream among the connection's writers
           when the first write arrives. */
        stream->thread_data.waiting_for_writes = true;
        *body_state = TAZU_H2_STREAM_BODY_STATE_WAITING_WRITES;
    } else {
        *body_state = TAZU_H2_STREAM_BODY_STATE_NONE;
    }
    tazu_h2_connection_enqueue_outgoing_frame(connection, headers);
    return 0;
}

/* Closes the stream from our side because of stream_error. The result does not repeat that error:
   success means that the RST_STREAM is queued and the connection was told, and a failure means
   that one of these steps went wrong. The decoder callbacks return this result, so a fault in one
   stream does not by itself look like a fault of the connection. */
static struct tazu_h2err s_send_rst_and_close_stream(struct tazu_h2_stream *stream, struct tazu_h2err stream_error) {
    struct tazu_h2_connection *connection = s_connection(stream);
    /* Set before the frame is created, so the stream counts as closed even if the RST_STREAM
       cannot be made, and pending cross-thread work is then skipped. */
    stream->thread_data.state = TAZU_H2_STREAM_STATE_CLOSED;
    S_STREAM_LOGF(
        TAZU_LL_DEBUG,
        stream,
        "Sending RST_STREAM with error code %s (0x%x). State -> CLOSED",
        tazu_http2_error_code_to_str(stream_error.h2_code),
        stream_error.h2_code);
    struct tazu_h2_frame *rst = tazu_h2_frame_new_rst_stream(stream->base.alloc, stream->base.id, stream_error.h2_code);
    if (rst == NULL) {
        S_STREAM_LOGF(TAZU_LL_ERROR, stream, "Error creating RST_STREAM frame, %s", tazu_error_name(tazu_last_error()));
        return tazu_h2err_from_last_error();
    }
    tazu_h2_connection_enqueue_outgoing_frame(connection, rst);
    /* Stored before the connection is told of the closing, so code run by that call can already
       read the code that was sent. */
    stream->sent_reset_error_code = stream_error.h2_code;
    if (tazu_h2_connection_on_stream_closed(
            connection, stream, TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT, stream_error.tazu_code)) {
        return tazu_h2err_from_last_error();
    }
    return TAZU_H2ERR_SUCCESS;
}

/* Encodes the next piece of the write at the front of the queue and reports through
   data_encode_status what the stream is waiting for next. The queue must not be empty unless the
   peer's window is used up, because the front is taken without a check. A return of -1 means that
   the connection could not process the closing; an encoding error resets this stream and returns
   0. */
int tazu_h2_stream_encode_data_frame(
    struct tazu_h2_stream *stream,
    struct tazu_h2_frame_encoder *encoder,
    struct tazu_byte_buf *output,
    int *data_encode_status) {
    struct tazu_h2_connection *connection = s_connection(stream);
    /* Tested first, so a stream without room does not touch its body source at all. An incoming
       WINDOW_UPDATE compares with the same limit to find out whether the stream had stalled. */
    if (stream->thread_data.window_size_peer <= TAZU_H2_MIN_WINDOW_SIZE) {
        *data_encode_status = TAZU_H2_DATA_ENCODE_ONGOING_WINDOW_STALLED;
        return 0;
    }
    *data_encode_status = TAZU_H2_DATA_ENCODE_COMPLETE;
    struct tazu_h2_stream_data_write *write = TAZU_CONTAINER_OF(
        tazu_linked_list_front(&stream->thread_data.outgoing_writes), struct tazu_h2_stream_data_write, node);
    bool input_complete = false;
    bool input_stalled = false;
    /* The stream's window and the connection's window are both passed by address, because DATA has
       to fit in the two of them and uses up both. */
    if (tazu_h2_encode_data_frame(
            encoder,
            stream->base.id,
            write->data_source,
            write->end_stream,
            0,
            &stream->thread_data.window_size_peer,
            &connection->thread_data.window_size_peer,
            output,
            &input_complete,
            &input_stalled)) {
        /* The error is saved at once, as later calls may replace the last error. The status keeps
           the COMPLETE set above, since a reset stream has nothing more to send. The connection is
           shut down only if the reset itself fails. */
        int error_code = tazu_last_error();
        S_STREAM_LOGF(TAZU_LL_ERROR, stream, "Error encoding stream DATA, %s", tazu_error_name(error_code));
        struct tazu_h2err err = s_send_rst_and_close_stream(stream, tazu_h2err_from_tazu_code(error_code));
        if (tazu_h2err_failed(err)) {
            tazu_h2_connection_shutdown_due_to_write_err(connection, err.tazu_code);
        }
        return 0;
    }
    if (input_complete) {
        /* Copied out because the write is freed two lines below. Unlinking has to come before the
           destroy as well, since the node lives inside the write. */
        bool ends_stream = write->end_stream;
        tazu_linked_list_remove(&write->node);
        s_stream_data_write_destroy(stream, write, 0);
        if (ends_stream) {
            stream->base.metrics.send_end_timestamp_ns = s_clock_now();
            stream->base.metrics.sending_duration_ns =
                stream->base.metrics.send_end_timestamp_ns - stream->base.metrics.send_start_timestamp_ns;
            /* Whichever side ends second closes the stream. If the peer has already ended, CLOSED
               follows here; otherwise the stream goes to HALF_CLOSED_LOCAL, and
               tazu_h2_stream_on_decoder_end_stream closes it later. */
            if (stream->thread_data.state == TAZU_H2_STREAM_STATE_HALF_CLOSED_REMOTE) {
                stream->thread_data.state = TAZU_H2_STREAM_STATE_CLOSED;
                S_STREAM_LOG(TAZU_LL_TRACE, stream, "Sent END_STREAM. State -> CLOSED");
                if (tazu_h2_connection_on_stream_closed(
                        connection, stream, TAZU_H2_STREAM_CLOSED_WHEN_BOTH_SIDES_END_STREAM, 0)) {
                    return -1;
                }
            } else {
                stream->thread_data.state = TAZU_H2_STREAM_STATE_HALF_CLOSED_LOCAL;
                S_STREAM_LOG(TAZU_LL_TRACE, stream, "Sent END_STREAM. State -> HALF_CLOSED_LOCAL");
            }
            *data_encode_status = TAZU_H2_DATA_ENCODE_COMPLETE;
            return 0;
        }
    }
    /* The order sets the priority. An empty queue comes first, as neither window nor source
       matters without a write. A used-up window comes before a stalled source, because new body
       data would not help until the peer opens the window. A finished write with another one
       queued behind it falls through to ONGOING if the window still has room. */
    if (input_complete && tazu_linked_list_empty(&stream->thread_data.outgoing_writes)) {
        *data_encode_status = TAZU_H2_DATA_ENCODE_ONGOING_WAITING_FOR_WRITES;
    } else if (stream->thread_data.window_size_peer <= TAZU_H2_MIN_WINDOW_SIZE) {
        *data_encode_status = TAZU_H2_DATA_ENCODE_ONGOING_WINDOW_STALLED;
    } else if (input_stalled) {
        *data_encode_status = TAZU_H2_DATA_ENCODE_ONGOING_BODY_STREAM_STALLED;
    } else {
        *data_encode_status = TAZU_H2_DATA_ENCODE_ONGOING;
    }
    return 0;
}

/* Applies a signed change to one of the windows; self selects the one for data we receive. Only
   the upper limit is checked, as a window may legally become negative: with 5535 left of 65535, a
   change of -65535 gives -60000, and sending waits until updates have made up for it. On an error
   the window keeps its old value. */
struct tazu_h2err tazu_h2_stream_window_size_change(struct tazu_h2_stream *stream, int32_t size_changed, bool self) {
    if (self) {
        int64_t result = stream->thread_data.window_size_self + size_changed;
        if (result > (int64_t)TAZU_H2_WINDOW_UPDATE_MAX) {
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR);
        }
        stream->thread_data.window_size_self = result;
    } else {
        /* Widened before adding, because the field has 32 bits: 2147483647 + 1 would overflow
           there, while in 64 bits it gives 2147483648 and is refused. */
        int64_t result = (int64_t)stream->thread_data.window_size_peer + size_changed;
        if (result > (int64_t)TAZU_H2_WINDOW_UPDATE_MAX) {
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR);
        }
        stream->thread_data.window_size_peer = (int32_t)result;
    }
    return TAZU_H2ERR_SUCCESS;
}

/* Ends the stream for the user, reporting cancelled writes first, then the metrics, then
   completion. */
void tazu_h2_stream_complete(struct tazu_h2_stream *stream, int error_code) {
    s_lock(stream);
    /* Set before the writes are cancelled. s_stream_write_data checks api_state under the same
       lock, so a write either got in earlier and is cancelled below, or is refused. In the other
       order a write could slip in after the lists were emptied. */
    stream->synced_data.api_state = TAZU_H2_STREAM_API_STATE_COMPLETE;
    s_unlock(stream);
    s_stream_cancel_writes(stream);
    if (stream->base.on_metrics != NULL) {
        stream->base.on_metrics(&stream->base, &stream->base.metrics, stream->base.user_data);
    }
    if (stream->base.on_complete != NULL) {
        stream->base.on_complete(&stream->base, error_code, stream->base.user_data);
    }
}

/* Reads thread_data without a lock, so it is meant for the channel thread. */
enum tazu_h2_stream_state tazu_h2_stream_get_state(const struct tazu_h2_stream *stream) {
    return stream->thread_data.state;
}

/* ---- receiving ---- */

struct tazu_h2err tazu_h2_stream_on_decoder_headers_begin(struct tazu_h2_stream *stream) {
    struct tazu_h2err err = s_check_state_allows_frame_type(stream, TAZU_H2_FRAME_T_HEADERS);
    if (tazu_h2err_failed(err)) {
        return s_send_rst_and_close_stream(stream, err);
    }
    /* Only the first block sets the start. If a 103 comes before the 200, receiving is measured
       from the 103. */
    if (stream->base.metrics.receive_start_timestamp_ns == -1) {
        stream->base.metrics.receive_start_timestamp_ns = s_clock_now();
    }
    return TAZU_H2ERR_SUCCESS;
}

/* Handles one header at a time: it checks that the block may come at this point, picks out the
   values the stream needs itself, and then passes the header to the user. Status and
   content-length are therefore already recorded when the callback sees them. */
struct tazu_h2err tazu_h2_stream_on_decoder_headers_i(
    struct tazu_h2_stream *stream,
    const struct tazu_http_header *header,
    enum tazu_http_header_name name_enum,
    enum tazu_http_header_block block_type) {
    const char *malformed = NULL;
    /* The allowed order is informational blocks, one main block, then trailers, as in 103, 200,
       trailers. The flag is set only when a main block ends, so all headers of that block pass
       this test, and a second main block fails at its first header. */
    if (stream->thread_data.received_main_headers && block_type == TAZU_HTTP_HEADER_BLOCK_MAIN) {
        malformed = "Malformed message, received second set of headers";
    } else if (stream->thread_data.received_main_headers && block_type == TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL) {
        malformed = "Malformed message, received informational (1xx) response after main response";
    } else if (!stream->thread_data.received_main_headers && block_type == TAZU_HTTP_HEADER_BLOCK_TRAILING) {
        malformed = "Malformed headers lack required pseudo-header fields.";
    }
    if (malformed != NULL) {
        S_STREAM_LOG(TAZU_LL_ERROR, stream, malformed);
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR));
    }
    if (name_enum == TAZU_HTTP_HEADER_CONTENT_LENGTH) {
        /* A second content-length is refused even if it has the same value, as the body can be
           checked against only one. */
        if (stream->thread_data.content_length_received) {
            S_STREAM_LOG(TAZU_LL_ERROR, stream, "Duplicate content-length value");
            return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR));
        }
        uint64_t length = 0;
        /* The limit is INT64_MAX because the length is stored signed. That also keeps the later
           casts back to uint64_t exact. */
        if (tazu_byte_cursor_utf8_parse_u64(header->value, &length) || length > INT64_MAX) {
            S_STREAM_LOG(TAZU_LL_ERROR, stream, "Invalid content-length value");
            return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR));
        }
        stream->thread_data.incoming_content_length = (int64_t)length;
        stream->thread_data.content_length_received = true;
    } else if (name_enum == TAZU_HTTP_HEADER_STATUS) {
        uint64_t status = 0;
        /* A status that is not a number or has more than three digits' worth of value leaves
           response_status as it was. A final status overwrites the one from an earlier
           informational block. */
        if (tazu_byte_cursor_utf8_parse_u64(header->value, &status) == 0 && status < 1000) {
            stream->base.client_data->response_status = (int)status;
        }
    }
    /* A non-zero return from the user's callback resets the stream, with the last error as the
       reason, so the callback is expected to raise one. */
    if (stream->base.on_incoming_headers != NULL &&
        stream->base.on_incoming_headers(&stream->base, block_type, header, 1, stream->base.user_data)) {
        S_STREAM_LOGF(
            TAZU_LL_ERROR, stream, "Incoming header callback raised error, %s", tazu_error_name(tazu_last_error()));
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_last_error());
    }
    return TAZU_H2ERR_SUCCESS;
}

/* Runs after the last header of a block. A block found malformed resets the stream before the done
   callback is reached, so the user is not told that such a block was completed. */
struct tazu_h2err tazu_h2_stream_on_decoder_headers_end(
    struct tazu_h2_stream *stream, bool malformed, enum tazu_http_header_block block_type) {
    if (malformed) {
        S_STREAM_LOG(TAZU_LL_ERROR, stream, "Headers are malformed");
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR));
    }
    switch (block_type) {
        case TAZU_HTTP_HEADER_BLOCK_MAIN:
            S_STREAM_LOG(TAZU_LL_TRACE, stream, "Main header-block done.");
            /* From here on DATA is accepted and only trailers may follow. An informational block
               does not set this, so DATA straight after a 103 is still an error. */
            stream->thread_data.received_main_headers = true;
            break;
        case TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL:
            S_STREAM_LOG(TAZU_LL_TRACE, stream, "Informational 1xx header-block done.");
            break;
        default:
            S_STREAM_LOG(TAZU_LL_TRACE, stream, "Trailing 1xx header-block done.");
            break;
    }
    if (stream->base.on_incoming_header_block_done != NULL &&
        stream->base.on_incoming_header_block_done(&stream->base, block_type, stream->base.user_data)) {
        S_STREAM_LOGF(
            TAZU_LL_ERROR,
            stream,
            "Incoming-header-block-done callback raised error, %s",
            tazu_error_name(tazu_last_error()));
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_last_error());
    }
    return TAZU_H2ERR_SUCCESS;
}

/* The state is checked on the stream that carried the promise, but the refusal goes to
   promised_stream_id. This stream goes on with its own response. */
struct tazu_h2err tazu_h2_stream_on_decoder_push_promise(struct tazu_h2_stream *stream, uint32_t promised_stream_id) {
    struct tazu_h2err err = s_check_state_allows_frame_type(stream, TAZU_H2_FRAME_T_PUSH_PROMISE);
    if (tazu_h2err_failed(err)) {
        return s_send_rst_and_close_stream(stream, err);
    }
    S_STREAM_LOG(TAZU_LL_DEBUG, stream, "Automatically rejecting promised stream, PUSH_PROMISE is not fully supported");
    if (tazu_h2_connection_send_rst_and_close_reserved_stream(
            s_connection(stream), promised_stream_id, TAZU_HTTP2_ERR_REFUSED_STREAM)) {
        return tazu_h2err_from_last_error();
    }
    return TAZU_H2ERR_SUCCESS;
}

/* Accounts for a whole DATA frame before its payload is delivered through
   tazu_h2_stream_on_decoder_data_i, so a frame that breaks a limit is caught at its start.
   payload_len includes the padding, and total_padding_bytes must not be larger than it. */
struct tazu_h2err tazu_h2_stream_on_decoder_data_begin(
    struct tazu_h2_stream *stream, uint32_t payload_len, uint32_t total_padding_bytes, bool end_stream) {
    struct tazu_h2err err = s_check_state_allows_frame_type(stream, TAZU_H2_FRAME_T_DATA);
    if (tazu_h2err_failed(err)) {
        return s_send_rst_and_close_stream(stream, err);
    }
    if (!stream->thread_data.received_main_headers) {
        S_STREAM_LOG(TAZU_LL_ERROR, stream, "Malformed message, received DATA before main HEADERS");
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR));
    }
    /* Only real data counts towards content-length. A payload of 110 with 10 bytes of padding adds
       100. Going over is an error at once; falling short can only be judged at the end of the
       stream. */
    if (stream->thread_data.content_length_received) {
        uint64_t data_len = payload_len - total_padding_bytes;
        /* Compares with the room that is left instead of adding first, since an unsigned sum would
           wrap round to a small number and pass the check below. */
        if (stream->thread_data.incoming_data_length > UINT64_MAX - data_len) {
            tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
            return s_send_rst_and_close_stream(stream, tazu_h2err_from_tazu_code(TAZU_ERROR_OVERFLOW_DETECTED));
        }
        stream->thread_data.incoming_data_length += data_len;
        if (stream->thread_data.incoming_data_length > (uint64_t)stream->thread_data.incoming_content_length) {
            S_STREAM_LOGF(
                TAZU_LL_ERROR,
                stream,
                "Total received data payload=%llu has exceed the received content-length header, which=%lli. Closing "
                "malformed stream",
                (unsigned long long)stream->thread_data.incoming_data_length,
                (long long)stream->thread_data.incoming_content_length);
            return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR));
        }
    }
    /* Flow control counts the full payload with its padding. An empty frame uses no window and is
       accepted even when the window is zero or negative, which lets the peer end a stream whose
       window is used up. */
    if (payload_len != 0 && (int64_t)payload_len > stream->thread_data.window_size_self) {
        S_STREAM_LOGF(
            TAZU_LL_ERROR,
            stream,
            "DATA length=%" PRIu32 " exceeds flow-control window=%lli",
            payload_len,
            (long long)stream->thread_data.window_size_self);
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR));
    }
    stream->thread_data.window_size_self -= payload_len;
    /* No more data will come on this stream, so giving window back to the peer would be pointless. */
    if (end_stream) {
        return TAZU_H2ERR_SUCCESS;
    }
    /* With automatic management the whole payload is given back. With manual management only the
       padding is, because the user does not see it and could not know to return it. For a payload
       of 110 with 10 of padding that is 110 or 10, and in the second case the user reopens the
       remaining 100 through s_stream_update_window. */
    uint32_t increment =
        stream->base.owning_connection->stream_manual_window_management ? total_padding_bytes : payload_len;
    if (increment != 0) {
        struct tazu_h2_frame *frame = tazu_h2_frame_new_window_update(stream->base.alloc, stream->base.id, increment);
        if (frame == NULL) {
            S_STREAM_LOGF(
                TAZU_LL_ERROR,
                stream,
                "WINDOW_UPDATE frame on stream failed to be sent, error %s",
                tazu_error_name(tazu_last_error()));
            return tazu_h2err_from_last_error();
        }
        tazu_h2_connection_enqueue_outgoing_frame(s_connection(stream), frame);
        /* Raised only once the frame is queued, so our count does not go above what the peer is
           being told. */
        stream->thread_data.window_size_self += increment;
        S_STREAM_LOGF(
            TAZU_LL_TRACE,
            stream,
            "Automatically updating stream window by %" PRIu32 "(%" PRIu32 " due to padding).",
            increment,
            total_padding_bytes);
    }
    return TAZU_H2ERR_SUCCESS;
}

/* May be called several times for one frame. Length and window were settled in
   tazu_h2_stream_on_decoder_data_begin, so this only hands the bytes on; an error from the
   callback resets the stream. */
struct tazu_h2err tazu_h2_stream_on_decoder_data_i(struct tazu_h2_stream *stream, struct tazu_byte_cursor data) {
    if (stream->base.on_incoming_body != NULL &&
        stream->base.on_incoming_body(&stream->base, &data, stream->base.user_data)) {
        S_STREAM_LOGF(
            TAZU_LL_ERROR, stream, "Incoming body callback raised error, %s", tazu_error_name(tazu_last_error()));
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_last_error());
    }
    return TAZU_H2ERR_SUCCESS;
}

/* Adds the peer's increment to the sending window and reports whether the stream should start
   writing again. window_resume is cleared first, so it is false on all error paths. */
struct tazu_h2err tazu_h2_stream_on_decoder_window_update(
    struct tazu_h2_stream *stream, uint32_t window_size_increment, bool *window_resume) {
    *window_resume = false;
    struct tazu_h2err err = s_check_state_allows_frame_type(stream, TAZU_H2_FRAME_T_WINDOW_UPDATE);
    if (tazu_h2err_failed(err)) {
        return s_send_rst_and_close_stream(stream, err);
    }
    if (window_size_increment == 0) {
        S_STREAM_LOG(TAZU_LL_ERROR, stream, "Window update frame with 0 increment size");
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR));
    }
    /* The sum is taken in 64 bits, as a 32-bit window plus a large increment does not fit:
       2147483647 + 2147483647 is 4294967294, which must be seen as too large and not wrap. */
    int64_t result = (int64_t)stream->thread_data.window_size_peer + window_size_increment;
    if (result > (int64_t)TAZU_H2_WINDOW_UPDATE_MAX) {
        S_STREAM_LOG(
            TAZU_LL_ERROR,
            stream,
            "Window update frame causes the stream flow-control window to exceed the maximum size");
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR));
    }
    /* Has to be read before the window changes. If an increment is too small to lift the window
       over the limit, the stream stays stalled, and the next update finds it so and can still
       resume it. */
    bool was_stalled = stream->thread_data.window_size_peer <= TAZU_H2_MIN_WINDOW_SIZE;
    stream->thread_data.window_size_peer = (int32_t)result;
    /* Only a stream that is parked for its window rejoins the writers. */
    *window_resume = was_stalled && result > TAZU_H2_MIN_WINDOW_SIZE &&
                     !tazu_linked_list_empty(&stream->thread_data.outgoing_writes);
    return TAZU_H2ERR_SUCCESS;
}

/* Ends the peer's side, after HEADERS or DATA that carried END_STREAM. The body length is checked
   first, so a response that was cut short ends in a reset and not in a normal close. */
struct tazu_h2err tazu_h2_stream_on_decoder_end_stream(struct tazu_h2_stream *stream) {
    stream->base.metrics.receive_end_timestamp_ns = s_clock_now();
    if (stream->base.metrics.receive_start_timestamp_ns != -1) {
        stream->base.metrics.receiving_duration_ns =
            stream->base.metrics.receive_end_timestamp_ns - stream->base.metrics.receive_start_timestamp_ns;
    }
    /* Replies to HEAD and replies with status 304 may state the length of a body that is not sent,
       so they are left out. For any other response a content-length of 500 with 400 bytes received
       is malformed. */
    if (stream->thread_data.content_length_received && stream->base.request_method != TAZU_HTTP_METHOD_HEAD &&
        stream->base.client_data->response_status != 304 &&
        stream->thread_data.incoming_data_length != (uint64_t)stream->thread_data.incoming_content_length) {
        S_STREAM_LOGF(
            TAZU_LL_ERROR,
            stream,
            "Total received data payload=%llu does not match the received content-length header, which=%lli. Closing "
            "malformed stream",
            (unsigned long long)stream->thread_data.incoming_data_length,
            (long long)stream->thread_data.incoming_content_length);
        return s_send_rst_and_close_stream(stream, tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR));
    }
    /* The counterpart of the END_STREAM case in tazu_h2_stream_encode_data_frame: if our side has
       finished too, the stream is closed here. Otherwise the request body goes on being sent in
       HALF_CLOSED_REMOTE. */
    if (stream->thread_data.state == TAZU_H2_STREAM_STATE_HALF_CLOSED_LOCAL) {
        stream->thread_data.state = TAZU_H2_STREAM_STATE_CLOSED;
        S_STREAM_LOG(TAZU_LL_TRACE, stream, "Received END_STREAM. State -> CLOSED");
        if (tazu_h2_connection_on_stream_closed(
                s_connection(stream), stream, TAZU_H2_STREAM_CLOSED_WHEN_BOTH_SIDES_END_STREAM, 0)) {
            return tazu_h2err_from_last_error();
        }
    } else {
        stream->thread_data.state = TAZU_H2_STREAM_STATE_HALF_CLOSED_REMOTE;
        S_STREAM_LOG(TAZU_LL_TRACE, stream, "Received END_STREAM. State -> HALF_CLOSED_REMOTE");
    }
    return TAZU_H2ERR_SUCCESS;
}

struct tazu_h2err tazu_h2_stream_on_decoder_rst_stream(struct tazu_h2_stream *stream, uint32_t h2_error_code) {
    struct tazu_h2err err = s_check_state_allows_frame_type(stream, TAZU_H2_FRAME_T_RST_STREAM);
    /* Unlike the other decoder callbacks this one returns the error as it is, so an RST_STREAM is
       not answered with another one. */
    if (tazu_h2err_failed(err)) {
        return err;
    }
    int stream_error = 0;
    /* A server may send a full 413 response during an upload and then reset with NO_ERROR, and
       that request completes with error 0. The same code in OPEN arrives before the response has
       ended, so it counts as a failure like any other code. */
    if (h2_error_code == TAZU_HTTP2_ERR_NO_ERROR &&
        stream->thread_data.state == TAZU_H2_STREAM_STATE_HALF_CLOSED_REMOTE) {
        /* The response is complete; the peer only does not want the rest of the request. */
        stream_error = 0;
    } else {
        S_STREAM_LOGF(
            TAZU_LL_ERROR,
            stream,
            "Peer terminated stream with HTTP/2 RST_STREAM frame, error-code=0x%x(%s)",
            h2_error_code,
            tazu_http2_error_code_to_str(h2_error_code));
        stream_error = TAZU_ERROR_HTTP_RST_STREAM_RECEIVED;
    }
    stream->thread_data.state = TAZU_H2_STREAM_STATE_CLOSED;
    /* Stored before the connection is told, so code run by that call can already obtain it through
       s_stream_get_received_error_code. */
    stream->received_reset_error_code = h2_error_code;
    S_STREAM_LOGF(
        TAZU_LL_TRACE,
        stream,
        "Received RST_STREAM code=0x%x(%s). State -> CLOSED",
        h2_error_code,
        tazu_http2_error_code_to_str(h2_error_code));
    if (tazu_h2_connection_on_stream_closed(
            s_connection(stream), stream, TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_RECEIVED, stream_error)) {
        return tazu_h2err_from_last_error();
    }
    return TAZU_H2ERR_SUCCESS;
}

/* ---- operations from any thread ---- */

/* Under the stream's lock: true when the caller must schedule the task. */
static bool s_mark_cross_thread_work_locked(struct tazu_h2_stream *stream) {
    if (stream->synced_data.is_cross_thread_work_task_scheduled) {
        return false;
    }
    /* The flag stays set until the task collects the shared fields. Requests made in the meantime
       are picked up by that same run, so several calls need only one task. */
    stream->synced_data.is_cross_thread_work_task_scheduled = true;
    return true;
}

/* Called after the lock is released, and only by the caller that got true from
   s_mark_cross_thread_work_locked. The reference is taken before scheduling, since the task may
   run and drop it before this function returns. */
static void s_schedule_cross_thread_work(struct tazu_h2_stream *stream) {
    /* The task's reference, dropped when it runs. */
    tazu_http_stream_acquire(&stream->base);
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Scheduling stream cross-thread work task", (void *)stream);
    tazu_channel_schedule_task_now(
        stream->base.owning_connection->channel_slot->channel, &stream->cross_thread_work_task);
}

/* Records a reset for the channel thread to carry out. The first caller wins: later resets return
   0 and do not replace its error. Before activation there is nothing to reset, so a cancel
   succeeds quietly while an explicit reset fails with INVALID_STATE. */
static int
s_stream_reset_stream_internal(struct tazu_h2_stream *stream, struct tazu_h2err stream_error, bool cancelling) {
    bool schedule = false;
    s_lock(stream);
    /* Both values are copied under the lock and used after it, so logging and scheduling happen
       unlocked while the decision still rests on one consistent view. */
    enum tazu_h2_stream_api_state api_state = stream->synced_data.api_state;
    bool reset_called = stream->synced_data.reset_called;
    if (api_state != TAZU_H2_STREAM_API_STATE_INIT && !reset_called) {
        stream->synced_data.reset_called = true;
        stream->synced_data.reset_error = stream_error;
        schedule = s_mark_cross_thread_work_locked(stream);
    }
    s_unlock(stream);
    if (api_state == TAZU_H2_STREAM_API_STATE_INIT) {
        if (cancelling) {
            TAZU_LOGF_DEBUG(TAZU_LS_HTTP_STREAM, "id=%p: Stream not in process, nothing to cancel.", (void *)stream);
            return 0;
        }
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Reset stream failed. Stream is in initialized state, please activate the stream first.",
            (void *)stream);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    if (reset_called) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM, "id=%p: Reset stream ignored. Reset stream has been called already.", (void *)stream);
        return 0;
    }
    if (schedule) {
        s_schedule_cross_thread_work(stream);
    }
    return 0;
}

/* Adds to the window the user wants to open; the WINDOW_UPDATE itself is sent by the task, so
   several calls may end up in one frame. The function returns nothing, and a failure shows only in
   the log and the last error. */
static void s_stream_update_window(struct tazu_http_stream *stream_base, size_t increment_size) {
    struct tazu_h2_stream *stream = (struct tazu_h2_stream *)stream_base;
    if (increment_size == 0) {
        return;
    }
    if (!stream_base->owning_connection->stream_manual_window_management) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Manual window management is off, update window operations are not supported.",
            (void *)stream);
        return;
    }
    bool schedule = false;
    bool overflow = false;
    s_lock(stream);
    enum tazu_h2_stream_api_state api_state = stream->synced_data.api_state;
    uint64_t sum = stream->synced_data.window_update_size + increment_size;
    /* The first test catches the sum wrapping round, the second the protocol limit. With
       2147483000 already pending, adding 1000 gives 2147484000, above 2147483647, and counts as
       overflow. This covers only the pending amount; the task checks it again together with the
       window that is already open. */
    if (sum < stream->synced_data.window_update_size || sum > TAZU_H2_WINDOW_UPDATE_MAX) {
        overflow = true;
    } else if (api_state != TAZU_H2_STREAM_API_STATE_INIT) {
        stream->synced_data.window_update_size = sum;
        schedule = s_mark_cross_thread_work_locked(stream);
    }
    s_unlock(stream);
    /* Comes before the overflow test, so a stream that is not active reports INVALID_STATE and is
       not reset, however large the increment. */
    if (api_state == TAZU_H2_STREAM_API_STATE_INIT) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Stream update window failed. Stream is in initialized state, please activate the stream first.",
            (void *)stream);
        tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        return;
    }
    if (overflow) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: The stream's flow-control window has been incremented beyond 2**31 -1, the max for HTTP/2. The "
            "stream will close.",
            (void *)stream);
        tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
        /* Done after unlocking, because the reset function takes the same lock. */
        s_stream_reset_stream_internal(
            stream,
            (struct tazu_h2err){.h2_code = TAZU_HTTP2_ERR_INTERNAL_ERROR, .tazu_code = TAZU_ERROR_OVERFLOW_DETECTED},
            false);
        return;
    }
    if (schedule) {
        s_schedule_cross_thread_work(stream);
    }
}

/* The result is dropped because a cancel has nothing to report: on a stream that is not yet
   active, or already being reset, it has no effect. error_code is the error the closing will
   carry. */
static void s_stream_cancel(struct tazu_http_stream *stream_base, int error_code) {
    s_stream_reset_stream_internal(
        (struct tazu_h2_stream *)stream_base,
        (struct tazu_h2err){.h2_code = TAZU_HTTP2_ERR_CANCEL, .tazu_code = error_code},
        true);
}

/* The peer gets the user's HTTP/2 code, while the closing carries TAZU_ERROR_HTTP_RST_STREAM_SENT
   locally. Unlike a cancel, this fails on a stream that was not activated. */
static int s_stream_reset_stream(struct tazu_http_stream *stream_base, uint32_t http2_error) {
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: User requested RST_STREAM with error code %s (0x%x)",
        (void *)stream_base,
        tazu_http2_error_code_to_str(http2_error),
        http2_error);
    return s_stream_reset_stream_internal(
        (struct tazu_h2_stream *)stream_base,
        (struct tazu_h2err){.h2_code = http2_error, .tazu_code = TAZU_ERROR_HTTP_RST_STREAM_SENT},
        false);
}

/* Fails until an RST_STREAM has come in, and then leaves the output unchanged. A received code of
   0 is a valid answer, which is why the field marks absence with -1. */
static int s_stream_get_received_error_code(struct tazu_http_stream *stream_base, uint32_t *http2_error) {
    struct tazu_h2_stream *stream = (struct tazu_h2_stream *)stream_base;
    if (stream->received_reset_error_code == -1) {
        return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    }
    *http2_error = (uint32_t)stream->received_reset_error_code;
    return 0;
}

/* The same for our own RST_STREAM. The code appears once the channel thread has queued the frame,
   not as soon as a reset is requested. */
static int s_stream_get_sent_error_code(struct tazu_http_stream *stream_base, uint32_t *http2_error) {
    struct tazu_h2_stream *stream = (struct tazu_h2_stream *)stream_base;
    if (stream->sent_reset_error_code == -1) {
        return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    }
    *http2_error = (uint32_t)stream->sent_reset_error_code;
    return 0;
}

/* Queues one piece of the request body; it may be called from any thread. The write object is
   built before the lock is taken, so the lock covers only the checks and the list. */
static int
s_stream_write_data(struct tazu_http_stream *stream_base, const struct tazu_http2_stream_write_data_options *options) {
    struct tazu_h2_stream *stream = (struct tazu_h2_stream *)stream_base;
    if (!stream->manual_write) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Manual writes are not enabled. You need to enable manual writes using by setting "
            "'http2_use_manual_data_writes' to true in 'tazu_http_make_request_options'",
            (void *)stream);
        return tazu_raise_error(TAZU_ERROR_HTTP_MANUAL_WRITE_NOT_ENABLED);
    }
    struct tazu_h2_stream_data_write *write =
        tazu_mem_calloc(stream->base.alloc, 1, sizeof(struct tazu_h2_stream_data_write));
    if (options->data != NULL) {
        write->data_source = tazu_input_stream_acquire(options->data);
    } else {
        /* The encoder needs a source for each write, so missing data becomes an empty stream. That
           allows a write that brings no bytes and only ends the request. */
        struct tazu_byte_cursor empty = {0};
        write->data_source = tazu_input_stream_new_from_cursor(stream->base.alloc, &empty);
    }
    write->end_stream = options->end_stream;
    write->on_complete = options->on_complete;
    write->user_data = options->user_data;

    int refused = 0;
    bool schedule = false;
    s_lock(stream);
    /* Checked under the lock that tazu_h2_stream_complete also takes, so a write cannot join the
       list after completion has emptied it. */
    if (stream->synced_data.api_state != TAZU_H2_STREAM_API_STATE_ACTIVE) {
        refused = stream->synced_data.api_state == TAZU_H2_STREAM_API_STATE_INIT ? TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED
                                                                                 : TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED;
    } else if (stream->synced_data.manual_write_ended) {
        refused = TAZU_ERROR_HTTP_MANUAL_WRITE_HAS_COMPLETED;
    } else {
        /* Set in the same locked section that adds the write, so no write from another thread can
           get in behind the one that ends the stream. */
        stream->synced_data.manual_write_ended = options->end_stream;
        tazu_linked_list_push_back(&stream->synced_data.pending_write_list, &write->node);
        schedule = s_mark_cross_thread_work_locked(stream);
    }
    s_unlock(stream);
    /* The refusal is reported twice: on_complete runs here, on the caller's thread and with the
       error as its code, and then the call itself fails. */
    if (refused) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: %s",
            (void *)stream,
            refused == TAZU_ERROR_HTTP_MANUAL_WRITE_HAS_COMPLETED
                ? "Cannot write DATA frames to a stream after manual write ended"
                : "Cannot write DATA frames to an inactive or closed stream");
        s_stream_data_write_destroy(stream, write, refused);
        return tazu_raise_error(refused);
    }
    if (schedule) {
        s_schedule_cross_thread_work(stream);
    }
    return 0;
}

/* Carries out on the channel thread what other threads have asked for: window updates, a reset and
   writes. The stream may be closed in the process, but the task's reference keeps it alive until
   the last line. */
static void s_stream_cross_thread_work_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h2_stream *stream = arg;
    /* The channel is not going to run the work, so only the reference is dropped. Writes still
       pending are cancelled on completion or destruction. */
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        goto done;
    }
    struct tazu_h2_connection *connection = s_connection(stream);
    s_lock(stream);
    bool completed = stream->synced_data.api_state == TAZU_H2_STREAM_API_STATE_COMPLETE;
    s_unlock(stream);
    /* The scheduled flag stays set on this path, so later calls do not schedule further work for a
       stream that is finished. The pending writes are left for s_stream_cancel_writes. */
    if (completed || stream->thread_data.state == TAZU_H2_STREAM_STATE_CLOSED) {
        S_STREAM_LOG(
            TAZU_LL_TRACE,
            stream,
            "Stream closed before cross thread work task runs, ignoring everything was sent by user.");
        goto done;
    }
    struct tazu_linked_list writes;
    tazu_linked_list_init(&writes);
    /* Clearing the flag and taking the shared fields must happen in one locked section. A request
       made before it is collected now, and one made after it finds the flag clear and schedules a
       new run, so none is lost. */
    s_lock(stream);
    stream->synced_data.is_cross_thread_work_task_scheduled = false;
    uint64_t window_update = stream->synced_data.window_update_size;
    stream->synced_data.window_update_size = 0;
    bool reset_called = stream->synced_data.reset_called;
    struct tazu_h2err reset_error = stream->synced_data.reset_error;
    tazu_linked_list_move_all_back(&writes, &stream->synced_data.pending_write_list);
    s_unlock(stream);

    /* A requested reset makes the window pointless, so it is skipped. If the window would grow too
       far, this block sets the local reset_called, and the reset code below handles both cases. */
    if (window_update > 0 && !reset_called) {
        /* The window the user opens must stay within what the peer may be told, counting what is already open. */
        if (stream->thread_data.window_size_self + (int64_t)window_update > (int64_t)TAZU_H2_WINDOW_UPDATE_MAX) {
            S_STREAM_LOGF(
                TAZU_LL_ERROR,
                stream,
                "The stream's flow-control window would grow to %lli, beyond 2**31 -1, the max for HTTP/2. The "
                "stream will close.",
                (long long)(stream->thread_data.window_size_self + (int64_t)window_update));
            reset_called = true;
            reset_error = (struct tazu_h2err){
                .h2_code = TAZU_HTTP2_ERR_INTERNAL_ERROR, .tazu_code = TAZU_ERROR_OVERFLOW_DETECTED};
        } else {
            /* After the peer's END_STREAM no more data will arrive, so no frame is sent and only
               our own count is adjusted. */
            if (stream->thread_data.state != TAZU_H2_STREAM_STATE_HALF_CLOSED_REMOTE) {
                struct tazu_h2_frame *frame =
                    tazu_h2_frame_new_window_update(stream->base.alloc, stream->base.id, (uint32_t)window_update);
                if (frame == NULL) {
                    S_STREAM_LOGF(
                        TAZU_LL_ERROR,
                        stream,
                        "Failed to create WINDOW_UPDATE frame on connection, error %s",
                        tazu_error_name(tazu_last_error()));
                    tazu_h2_connection_shutdown_due_to_write_err(connection, tazu_last_error());
                } else {
                    tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
                }
            }
            stream->thread_data.window_size_self += (int64_t)window_update;
        }
    }
    /* A reset takes precedence over writes collected in the same run; they are not sent. */
    if (reset_called) {
        struct tazu_h2err err = s_send_rst_and_close_stream(stream, reset_error);
        if (tazu_h2err_failed(err)) {
            tazu_h2_connection_shutdown_due_to_write_err(connection, err.tazu_code);
        }
        /* Writes that came with the reset are cancelled like the others. */
        while (!tazu_linked_list_empty(&writes)) {
            /* These writes sit in a local list, where s_stream_cancel_writes cannot find them, so
               they have to be failed here or their callbacks would not run and their memory would
               leak. */
            s_stream_data_write_destroy(
                stream,
                TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&writes), struct tazu_h2_stream_data_write, node),
                TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED);
        }
    } else if (!tazu_linked_list_empty(&writes)) {
        /* Only a stream marked as waiting has to be put among the connection's writers. It is
           first taken out of any list it is in, because a node can be in just one list at a time.
           A stream that is not waiting only gets the new writes added to its queue. */
        if (stream->thread_data.waiting_for_writes) {
            if (tazu_linked_list_node_is_in_list(&stream->node)) {
                tazu_linked_list_remove(&stream->node);
            }
            tazu_linked_list_push_back(&connection->thread_data.outgoing_streams_list, &stream->node);
            stream->thread_data.waiting_for_writes = false;
        }
        /* Added at the back, so the writes go out in the order in which they were submitted, after
           any that are still unfinished. */
        tazu_linked_list_move_all_back(&stream->thread_data.outgoing_writes, &writes);
    }
    /* The steps above only queue frames and streams; this call gets the connection to write them. */
    tazu_h2_try_write_outgoing_frames(connection);
done:
    /* Gives back the reference taken in s_schedule_cross_thread_work. It may be the last one, so
       the stream must not be used after this. */
    tazu_http_stream_release(&stream->base);
}

/* Connects the generic stream interface to the functions above. Its users pass the base stream,
   which each function casts back to tazu_h2_stream. */
static const struct tazu_http_stream_vtable s_h2_stream_vtable = {
    .destroy = s_stream_destroy,
    .update_window = s_stream_update_window,
    .activate = tazu_h2_stream_activate,
    .cancel = s_stream_cancel,
    .http2_reset_stream = s_stream_reset_stream,
    .http2_get_received_error_code = s_stream_get_received_error_code,
    .http2_get_sent_error_code = s_stream_get_sent_error_code,
    .http2_write_data = s_stream_write_data,
};
