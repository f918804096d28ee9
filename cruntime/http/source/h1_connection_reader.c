/* The HTTP/1.1 connection's read side: the decoder's callbacks, which feed the incoming stream, and the queue of read
 * messages decoded within the stream's window (or passed on whole once the protocol has switched). */

#include "private/h1_connection.h"

#include "private/h1_stream.h"
#include "private/http_impl.h"

#include <tazu/common/math.h>
#include <tazu/common/string.h>

/* ---- decoder callbacks ---- */

static bool s_response_ignores_body(const struct tazu_h1_stream *stream) {
    /* Streams without client_data, meaning requests read by a server, never have their body
       ignored here. */
    if (stream->base.client_data == NULL) {
        return false;
    }
    int status = stream->base.client_data->response_status;
    /* HEAD matches whatever the status, while CONNECT matches only on 2xx: 200 and 204 give true,
       199 and 300 give false. The CONNECT answer therefore depends on response_status already
       being stored, which is why s_decoder_on_response asks again after setting it. */
    return stream->base.request_method == TAZU_HTTP_METHOD_HEAD ||
           (stream->base.request_method == TAZU_HTTP_METHOD_CONNECT && status >= 200 && status < 300);
}

/* The header block ends on the first body data or at the message's end; the main block is reported once. */
static int s_mark_head_done(struct tazu_h1_connection *connection, struct tazu_h1_stream *stream) {
    /* Both the body and the done callback come through here. With a body, the first
       s_decoder_on_body call reports the main block and the later call from s_decoder_on_done
       returns early; without one, s_decoder_on_done does the reporting. */
    enum tazu_http_header_block block =
        tazu_h1_decoder_get_header_block(connection->thread_data.incoming_stream_decoder);
    if (block == TAZU_HTTP_HEADER_BLOCK_MAIN) {
        /* This flag keeps the user callback from firing again for each further body chunk. */
        if (stream->is_incoming_head_done) {
            return 0;
        }
        stream->is_incoming_head_done = true;
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Main header block done.", (void *)stream);
    } else if (block == TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Informational header block done.", (void *)stream);
        /* A 101 switches the connection before the user's callback runs, so the callback already
           sees a switched connection. If the switch fails, the callback is skipped and the error
           goes back to the decoder. */
        if (stream->base.client_data != NULL && stream->base.client_data->response_status == 101 &&
            tazu_h1_connection_switch_protocols(connection)) {
            return -1;
        }
    } else {
        /* Any other block, such as trailers, is not reported as a finished header block. */
        return 0;
    }
    if (stream->base.on_incoming_header_block_done != NULL &&
        stream->base.on_incoming_header_block_done(&stream->base, block, stream->base.user_data)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming-header-block-done callback raised error %d (%s).",
            (void *)stream,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    return 0;
}

/* Handles one decoded header: it first applies the effect of "Connection: close" on the
   connection, then hands the header to the user. By the time the callback runs, the stream is
   already marked final and, on a client, writing has already stopped. */
static int s_decoder_on_header(const struct tazu_h1_decoded_header *header, void *user_data) {
    struct tazu_h1_connection *connection = user_data;
    struct tazu_h1_stream *stream = connection->thread_data.incoming_stream;
    /* This cursor is for the log line only; the user callback below receives the header's own
       value_data. */
    struct tazu_byte_cursor shown = tazu_http_header_value_for_log(header->name_data, header->value_data);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Incoming header: %.*s: %.*s",
        (void *)stream,
        TAZU_BYTE_CURSOR_PRI(header->name_data),
        TAZU_BYTE_CURSOR_PRI(shown));

    /* Once a CONNECT has been answered with 200, a close header does not make this the final
       stream, so the connection stays usable as a tunnel. */
    bool connect_established = stream->base.client_data != NULL &&
                               stream->base.request_method == TAZU_HTTP_METHOD_CONNECT &&
                               stream->base.client_data->response_status == 200;
    if (header->name == TAZU_HTTP_HEADER_CONNECTION &&
        tazu_byte_cursor_eq_c_str_ignore_case(&header->value_data, "close") && !connect_established) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Received 'Connection: close' header. This will be the final stream on this connection.",
            (void *)stream);
        /* s_decoder_on_done reads this flag at the end of the message and stops the connection
           there, so the rest of the current message is still decoded. */
        stream->is_final_stream = true;
        /* synced_data is touched only under the lock, unlike thread_data, which this code uses
           without one. The stored code is the error meant for new streams from here on. */
        tazu_h1_connection_lock_synced_data(connection);
        connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
        tazu_h1_connection_unlock_synced_data(connection);
        /* Only a client stops writing and closes to new work at once. A server still has to send
           its response to the request that carried the header. */
        if (connection->base.client_data != NULL) {
            /* s_decoder_on_done completes a client stream only when its outgoing side is done, so
               a request that will no longer be sent has to be marked done here or the stream would
               be left waiting. */
            if (!stream->is_outgoing_message_done) {
                TAZU_LOGF_DEBUG(
                    TAZU_LS_HTTP_STREAM,
                    "id=%p: Received 'Connection: close' header, no more request data will be sent.",
                    (void *)stream);
                tazu_h1_stream_mark_outgoing_message_done(stream);
            }
            connection->thread_data.is_writing_stopped = true;
            tazu_h1_connection_lock_synced_data(connection);
            connection->synced_data.is_open = false;
            tazu_h1_connection_unlock_synced_data(connection);
        }
    }

    if (stream->base.on_incoming_headers != NULL) {
        /* The header struct lives on this stack frame and is passed as an array of one, so the
           callback must not keep the pointer after it returns. */
        struct tazu_http_header out = {.name = header->name_data, .value = header->value_data};
        enum tazu_http_header_block block =
            tazu_h1_decoder_get_header_block(connection->thread_data.incoming_stream_decoder);
        if (stream->base.on_incoming_headers(&stream->base, block, &out, 1, stream->base.user_data)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Incoming header callback raised error %d (%s).",
                (void *)stream,
                tazu_last_error(),
                tazu_error_name(tazu_last_error()));
            return -1;
        }
    }
    return 0;
}

