/*
 * Runs the client side of the event-stream RPC protocol: one connection over a socket channel,
 * carrying many numbered streams called continuations. Connecting leads to the channel setup
 * callback, then the user sends CONNECT, and the ack opens the way for application messages.
 * Outgoing messages are checked and encoded into a send record, queued, and finished in a write
 * callback; incoming ones are parsed and routed to the connection's or a continuation's callback.
 * Connections and tokens are reference counted, and the continuation table, guarded by
 * stream_lock, ties stream ids to tokens until either side ends the stream or the channel shuts
 * down.
 */
#include <tazu/event-stream/rpc_client.h>

#include <tazu/common/atomics.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/logging.h>
#include <tazu/common/mutex.h>
#include <tazu/event-stream/channel_handler.h>

#include "private/rpc_private.h"

#include <string.h>

#define S_LS TAZU_LS_EVENT_STREAM_RPC_CLIENT

/* Receiving an ack moves CONNECT_SENT to COMPLETED by compare-and-exchange, so an ack that arrives
   in another state is refused. Sending CONNECT stores CONNECT_SENT. */
enum s_handshake_state {
    S_HANDSHAKE_NOT_STARTED = 0,
    S_HANDSHAKE_CONNECT_SENT = 1,
    S_HANDSHAKE_COMPLETED = 2,
};

/* Lives as long as its reference count. The first reference stands for the channel callbacks and
   goes at shutdown or failed setup; each token holds one for its lifetime, and each queued message
   holds one until its write callback has finished. */
struct tazu_event_stream_rpc_client_connection {
    struct tazu_allocator *allocator;
    /* Maps stream ids to tokens. The key is a pointer to the token's own stream_id field, so a
       token must stay allocated while it is listed; the table's reference sees to that. */
    struct tazu_hash_table continuation_table;
    struct tazu_client_bootstrap *bootstrap_ref;
    struct tazu_atomic_var ref_count;
    /* NULL until the handler is installed. A non-NULL value also means that a hold on the channel
       must be given back on destruction. */
    struct tazu_channel *channel;
    struct tazu_channel_handler *event_stream_handler;
    /* Highest id handed out so far, 0 before the first activation, so the first stream gets id 1.
       It separates ids that were never used from ids of closed streams. */
    uint32_t latest_stream_id;
    /* Guards the table and latest_stream_id; never held while a user callback runs. */
    struct tazu_mutex stream_lock;
    /* Held by an activation from taking its stream id until its first message is queued, so that first messages
     * reach the wire in stream-id order. A write that completes at once takes only stream_lock. */
    struct tazu_mutex activation_lock;
    /* Set to 1 at creation and never raised again; close or the channel's shutdown drops it to 0. */
    struct tazu_atomic_var is_open;
    struct tazu_atomic_var handshake_state;
    tazu_event_stream_rpc_client_connection_protocol_message_fn *on_connection_protocol_message;
    tazu_event_stream_rpc_client_on_connection_shutdown_fn *on_connection_shutdown;
    tazu_event_stream_rpc_client_on_connection_setup_fn *on_connection_setup;
    void *user_data;
    /* Whether the user was given this connection. Without it, shutdown skips the continuations and
       the user's shutdown callback. */
    bool setup_completed;
    /* Channel thread only: a connection-level error went out, so further input is not routed. */
    bool error_sent;
};

/* One stream, from creation by the user through activation to its close. It keeps its connection
   alive, and is itself kept by the user, by the table while active, and by each of its unsent
   messages. */
struct tazu_event_stream_rpc_client_continuation_token {
    /* 0 until activation, then fixed: it is not reset on close, so a token serves for one stream
       only. Written under stream_lock. */
    uint32_t stream_id;
    struct tazu_event_stream_rpc_client_connection *connection;
    tazu_event_stream_rpc_client_stream_continuation_fn *continuation_fn;
    tazu_event_stream_rpc_client_stream_continuation_closed_fn *closed_fn;
    void *user_data;
    struct tazu_atomic_var ref_count;
    /* is_closed refuses further sends as soon as closing starts, while is_complete lets just one
       of several closers run the callback and drop the table's reference. */
    struct tazu_atomic_var is_closed;
    struct tazu_atomic_var is_complete;
};

/* Carries one outgoing message from s_prepare to either s_on_message_written or s_discard, which
   frees it. It holds a reference on the continuation, if there is one, from the start, but on the
   connection only once submitted. */
struct s_send_record {
    struct tazu_allocator *allocator;
    struct tazu_event_stream_message message;
    int32_t message_type;
    struct tazu_event_stream_rpc_client_connection *connection;
    struct tazu_event_stream_rpc_client_continuation_token *continuation;
    tazu_event_stream_rpc_message_flush_fn *flush_fn;
    void *user_data;
    bool end_stream;
    bool terminate_connection;
};

/* ---- references ---- */

static void s_destroy_connection(struct tazu_event_stream_rpc_client_connection *connection) {
    TAZU_LOGF_DEBUG(S_LS, "id=%p: destroying connection.", (void *)connection);
    /* No token can be left in the table here, since each would still hold a reference on the
       connection. */
    tazu_hash_table_clean_up(&connection->continuation_table);
    tazu_client_bootstrap_release(connection->bootstrap_ref);
    if (connection->channel != NULL) {
        tazu_channel_release_hold(connection->channel);
    }
    tazu_mutex_clean_up(&connection->activation_lock);
    tazu_mutex_clean_up(&connection->stream_lock);
    tazu_mem_release(connection->allocator, connection);
}

