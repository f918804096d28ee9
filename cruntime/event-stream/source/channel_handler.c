/*
 * Turns the byte stream of an io channel into whole event-stream messages and writes outgoing
 * messages back into it, as the last handler of the channel. Incoming buffers pass through
 * s_process_read_message, which feeds s_process_chunk until the bytes run out; the chunk step
 * gathers one message in running_buffer, checks its prelude, and hands the finished message to
 * on_message_received. Outgoing messages are wrapped in a write record and sent by a channel task,
 * which ends by calling on_message_written. The read window is reopened either automatically as
 * messages are delivered or by explicit calls in manual mode. A read or write failure is reported
 * through the matching callback and then shuts the channel down.
 */
#include <tazu/event-stream/channel_handler.h>

#include <tazu/checksums/crc.h>
#include <tazu/common/byte_order.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>

#include "private/channel_handler_private.h"

#include <string.h>

#define S_LS TAZU_LS_EVENT_STREAM_CHANNEL_HANDLER

/* One allocation holds both the generic handler and the private state: handler.impl points back at
   this struct, so the vtable functions can recover it, and s_destroy frees it as a whole. */
struct s_event_stream_handler {
    struct tazu_channel_handler handler;
    /* Holds the current message from the first byte of its prelude, because the prelude is part of
       what the parser and the message length count. */
    struct tazu_byte_buf running_buffer;
    uint32_t running_crc;
    /* 0 means that the prelude of the current message has not been accepted yet. s_read_prelude
       rejects lengths below the minimum, so an accepted message can never leave it at 0. */
    uint32_t current_message_len;
    tazu_event_stream_channel_handler_on_message_received_fn *on_message_received;
    void *user_ctx;
    size_t initial_window_size;
    bool manual_window_management;
    /* Set by the first read failure: the stream position is lost, so later bytes are dropped. */
    bool read_failed;
};

/* Carries one write from the caller to its completion. The message is held by pointer and read
   only when the task runs, so the caller must keep it alive and unchanged until on_message_written
   is called. The record is freed right after that callback. */
struct s_write_record {
    struct tazu_allocator *allocator;
    struct tazu_channel_task task;
    struct s_event_stream_handler *handler;
    struct tazu_event_stream_message *message;
    tazu_event_stream_channel_handler_on_message_written_fn *on_message_written;
    void *user_data;
};

/* Carries a window increment to the channel thread; it is needed only when the request comes from
   another thread. */
struct s_window_update {
    struct tazu_allocator *allocator;
    struct tazu_channel_task task;
    struct s_event_stream_handler *handler;
    size_t window_update_size;
};

static const struct tazu_channel_handler_vtable s_vtable;

/* ---- read path ---- */

static int s_read_prelude(struct s_event_stream_handler *h) {
    /* Expects at least 12 bytes in running_buffer: the total length is read from offset 0 and the
       prelude checksum from offset 8, and that checksum covers bytes 0 to 7. */
    const uint8_t *prelude = h->running_buffer.buffer;
    h->running_crc = tazu_checksums_crc32(prelude, 8, 0);
    TAZU_LOGF_DEBUG(S_LS, "id=%p: calculated prelude CRC of %u", (void *)h, h->running_crc);
    h->current_message_len = tazu_read_u32(prelude);
    TAZU_LOGF_DEBUG(S_LS, "id=%p: read total message length of %u", (void *)h, h->current_message_len);
    /* The length checks come before the checksum comparison, so a prelude with both a bad length
       and a bad checksum is reported as a length error. The upper limit also bounds how far
       running_buffer can grow for one message. */
    if (h->current_message_len > TAZU_EVENT_STREAM_MAX_MESSAGE_SIZE) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: message length of %u exceeds the max size of %zu",
            (void *)h,
            h->current_message_len,
            (size_t)TAZU_EVENT_STREAM_MAX_MESSAGE_SIZE);
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
    }
    /* Shorter than a prelude and trailer, the message could never be completed or parsed. */
    if (h->current_message_len < TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: message length of %u is below the minimum of 16", (void *)h, h->current_message_len);
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH);
    }
    uint32_t prelude_crc = tazu_read_u32(prelude + 8);
    TAZU_LOGF_DEBUG(S_LS, "id=%p: read prelude CRC of %u", (void *)h, prelude_crc);
    if (prelude_crc != h->running_crc) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: prelude CRC mismatch. calculated %u but the crc for the message was %u",
            (void *)h,
            h->running_crc,
            prelude_crc);
        return tazu_raise_error(TAZU_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE);
    }
    return TAZU_OP_SUCCESS;
}

