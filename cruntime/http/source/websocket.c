/* The websocket channel handler: incoming frames through the decoder to the user's callbacks, outgoing frames
 * queued from any thread and written one I/O message at a time through the encoder, pings answered, the closing
 * sequence, and the conversion into a mid-channel handler that carries binary payloads for a further handler. */

#include "private/websocket_decoder.h"
#include "private/websocket_encoder.h"
#include "private/websocket_impl.h"

#include <tazu/common/device_random.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/utf8.h>
#include <tazu/http/http.h>
#include <tazu/io/channel.h>

#include <string.h>

#define S_CLOSE_TIMEOUT_NS 1000000000ULL

struct s_outgoing_frame {
    struct tazu_websocket_send_frame_options def;
    struct tazu_linked_list_node node;
};

struct s_pong {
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
        struct s_outgoing_frame *current_outgoing_frame;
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
        struct s_pong *queued_pong;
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
        size_t window_increment_size;
        int send_frame_error_code;
        int shutdown_channel_task_error_code;
        bool is_shutdown_channel_task_scheduled;
        bool is_move_synced_data_to_thread_task_scheduled;
        bool is_midchannel_handler;
    } synced_data;
};

static void s_lock(struct tazu_websocket *websocket) {
    int err = tazu_mutex_lock(&websocket->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

static void s_unlock(struct tazu_websocket *websocket) {
    int err = tazu_mutex_unlock(&websocket->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

static struct tazu_channel *s_channel(const struct tazu_websocket *websocket) {
    return websocket->channel_slot->channel;
}

static void s_finish_shutdown(struct tazu_websocket *websocket);
static void s_try_write_outgoing_frames(struct tazu_websocket *websocket);

/* ---- outgoing frames ---- */

static void
s_complete_outgoing_frame(struct tazu_websocket *websocket, struct s_outgoing_frame *frame, int error_code) {
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Completed outgoing frame=%p opcode=%hhu(%s) payload-length=%llu with error_code %d (%s).",
        (void *)websocket,
        (void *)frame,
        frame->def.opcode,
        tazu_websocket_opcode_str(frame->def.opcode),
        (unsigned long long)frame->def.payload_length,
        error_code,
        tazu_error_name(error_code));
    if (frame->def.on_complete != NULL) {
        frame->def.on_complete(websocket, error_code, frame->def.user_data);
    }
    tazu_mem_release(websocket->alloc, frame);
}

static void s_complete_frame_list(struct tazu_websocket *websocket, struct tazu_linked_list *list, int error_code) {
    while (!tazu_linked_list_empty(list)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(list);
        s_complete_outgoing_frame(websocket, TAZU_CONTAINER_OF(node, struct s_outgoing_frame, node), error_code);
    }
}

static int s_send_frame(
    struct tazu_websocket *websocket, const struct tazu_websocket_send_frame_options *options, bool from_public_api) {
    if (options->payload_length > 0 && options->stream_outgoing_payload == NULL && options->payload == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Invalid frame options, a payload or its streaming function required when payload length is "
            "non-zero.",
            (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* The encoder would refuse it; refusing it here keeps the connection. */
    if (!tazu_websocket_is_data_frame(options->opcode) &&
        options->payload_length > TAZU_WEBSOCKET_MAX_CONTROL_PAYLOAD) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Invalid frame options, a control frame carries at most 125 bytes.",
            (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct s_outgoing_frame *frame = tazu_mem_calloc(websocket->alloc, 1, sizeof(struct s_outgoing_frame));
    frame->def = *options;

    int send_error = 0;
    bool schedule_task = false;
    s_lock(websocket);
    if (from_public_api && websocket->synced_data.is_midchannel_handler) {
        send_error = TAZU_ERROR_HTTP_WEBSOCKET_IS_MIDCHANNEL_HANDLER;
    } else if (websocket->synced_data.send_frame_error_code != 0) {
        send_error = websocket->synced_data.send_frame_error_code;
    } else {
        tazu_linked_list_push_back(&websocket->synced_data.outgoing_frame_list, &frame->node);
        if (!websocket->synced_data.is_move_synced_data_to_thread_task_scheduled) {
            websocket->synced_data.is_move_synced_data_to_thread_task_scheduled = true;
            schedule_task = true;
        }
    }
    s_unlock(websocket);

    if (send_error != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Cannot send frame, error %d (%s).",
            (void *)websocket,
            send_error,
            tazu_error_name(send_error));
        tazu_mem_release(websocket->alloc, frame);
        return tazu_raise_error(send_error);
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Enqueuing outgoing frame with opcode=%hhu(%s) length=%llu fin=%s",
        (void *)websocket,
        options->opcode,
        tazu_websocket_opcode_str(options->opcode),
        (unsigned long long)options->payload_length,
        options->fin ? "T" : "F");
    if (schedule_task) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Scheduling synced data task.", (void *)websocket);
        tazu_channel_schedule_task_now(s_channel(websocket), &websocket->move_synced_data_to_thread_task);
    }
    return 0;
}

int tazu_websocket_send_frame(
    struct tazu_websocket *websocket, const struct tazu_websocket_send_frame_options *options) {
    return s_send_frame(websocket, options, true);
}

static void s_move_synced_data_to_thread_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket *websocket = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    struct tazu_linked_list moved;
    tazu_linked_list_init(&moved);
    s_lock(websocket);
    tazu_linked_list_swap_contents(&moved, &websocket->synced_data.outgoing_frame_list);
    websocket->synced_data.is_move_synced_data_to_thread_task_scheduled = false;
    s_unlock(websocket);
    tazu_linked_list_move_all_back(&websocket->thread_data.outgoing_frame_list, &moved);
    s_try_write_outgoing_frames(websocket);
}

static void s_stop_writing(struct tazu_websocket *websocket, int send_frame_error_code) {
    if (websocket->thread_data.is_writing_stopped) {
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Websocket will send no more data, future attempts to send will get error %d (%s).",
        (void *)websocket,
        send_frame_error_code,
        tazu_error_name(send_frame_error_code));
    websocket->thread_data.is_writing_stopped = true;
    s_lock(websocket);
    websocket->synced_data.send_frame_error_code = send_frame_error_code;
    s_unlock(websocket);
}

static void s_shutdown_due_to_write_err(struct tazu_websocket *websocket, int error_code) {
    s_stop_writing(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    if (websocket->thread_data.current_outgoing_frame != NULL) {
        struct s_outgoing_frame *frame = websocket->thread_data.current_outgoing_frame;
        websocket->thread_data.current_outgoing_frame = NULL;
        s_complete_outgoing_frame(websocket, frame, error_code);
    }
    if (websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written) {
        s_finish_shutdown(websocket);
        return;
    }
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Closing websocket due to failure during write, error %d (%s).",
        (void *)websocket,
        error_code,
        tazu_error_name(error_code));
    tazu_channel_shutdown(s_channel(websocket), error_code);
}

static int s_encoder_stream_outgoing_payload(struct tazu_byte_buf *out, void *user_data) {
    struct tazu_websocket *websocket = user_data;
    struct s_outgoing_frame *frame = websocket->thread_data.current_outgoing_frame;
    if (!frame->def.stream_outgoing_payload(websocket, out, frame->def.user_data)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Outgoing payload callback has reported a failure.", (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    }
    return 0;
}

static void s_on_io_message_written(
    struct tazu_channel *channel, struct tazu_io_message *message, int error_code, void *user_data) {
    (void)channel;
    (void)message;
    struct tazu_websocket *websocket = user_data;
    websocket->thread_data.is_waiting_for_write_completion = false;
    s_complete_frame_list(websocket, &websocket->thread_data.write_completion_frames, error_code);
    if (error_code == 0) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: tazu_io_message written to socket, sending more data...",
            (void *)websocket);
        s_try_write_outgoing_frames(websocket);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: tazu_io_message did not finish writing to socket, error %d (%s).",
        (void *)websocket,
        error_code,
        tazu_error_name(error_code));
    s_shutdown_due_to_write_err(websocket, error_code);
}

/* Takes the next queued frame into the encoder; -1 with the error raised. */
static int s_start_next_frame(struct tazu_websocket *websocket) {
    struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&websocket->thread_data.outgoing_frame_list);
    struct s_outgoing_frame *frame = TAZU_CONTAINER_OF(node, struct s_outgoing_frame, node);
    websocket->thread_data.current_outgoing_frame = frame;
    if (frame->def.opcode == TAZU_WEBSOCKET_OPCODE_PONG && frame->def.user_data == websocket->thread_data.queued_pong) {
        /* Its payload is fixed from here on: the next ping queues a pong of its own. */
        struct s_pong *pong = websocket->thread_data.queued_pong;
        websocket->thread_data.queued_pong = NULL;
        frame->def.payload_length = pong->payload.len;
        pong->remaining = tazu_byte_cursor_from_buf(&pong->payload);
    }

    struct tazu_websocket_frame header = {
        .fin = frame->def.fin,
        .opcode = frame->def.opcode,
        .payload_length = frame->def.payload_length,
        .masked = !websocket->is_server,
    };
    if (header.masked) {
        struct tazu_byte_buf key = tazu_byte_buf_from_empty_array(header.masking_key, sizeof(header.masking_key));
        if (tazu_device_random_buffer(&key)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Failed to derive masking key, error %d (%s).",
                (void *)websocket,
                tazu_last_error(),
                tazu_error_name(tazu_last_error()));
            return -1;
        }
    }
    if (tazu_websocket_encoder_start_frame_with_payload(&websocket->encoder, &header, frame->def.payload)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Failed to start frame encoding, error %d (%s).",
            (void *)websocket,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Start writing frame=%p opcode=%hhu(%s) payload-length=%llu.",
        (void *)websocket,
        (void *)frame,
        frame->def.opcode,
        tazu_websocket_opcode_str(frame->def.opcode),
        (unsigned long long)frame->def.payload_length);
    return 0;
}

