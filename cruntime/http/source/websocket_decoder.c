/*
 * Turns incoming WebSocket bytes into frames, accepting input cut at any byte. A loop runs one
 * handler per state, which consumes what it can from the shared cursor and picks the next state,
 * from the opcode byte through length, masking key and payload to the end of the frame. The header
 * goes to on_frame before the payload goes in pieces to on_payload. Progress inside a state is
 * kept in state_bytes_processed, while two flags outlive a frame so that fragmentation and UTF-8
 * are checked across a whole message.
 */
#include "private/websocket_decoder.h"

#include <tazu/common/logging.h>
#include <tazu/common/utf8.h>
#include <tazu/http/http.h>

#include <string.h>

/* Protocol violations share this one error code, and the log line written before it tells them
   apart. Handlers return the result directly, and a nonzero value stops the process loop. */
static int s_protocol_error(void) {
    return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR);
}

static bool s_known_opcode(uint8_t opcode) {
    switch (opcode) {
        case TAZU_WEBSOCKET_OPCODE_CONTINUATION:
        case TAZU_WEBSOCKET_OPCODE_TEXT:
        case TAZU_WEBSOCKET_OPCODE_BINARY:
        case TAZU_WEBSOCKET_OPCODE_CLOSE:
        case TAZU_WEBSOCKET_OPCODE_PING:
        case TAZU_WEBSOCKET_OPCODE_PONG:
            return true;
        default:
            return false;
    }
}

/* Wipes the previous frame's header. The flags expecting_continuation_data_frame and
   processing_text_message lie outside current_frame and survive, as a message may span several
   frames. */
static int s_state_init(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    (void)data;
    memset(&decoder->current_frame, 0, sizeof(decoder->current_frame));
    decoder->state = TAZU_WEBSOCKET_DECODER_STATE_OPCODE_BYTE;
    return 0;
}

static int s_state_opcode_byte(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    if (data->len == 0) {
        return 0;
    }
    uint8_t byte = data->ptr[0];
    tazu_byte_cursor_advance(data, 1);

    struct tazu_websocket_frame *frame = &decoder->current_frame;
    /* For example, 0x81 gives fin set, no rsv bits and opcode 1; 0x01 is the same opcode with fin
       clear, the first fragment of a longer message. */
    frame->fin = (byte & 0x80) != 0;
    frame->rsv[0] = (byte & 0x40) != 0;
    frame->rsv[1] = (byte & 0x20) != 0;
    frame->rsv[2] = (byte & 0x10) != 0;
    frame->opcode = byte & 0x0F;

    if (!s_known_opcode(frame->opcode)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received frame with unknown opcode 0x%hhx", (void *)decoder, frame->opcode);
        return s_protocol_error();
    }
    /* We never negotiate an extension, so no extension may have given the bits a meaning. */
    if ((byte & 0x70) != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Received frame with RSV bits 0x%hhx set, but no extension was negotiated",
            (void *)decoder,
            (uint8_t)((byte & 0x70) >> 4));
        return s_protocol_error();
    }
    /* Control frames skip this branch, so a ping between two fragments leaves the state of the
       message alone. */
    if (tazu_websocket_is_data_frame(frame->opcode)) {
        bool is_continuation = frame->opcode == TAZU_WEBSOCKET_OPCODE_CONTINUATION;
        /* A continuation needs an open message, and a text or binary frame needs none open. */
        if (is_continuation != decoder->expecting_continuation_data_frame) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Fragmentation error. Received start of new message before end of previous message",
                (void *)decoder);
            return s_protocol_error();
        }
        decoder->expecting_continuation_data_frame = !frame->fin;
        /* Continuation frames do not say whether they carry text, so the flag set by the first
           fragment has to last until the message ends. */
        if (frame->opcode == TAZU_WEBSOCKET_OPCODE_TEXT) {
            decoder->processing_text_message = true;
        }
    } else if (!frame->fin) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received fragmented control frame. This is illegal", (void *)decoder);
        return s_protocol_error();
    }
    decoder->state = TAZU_WEBSOCKET_DECODER_STATE_LENGTH_BYTE;
    return 0;
}

