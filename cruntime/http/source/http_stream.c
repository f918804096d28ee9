/* HTTP streams: a request made on a client connection, a server's request handler, and the calls that reach the
 * stream through its connection's table (HTTP/1.1 chunks, HTTP/2 resets and data). */

#include <tazu/http/request_response.h>

#include "private/connection_impl.h"
#include "private/request_response_impl.h"

#include <tazu/common/assert.h>
#include <tazu/common/atomics.h>
#include <tazu/common/logging.h>

/* Passes calls on a stream to the protocol implementation through function tables. Creating a
   stream and sending a response go through the connection's table; activation, window updates,
   cancelling, chunks, trailers, resets and HTTP/2 data go through the stream's own table, where
   the protocol-specific entries may be NULL. Streams are reference-counted: the last release
   destroys the stream, tells the user, then drops the hold on the connection. Getters for received
   data read the stream's client or server part directly and fail until the value is there. */
struct tazu_http_stream *tazu_http_connection_make_request(
    struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options) {
    /* The tests run left to right, so each pointer is known to be set before it is followed. A
       self_size of 0 rejects an options struct that was merely zeroed; no other size is checked. */
    if (options == NULL || options->self_size == 0 || options->request == NULL ||
        !tazu_http_message_is_request(options->request)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot create client request, options are invalid.",
            (void *)client_connection);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* The stream holds the connection until the stream's own final release. */
    tazu_http_connection_acquire(client_connection);
    struct tazu_http_stream *stream = client_connection->vtable->make_request(client_connection, options);
    /* Without a stream there is no later release to give the hold back, so it is dropped here;
       otherwise the connection's count could never reach zero. */
    if (stream == NULL) {
        tazu_http_connection_release(client_connection);
    }
    return stream;
}

/* Takes no hold on the connection itself, although the stream's final release drops one; a table
   function that returns a stream has to account for that hold. */
struct tazu_http_stream *
tazu_http_stream_new_server_request_handler(const struct tazu_http_request_handler_options *options) {
    if (options == NULL || options->self_size == 0 || options->server_connection == NULL ||
        !tazu_http_connection_is_server(options->server_connection)) {
        /* options may be the very pointer that was NULL, so the log argument tests it again before
           reading the connection from it. */
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot create server request handler stream, options are invalid.",
            options ? (void *)options->server_connection : NULL);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* An empty entry raises INVALID_STATE, so a caller can tell a connection that cannot do this
       from a mistake in its own options. */
    if (options->server_connection->vtable->new_server_request_handler_stream == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        return NULL;
    }
    return options->server_connection->vtable->new_server_request_handler_stream(options);
}

/* The stream must not be NULL, since its connection is reached through it; the response is passed
   on unchecked. */
int tazu_http_stream_send_response(struct tazu_http_stream *stream, struct tazu_http_message *response) {
    if (stream->owning_connection->vtable->stream_send_response == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    return stream->owning_connection->vtable->stream_send_response(stream, response);
}

/* The caller must already have a reference, or know that someone else keeps one: once the count
   has dropped to 0 the stream is being destroyed, and adding 1 does not bring it back. */
struct tazu_http_stream *tazu_http_stream_acquire(struct tazu_http_stream *stream) {
    size_t prev = tazu_atomic_fetch_add(&stream->refcount, 1);
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Stream refcount acquired, %zu remaining.", (void *)stream, prev + 1);
    return stream;
}

/* The atomic subtraction returns the count before it, so just one caller sees 1 and does the
   clean-up. Starting from 2, the first release gets prev 2 and logs 1 remaining; the second gets
   prev 1 and destroys the stream. */
void tazu_http_stream_release(struct tazu_http_stream *stream) {
    if (stream == NULL) {
        return;
    }
    size_t prev = tazu_atomic_fetch_sub(&stream->refcount, 1);
    /* A prev of 0 means more releases than references; stopping here prevents a second destroy. */
    TAZU_FATAL_ASSERT(prev != 0);
    if (prev > 1) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_STREAM, "id=%p: Stream refcount released, %zu remaining.", (void *)stream, prev - 1);
        return;
    }
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM, "id=%p: Final stream refcount released.", (void *)stream);
    /* destroy frees the stream: read what is needed afterwards first. */
    tazu_http_on_stream_destroy_fn *on_destroy = stream->on_destroy;
    void *user_data = stream->user_data;
    struct tazu_http_connection *owning_connection = stream->owning_connection;
    stream->vtable->destroy(stream);
    /* The callback gets only user_data because the stream no longer exists at this point. */
    if (on_destroy != NULL) {
        on_destroy(user_data);
    }
    /* Comes last because this may be the connection's final reference: until here, both destroy
       and the callback run with the connection still held. */
    tazu_http_connection_release(owning_connection);
}

/* The entry is called without a NULL test, as are those for update_window, cancel and destroy, so
   each stream implementation has to fill these four. */
