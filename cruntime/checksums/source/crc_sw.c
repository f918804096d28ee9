/*
 * Computes the CRCs with lookup tables alone, several bytes a step. Row k of a table gives the
 * effect of a byte followed by k more bytes, so the bytes of a block are looked up independently
 * and XORed together. Both 32-bit CRCs share one routine that steps by 16, 8, 4 and then single
 * bytes; CRC-64/NVME has its own, stepping by 8.
 */
#include <tazu/checksums/crc.h>

#include "crc_tables.h"

#include <string.h>

/* Built from single bytes, so the value is the same on either byte order and any alignment. */
static uint32_t s_load_le32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint64_t s_load_le64(const uint8_t *p) {
    return (uint64_t)s_load_le32(p) | ((uint64_t)s_load_le32(p + 4) << 32);
}

static uint32_t s_crc32_bytes(const uint8_t *p, size_t n, uint32_t crc, const uint32_t t[16][256]) {
    while (n-- > 0) {
        /* The register is reflected: its low byte meets the next input byte and leaves first. */
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

/* One routine for both 32-bit polynomials: only the tables differ. */
static uint32_t s_crc32_generic(const uint8_t *p, int length, uint32_t previous, const uint32_t t[16][256]) {
    if (p == NULL || length < 1) {
        return previous;
    }
    size_t n = (size_t)length;
    /* Undoes the inversion made on return, so a previous result resumes as the raw register; a
       previous value of 0 starts from all ones. */
    uint32_t crc = ~previous;
    /* With at least 4 bytes the head below, 3 at most, cannot take n below zero. */
    if (n < 4) {
        return ~s_crc32_bytes(p, n, crc, t);
    }
    size_t misalign = (size_t)((uintptr_t)p & 3u);
    if (misalign != 0) {
        /* An address ending in binary 11 gives misalign 3 and a head of 1 byte. */
        size_t head = 4 - misalign;
        crc = s_crc32_bytes(p, head, crc, t);
        p += head;
        n -= head;
    }
    while (n >= 16) {
        /* The register is 4 bytes wide, so it enters the first word only. */
        uint32_t w0 = s_load_le32(p) ^ crc;
        uint32_t w1 = s_load_le32(p + 4);
        uint32_t w2 = s_load_le32(p + 8);
        uint32_t w3 = s_load_le32(p + 12);
        /* The first byte has 15 after it in the block and uses row 15; the last uses row 0. */
        crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
              t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^ t[7][w2 & 0xFF] ^
              t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^ t[3][w3 & 0xFF] ^
              t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        n -= 16;
    }
    /* At most 15 bytes remain, so this runs once at most. */
    if (n >= 8) {
        uint32_t w0 = s_load_le32(p) ^ crc;
        uint32_t w1 = s_load_le32(p + 4);
        crc = t[7][w0 & 0xFF] ^ t[6][(w0 >> 8) & 0xFF] ^ t[5][(w0 >> 16) & 0xFF] ^ t[4][w0 >> 24] ^ t[3][w1 & 0xFF] ^
              t[2][(w1 >> 8) & 0xFF] ^ t[1][(w1 >> 16) & 0xFF] ^ t[0][w1 >> 24];
        p += 8;
        n -= 8;
    }
    while (n >= 4) {
        uint32_t w = s_load_le32(p) ^ crc;
        crc = t[3][w & 0xFF] ^ t[2][(w >> 8) & 0xFF] ^ t[1][(w >> 16) & 0xFF] ^ t[0][w >> 24];
        p += 4;
        n -= 4;
    }
    return ~s_crc32_bytes(p, n, crc, t);
}

uint32_t tazu_checksums_crc32_sw(const uint8_t *input, int length, uint32_t previous) {
    return s_crc32_generic(input, length, previous, tazu_crc32_table);
}

uint32_t tazu_checksums_crc32_copy_sw(uint8_t *destination, const uint8_t *input, int length, uint32_t previous) {
    /* Checked before the copy, since a negative length would become a huge size_t in memcpy. */
    if (input == NULL || length < 1) {
        return previous;
    }
    memcpy(destination, input, (size_t)length);
    return s_crc32_generic(input, length, previous, tazu_crc32_table);
}

uint32_t tazu_checksums_crc32c_sw(const uint8_t *input, int length, uint32_t previous) {
    return s_crc32_generic(input, length, previous, tazu_crc32c_table);
}

uint64_t tazu_checksums_crc64nvme_sw(const uint8_t *input, int length, uint64_t previous) {
    if (input == NULL || length < 1) {
        return previous;
    }
    const uint8_t *p = input;
    size_t n = (size_t)length;
    const uint64_t(*t)[256] = tazu_crc64nvme_table;
    uint64_t crc = ~previous;
    /* The count is tested as well, because a short input may end before an 8-byte boundary. */
    while (n > 0 && ((uintptr_t)p & 7u) != 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
        n--;
    }
    while (n >= 8) {
        /* Here the register is as wide as the word, so one XOR takes all of it in. */
        crc ^= s_load_le64(p);
        crc = t[7][crc & 0xFF] ^ t[6][(crc >> 8) & 0xFF] ^ t[5][(crc >> 16) & 0xFF] ^ t[4][(crc >> 24) & 0xFF] ^
              t[3][(crc >> 32) & 0xFF] ^ t[2][(crc >> 40) & 0xFF] ^ t[1][(crc >> 48) & 0xFF] ^ t[0][crc >> 56];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}