static int s_state_length_byte(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    if (data->len == 0) {
        return 0;
    }
    uint8_t byte = data->ptr[0];
    tazu_byte_cursor_advance(data, 1);

    struct tazu_websocket_frame *frame = &decoder->current_frame;
    frame->masked = (byte & 0x80) != 0;
    /* Up to 125 this is the length itself; 126 and 127 are markers that s_state_extended_length
       replaces with the real length. */
    frame->payload_length = byte & 0x7F;
    /* A client must mask every frame it sends and a server none (RFC 6455 section 5.1). */
    if (frame->masked != decoder->is_server) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Received %s frame, but the peer must %s",
            (void *)decoder,
            frame->masked ? "masked" : "unmasked",
            decoder->is_server ? "mask every frame" : "never mask");
        return s_protocol_error();
    }
    /* The seven-bit value is enough here: the markers 126 and 127 are over the limit too, so such
       a control frame fails before its extended length is read. */
    if (!tazu_websocket_is_data_frame(frame->opcode) && frame->payload_length > TAZU_WEBSOCKET_MAX_CONTROL_PAYLOAD) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received control frame longer than 125 bytes", (void *)decoder);
        return s_protocol_error();
    }
    decoder->state_bytes_processed = 0;
    decoder->state = frame->payload_length < 126 ? TAZU_WEBSOCKET_DECODER_STATE_MASKING_KEY_CHECK
                                                 : TAZU_WEBSOCKET_DECODER_STATE_EXTENDED_LENGTH;
    return 0;
}

static int s_state_extended_length(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    struct tazu_websocket_frame *frame = &decoder->current_frame;
    /* payload_length must keep its marker until the last length byte is in, because each call
       derives the total from it. */
    size_t total = frame->payload_length == 126 ? 2 : 8;
    size_t wanted = total - (size_t)decoder->state_bytes_processed;
    size_t take = data->len < wanted ? data->len : wanted;
    memcpy(decoder->state_cache + decoder->state_bytes_processed, data->ptr, take);
    tazu_byte_cursor_advance(data, take);
    decoder->state_bytes_processed += take;
    if (decoder->state_bytes_processed < total) {
        return 0;
    }
    /* The highest byte comes first: 0x01 0x2C becomes 1 * 256 + 44 = 300. */
    uint64_t length = 0;
    for (size_t i = 0; i < total; ++i) {
        length = (length << 8) | decoder->state_cache[i];
    }
    /* A length must use its shortest form: 125 in two bytes fails because the length byte could
       hold it, and 65535 in eight bytes fails because two would do. */
    bool shortest = total == 2 ? length >= 126 : (length >= 0x10000 && length <= TAZU_WEBSOCKET_MAX_PAYLOAD_LENGTH);
    if (!shortest) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Failed to decode payload length", (void *)decoder);
        return s_protocol_error();
    }
    frame->payload_length = length;
    decoder->state = TAZU_WEBSOCKET_DECODER_STATE_MASKING_KEY_CHECK;
    return 0;
}

static int s_state_masking_key_check(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    (void)data;
    /* An extended length leaves the counter at 2 or 8, which s_state_masking_key would take for
       key bytes already stored. */
    decoder->state_bytes_processed = 0;
    decoder->state = decoder->current_frame.masked ? TAZU_WEBSOCKET_DECODER_STATE_MASKING_KEY
                                                   : TAZU_WEBSOCKET_DECODER_STATE_PAYLOAD_CHECK;
    return 0;
}

static int s_state_masking_key(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    size_t wanted = 4 - (size_t)decoder->state_bytes_processed;
    size_t take = data->len < wanted ? data->len : wanted;
    memcpy(decoder->current_frame.masking_key + decoder->state_bytes_processed, data->ptr, take);
    tazu_byte_cursor_advance(data, take);
    decoder->state_bytes_processed += take;
    if (decoder->state_bytes_processed == 4) {
        decoder->state = TAZU_WEBSOCKET_DECODER_STATE_PAYLOAD_CHECK;
    }
    return 0;
}

/* Runs once the header is complete, for frames without payload too. The callback gets a pointer to
   the decoder's own current_frame, which the next frame overwrites. */
static int s_state_payload_check(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    (void)data;
    if (decoder->on_frame(&decoder->current_frame, decoder->user_data)) {
        return -1;
    }
    /* From here the counter is the payload offset. An empty payload must skip s_state_payload,
       which takes zero bytes to mean waiting for input and would not move on. */
    decoder->state_bytes_processed = 0;
    decoder->state = decoder->current_frame.payload_length > 0 ? TAZU_WEBSOCKET_DECODER_STATE_PAYLOAD
                                                               : TAZU_WEBSOCKET_DECODER_STATE_FRAME_END;
    return 0;
}