static void s_waiting_on_payload_stream_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket *websocket = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    websocket->thread_data.is_waiting_on_payload_stream_task = false;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET, "id=%p: Done waiting for payload stream, sending more data...", (void *)websocket);
    s_try_write_outgoing_frames(websocket);
}

static void s_try_write_outgoing_frames(struct tazu_websocket *websocket) {
    if (websocket->thread_data.current_outgoing_frame == NULL &&
        tazu_linked_list_empty(&websocket->thread_data.outgoing_frame_list)) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: No data to write at this time.", (void *)websocket);
        return;
    }
    if (websocket->thread_data.is_waiting_for_write_completion) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Waiting until outstanding tazu_io_message is written to socket before sending more data.",
            (void *)websocket);
        return;
    }
    if (websocket->thread_data.is_writing_stopped) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Websocket is no longer sending data.", (void *)websocket);
        return;
    }

    struct tazu_io_message *message = tazu_channel_slot_acquire_max_message_for_write(websocket->channel_slot);
    if (message == NULL) {
        int error_code = tazu_last_error();
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Failed acquire message from pool, error %d (%s).",
            (void *)websocket,
            error_code,
            tazu_error_name(error_code));
        s_shutdown_due_to_write_err(websocket, error_code);
        return;
    }
    message->on_completion = s_on_io_message_written;
    message->user_data = websocket;

    bool wrote_close_frame = false;
    for (;;) {
        if (websocket->thread_data.current_outgoing_frame == NULL) {
            if (tazu_linked_list_empty(&websocket->thread_data.outgoing_frame_list)) {
                TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: No more frames to write.", (void *)websocket);
                break;
            }
            if (s_start_next_frame(websocket)) {
                goto on_error;
            }
        } else {
            struct s_outgoing_frame *frame = websocket->thread_data.current_outgoing_frame;
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Resuming write of frame=%p opcode=%hhu(%s) payload-length=%llu.",
                (void *)websocket,
                (void *)frame,
                frame->def.opcode,
                tazu_websocket_opcode_str(frame->def.opcode),
                (unsigned long long)frame->def.payload_length);
        }
        if (tazu_websocket_encoder_process(&websocket->encoder, &message->message_data)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Frame encoding failed with error %d (%s).",
                (void *)websocket,
                tazu_last_error(),
                tazu_error_name(tazu_last_error()));
            goto on_error;
        }
        if (tazu_websocket_encoder_is_frame_in_progress(&websocket->encoder)) {
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Outgoing frame still in progress, but no more data can be written at this time.",
                (void *)websocket);
            break;
        }
        struct s_outgoing_frame *done = websocket->thread_data.current_outgoing_frame;
        websocket->thread_data.current_outgoing_frame = NULL;
        tazu_linked_list_push_back(&websocket->thread_data.write_completion_frames, &done->node);
        if (done->def.opcode == TAZU_WEBSOCKET_OPCODE_CLOSE) {
            wrote_close_frame = true;
            break;
        }
    }

    if (message->message_data.len == 0) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Reading from payload stream would block, will try again later.",
            (void *)websocket);
        if (!websocket->thread_data.is_waiting_on_payload_stream_task) {
            websocket->thread_data.is_waiting_on_payload_stream_task = true;
            tazu_channel_schedule_task_now(s_channel(websocket), &websocket->waiting_on_payload_stream_task);
        }
        tazu_mem_release(message->allocator, message);
        return;
    }
    if (wrote_close_frame) {
        s_stop_writing(websocket, TAZU_ERROR_HTTP_WEBSOCKET_CLOSE_FRAME_SENT);
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Sending tazu_io_message of size %zu in write direction.",
        (void *)websocket,
        message->message_data.len);
    websocket->thread_data.is_waiting_for_write_completion = true;
    if (tazu_channel_slot_send_message(websocket->channel_slot, message, TAZU_CHANNEL_DIR_WRITE)) {
        websocket->thread_data.is_waiting_for_write_completion = false;
        int error_code = tazu_last_error();
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Failed to send message in write direction, error %d (%s).",
            (void *)websocket,
            error_code,
            tazu_error_name(error_code));
        tazu_mem_release(message->allocator, message);
        /* The frames in the message never went out. */
        s_complete_frame_list(websocket, &websocket->thread_data.write_completion_frames, error_code);
        s_shutdown_due_to_write_err(websocket, error_code);
        return;
    }
    if (wrote_close_frame && websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: CLOSE frame sent, finishing handler shutdown sequence.", (void *)websocket);
        s_finish_shutdown(websocket);
    }
    return;

