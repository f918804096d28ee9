/*
 * Defines the interface through which a reporter passes batches of per-component statistics to a
 * pluggable handler. A handler pairs a function table with an opaque pointer, and the functions
 * declared at the end take that handler as their first argument. Each batch travels with the
 * interval it was sampled over.
 */
#ifndef TAZU_COMMON_STATISTICS_H
#define TAZU_COMMON_STATISTICS_H

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Beginning and end of one statistics sample, in milliseconds. */
struct tazu_crt_statistics_sample_interval {
    uint64_t begin_time_ms;
    uint64_t end_time_ms;
};

/* Needed before the table: a struct first named inside a parameter list would be a distinct type
   local to that prototype. */
struct tazu_crt_statistics_handler;

struct tazu_crt_statistics_handler_vtable {
    /* |stats_list| holds pointers to one statistics set per reporting component; |context| is the reporter. */
    void (*process_statistics)(
        struct tazu_crt_statistics_handler *handler,
        struct tazu_crt_statistics_sample_interval *interval,
        struct tazu_array_list *stats_list,
        void *context);
    void (*destroy)(struct tazu_crt_statistics_handler *handler);
    uint64_t (*get_report_interval_ms)(struct tazu_crt_statistics_handler *handler);
};

struct tazu_crt_statistics_handler {
    struct tazu_crt_statistics_handler_vtable *vtable;
    struct tazu_allocator *allocator;
    void *impl;
};

void tazu_crt_statistics_handler_process_statistics(
    struct tazu_crt_statistics_handler *handler,
    struct tazu_crt_statistics_sample_interval *interval,
    struct tazu_array_list *stats_list,
    void *context);

uint64_t tazu_crt_statistics_handler_get_report_interval_ms(struct tazu_crt_statistics_handler *handler);

/* NULL is ignored. */
void tazu_crt_statistics_handler_destroy(struct tazu_crt_statistics_handler *handler);

#ifdef __cplusplus
}
#endif

#endif
