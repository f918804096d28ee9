#ifndef TAZU_IO_ALPN_HANDLER_H
#define TAZU_IO_ALPN_HANDLER_H

/* Sits right of the TLS handler, waits for the negotiated-protocol message and replaces itself with the handler the
 * caller picks for that protocol. */

#include <tazu/io/channel_bootstrap.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The tag of the read message a TLS handler sends after negotiating ALPN; its data is a struct tazu_byte_buf. */
#define TAZU_TLS_NEGOTIATED_PROTOCOL_MESSAGE 1

struct tazu_channel_handler *tazu_tls_alpn_handler_new(
    struct tazu_allocator *allocator, tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
