/*
 * Creates, compares and destroys byte strings that carry their own length. New strings are built
 * by tazu_string_new_from_array, which places header, bytes and a closing zero in one allocation,
 * so a single release frees everything. The stored allocator marks ownership: NULL means a static
 * constant, which cloning returns as it is and the destroy functions leave alone. Comparisons go
 * by the stored length, so zero bytes inside a string are ordinary data.
 */
#include <tazu/common/string.h>

#include <string.h>

#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/math.h>
#include <tazu/common/zero.h>

/* The header's fields are const for readers; creation writes them once through this mirror of the layout. */
struct s_string_header {
    struct tazu_allocator *allocator;
    size_t len;
};

/* Creation copies this header over the start of a tazu_string, so a change of size or offset in
   either struct has to stop the build. */
TAZU_STATIC_ASSERT(sizeof(struct s_string_header) == 16);
TAZU_STATIC_ASSERT(offsetof(struct tazu_string, bytes) == sizeof(struct s_string_header));

struct tazu_string *tazu_string_new_from_array(struct tazu_allocator *allocator, const uint8_t *bytes, size_t len) {
    TAZU_PRECONDITION(allocator != NULL);
    /* NULL is accepted with length 0 and gives an empty string. */
    if (bytes == NULL && len != 0) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    size_t size = 0;
    /* Header, text and closing zero: 5 bytes of text need 16 + 5 + 1 = 22. A sum that overflows
       size_t ends here instead of giving a short block. */
    if (tazu_add_size_checked_varargs(3, &size, sizeof(struct s_string_header), len, (size_t)1) != TAZU_OP_SUCCESS) {
        return NULL;
    }
    uint8_t *block = tazu_mem_acquire(allocator, size);
    const struct s_string_header header = {.allocator = allocator, .len = len};
    memcpy(block, &header, sizeof(header));
    uint8_t *text = block + sizeof(header);
    /* memcpy must not be given a NULL pointer even for zero bytes, and bytes may be NULL when len
       is 0. */
    if (len > 0) {
        memcpy(text, bytes, len);
    }
    text[len] = '\0';
    return (struct tazu_string *)block;
}

