/* Stands in for the connection monitor until it is built: a caller asking for one learns that it is missing. */

#include <tazu/http/connection_monitor.h>

#include <tazu/common/error.h>

struct tazu_crt_statistics_handler *tazu_crt_statistics_handler_new_http_connection_monitor(
    struct tazu_allocator *allocator, const struct tazu_http_connection_monitoring_options *options) {
    (void)allocator;
    (void)options;
    tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    return NULL;
}
