#define _GNU_SOURCE /* pipe2 */

#include <tazu/io/pipe.h>

#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/macros.h>
#include <tazu/io/event_loop.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* Each end lives on its own loop and is used only from that loop's thread; the two ends share nothing but the kernel
 * pipe, so they need no lock. The loop's events are edge-triggered: a readable callback reads until
 * TAZU_IO_READ_WOULD_BLOCK, and queued writes resume only on the next writable event. */

struct s_read_end_impl {
    struct tazu_allocator *alloc;
    struct tazu_io_handle handle;
    struct tazu_event_loop *event_loop;
    tazu_pipe_on_readable_fn *on_readable;
    void *on_readable_user_data;
    /* Points at a flag of the running readable callback's caller, which clean-up sets. */
    bool *did_clean_up;
    bool is_subscribed;
};

struct s_write_request {
    struct tazu_byte_cursor original;
    struct tazu_byte_cursor remaining;
    tazu_pipe_on_write_completed_fn *on_completed;
    void *user_data;
    struct tazu_linked_list_node node;
    bool is_write_end_cleaned_up;
};

struct s_write_end_impl {
    struct tazu_allocator *alloc;
    struct tazu_io_handle handle;
    struct tazu_event_loop *event_loop;
    struct tazu_linked_list write_list;
    struct tazu_pipe_write_end *owner;
    /* The request whose completion runs now. A write made from inside it only queues, since the s_process_writes
     * that called the completion carries on; a clean-up from inside it marks it, so that s_process_writes stops. */
    struct s_write_request *currently_invoking;
    /* False from an EAGAIN until the next writable event: writes only queue meanwhile. */
    bool is_writable;
};

int tazu_open_nonblocking_posix_pipe(int pipe_fds[2]) {
    /* Close-on-exec in the call that makes them: a process started by another thread meanwhile gets neither end. */
    if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC)) {
        return tazu_raise_error(TAZU_ERROR_SYS_CALL_FAILURE);
    }
    return TAZU_OP_SUCCESS;
}

static void s_process_writes(struct s_write_end_impl *impl);

static void s_on_write_event(struct tazu_event_loop *loop, struct tazu_io_handle *handle, int events, void *user_data) {
    (void)loop;
    (void)handle;
    struct tazu_pipe_write_end *write_end = user_data;
    struct s_write_end_impl *impl = write_end->impl_data;
    if (impl == NULL || impl->currently_invoking) {
        return;
    }
    if (events & TAZU_IO_EVENT_TYPE_WRITABLE) {
        impl->is_writable = true;
        s_process_writes(impl);
    }
}

int tazu_pipe_init(
    struct tazu_pipe_read_end *read_end,
    struct tazu_event_loop *read_end_event_loop,
    struct tazu_pipe_write_end *write_end,
    struct tazu_event_loop *write_end_event_loop,
    struct tazu_allocator *allocator) {
    TAZU_PRECONDITION(read_end && read_end_event_loop && write_end && write_end_event_loop && allocator);
    memset(read_end, 0, sizeof(*read_end));
    memset(write_end, 0, sizeof(*write_end));
    int fds[2] = {-1, -1};
    if (tazu_open_nonblocking_posix_pipe(fds)) {
        return TAZU_OP_ERR;
    }
    struct s_read_end_impl *read_impl = tazu_mem_calloc(allocator, 1, sizeof(*read_impl));
    struct s_write_end_impl *write_impl = tazu_mem_calloc(allocator, 1, sizeof(*write_impl));
    read_impl->alloc = allocator;
    read_impl->handle.data.fd = fds[0];
    read_impl->event_loop = read_end_event_loop;

    write_impl->alloc = allocator;
    write_impl->handle.data.fd = fds[1];
    write_impl->event_loop = write_end_event_loop;
    write_impl->is_writable = true;
    write_impl->owner = write_end;
    tazu_linked_list_init(&write_impl->write_list);

    read_end->impl_data = read_impl;
    write_end->impl_data = write_impl;
    if (tazu_event_loop_subscribe_to_io_events(
            write_end_event_loop, &write_impl->handle, TAZU_IO_EVENT_TYPE_WRITABLE, s_on_write_event, write_end)) {
        goto error;
    }
    return TAZU_OP_SUCCESS;

error:
    close(fds[0]);
    close(fds[1]);
    tazu_mem_release(allocator, read_impl);
    tazu_mem_release(allocator, write_impl);
    read_end->impl_data = NULL;
    write_end->impl_data = NULL;
    return TAZU_OP_ERR;
}

/* ---- read end ---- */

