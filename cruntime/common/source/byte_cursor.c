/*
 * Builds and consumes byte cursors, which are pointer and length views that borrow memory owned
 * elsewhere. Typed reads funnel through tazu_byte_cursor_read, which takes a slice off the front
 * with tazu_byte_cursor_advance_nospec, so a successful read moves the cursor and a short one
 * leaves it where it was. Splitting, searching and trimming hand back further views instead of
 * copied bytes, so the input memory has to outlive their results. Hex reads and number parsing
 * share one constant digit table, while comparisons use raw bytes, the array helpers or a table
 * supplied by the caller.
 */
#include <tazu/common/byte_buf.h>

#include <string.h>

#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/byte_order.h>
#include <tazu/common/error.h>
#include <tazu/common/math.h>

/* Half the range of size_t. Lengths above it have the top bit set, which tazu_nospec_mask uses as
   its out-of-range signal, so both advance functions refuse them. */
#define S_MAX_LEN (SIZE_MAX >> 1)

/* Has 256 entries so that a uint8_t can index it without a bounds check. */
static const uint8_t s_tolower_table[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
    0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x5B, 0x5C, 0x5D, 0x5E,
    0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71,
    0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84,
    0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA,
    0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD,
    0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3,
    0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6,
    0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

/* Entries above 15 mean "not a hex digit". The hex reader and s_parse_u64 depend on that, since
   they detect bad characters purely by the size of the looked-up value. */
static const uint8_t s_hex_to_num_table[256] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
    0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

/* Hands out the static table itself, so the caller must not free it. It can be passed straight to
   tazu_byte_cursor_compare_lookup. */
const uint8_t *tazu_lookup_table_to_lower_get(void) {
    return s_tolower_table;
}

const uint8_t *tazu_lookup_table_hex_to_num_get(void) {
    return s_hex_to_num_table;
}

/* Compares against fixed ASCII ranges, so unlike the C library's isalpha the answer does not
   depend on the locale, and a negative ch simply yields false. */
bool tazu_isalpha(int ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool tazu_isdigit(int ch) {
    return ch >= '0' && ch <= '9';
}

bool tazu_isalnum(int ch) {
    return tazu_isalpha(ch) || tazu_isdigit(ch);
}

bool tazu_isxdigit(int ch) {
    return tazu_isdigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

/* The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage return. */
bool tazu_isspace(int ch) {
    return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
}

/* Takes a single byte, which is how the trim functions call their predicate, so it can be used
   there to strip whitespace. */
bool tazu_char_is_space(uint8_t c) {
    return tazu_isspace(c);
}

/* The view covers the len bytes in use, not the full capacity. It is a snapshot: later changes to
   buf->len do not reach it, and it dangles if the buffer's storage is released or moved. */
struct tazu_byte_cursor tazu_byte_cursor_from_buf(const struct tazu_byte_buf *buf) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buf));
    struct tazu_byte_cursor cursor = {.len = buf->len, .ptr = buf->buffer};
    return cursor;
}

/* NULL becomes an empty cursor, which is valid, and strlen is skipped for it. The terminating zero
   is not counted. The cast drops const, so a cursor over a string literal must not be used to
   write. */
struct tazu_byte_cursor tazu_byte_cursor_from_c_str(const char *c_str) {
    struct tazu_byte_cursor cursor = {.len = c_str == NULL ? 0 : strlen(c_str), .ptr = (uint8_t *)c_str};
    return cursor;
}

/* Performs no check: NULL with a nonzero len gives a cursor that tazu_byte_cursor_is_valid
   rejects. */
struct tazu_byte_cursor tazu_byte_cursor_from_array(const void *bytes, size_t len) {
    struct tazu_byte_cursor cursor = {.len = len, .ptr = (uint8_t *)bytes};
    return cursor;
}

/* A NULL pointer is acceptable as long as len is 0, so code that accepts a valid cursor must not
   pass ptr to memcmp or do arithmetic on it before looking at len. */
bool tazu_byte_cursor_is_valid(const struct tazu_byte_cursor *cursor) {
    return cursor != NULL && (cursor->len == 0 || cursor->ptr != NULL);
}

