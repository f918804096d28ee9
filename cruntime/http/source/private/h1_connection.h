#ifndef TAZU_HTTP_PRIVATE_H1_CONNECTION_H
#define TAZU_HTTP_PRIVATE_H1_CONNECTION_H

/* The HTTP/1.1 connection: the channel handler that speaks HTTP/1.1 for a client (pipelining requests, matching
 * responses in order) or a server (answering in request order). Its streams are in h1_stream.h. Implemented by
 * h1_connection.c (the streams' bookkeeping, shutting down, work from other threads, the channel handler, creation),
 * h1_connection_writer.c (the outgoing-stream task) and h1_connection_reader.c (the decoder's callbacks and the read
 * queue). */

#include "connection_impl.h"
#include "h1_decoder.h"
#include "h1_encoder.h"

#include <tazu/common/linked_list.h>
#include <tazu/common/mutex.h>
#include <tazu/http/statistics.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_h1_stream;

enum tazu_h1_connection_read_state {
    TAZU_CONNECTION_READ_OPEN = 0,
    TAZU_CONNECTION_READ_SHUTTING_DOWN = 1, /* the channel asked, buffered data still goes out first */
    TAZU_CONNECTION_READ_SHUT_DOWN_COMPLETE = 2,
};

struct tazu_h1_connection {
    struct tazu_http_connection base;
    size_t initial_stream_window_size;

    /* Channel thread only. */
    struct {
        struct tazu_channel_task outgoing_stream_task;
        struct tazu_channel_task cross_thread_work_task;
        struct tazu_channel_task write_retry_task; /* a body stream had nothing ready */
        struct tazu_linked_list stream_list;       /* tazu_h1_stream, in order */
        struct tazu_h1_stream *outgoing_stream;
        struct tazu_h1_stream *incoming_stream;
        struct tazu_h1_decoder *incoming_stream_decoder;
        struct tazu_h1_encoder encoder;
        struct {
            struct tazu_linked_list messages;
            size_t pending_bytes;
            size_t capacity;
        } read_buffer;
        size_t connection_window;
        size_t recent_window_increments;
        struct tazu_crt_statistics_http1_channel stats;
        uint64_t outgoing_stream_timestamp_ns;
        uint64_t incoming_stream_timestamp_ns;
        int pending_shutdown_error_code;
        enum tazu_h1_connection_read_state read_state;
        bool is_writing_stopped;
        bool has_switched_protocols;
        bool can_create_request_handler_stream;
        bool is_outgoing_stream_task_active;
        bool is_processing_read_messages;
        bool is_write_stalled; /* logged once per stall */
    } thread_data;

    /* Under lock. */
    struct {
        struct tazu_mutex lock;
        struct tazu_linked_list new_client_stream_list;
        int new_stream_error_code;
        bool shutdown_requested;
        int shutdown_error_code;
        bool is_cross_thread_work_task_scheduled;
        bool is_open;
    } synced_data;
};

/* The delay before a body stream that had nothing ready is read again. */
#define TAZU_H1_WRITE_RETRY_DELAY_NS (10ULL * 1000ULL * 1000ULL)

/* A connection not yet installed in a channel, or NULL with the error raised. */
struct tazu_http_connection *tazu_http_connection_new_http1_1_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options);
struct tazu_http_connection *tazu_http_connection_new_http1_1_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    size_t initial_window_size,
    const struct tazu_http1_connection_options *http1_options);

/* The streams share the connection's lock for their own synced data. */
void tazu_h1_connection_lock_synced_data(struct tazu_h1_connection *connection);
void tazu_h1_connection_unlock_synced_data(struct tazu_h1_connection *connection);

/* Channel thread only: starts the writer unless it is active. */
void tazu_h1_connection_try_write_outgoing_stream(struct tazu_h1_connection *connection);
/* Channel thread only: decodes what is queued, within the incoming stream's window. */
void tazu_h1_connection_try_process_read_messages(struct tazu_h1_connection *connection);
/* Any thread: the connection closes with |error_code| (0 for an orderly close). */
void tazu_h1_connection_request_shutdown(struct tazu_h1_connection *connection, int error_code);
/* Channel thread: stops both directions and shuts the channel down with |error_code|. */
void tazu_h1_connection_shutdown_due_to_error(struct tazu_h1_connection *connection, int error_code);
/* Channel thread: |stream| is neither written nor read any more. */
void tazu_h1_connection_forget_stream(struct tazu_h1_connection *connection, struct tazu_h1_stream *stream);
/* Channel thread, after a successful CONNECT or a 101: HTTP ends, further bytes pass through. */
int tazu_h1_connection_switch_protocols(struct tazu_h1_connection *connection);

/* ---- shared by the connection's sources, channel thread only unless said ---- */

/* h1_connection.c */
struct tazu_channel *tazu_h1_connection_channel(struct tazu_h1_connection *connection);
uint64_t tazu_h1_connection_now(struct tazu_h1_connection *connection);
/* A clean end of the peer's side, as opposed to a failure or our own shutdown. */
bool tazu_h1_connection_is_clean_close(int error_code);
/* The stream being written or read (NULL for none), with the time each direction was busy. */
void tazu_h1_connection_set_outgoing_stream(struct tazu_h1_connection *connection, struct tazu_h1_stream *stream);
void tazu_h1_connection_set_incoming_stream(struct tazu_h1_connection *connection, struct tazu_h1_stream *stream);
/* A client reads responses in request order: the oldest stream becomes the incoming one. */
void tazu_h1_connection_client_update_incoming_stream(struct tazu_h1_connection *connection);
/* Stops either direction and, if |schedule_shutdown|, shuts the channel down with |error_code|. */
void tazu_h1_connection_stop(
    struct tazu_h1_connection *connection,
    bool stop_reading,
    bool stop_writing,
    bool schedule_shutdown,
    int error_code);

/* h1_connection_writer.c: the tasks of outgoing_stream_task and write_retry_task. */
void tazu_h1_connection_outgoing_stream_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);
void tazu_h1_connection_write_retry_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);

/* h1_connection_reader.c */
extern const struct tazu_h1_decoder_vtable tazu_h1_connection_decoder_vtable;
/* The peer's side closed cleanly: a response that runs to the end of input is whole now. */
void tazu_h1_connection_end_of_input(struct tazu_h1_connection *connection, int error_code);
/* Frees the front message of the read queue. */
void tazu_h1_connection_pop_read_message(struct tazu_h1_connection *connection);

struct tazu_crt_statistics_http1_channel *tazu_h1_connection_get_statistics(struct tazu_http_connection *connection);

struct tazu_h1_window_stats {
    size_t connection_window;
    size_t recent_window_increments;
    size_t buffer_capacity;
    size_t buffer_pending_bytes;
    uint64_t stream_window;
    bool has_incoming_stream;
};

/* Resets recent_window_increments. Channel thread only. */
struct tazu_h1_window_stats tazu_h1_connection_window_stats(struct tazu_http_connection *connection);

#ifdef __cplusplus
}
#endif

#endif