static void
s_on_readable_event(struct tazu_event_loop *loop, struct tazu_io_handle *handle, int events, void *user_data) {
    (void)loop;
    (void)handle;
    struct tazu_pipe_read_end *read_end = user_data;
    struct s_read_end_impl *impl = read_end->impl_data;
    if (impl == NULL) {
        return;
    }
    /* The callback may clean the read end up, which frees |impl|: it says so through this flag. */
    bool did_clean_up = false;
    impl->did_clean_up = &did_clean_up;
    if (events & TAZU_IO_EVENT_TYPE_READABLE) {
        impl->on_readable(read_end, 0, impl->on_readable_user_data);
        if (did_clean_up) {
            return;
        }
    }
    if ((events & ~TAZU_IO_EVENT_TYPE_READABLE) && impl->is_subscribed) {
        impl->on_readable(read_end, TAZU_IO_BROKEN_PIPE, impl->on_readable_user_data);
        if (did_clean_up) {
            return;
        }
    }
    impl->did_clean_up = NULL;
}

int tazu_pipe_subscribe_to_readable_events(
    struct tazu_pipe_read_end *read_end, tazu_pipe_on_readable_fn *on_readable, void *user_data) {
    TAZU_PRECONDITION(read_end && on_readable);
    struct s_read_end_impl *impl = read_end->impl_data;
    if (impl == NULL) {
        return tazu_raise_error(TAZU_IO_BROKEN_PIPE);
    }
    if (!tazu_event_loop_thread_is_callers_thread(impl->event_loop)) {
        return tazu_raise_error(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    }
    if (impl->is_subscribed) {
        return tazu_raise_error(TAZU_ERROR_IO_ALREADY_SUBSCRIBED);
    }
    impl->is_subscribed = true;
    impl->on_readable = on_readable;
    impl->on_readable_user_data = user_data;
    if (tazu_event_loop_subscribe_to_io_events(
            impl->event_loop, &impl->handle, TAZU_IO_EVENT_TYPE_READABLE, s_on_readable_event, read_end)) {
        impl->is_subscribed = false;
        impl->on_readable = NULL;
        impl->on_readable_user_data = NULL;
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

int tazu_pipe_unsubscribe_from_readable_events(struct tazu_pipe_read_end *read_end) {
    struct s_read_end_impl *impl = read_end->impl_data;
    if (impl == NULL) {
        return tazu_raise_error(TAZU_IO_BROKEN_PIPE);
    }
    if (!tazu_event_loop_thread_is_callers_thread(impl->event_loop)) {
        return tazu_raise_error(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    }
    if (!impl->is_subscribed) {
        return tazu_raise_error(TAZU_ERROR_IO_NOT_SUBSCRIBED);
    }
    if (tazu_event_loop_unsubscribe_from_io_events(impl->event_loop, &impl->handle)) {
        return TAZU_OP_ERR;
    }
    impl->is_subscribed = false;
    impl->on_readable = NULL;
    impl->on_readable_user_data = NULL;
    return TAZU_OP_SUCCESS;
}

int tazu_pipe_read(struct tazu_pipe_read_end *read_end, struct tazu_byte_buf *dst_buffer, size_t *num_bytes_read) {
    TAZU_PRECONDITION(read_end && dst_buffer);
    struct s_read_end_impl *impl = read_end->impl_data;
    if (impl == NULL) {
        return tazu_raise_error(TAZU_IO_BROKEN_PIPE);
    }
    if (num_bytes_read) {
        *num_bytes_read = 0;
    }
    ssize_t n =
        read(impl->handle.data.fd, dst_buffer->buffer + dst_buffer->len, dst_buffer->capacity - dst_buffer->len);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return tazu_raise_error(TAZU_IO_READ_WOULD_BLOCK);
        }
        return tazu_raise_error(errno == EPIPE ? TAZU_IO_BROKEN_PIPE : TAZU_ERROR_SYS_CALL_FAILURE);
    }
    dst_buffer->len += (size_t)n;
    if (num_bytes_read) {
        *num_bytes_read = (size_t)n;
    }
    return TAZU_OP_SUCCESS;
}

int tazu_pipe_clean_up_read_end(struct tazu_pipe_read_end *read_end) {
    struct s_read_end_impl *impl = read_end->impl_data;
    if (impl == NULL) {
        return tazu_raise_error(TAZU_IO_BROKEN_PIPE);
    }
    if (!tazu_event_loop_thread_is_callers_thread(impl->event_loop)) {
        return tazu_raise_error(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    }
    if (impl->is_subscribed && tazu_pipe_unsubscribe_from_readable_events(read_end)) {
        return TAZU_OP_ERR;
    }
    if (impl->did_clean_up) {
        *impl->did_clean_up = true;
    }
    close(impl->handle.data.fd);
    tazu_mem_release(impl->alloc, impl);
    read_end->impl_data = NULL;
    return TAZU_OP_SUCCESS;
}

/* ---- write end ---- */

/* Returns true when the callback cleaned the write end up (|impl| is then gone). */
static bool s_complete_request(struct s_write_end_impl *impl, struct s_write_request *request, int error_code) {
    struct tazu_allocator *alloc = impl->alloc;
    tazu_linked_list_remove(&request->node);
    impl->currently_invoking = request;
    request->on_completed(impl->owner, error_code, request->original, request->user_data);
    bool cleaned_up = request->is_write_end_cleaned_up;
    if (!cleaned_up) {
        impl->currently_invoking = NULL;
    }
    tazu_mem_release(alloc, request);
    return cleaned_up;
}

static void s_process_writes(struct s_write_end_impl *impl) {
    while (!tazu_linked_list_empty(&impl->write_list)) {
        struct s_write_request *request =
            TAZU_CONTAINER_OF(tazu_linked_list_front(&impl->write_list), struct s_write_request, node);
        int error_code = 0;
        if (request->remaining.len > 0) {
            ssize_t n = write(impl->handle.data.fd, request->remaining.ptr, request->remaining.len);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    impl->is_writable = false;
                    return;
                }
                error_code = errno == EPIPE ? TAZU_IO_BROKEN_PIPE : TAZU_ERROR_SYS_CALL_FAILURE;
            } else {
                tazu_byte_cursor_advance(&request->remaining, (size_t)n);
                if (request->remaining.len > 0) {
                    continue;
                }
            }
        }
        if (s_complete_request(impl, request, error_code)) {
            return;
        }
    }
}

int tazu_pipe_write(
    struct tazu_pipe_write_end *write_end,
    struct tazu_byte_cursor src_buffer,
    tazu_pipe_on_write_completed_fn *on_completed,
    void *user_data) {
    TAZU_PRECONDITION(write_end && on_completed);
    struct s_write_end_impl *impl = write_end->impl_data;
    if (impl == NULL) {
        return tazu_raise_error(TAZU_IO_BROKEN_PIPE);
    }
    if (!tazu_event_loop_thread_is_callers_thread(impl->event_loop)) {
        return tazu_raise_error(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    }
    struct s_write_request *request = tazu_mem_calloc(impl->alloc, 1, sizeof(*request));
    request->original = src_buffer;
    request->remaining = src_buffer;
    request->on_completed = on_completed;
    request->user_data = user_data;
    tazu_linked_list_push_back(&impl->write_list, &request->node);
    if (impl->is_writable && impl->currently_invoking == NULL) {
        s_process_writes(impl);
    }
    return TAZU_OP_SUCCESS;
}

int tazu_pipe_clean_up_write_end(struct tazu_pipe_write_end *write_end) {
    struct s_write_end_impl *impl = write_end->impl_data;
    if (impl == NULL) {
        return tazu_raise_error(TAZU_IO_BROKEN_PIPE);
    }
    if (!tazu_event_loop_thread_is_callers_thread(impl->event_loop)) {
        return tazu_raise_error(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    }
    if (tazu_event_loop_unsubscribe_from_io_events(impl->event_loop, &impl->handle)) {
        return TAZU_OP_ERR;
    }
    close(impl->handle.data.fd);
    write_end->impl_data = NULL;
    /* The running completion's request is not in the list any more; s_complete_request frees it on its way out. */
    if (impl->currently_invoking) {
        impl->currently_invoking->is_write_end_cleaned_up = true;
    }
    while (!tazu_linked_list_empty(&impl->write_list)) {
        struct s_write_request *request =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&impl->write_list), struct s_write_request, node);
        request->on_completed(NULL, TAZU_IO_BROKEN_PIPE, request->original, request->user_data);
        tazu_mem_release(impl->alloc, request);
    }
    tazu_mem_release(impl->alloc, impl);
    return TAZU_OP_SUCCESS;
}

struct tazu_event_loop *tazu_pipe_get_read_end_event_loop(const struct tazu_pipe_read_end *read_end) {
    const struct s_read_end_impl *impl = read_end->impl_data;
    if (impl == NULL) {
        tazu_raise_error(TAZU_IO_BROKEN_PIPE);
        return NULL;
    }
    return impl->event_loop;
}

struct tazu_event_loop *tazu_pipe_get_write_end_event_loop(const struct tazu_pipe_write_end *write_end) {
    const struct s_write_end_impl *impl = write_end->impl_data;
    if (impl == NULL) {
        tazu_raise_error(TAZU_IO_BROKEN_PIPE);
        return NULL;
    }
    return impl->event_loop;
}
