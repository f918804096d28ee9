/*
 * Names a frame's opcode for log lines and tells data frames from control frames by one bit.
 */
#include <tazu/http/websocket.h>

const char *tazu_websocket_opcode_str(uint8_t opcode) {
    switch (opcode) {
        case TAZU_WEBSOCKET_OPCODE_CONTINUATION:
            return "continuation";
        case TAZU_WEBSOCKET_OPCODE_TEXT:
            return "text";
        case TAZU_WEBSOCKET_OPCODE_BINARY:
            return "binary";
        case TAZU_WEBSOCKET_OPCODE_CLOSE:
            return "close";
        case TAZU_WEBSOCKET_OPCODE_PING:
            return "ping";
        case TAZU_WEBSOCKET_OPCODE_PONG:
            return "pong";
        default:
            return "";
    }
}

bool tazu_websocket_is_data_frame(uint8_t opcode) {
    /* RFC 6455 sets bit 3 for control opcodes: ping, 0x9, leaves 0x08, so false; text, 0x1, leaves
       0, so true. */
    return (opcode & 0x08) == 0;
}
