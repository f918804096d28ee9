#ifndef TAZU_IO_CHANNEL_BOOTSTRAP_PRIVATE_H
#define TAZU_IO_CHANNEL_BOOTSTRAP_PRIVATE_H

/* What the client bootstrap (client_bootstrap.c) and the server bootstrap (server_bootstrap.c) share, in
 * channel_bootstrap.c: installing the socket and TLS handlers on a connection's channel, and the TLS callbacks that
 * report set-up once negotiation succeeded. */

#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/tls_channel_handler.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Our copy of the caller's TLS options (whose callbacks are ours) and the caller's callbacks. */
struct tazu_bootstrap_tls_forwarding {
    struct tazu_tls_connection_options options;
    tazu_tls_on_data_read_fn *user_on_data_read;
    tazu_tls_on_negotiation_result_fn *user_on_negotiation_result;
    tazu_tls_on_error_fn *user_on_error;
    void *user_data;
    const void *bootstrap; /* for the log */
    /* Reports the set-up of |connection| once its negotiation succeeded. */
    void (*on_negotiated)(void *connection, struct tazu_channel *channel);
};

/* What a TLS handler's user data points to: one connection and the forwarding it follows. It lives as long as the
 * connection's record, which outlives the handler. */
struct tazu_bootstrap_tls_route {
    const struct tazu_bootstrap_tls_forwarding *forwarding;
    void *connection;
};

/* Puts the socket handler in the channel's first slot. On failure, whatever was installed goes with the channel. */
int tazu_bootstrap_install_socket_handler(
    const void *bootstrap, struct tazu_allocator *allocator, struct tazu_channel *channel, struct tazu_socket *socket);

/* The channel goes first: its socket handler still refers to the socket. */
void tazu_bootstrap_destroy_channel_and_socket(
    struct tazu_allocator *allocator, struct tazu_channel *channel, struct tazu_socket *socket);

/* Copies the caller's |options| into |tls| with our callbacks in front of theirs; each connection then sets
 * options.user_data to its route. An ALPN callback on the bootstrap makes the handler advertise the protocol list. */
int tazu_bootstrap_tls_forwarding_init(
    struct tazu_bootstrap_tls_forwarding *tls,
    const struct tazu_tls_connection_options *options,
    const void *bootstrap,
    bool advertise_alpn,
    void (*on_negotiated)(void *connection, struct tazu_channel *channel));

/* Appends a TLS handler (and, with an ALPN callback, an ALPN handler right of it) to a channel whose socket handler
 * is in place. Returns the TLS handler, or NULL with the error set; whatever was installed goes with the channel. */
struct tazu_channel_handler *tazu_bootstrap_install_tls_stack(
    const void *bootstrap,
    struct tazu_allocator *allocator,
    struct tazu_channel *channel,
    struct tazu_tls_connection_options *tls_options,
    tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated,
    void *alpn_user_data,
    bool is_server);

#ifdef __cplusplus
}
#endif

#endif
