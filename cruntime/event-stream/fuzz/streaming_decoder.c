/* Input fed to the streaming decoder in chunks of a size the first byte picks (its upper seven bits; 0 for one
 * chunk), with the checksums of each message made right first when its low bit is set, so that mutations reach the
 * headers. Whatever the decoder reports agrees with the buffer parser: each completed message parses there with the
 * same headers and payload, each failure fails there too, every view lies inside the chunk being pumped, and no pump
 * stalls. */
#include <tazu/checksums/crc.h>
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/byte_order.h>
#include <tazu/event-stream/event_stream.h>
#include <tazu/event-stream/streaming_decoder.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

struct s_state {
    const uint8_t *input;
    size_t input_len;
    const uint8_t *chunk;
    size_t chunk_len;
    size_t message_start; /* offset in |input| of the message being decoded */
    uint32_t header_digest;
    size_t header_count;
    uint32_t payload_digest;
    size_t payload_len;
    size_t completed;
};

static bool s_in_chunk(const struct s_state *state, const uint8_t *p, size_t len) {
    return len == 0 || (p >= state->chunk && p + len <= state->chunk + state->chunk_len);
}

static uint32_t s_digest_header(const struct tazu_event_stream_header_value_pair *header, uint32_t digest) {
    uint8_t type = (uint8_t)header->header_value_type;
    digest = tazu_checksums_crc32((const uint8_t *)header->header_name, header->header_name_len, digest);
    digest = tazu_checksums_crc32(&type, 1, digest);
    if (header->header_value_type == TAZU_EVENT_STREAM_HEADER_STRING ||
        header->header_value_type == TAZU_EVENT_STREAM_HEADER_BYTE_BUF) {
        return tazu_checksums_crc32(header->header_value.variable_len_val, header->header_value_len, digest);
    }
    return tazu_checksums_crc32(header->header_value.static_val, header->header_value_len, digest);
}

static void s_on_payload(
    struct tazu_event_stream_streaming_decoder *decoder, struct tazu_byte_buf *payload, int8_t final, void *ud) {
    (void)decoder;
    (void) final;
    struct s_state *state = ud;
    TAZU_FATAL_ASSERT(s_in_chunk(state, payload->buffer, payload->len));
    state->payload_digest = tazu_checksums_crc32_ex(payload->buffer, payload->len, state->payload_digest);
    state->payload_len += payload->len;
}

static void s_on_prelude(
    struct tazu_event_stream_streaming_decoder *decoder, struct tazu_event_stream_message_prelude *prelude, void *ud) {
    (void)decoder;
    struct s_state *state = ud;
    TAZU_FATAL_ASSERT(prelude->total_len >= 16 && prelude->headers_len <= prelude->total_len - 16);
    state->header_digest = 0;
    state->header_count = 0;
    state->payload_digest = 0;
    state->payload_len = 0;
}

/* Declines every block, so that the headers still come one by one to be checked; the block offered must be the
 * message's whole header block, inside the chunk. */
static bool s_on_header_block(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_event_stream_message_prelude *prelude,
    const struct tazu_byte_buf *block,
    void *ud) {
    (void)decoder;
    const struct s_state *state = ud;
    TAZU_FATAL_ASSERT(block->len == prelude->headers_len && block->len > 0);
    TAZU_FATAL_ASSERT(s_in_chunk(state, block->buffer, block->len));
    return false;
}

static void s_on_header(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_event_stream_message_prelude *prelude,
    struct tazu_event_stream_header_value_pair *header,
    void *ud) {
    (void)decoder;
    (void)prelude;
    struct s_state *state = ud;
    bool variable = header->header_value_type == TAZU_EVENT_STREAM_HEADER_STRING ||
                    header->header_value_type == TAZU_EVENT_STREAM_HEADER_BYTE_BUF;
    if (variable && !header->value_owned) {
        TAZU_FATAL_ASSERT(s_in_chunk(state, header->header_value.variable_len_val, header->header_value_len));
    }
    state->header_digest = s_digest_header(header, state->header_digest);
    state->header_count++;
}

