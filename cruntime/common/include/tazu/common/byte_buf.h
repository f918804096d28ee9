#ifndef TAZU_COMMON_BYTE_BUF_H
#define TAZU_COMMON_BYTE_BUF_H

/* tazu_byte_buf, the one growable byte container, and tazu_byte_cursor, the non-owning view that reads it.
 * The two are intertwined (cursors are made from buffers, buffers append cursors), so they share this header.
 *
 * A buffer is owned (allocator set: it releases and may grow its storage) or a view (allocator NULL: caller
 * memory, never grown or freed). Integer-returning calls give 0 or -1 with the named error and leave the buffer
 * unchanged on failure; boolean writers and readers raise nothing and change nothing when they return false. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <tazu/common/macros.h>

struct tazu_allocator;
struct tazu_array_list;

struct tazu_byte_buf {
    size_t len;      /* bytes in use */
    uint8_t *buffer; /* NULL when capacity is 0 */
    size_t capacity;
    struct tazu_allocator *allocator; /* NULL for a view */
};

/* Same layout as the first two fields of tazu_byte_buf. */
struct tazu_byte_cursor {
    size_t len;
    uint8_t *ptr; /* may be NULL when len is 0 */
};

/* Takes one byte, tells whether it belongs to the class. */
typedef bool(tazu_byte_predicate_fn)(uint8_t value);

TAZU_EXTERN_C_BEGIN

/* ---- byte buffer: construction and clean-up ---- */

/* Owned empty buffer with |capacity| bytes (0 allocates nothing). Returns 0. */
int tazu_byte_buf_init(struct tazu_byte_buf *buf, struct tazu_allocator *allocator, size_t capacity);

/* Owned deep copy of |src| with the same len and capacity. NULL or invalid src: TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_byte_buf_init_copy(
    struct tazu_byte_buf *dest, struct tazu_allocator *allocator, const struct tazu_byte_buf *src);

/* Owned copy of the cursor's bytes, len = capacity = cursor length. NULL ptr with non-zero len:
 * TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_byte_buf_init_copy_from_cursor(
    struct tazu_byte_buf *dest, struct tazu_allocator *allocator, struct tazu_byte_cursor src);

/* The variadic arguments are struct tazu_byte_cursor * ending with NULL: copies them all into one allocation of
 * |dest| and repoints each cursor at its copy. Sum overflow: TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_byte_buf_init_cache_and_update_cursors(struct tazu_byte_buf *dest, struct tazu_allocator *allocator, ...);

/* Views (no allocator); buffer NULL when the length or capacity is 0. */
struct tazu_byte_buf tazu_byte_buf_from_c_str(const char *c_str);
struct tazu_byte_buf tazu_byte_buf_from_array(const void *bytes, size_t len);
struct tazu_byte_buf tazu_byte_buf_from_empty_array(void *bytes, size_t capacity);

bool tazu_byte_buf_is_valid(const struct tazu_byte_buf *buf);

/* Releases owned storage and zeroes every field; harmless on a zeroed struct. */
void tazu_byte_buf_clean_up(struct tazu_byte_buf *buf);
/* Zeroes the whole capacity first. */
void tazu_byte_buf_clean_up_secure(struct tazu_byte_buf *buf);
/* len := 0; with |zero_contents| the whole capacity is zeroed first. */
void tazu_byte_buf_reset(struct tazu_byte_buf *buf, bool zero_contents);
void tazu_byte_buf_secure_zero(struct tazu_byte_buf *buf);

/* ---- byte buffer: capacity (owned buffers; a view or invalid buffer: TAZU_ERROR_INVALID_ARGUMENT) ---- */

/* Capacity := |requested_capacity| when larger; len and contents kept. */
int tazu_byte_buf_reserve(struct tazu_byte_buf *buf, size_t requested_capacity);
/* reserve(len + additional); overflow: TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_byte_buf_reserve_relative(struct tazu_byte_buf *buf, size_t additional_length);
/* reserve(max(2 x capacity, requested)) when needed; the doubling saturates. */
int tazu_byte_buf_reserve_smart(struct tazu_byte_buf *buf, size_t requested_capacity);
/* The same for len + additional; overflow: TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_byte_buf_reserve_smart_relative(struct tazu_byte_buf *buf, size_t additional_length);

/* ---- byte buffer: fixed-capacity appends (never grow) ---- */

