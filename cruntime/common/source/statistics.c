/*
 * Forwards each call to the handler's function table, so that callers need not know the
 * implementation behind it.
 */
#include <tazu/common/statistics.h>

void tazu_crt_statistics_handler_process_statistics(
    struct tazu_crt_statistics_handler *handler,
    struct tazu_crt_statistics_sample_interval *interval,
    struct tazu_array_list *stats_list,
    void *context) {
    handler->vtable->process_statistics(handler, interval, stats_list, context);
}

uint64_t tazu_crt_statistics_handler_get_report_interval_ms(struct tazu_crt_statistics_handler *handler) {
    return handler->vtable->get_report_interval_ms(handler);
}

void tazu_crt_statistics_handler_destroy(struct tazu_crt_statistics_handler *handler) {
    /* Destroying accepts a NULL handler, and an implementation without a destroy entry is simply
       skipped. */
    if (handler != NULL && handler->vtable != NULL && handler->vtable->destroy != NULL) {
        handler->vtable->destroy(handler);
    }
}
