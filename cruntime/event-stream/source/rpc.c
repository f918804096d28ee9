/*
 * Supplies the protocol pieces that do not depend on connection state: header names, JSON error
 * payloads, reading and writing the protocol headers, stream-id hashing and handler installation.
 * Outgoing args pass through the encoder, which adds the protocol headers to the caller's own;
 * incoming headers pass through the extractor, which finds the same names again. The code keeps no
 * mutable state, so what must outlive a call is up to the caller's storage.
 */
#include <tazu/event-stream/rpc.h>

#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/io/channel.h>

#include "private/rpc_private.h"

#include <string.h>

#define S_LS TAZU_LS_EVENT_STREAM_GENERAL

/* These names are written exactly as spelled here but matched without regard to case when a
   message is read. */
const struct tazu_byte_cursor tazu_event_stream_rpc_message_type_name =
    TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":message-type");
const struct tazu_byte_cursor tazu_event_stream_rpc_message_flags_name =
    TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":message-flags");
const struct tazu_byte_cursor tazu_event_stream_rpc_stream_id_name = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":stream-id");
const struct tazu_byte_cursor tazu_event_stream_rpc_operation_name = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("operation");

static const struct tazu_byte_cursor s_content_type_name = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(":content-type");
static const struct tazu_byte_cursor s_json_content_type = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("application/json");

const struct tazu_byte_cursor tazu_event_stream_rpc_internal_error_text = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(
    "{ \"message\": \"An error occurred on the peer endpoint. This is not likely caused by your endpoint.\" }");
const struct tazu_byte_cursor tazu_event_stream_rpc_missing_headers_text = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(
    "{ \"message\": \"A message was received with missing required fields. Check that your client is sending at "
    "least, :message-type, :message-flags, and :stream-id\" }");
const struct tazu_byte_cursor tazu_event_stream_rpc_handshake_order_text = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(
    "{ \"message\": \"A CONNECT message must be received, and the CONNECT_ACK must be sent in response, before any "
    "other message-types can be sent on this connection. In addition, only one CONNECT message is allowed on a "
    "connection.\" }");
const struct tazu_byte_cursor tazu_event_stream_rpc_wrong_stream_type_text = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(
    "{ \"message\": \"non-zero stream-id field is only allowed for messages of type APPLICATION_MESSAGE. The stream id "
    "max value is INT32_MAX.\" }");
const struct tazu_byte_cursor tazu_event_stream_rpc_unknown_stream_text = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(
    "{ \"message\": \"stream-id values must be monotonically incrementing. A stream-id arrived that was lower than the "
    "last seen stream-id.\" }");
const struct tazu_byte_cursor tazu_event_stream_rpc_invalid_type_text =
    TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("{ \"message\": \"an invalid value for message-type field was received.\" }");
const struct tazu_byte_cursor tazu_event_stream_rpc_stream_skips_ahead_text = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(
    "{ \"message\": \"stream-id values must be monotonically incrementing. A new stream-id arrived that was "
    "incremented by more than 1.\" }");
const struct tazu_byte_cursor tazu_event_stream_rpc_missing_operation_text = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL(
    "{ \"message\": \"The first message for on a non-zero :stream-id must contain an operation header value.\"; }");

/* Walks the headers once and fills each output when its name and value type both match. Id, type
   and flags are required, the operation is optional. Outputs whose header is absent are left
   untouched, and on failure some may already have been written, so callers should preset them and
   ignore them after an error. */
