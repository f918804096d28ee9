/* Stands in for the HTTP/2 connection until it is built: set-up of such a connection fails. */

#include "private/h2_connection.h"

struct tazu_http_connection *tazu_http_connection_new_http2_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options) {
    (void)allocator;
    (void)manual_window_management;
    (void)http2_options;
    tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    return NULL;
}

struct tazu_http_connection *tazu_http_connection_new_http2_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options) {
    (void)allocator;
    (void)manual_window_management;
    (void)http2_options;
    tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    return NULL;
}