/* Parses the complete message, lends it to the user callback and prepares the state for the next
   one. On a parse failure nothing is reset; the caller sets read_failed, so the leftover state is
   not used again. */
static int s_deliver_message(struct s_event_stream_handler *h, struct tazu_channel_slot *slot) {
    TAZU_LOGF_TRACE(S_LS, "id=%p: An entire message has been read. Parsing the message now.", (void *)h);
    struct tazu_event_stream_message message;
    if (tazu_event_stream_message_from_buffer(&message, h->handler.alloc, &h->running_buffer)) {
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: Parsing the message failed with error %s.", (void *)h, tazu_error_name(tazu_last_error()));
        return TAZU_OP_ERR;
    }
    /* Saved now because the reset below sets the buffer's length to 0, and the window increment
       needs the full message size. */
    size_t message_len = h->running_buffer.len;
    TAZU_LOGF_TRACE(S_LS, "id=%p: Invoking on_message_received callback.", (void *)h);
    h->on_message_received(&message, TAZU_OP_SUCCESS, h->user_ctx);
    /* The message lives on this stack frame and is cleaned up as soon as the callback returns, so
       a receiver must copy whatever it wants to keep. The buffer it was parsed from is reset only
       afterwards. */
    tazu_event_stream_message_clean_up(&message);
    h->running_crc = 0;
    h->current_message_len = 0;
    tazu_byte_buf_reset(&h->running_buffer, true);
    /* In automatic mode the window gets back the whole message at once: a 100-byte message reopens
       it by 100, and bytes of an unfinished message are not given back yet. In manual mode the
       user does this through tazu_event_stream_channel_handler_increment_read_window. */
    if (!h->manual_window_management) {
        tazu_channel_slot_increment_read_window(slot, message_len);
    }
    return TAZU_OP_SUCCESS;
}

/* Advances the cursor by at most one message and leaves the rest for the next call. With 20 bytes
   pending and a first message of 16, it takes 12 for the prelude and 4 for the remainder, delivers
   the message, and leaves 4 bytes that begin the next prelude. */
static int
s_process_chunk(struct s_event_stream_handler *h, struct tazu_channel_slot *slot, struct tazu_byte_cursor *cursor) {
    TAZU_LOGF_TRACE(S_LS, "id=%p: processing chunk of size %zu", (void *)h, cursor->len);
    struct tazu_byte_buf *running = &h->running_buffer;
    if (running->len < TAZU_EVENT_STREAM_PRELUDE_LENGTH) {
        /* A prelude may be split between buffers: with 5 bytes already held and 10 arriving, only
           7 are taken here and 3 stay in the cursor for the body. */
        size_t take = tazu_min_size(TAZU_EVENT_STREAM_PRELUDE_LENGTH - running->len, cursor->len);
        TAZU_LOGF_TRACE(
            S_LS, "id=%p: processing prelude, %zu bytes of an expected 12.", (void *)h, running->len + take);
        struct tazu_byte_cursor part = tazu_byte_cursor_advance(cursor, take);
        if (tazu_byte_buf_append_dynamic(running, &part)) {
            TAZU_LOGF_ERROR(
                S_LS,
                "id=%p: writing to prelude buffer failed with error %s",
                (void *)h,
                tazu_error_name(tazu_last_error()));
            return TAZU_OP_ERR;
        }
    }
    /* The length test against 0 makes the prelude be checked once. If a buffer ends exactly after
       byte 12, the next call finds 12 bytes again but a length already set, and goes straight on
       to the body. */
    if (running->len == TAZU_EVENT_STREAM_PRELUDE_LENGTH && h->current_message_len == 0) {
        TAZU_LOGF_TRACE(S_LS, "id=%p: processing prelude buffer", (void *)h);
        if (s_read_prelude(h)) {
            return TAZU_OP_ERR;
        }
    }
    if (h->current_message_len > 0 && running->len < h->current_message_len) {
        TAZU_LOGF_TRACE(S_LS, "id=%p: processing remaining message buffer", (void *)h);
        /* The total length includes the prelude already stored, so a 40-byte message still lacks
           28 bytes at this point when only its prelude has been read. */
        size_t missing = h->current_message_len - running->len;
        size_t take = tazu_min_size(missing, cursor->len);
        TAZU_LOGF_TRACE(
            S_LS, "id=%p: of the remaining %zu, processing %zu from the current message.", (void *)h, missing, take);
        struct tazu_byte_cursor part = tazu_byte_cursor_advance(cursor, take);
        if (tazu_byte_buf_append_dynamic(running, &part)) {
            TAZU_LOGF_ERROR(
                S_LS,
                "id=%p: Appending to the message buffer failed with error %s.",
                (void *)h,
                tazu_error_name(tazu_last_error()));
            return TAZU_OP_ERR;
        }
    }
    if (h->current_message_len > 0 && running->len == h->current_message_len) {
        return s_deliver_message(h, slot);
    }
    return TAZU_OP_SUCCESS;
}

