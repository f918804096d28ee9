/*
 * Runs the server side of an RPC protocol over event-stream messages: a listener accepts channels,
 * a connection sits on a channel, and a continuation token stands for one numbered stream. Input
 * passes from s_on_message_received to s_route_message, which enforces the connect handshake and
 * stream numbering before it calls user callbacks. Output goes through s_send and finishes in
 * s_on_message_written. Lifetimes rest on reference counts: a token keeps its connection and a
 * connection keeps its listener. Tokens in the table thus keep their connection alive, so closing
 * must empty the table before the connection can go.
 */
#include <tazu/event-stream/rpc_server.h>

#include <tazu/common/atomics.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/logging.h>
#include <tazu/common/task_scheduler.h>
#include <tazu/event-stream/channel_handler.h>

#include "private/channel_handler_private.h"
#include "private/rpc_private.h"

#include <string.h>

#define S_LS TAZU_LS_EVENT_STREAM_RPC_SERVER

/* A received CONNECT moves the state from 0 to 1, and sending the connect ack sets it to 2. Until
   it is 2, s_route_message answers anything but a CONNECT with a protocol error. */
enum s_handshake_state {
    S_HANDSHAKE_NOT_STARTED = 0,
    S_HANDSHAKE_CONNECT_RECEIVED = 1,
    S_HANDSHAKE_COMPLETED = 2,
};

/* Shared by the user and by the connections made on it, each of which holds a reference. The
   memory outlives the last release until the bootstrap reports the socket listener destroyed. */
struct tazu_event_stream_rpc_server_listener {
    struct tazu_allocator *allocator;
    struct tazu_socket *listener;
    struct tazu_server_bootstrap *bootstrap;
    struct tazu_atomic_var ref_count;
    tazu_event_stream_rpc_server_on_new_connection_fn *on_new_connection;
    /* May be NULL, unlike on_new_connection, which is required at creation. */
    tazu_event_stream_rpc_server_on_connection_shutdown_fn *on_connection_shutdown;
    /* May be NULL. It runs just before the memory is freed, so the callback may still read the
       listener but must not keep the pointer. */
    tazu_event_stream_rpc_server_on_listener_destroy_fn *on_destroy;
    bool initialized;
    void *user_data;
};

/* Begins with one reference that stands for the live channel. On an accepted channel
   s_on_connection_shutdown drops it; on an existing channel
   tazu_event_stream_rpc_server_connection_close leads to its release. */
struct tazu_event_stream_rpc_server_connection {
    struct tazu_allocator *allocator;
    /* Touched only on the channel's thread; removing an entry destroys its continuation. */
    struct tazu_hash_table continuation_table;
    /* A counted reference, taken when the handler is in place and given back in
       s_destroy_connection. */
    struct tazu_event_stream_rpc_server_listener *server;
    struct tazu_atomic_var ref_count;
    tazu_event_stream_rpc_server_on_incoming_stream_fn *on_incoming_stream;
    tazu_event_stream_rpc_server_connection_protocol_message_fn *on_connection_protocol_message;
    struct tazu_channel *channel;
    struct tazu_channel_handler *event_stream_handler;
    /* Highest stream id accepted so far. It starts at 0 from the zeroed allocation, so the first
       stream a peer opens has to be 1. */
    uint32_t latest_stream_id;
    void *user_data;
    /* 1 from creation until close or channel shutdown sets it to 0; it does not go back to 1. The
       exchange on it in the close function lets a single caller do the closing work. */
    struct tazu_atomic_var is_open;
    struct tazu_atomic_var handshake_state;
    /* Set once the callbacks from on_new_connection are stored. s_on_message_received reads it as
       proof that those callbacks can be called. */
    bool user_accepted;
    /* Made by tazu_event_stream_rpc_server_connection_from_existing_channel: no bootstrap reports its shutdown. */
    bool on_existing_channel;
    /* Records that a hold on the channel was taken and has to be released. The hold keeps the
       channel pointer usable after shutdown for as long as the connection exists. */
    bool holds_channel;
    /* Channel thread only: a connection-level error went out, so further input is not routed. */
    bool error_sent;
    /* Embedded so that closing from another thread needs no allocation. The connection's initial
       reference is still held until the task has run, which keeps this memory valid. */
    struct tazu_task close_task;
};

/* Starts with one reference, owned by the continuation table. It also holds a reference on its
   connection, whose allocator is needed to free it. */
struct tazu_event_stream_rpc_server_continuation_token {
    /* The table's key points at this field, so the value must not change, and the token must not
       be freed, while its entry is in the table. */
    uint32_t stream_id;
    struct tazu_event_stream_rpc_server_connection *connection;
    /* NULL until the user has accepted the stream. Sending on the token before then is a fatal
       assertion. */
    tazu_event_stream_rpc_server_stream_continuation_fn *continuation_fn;
    /* Still NULL when a stream is refused, which is how s_destroy_continuation knows to stay
       silent for a stream the user never took. */
    tazu_event_stream_rpc_server_stream_continuation_closed_fn *closed_fn;
    void *user_data;
    struct tazu_atomic_var ref_count;
    /* Set when the stream ends, either by a terminate flag in one direction or by removal from the
       table. Later sends on the token then fail with a stream-closed error. */
    struct tazu_atomic_var is_closed;
};

/* State of one outgoing message from s_send until s_on_message_written frees it. The encoded
   message lives inside, so the record must survive until the write has finished. */
struct s_send_record {
    struct tazu_allocator *allocator;
    struct tazu_event_stream_message message;
    int32_t message_type;
    struct tazu_event_stream_rpc_server_connection *connection;
    /* NULL for connection-level messages, which use stream 0. Otherwise the record owns a
       reference to it. */
    struct tazu_event_stream_rpc_server_continuation_token *continuation;
    tazu_event_stream_rpc_message_flush_fn *flush_fn;
    void *user_data;
    /* The message carries the terminate-stream flag, so its stream is closed when the write
       completes and not when it is queued. */
    bool end_stream;
    /* Set for a connect ack without the accepted flag: the peer is sent the refusal first, and the
       connection closes after the write. */
    bool terminate_connection;
};

