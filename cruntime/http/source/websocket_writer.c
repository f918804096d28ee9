/* The websocket handler's write side: frames queued from any thread, moved to the channel's thread and written one
 * I/O message at a time through the encoder, each completed once the message carrying its end is written. */

#include "private/websocket_handler.h"

#include <tazu/common/device_random.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/http/http.h>

#include <string.h>

/* A frame for a send: a spare one, else a new one. */
static struct tazu_websocket_outgoing_frame *s_new_frame(struct tazu_websocket *websocket) {
    struct tazu_websocket_outgoing_frame *frame = NULL;
    /* Sends come from any thread, so the spare list and its count are touched only under the lock
       here and change together. */
    tazu_websocket_lock(websocket);
    if (!tazu_linked_list_empty(&websocket->synced_data.spare_frames)) {
        frame = TAZU_CONTAINER_OF(
            tazu_linked_list_pop_front(&websocket->synced_data.spare_frames),
            struct tazu_websocket_outgoing_frame,
            node);
        --websocket->synced_data.spare_frame_count;
    }
    tazu_websocket_unlock(websocket);
    if (frame == NULL) {
        /* Allocated after unlocking, so that other senders don't wait for the allocator. The
           memory comes zeroed, as the memset below makes a reused frame. */
        return tazu_mem_calloc(websocket->alloc, 1, sizeof(struct tazu_websocket_outgoing_frame));
    }
    /* A spare still holds its last send's def and its old list links; both are wiped before reuse. */
    memset(frame, 0, sizeof(*frame));
    return frame;
}

/* Keeps |frame| as a spare while there is room for one, else releases it. */
static void s_release_frame(struct tazu_websocket *websocket, struct tazu_websocket_outgoing_frame *frame) {
    bool kept = false;
    tazu_websocket_lock(websocket);
    if (websocket->synced_data.spare_frame_count < TAZU_WEBSOCKET_SPARE_FRAMES) {
        tazu_linked_list_push_back(&websocket->synced_data.spare_frames, &frame->node);
        ++websocket->synced_data.spare_frame_count;
        kept = true;
    }
    tazu_websocket_unlock(websocket);
    /* Decided from the local flag alone: once the frame is on the spare list and the lock is
       dropped, another thread may already have taken it. */
    if (!kept) {
        tazu_mem_release(websocket->alloc, frame);
    }
}

/* Drains the spares without taking the lock, so the caller must make sure that no other thread can
   still send or complete a frame. */
void tazu_websocket_release_spare_frames(struct tazu_websocket *websocket) {
    while (!tazu_linked_list_empty(&websocket->synced_data.spare_frames)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&websocket->synced_data.spare_frames);
        tazu_mem_release(websocket->alloc, TAZU_CONTAINER_OF(node, struct tazu_websocket_outgoing_frame, node));
    }
    websocket->synced_data.spare_frame_count = 0;
}

/* Reports a frame's outcome to its sender, then gives the frame up. The caller must have unlinked
   it from any list and dropped its own pointer, since the memory may serve another send as soon as
   this returns. */
void tazu_websocket_complete_outgoing_frame(
    struct tazu_websocket *websocket, struct tazu_websocket_outgoing_frame *frame, int error_code) {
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
    /* The callback runs before the frame joins the spares, so a send made from inside it gets a
       different frame and cannot overwrite this def. */
    if (frame->def.on_complete != NULL) {
        frame->def.on_complete(websocket, error_code, frame->def.user_data);
    }
    s_release_frame(websocket, frame);
}

void tazu_websocket_complete_frame_list(
    struct tazu_websocket *websocket, struct tazu_linked_list *list, int error_code) {
    /* Each node is unlinked before its frame completes, because completion reuses the same node
       for the spare list or frees it. Reading the head afresh each turn also keeps the walk valid
       if a callback changes the list. */
    while (!tazu_linked_list_empty(list)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(list);
        tazu_websocket_complete_outgoing_frame(
            websocket, TAZU_CONTAINER_OF(node, struct tazu_websocket_outgoing_frame, node), error_code);
    }
}

/* Checks the options, copies them into a frame and queues it for the channel's thread. When this
   returns an error, on_complete is not called and the return value is the only report; after a 0
   the outcome comes later through on_complete. With from_public_api false the mid-channel check is
   skipped, which leaves the handler's own frames a way through. */
