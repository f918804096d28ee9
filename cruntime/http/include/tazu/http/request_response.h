#ifndef TAZU_HTTP_REQUEST_RESPONSE_H
#define TAZU_HTTP_REQUEST_RESPONSE_H

/* Headers, header lists, HTTP messages (requests and responses, HTTP/1.1 or HTTP/2 flavour) and the streams that carry
 * them over a connection.
 *
 * Messages, header lists and streams are reference counted (atomically); everything else about them belongs to one
 * thread at a time. A stream's callbacks run on its connection's event-loop thread. */

#include <tazu/http/http.h>

#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_http_connection;
struct tazu_http_headers;
struct tazu_http_message;
struct tazu_http_stream;
struct tazu_input_stream;
struct tazu_channel;
struct tazu_event_loop;

/* How HTTP/2 header compression may treat a header. */
enum tazu_http_header_compression {
    TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE = 0,
    TAZU_HTTP_HEADER_COMPRESSION_NO_CACHE = 1,
    TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE = 2,
};

/* One header, passed by value; the cursors point into memory the caller keeps alive. */
struct tazu_http_header {
    struct tazu_byte_cursor name;
    struct tazu_byte_cursor value;
    enum tazu_http_header_compression compression;
};

enum tazu_http_header_block {
    TAZU_HTTP_HEADER_BLOCK_MAIN = 0,
    TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL = 1, /* 1xx responses */
    TAZU_HTTP_HEADER_BLOCK_TRAILING = 2,
};

/* Times on the connection's clock, -1 while not reached. */
struct tazu_http_stream_metrics {
    int64_t send_start_timestamp_ns;
    int64_t send_end_timestamp_ns;
    int64_t sending_duration_ns;
    int64_t receive_start_timestamp_ns;
    int64_t receive_end_timestamp_ns;
    int64_t receiving_duration_ns;
    uint32_t stream_id;
};

/* Stream callbacks; those returning int fail the stream (and its connection) with -1. */
typedef int(tazu_http_on_incoming_headers_fn)(
    struct tazu_http_stream *stream,
    enum tazu_http_header_block header_block,
    const struct tazu_http_header *header_array,
    size_t num_headers,
    void *user_data);
typedef int(tazu_http_on_incoming_header_block_done_fn)(
    struct tazu_http_stream *stream, enum tazu_http_header_block header_block, void *user_data);
typedef int(tazu_http_on_incoming_body_fn)(
    struct tazu_http_stream *stream, const struct tazu_byte_cursor *data, void *user_data);
typedef int(tazu_http_on_incoming_request_done_fn)(struct tazu_http_stream *stream, void *user_data);
typedef void(tazu_http_on_stream_metrics_fn)(
    struct tazu_http_stream *stream, const struct tazu_http_stream_metrics *metrics, void *user_data);
typedef void(tazu_http_on_stream_complete_fn)(struct tazu_http_stream *stream, int error_code, void *user_data);
/* The last callback a stream user receives. */
typedef void(tazu_http_on_stream_destroy_fn)(void *user_data);

struct tazu_http_make_request_options {
    size_t self_size; /* sizeof(struct tazu_http_make_request_options); 0 is refused */
    struct tazu_http_message *request;
    void *user_data;
    tazu_http_on_incoming_headers_fn *on_response_headers;
    tazu_http_on_incoming_header_block_done_fn *on_response_header_block_done;
    tazu_http_on_incoming_body_fn *on_response_body;
    tazu_http_on_stream_metrics_fn *on_metrics;
    tazu_http_on_stream_complete_fn *on_complete;
    tazu_http_on_stream_destroy_fn *on_destroy;
    bool http2_use_manual_data_writes;       /* the body comes later through tazu_http2_stream_write_data */
    uint64_t response_first_byte_timeout_ms; /* 0: the connection's setting */
};

