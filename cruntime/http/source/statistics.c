/*
 * Prepares and clears the records in which HTTP/1 and HTTP/2 channels keep their stream
 * statistics: init zeroes the whole record and then tags it with its category, while reset clears
 * the measurements and leaves the tag.
 */
#include <tazu/http/statistics.h>

#include <tazu/common/zero.h>

int tazu_crt_statistics_http1_channel_init(struct tazu_crt_statistics_http1_channel *stats) {
    TAZU_ZERO_STRUCT(*stats);
    /* The tag is written after the zeroing, which would otherwise wipe it. */
    stats->category = TAZU_CRT_STAT_CAT_HTTP1_CHANNEL;
    return 0;
}

void tazu_crt_statistics_http1_channel_cleanup(struct tazu_crt_statistics_http1_channel *stats) {
    (void)stats;
}

void tazu_crt_statistics_http1_channel_reset(struct tazu_crt_statistics_http1_channel *stats) {
    stats->pending_outgoing_stream_ms = 0;
    stats->pending_incoming_stream_ms = 0;
    stats->current_outgoing_stream_id = 0;
    stats->current_incoming_stream_id = 0;
}

int tazu_crt_statistics_http2_channel_init(struct tazu_crt_statistics_http2_channel *stats) {
    TAZU_ZERO_STRUCT(*stats);
    stats->category = TAZU_CRT_STAT_CAT_HTTP2_CHANNEL;
    return 0;
}

void tazu_crt_statistics_http2_channel_reset(struct tazu_crt_statistics_http2_channel *stats) {
    stats->pending_outgoing_stream_ms = 0;
    stats->pending_incoming_stream_ms = 0;
    stats->was_inactive = false;
}
