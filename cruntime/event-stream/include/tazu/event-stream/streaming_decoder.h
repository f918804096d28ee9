#ifndef TAZU_EVENT_STREAM_STREAMING_DECODER_H
#define TAZU_EVENT_STREAM_STREAMING_DECODER_H

/* An incremental decoder of event-stream messages: bytes come in chunks of any size; each message is reported as its
 * prelude, one callback per header, its payload in segments and its completion, without holding the whole message.
 * Payload segments and header values are views valid only during their callback. */

#include <tazu/event-stream/event_stream.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_event_stream_message_prelude {
    uint32_t total_len;
    uint32_t headers_len;
    uint32_t prelude_crc;
};

struct tazu_event_stream_streaming_decoder;

/* |final_segment| is set on the segment that ends the payload. */
typedef void(tazu_event_stream_process_on_payload_segment_fn)(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_byte_buf *payload,
    int8_t final_segment,
    void *user_data);
typedef void(tazu_event_stream_prelude_received_fn)(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_event_stream_message_prelude *prelude,
    void *user_data);
typedef void(tazu_event_stream_header_received_fn)(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_event_stream_message_prelude *prelude,
    struct tazu_event_stream_header_value_pair *header,
    void *user_data);
typedef void(tazu_event_stream_on_complete_fn)(
    struct tazu_event_stream_streaming_decoder *decoder, uint32_t message_crc, void *user_data);
typedef void(tazu_event_stream_on_error_fn)(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_event_stream_message_prelude *prelude,
    int error_code,
    const char *message,
    void *user_data);

/* A message's whole header block, |headers_block| (never empty), when it lies in the pumped bytes: true when the
 * function took every header (on_header then reports none of them), false to have them reported one by one. */
typedef bool(tazu_event_stream_header_block_fn)(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_event_stream_message_prelude *prelude,
    const struct tazu_byte_buf *headers_block,
    void *user_data);

/* Room for a message's whole payload of |payload_len| bytes (never 0), asked as the payload begins; NULL for none. */
typedef uint8_t *tazu_event_stream_payload_destination_fn(
    struct tazu_event_stream_streaming_decoder *decoder, size_t payload_len, void *user_data);

/* One state of the decoder: consumes from |data| (|len| bytes) by adding to |processed|, or only switches state. */
typedef int(tazu_event_stream_process_state_fn)(
    struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed);

struct tazu_event_stream_streaming_decoder {
    struct tazu_allocator *alloc;
    uint8_t working_buffer[TAZU_EVENT_STREAM_PRELUDE_LENGTH];
    size_t message_pos;
    uint32_t running_crc;
    size_t current_header_name_offset;
    size_t current_header_value_offset;
    struct tazu_event_stream_header_value_pair current_header;
    struct tazu_event_stream_message_prelude prelude;
    tazu_event_stream_process_state_fn *state;
    tazu_event_stream_process_on_payload_segment_fn *on_payload;
    tazu_event_stream_prelude_received_fn *on_prelude;
    tazu_event_stream_header_received_fn *on_header;
    tazu_event_stream_header_block_fn *on_header_block;
    tazu_event_stream_on_complete_fn *on_complete;
    tazu_event_stream_on_error_fn *on_error;
    tazu_event_stream_payload_destination_fn *payload_destination;
    /* The room payload_destination gave for the current message's payload, or NULL. */
    uint8_t *payload_room;
    void *user_context;
};

struct tazu_event_stream_streaming_decoder_options {
    tazu_event_stream_process_on_payload_segment_fn *on_payload_segment;
    tazu_event_stream_prelude_received_fn *on_prelude;
    tazu_event_stream_header_received_fn *on_header;
    tazu_event_stream_on_complete_fn *on_complete; /* may be NULL */
    tazu_event_stream_on_error_fn *on_error;
    /* May be NULL. Where given, each payload is copied into the room it returns in the pass that checksums it, and
     * on_payload_segment's segments are the parts of the room just filled; without room (NULL from it, or no
     * function) segments are views of the pumped bytes. */
    tazu_event_stream_payload_destination_fn *payload_destination;
    /* May be NULL. Where given, a header block that lies whole in the pumped bytes goes to it in one piece (and into
     * the checksum in one run); a block it declines, or one cut between pumps, goes header by header to on_header,
     * so a malformed block fails as without it. */
    tazu_event_stream_header_block_fn *on_header_block;
    void *user_data;
};

void tazu_event_stream_streaming_decoder_init_from_options(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_allocator *allocator,
    const struct tazu_event_stream_streaming_decoder_options *options);

/* The same without a completion callback. */
void tazu_event_stream_streaming_decoder_init(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_allocator *alloc,
    tazu_event_stream_process_on_payload_segment_fn *on_payload_segment,
    tazu_event_stream_prelude_received_fn *on_prelude,
    tazu_event_stream_header_received_fn *on_header,
    tazu_event_stream_on_error_fn *on_error,
    void *user_data);

/* Resets the decoder to its first state and clears its callbacks; a header value still being assembled is freed. */
void tazu_event_stream_streaming_decoder_clean_up(struct tazu_event_stream_streaming_decoder *decoder);

/* Decodes every byte of |data|; a chunk may end anywhere and may hold several messages. Returns 0, or -1 with the
 * error set. Prelude checksum, size and length failures and message checksum failures are also reported through
 * on_error. After a failure every later pump fails with TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE until
 * clean-up and a new init. */
int tazu_event_stream_streaming_decoder_pump(
    struct tazu_event_stream_streaming_decoder *decoder, const struct tazu_byte_buf *data);

#ifdef __cplusplus
}
#endif

#endif
