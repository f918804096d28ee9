/*
 * Converts bytes to and from hexadecimal and Base64 text. Each encoder or decoder first calls the
 * matching length function, which also catches overflow or a bad text length, then checks the room
 * in the output and only then writes. tazu_hex_encode and both decoders write from the start of
 * the buffer and replace its length, while tazu_hex_encode_append_dynamic and tazu_base64_encode
 * add after the existing content. On x86-64 with AVX2 the bulk of a long Base64 input goes through
 * a vector loop, and the scalar loop finishes what remains.
 */
#include <tazu/common/encoding.h>

#include <tazu/common/error.h>

#include <stdint.h>
#include <string.h>

#include "private/hex_digit.h"

#include <tazu/common/cpu_feature.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

static const char s_hex_digits[] = "0123456789abcdef";
static const char s_upper_hex_digits[] = "0123456789ABCDEF";

/* Only the low four bits of value count, so the index stays inside the table: 0x1A gives the digit
   for 10. */
char tazu_hex_digit(unsigned value, bool upper_case) {
    return (upper_case ? s_upper_hex_digits : s_hex_digits)[value & 0x0F];
}

static const char s_base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* 0xFF marks bytes outside the alphabet ("=" included). */
static const uint8_t s_base64_values[256] = {
#define X 0xFF
    X,  X,  X,  X,  X,  X,  X,  X, X, X, X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,
    X,  X,  X,  X,  X,  X,  X,  X, X, X, X,  X,  X,  X,  62, X,  X,  X,  63, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
    X,  X,  X,  X,  X,  X,  X,  0, 1, 2, 3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, X,  X,  X,  X, X, X, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
    45, 46, 47, 48, 49, 50, 51, X, X, X, X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,
    X,  X,  X,  X,  X,  X,  X,  X, X, X, X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,
    X,  X,  X,  X,  X,  X,  X,  X, X, X, X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,
    X,  X,  X,  X,  X,  X,  X,  X, X, X, X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,
    X,  X,  X,  X,  X,  X,  X,  X, X, X, X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,
#undef X
};

/* Two digits a byte: a length of 2^63 or more would wrap a 64-bit size_t when doubled. */
int tazu_hex_compute_encoded_len(size_t to_encode_len, size_t *encoded_length) {
    if (to_encode_len >= ((size_t)1 << 63)) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    *encoded_length = to_encode_len * 2;
    return TAZU_OP_SUCCESS;
}

/* Checks no bounds: the caller must have room for twice in->len bytes at out. The high nibble
   comes first, so 0x3F becomes "3f". */
static void s_hex_write(const struct tazu_byte_cursor *in, uint8_t *out) {
    for (size_t i = 0; i < in->len; ++i) {
        out[2 * i] = (uint8_t)s_hex_digits[in->ptr[i] >> 4];
        out[2 * i + 1] = (uint8_t)s_hex_digits[in->ptr[i] & 0x0F];
    }
}

int tazu_hex_encode(const struct tazu_byte_cursor *to_encode, struct tazu_byte_buf *output) {
    size_t encoded_len = 0;
    if (tazu_hex_compute_encoded_len(to_encode->len, &encoded_len)) {
        return -1;
    }
    if (output->capacity < encoded_len) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    s_hex_write(to_encode, output->buffer);
    output->len = encoded_len;
    return TAZU_OP_SUCCESS;
}

/* Unlike tazu_hex_encode, keeps what the buffer holds and grows it when needed, so a short buffer
   is not an error here. */
int tazu_hex_encode_append_dynamic(const struct tazu_byte_cursor *to_encode, struct tazu_byte_buf *output) {
    size_t encoded_len = 0;
    if (tazu_hex_compute_encoded_len(to_encode->len, &encoded_len)) {
        return -1;
    }
    /* Nothing to add, so the buffer is neither grown nor touched. */
    if (encoded_len == 0) {
        return TAZU_OP_SUCCESS;
    }
    if (tazu_byte_buf_reserve_relative(output, encoded_len)) {
        return -1;
    }
    /* The write position is taken after the reservation, since growing may move the buffer. */
    s_hex_write(to_encode, output->buffer + output->len);
    output->len += encoded_len;
    return TAZU_OP_SUCCESS;
}

