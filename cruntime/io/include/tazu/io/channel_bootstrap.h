#ifndef TAZU_IO_CHANNEL_BOOTSTRAP_H
#define TAZU_IO_CHANNEL_BOOTSTRAP_H

/* Bootstraps turn "connect to host:port" or "listen on host:port" into ready channels whose first handler is a socket
 * handler. With TLS options a TLS handler follows it (and an ALPN handler, when the bootstrap has an ALPN callback),
 * and set-up (on a server, the incoming callback) is reported only once the negotiation has succeeded, or with its
 * error. Every callback runs on an event-loop thread. The client bootstrap is in client_bootstrap.c, the server
 * bootstrap in server_bootstrap.c, what both do to a channel in channel_bootstrap.c. */

#include <tazu/common/ref_count.h>
#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_client_bootstrap;
struct tazu_server_bootstrap;
struct tazu_tls_connection_options; /* the TLS layer's; NULL means plain */

typedef void(tazu_client_bootstrap_on_channel_event_fn)(
    struct tazu_client_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data);
typedef void(tazu_client_bootstrap_shutdown_complete_fn)(void *user_data);
/* Picks the handler for the negotiated protocol; it replaces the ALPN handler right of the TLS handler. */
typedef struct tazu_channel_handler *(
    tazu_channel_on_protocol_negotiated_fn)(struct tazu_channel_slot *new_slot, struct tazu_byte_buf *protocol, void *user_data);

struct tazu_client_bootstrap {
    struct tazu_allocator *allocator;
    struct tazu_event_loop_group *event_loop_group;
    struct tazu_host_resolver *host_resolver;
    struct tazu_host_resolution_config host_resolver_config;
    tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated;
    struct tazu_ref_count ref_count;
    tazu_client_bootstrap_shutdown_complete_fn *on_shutdown_complete;
    void *user_data;
};

struct tazu_client_bootstrap_options {
    struct tazu_event_loop_group *event_loop_group;
    struct tazu_host_resolver *host_resolver;
    const struct tazu_host_resolution_config *host_resolution_config; /* NULL = the resolver's defaults */
    tazu_client_bootstrap_shutdown_complete_fn *on_shutdown_complete;
    void *user_data;
};

struct tazu_socket_channel_bootstrap_options {
    struct tazu_client_bootstrap *bootstrap;
    const char *host_name;
    uint32_t port;
    const struct tazu_socket_options *socket_options;
    const struct tazu_tls_connection_options *tls_options;
    tazu_client_bootstrap_on_channel_event_fn *creation_callback; /* may be NULL */
    tazu_client_bootstrap_on_channel_event_fn *setup_callback;
    /* Called before the channel and its handlers are destroyed: handlers the caller made must outlive it. */
    tazu_client_bootstrap_on_channel_event_fn *shutdown_callback;
    bool enable_read_back_pressure;
    void *user_data;
    struct tazu_event_loop *requested_event_loop;                              /* NULL = any loop of the group */
    const struct tazu_host_resolution_config *host_resolution_override_config; /* NULL = the bootstrap's */
};

struct tazu_client_bootstrap *
tazu_client_bootstrap_new(struct tazu_allocator *allocator, const struct tazu_client_bootstrap_options *options);
struct tazu_client_bootstrap *tazu_client_bootstrap_acquire(struct tazu_client_bootstrap *bootstrap);
/* The last release frees the bootstrap, then calls on_shutdown_complete. */
void tazu_client_bootstrap_release(struct tazu_client_bootstrap *bootstrap);
int tazu_client_bootstrap_set_alpn_callback(
    struct tazu_client_bootstrap *bootstrap, tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated);
/* Returns 0 and then reports set-up exactly once (a channel exactly when the error is 0), and shutdown only after a
 * successful set-up; or -1 with no callback. */
int tazu_client_bootstrap_new_socket_channel(struct tazu_socket_channel_bootstrap_options *options);

typedef void(tazu_server_bootstrap_on_accept_channel_setup_fn)(
    struct tazu_server_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data);
typedef void(tazu_server_bootstrap_on_accept_channel_shutdown_fn)(
    struct tazu_server_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data);
typedef void(tazu_server_bootstrap_on_server_listener_destroy_fn)(
    struct tazu_server_bootstrap *bootstrap, void *user_data);

struct tazu_server_bootstrap {
    struct tazu_allocator *allocator;
    struct tazu_event_loop_group *event_loop_group;
    tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated;
    struct tazu_ref_count ref_count;
};

struct tazu_server_socket_channel_bootstrap_options {
    struct tazu_server_bootstrap *bootstrap;
    const char *host_name;
    uint32_t port;
    const struct tazu_socket_options *socket_options;
    const struct tazu_tls_connection_options *tls_options;
    tazu_server_bootstrap_on_accept_channel_setup_fn *incoming_callback;
    /* Called before the channel and its handlers are destroyed: handlers the caller made must outlive it. */
    tazu_server_bootstrap_on_accept_channel_shutdown_fn *shutdown_callback;
    tazu_server_bootstrap_on_server_listener_destroy_fn *destroy_callback; /* may be NULL */
    bool enable_read_back_pressure;
    void *user_data;
};

struct tazu_server_bootstrap *
tazu_server_bootstrap_new(struct tazu_allocator *allocator, struct tazu_event_loop_group *el_group);
struct tazu_server_bootstrap *tazu_server_bootstrap_acquire(struct tazu_server_bootstrap *bootstrap);
void tazu_server_bootstrap_release(struct tazu_server_bootstrap *bootstrap);
int tazu_server_bootstrap_set_alpn_callback(
    struct tazu_server_bootstrap *bootstrap, tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated);
/* The listening socket (its local endpoint holds the bound port), or NULL with the error set. */
struct tazu_socket *
tazu_server_bootstrap_new_socket_listener(const struct tazu_server_socket_channel_bootstrap_options *options);
/* Asynchronous: destroy_callback reports completion. */
void tazu_server_bootstrap_destroy_socket_listener(
    struct tazu_server_bootstrap *bootstrap, struct tazu_socket *listener);

#ifdef __cplusplus
}
#endif

#endif
