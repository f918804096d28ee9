#ifndef TAZU_EVENT_STREAM_EVENT_STREAM_H
#define TAZU_EVENT_STREAM_EVENT_STREAM_H

/* The event-stream library: initialisation, error codes and log subjects, and the message format.
 *
 * A message on the wire (all integers big-endian):
 *   total length (4) | headers length (4) | prelude CRC (4) | header block | payload | message CRC (4)
 * The prelude CRC is the CRC-32 of the first 8 bytes; the message CRC the CRC-32 of everything before it. A header
 * is: name length (1, 1 to 127) | name | value type (1) | value (by type; byte buffers and strings carry a 2-byte
 * length first). */

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One list generates the error enumerators and the library's message rows, in this order from 0x1000. */
#define TAZU_EVENT_STREAM_ERRORS(X)                                                                                    \
    X(TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH, "Buffer length mismatch")                                        \
    X(TAZU_ERROR_EVENT_STREAM_INSUFFICIENT_BUFFER_LEN, "insufficient buffer length")                                   \
    X(TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, "a field for the message was too large")                    \
    X(TAZU_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE, "prelude checksum was incorrect")                              \
    X(TAZU_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE, "message checksum was incorrect")                              \
    X(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN, "message headers length was incorrect")                     \
    X(TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE, "An unknown header type was encountered")                   \
    X(TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE, "message parser encountered an illegal state")             \
    X(TAZU_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED, "event stream rpc connection has been closed")                    \
    X(TAZU_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR, "event stream rpc connection has encountered a protocol error")      \
    X(TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED, "event stream rpc connection stream is closed.")                      \
    X(TAZU_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED,                                                                \
      "event stream rpc stream continuation was not successfully activated before use. Call "                          \
      "tazu_event_stream_rpc_client_continuation_activate() before using a stream continuation token.")

#define TAZU_EVENT_STREAM_ERROR_ENUMERATOR(name, message) name,

enum tazu_event_stream_errors {
    /* Not a code: the list above starts right after it, at the block's first code. */
    TAZU_ERROR_EVENT_STREAM_BEFORE_FIRST = TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_EVENT_STREAM_PACKAGE_ID) - 1,
    TAZU_EVENT_STREAM_ERRORS(TAZU_EVENT_STREAM_ERROR_ENUMERATOR)
    /* One past the last code of the list. */
    TAZU_ERROR_EVENT_STREAM_AFTER_LAST,
    TAZU_ERROR_EVENT_STREAM_END_RANGE = TAZU_ERROR_ENUM_END_RANGE(TAZU_C_EVENT_STREAM_PACKAGE_ID),
};

/* Log subjects from 0x1000: identifier, name, description. */
#define TAZU_EVENT_STREAM_LOG_SUBJECTS(X)                                                                              \
    X(TAZU_LS_EVENT_STREAM_GENERAL,                                                                                    \
      "event-stream-general",                                                                                          \
      "Subject for tazu-c-event-stream logging that defies categorization.")                                           \
    X(TAZU_LS_EVENT_STREAM_CHANNEL_HANDLER,                                                                            \
      "event-stream-channel-handler",                                                                                  \
      "Subject for event-stream channel handler related logging.")                                                     \
    X(TAZU_LS_EVENT_STREAM_RPC_SERVER, "event-stream-rpc-server", "Subject for event-stream rpc server.")              \
    X(TAZU_LS_EVENT_STREAM_RPC_CLIENT, "event-stream-rpc-client", "Subject for event-stream rpc client.")

#define TAZU_EVENT_STREAM_LOG_SUBJECT_ENUMERATOR(id, name, description) id,

enum tazu_event_stream_log_subject {
    TAZU_LS_EVENT_STREAM_BEFORE_FIRST = TAZU_LOG_SUBJECT_BEGIN_RANGE(TAZU_C_EVENT_STREAM_PACKAGE_ID) - 1,
    TAZU_EVENT_STREAM_LOG_SUBJECTS(TAZU_EVENT_STREAM_LOG_SUBJECT_ENUMERATOR) TAZU_LS_EVENT_STREAM_AFTER_LAST,
    TAZU_LS_EVENT_STREAM_LAST = TAZU_LOG_SUBJECT_END_RANGE(TAZU_C_EVENT_STREAM_PACKAGE_ID),
};

#define TAZU_EVENT_STREAM_PRELUDE_LENGTH 12
#define TAZU_EVENT_STREAM_TRAILER_LENGTH 4
/* Prelude and trailer: the size of a message with no headers and no payload. */
#define TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH 16
#define TAZU_EVENT_STREAM_MAX_MESSAGE_SIZE 0x1800000u
#define TAZU_EVENT_STREAM_MAX_HEADERS_SIZE 0x1800000u
#define TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX 127
#define TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX 32767
#define TAZU_EVENT_STREAM_HEADER_STATIC_VALUE_LEN 16

