/*
 * Manages byte buffers made of a pointer, a used length, a capacity and an optional allocator.
 * Append functions raise an error when data does not fit, writers just return false, and the
 * dynamic forms grow the storage. A NULL allocator marks memory borrowed from the caller, which is
 * neither grown nor released. Room checks rely on len not exceeding capacity, as
 * tazu_byte_buf_is_valid demands, so capacity - len cannot wrap. The comparison helpers work on
 * plain arrays, and the buffer versions forward to them.
 */
#include <tazu/common/byte_buf.h>

#include <stdarg.h>
#include <string.h>

#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/byte_order.h>
#include <tazu/common/error.h>
#include <tazu/common/math.h>
#include <tazu/common/zero.h>

/* Writers refuse lengths of 2^63 and above, so that no sum of two lengths can wrap. */
#define S_MAX_WRITE_LEN (SIZE_MAX >> 1)

/* A capacity of 0 leaves buffer NULL, the pairing that tazu_byte_buf_is_valid requires, but the
   allocator is still stored so that the buffer can grow later. */
int tazu_byte_buf_init(struct tazu_byte_buf *buf, struct tazu_allocator *allocator, size_t capacity) {
    TAZU_PRECONDITION(buf != NULL);
    TAZU_PRECONDITION(allocator != NULL);
    buf->buffer = capacity == 0 ? NULL : tazu_mem_acquire(allocator, capacity);
    buf->len = 0;
    buf->capacity = capacity;
    buf->allocator = allocator;
    return TAZU_OP_SUCCESS;
}

/* The copy gets the full capacity of src, so it has the same room left, but only the first len
   bytes are copied. It owns its storage even when src was borrowed. */