/* Rounds up, because an odd digit count still needs a byte for the lone digit: 3 digits give 2
   bytes. SIZE_MAX is refused since adding 1 would wrap to 0. */
int tazu_hex_compute_decoded_len(size_t to_decode_len, size_t *decoded_len) {
    if (to_decode_len == SIZE_MAX) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    *decoded_len = (to_decode_len + 1) / 2;
    return TAZU_OP_SUCCESS;
}

int tazu_hex_decode(const struct tazu_byte_cursor *to_decode, struct tazu_byte_buf *output) {
    size_t decoded_len = 0;
    if (tazu_hex_compute_decoded_len(to_decode->len, &decoded_len)) {
        return -1;
    }
    if (output->capacity < decoded_len) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    /* Validate first, so that a bad text leaves the output untouched. */
    for (size_t i = 0; i < to_decode->len; ++i) {
        if (tazu_hex_digit_value(to_decode->ptr[i]) < 0) {
            return tazu_raise_error(TAZU_ERROR_INVALID_HEX_STR);
        }
    }
    size_t in = 0;
    size_t out = 0;
    /* With an odd count the first digit stands alone, as if a zero came before it: "abc" decodes
       to 0x0a, 0xbc. An even number of digits is then left, so the pair loop cannot read past the
       end. */
    if (to_decode->len % 2 == 1) {
        output->buffer[out++] = (uint8_t)tazu_hex_digit_value(to_decode->ptr[in++]);
    }
    while (in < to_decode->len) {
        int hi = tazu_hex_digit_value(to_decode->ptr[in]);
        int lo = tazu_hex_digit_value(to_decode->ptr[in + 1]);
        output->buffer[out++] = (uint8_t)((hi << 4) | lo);
        in += 2;
    }
    output->len = decoded_len;
    return TAZU_OP_SUCCESS;
}

/* Every started group of three bytes costs four characters: 5 bytes make (5 + 2) / 3 = 2 groups,
   so 8 characters. The first check keeps the + 2 from wrapping, the second the multiplication by
   4. */
int tazu_base64_compute_encoded_len(size_t to_encode_len, size_t *encoded_len) {
    if (to_encode_len >= SIZE_MAX - 1) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    size_t groups = (to_encode_len + 2) / 3;
    if (groups > SIZE_MAX / 4) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    *encoded_len = groups * 4;
    return TAZU_OP_SUCCESS;
}

#if defined(__x86_64__)
/* Each round reads 28 bytes (two 16-byte loads 12 apart) and encodes the first 24. */
#define S_BASE64_VECTOR_MIN 28u

/*
 * Twenty-four bytes to thirty-two characters a round: each 32-bit lane takes three input bytes as s1 s0 s2 s1, two
 * multiplies move the four sextets to a byte each, and a 16-entry table of offsets from the sextet's range turns
 * them into the alphabet. Returns the input bytes consumed, a multiple of 24.
 */