on_error : {
    int error_code = tazu_last_error();
    tazu_mem_release(message->allocator, message);
    s_complete_frame_list(websocket, &websocket->thread_data.write_completion_frames, error_code);
    s_shutdown_due_to_write_err(websocket, error_code);
}
}

/* ---- incoming frames ---- */

static void s_stop_reading(struct tazu_websocket *websocket) {
    if (websocket->thread_data.is_reading_stopped) {
        return;
    }
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Websocket will ignore any further read data.", (void *)websocket);
    websocket->thread_data.is_reading_stopped = true;
    /* Keep the socket draining, so that the peer's close is seen. */
    tazu_channel_slot_increment_read_window(websocket->channel_slot, SIZE_MAX);
}

static bool s_stream_pong(struct tazu_websocket *websocket, struct tazu_byte_buf *out, void *user_data) {
    (void)websocket;
    struct s_pong *pong = user_data;
    size_t room = out->capacity - out->len;
    struct tazu_byte_cursor piece =
        tazu_byte_cursor_advance(&pong->remaining, room < pong->remaining.len ? room : pong->remaining.len);
    return tazu_byte_buf_append(out, &piece) == 0;
}

static void s_pong_complete(struct tazu_websocket *websocket, int error_code, void *user_data) {
    (void)error_code;
    if (websocket->thread_data.queued_pong == user_data) {
        websocket->thread_data.queued_pong = NULL; /* completed unsent, in shutdown */
    }
    tazu_mem_release(websocket->alloc, user_data);
}

