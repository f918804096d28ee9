#ifndef TAZU_EVENT_STREAM_PRIVATE_RPC_PRIVATE_H
#define TAZU_EVENT_STREAM_PRIVATE_RPC_PRIVATE_H

#include <tazu/event-stream/channel_handler.h>
#include <tazu/event-stream/rpc.h>

/* Protocol header names. */
extern const struct tazu_byte_cursor tazu_event_stream_rpc_message_type_name;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_message_flags_name;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_stream_id_name;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_operation_name;

/* Payloads of the connection-level error messages. */
extern const struct tazu_byte_cursor tazu_event_stream_rpc_internal_error_text;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_missing_headers_text;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_handshake_order_text;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_wrong_stream_type_text;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_unknown_stream_text;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_invalid_type_text;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_stream_skips_ahead_text;
extern const struct tazu_byte_cursor tazu_event_stream_rpc_missing_operation_text;

/* Encodes |args| for |stream_id|: the caller's headers, then ":message-type", ":message-flags" and ":stream-id", then
 * "operation" when |operation_name| is given. */
int tazu_event_stream_rpc_encode(
    struct tazu_event_stream_message *message,
    struct tazu_allocator *allocator,
    const struct tazu_event_stream_rpc_message_args *args,
    int32_t stream_id,
    const struct tazu_byte_cursor *operation_name);

/* The message args of a connection-level error of |message_type| with |text| as its JSON payload; |header| and
 * |payload| are the caller's storage for its one header and its payload view. */
struct tazu_event_stream_rpc_message_args tazu_event_stream_rpc_error_args(
    struct tazu_event_stream_header_value_pair *header,
    struct tazu_byte_buf *payload,
    int32_t message_type,
    struct tazu_byte_cursor text);

/* A new event-stream handler delivering whole messages to |on_message_received| with |user_data|, installed in a new
 * slot at the end of |channel|. NULL when it cannot be made or installed: the failure is logged under |subject| against
 * |log_id|, the error stays raised and the channel keeps nothing of the handler. */
struct tazu_channel_handler *tazu_event_stream_rpc_install_handler(
    struct tazu_channel *channel,
    struct tazu_allocator *allocator,
    tazu_event_stream_channel_handler_on_message_received_fn *on_message_received,
    void *user_data,
    tazu_log_subject_t subject,
    const void *log_id);

#endif