int tazu_byte_buf_init_copy(
    struct tazu_byte_buf *dest, struct tazu_allocator *allocator, const struct tazu_byte_buf *src) {
    TAZU_PRECONDITION(dest != NULL);
    TAZU_PRECONDITION(allocator != NULL);
    if (src == NULL || !tazu_byte_buf_is_valid(src)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (src->buffer == NULL) {
        *dest = (struct tazu_byte_buf){.len = 0, .buffer = NULL, .capacity = 0, .allocator = allocator};
        return TAZU_OP_SUCCESS;
    }
    uint8_t *copy = tazu_mem_acquire(allocator, src->capacity);
    if (src->len > 0) {
        memcpy(copy, src->buffer, src->len);
    }
    *dest = (struct tazu_byte_buf){.len = src->len, .buffer = copy, .capacity = src->capacity, .allocator = allocator};
    return TAZU_OP_SUCCESS;
}

/* Capacity equals the length here, so the copy starts out full. A NULL pointer is accepted only
   with length 0. */
int tazu_byte_buf_init_copy_from_cursor(
    struct tazu_byte_buf *dest, struct tazu_allocator *allocator, struct tazu_byte_cursor src) {
    TAZU_PRECONDITION(dest != NULL);
    TAZU_PRECONDITION(allocator != NULL);
    if (src.ptr == NULL && src.len != 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    *dest = (struct tazu_byte_buf){.len = 0, .buffer = NULL, .capacity = 0, .allocator = allocator};
    if (src.len == 0) {
        return TAZU_OP_SUCCESS;
    }
    dest->buffer = tazu_mem_acquire(allocator, src.len);
    memcpy(dest->buffer, src.ptr, src.len);
    dest->len = src.len;
    dest->capacity = src.len;
    return TAZU_OP_SUCCESS;
}

/* Gathers the bytes of several cursors into one allocation and repoints each cursor at its copy.
   The argument list must end with a NULL cursor pointer. Cursors of 3, 0 and 5 bytes give a
   capacity of 8, and the third one then starts at offset 3. */
int tazu_byte_buf_init_cache_and_update_cursors(struct tazu_byte_buf *dest, struct tazu_allocator *allocator, ...) {
    TAZU_PRECONDITION(dest != NULL);
    TAZU_PRECONDITION(allocator != NULL);

    size_t total = 0;
    va_list args;
    va_start(args, allocator);
    for (;;) {
        struct tazu_byte_cursor *cursor = va_arg(args, struct tazu_byte_cursor *);
        if (cursor == NULL) {
            break;
        }
        /* The sum is finished before dest is touched, so an overflow leaves the buffer and the
           cursors as they were. */
        if (tazu_add_size_checked(total, cursor->len, &total) != TAZU_OP_SUCCESS) {
            va_end(args);
            return TAZU_OP_ERR;
        }
    }
    va_end(args);

    tazu_byte_buf_init(dest, allocator, total);

    /* The first pass used up the argument list, so it has to be started again. */
    va_start(args, allocator);
    for (;;) {
        struct tazu_byte_cursor *cursor = va_arg(args, struct tazu_byte_cursor *);
        if (cursor == NULL) {
            break;
        }
        /* Cannot fail: the capacity is the sum of the lengths. */
        int appended = tazu_byte_buf_append_and_update(dest, cursor);
        TAZU_ASSERT(appended == TAZU_OP_SUCCESS);
        (void)appended;
    }
    va_end(args);
    return TAZU_OP_SUCCESS;
}

/* The terminator is not part of the buffer. A NULL string gives an empty buffer. */
struct tazu_byte_buf tazu_byte_buf_from_c_str(const char *c_str) {
    const size_t len = c_str == NULL ? 0 : strlen(c_str);
    return tazu_byte_buf_from_array(c_str, len);
}

/* Wraps the bytes without copying, so they must outlive the buffer. Capacity equals len, which
   leaves no room to write more. */
struct tazu_byte_buf tazu_byte_buf_from_array(const void *bytes, size_t len) {
    struct tazu_byte_buf buf = {
        .len = len,
        .buffer = len > 0 ? (uint8_t *)bytes : NULL,
        .capacity = len,
        .allocator = NULL,
    };
    return buf;
}

/* Meant for output: len starts at 0 and the whole capacity is free, so writers fill the caller's
   memory in place. */
struct tazu_byte_buf tazu_byte_buf_from_empty_array(void *bytes, size_t capacity) {
    struct tazu_byte_buf buf = {
        .len = 0,
        .buffer = capacity > 0 ? bytes : NULL,
        .capacity = capacity,
        .allocator = NULL,
    };
    return buf;
}

bool tazu_byte_buf_is_valid(const struct tazu_byte_buf *buf) {
    if (buf == NULL) {
        return false;
    }
    if (buf->capacity == 0) {
        return buf->len == 0 && buf->buffer == NULL;
    }
    return buf->len <= buf->capacity && buf->buffer != NULL;
}

/* The allocator is zeroed along with the rest, so the buffer needs a new init before it can grow
   again. */
void tazu_byte_buf_clean_up(struct tazu_byte_buf *buf) {
    TAZU_PRECONDITION(buf != NULL);
    if (buf->allocator != NULL && buf->buffer != NULL) {
        tazu_mem_release(buf->allocator, buf->buffer);
    }
    *buf = (struct tazu_byte_buf){0};
}

void tazu_byte_buf_clean_up_secure(struct tazu_byte_buf *buf) {
    TAZU_PRECONDITION(buf != NULL);
    /* The whole capacity is wiped, because older data can remain past len after a reset. This must
       come before the release. */
    tazu_secure_zero(buf->buffer, buf->capacity);
    tazu_byte_buf_clean_up(buf);
}

/* Storage is kept for reuse. Zeroing is an ordinary memset, which a compiler may drop if it can
   show the bytes are not read again; tazu_byte_buf_secure_zero goes through tazu_secure_zero
   instead. */
void tazu_byte_buf_reset(struct tazu_byte_buf *buf, bool zero_contents) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buf));
    if (zero_contents && buf->buffer != NULL) {
        memset(buf->buffer, 0, buf->capacity);
    }
    buf->len = 0;
}

void tazu_byte_buf_secure_zero(struct tazu_byte_buf *buf) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buf));
    tazu_secure_zero(buf->buffer, buf->capacity);
    buf->len = 0;
}

/* Gate for the reserve functions. As they ask it first, a borrowed buffer is refused even when it
   already has the requested room. */
static bool s_can_grow(const struct tazu_byte_buf *buf) {
    return buf != NULL && buf->allocator != NULL && tazu_byte_buf_is_valid(buf);
}

/* Raises capacity to exactly the amount asked for; it does not shrink and leaves len alone.
   Storage may move, so cursors into the old block must be renewed. */