static void s_copy_ping_payload(struct tazu_websocket *websocket, struct s_pong *pong) {
    pong->payload = tazu_byte_buf_from_empty_array(pong->storage, sizeof(pong->storage));
    struct tazu_byte_cursor ping = tazu_byte_cursor_from_buf(&websocket->thread_data.incoming_control_payload);
    tazu_byte_buf_append(&pong->payload, &ping);
    pong->remaining = tazu_byte_cursor_from_buf(&pong->payload);
}

static void s_send_pong(struct tazu_websocket *websocket) {
    if (websocket->thread_data.queued_pong != NULL) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: A pong is still queued, it answers the latest ping.", (void *)websocket);
        s_copy_ping_payload(websocket, websocket->thread_data.queued_pong);
        return;
    }
    struct s_pong *pong = tazu_mem_calloc(websocket->alloc, 1, sizeof(struct s_pong));
    s_copy_ping_payload(websocket, pong);
    struct tazu_websocket_send_frame_options options = {
        .payload_length = pong->payload.len, /* taken again when the frame begins */
        .user_data = pong,
        .stream_outgoing_payload = s_stream_pong,
        .on_complete = s_pong_complete,
        .opcode = TAZU_WEBSOCKET_OPCODE_PONG,
        .fin = true,
    };
    if (s_send_frame(websocket, &options, false)) {
        tazu_mem_release(websocket->alloc, pong);
        return;
    }
    websocket->thread_data.queued_pong = pong;
}

static bool s_is_valid_close_code(uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

/* An empty payload, or a code that may be sent followed by a UTF-8 reason (RFC 6455 section 7.4). */
static int s_check_close_payload(struct tazu_websocket *websocket) {
    struct tazu_byte_cursor payload = tazu_byte_cursor_from_buf(&websocket->thread_data.incoming_control_payload);
    if (payload.len == 0) {
        return 0;
    }
    if (payload.len == 1) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received CLOSE frame with a 1-byte payload", (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR);
    }
    uint16_t code = (uint16_t)((payload.ptr[0] << 8) | payload.ptr[1]);
    if (!s_is_valid_close_code(code)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received CLOSE frame with invalid code %u", (void *)websocket, code);
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR);
    }
    tazu_byte_cursor_advance(&payload, 2);
    if (tazu_decode_utf8(payload, NULL)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received CLOSE frame whose reason is not UTF-8", (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR);
    }
    return 0;
}

/* Completes the incoming frame; -1 with the error raised when the frame breaks the protocol (the frame then stays
 * in progress) or the user's callback fails. */
static int s_complete_incoming_frame(struct tazu_websocket *websocket, int error_code) {
    struct tazu_websocket_incoming_frame *frame = websocket->thread_data.current_incoming_frame;
    if (error_code == 0) {
        if (frame->opcode == TAZU_WEBSOCKET_OPCODE_PING && !websocket->thread_data.is_writing_stopped) {
            s_send_pong(websocket);
        } else if (frame->opcode == TAZU_WEBSOCKET_OPCODE_CLOSE) {
            if (s_check_close_payload(websocket)) {
                return -1;
            }
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Close frame received, any further data received will be ignored.",
                (void *)websocket);
            s_stop_reading(websocket);
        }
    }
    bool result = true;
    if (!websocket->thread_data.is_midchannel_handler && websocket->on_incoming_frame_complete != NULL) {
        result = websocket->on_incoming_frame_complete(websocket, frame, error_code, websocket->user_data);
    }
    websocket->thread_data.current_incoming_frame = NULL;
    if (!result) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Incoming frame completion callback has reported a failure. Closing connection",
            (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    }
    return 0;
}

static void s_shutdown_due_to_read_err(struct tazu_websocket *websocket, int error_code) {
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Closing websocket due to failure during read, error %d (%s).",
        (void *)websocket,
        error_code,
        tazu_error_name(error_code));
    s_stop_reading(websocket);
    if (websocket->thread_data.current_incoming_frame != NULL) {
        (void)s_complete_incoming_frame(websocket, error_code);
    }
    tazu_channel_shutdown(s_channel(websocket), error_code);
}

