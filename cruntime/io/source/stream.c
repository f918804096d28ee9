/*
 * Gives callers one interface for reading bytes, whether they come from a memory range or from a C
 * FILE. The public functions check their arguments and dispatch through the stream's vtable, and
 * the two implementations below supply those vtables. Both embed the public struct as their first
 * member, which lets them cast the stream pointer back to their own type. Lifetime is by reference
 * count: the last release runs the destroy callback registered when the stream was created.
 */
#include <tazu/io/stream.h>

#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/file.h>
#include <tazu/io/io.h>

#include <string.h>

int tazu_input_stream_seek(struct tazu_input_stream *stream, int64_t offset, enum tazu_stream_seek_basis basis) {
    TAZU_PRECONDITION(stream && stream->vtable && stream->vtable->seek);
    return stream->vtable->seek(stream, offset, basis);
}

/* Appends to dest without letting the implementation touch what it already holds: the
   implementation sees only the unused tail, and dest is updated afterwards from the result. */
int tazu_input_stream_read(struct tazu_input_stream *stream, struct tazu_byte_buf *dest) {
    TAZU_PRECONDITION(stream && stream->vtable && stream->vtable->read);
    TAZU_PRECONDITION(dest && dest->len <= dest->capacity);
    /* A full buffer returns success without calling the implementation, so zero bytes read does
       not by itself mean end of stream; get_status tells the two apart. */
    if (dest->capacity == dest->len) {
        return TAZU_OP_SUCCESS;
    }
    uint8_t *const safe_buf_start = dest->buffer + dest->len;
    const size_t safe_buf_capacity = dest->capacity - dest->len;
    /* With dest at len 10 and capacity 16, the view starts at byte 10 with len 0 and capacity 6.
       If the implementation writes 4 bytes, dest ends at len 14. */
    struct tazu_byte_buf safe_buf = tazu_byte_buf_from_empty_array(safe_buf_start, safe_buf_capacity);
    int result = stream->vtable->read(stream, &safe_buf);
    /* An implementation that reallocates, moves or overfills the view would leave dest describing
       the wrong memory, so that ends the program instead of returning an error. */
    TAZU_FATAL_ASSERT(
        (safe_buf.buffer == safe_buf_start) && (safe_buf.capacity == safe_buf_capacity) &&
        (safe_buf.len <= safe_buf_capacity));
    /* On failure dest->len stays as it was, though bytes beyond it may have been overwritten. */
    if (result == TAZU_OP_SUCCESS) {
        dest->len += safe_buf.len;
    }
    return result;
}

int tazu_input_stream_get_status(struct tazu_input_stream *stream, struct tazu_stream_status *status) {
    TAZU_PRECONDITION(stream && stream->vtable && stream->vtable->get_status);
    return stream->vtable->get_status(stream, status);
}

int tazu_input_stream_get_length(struct tazu_input_stream *stream, int64_t *out_length) {
    TAZU_PRECONDITION(stream && stream->vtable && stream->vtable->get_length);
    return stream->vtable->get_length(stream, out_length);
}

/* NULL passes straight through. A vtable may supply its own acquire, and must then pair it with
   its own release, because the built-in count is bypassed. */
struct tazu_input_stream *tazu_input_stream_acquire(struct tazu_input_stream *stream) {
    if (stream != NULL) {
        if (stream->vtable->acquire) {
            stream->vtable->acquire(stream);
        } else {
            tazu_ref_count_acquire(&stream->ref_count);
        }
    }
    return stream;
}

void tazu_input_stream_release(struct tazu_input_stream *stream) {
    if (stream != NULL) {
        if (stream->vtable->release) {
            stream->vtable->release(stream);
        } else {
            tazu_ref_count_release(&stream->ref_count);
        }
    }
}

void tazu_input_stream_destroy(struct tazu_input_stream *stream) {
    tazu_input_stream_release(stream);
}

/* ---- a byte range in memory ---- */