int tazu_byte_buf_reserve(struct tazu_byte_buf *buf, size_t requested_capacity) {
    if (!s_can_grow(buf)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (buf->capacity >= requested_capacity) {
        return TAZU_OP_SUCCESS;
    }
    if (buf->capacity == 0) {
        buf->buffer = tazu_mem_acquire(buf->allocator, requested_capacity);
    } else {
        /* The realloc call updates the address through a void **, so a local of that type stands
           in for the uint8_t * field. */
        void *storage = buf->buffer;
        tazu_mem_realloc(buf->allocator, &storage, buf->capacity, requested_capacity);
        buf->buffer = storage;
    }
    buf->capacity = requested_capacity;
    return TAZU_OP_SUCCESS;
}

/* The extra room counts from len, not from capacity. With len 10 and capacity 16, asking for 4
   needs 14 and changes nothing, while asking for 10 raises capacity to 20. */
int tazu_byte_buf_reserve_relative(struct tazu_byte_buf *buf, size_t additional_length) {
    if (!s_can_grow(buf)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    size_t requested = 0;
    if (tazu_add_size_checked(buf->len, additional_length, &requested) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    return tazu_byte_buf_reserve(buf, requested);
}

int tazu_byte_buf_reserve_smart(struct tazu_byte_buf *buf, size_t requested_capacity) {
    if (!s_can_grow(buf)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (buf->capacity >= requested_capacity) {
        return TAZU_OP_SUCCESS;
    }
    /* Growing to at least double makes a run of small requests reallocate rarely: from 16, a
       request of 20 gives 32 and a request of 50 gives 50. */
    const size_t doubled = tazu_mul_size_saturating(buf->capacity, 2);
    return tazu_byte_buf_reserve(buf, tazu_max_size(doubled, requested_capacity));
}

int tazu_byte_buf_reserve_smart_relative(struct tazu_byte_buf *buf, size_t additional_length) {
    if (!s_can_grow(buf)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    size_t required = 0;
    if (tazu_add_size_checked(buf->len, additional_length, &required) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    /* With len 10 and capacity 16, 4 more bytes still fit and return here, while 10 more need 20
       and so reserve 32. */
    if (buf->capacity >= required) {
        return TAZU_OP_SUCCESS;
    }
    const size_t doubled = tazu_mul_size_saturating(buf->capacity, 2);
    return tazu_byte_buf_reserve(buf, tazu_max_size(required, doubled));
}

int tazu_byte_buf_append(struct tazu_byte_buf *to, const struct tazu_byte_cursor *from) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(to));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(from));
    /* Subtracting avoids the sum len + from->len, which could wrap. Nothing is written when the
       data does not fit. */
    if (to->capacity - to->len < from->len) {
        return tazu_raise_error(TAZU_ERROR_DEST_COPY_TOO_SMALL);
    }
    if (from->len > 0) {
        /* The source may be part of this same buffer, so the ranges can overlap. */
        memmove(to->buffer + to->len, from->ptr, from->len);
        to->len += from->len;
    }
    return TAZU_OP_SUCCESS;
}

/* Each source byte serves as an index, so lookup_table must hold 256 entries. */
int tazu_byte_buf_append_with_lookup(
    struct tazu_byte_buf *to, const struct tazu_byte_cursor *from, const uint8_t *lookup_table) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(to));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(from));
    TAZU_PRECONDITION(lookup_table != NULL);
    if (to->capacity - to->len < from->len) {
        return tazu_raise_error(TAZU_ERROR_DEST_COPY_TOO_SMALL);
    }
    for (size_t i = 0; i < from->len; ++i) {
        to->buffer[to->len + i] = lookup_table[from->ptr[i]];
    }
    to->len += from->len;
    return TAZU_OP_SUCCESS;
}

int tazu_byte_buf_append_and_update(struct tazu_byte_buf *to, struct tazu_byte_cursor *from_and_update) {
    /* The offset is taken now because the append moves len. A NULL buffer is left for the append's
       precondition to catch. */
    const size_t start = to == NULL ? 0 : to->len;
    if (tazu_byte_buf_append(to, from_and_update) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    /* The cursor now views the copy and keeps its length. If the buffer's storage is later moved
       or released, the cursor goes stale. */
    from_and_update->ptr = to->buffer == NULL ? NULL : to->buffer + start;
    return TAZU_OP_SUCCESS;
}

/* Expects exactly number_of_args pointers to buffers. It stops at the first one that does not fit
   and keeps what the earlier ones added. */
int tazu_byte_buf_cat(struct tazu_byte_buf *dest, size_t number_of_args, ...) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(dest));
    va_list args;
    va_start(args, number_of_args);
    for (size_t i = 0; i < number_of_args; ++i) {
        const struct tazu_byte_buf *src = va_arg(args, const struct tazu_byte_buf *);
        const struct tazu_byte_cursor cursor = tazu_byte_cursor_from_buf(src);
        if (tazu_byte_buf_append(dest, &cursor) != TAZU_OP_SUCCESS) {
            va_end(args);
            return TAZU_OP_ERR;
        }
    }
    va_end(args);
    return TAZU_OP_SUCCESS;
}