void tazu_event_stream_rpc_client_connection_acquire(const struct tazu_event_stream_rpc_client_connection *connection) {
    /* The count changes even through a const pointer, so holders of a read-only view can keep the
       connection alive too. */
    struct tazu_event_stream_rpc_client_connection *conn = (void *)connection;
    size_t count = tazu_atomic_fetch_add(&conn->ref_count, 1) + 1;
    TAZU_LOGF_TRACE(S_LS, "id=%p: connection acquired, new ref count is %zu.", (void *)conn, count);
}

void tazu_event_stream_rpc_client_connection_release(const struct tazu_event_stream_rpc_client_connection *connection) {
    if (connection == NULL) {
        return;
    }
    struct tazu_event_stream_rpc_client_connection *conn = (void *)connection;
    size_t previous = tazu_atomic_fetch_sub(&conn->ref_count, 1);
    TAZU_FATAL_ASSERT_WITH_TEXT(previous != 0, "Connection ref count has gone negative");
    TAZU_LOGF_TRACE(S_LS, "id=%p: connection released, new ref count is %zu.", (void *)conn, previous - 1);
    /* fetch_sub returns the value before the subtraction: a previous value of 2 leaves one holder,
       and a previous value of 1 means this call dropped the last. */
    if (previous == 1) {
        s_destroy_connection(conn);
    }
}

void tazu_event_stream_rpc_client_continuation_acquire(
    const struct tazu_event_stream_rpc_client_continuation_token *continuation) {
    struct tazu_event_stream_rpc_client_continuation_token *token = (void *)continuation;
    size_t count = tazu_atomic_fetch_add(&token->ref_count, 1) + 1;
    TAZU_LOGF_TRACE(S_LS, "id=%p: continuation acquired, new ref count is %zu.", (void *)token, count);
}

void tazu_event_stream_rpc_client_continuation_release(
    const struct tazu_event_stream_rpc_client_continuation_token *continuation) {
    /* NULL is accepted because send records for connection-level messages carry no continuation
       and are released through the same path. */
    if (continuation == NULL) {
        return;
    }
    struct tazu_event_stream_rpc_client_continuation_token *token = (void *)continuation;
    size_t previous = tazu_atomic_fetch_sub(&token->ref_count, 1);
    TAZU_FATAL_ASSERT_WITH_TEXT(previous != 0, "Continuation ref count has gone negative");
    TAZU_LOGF_TRACE(S_LS, "id=%p: continuation released, new ref count is %zu.", (void *)token, previous - 1);
    if (previous == 1) {
        /* Read out before the token is freed. The connection goes last because its allocator is
           needed to free the token, and this may be its final reference. */
        struct tazu_event_stream_rpc_client_connection *connection = token->connection;
        tazu_mem_release(connection->allocator, token);
        tazu_event_stream_rpc_client_connection_release(connection);
    }
}

/* ---- continuations ---- */

/* At most once: the closed callback, then the table's reference goes. */
static void s_complete_continuation(struct tazu_event_stream_rpc_client_continuation_token *token) {
    /* Closers can race: a terminate flag sent, a terminate flag received and the channel's
       shutdown may all get here for one token. The first to change 0 to 1 goes on, the others
       return. */
    size_t expected = 0;
    if (!tazu_atomic_compare_exchange_int(&token->is_complete, &expected, 1)) {
        return;
    }
    TAZU_LOGF_DEBUG(
        S_LS, "token=%p: completing continuation with stream-id %u", (void *)token, (unsigned)token->stream_id);
    /* Only a stream that was given an id has anything to report as closed. */
    if (token->stream_id != 0 && token->closed_fn != NULL) {
        token->closed_fn(token, token->user_data);
    }
    /* The reference taken for the table on activation. Callers that still use the token afterwards
       need one of their own. */
    tazu_event_stream_rpc_client_continuation_release(token);
}

/* Under stream_lock: takes |token| out of the table when it is still there. */
static void s_remove_locked(
    struct tazu_event_stream_rpc_client_connection *connection,
    struct tazu_event_stream_rpc_client_continuation_token *token) {
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&connection->continuation_table, &token->stream_id, &element);
    /* Comparing the value as well ensures that only this token's own entry is removed. Finding
       nothing is normal when another closer or the shutdown was here before. */
    if (element != NULL && element->value == token) {
        tazu_hash_table_remove_element(&connection->continuation_table, element);
    }
}

static void s_close_continuation(struct tazu_event_stream_rpc_client_continuation_token *token) {
    struct tazu_event_stream_rpc_client_connection *connection = token->connection;
    /* Marked closed first, so that new sends are refused while the entry is being taken out. The
       completion comes after the unlock because the closed callback may call back into functions
       that take stream_lock. */
    tazu_atomic_store_int(&token->is_closed, 1);
    tazu_mutex_lock(&connection->stream_lock);
    s_remove_locked(connection, token);
    tazu_mutex_unlock(&connection->stream_lock);
    s_complete_continuation(token);
}

/* Sends nothing and assigns no id: the token starts with stream_id 0 from the zeroed allocation
   and enters the table on activation. The single reference belongs to the caller, who must release
   it even if the stream is never activated. */