static int s_state_payload(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    struct tazu_websocket_frame *frame = &decoder->current_frame;
    uint64_t remaining = frame->payload_length - decoder->state_bytes_processed;
    /* With 10 payload bytes left and 14 at hand, 10 are taken and 4 stay in the cursor for the
       next frame. */
    size_t take = remaining < data->len ? (size_t)remaining : data->len;
    if (take == 0) {
        return 0;
    }
    struct tazu_byte_cursor payload = tazu_byte_cursor_advance(data, take);
    if (frame->masked) {
        /* The caller's bytes are unmasked where they lie: no copy of the payload is ever made. */
        tazu_websocket_mask(payload.ptr, take, frame->masking_key, decoder->state_bytes_processed);
    }
    /* Validation has to follow unmasking. The payload of a control frame that arrives between text
       fragments must stay out of the message's character sequence. */
    if (decoder->processing_text_message && tazu_websocket_is_data_frame(frame->opcode)) {
        if (tazu_utf8_decoder_update(decoder->text_message_validator, payload)) {
            TAZU_LOGF_ERROR(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received invalid UTF-8", (void *)decoder);
            return s_protocol_error();
        }
    }
    if (decoder->on_payload(payload, decoder->user_data)) {
        return -1;
    }
    /* Moved on only now, since the masking above needs the offset of this piece's first byte: a
       piece at offset 5 starts with key byte 1. */
    decoder->state_bytes_processed += take;
    if (decoder->state_bytes_processed == frame->payload_length) {
        decoder->state = TAZU_WEBSOCKET_DECODER_STATE_FRAME_END;
    }
    return 0;
}

static int s_state_frame_end(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data) {
    (void)data;
    struct tazu_websocket_frame *frame = &decoder->current_frame;
    /* A character may be split between fragments, so completeness is tested only at the message's
       last frame. The fin bit of a control frame says nothing about the message. */
    if (tazu_websocket_is_data_frame(frame->opcode) && frame->fin && decoder->processing_text_message) {
        decoder->processing_text_message = false;
        if (tazu_utf8_decoder_finalize(decoder->text_message_validator)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received invalid UTF-8 (incomplete encoding)", (void *)decoder);
            return s_protocol_error();
        }
    }
    decoder->state = TAZU_WEBSOCKET_DECODER_STATE_DONE;
    return 0;
}

typedef int(s_state_fn)(struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data);

/* Indexed by state, so the order of rows is free, but a new state needs a row. DONE has none
   because the process loop stops before looking it up. */
static s_state_fn *const s_states[] = {
    [TAZU_WEBSOCKET_DECODER_STATE_INIT] = s_state_init,
    [TAZU_WEBSOCKET_DECODER_STATE_OPCODE_BYTE] = s_state_opcode_byte,
    [TAZU_WEBSOCKET_DECODER_STATE_LENGTH_BYTE] = s_state_length_byte,
    [TAZU_WEBSOCKET_DECODER_STATE_EXTENDED_LENGTH] = s_state_extended_length,
    [TAZU_WEBSOCKET_DECODER_STATE_MASKING_KEY_CHECK] = s_state_masking_key_check,
    [TAZU_WEBSOCKET_DECODER_STATE_MASKING_KEY] = s_state_masking_key,
    [TAZU_WEBSOCKET_DECODER_STATE_PAYLOAD_CHECK] = s_state_payload_check,
    [TAZU_WEBSOCKET_DECODER_STATE_PAYLOAD] = s_state_payload,
    [TAZU_WEBSOCKET_DECODER_STATE_FRAME_END] = s_state_frame_end,
};

/* Decodes one frame at most. If it returns 0 with frame_complete false, the input ran out and the
   next call resumes there; with true, data may still hold bytes of later frames, so the caller
   calls again. */
int tazu_websocket_decoder_process(
    struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data, bool *frame_complete) {
    *frame_complete = false;
    while (decoder->state != TAZU_WEBSOCKET_DECODER_STATE_DONE) {
        /* Both values are needed to detect progress: s_state_masking_key_check moves on without
           input, and a long payload consumes input without changing state. */
        enum tazu_websocket_decoder_state before = decoder->state;
        size_t len_before = data->len;
        if (s_states[decoder->state](decoder, data)) {
            return -1;
        }
        if (decoder->state == before && data->len == len_before) {
            /* The state needs bytes that have not arrived yet. */
            return 0;
        }
    }
    decoder->state = TAZU_WEBSOCKET_DECODER_STATE_INIT;
    *frame_complete = true;
    return 0;
}

void tazu_websocket_decoder_init(
    struct tazu_websocket_decoder *decoder,
    struct tazu_allocator *allocator,
    bool is_server,
    tazu_websocket_decoder_frame_fn *on_frame,
    tazu_websocket_decoder_payload_fn *on_payload,
    void *user_data) {
    /* Clears the message flags too. No line here sets state, so decoding starts in the state whose
       enum value is zero. */
    memset(decoder, 0, sizeof(*decoder));
    decoder->is_server = is_server;
    decoder->text_message_validator = tazu_utf8_decoder_new(allocator, NULL);
    decoder->on_frame = on_frame;
    decoder->on_payload = on_payload;
    decoder->user_data = user_data;
}

/* Releases the validator created by init. The wipe also drops the callbacks, so the decoder needs
   another init before further use. */
void tazu_websocket_decoder_clean_up(struct tazu_websocket_decoder *decoder) {
    tazu_utf8_decoder_destroy(decoder->text_message_validator);
    memset(decoder, 0, sizeof(*decoder));
}
