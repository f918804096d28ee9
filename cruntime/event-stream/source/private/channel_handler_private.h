#ifndef TAZU_EVENT_STREAM_PRIVATE_CHANNEL_HANDLER_PRIVATE_H
#define TAZU_EVENT_STREAM_PRIVATE_CHANNEL_HANDLER_PRIVATE_H

#include <tazu/io/channel.h>

#include <stdbool.h>

/* Whether |handler| is an event-stream channel handler (so its user data is what its creator gave). */
bool tazu_event_stream_channel_handler_is_ours(const struct tazu_channel_handler *handler);

#endif