struct tazu_event_stream_rpc_client_continuation_token *tazu_event_stream_rpc_client_connection_new_stream(
    struct tazu_event_stream_rpc_client_connection *connection,
    const struct tazu_event_stream_rpc_stream_continuation_options *continuation_options) {
    TAZU_LOGF_TRACE(S_LS, "id=%p: creating a new stream on connection", (void *)connection);
    struct tazu_event_stream_rpc_client_continuation_token *token =
        tazu_mem_calloc(connection->allocator, 1, sizeof(*token));
    TAZU_LOGF_DEBUG(S_LS, "id=%p: continuation created %p", (void *)connection, (void *)token);
    token->connection = connection;
    /* Given back when the token's last reference goes, so a token may outlast the user's own
       interest in the connection. */
    tazu_event_stream_rpc_client_connection_acquire(connection);
    token->continuation_fn = continuation_options->on_continuation;
    token->closed_fn = continuation_options->on_continuation_closed;
    token->user_data = continuation_options->user_data;
    tazu_atomic_init_int(&token->ref_count, 1);
    tazu_atomic_init_int(&token->is_closed, 0);
    tazu_atomic_init_int(&token->is_complete, 0);
    return token;
}

void *tazu_event_stream_rpc_client_continuation_get_user_data(
    struct tazu_event_stream_rpc_client_continuation_token *continuation) {
    return continuation->user_data;
}

/* Also false for a token that has not been activated yet, so false alone does not mean that
   messages can be sent on it. */
bool tazu_event_stream_rpc_client_continuation_is_closed(
    const struct tazu_event_stream_rpc_client_continuation_token *continuation) {
    return tazu_atomic_load_int(&continuation->is_closed) == 1;
}

/* ---- sending ---- */

static void s_on_message_written(struct tazu_event_stream_message *message, int error_code, void *user_data) {
    /* The end of each submitted message, written or failed. The order below is what users see: the
       stream closes, the flush callback reports the result, the connection shuts down if asked,
       and only then are the record and its references dropped. */
    struct s_send_record *record = user_data;
    struct tazu_event_stream_rpc_client_connection *connection = record->connection;
    TAZU_LOGF_TRACE(S_LS, "id=%p: message %p flushed to channel.", (void *)connection, (void *)message);
    if (record->message_type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT) {
        TAZU_LOGF_TRACE(S_LS, "id=%p: connect message flushed to the wire.", (void *)connection);
    }
    if (record->end_stream) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "id=%p: the end stream flag was set, closing continuation %p.",
            (void *)connection,
            (void *)record->continuation);
        /* Happens whatever error_code says: after a failed write of the final message the stream
           is closed just the same. The record's reference keeps the token valid through the closed
           callback. */
        s_close_continuation(record->continuation);
    }
    if (record->flush_fn != NULL) {
        record->flush_fn(error_code, record->user_data);
    }
    /* Set for a CONNECT_ACK that does not accept the connection; closing waits until here so that
       the refusal is written before the channel goes down. */
    if (record->terminate_connection) {
        TAZU_LOGF_DEBUG(
            S_LS, "id=%p: terminate_connection flag was specified. Shutting down the connection.", (void *)connection);
        tazu_event_stream_rpc_client_connection_close(connection, TAZU_OP_SUCCESS);
    }
    tazu_event_stream_message_clean_up(&record->message);
    tazu_event_stream_rpc_client_continuation_release(record->continuation);
    tazu_mem_release(record->allocator, record);
    /* Matches the acquire in s_submit. It comes last, through the local copy, because the record
       is already freed and the connection may go with this reference. */
    tazu_event_stream_rpc_client_connection_release(connection);
}

/* Checks and encodes a message; NULL with the error set. Nothing is queued yet. */
static struct s_send_record *s_prepare(
    struct tazu_event_stream_rpc_client_connection *connection,
    struct tazu_event_stream_rpc_client_continuation_token *continuation,
    const struct tazu_byte_cursor *operation_name,
    const struct tazu_event_stream_rpc_message_args *message_args,
    int32_t stream_id,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data) {
    TAZU_LOGF_TRACE(
        S_LS,
        "id=%p: sending message. continuation: %p, stream id %d",
        (void *)connection,
        (void *)continuation,
        stream_id);
    size_t handshake = tazu_atomic_load_int(&connection->handshake_state);
    TAZU_LOGF_TRACE(S_LS, "id=%p: handshake completion value %zu", (void *)connection, handshake);
    /* Until the ack arrives, types numbered below CONNECT are refused. CONNECT itself and
       higher-numbered types pass in any handshake state. */
    if (handshake != S_HANDSHAKE_COMPLETED && message_args->message_type < TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: handshake not completed, only a connect message can be sent.", (void *)connection);
        tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
        return NULL;
    }
    struct s_send_record *record = tazu_mem_calloc(connection->allocator, 1, sizeof(*record));
    record->allocator = connection->allocator;
    record->message_type = message_args->message_type;
    record->connection = connection;
    record->flush_fn = flush_fn;
    record->user_data = user_data;
    if (continuation != NULL) {
        TAZU_LOGF_TRACE(S_LS, "id=%p: sending message on continuation %p", (void *)connection, (void *)continuation);
        record->continuation = continuation;
        /* Taken for the record, so the user may release the token right after sending without
           pulling it away from the write callback. */
        tazu_event_stream_rpc_client_continuation_acquire(continuation);
        if (message_args->message_flags & TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_TERMINATE_STREAM) {
            TAZU_LOGF_DEBUG(
                S_LS,
                "id=%p:end stream flag was specified on continuation %p",
                (void *)connection,
                (void *)continuation);
            /* Merely noted here. The stream stays open until the message has been written, so
               replies can still be routed to it in the meantime. */
            record->end_stream = true;
        }
    }
    if (message_args->message_type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK &&
        !(message_args->message_flags & TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_CONNECTION_ACCEPTED)) {
        TAZU_LOGF_DEBUG(S_LS, "id=%p: terminating connection", (void *)connection);
        record->terminate_connection = true;
    }
    if (message_args->message_type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT) {
        TAZU_LOGF_DEBUG(S_LS, "id=%p: sending connect message, waiting on connect ack", (void *)connection);
        /* Before the message goes out: the ack may be read before this thread would get back here. */
        tazu_atomic_store_int(&connection->handshake_state, S_HANDSHAKE_CONNECT_SENT);
    }
    if (operation_name != NULL) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "id=%p: operation name specified " TAZU_PRI_BYTES,
            (void *)connection,
            TAZU_BYTE_CURSOR_PRI(*operation_name));
    }
    /* Encoding happens before the call returns, so the caller's headers, payload and operation
       name are no longer needed once the record exists. */
    if (tazu_event_stream_rpc_encode(
            &record->message, connection->allocator, message_args, stream_id, operation_name)) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: message init failed with error %s", (void *)connection, tazu_error_name(tazu_last_error()));
        /* The record took this reference above; no connection reference has been taken yet.
           flush_fn is not called, since the caller learns of the failure from the return value. */
        tazu_event_stream_rpc_client_continuation_release(record->continuation);
        tazu_mem_release(record->allocator, record);
        return NULL;
    }
    return record;
}

