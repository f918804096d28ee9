#include <tazu/compression/huffman.h>

#include <tazu/common/error.h>

#include <string.h>

void tazu_huffman_encoder_init(struct tazu_huffman_encoder *encoder, struct tazu_huffman_symbol_coder *coder) {
    memset(encoder, 0, sizeof(*encoder));
    encoder->coder = coder;
    encoder->eos_padding = 0xFF;
}

void tazu_huffman_encoder_reset(struct tazu_huffman_encoder *encoder) {
    encoder->overflow_bits.pattern = 0;
    encoder->overflow_bits.num_bits = 0;
}

void tazu_huffman_decoder_init(struct tazu_huffman_decoder *decoder, struct tazu_huffman_symbol_coder *coder) {
    memset(decoder, 0, sizeof(*decoder));
    decoder->coder = coder;
}

void tazu_huffman_decoder_reset(struct tazu_huffman_decoder *decoder) {
    decoder->working_bits = 0;
    decoder->num_bits = 0;
}

void tazu_huffman_decoder_allow_growth(struct tazu_huffman_decoder *decoder, bool allow_growth) {
    decoder->allow_growth = allow_growth;
}

size_t tazu_huffman_get_encoded_length(struct tazu_huffman_encoder *encoder, struct tazu_byte_cursor to_encode) {
    size_t num_bits = 0;
    for (size_t i = 0; i < to_encode.len; ++i) {
        struct tazu_huffman_code code = encoder->coder->encode(to_encode.ptr[i], encoder->coder->userdata);
        num_bits += code.num_bits;
    }
    return num_bits / 8 + (num_bits % 8 != 0 ? 1 : 0);
}

struct s_bit_writer {
    struct tazu_huffman_encoder *encoder;
    struct tazu_byte_buf *output;
    uint8_t working;
    uint8_t free_bits;
};

static bool s_output_full(const struct tazu_byte_buf *output) {
    return output->len >= output->capacity;
}

/* Writes |code| most significant bit first. When the output fills in the middle of the code, its tail is kept in the
 * encoder for the next call. */
static int s_write_code(struct s_bit_writer *writer, struct tazu_huffman_code code) {
    if (code.num_bits == 0) {
        return tazu_raise_error(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
    }
    uint8_t bits_left = code.num_bits;
    while (bits_left > 0) {
        uint8_t take = bits_left < writer->free_bits ? bits_left : writer->free_bits;
        uint32_t chunk = (code.pattern >> (bits_left - take)) & ((1u << take) - 1u);
        writer->working |= (uint8_t)(chunk << (writer->free_bits - take));
        writer->free_bits = (uint8_t)(writer->free_bits - take);
        bits_left = (uint8_t)(bits_left - take);
        if (writer->free_bits == 0) {
            writer->output->buffer[writer->output->len++] = writer->working;
            writer->working = 0;
            writer->free_bits = 8;
            if (s_output_full(writer->output) && bits_left > 0) {
                writer->encoder->overflow_bits.pattern = code.pattern & ((1u << bits_left) - 1u);
                writer->encoder->overflow_bits.num_bits = bits_left;
                return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
            }
        }
    }
    return TAZU_OP_SUCCESS;
}

int tazu_huffman_encode(
    struct tazu_huffman_encoder *encoder, struct tazu_byte_cursor *to_encode, struct tazu_byte_buf *output) {
    struct s_bit_writer writer = {.encoder = encoder, .output = output, .working = 0, .free_bits = 8};

    if (encoder->overflow_bits.num_bits > 0) {
        if (s_output_full(output)) {
            return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
        }
        struct tazu_huffman_code pending = encoder->overflow_bits;
        encoder->overflow_bits.num_bits = 0;
        encoder->overflow_bits.pattern = 0;
        if (s_write_code(&writer, pending)) {
            return -1;
        }
    }

    while (to_encode->len > 0) {
        if (s_output_full(output)) {
            return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
        }
        uint8_t symbol = to_encode->ptr[0];
        struct tazu_huffman_code code = encoder->coder->encode(symbol, encoder->coder->userdata);
        if (code.num_bits == 0) {
            return tazu_raise_error(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
        }
        to_encode->ptr++;
        to_encode->len--;
        if (s_write_code(&writer, code)) {
            return -1;
        }
    }

    if (writer.free_bits < 8) {
        writer.working |= (uint8_t)(encoder->eos_padding & ((1u << writer.free_bits) - 1u));
        output->buffer[output->len++] = writer.working;
    }
    return TAZU_OP_SUCCESS;
}

int tazu_huffman_decode(
    struct tazu_huffman_decoder *decoder, struct tazu_byte_cursor *to_decode, struct tazu_byte_buf *output) {
    size_t bits_available = (size_t)decoder->num_bits + to_decode->len * 8;

    while (bits_available > 0) {
        while (decoder->num_bits < 32 && to_decode->len > 0) {
            decoder->working_bits |= (uint64_t)to_decode->ptr[0] << (56 - decoder->num_bits);
            decoder->num_bits = (uint8_t)(decoder->num_bits + 8);
            to_decode->ptr++;
            to_decode->len--;
        }

        uint8_t symbol = 0;
        uint8_t bits_read =
            decoder->coder->decode((uint32_t)(decoder->working_bits >> 32), &symbol, decoder->coder->userdata);
        if (bits_read == 0) {
            if (bits_available < 32) {
                /* Padding or the start of a code that continues in the next piece. */
                return TAZU_OP_SUCCESS;
            }
            return tazu_raise_error(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
        }
        if (bits_read > bits_available) {
            return TAZU_OP_SUCCESS;
        }

        if (s_output_full(output)) {
            if (!decoder->allow_growth) {
                return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
            }
            size_t grow_by = output->len > 0 ? output->len : 1;
            if (tazu_byte_buf_reserve_relative(output, grow_by)) {
                return -1;
            }
        }

        decoder->working_bits <<= bits_read;
        decoder->num_bits = (uint8_t)(decoder->num_bits - bits_read);
        bits_available -= bits_read;
        output->buffer[output->len++] = symbol;
    }
    return TAZU_OP_SUCCESS;
}

int tazu_huffman_decode_finish(struct tazu_huffman_decoder *decoder) {
    uint8_t num_bits = decoder->num_bits;
    uint64_t bits = decoder->working_bits;
    tazu_huffman_decoder_reset(decoder);
    if (num_bits == 0) {
        return TAZU_OP_SUCCESS;
    }
    uint64_t top_mask = ~(uint64_t)0 << (64 - num_bits);
    if (num_bits > 7 || (bits & top_mask) != top_mask) {
        return tazu_raise_error(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
    }
    return TAZU_OP_SUCCESS;
}