int tazu_http_stream_activate(struct tazu_http_stream *stream) {
    return stream->vtable->activate(stream);
}

void tazu_http_stream_update_window(struct tazu_http_stream *stream, size_t increment_size) {
    stream->vtable->update_window(stream, increment_size);
}

void tazu_http_stream_cancel(struct tazu_http_stream *stream, int error_code) {
    stream->vtable->cancel(stream, error_code);
}

uint32_t tazu_http_stream_get_id(const struct tazu_http_stream *stream) {
    return stream->id;
}

/* No reference is added, so a caller that keeps the connection beyond the stream's life must
   acquire its own. */
struct tazu_http_connection *tazu_http_stream_get_connection(const struct tazu_http_stream *stream) {
    return stream->owning_connection;
}

/* A response_status of -1 means that no status has arrived, and a stream without client_data fails
   the same way. On failure out_status is left untouched. */
int tazu_http_stream_get_incoming_response_status(const struct tazu_http_stream *stream, int *out_status) {
    if (stream->client_data == NULL || stream->client_data->response_status == -1) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Status code not yet received.", (void *)stream);
        return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    }
    *out_status = stream->client_data->response_status;
    return 0;
}

/* A NULL ptr marks a method not yet received. On success only the cursor is copied, not the text
   it points to, so it must not outlive that storage. */
int tazu_http_stream_get_incoming_request_method(
    const struct tazu_http_stream *stream, struct tazu_byte_cursor *out_method) {
    if (stream->server_data == NULL || stream->server_data->request_method_str.ptr == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Request method not yet received.", (void *)stream);
        return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    }
    *out_method = stream->server_data->request_method_str;
    return 0;
}

int tazu_http_stream_get_incoming_request_uri(const struct tazu_http_stream *stream, struct tazu_byte_cursor *out_uri) {
    if (stream->server_data == NULL || stream->server_data->request_path.ptr == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Request URI not yet received.", (void *)stream);
        return tazu_raise_error(TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE);
    }
    *out_uri = stream->server_data->request_path;
    return 0;
}

/* Returns the result of tazu_raise_error so that callers can return it directly. The message is
   logged at trace level only, so the raised error is what a caller should act on. */
static int s_http1_only(const struct tazu_http_stream *stream) {
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: HTTP/1 stream only function invoked on other stream, ignoring call.",
        (void *)stream);
    return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
}

static int s_http2_only(const struct tazu_http_stream *stream) {
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: HTTP/2 stream only function invoked on other stream, ignoring call.",
        (void *)stream);
    return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
}

/* Whether the call is supported is decided by the table entry alone, not by the connection's
   http_version; an implementation without chunks leaves the entry NULL. */
int tazu_http1_stream_write_chunk(
    struct tazu_http_stream *http1_stream, const struct tazu_http1_chunk_options *options) {
    if (http1_stream->vtable->http1_write_chunk == NULL) {
        return s_http1_only(http1_stream);
    }
    return http1_stream->vtable->http1_write_chunk(http1_stream, options);
}

int tazu_http1_stream_add_chunked_trailer(
    struct tazu_http_stream *http1_stream, const struct tazu_http_headers *trailing_headers) {
    if (http1_stream->vtable->http1_add_trailer == NULL) {
        return s_http1_only(http1_stream);
    }
    return http1_stream->vtable->http1_add_trailer(http1_stream, trailing_headers);
}

int tazu_http2_stream_reset(struct tazu_http_stream *http2_stream, uint32_t http2_error) {
    if (http2_stream->vtable->http2_reset_stream == NULL) {
        return s_http2_only(http2_stream);
    }
    return http2_stream->vtable->http2_reset_stream(http2_stream, http2_error);
}

/* When the entry is NULL, out_http2_error is not written, so check the return value before reading
   it. */
int tazu_http2_stream_get_received_reset_error_code(struct tazu_http_stream *http2_stream, uint32_t *out_http2_error) {
    if (http2_stream->vtable->http2_get_received_error_code == NULL) {
        return s_http2_only(http2_stream);
    }
    return http2_stream->vtable->http2_get_received_error_code(http2_stream, out_http2_error);
}

int tazu_http2_stream_get_sent_reset_error_code(struct tazu_http_stream *http2_stream, uint32_t *out_http2_error) {
    if (http2_stream->vtable->http2_get_sent_error_code == NULL) {
        return s_http2_only(http2_stream);
    }
    return http2_stream->vtable->http2_get_sent_error_code(http2_stream, out_http2_error);
}

int tazu_http2_stream_write_data(
    struct tazu_http_stream *http2_stream, const struct tazu_http2_stream_write_data_options *options) {
    if (http2_stream->vtable->http2_write_data == NULL) {
        return s_http2_only(http2_stream);
    }
    return http2_stream->vtable->http2_write_data(http2_stream, options);
}