/* Yields all ones when index < bound and zero otherwise, using arithmetic instead of a branch so
   that there is no prediction to get wrong. For index 4 and bound 5, 5 - 4 - 1 is 0, its top bit
   is clear, and 0 - 1 gives all ones. For index 5 and bound 5 the subtraction wraps to all ones,
   the shift gives 1, and the mask is 0. */
size_t tazu_nospec_mask(size_t index, size_t bound) {
    /* 1 when either value has its top bit set. */
    size_t negative_mask = (index | bound) >> (sizeof(size_t) * 8 - 1);
    /* With both below 2^63, bound - index - 1 has its top bit set exactly when index >= bound. */
    size_t too_big = (bound - index - 1) >> (sizeof(size_t) * 8 - 1);
    /* 0 when in range, 1 otherwise; minus one turns that into all ones or zero. */
    return (negative_mask | too_big) - 1;
}

/* Splits the first len bytes off the cursor and returns them. A request that does not fit returns
   an empty cursor with a NULL pointer and leaves the source unchanged. Advancing by 0 over a
   cursor whose pointer is NULL returns the same value, so that result alone does not prove
   failure. */
struct tazu_byte_cursor tazu_byte_cursor_advance(struct tazu_byte_cursor *cursor, size_t len) {
    TAZU_PRECONDITION(cursor != NULL);
    struct tazu_byte_cursor rv = {.len = 0, .ptr = NULL};
    if (cursor->len > S_MAX_LEN || len > S_MAX_LEN || len > cursor->len) {
        return rv;
    }
    rv.len = len;
    rv.ptr = cursor->ptr;
    /* Pointer arithmetic on NULL is undefined in C, even when adding 0. */
    if (cursor->ptr != NULL) {
        cursor->ptr += len;
    }
    cursor->len -= len;
    return rv;
}

/* Same contract as tazu_byte_cursor_advance, for lengths that may come from untrusted input, such
   as a length field that was just parsed. */
struct tazu_byte_cursor tazu_byte_cursor_advance_nospec(struct tazu_byte_cursor *cursor, size_t len) {
    TAZU_PRECONDITION(cursor != NULL);
    struct tazu_byte_cursor rv = {.len = 0, .ptr = NULL};
    if (len > cursor->len || len > S_MAX_LEN || cursor->len > S_MAX_LEN) {
        return rv;
    }
    /* Even if the test above is mispredicted, a speculated read through the result stays in bounds: an index out of
     * range masks the pointer to NULL and the lengths to 0. */
    const size_t mask = tazu_nospec_mask(len, cursor->len + 1);
    /* The bound passed for the mask is cursor->len + 1 because taking the whole cursor is legal:
       with len 4 and 4 bytes left, index 4 has to count as in range. */
    uint8_t *ptr = (uint8_t *)((uintptr_t)cursor->ptr & (uintptr_t)mask);
    len &= mask;
    const size_t remaining = cursor->len & mask;

    rv.ptr = ptr;
    rv.len = len;
    cursor->ptr = ptr == NULL ? NULL : ptr + len;
    /* Both operands went through the same mask, so a zero mask gives 0 - 0 here and not a wrapped,
       huge length. */
    cursor->len = remaining - len;
    return rv;
}

/* Copies exactly len bytes or none. On failure neither dest nor the cursor changes, so the caller
   may retry with a smaller size. */
bool tazu_byte_cursor_read(struct tazu_byte_cursor *cur, void *dest, size_t len) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(cur));
    TAZU_PRECONDITION(dest != NULL || len == 0);
    /* Has to come before the advance: a zero-length read from an empty cursor with a NULL pointer
       would get a NULL slice back and be reported as a failure. */
    if (len == 0) {
        return true;
    }
    struct tazu_byte_cursor slice = tazu_byte_cursor_advance_nospec(cur, len);
    if (slice.ptr == NULL) {
        return false;
    }
    memcpy(dest, slice.ptr, len);
    return true;
}

/* The amount read is dest->capacity, and it is written from the start of the buffer, replacing
   earlier contents. If the cursor holds fewer bytes, dest keeps its old contents and len. */
bool tazu_byte_cursor_read_and_fill_buffer(struct tazu_byte_cursor *cur, struct tazu_byte_buf *dest) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(dest));
    if (!tazu_byte_cursor_read(cur, dest->buffer, dest->capacity)) {
        return false;
    }
    dest->len = dest->capacity;
    return true;
}

