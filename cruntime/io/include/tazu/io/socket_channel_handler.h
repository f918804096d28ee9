#ifndef TAZU_IO_SOCKET_CHANNEL_HANDLER_H
#define TAZU_IO_SOCKET_CHANNEL_HANDLER_H

/* The first handler of a channel over a socket: socket readability becomes read messages (within the channel's read
 * window and |max_read_size| per pass), write messages become socket writes. It never frees the socket. */

#include <tazu/io/channel.h>
#include <tazu/io/socket.h>
#include <tazu/io/statistics.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Subscribes to |socket|'s readable events. NULL with the error set. */
struct tazu_channel_handler *tazu_socket_handler_new(
    struct tazu_allocator *allocator, struct tazu_socket *socket, struct tazu_channel_slot *slot, size_t max_read_size);
struct tazu_socket *tazu_socket_handler_get_socket(const struct tazu_channel_handler *handler);

#ifdef __cplusplus
}
#endif

#endif