enum tazu_event_stream_header_value_type {
    TAZU_EVENT_STREAM_HEADER_BOOL_TRUE = 0,
    TAZU_EVENT_STREAM_HEADER_BOOL_FALSE = 1,
    TAZU_EVENT_STREAM_HEADER_BYTE = 2,
    TAZU_EVENT_STREAM_HEADER_INT16 = 3,
    TAZU_EVENT_STREAM_HEADER_INT32 = 4,
    TAZU_EVENT_STREAM_HEADER_INT64 = 5,
    TAZU_EVENT_STREAM_HEADER_BYTE_BUF = 6,
    TAZU_EVENT_STREAM_HEADER_STRING = 7,
    /* Milliseconds since the Unix epoch. */
    TAZU_EVENT_STREAM_HEADER_TIMESTAMP = 8,
    TAZU_EVENT_STREAM_HEADER_UUID = 9,
};

/* One header. Fixed-size values sit inline exactly as on the wire (big-endian); byte buffers and strings point at
 * their bytes, which the header list frees when |value_owned| is set. */
struct tazu_event_stream_header_value_pair {
    uint8_t header_name_len;
    char header_name[TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX];
    enum tazu_event_stream_header_value_type header_value_type;
    union {
        uint8_t *variable_len_val;
        uint8_t static_val[TAZU_EVENT_STREAM_HEADER_STATIC_VALUE_LEN];
    } header_value;
    uint16_t header_value_len;
    int8_t value_owned;
};

/* One encoded message. Built or copied messages own |message_buffer|; a message parsed in place refers to the
 * caller's bytes (its buffer has no allocator). */
struct tazu_event_stream_message {
    struct tazu_allocator *alloc;
    struct tazu_byte_buf message_buffer;
};

/* ---- library ---- */

/* Once per process (later calls do nothing): initialises the I/O library, registers the error and log-subject
 * tables. */
void tazu_event_stream_library_init(struct tazu_allocator *allocator);
/* Unregisters the error table and cleans up the I/O library; does nothing when not initialised. */
void tazu_event_stream_library_clean_up(void);

/* ---- header lists: a dynamic array list of tazu_event_stream_header_value_pair ---- */

/* Returns 0 with an empty list (room for 4 headers). */
int tazu_event_stream_headers_list_init(struct tazu_array_list *headers, struct tazu_allocator *allocator);
/* Frees every owned value, then the list; leaves a zeroed list. */
void tazu_event_stream_headers_list_cleanup(struct tazu_array_list *headers);

/* Each add function appends one header and returns 0, or -1 with the list unchanged. A name of 128 bytes or more,
 * or a byte-buffer or string value of 32768 bytes or more, fails with
 * TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN. Names must be non-empty. */
int tazu_event_stream_add_bool_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int8_t value);
int tazu_event_stream_add_byte_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int8_t value);
int tazu_event_stream_add_int16_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int16_t value);
int tazu_event_stream_add_int32_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int32_t value);
int tazu_event_stream_add_int64_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int64_t value);
int tazu_event_stream_add_timestamp_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, int64_t value);
/* |value| points at 16 bytes. */
int tazu_event_stream_add_uuid_header(
    struct tazu_array_list *headers, const char *name, uint8_t name_len, const uint8_t *value);
/* With |copy| set (and a non-empty value) the list keeps its own copy; otherwise it refers to |value|, which must
 * outlive the list. */
int tazu_event_stream_add_string_header(
    struct tazu_array_list *headers,
    const char *name,
    uint8_t name_len,
    const char *value,
    uint16_t value_len,
    int8_t copy);
int tazu_event_stream_add_bytebuf_header(
    struct tazu_array_list *headers,
    const char *name,
    uint8_t name_len,
    const uint8_t *value,
    uint16_t value_len,
    int8_t copy);

int tazu_event_stream_add_bool_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, bool value);
int tazu_event_stream_add_byte_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int8_t value);
int tazu_event_stream_add_int16_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int16_t value);
int tazu_event_stream_add_int32_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int32_t value);
int tazu_event_stream_add_int64_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int64_t value);
int tazu_event_stream_add_timestamp_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, int64_t value);
/* |value| must hold exactly 16 bytes, else TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN. */
int tazu_event_stream_add_uuid_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value);
/* The value is always copied. */
int tazu_event_stream_add_string_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value);
int tazu_event_stream_add_byte_buf_header_by_cursor(
    struct tazu_array_list *headers, struct tazu_byte_cursor name, struct tazu_byte_cursor value);

/* Appends a copy of |header|; byte-buffer and string values are copied (owned by the list). */
int tazu_event_stream_add_header(
    struct tazu_array_list *headers, const struct tazu_event_stream_header_value_pair *header);

/* A header by value: the name is copied in, the string refers to |value| (not owned). Preconditions: a name of at
 * most 127 bytes and a string of at most 32767. */
struct tazu_event_stream_header_value_pair
tazu_event_stream_create_string_header(struct tazu_byte_cursor name, struct tazu_byte_cursor value);
struct tazu_event_stream_header_value_pair
tazu_event_stream_create_int32_header(struct tazu_byte_cursor name, int32_t value);

