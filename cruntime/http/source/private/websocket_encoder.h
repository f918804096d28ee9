#ifndef TAZU_HTTP_PRIVATE_WEBSOCKET_ENCODER_H
#define TAZU_HTTP_PRIVATE_WEBSOCKET_ENCODER_H

/* The websocket frame encoder (RFC 6455 section 5.2), without I/O: it writes one frame at a time into the caller's
 * buffers, as much as fits per call, pulling the payload from a callback and masking it in the output buffer, or
 * masking it while it copies a payload given whole. */

#include "websocket_frame.h"

#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Appends payload bytes to |out| (only appends: same buffer, same capacity). Returns 0, or -1 with an error raised. */
typedef int(tazu_websocket_encoder_payload_fn)(struct tazu_byte_buf *out, void *user_data);

enum tazu_websocket_encoder_state {
    TAZU_WEBSOCKET_ENCODER_STATE_INIT,
    TAZU_WEBSOCKET_ENCODER_STATE_OPCODE_BYTE,
    TAZU_WEBSOCKET_ENCODER_STATE_LENGTH_BYTE,
    TAZU_WEBSOCKET_ENCODER_STATE_EXTENDED_LENGTH,
    TAZU_WEBSOCKET_ENCODER_STATE_MASKING_KEY_CHECK,
    TAZU_WEBSOCKET_ENCODER_STATE_MASKING_KEY,
    TAZU_WEBSOCKET_ENCODER_STATE_PAYLOAD_CHECK,
    TAZU_WEBSOCKET_ENCODER_STATE_PAYLOAD,
    TAZU_WEBSOCKET_ENCODER_STATE_DONE,
};

struct tazu_websocket_encoder {
    enum tazu_websocket_encoder_state state;
    uint64_t state_bytes_processed;
    struct tazu_websocket_frame frame;
    bool is_frame_in_progress;
    bool expecting_continuation_data_frame;
    void *user_data;
    tazu_websocket_encoder_payload_fn *stream_outgoing_payload;
    const uint8_t *payload; /* the frame's payload when given whole, else NULL */
};

/* Zeroes |encoder|. */
void tazu_websocket_encoder_init(
    struct tazu_websocket_encoder *encoder,
    tazu_websocket_encoder_payload_fn *stream_outgoing_payload,
    void *user_data);

/* Takes a copy of |frame|. A frame in progress or out of order: TAZU_ERROR_INVALID_STATE; an opcode above 15, a
 * length above 2^63 - 1, a fragmented control frame or one over 125 bytes: TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_websocket_encoder_start_frame(
    struct tazu_websocket_encoder *encoder, const struct tazu_websocket_frame *frame);

/* As tazu_websocket_encoder_start_frame, for a payload given whole: its |frame->payload_length| bytes at |payload|,
 * which must stay valid until the frame is written, are copied (and masked) straight into the output; the payload
 * callback is not called. */
int tazu_websocket_encoder_start_frame_with_payload(
    struct tazu_websocket_encoder *encoder, const struct tazu_websocket_frame *frame, const uint8_t *payload);

/* Appends as much of the current frame as fits in |out|; the encoder leaves the frame once it is written whole.
 * No frame: TAZU_ERROR_INVALID_STATE; the payload callback's failure keeps its error; more payload than stated:
 * TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT. */
int tazu_websocket_encoder_process(struct tazu_websocket_encoder *encoder, struct tazu_byte_buf *out);

bool tazu_websocket_encoder_is_frame_in_progress(const struct tazu_websocket_encoder *encoder);

#ifdef __cplusplus
}
#endif

#endif
