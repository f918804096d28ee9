#ifndef TAZU_EVENT_STREAM_CHANNEL_HANDLER_H
#define TAZU_EVENT_STREAM_CHANNEL_HANDLER_H

/* A channel handler that sits last in a channel: it assembles whole event-stream messages from the bytes read and
 * hands each to a callback, and writes whole encoded messages into the channel. */

#include <tazu/event-stream/event_stream.h>
#include <tazu/io/channel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On the channel's thread. |message| is parsed in place and valid only during the call; on a read failure it is
 * NULL and |error_code| says why (the channel is then shut down with that code). */
typedef void(tazu_event_stream_channel_handler_on_message_received_fn)(
    struct tazu_event_stream_message *message, int error_code, void *user_data);

/* Once per accepted write, on the channel's thread (or at once when the channel is already shut down), with 0 or the
 * error; a write the shutdown cancelled reports TAZU_ERROR_IO_OPERATION_CANCELLED. */
typedef void(tazu_event_stream_channel_handler_on_message_written_fn)(
    struct tazu_event_stream_message *message, int error_code, void *user_data);

struct tazu_event_stream_channel_handler_options {
    tazu_event_stream_channel_handler_on_message_received_fn *on_message_received;
    void *user_data;
    /* 0 means the largest window. */
    size_t initial_window_size;
    /* Set: the read window opens only through tazu_event_stream_channel_handler_increment_read_window. Clear: it
     * grows back by each delivered message's length. */
    bool manual_window_management;
};

/* A handler to install in the last slot of a channel, or NULL with the error set. */
struct tazu_channel_handler *tazu_event_stream_channel_handler_new(
    struct tazu_allocator *allocator, const struct tazu_event_stream_channel_handler_options *handler_options);

/* Any thread. Queues |message| behind the messages submitted before it; it must stay valid until
 * |on_message_written| has been called. Returns 0. */
int tazu_event_stream_channel_handler_write_message(
    struct tazu_channel_handler *handler,
    struct tazu_event_stream_message *message,
    tazu_event_stream_channel_handler_on_message_written_fn *on_message_written,
    void *user_data);

void *tazu_event_stream_channel_handler_get_user_data(struct tazu_channel_handler *handler);

/* Any thread; with manual window management only (otherwise nothing happens): opens the read window by |size|. */
void tazu_event_stream_channel_handler_increment_read_window(struct tazu_channel_handler *handler, size_t size);

#ifdef __cplusplus
}
#endif

#endif
