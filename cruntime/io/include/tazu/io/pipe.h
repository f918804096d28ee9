#ifndef TAZU_IO_PIPE_H
#define TAZU_IO_PIPE_H

/* A non-blocking pipe whose ends each belong to an event loop: readable notifications on the read end, queued
 * writes with completion callbacks on the write end. */

#include <tazu/common/byte_buf.h>
#include <tazu/io/io.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_event_loop;
struct tazu_pipe_read_end {
    void *impl_data;
};
struct tazu_pipe_write_end {
    void *impl_data;
};

/* |error_code| 0: readable; TAZU_IO_BROKEN_PIPE: the other end went away or the pipe failed. */
typedef void(tazu_pipe_on_readable_fn)(struct tazu_pipe_read_end *read_end, int error_code, void *user_data);
/* |write_end| is NULL when the write end was cleaned up with the request still queued. */
typedef void(tazu_pipe_on_write_completed_fn)(
    struct tazu_pipe_write_end *write_end, int error_code, struct tazu_byte_cursor src_buffer, void *user_data);

/* A pipe whose ends are non-blocking and close-on-exec from their start (pipe2); TAZU_ERROR_SYS_CALL_FAILURE. */
int tazu_open_nonblocking_posix_pipe(int pipe_fds[2]);

int tazu_pipe_init(
    struct tazu_pipe_read_end *read_end,
    struct tazu_event_loop *read_end_event_loop,
    struct tazu_pipe_write_end *write_end,
    struct tazu_event_loop *write_end_event_loop,
    struct tazu_allocator *allocator);

/* Read-end loop thread only. */
int tazu_pipe_subscribe_to_readable_events(
    struct tazu_pipe_read_end *read_end, tazu_pipe_on_readable_fn *on_readable, void *user_data);
int tazu_pipe_unsubscribe_from_readable_events(struct tazu_pipe_read_end *read_end);
/* One read() into the free space of |dst_buffer|; 0 bytes means the write end closed. */
int tazu_pipe_read(struct tazu_pipe_read_end *read_end, struct tazu_byte_buf *dst_buffer, size_t *num_bytes_read);
int tazu_pipe_clean_up_read_end(struct tazu_pipe_read_end *read_end);

/* Write-end loop thread only. |src_buffer| must stay valid until the completion callback. */
int tazu_pipe_write(
    struct tazu_pipe_write_end *write_end,
    struct tazu_byte_cursor src_buffer,
    tazu_pipe_on_write_completed_fn *on_completed,
    void *user_data);
int tazu_pipe_clean_up_write_end(struct tazu_pipe_write_end *write_end);

struct tazu_event_loop *tazu_pipe_get_read_end_event_loop(const struct tazu_pipe_read_end *read_end);
struct tazu_event_loop *tazu_pipe_get_write_end_event_loop(const struct tazu_pipe_write_end *write_end);

#ifdef __cplusplus
}
#endif

#endif