/* ---- listener ---- */

static void s_on_listener_destroyed(struct tazu_server_bootstrap *bootstrap, void *user_data) {
    (void)bootstrap;
    struct tazu_event_stream_rpc_server_listener *server = user_data;
    TAZU_LOGF_INFO(S_LS, "id=%p: destroying server", (void *)server);
    if (server->on_destroy != NULL) {
        server->on_destroy(server, server->user_data);
    }
    tazu_mem_release(server->allocator, server);
}

void tazu_event_stream_rpc_server_listener_acquire(struct tazu_event_stream_rpc_server_listener *server) {
    size_t count = tazu_atomic_fetch_add(&server->ref_count, 1) + 1;
    TAZU_LOGF_TRACE(S_LS, "id=%p: server acquired, new ref count is %zu.", (void *)server, count);
}

/* Dropping the last reference only starts the teardown: it asks the bootstrap to destroy the
   socket listener, and s_on_listener_destroyed frees the memory later. NULL is accepted. */
void tazu_event_stream_rpc_server_listener_release(struct tazu_event_stream_rpc_server_listener *server) {
    if (server == NULL) {
        return;
    }
    size_t previous = tazu_atomic_fetch_sub(&server->ref_count, 1);
    TAZU_FATAL_ASSERT(previous != 0);
    TAZU_LOGF_TRACE(S_LS, "id=%p: server released, new ref count is %zu.", (void *)server, previous - 1);
    if (previous == 1) {
        TAZU_LOGF_INFO(S_LS, "id=%p: destroying server", (void *)server);
        tazu_server_bootstrap_destroy_socket_listener(server->bootstrap, server->listener);
    }
}

uint32_t
tazu_event_stream_rpc_server_listener_get_bound_port(const struct tazu_event_stream_rpc_server_listener *server) {
    struct tazu_socket_endpoint address;
    memset(&address, 0, sizeof(address));
    /* A failed lookup is reported as port 0, so callers cannot tell the error code from the return
       value alone. */
    if (tazu_socket_get_bound_address(server->listener, &address)) {
        return 0;
    }
    return address.port;
}

/* ---- references ---- */

static void s_destroy_connection(struct tazu_event_stream_rpc_server_connection *connection) {
    TAZU_LOGF_DEBUG(S_LS, "id=%p: destroying connection.", (void *)connection);
    if (connection->holds_channel) {
        tazu_channel_release_hold(connection->channel);
    }
    tazu_hash_table_clean_up(&connection->continuation_table);
    /* May drop the listener's last reference and so start its teardown. A listener released by its
       user thus stays until its last connection has gone. */
    tazu_event_stream_rpc_server_listener_release(connection->server);
    tazu_mem_release(connection->allocator, connection);
}

void tazu_event_stream_rpc_server_connection_acquire(struct tazu_event_stream_rpc_server_connection *connection) {
    size_t count = tazu_atomic_fetch_add(&connection->ref_count, 1) + 1;
    TAZU_LOGF_TRACE(S_LS, "id=%p: connection acquired, new ref count is %zu.", (void *)connection, count);
}

void tazu_event_stream_rpc_server_connection_release(struct tazu_event_stream_rpc_server_connection *connection) {
    if (connection == NULL) {
        return;
    }
    size_t previous = tazu_atomic_fetch_sub(&connection->ref_count, 1);
    /* The previous value is checked, so a release on a count that is already 0 stops the process
       instead of wrapping the unsigned count round. */
    TAZU_FATAL_ASSERT_WITH_TEXT(previous != 0, "Connection ref count has gone negative");
    TAZU_LOGF_TRACE(S_LS, "id=%p: connection released, new ref count is %zu.", (void *)connection, previous - 1);
    if (previous == 1) {
        s_destroy_connection(connection);
    }
}

void tazu_event_stream_rpc_server_continuation_acquire(struct tazu_event_stream_rpc_server_continuation_token *token) {
    size_t count = tazu_atomic_fetch_add(&token->ref_count, 1) + 1;
    TAZU_LOGF_TRACE(S_LS, "id=%p: continuation acquired, new ref count is %zu.", (void *)token, count);
}

void tazu_event_stream_rpc_server_continuation_release(struct tazu_event_stream_rpc_server_continuation_token *token) {
    if (token == NULL) {
        return;
    }
    size_t previous = tazu_atomic_fetch_sub(&token->ref_count, 1);
    TAZU_FATAL_ASSERT_WITH_TEXT(previous != 0, "Continuation ref count has gone negative");
    TAZU_LOGF_TRACE(S_LS, "id=%p: continuation released, new ref count is %zu.", (void *)token, previous - 1);
    if (previous == 1) {
        TAZU_LOGF_DEBUG(S_LS, "id=%p: destroying continuation.", (void *)token);
        /* Read before the token is freed, since the pointer is stored in the token. The
           connection's reference goes last because its allocator frees the token, and that release
           may destroy the connection. */
        struct tazu_event_stream_rpc_server_connection *connection = token->connection;
        tazu_mem_release(connection->allocator, token);
        tazu_event_stream_rpc_server_connection_release(connection);
    }
}

void *
tazu_event_stream_rpc_server_connection_get_user_data(struct tazu_event_stream_rpc_server_connection *connection) {
    return connection->user_data;
}

bool tazu_event_stream_rpc_server_connection_is_open(const struct tazu_event_stream_rpc_server_connection *connection) {
    return tazu_atomic_load_int(&connection->is_open) == 1;
}

