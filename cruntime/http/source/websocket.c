/* The websocket channel handler: incoming frames through the decoder to the user's callbacks, pings answered, the
 * closing sequence, and the conversion into a mid-channel handler that carries binary payloads for a further handler.
 * Outgoing frames are written by websocket_writer.c. */

#include "private/websocket_handler.h"

#include <tazu/common/linked_list.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/utf8.h>
#include <tazu/http/http.h>
#include <tazu/io/channel.h>

#include <string.h>

/* One second in nanoseconds: how long s_handler_shutdown lets the CLOSE frame wait to be written
   before s_close_timeout_task ends the shutdown without it. */
#define S_CLOSE_TIMEOUT_NS 1000000000ULL

/* Guards synced_data, which calls from any thread share with the channel's thread; thread_data is
   used without it and so belongs to the channel's thread alone. A failed lock is fatal, since
   carrying on would touch shared lists and flags unprotected. */
void tazu_websocket_lock(struct tazu_websocket *websocket) {
    int err = tazu_mutex_lock(&websocket->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

void tazu_websocket_unlock(struct tazu_websocket *websocket) {
    int err = tazu_mutex_unlock(&websocket->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

struct tazu_channel *tazu_websocket_channel(const struct tazu_websocket *websocket) {
    return websocket->channel_slot->channel;
}

/* ---- incoming frames ---- */

static void s_stop_reading(struct tazu_websocket *websocket) {
    /* The window below must be opened only once, although a CLOSE frame, a read error and the
       shutdown task can each lead here. */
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
    /* May be called several times for one pong, as remaining moves forward by each piece. With 125
       bytes left and room for 40, this call writes 40 and leaves 85 for the next. */
    struct tazu_websocket_pong *pong = user_data;
    size_t room = out->capacity - out->len;
    struct tazu_byte_cursor piece =
        tazu_byte_cursor_advance(&pong->remaining, room < pong->remaining.len ? room : pong->remaining.len);
    return tazu_byte_buf_append(out, &piece) == 0;
}

static void s_pong_complete(struct tazu_websocket *websocket, int error_code, void *user_data) {
    (void)error_code;
    /* Another pong may be queued by the time this one completes, so the pointer is cleared only if
       it still names this one. The pong is freed here whatever the error code. */
    if (websocket->thread_data.queued_pong == user_data) {
        websocket->thread_data.queued_pong = NULL; /* completed unsent, in shutdown */
    }
    tazu_mem_release(websocket->alloc, user_data);
}

static void s_copy_ping_payload(struct tazu_websocket *websocket, struct tazu_websocket_pong *pong) {
    /* Starts from an empty buffer over the pong's own storage, so a second ping replaces the first
       payload instead of being added to it. */
    pong->payload = tazu_byte_buf_from_empty_array(pong->storage, sizeof(pong->storage));
    struct tazu_byte_cursor ping = tazu_byte_cursor_from_buf(&websocket->thread_data.incoming_control_payload);
    tazu_byte_buf_append(&pong->payload, &ping);
    pong->remaining = tazu_byte_cursor_from_buf(&pong->payload);
}

static void s_send_pong(struct tazu_websocket *websocket) {
    /* While a pong is queued, a new ping only overwrites its payload, so a peer that pings faster
       than pongs can be written does not make the queue grow: pings B and C arriving while the
       pong for A waits produce a single pong carrying C. */
    if (websocket->thread_data.queued_pong != NULL) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: A pong is still queued, it answers the latest ping.", (void *)websocket);
        s_copy_ping_payload(websocket, websocket->thread_data.queued_pong);
        return;
    }
    struct tazu_websocket_pong *pong = tazu_mem_calloc(websocket->alloc, 1, sizeof(struct tazu_websocket_pong));
    s_copy_ping_payload(websocket, pong);
    struct tazu_websocket_send_frame_options options = {
        .payload_length = pong->payload.len, /* taken again when the frame begins */
        .user_data = pong,
        .stream_outgoing_payload = s_stream_pong,
        .on_complete = s_pong_complete,
        .opcode = TAZU_WEBSOCKET_OPCODE_PONG,
        .fin = true,
    };
    /* A frame that was not queued does not reach s_pong_complete, so the pong is freed here. The
       ping goes unanswered and the connection carries on. */
    if (tazu_websocket_enqueue_frame(websocket, &options, false)) {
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
    /* A code takes two bytes. Refusing a single byte here also keeps the read of ptr[1] below
       inside the payload. */
    if (payload.len == 1) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Received CLOSE frame with a 1-byte payload", (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR);
    }
    /* The code arrives high byte first: 0x03 0xE8 gives 3 * 256 + 232 = 1000. */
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
    /* The websocket's own reaction to a control frame comes first, the user's callback second.
       With a non-zero error_code the frame was cut short, so its payload is neither answered nor
       checked and only the callback hears of it. */
    struct tazu_websocket_incoming_frame *frame = websocket->thread_data.current_incoming_frame;
    if (error_code == 0) {
        if (frame->opcode == TAZU_WEBSOCKET_OPCODE_PING && !websocket->thread_data.is_writing_stopped) {
            s_send_pong(websocket);
        } else if (frame->opcode == TAZU_WEBSOCKET_OPCODE_CLOSE) {
            if (s_check_close_payload(websocket)) {
                /* Leaves current_incoming_frame set, so that s_shutdown_due_to_read_err can
                   complete the frame with the error and the user's callback runs once for it. */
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
    /* After the conversion the user's frame callbacks are silent, while pings and CLOSE frames are
       still handled above. */
    if (!websocket->thread_data.is_midchannel_handler && websocket->on_incoming_frame_complete != NULL) {
        result = websocket->on_incoming_frame_complete(websocket, frame, error_code, websocket->user_data);
    }
    /* Cleared after the callback, which receives the frame, but before a failure is returned;
       otherwise s_shutdown_due_to_read_err would complete the same frame again and call the
       callback twice. */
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
    /* A frame that had begun gets its completion with the error. The result is ignored because the
       channel is shut down with the original error either way. */
    if (websocket->thread_data.current_incoming_frame != NULL) {
        (void)s_complete_incoming_frame(websocket, error_code);
    }
    tazu_channel_shutdown(tazu_websocket_channel(websocket), error_code);
}

/* Runs before the payload of a frame is delivered. One storage slot serves all incoming frames, so
   the next frame overwrites what the callbacks were given, and a callback must copy what it wants
   to keep. */
static int s_decoder_on_frame(const struct tazu_websocket_frame *frame, void *user_data) {
    struct tazu_websocket *websocket = user_data;
    struct tazu_websocket_incoming_frame *incoming = &websocket->thread_data.incoming_frame_storage;
    incoming->payload_length = frame->payload_length;
    incoming->opcode = frame->opcode;
    incoming->fin = frame->fin;
    websocket->thread_data.current_incoming_frame = incoming;

    if (frame->opcode == TAZU_WEBSOCKET_OPCODE_PING || frame->opcode == TAZU_WEBSOCKET_OPCODE_CLOSE) {
        /* The payload of a control frame may come in several pieces that s_decoder_on_payload
           appends, so the buffer must start empty or it would still hold the previous ping. */
        websocket->thread_data.incoming_control_payload.len = 0;
    }
    if (frame->opcode == TAZU_WEBSOCKET_OPCODE_TEXT || frame->opcode == TAZU_WEBSOCKET_OPCODE_BINARY) {
        /* Remembers what later CONTINUATION frames carry. BINARY with fin false stores BINARY; a
           PING between the fragments does not enter this branch, so the next CONTINUATION is still
           known as binary. A message in a single frame stores 0. */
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
    /* TEXT payload, with the fragments that continue it, and control payload are not passed on and
       cause no error. Their bytes stay counted in incoming_message_window_update, so
       s_handler_process_read_message gives them back. */
    bool binary = frame->opcode == TAZU_WEBSOCKET_OPCODE_BINARY ||
                  (frame->opcode == TAZU_WEBSOCKET_OPCODE_CONTINUATION &&
                   websocket->thread_data.continuation_of_opcode == TAZU_WEBSOCKET_OPCODE_BINARY);
    if (!binary) {
        return 0;
    }
    struct tazu_channel_slot *slot = websocket->channel_slot;
    /* Nothing is buffered here: without a handler to the right, or with less window there than the
       piece needs, the read fails instead of holding the data. */
    if (slot->adj_right == NULL || tazu_channel_slot_downstream_read_window(slot) < data.len) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Cannot send entire message without exceeding read window.",
            (void *)websocket);
        return tazu_raise_error(TAZU_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW);
    }
    struct tazu_io_message *message = tazu_channel_acquire_message_from_pool(
        tazu_websocket_channel(websocket), TAZU_IO_MESSAGE_APPLICATION_DATA, data.len);
    /* The piece is not split over several messages, so one that is too small is an error. Until
       the send succeeds the message belongs to this method, which is why each failure path below
       releases it. */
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
    /* The next handler gives these bytes back through s_handler_increment_read_window. Of a
       106-byte message with 100 bytes of binary payload, only the other 6 are given back at the
       end of s_handler_process_read_message. */
    websocket->thread_data.incoming_message_window_update -= data.len;
    return 0;
}

static int s_decoder_on_payload(struct tazu_byte_cursor data, void *user_data) {
    struct tazu_websocket *websocket = user_data;
    struct tazu_websocket_incoming_frame *frame = websocket->thread_data.current_incoming_frame;
    /* Collected ahead of the branches below because s_complete_incoming_frame needs the whole
       payload in both modes, to echo a ping or to check a close code. */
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
    /* Under manual window management, data payload is not given back until the user calls
       tazu_websocket_increment_read_window. Headers and control payload are still given back at
       once. */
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
    /* Starts from the full message size, and the payload methods subtract what someone else will
       give back. For 500 bytes holding 480 bytes of data payload under manual updates, 20 remain
       and are added to the window below. */
    websocket->thread_data.incoming_message_window_update = message->message_data.len;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Begin processing incoming message of size %zu.",
        (void *)websocket,
        message->message_data.len);

    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_buf(&message->message_data);
    /* The decoder moves the cursor as it reads. One message may hold several frames, and a frame
       may span several messages, its state staying in thread_data between calls. A CLOSE frame
       ends the loop even with bytes left. */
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
    /* Nothing is added after s_stop_reading, which has already opened the window by SIZE_MAX. A
       count of 0 means that other code will give back every byte. */
    if (!websocket->thread_data.is_reading_stopped && websocket->thread_data.incoming_message_window_update > 0) {
        tazu_channel_slot_increment_read_window(
            websocket->channel_slot, websocket->thread_data.incoming_message_window_update);
    }
done:
    tazu_mem_release(message->allocator, message);
    /* Reports success after a failure too: the message has been released here, and the error
       travels through tazu_channel_shutdown instead. */
    return 0;
}

static bool s_stream_midchannel_write(struct tazu_websocket *websocket, struct tazu_byte_buf *out, void *user_data) {
    (void)websocket;
    struct tazu_io_message *message = user_data;
    struct tazu_byte_cursor from = tazu_byte_cursor_from_buf(&message->message_data);
    /* copy_mark records how much earlier calls have copied, so each call resumes there. For a
       1000-byte message and 400 bytes of room per call, the pieces are 400, 400 and 200. */
    tazu_byte_cursor_advance(&from, message->copy_mark);
    size_t room = out->capacity - out->len;
    struct tazu_byte_cursor piece = tazu_byte_cursor_advance(&from, room < from.len ? room : from.len);
    message->copy_mark += piece.len;
    return tazu_byte_buf_append(out, &piece) == 0;
}

static void s_midchannel_write_complete(struct tazu_websocket *websocket, int error_code, void *user_data) {
    struct tazu_io_message *message = user_data;
    /* The sender's callback is given the message and the outcome, so it must run before the
       release. */
    if (message->on_completion != NULL) {
        message->on_completion(tazu_websocket_channel(websocket), message, error_code, message->user_data);
    }
    tazu_mem_release(message->allocator, message);
}

static int s_handler_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)slot;
    struct tazu_websocket *websocket = handler->impl;
    /* Each message becomes one whole BINARY frame. The options point at the message itself, not at
       a copy, so it must live until s_midchannel_write_complete. */
    struct tazu_websocket_send_frame_options options = {
        .payload_length = message->message_data.len,
        .user_data = message,
        .stream_outgoing_payload = s_stream_midchannel_write,
        .on_complete = s_midchannel_write_complete,
        .opcode = TAZU_WEBSOCKET_OPCODE_BINARY,
        .fin = true,
    };
    /* On failure the sender keeps the message. */
    return tazu_websocket_enqueue_frame(websocket, &options, false);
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
        /* Only the difference is opened: with 16384 already open and a new handler asking for
           65536, 49152 is added. Recording the slot lets later increments from the same handler
           pass through in full. */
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
    /* Does nothing if the task was cancelled or if tazu_websocket_finish_shutdown has already
       cleared the flag, which keeps a late timeout from finishing the shutdown twice. */
    if (status != TAZU_TASK_STATUS_RUN_READY ||
        !websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written) {
        return;
    }
    TAZU_LOGF_WARN(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Failed to send CLOSE frame, timeout happened, shutdown the channel",
        (void *)websocket);
    tazu_websocket_stop_writing(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    tazu_websocket_finish_shutdown(websocket);
}

/* Ends the write side: the frames still held are completed with an error, so that their owners can
   free what they lent, and only then is the channel told. */
void tazu_websocket_finish_shutdown(struct tazu_websocket *websocket) {
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Finishing websocket handler shutdown.", (void *)websocket);
    websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written = false;

    if (websocket->thread_data.current_incoming_frame != NULL) {
        if (!websocket->thread_data.is_midchannel_handler) {
            (void)s_complete_incoming_frame(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
        }
        websocket->thread_data.current_incoming_frame = NULL;
    }
    if (websocket->thread_data.current_outgoing_frame != NULL) {
        struct tazu_websocket_outgoing_frame *frame = websocket->thread_data.current_outgoing_frame;
        /* Detached before its completion runs, so that nothing called from there finds a finished
           frame still marked as current. */
        websocket->thread_data.current_outgoing_frame = NULL;
        tazu_websocket_complete_outgoing_frame(websocket, frame, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    }
    tazu_websocket_complete_frame_list(
        websocket, &websocket->thread_data.write_completion_frames, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    tazu_websocket_lock(websocket);
    /* The frames are moved under the lock but completed after it is released, because completion
       callbacks may call functions such as tazu_websocket_close, which take the same lock. */
    tazu_linked_list_move_all_back(
        &websocket->thread_data.outgoing_frame_list, &websocket->synced_data.outgoing_frame_list);
    tazu_websocket_unlock(websocket);
    tazu_websocket_complete_frame_list(
        websocket, &websocket->thread_data.outgoing_frame_list, TAZU_ERROR_HTTP_CONNECTION_CLOSED);

    /* Uses the error code and flag that s_handler_shutdown stored, since this may run from a later
       task, after that call has returned. */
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
        /* The read side has nothing to wait for. The flag is set directly rather than through
           s_stop_reading, so the window is left alone, and completion is reported in the same
           call. */
        websocket->thread_data.is_reading_stopped = true;
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
    }

    websocket->thread_data.channel_shutdown_error_code = error_code;
    websocket->thread_data.channel_shutdown_free_scarce_resources_immediately = free_scarce_resources_immediately;
    websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written = true;

    /* Neither case waits for a CLOSE frame: the channel wants its resources back now, or writing
       has already stopped. */
    if (free_scarce_resources_immediately || websocket->thread_data.is_writing_stopped) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Finishing handler shutdown immediately, without ensuring a CLOSE frame was sent.",
            (void *)websocket);
        tazu_websocket_stop_writing(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
        tazu_websocket_finish_shutdown(websocket);
        return 0;
    }

    /* The payload fields are left out and so are zero: the frame carries no close code and no
       reason. */
    struct tazu_websocket_send_frame_options close_frame = {
        .opcode = TAZU_WEBSOCKET_OPCODE_CLOSE,
        .fin = true,
    };
    if (tazu_websocket_enqueue_frame(websocket, &close_frame, false)) {
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Failed to send CLOSE frame, error %d (%s).",
            (void *)websocket,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        /* Without a queued CLOSE frame there is nothing to wait for, so the shutdown is finished
           here. The return is still 0, as the failure changes only how the shutdown ends. */
        tazu_websocket_stop_writing(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
        tazu_websocket_finish_shutdown(websocket);
        return 0;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Outgoing CLOSE frame queued, handler will finish shutdown once it's sent.",
        (void *)websocket);
    uint64_t now = 0;
    tazu_channel_current_clock_time(tazu_websocket_channel(websocket), &now);
    /* Saturating, so that a clock near the top of its range gives the latest possible time instead
       of wrapping round to one long past. */
    uint64_t run_at = tazu_add_u64_saturating(now, S_CLOSE_TIMEOUT_NS);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: websocket_close_timeout task will be run at timestamp %llu",
        (void *)websocket,
        (unsigned long long)run_at);
    tazu_channel_schedule_task_future(tazu_websocket_channel(websocket), &websocket->close_timeout_task, run_at);
    /* The write side is not complete yet at this point; tazu_websocket_finish_shutdown reports it
       later, once the CLOSE frame is sent or the timeout runs. */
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
    /* The websocket is freed here, when the channel destroys its handler, and not by the last
       tazu_websocket_release. The spare frames sit in synced_data, so they are released while its
       lock still exists. */
    tazu_websocket_decoder_clean_up(&websocket->thread_data.decoder);
    tazu_websocket_release_spare_frames(websocket);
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
    /* Other threads write the error code, so it is copied under the lock. The shutdown itself runs
       unlocked on the channel's thread, which is what allows s_stop_reading to touch thread_data. */
    tazu_websocket_lock(websocket);
    int error_code = websocket->synced_data.shutdown_channel_task_error_code;
    tazu_websocket_unlock(websocket);
    s_stop_reading(websocket);
    tazu_channel_shutdown(tazu_websocket_channel(websocket), error_code);
}

static void s_schedule_channel_shutdown(struct tazu_websocket *websocket, int error_code) {
    bool schedule = false;
    tazu_websocket_lock(websocket);
    /* The first request wins: an immediate tazu_websocket_close followed by the last release still
       shuts down with TAZU_ERROR_HTTP_CONNECTION_CLOSED and not with 0. The flag also keeps the
       single embedded task from being scheduled twice. */
    if (!websocket->synced_data.is_shutdown_channel_task_scheduled) {
        websocket->synced_data.is_shutdown_channel_task_scheduled = true;
        websocket->synced_data.shutdown_channel_task_error_code = error_code;
        schedule = true;
    }
    tazu_websocket_unlock(websocket);
    if (schedule) {
        tazu_channel_schedule_task_now(tazu_websocket_channel(websocket), &websocket->shutdown_channel_task);
    }
}

void tazu_websocket_close(struct tazu_websocket *websocket, bool free_scarce_resources_immediately) {
    tazu_websocket_lock(websocket);
    bool converted = websocket->synced_data.is_midchannel_handler;
    tazu_websocket_unlock(websocket);
    if (converted) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Ignoring close call, websocket has converted to midchannel handler.",
            (void *)websocket);
        return;
    }
    /* The immediate flag only selects the error code handed to the channel. The call returns
       without waiting for s_shutdown_channel_task to run. */
    s_schedule_channel_shutdown(websocket, free_scarce_resources_immediately ? TAZU_ERROR_HTTP_CONNECTION_CLOSED : 0);
}

static void s_increment_read_window_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket *websocket = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    tazu_websocket_lock(websocket);
    size_t size = websocket->synced_data.window_increment_size;
    /* Zero tells tazu_websocket_increment_read_window that no task is pending, so the sum must be
       taken and cleared in one step under the lock. An increment made in between would otherwise
       be lost. */
    websocket->synced_data.window_increment_size = 0;
    tazu_websocket_unlock(websocket);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET, "id=%p: Running task to increment read window by %zu.", (void *)websocket, size);
    tazu_channel_slot_increment_read_window(websocket->channel_slot, size);
}

