/*
 * Parses a stream of framed binary messages that arrives in chunks cut anywhere, and reports the
 * parts through callbacks. The decoder is a state machine: the pump calls decoder->state with the
 * bytes left, and a state takes what it can and picks the next, from the prelude through the
 * fields of each header to the payload and trailer. The states share message_pos, the offset
 * within the current message, and running_crc, which covers the bytes before the trailer. A
 * decoder must be initialised before it is pumped, and after a failure it refuses bytes until
 * clean-up or initialisation.
 */
#include <tazu/event-stream/streaming_decoder.h>

#include <tazu/checksums/crc.h>
#include <tazu/common/allocator.h>
#include <tazu/common/byte_order.h>
#include <tazu/common/math.h>

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

/* Declared ahead because the states form a cycle: the trailer goes back to the prelude, and a
   delivered header goes back to the dispatch. */
static int s_collect_prelude(
    struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed);
static int s_header_dispatch(
    struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed);
static int
s_payload(struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed);

/* Takes bytes into the checksum and moves both positions together. The prelude, the trailer and a
   payload copied to payload_room advance the positions themselves, as their checksum is handled
   differently. */
static void
s_consume(struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t amount, size_t *processed) {
    decoder->running_crc = tazu_checksums_crc32_ex(data, amount, decoder->running_crc);
    decoder->message_pos += amount;
    *processed += amount;
}

/* Offset of the first byte after the headers, where the payload starts: 12 without headers, 22 for
   headers_len 10. */
static size_t s_header_block_end(const struct tazu_event_stream_streaming_decoder *decoder) {
    return TAZU_EVENT_STREAM_PRELUDE_LENGTH + (size_t)decoder->prelude.headers_len;
}

/* A header whose lengths reach past the header block fails as soon as they are known, before any allocation. */
static int s_check_within_headers(const struct tazu_event_stream_streaming_decoder *decoder, size_t needed) {
    /* The subtraction is unsigned, so message_pos must not be past the block end; the states keep
       to this by checking a length before they take its bytes. With headers_len 10 and message_pos
       13, 22 - 13 leaves 9: needed 9 passes, 10 fails. */
    if (needed > s_header_block_end(decoder) - decoder->message_pos) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE);
    }
    return TAZU_OP_SUCCESS;
}

/* Returns to offset 0 of a new message but keeps the callbacks, the allocator and the state. It
   also runs on clean-up, when a header value may be half filled. */
static void s_reset_message(struct tazu_event_stream_streaming_decoder *decoder) {
    /* Must come before the memset below, which wipes both the pointer and the flag saying that the
       decoder owns the memory. */
    if (decoder->current_header.value_owned) {
        tazu_mem_release(decoder->alloc, decoder->current_header.header_value.variable_len_val);
    }
    memset(decoder->working_buffer, 0, sizeof(decoder->working_buffer));
    decoder->message_pos = 0;
    decoder->running_crc = 0;
    decoder->current_header_name_offset = 0;
    decoder->current_header_value_offset = 0;
    memset(&decoder->current_header, 0, sizeof(decoder->current_header));
    memset(&decoder->prelude, 0, sizeof(decoder->prelude));
    decoder->payload_room = NULL;
}

/* Raises the error, gives the same code and text to on_error, and returns TAZU_OP_ERR for the
   state to hand back. The text may be a local buffer of the state, so it is valid only during the
   callback. Prelude and trailer failures come through here; header failures are just raised and
   show in the pump's result. */
static int s_fail_with_report(struct tazu_event_stream_streaming_decoder *decoder, int error_code, const char *text) {
    tazu_raise_error(error_code);
    if (decoder->on_error != NULL) {
        decoder->on_error(decoder, &decoder->prelude, error_code, text, decoder->user_context);
    }
    return TAZU_OP_ERR;
}

/* Where a decoder stays after a failure: its position in the stream is lost. */
static int
s_failed(struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    (void)decoder;
    (void)data;
    (void)len;
    (void)processed;
    return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE);
}

