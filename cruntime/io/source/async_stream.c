/*
 * Gives asynchronous input streams a shared reference-counted base and a way to keep reading until
 * a buffer is full. A stream implementation hands its vtable to the base, a single read passes
 * through to that vtable, and dropping the last reference runs its destroy. Filling a buffer can
 * take several reads, so progress lives in a heap record holding its own references to the stream
 * and to the caller's future. One step function drives that record, called first by the starter
 * and later as the callback of a pending read.
 */
#include <tazu/io/async_stream.h>

#include <tazu/common/assert.h>
#include <tazu/common/error.h>

#include <string.h>

static void s_on_zero(void *object) {
    struct tazu_async_input_stream *stream = object;
    stream->vtable->destroy(stream);
}

void tazu_async_input_stream_init_base(
    struct tazu_async_input_stream *stream,
    struct tazu_allocator *alloc,
    const struct tazu_async_input_stream_vtable *vtable,
    void *impl) {
    TAZU_PRECONDITION(stream && alloc && vtable && vtable->destroy && vtable->read);
    memset(stream, 0, sizeof(*stream));
    stream->vtable = vtable;
    stream->alloc = alloc;
    tazu_ref_count_init(&stream->ref_count, stream, s_on_zero);
    stream->impl = impl;
}

struct tazu_async_input_stream *tazu_async_input_stream_acquire(struct tazu_async_input_stream *stream) {
    if (stream) {
        tazu_ref_count_acquire(&stream->ref_count);
    }
    return stream;
}

struct tazu_async_input_stream *tazu_async_input_stream_release(struct tazu_async_input_stream *stream) {
    if (stream) {
        tazu_ref_count_release(&stream->ref_count);
    }
    return NULL;
}

struct tazu_future_bool *
tazu_async_input_stream_read(struct tazu_async_input_stream *stream, struct tazu_byte_buf *dest) {
    TAZU_PRECONDITION(stream && dest);
    /* A full buffer, including one of zero capacity, gets its error through the future, so the
       vtable is asked only when there is room. */
    if (dest->len == dest->capacity) {
        struct tazu_future_bool *future = tazu_future_bool_new(stream->alloc);
        if (future) {
            tazu_future_bool_set_error(future, TAZU_ERROR_SHORT_BUFFER);
        }
        return future;
    }
    return stream->vtable->read(stream, dest);
}

struct s_fill {
    struct tazu_allocator *alloc;
    struct tazu_async_input_stream *stream;
    struct tazu_byte_buf *dest;
    struct tazu_future_bool *read_future;
    struct tazu_future_bool *caller_future;
};

static void s_fill_step(void *user_data);

/* Completes the caller's future before dropping references, and frees the record last because its
   fields are read until then. Callers must return at once without touching fill. */
static void s_fill_finish(struct s_fill *fill, int error_code, bool eof) {
    if (error_code) {
        tazu_future_bool_set_error(fill->caller_future, error_code);
    } else {
        tazu_future_bool_set_result(fill->caller_future, eof);
    }
    tazu_future_bool_release(fill->caller_future);
    tazu_async_input_stream_release(fill->stream);
    tazu_mem_release(fill->alloc, fill);
}

/* A read that gives no future (the stream refused, or no future could be set up) fails the fill rather than being
 * asked again forever. */
static bool s_start_read(struct s_fill *fill) {
    fill->read_future = tazu_async_input_stream_read(fill->stream, fill->dest);
    if (fill->read_future == NULL) {
        int error_code = tazu_last_error();
        s_fill_finish(fill, error_code ? error_code : TAZU_ERROR_UNKNOWN, false);
        return false;
    }
    return true;
}

static void s_fill_step(void *user_data) {
    struct s_fill *fill = user_data;
    if (fill->read_future == NULL && !s_start_read(fill)) {
        return;
    }
    for (;;) {
        /* A pending read re-enters this function later with read_future still set. One already
           done is handled by the loop, so a stream that completes at once does not deepen the call
           stack. */
        if (tazu_future_bool_register_callback_if_not_done(fill->read_future, s_fill_step, fill)) {
            return;
        }
        int error_code = tazu_future_bool_get_error(fill->read_future);
        bool eof = error_code == 0 && tazu_future_bool_get_result(fill->read_future);
        fill->read_future = tazu_future_bool_release(fill->read_future);
        /* With capacity 10 and reads of 4, 4 and 2 bytes, the third read ends the fill. */
        if (error_code || eof || fill->dest->len == fill->dest->capacity) {
            s_fill_finish(fill, error_code, eof);
            return;
        }
        if (!s_start_read(fill)) {
            return;
        }
    }
}

struct tazu_future_bool *
tazu_async_input_stream_read_to_fill(struct tazu_async_input_stream *stream, struct tazu_byte_buf *dest) {
    TAZU_PRECONDITION(stream && dest);
    struct tazu_future_bool *future = tazu_future_bool_new(stream->alloc);
    if (future == NULL) {
        return NULL;
    }
    if (dest->len == dest->capacity) {
        tazu_future_bool_set_error(future, TAZU_ERROR_SHORT_BUFFER);
        return future;
    }
    struct s_fill *fill = tazu_mem_calloc(stream->alloc, 1, sizeof(*fill));
    fill->alloc = stream->alloc;
    fill->stream = tazu_async_input_stream_acquire(stream);
    fill->dest = dest;
    /* One reference goes to the caller and one to the fill, which may finish and free itself
       inside the first step. dest is only borrowed and must outlive the fill. */
    fill->caller_future = tazu_future_bool_acquire(future);
    s_fill_step(fill);
    return future;
}