/* Appends |from| at len when it all fits, else -1 with TAZU_ERROR_DEST_COPY_TOO_SMALL and |to| unchanged. */
int tazu_byte_buf_append(struct tazu_byte_buf *to, const struct tazu_byte_cursor *from);
/* The same, writing table[b] for each byte b (256-entry table). */
int tazu_byte_buf_append_with_lookup(
    struct tazu_byte_buf *to, const struct tazu_byte_cursor *from, const uint8_t *lookup_table);
/* Appends, then repoints |from_and_update| at the copy inside |to|. */
int tazu_byte_buf_append_and_update(struct tazu_byte_buf *to, struct tazu_byte_cursor *from_and_update);
/* Appends the used bytes of |number_of_args| struct tazu_byte_buf * in turn; -1 at the first that does not fit
 * (earlier ones stay appended). */
int tazu_byte_buf_cat(struct tazu_byte_buf *dest, size_t number_of_args, ...);

/* Boolean writers: true when everything fit and was written; false changes nothing. */
bool tazu_byte_buf_write(struct tazu_byte_buf *buf, const uint8_t *src, size_t len);
bool tazu_byte_buf_write_from_whole_buffer(struct tazu_byte_buf *buf, struct tazu_byte_buf src);
bool tazu_byte_buf_write_from_whole_cursor(struct tazu_byte_buf *buf, struct tazu_byte_cursor src);
bool tazu_byte_buf_write_u8(struct tazu_byte_buf *buf, uint8_t c);
bool tazu_byte_buf_write_u8_n(struct tazu_byte_buf *buf, uint8_t c, size_t count);
bool tazu_byte_buf_write_be16(struct tazu_byte_buf *buf, uint16_t x);
/* Low three bytes, big-endian; x >= 2^24 is refused. */
bool tazu_byte_buf_write_be24(struct tazu_byte_buf *buf, uint32_t x);
bool tazu_byte_buf_write_be32(struct tazu_byte_buf *buf, uint32_t x);
bool tazu_byte_buf_write_be64(struct tazu_byte_buf *buf, uint64_t x);
bool tazu_byte_buf_write_float_be32(struct tazu_byte_buf *buf, float x);
bool tazu_byte_buf_write_float_be64(struct tazu_byte_buf *buf, double x);

/* Writes as many leading bytes of *advancing_cursor as fit, advances the cursor past them and returns them. */
struct tazu_byte_cursor
tazu_byte_buf_write_to_capacity(struct tazu_byte_buf *buf, struct tazu_byte_cursor *advancing_cursor);

/* Reserves |len| unwritten bytes at the end: *output becomes a view over them and buf->len advances. False (output
 * zeroed) when they do not fit. */
bool tazu_byte_buf_advance(struct tazu_byte_buf *buffer, struct tazu_byte_buf *output, size_t len);

/* ---- byte buffer: dynamic appends (need an allocator, else TAZU_ERROR_INVALID_ARGUMENT; grow as needed) ---- */

/* Grows to max(len + from->len, 2 x capacity) by acquire, copy, release; overflow: TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_byte_buf_append_dynamic(struct tazu_byte_buf *to, const struct tazu_byte_cursor *from);
/* The same, zeroing the old storage before it is released. */
int tazu_byte_buf_append_dynamic_secure(struct tazu_byte_buf *to, const struct tazu_byte_cursor *from);
int tazu_byte_buf_append_byte_dynamic(struct tazu_byte_buf *buffer, uint8_t value);
int tazu_byte_buf_append_byte_dynamic_secure(struct tazu_byte_buf *buffer, uint8_t value);
/* One zero byte, counted in len. */
int tazu_byte_buf_append_null_terminator(struct tazu_byte_buf *buf);