/* Collects the four checksum bytes that end a message, over as many chunks as they take, then
   compares. They bypass s_consume because the checksum does not cover itself. */
static int
s_trailer(struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    size_t trailer_start = (size_t)decoder->prelude.total_len - TAZU_EVENT_STREAM_TRAILER_LENGTH;
    /* Trailer bytes already in working_buffer, worked out from the position alone: with total_len
       66 the trailer starts at 62, so message_pos 64 means two are held and at most two more are
       taken. */
    size_t held = decoder->message_pos - trailer_start;
    size_t take = tazu_min_size(TAZU_EVENT_STREAM_TRAILER_LENGTH - held, len);
    memcpy(decoder->working_buffer + held, data, take);
    decoder->message_pos += take;
    *processed += take;
    if (decoder->message_pos < decoder->prelude.total_len) {
        return TAZU_OP_SUCCESS;
    }
    uint32_t message_crc = tazu_read_u32(decoder->working_buffer);
    if (message_crc != decoder->running_crc) {
        char text[70];
        snprintf(
            text,
            sizeof(text),
            "CRC Mismatch. message_crc was 0x08%" PRIX32 ", but computed 0x08%" PRIX32,
            message_crc,
            decoder->running_crc);
        return s_fail_with_report(decoder, TAZU_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE, text);
    }
    /* Reported before the reset, while the decoder still holds this message's prelude. */
    if (decoder->on_complete != NULL) {
        decoder->on_complete(decoder, message_crc, decoder->user_context);
    }
    s_reset_message(decoder);
    decoder->state = s_collect_prelude;
    return TAZU_OP_SUCCESS;
}

/* Passes the payload on in segments, one per call, without gathering it. An empty payload, as with
   total_len 16 and no headers, starts and ends at offset 12: no callback is made, no byte is
   taken, and the state moves on to the trailer. */
static int
s_payload(struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    size_t payload_start = s_header_block_end(decoder);
    size_t payload_end = (size_t)decoder->prelude.total_len - TAZU_EVENT_STREAM_TRAILER_LENGTH;
    if (decoder->message_pos < payload_end) {
        /* Asked once per message, at the first payload byte: at least one byte is taken below, so
           message_pos has left payload_start by the next call. A NULL answer leaves payload_room
           NULL, and the segments then point into the caller's chunk. */
        if (decoder->message_pos == payload_start && decoder->payload_destination != NULL) {
            decoder->payload_room =
                decoder->payload_destination(decoder, payload_end - payload_start, decoder->user_context);
        }
        size_t take = tazu_min_size(payload_end - decoder->message_pos, len);
        struct tazu_byte_buf segment = tazu_byte_buf_from_array(data, take);
        if (decoder->payload_room != NULL) {
            /* Copied as it is checksummed: one pass over the bytes. */
            uint8_t *to = decoder->payload_room + (decoder->message_pos - payload_start);
            decoder->running_crc = tazu_checksums_crc32_copy_ex(to, data, take, decoder->running_crc);
            decoder->message_pos += take;
            *processed += take;
            segment = tazu_byte_buf_from_array(to, take);
        } else {
            s_consume(decoder, data, take, processed);
        }
        if (decoder->on_payload != NULL) {
            /* The third argument marks the last segment. For a 30-byte payload at offsets 12 to
               41, chunks of 18 and 12 bytes give false at position 30 and true at 42. */
            decoder->on_payload(decoder, &segment, decoder->message_pos == payload_end, decoder->user_context);
        }
    }
    if (decoder->message_pos == payload_end) {
        decoder->state = s_trailer;
    }
    return TAZU_OP_SUCCESS;
}

/* Hands a finished header to on_header, then clears it and returns to the dispatch. The value is
   either released here or a view of the caller's chunk, so a receiver that needs it later must
   copy it. */
