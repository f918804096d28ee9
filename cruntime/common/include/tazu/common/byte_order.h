/*
 * Reverses bytes between host integers or floats and big-endian form, with no shared state. The
 * swaps are unconditional, so the compile-time check on the host's byte order is what keeps them
 * correct. The 4- and 8-byte loads and stores combine a swap with memcpy, while the 2- and 3-byte
 * ones shift single bytes. No function checks a length, so the caller must supply enough bytes.
 */
#ifndef TAZU_COMMON_BYTE_ORDER_H
#define TAZU_COMMON_BYTE_ORDER_H

/* Host <-> network (big-endian) byte order, and big-endian loads and stores into byte arrays.
 * The host is little-endian. */

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include <tazu/common/macros.h>

TAZU_EXTERN_C_BEGIN

TAZU_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

static inline bool tazu_is_big_endian(void) {
    return false;
}

static inline uint16_t tazu_hton16(uint16_t x) {
    return __builtin_bswap16(x);
}
static inline uint32_t tazu_hton32(uint32_t x) {
    return __builtin_bswap32(x);
}
static inline uint64_t tazu_hton64(uint64_t x) {
    return __builtin_bswap64(x);
}
static inline uint16_t tazu_ntoh16(uint16_t x) {
    return __builtin_bswap16(x);
}
static inline uint32_t tazu_ntoh32(uint32_t x) {
    return __builtin_bswap32(x);
}
static inline uint64_t tazu_ntoh64(uint64_t x) {
    return __builtin_bswap64(x);
}

/* Byte-swap the representation of a float or double. */
static inline float tazu_htonf32(float x) {
    /* The bits travel through an integer because a numeric cast would convert the value instead of
       keeping its representation. */
    uint32_t bits;
    memcpy(&bits, &x, sizeof(bits));
    bits = __builtin_bswap32(bits);
    memcpy(&x, &bits, sizeof(bits));
    return x;
}
static inline double tazu_htonf64(double x) {
    uint64_t bits;
    memcpy(&bits, &x, sizeof(bits));
    bits = __builtin_bswap64(bits);
    memcpy(&x, &bits, sizeof(bits));
    return x;
}
/* Swapping twice restores the original, so one function serves both directions. */
static inline float tazu_ntohf32(float x) {
    return tazu_htonf32(x);
}
static inline double tazu_ntohf64(double x) {
    return tazu_htonf64(x);
}

/* Big-endian stores of 2, 3 (low three bytes), 4 or 8 bytes at |dest|. */
static inline void tazu_write_u16(uint16_t value, uint8_t *dest) {
    dest[0] = (uint8_t)(value >> 8);
    dest[1] = (uint8_t)value;
}
/* The top eight bits of the value are dropped silently: 0x01020304 stores 02 03 04. */
static inline void tazu_write_u24(uint32_t value, uint8_t *dest) {
    dest[0] = (uint8_t)(value >> 16);
    dest[1] = (uint8_t)(value >> 8);
    dest[2] = (uint8_t)value;
}
static inline void tazu_write_u32(uint32_t value, uint8_t *dest) {
    /* 0x01020304 becomes 0x04030201, which a little-endian host lays out in memory as 01 02 03 04. */
    value = tazu_hton32(value);
    memcpy(dest, &value, sizeof(value));
}
static inline void tazu_write_u64(uint64_t value, uint8_t *dest) {
    value = tazu_hton64(value);
    memcpy(dest, &value, sizeof(value));
}

/* Big-endian loads. */
static inline uint16_t tazu_read_u16(const uint8_t *src) {
    return (uint16_t)(((uint16_t)src[0] << 8) | src[1]);
}
static inline uint32_t tazu_read_u24(const uint8_t *src) {
    return ((uint32_t)src[0] << 16) | ((uint32_t)src[1] << 8) | (uint32_t)src[2];
}
static inline uint32_t tazu_read_u32(const uint8_t *src) {
    uint32_t value;
    /* Copying bytes lets the source have any alignment, which a pointer cast would not. */
    memcpy(&value, src, sizeof(value));
    return tazu_ntoh32(value);
}
static inline uint64_t tazu_read_u64(const uint8_t *src) {
    uint64_t value;
    memcpy(&value, src, sizeof(value));
    return tazu_ntoh64(value);
}

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_BYTE_ORDER_H */
