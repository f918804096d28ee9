/*
 * Turns one frame at a time into WebSocket bytes, pausing when the output buffer is full and
 * resuming on the next call. Starting a frame checks its header against the size limits and
 * fragmentation rules and copies it; process then steps through opcode byte, length, masking key
 * and payload, appending what fits. The payload comes from a pointer given at the start or from
 * the stream_outgoing_payload callback, and is masked if the frame asks for it. The counter
 * state_bytes_processed holds the position within the current part.
 */
#include "private/websocket_encoder.h"

#include <tazu/common/assert.h>
#include <tazu/common/logging.h>
#include <tazu/http/http.h>

#include <string.h>

void tazu_websocket_encoder_init(
    struct tazu_websocket_encoder *encoder,
    tazu_websocket_encoder_payload_fn *stream_outgoing_payload,
    void *user_data) {
    memset(encoder, 0, sizeof(*encoder));
    encoder->stream_outgoing_payload = stream_outgoing_payload;
    encoder->user_data = user_data;
}

/* Callers need this because process returns 0 both for a finished frame and for one still waiting
   for room or payload. */
bool tazu_websocket_encoder_is_frame_in_progress(const struct tazu_websocket_encoder *encoder) {
    return encoder->is_frame_in_progress;
}

/* The checks come before the first write to the encoder, so a refused frame leaves it as it was
   and another can be started. */
int tazu_websocket_encoder_start_frame(
    struct tazu_websocket_encoder *encoder, const struct tazu_websocket_frame *frame) {
    if (encoder->is_frame_in_progress) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    /* The opcode shares a byte with the fin and rsv flags; 16 or more would spill out of its four
       bits into them. */
    if (frame->opcode >= 16) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Outgoing frame has unknown opcode 0x%hhx", (void *)encoder, frame->opcode);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (frame->payload_length > TAZU_WEBSOCKET_MAX_PAYLOAD_LENGTH) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Outgoing frame's payload length exceeds the max", (void *)encoder);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* Held in a local until the checks have passed. A control frame leaves the value unchanged, so
       a ping may go out between two fragments. */
    bool expecting_continuation = encoder->expecting_continuation_data_frame;
    if (tazu_websocket_is_data_frame(frame->opcode)) {
        bool is_continuation = frame->opcode == TAZU_WEBSOCKET_OPCODE_CONTINUATION;
        /* After a text frame with fin clear, the next data frame must be a continuation, and so on
           until one has fin set. */
        if (is_continuation != encoder->expecting_continuation_data_frame) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Fragmentation error. Outgoing frame starts a new message but previous message has not ended",
                (void *)encoder);
            return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
        }
        expecting_continuation = !frame->fin;
    } else {
        if (!frame->fin) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET, "id=%p: It is illegal to send a fragmented control frame", (void *)encoder);
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        /* The peer must refuse such a frame (RFC 6455 section 5.5), so it is never started. */
        if (frame->payload_length > TAZU_WEBSOCKET_MAX_CONTROL_PAYLOAD) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Outgoing control frame's payload length %llu exceeds 125",
                (void *)encoder,
                (unsigned long long)frame->payload_length);
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
    }
    encoder->expecting_continuation_data_frame = expecting_continuation;
    encoder->frame = *frame;
    encoder->is_frame_in_progress = true;
    encoder->state = TAZU_WEBSOCKET_ENCODER_STATE_INIT;
    encoder->state_bytes_processed = 0;
    encoder->payload = NULL;
    return 0;
}

/* The payload is not copied here, so it must stay valid until the frame is finished. With a NULL
   payload the bytes come from the callback instead. */
int tazu_websocket_encoder_start_frame_with_payload(
    struct tazu_websocket_encoder *encoder, const struct tazu_websocket_frame *frame, const uint8_t *payload) {
    if (tazu_websocket_encoder_start_frame(encoder, frame)) {
        return -1;
    }
    /* Has to follow the start call, which resets the pointer to NULL. */
    encoder->payload = payload;
    return 0;
}

/* Relies on len not exceeding capacity; the unsigned subtraction would wrap otherwise. */
static size_t s_room(const struct tazu_byte_buf *out) {
    return out->capacity - out->len;
}