/* Owns the incoming io message and releases it on every path, including after a failure, when its
   bytes are dropped. Errors therefore travel through the callback and the channel shutdown, and
   the return value is success. */
static int s_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    struct s_event_stream_handler *h = handler->impl;
    TAZU_LOGF_TRACE(S_LS, "id=%p: received message of size %zu", (void *)h, message->message_data.len);
    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_buf(&message->message_data);
    /* One buffer may hold several messages or only a piece of one. Each successful pass consumes
       at least one byte, so the loop ends. */
    while (!h->read_failed && cursor.len > 0) {
        if (s_process_chunk(h, slot, &cursor)) {
            int error_code = tazu_last_error();
            /* Set before the callback and the shutdown, so the loop stops here and the user gets a
               NULL message with an error only once. */
            h->read_failed = true;
            h->on_message_received(NULL, error_code, h->user_ctx);
            tazu_channel_shutdown(slot->channel, error_code);
        }
    }
    tazu_mem_release(message->allocator, message);
    return TAZU_OP_SUCCESS;
}

static int s_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)handler;
    (void)slot;
    (void)message;
    /* Outgoing data enters the channel from s_write_task, which sends from this handler's own
       slot, so no other handler should pass write messages through here. */
    TAZU_FATAL_ASSERT_WITH_TEXT(false, "The event-stream-channel-handler is not designed to be a mid-channel handler.");
    return TAZU_OP_ERR;
}

static int s_increment_read_window(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    (void)handler;
    return tazu_channel_slot_increment_read_window(slot, size);
}

/* Completes at once in either direction. A partly read message is not reported to the user; its
   bytes stay in running_buffer until s_destroy. */
static int s_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool free_scarce_resources_immediately) {
    TAZU_LOGF_DEBUG(
        S_LS,
        "id=%p: shutdown called on event-stream channel handler with error %s.",
        handler->impl,
        tazu_error_name(error_code));
    return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
}

static size_t s_initial_window_size(struct tazu_channel_handler *handler) {
    struct s_event_stream_handler *h = handler->impl;
    return h->initial_window_size;
}

static size_t s_message_overhead(struct tazu_channel_handler *handler) {
    (void)handler;
    /* The fixed cost of a message without headers or payload: the 12-byte prelude and the 4-byte
       trailer. */
    return TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH;
}

static void s_destroy(struct tazu_channel_handler *handler) {
    struct s_event_stream_handler *h = handler->impl;
    TAZU_LOGF_DEBUG(S_LS, "id=%p: destroying event-stream message channel handler.", (void *)h);
    tazu_byte_buf_clean_up(&h->running_buffer);
    tazu_mem_release(handler->alloc, h);
}

static const struct tazu_channel_handler_vtable s_vtable = {
    .process_read_message = s_process_read_message,
    .process_write_message = s_process_write_message,
    .increment_read_window = s_increment_read_window,
    .shutdown = s_shutdown,
    .initial_window_size = s_initial_window_size,
    .message_overhead = s_message_overhead,
    .destroy = s_destroy,
};

/* Returns the embedded handler, or NULL when the read buffer cannot be allocated.
   on_message_received is mandatory because the read path calls it without a check. */