/* True when |len| more bytes fit; both lengths must stay below 2^63. */
static bool s_has_room(const struct tazu_byte_buf *buf, size_t len) {
    return buf->len <= S_MAX_WRITE_LEN && len <= S_MAX_WRITE_LEN && buf->capacity - buf->len >= len;
}

/* Writes all of src or nothing, and returns false without raising an error when room is short.
   Zero bytes succeed even on a buffer without storage, and src may then be NULL. */
bool tazu_byte_buf_write(struct tazu_byte_buf *buf, const uint8_t *src, size_t len) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buf));
    TAZU_PRECONDITION(src != NULL || len == 0);
    if (len == 0) {
        return true;
    }
    if (!s_has_room(buf, len)) {
        return false;
    }
    memcpy(buf->buffer + buf->len, src, len);
    buf->len += len;
    return true;
}

/* The used len bytes of src are written, not its spare capacity. */
bool tazu_byte_buf_write_from_whole_buffer(struct tazu_byte_buf *buf, struct tazu_byte_buf src) {
    return tazu_byte_buf_write(buf, src.buffer, src.len);
}

bool tazu_byte_buf_write_from_whole_cursor(struct tazu_byte_buf *buf, struct tazu_byte_cursor src) {
    return tazu_byte_buf_write(buf, src.ptr, src.len);
}

bool tazu_byte_buf_write_u8(struct tazu_byte_buf *buf, uint8_t c) {
    return tazu_byte_buf_write(buf, &c, 1);
}

bool tazu_byte_buf_write_u8_n(struct tazu_byte_buf *buf, uint8_t c, size_t count) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buf));
    if (count == 0) {
        return true;
    }
    if (!s_has_room(buf, count)) {
        return false;
    }
    memset(buf->buffer + buf->len, c, count);
    buf->len += count;
    return true;
}

bool tazu_byte_buf_write_be16(struct tazu_byte_buf *buf, uint16_t x) {
    uint8_t bytes[2];
    tazu_write_u16(x, bytes);
    return tazu_byte_buf_write(buf, bytes, sizeof(bytes));
}

bool tazu_byte_buf_write_be24(struct tazu_byte_buf *buf, uint32_t x) {
    /* Larger values are refused rather than cut down: 0xFFFFFF passes and 0x1000000 does not. */
    if (x > 0xFFFFFFu) {
        return false;
    }
    uint8_t bytes[3];
    tazu_write_u24(x, bytes);
    return tazu_byte_buf_write(buf, bytes, sizeof(bytes));
}

bool tazu_byte_buf_write_be32(struct tazu_byte_buf *buf, uint32_t x) {
    uint8_t bytes[4];
    tazu_write_u32(x, bytes);
    return tazu_byte_buf_write(buf, bytes, sizeof(bytes));
}

bool tazu_byte_buf_write_be64(struct tazu_byte_buf *buf, uint64_t x) {
    uint8_t bytes[8];
    tazu_write_u64(x, bytes);
    return tazu_byte_buf_write(buf, bytes, sizeof(bytes));
}

bool tazu_byte_buf_write_float_be32(struct tazu_byte_buf *buf, float x) {
    uint32_t bits;
    /* Copying the bit pattern avoids a numeric conversion and an aliasing violation: 1.0f is
       written as 0x3F800000, not as 1. */
    memcpy(&bits, &x, sizeof(bits));
    return tazu_byte_buf_write_be32(buf, bits);
}

bool tazu_byte_buf_write_float_be64(struct tazu_byte_buf *buf, double x) {
    uint64_t bits;
    memcpy(&bits, &x, sizeof(bits));
    return tazu_byte_buf_write_be64(buf, bits);
}

/* Takes what fits instead of failing: with 5 bytes free and 8 in the cursor, count is 5. The
   returned cursor covers the source bytes that were copied. */
