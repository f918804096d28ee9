/* The HTTP/2 connection's flow control: the connection window, the streams' windows and the streams waiting for
 * them. The rest of the connection is in h2_connection.c. */

#include "private/h2_connection.h"

#include "private/h2_stream.h"

#include <inttypes.h>

/* Every active stream's window on one side moves by the same signed amount. */
struct tazu_h2err
tazu_h2_connection_change_stream_windows(struct tazu_h2_connection *connection, int32_t change, bool self) {
    /* The walk stops at the first stream that refuses the change, and the streams visited before
       it keep their new window. A failed result therefore means a partly applied change, not an
       untouched map. With no active streams the result is success. */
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
void tazu_h2_connection_resume_window_stalled_streams(struct tazu_h2_connection *connection) {
    struct tazu_linked_list *stalled = &connection->thread_data.stalled_window_streams_list;
    struct tazu_linked_list_node *node = tazu_linked_list_begin(stalled);
    while (node != tazu_linked_list_end(stalled)) {
        /* The successor has to be read before the move: pushing the node onto the outgoing list
           rewrites its links, and the walk would then go on in that list and never meet the end of
           the stalled one. */
        struct tazu_linked_list_node *next = tazu_linked_list_next(node);
        struct tazu_h2_stream *stream = tazu_h2_connection_stream_from_node(node);
        /* A window can be negative after a settings change, so a larger one need not be usable
           yet. A stream at -100 that gains 50 stands at -50 and stays stalled. */
        if (stream->thread_data.window_size_peer > TAZU_H2_MIN_WINDOW_SIZE) {
            tazu_linked_list_remove(node);
            tazu_linked_list_push_back(&connection->thread_data.outgoing_streams_list, node);
        }
        node = next;
    }
}

/* Stream id 0 addresses the connection's own window, any other id one stream's. The two are
   counted apart, and a zero increment is judged here only for the connection; for a stream that is
   left to the stream's own method. */
struct tazu_h2err tazu_h2_connection_decoder_on_window_update(uint32_t stream_id, uint32_t increment, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (stream_id == 0) {
        if (increment == 0) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION, "id=%p: Window update frame with 0 increment size", (void *)connection);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
        }
        /* Tested before the addition, so a refused frame leaves the window as it was. With the
           maximum of 2147483647, a window of 2147483000 can take 647 more but not 648. */
        if (connection->thread_data.window_size_peer + increment > TAZU_H2_WINDOW_UPDATE_MAX) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Window update frame causes the connection flow-control window exceeding the maximum size",
                (void *)connection);
            return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR);
        }
        /* This only logs. No stream changes lists here, because the read path tries to write once
           the whole message is decoded, and that attempt sees the larger window. */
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
    struct tazu_h2err err = tazu_h2_connection_get_active_stream_for_incoming_frame(
        connection, stream_id, TAZU_H2_FRAME_T_WINDOW_UPDATE, &stream);
    /* A NULL stream with success means the frame is to be ignored, so the success is passed on as
       it is. */
    if (tazu_h2err_failed(err) || stream == NULL) {
        return err;
    }
    bool resumed = false;
    err = tazu_h2_stream_on_decoder_window_update(stream, increment, &resumed);
    if (tazu_h2err_failed(err)) {
        return err;
    }
    if (resumed) {
        TAZU_H2_CONNECTION_STREAM_LOGF(
            TAZU_LL_DEBUG,
            stream,
            "Peer stream's flow-control window is resumed from 0 or negative to %" PRIu32
            " Stream will resume sending data.",
            (uint32_t)stream->thread_data.window_size_peer);
        /* A stream has a single list node, so it must leave the list it is in before it joins the
           outgoing one; linking it twice would corrupt both lists. */
        tazu_h2_connection_remove_from_lists(stream);
        tazu_linked_list_push_back(&connection->thread_data.outgoing_streams_list, &stream->node);
    }
    return TAZU_H2ERR_SUCCESS;
}

void tazu_h2_connection_update_window(struct tazu_http_connection *connection_base, uint32_t increment_size) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    if (increment_size == 0) {
        return;
    }
    /* Without manual management the DATA callback already gives back each payload in full, so a
       further increment from the user would count the same bytes twice. */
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
    /* Increments add up until they are taken: 1000 and then 500 are kept as 1500. The limit
       applies to this sum, so 2000000000 pending plus 200000000 overflows although each is valid
       alone. */
    uint64_t sum = connection->synced_data.window_update_size + increment_size;
    if (sum > TAZU_H2_WINDOW_UPDATE_MAX) {
        overflow = true;
    } else if (connection->synced_data.is_open) {
        /* On a connection that is no longer open the increment is dropped quietly and nothing is
           scheduled. Overflow is tested first and is reported even then. */
        connection->synced_data.window_update_size = sum;
        tazu_h2_connection_schedule_cross_thread_work_locked(connection, &schedule);
    }
    tazu_h2_connection_unlock(connection);
    if (overflow) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: The connection's flow-control windows has been incremented beyond 2**31 -1, the max for HTTP/2. "
            "The connection will close.",
            (void *)connection);
        tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
        tazu_h2_connection_stop(connection, false, false, true, TAZU_ERROR_OVERFLOW_DETECTED);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: User requested to update the HTTP/2 connection's flow-control windows by %" PRIu32 ".",
        (void *)connection,
        increment_size);
    /* Whether to schedule was decided under the lock, but the scheduling itself, like the stop
       above, happens after the lock is released. */
    if (schedule) {
        tazu_h2_connection_schedule_cross_thread_work(connection);
    }
}
