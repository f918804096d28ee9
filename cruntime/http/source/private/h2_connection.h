#ifndef TAZU_HTTP_PRIVATE_H2_CONNECTION_H
#define TAZU_HTTP_PRIVATE_H2_CONNECTION_H

/* The HTTP/2 connection. */

#include "connection_impl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A connection not yet installed in a channel, or NULL with the error raised. */
struct tazu_http_connection *tazu_http_connection_new_http2_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options);
struct tazu_http_connection *tazu_http_connection_new_http2_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options);

#ifdef __cplusplus
}
#endif

#endif