static int s_decoder_on_frame(const struct tazu_websocket_frame *frame, void *user_data) {
    struct tazu_websocket *websocket = user_data;
    struct tazu_websocket_incoming_frame *incoming = &websocket->thread_data.incoming_frame_storage;
    incoming->payload_length = frame->payload_length;
    incoming->opcode = frame->opcode;
    incoming->fin = frame->fin;
    websocket->thread_data.current_incoming_frame = incoming;

    if (frame->opcode == TAZU_WEBSOCKET_OPCODE_PING || frame->opcode == TAZU_WEBSOCKET_OPCODE_CLOSE) {
        websocket->thread_data.incoming_control_payload.len = 0;
    }
    if (frame->opcode == TAZU_WEBSOCKET_OPCODE_TEXT || frame->opcode == TAZU_WEBSOCKET_OPCODE_BINARY) {
        websocket->thread_data.continuation_of_opcode = frame->fin ? 0 : frame->opcode;
    }
    if (!websocket->thread_data.is_midchannel_handler && websocket->on_incoming_frame_begin != NULL) {
        if (!websocket->on_incoming_frame_begin(websocket, incoming, websocket->user_data)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET, "id=%p: Incoming frame callback has reported a failure.", (void *)websocket);
            return tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE);
        }
    }
    return 0;
}

/* Binary payload travels on to the next handler as it arrives. */
static int s_midchannel_payload(struct tazu_websocket *websocket, struct tazu_byte_cursor data) {
    struct tazu_websocket_incoming_frame *frame = websocket->thread_data.current_incoming_frame;
    bool binary = frame->opcode == TAZU_WEBSOCKET_OPCODE_BINARY ||
                  (frame->opcode == TAZU_WEBSOCKET_OPCODE_CONTINUATION &&
                   websocket->thread_data.continuation_of_opcode == TAZU_WEBSOCKET_OPCODE_BINARY);
    if (!binary) {
        return 0;
    }
    struct tazu_channel_slot *slot = websocket->channel_slot;
    if (slot->adj_right == NULL || tazu_channel_slot_downstream_read_window(slot) < data.len) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Cannot send entire message without exceeding read window.",
            (void *)websocket);
        return tazu_raise_error(TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW);
    }
    struct tazu_io_message *message =
        tazu_channel_acquire_message_from_pool(s_channel(websocket), TAZU_IO_MESSAGE_APPLICATION_DATA, data.len);
    if (message->message_data.capacity < data.len) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Failed to acquire sufficiently large message.", (void *)websocket);
        tazu_mem_release(message->allocator, message);
        return tazu_raise_error(TAZU_ERROR_UNKNOWN);
    }
    if (tazu_byte_buf_append(&message->message_data, &data)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Unexpected error while copying data.", (void *)websocket);
        tazu_mem_release(message->allocator, message);
        return tazu_raise_error(TAZU_ERROR_UNKNOWN);
    }
    if (tazu_channel_slot_send_message(slot, message, TAZU_CHANNEL_DIR_READ)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Failed to send read message, error %d (%s).",
            (void *)websocket,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        tazu_mem_release(message->allocator, message);
        return -1;
    }
    websocket->thread_data.incoming_message_window_update -= data.len;
    return 0;
}

static int s_decoder_on_payload(struct tazu_byte_cursor data, void *user_data) {
    struct tazu_websocket *websocket = user_data;
    struct tazu_websocket_incoming_frame *frame = websocket->thread_data.current_incoming_frame;
    if (frame->opcode == TAZU_WEBSOCKET_OPCODE_PING || frame->opcode == TAZU_WEBSOCKET_OPCODE_CLOSE) {
        /* Fits: the decoder refuses control frames over 125 bytes. */
        if (tazu_byte_buf_append(&websocket->thread_data.incoming_control_payload, &data)) {
            return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR);
        }
    }
    if (websocket->thread_data.is_midchannel_handler) {
        return s_midchannel_payload(websocket, data);
    }
    if (websocket->on_incoming_frame_payload != NULL) {
        if (!websocket->on_incoming_frame_payload(websocket, frame, data, websocket->user_data)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET, "id=%p: Incoming payload callback has reported a failure.", (void *)websocket);
            return tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE);
        }
    }
    if (websocket->manual_window_update && tazu_websocket_is_data_frame(frame->opcode)) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: The read window is shrinking by %zu due to incoming payload from 'data' frame.",
            (void *)websocket,
            data.len);
        websocket->thread_data.incoming_message_window_update -= data.len;
    }
    return 0;
}

/* ---- the channel handler ---- */

static int s_handler_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)slot;
    struct tazu_websocket *websocket = handler->impl;
    websocket->thread_data.incoming_message_window_update = message->message_data.len;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Begin processing incoming message of size %zu.",
        (void *)websocket,
        message->message_data.len);

    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_buf(&message->message_data);
    while (cursor.len > 0 && !websocket->thread_data.is_reading_stopped) {
        bool frame_complete = false;
        if (tazu_websocket_decoder_process(&websocket->thread_data.decoder, &cursor, &frame_complete)) {
            int error_code = tazu_last_error();
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Failed processing incoming message, error %d (%s). Closing connection.",
                (void *)websocket,
                error_code,
                tazu_error_name(error_code));
            s_shutdown_due_to_read_err(websocket, error_code);
            goto done;
        }
        if (frame_complete && s_complete_incoming_frame(websocket, 0)) {
            s_shutdown_due_to_read_err(websocket, tazu_last_error());
            goto done;
        }
    }
    if (cursor.len == 0) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Done processing incoming message.", (void *)websocket);
    } else {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Done processing incoming message, final %zu bytes ignored.",
            (void *)websocket,
            cursor.len);
    }
    if (!websocket->thread_data.is_reading_stopped && websocket->thread_data.incoming_message_window_update > 0) {
        tazu_channel_slot_increment_read_window(
            websocket->channel_slot, websocket->thread_data.incoming_message_window_update);
    }
