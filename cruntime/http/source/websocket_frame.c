#include "private/websocket_frame.h"

#include <string.h>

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
    return (opcode & 0x08) == 0;
}

uint64_t tazu_websocket_frame_encoded_size(const struct tazu_websocket_frame *frame) {
    uint64_t size = 2;
    if (frame->masked) {
        size += 4;
    }
    if (frame->payload_length >= 0x10000) {
        size += 8;
    } else if (frame->payload_length >= 126) {
        size += 2;
    }
    return size + frame->payload_length;
}

/* The key rotated to start at |payload_offset|, as eight bytes and as their word. */
static uint64_t s_rotated_key(const uint8_t key[4], uint64_t payload_offset, uint8_t rotated[8]) {
    for (size_t i = 0; i < 8; ++i) {
        rotated[i] = key[(payload_offset + i) & 3];
    }
    uint64_t word_key;
    memcpy(&word_key, rotated, sizeof(word_key));
    return word_key;
}

void tazu_websocket_mask_copy(
    uint8_t *restrict to, const uint8_t *restrict from, size_t len, const uint8_t key[4], uint64_t payload_offset) {
    uint8_t rotated[8];
    const uint64_t word_key = s_rotated_key(key, payload_offset, rotated);
    /* 32 bytes a step, as four words the compiler turns into vector loads and stores. */
    size_t i = 0;
    for (; i + 32 <= len; i += 32) {
        uint64_t words[4];
        memcpy(words, from + i, sizeof(words));
        for (size_t w = 0; w < 4; ++w) {
            words[w] ^= word_key;
        }
        memcpy(to + i, words, sizeof(words));
    }
    for (; i < len; ++i) {
        to[i] = from[i] ^ rotated[i & 7];
    }
}

void tazu_websocket_mask(uint8_t *bytes, size_t len, const uint8_t key[4], uint64_t payload_offset) {
    /* Eight bytes at a time: the compiler turns the word loop into vector code, which a byte loop indexed modulo 4
     * does not become. */
    uint8_t rotated[8];
    const uint64_t word_key = s_rotated_key(key, payload_offset, rotated);
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, sizeof(word));
        word ^= word_key;
        memcpy(bytes + i, &word, sizeof(word));
    }
    for (; i < len; ++i) {
        bytes[i] ^= rotated[i & 7];
    }
}
