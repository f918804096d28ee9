#ifndef TAZU_HTTP_PRIVATE_WEBSOCKET_IMPL_H
#define TAZU_HTTP_PRIVATE_WEBSOCKET_IMPL_H

/* The websocket handler's construction and the client bootstrap's replaceable system calls. */

#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>
#include <tazu/http/websocket.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_websocket_handler_options {
    struct tazu_allocator *allocator;
    struct tazu_channel *channel;
    size_t initial_window_size;
    void *user_data;
    tazu_websocket_on_incoming_frame_begin_fn *on_incoming_frame_begin;
    tazu_websocket_on_incoming_frame_payload_fn *on_incoming_frame_payload;
    tazu_websocket_on_incoming_frame_complete_fn *on_incoming_frame_complete;
    bool is_server;
    bool manual_window_update;
};

/* Appends a websocket handler to the end of |options->channel| (loop thread only). Returns it with one reference for
 * the caller, or NULL with the error raised. */
struct tazu_websocket *tazu_websocket_handler_new(const struct tazu_websocket_handler_options *options);

/* base64(SHA-1(key + the RFC 6455 GUID)), appended to |output|. */
int tazu_websocket_compute_accept(
    struct tazu_allocator *allocator, struct tazu_byte_cursor key, struct tazu_byte_buf *output);

/* What the client bootstrap calls; tests replace it. */
struct tazu_websocket_client_bootstrap_system_vtable {
    int (*tazu_http_client_connect)(const struct tazu_http_client_connection_options *options);
    void (*tazu_http_connection_release)(struct tazu_http_connection *connection);
    void (*tazu_http_connection_close)(struct tazu_http_connection *connection);
    struct tazu_channel *(*tazu_http_connection_get_channel)(struct tazu_http_connection *connection);
    struct tazu_http_stream *(*tazu_http_connection_make_request)(
        struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options);
    int (*tazu_http_stream_activate)(struct tazu_http_stream *stream);
    void (*tazu_http_stream_release)(struct tazu_http_stream *stream);
    struct tazu_http_connection *(*tazu_http_stream_get_connection)(const struct tazu_http_stream *stream);
    void (*tazu_http_stream_update_window)(struct tazu_http_stream *stream, size_t increment_size);
    int (*tazu_http_stream_get_incoming_response_status)(const struct tazu_http_stream *stream, int *out_status);
    struct tazu_websocket *(*tazu_websocket_handler_new)(const struct tazu_websocket_handler_options *options);
};

/* NULL restores the library's own functions. */
void tazu_websocket_client_bootstrap_set_system_vtable(
    const struct tazu_websocket_client_bootstrap_system_vtable *table);

#ifdef __cplusplus
}
#endif

#endif
