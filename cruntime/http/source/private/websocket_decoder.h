#ifndef TAZU_HTTP_PRIVATE_WEBSOCKET_DECODER_H
#define TAZU_HTTP_PRIVATE_WEBSOCKET_DECODER_H

/* The websocket frame decoder (RFC 6455 section 5.2): a push parser without I/O that reports each frame's header and
 * then its payload, unmasked in place in the caller's bytes, resuming at any byte.
 *
 * Besides the framing it enforces what holds for every connection of ours: no RSV bit (no extension is ever
 * negotiated), masking by the client side only, control frames of at most 125 bytes and never fragmented, the
 * shortest length form, fragments in order, and UTF-8 across a whole text message. Every rejection raises
 * TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR. */

#include "websocket_frame.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_utf8_decoder;

/* Each returns 0, or -1 to fail the decoding call (the callback's raised error is kept). */
typedef int(tazu_websocket_decoder_frame_fn)(const struct tazu_websocket_frame *frame, void *user_data);
/* |data| is valid during the call only. */
typedef int(tazu_websocket_decoder_payload_fn)(struct tazu_byte_cursor data, void *user_data);

enum tazu_websocket_decoder_state {
    TAZU_WEBSOCKET_DECODER_STATE_INIT,
    TAZU_WEBSOCKET_DECODER_STATE_OPCODE_BYTE,
    TAZU_WEBSOCKET_DECODER_STATE_LENGTH_BYTE,
    TAZU_WEBSOCKET_DECODER_STATE_EXTENDED_LENGTH,
    TAZU_WEBSOCKET_DECODER_STATE_MASKING_KEY_CHECK,
    TAZU_WEBSOCKET_DECODER_STATE_MASKING_KEY,
    TAZU_WEBSOCKET_DECODER_STATE_PAYLOAD_CHECK,
    TAZU_WEBSOCKET_DECODER_STATE_PAYLOAD,
    TAZU_WEBSOCKET_DECODER_STATE_FRAME_END,
    TAZU_WEBSOCKET_DECODER_STATE_DONE,
};

struct tazu_websocket_decoder {
    enum tazu_websocket_decoder_state state;
    uint64_t state_bytes_processed;
    uint8_t state_cache[8];
    struct tazu_websocket_frame current_frame;
    bool expecting_continuation_data_frame;
    bool processing_text_message;
    /* A server's peer must mask every frame, a client's peer none. */
    bool is_server;
    struct tazu_utf8_decoder *text_message_validator;
    void *user_data;
    tazu_websocket_decoder_frame_fn *on_frame;
    tazu_websocket_decoder_payload_fn *on_payload;
};

/* Zeroes |decoder| and creates its UTF-8 validator. */
void tazu_websocket_decoder_init(
    struct tazu_websocket_decoder *decoder,
    struct tazu_allocator *allocator,
    bool is_server,
    tazu_websocket_decoder_frame_fn *on_frame,
    tazu_websocket_decoder_payload_fn *on_payload,
    void *user_data);

/* Accepts a zeroed decoder and leaves one. */
void tazu_websocket_decoder_clean_up(struct tazu_websocket_decoder *decoder);

/* Consumes bytes from |data| (advancing it) until a frame completes (*frame_complete true, the rest left in |data|)
 * or |data| is empty (*frame_complete false). Returns -1 on a protocol error or a failed callback. */
int tazu_websocket_decoder_process(
    struct tazu_websocket_decoder *decoder, struct tazu_byte_cursor *data, bool *frame_complete);

#ifdef __cplusplus
}
#endif

#endif