/* Queues a prepared message; it reports through s_on_message_written (at once when the channel is already gone). */
static void s_submit(struct s_send_record *record) {
    struct tazu_event_stream_rpc_client_connection *connection = record->connection;
    /* Must precede the write: when the channel is gone the callback runs inside the call below and
       releases this reference. */
    tazu_event_stream_rpc_client_connection_acquire(connection);
    tazu_event_stream_channel_handler_write_message(
        connection->event_stream_handler, &record->message, s_on_message_written, record);
}

/* For a record that was prepared but not submitted. It leaves the connection's count alone, which
   s_submit has not raised, and does not call flush_fn. */
static void s_discard(struct s_send_record *record) {
    tazu_event_stream_message_clean_up(&record->message);
    tazu_event_stream_rpc_client_continuation_release(record->continuation);
    tazu_mem_release(record->allocator, record);
}

/* An error return means nothing was queued and flush_fn will not run. After a success return the
   outcome arrives through flush_fn, which may already have run by then. */
static int s_send(
    struct tazu_event_stream_rpc_client_connection *connection,
    struct tazu_event_stream_rpc_client_continuation_token *continuation,
    const struct tazu_byte_cursor *operation_name,
    const struct tazu_event_stream_rpc_message_args *message_args,
    int32_t stream_id,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data) {
    struct s_send_record *record =
        s_prepare(connection, continuation, operation_name, message_args, stream_id, flush_fn, user_data);
    if (record == NULL) {
        return TAZU_OP_ERR;
    }
    s_submit(record);
    return TAZU_OP_SUCCESS;
}

/* Connection-level messages travel with stream id 0 and no continuation, so a terminate-stream
   flag in them closes nothing on this side. */
int tazu_event_stream_rpc_client_connection_send_protocol_message(
    struct tazu_event_stream_rpc_client_connection *connection,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data) {
    if (!tazu_event_stream_rpc_client_connection_is_open(connection)) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED);
    }
    return s_send(connection, NULL, NULL, message_args, 0, flush_fn, user_data);
}

/* Gives the token its id and sends its first message, the one that carries the operation name. It
   works in three steps: pick the next id, encode the message without stream_lock, then list the
   token and queue the message. A failure in any step leaves the token unactivated and
   latest_stream_id unchanged. */