/* Writes bytes [state_bytes_processed, total) of |bytes|; true once all are written. */
static bool
s_write_part(struct tazu_websocket_encoder *encoder, struct tazu_byte_buf *out, const uint8_t *bytes, size_t total) {
    /* An 8-byte length with room for 3 writes 3 and returns false; the next call wants 5 and goes
       on at index 3. The caller must therefore pass the same bytes again. */
    size_t wanted = total - (size_t)encoder->state_bytes_processed;
    size_t take = s_room(out) < wanted ? s_room(out) : wanted;
    memcpy(out->buffer + out->len, bytes + encoder->state_bytes_processed, take);
    out->len += take;
    encoder->state_bytes_processed += take;
    if (encoder->state_bytes_processed < total) {
        return false;
    }
    /* The next part starts counting from zero. */
    encoder->state_bytes_processed = 0;
    return true;
}

static int s_payload(struct tazu_websocket_encoder *encoder, struct tazu_byte_buf *out) {
    struct tazu_websocket_frame *frame = &encoder->frame;
    /* Without room the callback is not asked for bytes that have nowhere to go, and the unchanged
       state makes process return. */
    if (s_room(out) == 0) {
        return 0;
    }
    if (encoder->payload != NULL) {
        uint64_t remaining = frame->payload_length - encoder->state_bytes_processed;
        size_t take = remaining < s_room(out) ? (size_t)remaining : s_room(out);
        const uint8_t *from = encoder->payload + encoder->state_bytes_processed;
        /* Masking while copying leaves the caller's payload unchanged. The count so far is the
           offset into the repeating four-byte key: payload byte 5 uses key byte 1. */
        if (frame->masked) {
            tazu_websocket_mask_copy(
                out->buffer + out->len, from, take, frame->masking_key, encoder->state_bytes_processed);
        } else {
            memcpy(out->buffer + out->len, from, take);
        }
        out->len += take;
        encoder->state_bytes_processed += take;
        if (encoder->state_bytes_processed == frame->payload_length) {
            encoder->state = TAZU_WEBSOCKET_ENCODER_STATE_DONE;
        }
        return 0;
    }
    /* The callback may only append within the buffer it is given. A moved buffer, another capacity
       or a smaller len would invalidate the offsets used below, so that is fatal instead of a
       returned error. */
    uint8_t *const buffer_before = out->buffer;
    const size_t capacity_before = out->capacity;
    const size_t len_before = out->len;
    if (encoder->stream_outgoing_payload(out, encoder->user_data)) {
        return -1;
    }
    TAZU_FATAL_ASSERT(out->buffer == buffer_before && out->capacity == capacity_before && out->len >= len_before);
    size_t written = out->len - len_before;
    uint64_t remaining = frame->payload_length - encoder->state_bytes_processed;
    /* The header has already announced payload_length, so the peer would read surplus bytes as the
       start of the next frame. Writing fewer is fine, as the callback is asked again. */
    if (written > remaining) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Outgoing stream has exceeded stated payload length of %llu",
            (void *)encoder,
            (unsigned long long)frame->payload_length);
        return tazu_raise_error(TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);
    }
    /* Masks just the newly appended bytes, and before the counter moves on, since the key offset
       is that of the first new byte. */
    if (frame->masked) {
        tazu_websocket_mask(out->buffer + len_before, written, frame->masking_key, encoder->state_bytes_processed);
    }
    encoder->state_bytes_processed += written;
    if (encoder->state_bytes_processed == frame->payload_length) {
        encoder->state = TAZU_WEBSOCKET_ENCODER_STATE_DONE;
    }
    return 0;
}

/* Keeps going while the state or the output length changes, so the callback may run several times
   in one call, until the frame ends, the buffer is full or it adds nothing. */
