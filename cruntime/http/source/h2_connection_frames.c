/* The HTTP/2 connection's incoming frames: the decoder's callbacks (SETTINGS in h2_connection_settings.c, WINDOW_UPDATE
 * in h2_connection_flow_control.c) and the channel's read path. */

#include "private/h2_connection.h"

#include "private/h2_stream.h"

#include <tazu/common/clock.h>

#include <inttypes.h>
#include <string.h>

/* ---- incoming frames ---- */

static struct tazu_h2_stream *s_find_active_stream(struct tazu_h2_connection *connection, uint32_t stream_id) {
    /* Frames tend to come in runs for one stream, and one frame causes several callbacks, so the
       last hit is tried before the map. The pointer is used without asking the map again, which
       means that code removing a stream from the map must also clear this field when it points to
       that stream. */
    struct tazu_h2_stream *last = connection->thread_data.last_found_stream;
    if (last != NULL && last->base.id == stream_id) {
        return last;
    }
    struct tazu_hash_element *found = NULL;
    /* The key is the id itself, cast to a pointer, not the address of an id. Insertions and
       removals have to use the same form. */
    tazu_hash_table_find(&connection->thread_data.active_streams_map, (void *)(uintptr_t)stream_id, &found);
    if (found == NULL) {
        return NULL;
    }
    connection->thread_data.last_found_stream = found->value;
    return found->value;
}

/* The active stream a frame is for; none with success means: ignore the frame. */
struct tazu_h2err tazu_h2_connection_get_active_stream_for_incoming_frame(
    struct tazu_h2_connection *connection,
    uint32_t stream_id,
    enum tazu_h2_frame_type frame_type,
    struct tazu_h2_stream **out_stream) {
    *out_stream = s_find_active_stream(connection, stream_id);
    /* On every path below, the out parameter stays NULL. Callers thus have three outcomes to tell
       apart: a stream, success without a stream, and an error for the connection. */
    if (*out_stream != NULL) {
        return TAZU_H2ERR_SUCCESS;
    }
    const char *type_name = tazu_h2_frame_type_to_str(frame_type);
    /* In HTTP/2 a client opens odd ids and a server even ones. On a client connection id 4 is a
       stream the peer promised and id 5 one of our own; on a server connection each id is treated
       as the peer's. */
    bool peer_initiated = tazu_h2_connection_is_server(connection) || (stream_id % 2) == 0;
    if (peer_initiated) {
        /* Ids are opened in rising order, so one above the highest seen was never opened. If the
           latest is 4, a frame on 6 concerns an idle stream and is a protocol error. */
        if (stream_id > connection->thread_data.latest_peer_initiated_stream_id) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Illegal to receive %s frame on stream id=%" PRIu32 " state=IDLE",
                (void *)connection,
                type_name,
                stream_id);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
        }
        /* The peer may have sent this before our GOAWAY reached it, so the frame is dropped and
           the connection lives on. The idle test has to come first, as an id that was never opened
           is an error even after GOAWAY. */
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
        /* Our own ids are handed out in order as well: with a next id of 7, stream 5 was opened
           and may have closed since, while 7 is still idle. */
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Illegal to receive %s frame on stream id=%" PRIu32 " state=IDLE",
            (void *)connection,
            type_name,
            stream_id);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }

    /* The id was opened at some time but is not active, so the stream is closed, and what is
       allowed now depends on how it closed. A nonzero return is a failure of the lookup; an id
       that is not remembered gives zero and leaves NULL. */
    void *cached = NULL;
    if (tazu_cache_find(connection->thread_data.closed_streams, (void *)(uintptr_t)stream_id, &cached)) {
        return tazu_h2err_from_last_error();
    }
    /* HTTP/2 allows PRIORITY on a closed stream, however it closed, so the remembered reason does
       not matter. */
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
    /* The cache stores the reason itself in the pointer's place, not the address of one. A reason
       with the value zero could not be told from an id that is not remembered. */
    switch ((int)(uintptr_t)cached) {
        /* The peer can have had frames under way when our RST_STREAM left, so they are expected
           and dropped. */
        case TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT:
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Ignoring %s frame on stream id=%" PRIu32 " because RST_STREAM was recently sent.",
                (void *)connection,
                type_name,
                stream_id);
            return TAZU_H2ERR_SUCCESS;
        /* Here the peer itself gave up the stream and still sends on it. That is treated as an
           error of this stream only: it is answered with RST_STREAM, and the connection goes on. */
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
            /* The frame is only queued here and goes out with the write at the end of the read.
               Success with a NULL stream then makes the caller drop what it received. */
            tazu_h2_connection_enqueue_outgoing_frame(connection, rst);
            return TAZU_H2ERR_SUCCESS;
        }
        /* Both sides finished normally. WINDOW_UPDATE and RST_STREAM may have crossed with our
           last frame and are harmless, but HEADERS or DATA after the peer's END_STREAM break the
           protocol and fail the whole connection. */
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
    if (tazu_h2_connection_is_server(connection)) {
        /* Server streams are not provided: the first request ends the connection. */
        return tazu_h2err_from_tazu_code(TAZU_ERROR_UNIMPLEMENTED);
    }
    /* The result of the lookup is returned unchanged when there is no stream: an error ends the
       connection, while success skips the frame. The other stream callbacks follow the same
       pattern. */
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err = tazu_h2_connection_get_active_stream_for_incoming_frame(
        connection, stream_id, TAZU_H2_FRAME_T_HEADERS, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_headers_begin(stream);
}

