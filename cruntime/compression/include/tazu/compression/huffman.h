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

/* A code's tables, built once from its coder, which let the engine do without a call per symbol: the codes
 * themselves for the encoder, and for the decoder the code's tree walked 8 input bits a step. A state is an inner node
 * of the tree (the bits of an unfinished code); a step holds the next state, the symbols the byte completes (at most
 * two) and whether it ran into a bit string that no code begins with. About 260 KiB: keep one per code, not per
 * coder instance. */
struct tazu_huffman_table {
    struct tazu_huffman_code codes[256];
    /* By symbol: its code left-aligned in bits 63 to 32 and its length in bits 7 to 0 (0 for no code). */
    uint64_t left_codes[256];
    bool every_symbol_coded; /* which the encoder's fast path needs */
    /* By state and input byte: next state (bits 0-7), first and second symbol (8-15, 16-23), how many (24-25), the
     * failure bit (26). */
    uint32_t steps[256][256];
    /* By state and bit: the child state, a symbol (0x8000 | symbol) or nothing (0xFFFF). */
    uint16_t children[256][2];
    /* By state: the bits read since the last symbol, right-aligned, and how many. */
    uint32_t state_bits[256];
    uint8_t state_depth[256];
};

struct tazu_huffman_encoder {
    struct tazu_huffman_symbol_coder *coder;
    uint8_t eos_padding;
    struct tazu_huffman_code overflow_bits;
    const struct tazu_huffman_table *table; /* NULL: the coder is asked for every symbol */
};

struct tazu_huffman_decoder {
    struct tazu_huffman_symbol_coder *coder;
    bool allow_growth;
    uint64_t working_bits; /* |num_bits| undecoded bits, left-aligned */
    uint8_t num_bits;
    const struct tazu_huffman_table *table; /* NULL: the coder is asked for every symbol */
};

/* Builds |table| from |coder|'s codes of the 256 byte symbols. -1 with TAZU_ERROR_INVALID_ARGUMENT when they are no
 * prefix code, a code is shorter than 4 bits, or the tree has more than 256 inner nodes; |table| is then unusable. */
int tazu_huffman_table_init(struct tazu_huffman_table *table, struct tazu_huffman_symbol_coder *coder);

void tazu_huffman_encoder_init(struct tazu_huffman_encoder *encoder, struct tazu_huffman_symbol_coder *coder);
void tazu_huffman_encoder_reset(struct tazu_huffman_encoder *encoder);
void tazu_huffman_decoder_init(struct tazu_huffman_decoder *decoder, struct tazu_huffman_symbol_coder *coder);
void tazu_huffman_decoder_reset(struct tazu_huffman_decoder *decoder);
void tazu_huffman_decoder_allow_growth(struct tazu_huffman_decoder *decoder, bool allow_growth);
/* From now on the engine takes its codes from |table| (built from the engine's own coder, and outliving it) instead
 * of calling the coder per symbol. It writes the same bytes and raises the same errors; only a bit string that no code
 * begins with fails as soon as it arrives, not once 32 bits of it are buffered (or at the end of the string). */
void tazu_huffman_encoder_use_table(struct tazu_huffman_encoder *encoder, const struct tazu_huffman_table *table);
void tazu_huffman_decoder_use_table(struct tazu_huffman_decoder *decoder, const struct tazu_huffman_table *table);

/* Bytes that encoding |to_encode| takes (pending overflow bits not counted). */
size_t tazu_huffman_get_encoded_length(struct tazu_huffman_encoder *encoder, struct tazu_byte_cursor to_encode);

/* Encodes the whole of |to_encode|, padded, into |out| and returns the bytes that took, when they are fewer than
 * |limit|; SIZE_MAX otherwise, having written no more than |limit| bytes and stopped as soon as the encoding could not
 * be shorter. Length and encoding in one pass, for a caller that keeps the encoding only when it is the shorter one.
 * Needs |encoder|'s table, with a code for every symbol, and no overflow bits pending: SIZE_MAX without either. */
size_t tazu_huffman_encode_if_shorter(
    const struct tazu_huffman_encoder *encoder, struct tazu_byte_cursor to_encode, uint8_t *out, size_t limit);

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