struct s_cursor_stream {
    /* Must stay the first member: the functions below cast between the base pointer and this
       struct. */
    struct tazu_input_stream base;
    struct tazu_allocator *allocator;
    /* The whole range, never changed after creation; seeks and length are measured against it. */
    struct tazu_byte_cursor original;
    /* The unread tail of original, shrinking from the front as reads consume it. */
    struct tazu_byte_cursor current;
};

/* Positions from 0 to the length inclusive are accepted, so seeking exactly to the end is valid. A
   rejected seek leaves the current position alone. */
static int s_cursor_seek(struct tazu_input_stream *stream, int64_t offset, enum tazu_stream_seek_basis basis) {
    struct s_cursor_stream *impl = (struct s_cursor_stream *)stream;
    uint64_t len = impl->original.len;
    uint64_t target = 0;
    switch (basis) {
        case TAZU_SSB_BEGIN:
            if (offset < 0 || (uint64_t)offset > len) {
                return tazu_raise_error(TAZU_IO_STREAM_INVALID_SEEK_POSITION);
            }
            target = (uint64_t)offset;
            break;
        case TAZU_SSB_END:
            /* -(len) <= offset <= 0, written without negating a possibly minimal value. */
            if (offset > 0 || (offset < 0 && (uint64_t)(-(offset + 1)) + 1 > len)) {
                return tazu_raise_error(TAZU_IO_STREAM_INVALID_SEEK_POSITION);
            }
            /* For length 10 and offset -3, the distance is -(-3 + 1) + 1 = 3, giving target 7.
               Adding 1 before negating keeps INT64_MIN from overflowing. */
            target = len - (offset < 0 ? (uint64_t)(-(offset + 1)) + 1 : 0);
            break;
        default:
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* Advancing can only move forward, so each seek restarts from the full range; this is what
       makes backward seeks work. */
    impl->current = impl->original;
    tazu_byte_cursor_advance(&impl->current, (size_t)target);
    return TAZU_OP_SUCCESS;
}

static int s_cursor_read(struct tazu_input_stream *stream, struct tazu_byte_buf *dest) {
    struct s_cursor_stream *impl = (struct s_cursor_stream *)stream;
    size_t space = dest->capacity - dest->len;
    /* Takes the smaller of what remains and what fits. At the end n is 0 and the read succeeds
       with no bytes. */
    size_t n = impl->current.len < space ? impl->current.len : space;
    struct tazu_byte_cursor chunk = tazu_byte_cursor_advance(&impl->current, n);
    if (n > 0 && !tazu_byte_buf_write_from_whole_cursor(dest, chunk)) {
        return tazu_raise_error(TAZU_IO_STREAM_READ_FAILED);
    }
    return TAZU_OP_SUCCESS;
}

static int s_cursor_get_status(struct tazu_input_stream *stream, struct tazu_stream_status *status) {
    struct s_cursor_stream *impl = (struct s_cursor_stream *)stream;
    /* Turns true as soon as the last byte is consumed, with no extra read needed, unlike the file
       stream. */
    status->is_end_of_stream = impl->current.len == 0;
    status->is_valid = true;
    return TAZU_OP_SUCCESS;
}

static int s_cursor_get_length(struct tazu_input_stream *stream, int64_t *out_length) {
    struct s_cursor_stream *impl = (struct s_cursor_stream *)stream;
    if ((uint64_t)impl->original.len > (uint64_t)INT64_MAX) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    *out_length = (int64_t)impl->original.len;
    return TAZU_OP_SUCCESS;
}

static void s_cursor_destroy(void *object) {
    struct s_cursor_stream *impl = object;
    tazu_mem_release(impl->allocator, impl);
}

static const struct tazu_input_stream_vtable s_cursor_vtable = {
    .seek = s_cursor_seek,
    .read = s_cursor_read,
    .get_status = s_cursor_get_status,
    .get_length = s_cursor_get_length,
};

struct tazu_input_stream *
tazu_input_stream_new_from_cursor(struct tazu_allocator *allocator, const struct tazu_byte_cursor *cursor) {
    TAZU_PRECONDITION(allocator && cursor);
    struct s_cursor_stream *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    impl->allocator = allocator;
    /* Only the pointer and length are copied, so the caller's bytes must stay valid and unchanged
       in place for as long as the stream is used. */
    impl->original = *cursor;
    impl->current = *cursor;
    impl->base.vtable = &s_cursor_vtable;
    tazu_ref_count_init(&impl->base.ref_count, impl, s_cursor_destroy);
    return &impl->base;
}

/* ---- a C standard-library file ---- */

struct s_file_stream {
    struct tazu_input_stream base;
    struct tazu_allocator *allocator;
    FILE *file;
    /* True when the stream opened the file itself and must close it on destruction. */
    bool close_on_clean_up;
};

static int s_file_seek(struct tazu_input_stream *stream, int64_t offset, enum tazu_stream_seek_basis basis) {
    struct s_file_stream *impl = (struct s_file_stream *)stream;
    return tazu_fseek(impl->file, offset, basis == TAZU_SSB_BEGIN ? SEEK_SET : SEEK_END);
}

static int s_file_read(struct tazu_input_stream *stream, struct tazu_byte_buf *dest) {
    struct s_file_stream *impl = (struct s_file_stream *)stream;
    size_t n = fread(dest->buffer + dest->len, 1, dest->capacity - dest->len, impl->file);
    /* A short read that delivered some bytes counts as success even if an error cut it off; the
       sticky error flag then shows up as is_valid being false. */
    if (n == 0 && ferror(impl->file)) {
        return tazu_raise_error(TAZU_IO_STREAM_READ_FAILED);
    }
    dest->len += n;
    return TAZU_OP_SUCCESS;
}

static int s_file_get_status(struct tazu_input_stream *stream, struct tazu_stream_status *status) {
    struct s_file_stream *impl = (struct s_file_stream *)stream;
    /* feof is set only once a read runs past the end. After reading an 8-byte file into an 8-byte
       buffer this can still be false, until a further read returns nothing. */
    status->is_end_of_stream = feof(impl->file) != 0;
    status->is_valid = ferror(impl->file) == 0;
    return TAZU_OP_SUCCESS;
}

static int s_file_get_length(struct tazu_input_stream *stream, int64_t *out_length) {
    struct s_file_stream *impl = (struct s_file_stream *)stream;
    return tazu_file_get_length(impl->file, out_length);
}

/* Runs when the last reference goes. The file is closed before the struct holding its pointer is
   freed. */
static void s_file_destroy(void *object) {
    struct s_file_stream *impl = object;
    if (impl->close_on_clean_up && impl->file) {
        fclose(impl->file);
    }
    tazu_mem_release(impl->allocator, impl);
}

static const struct tazu_input_stream_vtable s_file_vtable = {
    .seek = s_file_seek,
    .read = s_file_read,
    .get_status = s_file_get_status,
    .get_length = s_file_get_length,
};

static struct tazu_input_stream *s_new_file_stream(struct tazu_allocator *allocator, FILE *file, bool owns) {
    struct s_file_stream *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    impl->allocator = allocator;
    impl->file = file;
    impl->close_on_clean_up = owns;
    impl->base.vtable = &s_file_vtable;
    tazu_ref_count_init(&impl->base.ref_count, impl, s_file_destroy);
    return &impl->base;
}

/* Returns NULL when the file cannot be opened. Binary mode keeps the bytes and the length free of
   newline translation. */
struct tazu_input_stream *tazu_input_stream_new_from_file(struct tazu_allocator *allocator, const char *file_name) {
    TAZU_PRECONDITION(allocator && file_name);
    FILE *file = tazu_fopen(file_name, "rb");
    if (file == NULL) {
        return NULL;
    }
    return s_new_file_stream(allocator, file, true);
}

/* The caller keeps ownership of the file and must leave it open until the stream is gone. Both
   share one file position, so outside reads or seeks affect the stream. */
struct tazu_input_stream *tazu_input_stream_new_from_open_file(struct tazu_allocator *allocator, FILE *file) {
    TAZU_PRECONDITION(allocator && file);
    return s_new_file_stream(allocator, file, false);
}
