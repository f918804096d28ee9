#ifndef TAZU_EVENT_STREAM_RPC_H
#define TAZU_EVENT_STREAM_RPC_H

/* The event-stream RPC protocol shared by client and server. Every message carries, after its own headers, three
 * int32 headers ":message-type", ":message-flags" and ":stream-id". Stream id 0 belongs to the connection; the client
 * opens streams with ids 1, 2, 3, ... and the first message of a stream carries a string header "operation". A
 * connection begins with CONNECT (client) and CONNECT_ACK (server); a peer that breaks the rules gets one
 * connection-level error message, after which the connection closes. */

#include <tazu/event-stream/event_stream.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_event_stream_rpc_message_type {
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_APPLICATION_MESSAGE = 0,
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_APPLICATION_ERROR = 1,
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PING = 2,
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PING_RESPONSE = 3,
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT = 4,
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK = 5,
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_PROTOCOL_ERROR = 6,
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_INTERNAL_ERROR = 7,
    TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_COUNT,
};

enum tazu_event_stream_rpc_message_flag {
    /* On CONNECT_ACK: without it the connection ends once the ack is written. */
    TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_CONNECTION_ACCEPTED = 1,
    /* The stream closes once the message has been written or received. */
    TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_TERMINATE_STREAM = 2,
};

/* A message to send, or one received (then |headers| holds every decoded header, protocol headers included, and
 * |payload| is a view; both valid only during the callback). */
struct tazu_event_stream_rpc_message_args {
    struct tazu_event_stream_header_value_pair *headers;
    size_t headers_count;
    struct tazu_byte_buf *payload; /* may be NULL */
    int32_t message_type;
    int32_t message_flags;
};

/* Once per accepted send, after the message has been written, with 0 or the write error. */
typedef void(tazu_event_stream_rpc_message_flush_fn)(int error_code, void *user_data);

/* Scans |message_headers| for the int32 headers ":stream-id", ":message-type" and ":message-flags" and the string
 * header "operation" (names without regard to case). Returns 0 when the three int32 headers were found (the operation
 * name stays as it was when absent; it points into the headers), else -1 with
 * TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR. */
int tazu_event_stream_rpc_extract_message_metadata(
    const struct tazu_array_list *message_headers,
    int32_t *stream_id,
    int32_t *message_type,
    int32_t *message_flags,
    struct tazu_byte_buf *operation_name);

/* Hash and equality of the continuation tables; keys point at a uint32_t stream id. */
uint64_t tazu_event_stream_rpc_hash_streamid(const void *to_hash);
bool tazu_event_stream_rpc_streamid_eq(const void *a, const void *b);

#ifdef __cplusplus
}
#endif

#endif
