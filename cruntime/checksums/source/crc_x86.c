/* x86-64 CRC paths: the SSE4.2 crc32 instruction for CRC-32C, and carry-less multiplication folding (PCLMULQDQ on
 * 128-bit lanes, VPCLMULQDQ on 256-bit lanes with AVX2 or on 512-bit lanes with AVX-512) for all three polynomials. A
 * fold ends in one 16-byte block whose register the 32-bit CRCs take from the tables (CRC-32C from the instruction
 * where it may) and CRC-64/NVME by Barrett reduction; the tail shorter than a block goes byte by byte. The table-driven
 * code stays the fallback elsewhere. With AVX2, long CRC-32C inputs go to the instruction and to 256-bit folding at
 * once.
 */
#include "crc_private.h"

#include "crc_tables.h"

#include <string.h>

#if defined(__x86_64__)

#include <immintrin.h>

#define S_TARGET_512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,vpclmulqdq,pclmul,sse4.1,sse4.2")))
#define S_TARGET_256 __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1,sse4.2")))

/*
 * Folding works on the reflected register: a 16-byte little-endian load puts the first message bit in bit 0.
 * Folding a block D bits forward replaces its high-order half H (the low quadword) by H * (x^(D+63) mod P) and its
 * low-order half L by L * (x^(D-1) mod P); the carry-less product of reflected operands comes out one bit short,
 * hence the -1. Entry [d - 1] holds both constants, bit-reflected to 64 bits, for D = 128 * d.
 */
struct s_fold_constant {
    uint64_t high_half;
    uint64_t low_half;
};

static const struct s_fold_constant s_crc32_k[32] = {
    {0x65673b4600000000u, 0x9ba54c6f00000000u}, /* 1 */
    {0x9570d49500000000u, 0x01b5fd1d00000000u}, /* 2 */
    {0x69ccfc0d00000000u, 0x2a28386200000000u}, /* 3 */
    {0x653d982200000000u, 0xcad38e8f00000000u}, /* 4 */
    {0x5a03a0cf00000000u, 0x8e42b13e00000000u}, /* 5 */
    {0x759fc69d00000000u, 0x101a233100000000u}, /* 6 */
    {0x019866e800000000u, 0xc64ac0b800000000u}, /* 7 */
    {0x7d657a1000000000u, 0x7406fa9500000000u}, /* 8 */
    {0x72d2649a00000000u, 0x6dd804d900000000u}, /* 9 */
    {0x199560db00000000u, 0x1d5dce4400000000u}, /* 10 */
    {0xdeb15a1f00000000u, 0xf09a54ac00000000u}, /* 11 */
    {0x67f7947600000000u, 0xc56d949600000000u}, /* 12 */
    {0x733ffa0b00000000u, 0x523d48c400000000u}, /* 13 */
    {0x8f739cb400000000u, 0xd63a56a600000000u}, /* 14 */
    {0x27d0443c00000000u, 0xc4d49c3900000000u}, /* 15 */
    {0x7cc8e1e700000000u, 0x03f9f86300000000u}, /* 16 */
    {0xfcda35ec00000000u, 0xed5b10cc00000000u}, /* 17 */
    {0xcbd5b26d00000000u, 0x104538ce00000000u}, /* 18 */
    {0xc0586e2800000000u, 0x2032bfb500000000u}, /* 19 */
    {0xc2d4d8b300000000u, 0xf8d22c1a00000000u}, /* 20 */
    {0x4bd56e7800000000u, 0xda2f79e400000000u}, /* 21 */
    {0x79a715da00000000u, 0xc9ec595900000000u}, /* 22 */
    {0x0149f5ee00000000u, 0x52e07a5500000000u}, /* 23 */
    {0x0c1bd37000000000u, 0xb52b503900000000u}, /* 24 */
    {0xbd35739300000000u, 0x9a9a971100000000u}, /* 25 */
    {0x4b7955d200000000u, 0xc06f231f00000000u}, /* 26 */
    {0xb067384700000000u, 0x36db822000000000u}, /* 27 */
    {0x9eaa8e0800000000u, 0xbde2173700000000u}, /* 28 */
    {0xa24cb55d00000000u, 0xdd7d21e300000000u}, /* 29 */
    {0x68b0d8a900000000u, 0xce1380f100000000u}, /* 30 */
    {0xe57be23c00000000u, 0x9ea69e7c00000000u}, /* 31 */
    {0xe4e4561000000000u, 0xc78c44a100000000u}, /* 32 */
};

