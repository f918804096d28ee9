/* Decoding never overruns its output; whatever decodes re-encodes to a text that decodes to the same bytes; any bytes
 * encode and decode back. */
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/encoding.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* Uses one input twice: first as Base64 text that may be rejected, then as raw bytes that must
   survive encoding and decoding. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    struct tazu_byte_cursor text = tazu_byte_cursor_from_array(data, size);
    size_t decoded_len = 0;
    if (tazu_base64_compute_decoded_len(&text, &decoded_len) == 0) {
        struct tazu_byte_buf decoded;
        /* The capacity is exactly the computed length, so decoding gets no spare room and the
           computation itself is put to the test. */
        tazu_byte_buf_init(&decoded, alloc, decoded_len);
        if (tazu_base64_decode(&text, &decoded) == 0) {
            TAZU_FATAL_ASSERT(decoded.len == decoded_len);
            struct tazu_byte_buf again;
            tazu_byte_buf_init(&again, alloc, size + 4);
            struct tazu_byte_cursor bytes = tazu_byte_cursor_from_buf(&decoded);
            TAZU_FATAL_ASSERT(tazu_base64_encode(&bytes, &again) == 0);
            /* Accepted text must have the length the encoder would produce: "QQ==" decodes to 1
               byte, which encodes to 4 characters again. Only the length is compared with the
               input, and the bytes are compared after another decode. */
            TAZU_FATAL_ASSERT(again.len == size);
            struct tazu_byte_buf back;
            tazu_byte_buf_init(&back, alloc, decoded_len);
            struct tazu_byte_cursor again_text = tazu_byte_cursor_from_buf(&again);
            TAZU_FATAL_ASSERT(tazu_base64_decode(&again_text, &back) == 0);
            /* The contents are compared only when there are some, so memcmp does not get the
               pointer of an empty buffer. */
            TAZU_FATAL_ASSERT(
                back.len == decoded.len && (back.len == 0 || memcmp(back.buffer, decoded.buffer, back.len) == 0));
            tazu_byte_buf_clean_up(&back);
            tazu_byte_buf_clean_up(&again);
        }
        tazu_byte_buf_clean_up(&decoded);
    }

    /* This half also runs when the text was rejected above. Any byte sequence can be encoded, so a
       failure here is fatal and not a reason to stop quietly. */
    size_t encoded_len = 0;
    TAZU_FATAL_ASSERT(tazu_base64_compute_encoded_len(size, &encoded_len) == 0);
    struct tazu_byte_buf encoded;
    tazu_byte_buf_init(&encoded, alloc, encoded_len);
    TAZU_FATAL_ASSERT(tazu_base64_encode(&text, &encoded) == 0);
    struct tazu_byte_buf round;
    tazu_byte_buf_init(&round, alloc, size);
    struct tazu_byte_cursor encoded_text = tazu_byte_cursor_from_buf(&encoded);
    TAZU_FATAL_ASSERT(tazu_base64_decode(&encoded_text, &round) == 0);
    TAZU_FATAL_ASSERT(round.len == size && (size == 0 || memcmp(round.buffer, data, size) == 0));
    tazu_byte_buf_clean_up(&round);
    tazu_byte_buf_clean_up(&encoded);
    return 0;
}