__attribute__((target("avx2"))) static size_t s_base64_encode_avx2(const uint8_t *in, size_t len, uint8_t *out) {
    /* The shuffle works inside each 16-byte half, which is why the second load starts at p + 12:
       both halves then find their twelve input bytes at index 0 to 11. The bytes 4D 61 6E become
       61 4D 6E 61. */
    const __m256i spread = _mm256_setr_epi8(
        1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    /* Indexed by the range computed in the loop: entry 0 serves the lower-case letters, 1 to 10
       the digits, 11 and 12 the two symbols, and 13 the upper-case letters. The table is repeated
       because the lookup, too, stays within each half. */
    const __m256i offsets = _mm256_setr_epi8(
        'a' - 26,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '+' - 62,
        '/' - 63,
        'A',
        0,
        0,
        'a' - 26,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '0' - 52,
        '+' - 62,
        '/' - 63,
        'A',
        0,
        0);
    size_t done = 0;
    /* The condition covers the whole 28-byte read, not just the 24 bytes encoded, so the loads
       never pass the end of the input. Up to 27 bytes are left for the scalar code. */
    while (len - done >= S_BASE64_VECTOR_MIN) {
        const uint8_t *p = in + done;
        __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)(const void *)p)),
            _mm_loadu_si128((const __m128i *)(const void *)(p + 12)),
            1);
        v = _mm256_shuffle_epi8(v, spread);
        /* The high half of each 16-bit product acts as a right shift, by 10 for the first sextet
           and by 6 for the third. For 4D 61 6E this yields 19 and 5 in bytes 0 and 2 of the lane. */
        __m256i ac =
            _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
        /* The low half of each product acts as a left shift, by 4 and by 8, which puts the second
           and fourth sextets in bytes 1 and 3. The same example yields 22 and 46, so the lane
           reads 19, 22, 5, 46, or "TWFu". */
        __m256i bd =
            _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
        __m256i sextets = _mm256_or_si256(ac, bd);
        /* 0 for 26..51, 1..12 for 52..63, 13 for 0..25. */
        __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
        /* The saturating subtraction gives 0 for everything up to 51, so values below 26 need this
           compare to be told apart from 26..51. */
        __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets);
        range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        __m256i text = _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256((__m256i *)(void *)(out + done / 3 * 4), text);
        done += 24;
    }
    return done;
}
#endif

/* Appends to output, which must already have the room, and leaves its length alone on failure. */
int tazu_base64_encode(const struct tazu_byte_cursor *to_encode, struct tazu_byte_buf *output) {
    size_t encoded_len = 0;
    if (tazu_base64_compute_encoded_len(to_encode->len, &encoded_len)) {
        return -1;
    }
    if (encoded_len == 0) {
        return TAZU_OP_SUCCESS;
    }
    /* Comparing capacity with len first keeps the subtraction from wrapping. */
    if (output->capacity < output->len || output->capacity - output->len < encoded_len) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    const uint8_t *in = to_encode->ptr;
    uint8_t *out = output->buffer + output->len;
    size_t len = to_encode->len;
#if defined(__x86_64__)
    /* The vector function is compiled for AVX2 whatever the build target, so it may run only after
       this check at run time. It consumes a multiple of 24 bytes, so no three-byte group is split
       and no padding falls in the middle. */
    if (len >= S_BASE64_VECTOR_MIN && tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX2)) {
        size_t done = s_base64_encode_avx2(in, len, out);
        in += done;
        out += done / 3 * 4;
        len -= done;
    }
#endif
    size_t full = len / 3;
    for (size_t g = 0; g < full; ++g) {
        /* Three bytes form one 24-bit number, cut into sextets from the top: 0x4D616E gives 19,
           22, 5 and 46. */
        uint32_t v = ((uint32_t)in[0] << 16) | ((uint32_t)in[1] << 8) | in[2];
        out[0] = (uint8_t)s_base64_alphabet[v >> 18];
        out[1] = (uint8_t)s_base64_alphabet[(v >> 12) & 0x3F];
        out[2] = (uint8_t)s_base64_alphabet[(v >> 6) & 0x3F];
        out[3] = (uint8_t)s_base64_alphabet[v & 0x3F];
        in += 3;
        out += 4;
    }
    size_t rest = len - full * 3;
    /* One or two bytes are left. Missing bytes count as zero bits and missing characters become
       "=": the single byte 0x4D gives "TQ==". */
    if (rest > 0) {
        uint32_t v = (uint32_t)in[0] << 16;
        if (rest == 2) {
            v |= (uint32_t)in[1] << 8;
        }
        out[0] = (uint8_t)s_base64_alphabet[v >> 18];
        out[1] = (uint8_t)s_base64_alphabet[(v >> 12) & 0x3F];
        out[2] = rest == 2 ? (uint8_t)s_base64_alphabet[(v >> 6) & 0x3F] : (uint8_t)'=';
        out[3] = (uint8_t)'=';
    }
    output->len += encoded_len;
    return TAZU_OP_SUCCESS;
}