/* Moves the point from which new streams are counted. After an override with 10, a message for
   stream 11 opens a stream, while one for 10 or below must match an existing continuation. */
void tazu_event_stream_rpc_server_override_last_stream_id(
    struct tazu_event_stream_rpc_server_connection *connection, int32_t id) {
    connection->latest_stream_id = (uint32_t)id;
}

bool tazu_event_stream_rpc_server_continuation_is_closed(
    const struct tazu_event_stream_rpc_server_continuation_token *token) {
    return tazu_atomic_load_int(&token->is_closed) == 1;
}

/* ---- continuation table ---- */

/* The table's destroy callback: the continuation is closed and the table's reference goes. */
static void s_destroy_continuation(void *value) {
    struct tazu_event_stream_rpc_server_continuation_token *token = value;
    TAZU_LOGF_DEBUG(S_LS, "id=%p: destroying continuation", (void *)token);
    /* Marked closed before the callback runs, so a send on this token from inside closed_fn is
       rejected. */
    tazu_atomic_store_int(&token->is_closed, 1);
    if (token->closed_fn != NULL) {
        token->closed_fn(token, token->user_data);
    }
    /* Gives up the table's reference. The token itself lives on if the user or a pending send
       record still holds one. */
    tazu_event_stream_rpc_server_continuation_release(token);
}

static void s_remove_continuation(
    struct tazu_event_stream_rpc_server_connection *connection,
    struct tazu_event_stream_rpc_server_continuation_token *token) {
    /* Copied to the stack because removal can free the token, and the key passed to the table must
       not sit in freed memory. */
    uint32_t stream_id = token->stream_id;
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&connection->continuation_table, &stream_id, &element);
    /* The entry has to be this very token. Stream ids can be reused after
       tazu_event_stream_rpc_server_override_last_stream_id, and a late call for an old token must
       not remove a newer one under the same id. A token that has already left the table is simply
       ignored. */
    if (element != NULL && element->value == token) {
        tazu_hash_table_remove(&connection->continuation_table, &stream_id, NULL, NULL);
    }
}

/* Destroys every continuation. The entries leave the connection's table first, so a closed callback that sends on
 * another stream finds no half-cleared table. */
static void s_clear_continuations(struct tazu_event_stream_rpc_server_connection *connection) {
    struct tazu_hash_table old_table;
    if (tazu_hash_table_init(
            &old_table,
            connection->allocator,
            64,
            tazu_event_stream_rpc_hash_streamid,
            tazu_event_stream_rpc_streamid_eq,
            NULL,
            s_destroy_continuation)) {
        /* Without a second table the entries are destroyed in place. The continuations still have
           to go, as their references would otherwise keep the connection alive. */
        tazu_hash_table_clear(&connection->continuation_table);
        return;
    }
    /* After the swap the connection owns the new, empty table and old_table owns the entries.
       Cleaning up old_table then runs s_destroy_continuation on each. */
    tazu_hash_table_swap(&old_table, &connection->continuation_table);
    tazu_hash_table_clean_up(&old_table);
}

/* ---- sending ---- */

static void s_on_message_written(struct tazu_event_stream_message *message, int error_code, void *user_data) {
    (void)message;
    struct s_send_record *record = user_data;
    struct tazu_event_stream_rpc_server_connection *connection = record->connection;
    TAZU_LOGF_TRACE(
        S_LS, "id=%p: message flushed to channel with error %s", (void *)connection, tazu_error_name(error_code));
    if (record->message_type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK) {
        TAZU_LOGF_TRACE(S_LS, "id=%p: connect ack message flushed to wire", (void *)connection);
    }
    if (record->end_stream) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "id=%p: end_stream flag for continuation %p was set, closing",
            (void *)connection,
            (void *)record->continuation);
        /* Done before flush_fn runs, so the user's flush callback already sees the stream as
           closed. A failed write closes it as well, since error_code is not consulted. */
        tazu_atomic_store_int(&record->continuation->is_closed, 1);
        /* Off the channel's thread only when the write was cancelled at once: the channel has shut down, and the
         * connection's shutdown clears the table itself. */
        if (tazu_channel_thread_is_callers_thread(connection->channel)) {
            s_remove_continuation(connection, record->continuation);
        }
    }
    if (record->flush_fn != NULL) {
        record->flush_fn(error_code, record->user_data);
    }
    if (record->terminate_connection) {
        TAZU_LOGF_INFO(S_LS, "id=%p: terminate connection flag was set. closing", (void *)connection);
        /* Follows flush_fn, so the user hears about the refused ack before the shutdown begins. */
        tazu_event_stream_rpc_server_connection_close(connection, TAZU_OP_SUCCESS);
    }
    tazu_event_stream_message_clean_up(&record->message);
    tazu_event_stream_rpc_server_continuation_release(record->continuation);
    tazu_mem_release(record->allocator, record);
    /* Has to be the last step: the connection may be destroyed here, and everything above still
       uses it. */
    tazu_event_stream_rpc_server_connection_release(connection);
}

/* Common path for both public send functions. It checks the handshake, builds a record, encodes
   the message into it and hands it to the channel handler. On error nothing was queued and
   flush_fn is not called, so the caller must deal with the failure itself. */
