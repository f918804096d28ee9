/*
 * Fills in the counters for socket traffic and for a TLS handshake, tagging each record with its
 * category; neither record owns memory, so the cleanup functions have nothing to free.
 */
#include <tazu/io/statistics.h>

int tazu_crt_statistics_socket_init(struct tazu_crt_statistics_socket *stats) {
    stats->category = TAZU_CRT_STAT_CAT_SOCKET;
    stats->bytes_read = 0;
    stats->bytes_written = 0;
    return 0;
}

void tazu_crt_statistics_socket_cleanup(struct tazu_crt_statistics_socket *stats) {
    (void)stats;
}

void tazu_crt_statistics_socket_reset(struct tazu_crt_statistics_socket *stats) {
    stats->bytes_read = 0;
    stats->bytes_written = 0;
}

int tazu_crt_statistics_tls_init(struct tazu_crt_statistics_tls *stats) {
    stats->category = TAZU_CRT_STAT_CAT_TLS;
    stats->handshake_start_ns = 0;
    stats->handshake_end_ns = 0;
    stats->handshake_status = TAZU_TLS_NEGOTIATION_STATUS_NONE;
    return 0;
}

void tazu_crt_statistics_tls_cleanup(struct tazu_crt_statistics_tls *stats) {
    (void)stats;
}

/* Handshake times and status survive a reset, so code testing handshake_status keeps seeing the
   same state. */
void tazu_crt_statistics_tls_reset(struct tazu_crt_statistics_tls *stats) {
    (void)stats;
}