/* ---- comparison (two empty operands are equal) ---- */

bool tazu_byte_buf_eq(const struct tazu_byte_buf *a, const struct tazu_byte_buf *b);
bool tazu_byte_buf_eq_ignore_case(const struct tazu_byte_buf *a, const struct tazu_byte_buf *b);
/* True when the string matches byte for byte and ends exactly at the buffer's length. */
bool tazu_byte_buf_eq_c_str(const struct tazu_byte_buf *buf, const char *c_str);
bool tazu_byte_buf_eq_c_str_ignore_case(const struct tazu_byte_buf *buf, const char *c_str);

bool tazu_array_eq(const void *a, size_t len_a, const void *b, size_t len_b);
bool tazu_array_eq_ignore_case(const void *a, size_t len_a, const void *b, size_t len_b);
bool tazu_array_eq_c_str(const void *array, size_t array_len, const char *c_str);
bool tazu_array_eq_c_str_ignore_case(const void *array, size_t array_len, const char *c_str);

/* ---- byte cursor ---- */

struct tazu_byte_cursor tazu_byte_cursor_from_buf(const struct tazu_byte_buf *buf);
/* {strlen, text}; {0, NULL} for NULL. */
struct tazu_byte_cursor tazu_byte_cursor_from_c_str(const char *c_str);
struct tazu_byte_cursor tazu_byte_cursor_from_array(const void *bytes, size_t len);

bool tazu_byte_cursor_is_valid(const struct tazu_byte_cursor *cursor);

/* All ones when index < bound and both are below 2^63, else 0; computed without a data-dependent branch. */
size_t tazu_nospec_mask(size_t index, size_t bound);

/* The first |len| bytes, moving the cursor past them; {0, NULL} and the cursor unchanged when they are not there. */
struct tazu_byte_cursor tazu_byte_cursor_advance(struct tazu_byte_cursor *cursor, size_t len);
/* The same, hardened against speculative out-of-bounds reads. */
struct tazu_byte_cursor tazu_byte_cursor_advance_nospec(struct tazu_byte_cursor *cursor, size_t len);

/* Readers: true and the cursor advanced, or false with cursor and output unchanged. */
bool tazu_byte_cursor_read(struct tazu_byte_cursor *cur, void *dest, size_t len);
bool tazu_byte_cursor_read_and_fill_buffer(struct tazu_byte_cursor *cur, struct tazu_byte_buf *dest);
bool tazu_byte_cursor_read_u8(struct tazu_byte_cursor *cur, uint8_t *var);
bool tazu_byte_cursor_read_be16(struct tazu_byte_cursor *cur, uint16_t *var);
bool tazu_byte_cursor_read_be24(struct tazu_byte_cursor *cur, uint32_t *var);
bool tazu_byte_cursor_read_be32(struct tazu_byte_cursor *cur, uint32_t *var);
bool tazu_byte_cursor_read_be64(struct tazu_byte_cursor *cur, uint64_t *var);
bool tazu_byte_cursor_read_float_be32(struct tazu_byte_cursor *cur, float *var);
bool tazu_byte_cursor_read_float_be64(struct tazu_byte_cursor *cur, double *var);
/* Two hex digits (either case), high digit first. */
bool tazu_byte_cursor_read_hex_u8(struct tazu_byte_cursor *cur, uint8_t *var);

/* Iterator: start with *substr = {0, NULL}; each true result leaves the next piece in *substr. */
bool tazu_byte_cursor_next_split(
    const struct tazu_byte_cursor *input_str, char split_on, struct tazu_byte_cursor *substr);

/* Appends the pieces, as cursors, to |output| (an initialised list of struct tazu_byte_cursor). At most n + 1
 * pieces, the last running to the end; n = 0: no limit. A full static list: TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE. */
int tazu_byte_cursor_split_on_char_n(
    const struct tazu_byte_cursor *input_str, char split_on, size_t n, struct tazu_array_list *output);
int tazu_byte_cursor_split_on_char(
    const struct tazu_byte_cursor *input_str, char split_on, struct tazu_array_list *output);