struct tazu_http_request_handler_options {
    size_t self_size;
    struct tazu_http_connection *server_connection;
    void *user_data;
    tazu_http_on_incoming_headers_fn *on_request_headers;
    tazu_http_on_incoming_header_block_done_fn *on_request_header_block_done;
    tazu_http_on_incoming_body_fn *on_request_body;
    tazu_http_on_incoming_request_done_fn *on_request_done;
    tazu_http_on_stream_complete_fn *on_complete;
    tazu_http_on_stream_destroy_fn *on_destroy;
};

typedef void(tazu_http1_stream_write_chunk_complete_fn)(
    struct tazu_http_stream *stream, int error_code, void *user_data);

/* ";key=value" after a chunk's size; the key is a token, the value holds no control characters. */
struct tazu_http1_chunk_extension {
    struct tazu_byte_cursor key;
    struct tazu_byte_cursor value;
};

struct tazu_http1_chunk_options {
    struct tazu_input_stream *chunk_data; /* a reference is taken */
    uint64_t chunk_data_size;             /* 0: the last chunk */
    struct tazu_http1_chunk_extension *extensions;
    size_t num_extensions;
    tazu_http1_stream_write_chunk_complete_fn *on_complete; /* exactly once */
    void *user_data;
};

typedef void(tazu_http2_stream_write_data_complete_fn)(
    struct tazu_http_stream *stream, int error_code, void *user_data);

struct tazu_http2_stream_write_data_options {
    struct tazu_input_stream *data; /* NULL: no data */
    bool end_stream;
    tazu_http2_stream_write_data_complete_fn *on_complete;
    void *user_data;
};

/* Names and values that HTTP/2 pseudo-headers, schemes and methods use. */
extern const struct tazu_byte_cursor tazu_http_header_method;    /* ":method" */
extern const struct tazu_byte_cursor tazu_http_header_scheme;    /* ":scheme" */
extern const struct tazu_byte_cursor tazu_http_header_authority; /* ":authority" */
extern const struct tazu_byte_cursor tazu_http_header_path;      /* ":path" */
extern const struct tazu_byte_cursor tazu_http_header_status;    /* ":status" */
extern const struct tazu_byte_cursor tazu_http_scheme_http;
extern const struct tazu_byte_cursor tazu_http_scheme_https;
extern const struct tazu_byte_cursor tazu_http_method_get;
extern const struct tazu_byte_cursor tazu_http_method_head;
extern const struct tazu_byte_cursor tazu_http_method_post;
extern const struct tazu_byte_cursor tazu_http_method_put;
extern const struct tazu_byte_cursor tazu_http_method_delete;
extern const struct tazu_byte_cursor tazu_http_method_connect;
extern const struct tazu_byte_cursor tazu_http_method_options;

/* ---- header lists ----
 * Entries own copies of their names and values. Pseudo-headers (":name") always stay ahead of regular headers.
 * Lookups compare names ignoring ASCII case. Calls return 0 or -1 with the error named. */

/* An empty list with one reference. */
struct tazu_http_headers *tazu_http_headers_new(struct tazu_allocator *allocator);
void tazu_http_headers_acquire(struct tazu_http_headers *headers);
/* NULL is ignored; the last release frees every entry. */
void tazu_http_headers_release(struct tazu_http_headers *headers);
/* Adds a copy, the value trimmed of spaces and tabs. An empty name: TAZU_ERROR_HTTP_INVALID_HEADER_NAME. */
int tazu_http_headers_add_header(struct tazu_http_headers *headers, const struct tazu_http_header *header);
int tazu_http_headers_add(
    struct tazu_http_headers *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value);
/* All or nothing: a failure removes what this call added. */
int tazu_http_headers_add_array(struct tazu_http_headers *headers, const struct tazu_http_header *array, size_t count);
/* Adds the header, then erases every older entry of that name. */
int tazu_http_headers_set(
    struct tazu_http_headers *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value);
