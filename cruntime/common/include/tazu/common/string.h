#ifndef TAZU_COMMON_STRING_H
#define TAZU_COMMON_STRING_H

/* tazu_string: immutable, length-prefixed, NUL-terminated text in one allocation (header and bytes together).
 * A string with a NULL allocator is static (a constant) and is never freed. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <tazu/common/byte_buf.h>
#include <tazu/common/macros.h>

struct tazu_allocator;

struct tazu_string {
    struct tazu_allocator *const allocator; /* NULL for a static string */
    const size_t len;                       /* bytes, excluding the terminator */
#ifdef __cplusplus
    const uint8_t bytes[1]; /* C++ has no flexible array members; same offset, read through tazu_string_bytes */
#else
    const uint8_t bytes[]; /* len bytes, then a NUL */
#endif
};

/* Defines |name|, a const struct tazu_string * to a static string holding |literal| (a string literal). */
#define TAZU_STATIC_STRING_FROM_LITERAL(name, literal)                                                                 \
    static const struct {                                                                                              \
        struct tazu_allocator *const allocator;                                                                        \
        const size_t len;                                                                                              \
        const uint8_t bytes[sizeof(literal)];                                                                          \
    } name##_s = {NULL, sizeof(literal) - 1, literal};                                                                 \
    static TAZU_UNUSED const struct tazu_string *const name = (const struct tazu_string *)&name##_s

TAZU_EXTERN_C_BEGIN

/* New strings holding a copy of the bytes and a terminator; NULL for NULL or invalid input. Free with
 * tazu_string_destroy. */
struct tazu_string *tazu_string_new_from_c_str(struct tazu_allocator *allocator, const char *c_str);
struct tazu_string *tazu_string_new_from_array(struct tazu_allocator *allocator, const uint8_t *bytes, size_t len);
struct tazu_string *tazu_string_new_from_string(struct tazu_allocator *allocator, const struct tazu_string *str);
struct tazu_string *
tazu_string_new_from_cursor(struct tazu_allocator *allocator, const struct tazu_byte_cursor *cursor);
struct tazu_string *tazu_string_new_from_buf(struct tazu_allocator *allocator, const struct tazu_byte_buf *buf);

/* A static |str| itself; otherwise a new copy from |allocator|. */
struct tazu_string *tazu_string_clone_or_reuse(struct tazu_allocator *allocator, const struct tazu_string *str);

/* Frees through the string's own allocator; NULL and static strings are left alone. */
void tazu_string_destroy(struct tazu_string *str);
/* The same, zeroing the bytes first (secrets, command output). */
void tazu_string_destroy_secure(struct tazu_string *str);

/* The NUL-terminated bytes. */
const uint8_t *tazu_string_bytes(const struct tazu_string *str);
const char *tazu_string_c_str(const struct tazu_string *str);

/* Not NULL and NUL at index len. */
bool tazu_string_is_valid(const struct tazu_string *str);
/* Not NULL. */
bool tazu_c_string_is_valid(const char *c_str);

/* Negative, 0 or positive: NULL sorts first, then bytes, then the shorter string. */
int tazu_string_compare(const struct tazu_string *a, const struct tazu_string *b);
/* The same over pointers to string pointers, for sorting an array list of strings. */
int tazu_array_list_comparator_string(const void *a, const void *b);

/* Same pointer: true; exactly one or both differing as NULL: false. */
bool tazu_string_eq(const struct tazu_string *a, const struct tazu_string *b);
bool tazu_string_eq_ignore_case(const struct tazu_string *a, const struct tazu_string *b);
/* Both NULL: true; one NULL: false. */
bool tazu_string_eq_byte_cursor(const struct tazu_string *str, const struct tazu_byte_cursor *cur);
bool tazu_string_eq_byte_cursor_ignore_case(const struct tazu_string *str, const struct tazu_byte_cursor *cur);
bool tazu_string_eq_byte_buf(const struct tazu_string *str, const struct tazu_byte_buf *buf);
bool tazu_string_eq_byte_buf_ignore_case(const struct tazu_string *str, const struct tazu_byte_buf *buf);
bool tazu_string_eq_c_str(const struct tazu_string *str, const char *c_str);
bool tazu_string_eq_c_str_ignore_case(const struct tazu_string *str, const char *c_str);

/* A cursor over the bytes without the terminator; empty for NULL. */
struct tazu_byte_cursor tazu_byte_cursor_from_string(const struct tazu_string *src);

/* Writes all bytes when they fit (no growth); false for NULL arguments or too little room. */
bool tazu_byte_buf_write_from_whole_string(struct tazu_byte_buf *buf, const struct tazu_string *src);

/* *str_len := length of the text at |str|, which must end within |max_read_len| bytes. NULL str or str_len:
 * TAZU_ERROR_INVALID_ARGUMENT; no NUL in range: TAZU_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED. */
int tazu_secure_strlen(const char *str, size_t max_read_len, size_t *str_len);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_STRING_H */