static void s_deliver_header(struct tazu_event_stream_streaming_decoder *decoder) {
    if (decoder->on_header != NULL) {
        decoder->on_header(decoder, &decoder->prelude, &decoder->current_header, decoder->user_context);
    }
    if (decoder->current_header.value_owned) {
        tazu_mem_release(decoder->alloc, decoder->current_header.header_value.variable_len_val);
    }
    /* This also zeroes value_owned, so s_reset_message does not release the same value again. */
    memset(&decoder->current_header, 0, sizeof(decoder->current_header));
    decoder->current_header_name_offset = 0;
    decoder->current_header_value_offset = 0;
    decoder->state = s_header_dispatch;
}

static bool s_is_variable_len(const struct tazu_event_stream_header_value_pair *header) {
    return header->header_value_type == TAZU_EVENT_STREAM_HEADER_BYTE_BUF ||
           header->header_value_type == TAZU_EVENT_STREAM_HEADER_STRING;
}

/* Gathers header_value_len bytes. Fixed-size values go into static_val inside the header; strings
   and byte buffers are viewed in place, or collected in allocated memory when the chunk ends
   before they do. */
static int s_header_value(
    struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    struct tazu_event_stream_header_value_pair *header = &decoder->current_header;
    size_t filled = decoder->message_pos - decoder->current_header_value_offset;
    size_t remaining = header->header_value_len - filled;
    uint8_t *destination = header->header_value.static_val;
    if (s_is_variable_len(header)) {
        /* Holds on the first call for a value and not later, since a newly allocated value gets at
           least one byte before this returns. */
        if (filled == 0 && !header->value_owned) {
            if (len >= remaining) {
                /* The whole value is in this chunk: a view of the caller's bytes. */
                header->header_value.variable_len_val = (uint8_t *)data;
                s_consume(decoder, data, remaining, processed);
                s_deliver_header(decoder);
                return TAZU_OP_SUCCESS;
            }
            /* Sized for the whole value, so later chunks append. A 10-byte value cut after 4 bytes
               is allocated at 10 and takes 4; the next call finds filled 4 and remaining 6. */
            header->header_value.variable_len_val = tazu_mem_acquire(decoder->alloc, header->header_value_len);
            header->value_owned = 1;
        }
        destination = header->header_value.variable_len_val;
    }
    size_t take = tazu_min_size(remaining, len);
    memcpy(destination + filled, data, take);
    s_consume(decoder, data, take, processed);
    if (take == remaining) {
        s_deliver_header(decoder);
    }
    return TAZU_OP_SUCCESS;
}

/* Reads the two-byte length before a string or byte buffer. The value offset was left just past
   the type byte, so its distance from message_pos is the number of length bytes held, 0 or 1. */
