#ifndef TAZU_HTTP_PRIVATE_H1_CONNECTION_H
#define TAZU_HTTP_PRIVATE_H1_CONNECTION_H

/* The HTTP/1.1 connection. */

#include "connection_impl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A connection not yet installed in a channel, or NULL with the error raised. */
struct tazu_http_connection *tazu_http_connection_new_http1_1_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options);
struct tazu_http_connection *tazu_http_connection_new_http1_1_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options);

#ifdef __cplusplus
}
#endif

#endif