/* Parses input[start, start + total) with the buffer parser; 0 with its header digest and count, or -1. */
static int s_reference(
    const struct s_state *state,
    size_t start,
    size_t total,
    uint32_t *digest,
    size_t *count,
    struct tazu_byte_buf *payload) {
    if (total < 16 || total > state->input_len - start) {
        return -1;
    }
    struct tazu_byte_buf buf = tazu_byte_buf_from_array(state->input + start, total);
    struct tazu_event_stream_message message;
    if (tazu_event_stream_message_from_buffer(&message, tazu_default_allocator(), &buf)) {
        return -1;
    }
    struct tazu_array_list headers;
    tazu_event_stream_headers_list_init(&headers, tazu_default_allocator());
    int result = tazu_event_stream_message_headers(&message, &headers);
    *digest = 0;
    *count = tazu_array_list_length(&headers);
    for (size_t i = 0; result == 0 && i < *count; ++i) {
        struct tazu_event_stream_header_value_pair *header = NULL;
        tazu_array_list_get_at_ptr(&headers, (void **)&header, i);
        *digest = s_digest_header(header, *digest);
    }
    *payload = tazu_byte_buf_from_array(
        tazu_event_stream_message_payload(&message), tazu_event_stream_message_payload_len(&message));
    tazu_event_stream_headers_list_cleanup(&headers);
    tazu_event_stream_message_clean_up(&message);
    return result;
}

static void s_on_complete(struct tazu_event_stream_streaming_decoder *decoder, uint32_t crc, void *ud) {
    struct s_state *state = ud;
    size_t total = decoder->prelude.total_len;
    uint32_t digest = 0;
    size_t count = 0;
    struct tazu_byte_buf payload;
    TAZU_FATAL_ASSERT(s_reference(state, state->message_start, total, &digest, &count, &payload) == 0);
    TAZU_FATAL_ASSERT(digest == state->header_digest && count == state->header_count);
    TAZU_FATAL_ASSERT(payload.len == state->payload_len);
    TAZU_FATAL_ASSERT(tazu_checksums_crc32_ex(payload.buffer, payload.len, 0) == state->payload_digest);
    TAZU_FATAL_ASSERT(crc == tazu_read_u32(state->input + state->message_start + total - 4));
    state->message_start += total;
    state->completed++;
}

static void s_on_error(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_event_stream_message_prelude *prelude,
    int error_code,
    const char *message,
    void *ud) {
    (void)decoder;
    (void)prelude;
    (void)ud;
    TAZU_FATAL_ASSERT(error_code != 0 && message != NULL);
}

/* Rewrites both checksums of each whole message, walking the messages by their length fields. */
static void s_fix_checksums(uint8_t *bytes, size_t len) {
    size_t pos = 0;
    while (len - pos >= 16) {
        uint32_t total = tazu_read_u32(bytes + pos);
        if (total < 16 || total > len - pos) {
            return;
        }
        tazu_write_u32(tazu_checksums_crc32(bytes + pos, 8, 0), bytes + pos + 8);
        tazu_write_u32(tazu_checksums_crc32_ex(bytes + pos, total - 4, 0), bytes + pos + total - 4);
        pos += total;
    }
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    size_t chunk_size = (data[0] >> 1) == 0 ? size : (size_t)(data[0] >> 1);
    uint8_t *input = tazu_mem_acquire(tazu_default_allocator(), size);
    memcpy(input, data + 1, size - 1);
    if (data[0] & 1) {
        s_fix_checksums(input, size - 1);
    }
    struct s_state state = {.input = input, .input_len = size - 1};
    struct tazu_event_stream_streaming_decoder_options options = {
        .on_payload_segment = s_on_payload,
        .on_prelude = s_on_prelude,
        .on_header = s_on_header,
        .on_header_block = s_on_header_block,
        .on_complete = s_on_complete,
        .on_error = s_on_error,
        .user_data = &state,
    };
    struct tazu_event_stream_streaming_decoder decoder;
    tazu_event_stream_streaming_decoder_init_from_options(&decoder, tazu_default_allocator(), &options);
    for (size_t offset = 0; offset < state.input_len; offset += chunk_size) {
        state.chunk = state.input + offset;
        state.chunk_len = chunk_size < state.input_len - offset ? chunk_size : state.input_len - offset;
        struct tazu_byte_buf chunk = tazu_byte_buf_from_array(state.chunk, state.chunk_len);
        if (tazu_event_stream_streaming_decoder_pump(&decoder, &chunk) != 0) {
            /* A message the decoder refused, when all of it is there, is refused by the buffer parser too. */
            uint32_t digest = 0;
            size_t count = 0;
            struct tazu_byte_buf payload;
            TAZU_FATAL_ASSERT(
                s_reference(&state, state.message_start, decoder.prelude.total_len, &digest, &count, &payload) != 0);
            break;
        }
    }
    tazu_event_stream_streaming_decoder_clean_up(&decoder);
    tazu_mem_release(tazu_default_allocator(), input);
    return 0;
}