/* Passes a piece of body to the user and charges it to the stream's window. Only body bytes are
   charged; the head passes through without reducing stream_window. */
static int s_decoder_on_body(const struct tazu_byte_cursor *data, bool finished, void *user_data) {
    (void)finished;
    struct tazu_h1_connection *connection = user_data;
    struct tazu_h1_stream *stream = connection->thread_data.incoming_stream;
    /* This comes before the empty check, so even a zero-length body call ends the header block,
       and the user hears about the head before any body data. */
    if (s_mark_head_done(connection, stream)) {
        return -1;
    }
    if (data->len == 0) {
        return 0;
    }
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Incoming body: %zu bytes received.", (void *)stream, data->len);
    /* Without manual window management stream_window is never reduced here, so it does not
       throttle reading. */
    if (connection->base.stream_manual_window_management) {
        /* The read loop never offers the decoder more bytes than stream_window, so a larger piece
           means the accounting is broken. The check also keeps the subtraction below from wrapping
           around. */
        if (data->len > stream->thread_data.stream_window) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM, "id=%p: Internal error. Data exceeds HTTP-stream's window.", (void *)stream);
            return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        }
        /* With a window of 10 and a piece of 4 bytes, 6 remain. At 0 the read loop leaves its
           messages queued until the window is raised and processing is tried again. */
        stream->thread_data.stream_window -= data->len;
        if (stream->thread_data.stream_window == 0) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Flow-control window has reached 0. No more data can be received until window is updated.",
                (void *)stream);
        }
    }
    if (stream->base.on_incoming_body != NULL &&
        stream->base.on_incoming_body(&stream->base, data, stream->base.user_data)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming body callback raised error %d (%s).",
            (void *)stream,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    return 0;
}

/* Copies the method and path into storage owned by the stream, so that the cursors in server_data
   stay valid after this callback returns. */