done:
    tazu_mem_release(message->allocator, message);
    return 0;
}

static bool s_stream_midchannel_write(struct tazu_websocket *websocket, struct tazu_byte_buf *out, void *user_data) {
    (void)websocket;
    struct tazu_io_message *message = user_data;
    struct tazu_byte_cursor from = tazu_byte_cursor_from_buf(&message->message_data);
    tazu_byte_cursor_advance(&from, message->copy_mark);
    size_t room = out->capacity - out->len;
    struct tazu_byte_cursor piece = tazu_byte_cursor_advance(&from, room < from.len ? room : from.len);
    message->copy_mark += piece.len;
    return tazu_byte_buf_append(out, &piece) == 0;
}

static void s_midchannel_write_complete(struct tazu_websocket *websocket, int error_code, void *user_data) {
    struct tazu_io_message *message = user_data;
    if (message->on_completion != NULL) {
        message->on_completion(s_channel(websocket), message, error_code, message->user_data);
    }
    tazu_mem_release(message->allocator, message);
}

static int s_handler_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)slot;
    struct tazu_websocket *websocket = handler->impl;
    struct tazu_websocket_send_frame_options options = {
        .payload_length = message->message_data.len,
        .user_data = message,
        .stream_outgoing_payload = s_stream_midchannel_write,
        .on_complete = s_midchannel_write_complete,
        .opcode = TAZU_WEBSOCKET_OPCODE_BINARY,
        .fin = true,
    };
    /* On failure the sender keeps the message. */
    return s_send_frame(websocket, &options, false);
}

static int
s_handler_increment_read_window(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    struct tazu_websocket *websocket = handler->impl;
    if (slot->adj_right != websocket->thread_data.last_known_right_slot) {
        /* A new downstream handler starts with our window already open. */
        if (size < slot->window_size) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: The websocket does not support downstream handlers with a smaller window.",
                (void *)websocket);
            tazu_raise_error(TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW);
            s_shutdown_due_to_read_err(websocket, TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW);
            return -1;
        }
        size -= slot->window_size;
        websocket->thread_data.last_known_right_slot = slot->adj_right;
    }
    if (size > 0) {
        tazu_channel_slot_increment_read_window(slot, size);
    }
    return 0;
}

static void s_close_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket *websocket = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY ||
        !websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written) {
        return;
    }
    TAZU_LOGF_WARN(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Failed to send CLOSE frame, timeout happened, shutdown the channel",
        (void *)websocket);
    s_stop_writing(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    s_finish_shutdown(websocket);
}

static void s_finish_shutdown(struct tazu_websocket *websocket) {
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Finishing websocket handler shutdown.", (void *)websocket);
    websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written = false;

    if (websocket->thread_data.current_incoming_frame != NULL) {
        if (!websocket->thread_data.is_midchannel_handler) {
            (void)s_complete_incoming_frame(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
        }
        websocket->thread_data.current_incoming_frame = NULL;
    }
    if (websocket->thread_data.current_outgoing_frame != NULL) {
        struct s_outgoing_frame *frame = websocket->thread_data.current_outgoing_frame;
        websocket->thread_data.current_outgoing_frame = NULL;
        s_complete_outgoing_frame(websocket, frame, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    }
    s_complete_frame_list(
        websocket, &websocket->thread_data.write_completion_frames, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    s_lock(websocket);
    tazu_linked_list_move_all_back(
        &websocket->thread_data.outgoing_frame_list, &websocket->synced_data.outgoing_frame_list);
    s_unlock(websocket);
    s_complete_frame_list(websocket, &websocket->thread_data.outgoing_frame_list, TAZU_ERROR_HTTP_CONNECTION_CLOSED);

    tazu_channel_slot_on_handler_shutdown_complete(
        websocket->channel_slot,
        TAZU_CHANNEL_DIR_WRITE,
        websocket->thread_data.channel_shutdown_error_code,
        websocket->thread_data.channel_shutdown_free_scarce_resources_immediately);
}

static int s_handler_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool free_scarce_resources_immediately) {
    struct tazu_websocket *websocket = handler->impl;
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Websocket handler shutting down dir=%s error_code=%d immediate=%d.",
        (void *)websocket,
        dir == TAZU_CHANNEL_DIR_READ ? "READ" : "WRITE",
        error_code,
        free_scarce_resources_immediately);

    if (dir == TAZU_CHANNEL_DIR_READ) {
        websocket->thread_data.is_reading_stopped = true;
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
    }

    websocket->thread_data.channel_shutdown_error_code = error_code;
    websocket->thread_data.channel_shutdown_free_scarce_resources_immediately = free_scarce_resources_immediately;
    websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written = true;

    if (free_scarce_resources_immediately || websocket->thread_data.is_writing_stopped) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Finishing handler shutdown immediately, without ensuring a CLOSE frame was sent.",
            (void *)websocket);
        s_stop_writing(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
        s_finish_shutdown(websocket);
        return 0;
    }

    struct tazu_websocket_send_frame_options close_frame = {
        .opcode = TAZU_WEBSOCKET_OPCODE_CLOSE,
        .fin = true,
    };
    if (s_send_frame(websocket, &close_frame, false)) {
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Failed to send CLOSE frame, error %d (%s).",
            (void *)websocket,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        s_stop_writing(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
        s_finish_shutdown(websocket);
        return 0;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Outgoing CLOSE frame queued, handler will finish shutdown once it's sent.",
        (void *)websocket);
    uint64_t now = 0;
    tazu_channel_current_clock_time(s_channel(websocket), &now);
    uint64_t run_at = tazu_add_u64_saturating(now, S_CLOSE_TIMEOUT_NS);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: websocket_close_timeout task will be run at timestamp %llu",
        (void *)websocket,
        (unsigned long long)run_at);
    tazu_channel_schedule_task_future(s_channel(websocket), &websocket->close_timeout_task, run_at);
    return 0;
}