int tazu_websocket_enqueue_frame(
    struct tazu_websocket *websocket, const struct tazu_websocket_send_frame_options *options, bool from_public_api) {
    /* A frame of length 0 needs neither source; any other length needs at least one of them. */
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
    /* s_new_frame takes and drops the lock itself, so it has to run before the locked section
       below. */
    struct tazu_websocket_outgoing_frame *frame = s_new_frame(websocket);
    /* A plain struct copy: what the payload and user_data pointers refer to still belongs to the
       caller and must stay valid until the frame completes. */
    frame->def = *options;

    /* Both outcomes are only noted under the lock. Raising, logging, releasing the frame (which
       locks again) and scheduling all wait until it is dropped. */
    int send_error = 0;
    bool schedule_task = false;
    tazu_websocket_lock(websocket);
    /* Checked ahead of the stop code, so a public send on a mid-channel websocket gets this error
       even after writing has stopped. */
    if (from_public_api && websocket->synced_data.is_midchannel_handler) {
        send_error = TAZU_ERROR_HTTP_WEBSOCKET_IS_MIDCHANNEL_HANDLER;
    } else if (websocket->synced_data.send_frame_error_code != 0) {
        send_error = websocket->synced_data.send_frame_error_code;
    } else {
        tazu_linked_list_push_back(&websocket->synced_data.outgoing_frame_list, &frame->node);
        /* One task serves every frame queued before it runs: three quick sends add three frames
           but schedule once. The task object is embedded in the websocket, so it must not be
           scheduled again while pending. */
        if (!websocket->synced_data.is_move_synced_data_to_thread_task_scheduled) {
            websocket->synced_data.is_move_synced_data_to_thread_task_scheduled = true;
            schedule_task = true;
        }
    }
    tazu_websocket_unlock(websocket);

    if (send_error != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Cannot send frame, error %d (%s).",
            (void *)websocket,
            send_error,
            tazu_error_name(send_error));
        s_release_frame(websocket, frame);
        return tazu_raise_error(send_error);
    }
    /* Logs from options, not from the frame: after the unlock a task already pending may have
       written, completed and recycled it on the channel's thread. */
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
        tazu_channel_schedule_task_now(tazu_websocket_channel(websocket), &websocket->move_synced_data_to_thread_task);
    }
    return 0;
}

/* Entry for users; passing true makes the send fail once the websocket has become a mid-channel
   handler. */
int tazu_websocket_send_frame(
    struct tazu_websocket *websocket, const struct tazu_websocket_send_frame_options *options) {
    return tazu_websocket_enqueue_frame(websocket, options, true);
}

/* Carries queued frames over from the shared list to the channel thread's own list, which needs no
   lock, and starts writing. */
void tazu_websocket_move_synced_data_to_thread_task(
    struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket *websocket = arg;
    /* A cancelled task moves nothing: the frames stay on the shared list, and the flag stays set,
       so later sends schedule no further task. */
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    struct tazu_linked_list moved;
    tazu_linked_list_init(&moved);
    tazu_websocket_lock(websocket);
    /* Swapping with an empty list takes the whole queue in one step, so senders are held up only
       briefly however many frames wait. */
    tazu_linked_list_swap_contents(&moved, &websocket->synced_data.outgoing_frame_list);
    /* Cleared under the same lock as the swap. A send before it has its frame moved now; a send
       after it sees false and schedules a new task, so no frame is left without one. */
    websocket->synced_data.is_move_synced_data_to_thread_task_scheduled = false;
    tazu_websocket_unlock(websocket);
    /* Added behind the frames moved earlier, which keeps the order of sending. */
    tazu_linked_list_move_all_back(&websocket->thread_data.outgoing_frame_list, &moved);
    tazu_websocket_try_write_outgoing_frames(websocket);
}

/* Ends writing for good, on the channel's thread. The first call wins: after a CLOSE went out, a
   later write error leaves its code in place. The code must not be 0, which
   tazu_websocket_enqueue_frame reads as permission to send. Frames already queued are not
   completed here. */
void tazu_websocket_stop_writing(struct tazu_websocket *websocket, int send_frame_error_code) {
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
    /* The flag above is for the writer on the channel's thread; this code is its counterpart for
       senders on other threads and therefore needs the lock. */
    tazu_websocket_lock(websocket);
    websocket->synced_data.send_frame_error_code = send_frame_error_code;
    tazu_websocket_unlock(websocket);
}