static const struct s_fold_constant s_crc32c_k[32] = {
    {0x3743f7bd00000000u, 0x3171d43000000000u}, /* 1 */
    {0x33ccbbbc00000000u, 0xa2158b3400000000u}, /* 2 */
    {0xa46ef4aa00000000u, 0x6051243f00000000u}, /* 3 */
    {0x1c19243b00000000u, 0x75bba45b00000000u}, /* 4 */
    {0x1c42da4300000000u, 0x6d883e3800000000u}, /* 5 */
    {0xc92f998d00000000u, 0x3365346a00000000u}, /* 6 */
    {0x169472b600000000u, 0x963e61cd00000000u}, /* 7 */
    {0x6577b24500000000u, 0x7417153f00000000u}, /* 8 */
    {0xcf23ab1000000000u, 0xcf51951700000000u}, /* 9 */
    {0x3207b4fe00000000u, 0x3fc16b8600000000u}, /* 10 */
    {0xacecf92400000000u, 0xc54608cd00000000u}, /* 11 */
    {0x7ccbbbf200000000u, 0x31c9460800000000u}, /* 12 */
    {0xe6040d5a00000000u, 0x5706002200000000u}, /* 13 */
    {0x0d62d3a300000000u, 0xad32746200000000u}, /* 14 */
    {0xce93766100000000u, 0x048dc5cc00000000u}, /* 15 */
    {0xe9a5d8be00000000u, 0x1426a81500000000u}, /* 16 */
    {0x5022883e00000000u, 0x6a921b6600000000u}, /* 17 */
    {0x8f2b7ed100000000u, 0x25605e4000000000u}, /* 18 */
    {0xab37b19200000000u, 0xd1ca237700000000u}, /* 19 */
    {0x35f9878600000000u, 0x258d3fc900000000u}, /* 20 */
    {0xa769f8fb00000000u, 0xfbf3ec2a00000000u}, /* 21 */
    {0xf1b1c6e400000000u, 0x87466f2100000000u}, /* 22 */
    {0xf331dfab00000000u, 0xbb8bd1cb00000000u}, /* 23 */
    {0x3dc0a1c400000000u, 0xcfb6589400000000u}, /* 24 */
    {0x09232f2300000000u, 0x349f9c8e00000000u}, /* 25 */
    {0x1c498bd000000000u, 0xf4e995fd00000000u}, /* 26 */
    {0xbed4d93f00000000u, 0x82032e0200000000u}, /* 27 */
    {0x06d5315100000000u, 0xcb65cf9500000000u}, /* 28 */
    {0x5055faad00000000u, 0x01eb0bf700000000u}, /* 29 */
    {0xdc6b096d00000000u, 0x8857e0fd00000000u}, /* 30 */
    {0x75c7fca700000000u, 0x378d710300000000u}, /* 31 */
    {0x75bda45400000000u, 0xe986c14800000000u}, /* 32 */
};

static const struct s_fold_constant s_crc64nvme_k[32] = {
    {0xeadc41fd2ba3d420u, 0x21e9761e252621acu}, /* 1 */
    {0xb0bc2e589204f500u, 0xe1e0bb9d45d7a44cu}, /* 2 */
    {0xbdd7ac0ee1a4a0f0u, 0xa3ffdc1fe8e82a8bu}, /* 3 */
    {0x0c32cdb31e18a84au, 0x62242240ace5045au}, /* 4 */
    {0x7b0ab10dd0f809feu, 0x03363823e6e791e5u}, /* 5 */
    {0x3c255f5ebc414423u, 0x34f5a24e22d66e90u}, /* 6 */
    {0xd083dd594d96319du, 0x946588403d4adcbcu}, /* 7 */
    {0xa1ca681e733f9c40u, 0x5f852fb61e8d92dcu}, /* 8 */
    {0xcd72351bf13cb8cau, 0x3bee332187cc60f7u}, /* 9 */
    {0xb0fffabea073832eu, 0x66650420c4bfb826u}, /* 10 */
    {0xee25ff27102e240du, 0xf62e65588693c72cu}, /* 11 */
    {0x758ee09da263e275u, 0x6d2d13de8038b4cau}, /* 12 */
    {0x3872b6300d5e5d6fu, 0xba7a3407e09207aau}, /* 13 */
    {0x3f2930bb5e9d61c5u, 0x0d1476de2f12000fu}, /* 14 */
    {0xeab05d4357a9b42fu, 0x224f0e5bd4980292u}, /* 15 */
    {0x37ccd3e14069cabcu, 0xa043808c0f782663u}, /* 16 */
    {0xf6865e6e09336523u, 0xaf2157ca1ac6c761u}, /* 17 */
    {0x0091c92c3c944810u, 0x5e44c93e98d82108u}, /* 18 */
    {0x38f659a9d21de14au, 0xcd61588879b9fe22u}, /* 19 */
    {0x5b490ed66bc7198eu, 0x98a3c6207ae8373du}, /* 20 */
    {0xa4341ea70754fc16u, 0x126dd5afb52f9ce4u}, /* 21 */
    {0xedf822c4d63c7728u, 0xf03ca4363ad77178u}, /* 22 */
    {0xa0092bf548bf79d2u, 0x215911d11dedbbd6u}, /* 23 */
    {0x6060c38d609f3e21u, 0x5bdde9caef18f985u}, /* 24 */
    {0xb93e41242302a0d8u, 0xb9d1ad02e7bdd4b0u}, /* 25 */
    {0xa654dc54e255bc86u, 0x1c62cd4677a2190eu}, /* 26 */
    {0xda36257a1d6c477eu, 0x593a983603eace9eu}, /* 27 */
    {0x7e6341dda0383248u, 0xb06a02f5c37fb81bu}, /* 28 */
    {0x1f85eb5daa03dbb9u, 0x6860ffa989545195u}, /* 29 */
    {0xaca27b938764b188u, 0x24ea4e54779b35b9u}, /* 30 */
    {0x63fae1b85959c61fu, 0x4fc3a895085a0b72u}, /* 31 */
    {0xd0b3aa0ed6d54ae0u, 0xc2409e2537aa5eb1u}, /* 32 */
};

/* x^(8 * 64 * m - 33) mod P for CRC-32C, bit-reflected to 32 bits, at [m - 1]: shifts a register over 64 * m bytes. */
static const uint32_t s_crc32c_shift[32] = {
    0x9e4addf8u, 0x0d3b6092u, 0xab7aff2au, 0xb9e02b86u, 0xbac2fd7bu, 0xd270f1a2u, 0x1b03397fu, 0xdd7e3b0cu,
    0x271d9844u, 0x6b749fb2u, 0xe6fc4e6au, 0xd7a4825cu, 0x26f6a60au, 0x68bce87au, 0x3771e98fu, 0x170076fau,
    0xff0dba97u, 0x86d8e4d2u, 0xb3af077au, 0xdd66cbbbu, 0xc9c8b782u, 0xd813b325u, 0x6d9a4957u, 0x9ef68d35u,
    0x2664fd8bu, 0x363bd6b3u, 0x00bcf5f6u, 0xaa7c7ad5u, 0x6d390decu, 0xf48642e9u, 0x9a5ede41u, 0xa51b6135u,
};

