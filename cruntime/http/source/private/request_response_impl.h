#ifndef TAZU_HTTP_PRIVATE_REQUEST_RESPONSE_IMPL_H
#define TAZU_HTTP_PRIVATE_REQUEST_RESPONSE_IMPL_H

/* The stream object every protocol fills and its function table. */

#include <tazu/http/request_response.h>

#include "headers_impl.h"
#include "http_impl.h"

#include <tazu/common/atomics.h>
#include <tazu/io/channel.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_http_stream_vtable {
    void (*destroy)(struct tazu_http_stream *stream);
    void (*update_window)(struct tazu_http_stream *stream, size_t increment_size);
    int (*activate)(struct tazu_http_stream *stream);
    void (*cancel)(struct tazu_http_stream *stream, int error_code);
    /* HTTP/1.1 only; NULL elsewhere. */
    int (*http1_write_chunk)(struct tazu_http_stream *http1_stream, const struct tazu_http1_chunk_options *options);
    int (*http1_add_trailer)(struct tazu_http_stream *http1_stream, const struct tazu_http_headers *trailing_headers);
    /* HTTP/2 only; NULL elsewhere. */
    int (*http2_reset_stream)(struct tazu_http_stream *http2_stream, uint32_t http2_error);
    int (*http2_get_received_error_code)(struct tazu_http_stream *http2_stream, uint32_t *http2_error);
    int (*http2_get_sent_error_code)(struct tazu_http_stream *http2_stream, uint32_t *http2_error);
    int (*http2_write_data)(
        struct tazu_http_stream *http2_stream, const struct tazu_http2_stream_write_data_options *options);
};

struct tazu_http_stream_client_data {
    int response_status; /* -1 until the status line arrives */
    uint64_t response_first_byte_timeout_ms;
    struct tazu_channel_task response_first_byte_timeout_task;
};

struct tazu_http_stream_server_data {
    struct tazu_byte_cursor request_method_str;
    struct tazu_byte_cursor request_path;
    tazu_http_on_incoming_request_done_fn *on_request_done;
};

struct tazu_http_stream {
    const struct tazu_http_stream_vtable *vtable;
    struct tazu_allocator *alloc;
    struct tazu_http_connection *owning_connection;
    uint32_t id;
    void *user_data;
    tazu_http_on_incoming_headers_fn *on_incoming_headers;
    tazu_http_on_incoming_header_block_done_fn *on_incoming_header_block_done;
    tazu_http_on_incoming_body_fn *on_incoming_body;
    tazu_http_on_stream_metrics_fn *on_metrics;
    tazu_http_on_stream_complete_fn *on_complete;
    tazu_http_on_stream_destroy_fn *on_destroy;
    struct tazu_atomic_var refcount;
    enum tazu_http_method request_method;
    struct tazu_http_stream_metrics metrics;
    union {
        struct tazu_http_stream_client_data client;
        struct tazu_http_stream_server_data server;
    } client_or_server_data;
    /* Exactly one points into the union. */
    struct tazu_http_stream_client_data *client_data;
    struct tazu_http_stream_server_data *server_data;
};

#ifdef __cplusplus
}
#endif

#endif