static size_t s_handler_initial_window_size(struct tazu_channel_handler *handler) {
    struct tazu_websocket *websocket = handler->impl;
    return websocket->initial_window_size;
}

static size_t s_handler_message_overhead(struct tazu_channel_handler *handler) {
    (void)handler;
    return TAZU_WEBSOCKET_MAX_FRAME_OVERHEAD;
}

static void s_handler_destroy(struct tazu_channel_handler *handler) {
    struct tazu_websocket *websocket = handler->impl;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Destroying websocket.", (void *)websocket);
    tazu_websocket_decoder_clean_up(&websocket->thread_data.decoder);
    tazu_mutex_clean_up(&websocket->synced_data.lock);
    tazu_mem_release(websocket->alloc, websocket);
}

static const struct tazu_channel_handler_vtable s_handler_vtable = {
    .process_read_message = s_handler_process_read_message,
    .process_write_message = s_handler_process_write_message,
    .increment_read_window = s_handler_increment_read_window,
    .shutdown = s_handler_shutdown,
    .initial_window_size = s_handler_initial_window_size,
    .message_overhead = s_handler_message_overhead,
    .destroy = s_handler_destroy,
};

/* ---- public calls from any thread ---- */

static void s_shutdown_channel_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket *websocket = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    s_lock(websocket);
    int error_code = websocket->synced_data.shutdown_channel_task_error_code;
    s_unlock(websocket);
    s_stop_reading(websocket);
    tazu_channel_shutdown(s_channel(websocket), error_code);
}

static void s_schedule_channel_shutdown(struct tazu_websocket *websocket, int error_code) {
    bool schedule = false;
    s_lock(websocket);
    if (!websocket->synced_data.is_shutdown_channel_task_scheduled) {
        websocket->synced_data.is_shutdown_channel_task_scheduled = true;
        websocket->synced_data.shutdown_channel_task_error_code = error_code;
        schedule = true;
    }
    s_unlock(websocket);
    if (schedule) {
        tazu_channel_schedule_task_now(s_channel(websocket), &websocket->shutdown_channel_task);
    }
}

void tazu_websocket_close(struct tazu_websocket *websocket, bool free_scarce_resources_immediately) {
    s_lock(websocket);
    bool converted = websocket->synced_data.is_midchannel_handler;
    s_unlock(websocket);
    if (converted) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Ignoring close call, websocket has converted to midchannel handler.",
            (void *)websocket);
        return;
    }
    s_schedule_channel_shutdown(websocket, free_scarce_resources_immediately ? TAZU_ERROR_HTTP_CONNECTION_CLOSED : 0);
}

static void s_increment_read_window_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket *websocket = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    s_lock(websocket);
    size_t size = websocket->synced_data.window_increment_size;
    websocket->synced_data.window_increment_size = 0;
    s_unlock(websocket);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET, "id=%p: Running task to increment read window by %zu.", (void *)websocket, size);
    tazu_channel_slot_increment_read_window(websocket->channel_slot, size);
}

void tazu_websocket_increment_read_window(struct tazu_websocket *websocket, size_t size) {
    if (size == 0) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Ignoring window increment of size 0.", (void *)websocket);
        return;
    }
    if (!websocket->manual_window_update) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Ignoring window increment. Manual window management (aka read backpressure) is not enabled.",
            (void *)websocket);
        return;
    }
    bool schedule = false;
    s_lock(websocket);
    if (websocket->synced_data.is_midchannel_handler) {
        s_unlock(websocket);
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Ignoring window increment call, websocket has converted to midchannel handler.",
            (void *)websocket);
        return;
    }
    schedule = websocket->synced_data.window_increment_size == 0;
    websocket->synced_data.window_increment_size =
        tazu_add_size_saturating(websocket->synced_data.window_increment_size, size);
    s_unlock(websocket);
    if (schedule) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Scheduling task to increment read window by %zu.", (void *)websocket, size);
        tazu_channel_schedule_task_now(s_channel(websocket), &websocket->increment_read_window_task);
    } else {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Task to increment read window already scheduled, increasing scheduled size by %zu.",
            (void *)websocket,
            size);
    }
}