static int s_header_value_len(
    struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    size_t held = decoder->message_pos - decoder->current_header_value_offset;
    size_t take = tazu_min_size(2 - held, len);
    memcpy(decoder->working_buffer + held, data, take);
    s_consume(decoder, data, take, processed);
    if (held + take < 2) {
        return TAZU_OP_SUCCESS;
    }
    struct tazu_event_stream_header_value_pair *header = &decoder->current_header;
    header->header_value_len = tazu_read_u16(decoder->working_buffer);
    memset(decoder->working_buffer, 0, 2);
    if (header->header_value_len > TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    if (s_check_within_headers(decoder, header->header_value_len)) {
        return TAZU_OP_ERR;
    }
    /* From here the offset marks the first value byte, which s_header_value subtracts to find how
       much it has. */
    decoder->current_header_value_offset = decoder->message_pos;
    /* An empty value is already complete. Leaving it to s_header_value would delay it until
       another byte arrives, as the pump runs a state only when bytes are left. */
    if (header->header_value_len == 0) {
        header->header_value.variable_len_val = NULL;
        s_deliver_header(decoder);
        return TAZU_OP_SUCCESS;
    }
    decoder->state = s_header_value;
    return TAZU_OP_SUCCESS;
}

/* Reads the type byte, which decides where the value's length comes from: nothing follows a
   boolean, strings and byte buffers carry a length, and the rest have a fixed size.
   s_header_name_len has already checked that this byte lies within the header block. */
static int
s_header_type(struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    (void)len;
    struct tazu_event_stream_header_value_pair *header = &decoder->current_header;
    uint8_t type = data[0];
    s_consume(decoder, data, 1, processed);
    /* The offset pointed at the type byte; it now points just past it, at the value or its length. */
    decoder->current_header_value_offset += 1;
    header->header_value_type = (enum tazu_event_stream_header_value_type)type;
    size_t fixed_len = 0;
    switch (type) {
        case TAZU_EVENT_STREAM_HEADER_BOOL_TRUE:
        case TAZU_EVENT_STREAM_HEADER_BOOL_FALSE:
            /* The type itself carries the value, so the header is complete without another byte. */
            header->header_value_len = 0;
            header->header_value.static_val[0] = type == TAZU_EVENT_STREAM_HEADER_BOOL_TRUE;
            s_deliver_header(decoder);
            return TAZU_OP_SUCCESS;
        case TAZU_EVENT_STREAM_HEADER_BYTE_BUF:
        case TAZU_EVENT_STREAM_HEADER_STRING:
            if (s_check_within_headers(decoder, 2)) {
                return TAZU_OP_ERR;
            }
            decoder->state = s_header_value_len;
            return TAZU_OP_SUCCESS;
        case TAZU_EVENT_STREAM_HEADER_BYTE:
            fixed_len = 1;
            break;
        case TAZU_EVENT_STREAM_HEADER_INT16:
            fixed_len = 2;
            break;
        case TAZU_EVENT_STREAM_HEADER_INT32:
            fixed_len = 4;
            break;
        case TAZU_EVENT_STREAM_HEADER_INT64:
        case TAZU_EVENT_STREAM_HEADER_TIMESTAMP:
            fixed_len = 8;
            break;
        case TAZU_EVENT_STREAM_HEADER_UUID:
            fixed_len = 16;
            break;
        default:
            return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE);
    }
    if (s_check_within_headers(decoder, fixed_len)) {
        return TAZU_OP_ERR;
    }
    header->header_value_len = (uint16_t)fixed_len;
    decoder->state = s_header_value;
    return TAZU_OP_SUCCESS;
}

/* Copies the name over as many calls as it takes. s_header_name_len has already held its length to
   the maximum, which bounds the copy. */
static int
s_header_name(struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    struct tazu_event_stream_header_value_pair *header = &decoder->current_header;
    size_t filled = decoder->message_pos - decoder->current_header_name_offset;
    size_t take = tazu_min_size(header->header_name_len - filled, len);
    memcpy(header->header_name + filled, data, take);
    s_consume(decoder, data, take, processed);
    if (filled + take == header->header_name_len) {
        decoder->current_header_value_offset = decoder->message_pos;
        decoder->state = s_header_type;
    }
    return TAZU_OP_SUCCESS;
}

/* Reads the one-byte length that opens a header. For a one-letter name with an INT16 value in a
   5-byte block, the length is at 12, the name at 13, the type at 14 and the value at 15 and 16, so
   message_pos ends at 17, the block end. */