/* Common end of every failed write. Writing stops first, so that a send made from the frame's
   on_complete is already refused. */
static void s_shutdown_due_to_write_err(struct tazu_websocket *websocket, int error_code) {
    tazu_websocket_stop_writing(websocket, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    if (websocket->thread_data.current_outgoing_frame != NULL) {
        struct tazu_websocket_outgoing_frame *frame = websocket->thread_data.current_outgoing_frame;
        /* Cleared before completing, since the frame is recycled there and nothing may reach it
           through this pointer afterwards. */
        websocket->thread_data.current_outgoing_frame = NULL;
        tazu_websocket_complete_outgoing_frame(websocket, frame, error_code);
    }
    /* The shutdown in progress was held back for a CLOSE frame that can no longer go out, so it is
       finished now instead of starting another. */
    if (websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written) {
        tazu_websocket_finish_shutdown(websocket);
        return;
    }
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Closing websocket due to failure during write, error %d (%s).",
        (void *)websocket,
        error_code,
        tazu_error_name(error_code));
    tazu_channel_shutdown(tazu_websocket_channel(websocket), error_code);
}

/* Called by the encoder for payload bytes. It relies on current_outgoing_frame being set, which
   s_start_next_frame does before the encoder is given the frame. */
int tazu_websocket_encoder_stream_outgoing_payload(struct tazu_byte_buf *out, void *user_data) {
    struct tazu_websocket *websocket = user_data;
    struct tazu_websocket_outgoing_frame *frame = websocket->thread_data.current_outgoing_frame;
    /* False means failure and ends the connection. Returning true without adding bytes is allowed:
       the frame stays in progress and is tried again later. */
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
    /* Must come before the call to tazu_websocket_try_write_outgoing_frames below, which returns
       at once while this is set. */
    websocket->thread_data.is_waiting_for_write_completion = false;
    /* Only one message is outstanding at a time, so the list holds just the frames whose last byte
       was in this one. A frame spread over three messages completes with the third. */
    tazu_websocket_complete_frame_list(websocket, &websocket->thread_data.write_completion_frames, error_code);
    if (error_code == 0) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: tazu_io_message written to socket, sending more data...",
            (void *)websocket);
        tazu_websocket_try_write_outgoing_frames(websocket);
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
    /* The caller has checked that the list is not empty and that no frame is current. */
    struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&websocket->thread_data.outgoing_frame_list);
    struct tazu_websocket_outgoing_frame *frame = TAZU_CONTAINER_OF(node, struct tazu_websocket_outgoing_frame, node);
    /* Set before anything can fail: on an error below, s_shutdown_due_to_write_err finds the frame
       here and completes it with that error. */
    websocket->thread_data.current_outgoing_frame = frame;
    if (frame->def.opcode == TAZU_WEBSOCKET_OPCODE_PONG && frame->def.user_data == websocket->thread_data.queued_pong) {
        /* Its payload is fixed from here on: the next ping queues a pong of its own. */
        struct tazu_websocket_pong *pong = websocket->thread_data.queued_pong;
        websocket->thread_data.queued_pong = NULL;
        frame->def.payload_length = pong->payload.len;
        pong->remaining = tazu_byte_cursor_from_buf(&pong->payload);
    }

    /* Filled in only after the pong's length is settled above, because the header carries a copy
       of it. Clients mask their frames and servers don't, as RFC 6455 demands. */
    struct tazu_websocket_frame header = {
        .fin = frame->def.fin,
        .opcode = frame->def.opcode,
        .payload_length = frame->def.payload_length,
        .masked = !websocket->is_server,
    };
    if (header.masked) {
        /* The buffer lies over header.masking_key, so the random bytes land in the header itself,
           new ones for each frame. */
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

void tazu_websocket_waiting_on_payload_stream_task(
    struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket *websocket = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    /* Cleared before writing, so that a stream which still has nothing to give can schedule the
       task once more. */
    websocket->thread_data.is_waiting_on_payload_stream_task = false;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET, "id=%p: Done waiting for payload stream, sending more data...", (void *)websocket);
    tazu_websocket_try_write_outgoing_frames(websocket);
}

/* Packs queued frames into one I/O message and sends it down the channel. Runs on the channel's
   thread, after frames are moved over, a write completes or a blocked stream is retried. At most
   one message is in flight; its completion calls this again, which keeps the queue moving. */
