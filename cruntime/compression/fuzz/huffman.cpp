// Decodes outside bytes with the HPACK code (growing output, then the end-of-string check), and checks that any bytes
// encode and decode back, also when decoding is fed one byte at a time.
#include <tazu/common/allocator.h>
#include <tazu/compression/huffman.h>

#include "hpack_coder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tazu_allocator *alloc = tazu_default_allocator();
    tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, compressiontest::coder());
    tazu_huffman_decoder_allow_growth(&decoder, true);
    tazu_byte_buf out;
    tazu_byte_buf_init(&out, alloc, 0);
    tazu_byte_cursor in = tazu_byte_cursor_from_array(data, size);
    if (tazu_huffman_decode(&decoder, &in, &out) == 0) {
        (void)tazu_huffman_decode_finish(&decoder);
    }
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
    tazu_huffman_decoder_init(&decoder, compressiontest::coder());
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