struct tazu_channel_handler *tazu_event_stream_channel_handler_new(
    struct tazu_allocator *allocator, const struct tazu_event_stream_channel_handler_options *handler_options) {
    TAZU_PRECONDITION(handler_options->on_message_received != NULL);
    TAZU_LOGF_INFO(S_LS, "static: creating new event-stream message channel handler.");
    struct s_event_stream_handler *h = tazu_mem_calloc(allocator, 1, sizeof(*h));
    TAZU_LOGF_DEBUG(S_LS, "static: new handler is %p", (void *)h);
    /* This is only a starting capacity; the read path appends dynamically, so longer messages
       enlarge the buffer, which is then reused for later ones. */
    if (tazu_byte_buf_init(&h->running_buffer, allocator, 1040)) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: Error occurred while allocating scratch buffer %s.",
            (void *)h,
            tazu_error_name(tazu_last_error()));
        tazu_mem_release(allocator, h);
        return NULL;
    }
    h->on_message_received = handler_options->on_message_received;
    h->user_ctx = handler_options->user_data;
    /* An initial size of 0 selects the largest possible window, so reads are then effectively not
       held back. */
    h->initial_window_size = handler_options->initial_window_size > 0 ? handler_options->initial_window_size : SIZE_MAX;
    h->manual_window_management = handler_options->manual_window_management;
    h->handler.vtable = &s_vtable;
    h->handler.alloc = allocator;
    h->handler.impl = h;
    return &h->handler;
}

/* Identifies the handler by the address of its vtable, which is private to this source file. NULL
   yields false. A caller can use this before treating impl as this handler's state. */
bool tazu_event_stream_channel_handler_is_ours(const struct tazu_channel_handler *handler) {
    return handler != NULL && handler->vtable == &s_vtable;
}

void *tazu_event_stream_channel_handler_get_user_data(struct tazu_channel_handler *handler) {
    struct s_event_stream_handler *h = handler->impl;
    return h->user_ctx;
}

/* ---- write path ---- */

static void s_on_message_write_completed(
    struct tazu_channel *channel, struct tazu_io_message *message, int err_code, void *user_data) {
    (void)message;
    /* Runs when the last chunk of a message has completed, with err_code passed on unchanged. The
       record is freed after the callback because the callback's arguments are read from it. */
    struct s_write_record *record = user_data;
    TAZU_LOGF_TRACE(
        S_LS, "channel=%p: Message write completed. Invoking on_message_written callback.", (void *)channel);
    record->on_message_written(record->message, err_code, record->user_data);
    tazu_mem_release(record->allocator, record);
}

/* Ends a write that could not be handed over completely. Earlier chunks may already be on their
   way, for example 16 bytes of a 40-byte message, and nothing could follow them sensibly, so the
   channel is shut down. The channel is a separate parameter because the record is gone by then. */
static void s_write_failed(struct s_write_record *record, struct tazu_channel *channel, int error_code) {
    record->on_message_written(record->message, error_code, record->user_data);
    tazu_mem_release(record->allocator, record);
    tazu_channel_shutdown(channel, error_code);
}

static void s_write_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_write_record *record = arg;
    TAZU_LOGF_TRACE(S_LS, "static: Write message task invoked.");
    /* A task that is cancelled rather than run still owes the caller its callback, so the message
       can be freed. The handler and its slot are not touched on this path. */
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        TAZU_LOGF_WARN(S_LS, "static: Channel was shutdown. Message not sent");
        record->on_message_written(record->message, TAZU_ERROR_IO_OPERATION_CANCELLED, record->user_data);
        tazu_mem_release(record->allocator, record);
        return;
    }
    struct s_event_stream_handler *h = record->handler;
    struct tazu_channel_slot *slot = h->handler.slot;
    struct tazu_channel *channel = slot->channel;
    /* A local view of the encoded message, consumed as chunks are filled. The loop condition
       depends on it alone, so nothing is read from the record once the last chunk has been sent. */
    struct tazu_byte_cursor remaining = tazu_byte_cursor_from_array(
        tazu_event_stream_message_buffer(record->message), tazu_event_stream_message_total_length(record->message));
    while (remaining.len > 0) {
        TAZU_LOGF_TRACE(S_LS, "id=%p: writing message chunk of size %zu.", (void *)h, remaining.len);
        struct tazu_io_message *chunk =
            tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, remaining.len);
        if (chunk == NULL) {
            TAZU_LOGF_ERROR(
                S_LS,
                "id=%p: Error occurred while acquiring io message %s.",
                (void *)h,
                tazu_error_name(tazu_last_error()));
            s_write_failed(record, channel, tazu_last_error());
            return;
        }
        /* Copies what fits and advances the view, since a pooled message may be smaller than
           requested. If chunks held 16 bytes, a 40-byte message would go out as 16, 16 and 8, and
           only the third would carry the completion. */
        tazu_byte_buf_write_to_capacity(&chunk->message_data, &remaining);
        if (remaining.len == 0) {
            TAZU_LOGF_TRACE(S_LS, "id=%p: Message completely written to all io buffers.", (void *)h);
            /* Only the last chunk reports: its completion ends the write (and may free |record| at once). */
            chunk->on_completion = s_on_message_write_completed;
            chunk->user_data = record;
        }
        /* A successful send passes the chunk to the channel. After a failed one it is still ours
           to release, and the error code is saved first so that later calls cannot overwrite it. */
        if (tazu_channel_slot_send_message(slot, chunk, TAZU_CHANNEL_DIR_WRITE)) {
            int error_code = tazu_last_error();
            tazu_mem_release(chunk->allocator, chunk);
            TAZU_LOGF_ERROR(
                S_LS,
                "id=%p: Error occurred while sending message to channel %s.",
                (void *)h,
                tazu_error_name(error_code));
            s_write_failed(record, channel, error_code);
            return;
        }
        TAZU_LOGF_TRACE(S_LS, "id=%p: Message sent to channel", (void *)h);
    }
}