static uint64_t s_load64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

/* Raw register steps over the tables (no inversion). */
static uint32_t s_table32_bytes(uint32_t crc, const uint8_t *p, size_t n, const uint32_t t[16][256]) {
    while (n-- > 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

static uint32_t s_table32_block16(const uint8_t *p, const uint32_t t[16][256]) {
    uint32_t crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= t[15 - i][p[i]];
    }
    return crc;
}

static uint64_t s_table64_bytes(uint64_t crc, const uint8_t *p, size_t n) {
    const uint64_t(*t)[256] = tazu_crc64nvme_table;
    while (n-- > 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

/* ---- CRC-32C with the crc32 instruction ---- */

__attribute__((target("sse4.2"), always_inline)) static inline uint32_t
s_crc32c_hw_bytes(uint32_t crc, const uint8_t *p, size_t n) {
    uint64_t c = crc;
    while (n >= 8) {
        c = _mm_crc32_u64(c, s_load64(p));
        p += 8;
        n -= 8;
    }
    crc = (uint32_t)c;
    while (n-- > 0) {
        crc = _mm_crc32_u8(crc, *p++);
    }
    return crc;
}

/* The register |crc| moved over 64 * m zero bytes: the product with x^(8 * 64 * m - 33) comes out one bit short, and
 * the instruction over it from a zero register multiplies by x^32 and reduces. */
__attribute__((target("sse4.2,pclmul"), always_inline)) static inline uint32_t
s_crc32c_shift_by(uint32_t crc, size_t m) {
    __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi32_si128((int)crc), _mm_cvtsi32_si128((int)s_crc32c_shift[m - 1]), 0x00);
    return (uint32_t)_mm_crc32_u64(0, (uint64_t)_mm_cvtsi128_si64(product));
}

/* Three streams of |len| bytes each (a multiple of 64) side by side, so the instruction's latency is covered. */
__attribute__((target("sse4.2,pclmul"), always_inline)) static inline uint32_t
s_crc32c_three_streams(uint32_t crc, const uint8_t *p, size_t len) {
    uint64_t c0 = crc;
    uint64_t c1 = 0;
    uint64_t c2 = 0;
    const uint8_t *p1 = p + len;
    const uint8_t *p2 = p + 2 * len;
    for (size_t i = 0; i < len; i += 8) {
        c0 = _mm_crc32_u64(c0, s_load64(p + i));
        c1 = _mm_crc32_u64(c1, s_load64(p1 + i));
        c2 = _mm_crc32_u64(c2, s_load64(p2 + i));
    }
    size_t m = len / 64;
    return s_crc32c_shift_by((uint32_t)c0, 2 * m) ^ s_crc32c_shift_by((uint32_t)c1, m) ^ (uint32_t)c2;
}

#define S_STREAM_LONG 1024u
#define S_STREAM_MIN 64u

__attribute__((target("sse4.2,pclmul"), always_inline)) static inline uint32_t
s_crc32c_hw(uint32_t crc, const uint8_t *p, size_t n) {
    while (n >= 3 * S_STREAM_LONG) {
        crc = s_crc32c_three_streams(crc, p, S_STREAM_LONG);
        p += 3 * S_STREAM_LONG;
        n -= 3 * S_STREAM_LONG;
    }
    if (n >= 3 * S_STREAM_MIN) {
        size_t len = n / (3 * S_STREAM_MIN) * S_STREAM_MIN;
        crc = s_crc32c_three_streams(crc, p, len);
        p += 3 * len;
        n -= 3 * len;
    }
    return s_crc32c_hw_bytes(crc, p, n);
}

__attribute__((target("sse4.2,pclmul"))) uint32_t
tazu_checksums_crc32c_sse42(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32c_hw(~previous, input, (size_t)length);
}

/* ---- folding on 128-bit lanes ---- */

__attribute__((target("pclmul,sse4.1"))) static inline __m128i s_fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) static inline __m128i s_constant(const struct s_fold_constant *k) {
    return _mm_loadu_si128((const __m128i *)(const void *)k);
}

static inline __m128i s_load128(const uint8_t *p) {
    return _mm_loadu_si128((const __m128i *)(const void *)p);
}

/* The folds copy what they read when given somewhere to put it (|out|, NULL otherwise): each block is stored as it is
 * loaded, so a copy costs no second pass over the bytes. With a constant NULL the stores compile away. */
__attribute__((always_inline)) static inline uint8_t *s_advance(uint8_t *out, size_t n) {
    return out != NULL ? out + n : NULL;
}

__attribute__((always_inline)) static inline __m128i s_take128(const uint8_t *p, uint8_t *out, size_t at) {
    __m128i x = s_load128(p + at);
    if (out != NULL) {
        _mm_storeu_si128((__m128i *)(void *)(out + at), x);
    }
    return x;
}

/* Folds |blocks| (at least 1) 16-byte blocks, |first| already XORed into the first, down to one block; copied to |out|
 * when it is not NULL. */
__attribute__((target("pclmul,sse4.1"), always_inline)) static inline __m128i
s_fold_blocks(const uint8_t *p, size_t blocks, __m128i first, const struct s_fold_constant *k, uint8_t *out) {
    __m128i x = _mm_xor_si128(s_take128(p, out, 0), first);
    if (blocks >= 8) {
        __m128i x1 = s_take128(p, out, 16);
        __m128i x2 = s_take128(p, out, 32);
        __m128i x3 = s_take128(p, out, 48);
        __m128i x4 = s_take128(p, out, 64);
        __m128i x5 = s_take128(p, out, 80);
        __m128i x6 = s_take128(p, out, 96);
        __m128i x7 = s_take128(p, out, 112);
        p += 128;
        out = s_advance(out, 128);
        blocks -= 8;
        const __m128i k8 = s_constant(&k[7]);
        while (blocks >= 8) {
            x = _mm_xor_si128(s_fold(x, k8), s_take128(p, out, 0));
            x1 = _mm_xor_si128(s_fold(x1, k8), s_take128(p, out, 16));
            x2 = _mm_xor_si128(s_fold(x2, k8), s_take128(p, out, 32));
            x3 = _mm_xor_si128(s_fold(x3, k8), s_take128(p, out, 48));
            x4 = _mm_xor_si128(s_fold(x4, k8), s_take128(p, out, 64));
            x5 = _mm_xor_si128(s_fold(x5, k8), s_take128(p, out, 80));
            x6 = _mm_xor_si128(s_fold(x6, k8), s_take128(p, out, 96));
            x7 = _mm_xor_si128(s_fold(x7, k8), s_take128(p, out, 112));
            p += 128;
            out = s_advance(out, 128);
            blocks -= 8;
        }
        __m128i a = _mm_xor_si128(s_fold(x, s_constant(&k[6])), s_fold(x1, s_constant(&k[5])));
        __m128i b = _mm_xor_si128(s_fold(x2, s_constant(&k[4])), s_fold(x3, s_constant(&k[3])));
        __m128i c = _mm_xor_si128(s_fold(x4, s_constant(&k[2])), s_fold(x5, s_constant(&k[1])));
        __m128i d = _mm_xor_si128(s_fold(x6, s_constant(&k[0])), x7);
        x = _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
    } else if (blocks >= 4) {
        /* Four blocks folded side by side onto the fourth. */
        __m128i a = _mm_xor_si128(s_fold(x, s_constant(&k[2])), s_fold(s_take128(p, out, 16), s_constant(&k[1])));
        __m128i b = _mm_xor_si128(s_fold(s_take128(p, out, 32), s_constant(&k[0])), s_take128(p, out, 48));
        x = _mm_xor_si128(a, b);
        p += 64;
        out = s_advance(out, 64);
        blocks -= 4;
    } else {
        p += 16;
        out = s_advance(out, 16);
        blocks -= 1;
    }
    const __m128i k1 = s_constant(&k[0]);
    while (blocks > 0) {
        x = _mm_xor_si128(s_fold(x, k1), s_take128(p, out, 0));
        p += 16;
        out = s_advance(out, 16);
        blocks -= 1;
    }
    return x;
}

/* ---- folding on 256-bit lanes ---- */

S_TARGET_256 static inline __m256i s_fold256(__m256i x, __m256i k, __m256i next) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), next);
}