static int s_send(
    struct tazu_event_stream_rpc_server_connection *connection,
    struct tazu_event_stream_rpc_server_continuation_token *continuation,
    const struct tazu_event_stream_rpc_message_args *message_args,
    int32_t stream_id,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data) {
    size_t handshake = tazu_atomic_load_int(&connection->handshake_state);
    TAZU_LOGF_TRACE(S_LS, "id=%p: connect handshake state %zu", (void *)connection, handshake);
    /* Relies on the numeric order of the message types: before the handshake completes, those up
       to and including CONNECT are held back. Types above it pass, which the connect ack needs,
       being the message that completes the handshake. */
    if (handshake != S_HANDSHAKE_COMPLETED &&
        message_args->message_type <= TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT) {
        TAZU_LOGF_TRACE(
            S_LS,
            "id=%p: invalid state, a message was received prior to connect handshake completion",
            (void *)connection);
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
    }
    struct s_send_record *record = tazu_mem_calloc(connection->allocator, 1, sizeof(*record));
    record->allocator = connection->allocator;
    record->message_type = message_args->message_type;
    record->connection = connection;
    record->flush_fn = flush_fn;
    record->user_data = user_data;
    if (continuation != NULL) {
        record->continuation = continuation;
        tazu_event_stream_rpc_server_continuation_acquire(continuation);
        /* The flag counts only together with a continuation. On a connection-level message it has
           no effect here, since there is no stream to end. */
        if (message_args->message_flags & TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_TERMINATE_STREAM) {
            TAZU_LOGF_DEBUG(
                S_LS, "id=%p: continuation with terminate stream flag was specified closing", (void *)continuation);
            record->end_stream = true;
        }
    }
    if (message_args->message_type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK) {
        TAZU_LOGF_INFO(
            S_LS, "id=%p: sending connect ack message, the connect handshake is completed", (void *)connection);
        /* The state changes when the ack is handed over, not when it is flushed, so messages sent
           right after the ack pass the check above. A refusing ack sets it too, and
           terminate_connection then ends the connection. */
        tazu_atomic_store_int(&connection->handshake_state, S_HANDSHAKE_COMPLETED);
        if (!(message_args->message_flags & TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_CONNECTION_ACCEPTED)) {
            TAZU_LOGF_DEBUG(S_LS, "id=%p: connection ack was rejected closing connection", (void *)connection);
            record->terminate_connection = true;
        }
    }
    if (tazu_event_stream_rpc_encode(&record->message, connection->allocator, message_args, stream_id, NULL)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: initialization of message failed with error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        /* The connection's reference has not been taken yet, so only the token's is returned. For
           a connection-level message the token is NULL, which the release accepts. */
        tazu_event_stream_rpc_server_continuation_release(record->continuation);
        tazu_mem_release(record->allocator, record);
        return TAZU_OP_ERR;
    }
    /* Taken before the write, as s_on_message_written may run at once and releases this reference. */
    tazu_event_stream_rpc_server_connection_acquire(connection);
    tazu_event_stream_channel_handler_write_message(
        connection->event_stream_handler, &record->message, s_on_message_written, record);
    return TAZU_OP_SUCCESS;
}

int tazu_event_stream_rpc_server_connection_send_protocol_message(
    struct tazu_event_stream_rpc_server_connection *connection,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data) {
    if (!tazu_event_stream_rpc_server_connection_is_open(connection)) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED);
    }
    return s_send(connection, NULL, message_args, 0, flush_fn, user_data);
}

int tazu_event_stream_rpc_server_continuation_send_message(
    struct tazu_event_stream_rpc_server_continuation_token *token,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data) {
    /* continuation_fn is filled in after on_incoming_stream has returned, so a user who sends on
       the token from inside that callback stops the process here. The first place to answer is the
       continuation callback. */
    TAZU_FATAL_ASSERT(token->continuation_fn != NULL);
    if (tazu_event_stream_rpc_server_continuation_is_closed(token)) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED);
    }
    return s_send(token->connection, token, message_args, (int32_t)token->stream_id, flush_fn, user_data);
}

/* ---- closing ---- */

static void s_finish_close_on_existing_channel(struct tazu_event_stream_rpc_server_connection *connection) {
    s_clear_continuations(connection);
    tazu_event_stream_rpc_server_connection_release(connection);
}

/* The status is ignored on purpose of cleanup: run or cancelled, the task still has to empty the
   table and drop the reference. */
static void s_close_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    s_finish_close_on_existing_channel(arg);
}

/* Later calls return at once, as the exchange yields 1 for the first caller alone. On an accepted
   channel this just starts the shutdown and s_on_connection_shutdown does the rest. On an existing
   channel the remaining work is done or scheduled here, so such a connection keeps its initial
   reference until somebody closes it. */
void tazu_event_stream_rpc_server_connection_close(
    struct tazu_event_stream_rpc_server_connection *connection, int shutdown_error_code) {
    if (tazu_atomic_exchange_int(&connection->is_open, 0) != 1) {
        return;
    }
    TAZU_LOGF_DEBUG(
        S_LS, "id=%p: closing connection with error %s", (void *)connection, tazu_error_name(shutdown_error_code));
    tazu_channel_shutdown(connection->channel, shutdown_error_code);
    if (!connection->on_existing_channel) {
        return;
    }
    /* The table belongs to the channel's thread; the loop outlives the channel, which this connection holds. */
    if (tazu_channel_thread_is_callers_thread(connection->channel)) {
        /* May release the last reference. A caller that goes on using the connection must hold one
           of its own. */
        s_finish_close_on_existing_channel(connection);
    } else {
        tazu_task_init(&connection->close_task, s_close_task, connection, "event_stream_rpc_server_close");
        tazu_event_loop_schedule_task_now(tazu_channel_get_event_loop(connection->channel), &connection->close_task);
    }
}

/* Closes after the error message has been written, so that the peer can learn the reason. The
   connection arrives as plain user data; the send record's reference keeps it alive during this
   call. */