/* ---- header getters: views and host-order values; they do not check the type ---- */

struct tazu_byte_buf tazu_event_stream_header_name(struct tazu_event_stream_header_value_pair *header);
int8_t tazu_event_stream_header_value_as_byte(struct tazu_event_stream_header_value_pair *header);
/* True exactly when the type is boolean true. */
bool tazu_event_stream_header_value_as_bool(struct tazu_event_stream_header_value_pair *header);
int16_t tazu_event_stream_header_value_as_int16(struct tazu_event_stream_header_value_pair *header);
int32_t tazu_event_stream_header_value_as_int32(struct tazu_event_stream_header_value_pair *header);
int64_t tazu_event_stream_header_value_as_int64(struct tazu_event_stream_header_value_pair *header);
int64_t tazu_event_stream_header_value_as_timestamp(struct tazu_event_stream_header_value_pair *header);
struct tazu_byte_buf tazu_event_stream_header_value_as_string(struct tazu_event_stream_header_value_pair *header);
struct tazu_byte_buf tazu_event_stream_header_value_as_bytebuf(struct tazu_event_stream_header_value_pair *header);
struct tazu_byte_buf tazu_event_stream_header_value_as_uuid(struct tazu_event_stream_header_value_pair *header);
uint16_t tazu_event_stream_header_value_length(struct tazu_event_stream_header_value_pair *header);
/* Bytes a fixed-size value takes on the wire; 0 for booleans, byte buffers, strings and unknown types. */
size_t tazu_event_stream_header_fixed_value_len(enum tazu_event_stream_header_value_type type);

/* ---- header blocks ---- */

/* Bytes the headers take on the wire; 0 for an empty or absent list. */
size_t tazu_event_stream_compute_headers_required_buffer_len(const struct tazu_array_list *headers);
/* Appends the encoded headers to |buf| without growing it: TAZU_ERROR_EVENT_STREAM_INSUFFICIENT_BUFFER_LEN when they
 * do not fit, TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE for a header whose type is not 0 to 9. */
int tazu_event_stream_write_headers_to_buffer_safe(const struct tazu_array_list *headers, struct tazu_byte_buf *buf);
/* Writes into |buffer|, which must hold the required length. Returns the bytes written, 0 on failure. */
size_t tazu_event_stream_write_headers_to_buffer(const struct tazu_array_list *headers, uint8_t *buffer);
/* Appends the headers of a block to an initialised list; string and byte-buffer values point into |buffer|. Fails
 * with TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED (block above the maximum),
 * TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN (name or value length out of range),
 * TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE or TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH (a header
 * running past the block). Headers read before a failure stay in the list. */
int tazu_event_stream_read_headers_from_buffer(
    struct tazu_array_list *headers, const uint8_t *buffer, size_t headers_len);

/* ---- messages ---- */

/* Builds an owned message from |headers| and |payload| (either may be NULL). A header block or total above
 * 0x1800000 bytes fails with TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED. */
int tazu_event_stream_message_init(
    struct tazu_event_stream_message *message,
    struct tazu_allocator *alloc,
    const struct tazu_array_list *headers,
    const struct tazu_byte_buf *payload);
/* Validates |buffer| (length, both CRCs, headers length) and refers to it; |buffer| must outlive the message. */
int tazu_event_stream_message_from_buffer(
    struct tazu_event_stream_message *message, struct tazu_allocator *alloc, struct tazu_byte_buf *buffer);
/* The same, keeping an owned copy. */
int tazu_event_stream_message_from_buffer_copy(
    struct tazu_event_stream_message *message, struct tazu_allocator *alloc, const struct tazu_byte_buf *buffer);
/* Frees the bytes when owned; harmless on a zeroed message. */
void tazu_event_stream_message_clean_up(struct tazu_event_stream_message *message);

uint32_t tazu_event_stream_message_total_length(const struct tazu_event_stream_message *message);
uint32_t tazu_event_stream_message_headers_len(const struct tazu_event_stream_message *message);
uint32_t tazu_event_stream_message_prelude_crc(const struct tazu_event_stream_message *message);
uint32_t tazu_event_stream_message_message_crc(const struct tazu_event_stream_message *message);
const uint8_t *tazu_event_stream_message_payload(const struct tazu_event_stream_message *message);
uint32_t tazu_event_stream_message_payload_len(const struct tazu_event_stream_message *message);
const uint8_t *tazu_event_stream_message_buffer(const struct tazu_event_stream_message *message);
/* Decodes the header block into an initialised list; values point into the message. */
int tazu_event_stream_message_headers(const struct tazu_event_stream_message *message, struct tazu_array_list *headers);

/* Prints the message as JSON-like text (binary values in base64) to |fd|. Returns 0, or -1 when the headers do not
 * decode. */
int tazu_event_stream_message_to_debug_str(FILE *fd, const struct tazu_event_stream_message *message);

#ifdef __cplusplus
}
#endif

#endif
