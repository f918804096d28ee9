#include "private/websocket_frame.h"

#include <tazu/common/cpu_feature.h>

#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

const char *tazu_websocket_opcode_str(uint8_t opcode) {
    switch (opcode) {
        case TAZU_WEBSOCKET_OPCODE_CONTINUATION:
            return "continuation";
        case TAZU_WEBSOCKET_OPCODE_TEXT:
            return "text";
        case TAZU_WEBSOCKET_OPCODE_BINARY:
            return "binary";
        case TAZU_WEBSOCKET_OPCODE_CLOSE:
            return "close";
        case TAZU_WEBSOCKET_OPCODE_PING:
            return "ping";
        case TAZU_WEBSOCKET_OPCODE_PONG:
            return "pong";
        default:
            return "";
    }
}

bool tazu_websocket_is_data_frame(uint8_t opcode) {
    return (opcode & 0x08) == 0;
}

uint64_t tazu_websocket_frame_encoded_size(const struct tazu_websocket_frame *frame) {
    uint64_t size = 2;
    if (frame->masked) {
        size += 4;
    }
    if (frame->payload_length >= 0x10000) {
        size += 8;
    } else if (frame->payload_length >= 126) {
        size += 2;
    }
    return size + frame->payload_length;
}

/* The key rotated to start at |payload_offset|, as eight bytes and as their word. */
static uint64_t s_rotated_key(const uint8_t key[4], uint64_t payload_offset, uint8_t rotated[8]) {
    for (size_t i = 0; i < 8; ++i) {
        rotated[i] = key[(payload_offset + i) & 3];
    }
    uint64_t word_key;
    memcpy(&word_key, rotated, sizeof(word_key));
    return word_key;
}

void tazu_websocket_mask_copy(
    uint8_t *restrict to, const uint8_t *restrict from, size_t len, const uint8_t key[4], uint64_t payload_offset) {
    uint8_t rotated[8];
    const uint64_t word_key = s_rotated_key(key, payload_offset, rotated);
    /* 32 bytes a step, as four words the compiler turns into vector loads and stores. */
    size_t i = 0;
    for (; i + 32 <= len; i += 32) {
        uint64_t words[4];
        memcpy(words, from + i, sizeof(words));
        for (size_t w = 0; w < 4; ++w) {
            words[w] ^= word_key;
        }
        memcpy(to + i, words, sizeof(words));
    }
    for (; i < len; ++i) {
        to[i] = from[i] ^ rotated[i & 7];
    }
}

#if defined(__x86_64__)
/* In place, the bytes are already in the first-level cache (a payload callback just wrote them, or the decoder just
 * read them): four vectors a step keep the loads and stores going. Each returns where it stopped, a multiple of 8 so
 * that the rotated key still fits the rest. */
__attribute__((target("avx2"))) static size_t s_mask_avx2(uint8_t *bytes, size_t len, uint64_t word_key) {
    const __m256i key = _mm256_set1_epi64x((long long)word_key);
    size_t i = 0;
    for (; i + 128 <= len; i += 128) {
        __m256i *p = (__m256i *)(void *)(bytes + i);
        __m256i a = _mm256_xor_si256(_mm256_loadu_si256(p), key);
        __m256i b = _mm256_xor_si256(_mm256_loadu_si256(p + 1), key);
        __m256i c = _mm256_xor_si256(_mm256_loadu_si256(p + 2), key);
        __m256i d = _mm256_xor_si256(_mm256_loadu_si256(p + 3), key);
        _mm256_storeu_si256(p, a);
        _mm256_storeu_si256(p + 1, b);
        _mm256_storeu_si256(p + 2, c);
        _mm256_storeu_si256(p + 3, d);
    }
    return i;
}

/* The same with the baseline's vectors; after the wider steps, for what they left. */
static size_t s_mask_sse2(uint8_t *bytes, size_t len, uint64_t word_key, size_t i) {
    const __m128i key = _mm_set1_epi64x((long long)word_key);
    for (; i + 64 <= len; i += 64) {
        __m128i *p = (__m128i *)(void *)(bytes + i);
        __m128i a = _mm_xor_si128(_mm_loadu_si128(p), key);
        __m128i b = _mm_xor_si128(_mm_loadu_si128(p + 1), key);
        __m128i c = _mm_xor_si128(_mm_loadu_si128(p + 2), key);
        __m128i d = _mm_xor_si128(_mm_loadu_si128(p + 3), key);
        _mm_storeu_si128(p, a);
        _mm_storeu_si128(p + 1, b);
        _mm_storeu_si128(p + 2, c);
        _mm_storeu_si128(p + 3, d);
    }
    return i;
}
#endif

void tazu_websocket_mask(uint8_t *bytes, size_t len, const uint8_t key[4], uint64_t payload_offset) {
    uint8_t rotated[8];
    size_t i = 0;
#if defined(__x86_64__)
    if (tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX2)) {
        /* A 32-byte store that straddles two cache lines costs two: the bytes up to a 32-byte boundary go first, one
         * at a time, and the vectors start there with the key rotated on by as many. */
        size_t head = (size_t)(-(uintptr_t)bytes & 31);
        if (len >= 128 + head) {
            s_rotated_key(key, payload_offset, rotated);
            for (; i < head; ++i) {
                bytes[i] ^= rotated[i & 7];
            }
            bytes += head;
            len -= head;
            payload_offset += head;
            i = 0;
        }
    }
#endif
    const uint64_t word_key = s_rotated_key(key, payload_offset, rotated);
#if defined(__x86_64__)
    if (tazu_cpu_has_feature(TAZU_CPU_FEATURE_AVX2)) {
        i = s_mask_avx2(bytes, len, word_key);
    }
    i = s_mask_sse2(bytes, len, word_key, i);
#endif
    /* Eight bytes at a time: the compiler turns the word loop into vector code, which a byte loop indexed modulo 4
     * does not become. */
    for (; i + 8 <= len; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, sizeof(word));
        word ^= word_key;
        memcpy(bytes + i, &word, sizeof(word));
    }
    for (; i < len; ++i) {
        bytes[i] ^= rotated[i & 7];
    }
}