S_TARGET_256 static inline __m256i s_constant256(const struct s_fold_constant *k) {
    return _mm256_broadcastsi128_si256(s_constant(k));
}

S_TARGET_256 static inline __m256i s_load256(const uint8_t *p) {
    return _mm256_loadu_si256((const __m256i *)(const void *)p);
}

S_TARGET_256 __attribute__((always_inline)) static inline __m256i s_take256(const uint8_t *p, uint8_t *out, size_t at) {
    __m256i y = s_load256(p + at);
    if (out != NULL) {
        _mm256_storeu_si256((__m256i *)(void *)(out + at), y);
    }
    return y;
}

/* As s_fold_blocks for |blocks| of at least 16: 256 bytes a round in eight 256-bit lanes, enough products in flight
 * to cover the multiplier's latency. */
S_TARGET_256 __attribute__((always_inline)) static inline __m128i
s_fold_blocks256_to(const uint8_t *p, size_t blocks, __m128i first, const struct s_fold_constant *k, uint8_t *out) {
    __m256i y0 = _mm256_xor_si256(s_take256(p, out, 0), _mm256_set_m128i(_mm_setzero_si128(), first));
    __m256i y1 = s_take256(p, out, 32);
    __m256i y2 = s_take256(p, out, 64);
    __m256i y3 = s_take256(p, out, 96);
    __m256i y4 = s_take256(p, out, 128);
    __m256i y5 = s_take256(p, out, 160);
    __m256i y6 = s_take256(p, out, 192);
    __m256i y7 = s_take256(p, out, 224);
    p += 256;
    out = s_advance(out, 256);
    blocks -= 16;
    const __m256i k16 = s_constant256(&k[15]);
    while (blocks >= 16) {
        y0 = s_fold256(y0, k16, s_take256(p, out, 0));
        y1 = s_fold256(y1, k16, s_take256(p, out, 32));
        y2 = s_fold256(y2, k16, s_take256(p, out, 64));
        y3 = s_fold256(y3, k16, s_take256(p, out, 96));
        y4 = s_fold256(y4, k16, s_take256(p, out, 128));
        y5 = s_fold256(y5, k16, s_take256(p, out, 160));
        y6 = s_fold256(y6, k16, s_take256(p, out, 192));
        y7 = s_fold256(y7, k16, s_take256(p, out, 224));
        p += 256;
        out = s_advance(out, 256);
        blocks -= 16;
    }
    /* Eight lanes onto the last in a tree: each lane moved forward by its distance from it. */
    __m256i a = s_fold256(y0, s_constant256(&k[7]), y4);
    __m256i b = s_fold256(y1, s_constant256(&k[7]), y5);
    __m256i c = s_fold256(y2, s_constant256(&k[7]), y6);
    __m256i d = s_fold256(y3, s_constant256(&k[7]), y7);
    a = s_fold256(a, s_constant256(&k[3]), c);
    b = s_fold256(b, s_constant256(&k[3]), d);
    __m256i y = s_fold256(a, s_constant256(&k[1]), b);
    __m128i x = _mm_xor_si128(s_fold(_mm256_castsi256_si128(y), s_constant(&k[0])), _mm256_extracti128_si256(y, 1));
    const __m128i k1 = s_constant(&k[0]);
    while (blocks > 0) {
        x = _mm_xor_si128(s_fold(x, k1), s_take128(p, out, 0));
        p += 16;
        out = s_advance(out, 16);
        blocks -= 1;
    }
    return x;
}