/* *first_find := the input from the first match of |to_find| to its end. Empty needle: TAZU_ERROR_SHORT_BUFFER;
 * not found: TAZU_ERROR_STRING_MATCH_NOT_FOUND. */
int tazu_byte_cursor_find_exact(
    const struct tazu_byte_cursor *input_str,
    const struct tazu_byte_cursor *to_find,
    struct tazu_byte_cursor *first_find);

/* Trimming returns a new cursor; the source is unchanged. */
struct tazu_byte_cursor
tazu_byte_cursor_left_trim_pred(const struct tazu_byte_cursor *source, tazu_byte_predicate_fn *predicate);
struct tazu_byte_cursor
tazu_byte_cursor_right_trim_pred(const struct tazu_byte_cursor *source, tazu_byte_predicate_fn *predicate);
struct tazu_byte_cursor
tazu_byte_cursor_trim_pred(const struct tazu_byte_cursor *source, tazu_byte_predicate_fn *predicate);
/* True when every byte satisfies the predicate (true for an empty source). */
bool tazu_byte_cursor_satisfies_pred(const struct tazu_byte_cursor *source, tazu_byte_predicate_fn *predicate);

bool tazu_byte_cursor_eq(const struct tazu_byte_cursor *a, const struct tazu_byte_cursor *b);
bool tazu_byte_cursor_eq_ignore_case(const struct tazu_byte_cursor *a, const struct tazu_byte_cursor *b);
bool tazu_byte_cursor_eq_byte_buf(const struct tazu_byte_cursor *a, const struct tazu_byte_buf *b);
bool tazu_byte_cursor_eq_byte_buf_ignore_case(const struct tazu_byte_cursor *a, const struct tazu_byte_buf *b);
bool tazu_byte_cursor_eq_c_str(const struct tazu_byte_cursor *cursor, const char *c_str);
bool tazu_byte_cursor_eq_c_str_ignore_case(const struct tazu_byte_cursor *cursor, const char *c_str);
/* An empty prefix always matches. */
bool tazu_byte_cursor_starts_with(const struct tazu_byte_cursor *input, const struct tazu_byte_cursor *prefix);
bool tazu_byte_cursor_starts_with_ignore_case(
    const struct tazu_byte_cursor *input, const struct tazu_byte_cursor *prefix);

/* Negative, 0 or positive; on a common prefix the shorter cursor is smaller. */
int tazu_byte_cursor_compare_lexical(const struct tazu_byte_cursor *lhs, const struct tazu_byte_cursor *rhs);
/* -1, 0 or 1 comparing bytes mapped through the 256-entry |lookup_table|. */
int tazu_byte_cursor_compare_lookup(
    const struct tazu_byte_cursor *lhs, const struct tazu_byte_cursor *rhs, const uint8_t *lookup_table);

/* The whole cursor as decimal / hexadecimal digits. Empty or a stray byte: TAZU_ERROR_INVALID_ARGUMENT; above
 * 2^64 - 1: TAZU_ERROR_OVERFLOW_DETECTED. *dst is 0 on failure. */
int tazu_byte_cursor_utf8_parse_u64(struct tazu_byte_cursor cursor, uint64_t *dst);
int tazu_byte_cursor_utf8_parse_u64_hex(struct tazu_byte_cursor cursor, uint64_t *dst);

/* ---- lookup tables and ASCII character classes (locale-independent) ---- */

/* 256 entries: A-Z to a-z, every other byte to itself. */
const uint8_t *tazu_lookup_table_to_lower_get(void);
/* 256 entries: hex digit values, 255 for every other byte. */
const uint8_t *tazu_lookup_table_hex_to_num_get(void);

bool tazu_isalnum(int ch);
bool tazu_isalpha(int ch);
bool tazu_isdigit(int ch);
bool tazu_isxdigit(int ch);
bool tazu_isspace(int ch);
/* Same test as tazu_isspace, shaped as a tazu_byte_predicate_fn. */
bool tazu_char_is_space(uint8_t c);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_BYTE_BUF_H */