static void s_on_error_flushed(int error_code, void *user_data) {
    (void)error_code;
    tazu_event_stream_rpc_server_connection_close(user_data, TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
}

static void s_send_connection_level_error(
    struct tazu_event_stream_rpc_server_connection *connection, int32_t message_type, struct tazu_byte_cursor text) {
    TAZU_LOGF_DEBUG(
        S_LS, "id=%p: sending connection-level error\n" TAZU_PRI_BYTES, (void *)connection, TAZU_BYTE_CURSOR_PRI(text));
    /* Set before the send, so input that arrives while the error waits to be written is dropped by
       s_on_message_received and cannot cause a second error. */
    connection->error_sent = true;
    struct tazu_event_stream_header_value_pair header;
    struct tazu_byte_buf payload;
    struct tazu_event_stream_rpc_message_args args =
        tazu_event_stream_rpc_error_args(&header, &payload, message_type, text);
    /* If the error cannot be sent there will be no flush callback, so the connection is closed
       right here. */
    if (tazu_event_stream_rpc_server_connection_send_protocol_message(
            connection, &args, s_on_error_flushed, connection)) {
        tazu_event_stream_rpc_server_connection_close(connection, TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
    }
}

/* For faults in what the peer sent. Faults on this side, a refused stream among them, go through
   s_internal_error instead. */
static void s_protocol_error(struct tazu_event_stream_rpc_server_connection *connection, struct tazu_byte_cursor text) {
    tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
    s_send_connection_level_error(connection, TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PROTOCOL_ERROR, text);
}

static void s_internal_error(struct tazu_event_stream_rpc_server_connection *connection) {
    s_send_connection_level_error(
        connection, TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_INTERNAL_ERROR, tazu_event_stream_rpc_internal_error_text);
}

/* ---- receiving ---- */

/* A stream id one above the last: offered to the user, who accepts it or not. Returns the accepted continuation. */
static struct tazu_event_stream_rpc_server_continuation_token *s_open_stream(
    struct tazu_event_stream_rpc_server_connection *connection,
    const struct tazu_event_stream_rpc_message_args *args,
    uint32_t stream_id,
    struct tazu_byte_buf operation_name) {
    TAZU_LOGF_DEBUG(S_LS, "id=%p: stream_id is a valid new stream. Creating continuation", (void *)connection);
    struct tazu_event_stream_rpc_server_continuation_token *token =
        tazu_mem_calloc(connection->allocator, 1, sizeof(*token));
    TAZU_LOGF_DEBUG(S_LS, "id=%p: new continuation is %p", (void *)connection, (void *)token);
    token->stream_id = stream_id;
    token->connection = connection;
    /* Returned when the token's last reference goes, in
       tazu_event_stream_rpc_server_continuation_release. */
    tazu_event_stream_rpc_server_connection_acquire(connection);
    tazu_atomic_init_int(&token->ref_count, 1);
    tazu_atomic_init_int(&token->is_closed, 0);
    /* The initial reference now belongs to the table. The key is the token's own field, so no
       separate key has to be stored or freed. */
    if (tazu_hash_table_put(&connection->continuation_table, &token->stream_id, token, NULL)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: continuation table update failed with error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        /* The table did not take the token, so its one reference is dropped here, which frees the
           token and returns its connection reference. */
        tazu_event_stream_rpc_server_continuation_release(token);
        s_internal_error(connection);
        return NULL;
    }
    /* A second reference for the length of the user callbacks, which may close the connection or
       end the stream and so make the table drop its own. */
    tazu_event_stream_rpc_server_continuation_acquire(token);
    TAZU_LOGF_TRACE(S_LS, "id=%p: invoking on_incoming_stream callback", (void *)connection);
    struct tazu_event_stream_rpc_server_stream_continuation_options options;
    memset(&options, 0, sizeof(options));
    struct tazu_byte_cursor operation = tazu_byte_cursor_from_buf(&operation_name);
    /* A non-zero return refuses the stream. The peer then gets an internal error and the whole
       connection is closed, not just this stream. */
    if (connection->on_incoming_stream == NULL ||
        connection->on_incoming_stream(connection, token, operation, &options, connection->user_data) != 0) {
        /* Refused: no closed callback was set, so removing the entry only drops the table's reference. */
        tazu_event_stream_rpc_server_continuation_release(token);
        s_remove_continuation(connection, token);
        s_internal_error(connection);
        return NULL;
    }
    /* Accepting a stream without filling in both callbacks is a programming error and stops the
       process. */
    TAZU_FATAL_ASSERT(options.on_continuation != NULL);
    TAZU_FATAL_ASSERT(options.on_continuation_closed != NULL);
    token->continuation_fn = options.on_continuation;
    token->closed_fn = options.on_continuation_closed;
    token->user_data = options.user_data;
    /* Advanced only after acceptance and before the message is delivered. With 4 as the last id,
       accepting stream 5 makes 6 the next id that may open a stream. */
    connection->latest_stream_id = stream_id;
    /* The message that opens a stream is also its first message. It is delivered here, and
       s_route_message does not deliver it again. */
    token->continuation_fn(token, args, token->user_data);
    tazu_event_stream_rpc_server_continuation_release(token);
    return token;
}

/* Checks run from the general to the particular: handshake, then stream 0 for connection-level
   messages, then type, sign and order of a real stream id. Any violation sends an error that ends
   the connection, and the message does not reach the user. */
static void s_route_message(
    struct tazu_event_stream_rpc_server_connection *connection,
    const struct tazu_event_stream_rpc_message_args *args,
    int32_t stream_id,
    struct tazu_byte_buf operation_name) {
    TAZU_LOGF_TRACE(S_LS, "id=%p: routing message", (void *)connection);
    int32_t type = args->message_type;
    size_t handshake = tazu_atomic_load_int(&connection->handshake_state);
    /* State 1 is not enough: after its CONNECT the peer must wait for the ack before it sends
       anything else. */
    if (type != TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT && handshake != S_HANDSHAKE_COMPLETED) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: a message was received on this connection prior to the connect handshake completing",
            (void *)connection);
        s_protocol_error(connection, tazu_event_stream_rpc_handshake_order_text);
        return;
    }
    if (stream_id == 0) {
        /* A range test on the numeric type values. Application messages fall outside it, since
           they belong to a stream. */
        if (type < TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PING ||
            type > TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_INTERNAL_ERROR) {
            TAZU_LOGF_ERROR(
                S_LS, "id=%p: a zero stream id was received with an invalid message-type %u", (void *)connection, type);
            s_protocol_error(connection, tazu_event_stream_rpc_invalid_type_text);
            return;
        }
        if (type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT) {
            size_t expected = S_HANDSHAKE_NOT_STARTED;
            /* The swap succeeds from NOT_STARTED alone, so a second CONNECT fails both while the
               ack is pending and after the handshake. */
            if (!tazu_atomic_compare_exchange_int(
                    &connection->handshake_state, &expected, S_HANDSHAKE_CONNECT_RECEIVED)) {
                TAZU_LOGF_ERROR(
                    S_LS,
                    "id=%p: connect received but the handshake is already completed. Only one is allowed.",
                    (void *)connection);
                s_protocol_error(connection, tazu_event_stream_rpc_handshake_order_text);
                return;
            }
            TAZU_LOGF_INFO(
                S_LS,
                "id=%p: connect received, connection handshake completion pending the server sending an ack.",
                (void *)connection);
        }
        /* The user sees the CONNECT here and completes the handshake by sending a connect ack,
           either from this callback or later. */
        connection->on_connection_protocol_message(connection, args, connection->user_data);
        return;
    }

    TAZU_LOGF_TRACE(S_LS, "id=%p: stream id %u", (void *)connection, (unsigned)stream_id);
    /* A CONNECT passes the handshake check above, but with a non-zero stream id it is rejected
       here. */
    if (type != TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_APPLICATION_MESSAGE &&
        type != TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_APPLICATION_ERROR) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: only application messages can be sent on a stream id, but this message is the incorrect type",
            (void *)connection);
        s_protocol_error(connection, tazu_event_stream_rpc_wrong_stream_type_text);
        return;
    }
    /* Ids travel as signed 32-bit values, so 2147483647 is the highest usable one. Refusing
       negatives also makes the unsigned cast below exact. */
    if (stream_id < 0) {
        TAZU_LOGF_ERROR(S_LS, "id=%p: stream_id is larger than the max acceptable value", (void *)connection);
        s_protocol_error(connection, tazu_event_stream_rpc_wrong_stream_type_text);
        return;
    }
    uint32_t id = (uint32_t)stream_id;
    struct tazu_event_stream_rpc_server_continuation_token *token = NULL;
    /* Ids up to the last accepted one must belong to a stream that is still open. With the last id
       at 5, a message for 3 is delivered if 3 is in the table and is a protocol error if that
       stream has ended. */
    if (id <= connection->latest_stream_id) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: stream_id is an already seen stream_id, looking for existing continuation",
            (void *)connection);
        struct tazu_hash_element *element = NULL;
        tazu_hash_table_find(&connection->continuation_table, &id, &element);
        if (element == NULL) {
            TAZU_LOGF_ERROR(S_LS, "id=%p: stream_id does not have a corresponding continuation", (void *)connection);
            s_protocol_error(connection, tazu_event_stream_rpc_unknown_stream_text);
            return;
        }
        token = element->value;
        TAZU_LOGF_TRACE(S_LS, "id=%p: stream_id corresponds to continuation %p", (void *)connection, (void *)token);
        /* The callback below may end the stream and so remove the table's entry. This reference
           keeps the token valid for the terminate check and is returned at the end. */
        tazu_event_stream_rpc_server_continuation_acquire(token);
        if (token->continuation_fn != NULL) {
            token->continuation_fn(token, args, token->user_data);
        }
    } else {
        TAZU_LOGF_TRACE(
            S_LS, "id=%p: stream_id is unknown, attempting to create a continuation for it", (void *)connection);
        /* No gaps are allowed: after stream 5 the peer may open 6, while 7 is an error. */
        if (id != connection->latest_stream_id + 1) {
            TAZU_LOGF_ERROR(
                S_LS, "id=%p: stream_id is invalid because it's not sequentially increasing", (void *)connection);
            s_protocol_error(connection, tazu_event_stream_rpc_stream_skips_ahead_text);
            return;
        }
        /* The operation name is needed only to open a stream; messages on an existing stream are
           delivered without looking at it. */
        if (operation_name.len == 0) {
            TAZU_LOGF_ERROR(
                S_LS, "id=%p: new stream_id encountered, but an operation name was not received", (void *)connection);
            s_protocol_error(connection, tazu_event_stream_rpc_missing_operation_text);
            return;
        }
        token = s_open_stream(connection, args, id, operation_name);
        /* The error has already been sent by s_open_stream, so nothing is left to do. */
        if (token == NULL) {
            return;
        }
        tazu_event_stream_rpc_server_continuation_acquire(token);
    }
    /* Looked at after delivery, so the user receives the final message and can still send on the
       stream from inside that callback. Removal then triggers closed_fn. */
    if (args->message_flags & TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_TERMINATE_STREAM) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "id=%p: the terminate_stream flag was received for continuation %p, closing",
            (void *)connection,
            (void *)token);
        tazu_atomic_store_int(&token->is_closed, 1);
        s_remove_continuation(connection, token);
    }
    tazu_event_stream_rpc_server_continuation_release(token);
}