S_TARGET_256 static __m128i
s_fold_blocks256(const uint8_t *p, size_t blocks, __m128i first, const struct s_fold_constant *k) {
    return s_fold_blocks256_to(p, blocks, first, k, NULL);
}

S_TARGET_256 static __m128i
s_fold_blocks256_copy(const uint8_t *p, size_t blocks, __m128i first, const struct s_fold_constant *k, uint8_t *out) {
    return s_fold_blocks256_to(p, blocks, first, k, out);
}

/* ---- folding on 512-bit lanes ---- */

S_TARGET_512 static inline __m512i s_fold512(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(
        _mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

S_TARGET_512 static inline __m512i s_constant512(const struct s_fold_constant *k) {
    return _mm512_broadcast_i32x4(s_constant(k));
}

S_TARGET_512 __attribute__((always_inline)) static inline __m512i s_take512(const uint8_t *p, uint8_t *out, size_t at) {
    __m512i z = _mm512_loadu_si512(p + at);
    if (out != NULL) {
        _mm512_storeu_si512(out + at, z);
    }
    return z;
}

/* As s_fold_blocks for |blocks| of at least 16: 256 bytes a round in four 512-bit lanes. */
S_TARGET_512 __attribute__((always_inline)) static inline __m128i
s_fold_blocks512_to(const uint8_t *p, size_t blocks, __m128i first, const struct s_fold_constant *k, uint8_t *out) {
    __m512i z0 = _mm512_xor_si512(s_take512(p, out, 0), _mm512_zextsi128_si512(first));
    __m512i z1 = s_take512(p, out, 64);
    __m512i z2 = s_take512(p, out, 128);
    __m512i z3 = s_take512(p, out, 192);
    p += 256;
    out = s_advance(out, 256);
    blocks -= 16;
    const __m512i k16 = s_constant512(&k[15]);
    if (blocks >= 16) {
        /* Long inputs: eight lanes, 512 bytes a round, so that the multiplier never waits for a lane. */
        __m512i z4 = s_take512(p, out, 0);
        __m512i z5 = s_take512(p, out, 64);
        __m512i z6 = s_take512(p, out, 128);
        __m512i z7 = s_take512(p, out, 192);
        p += 256;
        out = s_advance(out, 256);
        blocks -= 16;
        const __m512i k32 = s_constant512(&k[31]);
        while (blocks >= 32) {
            z0 = s_fold512(z0, k32, s_take512(p, out, 0));
            z1 = s_fold512(z1, k32, s_take512(p, out, 64));
            z2 = s_fold512(z2, k32, s_take512(p, out, 128));
            z3 = s_fold512(z3, k32, s_take512(p, out, 192));
            z4 = s_fold512(z4, k32, s_take512(p, out, 256));
            z5 = s_fold512(z5, k32, s_take512(p, out, 320));
            z6 = s_fold512(z6, k32, s_take512(p, out, 384));
            z7 = s_fold512(z7, k32, s_take512(p, out, 448));
            p += 512;
            out = s_advance(out, 512);
            blocks -= 32;
        }
        z0 = s_fold512(z0, k16, z4);
        z1 = s_fold512(z1, k16, z5);
        z2 = s_fold512(z2, k16, z6);
        z3 = s_fold512(z3, k16, z7);
    }
    while (blocks >= 16) {
        z0 = s_fold512(z0, k16, s_take512(p, out, 0));
        z1 = s_fold512(z1, k16, s_take512(p, out, 64));
        z2 = s_fold512(z2, k16, s_take512(p, out, 128));
        z3 = s_fold512(z3, k16, s_take512(p, out, 192));
        p += 256;
        out = s_advance(out, 256);
        blocks -= 16;
    }
    __m512i z = s_fold512(z0, s_constant512(&k[11]), s_fold512(z1, s_constant512(&k[7]), z3));
    z = s_fold512(z2, s_constant512(&k[3]), z);
    __m128i x = _mm_xor_si128(
        _mm_xor_si128(
            s_fold(_mm512_extracti32x4_epi32(z, 0), s_constant(&k[2])),
            s_fold(_mm512_extracti32x4_epi32(z, 1), s_constant(&k[1]))),
        _mm_xor_si128(s_fold(_mm512_extracti32x4_epi32(z, 2), s_constant(&k[0])), _mm512_extracti32x4_epi32(z, 3)));
    const __m128i k1 = s_constant(&k[0]);
    while (blocks > 0) {
        x = _mm_xor_si128(s_fold(x, k1), s_take128(p, out, 0));
        p += 16;
        out = s_advance(out, 16);
        blocks -= 1;
    }
    return x;
}

S_TARGET_512 static __m128i
s_fold_blocks512(const uint8_t *p, size_t blocks, __m128i first, const struct s_fold_constant *k) {
    return s_fold_blocks512_to(p, blocks, first, k, NULL);
}

S_TARGET_512 static __m128i
s_fold_blocks512_copy(const uint8_t *p, size_t blocks, __m128i first, const struct s_fold_constant *k, uint8_t *out) {
    return s_fold_blocks512_to(p, blocks, first, k, out);
}

/*
 * CRC-64/NVME by Barrett reduction. A block R whose register is R * x^64 mod P first becomes T of 128 bits with
 * T = R * x^64 mod P: its high half H times (x^127 mod P) (one bit short, as every reflected product) plus its low half
 * moved up. Then q = floor(T / P) from mu = floor(x^128 / P), and the remainder is T + q * P; the two shifts put the
 * reflected products' halves back in place.
 */
#define S_CRC64_X127 0x21e9761e252621acull
#define S_CRC64_POLY 0x9a6c9329ac4bc9b5ull
#define S_CRC64_MU 0x13f67d194d77cfbbull

__attribute__((target("pclmul,sse4.1"))) static inline uint64_t s_crc64_barrett(__m128i t) {
    const __m128i k = _mm_set_epi64x((long long)S_CRC64_POLY, (long long)S_CRC64_MU);
    __m128i q = _mm_xor_si128(t, _mm_slli_epi64(_mm_clmulepi64_si128(t, k, 0x00), 1));
    __m128i qp = _mm_clmulepi64_si128(q, k, 0x10);
    __m128i remainder = _mm_or_si128(_mm_srli_si128(_mm_slli_epi64(qp, 1), 8), _mm_srli_epi64(qp, 63));
    return (uint64_t)_mm_cvtsi128_si64(_mm_xor_si128(_mm_srli_si128(t, 8), remainder));
}

/* The block's T with its halves times the pair |k| (high half first, as in the fold constants). */
__attribute__((target("pclmul,sse4.1"))) static inline __m128i
s_crc64_to_t(__m128i x, const struct s_fold_constant *k) {
    __m128i c = _mm_loadu_si128((const __m128i *)(const void *)k);
    return _mm_xor_si128(_mm_clmulepi64_si128(x, c, 0x00), _mm_clmulepi64_si128(x, c, 0x11));
}

/* The last block's T: its high half times x^127 mod P, its low half moved up. */
__attribute__((target("pclmul,sse4.1"))) static inline __m128i s_crc64_last_to_t(__m128i x) {
    return _mm_xor_si128(
        _mm_clmulepi64_si128(x, _mm_cvtsi64_si128((long long)S_CRC64_X127), 0x00), _mm_srli_si128(x, 8));
}

/* For a block d blocks before the last: x^(128 (d + 1) - 1) mod P for its high half, x^(128 d + 63) mod P for its
 * low half, bit-reflected, at [d - 1]. */
static const struct s_fold_constant s_crc64nvme_to_t[7] = {
    {0xe1e0bb9d45d7a44cu, 0xeadc41fd2ba3d420u}, /* 1 */
    {0xa3ffdc1fe8e82a8bu, 0xb0bc2e589204f500u}, /* 2 */
    {0x62242240ace5045au, 0xbdd7ac0ee1a4a0f0u}, /* 3 */
    {0x03363823e6e791e5u, 0x0c32cdb31e18a84au}, /* 4 */
    {0x34f5a24e22d66e90u, 0x7b0ab10dd0f809feu}, /* 5 */
    {0x946588403d4adcbcu, 0x3c255f5ebc414423u}, /* 6 */
    {0x5f852fb61e8d92dcu, 0xd083dd594d96319du}, /* 7 */
};

/* Two to seven blocks straight to T, each by its own distance from the last, all products side by side. */
__attribute__((target("pclmul,sse4.1"), always_inline)) static inline uint64_t
s_crc64_short(const uint8_t *p, size_t blocks, __m128i first) {
    __m128i t = s_crc64_last_to_t(s_load128(p + 16 * (blocks - 1)));
    t = _mm_xor_si128(t, s_crc64_to_t(_mm_xor_si128(s_load128(p), first), &s_crc64nvme_to_t[blocks - 2]));
    for (size_t i = 1; i + 1 < blocks; ++i) {
        t = _mm_xor_si128(t, s_crc64_to_t(s_load128(p + 16 * i), &s_crc64nvme_to_t[blocks - 2 - i]));
    }
    return s_crc64_barrett(t);
}

/* ---- the three polynomials over either lane width ---- */

enum s_width { S_LANES_128, S_LANES_256, S_LANES_512 };

#define S_FOLD_MIN 32u

/* |out| as in s_fold_blocks: a constant NULL leaves only the checksum. */
__attribute__((target("pclmul,sse4.1"), always_inline)) static inline __m128i s_fold_any(
    const uint8_t *p, size_t blocks, __m128i first, const struct s_fold_constant *k, enum s_width width, uint8_t *out) {
    if (width == S_LANES_512 && blocks >= 16) {
        return out != NULL ? s_fold_blocks512_copy(p, blocks, first, k, out) : s_fold_blocks512(p, blocks, first, k);
    }
    if (width == S_LANES_256 && blocks >= 16) {
        return out != NULL ? s_fold_blocks256_copy(p, blocks, first, k, out) : s_fold_blocks256(p, blocks, first, k);
    }
    return s_fold_blocks(p, blocks, first, k, out);
}

__attribute__((target("pclmul,sse4.1"), always_inline)) static inline uint32_t s_crc32_fold(
    uint32_t crc,
    const uint8_t *p,
    size_t n,
    const uint32_t t[16][256],
    const struct s_fold_constant *k,
    enum s_width width,
    uint8_t *out) {
    if (n >= S_FOLD_MIN) {
        size_t blocks = n / 16;
        uint8_t folded[16];
        _mm_storeu_si128((__m128i *)(void *)folded, s_fold_any(p, blocks, _mm_cvtsi32_si128((int)crc), k, width, out));
        crc = s_table32_block16(folded, t);
        p += blocks * 16;
        out = s_advance(out, blocks * 16);
        n -= blocks * 16;
    }
    if (out != NULL) {
        memcpy(out, p, n);
    }
    return s_table32_bytes(crc, p, n, t);
}

__attribute__((target("pclmul,sse4.1"), always_inline)) static inline uint64_t
s_crc64_fold(uint64_t crc, const uint8_t *p, size_t n, enum s_width width) {
    if (n >= S_FOLD_MIN) {
        size_t blocks = n / 16;
        __m128i first = _mm_cvtsi64_si128((long long)crc);
        if (blocks < 8) {
            crc = s_crc64_short(p, blocks, first);
        } else {
            __m128i x = s_fold_any(p, blocks, first, s_crc64nvme_k, width, NULL);
            crc = s_crc64_barrett(s_crc64_last_to_t(x));
        }
        p += blocks * 16;
        n -= blocks * 16;
    }
    return s_table64_bytes(crc, p, n);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t
tazu_checksums_crc32_clmul(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32_table, s_crc32_k, S_LANES_128, NULL);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t
tazu_checksums_crc32c_clmul(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32c_table, s_crc32c_k, S_LANES_128, NULL);
}

__attribute__((target("pclmul,sse4.1"))) uint64_t
tazu_checksums_crc64nvme_clmul(const uint8_t *input, int length, uint64_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc64_fold(~previous, input, (size_t)length, S_LANES_128);
}

S_TARGET_512 uint32_t tazu_checksums_crc32_vpclmul(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32_table, s_crc32_k, S_LANES_512, NULL);
}

S_TARGET_512 uint32_t tazu_checksums_crc32c_vpclmul(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32c_table, s_crc32c_k, S_LANES_512, NULL);
}

