#ifndef TAZU_HTTP_PRIVATE_WEBSOCKET_HANDLER_H
#define TAZU_HTTP_PRIVATE_WEBSOCKET_HANDLER_H

/* The websocket channel handler's state, shared by websocket.c (incoming frames, pings, closing, the channel handler,
 * the public calls, creation) and websocket_writer.c (outgoing frames). */

#include "websocket_decoder.h"
#include "websocket_encoder.h"
#include "websocket_impl.h"

#include <tazu/common/linked_list.h>
#include <tazu/common/mutex.h>
#include <tazu/common/ref_count.h>
#include <tazu/io/channel.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAZU_WEBSOCKET_SPARE_FRAMES 16

struct tazu_websocket_outgoing_frame {
    struct tazu_websocket_send_frame_options def;
    struct tazu_linked_list_node node;
};

struct tazu_websocket_pong {
    struct tazu_byte_buf payload;
    struct tazu_byte_cursor remaining;
    uint8_t storage[TAZU_WEBSOCKET_MAX_CONTROL_PAYLOAD];
};

struct tazu_websocket {
    struct tazu_allocator *alloc;
    struct tazu_ref_count ref_count;
    struct tazu_channel_handler channel_handler;
    struct tazu_channel_slot *channel_slot;
    size_t initial_window_size;
    bool manual_window_update;

    void *user_data;
    tazu_websocket_on_incoming_frame_begin_fn *on_incoming_frame_begin;
    tazu_websocket_on_incoming_frame_payload_fn *on_incoming_frame_payload;
    tazu_websocket_on_incoming_frame_complete_fn *on_incoming_frame_complete;

    struct tazu_channel_task move_synced_data_to_thread_task;
    struct tazu_channel_task shutdown_channel_task;
    struct tazu_channel_task increment_read_window_task;
    struct tazu_channel_task waiting_on_payload_stream_task;
    struct tazu_channel_task close_timeout_task;

    bool is_server;
    struct tazu_websocket_encoder encoder;

    /* The channel's thread only. */
    struct {
        struct tazu_linked_list outgoing_frame_list;
        struct tazu_websocket_outgoing_frame *current_outgoing_frame;
        /* Encoded into the I/O message in flight, completed with its write. */
        struct tazu_linked_list write_completion_frames;
        struct tazu_websocket_decoder decoder;
        struct tazu_websocket_incoming_frame incoming_frame_storage;
        struct tazu_websocket_incoming_frame *current_incoming_frame;
        /* A ping's payload, to echo, or a close frame's, to check: at most 125 bytes, which the decoder enforces. */
        struct tazu_byte_buf incoming_control_payload;
        uint8_t control_payload_storage[TAZU_WEBSOCKET_MAX_CONTROL_PAYLOAD];
        uint8_t continuation_of_opcode;
        size_t incoming_message_window_update;
        struct tazu_channel_slot *last_known_right_slot;
        /* The pong queued and not yet begun: a later ping replaces its payload, so a peer that pings and never
         * reads makes no queue (RFC 6455 section 5.5.3 allows answering the latest ping only). */
        struct tazu_websocket_pong *queued_pong;
        bool is_reading_stopped;
        bool is_writing_stopped;
        bool is_shutting_down_and_waiting_for_close_frame_to_be_written;
        bool is_waiting_for_write_completion;
        bool is_waiting_on_payload_stream_task;
        bool is_midchannel_handler;
        int channel_shutdown_error_code;
        bool channel_shutdown_free_scarce_resources_immediately;
    } thread_data;

    /* Any thread, under the lock. */
    struct {
        struct tazu_mutex lock;
        struct tazu_linked_list outgoing_frame_list;
        /* Completed frames kept for the next sends (at most TAZU_WEBSOCKET_SPARE_FRAMES): a running connection's
         * sends allocate nothing. */
        struct tazu_linked_list spare_frames;
        size_t spare_frame_count;
        size_t window_increment_size;
        int send_frame_error_code;
        int shutdown_channel_task_error_code;
        bool is_shutdown_channel_task_scheduled;
        bool is_move_synced_data_to_thread_task_scheduled;
        bool is_midchannel_handler;
    } synced_data;
};

/* websocket.c */
void tazu_websocket_lock(struct tazu_websocket *websocket);
void tazu_websocket_unlock(struct tazu_websocket *websocket);
struct tazu_channel *tazu_websocket_channel(const struct tazu_websocket *websocket);
/* Channel thread: both directions are done; the channel's shutdown completes. */
void tazu_websocket_finish_shutdown(struct tazu_websocket *websocket);

/* websocket_writer.c */
/* Releases the spare frames; the websocket's last call. */
void tazu_websocket_release_spare_frames(struct tazu_websocket *websocket);
/* Queues a frame from any thread; |from_public_api| refuses it once the handler is a mid-channel one. Returns -1 with
 * the error raised, the frame then unqueued. */
int tazu_websocket_enqueue_frame(
    struct tazu_websocket *websocket, const struct tazu_websocket_send_frame_options *options, bool from_public_api);
/* Completes each frame of |list| (or |frame|) with |error_code| and frees it. */
void tazu_websocket_complete_outgoing_frame(
    struct tazu_websocket *websocket, struct tazu_websocket_outgoing_frame *frame, int error_code);
void tazu_websocket_complete_frame_list(
    struct tazu_websocket *websocket, struct tazu_linked_list *list, int error_code);
/* Channel thread: no further frame is written; later sends fail with |send_frame_error_code|. */
void tazu_websocket_stop_writing(struct tazu_websocket *websocket, int send_frame_error_code);
/* Channel thread: writes the next queued frames unless a write is in flight. */
void tazu_websocket_try_write_outgoing_frames(struct tazu_websocket *websocket);
/* The encoder's source of the current frame's payload. */
int tazu_websocket_encoder_stream_outgoing_payload(struct tazu_byte_buf *out, void *user_data);
/* The tasks of move_synced_data_to_thread_task and waiting_on_payload_stream_task. */
void tazu_websocket_move_synced_data_to_thread_task(
    struct tazu_channel_task *task, void *arg, enum tazu_task_status status);
void tazu_websocket_waiting_on_payload_stream_task(
    struct tazu_channel_task *task, void *arg, enum tazu_task_status status);

#ifdef __cplusplus
}
#endif

#endif
