#ifndef TAZU_IO_TLS_CHANNEL_HANDLER_SHARED_H
#define TAZU_IO_TLS_CHANNEL_HANDLER_SHARED_H

/* What every TLS handler shares: negotiation timing, its statistics record and the negotiation time-out. */

#include <tazu/common/byte_buf.h>
#include <tazu/io/channel.h>
#include <tazu/io/statistics.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_tls_channel_handler_shared {
    uint32_t tls_timeout_ms; /* 0 = no time-out */
    struct tazu_channel_handler *handler;
    struct tazu_channel_task timeout_task;
    struct tazu_crt_statistics_tls stats;
};

/* Binds |shared| to |handler| (which must sit in a channel slot before negotiation starts). */
void tazu_tls_channel_handler_shared_init(
    struct tazu_tls_channel_handler_shared *shared, struct tazu_channel_handler *handler, uint32_t tls_timeout_ms);
void tazu_tls_channel_handler_shared_clean_up(struct tazu_tls_channel_handler_shared *shared);
/* First call only: marks the negotiation ongoing and, with a time-out, shuts the channel down with
 * TAZU_IO_TLS_NEGOTIATION_TIMEOUT if it has not completed by then. */
void tazu_on_drive_tls_negotiation(struct tazu_tls_channel_handler_shared *shared);
void tazu_on_tls_negotiation_completed(struct tazu_tls_channel_handler_shared *shared, int error_code);
/* Whether |buf| was filled (it has an allocator). */
bool tazu_tls_options_buf_is_set(const struct tazu_byte_buf *buf);

#ifdef __cplusplus
}
#endif

#endif
