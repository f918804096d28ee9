/* Stands in for the HTTP/1.1 connection until it is built: set-up of such a connection fails. */

#include "private/h1_connection.h"

/* Nothing is allocated from allocator, so a caller has nothing to release after the NULL. The
   cause has to be read from the raised error. */
struct tazu_http_connection *tazu_http_connection_new_http1_1_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options) {
    (void)allocator;
    (void)manual_window_management;
    (void)initial_window_size;
    (void)http1_options;
    /* Raised before returning, because NULL by itself does not say why the set-up failed. */
    tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    return NULL;
}

/* Same contract as the client function: any arguments lead to NULL with TAZU_ERROR_UNIMPLEMENTED
   raised. */
struct tazu_http_connection *tazu_http_connection_new_http1_1_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options) {
    (void)allocator;
    (void)manual_window_management;
    (void)initial_window_size;
    (void)http1_options;
    tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    return NULL;
}