struct tazu_byte_cursor
tazu_byte_buf_write_to_capacity(struct tazu_byte_buf *buf, struct tazu_byte_cursor *advancing_cursor) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buf));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(advancing_cursor));
    const size_t room = buf->capacity - buf->len;
    const size_t count = tazu_min_size(room, advancing_cursor->len);
    struct tazu_byte_cursor written = tazu_byte_cursor_advance(advancing_cursor, count);
    if (written.len > 0) {
        memcpy(buf->buffer + buf->len, written.ptr, written.len);
        buf->len += written.len;
    }
    return written;
}

/* Hands out the next len bytes as an empty borrowed buffer. They count as used in buffer at once,
   so the caller has to fill them through output, which is usable only while buffer's storage stays
   where it is. On failure output is zeroed and buffer is unchanged. */
bool tazu_byte_buf_advance(struct tazu_byte_buf *buffer, struct tazu_byte_buf *output, size_t len) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buffer));
    TAZU_PRECONDITION(output != NULL);
    if (!s_has_room(buffer, len)) {
        *output = (struct tazu_byte_buf){0};
        return false;
    }
    uint8_t *start = (buffer->buffer == NULL || len == 0) ? NULL : buffer->buffer + buffer->len;
    *output = tazu_byte_buf_from_empty_array(start, len);
    buffer->len += len;
    return true;
}

/* Grows by acquire, copy and release; never by reallocation, so the secure form can wipe what it gives back. */
static int s_append_dynamic(struct tazu_byte_buf *to, const struct tazu_byte_cursor *from, bool clear_released) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(to));
    TAZU_PRECONDITION(tazu_byte_cursor_is_valid(from));
    /* An allocator is required even when the bytes would fit, so borrowed buffers fail here
       whatever their room. */
    if (to->allocator == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* Here the storage stays in place, so there is no old block to wipe or release. */
    if (to->capacity - to->len >= from->len) {
        if (from->len > 0) {
            memmove(to->buffer + to->len, from->ptr, from->len);
            to->len += from->len;
        }
        return TAZU_OP_SUCCESS;
    }

    size_t required = 0;
    if (tazu_add_size_checked(to->len, from->len, &required) != TAZU_OP_SUCCESS) {
        return TAZU_OP_ERR;
    }
    /* With len 12 and capacity 16, adding 10 needs 22 and takes 32, while adding 30 needs 42 and
       takes 42. */
    size_t new_capacity = tazu_max_size(required, tazu_mul_size_saturating(to->capacity, 2));

    struct tazu_allocator *allocator = to->allocator;
    TAZU_PRECONDITION(allocator->mem_acquire != NULL);
    /* Ask for the doubled size first; when that cannot be had, exactly what is needed (which aborts if absent). */
    uint8_t *new_buffer = allocator->mem_acquire(allocator, new_capacity);
    if (new_buffer == NULL) {
        new_capacity = required;
        new_buffer = tazu_mem_acquire(allocator, new_capacity);
    }
    if (to->len > 0) {
        memcpy(new_buffer, to->buffer, to->len);
    }
    /* The source may lie inside the old storage: copy it before that is released. */
    memcpy(new_buffer + to->len, from->ptr, from->len);
    /* The full old capacity is wiped, as bytes beyond len may hold earlier data. */
    if (clear_released) {
        tazu_secure_zero(to->buffer, to->capacity);
    }
    tazu_mem_release(allocator, to->buffer);
    to->buffer = new_buffer;
    to->capacity = new_capacity;
    /* If from pointed into the old block, it must not be used after this call, since that block is
       gone. */
    to->len = required;
    return TAZU_OP_SUCCESS;
}

int tazu_byte_buf_append_dynamic(struct tazu_byte_buf *to, const struct tazu_byte_cursor *from) {
    return s_append_dynamic(to, from, false);
}

/* Wipes the old block when growth replaces it. The block in use at the end still needs
   tazu_byte_buf_clean_up_secure. */
int tazu_byte_buf_append_dynamic_secure(struct tazu_byte_buf *to, const struct tazu_byte_cursor *from) {
    return s_append_dynamic(to, from, true);
}

int tazu_byte_buf_append_byte_dynamic(struct tazu_byte_buf *buffer, uint8_t value) {
    /* Pointing at the parameter works because the byte is copied before this call returns. */
    const struct tazu_byte_cursor one = {.len = 1, .ptr = &value};
    return s_append_dynamic(buffer, &one, false);
}

