#ifndef TAZU_HTTP_PRIVATE_H2_CONNECTION_H
#define TAZU_HTTP_PRIVATE_H2_CONNECTION_H

/* The HTTP/2 connection: the channel handler that speaks HTTP/2 over one channel. Calls from other threads touch only
 * synced_data under the lock and hand their work to the channel thread through one cross-thread task; everything in
 * thread_data, the frame decoder, the encoder and the frame queues belong to the channel thread. Only client
 * connections carry requests: a server connection exchanges the preface and SETTINGS and fails at the first request
 * header block. */

#include "connection_impl.h"
#include "h2_decoder.h"
#include "h2_frames.h"

#include <tazu/common/cache.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/mutex.h>
#include <tazu/http/statistics.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_h2_stream;

/* Settings tables are indexed by setting id; index 0 is no setting. */
#define TAZU_H2_SETTINGS_TABLE_SIZE TAZU_HTTP2_SETTINGS_END_RANGE

/* A peer that floods PING or SETTINGS while not reading our answers: once this many ACK frames wait in the outgoing
 * queue the connection ends with ENHANCE_YOUR_CALM. */
#define TAZU_H2_MAX_QUEUED_ACK_FRAMES 1000
/* A body stream with nothing ready is asked again after this long. */
#define TAZU_H2_STALLED_BODY_RETRY_MS 10

struct tazu_h2_pending_settings {
    struct tazu_http2_setting *settings_array;
    size_t num_settings;
    struct tazu_linked_list_node node;
    void *user_data;
    tazu_http2_on_change_settings_complete_fn *on_completed;
};

struct tazu_h2_pending_ping {
    uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE];
    uint64_t started_time;
    struct tazu_linked_list_node node;
    void *user_data;
    tazu_http2_on_ping_complete_fn *on_completed;
};

struct tazu_h2_pending_goaway {
    bool allow_more_streams;
    uint32_t http2_error;
    struct tazu_byte_cursor debug_data;
    struct tazu_linked_list_node node;
};

struct tazu_h2_connection {
    struct tazu_http_connection base;

    tazu_http2_on_goaway_received_fn *on_goaway_received;
    tazu_http2_on_remote_settings_change_fn *on_remote_settings_change;

    struct tazu_channel_task cross_thread_work_task;
    struct tazu_channel_task outgoing_frames_task;
    /* Puts streams whose bodies had nothing ready back among the writers. */
    struct tazu_channel_task stalled_body_retry_task;
    /* Ends the wait for the GOAWAY of a shutdown: a peer that reads nothing holds no channel. */
    struct tazu_channel_task goaway_timeout_task;

    bool conn_manual_window_management;

    struct tazu_h2_decoder *decoder;
    struct tazu_h2_frame_encoder encoder;

    struct {
        bool is_reading_stopped;
        bool is_writing_stopped;
        bool is_outgoing_frames_task_active;
        bool preface_pending; /* a client's connection preface, written ahead of the first frames */
        bool is_stalled_body_retry_scheduled;

        uint32_t settings_peer[TAZU_H2_SETTINGS_TABLE_SIZE];
        uint32_t settings_self[TAZU_H2_SETTINGS_TABLE_SIZE];

        struct tazu_linked_list pending_settings_queue;
        struct tazu_linked_list pending_ping_queue;

        uint32_t latest_peer_initiated_stream_id;

        struct tazu_hash_table active_streams_map;
        /* The stream of active_streams_map found last: a frame's callbacks (each header, each DATA piece, its end)
         * all ask for the same one. Cleared when that stream leaves the map. */
        struct tazu_h2_stream *last_found_stream;

        /* A stream is in at most one of these. */
        struct tazu_linked_list outgoing_streams_list;
        struct tazu_linked_list stalled_window_streams_list;
        struct tazu_linked_list waiting_streams_list;
        struct tazu_linked_list stalled_body_streams_list;

        struct tazu_linked_list outgoing_frames_queue;
        size_t queued_ack_frames;

        struct tazu_cache *closed_streams;

