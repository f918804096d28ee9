#ifndef TAZU_COMPRESSION_HUFFMAN_H
#define TAZU_COMPRESSION_HUFFMAN_H

#include <tazu/common/byte_buf.h>
#include <tazu/compression/compression.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A resumable bit-level Huffman engine for byte symbols; the code table comes from a symbol coder. */

struct tazu_huffman_code {
    uint32_t pattern; /* the code in its low bits */
    uint8_t num_bits; /* 0: the symbol has no code */
};

typedef struct tazu_huffman_code(tazu_huffman_symbol_encoder_fn)(uint8_t symbol, void *userdata);

/* |bits| holds the next 32 input bits left-aligned; returns the matched code's length, or 0 when none matches. */
typedef uint8_t(tazu_huffman_symbol_decoder_fn)(uint32_t bits, uint8_t *symbol, void *userdata);

struct tazu_huffman_symbol_coder {
    tazu_huffman_symbol_encoder_fn *encode;
    tazu_huffman_symbol_decoder_fn *decode;
    void *userdata;
};

struct tazu_huffman_encoder {
    struct tazu_huffman_symbol_coder *coder;
    uint8_t eos_padding;
    struct tazu_huffman_code overflow_bits;
};

struct tazu_huffman_decoder {
    struct tazu_huffman_symbol_coder *coder;
    bool allow_growth;
    uint64_t working_bits;
    uint8_t num_bits;
};

void tazu_huffman_encoder_init(struct tazu_huffman_encoder *encoder, struct tazu_huffman_symbol_coder *coder);
void tazu_huffman_encoder_reset(struct tazu_huffman_encoder *encoder);
void tazu_huffman_decoder_init(struct tazu_huffman_decoder *decoder, struct tazu_huffman_symbol_coder *coder);
void tazu_huffman_decoder_reset(struct tazu_huffman_decoder *decoder);
void tazu_huffman_decoder_allow_growth(struct tazu_huffman_decoder *decoder, bool allow_growth);

/* Bytes that encoding |to_encode| takes (pending overflow bits not counted). */
size_t tazu_huffman_get_encoded_length(struct tazu_huffman_encoder *encoder, struct tazu_byte_cursor to_encode);

/* Encodes and pads with one-bits. A full |output| fails with TAZU_ERROR_SHORT_BUFFER: call again with more room and the
 * same cursor. A symbol without a code: TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL. */
int tazu_huffman_encode(
    struct tazu_huffman_encoder *encoder, struct tazu_byte_cursor *to_encode, struct tazu_byte_buf *output);

/* Decodes what it can; bits of an unfinished code stay buffered for the next call. A full |output| without growth:
 * TAZU_ERROR_SHORT_BUFFER; 32 bits matching no code: TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL. */
int tazu_huffman_decode(
    struct tazu_huffman_decoder *decoder, struct tazu_byte_cursor *to_decode, struct tazu_byte_buf *output);

/* Ends a string: the buffered rest must be padding, at most 7 one-bits (RFC 7541 section 5.2); anything else (a
 * truncated code, zero bits, 8 or more bits) fails with TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL. Resets the decoder. */
int tazu_huffman_decode_finish(struct tazu_huffman_decoder *decoder);

#ifdef __cplusplus
}
#endif

#endif
