#include "channel_bootstrap_private.h"

#include <tazu/common/logging.h>
#include <tazu/io/alpn_handler.h>
#include <tazu/io/socket_channel_handler.h>

/* The most a connection reads in one pass of its loop: four TLS records, so a bulk transfer costs few passes. */
#define S_MAX_READ_SIZE (4 * 16384)

/* What both bootstraps do to a connection's channel. */

int tazu_bootstrap_install_socket_handler(
    const void *bootstrap, struct tazu_allocator *allocator, struct tazu_channel *channel, struct tazu_socket *socket) {
    struct tazu_channel_slot *slot = tazu_channel_slot_new(channel);
    struct tazu_channel_handler *handler = tazu_socket_handler_new(allocator, socket, slot, S_MAX_READ_SIZE);
    if (handler == NULL) {
        return TAZU_OP_ERR;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: Setting up socket handler on channel %p with handler %p on slot %p.",
        bootstrap,
        (void *)channel,
        (void *)handler,
        (void *)slot);
    return tazu_channel_slot_set_handler(slot, handler);
}

void tazu_bootstrap_destroy_channel_and_socket(
    struct tazu_allocator *allocator, struct tazu_channel *channel, struct tazu_socket *socket) {
    tazu_channel_destroy(channel);
    tazu_socket_clean_up(socket);
    tazu_mem_release(allocator, socket);
}

/* TLS for both bootstraps: the handler calls ours, which call the caller's and then report set-up. */

static void s_tls_on_negotiation_result(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, int error_code, void *user_data) {
    const struct tazu_bootstrap_tls_route *route = user_data;
    const struct tazu_bootstrap_tls_forwarding *tls = route->forwarding;
    if (tls->user_on_negotiation_result != NULL) {
        tls->user_on_negotiation_result(handler, slot, error_code, tls->user_data);
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: tls negotiation result %d on channel %p",
        tls->bootstrap,
        error_code,
        (void *)slot->channel);
    if (error_code == 0) {
        tls->on_negotiated(route->connection, slot->channel);
    } else {
        /* The channel's shutdown reports set-up with this error. */
        tazu_channel_shutdown(slot->channel, error_code);
    }
}

static void s_tls_on_data_read(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    struct tazu_byte_buf *buffer,
    void *user_data) {
    const struct tazu_bootstrap_tls_forwarding *tls = ((const struct tazu_bootstrap_tls_route *)user_data)->forwarding;
    tls->user_on_data_read(handler, slot, buffer, tls->user_data);
}

static void s_tls_on_error(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    int err,
    const char *message,
    void *user_data) {
    const struct tazu_bootstrap_tls_forwarding *tls = ((const struct tazu_bootstrap_tls_route *)user_data)->forwarding;
    tls->user_on_error(handler, slot, err, message, tls->user_data);
}

int tazu_bootstrap_tls_forwarding_init(
    struct tazu_bootstrap_tls_forwarding *tls,
    const struct tazu_tls_connection_options *options,
    const void *bootstrap,
    bool advertise_alpn,
    void (*on_negotiated)(void *connection, struct tazu_channel *channel)) {
    if (tazu_tls_connection_options_copy(&tls->options, options)) {
        return TAZU_OP_ERR;
    }
    tls->user_on_data_read = options->on_data_read;
    tls->user_on_negotiation_result = options->on_negotiation_result;
    tls->user_on_error = options->on_error;
    tls->user_data = options->user_data;
    tls->bootstrap = bootstrap;
    tls->on_negotiated = on_negotiated;
    tls->options.on_negotiation_result = s_tls_on_negotiation_result;
    tls->options.on_data_read = options->on_data_read ? s_tls_on_data_read : NULL;
    tls->options.on_error = options->on_error ? s_tls_on_error : NULL;
    tls->options.user_data = NULL;
    if (advertise_alpn) {
        tls->options.advertise_alpn_message = true;
    }
    return TAZU_OP_SUCCESS;
}

struct tazu_channel_handler *tazu_bootstrap_install_tls_stack(
    const void *bootstrap,
    struct tazu_allocator *allocator,
    struct tazu_channel *channel,
    struct tazu_tls_connection_options *tls_options,
    tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated,
    void *alpn_user_data,
    bool is_server) {
    struct tazu_channel_slot *tls_slot = tazu_channel_slot_new(channel);
    struct tazu_channel_handler *tls_handler = is_server
                                                   ? tazu_tls_server_handler_new(allocator, tls_options, tls_slot)
                                                   : tazu_tls_client_handler_new(allocator, tls_options, tls_slot);
    if (tls_handler == NULL) {
        int error = tazu_last_error();
        tazu_channel_slot_remove(tls_slot);
        tazu_raise_error(error);
        return NULL;
    }
    tazu_channel_slot_insert_end(channel, tls_slot);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        is_server ? "id=%p: Setting up server TLS on channel %p with handler %p on slot %p"
                  : "id=%p: Setting up client TLS on channel %p with handler %p on slot %p",
        bootstrap,
        (void *)channel,
        (void *)tls_handler,
        (void *)tls_slot);
    if (tazu_channel_slot_set_handler(tls_slot, tls_handler)) {
        return NULL;
    }
    if (on_protocol_negotiated == NULL) {
        return tls_handler;
    }
    struct tazu_channel_slot *alpn_slot = tazu_channel_slot_new(channel);
    struct tazu_channel_handler *alpn_handler =
        tazu_tls_alpn_handler_new(allocator, on_protocol_negotiated, alpn_user_data);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: Setting up ALPN handler on channel %p with handler %p on slot %p",
        bootstrap,
        (void *)channel,
        (void *)alpn_handler,
        (void *)alpn_slot);
    tazu_channel_slot_insert_right(tls_slot, alpn_slot);
    if (tazu_channel_slot_set_handler(alpn_slot, alpn_handler)) {
        return NULL;
    }
    return tls_handler;
}