void tazu_websocket_try_write_outgoing_frames(struct tazu_websocket *websocket) {
    if (websocket->thread_data.current_outgoing_frame == NULL &&
        tazu_linked_list_empty(&websocket->thread_data.outgoing_frame_list)) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_WEBSOCKET, "id=%p: No data to write at this time.", (void *)websocket);
        return;
    }
    /* Nothing is lost by returning: s_on_io_message_written resumes the queue. */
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

    /* From here the message belongs to this function until the send succeeds; each exit before
       that releases it. */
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
    /* Goes on until the message is full, the queue is empty, a stream stalls or a CLOSE is
       encoded. For a server with 100 bytes of room and payloads of 10 and 200, the first frame
       takes 2 + 10 bytes; the second can put its 4-byte header and 84 bytes in the rest, leaving
       116 for the next message. */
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
            struct tazu_websocket_outgoing_frame *frame = websocket->thread_data.current_outgoing_frame;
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
        /* Either the message is full or the payload stream had nothing to give. The frame stays
           current, and the next message resumes it. */
        if (tazu_websocket_encoder_is_frame_in_progress(&websocket->encoder)) {
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_WEBSOCKET,
                "id=%p: Outgoing frame still in progress, but no more data can be written at this time.",
                (void *)websocket);
            break;
        }
        struct tazu_websocket_outgoing_frame *done = websocket->thread_data.current_outgoing_frame;
        websocket->thread_data.current_outgoing_frame = NULL;
        /* Encoded but not yet written, so it waits here for the message's outcome. Its node is
           free to be linked again since it was popped from the outgoing list. */
        tazu_linked_list_push_back(&websocket->thread_data.write_completion_frames, &done->node);
        /* No frame may follow a CLOSE, so frames queued behind it are left where they are. */
        if (done->def.opcode == TAZU_WEBSOCKET_OPCODE_CLOSE) {
            wrote_close_frame = true;
            break;
        }
    }

    /* Even an empty frame has a header, so no bytes at all means that no frame finished in this
       pass and write_completion_frames has nothing from it. A new task retries instead of a loop,
       which lets the thread do other work meanwhile. */
    if (message->message_data.len == 0) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Reading from payload stream would block, will try again later.",
            (void *)websocket);
        if (!websocket->thread_data.is_waiting_on_payload_stream_task) {
            websocket->thread_data.is_waiting_on_payload_stream_task = true;
            tazu_channel_schedule_task_now(
                tazu_websocket_channel(websocket), &websocket->waiting_on_payload_stream_task);
        }
        tazu_mem_release(message->allocator, message);
        return;
    }
    /* Done before the message leaves, so a completion that arrives during the send call cannot
       start a frame behind the CLOSE. */
    if (wrote_close_frame) {
        tazu_websocket_stop_writing(websocket, TAZU_ERROR_HTTP_WEBSOCKET_CLOSE_FRAME_SENT);
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET,
        "id=%p: Sending tazu_io_message of size %zu in write direction.",
        (void *)websocket,
        message->message_data.len);
    /* Set ahead of the call because the completion may run inside it; set afterwards, it would
       undo the clearing there and block writing. */
    websocket->thread_data.is_waiting_for_write_completion = true;
    if (tazu_channel_slot_send_message(websocket->channel_slot, message, TAZU_CHANNEL_DIR_WRITE)) {
        /* A refused message gets no completion, so its work is done by hand: clear the flag,
           release the message, fail its frames. */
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
        tazu_websocket_complete_frame_list(websocket, &websocket->thread_data.write_completion_frames, error_code);
        s_shutdown_due_to_write_err(websocket, error_code);
        return;
    }
    if (wrote_close_frame && websocket->thread_data.is_shutting_down_and_waiting_for_close_frame_to_be_written) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_WEBSOCKET, "id=%p: CLOSE frame sent, finishing handler shutdown sequence.", (void *)websocket);
        tazu_websocket_finish_shutdown(websocket);
    }
    return;

on_error : {
    /* Read first, as the releases and callbacks below may replace the last error. Frames fully
       encoded into the dropped message fail before the current one, so completions keep the order
       of the queue. */
    int error_code = tazu_last_error();
    tazu_mem_release(message->allocator, message);
    tazu_websocket_complete_frame_list(websocket, &websocket->thread_data.write_completion_frames, error_code);
    s_shutdown_due_to_write_err(websocket, error_code);
}
}