static int s_header_name_len(
    struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    (void)len;
    uint8_t name_len = data[0];
    s_consume(decoder, data, 1, processed);
    decoder->current_header_name_offset += 1;
    if (name_len > TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    /* The name and the type byte after it. */
    if (s_check_within_headers(decoder, (size_t)name_len + 1)) {
        return TAZU_OP_ERR;
    }
    decoder->current_header.header_name_len = name_len;
    /* No name bytes will come, so the type is next and its offset is set here in place of
       s_header_name. */
    if (name_len == 0) {
        decoder->current_header_value_offset = decoder->message_pos;
        decoder->state = s_header_type;
    } else {
        decoder->state = s_header_name;
    }
    return TAZU_OP_SUCCESS;
}

/* Stands between headers: goes to the payload at the block end, otherwise starts another header.
   Unless on_header_block accepts the block it takes no bytes, and the pump gives the same ones to
   the chosen state. */
static int s_header_dispatch(
    struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    size_t end = s_header_block_end(decoder);
    if (decoder->message_pos == end) {
        decoder->state = s_payload;
        return TAZU_OP_SUCCESS;
    }
    if (decoder->message_pos > end) {
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE);
    }
    size_t block_len = (size_t)decoder->prelude.headers_len;
    /* The raw block is offered before the first header, and only if this chunk holds all of it. A
       block cut across chunks, or one the callback declines by returning false, is parsed header
       by header. */
    if (decoder->on_header_block != NULL && decoder->message_pos == TAZU_EVENT_STREAM_PRELUDE_LENGTH &&
        len >= block_len) {
        struct tazu_byte_buf block = tazu_byte_buf_from_array(data, block_len);
        if (decoder->on_header_block(decoder, &decoder->prelude, &block, decoder->user_context)) {
            /* The callback replaces the header states, but the bytes must still enter the message
               checksum. */
            s_consume(decoder, data, block_len, processed);
            decoder->state = s_payload;
            return TAZU_OP_SUCCESS;
        }
    }
    decoder->current_header_name_offset = decoder->message_pos;
    decoder->state = s_header_name_len;
    return TAZU_OP_SUCCESS;
}

/* Validates the 12 collected bytes and picks the next state. The checksum comes first because
   damaged lengths mean nothing; the length checks then establish what the subtractions in later
   states rely on. */
static int s_check_prelude(struct tazu_event_stream_streaming_decoder *decoder) {
    struct tazu_event_stream_message_prelude *prelude = &decoder->prelude;
    prelude->total_len = tazu_read_u32(decoder->working_buffer);
    prelude->headers_len = tazu_read_u32(decoder->working_buffer + 4);
    prelude->prelude_crc = tazu_read_u32(decoder->working_buffer + 8);
    decoder->running_crc = tazu_checksums_crc32(decoder->working_buffer, 8, 0);
    char text[70];
    if (decoder->running_crc != prelude->prelude_crc) {
        snprintf(
            text,
            sizeof(text),
            "CRC Mismatch. prelude_crc was 0x08%" PRIX32 ", but computed 0x08%" PRIX32,
            prelude->prelude_crc,
            decoder->running_crc);
        return s_fail_with_report(decoder, TAZU_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE, text);
    }
    if (prelude->headers_len > TAZU_EVENT_STREAM_MAX_HEADERS_SIZE ||
        prelude->total_len > TAZU_EVENT_STREAM_MAX_MESSAGE_SIZE) {
        return s_fail_with_report(
            decoder, TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, "Maximum message field size exceeded");
    }
    /* Such preludes describe no message: the payload would end before the header block, so the positions the
     * states wait for would never come. */
    if (prelude->total_len < TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH) {
        return s_fail_with_report(
            decoder, TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH, "Total length is below the 16-byte minimum");
    }
    /* The check above keeps this unsigned subtraction from wrapping. With total_len 20, four
       header bytes fit and leave an empty payload; five fail. */
    if (prelude->headers_len > prelude->total_len - TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH) {
        return s_fail_with_report(
            decoder,
            TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
            "Headers length exceeds the total length less prelude and trailer");
    }
    if (decoder->on_prelude != NULL) {
        decoder->on_prelude(decoder, prelude, decoder->user_context);
    }
    /* The message checksum also covers the prelude's own checksum field, so bytes 8 to 11 are
       added before any header or payload byte. */
    decoder->running_crc = tazu_checksums_crc32(decoder->working_buffer + 8, 4, decoder->running_crc);
    memset(decoder->working_buffer, 0, sizeof(decoder->working_buffer));
    decoder->state = prelude->headers_len > 0 ? s_header_dispatch : s_payload;
    return TAZU_OP_SUCCESS;
}

/* Fills working_buffer with the prelude; message_pos doubles as the fill count, since the prelude
   starts at offset 0. The checksum waits for s_check_prelude, which needs its value after byte 7
   on its own. */
