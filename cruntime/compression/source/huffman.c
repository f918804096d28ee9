#include <tazu/compression/huffman.h>

#include <tazu/common/byte_order.h>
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

void tazu_huffman_encoder_use_table(struct tazu_huffman_encoder *encoder, const struct tazu_huffman_table *table) {
    encoder->table = table;
}

void tazu_huffman_decoder_use_table(struct tazu_huffman_decoder *decoder, const struct tazu_huffman_table *table) {
    decoder->table = table;
}

/* ---- the tables ---- */

#define S_NO_CHILD 0xFFFFu
#define S_LEAF 0x8000u
#define S_MIN_TABLE_CODE_BITS 4
#define S_STEP_FAILS (1u << 26)

static uint32_t s_step(uint8_t next, uint8_t first, uint8_t second, uint32_t count) {
    return (uint32_t)next | (uint32_t)first << 8 | (uint32_t)second << 16 | count << 24;
}

static uint32_t s_step_count(uint32_t step) {
    return (step >> 24) & 3u;
}

int tazu_huffman_table_init(struct tazu_huffman_table *table, struct tazu_huffman_symbol_coder *coder) {
    memset(table, 0, sizeof(*table));
    for (size_t state = 0; state < 256; ++state) {
        table->children[state][0] = S_NO_CHILD;
        table->children[state][1] = S_NO_CHILD;
    }
    /* The tree, one code at a time; state 0 is the root. */
    size_t states = 1;
    for (size_t symbol = 0; symbol < 256; ++symbol) {
        struct tazu_huffman_code code = coder->encode((uint8_t)symbol, coder->userdata);
        if (code.num_bits == 0) {
            continue;
        }
        if (code.num_bits < S_MIN_TABLE_CODE_BITS || code.num_bits > 32) {
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        if (code.num_bits < 32) {
            code.pattern &= (1u << code.num_bits) - 1u;
        }
        table->codes[symbol] = code;
        size_t state = 0;
        for (uint8_t i = code.num_bits; i > 0; --i) {
            unsigned bit = (code.pattern >> (i - 1)) & 1u;
            uint16_t child = table->children[state][bit];
            if (i == 1) {
                if (child != S_NO_CHILD) {
                    return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT); /* a prefix of another code, or twice */
                }
                table->children[state][bit] = (uint16_t)(S_LEAF | symbol);
            } else if (child == S_NO_CHILD) {
                if (states == 256) {
                    return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
                }
                table->children[state][bit] = (uint16_t)states;
                table->state_bits[states] = table->state_bits[state] << 1 | bit;
                table->state_depth[states] = (uint8_t)(table->state_depth[state] + 1);
                state = states++;
            } else if (child & S_LEAF) {
                return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT); /* another code is a prefix of this one */
            } else {
                state = child;
            }
        }
    }
    table->every_symbol_coded = true;
    for (size_t symbol = 0; symbol < 256; ++symbol) {
        const struct tazu_huffman_code code = table->codes[symbol];
        table->every_symbol_coded = table->every_symbol_coded && code.num_bits != 0;
        table->left_codes[symbol] =
            code.num_bits == 0 ? 0 : (uint64_t)code.pattern << (64 - code.num_bits) | code.num_bits;
    }
    /* Every byte from every state; codes of 4 bits or more complete at most two symbols in 8 bits. */
    for (size_t from = 0; from < states; ++from) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            size_t state = from;
            uint8_t symbols[2] = {0, 0};
            uint32_t count = 0;
            bool fails = false;
            for (int i = 7; i >= 0 && !fails; --i) {
                uint16_t child = table->children[state][(byte >> i) & 1u];
                if (child == S_NO_CHILD) {
                    fails = true;
                } else if (child & S_LEAF) {
                    symbols[count++] = (uint8_t)child;
                    state = 0;
                } else {
                    state = child;
                }
            }
            table->steps[from][byte] = fails ? S_STEP_FAILS : s_step((uint8_t)state, symbols[0], symbols[1], count);
        }
    }
    return TAZU_OP_SUCCESS;
}