void tazu_websocket_increment_read_window(struct tazu_websocket *websocket, size_t size) {
    if (size == 0) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: Ignoring window increment of size 0.", (void *)websocket);
        return;
    }
    /* In automatic mode s_handler_process_read_message already gives back the data payload, so
       adding it here would count those bytes twice. */
    if (!websocket->manual_window_update) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Ignoring window increment. Manual window management (aka read backpressure) is not enabled.",
            (void *)websocket);
        return;
    }
    bool schedule = false;
    tazu_websocket_lock(websocket);
    if (websocket->synced_data.is_midchannel_handler) {
        tazu_websocket_unlock(websocket);
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Ignoring window increment call, websocket has converted to midchannel handler.",
            (void *)websocket);
        return;
    }
    /* A non-zero sum means a task is on its way and will take this size too: calls of 100 and 50
       before it runs schedule one task that adds 150. The addition saturates, since a wrap to 0
       would look like no pending task. */
    schedule = websocket->synced_data.window_increment_size == 0;
    websocket->synced_data.window_increment_size =
        tazu_add_size_saturating(websocket->synced_data.window_increment_size, size);
    tazu_websocket_unlock(websocket);
    if (schedule) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: Scheduling task to increment read window by %zu.", (void *)websocket, size);
        tazu_channel_schedule_task_now(tazu_websocket_channel(websocket), &websocket->increment_read_window_task);
    } else {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Task to increment read window already scheduled, increasing scheduled size by %zu.",
            (void *)websocket,
            size);
    }
}