int tazu_event_stream_rpc_client_continuation_activate(
    struct tazu_event_stream_rpc_client_continuation_token *continuation,
    struct tazu_byte_cursor operation_name,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data) {
    struct tazu_event_stream_rpc_client_connection *connection = continuation->connection;
    /* Lock order is activation_lock, then stream_lock. Code that needs both has to keep to it, or
       two threads could block each other. */
    tazu_mutex_lock(&connection->activation_lock);
    tazu_mutex_lock(&connection->stream_lock);
    TAZU_LOGF_TRACE(S_LS, "id=%p: activating continuation", (void *)continuation);
    int error_code = 0;
    /* A second activation fails here, also after the stream has closed, because the id stays set. */
    if (continuation->stream_id != 0) {
        TAZU_LOGF_ERROR(S_LS, "id=%p: stream has already been activated", (void *)continuation);
        error_code = TAZU_ERROR_INVALID_STATE;
    } else if (!tazu_event_stream_rpc_client_connection_is_open(connection)) {
        TAZU_LOGF_ERROR(S_LS, "id=%p: stream's connection is not open", (void *)continuation);
        error_code = TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED;
    } else if (connection->latest_stream_id >= INT32_MAX) {
        /* Stream ids are positive int32 values on the wire. */
        error_code = TAZU_ERROR_OVERFLOW_DETECTED;
    }
    /* Only activations move latest_stream_id, and activation_lock keeps them one at a time. */
    uint32_t stream_id = connection->latest_stream_id + 1;
    /* The id is only a candidate so far. With latest_stream_id at 4 this attempt uses 5, and if it
       fails, the next activation uses 5 again, so the peer sees no gap. */
    tazu_mutex_unlock(&connection->stream_lock);
    if (error_code != 0) {
        tazu_mutex_unlock(&connection->activation_lock);
        return tazu_raise_error(error_code);
    }

    /* Everything that can fail comes before the stream enters the table: once there, only its completion (by the
     * terminate flag or the connection's shutdown) takes it out again. */
    struct s_send_record *record =
        s_prepare(connection, continuation, &operation_name, message_args, (int32_t)stream_id, flush_fn, user_data);
    /* s_prepare has already freed what it made and raised the error; only the lock is left to
       undo. */
    if (record == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: failed to flush the new stream to the channel with error %s",
            (void *)continuation,
            tazu_error_name(tazu_last_error()));
        tazu_mutex_unlock(&connection->activation_lock);
        return TAZU_OP_ERR;
    }
    tazu_mutex_lock(&connection->stream_lock);
    /* The shutdown marks the connection closed before it empties the table under this lock. */
    if (!tazu_event_stream_rpc_client_connection_is_open(connection)) {
        error_code = TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED;
    } else {
        /* Set before the insert because the table hashes and keeps a pointer to this very field. */
        continuation->stream_id = stream_id;
        TAZU_LOGF_DEBUG(S_LS, "id=%p: continuation's new stream id is %u", (void *)continuation, (unsigned)stream_id);
        if (tazu_hash_table_put(&connection->continuation_table, &continuation->stream_id, continuation, NULL)) {
            error_code = tazu_last_error();
            TAZU_LOGF_ERROR(
                S_LS,
                "id=%p: storing the new stream failed with %s",
                (void *)continuation,
                tazu_error_name(error_code));
            /* Back to unactivated, so that sends on the token are refused and a later activation
               may try again. */
            continuation->stream_id = 0;
        }
    }
    /* The message has not been queued, so dropping the record undoes the attempt. The error is
       raised last so that the clean-up cannot replace it. */
    if (error_code != 0) {
        tazu_mutex_unlock(&connection->stream_lock);
        tazu_mutex_unlock(&connection->activation_lock);
        s_discard(record);
        return tazu_raise_error(error_code);
    }
    /* The table's reference. */
    tazu_event_stream_rpc_client_continuation_acquire(continuation);
    /* Moved under the same lock as the insert, so that routing never sees an id at or below the
       latest that is missing from the table without having been closed. */
    connection->latest_stream_id = stream_id;
    tazu_mutex_unlock(&connection->stream_lock);
    /* The token is listed before its message goes out, so even a very quick reply finds it.
       stream_lock is free by now because a write that completes at once may close the stream,
       which takes that lock. */
    s_submit(record);
    tazu_mutex_unlock(&connection->activation_lock);
    return TAZU_OP_SUCCESS;
}

/* For messages after the first, sent without an operation name. Closed and not yet activated
   streams get different errors, and the closed check comes first since a closed token keeps its
   non-zero id. */
int tazu_event_stream_rpc_client_continuation_send_message(
    struct tazu_event_stream_rpc_client_continuation_token *continuation,
    const struct tazu_event_stream_rpc_message_args *message_args,
    tazu_event_stream_rpc_message_flush_fn *flush_fn,
    void *user_data) {
    if (tazu_event_stream_rpc_client_continuation_is_closed(continuation)) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED);
    }
    struct tazu_event_stream_rpc_client_connection *connection = continuation->connection;
    /* Activation on another thread writes the id under this lock, and may set it back to 0 when
       the insert fails. */
    tazu_mutex_lock(&connection->stream_lock);
    uint32_t stream_id = continuation->stream_id;
    tazu_mutex_unlock(&connection->stream_lock);
    if (stream_id == 0) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED);
    }
    return s_send(connection, continuation, NULL, message_args, (int32_t)stream_id, flush_fn, user_data);
}

/* ---- connection ---- */

void tazu_event_stream_rpc_client_connection_close(
    struct tazu_event_stream_rpc_client_connection *connection, int shutdown_error_code) {
    TAZU_LOGF_TRACE(
        S_LS,
        "id=%p: connection close invoked with reason %s.",
        (void *)connection,
        tazu_error_name(shutdown_error_code));
    /* The exchange lets exactly one caller see the 1 and shut the channel down. Later or
       simultaneous calls only log, and their error code is dropped. */
    if (tazu_atomic_exchange_int(&connection->is_open, 0) == 1) {
        tazu_channel_shutdown(connection->channel, shutdown_error_code);
    } else {
        TAZU_LOGF_TRACE(S_LS, "id=%p: connection already closed.", (void *)connection);
    }
}

/* Only a snapshot: the connection may close right after the load, which is why activation asks
   again under stream_lock before listing a stream. */
bool tazu_event_stream_rpc_client_connection_is_open(const struct tazu_event_stream_rpc_client_connection *connection) {
    return tazu_atomic_load_int(&connection->is_open) == 1;
}