S_TARGET_512 uint64_t tazu_checksums_crc64nvme_vpclmul(const uint8_t *input, int length, uint64_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc64_fold(~previous, input, (size_t)length, S_LANES_512);
}

S_TARGET_256 uint32_t tazu_checksums_crc32_vpclmul256(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32_table, s_crc32_k, S_LANES_256, NULL);
}

S_TARGET_256 uint32_t tazu_checksums_crc32c_vpclmul256(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32c_table, s_crc32c_k, S_LANES_256, NULL);
}

S_TARGET_256 uint64_t tazu_checksums_crc64nvme_vpclmul256(const uint8_t *input, int length, uint64_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc64_fold(~previous, input, (size_t)length, S_LANES_256);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t
tazu_checksums_crc32_copy_clmul(uint8_t *destination, const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32_table, s_crc32_k, S_LANES_128, destination);
}

S_TARGET_512 uint32_t
tazu_checksums_crc32_copy_vpclmul(uint8_t *destination, const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32_table, s_crc32_k, S_LANES_512, destination);
}

S_TARGET_256 uint32_t
tazu_checksums_crc32_copy_vpclmul256(uint8_t *destination, const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    return ~s_crc32_fold(~previous, input, (size_t)length, tazu_crc32_table, s_crc32_k, S_LANES_256, destination);
}