struct tazu_string *tazu_string_new_from_c_str(struct tazu_allocator *allocator, const char *c_str) {
    if (c_str == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* strlen leaves out the terminator; the array version adds its own. */
    return tazu_string_new_from_array(allocator, (const uint8_t *)c_str, strlen(c_str));
}

struct tazu_string *tazu_string_new_from_string(struct tazu_allocator *allocator, const struct tazu_string *str) {
    if (str == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* The copy belongs to the allocator passed in, which may differ from the one that owns str. */
    return tazu_string_new_from_array(allocator, str->bytes, str->len);
}

struct tazu_string *
tazu_string_new_from_cursor(struct tazu_allocator *allocator, const struct tazu_byte_cursor *cursor) {
    if (!tazu_byte_cursor_is_valid(cursor)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* The cursor needs no terminator, and zero bytes within it are kept. */
    return tazu_string_new_from_array(allocator, cursor->ptr, cursor->len);
}

struct tazu_string *tazu_string_new_from_buf(struct tazu_allocator *allocator, const struct tazu_byte_buf *buf) {
    if (!tazu_byte_buf_is_valid(buf)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return tazu_string_new_from_array(allocator, buf->buffer, buf->len);
}

struct tazu_string *tazu_string_clone_or_reuse(struct tazu_allocator *allocator, const struct tazu_string *str) {
    TAZU_PRECONDITION(str != NULL);
    if (str->allocator == NULL) {
        /* Static strings are constants that live for the whole process. */
        return (struct tazu_string *)str;
    }
    /* Strings with an owner are really copied, so the caller can pass either result to a destroy
       function. */
    return tazu_string_new_from_string(allocator, str);
}

void tazu_string_destroy(struct tazu_string *str) {
    /* A string without an allocator is a static constant, and there is nothing to release. */
    if (str != NULL && str->allocator != NULL) {
        tazu_mem_release(str->allocator, str);
    }
}

void tazu_string_destroy_secure(struct tazu_string *str) {
    if (str != NULL && str->allocator != NULL) {
        /* Wipes the text while the block is still owned. A plain memset just before a release may
           be dropped by the compiler as a dead store. */
        tazu_secure_zero((uint8_t *)str->bytes, str->len);
        tazu_mem_release(str->allocator, str);
    }
}

const uint8_t *tazu_string_bytes(const struct tazu_string *str) {
    TAZU_PRECONDITION(str != NULL);
    return str->bytes;
}

const char *tazu_string_c_str(const struct tazu_string *str) {
    TAZU_PRECONDITION(str != NULL);
    /* C functions stop at the first zero byte, so a string with one inside looks shorter through
       this pointer. */
    return (const char *)str->bytes;
}

bool tazu_string_is_valid(const struct tazu_string *str) {
    /* Reads the byte just after the text, so len itself has to be right for the check to stay
       within the block. */
    return str != NULL && str->bytes[str->len] == '\0';
}

bool tazu_c_string_is_valid(const char *c_str) {
    return c_str != NULL;
}

int tazu_string_compare(const struct tazu_string *a, const struct tazu_string *b) {
    /* Covers two NULL pointers as well; after that, NULL sorts before any string. */
    if (a == b) {
        return 0;
    }
    if (a == NULL) {
        return -1;
    }
    if (b == NULL) {
        return 1;
    }
    const size_t common = tazu_min_size(a->len, b->len);
    /* Bytes compare as unsigned values over the shared length. With an empty string on either side
       only the lengths decide. */
    const int result = common == 0 ? 0 : memcmp(a->bytes, b->bytes, common);
    if (result != 0) {
        return result;
    }
    /* Equal so far, so the shorter one comes first: "ab" against "abc" gives -1. */
    if (a->len < b->len) {
        return -1;
    }
    return a->len > b->len ? 1 : 0;
}

int tazu_array_list_comparator_string(const void *a, const void *b) {
    if (a == b) {
        return 0;
    }
    if (a == NULL) {
        return -1;
    }
    if (b == NULL) {
        return 1;
    }
    /* The arguments point to list elements, and each element is itself a string pointer, hence the
       extra dereference. */
    const struct tazu_string *str_a = *(const struct tazu_string *const *)a;
    const struct tazu_string *str_b = *(const struct tazu_string *const *)b;
    return tazu_string_compare(str_a, str_b);
}

bool tazu_string_eq(const struct tazu_string *a, const struct tazu_string *b) {
    /* Also makes two NULL strings equal, while NULL and an empty string differ. */
    if (a == b) {
        return true;
    }
    if (a == NULL || b == NULL) {
        return false;
    }
    return tazu_array_eq(a->bytes, a->len, b->bytes, b->len);
}

bool tazu_string_eq_ignore_case(const struct tazu_string *a, const struct tazu_string *b) {
    if (a == b) {
        return true;
    }
    if (a == NULL || b == NULL) {
        return false;
    }
    return tazu_array_eq_ignore_case(a->bytes, a->len, b->bytes, b->len);
}

bool tazu_string_eq_byte_cursor(const struct tazu_string *str, const struct tazu_byte_cursor *cur) {
    if (str == NULL || cur == NULL) {
        /* A NULL string matches only a NULL cursor pointer, not a cursor of length 0. The buffer
           and C string variants follow the same rule. */
        return str == NULL && cur == NULL;
    }
    return tazu_array_eq(str->bytes, str->len, cur->ptr, cur->len);
}

bool tazu_string_eq_byte_cursor_ignore_case(const struct tazu_string *str, const struct tazu_byte_cursor *cur) {
    if (str == NULL || cur == NULL) {
        return str == NULL && cur == NULL;
    }
    return tazu_array_eq_ignore_case(str->bytes, str->len, cur->ptr, cur->len);
}

bool tazu_string_eq_byte_buf(const struct tazu_string *str, const struct tazu_byte_buf *buf) {
    if (str == NULL || buf == NULL) {
        return str == NULL && buf == NULL;
    }
    return tazu_array_eq(str->bytes, str->len, buf->buffer, buf->len);
}

bool tazu_string_eq_byte_buf_ignore_case(const struct tazu_string *str, const struct tazu_byte_buf *buf) {
    if (str == NULL || buf == NULL) {
        return str == NULL && buf == NULL;
    }
    return tazu_array_eq_ignore_case(str->bytes, str->len, buf->buffer, buf->len);
}

bool tazu_string_eq_c_str(const struct tazu_string *str, const char *c_str) {
    if (str == NULL || c_str == NULL) {
        return str == NULL && c_str == NULL;
    }
    return tazu_array_eq_c_str(str->bytes, str->len, c_str);
}

bool tazu_string_eq_c_str_ignore_case(const struct tazu_string *str, const char *c_str) {
    if (str == NULL || c_str == NULL) {
        return str == NULL && c_str == NULL;
    }
    return tazu_array_eq_c_str_ignore_case(str->bytes, str->len, c_str);
}

struct tazu_byte_cursor tazu_byte_cursor_from_string(const struct tazu_string *src) {
    if (src == NULL) {
        /* NULL becomes a zero-length cursor, so it can no longer be told apart from an empty
           string. */
        return tazu_byte_cursor_from_array(NULL, 0);
    }
    return tazu_byte_cursor_from_array(src->bytes, src->len);
}

bool tazu_byte_buf_write_from_whole_string(struct tazu_byte_buf *buf, const struct tazu_string *src) {
    if (buf == NULL || src == NULL) {
        return false;
    }
    /* Writes len bytes; the closing zero is not part of them. */
    return tazu_byte_buf_write(buf, src->bytes, src->len);
}

int tazu_secure_strlen(const char *str, size_t max_read_len, size_t *str_len) {
    if (str == NULL || str_len == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* Looks at no more than max_read_len bytes, and the terminator must be among them: "hello"
       needs a limit of at least 6. On failure *str_len is left untouched. */
    const char *terminator = memchr(str, '\0', max_read_len);
    if (terminator == NULL) {
        return tazu_raise_error(TAZU_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED);
    }
    *str_len = (size_t)(terminator - str);
    return TAZU_OP_SUCCESS;
}
