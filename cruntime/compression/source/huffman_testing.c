/* Round-trip self-checks that a symbol coder's users can run against their code table. */
#include <tazu/compression/huffman.h>

#include <tazu/common/error.h>

#include <string.h>

/* Encodes |input| in one call, decodes the result in one call and compares. An |encoded_size| of 0
   skips the checks against an expected length. Returns 0, or -1 with |error_string| pointing at a
   literal; on success |error_string| is left unset. No table is set, so both engines ask |coder|
   for every symbol. */
int huffman_test_transitive(
    struct tazu_huffman_symbol_coder *coder,
    const char *input,
    size_t size,
    size_t encoded_size,
    const char **error_string) {
    struct tazu_huffman_encoder encoder;
    tazu_huffman_encoder_init(&encoder, coder);
    struct tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, coder);

    struct tazu_byte_cursor to_encode = tazu_byte_cursor_from_array(input, size);
    size_t encoded_length = tazu_huffman_get_encoded_length(&encoder, to_encode);
    if (encoded_size != 0 && encoded_length != encoded_size) {
        *error_string = "encoded length is incorrect";
        /* A plain return will do here, as no buffer exists yet; later failures go through done. */
        return -1;
    }

    struct tazu_allocator *allocator = tazu_default_allocator();
    int result = -1;
    struct tazu_byte_buf encoded;
    struct tazu_byte_buf decoded;
    /* A failed encode jumps to done before this buffer is initialised, and the clean-up there must
       not see indeterminate fields. */
    memset(&decoded, 0, sizeof(decoded));
    /* Room for codes averaging 16 bits a symbol; input that needs more ends in the encode failure
       below. */
    tazu_byte_buf_init(&encoded, allocator, size * 2 + 1);

    if (tazu_huffman_encode(&encoder, &to_encode, &encoded)) {
        *error_string = "tazu_huffman_encode failed";
        goto done;
    }
    if (to_encode.len != 0) {
        *error_string = "not all data encoded";
        goto done;
    }
    if (encoded_size != 0 && encoded.len != encoded_size) {
        *error_string = "encoded length is incorrect";
        goto done;
    }

    /* The spare byte lets one surplus symbol show up as a wrong size rather than as a full buffer. */
    tazu_byte_buf_init(&decoded, allocator, size + 1);
    struct tazu_byte_cursor to_decode = tazu_byte_cursor_from_buf(&encoded);
    /* Decoding succeeds even with bits of an unfinished code left over, so only the finish call
       tells valid padding from a truncated code. */
    if (tazu_huffman_decode(&decoder, &to_decode, &decoded) || tazu_huffman_decode_finish(&decoder)) {
        *error_string = "tazu_huffman_decode failed";
        goto done;
    }
    if (to_decode.len != 0) {
        *error_string = "not all encoded data was decoded";
        goto done;
    }
    if (decoded.len != size) {
        *error_string = "decode output size incorrect";
        goto done;
    }
    if (size > 0 && memcmp(decoded.buffer, input, size) != 0) {
        *error_string = "decoded data does not match input data";
        goto done;
    }
    result = 0;

done:
    tazu_byte_buf_clean_up(&encoded);
    tazu_byte_buf_clean_up(&decoded);
    return result;
}

/* The same round trip with output room handed out |output_chunk_size| bytes at a time, which tests
   resuming. Encoder, decoder and both cursors must live across the calls, since they hold the
   split code's bits and the input position. */
