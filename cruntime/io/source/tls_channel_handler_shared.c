/*
 * Tracks the progress of a TLS handshake for a channel handler and shuts the channel down if it
 * takes too long. The status in stats drives everything: it moves from NONE to ONGOING when
 * negotiation starts, then to SUCCESS or FAILURE on completion. Init must come first, and the
 * struct must outlive any scheduled timeout, since the task holds a pointer to it.
 */
#include <tazu/io/tls_channel_handler_shared.h>

#include <tazu/common/math.h>

static struct tazu_channel *s_channel(struct tazu_tls_channel_handler_shared *shared) {
    return shared->handler->slot->channel;
}

static void s_tls_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_tls_channel_handler_shared *shared = arg;
    /* Completion does not cancel the task, so a finished handshake is recognised here by its
       status and the channel is left open. */
    if (status != TAZU_TASK_STATUS_RUN_READY || shared->stats.handshake_status != TAZU_TLS_NEGOTIATION_STATUS_ONGOING) {
        return;
    }
    tazu_channel_shutdown(s_channel(shared), TAZU_IO_TLS_NEGOTIATION_TIMEOUT);
}

void tazu_tls_channel_handler_shared_init(
    struct tazu_tls_channel_handler_shared *shared, struct tazu_channel_handler *handler, uint32_t tls_timeout_ms) {
    shared->handler = handler;
    shared->tls_timeout_ms = tls_timeout_ms;
    tazu_crt_statistics_tls_init(&shared->stats);
    tazu_channel_task_init(&shared->timeout_task, s_tls_timeout_task, shared, "tls_timeout");
}

void tazu_tls_channel_handler_shared_clean_up(struct tazu_tls_channel_handler_shared *shared) {
    (void)shared;
}

void tazu_on_drive_tls_negotiation(struct tazu_tls_channel_handler_shared *shared) {
    /* Only the first call starts the clock and the timer; later calls return at once. */
    if (shared->stats.handshake_status != TAZU_TLS_NEGOTIATION_STATUS_NONE) {
        return;
    }
    shared->stats.handshake_status = TAZU_TLS_NEGOTIATION_STATUS_ONGOING;
    uint64_t now = 0;
    tazu_channel_current_clock_time(s_channel(shared), &now);
    shared->stats.handshake_start_ns = now;
    if (shared->tls_timeout_ms > 0) {
        /* 10000 ms becomes 10,000,000,000 ns. Saturating arithmetic keeps a huge timeout from
           wrapping round to a time already past. */
        uint64_t timeout_at = tazu_add_u64_saturating(now, tazu_mul_u64_saturating(shared->tls_timeout_ms, 1000000ULL));
        tazu_channel_schedule_task_future(s_channel(shared), &shared->timeout_task, timeout_at);
    }
}

void tazu_on_tls_negotiation_completed(struct tazu_tls_channel_handler_shared *shared, int error_code) {
    shared->stats.handshake_status =
        error_code ? TAZU_TLS_NEGOTIATION_STATUS_FAILURE : TAZU_TLS_NEGOTIATION_STATUS_SUCCESS;
    uint64_t now = 0;
    tazu_channel_current_clock_time(s_channel(shared), &now);
    shared->stats.handshake_end_ns = now;
}

/* Relies on the options having been zeroed at init, so that an untouched buffer has a NULL
   allocator. */
bool tazu_tls_options_buf_is_set(const struct tazu_byte_buf *buf) {
    return buf->allocator != NULL;
}