static int s_decoder_on_request(
    enum tazu_http_method method_enum,
    const struct tazu_byte_cursor *method_str,
    const struct tazu_byte_cursor *uri,
    void *user_data) {
    struct tazu_h1_connection *connection = user_data;
    struct tazu_h1_stream *stream = connection->thread_data.incoming_stream;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Incoming request: method=%.*s uri=%.*s",
        (void *)stream,
        TAZU_BYTE_CURSOR_PRI(*method_str),
        TAZU_BYTE_CURSOR_PRI(*uri));
    size_t size = 0;
    if (tazu_add_size_checked(method_str->len, uri->len, &size)) {
        goto on_error;
    }
    /* Frees whatever the buffer held before, since initialising it again would otherwise leak the
       old storage. Cursors into the old contents become invalid. */
    tazu_byte_buf_clean_up(&stream->incoming_storage_buf);
    if (tazu_byte_buf_init(&stream->incoming_storage_buf, stream->base.alloc, size)) {
        goto on_error;
    }
    /* Both parts share one buffer of exactly their combined size, so neither append can run out of
       room. For "GET" and "/index" the size is 9: the method sits at offset 0 with length 3, the
       path at offset 3 with length 6. */
    tazu_byte_buf_append(&stream->incoming_storage_buf, method_str);
    tazu_byte_buf_append(&stream->incoming_storage_buf, uri);
    stream->base.server_data->request_method_str =
        tazu_byte_cursor_from_array(stream->incoming_storage_buf.buffer, method_str->len);
    stream->base.server_data->request_path =
        tazu_byte_cursor_from_array(stream->incoming_storage_buf.buffer + method_str->len, uri->len);
    stream->base.request_method = method_enum;
    return 0;

on_error:
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Failed to process new incoming request, error %d (%s).",
        (void *)stream,
        tazu_last_error(),
        tazu_error_name(tazu_last_error()));
    return -1;
}

/* Stores the status of each status line, so after an informational response such as 100 the value
   is overwritten by the final one. */
static int s_decoder_on_response(int status_code, void *user_data) {
    struct tazu_h1_connection *connection = user_data;
    struct tazu_h1_stream *stream = connection->thread_data.incoming_stream;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Incoming response status: %d (%s).",
        (void *)stream,
        status_code,
        tazu_http_status_text(status_code));
    stream->base.client_data->response_status = status_code;
    /* The read loop set this option before decoding began, when the status was not yet known. A
       2xx answer to CONNECT can only be recognised now, in the middle of the decode call and
       before the headers that follow. */
    if (s_response_ignores_body(stream)) {
        tazu_h1_decoder_set_body_headers_ignored(connection->thread_data.incoming_stream_decoder, true);
    }
    return 0;
}

/* Finishes a message: it reports the head if no body did, records timings, and completes the
   stream if the outgoing side is done too. If that side is still busy, the stream is not completed
   here. */
static int s_decoder_on_done(void *user_data) {
    struct tazu_h1_connection *connection = user_data;
    struct tazu_h1_stream *stream = connection->thread_data.incoming_stream;
    if (s_mark_head_done(connection, stream)) {
        return -1;
    }
    /* An informational response ends only itself. The stream stays the incoming one and is not
       marked done, because the final response is still to come. */
    if (tazu_h1_decoder_get_header_block(connection->thread_data.incoming_stream_decoder) ==
        TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL) {
        return 0;
    }
    stream->is_incoming_message_done = true;
    uint64_t now = tazu_h1_connection_now(connection);
    stream->base.metrics.receive_end_timestamp_ns = (int64_t)now;
    /* A negative start means no start time was recorded, so no duration can be computed. */
    if (stream->base.metrics.receive_start_timestamp_ns >= 0) {
        stream->base.metrics.receiving_duration_ns = (int64_t)now - stream->base.metrics.receive_start_timestamp_ns;
    }
    if (stream->is_final_stream) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Done reading final stream, no further streams will be read.",
            (void *)connection);
        tazu_h1_connection_stop(connection, true, false, false, 0);
    }

    /* A server detaches the stream as soon as the request is read, even if its response is still
       being written. The empty slot makes the read loop ask on_incoming_request for a new stream
       when more data arrives. */
    if (connection->base.server_data != NULL) {
        if (stream->base.server_data->on_request_done != NULL &&
            stream->base.server_data->on_request_done(&stream->base, stream->base.user_data)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Incoming request done callback raised error %d (%s).",
                (void *)stream,
                tazu_last_error(),
                tazu_error_name(tazu_last_error()));
            return -1;
        }
        /* Detaching comes before completion, so the connection no longer points at the stream once
           it is completed. */
        tazu_h1_connection_set_incoming_stream(connection, NULL);
        if (stream->is_outgoing_message_done) {
            tazu_h1_stream_complete(stream, 0);
        }
    } else if (stream->is_outgoing_message_done) {
        tazu_h1_stream_complete(stream, 0);
        tazu_h1_connection_client_update_incoming_stream(connection);
    }
    return 0;
}

const struct tazu_h1_decoder_vtable tazu_h1_connection_decoder_vtable = {
    .on_header = s_decoder_on_header,
    .on_body = s_decoder_on_body,
    .on_request = s_decoder_on_request,
    .on_response = s_decoder_on_response,
    .on_done = s_decoder_on_done,
};

