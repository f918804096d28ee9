#ifndef TAZU_HTTP_STATISTICS_H
#define TAZU_HTTP_STATISTICS_H

/* Statistics records that HTTP connections report through their channel. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_crt_http_statistics_category {
    TAZU_CRT_STAT_CAT_HTTP1_CHANNEL = 0x200,
    TAZU_CRT_STAT_CAT_HTTP2_CHANNEL = 0x201,
};

struct tazu_crt_statistics_http1_channel {
    uint32_t category;
    uint64_t pending_outgoing_stream_ms;
    uint64_t pending_incoming_stream_ms;
    uint32_t current_outgoing_stream_id; /* 0: none */
    uint32_t current_incoming_stream_id; /* 0: none */
};

struct tazu_crt_statistics_http2_channel {
    uint32_t category;
    uint64_t pending_outgoing_stream_ms;
    uint64_t pending_incoming_stream_ms;
    bool was_inactive;
};

/* Init writes the category and zeroes the counters; reset zeroes the counters only. Init returns 0. */
int tazu_crt_statistics_http1_channel_init(struct tazu_crt_statistics_http1_channel *stats);
void tazu_crt_statistics_http1_channel_cleanup(struct tazu_crt_statistics_http1_channel *stats);
void tazu_crt_statistics_http1_channel_reset(struct tazu_crt_statistics_http1_channel *stats);
int tazu_crt_statistics_http2_channel_init(struct tazu_crt_statistics_http2_channel *stats);
void tazu_crt_statistics_http2_channel_reset(struct tazu_crt_statistics_http2_channel *stats);

#ifdef __cplusplus
}
#endif

#endif
