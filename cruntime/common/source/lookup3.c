/*
 * Computes two 32-bit hash values over a byte range in one pass. tazu_private_hashlittle2 seeds
 * three words from the length and the caller's two seeds, adds the key in 12-byte blocks with
 * S_MIX after each, then adds the last 1 to 12 bytes and scrambles with S_FINAL. The seeds come in
 * through the same pointers that receive the results, so both must be set before the call.
 */
#include "private/lookup3.h"

/* Byte-wise form of the published public-domain hash, so results do not depend on alignment or byte order. */

#define S_ROT(x, k) (((x) << (k)) | ((x) >> (32 - (k))))

/* Scrambles the three words between blocks. Each step can be undone from the other two words, so
   different states stay different and no input is lost here. The arguments are assigned to and
   evaluated repeatedly, so pass plain uint32_t variables; the shift counts and step order define
   the hash and changing them changes the results. */
#define S_MIX(a, b, c)                                                                                                 \
    do {                                                                                                               \
        a -= c;                                                                                                        \
        a ^= S_ROT(c, 4);                                                                                              \
        c += b;                                                                                                        \
        b -= a;                                                                                                        \
        b ^= S_ROT(a, 6);                                                                                              \
        a += c;                                                                                                        \
        c -= b;                                                                                                        \
        c ^= S_ROT(b, 8);                                                                                              \
        b += a;                                                                                                        \
        a -= c;                                                                                                        \
        a ^= S_ROT(c, 16);                                                                                             \
        c += b;                                                                                                        \
        b -= a;                                                                                                        \
        b ^= S_ROT(a, 19);                                                                                             \
        a += c;                                                                                                        \
        c -= b;                                                                                                        \
        c ^= S_ROT(b, 4);                                                                                              \
        b += a;                                                                                                        \
    } while (0)

/* Last scramble after the tail, spreading the final bytes into b and c, the two words that are
   returned. It is not followed by more input, and like S_MIX it modifies its arguments in place. */
#define S_FINAL(a, b, c)                                                                                               \
    do {                                                                                                               \
        c ^= b;                                                                                                        \
        c -= S_ROT(b, 14);                                                                                             \
        a ^= c;                                                                                                        \
        a -= S_ROT(c, 11);                                                                                             \
        b ^= a;                                                                                                        \
        b -= S_ROT(a, 25);                                                                                             \
        c ^= b;                                                                                                        \
        c -= S_ROT(b, 16);                                                                                             \
        a ^= c;                                                                                                        \
        a -= S_ROT(c, 4);                                                                                              \
        b ^= a;                                                                                                        \
        b -= S_ROT(a, 14);                                                                                             \
        c ^= b;                                                                                                        \
        c -= S_ROT(b, 24);                                                                                             \
    } while (0)

/* Reads n bytes with the lowest address as the lowest byte: 01 02 03 04 gives 0x04030201, and 01
   02 alone gives 0x0201. n must not exceed 4, since a fifth byte would be shifted by 32 bits. */
static uint32_t s_word(const uint8_t *k, size_t n) {
    uint32_t w = 0;
    for (size_t i = 0; i < n; ++i) {
        w += (uint32_t)k[i] << (8 * i);
    }
    return w;
}

void tazu_private_hashlittle2(const void *key, size_t length, uint32_t *pc, uint32_t *pb) {
    const uint8_t *k = key;
    /* Only the low 32 bits of the length enter the state; the sums wrap as unsigned arithmetic. */
    uint32_t a = 0xdeadbeefu + (uint32_t)length + *pc;
    uint32_t b = a;
    uint32_t c = a + *pb;

    /* The test is > 12, not >= 12, so a full last block is left for S_FINAL. Length 24 takes one
       pass and leaves 12; length 25 takes two and leaves 1. */
    while (length > 12) {
        a += s_word(k, 4);
        b += s_word(k + 4, 4);
        c += s_word(k + 8, 4);
        S_MIX(a, b, c);
        length -= 12;
        k += 12;
    }
    /* Reached only for an empty key, since the loop leaves at least one byte of any other. The
       seeded words are returned unscrambled: with both seeds 0, both results are 0xdeadbeef. */
    if (length == 0) {
        *pc = c;
        *pb = b;
        return;
    }
    /* The tail fills a, then b, then c, reading no byte past the key. Seven bytes left put 4 in a
       and 3 in b; ten put 4, 4 and 2. */
    a += s_word(k, length < 4 ? length : 4);
    if (length > 4) {
        b += s_word(k + 4, length < 8 ? length - 4 : 4);
    }
    if (length > 8) {
        c += s_word(k + 8, length - 8);
    }
    S_FINAL(a, b, c);
    *pc = c;
    *pb = b;
}