/* Lets the end of the connection end a response whose body has no other end marker. It acts only
   on a clean close, on a client, before any protocol switch and with a stream being read; in every
   other case the message is left unfinished. */
void tazu_h1_connection_end_of_input(struct tazu_h1_connection *connection, int error_code) {
    if (!tazu_h1_connection_is_clean_close(error_code) || connection->base.client_data == NULL ||
        connection->thread_data.has_switched_protocols || connection->thread_data.incoming_stream == NULL ||
        !tazu_h1_decoder_is_reading_to_end_of_input(connection->thread_data.incoming_stream_decoder)) {
        return;
    }
    /* A failure is only logged, since the caller goes on to stop the connection anyway. */
    if (tazu_h1_decode_end_of_input(connection->thread_data.incoming_stream_decoder)) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Response could not be ended at the end of input, error %d (%s).",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
    }
}

/* ---- the reader ---- */

void tazu_h1_connection_pop_read_message(struct tazu_h1_connection *connection) {
    /* The queue must not be empty. pending_bytes is not changed here; callers subtract the bytes
       themselves as they consume them. */
    struct tazu_io_message *message = TAZU_CONTAINER_OF(
        tazu_linked_list_pop_front(&connection->thread_data.read_buffer.messages),
        struct tazu_io_message,
        queueing_handle);
    tazu_mem_release(message->allocator, message);
}

/* Works through the queued messages until the queue is empty or a window is full, then completes a
   delayed shutdown or widens the connection's read window. Whatever could not be delivered stays
   queued for a later call. */
