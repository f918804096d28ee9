// Decodes outside bytes with the HPACK code (growing output, then the end-of-string check), through the coder and
// through the code's tables, which must agree; and checks that any bytes encode and decode back, also when decoding
// is fed one byte at a time.
#include <tazu/common/allocator.h>
#include <tazu/compression/huffman.h>

#include "hpack_coder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const tazu_huffman_table *table() {
    static tazu_huffman_table *t = [] {
        auto *made = new tazu_huffman_table;
        if (tazu_huffman_table_init(made, compressiontest::coder()) != 0) {
            __builtin_trap();
        }
        return made;
    }();
    return t;
}

// Decodes all of |data| into |out| and finishes; true when the string was good.
bool decodeAll(const uint8_t *data, size_t size, bool withTable, tazu_byte_buf *out) {
    tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, compressiontest::coder());
    if (withTable) {
        tazu_huffman_decoder_use_table(&decoder, table());
    }
    tazu_huffman_decoder_allow_growth(&decoder, true);
    tazu_byte_cursor in = tazu_byte_cursor_from_array(data, size);
    return tazu_huffman_decode(&decoder, &in, out) == 0 && tazu_huffman_decode_finish(&decoder) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tazu_allocator *alloc = tazu_default_allocator();
    // The table's decoder agrees with the coder's on every string, good or bad.
    tazu_byte_buf out;
    tazu_byte_buf_init(&out, alloc, 0);
    tazu_byte_buf outWithTable;
    tazu_byte_buf_init(&outWithTable, alloc, 0);
    const bool good = decodeAll(data, size, false, &out);
    if (decodeAll(data, size, true, &outWithTable) != good ||
        (good && (out.len != outWithTable.len ||
                  (out.len > 0 && std::memcmp(out.buffer, outWithTable.buffer, out.len) != 0)))) {
        __builtin_trap();
    }
    tazu_byte_buf_clean_up(&outWithTable);
    tazu_byte_buf_clean_up(&out);

    tazu_huffman_encoder encoder;
    tazu_huffman_encoder_init(&encoder, compressiontest::coder());
    tazu_byte_cursor plain = tazu_byte_cursor_from_array(data, size);
    size_t encoded_len = tazu_huffman_get_encoded_length(&encoder, plain);
    tazu_byte_buf encoded;
    tazu_byte_buf_init(&encoded, alloc, encoded_len + 1);
    if (tazu_huffman_encode(&encoder, &plain, &encoded) != 0 || encoded.len != encoded_len) {
        __builtin_trap();
    }
    // The table's encoder writes the same bytes.
    tazu_huffman_encoder_use_table(&encoder, table());
    plain = tazu_byte_cursor_from_array(data, size);
    tazu_byte_buf again;
    tazu_byte_buf_init(&again, alloc, encoded_len + 1);
    if (tazu_huffman_encode(&encoder, &plain, &again) != 0 || again.len != encoded.len ||
        (again.len > 0 && std::memcmp(again.buffer, encoded.buffer, again.len) != 0)) {
        __builtin_trap();
    }
    tazu_byte_buf_clean_up(&again);
    tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, compressiontest::coder());
    tazu_huffman_decoder_use_table(&decoder, table());
    tazu_byte_buf back;
    tazu_byte_buf_init(&back, alloc, size + 1);
    for (size_t i = 0; i < encoded.len; ++i) {
        tazu_byte_cursor one = tazu_byte_cursor_from_array(encoded.buffer + i, 1);
        if (tazu_huffman_decode(&decoder, &one, &back) != 0) {
            __builtin_trap();
        }
    }
    if (tazu_huffman_decode_finish(&decoder) != 0 || back.len != size ||
        (size > 0 && std::memcmp(back.buffer, data, size) != 0)) {
        __builtin_trap();
    }
    tazu_byte_buf_clean_up(&back);
    tazu_byte_buf_clean_up(&encoded);
    return 0;
}