bool tazu_byte_cursor_read_u8(struct tazu_byte_cursor *cur, uint8_t *var) {
    TAZU_PRECONDITION(var != NULL);
    return tazu_byte_cursor_read(cur, var, 1);
}

/* Reading into a local array keeps *var untouched on short input and puts no alignment demand on
   the cursor's pointer. The wider variants below work the same way. */
bool tazu_byte_cursor_read_be16(struct tazu_byte_cursor *cur, uint16_t *var) {
    TAZU_PRECONDITION(var != NULL);
    uint8_t bytes[2];
    if (!tazu_byte_cursor_read(cur, bytes, sizeof(bytes))) {
        return false;
    }
    *var = tazu_read_u16(bytes);
    return true;
}

/* Consumes three bytes, although the result is stored in a uint32_t. */
bool tazu_byte_cursor_read_be24(struct tazu_byte_cursor *cur, uint32_t *var) {
    TAZU_PRECONDITION(var != NULL);
    uint8_t bytes[3];
    if (!tazu_byte_cursor_read(cur, bytes, sizeof(bytes))) {
        return false;
    }
    *var = tazu_read_u24(bytes);
    return true;
}

bool tazu_byte_cursor_read_be32(struct tazu_byte_cursor *cur, uint32_t *var) {
    TAZU_PRECONDITION(var != NULL);
    uint8_t bytes[4];
    if (!tazu_byte_cursor_read(cur, bytes, sizeof(bytes))) {
        return false;
    }
    *var = tazu_read_u32(bytes);
    return true;
}

bool tazu_byte_cursor_read_be64(struct tazu_byte_cursor *cur, uint64_t *var) {
    TAZU_PRECONDITION(var != NULL);
    uint8_t bytes[8];
    if (!tazu_byte_cursor_read(cur, bytes, sizeof(bytes))) {
        return false;
    }
    *var = tazu_read_u64(bytes);
    return true;
}

bool tazu_byte_cursor_read_float_be32(struct tazu_byte_cursor *cur, float *var) {
    TAZU_PRECONDITION(var != NULL);
    uint32_t bits;
    if (!tazu_byte_cursor_read_be32(cur, &bits)) {
        return false;
    }
    /* Copies the bit pattern. An assignment would convert the integer's numeric value, and a
       pointer cast would break the aliasing rules. */
    memcpy(var, &bits, sizeof(bits));
    return true;
}

bool tazu_byte_cursor_read_float_be64(struct tazu_byte_cursor *cur, double *var) {
    TAZU_PRECONDITION(var != NULL);
    uint64_t bits;
    if (!tazu_byte_cursor_read_be64(cur, &bits)) {
        return false;
    }
    memcpy(var, &bits, sizeof(bits));
    return true;
}

/* Turns two hex characters into one byte: "4f" gives hi 4 and lo 15, so 4 << 4 | 15 is 79. Either
   letter case is accepted. */
bool tazu_byte_cursor_read_hex_u8(struct tazu_byte_cursor *cur, uint8_t *var) {
    TAZU_PRECONDITION(var != NULL);
    /* Reading from a copy lets a bad digit be rejected without consuming anything, since *cur is
       updated only after both digits have passed. */
    struct tazu_byte_cursor probe = *cur;
    uint8_t digits[2];
    if (!tazu_byte_cursor_read(&probe, digits, sizeof(digits))) {
        return false;
    }
    const uint8_t hi = s_hex_to_num_table[digits[0]];
    const uint8_t lo = s_hex_to_num_table[digits[1]];
    if (hi > 15 || lo > 15) {
        return false;
    }
    *var = (uint8_t)((hi << 4) | lo);
    *cur = probe;
    return true;
}

/* Iterates over the pieces of input_str, with substr serving as both result and loop state. Set
   substr->ptr to NULL before the first call and leave substr alone between calls. For "a,b," split
   on a comma, the calls yield "a", "b" and an empty piece, then false. An empty input with a
   non-NULL pointer yields one empty piece. When the pieces run out, substr is reset, so a further
   call would start again from the beginning. */