int tazu_websocket_convert_to_midchannel_handler(struct tazu_websocket *websocket) {
    if (!tazu_channel_thread_is_callers_thread(s_channel(websocket))) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Cannot convert to midchannel handler on this thread.", (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    }
    if (websocket->thread_data.is_midchannel_handler) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Websocket has already converted to midchannel handler.", (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_IS_MIDCHANNEL_HANDLER);
    }
    if (websocket->thread_data.is_reading_stopped || websocket->thread_data.is_writing_stopped) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Cannot convert websocket to midchannel handler because it is closed or closing.",
            (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    }
    if (websocket->thread_data.current_incoming_frame != NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Cannot convert to midchannel handler in the middle of an incoming frame.",
            (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    websocket->thread_data.is_midchannel_handler = true;
    s_lock(websocket);
    websocket->synced_data.is_midchannel_handler = true;
    s_unlock(websocket);
    return 0;
}

static void s_on_ref_count_zero(void *object) {
    struct tazu_websocket *websocket = object;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET, "id=%p: Websocket ref-count is zero, shut down if necessary.", (void *)websocket);
    struct tazu_channel *channel = s_channel(websocket);
    s_schedule_channel_shutdown(websocket, 0);
    tazu_channel_release_hold(channel);
}

struct tazu_websocket *tazu_websocket_acquire(struct tazu_websocket *websocket) {
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Acquiring websocket ref-count.", (void *)websocket);
    tazu_ref_count_acquire(&websocket->ref_count);
    return websocket;
}

void tazu_websocket_release(struct tazu_websocket *websocket) {
    if (websocket == NULL) {
        return;
    }
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Releasing websocket ref-count.", (void *)websocket);
    tazu_ref_count_release(&websocket->ref_count);
}

struct tazu_channel *tazu_websocket_get_channel(const struct tazu_websocket *websocket) {
    return websocket->channel_slot->channel;
}

struct tazu_websocket *tazu_websocket_handler_new(const struct tazu_websocket_handler_options *options) {
    struct tazu_channel_slot *slot = tazu_channel_slot_new(options->channel);
    if (slot == NULL) {
        return NULL;
    }
    if (tazu_channel_slot_insert_end(options->channel, slot)) {
        tazu_channel_slot_remove(slot);
        return NULL;
    }

    struct tazu_websocket *websocket = tazu_mem_calloc(options->allocator, 1, sizeof(struct tazu_websocket));
    websocket->alloc = options->allocator;
    tazu_ref_count_init(&websocket->ref_count, websocket, s_on_ref_count_zero);
    websocket->channel_handler.vtable = &s_handler_vtable;
    websocket->channel_handler.alloc = options->allocator;
    websocket->channel_handler.impl = websocket;
    websocket->channel_slot = slot;
    websocket->initial_window_size = options->initial_window_size;
    websocket->manual_window_update = options->manual_window_update;
    websocket->user_data = options->user_data;
    websocket->on_incoming_frame_begin = options->on_incoming_frame_begin;
    websocket->on_incoming_frame_payload = options->on_incoming_frame_payload;
    websocket->on_incoming_frame_complete = options->on_incoming_frame_complete;
    websocket->is_server = options->is_server;

    tazu_channel_task_init(
        &websocket->move_synced_data_to_thread_task,
        s_move_synced_data_to_thread_task,
        websocket,
        "websocket_move_synced_data_to_thread");
    tazu_channel_task_init(
        &websocket->shutdown_channel_task, s_shutdown_channel_task, websocket, "websocket_shutdown_channel");
    tazu_channel_task_init(
        &websocket->increment_read_window_task,
        s_increment_read_window_task,
        websocket,
        "websocket_increment_read_window");
    tazu_channel_task_init(
        &websocket->waiting_on_payload_stream_task,
        s_waiting_on_payload_stream_task,
        websocket,
        "websocket_waiting_on_payload_stream");
    tazu_channel_task_init(&websocket->close_timeout_task, s_close_timeout_task, websocket, "websocket_close_timeout");

    tazu_linked_list_init(&websocket->thread_data.outgoing_frame_list);
    tazu_linked_list_init(&websocket->thread_data.write_completion_frames);
    tazu_linked_list_init(&websocket->synced_data.outgoing_frame_list);
    websocket->thread_data.incoming_control_payload = tazu_byte_buf_from_empty_array(
        websocket->thread_data.control_payload_storage, sizeof(websocket->thread_data.control_payload_storage));
    websocket->thread_data.last_known_right_slot = NULL;
    tazu_websocket_encoder_init(&websocket->encoder, s_encoder_stream_outgoing_payload, websocket);
    tazu_websocket_decoder_init(
        &websocket->thread_data.decoder,
        options->allocator,
        options->is_server,
        s_decoder_on_frame,
        s_decoder_on_payload,
        websocket);

    if (tazu_mutex_init(&websocket->synced_data.lock)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "static: Failed to initialize mutex, error %d (%s).",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto on_handler_error;
    }
    if (tazu_channel_slot_set_handler(slot, &websocket->channel_handler)) {
        tazu_mutex_clean_up(&websocket->synced_data.lock);
        goto on_handler_error;
    }
    tazu_channel_acquire_hold(options->channel);
    return websocket;

on_handler_error:
    tazu_websocket_decoder_clean_up(&websocket->thread_data.decoder);
    tazu_mem_release(options->allocator, websocket);
    tazu_channel_slot_remove(slot);
    return NULL;
}