int tazu_event_stream_rpc_extract_message_metadata(
    const struct tazu_array_list *message_headers,
    int32_t *stream_id,
    int32_t *message_type,
    int32_t *message_flags,
    struct tazu_byte_buf *operation_name) {
    size_t count = tazu_array_list_length(message_headers);
    TAZU_LOGF_TRACE(S_LS, "processing message headers for rpc protocol. %zu headers to process.", count);
    bool have_id = false;
    bool have_type = false;
    bool have_flags = false;
    bool have_operation = false;
    /* Stops early once all four are found. A message without an operation is therefore scanned to
       its end, and if a required header appears twice in it, the later value wins. */
    for (size_t i = 0; i < count && !(have_id && have_type && have_flags && have_operation); ++i) {
        struct tazu_event_stream_header_value_pair *header = NULL;
        tazu_array_list_get_at_ptr(message_headers, (void **)&header, i);
        struct tazu_byte_buf name = tazu_event_stream_header_name(header);
        TAZU_LOGF_DEBUG(S_LS, "processing header name " TAZU_PRI_BYTES, TAZU_BYTE_BUF_PRI(name));
        /* The type is part of the match: a ":stream-id" sent as a string is passed over like an
           unknown header, and the message then counts as lacking its id. */
        if (header->header_value_type == TAZU_EVENT_STREAM_HEADER_INT32) {
            int32_t value = tazu_event_stream_header_value_as_int32(header);
            if (tazu_byte_cursor_eq_byte_buf_ignore_case(&tazu_event_stream_rpc_stream_id_name, &name)) {
                TAZU_LOGF_DEBUG(S_LS, "stream id header value %d", value);
                *stream_id = value;
                have_id = true;
            } else if (tazu_byte_cursor_eq_byte_buf_ignore_case(&tazu_event_stream_rpc_message_type_name, &name)) {
                TAZU_LOGF_DEBUG(S_LS, "message type header value %d", value);
                *message_type = value;
                have_type = true;
            } else if (tazu_byte_cursor_eq_byte_buf_ignore_case(&tazu_event_stream_rpc_message_flags_name, &name)) {
                TAZU_LOGF_DEBUG(S_LS, "message flags header value %d", value);
                *message_flags = value;
                have_flags = true;
            }
        } else if (
            header->header_value_type == TAZU_EVENT_STREAM_HEADER_STRING &&
            tazu_byte_cursor_eq_byte_buf_ignore_case(&tazu_event_stream_rpc_operation_name, &name)) {
            *operation_name = tazu_event_stream_header_value_as_string(header);
            TAZU_LOGF_DEBUG(S_LS, "operation name header value" TAZU_PRI_BYTES, TAZU_BYTE_BUF_PRI(*operation_name));
            have_operation = true;
        }
    }
    /* A missing operation is no error at this level. For example, id 1, type 0 and flags 0 alone
       succeed, and operation_name keeps what the caller put there. */
    if (have_id && have_type && have_flags) {
        return TAZU_OP_SUCCESS;
    }
    return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR);
}

/* Mixes the 32 bits so that consecutive ids spread over the table. Xor with the upper half and
   multiplication by an odd constant can both be undone modulo 2^32, so two different ids never
   share a hash. Id 1 becomes 0x045d9f3b after the first round. The upper half of the 64-bit result
   is zero. */
uint64_t tazu_event_stream_rpc_hash_streamid(const void *to_hash) {
    uint32_t h = *(const uint32_t *)to_hash;
    h = (h ^ (h >> 16)) * 0x45d9f3bu;
    h = (h ^ (h >> 16)) * 0x45d9f3bu;
    h = h ^ (h >> 16);
    return h;
}

/* Compares the ids behind the pointers, not the pointers, so a lookup may use a key in a local
   variable while the stored key lies elsewhere. */
bool tazu_event_stream_rpc_streamid_eq(const void *a, const void *b) {
    return *(const uint32_t *)a == *(const uint32_t *)b;
}

/* Returns non-zero on failure, which lets the encoder chain several pushes with || and stop at the
   first that fails. */
static int s_push_int32(struct tazu_array_list *headers, struct tazu_byte_cursor name, int32_t value) {
    struct tazu_event_stream_header_value_pair header = tazu_event_stream_create_int32_header(name, value);
    return tazu_array_list_push_back(headers, &header);
}

