#ifndef TAZU_COMMON_MATH_H
#define TAZU_COMMON_MATH_H

/* Overflow-checked and saturating arithmetic, bit counts, powers of two, minimum and maximum.
 * Checked calls store the result and return 0, or return -1 with TAZU_ERROR_OVERFLOW_DETECTED (the stored value is
 * then unspecified). All are inline; tazu_add_size_checked_varargs is out of line. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <tazu/common/error.h>
#include <tazu/common/macros.h>

TAZU_EXTERN_C_BEGIN

#define TAZU_DEFINE_CHECKED_(name, type, builtin)                                                                      \
    static inline int name(type a, type b, type *r) {                                                                  \
        if (builtin(a, b, r)) {                                                                                        \
            return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);                                                     \
        }                                                                                                              \
        return TAZU_OP_SUCCESS;                                                                                        \
    }

TAZU_DEFINE_CHECKED_(tazu_add_u32_checked, uint32_t, __builtin_add_overflow)
TAZU_DEFINE_CHECKED_(tazu_add_u64_checked, uint64_t, __builtin_add_overflow)
TAZU_DEFINE_CHECKED_(tazu_add_size_checked, size_t, __builtin_add_overflow)
TAZU_DEFINE_CHECKED_(tazu_sub_u32_checked, uint32_t, __builtin_sub_overflow)
TAZU_DEFINE_CHECKED_(tazu_sub_u64_checked, uint64_t, __builtin_sub_overflow)
TAZU_DEFINE_CHECKED_(tazu_sub_size_checked, size_t, __builtin_sub_overflow)
TAZU_DEFINE_CHECKED_(tazu_mul_u32_checked, uint32_t, __builtin_mul_overflow)
TAZU_DEFINE_CHECKED_(tazu_mul_u64_checked, uint64_t, __builtin_mul_overflow)
TAZU_DEFINE_CHECKED_(tazu_mul_size_checked, size_t, __builtin_mul_overflow)

#define TAZU_DEFINE_SATURATING_(name, type, builtin, on_overflow)                                                      \
    static inline type name(type a, type b) {                                                                          \
        type r;                                                                                                        \
        if (builtin(a, b, &r)) {                                                                                       \
            return (on_overflow);                                                                                      \
        }                                                                                                              \
        return r;                                                                                                      \
    }

TAZU_DEFINE_SATURATING_(tazu_add_u32_saturating, uint32_t, __builtin_add_overflow, UINT32_MAX)
TAZU_DEFINE_SATURATING_(tazu_add_u64_saturating, uint64_t, __builtin_add_overflow, UINT64_MAX)
TAZU_DEFINE_SATURATING_(tazu_add_size_saturating, size_t, __builtin_add_overflow, SIZE_MAX)
TAZU_DEFINE_SATURATING_(tazu_sub_u32_saturating, uint32_t, __builtin_sub_overflow, 0)
TAZU_DEFINE_SATURATING_(tazu_sub_u64_saturating, uint64_t, __builtin_sub_overflow, 0)
TAZU_DEFINE_SATURATING_(tazu_sub_size_saturating, size_t, __builtin_sub_overflow, 0)
TAZU_DEFINE_SATURATING_(tazu_mul_u32_saturating, uint32_t, __builtin_mul_overflow, UINT32_MAX)
TAZU_DEFINE_SATURATING_(tazu_mul_u64_saturating, uint64_t, __builtin_mul_overflow, UINT64_MAX)
TAZU_DEFINE_SATURATING_(tazu_mul_size_saturating, size_t, __builtin_mul_overflow, SIZE_MAX)

#undef TAZU_DEFINE_CHECKED_
#undef TAZU_DEFINE_SATURATING_

/* *r := the sum of |num| size_t variadic arguments (0 for none); fails at the first wrap. */
int tazu_add_size_checked_varargs(size_t num, size_t *r, ...);

/* Leading / trailing zero bits; the width of the type for 0. */
static inline size_t tazu_clz_u32(uint32_t n) {
    return n == 0 ? 32 : (size_t)__builtin_clz(n);
}
static inline size_t tazu_clz_i32(int32_t n) {
    return tazu_clz_u32((uint32_t)n);
}
static inline size_t tazu_clz_u64(uint64_t n) {
    return n == 0 ? 64 : (size_t)__builtin_clzll(n);
}
static inline size_t tazu_clz_i64(int64_t n) {
    return tazu_clz_u64((uint64_t)n);
}
static inline size_t tazu_clz_size(size_t n) {
    return tazu_clz_u64((uint64_t)n);
}
static inline size_t tazu_ctz_u32(uint32_t n) {
    return n == 0 ? 32 : (size_t)__builtin_ctz(n);
}
static inline size_t tazu_ctz_i32(int32_t n) {
    return tazu_ctz_u32((uint32_t)n);
}
static inline size_t tazu_ctz_u64(uint64_t n) {
    return n == 0 ? 64 : (size_t)__builtin_ctzll(n);
}
static inline size_t tazu_ctz_i64(int64_t n) {
    return tazu_ctz_u64((uint64_t)n);
}
static inline size_t tazu_ctz_size(size_t n) {
    return tazu_ctz_u64((uint64_t)n);
}

TAZU_STATIC_ASSERT(sizeof(size_t) == sizeof(uint64_t));

/* n non-zero with exactly one bit set. */
static inline bool tazu_is_power_of_two(size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

/* *result := the smallest power of two >= n (1 for 0). n above 2^63: TAZU_ERROR_OVERFLOW_DETECTED. */
static inline int tazu_round_up_to_power_of_two(size_t n, size_t *result) {
    if (n == 0) {
        *result = 1;
        return TAZU_OP_SUCCESS;
    }
    if (n > ((size_t)1 << 63)) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    if (tazu_is_power_of_two(n)) {
        *result = n;
        return TAZU_OP_SUCCESS;
    }
    *result = (size_t)1 << (64 - tazu_clz_size(n));
    return TAZU_OP_SUCCESS;
}

#define TAZU_DEFINE_MIN_MAX_(suffix, type)                                                                             \
    static inline type tazu_min_##suffix(type a, type b) {                                                             \
        return a < b ? a : b;                                                                                          \
    }                                                                                                                  \
    static inline type tazu_max_##suffix(type a, type b) {                                                             \
        return a > b ? a : b;                                                                                          \
    }

TAZU_DEFINE_MIN_MAX_(u8, uint8_t)
TAZU_DEFINE_MIN_MAX_(i8, int8_t)
TAZU_DEFINE_MIN_MAX_(u16, uint16_t)
TAZU_DEFINE_MIN_MAX_(i16, int16_t)
TAZU_DEFINE_MIN_MAX_(u32, uint32_t)
TAZU_DEFINE_MIN_MAX_(i32, int32_t)
TAZU_DEFINE_MIN_MAX_(u64, uint64_t)
TAZU_DEFINE_MIN_MAX_(i64, int64_t)
TAZU_DEFINE_MIN_MAX_(size, size_t)
TAZU_DEFINE_MIN_MAX_(int, int)
TAZU_DEFINE_MIN_MAX_(float, float)
TAZU_DEFINE_MIN_MAX_(double, double)

#undef TAZU_DEFINE_MIN_MAX_

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_MATH_H */