int tazu_websocket_convert_to_midchannel_handler(struct tazu_websocket *websocket) {
    /* thread_data is read and changed below without the lock, so only the channel's thread may do
       this. */
    if (!tazu_channel_thread_is_callers_thread(tazu_websocket_channel(websocket))) {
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
    /* The user may have seen this frame begin, and its completion would not be reported after the
       switch. The pointer is still set while on_incoming_frame_complete runs, so converting from
       inside that callback fails as well. */
    if (websocket->thread_data.current_incoming_frame != NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Cannot convert to midchannel handler in the middle of an incoming frame.",
            (void *)websocket);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    websocket->thread_data.is_midchannel_handler = true;
    tazu_websocket_lock(websocket);
    /* The channel's thread reads the flag in thread_data without locking, while calls from other
       threads read this copy. Once it is set, tazu_websocket_close and
       tazu_websocket_increment_read_window ignore their calls. */
    websocket->synced_data.is_midchannel_handler = true;
    tazu_websocket_unlock(websocket);
    return 0;
}

static void s_on_ref_count_zero(void *object) {
    struct tazu_websocket *websocket = object;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET, "id=%p: Websocket ref-count is zero, shut down if necessary.", (void *)websocket);
    /* Fetched first, so that the last step does not need the websocket. The hold from
       tazu_websocket_handler_new is given up only after the shutdown is scheduled, as the channel
       must still exist to take the task. */
    struct tazu_channel *channel = tazu_websocket_channel(websocket);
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

/* Puts the websocket in a new slot at the end of the channel. On failure it returns NULL and takes
   the slot out again. On success the channel's handler destroy frees the websocket, and the caller
   ends its use with tazu_websocket_release. */
struct tazu_websocket *tazu_websocket_handler_new(const struct tazu_websocket_handler_options *options) {
    struct tazu_channel_slot *slot = tazu_channel_slot_new(options->channel);
    if (slot == NULL) {
        return NULL;
    }
    if (tazu_channel_slot_insert_end(options->channel, slot)) {
        tazu_channel_slot_remove(slot);
        return NULL;
    }

    /* Zeroed memory is part of the starting state: fields not set below, such as
       is_reading_stopped, queued_pong and window_increment_size, begin as false, NULL or 0. */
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
        tazu_websocket_move_synced_data_to_thread_task,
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
        tazu_websocket_waiting_on_payload_stream_task,
        websocket,
        "websocket_waiting_on_payload_stream");
    tazu_channel_task_init(&websocket->close_timeout_task, s_close_timeout_task, websocket, "websocket_close_timeout");

    tazu_linked_list_init(&websocket->thread_data.outgoing_frame_list);
    tazu_linked_list_init(&websocket->thread_data.write_completion_frames);
    tazu_linked_list_init(&websocket->synced_data.outgoing_frame_list);
    tazu_linked_list_init(&websocket->synced_data.spare_frames);
    /* A view over storage inside the websocket: it needs no release of its own and is emptied for
       reuse by setting len to 0 in s_decoder_on_frame. */
    websocket->thread_data.incoming_control_payload = tazu_byte_buf_from_empty_array(
        websocket->thread_data.control_payload_storage, sizeof(websocket->thread_data.control_payload_storage));
    websocket->thread_data.last_known_right_slot = NULL;
    tazu_websocket_encoder_init(&websocket->encoder, tazu_websocket_encoder_stream_outgoing_payload, websocket);
    tazu_websocket_decoder_init(
        &websocket->thread_data.decoder,
        options->allocator,
        options->is_server,
        s_decoder_on_frame,
        s_decoder_on_payload,
        websocket);

    /* The error label does not clean up the lock, so a failure here can jump straight to it, while
       the failure after this one must clean up the lock first. */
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
    /* Keeps the channel alive while references to the websocket remain; s_on_ref_count_zero gives
       the hold back. It is taken after the last step that can fail, so the error path has no hold
       to release. */
    tazu_channel_acquire_hold(options->channel);
    return websocket;

on_handler_error:
    /* The websocket is freed directly and not through its ref-count, whose zero callback would
       schedule a shutdown and release a hold that was not taken. */
    tazu_websocket_decoder_clean_up(&websocket->thread_data.decoder);
    tazu_mem_release(options->allocator, websocket);
    tazu_channel_slot_remove(slot);
    return NULL;
}
