#ifndef TAZU_EVENT_STREAM_RPC_SERVER_H
#define TAZU_EVENT_STREAM_RPC_SERVER_H

/* The server end of event-stream RPC. A listener accepts socket channels (TLS optional) and turns each into a
 * connection ending in the event-stream channel handler; a connection can also be made on a channel the caller
 * already has. The server receives CONNECT, the user answers with CONNECT_ACK, and each new stream id the client
 * opens (one above the last) becomes a continuation offered through on_incoming_stream.
 *
 * Callbacks run on the connection's event-loop thread; sends, close and reference changes may come from any thread.
 * The last release of a connection must come before the event-loop group is destroyed. */

#include <tazu/event-stream/rpc.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_event_stream_rpc_server_listener;
struct tazu_event_stream_rpc_server_connection;
struct tazu_event_stream_rpc_server_continuation_token;

typedef void(tazu_event_stream_rpc_server_stream_continuation_fn)(
    struct tazu_event_stream_rpc_server_continuation_token *token,
    const struct tazu_event_stream_rpc_message_args *message_args,
    void *user_data);
/* Once, when the stream closes (terminate-stream flag either way, or connection shutdown). */
typedef void(tazu_event_stream_rpc_server_stream_continuation_closed_fn)(
    struct tazu_event_stream_rpc_server_continuation_token *token, void *user_data);

struct tazu_event_stream_rpc_server_stream_continuation_options {
    tazu_event_stream_rpc_server_stream_continuation_fn *on_continuation;
    tazu_event_stream_rpc_server_stream_continuation_closed_fn *on_continuation_closed;
    void *user_data;
};

/* A new stream: return 0 after filling |continuation_options| (both callbacks) to accept it, anything else to
 * refuse it (the connection then gets an internal error and closes). The first message follows through
 * on_continuation. A refusing callback must not keep the token. */
typedef int(tazu_event_stream_rpc_server_on_incoming_stream_fn)(
    struct tazu_event_stream_rpc_server_connection *connection,
    struct tazu_event_stream_rpc_server_continuation_token *token,
    struct tazu_byte_cursor operation_name,
    struct tazu_event_stream_rpc_server_stream_continuation_options *continuation_options,
    void *user_data);
/* Messages on stream 0, the CONNECT included; the user answers a CONNECT with a CONNECT_ACK. */
typedef void(tazu_event_stream_rpc_server_connection_protocol_message_fn)(
    struct tazu_event_stream_rpc_server_connection *connection,
    const struct tazu_event_stream_rpc_message_args *message_args,
    void *user_data);

struct tazu_event_stream_rpc_connection_options {
    tazu_event_stream_rpc_server_on_incoming_stream_fn *on_incoming_stream;
    tazu_event_stream_rpc_server_connection_protocol_message_fn *on_connection_protocol_message;
    void *user_data;
};

/* An accepted channel: with |error_code| 0, return 0 after filling |connection_options| (both callbacks) to keep the
 * connection (lent for the call), anything else to shut it down. With an error the connection is NULL. */
typedef int(tazu_event_stream_rpc_server_on_new_connection_fn)(
    struct tazu_event_stream_rpc_server_connection *connection,
    int error_code,
    struct tazu_event_stream_rpc_connection_options *connection_options,
    void *user_data);
/* Once per connection made by the listener, when its channel has shut down; its continuations are closed first. */
typedef void(tazu_event_stream_rpc_server_on_connection_shutdown_fn)(
    struct tazu_event_stream_rpc_server_connection *connection, int error_code, void *user_data);
typedef void(tazu_event_stream_rpc_server_on_listener_destroy_fn)(
    struct tazu_event_stream_rpc_server_listener *server, void *user_data);

struct tazu_event_stream_rpc_server_listener_options {
    const char *host_name;
    uint32_t port; /* 0 picks an ephemeral port */
    const struct tazu_socket_options *socket_options;
    const struct tazu_tls_connection_options *tls_options; /* NULL for plain TCP */
    struct tazu_server_bootstrap *bootstrap;
    tazu_event_stream_rpc_server_on_new_connection_fn *on_new_connection;
    tazu_event_stream_rpc_server_on_connection_shutdown_fn *on_connection_shutdown;
    tazu_event_stream_rpc_server_on_listener_destroy_fn *on_destroy; /* may be NULL */
    void *user_data;
};

/* A listening server, or NULL with the error set. */
struct tazu_event_stream_rpc_server_listener *tazu_event_stream_rpc_server_new_listener(
    struct tazu_allocator *allocator, struct tazu_event_stream_rpc_server_listener_options *options);
void tazu_event_stream_rpc_server_listener_acquire(struct tazu_event_stream_rpc_server_listener *listener);
/* The last release stops listening; on_destroy reports when the socket is gone. NULL is ignored. */
void tazu_event_stream_rpc_server_listener_release(struct tazu_event_stream_rpc_server_listener *listener);
uint32_t
tazu_event_stream_rpc_server_listener_get_bound_port(const struct tazu_event_stream_rpc_server_listener *listener);

/* A connection on |channel|, which must have a first slot; call on the channel's thread. The caller holds the one
 * reference returned and ends the connection with tazu_event_stream_rpc_server_connection_close. NULL with the error
 * set. */
struct tazu_event_stream_rpc_server_connection *tazu_event_stream_rpc_server_connection_from_existing_channel(
    struct tazu_event_stream_rpc_server_listener *server,
    struct tazu_channel *channel,
    const struct tazu_event_stream_rpc_connection_options *connection_options);

void tazu_event_stream_rpc_server_connection_acquire(struct tazu_event_stream_rpc_server_connection *connection);
/* NULL is ignored. */
void tazu_event_stream_rpc_server_connection_release(struct tazu_event_stream_rpc_server_connection *connection);
void *tazu_event_stream_rpc_server_connection_get_user_data(struct tazu_event_stream_rpc_server_connection *connection);
bool tazu_event_stream_rpc_server_connection_is_open(const struct tazu_event_stream_rpc_server_connection *connection);
/* Lets a caller resume the stream-id sequence after |id|. Channel thread only. */
void tazu_event_stream_rpc_server_override_last_stream_id(
    struct tazu_event_stream_rpc_server_connection *connection, int32_t id);
/* Shuts the channel down with |shutdown_error_code| (once). A connection made on an existing channel also closes its
 * continuations and drops the reference it holds on itself. */
void tazu_event_stream_rpc_server_connection_close(
    struct tazu_event_stream_rpc_server_connection *connection, int shutdown_error_code);

/* Sends on stream 0. Before the CONNECT_ACK only CONNECT_ACK and the error types may be sent
 * (TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR otherwise); a CONNECT_ACK without the accepted flag closes the
 * connection once written. A closed connection fails with TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED. */
int tazu_event_stream_rpc_server_connection_send_protocol_message(
    struct tazu_event_stream_rpc_server_connection *connection,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data);

void tazu_event_stream_rpc_server_continuation_acquire(struct tazu_event_stream_rpc_server_continuation_token *token);
/* NULL is ignored. */
void tazu_event_stream_rpc_server_continuation_release(struct tazu_event_stream_rpc_server_continuation_token *token);
bool tazu_event_stream_rpc_server_continuation_is_closed(
    const struct tazu_event_stream_rpc_server_continuation_token *token);
/* Sends on the continuation's stream; TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED once it is closed. */
int tazu_event_stream_rpc_server_continuation_send_message(
    struct tazu_event_stream_rpc_server_continuation_token *token,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data);

#ifdef __cplusplus
}
#endif

#endif