int tazu_event_stream_rpc_encode(
    struct tazu_event_stream_message *message,
    struct tazu_allocator *allocator,
    const struct tazu_event_stream_rpc_message_args *args,
    int32_t stream_id,
    const struct tazu_byte_cursor *operation_name) {
    size_t capacity = 0;
    /* Room for the caller's headers, the three protocol headers and a possible operation: 2 caller
       headers give a capacity of 6. The cast matters because variadic arguments are not converted,
       and a plain 4 would be passed as an int where a size_t is read. */
    if (tazu_add_size_checked_varargs(2, &capacity, args->headers_count, (size_t)4)) {
        return TAZU_OP_ERR;
    }
    /* Checked before the list exists, so this return has nothing to clean up. */
    if (operation_name != NULL && operation_name->len > TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    struct tazu_array_list headers;
    if (tazu_array_list_init_dynamic(
            &headers, allocator, capacity, sizeof(struct tazu_event_stream_header_value_pair))) {
        return TAZU_OP_ERR;
    }
    /* Stays an error until the message is built, so each jump to done reports failure without
       setting it again. */
    int result = TAZU_OP_ERR;
    /* The caller's records are only read while encoding: shallow copies, none of them owning its value. */
    for (size_t i = 0; i < args->headers_count; ++i) {
        struct tazu_event_stream_header_value_pair header = args->headers[i];
        header.value_owned = 0;
        if (tazu_array_list_push_back(&headers, &header)) {
            goto done;
        }
    }
    if (s_push_int32(&headers, tazu_event_stream_rpc_message_type_name, args->message_type) ||
        s_push_int32(&headers, tazu_event_stream_rpc_message_flags_name, args->message_flags) ||
        s_push_int32(&headers, tazu_event_stream_rpc_stream_id_name, stream_id)) {
        goto done;
    }
    /* NULL means no operation header at all, which is how messages after a stream's first one are
       sent; an empty name would still add the header. */
    if (operation_name != NULL) {
        struct tazu_event_stream_header_value_pair header =
            tazu_event_stream_create_string_header(tazu_event_stream_rpc_operation_name, *operation_name);
        if (tazu_array_list_push_back(&headers, &header)) {
            goto done;
        }
    }
    result = tazu_event_stream_message_init(message, allocator, &headers, args->payload);

done:
    /* Reached on success and failure alike: the list is scratch space for building the message. */
    tazu_array_list_clean_up(&headers);
    return result;
}

/* The returned args point at *header and *payload, and *payload points at the text itself without
   copying it. All three must stay in place until the args have been encoded. */
struct tazu_event_stream_rpc_message_args tazu_event_stream_rpc_error_args(
    struct tazu_event_stream_header_value_pair *header,
    struct tazu_byte_buf *payload,
    int32_t message_type,
    struct tazu_byte_cursor text) {
    *header = tazu_event_stream_create_string_header(s_content_type_name, s_json_content_type);
    *payload = tazu_byte_buf_from_array(text.ptr, text.len);
    struct tazu_event_stream_rpc_message_args args = {
        .headers = header,
        .headers_count = 1,
        .payload = payload,
        .message_type = message_type,
        .message_flags = 0,
    };
    return args;
}

struct tazu_channel_handler *tazu_event_stream_rpc_install_handler(
    struct tazu_channel *channel,
    struct tazu_allocator *allocator,
    tazu_event_stream_channel_handler_on_message_received_fn *on_message_received,
    void *user_data,
    tazu_log_subject_t subject,
    const void *log_id) {
    struct tazu_event_stream_channel_handler_options handler_options = {
        .on_message_received = on_message_received,
        .user_data = user_data,
    };
    struct tazu_channel_handler *handler = tazu_event_stream_channel_handler_new(allocator, &handler_options);
    if (handler == NULL) {
        TAZU_LOGF_ERROR(
            subject,
            "id=%p: creating an event-stream handler failed with error %s",
            log_id,
            tazu_error_name(tazu_last_error()));
        return NULL;
    }
    /* From here until the slot takes it, the handler belongs to this function, so each failure has
       to deal with it. */
    struct tazu_channel_slot *slot = tazu_channel_slot_new(channel);
    if (slot == NULL) {
        TAZU_LOGF_ERROR(
            subject, "id=%p: creating channel slot failed with error %s", log_id, tazu_error_name(tazu_last_error()));
        tazu_channel_handler_destroy(handler);
        return NULL;
    }
    /* When the insert fails, set_handler is not called and slot->handler stays as it was. */
    if (tazu_channel_slot_insert_end(channel, slot) || tazu_channel_slot_set_handler(slot, handler)) {
        TAZU_LOGF_ERROR(
            subject,
            "id=%p: setting handler on channel slot failed with error %s",
            log_id,
            tazu_error_name(tazu_last_error()));
        /* Destroyed here only if the slot does not hold it. If the slot already points at the
           handler, destroying it would leave that pointer dangling. */
        if (slot->handler == NULL) {
            tazu_channel_handler_destroy(handler);
        }
        return NULL;
    }
    return handler;
}