/* Looks only at the length and the last two characters; the alphabet is checked by
   tazu_base64_decode. "TQ==" gives 4 / 4 * 3 - 2 = 1. */
int tazu_base64_compute_decoded_len(const struct tazu_byte_cursor *to_decode, size_t *decoded_len) {
    size_t len = to_decode->len;
    if (len == 0) {
        *decoded_len = 0;
        return TAZU_OP_SUCCESS;
    }
    /* Since empty text has returned already, passing this check also means at least four
       characters, so the reads at len - 1 and len - 2 stay inside. */
    if (len % 4 != 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_BASE64_STR);
    }
    size_t padding = 0;
    if (to_decode->ptr[len - 1] == '=') {
        padding = to_decode->ptr[len - 2] == '=' ? 2 : 1;
    }
    *decoded_len = len / 4 * 3 - padding;
    return TAZU_OP_SUCCESS;
}

/* Checks characters while it decodes, so a bad text may leave bytes written in the buffer, but
   output->len changes only on success. */
int tazu_base64_decode(const struct tazu_byte_cursor *to_decode, struct tazu_byte_buf *output) {
    size_t decoded_len = 0;
    if (tazu_base64_compute_decoded_len(to_decode, &decoded_len)) {
        return -1;
    }
    if (output->capacity < decoded_len) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    if (to_decode->len == 0) {
        output->len = 0;
        return TAZU_OP_SUCCESS;
    }
    const uint8_t *in = to_decode->ptr;
    uint8_t *out = output->buffer;
    size_t groups = to_decode->len / 4;
    /* Stops one group early, as only the last may hold padding; a "=" found here maps to 0xFF and
       is rejected. */
    for (size_t g = 0; g + 1 < groups; ++g) {
        uint8_t a = s_base64_values[in[0]];
        uint8_t b = s_base64_values[in[1]];
        uint8_t c = s_base64_values[in[2]];
        uint8_t d = s_base64_values[in[3]];
        /* Valid values are at most 63, so bit 7 is set only by the 0xFF marker and one test covers
           all four. */
        if ((a | b | c | d) & 0x80) {
            return tazu_raise_error(TAZU_ERROR_INVALID_BASE64_STR);
        }
        uint32_t v = ((uint32_t)a << 18) | ((uint32_t)b << 12) | ((uint32_t)c << 6) | d;
        out[0] = (uint8_t)(v >> 16);
        out[1] = (uint8_t)(v >> 8);
        out[2] = (uint8_t)v;
        in += 4;
        out += 3;
    }
    /* The last group: two alphabet characters, then "xx", "x=" or "==". */
    uint8_t a = s_base64_values[in[0]];
    uint8_t b = s_base64_values[in[1]];
    if ((a | b) & 0x80) {
        return tazu_raise_error(TAZU_ERROR_INVALID_BASE64_STR);
    }
    uint32_t v = ((uint32_t)a << 18) | ((uint32_t)b << 12);
    /* Once the third character is "=", the fourth must be as well, and the group yields a single
       byte. */
    if (in[2] == '=') {
        if (in[3] != '=') {
            return tazu_raise_error(TAZU_ERROR_INVALID_BASE64_STR);
        }
        out[0] = (uint8_t)(v >> 16);
    } else {
        uint8_t c = s_base64_values[in[2]];
        if (c & 0x80) {
            return tazu_raise_error(TAZU_ERROR_INVALID_BASE64_STR);
        }
        v |= (uint32_t)c << 6;
        if (in[3] == '=') {
            out[0] = (uint8_t)(v >> 16);
            out[1] = (uint8_t)(v >> 8);
        } else {
            uint8_t d = s_base64_values[in[3]];
            if (d & 0x80) {
                return tazu_raise_error(TAZU_ERROR_INVALID_BASE64_STR);
            }
            v |= d;
            out[0] = (uint8_t)(v >> 16);
            out[1] = (uint8_t)(v >> 8);
            out[2] = (uint8_t)v;
        }
    }
    output->len = decoded_len;
    return TAZU_OP_SUCCESS;
}
