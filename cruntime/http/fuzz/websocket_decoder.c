/* The websocket frame decoder on arbitrary bytes, fed whole and again in random pieces.
 *
 * The first input byte chooses the side (bit 0: server), the second seeds the split points. Beyond the sanitizers'
 * own findings, the run stops when the two feedings report different frames or payload, when a frame's payload
 * outgrows its stated length, or when a control frame longer than 125 bytes gets through. */
#include "private/websocket_decoder.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/http/http.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

struct s_record {
    struct tazu_byte_buf events;
    /* The current frame's payload, recorded when the frame completes: how much of a frame is delivered before its
     * payload turns out invalid depends on the split points. */
    struct tazu_byte_buf payload;
    uint64_t payload_length;
    uint64_t payload_seen;
};

static void s_put(struct s_record *record, const void *bytes, size_t len) {
    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_array(bytes, len);
    tazu_byte_buf_append_dynamic(&record->events, &cursor);
}

static int s_on_frame(const struct tazu_websocket_frame *frame, void *user_data) {
    struct s_record *record = user_data;
    if (!tazu_websocket_is_data_frame(frame->opcode) && frame->payload_length > 125) {
        abort();
    }
    s_put(record, "F", 1);
    s_put(record, &frame->opcode, sizeof(frame->opcode));
    s_put(record, &frame->fin, sizeof(frame->fin));
    s_put(record, &frame->payload_length, sizeof(frame->payload_length));
    record->payload_length = frame->payload_length;
    record->payload_seen = 0;
    return 0;
}

static int s_on_payload(struct tazu_byte_cursor payload, void *user_data) {
    struct s_record *record = user_data;
    record->payload_seen += payload.len;
    if (record->payload_seen > record->payload_length) {
        abort();
    }
    tazu_byte_buf_append_dynamic(&record->payload, &payload);
    return 0;
}

static void s_run(struct s_record *record, bool is_server, const uint8_t *input, size_t size, uint32_t *split_state) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    tazu_byte_buf_init(&record->events, alloc, 256);
    tazu_byte_buf_init(&record->payload, alloc, 256);
    struct tazu_websocket_decoder decoder;
    tazu_websocket_decoder_init(&decoder, alloc, is_server, s_on_frame, s_on_payload, record);
    /* The decoder unmasks in place: each run works on its own copy. */
    uint8_t *bytes = tazu_mem_acquire(alloc, size + 1);
    memcpy(bytes, input, size);
    size_t at = 0;
    while (at < size) {
        size_t piece = size - at;
        if (split_state != NULL) {
            *split_state = *split_state * 1103515245u + 12345u;
            size_t limit = (*split_state >> 16) % 64 + 1;
            piece = piece < limit ? piece : limit;
        }
        struct tazu_byte_cursor cursor = tazu_byte_cursor_from_array(bytes + at, piece);
        bool failed = false;
        while (cursor.len > 0) {
            bool complete = false;
            if (tazu_websocket_decoder_process(&decoder, &cursor, &complete)) {
                failed = true;
                break;
            }
            if (complete) {
                s_put(record, "C", 1);
                s_put(record, record->payload.buffer, record->payload.len);
                record->payload.len = 0;
            }
        }
        if (failed) {
            s_put(record, "X", 1);
            break;
        }
        at += piece;
    }
    s_put(record, ".", 1);
    tazu_mem_release(alloc, bytes);
    tazu_websocket_decoder_clean_up(&decoder);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool initialized = false;
    if (!initialized) {
        tazu_http_library_init(tazu_default_allocator());
        initialized = true;
    }
    if (size < 2) {
        return 0;
    }
    bool is_server = (data[0] & 1) != 0;
    uint32_t seed = data[1];
    struct s_record whole = {0};
    struct s_record split = {0};
    s_run(&whole, is_server, data + 2, size - 2, NULL);
    s_run(&split, is_server, data + 2, size - 2, &seed);
    if (!tazu_byte_buf_eq(&whole.events, &split.events)) {
        abort();
    }
    tazu_byte_buf_clean_up(&whole.events);
    tazu_byte_buf_clean_up(&whole.payload);
    tazu_byte_buf_clean_up(&split.events);
    tazu_byte_buf_clean_up(&split.payload);
    return 0;
}
