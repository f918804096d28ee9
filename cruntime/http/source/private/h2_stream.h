#ifndef TAZU_HTTP_PRIVATE_H2_STREAM_H
#define TAZU_HTTP_PRIVATE_H2_STREAM_H

/* One client request and its response over an HTTP/2 connection. Calls from user threads touch only synced_data under
 * the stream's lock (during activation the connection's lock after it) and hand their work to the channel thread
 * through the stream's own cross-thread task; the state, the windows and the queued writes belong to the channel
 * thread. */

#include "h2_frames.h"
#include "request_response_impl.h"

#include <tazu/common/linked_list.h>
#include <tazu/common/mutex.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_h2_connection;

enum tazu_h2_stream_state {
    TAZU_H2_STREAM_STATE_IDLE,
    TAZU_H2_STREAM_STATE_RESERVED_LOCAL,
    TAZU_H2_STREAM_STATE_RESERVED_REMOTE,
    TAZU_H2_STREAM_STATE_OPEN,
    TAZU_H2_STREAM_STATE_HALF_CLOSED_LOCAL,
    TAZU_H2_STREAM_STATE_HALF_CLOSED_REMOTE,
    TAZU_H2_STREAM_STATE_CLOSED,
    TAZU_H2_STREAM_STATE_COUNT,
};

enum tazu_h2_stream_api_state {
    TAZU_H2_STREAM_API_STATE_INIT,
    TAZU_H2_STREAM_API_STATE_ACTIVE,
    TAZU_H2_STREAM_API_STATE_COMPLETE,
};

enum tazu_h2_stream_closed_when {
    TAZU_H2_STREAM_CLOSED_UNKNOWN,
    TAZU_H2_STREAM_CLOSED_WHEN_BOTH_SIDES_END_STREAM,
    TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_RECEIVED,
    TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT,
};

enum tazu_h2_stream_body_state {
    TAZU_H2_STREAM_BODY_STATE_NONE,
    TAZU_H2_STREAM_BODY_STATE_WAITING_WRITES,
    TAZU_H2_STREAM_BODY_STATE_ONGOING,
};

enum tazu_h2_data_encode_status {
    TAZU_H2_DATA_ENCODE_COMPLETE,
    TAZU_H2_DATA_ENCODE_ONGOING,
    TAZU_H2_DATA_ENCODE_ONGOING_BODY_STREAM_STALLED,
    TAZU_H2_DATA_ENCODE_ONGOING_WAITING_FOR_WRITES,
    TAZU_H2_DATA_ENCODE_ONGOING_WINDOW_STALLED,
};

/* Below this many bytes of send window a stream sends no DATA. */
#define TAZU_H2_MIN_WINDOW_SIZE 256

struct tazu_h2_stream_data_write {
    struct tazu_linked_list_node node;
    struct tazu_input_stream *data_source;
    tazu_http2_stream_write_data_complete_fn *on_complete;
    void *user_data;
    bool end_stream;
};

struct tazu_h2_stream {
    struct tazu_http_stream base;
    struct tazu_linked_list_node node; /* in one list of the connection */
    struct tazu_channel_task cross_thread_work_task;

    struct {
        enum tazu_h2_stream_state state;
        int32_t window_size_peer;
        int64_t window_size_self;
        struct tazu_http_message *outgoing_message;
        struct tazu_linked_list outgoing_writes;
        bool received_main_headers;
        bool content_length_received;
        int64_t incoming_content_length;
        uint64_t incoming_data_length;
        bool waiting_for_writes;
        bool body_stall_logged; /* the current stall of the body stream has been reported */
    } thread_data;

    struct {
        struct tazu_mutex lock;
        bool is_cross_thread_work_task_scheduled;
        uint64_t window_update_size;
        struct tazu_h2err reset_error;
        bool reset_called;
        bool manual_write_ended;
        enum tazu_h2_stream_api_state api_state;
        struct tazu_linked_list pending_write_list;
    } synced_data;

    bool manual_write;
    int64_t sent_reset_error_code;
    int64_t received_reset_error_code;
};

const char *tazu_h2_stream_state_to_str(enum tazu_h2_stream_state state);

/* NULL with the error raised. */
struct tazu_h2_stream *tazu_h2_stream_new_request(
    struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options);

/* Channel thread: the connection takes the stream over; its HEADERS frame is queued. */
int tazu_h2_stream_on_activated(struct tazu_h2_stream *stream, enum tazu_h2_stream_body_state *body_state);
/* At most one DATA frame into |output|. */
int tazu_h2_stream_encode_data_frame(
    struct tazu_h2_stream *stream,
    struct tazu_h2_frame_encoder *encoder,
    struct tazu_byte_buf *output,
    int *data_encode_status);
struct tazu_h2err tazu_h2_stream_window_size_change(struct tazu_h2_stream *stream, int32_t size_changed, bool self);
/* Channel thread, once: queued writes are cancelled, then on_metrics and on_complete. */
void tazu_h2_stream_complete(struct tazu_h2_stream *stream, int error_code);
enum tazu_h2_stream_state tazu_h2_stream_get_state(const struct tazu_h2_stream *stream);

struct tazu_h2err tazu_h2_stream_on_decoder_headers_begin(struct tazu_h2_stream *stream);
struct tazu_h2err tazu_h2_stream_on_decoder_headers_i(
    struct tazu_h2_stream *stream,
    const struct tazu_http_header *header,
    enum tazu_http_header_name name_enum,
    enum tazu_http_header_block block_type);
struct tazu_h2err tazu_h2_stream_on_decoder_headers_end(
    struct tazu_h2_stream *stream, bool malformed, enum tazu_http_header_block block_type);
struct tazu_h2err tazu_h2_stream_on_decoder_push_promise(struct tazu_h2_stream *stream, uint32_t promised_stream_id);
struct tazu_h2err tazu_h2_stream_on_decoder_data_begin(
    struct tazu_h2_stream *stream, uint32_t payload_len, uint32_t total_padding_bytes, bool end_stream);
struct tazu_h2err tazu_h2_stream_on_decoder_data_i(struct tazu_h2_stream *stream, struct tazu_byte_cursor data);
struct tazu_h2err tazu_h2_stream_on_decoder_window_update(
    struct tazu_h2_stream *stream, uint32_t window_size_increment, bool *window_resume);
struct tazu_h2err tazu_h2_stream_on_decoder_end_stream(struct tazu_h2_stream *stream);
struct tazu_h2err tazu_h2_stream_on_decoder_rst_stream(struct tazu_h2_stream *stream, uint32_t h2_error_code);

#ifdef __cplusplus
}
#endif

#endif
