#ifndef TAZU_EVENT_STREAM_RPC_CLIENT_H
#define TAZU_EVENT_STREAM_RPC_CLIENT_H

/* The client end of event-stream RPC: a socket channel (TLS optional) ending in the event-stream channel handler.
 * The caller sends CONNECT, waits for CONNECT_ACK, then opens streams (continuations), each with an operation name.
 *
 * Callbacks run on the connection's event-loop thread; sends, activation, close and reference changes may come from
 * any thread. The reference made by connect belongs to the channel and goes with its shutdown: a caller keeping the
 * connection past on_connection_shutdown acquires its own. The last release must come before the event-loop group
 * is destroyed. */

#include <tazu/event-stream/rpc.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_event_stream_rpc_client_connection;
struct tazu_event_stream_rpc_client_continuation_token;

typedef void(tazu_event_stream_rpc_client_stream_continuation_fn)(
    struct tazu_event_stream_rpc_client_continuation_token *token,
    const struct tazu_event_stream_rpc_message_args *message_args,
    void *user_data);
/* Once, when the stream closes (terminate-stream flag either way, or connection shutdown); nothing follows it. */
typedef void(tazu_event_stream_rpc_client_stream_continuation_closed_fn)(
    struct tazu_event_stream_rpc_client_continuation_token *token, void *user_data);

struct tazu_event_stream_rpc_stream_continuation_options {
    tazu_event_stream_rpc_client_stream_continuation_fn *on_continuation;
    tazu_event_stream_rpc_client_stream_continuation_closed_fn *on_continuation_closed;
    void *user_data;
};

/* Exactly once: a connection when |error_code| is 0 (lent for the call), else NULL. */
typedef void(tazu_event_stream_rpc_client_on_connection_setup_fn)(
    struct tazu_event_stream_rpc_client_connection *connection, int error_code, void *user_data);
/* Messages on stream 0 (the CONNECT_ACK included). */
typedef void(tazu_event_stream_rpc_client_connection_protocol_message_fn)(
    struct tazu_event_stream_rpc_client_connection *connection,
    const struct tazu_event_stream_rpc_message_args *message_args,
    void *user_data);
/* Once, after a successful set-up, when the channel has shut down; every continuation has been closed before. */
typedef void(tazu_event_stream_rpc_client_on_connection_shutdown_fn)(
    struct tazu_event_stream_rpc_client_connection *connection, int error_code, void *user_data);

struct tazu_event_stream_rpc_client_connection_options {
    const char *host_name;
    uint32_t port;
    const struct tazu_socket_options *socket_options;
    const struct tazu_tls_connection_options *tls_options; /* NULL for plain TCP */
    struct tazu_client_bootstrap *bootstrap;
    tazu_event_stream_rpc_client_on_connection_setup_fn *on_connection_setup;
    tazu_event_stream_rpc_client_connection_protocol_message_fn *on_connection_protocol_message;
    tazu_event_stream_rpc_client_on_connection_shutdown_fn *on_connection_shutdown;
    void *user_data;
};

/* Starts connecting; the result arrives through on_connection_setup. Returns 0, or -1 with no callback. */
int tazu_event_stream_rpc_client_connection_connect(
    struct tazu_allocator *allocator, const struct tazu_event_stream_rpc_client_connection_options *conn_options);

void tazu_event_stream_rpc_client_connection_acquire(const struct tazu_event_stream_rpc_client_connection *connection);
/* NULL is ignored. */
void tazu_event_stream_rpc_client_connection_release(const struct tazu_event_stream_rpc_client_connection *connection);

/* Shuts the channel down with |shutdown_error_code| (once; later calls do nothing). */
void tazu_event_stream_rpc_client_connection_close(
    struct tazu_event_stream_rpc_client_connection *connection, int shutdown_error_code);
bool tazu_event_stream_rpc_client_connection_is_open(const struct tazu_event_stream_rpc_client_connection *connection);

/* Sends on stream 0. Before the CONNECT_ACK only CONNECT and the error types may be sent
 * (TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR otherwise); a closed connection fails with
 * TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED. */
int tazu_event_stream_rpc_client_connection_send_protocol_message(
    struct tazu_event_stream_rpc_client_connection *connection,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data);

/* A continuation that has no stream id until activated; the caller holds its one reference. */
struct tazu_event_stream_rpc_client_continuation_token *tazu_event_stream_rpc_client_connection_new_stream(
    struct tazu_event_stream_rpc_client_connection *connection,
    const struct tazu_event_stream_rpc_stream_continuation_options *continuation_options);

void *tazu_event_stream_rpc_client_continuation_get_user_data(
    struct tazu_event_stream_rpc_client_continuation_token *continuation);
void tazu_event_stream_rpc_client_continuation_acquire(
    const struct tazu_event_stream_rpc_client_continuation_token *continuation);
/* NULL is ignored. */
void tazu_event_stream_rpc_client_continuation_release(
    const struct tazu_event_stream_rpc_client_continuation_token *continuation);
bool tazu_event_stream_rpc_client_continuation_is_closed(
    const struct tazu_event_stream_rpc_client_continuation_token *continuation);

/* Gives the continuation the next stream id and sends its first message with the "operation" header. Fails with
 * TAZU_ERROR_INVALID_STATE when already activated, TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED on a closed
 * connection, or the send's error (the continuation then stays unactivated). */
int tazu_event_stream_rpc_client_continuation_activate(
    struct tazu_event_stream_rpc_client_continuation_token *continuation,
    struct tazu_byte_cursor operation_name,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data);

/* Sends on the continuation's stream: TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED when closed,
 * TAZU_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED before activation. */
int tazu_event_stream_rpc_client_continuation_send_message(
    struct tazu_event_stream_rpc_client_continuation_token *continuation,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data);

#ifdef __cplusplus
}
#endif

#endif