static void s_on_error_flushed(int error_code, void *user_data) {
    (void)error_code;
    /* Closes even if the error message could not be written, since the connection is given up
       either way. */
    tazu_event_stream_rpc_client_connection_close(user_data, TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
}

static void s_send_connection_level_error(
    struct tazu_event_stream_rpc_client_connection *connection, int32_t message_type, struct tazu_byte_cursor text) {
    TAZU_LOGF_DEBUG(
        S_LS, "id=%p: sending connection-level error\n" TAZU_PRI_BYTES, (void *)connection, TAZU_BYTE_CURSOR_PRI(text));
    /* Set before sending, so that messages arriving while the error is on its way out are dropped
       instead of causing a second error. */
    connection->error_sent = true;
    /* Locals suffice for the header and payload view, because the message is encoded before the
       send call returns. */
    struct tazu_event_stream_header_value_pair header;
    struct tazu_byte_buf payload;
    struct tazu_event_stream_rpc_message_args args =
        tazu_event_stream_rpc_error_args(&header, &payload, message_type, text);
    /* If the error is queued, s_on_error_flushed closes the connection after the write. If it
       cannot be queued that callback will not run, so the connection is closed here. */
    if (tazu_event_stream_rpc_client_connection_send_protocol_message(
            connection, &args, s_on_error_flushed, connection)) {
        tazu_event_stream_rpc_client_connection_close(connection, TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
    }
}

static void s_protocol_error(struct tazu_event_stream_rpc_client_connection *connection, struct tazu_byte_cursor text) {
    /* Leaves the protocol error as this thread's last error in addition to telling the peer. */
    tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
    s_send_connection_level_error(connection, TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PROTOCOL_ERROR, text);
}

/* Decides where a parsed message goes. Id 0 addresses the connection and reaches the protocol
   callback; other ids address a continuation and must carry an application type. Breaches of the
   protocol are answered with an error that also ends the connection, apart from messages for
   streams already closed, which are just dropped. */
static void s_route_message(
    struct tazu_event_stream_rpc_client_connection *connection,
    const struct tazu_event_stream_rpc_message_args *args,
    int32_t stream_id) {
    TAZU_LOGF_TRACE(S_LS, "id=%p: routing message", (void *)connection);
    int32_t type = args->message_type;
    size_t handshake = tazu_atomic_load_int(&connection->handshake_state);
    /* An ack is let through here and judged below. One with a non-zero stream id gets no further
       than the stream branch, where its type is refused. */
    if (type != TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK && handshake != S_HANDSHAKE_COMPLETED) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: a message was received on this connection prior to the connect handshake completing",
            (void *)connection);
        s_protocol_error(connection, tazu_event_stream_rpc_handshake_order_text);
        return;
    }
    if (stream_id == 0) {
        /* Application messages on stream id 0 end up here too, as their types lie outside this
           range. */
        if (type < TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PING ||
            type > TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_INTERNAL_ERROR) {
            TAZU_LOGF_ERROR(
                S_LS, "id=%p: a zero stream id was received with an invalid message-type %u", (void *)connection, type);
            s_protocol_error(connection, tazu_event_stream_rpc_invalid_type_text);
            return;
        }
        if (type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK) {
            size_t expected = S_HANDSHAKE_CONNECT_SENT;
            /* Fails for a second ack and equally for an ack that arrives before any CONNECT was
               sent. The flags are not looked at here; the user finds them in the args. */
            if (!tazu_atomic_compare_exchange_int(&connection->handshake_state, &expected, S_HANDSHAKE_COMPLETED)) {
                TAZU_LOGF_ERROR(
                    S_LS,
                    "id=%p: connect ack received but the handshake is already completed. Only one is allowed.",
                    (void *)connection);
                s_protocol_error(connection, tazu_event_stream_rpc_handshake_order_text);
                return;
            }
            TAZU_LOGF_INFO(S_LS, "id=%p: connect ack received, connection handshake completed", (void *)connection);
        }
        if (connection->on_connection_protocol_message != NULL) {
            connection->on_connection_protocol_message(connection, args, connection->user_data);
        }
        return;
    }

    TAZU_LOGF_TRACE(S_LS, "id=%p: stream id %u", (void *)connection, (unsigned)stream_id);
    /* Types 0 and 1 only; a negative type is no application message either. */
    if (type != TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_APPLICATION_MESSAGE &&
        type != TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_APPLICATION_ERROR) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: only application messages can be sent on a stream id, but this message is the incorrect type",
            (void *)connection);
        s_protocol_error(connection, tazu_event_stream_rpc_wrong_stream_type_text);
        return;
    }
    /* A negative id turns into a value above INT32_MAX, which no activation hands out: -1 becomes
       4294967295 and is treated below as never created. */
    uint32_t key = (uint32_t)stream_id;
    tazu_mutex_lock(&connection->stream_lock);
    struct tazu_hash_element *element = NULL;
    tazu_hash_table_find(&connection->continuation_table, &key, &element);
    if (element == NULL) {
        /* Read under the lock together with the lookup. With latest_stream_id at 5, an unlisted id
           3 belongs to a closed stream and is ignored, while id 9 was never handed out and is a
           protocol error. */
        bool never_created = key > connection->latest_stream_id;
        tazu_mutex_unlock(&connection->stream_lock);
        if (never_created) {
            TAZU_LOGF_ERROR(
                S_LS, "id=%p: a stream id was received that was not created by this client", (void *)connection);
            s_protocol_error(connection, tazu_event_stream_rpc_unknown_stream_text);
        } else {
            TAZU_LOGF_WARN(
                S_LS,
                "id=%p: a stream id was received that corresponds to an already-closed stream",
                (void *)connection);
        }
        return;
    }
    struct tazu_event_stream_rpc_client_continuation_token *token = element->value;
    /* Taken before the unlock: afterwards another thread could close the stream and drop the
       table's reference, freeing the token ahead of the callback. */
    tazu_event_stream_rpc_client_continuation_acquire(token);
    tazu_mutex_unlock(&connection->stream_lock);
    if (token->continuation_fn != NULL) {
        token->continuation_fn(token, args, token->user_data);
    }
    /* Checked after delivery, so the user gets the final message first and the closed callback
       second. */
    if (args->message_flags & TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_TERMINATE_STREAM) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "id=%p: the terminate stream flag was specified for continuation %p",
            (void *)connection,
            (void *)token);
        s_close_continuation(token);
    }
    tazu_event_stream_rpc_client_continuation_release(token);
}

