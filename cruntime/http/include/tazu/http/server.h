#ifndef TAZU_HTTP_SERVER_H
#define TAZU_HTTP_SERVER_H

/* An HTTP server: listens through a server bootstrap and turns every accepted channel into a server connection
 * (HTTP/1.1, or HTTP/2 when TLS negotiates "h2"). The owner configures each new connection inside
 * on_incoming_connection; a connection left unconfigured there is closed. */

#include <tazu/common/allocator.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_http_connection;
struct tazu_http_server;
struct tazu_http_stream;
struct tazu_server_bootstrap;
struct tazu_socket_endpoint;
struct tazu_socket_options;
struct tazu_tls_connection_options;

/* A request has begun: returns the stream made with tazu_http_stream_new_server_request_handler, NULL to refuse. */
typedef struct tazu_http_stream *(
    tazu_http_on_incoming_request_fn)(struct tazu_http_connection *connection, void *user_data);
typedef void(tazu_http_on_server_connection_shutdown_fn)(
    struct tazu_http_connection *connection, int error_code, void *connection_user_data);

/* A connection and 0 (the owner now holds its one reference and releases it when done), or NULL and an error. */
typedef void(tazu_http_server_on_incoming_connection_fn)(
    struct tazu_http_server *server, struct tazu_http_connection *connection, int error_code, void *user_data);
typedef void(tazu_http_server_on_destroy_fn)(void *user_data);

struct tazu_http_server_options {
    size_t self_size; /* required */
    struct tazu_allocator *allocator;
    struct tazu_server_bootstrap *bootstrap; /* a reference is taken */
    const struct tazu_socket_endpoint *endpoint;
    const struct tazu_socket_options *socket_options;
    const struct tazu_tls_connection_options *tls_options; /* NULL: cleartext */
    size_t initial_window_size;                            /* HTTP/1.1 streams' initial window */
    void *server_user_data;
    tazu_http_server_on_incoming_connection_fn *on_incoming_connection; /* required */
    tazu_http_server_on_destroy_fn *on_destroy_complete;                /* once the listener is gone */
    bool manual_window_management;
};

struct tazu_http_server_connection_options {
    size_t self_size;
    void *connection_user_data;
    tazu_http_on_incoming_request_fn *on_incoming_request; /* required */
    tazu_http_on_server_connection_shutdown_fn *on_shutdown;
};

/* NULL with the error raised (TAZU_ERROR_INVALID_ARGUMENT for invalid options). */
struct tazu_http_server *tazu_http_server_new(const struct tazu_http_server_options *options);
/* Starts the shutdown: no new connections, every open one closed; on_destroy_complete follows. NULL is ignored. A
 * second call only logs, as long as the shutdown has not ended: the server is freed on its listener's loop just
 * before on_destroy_complete. */
void tazu_http_server_release(struct tazu_http_server *server);
/* The listener's local address and bound port. */
const struct tazu_socket_endpoint *tazu_http_server_get_listener_endpoint(const struct tazu_http_server *server);

/* Only inside on_incoming_connection, once: -1 with TAZU_ERROR_INVALID_ARGUMENT for invalid options,
 * TAZU_ERROR_INVALID_STATE on a client connection or one already configured. */
int tazu_http_connection_configure_server(
    struct tazu_http_connection *connection, const struct tazu_http_server_connection_options *options);

#ifdef __cplusplus
}
#endif

#endif
