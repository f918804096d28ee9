/*
 * Defines the records in which channel handlers count socket traffic and time TLS handshakes. Both
 * records open with a uint32_t category, so code holding a pointer to either can read that field
 * first and then choose the matching type.
 */
#ifndef TAZU_IO_STATISTICS_H
#define TAZU_IO_STATISTICS_H

/* Statistics records that channel handlers report to a tazu_crt_statistics_handler. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_crt_io_statistics_category {
    TAZU_CRT_STAT_CAT_SOCKET = 0x100,
    TAZU_CRT_STAT_CAT_TLS = 0x101,
};

enum tazu_tls_negotiation_status {
    TAZU_TLS_NEGOTIATION_STATUS_NONE = 0,
    TAZU_TLS_NEGOTIATION_STATUS_ONGOING = 1,
    TAZU_TLS_NEGOTIATION_STATUS_SUCCESS = 2,
    TAZU_TLS_NEGOTIATION_STATUS_FAILURE = 3,
};

struct tazu_crt_statistics_socket {
    uint32_t category;
    uint64_t bytes_read;
    uint64_t bytes_written;
};

struct tazu_crt_statistics_tls {
    uint32_t category;
    /* End minus start gives the handshake's duration in nanoseconds, which means something only
       after handshake_status has moved past TAZU_TLS_NEGOTIATION_STATUS_ONGOING. */
    uint64_t handshake_start_ns;
    uint64_t handshake_end_ns;
    enum tazu_tls_negotiation_status handshake_status;
};

int tazu_crt_statistics_socket_init(struct tazu_crt_statistics_socket *stats);
void tazu_crt_statistics_socket_cleanup(struct tazu_crt_statistics_socket *stats);
void tazu_crt_statistics_socket_reset(struct tazu_crt_statistics_socket *stats);
int tazu_crt_statistics_tls_init(struct tazu_crt_statistics_tls *stats);
void tazu_crt_statistics_tls_cleanup(struct tazu_crt_statistics_tls *stats);
void tazu_crt_statistics_tls_reset(struct tazu_crt_statistics_tls *stats);

#ifdef __cplusplus
}
#endif

#endif