static int s_collect_prelude(
    struct tazu_event_stream_streaming_decoder *decoder, const uint8_t *data, size_t len, size_t *processed) {
    size_t take = tazu_min_size(TAZU_EVENT_STREAM_PRELUDE_LENGTH - decoder->message_pos, len);
    memcpy(decoder->working_buffer + decoder->message_pos, data, take);
    decoder->message_pos += take;
    *processed += take;
    if (decoder->message_pos < TAZU_EVENT_STREAM_PRELUDE_LENGTH) {
        return TAZU_OP_SUCCESS;
    }
    return s_check_prelude(decoder);
}

/* Zeroed memory means position 0 and no value owned. Nothing is released first, so a decoder in
   use must be cleaned up before it is initialised again, or a value it owns is lost. Callbacks
   left NULL are skipped. */
void tazu_event_stream_streaming_decoder_init_from_options(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_allocator *allocator,
    const struct tazu_event_stream_streaming_decoder_options *options) {
    memset(decoder, 0, sizeof(*decoder));
    decoder->alloc = allocator;
    decoder->state = s_collect_prelude;
    decoder->on_payload = options->on_payload_segment;
    decoder->on_prelude = options->on_prelude;
    decoder->on_header = options->on_header;
    decoder->on_complete = options->on_complete;
    decoder->on_error = options->on_error;
    decoder->payload_destination = options->payload_destination;
    decoder->on_header_block = options->on_header_block;
    decoder->user_context = options->user_data;
}

/* Fields not named in the initialiser are zero, so a decoder set up this way has no on_complete,
   payload_destination or on_header_block. */
void tazu_event_stream_streaming_decoder_init(
    struct tazu_event_stream_streaming_decoder *decoder,
    struct tazu_allocator *alloc,
    tazu_event_stream_process_on_payload_segment_fn *on_payload_segment,
    tazu_event_stream_prelude_received_fn *on_prelude,
    tazu_event_stream_header_received_fn *on_header,
    tazu_event_stream_on_error_fn *on_error,
    void *user_data) {
    struct tazu_event_stream_streaming_decoder_options options = {
        .on_payload_segment = on_payload_segment,
        .on_prelude = on_prelude,
        .on_header = on_header,
        .on_error = on_error,
        .user_data = user_data,
    };
    tazu_event_stream_streaming_decoder_init_from_options(decoder, alloc, &options);
}

/* Releases a half-collected header value and drops the callbacks. This also takes a failed decoder
   out of s_failed, but it reports nothing until it is initialised again. */
void tazu_event_stream_streaming_decoder_clean_up(struct tazu_event_stream_streaming_decoder *decoder) {
    s_reset_message(decoder);
    decoder->state = s_collect_prelude;
    decoder->on_payload = NULL;
    decoder->on_prelude = NULL;
    decoder->on_header = NULL;
    decoder->on_complete = NULL;
    decoder->on_error = NULL;
    decoder->payload_destination = NULL;
    decoder->on_header_block = NULL;
    decoder->user_context = NULL;
}

/* Runs one chunk through the states until its bytes are used up. Several messages may share a
   chunk and a chunk may end anywhere, since position and state stay in the decoder between calls.
   An empty chunk succeeds without running a state. */
int tazu_event_stream_streaming_decoder_pump(
    struct tazu_event_stream_streaming_decoder *decoder, const struct tazu_byte_buf *data) {
    size_t processed = 0;
    /* States get at least one byte, which those reading data[0] depend on. One that merely
       switches state leaves processed unchanged, so the next sees the same bytes. */
    while (data->buffer != NULL && data->len > 0 && processed < data->len) {
        if (decoder->state(decoder, data->buffer + processed, data->len - processed, &processed)) {
            /* The rest of this chunk is dropped and later ones are refused, rather than parsed
               from a wrong offset. */
            decoder->state = s_failed;
            return TAZU_OP_ERR;
        }
    }
    return TAZU_OP_SUCCESS;
}
