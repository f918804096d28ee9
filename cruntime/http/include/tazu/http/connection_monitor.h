#ifndef TAZU_HTTP_CONNECTION_MONITOR_H
#define TAZU_HTTP_CONNECTION_MONITOR_H

/* Watching a client connection's throughput: below a minimum for too long while a request or response is in flight,
 * the channel is shut down with TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE. */

#include <tazu/common/allocator.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_array_list;
struct tazu_crt_statistics_handler;

/* Sees every sample: |connection_nonce| is the channel's address, |stats_list| the records of its handlers. */
typedef void(tazu_http_statistics_observer_fn)(
    size_t connection_nonce, const struct tazu_array_list *stats_list, void *user_data);

struct tazu_http_connection_monitoring_options {
    uint64_t minimum_throughput_bytes_per_second;           /* 0 disables the monitor */
    uint32_t allowable_throughput_failure_interval_seconds; /* 0 disables the monitor */
    tazu_http_statistics_observer_fn *statistics_observer_fn;
    void *statistics_observer_user_data;
};

/* False for NULL and for either limit 0. */
bool tazu_http_connection_monitoring_options_is_valid(const struct tazu_http_connection_monitoring_options *options);

/* A statistics handler for one channel, or NULL with the error raised. */
struct tazu_crt_statistics_handler *tazu_crt_statistics_handler_new_http_connection_monitor(
    struct tazu_allocator *allocator, const struct tazu_http_connection_monitoring_options *options);

#ifdef __cplusplus
}
#endif

#endif
