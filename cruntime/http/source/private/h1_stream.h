#ifndef TAZU_HTTP_PRIVATE_H1_STREAM_H
#define TAZU_HTTP_PRIVATE_H1_STREAM_H

/* One request-response exchange on an HTTP/1.1 connection. Calls from user threads touch only synced_data, under the
 * connection's lock, and hand work over through the stream's own cross-thread task. */

#include "h1_encoder.h"
#include "request_response_impl.h"

#include <tazu/common/byte_buf.h>
#include <tazu/common/linked_list.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_h1_connection;

enum tazu_h1_stream_api_state {
    TAZU_H1_STREAM_API_STATE_INIT = 0,
    TAZU_H1_STREAM_API_STATE_ACTIVE = 1,
    TAZU_H1_STREAM_API_STATE_COMPLETE = 2,
};

struct tazu_h1_stream {
    struct tazu_http_stream base;
    struct tazu_linked_list_node node; /* in the connection's stream_list or new_client_stream_list */
    struct tazu_channel_task cross_thread_work_task;
    struct tazu_h1_encoder_message encoder_message;
    bool is_outgoing_message_done;
    bool is_incoming_message_done;
    bool is_incoming_head_done;
    bool is_final_stream;
    bool has_completed;
    struct tazu_byte_buf incoming_storage_buf; /* server: method and path text */

    struct {
        struct tazu_linked_list pending_chunk_list;
        uint64_t stream_window;
        bool has_outgoing_response;
    } thread_data;

    struct {
        struct tazu_h1_encoder_message pending_outgoing_response;
        struct tazu_linked_list pending_chunk_list;
        struct tazu_h1_trailer *pending_trailer;
        enum tazu_h1_stream_api_state api_state;
        uint64_t pending_window_update;
        bool is_cross_thread_work_task_scheduled;
        bool has_outgoing_response;
        bool using_chunked_encoding;
        bool has_final_chunk;
        bool has_added_trailer;
    } synced_data;
};

struct tazu_h1_stream *tazu_h1_stream_new_request(
    struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options);
struct tazu_h1_stream *tazu_h1_stream_new_request_handler(const struct tazu_http_request_handler_options *options);
int tazu_h1_stream_send_response(struct tazu_h1_stream *stream, struct tazu_http_message *response);

/* The stream table's activate and cancel, implemented by the connection. */
int tazu_h1_stream_activate(struct tazu_http_stream *stream);
void tazu_h1_stream_cancel(struct tazu_http_stream *stream, int error_code);

/* Channel thread: the request (client) or response (server) is fully written; starts the first-byte timer. */
void tazu_h1_stream_mark_outgoing_message_done(struct tazu_h1_stream *stream);
/* Channel thread: the first response byte has arrived. */
void tazu_h1_stream_cancel_first_byte_timeout(struct tazu_h1_stream *stream);
/* Channel thread, once: takes the stream off its list and reports on_metrics and on_complete. */
void tazu_h1_stream_complete(struct tazu_h1_stream *stream, int error_code);

#ifdef __cplusplus
}
#endif

#endif
