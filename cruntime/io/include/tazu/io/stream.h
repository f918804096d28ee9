#ifndef TAZU_IO_STREAM_H
#define TAZU_IO_STREAM_H

/* Pull-style byte sources: a function table behind a reference-counted stream. */

#include <tazu/common/byte_buf.h>
#include <tazu/common/ref_count.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_stream_seek_basis {
    TAZU_SSB_BEGIN = 0,
    TAZU_SSB_END = 2,
};

struct tazu_stream_status {
    bool is_end_of_stream;
    bool is_valid;
};

struct tazu_input_stream;

struct tazu_input_stream_vtable {
    int (*seek)(struct tazu_input_stream *stream, int64_t offset, enum tazu_stream_seek_basis basis);
    /* Appends to |dest| only; |dest| is exactly the caller's free space. */
    int (*read)(struct tazu_input_stream *stream, struct tazu_byte_buf *dest);
    int (*get_status)(struct tazu_input_stream *stream, struct tazu_stream_status *status);
    int (*get_length)(struct tazu_input_stream *stream, int64_t *out_length);
    /* Optional; without them the embedded reference count is used. */
    void (*acquire)(struct tazu_input_stream *stream);
    void (*release)(struct tazu_input_stream *stream);
};

struct tazu_input_stream {
    void *impl;
    const struct tazu_input_stream_vtable *vtable;
    struct tazu_ref_count ref_count;
};

int tazu_input_stream_seek(struct tazu_input_stream *stream, int64_t offset, enum tazu_stream_seek_basis basis);
/* Reads into the free space of |dest|; a full |dest| succeeds at once. On failure |dest| is unchanged. */
int tazu_input_stream_read(struct tazu_input_stream *stream, struct tazu_byte_buf *dest);
int tazu_input_stream_get_status(struct tazu_input_stream *stream, struct tazu_stream_status *status);
int tazu_input_stream_get_length(struct tazu_input_stream *stream, int64_t *out_length);

struct tazu_input_stream *tazu_input_stream_acquire(struct tazu_input_stream *stream);
void tazu_input_stream_release(struct tazu_input_stream *stream);
/* Same as release. */
void tazu_input_stream_destroy(struct tazu_input_stream *stream);

/* The memory under |cursor| must outlive the stream. */
struct tazu_input_stream *
tazu_input_stream_new_from_cursor(struct tazu_allocator *allocator, const struct tazu_byte_cursor *cursor);
/* Opens |file_name| with "rb"; the stream closes it. */
struct tazu_input_stream *tazu_input_stream_new_from_file(struct tazu_allocator *allocator, const char *file_name);
/* The caller keeps ownership of |file|. */
struct tazu_input_stream *tazu_input_stream_new_from_open_file(struct tazu_allocator *allocator, FILE *file);

#ifdef __cplusplus
}
#endif

#endif