int tazu_websocket_encoder_process(struct tazu_websocket_encoder *encoder, struct tazu_byte_buf *out) {
    struct tazu_websocket_frame *frame = &encoder->frame;
    for (;;) {
        enum tazu_websocket_encoder_state before = encoder->state;
        size_t len_before = out->len;
        switch (encoder->state) {
            case TAZU_WEBSOCKET_ENCODER_STATE_INIT:
                if (!encoder->is_frame_in_progress) {
                    return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
                }
                encoder->state_bytes_processed = 0;
                encoder->state = TAZU_WEBSOCKET_ENCODER_STATE_OPCODE_BYTE;
                break;
            case TAZU_WEBSOCKET_ENCODER_STATE_OPCODE_BYTE: {
                /* A final frame with opcode 2 and no rsv bits gives 0x82. */
                uint8_t byte = (uint8_t)((frame->fin ? 0x80 : 0) | (frame->rsv[0] ? 0x40 : 0) |
                                         (frame->rsv[1] ? 0x20 : 0) | (frame->rsv[2] ? 0x10 : 0) | frame->opcode);
                if (s_write_part(encoder, out, &byte, 1)) {
                    encoder->state = TAZU_WEBSOCKET_ENCODER_STATE_LENGTH_BYTE;
                }
                break;
            }
            case TAZU_WEBSOCKET_ENCODER_STATE_LENGTH_BYTE: {
                /* Picks the shortest form, which the decoder insists on: 125 is written directly,
                   126 to 65535 use marker 126, and larger lengths use 127. A masked payload of 300
                   bytes gives 0x80 | 126 = 0xFE. */
                uint8_t length = frame->payload_length <= 125      ? (uint8_t)frame->payload_length
                                 : frame->payload_length < 0x10000 ? 126
                                                                   : 127;
                uint8_t byte = (uint8_t)((frame->masked ? 0x80 : 0) | length);
                if (s_write_part(encoder, out, &byte, 1)) {
                    encoder->state = length < 126 ? TAZU_WEBSOCKET_ENCODER_STATE_MASKING_KEY_CHECK
                                                  : TAZU_WEBSOCKET_ENCODER_STATE_EXTENDED_LENGTH;
                }
                break;
            }
            case TAZU_WEBSOCKET_ENCODER_STATE_EXTENDED_LENGTH: {
                size_t total = frame->payload_length < 0x10000 ? 2 : 8;
                uint8_t bytes[8];
                /* Highest byte first: 300 is 0x012C, so shifts by 8 and 0 give 0x01 and 0x2C. The
                   bytes are rebuilt on each call, and s_write_part skips those already written. */
                for (size_t i = 0; i < total; ++i) {
                    bytes[i] = (uint8_t)(frame->payload_length >> (8 * (total - 1 - i)));
                }
                if (s_write_part(encoder, out, bytes, total)) {
                    encoder->state = TAZU_WEBSOCKET_ENCODER_STATE_MASKING_KEY_CHECK;
                }
                break;
            }
            case TAZU_WEBSOCKET_ENCODER_STATE_MASKING_KEY_CHECK:
                encoder->state = frame->masked ? TAZU_WEBSOCKET_ENCODER_STATE_MASKING_KEY
                                               : TAZU_WEBSOCKET_ENCODER_STATE_PAYLOAD_CHECK;
                break;
            case TAZU_WEBSOCKET_ENCODER_STATE_MASKING_KEY:
                if (s_write_part(encoder, out, frame->masking_key, 4)) {
                    encoder->state = TAZU_WEBSOCKET_ENCODER_STATE_PAYLOAD_CHECK;
                }
                break;
            case TAZU_WEBSOCKET_ENCODER_STATE_PAYLOAD_CHECK:
                encoder->state_bytes_processed = 0;
                /* An empty payload goes straight to DONE, so the callback is not called for it. */
                encoder->state = frame->payload_length == 0 ? TAZU_WEBSOCKET_ENCODER_STATE_DONE
                                                            : TAZU_WEBSOCKET_ENCODER_STATE_PAYLOAD;
                break;
            case TAZU_WEBSOCKET_ENCODER_STATE_PAYLOAD:
                if (s_payload(encoder, out)) {
                    return -1;
                }
                break;
            /* Reached in the same call that writes the last byte, because a change of state keeps
               the loop running. Back in INIT with the flag clear, process fails until another
               frame is started. */
            case TAZU_WEBSOCKET_ENCODER_STATE_DONE:
                encoder->state = TAZU_WEBSOCKET_ENCODER_STATE_INIT;
                encoder->is_frame_in_progress = false;
                return 0;
        }
        if (encoder->state == before && out->len == len_before) {
            /* Out of room, or the payload callback has nothing yet. */
            return 0;
        }
    }
}