/* Queues the write and returns success without waiting; send failures and cancellation arrive only
   through on_message_written, which is therefore mandatory. The work goes through a channel task
   because slots may be used only on the channel's thread, while callers may be on another. */
int tazu_event_stream_channel_handler_write_message(
    struct tazu_channel_handler *handler,
    struct tazu_event_stream_message *message,
    tazu_event_stream_channel_handler_on_message_written_fn *on_message_written,
    void *user_data) {
    TAZU_PRECONDITION(on_message_written != NULL);
    struct s_event_stream_handler *h = handler->impl;
    struct s_write_record *record = tazu_mem_calloc(handler->alloc, 1, sizeof(*record));
    record->allocator = handler->alloc;
    record->handler = h;
    record->message = message;
    record->on_message_written = on_message_written;
    record->user_data = user_data;
    TAZU_LOGF_TRACE(S_LS, "id=%p: Scheduling message write task", (void *)h);
    tazu_channel_task_init(&record->task, s_write_task, record, "tazu_event_stream_channel_handler_write_message");
    tazu_channel_schedule_task_now_serialized(handler->slot->channel, &record->task);
    return TAZU_OP_SUCCESS;
}

/* ---- read window ---- */

static void s_window_update_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_window_update *update = arg;
    /* On cancellation the increment is simply dropped, without reading the handler pointer; the
       update itself is freed either way. */
    if (status == TAZU_TASK_STATUS_RUN_READY) {
        TAZU_LOGF_DEBUG(S_LS, "static: updating window. increment of %zu", update->window_update_size);
        struct tazu_channel_slot *slot = update->handler->handler.slot;
        if (tazu_channel_slot_increment_read_window(slot, update->window_update_size)) {
            tazu_channel_shutdown(slot->channel, tazu_last_error());
        }
    }
    tazu_mem_release(update->allocator, update);
}

/* Reopens the read window by size bytes in manual mode. In automatic mode the call does nothing,
   since s_deliver_message already returns the bytes and counting them twice would open the window
   too far. */
void tazu_event_stream_channel_handler_increment_read_window(struct tazu_channel_handler *handler, size_t size) {
    struct s_event_stream_handler *h = handler->impl;
    if (!h->manual_window_management) {
        return;
    }
    TAZU_LOGF_DEBUG(
        S_LS,
        "id=%p: A user requested window update and manual window management is specified. Updating size of %zu",
        (void *)h,
        size);
    struct tazu_channel_slot *slot = handler->slot;
    /* On the channel's thread the window can be changed directly; from any other thread the change
       is carried over by a task. In both cases a failed increment shuts the channel down. */
    if (tazu_channel_thread_is_callers_thread(slot->channel)) {
        if (tazu_channel_slot_increment_read_window(slot, size)) {
            tazu_channel_shutdown(slot->channel, tazu_last_error());
        }
        return;
    }
    struct s_window_update *update = tazu_mem_calloc(handler->alloc, 1, sizeof(*update));
    update->allocator = handler->alloc;
    update->handler = h;
    update->window_update_size = size;
    tazu_channel_task_init(
        &update->task, s_window_update_task, update, "tazu_event_stream_channel_handler_increment_read_window");
    tazu_channel_schedule_task_now(slot->channel, &update->task);
}
