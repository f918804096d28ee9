#ifndef TAZU_COMMON_MACROS_H
#define TAZU_COMMON_MACROS_H

/* Small language helpers shared by every C library of the runtime. */

#include <stddef.h>

#ifdef __cplusplus
#define TAZU_EXTERN_C_BEGIN extern "C" {
#define TAZU_EXTERN_C_END }
#else
#define TAZU_EXTERN_C_BEGIN
#define TAZU_EXTERN_C_END
#endif

#define TAZU_OP_SUCCESS 0
#define TAZU_OP_ERR (-1)

#define TAZU_NORETURN __attribute__((noreturn))
#define TAZU_UNUSED __attribute__((unused))
#define TAZU_LIKELY(x) __builtin_expect(!!(x), 1)
#define TAZU_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define TAZU_PRINTF_LIKE(fmt_index, args_index) __attribute__((format(printf, fmt_index, args_index)))

#define TAZU_STRINGIFY_INNER(x) #x
#define TAZU_STRINGIFY(x) TAZU_STRINGIFY_INNER(x)

/* Number of elements of a true array (not a pointer). */
#define TAZU_ARRAY_SIZE(array) (sizeof(array) / sizeof((array)[0]))

/* The record that embeds |ptr| as its |member|. */
#define TAZU_CONTAINER_OF(ptr, type, member) ((type *)((char *)(ptr)-offsetof(type, member)))

#ifdef __cplusplus
#define TAZU_STATIC_ASSERT(cond) static_assert((cond), #cond)
#else
#define TAZU_STATIC_ASSERT(cond) _Static_assert((cond), #cond)
#endif

#endif /* TAZU_COMMON_MACROS_H */