        size_t window_size_peer;
        size_t window_size_self;

        uint32_t goaway_received_last_stream_id;
        uint32_t goaway_sent_last_stream_id;

        struct tazu_h2_frame *current_outgoing_frame;
        struct tazu_h2_pending_settings *init_pending_settings;

        int channel_shutdown_error_code;
        bool channel_shutdown_immediately;
        bool channel_shutdown_waiting_for_goaway_to_be_written;

        struct tazu_crt_statistics_http2_channel stats;
        uint64_t outgoing_timestamp_ns;
        uint64_t incoming_timestamp_ns;
    } thread_data;

    struct {
        struct tazu_mutex lock;
        struct tazu_linked_list pending_stream_list;
        struct tazu_linked_list pending_frame_list;
        struct tazu_linked_list pending_settings_list;
        struct tazu_linked_list pending_ping_list;
        struct tazu_linked_list pending_goaway_list;
        bool is_cross_thread_work_task_scheduled;
        uint64_t window_update_size;
        bool is_open;
        int new_stream_error_code;
        uint32_t goaway_sent_last_stream_id;
        uint32_t goaway_sent_http2_error_code;
        uint32_t goaway_received_last_stream_id;
        uint32_t goaway_received_http2_error_code;
        uint32_t settings_peer[TAZU_H2_SETTINGS_TABLE_SIZE];
        uint32_t settings_self[TAZU_H2_SETTINGS_TABLE_SIZE];
    } synced_data;
};

/* A connection not yet installed in a channel, or NULL with the error raised. */
struct tazu_http_connection *tazu_http_connection_new_http2_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options);
struct tazu_http_connection *tazu_http_connection_new_http2_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options);

void tazu_h2_connection_lock(struct tazu_h2_connection *connection);
void tazu_h2_connection_unlock(struct tazu_h2_connection *connection);

/* ---- channel thread ---- */

/* Appends |frame| to the outgoing queue; a high-priority frame (PING ACK) goes ahead of every frame not yet started. */
void tazu_h2_connection_enqueue_outgoing_frame(struct tazu_h2_connection *connection, struct tazu_h2_frame *frame);
/* Starts the writer unless it runs already. */
void tazu_h2_try_write_outgoing_frames(struct tazu_h2_connection *connection);
/* Completes |stream| and remembers its id as closed in the given way; -1 when it cannot be remembered. */
int tazu_h2_connection_on_stream_closed(
    struct tazu_h2_connection *connection, struct tazu_h2_stream *stream, int closed_when, int error_code);
/* Refuses a promised stream: RST_STREAM and the id remembered as reset by us. */
int tazu_h2_connection_send_rst_and_close_reserved_stream(
    struct tazu_h2_connection *connection, uint32_t stream_id, uint32_t h2_error_code);
/* Nothing more can be written: the channel shuts down with |error_code|. */
void tazu_h2_connection_shutdown_due_to_write_err(struct tazu_h2_connection *connection, int error_code);
/* The stream table's activate slot. */
int tazu_h2_stream_activate(struct tazu_http_stream *stream);

/* ---- shared by the connection's sources: h2_connection.c (stopping, closing streams, GOAWAY, the channel handler,
 * creation), h2_connection_writer.c, h2_connection_frames.c, h2_connection_flow_control.c, h2_connection_settings.c,
 * h2_connection_cross_thread.c ---- */

/* Logs at |level| about |stream|, with its id, connection and state. */
#define TAZU_H2_CONNECTION_STREAM_LOGF(level, stream, fmt, ...)                                                        \
    TAZU_LOGF(                                                                                                         \
        level,                                                                                                         \
        TAZU_LS_HTTP_STREAM,                                                                                           \
        "id=%u connection=%p state=%s: " fmt,                                                                          \
        (stream)->base.id,                                                                                             \
        (void *)(stream)->base.owning_connection,                                                                      \
        tazu_h2_stream_state_to_str((stream)->thread_data.state),                                                      \
        __VA_ARGS__)

