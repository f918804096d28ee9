#ifndef TAZU_HTTP_WEBSOCKET_H
#define TAZU_HTTP_WEBSOCKET_H

/* Websocket frame opcodes. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_websocket_opcode {
    TAZU_WEBSOCKET_OPCODE_CONTINUATION = 0x0,
    TAZU_WEBSOCKET_OPCODE_TEXT = 0x1,
    TAZU_WEBSOCKET_OPCODE_BINARY = 0x2,
    TAZU_WEBSOCKET_OPCODE_CLOSE = 0x8,
    TAZU_WEBSOCKET_OPCODE_PING = 0x9,
    TAZU_WEBSOCKET_OPCODE_PONG = 0xA,
};

/* "continuation", "text", "binary", "close", "ping", "pong", or "" for any other value. Static. */
const char *tazu_websocket_opcode_str(uint8_t opcode);
/* Opcodes 0-7 carry data, 8-15 are control frames. */
bool tazu_websocket_is_data_frame(uint8_t opcode);

#ifdef __cplusplus
}
#endif

#endif