size_t tazu_http_headers_count(const struct tazu_http_headers *headers);
/* A copy of entry |index|; out of range: TAZU_ERROR_INVALID_INDEX. The cursors live as long as the entry. */
int tazu_http_headers_get_index(
    const struct tazu_http_headers *headers, size_t index, struct tazu_http_header *out_header);
/* The first entry's value; none: TAZU_ERROR_HTTP_HEADER_NOT_FOUND. */
int tazu_http_headers_get(
    const struct tazu_http_headers *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor *out_value);
/* A new string of every value of |name| joined by ", "; none: NULL with TAZU_ERROR_HTTP_HEADER_NOT_FOUND. */
struct tazu_string *tazu_http_headers_get_all(const struct tazu_http_headers *headers, struct tazu_byte_cursor name);
bool tazu_http_headers_has(const struct tazu_http_headers *headers, struct tazu_byte_cursor name);
/* Every entry of |name|; none: TAZU_ERROR_HTTP_HEADER_NOT_FOUND. */
int tazu_http_headers_erase(struct tazu_http_headers *headers, struct tazu_byte_cursor name);
/* The first entry of |name| whose value matches byte for byte; none: TAZU_ERROR_HTTP_HEADER_NOT_FOUND. */
int tazu_http_headers_erase_value(
    struct tazu_http_headers *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value);
int tazu_http_headers_erase_index(struct tazu_http_headers *headers, size_t index);
void tazu_http_headers_clear(struct tazu_http_headers *headers);
/* ASCII case-insensitive. */
bool tazu_http_header_name_eq(struct tazu_byte_cursor name_a, struct tazu_byte_cursor name_b);

/* HTTP/2 pseudo-headers of a list. The status must be below 1000 and is written as three digits. */
int tazu_http2_headers_get_request_method(
    const struct tazu_http_headers *h2_headers, struct tazu_byte_cursor *out_method);
int tazu_http2_headers_set_request_method(struct tazu_http_headers *h2_headers, struct tazu_byte_cursor method);
int tazu_http2_headers_get_request_scheme(
    const struct tazu_http_headers *h2_headers, struct tazu_byte_cursor *out_scheme);
int tazu_http2_headers_set_request_scheme(struct tazu_http_headers *h2_headers, struct tazu_byte_cursor scheme);
int tazu_http2_headers_get_request_authority(
    const struct tazu_http_headers *h2_headers, struct tazu_byte_cursor *out_authority);
int tazu_http2_headers_set_request_authority(struct tazu_http_headers *h2_headers, struct tazu_byte_cursor authority);
int tazu_http2_headers_get_request_path(const struct tazu_http_headers *h2_headers, struct tazu_byte_cursor *out_path);
int tazu_http2_headers_set_request_path(struct tazu_http_headers *h2_headers, struct tazu_byte_cursor path);
int tazu_http2_headers_get_response_status(const struct tazu_http_headers *h2_headers, int *out_status_code);
int tazu_http2_headers_set_response_status(struct tazu_http_headers *h2_headers, int status_code);

/* ---- messages ---- */

/* HTTP/1.1 messages keep method, path and status themselves; HTTP/2 messages keep them in pseudo-headers. */
struct tazu_http_message *tazu_http_message_new_request(struct tazu_allocator *allocator);
/* Shares |existing_headers| (takes a reference). */
struct tazu_http_message *tazu_http_message_new_request_with_headers(
    struct tazu_allocator *allocator, struct tazu_http_headers *existing_headers);
struct tazu_http_message *tazu_http_message_new_response(struct tazu_allocator *allocator);
struct tazu_http_message *tazu_http2_message_new_request(struct tazu_allocator *allocator);
struct tazu_http_message *tazu_http2_message_new_response(struct tazu_allocator *allocator);
/* An HTTP/2 copy of an HTTP/1.1 message: pseudo-headers first, names lower-cased, connection-specific headers and
 * Host dropped, the body stream shared. NULL with the error raised. */