/* Runs once for each header, and looks the stream up afresh instead of keeping a pointer from the
   begin callback, since the stream may have completed in between. The last found stream keeps the
   repeated lookup cheap. */
static struct tazu_h2err s_decoder_on_headers_i(
    uint32_t stream_id,
    const struct tazu_http_header *header,
    enum tazu_http_header_name name_enum,
    enum tazu_http_header_block block_type,
    void *userdata) {
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        tazu_h2_connection_get_active_stream_for_incoming_frame(userdata, stream_id, TAZU_H2_FRAME_T_HEADERS, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_headers_i(stream, header, name_enum, block_type);
}

/* A malformed block is no connection error at this point. The flag is handed to the stream, whose
   result decides. */
static struct tazu_h2err
s_decoder_on_headers_end(uint32_t stream_id, bool malformed, enum tazu_http_header_block block_type, void *userdata) {
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        tazu_h2_connection_get_active_stream_for_incoming_frame(userdata, stream_id, TAZU_H2_FRAME_T_HEADERS, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_headers_end(stream, malformed, block_type);
}

static struct tazu_h2err
s_decoder_on_push_promise_begin(uint32_t stream_id, uint32_t promised_stream_id, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    /* Promised ids must rise strictly: after 4, a promise of 6 is accepted, but 4 again or 2 is
       refused. */
    if (promised_stream_id <= connection->thread_data.latest_peer_initiated_stream_id) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Newly promised stream ID %" PRIu32 " must be higher than previously established ID %" PRIu32,
            (void *)connection,
            promised_stream_id,
            connection->thread_data.latest_peer_initiated_stream_id);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    /* Recorded before the parent stream is looked up, so the id counts as used even when the
       parent is closed and the promise is ignored. Otherwise a later promise could reuse it. */
    connection->thread_data.latest_peer_initiated_stream_id = promised_stream_id;
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err = tazu_h2_connection_get_active_stream_for_incoming_frame(
        connection, stream_id, TAZU_H2_FRAME_T_PUSH_PROMISE, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_push_promise(stream, promised_stream_id);
}

static struct tazu_h2err s_decoder_on_data_begin(
    uint32_t stream_id, uint32_t payload_len, uint32_t total_padding_bytes, bool end_stream, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    /* The window is unsigned, so it has to be compared before the subtraction: taking 150 from a
       window of 100 would wrap to a huge value. A payload that exactly fills the window is still
       allowed. */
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
    /* Charged before the stream is known, because the peer has counted these bytes against the
       connection whatever becomes of the stream. Skipping it for ignored streams would let the two
       sides' counts drift apart. */
    connection->thread_data.window_size_self -= payload_len;

    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        tazu_h2_connection_get_active_stream_for_incoming_frame(connection, stream_id, TAZU_H2_FRAME_T_DATA, &stream);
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
    /* For a payload of 1000 with 24 bytes of padding, automatic management returns 1000. Manual
       management returns just the 24 that the user never sees and leaves 976 to
       tazu_h2_connection_update_window. Zero, as for an empty DATA frame, sends nothing, since a
       WINDOW_UPDATE of 0 is itself a protocol error. */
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
        /* Raised only once the frame exists and is queued, so a failure to create it does not
           grant room the peer was never told of. */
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

/* One DATA frame may arrive in several pieces. Both windows were dealt with when the frame began,
   so the pieces are passed on without any counting here. */
static struct tazu_h2err s_decoder_on_data_i(uint32_t stream_id, struct tazu_byte_cursor data, void *userdata) {
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err =
        tazu_h2_connection_get_active_stream_for_incoming_frame(userdata, stream_id, TAZU_H2_FRAME_T_DATA, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_data_i(stream, data);
}

static struct tazu_h2err s_decoder_on_end_stream(uint32_t stream_id, void *userdata) {
    /* END_STREAM is a flag on HEADERS or DATA, whose own callbacks have already judged the id. The
       plain lookup is therefore enough, and a stream that is gone by now is no error. */
    struct tazu_h2_stream *stream = s_find_active_stream(userdata, stream_id);
    if (stream == NULL) {
        return TAZU_H2ERR_SUCCESS;
    }
    return tazu_h2_stream_on_decoder_end_stream(stream);
}

/* The peer's error code goes to the stream unexamined. A reset for a stream that is already closed
   normally ends in the lookup and does not reach the stream. */
static struct tazu_h2err s_decoder_on_rst_stream(uint32_t stream_id, uint32_t h2_error_code, void *userdata) {
    struct tazu_h2_stream *stream = NULL;
    struct tazu_h2err err = tazu_h2_connection_get_active_stream_for_incoming_frame(
        userdata, stream_id, TAZU_H2_FRAME_T_RST_STREAM, &stream);
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    return tazu_h2_stream_on_decoder_rst_stream(stream, h2_error_code);
}

static struct tazu_h2err s_decoder_on_ping(uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE], void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    /* The ACK has to carry the peer's bytes unchanged, as they are how the peer matches the answer
       to its PING. */
    struct tazu_h2_frame *ack = tazu_h2_frame_new_ping(connection->base.alloc, true, opaque_data);
    if (ack == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Ping ACK frame failed to be sent, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        return tazu_h2err_from_last_error();
    }
    return tazu_h2_connection_enqueue_ack(connection, ack);
}

static struct tazu_h2err s_decoder_on_ping_ack(uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE], void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    /* An ACK can only answer a PING of ours that is still open, so one that comes while none is
       waiting is a protocol error. */
    if (tazu_linked_list_empty(&connection->thread_data.pending_ping_queue)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "id=%p: Received extraneous PING ACK.", (void *)connection);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    /* Answers are matched by order: the front of the queue is the oldest PING. From here on this
       function owns the entry, so each path must run the callback once, if there is one, and reach
       the release at the end. */
    struct tazu_h2_pending_ping *ping = TAZU_CONTAINER_OF(
        tazu_linked_list_pop_front(&connection->thread_data.pending_ping_queue), struct tazu_h2_pending_ping, node);
    struct tazu_h2err err = TAZU_H2ERR_SUCCESS;
    /* The rest of the queue is not searched for matching data. A mismatch with the oldest PING
       reports failure to its user and fails the connection. */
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
    /* The ticks are unsigned, so a clock reading earlier than the start would turn the difference
       into an enormous round trip time. */
    if (now < ping->started_time) {
        tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Overflow from time stamp when PING ACK received, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        goto clock_failed;
    }
    /* The difference is in nanoseconds and reaches the callback that way; only the log converts
       it. From 5000000 to 47000000 is 42000000, logged as 42 ms. */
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

/* Both clock failures end here. The callback gets a time of 0 together with the error, and the
   error is also returned, so the connection fails too. */
clock_failed:
    if (ping->on_completed != NULL) {
        ping->on_completed(&connection->base, 0, tazu_last_error(), ping->user_data);
    }
    err = tazu_h2err_from_last_error();
done:
    tazu_mem_release(connection->base.alloc, ping);
    return err;
}

static struct tazu_h2err
s_decoder_on_goaway(uint32_t last_stream, uint32_t error_code, struct tazu_byte_cursor debug_data, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    /* Later GOAWAYs may repeat or lower the last stream id but never raise it: after 7, both 7 and
       5 are accepted and 9 is refused. A raised id would take back the promise that higher streams
       were not processed. */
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
    /* The id is kept twice. The copy under the lock is for other threads, while the one in
       thread_data serves the check above without locking. */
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
        /* The stream with the last id itself survives. With a last id of 5, streams 1, 3 and 5
           carry on, while 7 and 9 are completed with an error that tells the user to retry them. */
        if (stream->base.id > last_stream) {
            /* The local list borrows the stream's only node, so the stream must first leave the
               connection's list it may be in. */
            tazu_h2_connection_remove_from_lists(stream);
            tazu_linked_list_push_back(&doomed, &stream->node);
        }
    }
    /* Each node is popped before its stream is completed, so the list never refers to a stream
       that completion may have let go. */
    while (!tazu_linked_list_empty(&doomed)) {
        struct tazu_h2_stream *stream = tazu_h2_connection_stream_from_node(tazu_linked_list_pop_front(&doomed));
        TAZU_H2_CONNECTION_STREAM_LOGF(
            TAZU_LL_DEBUG,
            stream,
            "%s",
            "stream ID is higher than GOAWAY last stream ID, please retry this stream on a new connection.");
        tazu_h2_connection_stream_complete(connection, stream, TAZU_ERROR_HTTP_GOAWAY_RECEIVED);
    }
    /* The user is told last, when the streams above the limit are already completed and the new
       limit is stored. */
    if (connection->on_goaway_received != NULL) {
        connection->on_goaway_received(
            &connection->base, last_stream, error_code, debug_data, connection->base.user_data);
    }
    return TAZU_H2ERR_SUCCESS;
}

/* The decoder calls these while tazu_h2_decode runs, so they act on the thread of the read path
   and may use thread_data without the lock. */
const struct tazu_h2_decoder_vtable tazu_h2_connection_decoder_vtable = {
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
    .on_settings_ack = tazu_h2_connection_decoder_on_settings_ack,
    .on_settings = tazu_h2_connection_decoder_on_settings,
    .on_goaway = s_decoder_on_goaway,
    .on_window_update = tazu_h2_connection_decoder_on_window_update,
};

/* Whether anything waits for the cross-thread task. */
static bool s_has_cross_thread_work(struct tazu_h2_connection *connection) {
    /* The flag is shared with threads that hand work over, hence the lock even for a single read.
       The answer is a snapshot and may be outdated as soon as the lock is released. */
    tazu_h2_connection_lock(connection);
    bool scheduled = connection->synced_data.is_cross_thread_work_task_scheduled;
    tazu_h2_connection_unlock(connection);
    return scheduled;
}

/* Takes over the message and releases it on every path. The return value is 0 even on failure,
   because errors are dealt with here by sending GOAWAY and stopping the connection. */
int tazu_h2_connection_handler_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    struct tazu_h2_connection *connection = handler->impl;
    size_t size = message->message_data.len;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Begin processing message of size %zu.", (void *)connection, size);
    /* Bytes that arrive once reading has stopped are not decoded, but they still go through the
       common end, so the message is released and queued frames get a chance to be written. */
    if (connection->thread_data.is_reading_stopped) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot process message because connection is shutting down.",
            (void *)connection);
        goto done;
    }
    struct tazu_byte_cursor data = tazu_byte_cursor_from_buf(&message->message_data);
    struct tazu_h2err err = tazu_h2_decode(connection->decoder, &data);
    /* The channel's read window is reopened by the full message size, and only after decoding
       succeeded. On a decoding error the condition stops early and the window stays reduced, as
       the connection is about to close. */
    if (tazu_h2err_success(err) && tazu_channel_slot_increment_read_window(slot, size)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Incrementing read window failed, error %d (%s). Closing connection",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        /* A failed window update is turned into the same kind of error as a decoding failure, so
           that both share the shutdown below. */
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
        /* The order matters: GOAWAY is queued, then written, and only then does the connection
           stop, so that the peer has a chance to learn the reason before the close. */
        tazu_h2_connection_send_goaway(connection, err.h2_code, false, NULL);
        tazu_h2_try_write_outgoing_frames(connection);
        tazu_h2_connection_stop(connection, true, false, true, err.tazu_code);
    }
done:
    tazu_mem_release(message->allocator, message);
    /* What this read's callbacks handed over (new streams made as others completed, above all) goes out in the same
     * write as the frames the read queued: a second small write would wait, under Nagle's rule, for the peer's
     * delayed ACK of the first, which a peer with nothing to answer sends only some 40 ms later. */
    if (!connection->thread_data.is_reading_stopped && s_has_cross_thread_work(connection)) {
        tazu_h2_connection_take_cross_thread_work(connection, false);
    }
    /* Has to stay after the steps above, since callbacks only queue their frames: PING ACKs,
       WINDOW_UPDATEs and RST_STREAMs from this read leave here, as does DATA of streams whose
       window has reopened. */
    tazu_h2_try_write_outgoing_frames(connection);
    return 0;
}