/* h2_connection.c */
void tazu_h2_connection_add_elapsed_ms(uint64_t *counter, uint64_t earlier_ns, uint64_t later_ns);
void tazu_h2_connection_finish_shutdown(struct tazu_h2_connection *connection);
struct tazu_channel *tazu_h2_connection_channel(struct tazu_h2_connection *connection);
bool tazu_h2_connection_is_server(const struct tazu_h2_connection *connection);
uint64_t tazu_h2_connection_now(struct tazu_h2_connection *connection);
void tazu_h2_connection_remove_from_lists(struct tazu_h2_stream *stream);
void tazu_h2_connection_send_goaway(
    struct tazu_h2_connection *connection,
    uint32_t h2_error_code,
    bool allow_more_streams,
    const struct tazu_byte_cursor *debug_data);
void tazu_h2_connection_stop(
    struct tazu_h2_connection *connection,
    bool stop_reading,
    bool stop_writing,
    bool schedule_shutdown,
    int error_code);
void tazu_h2_connection_stream_complete(
    struct tazu_h2_connection *connection, struct tazu_h2_stream *stream, int error_code);
struct tazu_h2_stream *tazu_h2_connection_stream_from_node(struct tazu_linked_list_node *node);

/* h2_connection_writer.c */
struct tazu_h2err tazu_h2_connection_enqueue_ack(struct tazu_h2_connection *connection, struct tazu_h2_frame *frame);
void tazu_h2_connection_goaway_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);
void tazu_h2_connection_outgoing_frames_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);
void tazu_h2_connection_stalled_body_retry_task(
    struct tazu_channel_task *task, void *arg, enum tazu_task_status status);

/* h2_connection_frames.c */
extern const struct tazu_h2_decoder_vtable tazu_h2_connection_decoder_vtable;
struct tazu_h2err tazu_h2_connection_get_active_stream_for_incoming_frame(
    struct tazu_h2_connection *connection,
    uint32_t stream_id,
    enum tazu_h2_frame_type frame_type,
    struct tazu_h2_stream **out_stream);
int tazu_h2_connection_handler_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message);

/* h2_connection_flow_control.c */
struct tazu_h2err
tazu_h2_connection_change_stream_windows(struct tazu_h2_connection *connection, int32_t change, bool self);
struct tazu_h2err tazu_h2_connection_decoder_on_window_update(uint32_t stream_id, uint32_t increment, void *userdata);
void tazu_h2_connection_resume_window_stalled_streams(struct tazu_h2_connection *connection);
void tazu_h2_connection_update_window(struct tazu_http_connection *connection_base, uint32_t increment_size);

/* h2_connection_settings.c */
int tazu_h2_connection_change_settings(
    struct tazu_http_connection *connection_base,
    const struct tazu_http2_setting *settings_array,
    size_t num_settings,
    tazu_http2_on_change_settings_complete_fn *on_completed,
    void *user_data);
struct tazu_h2err tazu_h2_connection_decoder_on_settings(
    const struct tazu_http2_setting *settings_array, size_t num_settings, void *userdata);
struct tazu_h2err tazu_h2_connection_decoder_on_settings_ack(void *userdata);
void tazu_h2_connection_get_local_settings(
    const struct tazu_http_connection *connection_base,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]);
void tazu_h2_connection_get_remote_settings(
    const struct tazu_http_connection *connection_base,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]);

/* h2_connection_cross_thread.c */
void tazu_h2_connection_cross_thread_work_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);
int tazu_h2_connection_queue_frame_with_record(
    struct tazu_h2_connection *connection,
    struct tazu_h2_frame *frame,
    struct tazu_linked_list *records,
    struct tazu_linked_list_node *record_node,
    void *record,
    const char *what);
void tazu_h2_connection_schedule_cross_thread_work(struct tazu_h2_connection *connection);
void tazu_h2_connection_schedule_cross_thread_work_locked(struct tazu_h2_connection *connection, bool *schedule);
void tazu_h2_connection_take_cross_thread_work(struct tazu_h2_connection *connection, bool from_task);

#ifdef __cplusplus
}
#endif

#endif