size_t tazu_huffman_get_encoded_length(struct tazu_huffman_encoder *encoder, struct tazu_byte_cursor to_encode) {
    size_t num_bits = 0;
    if (encoder->table != NULL) {
        /* Eight symbols from one load; a gathering loop is what the compiler would make of a plain one, and for
         * the lengths of header values it costs more than it saves. */
        const uint64_t *left_codes = encoder->table->left_codes;
        const struct tazu_huffman_code *codes = encoder->table->codes;
        const uint8_t *in = to_encode.ptr;
        const uint8_t *const end = in + to_encode.len;
        for (; end - in >= 8; in += 8) {
            uint64_t eight;
            memcpy(&eight, in, sizeof(eight));
            for (unsigned shift = 0; shift < 64; shift += 8) {
                num_bits += (uint8_t)left_codes[(uint8_t)(eight >> shift)];
            }
        }
        for (; in < end; ++in) {
            num_bits += codes[*in].num_bits;
        }
    } else {
        for (size_t i = 0; i < to_encode.len; ++i) {
            struct tazu_huffman_code code = encoder->coder->encode(to_encode.ptr[i], encoder->coder->userdata);
            num_bits += code.num_bits;
        }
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

/* As many symbols as surely fit, for a code where every symbol has one, through a 64-bit accumulator that holds the
 * pending bits left-aligned: each code goes in under them, and 32 bits at a time go out. Stops 8 bytes short of the
 * end of |output| (the symbol-at-a-time writer does the rest exactly) and leaves the last bits, fewer than 8, in the
 * writer's partial byte. */
static void
s_encode_from_table(struct s_bit_writer *writer, const uint64_t *left_codes, struct tazu_byte_cursor *to_encode) {
    struct tazu_byte_buf *output = writer->output;
    uint8_t *out = output->buffer + output->len;
    uint8_t *const end = output->buffer + output->capacity;
    uint32_t pending = (uint32_t)(8 - writer->free_bits);
    uint64_t bits = (uint64_t)writer->working << 56;
    uint8_t *in = to_encode->ptr;
    uint8_t *const in_end = in + to_encode->len;
    while (in < in_end && end - out >= 8) {
        /* A code takes at most 32 bits, so each symbol writes at most 4 bytes. */
        size_t count = (size_t)(end - out - 8) / 4 + 1;
        if (count > (size_t)(in_end - in)) {
            count = (size_t)(in_end - in);
        }
        for (const uint8_t *stop = in + count; in < stop; ++in) {
            const uint64_t code = left_codes[*in];
            bits |= (code & 0xFFFFFFFF00000000ULL) >> pending;
            pending += (uint32_t)(code & 0xFFu);
            if (pending >= 32) {
                const uint32_t word = tazu_hton32((uint32_t)(bits >> 32));
                memcpy(out, &word, sizeof(word));
                out += 4;
                bits <<= 32;
                pending -= 32;
            }
        }
    }
    while (pending >= 8) {
        *out++ = (uint8_t)(bits >> 56);
        bits <<= 8;
        pending -= 8;
    }
    writer->working = (uint8_t)(bits >> 56);
    writer->free_bits = (uint8_t)(8 - pending);
    output->len = (size_t)(out - output->buffer);
    to_encode->len -= (size_t)(in - to_encode->ptr);
    to_encode->ptr = in;
}

size_t tazu_huffman_encode_if_shorter(
    const struct tazu_huffman_encoder *encoder, struct tazu_byte_cursor to_encode, uint8_t *out, size_t limit) {
    if (encoder->table == NULL || !encoder->table->every_symbol_coded || encoder->overflow_bits.num_bits > 0) {
        return SIZE_MAX;
    }
    const uint64_t *left_codes = encoder->table->left_codes;
    uint8_t *const start = out;
    uint8_t *const end = out + limit;
    uint32_t pending = 0;
    uint64_t bits = 0;
    const uint8_t *in = to_encode.ptr;
    const uint8_t *const in_end = in + to_encode.len;
    /* While 4 bytes fit, the top word is stored after every step and kept only when full: no branch on the data. A
     * step takes two symbols whose codes fit 32 bits together (most do), else one, and keeps at most one word, so
     * runs of steps that surely fit go without a check each. */
    const uint64_t high = 0xFFFFFFFF00000000ULL;
    while (in_end - in >= 2 && end - out >= 4) {
        size_t steps = (size_t)(end - out - 4) / 4 + 1;
        if (steps > (size_t)(in_end - in) / 2) {
            steps = (size_t)(in_end - in) / 2;
        }
        for (; steps > 0; --steps) {
            const uint64_t first = left_codes[in[0]];
            const uint64_t second = left_codes[in[1]];
            const uint32_t first_bits = (uint32_t)(first & 0xFFu);
            const uint32_t second_bits = (uint32_t)(second & 0xFFu);
            const bool both = first_bits + second_bits <= 32;
            const uint64_t code = (first & high) | (both ? (second & high) >> first_bits : 0);
            in += both ? 2 : 1;
            bits |= code >> pending;
            pending += first_bits + (both ? second_bits : 0);
            const uint32_t word = tazu_hton32((uint32_t)(bits >> 32));
            memcpy(out, &word, sizeof(word));
            const uint32_t full = pending & 32u;
            out += full / 8;
            bits <<= full;
            pending -= full;
        }
    }
    for (; in < in_end; ++in) {
        const uint64_t code = left_codes[*in];
        bits |= (code & 0xFFFFFFFF00000000ULL) >> pending;
        pending += (uint32_t)(code & 0xFFu);
        if (pending >= 32) {
            /* These bytes are final: past |end| the encoding is already too long. */
            if (end - out < 4) {
                return SIZE_MAX;
            }
            const uint32_t word = tazu_hton32((uint32_t)(bits >> 32));
            memcpy(out, &word, sizeof(word));
            out += 4;
            bits <<= 32;
            pending -= 32;
        }
    }
    const size_t tail = (pending + 7) / 8;
    if ((size_t)(end - out) <= tail) {
        return SIZE_MAX;
    }
    if (tail > 0) {
        /* The last byte's free bits take the padding's low bits. */
        const uint32_t free_bits = (uint32_t)(8 * tail) - pending;
        bits |= (uint64_t)(encoder->eos_padding & ((1u << free_bits) - 1u)) << (64 - 8 * tail);
    }
    for (size_t i = 0; i < tail; ++i) {
        *out++ = (uint8_t)(bits >> (56 - 8 * i));
    }
    return (size_t)(out - start);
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

    if (encoder->table != NULL && encoder->table->every_symbol_coded) {
        s_encode_from_table(&writer, encoder->table->left_codes, to_encode);
    }

    while (to_encode->len > 0) {
        if (s_output_full(output)) {
            return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
        }
        uint8_t symbol = to_encode->ptr[0];
        struct tazu_huffman_code code = encoder->table != NULL
                                            ? encoder->table->codes[symbol]
                                            : encoder->coder->encode(symbol, encoder->coder->userdata);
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

/* Room for one more symbol in |output|, grown when the decoder may grow it. */
static int s_reserve_symbol(const struct tazu_huffman_decoder *decoder, struct tazu_byte_buf *output) {
    if (!s_output_full(output)) {
        return TAZU_OP_SUCCESS;
    }
    if (!decoder->allow_growth) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    size_t grow_by = output->len > 0 ? output->len : 1;
    return tazu_byte_buf_reserve_relative(output, grow_by);
}

/* Buffers what is not decoded yet: the bits of |state|'s unfinished code, then |count| bits left-aligned in |bits|. */
static void s_keep_bits(
    struct tazu_huffman_decoder *decoder,
    const struct tazu_huffman_table *table,
    size_t state,
    uint64_t bits,
    uint8_t count) {
    const uint8_t depth = table->state_depth[state];
    decoder->working_bits = depth == 0 ? bits : (uint64_t)table->state_bits[state] << (64 - depth) | bits >> depth;
    decoder->num_bits = (uint8_t)(depth + count);
}

/* Walks |count| bits (left-aligned in |bits|) one at a time from |*state|, writing the symbols they complete. When a
 * bit leaves the tree, or a symbol finds no room, what is not decoded stays buffered and the call fails. */
static int s_walk_bits(
    struct tazu_huffman_decoder *decoder, struct tazu_byte_buf *output, size_t *state, uint64_t bits, uint8_t count) {
    const struct tazu_huffman_table *table = decoder->table;
    for (; count > 0; bits <<= 1, --count) {
        const uint16_t child = table->children[*state][bits >> 63];
        if (child == S_NO_CHILD) {
            s_keep_bits(decoder, table, *state, bits, count);
            return tazu_raise_error(TAZU_ERROR_COMPRESSION_UNKNOWN_SYMBOL);
        }
        if ((child & S_LEAF) == 0) {
            *state = child;
            continue;
        }
        if (s_reserve_symbol(decoder, output)) {
            s_keep_bits(decoder, table, *state, bits, count);
            return TAZU_OP_ERR;
        }
        output->buffer[output->len++] = (uint8_t)child;
        *state = 0;
    }
    return TAZU_OP_SUCCESS;
}

/* A byte a step through the state table; a byte that leaves the tree, or may not find room for its symbols, goes
 * through the bit walk, which fails, grows or stops exactly where the symbol-at-a-time decoder would. */
static int s_decode_with_table(
    struct tazu_huffman_decoder *decoder, struct tazu_byte_cursor *to_decode, struct tazu_byte_buf *output) {
    const struct tazu_huffman_table *table = decoder->table;
    size_t state = 0;
    if (decoder->num_bits > 0) {
        const uint64_t bits = decoder->working_bits;
        const uint8_t count = decoder->num_bits;
        decoder->working_bits = 0;
        decoder->num_bits = 0;
        if (s_walk_bits(decoder, output, &state, bits, count)) {
            return TAZU_OP_ERR;
        }
    }
    uint8_t *in = to_decode->ptr;
    const uint8_t *const end = in + to_decode->len;
    int result = TAZU_OP_SUCCESS;
    while (in < end) {
        const uint32_t step = table->steps[state][*in];
        if ((step & S_STEP_FAILS) != 0 || output->capacity - output->len < 2) {
            const uint8_t byte = *in++;
            if (s_walk_bits(decoder, output, &state, (uint64_t)byte << 56, 8)) {
                result = TAZU_OP_ERR;
                break;
            }
            continue;
        }
        output->buffer[output->len] = (uint8_t)(step >> 8);
        output->buffer[output->len + 1] = (uint8_t)(step >> 16);
        output->len += s_step_count(step);
        state = step & 0xFFu;
        ++in;
    }
    to_decode->len -= (size_t)(in - to_decode->ptr);
    to_decode->ptr = in;
    if (result == TAZU_OP_SUCCESS) {
        s_keep_bits(decoder, table, state, 0, 0);
    }
    return result;
}

int tazu_huffman_decode(
    struct tazu_huffman_decoder *decoder, struct tazu_byte_cursor *to_decode, struct tazu_byte_buf *output) {
    if (decoder->table != NULL) {
        return s_decode_with_table(decoder, to_decode, output);
    }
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

        if (s_reserve_symbol(decoder, output)) {
            return -1;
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
