#ifndef TAZU_HTTP_PRIVATE_WEBSOCKET_FRAME_H
#define TAZU_HTTP_PRIVATE_WEBSOCKET_FRAME_H

/* One websocket frame's header, as the frame codec reads and writes it. */

#include <tazu/http/websocket.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A control frame's payload (RFC 6455 section 5.5). */
#define TAZU_WEBSOCKET_MAX_CONTROL_PAYLOAD 125
/* 2 bytes, 8 of extended length, 4 of masking key. */
#define TAZU_WEBSOCKET_MAX_FRAME_OVERHEAD 14
#define TAZU_WEBSOCKET_MAX_PAYLOAD_LENGTH 0x7FFFFFFFFFFFFFFFULL

struct tazu_websocket_frame {
    bool fin;
    bool rsv[3];
    bool masked;
    uint8_t opcode;
    uint64_t payload_length;
    uint8_t masking_key[4];
};

/* The header's size plus the payload length. */
uint64_t tazu_websocket_frame_encoded_size(const struct tazu_websocket_frame *frame);

/* XORs |len| bytes in place with |key|, the first byte being at |payload_offset| of its payload. */
void tazu_websocket_mask(uint8_t *bytes, size_t len, const uint8_t key[4], uint64_t payload_offset);

/* Writes |len| bytes of |from| to |to| XORed with |key| in one pass, the first byte being at |payload_offset| of its
 * payload. The two may not overlap. */
void tazu_websocket_mask_copy(
    uint8_t *to, const uint8_t *from, size_t len, const uint8_t key[4], uint64_t payload_offset);

#ifdef __cplusplus
}
#endif

#endif