bool tazu_byte_cursor_next_split(
    const struct tazu_byte_cursor *input_str, char split_on, struct tazu_byte_cursor *substr) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(input_str));
    TAZU_PRECONDITION(substr != NULL);

    /* A NULL input yields one empty piece; its pointer marks that it has been handed out. */
    static uint8_t s_empty[1] = {0};
    if (input_str->ptr == NULL) {
        if (substr->ptr == NULL) {
            substr->ptr = s_empty;
            substr->len = 0;
            return true;
        }
        substr->ptr = NULL;
        substr->len = 0;
        return false;
    }

    /* First call: start with the whole input, which the separator search below cuts down to the
       first piece. */
    if (substr->ptr == NULL) {
        *substr = *input_str;
    } else {
        TAZU_PRECONDITION(substr->ptr >= input_str->ptr && substr->ptr <= input_str->ptr + input_str->len);
        /* Offsets, not pointers, so that nothing points more than one past the input. */
        const size_t piece_offset = (size_t)(substr->ptr - input_str->ptr);
        /* Skips the previous piece and its separator. After a last piece that reached the end,
           this is input len + 1, which ends the loop. After a trailing separator it equals the
           input length, which still yields one empty piece. */
        const size_t next_offset = piece_offset + substr->len + 1;
        /* The first test rejects a substr->len that runs past the input, including one large
           enough to have wrapped next_offset into looking valid. */
        if (substr->len > input_str->len - piece_offset || next_offset > input_str->len) {
            substr->ptr = NULL;
            substr->len = 0;
            return false;
        }
        substr->ptr = input_str->ptr + next_offset;
        substr->len = input_str->len - next_offset;
    }

    if (substr->len > 0) {
        const uint8_t *separator = memchr(substr->ptr, (uint8_t)split_on, substr->len);
        if (separator != NULL) {
            substr->len = (size_t)(separator - substr->ptr);
        }
    }
    return true;
}

/* Here n limits the number of splits, not pieces, so up to n + 1 cursors are pushed, and 0 means
   no limit. "a,b,c" with n = 1 gives "a" and "b,c". If a push fails, the cursors pushed before it
   stay in output. */
int tazu_byte_cursor_split_on_char_n(
    const struct tazu_byte_cursor *input_str, char split_on, size_t n, struct tazu_array_list *output) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(input_str));
    TAZU_PRECONDITION(tazu_array_list_is_valid(output));
    TAZU_PRECONDITION(output->item_size >= sizeof(struct tazu_byte_cursor));

    /* With SIZE_MAX as the limit, the loop ends when tazu_byte_cursor_next_split runs out of
       pieces. */
    const size_t max_splits = n > 0 ? n : SIZE_MAX;
    size_t split_count = 0;
    struct tazu_byte_cursor substr = {.len = 0, .ptr = NULL};

    while (split_count <= max_splits && tazu_byte_cursor_next_split(input_str, split_on, &substr)) {
        if (split_count == max_splits && input_str->ptr != NULL) {
            /* The last allowed piece runs to the end of the input, separators included. */
            substr.len = input_str->len - (size_t)(substr.ptr - input_str->ptr);
        }
        if (tazu_array_list_push_back(output, &substr) != TAZU_OP_SUCCESS) {
            return TAZU_OP_ERR;
        }
        ++split_count;
    }
    return TAZU_OP_SUCCESS;
}

int tazu_byte_cursor_split_on_char(
    const struct tazu_byte_cursor *input_str, char split_on, struct tazu_array_list *output) {
    return tazu_byte_cursor_split_on_char_n(input_str, split_on, 0, output);
}

/* On success first_find starts at the match and runs to the end of the input, not just to the end
   of the match. When nothing is found an error is raised and first_find is left untouched. An
   empty to_find is an error, not a match at position 0. */