static void s_on_message_received(struct tazu_event_stream_message *message, int error_code, void *user_data) {
    struct tazu_event_stream_rpc_client_connection *connection = user_data;
    /* Nothing is parsed once an error has gone out, or when the handler reports an error instead
       of a usable message. */
    if (error_code != 0 || connection->error_sent) {
        return;
    }
    TAZU_LOGF_TRACE(
        S_LS,
        "id=%p: message received on connection of length %u",
        (void *)connection,
        tazu_event_stream_message_total_length(message));
    struct tazu_array_list headers;
    /* 8 is just the starting capacity; a dynamic list grows when a message has more headers. */
    if (tazu_array_list_init_dynamic(
            &headers, connection->allocator, 8, sizeof(struct tazu_event_stream_header_value_pair))) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: error initializing headers %s", (void *)connection, tazu_error_name(tazu_last_error()));
        s_send_connection_level_error(
            connection, TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_INTERNAL_ERROR, tazu_event_stream_rpc_internal_error_text);
        return;
    }
    if (tazu_event_stream_message_headers(message, &headers)) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: error fetching headers %s", (void *)connection, tazu_error_name(tazu_last_error()));
        s_send_connection_level_error(
            connection, TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_INTERNAL_ERROR, tazu_event_stream_rpc_internal_error_text);
        goto done;
    }
    int32_t stream_id = -1;
    int32_t message_type = -1;
    int32_t message_flags = -1;
    struct tazu_byte_buf operation_name;
    /* Extraction leaves the name alone when the header is absent. The client does nothing further
       with it, since operations are named by the side that opens the stream. */
    memset(&operation_name, 0, sizeof(operation_name));
    if (tazu_event_stream_rpc_extract_message_metadata(
            &headers, &stream_id, &message_type, &message_flags, &operation_name)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: invalid protocol message with error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        s_send_connection_level_error(
            connection, TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PROTOCOL_ERROR, tazu_event_stream_rpc_missing_headers_text);
        goto done;
    }
    struct tazu_byte_buf payload = tazu_byte_buf_from_array(
        tazu_event_stream_message_payload(message), tazu_event_stream_message_payload_len(message));
    /* The args borrow from the header list and the message, so callbacks must copy whatever they
       want to keep after returning. */
    struct tazu_event_stream_rpc_message_args args = {
        .headers = headers.data,
        .headers_count = tazu_array_list_length(&headers),
        .payload = &payload,
        .message_type = message_type,
        .message_flags = message_flags,
    };
    s_route_message(connection, &args, stream_id);

done:
    /* Only after routing, because the args handed to the callbacks point into this list. */
    tazu_array_list_clean_up(&headers);
}

static void s_on_channel_setup(
    struct tazu_client_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data) {
    (void)bootstrap;
    struct tazu_event_stream_rpc_client_connection *connection = user_data;
    TAZU_LOGF_DEBUG(
        S_LS,
        "id=%p: on_channel_setup_fn invoked with error_code %d with channel %p",
        (void *)connection,
        error_code,
        (void *)channel);
    /* There is no channel to shut down, so the reference created in connect is dropped right here,
       once the user has been told. */
    if (error_code != 0) {
        connection->on_connection_setup(NULL, error_code, connection->user_data);
        tazu_event_stream_rpc_client_connection_release(connection);
        return;
    }
    TAZU_LOGF_TRACE(S_LS, "id=%p: creating an event-stream handler on channel %p", (void *)connection, (void *)channel);
    struct tazu_channel_handler *handler = tazu_event_stream_rpc_install_handler(
        channel, connection->allocator, s_on_message_received, connection, S_LS, connection);
    if (handler == NULL) {
        goto on_error;
    }
    /* Both fields must be in place before the setup callback, as the user may send CONNECT from
       inside it. */
    connection->channel = channel;
    connection->event_stream_handler = handler;
    /* Kept until the connection goes: sends from other threads may still reach the channel after its shutdown. */
    tazu_channel_acquire_hold(channel);
    connection->setup_completed = true;
    TAZU_LOGF_DEBUG(S_LS, "id=%p: successful event-stream channel setup %p", (void *)connection, (void *)channel);
    /* Keeps the connection in being for the length of the callback, whatever the user releases or
       closes in it. */
    tazu_event_stream_rpc_client_connection_acquire(connection);
    connection->on_connection_setup(connection, TAZU_OP_SUCCESS, connection->user_data);
    tazu_event_stream_rpc_client_connection_release(connection);
    return;

/* The empty statement is needed because C, before C23, does not allow a declaration directly after
   a label. */
on_error:;
    /* Saved first, since the user's callback may raise errors of its own before the shutdown needs
       the code. */
    int setup_error = tazu_last_error();
    connection->on_connection_setup(NULL, setup_error, connection->user_data);
    /* The connection is not released here: s_on_channel_shutdown does that, and with
       setup_completed still false it makes no further user callback. */
    tazu_channel_shutdown(channel, setup_error);
}

/* The last channel event for a connection: stops new streams, closes those still listed, tells the
   user and drops the reference that stood for the channel. */
