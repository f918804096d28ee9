/*
 * Holds a place in a channel until the negotiated protocol is known, then gives that place to the
 * handler chosen for it. The first read message must carry the protocol; a callback turns it into
 * the next handler, and a new slot with that handler replaces this one. Until then writes are
 * refused, and shutdown passes straight through.
 */
#include <tazu/io/alpn_handler.h>

#include <tazu/common/error.h>
#include <tazu/io/io.h>

#include <string.h>

struct s_alpn_handler {
    struct tazu_channel_handler handler;
    tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated;
    void *user_data;
};

static int s_process_read_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    struct s_alpn_handler *alpn = handler->impl;
    /* The length test guards the memcpy below, which reads a whole struct tazu_byte_buf. On this
       error, and when the callback declines, the message is not released here. */
    if (message->message_tag != TAZU_TLS_NEGOTIATED_PROTOCOL_MESSAGE ||
        message->message_data.len < sizeof(struct tazu_byte_buf)) {
        return tazu_raise_error(TAZU_IO_MISSING_ALPN_MESSAGE);
    }
    struct tazu_byte_buf protocol;
    /* Copies only the descriptor; the protocol's bytes stay where its buffer pointer leads. */
    memcpy(&protocol, message->message_data.buffer, sizeof(protocol));
    struct tazu_channel_slot *new_slot = tazu_channel_slot_new(slot->channel);
    struct tazu_channel_handler *next = alpn->on_protocol_negotiated(new_slot, &protocol, alpn->user_data);
    if (next == NULL) {
        /* The new slot never received a handler, so it is taken out again and this handler stays
           in place. */
        tazu_channel_slot_remove(new_slot);
        return tazu_raise_error(TAZU_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE);
    }
    /* The message is ours now; replacing the slot destroys this handler. */
    tazu_mem_release(message->allocator, message);
    /* From here on handler and alpn must not be touched; next and new_slot are locals and remain
       usable. */
    tazu_channel_slot_replace(slot, new_slot);
    tazu_channel_slot_set_handler(new_slot, next);
    return TAZU_OP_SUCCESS;
}

/* Nothing is written through this handler: it is replaced once the protocol is known. */
static int s_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)handler;
    (void)slot;
    (void)message;
    return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
}

static int s_increment_read_window(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    (void)handler;
    (void)slot;
    (void)size;
    return TAZU_OP_SUCCESS;
}

static int s_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool abort_immediately) {
    (void)handler;
    return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, abort_immediately);
}

static size_t s_initial_window_size(struct tazu_channel_handler *handler) {
    (void)handler;
    /* Room for exactly one protocol message, the same size that s_process_read_message requires. */
    return sizeof(struct tazu_byte_buf);
}

static size_t s_message_overhead(struct tazu_channel_handler *handler) {
    (void)handler;
    return 0;
}

static void s_destroy(struct tazu_channel_handler *handler) {
    /* The handler is embedded in the block that impl points to, so this one release frees both. */
    tazu_mem_release(handler->alloc, handler->impl);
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

struct tazu_channel_handler *tazu_tls_alpn_handler_new(
    struct tazu_allocator *allocator, tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated, void *user_data) {
    struct s_alpn_handler *alpn = tazu_mem_calloc(allocator, 1, sizeof(*alpn));
    alpn->handler.vtable = &s_vtable;
    alpn->handler.alloc = allocator;
    alpn->handler.impl = alpn;
    alpn->on_protocol_negotiated = on_protocol_negotiated;
    alpn->user_data = user_data;
    return &alpn->handler;
}