/* CRC-32C of |n| bytes, at least 16 * 16: folded, the folded block's register by the instruction rather than the
 * tables. */
__attribute__((target("sse4.2,pclmul,sse4.1"), always_inline)) static inline uint32_t
s_crc32c_folded(uint32_t crc, const uint8_t *p, size_t n, enum s_width width) {
    size_t blocks = n / 16;
    __m128i x = s_fold_any(p, blocks, _mm_cvtsi32_si128((int)crc), s_crc32c_k, width, NULL);
    uint64_t c = _mm_crc32_u64(0, (uint64_t)_mm_cvtsi128_si64(x));
    c = _mm_crc32_u64(c, (uint64_t)_mm_extract_epi64(x, 1));
    return s_crc32c_hw_bytes((uint32_t)c, p + blocks * 16, n - blocks * 16);
}

/*
 * CRC-32C of long inputs on both units at once: the crc32 instruction runs on the integer pipes and VPCLMULQDQ on the
 * vector ones, each near eight bytes a cycle here, so a loop that feeds both comes close to their sum. The input goes
 * in chunks of S_HYBRID_ROUNDS * 256 bytes for the eight 256-bit folding lanes, then three streams of S_HYBRID_STREAM
 * bytes for the instruction, the streams advanced S_HYBRID_STRIDE bytes each in every folding round. The lanes
 * jump over the streams into the next chunk (s_crc32c_hybrid_jump); the streams start from a zero register, and their
 * registers, joined, go into the next chunk's first block as the checksum's previous value goes into the first.
 */
#define S_HYBRID_ROUNDS 4u
#define S_HYBRID_STRIDE 64u
#define S_HYBRID_STREAM (S_HYBRID_ROUNDS * S_HYBRID_STRIDE)
#define S_HYBRID_CHUNK (256u * S_HYBRID_ROUNDS + 3u * S_HYBRID_STREAM)
_Static_assert(S_HYBRID_STREAM % 64 == 0 && 3 * S_HYBRID_STREAM / 64 <= 32, "streams joined by s_crc32c_shift_by");

/* Moves a lane over its 256-byte round and the chunk's streams: 256 + 3 * S_HYBRID_STREAM bytes. */
static const struct s_fold_constant s_crc32c_hybrid_jump = {0x3076054e00000000u, 0xcdc220dd00000000u};

