/* The HPACK decoder on arbitrary bytes, fed whole and again in random pieces.
 *
 * The first input byte chooses our table-size setting (bits 0-1: 0, 256, 4096 or 65536) and the field limit (bits
 * 2-3: none, 64, 4096 or 65536 bytes); the second seeds the split points. Beyond the sanitizers' own findings, the run
 * stops when the two feedings report different fields or only one fails, or when a dynamic table outgrows its size. */
#include "private/hpack.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/http/http.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static const uint32_t s_table_sizes[] = {0, 256, 4096, 65536};
static const size_t s_field_limits[] = {SIZE_MAX, 64, 4096, 65536};

static void s_put(struct tazu_byte_buf *events, const void *bytes, size_t len) {
    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_array(bytes, len);
    tazu_byte_buf_append_dynamic(events, &cursor);
}

static void s_check_table(const struct tazu_hpack_decoder *decoder) {
    const struct tazu_hpack_context *context = &decoder->context;
    if (context->dynamic_table.size > context->dynamic_table.max_size ||
        context->dynamic_table.num_elements > context->dynamic_table.buffer_capacity) {
        abort();
    }
}

static void
s_run(struct tazu_byte_buf *events, uint8_t flags, const uint8_t *input, size_t size, uint32_t *split_state) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    tazu_byte_buf_init(events, alloc, 256);
    struct tazu_hpack_decoder decoder;
    tazu_hpack_decoder_init(&decoder, alloc, NULL);
    tazu_hpack_decoder_update_max_table_size(&decoder, s_table_sizes[flags & 3]);
    tazu_hpack_decoder_set_max_field_size(&decoder, s_field_limits[(flags >> 2) & 3]);

    bool failed = false;
    size_t at = 0;
    while (at < size && !failed) {
        size_t piece = size - at;
        if (split_state != NULL) {
            *split_state = *split_state * 1103515245u + 12345u;
            size_t limit = (*split_state >> 16) % 16 + 1;
            piece = piece < limit ? piece : limit;
        }
        struct tazu_byte_cursor cursor = tazu_byte_cursor_from_array(input + at, piece);
        while (cursor.len > 0) {
            struct tazu_hpack_decode_result result;
            if (tazu_hpack_decode(&decoder, &cursor, &result)) {
                /* Which error may depend on the pieces (a Huffman string both too long and broken), that one
                 * comes may not. */
                s_put(events, "X", 1);
                failed = true;
                break;
            }
            s_check_table(&decoder);
            if (result.type == TAZU_HPACK_DECODE_T_HEADER_FIELD) {
                const struct tazu_http_header *header = &result.data.header_field;
                s_put(events, "H", 1);
                s_put(events, &header->compression, sizeof(header->compression));
                s_put(events, &header->name.len, sizeof(header->name.len));
                s_put(events, header->name.ptr, header->name.len);
                s_put(events, &header->value.len, sizeof(header->value.len));
                s_put(events, header->value.ptr, header->value.len);
            } else if (result.type == TAZU_HPACK_DECODE_T_DYNAMIC_TABLE_RESIZE) {
                s_put(events, "R", 1);
                s_put(events, &result.data.dynamic_table_resize, sizeof(result.data.dynamic_table_resize));
            }
        }
        at += piece;
    }
    tazu_hpack_decoder_clean_up(&decoder);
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
    uint8_t flags = data[0];
    uint32_t seed = data[1];
    struct tazu_byte_buf whole;
    struct tazu_byte_buf split;
    s_run(&whole, flags, data + 2, size - 2, NULL);
    s_run(&split, flags, data + 2, size - 2, &seed);
    if (!tazu_byte_buf_eq(&whole, &split)) {
        abort();
    }
    tazu_byte_buf_clean_up(&whole);
    tazu_byte_buf_clean_up(&split);
    return 0;
}
