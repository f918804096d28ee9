#ifndef TAZU_IO_ASYNC_STREAM_H
#define TAZU_IO_ASYNC_STREAM_H

/* A reference-counted byte source whose reads complete through a bool future (true: end of stream). */

#include <tazu/common/byte_buf.h>
#include <tazu/common/ref_count.h>
#include <tazu/io/future.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_async_input_stream;

struct tazu_async_input_stream_vtable {
    void (*destroy)(struct tazu_async_input_stream *stream);
    /* Appends to |dest|; the future's value tells whether the stream ended. */
    struct tazu_future_bool *(*read)(struct tazu_async_input_stream *stream, struct tazu_byte_buf *dest);
};

struct tazu_async_input_stream {
    const struct tazu_async_input_stream_vtable *vtable;
    struct tazu_allocator *alloc;
    struct tazu_ref_count ref_count;
    void *impl;
};

void tazu_async_input_stream_init_base(
    struct tazu_async_input_stream *stream,
    struct tazu_allocator *alloc,
    const struct tazu_async_input_stream_vtable *vtable,
    void *impl);

struct tazu_async_input_stream *tazu_async_input_stream_acquire(struct tazu_async_input_stream *stream);
struct tazu_async_input_stream *tazu_async_input_stream_release(struct tazu_async_input_stream *stream);

/* A full |dest| gets a future failed with TAZU_ERROR_SHORT_BUFFER. */
struct tazu_future_bool *
tazu_async_input_stream_read(struct tazu_async_input_stream *stream, struct tazu_byte_buf *dest);

/* Reads until |dest| is full (false) or the stream ends (true), or fails with the first read error. */
struct tazu_future_bool *
tazu_async_input_stream_read_to_fill(struct tazu_async_input_stream *stream, struct tazu_byte_buf *dest);

#ifdef __cplusplus
}
#endif

#endif