int huffman_test_transitive_chunked(
    struct tazu_huffman_symbol_coder *coder,
    const char *input,
    size_t size,
    size_t encoded_size,
    size_t output_chunk_size,
    const char **error_string) {
    struct tazu_huffman_encoder encoder;
    tazu_huffman_encoder_init(&encoder, coder);
    struct tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, coder);

    struct tazu_byte_cursor to_encode = tazu_byte_cursor_from_array(input, size);
    size_t encoded_length = tazu_huffman_get_encoded_length(&encoder, to_encode);
    if (encoded_size != 0 && encoded_length != encoded_size) {
        *error_string = "encoded length is incorrect";
        return -1;
    }

    struct tazu_allocator *allocator = tazu_default_allocator();
    int result = -1;
    struct tazu_byte_buf encoded;
    struct tazu_byte_buf decoded;
    tazu_byte_buf_init(&encoded, allocator, encoded_length + output_chunk_size + 1);
    tazu_byte_buf_init(&decoded, allocator, size + output_chunk_size + 1);

    /* Encode into a window that grows by output_chunk_size per call. */
    struct tazu_byte_buf window = encoded;
    /* The window shares the storage of |encoded| but counts its own length. With a chunk of 4 and
       10 encoded bytes, |encoded| has 15 bytes and the window's capacity goes 4, 8, 12; the calls
       write 4, 4 and 2 bytes. */
    window.capacity = output_chunk_size < encoded.capacity ? output_chunk_size : encoded.capacity;
    for (;;) {
        size_t before = window.len;
        if (tazu_huffman_encode(&encoder, &to_encode, &window) == 0) {
            break;
        }
        /* A full window is the one failure that may be resumed. */
        if (tazu_last_error() != TAZU_ERROR_SHORT_BUFFER) {
            *error_string = "encode returned wrong error code";
            goto done;
        }
        /* Also ends the loop: once the window has reached the full capacity, another call can add
           nothing. */
        if (window.len == before) {
            *error_string = "encode didn't write any data";
            goto done;
        }
        if (window.len > encoded_length) {
            *error_string = "too much data encoded";
            goto done;
        }
        window.capacity = window.capacity + output_chunk_size < encoded.capacity ? window.capacity + output_chunk_size
                                                                                 : encoded.capacity;
    }
    if (to_encode.len != 0) {
        *error_string = "not all data encoded";
        goto done;
    }
    if (window.len != encoded_length) {
        *error_string = "encoded length is incorrect";
        goto done;
    }

    /* Taken from the window, because the length in |encoded| was never advanced. */
    struct tazu_byte_cursor to_decode = tazu_byte_cursor_from_array(window.buffer, window.len);
    /* Another view, of |decoded| this time. Growth stays off, as init left it, so a full view
       gives an error instead of a reallocation that |decoded| wouldn't know about. */
    struct tazu_byte_buf out = decoded;
    out.capacity = output_chunk_size < decoded.capacity ? output_chunk_size : decoded.capacity;
    for (;;) {
        size_t before = out.len;
        if (tazu_huffman_decode(&decoder, &to_decode, &out) == 0) {
            break;
        }
        if (tazu_last_error() != TAZU_ERROR_SHORT_BUFFER) {
            *error_string = "decode returned wrong error code";
            goto done;
        }
        if (out.len == before) {
            *error_string = "decode didn't write any data";
            goto done;
        }
        out.capacity =
            out.capacity + output_chunk_size < decoded.capacity ? out.capacity + output_chunk_size : decoded.capacity;
    }
    if (tazu_huffman_decode_finish(&decoder)) {
        *error_string = "tazu_huffman_decode failed";
        goto done;
    }
    if (to_decode.len != 0) {
        *error_string = "not all encoded data was decoded";
        goto done;
    }
    if (out.len != size) {
        *error_string = "decode output size incorrect";
        goto done;
    }
    /* The size test keeps memcmp away from pointers that may be null when the input is empty. */
    if (size > 0 && memcmp(out.buffer, input, size) != 0) {
        *error_string = "decoded data does not match input data";
        goto done;
    }
    result = 0;

/* Only the two original buffers are released; the window and |out| merely borrow their storage. */
done:
    tazu_byte_buf_clean_up(&encoded);
    tazu_byte_buf_clean_up(&decoded);
    return result;
}