int tazu_byte_cursor_find_exact(
    const struct tazu_byte_cursor *input_str,
    const struct tazu_byte_cursor *to_find,
    struct tazu_byte_cursor *first_find) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(input_str));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(to_find));
    TAZU_PRECONDITION(first_find != NULL);
    if (to_find->len == 0) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    if (to_find->len > input_str->len) {
        return tazu_raise_error(TAZU_ERROR_STRING_MATCH_NOT_FOUND);
    }

    struct tazu_byte_cursor working = *input_str;
    while (working.len >= to_find->len) {
        /* Looks for the first byte only where a full match could still fit, which keeps the memcmp
           below inside the input. With 5 bytes left and 2 to find, that is 4 starting positions. */
        uint8_t *candidate = memchr(working.ptr, to_find->ptr[0], working.len - to_find->len + 1);
        if (candidate == NULL) {
            break;
        }
        tazu_byte_cursor_advance(&working, (size_t)(candidate - working.ptr));
        if (memcmp(working.ptr, to_find->ptr, to_find->len) == 0) {
            *first_find = working;
            return TAZU_OP_SUCCESS;
        }
        /* Steps one byte, not to_find->len, so overlapping candidates are still tried: finding
           "ab" in "aab" fails at offset 0 and succeeds at offset 1. */
        tazu_byte_cursor_advance(&working, 1);
    }
    return tazu_raise_error(TAZU_ERROR_STRING_MATCH_NOT_FOUND);
}

/* Checking len before dereferencing keeps the loop inside the view. If the predicate accepts the
   whole input, the result is empty and points one past its end. */
struct tazu_byte_cursor
tazu_byte_cursor_left_trim_pred(const struct tazu_byte_cursor *source, tazu_byte_predicate_fn *predicate) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(source));
    TAZU_PRECONDITION(predicate != NULL);
    struct tazu_byte_cursor trimmed = *source;
    while (trimmed.len > 0 && predicate(*trimmed.ptr)) {
        --trimmed.len;
        ++trimmed.ptr;
    }
    return trimmed;
}

struct tazu_byte_cursor
tazu_byte_cursor_right_trim_pred(const struct tazu_byte_cursor *source, tazu_byte_predicate_fn *predicate) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(source));
    TAZU_PRECONDITION(predicate != NULL);
    struct tazu_byte_cursor trimmed = *source;
    while (trimmed.len > 0 && predicate(trimmed.ptr[trimmed.len - 1])) {
        --trimmed.len;
    }
    return trimmed;
}

/* The right trim works on the result of the left one, so an input made up entirely of matching
   bytes is already empty by then and the predicate is not run over it twice. */
struct tazu_byte_cursor
tazu_byte_cursor_trim_pred(const struct tazu_byte_cursor *source, tazu_byte_predicate_fn *predicate) {
    struct tazu_byte_cursor left = tazu_byte_cursor_left_trim_pred(source, predicate);
    return tazu_byte_cursor_right_trim_pred(&left, predicate);
}

/* True when left trimming consumes the whole input, so an empty cursor satisfies any predicate.
   Scanning stops at the first byte that fails. */
bool tazu_byte_cursor_satisfies_pred(const struct tazu_byte_cursor *source, tazu_byte_predicate_fn *predicate) {
    return tazu_byte_cursor_left_trim_pred(source, predicate).len == 0;
}

bool tazu_byte_cursor_eq(const struct tazu_byte_cursor *a, const struct tazu_byte_cursor *b) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(a));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(b));
    return tazu_array_eq(a->ptr, a->len, b->ptr, b->len);
}

bool tazu_byte_cursor_eq_ignore_case(const struct tazu_byte_cursor *a, const struct tazu_byte_cursor *b) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(a));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(b));
    return tazu_array_eq_ignore_case(a->ptr, a->len, b->ptr, b->len);
}

bool tazu_byte_cursor_eq_byte_buf(const struct tazu_byte_cursor *a, const struct tazu_byte_buf *b) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(a));
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(b));
    return tazu_array_eq(a->ptr, a->len, b->buffer, b->len);
}

bool tazu_byte_cursor_eq_byte_buf_ignore_case(const struct tazu_byte_cursor *a, const struct tazu_byte_buf *b) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(a));
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(b));
    return tazu_array_eq_ignore_case(a->ptr, a->len, b->buffer, b->len);
}

bool tazu_byte_cursor_eq_c_str(const struct tazu_byte_cursor *cursor, const char *c_str) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(cursor));
    return tazu_array_eq_c_str(cursor->ptr, cursor->len, c_str);
}

bool tazu_byte_cursor_eq_c_str_ignore_case(const struct tazu_byte_cursor *cursor, const char *c_str) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(cursor));
    return tazu_array_eq_c_str_ignore_case(cursor->ptr, cursor->len, c_str);
}