/* Entry point from the channel handler. It turns a raw message into message args and hands them to
   s_route_message; parsing failures end in a connection-level error. */
static void s_on_message_received(struct tazu_event_stream_message *message, int error_code, void *user_data) {
    struct tazu_event_stream_rpc_server_connection *connection = user_data;
    /* A connection its user refused has no callbacks: its channel is already shutting down. */
    bool has_user = connection->user_accepted || connection->on_existing_channel;
    /* Messages are dropped silently in these cases. A delivery error needs no reply from here, and
       after error_sent the connection is only waiting to close. */
    if (error_code != 0 || connection->error_sent || !has_user) {
        return;
    }
    TAZU_LOGF_TRACE(
        S_LS,
        "id=%p: message received on connection of length %u",
        (void *)connection,
        tazu_event_stream_message_total_length(message));
    struct tazu_array_list headers;
    if (tazu_array_list_init_dynamic(
            &headers, connection->allocator, 8, sizeof(struct tazu_event_stream_header_value_pair))) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: error initializing headers %s", (void *)connection, tazu_error_name(tazu_last_error()));
        s_internal_error(connection);
        return;
    }
    /* Failing to read the headers is answered as an internal error, whereas readable headers that
       lack the protocol's fields count as the peer's fault below. */
    if (tazu_event_stream_message_headers(message, &headers)) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: error fetching headers %s", (void *)connection, tazu_error_name(tazu_last_error()));
        s_internal_error(connection);
        goto done;
    }
    int32_t stream_id = -1;
    int32_t message_type = -1;
    int32_t message_flags = -1;
    struct tazu_byte_buf operation_name;
    memset(&operation_name, 0, sizeof(operation_name));
    if (tazu_event_stream_rpc_extract_message_metadata(
            &headers, &stream_id, &message_type, &message_flags, &operation_name)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: invalid protocol message with error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        s_protocol_error(connection, tazu_event_stream_rpc_missing_headers_text);
        goto done;
    }
    struct tazu_byte_buf payload = tazu_byte_buf_from_array(
        tazu_event_stream_message_payload(message), tazu_event_stream_message_payload_len(message));
    /* The args live on this stack frame and the header array is freed below, so a user callback
       must copy whatever it wants to keep. */
    struct tazu_event_stream_rpc_message_args args = {
        .headers = headers.data,
        .headers_count = tazu_array_list_length(&headers),
        .payload = &payload,
        .message_type = message_type,
        .message_flags = message_flags,
    };
    s_route_message(connection, &args, stream_id, operation_name);