void tazu_h1_connection_try_process_read_messages(struct tazu_h1_connection *connection) {
    /* User callbacks run from inside the loop and may lead back here. The flag turns such a nested
       call into a no-op; the outer loop rereads the state on every pass and so picks up the
       change. */
    if (connection->thread_data.is_processing_read_messages) {
        return;
    }
    connection->thread_data.is_processing_read_messages = true;
    struct tazu_channel_slot *slot = connection->base.channel_slot;
    int error_code = 0;

    while (!tazu_linked_list_empty(&connection->thread_data.read_buffer.messages)) {
        /* Checked on every pass, because a callback during the previous message may have shut the
           read side down. */
        if (connection->thread_data.read_state == TAZU_CONNECTION_READ_SHUT_DOWN_COMPLETE) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Cannot process message because connection is shutting down.",
                (void *)connection);
            error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
            goto on_failure;
        }
        /* The message is only looked at, not removed. It stays at the front, with copy_mark
           recording how far it has been consumed, until its last byte is used. */
        struct tazu_io_message *message = TAZU_CONTAINER_OF(
            tazu_linked_list_front(&connection->thread_data.read_buffer.messages),
            struct tazu_io_message,
            queueing_handle);

        /* Tested on each pass because the switch can happen in the middle of a message. If a
           150-byte message holds a 120-byte 101 response, the decoder leaves copy_mark at 120 and
           the next pass forwards the remaining 30 bytes undecoded. */
        if (connection->thread_data.has_switched_protocols) {
            if (slot->adj_right == NULL) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Connection has switched protocols, but no handler is installed to deal with this data.",
                    (void *)connection);
                error_code = TAZU_ERROR_HTTP_SWITCHED_PROTOCOLS;
                goto on_failure;
            }
            size_t downstream_window = tazu_channel_slot_downstream_read_window(slot);
            if (downstream_window == 0) {
                TAZU_LOGF_TRACE(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Downstream window is 0, cannot send switched-protocol message now.",
                    (void *)connection);
                break;
            }
            size_t unread = message->message_data.len - message->copy_mark;
            size_t to_send = unread < downstream_window ? unread : downstream_window;
            struct tazu_io_message *sending = NULL;
            /* An untouched message that fits the downstream window is handed over as it is,
               without copying. It must leave the queue first, because its queueing handle is about
               to be used by the next owner. */
            if (message->copy_mark == 0 && to_send == message->message_data.len) {
                TAZU_LOGF_TRACE(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Sending full switched-protocol message of size %zu to downstream handler.",
                    (void *)connection,
                    to_send);
                tazu_linked_list_pop_front(&connection->thread_data.read_buffer.messages);
                sending = message;
            } else {
                sending = tazu_channel_acquire_message_from_pool(
                    tazu_h1_connection_channel(connection), TAZU_IO_MESSAGE_APPLICATION_DATA, to_send);
                /* The pool may return a message smaller than requested, so the piece is cut to its
                   free space. The rest remains behind copy_mark and goes out on later passes. */
                size_t room = sending->message_data.capacity - sending->message_data.len;
                if (to_send > room) {
                    to_send = room;
                }
                struct tazu_byte_cursor piece =
                    tazu_byte_cursor_from_array(message->message_data.buffer + message->copy_mark, to_send);
                tazu_byte_buf_append(&sending->message_data, &piece);
                message->copy_mark += to_send;
                TAZU_LOGF_TRACE(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Sending %zu bytes switched-protocol message to downstream handler, %zu bytes remain.",
                    (void *)connection,
                    to_send,
                    message->message_data.len - message->copy_mark);
                if (message->copy_mark == message->message_data.len) {
                    tazu_h1_connection_pop_read_message(connection);
                }
            }
            /* This uses to_send after it was cut to the available room, so pending_bytes matches
               what really left the queue. The message itself may already be released or handed
               over and must not be read here. */
            connection->thread_data.read_buffer.pending_bytes -= to_send;
            if (tazu_channel_slot_send_message(slot, sending, TAZU_CHANNEL_DIR_READ)) {
                error_code = tazu_last_error();
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Failed to send message in read direction, error %d (%s).",
                    (void *)connection,
                    error_code,
                    tazu_error_name(error_code));
                /* A failed send leaves ownership here, so the message has to be released; it is no
                   longer in the queue in either case. */
                tazu_mem_release(sending->allocator, sending);
                goto on_failure;
            }
            continue;
        }

        if (connection->thread_data.incoming_stream == NULL) {
            /* On a client, data with no stream waiting for a response belongs to no request, so it
               is treated as an error rather than kept. */
            if (connection->base.client_data != NULL) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Cannot process message because no requests are currently awaiting response, closing "
                    "connection.",
                    (void *)connection);
                error_code = TAZU_ERROR_INVALID_STATE;
                goto on_failure;
            }
            /* The flag is raised only around the callback, which limits creating a request handler
               stream to that moment. */
            connection->thread_data.can_create_request_handler_stream = true;
            struct tazu_http_stream *new_stream = NULL;
            if (connection->base.server_data->on_incoming_request != NULL) {
                new_stream =
                    connection->base.server_data->on_incoming_request(&connection->base, connection->base.user_data);
            }
            connection->thread_data.can_create_request_handler_stream = false;
            /* A missing callback ends up here as well as one that returned NULL. The last error
               may then be 0, a case the failure path handles separately. */
            if (new_stream == NULL) {
                error_code = tazu_last_error();
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Incoming request callback failed to provide a new stream, last error %d (%s). Closing "
                    "connection.",
                    (void *)connection,
                    error_code,
                    tazu_error_name(error_code));
                goto on_failure;
            }
            /* The cast depends on base being the first member of struct tazu_h1_stream. */
            tazu_h1_connection_set_incoming_stream(connection, (struct tazu_h1_stream *)new_stream);
        }

        struct tazu_h1_stream *incoming = connection->thread_data.incoming_stream;
        /* A window of 0 stops the head as well as the body, since nothing at all is offered to the
           decoder. */
        if (incoming->thread_data.stream_window == 0) {
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: HTTP-stream's window is 0, cannot process message now.",
                (void *)connection);
            break;
        }
        struct tazu_byte_cursor data = tazu_byte_cursor_from_array(
            message->message_data.buffer + message->copy_mark, message->message_data.len - message->copy_mark);
        /* Offering at most one window's worth guarantees that the body part can never exceed it.
           With 25 bytes unread and a window of 10, the decoder gets 10; if those were all head,
           the window is still 10 and the next pass offers 10 more. */
        if (data.len > incoming->thread_data.stream_window) {
            data.len = (size_t)incoming->thread_data.stream_window;
        }
        tazu_h1_decoder_set_logging_id(connection->thread_data.incoming_stream_decoder, incoming);
        /* The decoder is shared by successive streams, so the option is set afresh each time.
           Otherwise a HEAD response would leave it switched on for the GET response after it. */
        tazu_h1_decoder_set_body_headers_ignored(
            connection->thread_data.incoming_stream_decoder, s_response_ignores_body(incoming));
        /* The negative value marks the first bytes for this stream, so the start time is taken and
           the first-byte timeout cancelled just once. */
        if (incoming->base.metrics.receive_start_timestamp_ns < 0) {
            incoming->base.metrics.receive_start_timestamp_ns = (int64_t)tazu_h1_connection_now(connection);
            tazu_h1_stream_cancel_first_byte_timeout(incoming);
        }
        size_t offered = data.len;
        if (tazu_h1_decode(connection->thread_data.incoming_stream_decoder, &data)) {
            error_code = tazu_last_error();
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Message processing failed, error %d (%s). Closing connection.",
                (void *)connection,
                error_code,
                tazu_error_name(error_code));
            goto on_failure;
        }
        /* The decoder advances the cursor and may stop before its end, for instance when a message
           finishes, so the consumed count is the difference. The incoming stream may have been
           completed during the call and is not used again after it. */
        size_t consumed = offered - data.len;
        message->copy_mark += consumed;
        connection->thread_data.read_buffer.pending_bytes -= consumed;
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Decoded %zu bytes of message, %zu bytes remain.",
            (void *)connection,
            consumed,
            message->message_data.len - message->copy_mark);
        if (message->copy_mark == message->message_data.len) {
            tazu_h1_connection_pop_read_message(connection);
        }
    }

    if (connection->thread_data.read_state == TAZU_CONNECTION_READ_SHUT_DOWN_COMPLETE) {
        goto finish;
    }
    /* A shutdown that arrived while data was still buffered waits for pending_bytes to reach 0.
       While a window keeps data queued, this is skipped and the window update below still runs. */
    if (connection->thread_data.read_state == TAZU_CONNECTION_READ_SHUTTING_DOWN &&
        connection->thread_data.read_buffer.pending_bytes == 0) {
        /* Everything buffered is delivered: the delayed read shutdown completes now. */
        tazu_h1_connection_end_of_input(connection, connection->thread_data.pending_shutdown_error_code);
        error_code = connection->thread_data.pending_shutdown_error_code;
        goto on_failure;
    }

    /* Without manual window management, the target is the largest possible window, so reading is
       never held back. */
    size_t desired = SIZE_MAX;
    if (connection->thread_data.has_switched_protocols) {
        /* With no handler installed yet, there is nobody to size the window for, so it is left as
           it is. */
        if (slot->adj_right == NULL) {
            goto finish;
        }
        desired = tazu_channel_slot_downstream_read_window(slot);
    } else if (connection->base.stream_manual_window_management) {
        size_t capacity = connection->thread_data.read_buffer.capacity;
        size_t pending = connection->thread_data.read_buffer.pending_bytes;
        /* The window covers only the free part of the buffer: a capacity of 1000 with 300 pending
           gives 700. An overfull buffer gives 0 instead of wrapping around. */
        desired = capacity > pending ? capacity - pending : 0;
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Window stats: connection=%zu+%zu stream=%llu buffer=%zu/%zu",
            (void *)connection,
            connection->thread_data.connection_window,
            desired > connection->thread_data.connection_window ? desired - connection->thread_data.connection_window
                                                                : 0,
            connection->thread_data.incoming_stream != NULL
                ? (unsigned long long)connection->thread_data.incoming_stream->thread_data.stream_window
                : 0ULL,
            pending,
            capacity);
    }
    /* The window is only ever widened here. With a desired size of 700 and a current one of 400,
       the slot is given an increment of 300; a smaller desired size changes nothing. */
    if (desired > connection->thread_data.connection_window) {
        size_t increment = desired - connection->thread_data.connection_window;
        /* The new size is recorded before the slot is told, so code reached from the increment
           call already sees the updated window. */
        connection->thread_data.connection_window = desired;
        connection->thread_data.recent_window_increments =
            tazu_add_size_saturating(connection->thread_data.recent_window_increments, increment);
        if (tazu_channel_slot_increment_read_window(slot, increment)) {
            error_code = tazu_last_error();
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Failed to increment read window, error %d (%s). Closing connection.",
                (void *)connection,
                error_code,
                tazu_error_name(error_code));
            goto on_failure;
        }
    }

finish:
    connection->thread_data.is_processing_read_messages = false;
    return;

on_failure:
    /* The flag stays set: the connection is going down. */
    if (error_code == 0) {
        tazu_h1_connection_stop(connection, true, false, true, 0);
    } else {
        tazu_h1_connection_stop(connection, true, true, true, error_code);
    }
}