struct tazu_http_message *
tazu_http2_message_new_from_http1(struct tazu_allocator *alloc, const struct tazu_http_message *http1_msg);
/* Appends one header of an HTTP/1.1 request to the HTTP/2 |message| as tazu_http2_message_new_from_http1 carries it
 * over: the name lower-cased; a connection-specific header or Host is skipped (0). Returns 0, or -1 with the error
 * of tazu_http_headers_add. */
int tazu_http2_message_add_http1_header(struct tazu_http_message *message, struct tazu_http_header header);

struct tazu_http_message *tazu_http_message_acquire(struct tazu_http_message *message);
/* NULL is ignored; returns NULL. */
struct tazu_http_message *tazu_http_message_release(struct tazu_http_message *message);
void tazu_http_message_destroy(struct tazu_http_message *message);

bool tazu_http_message_is_request(const struct tazu_http_message *message);
bool tazu_http_message_is_response(const struct tazu_http_message *message);
enum tazu_http_version tazu_http_message_get_protocol_version(const struct tazu_http_message *message);

/* A response: TAZU_ERROR_INVALID_STATE. An empty method or path clears it. */
int tazu_http_message_set_request_method(struct tazu_http_message *request_message, struct tazu_byte_cursor method);
/* Not a request, or none set: TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE (the cursor emptied). */
int tazu_http_message_get_request_method(
    const struct tazu_http_message *request_message, struct tazu_byte_cursor *out_method);
int tazu_http_message_set_request_path(struct tazu_http_message *request_message, struct tazu_byte_cursor path);
int tazu_http_message_get_request_path(
    const struct tazu_http_message *request_message, struct tazu_byte_cursor *out_path);
/* A request: TAZU_ERROR_INVALID_STATE; above 999: TAZU_ERROR_HTTP_INVALID_STATUS_CODE. */
int tazu_http_message_set_response_status(struct tazu_http_message *response_message, int status_code);
/* *out_status_code is -1 on failure; unset: TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE. */
int tazu_http_message_get_response_status(const struct tazu_http_message *response_message, int *out_status_code);

/* Takes a reference on |body_stream| (NULL allowed) and drops the old one. */
void tazu_http_message_set_body_stream(struct tazu_http_message *message, struct tazu_input_stream *body_stream);
/* No reference is taken by these accessors. */
struct tazu_input_stream *tazu_http_message_get_body_stream(const struct tazu_http_message *message);
struct tazu_http_headers *tazu_http_message_get_headers(const struct tazu_http_message *message);
const struct tazu_http_headers *tazu_http_message_get_const_headers(const struct tazu_http_message *message);

/* Header forwarding to the message's list; added headers always use the default compression. */
int tazu_http_message_add_header(struct tazu_http_message *message, struct tazu_http_header header);
int tazu_http_message_add_header_array(
    struct tazu_http_message *message, const struct tazu_http_header *headers, size_t num_headers);
int tazu_http_message_erase_header(struct tazu_http_message *message, size_t index);
size_t tazu_http_message_get_header_count(const struct tazu_http_message *message);
int tazu_http_message_get_header(
    const struct tazu_http_message *message, struct tazu_http_header *out_header, size_t index);

/* ---- a future of a message (its result is released with the future) ---- */

struct tazu_future_http_message;
typedef void(tazu_future_http_message_callback_fn)(void *user_data);

struct tazu_future_http_message *tazu_future_http_message_new(struct tazu_allocator *alloc);
struct tazu_future_http_message *tazu_future_http_message_acquire(struct tazu_future_http_message *future);
struct tazu_future_http_message *tazu_future_http_message_release(struct tazu_future_http_message *future);
/* Takes the caller's reference and clears *message. */
void tazu_future_http_message_set_result_by_move(
    struct tazu_future_http_message *future, struct tazu_http_message **message);