int tazu_byte_buf_append_byte_dynamic_secure(struct tazu_byte_buf *buffer, uint8_t value) {
    const struct tazu_byte_cursor one = {.len = 1, .ptr = &value};
    return s_append_dynamic(buffer, &one, true);
}

/* The terminator counts towards len, so a later append lands behind it and a C string reader stops
   before the new bytes. */
int tazu_byte_buf_append_null_terminator(struct tazu_byte_buf *buf) {
    return tazu_byte_buf_append_byte_dynamic(buf, 0);
}

bool tazu_array_eq(const void *a, size_t len_a, const void *b, size_t len_b) {
    TAZU_PRECONDITION(len_a == 0 || a != NULL);
    TAZU_PRECONDITION(len_b == 0 || b != NULL);
    if (len_a != len_b) {
        return false;
    }
    /* Two empty arrays are equal without calling memcmp, which must not be given NULL even for
       zero bytes. */
    return len_a == 0 || memcmp(a, b, len_a) == 0;
}

bool tazu_array_eq_ignore_case(const void *a, size_t len_a, const void *b, size_t len_b) {
    TAZU_PRECONDITION(len_a == 0 || a != NULL);
    TAZU_PRECONDITION(len_b == 0 || b != NULL);
    if (len_a != len_b) {
        return false;
    }
    const uint8_t *lower = tazu_lookup_table_to_lower_get();
    const uint8_t *bytes_a = a;
    const uint8_t *bytes_b = b;
    for (size_t i = 0; i < len_a; ++i) {
        /* Both sides are folded through the same table one byte at a time, so a letter matches
           either case while other differences still count. */
        if (lower[bytes_a[i]] != lower[bytes_b[i]]) {
            return false;
        }
    }
    return true;
}

/* A NULL table asks for an exact match. The string is not measured first: an array "abc" against
   "ab" stops at the NUL at index 2, and against "abcd" it leaves the loop and finds d at index 3.
   An array containing a zero byte cannot match, since the NUL check comes first. */
static bool s_array_eq_c_str(const void *array, size_t array_len, const char *c_str, const uint8_t *table) {
    TAZU_PRECONDITION(array_len == 0 || array != NULL);
    TAZU_PRECONDITION(c_str != NULL);
    const uint8_t *bytes = array;
    const uint8_t *str = (const uint8_t *)c_str;
    for (size_t i = 0; i < array_len; ++i) {
        /* The string may be shorter than the array: its NUL ends the comparison before reading past it. */
        if (str[i] == '\0') {
            return false;
        }
        const uint8_t x = table == NULL ? bytes[i] : table[bytes[i]];
        const uint8_t y = table == NULL ? str[i] : table[str[i]];
        if (x != y) {
            return false;
        }
    }
    /* The array's bytes all matched, so the result depends on the string ending here too. For an
       empty array this is the whole test. */
    return str[array_len] == '\0';
}

bool tazu_array_eq_c_str(const void *array, size_t array_len, const char *c_str) {
    return s_array_eq_c_str(array, array_len, c_str, NULL);
}

bool tazu_array_eq_c_str_ignore_case(const void *array, size_t array_len, const char *c_str) {
    return s_array_eq_c_str(array, array_len, c_str, tazu_lookup_table_to_lower_get());
}

/* Compares used bytes only; two buffers with different capacities or allocators can be equal. */
bool tazu_byte_buf_eq(const struct tazu_byte_buf *a, const struct tazu_byte_buf *b) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(a));
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(b));
    return tazu_array_eq(a->buffer, a->len, b->buffer, b->len);
}

bool tazu_byte_buf_eq_ignore_case(const struct tazu_byte_buf *a, const struct tazu_byte_buf *b) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(a));
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(b));
    return tazu_array_eq_ignore_case(a->buffer, a->len, b->buffer, b->len);
}

bool tazu_byte_buf_eq_c_str(const struct tazu_byte_buf *buf, const char *c_str) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buf));
    return tazu_array_eq_c_str(buf->buffer, buf->len, c_str);
}

bool tazu_byte_buf_eq_c_str_ignore_case(const struct tazu_byte_buf *buf, const char *c_str) {
    TAZU_PRECONDITION(tazu_byte_buf_is_valid(buf));
    return tazu_array_eq_c_str_ignore_case(buf->buffer, buf->len, c_str);
}
