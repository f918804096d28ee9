/*
 * Shuts down channels whose traffic stays too slow for too long. The constructor returns a handler
 * that sits inside a private state block, and the handler's table supplies the sampling period and
 * the function that receives each sample. A sample is reduced to bytes per second of busy time,
 * then judged or passed over depending on whether the same work was already under way. Slow
 * samples add to a failure clock, any other sample sets it back to zero, and the channel is shut
 * down once the clock passes the allowed span. Clock and stream ids carry over between samples, so
 * one handler must not be shared between channels.
 */
#include <tazu/http/connection_monitor.h>

#include <tazu/http/http.h>

#include <tazu/common/array_list.h>
#include <tazu/common/math.h>
#include <tazu/common/statistics.h>
#include <tazu/http/statistics.h>
#include <tazu/io/channel.h>
#include <tazu/io/statistics.h>

#define S_REPORT_INTERVAL_MS 1000

struct s_monitor {
    /* Embedded by value, with its impl pointing back at this block, so callers hold a pointer into
       the same allocation. */
    struct tazu_crt_statistics_handler handler;
    struct tazu_http_connection_monitoring_options options;
    /* Milliseconds of consecutive slow samples, not a point in time. */
    uint64_t throughput_failure_time_ms;
    /* Stream ids seen in the previous HTTP/1.1 sample; 0 means that no stream was in flight in
       that direction. */
    uint32_t last_incoming_stream_id;
    uint32_t last_outgoing_stream_id;
    uint64_t last_measured_throughput;
};

/* Both limits must be non-zero. The constructor does not call this; a monitor built with a zero
   limit ignores its samples instead. */
bool tazu_http_connection_monitoring_options_is_valid(const struct tazu_http_connection_monitoring_options *options) {
    if (options == NULL) {
        return false;
    }
    return options->allowable_throughput_failure_interval_seconds > 0 &&
           options->minimum_throughput_bytes_per_second > 0;
}

/* bytes per second over |ms| milliseconds, saturating; 0 for no time. */
static uint64_t s_rate(uint64_t bytes, uint64_t ms) {
    if (ms == 0) {
        return 0;
    }
    /* The product is formed in floating point because bytes * 1000 could wrap in 64 bits. For
       example, 500 bytes over 250 ms give 2000 bytes per second. */
    double rate = (double)bytes * 1000.0 / (double)ms;
    /* The constant is 2 to the power 64. Converting a double of that size or more to uint64_t is
       undefined, so the cast below is reached only for smaller values. */
    if (!(rate < 18446744073709551616.0)) {
        return UINT64_MAX;
    }
    return (uint64_t)rate;
}