bool tazu_byte_cursor_starts_with(const struct tazu_byte_cursor *input, const struct tazu_byte_cursor *prefix) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(input));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(prefix));
    /* This check must come first, because the comparison below is told that input holds
       prefix->len bytes. */
    if (input->len < prefix->len) {
        return false;
    }
    return tazu_array_eq(input->ptr, prefix->len, prefix->ptr, prefix->len);
}

bool tazu_byte_cursor_starts_with_ignore_case(
    const struct tazu_byte_cursor *input, const struct tazu_byte_cursor *prefix) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(input));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(prefix));
    if (input->len < prefix->len) {
        return false;
    }
    return tazu_array_eq_ignore_case(input->ptr, prefix->len, prefix->ptr, prefix->len);
}

/* Orders by unsigned byte value, and when one input is a prefix of the other the shorter sorts
   first: "ab" against "abc" gives -1. Rely only on the sign, since a mismatch returns whatever
   memcmp produced. */
int tazu_byte_cursor_compare_lexical(const struct tazu_byte_cursor *lhs, const struct tazu_byte_cursor *rhs) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(lhs));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(rhs));
    const size_t common = tazu_min_size(lhs->len, rhs->len);
    /* An empty cursor may have a NULL pointer, which memcmp must not receive even for zero bytes. */
    if (common > 0) {
        const int result = memcmp(lhs->ptr, rhs->ptr, common);
        if (result != 0) {
            return result;
        }
    }
    if (lhs->len < rhs->len) {
        return -1;
    }
    return lhs->len > rhs->len ? 1 : 0;
}

/* Orders by mapped values, so lookup_table needs an entry for each possible byte, 256 in all. With
   a table that maps 'B' to 'b', "B" sorts after "a", whereas tazu_byte_cursor_compare_lexical puts
   it before. Length breaks ties as it does there. */
int tazu_byte_cursor_compare_lookup(
    const struct tazu_byte_cursor *lhs, const struct tazu_byte_cursor *rhs, const uint8_t *lookup_table) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(lhs));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(rhs));
    TAZU_PRECONDITION(lookup_table != NULL);
    const size_t common = tazu_min_size(lhs->len, rhs->len);
    for (size_t i = 0; i < common; ++i) {
        const uint8_t a = lookup_table[lhs->ptr[i]];
        const uint8_t b = lookup_table[rhs->ptr[i]];
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (lhs->len < rhs->len) {
        return -1;
    }
    return lhs->len > rhs->len ? 1 : 0;
}

/* Accumulates digits from the left: "2F" in base 16 goes from 2 to 2 * 16 + 15 = 47. Empty input,
   signs, spaces and an "0x" prefix are rejected, because the entire cursor must consist of digits.
   On failure *dst is 0, never a partial value. The base must not exceed 16, the reach of the digit
   table. */
static int s_parse_u64(struct tazu_byte_cursor cursor, uint64_t *dst, uint64_t base) {
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(&cursor));
    TAZU_PRECONDITION(dst != NULL);
    *dst = 0;
    if (cursor.len == 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    uint64_t value = 0;
    for (size_t i = 0; i < cursor.len; ++i) {
        const uint64_t digit = s_hex_to_num_table[cursor.ptr[i]];
        /* One test covers both kinds of bad input: characters that are no hex digit look up as
           255, and in base 10 the letter 'a' looks up as 10, which is also too large. */
        if (digit >= base) {
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        /* Either step can overflow. 18446744073709551615 fits, but with a final 6 instead of 5 the
           multiplication still succeeds and the addition fails. */
        if (tazu_mul_u64_checked(value, base, &value) != TAZU_OP_SUCCESS ||
            tazu_add_u64_checked(value, digit, &value) != TAZU_OP_SUCCESS) {
            return TAZU_OP_ERR;
        }
    }
    *dst = value;
    return TAZU_OP_SUCCESS;
}

int tazu_byte_cursor_utf8_parse_u64(struct tazu_byte_cursor cursor, uint64_t *dst) {
    return s_parse_u64(cursor, dst, 10);
}

int tazu_byte_cursor_utf8_parse_u64_hex(struct tazu_byte_cursor cursor, uint64_t *dst) {
    return s_parse_u64(cursor, dst, 16);
}