done:
    tazu_array_list_clean_up(&headers);
}

/* ---- connections on channels ---- */

static struct tazu_event_stream_rpc_server_connection *
s_connection_on_channel(struct tazu_event_stream_rpc_server_listener *server, struct tazu_channel *channel) {
    struct tazu_event_stream_rpc_server_connection *connection =
        tazu_mem_calloc(server->allocator, 1, sizeof(*connection));
    TAZU_LOGF_TRACE(S_LS, "id=%p: creating connection on channel %p", (void *)server, (void *)channel);
    connection->allocator = server->allocator;
    tazu_atomic_init_int(&connection->ref_count, 1);
    tazu_atomic_init_int(&connection->is_open, 1);
    tazu_atomic_init_int(&connection->handshake_state, S_HANDSHAKE_NOT_STARTED);
    if (tazu_hash_table_init(
            &connection->continuation_table,
            server->allocator,
            64,
            tazu_event_stream_rpc_hash_streamid,
            tazu_event_stream_rpc_streamid_eq,
            NULL,
            s_destroy_continuation)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: initialization of connection stream table failed with error %s",
            (void *)server,
            tazu_error_name(tazu_last_error()));
        tazu_mem_release(server->allocator, connection);
        return NULL;
    }
    /* The connection becomes the handler's user data, which is how s_on_message_received and
       s_on_connection_shutdown find it again. */
    struct tazu_channel_handler *handler = tazu_event_stream_rpc_install_handler(
        channel, server->allocator, s_on_message_received, connection, S_LS, server);
    if (handler == NULL) {
        goto on_error;
    }
    /* References on the listener and the channel are taken after the last step that can fail, so
       the error path has only the table and the memory to undo. */
    tazu_event_stream_rpc_server_listener_acquire(server);
    connection->server = server;
    connection->channel = channel;
    connection->event_stream_handler = handler;
    tazu_channel_acquire_hold(channel);
    connection->holds_channel = true;
    TAZU_LOGF_DEBUG(S_LS, "id=%p: new connection is %p", (void *)server, (void *)connection);
    return connection;

on_error:
    tazu_hash_table_clean_up(&connection->continuation_table);
    tazu_mem_release(server->allocator, connection);
    return NULL;
}

struct tazu_event_stream_rpc_server_connection *tazu_event_stream_rpc_server_connection_from_existing_channel(
    struct tazu_event_stream_rpc_server_listener *server,
    struct tazu_channel *channel,
    const struct tazu_event_stream_rpc_connection_options *connection_options) {
    TAZU_FATAL_ASSERT_WITH_TEXT(
        connection_options->on_connection_protocol_message != NULL,
        "on_connection_protocol_message must be specified!");
    TAZU_FATAL_ASSERT_WITH_TEXT(connection_options->on_incoming_stream != NULL, "on_incoming_stream must be specified");
    struct tazu_event_stream_rpc_server_connection *connection = s_connection_on_channel(server, channel);
    if (connection == NULL) {
        return NULL;
    }
    connection->on_incoming_stream = connection_options->on_incoming_stream;
    connection->on_connection_protocol_message = connection_options->on_connection_protocol_message;
    connection->user_data = connection_options->user_data;
    /* Set after the callbacks, because s_on_message_received takes this flag to mean that they are
       in place. */
    connection->on_existing_channel = true;
    /* Brings the count to 2. The caller must release one reference when done; the other is the
       initial one, which goes when the connection is closed. */
    tazu_event_stream_rpc_server_connection_acquire(connection);
    return connection;
}