S_TARGET_256 __attribute__((always_inline)) static inline void s_crc32c_streams_step(uint64_t c[3], const uint8_t *p) {
    for (size_t i = 0; i < S_HYBRID_STRIDE; i += 8) {
        c[0] = _mm_crc32_u64(c[0], s_load64(p + i));
        c[1] = _mm_crc32_u64(c[1], s_load64(p + S_HYBRID_STREAM + i));
        c[2] = _mm_crc32_u64(c[2], s_load64(p + 2 * S_HYBRID_STREAM + i));
    }
}

/* Inputs this long most likely come from beyond the caches, where the four read fronts of a chunk (the lanes' and the
 * streams') leave the processor's own prefetching behind by half: the loop asks for the lines some chunks ahead. On
 * inputs the caches hold, the extra requests cost up to a tenth. */
#define S_HYBRID_PREFETCH_FROM (4u << 20)
#define S_HYBRID_PREFETCH_AHEAD (8u * S_HYBRID_CHUNK)

/* |n| at least S_HYBRID_CHUNK. The lanes start at zero, which jumps into the first chunk as it is. */
S_TARGET_256 static uint32_t s_crc32c_hybrid(uint32_t crc, const uint8_t *p, size_t n) {
    const bool prefetch = n >= S_HYBRID_PREFETCH_FROM;
    const __m256i k16 = s_constant256(&s_crc32c_k[15]);
    const __m256i jump = s_constant256(&s_crc32c_hybrid_jump);
    __m256i y[8];
    for (int i = 0; i < 8; ++i) {
        y[i] = _mm256_setzero_si256();
    }
    /* The register of what lies between the lanes and the next chunk: the previous value, then the streams. */
    uint32_t joined = crc;
    uint64_t c[3];
    while (n >= S_HYBRID_CHUNK) {
        const uint8_t *streams = p + 256 * S_HYBRID_ROUNDS;
        for (int i = 0; i < 8; ++i) {
            y[i] = s_fold256(y[i], jump, s_load256(p + 32 * i));
        }
        y[0] = _mm256_xor_si256(y[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128((int)joined)));
        c[0] = c[1] = c[2] = 0;
        s_crc32c_streams_step(c, streams);
        for (size_t r = 1; r < S_HYBRID_ROUNDS; ++r) {
            for (int i = 0; i < 8; ++i) {
                y[i] = s_fold256(y[i], k16, s_load256(p + 256 * r + 32 * i));
            }
            s_crc32c_streams_step(c, streams + r * S_HYBRID_STRIDE);
        }
        if (prefetch) {
            for (uintptr_t at = 0; at < S_HYBRID_CHUNK; at += 64) {
                _mm_prefetch((const char *)((uintptr_t)p + S_HYBRID_PREFETCH_AHEAD + at), _MM_HINT_T1);
            }
        }
        joined = s_crc32c_shift_by((uint32_t)c[0], 2 * S_HYBRID_STREAM / 64) ^
                 s_crc32c_shift_by((uint32_t)c[1], S_HYBRID_STREAM / 64) ^ (uint32_t)c[2];
        p += S_HYBRID_CHUNK;
        n -= S_HYBRID_CHUNK;
    }
    /* The lanes onto one block as in s_fold_blocks256_to, its register moved over the last chunk's streams. */
    __m256i a = s_fold256(y[0], s_constant256(&s_crc32c_k[7]), y[4]);
    __m256i b = s_fold256(y[1], s_constant256(&s_crc32c_k[7]), y[5]);
    __m256i e = s_fold256(y[2], s_constant256(&s_crc32c_k[7]), y[6]);
    __m256i d = s_fold256(y[3], s_constant256(&s_crc32c_k[7]), y[7]);
    a = s_fold256(a, s_constant256(&s_crc32c_k[3]), e);
    b = s_fold256(b, s_constant256(&s_crc32c_k[3]), d);
    __m256i folded = s_fold256(a, s_constant256(&s_crc32c_k[1]), b);
    __m128i x = _mm_xor_si128(
        s_fold(_mm256_castsi256_si128(folded), s_constant(&s_crc32c_k[0])), _mm256_extracti128_si256(folded, 1));
    uint64_t lanes = _mm_crc32_u64(0, (uint64_t)_mm_cvtsi128_si64(x));
    lanes = _mm_crc32_u64(lanes, (uint64_t)_mm_extract_epi64(x, 1));
    return s_crc32c_hw(s_crc32c_shift_by((uint32_t)lanes, 3 * S_HYBRID_STREAM / 64) ^ joined, p, n);
}

/* Below these lengths the crc32 instruction beats folding on 512-bit lanes, and keeps up with itself and 256-bit
 * folding together (one chunk of those ends waiting on the joins of its streams and lanes). */
#define S_CRC32C_FOLD_FROM 512u
#define S_CRC32C_HYBRID_FROM 2048u
_Static_assert(S_CRC32C_HYBRID_FROM >= S_HYBRID_CHUNK, "the hybrid loop takes whole chunks");

S_TARGET_512 uint32_t tazu_checksums_crc32c_sse42_vpclmul(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    size_t n = (size_t)length;
    if (n < S_CRC32C_FOLD_FROM) {
        return ~s_crc32c_hw(~previous, input, n);
    }
    return ~s_crc32c_folded(~previous, input, n, S_LANES_512);
}

S_TARGET_256 uint32_t tazu_checksums_crc32c_sse42_vpclmul256(const uint8_t *input, int length, uint32_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    size_t n = (size_t)length;
    if (n < S_CRC32C_HYBRID_FROM) {
        return ~s_crc32c_hw(~previous, input, n);
    }
    return ~s_crc32c_hybrid(~previous, input, n);
}

#endif