static void s_process_statistics(
    struct tazu_crt_statistics_handler *handler,
    struct tazu_crt_statistics_sample_interval *interval,
    struct tazu_array_list *stats_list,
    void *context) {
    (void)interval;
    struct s_monitor *monitor = handler->impl;
    struct tazu_channel *channel = context;
    const struct tazu_http_connection_monitoring_options *options = &monitor->options;
    /* A zero limit turns the whole sample off, including the call to the observer. */
    if (options->minimum_throughput_bytes_per_second == 0 ||
        options->allowable_throughput_failure_interval_seconds == 0) {
        return;
    }

    uint64_t bytes_read = 0;
    uint64_t bytes_written = 0;
    uint64_t pending_read_ms = 0;
    uint64_t pending_write_ms = 0;
    uint32_t current_incoming_stream_id = 0;
    uint32_t current_outgoing_stream_id = 0;
    bool saw_http2 = false;
    bool http2_was_inactive = false;
    size_t count = tazu_array_list_length(stats_list);
    for (size_t i = 0; i < count; ++i) {
        uint32_t *category = NULL;
        if (tazu_array_list_get_at(stats_list, &category, i) || category == NULL) {
            continue;
        }
        switch (*category) {
            case TAZU_CRT_STAT_CAT_SOCKET: {
                /* The category is read from the start of the record, so the same pointer serves
                   for the whole record once its kind is known. */
                const struct tazu_crt_statistics_socket *socket = (const void *)category;
                /* Values are assigned rather than summed: with two records of one kind, the later
                   one in the list counts. */
                bytes_read = socket->bytes_read;
                bytes_written = socket->bytes_written;
                break;
            }
            case TAZU_CRT_STAT_CAT_HTTP1_CHANNEL: {
                const struct tazu_crt_statistics_http1_channel *h1 = (const void *)category;
                pending_read_ms = h1->pending_incoming_stream_ms;
                pending_write_ms = h1->pending_outgoing_stream_ms;
                current_incoming_stream_id = h1->current_incoming_stream_id;
                current_outgoing_stream_id = h1->current_outgoing_stream_id;
                break;
            }
            case TAZU_CRT_STAT_CAT_HTTP2_CHANNEL: {
                const struct tazu_crt_statistics_http2_channel *h2 = (const void *)category;
                pending_read_ms = h2->pending_incoming_stream_ms;
                pending_write_ms = h2->pending_outgoing_stream_ms;
                http2_was_inactive |= h2->was_inactive;
                saw_http2 = true;
                break;
            }
            default:
                break;
        }
    }

    if (options->statistics_observer_fn != NULL) {
        options->statistics_observer_fn((size_t)channel, stats_list, options->statistics_observer_user_data);
    }

    /* Each direction is divided by its own busy time, not by the sampling period, so idle time
       does not look like slowness. 3000 bytes written in 500 ms and 1000 read in 1000 ms give 6000
       + 1000 = 7000. A direction without busy time adds 0. */
    uint64_t throughput =
        tazu_add_u64_saturating(s_rate(bytes_written, pending_write_ms), s_rate(bytes_read, pending_read_ms));
    /* The directions can be busy at the same time, so the longer one is taken; their sum could
       count the same moment twice. */
    uint64_t sample_ms = pending_read_ms > pending_write_ms ? pending_read_ms : pending_write_ms;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL,
        "id=%p: channel throughput - %llu bytes per second",
        (void *)channel,
        (unsigned long long)throughput);

    /* An HTTP/1.1 sample counts only when the same stream was in flight at the previous sample too. */
    bool check = false;
    /* HTTP/2 carries no stream ids into this decision; a sample counts unless a record reported
       inactivity. */
    if (saw_http2) {
        monitor->last_measured_throughput = throughput;
        check = !http2_was_inactive;
    } else if (current_incoming_stream_id != 0 && current_incoming_stream_id == monitor->last_incoming_stream_id) {
        monitor->last_outgoing_stream_id = current_outgoing_stream_id;
        monitor->last_measured_throughput = throughput;
        check = true;
    } else if (current_outgoing_stream_id == 0) {
        monitor->last_incoming_stream_id = current_incoming_stream_id;
        monitor->last_outgoing_stream_id = 0;
        monitor->last_measured_throughput = throughput;
    } else {
        /* Compare before the assignments below, which would otherwise make the ids match every
           time. */
        check = current_outgoing_stream_id == monitor->last_outgoing_stream_id;
        monitor->last_incoming_stream_id = current_incoming_stream_id;
        monitor->last_outgoing_stream_id = current_outgoing_stream_id;
        monitor->last_measured_throughput = throughput;
    }

    if (!check) {
        TAZU_LOGF_TRACE(TAZU_LS_IO_CHANNEL, "id=%p: channel throughput does not need to be checked", (void *)channel);
        monitor->throughput_failure_time_ms = 0;
        return;
    }
    if (throughput >= options->minimum_throughput_bytes_per_second) {
        monitor->throughput_failure_time_ms = 0;
        return;
    }
    monitor->throughput_failure_time_ms = tazu_add_u64_saturating(monitor->throughput_failure_time_ms, sample_ms);
    TAZU_LOGF_INFO(
        TAZU_LS_IO_CHANNEL,
        "id=%p: Channel low throughput warning.  Currently %llu milliseconds of consecutive failure time",
        (void *)channel,
        (unsigned long long)monitor->throughput_failure_time_ms);
    uint64_t allowed_ms = (uint64_t)options->allowable_throughput_failure_interval_seconds * 1000ULL;
    /* The comparison is strict. With 2 seconds allowed and slow samples of 1000 ms, the clock
       reads 1000, then 2000, which is still tolerated, and the third sample's 3000 shuts the
       channel down. */
    if (monitor->throughput_failure_time_ms > allowed_ms) {
        TAZU_LOGF_INFO(
            TAZU_LS_IO_CHANNEL,
            "id=%p: Channel low throughput threshold exceeded (< %llu bytes per second for more than %u seconds).  "
            "Shutting down.",
            (void *)channel,
            (unsigned long long)options->minimum_throughput_bytes_per_second,
            options->allowable_throughput_failure_interval_seconds);
        tazu_channel_shutdown(channel, TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE);
    }
}

/* The handler lies inside the block that impl points to, so this one release frees both and the
   handler pointer is dead afterwards. */
static void s_destroy(struct tazu_crt_statistics_handler *handler) {
    tazu_mem_release(handler->allocator, handler->impl);
}

static uint64_t s_get_report_interval_ms(struct tazu_crt_statistics_handler *handler) {
    (void)handler;
    return S_REPORT_INTERVAL_MS;
}

static struct tazu_crt_statistics_handler_vtable s_monitor_vtable = {
    .process_statistics = s_process_statistics,
    .destroy = s_destroy,
    .get_report_interval_ms = s_get_report_interval_ms,
};

struct tazu_crt_statistics_handler *tazu_crt_statistics_handler_new_http_connection_monitor(
    struct tazu_allocator *allocator, const struct tazu_http_connection_monitoring_options *options) {
    /* Zeroed memory is the starting state: no failure time and no remembered streams, so the first
       HTTP/1.1 sample is never judged. */
    struct s_monitor *monitor = tazu_mem_calloc(allocator, 1, sizeof(struct s_monitor));
    monitor->handler.vtable = &s_monitor_vtable;
    monitor->handler.allocator = allocator;
    monitor->handler.impl = monitor;
    /* The options are copied, so the caller's struct may go away; the observer's user data is
       still just a pointer and must outlive the monitor. */
    monitor->options = *options;
    return &monitor->handler;
}