static void
s_on_accept(struct tazu_server_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data) {
    (void)bootstrap;
    struct tazu_event_stream_rpc_server_listener *server = user_data;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: invoking on_new_connection with error %s", (void *)server, tazu_error_name(error_code));
        /* Failures reach the user through the same callback, with a NULL connection and NULL
           options, and its return value is ignored. */
        server->on_new_connection(NULL, error_code, NULL, server->user_data);
        return;
    }
    TAZU_LOGF_INFO(S_LS, "id=%p: incoming connection with channel %p.", (void *)server, (void *)channel);
    struct tazu_event_stream_rpc_server_connection *connection = s_connection_on_channel(server, channel);
    if (connection == NULL) {
        /* Saved first, because the user callback may change the thread's last error before the
           channel is shut down with it. */
        int creation_error = tazu_last_error();
        server->on_new_connection(NULL, creation_error, NULL, server->user_data);
        tazu_channel_shutdown(channel, creation_error);
        return;
    }
    /* Keeps the connection valid through on_new_connection and the lines after it, whatever the
       user releases or closes meanwhile. */
    tazu_event_stream_rpc_server_connection_acquire(connection);
    TAZU_LOGF_TRACE(S_LS, "id=%p: invoking on_new_connection with connection %p.", (void *)server, (void *)connection);
    struct tazu_event_stream_rpc_connection_options options;
    memset(&options, 0, sizeof(options));
    /* Returning 0 accepts the connection and requires both callbacks in options, or the process
       stops. A user who wants to keep the connection beyond the callback has to acquire a
       reference. */
    if (server->on_new_connection(connection, 0, &options, server->user_data) == 0) {
        TAZU_FATAL_ASSERT_WITH_TEXT(
            options.on_connection_protocol_message != NULL, "on_connection_protocol_message must be specified!");
        TAZU_FATAL_ASSERT_WITH_TEXT(options.on_incoming_stream != NULL, "on_incoming_stream must be specified");
        connection->on_incoming_stream = options.on_incoming_stream;
        connection->on_connection_protocol_message = options.on_connection_protocol_message;
        connection->user_data = options.user_data;
        connection->user_accepted = true;
    } else {
        /* The refusing callback should raise an error first, as the last error becomes the
           shutdown reason. The connection is not freed here: its initial reference goes in
           s_on_connection_shutdown. */
        tazu_channel_shutdown(channel, tazu_last_error());
    }
    tazu_event_stream_rpc_server_connection_release(connection);
}

static void s_on_connection_shutdown(
    struct tazu_server_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data) {
    (void)bootstrap;
    struct tazu_event_stream_rpc_server_listener *server = user_data;
    struct tazu_channel_slot *last = tazu_channel_get_first_slot(channel);
    /* Walks to the rightmost slot, where the event-stream handler is expected. With three slots
       the loop moves twice and stops at the third. */
    while (last != NULL && last->adj_right != NULL) {
        last = last->adj_right;
    }
    /* A channel whose connection could not be made ends in another handler: nothing of ours to close. */
    if (last == NULL || !tazu_event_stream_channel_handler_is_ours(last->handler)) {
        return;
    }
    struct tazu_event_stream_rpc_server_connection *connection =
        tazu_event_stream_channel_handler_get_user_data(last->handler);
    TAZU_LOGF_DEBUG(
        S_LS,
        "id=%p: channel %p and connection %p shutdown occurred with error %s",
        (void *)server,
        (void *)channel,
        (void *)connection,
        tazu_error_name(error_code));
    /* Covers channels that end without a call to close. A later close then finds 0 and returns
       without touching the channel. */
    tazu_atomic_store_int(&connection->is_open, 0);
    /* Comes before the user's shutdown callback, so every stream has reported its closing by the
       time the connection does. */
    s_clear_continuations(connection);
    if (server->on_connection_shutdown != NULL) {
        tazu_event_stream_rpc_server_connection_acquire(connection);
        /* Runs for connections the user refused as well, since user_accepted is not checked here. */
        server->on_connection_shutdown(connection, error_code, server->user_data);
        tazu_event_stream_rpc_server_connection_release(connection);
    }
    /* Drops the initial reference. The user may still hold others, and then the closed connection
       stays readable until those are released. */
    tazu_event_stream_rpc_server_connection_release(connection);
}

/* Returns a listener with one reference, or NULL if the socket listener cannot be made. The user
   releases that reference with tazu_event_stream_rpc_server_listener_release to stop listening. */
struct tazu_event_stream_rpc_server_listener *tazu_event_stream_rpc_server_new_listener(
    struct tazu_allocator *allocator, struct tazu_event_stream_rpc_server_listener_options *options) {
    TAZU_PRECONDITION(options->on_new_connection != NULL);
    struct tazu_event_stream_rpc_server_listener *server = tazu_mem_calloc(allocator, 1, sizeof(*server));
    TAZU_LOGF_DEBUG(S_LS, "static: new server is %p", (void *)server);
    server->allocator = allocator;
    tazu_atomic_init_int(&server->ref_count, 1);
    server->bootstrap = options->bootstrap;
    server->on_new_connection = options->on_new_connection;
    server->on_connection_shutdown = options->on_connection_shutdown;
    server->on_destroy = options->on_destroy;
    server->user_data = options->user_data;
    struct tazu_server_socket_channel_bootstrap_options bootstrap_options = {
        .bootstrap = options->bootstrap,
        .host_name = options->host_name,
        .port = options->port,
        .socket_options = options->socket_options,
        .tls_options = options->tls_options,
        .incoming_callback = s_on_accept,
        .shutdown_callback = s_on_connection_shutdown,
        .destroy_callback = s_on_listener_destroyed,
        .enable_read_back_pressure = false,
        .user_data = server,
    };
    server->listener = tazu_server_bootstrap_new_socket_listener(&bootstrap_options);
    if (server->listener == NULL) {
        TAZU_LOGF_ERROR(
            S_LS, "static: failed to allocate new socket listener with error %s", tazu_error_name(tazu_last_error()));
        /* Freed directly, without calling on_destroy: the user never received this listener. */
        tazu_mem_release(allocator, server);
        return NULL;
    }
    server->initialized = true;
    return server;
}