static void s_on_channel_shutdown(
    struct tazu_client_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data) {
    (void)bootstrap;
    struct tazu_event_stream_rpc_client_connection *connection = user_data;
    TAZU_LOGF_DEBUG(
        S_LS,
        "id=%p: on_channel_shutdown_fn invoked with error_code %d with channel %p",
        (void *)connection,
        error_code,
        (void *)channel);
    /* Done before taking stream_lock, so an activation that gets the lock afterwards sees the
       closed state and does not add a token to the emptied table. */
    tazu_atomic_store_int(&connection->is_open, 0);
    if (connection->setup_completed) {
        struct tazu_array_list tokens;
        /* The tokens are gathered first because their closed callbacks must not run under
           stream_lock, nor while the table is being iterated. */
        tazu_array_list_init_dynamic(&tokens, connection->allocator, 8, sizeof(void *));
        tazu_mutex_lock(&connection->stream_lock);
        for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&connection->continuation_table);
             !tazu_hash_iter_done(&iter);
             tazu_hash_iter_next(&iter)) {
            struct tazu_event_stream_rpc_client_continuation_token *token = iter.element.value;
            tazu_atomic_store_int(&token->is_closed, 1);
            tazu_array_list_push_back(&tokens, &token);
        }
        /* The table has no destroy callbacks, so clearing it releases nothing. Its references pass
           to the list, and s_complete_continuation gives them up. */
        tazu_hash_table_clear(&connection->continuation_table);
        tazu_mutex_unlock(&connection->stream_lock);
        for (size_t i = 0; i < tazu_array_list_length(&tokens); ++i) {
            struct tazu_event_stream_rpc_client_continuation_token *token = NULL;
            tazu_array_list_get_at(&tokens, &token, i);
            /* May free the token when the table's reference was the last one, so the list entry
               must not be used afterwards. */
            s_complete_continuation(token);
        }
        tazu_array_list_clean_up(&tokens);
        /* Comes after the closed callbacks of the tokens gathered above, and only for a connection
           that the user was given. */
        if (connection->on_connection_shutdown != NULL) {
            tazu_event_stream_rpc_client_connection_acquire(connection);
            connection->on_connection_shutdown(connection, error_code, connection->user_data);
            tazu_event_stream_rpc_client_connection_release(connection);
        }
    }
    /* The reference from connect. Memory and channel hold remain while users, tokens or queued
       messages still refer to the connection. */
    tazu_event_stream_rpc_client_connection_release(connection);
}

/* Starts a connection attempt. Success only means that the attempt is under way; the connection
   itself, or the reason it failed, comes through on_connection_setup. On an error return that
   callback is not called from here. */
int tazu_event_stream_rpc_client_connection_connect(
    struct tazu_allocator *allocator, const struct tazu_event_stream_rpc_client_connection_options *conn_options) {
    TAZU_PRECONDITION(conn_options->on_connection_setup != NULL);
    TAZU_PRECONDITION(conn_options->on_connection_protocol_message != NULL);
    TAZU_PRECONDITION(conn_options->bootstrap != NULL);
    struct tazu_event_stream_rpc_client_connection *connection = tazu_mem_calloc(allocator, 1, sizeof(*connection));
    TAZU_LOGF_TRACE(S_LS, "id=%p: creating new connection", (void *)connection);
    connection->allocator = allocator;
    /* This one stands for the channel callbacks, not for the caller, who must acquire a reference
       to keep the connection beyond its shutdown. */
    tazu_atomic_init_int(&connection->ref_count, 1);
    tazu_atomic_init_int(&connection->is_open, 1);
    tazu_atomic_init_int(&connection->handshake_state, S_HANDSHAKE_NOT_STARTED);
    connection->bootstrap_ref = tazu_client_bootstrap_acquire(conn_options->bootstrap);
    connection->on_connection_setup = conn_options->on_connection_setup;
    connection->on_connection_protocol_message = conn_options->on_connection_protocol_message;
    connection->on_connection_shutdown = conn_options->on_connection_shutdown;
    connection->user_data = conn_options->user_data;
    if (tazu_mutex_init(&connection->stream_lock)) {
        goto on_mutex_error;
    }
    if (tazu_mutex_init(&connection->activation_lock)) {
        /* Undone by hand, because the normal release path would clean up locks and a table that
           have not been set up. */
        tazu_mutex_clean_up(&connection->stream_lock);
        goto on_mutex_error;
    }
    /* The two NULLs are the destroy callbacks: keys lie inside the tokens and references are
       dropped in s_complete_continuation, so removal must free nothing. */
    if (tazu_hash_table_init(
            &connection->continuation_table,
            allocator,
            64,
            tazu_event_stream_rpc_hash_streamid,
            tazu_event_stream_rpc_streamid_eq,
            NULL,
            NULL)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: failed initializing continuation table with error %s.",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        goto on_error;
    }
    struct tazu_socket_channel_bootstrap_options bootstrap_options = {
        .bootstrap = conn_options->bootstrap,
        .host_name = conn_options->host_name,
        .port = conn_options->port,
        .socket_options = conn_options->socket_options,
        .tls_options = conn_options->tls_options,
        .setup_callback = s_on_channel_setup,
        .shutdown_callback = s_on_channel_shutdown,
        .enable_read_back_pressure = false,
        .user_data = connection,
    };
    if (tazu_client_bootstrap_new_socket_channel(&bootstrap_options)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: failed creating new socket channel with error %s.",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        goto on_error;
    }
    return TAZU_OP_SUCCESS;

on_error:
    /* Drops the only reference, which lets s_destroy_connection release the bootstrap and both
       locks. The channel is still NULL, so no hold is returned. */
    tazu_event_stream_rpc_client_connection_release(connection);
    return TAZU_OP_ERR;

on_mutex_error:
    /* Frees by hand just what exists at this point: the bootstrap reference and the allocation. */
    tazu_client_bootstrap_release(connection->bootstrap_ref);
    tazu_mem_release(allocator, connection);
    return TAZU_OP_ERR;
}