/* Hands the future's reference to the caller. */
struct tazu_http_message *tazu_future_http_message_get_result_by_move(struct tazu_future_http_message *future);
struct tazu_http_message *tazu_future_http_message_peek_result(const struct tazu_future_http_message *future);
void tazu_future_http_message_set_error(struct tazu_future_http_message *future, int error_code);
bool tazu_future_http_message_is_done(const struct tazu_future_http_message *future);
int tazu_future_http_message_get_error(const struct tazu_future_http_message *future);
void tazu_future_http_message_register_callback(
    struct tazu_future_http_message *future, tazu_future_http_message_callback_fn *on_done, void *user_data);
bool tazu_future_http_message_register_callback_if_not_done(
    struct tazu_future_http_message *future, tazu_future_http_message_callback_fn *on_done, void *user_data);
void tazu_future_http_message_register_event_loop_callback(
    struct tazu_future_http_message *future,
    struct tazu_event_loop *event_loop,
    tazu_future_http_message_callback_fn *on_done,
    void *user_data);
void tazu_future_http_message_register_channel_callback(
    struct tazu_future_http_message *future,
    struct tazu_channel *channel,
    tazu_future_http_message_callback_fn *on_done,
    void *user_data);
bool tazu_future_http_message_wait(struct tazu_future_http_message *future, uint64_t timeout_ns);

/* ---- streams ---- */

/* A client stream for |options->request| (not yet active), or NULL: invalid options give
 * TAZU_ERROR_INVALID_ARGUMENT. The stream keeps its connection alive until its last release. */
struct tazu_http_stream *tazu_http_connection_make_request(
    struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options);
/* Only from a server connection's incoming-request callback. */
struct tazu_http_stream *
tazu_http_stream_new_server_request_handler(const struct tazu_http_request_handler_options *options);
int tazu_http_stream_send_response(struct tazu_http_stream *stream, struct tazu_http_message *response);

struct tazu_http_stream *tazu_http_stream_acquire(struct tazu_http_stream *stream);
/* NULL is ignored. The last release destroys the stream, calls on_destroy, then releases the connection. */
void tazu_http_stream_release(struct tazu_http_stream *stream);
int tazu_http_stream_activate(struct tazu_http_stream *stream);
void tazu_http_stream_update_window(struct tazu_http_stream *stream, size_t increment_size);
void tazu_http_stream_cancel(struct tazu_http_stream *stream, int error_code);
uint32_t tazu_http_stream_get_id(const struct tazu_http_stream *stream);
struct tazu_http_connection *tazu_http_stream_get_connection(const struct tazu_http_stream *stream);
/* Not yet received: TAZU_ERROR_HTTP_DATA_NOT_AVAILABLE. */
int tazu_http_stream_get_incoming_response_status(const struct tazu_http_stream *stream, int *out_status);
int tazu_http_stream_get_incoming_request_method(
    const struct tazu_http_stream *stream, struct tazu_byte_cursor *out_method);
int tazu_http_stream_get_incoming_request_uri(const struct tazu_http_stream *stream, struct tazu_byte_cursor *out_uri);

/* HTTP/1.1 only (else TAZU_ERROR_INVALID_STATE, nothing changed). */
int tazu_http1_stream_write_chunk(
    struct tazu_http_stream *http1_stream, const struct tazu_http1_chunk_options *options);
int tazu_http1_stream_add_chunked_trailer(
    struct tazu_http_stream *http1_stream, const struct tazu_http_headers *trailing_headers);

/* HTTP/2 only (else TAZU_ERROR_INVALID_STATE, nothing changed). */
int tazu_http2_stream_reset(struct tazu_http_stream *http2_stream, uint32_t http2_error);
int tazu_http2_stream_get_received_reset_error_code(struct tazu_http_stream *http2_stream, uint32_t *out_http2_error);
int tazu_http2_stream_get_sent_reset_error_code(struct tazu_http_stream *http2_stream, uint32_t *out_http2_error);
int tazu_http2_stream_write_data(
    struct tazu_http_stream *http2_stream, const struct tazu_http2_stream_write_data_options *options);

#ifdef __cplusplus
}
#endif

#endif
