#ifndef TAZU_HTTP_PRIVATE_PROXY_IMPL_H
#define TAZU_HTTP_PRIVATE_PROXY_IMPL_H

/* Connection set-up through a proxy: the owned configuration (proxy_config.c), the per-attempt context and the hook
 * tests replace (proxy_connection.c). */

#include <tazu/http/connection.h>
#include <tazu/http/proxy.h>

#include <tazu/common/hash_table.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_channel_slot;
struct tazu_http_stream;
struct tazu_tls_connection_options;

struct tazu_http_proxy_config {
    struct tazu_allocator *allocator;
    enum tazu_http_proxy_connection_type connection_type; /* FORWARD or TUNNEL, never LEGACY */
    struct tazu_byte_buf host;
    uint32_t port;
    struct tazu_tls_connection_options *tls_options; /* TLS to the proxy; NULL for none */
    struct tazu_http_proxy_strategy *proxy_strategy; /* held */
};

enum tazu_proxy_bootstrap_state {
    TAZU_PBS_SOCKET_CONNECT = 1,
    TAZU_PBS_HTTP_CONNECT = 2,
    TAZU_PBS_TLS_NEGOTIATION = 3,
    TAZU_PBS_SUCCESS = 4,
    TAZU_PBS_FAILURE = 5,
};

/* One per connection attempt, from its start until the proxy connection has shut down. */
struct tazu_http_proxy_user_data {
    struct tazu_allocator *allocator;
    enum tazu_proxy_bootstrap_state state;
    int error_code;
    int connect_status_code; /* -1 until known */
    struct tazu_http_connection *proxy_connection;
    struct tazu_http_connection *final_connection; /* handed to an HTTP user */
    struct tazu_http_message *connect_request;
    struct tazu_http_stream *connect_stream;
    struct tazu_http_proxy_negotiator *proxy_negotiator;
    struct tazu_string *original_host;
    uint32_t original_port;
    struct tazu_tls_connection_options *original_tls_options; /* owned copy; NULL without TLS to the host */
    struct tazu_client_bootstrap *original_bootstrap;         /* held */
    struct tazu_socket_options original_socket_options;
    bool original_manual_window_management;
    size_t original_initial_window_size;
    bool prior_knowledge_http2;
    uint64_t response_first_byte_timeout_ms;
    struct tazu_http1_connection_options original_http1_options;
    struct tazu_http2_connection_options original_http2_options; /* its settings point at the copy below */
    struct tazu_http2_setting *original_http2_settings;
    struct tazu_hash_table original_alpn_map; /* empty (no table) when none was given */
    bool has_alpn_map;
    struct tazu_event_loop *requested_event_loop;
    struct tazu_host_resolution_config host_resolution_config;
    bool has_host_resolution_config;
    /* Exactly one pair is set. */
    tazu_http_on_client_connection_setup_fn *original_http_on_setup;
    tazu_http_on_client_connection_shutdown_fn *original_http_on_shutdown;
    tazu_client_bootstrap_on_channel_event_fn *original_channel_on_setup;
    tazu_client_bootstrap_on_channel_event_fn *original_channel_on_shutdown;
    void *original_user_data;
    struct tazu_http_proxy_config *proxy_config; /* owned */
};

/* Where the tunnel gets TLS to the host; tests replace it. */
struct tazu_http_proxy_system_vtable {
    int (*setup_client_tls)(struct tazu_channel_slot *right_of_slot, struct tazu_tls_connection_options *tls_options);
};

/* Replaces the process-wide table, without locking (NULL restores the default). */
void tazu_http_proxy_system_set_vtable(const struct tazu_http_proxy_system_vtable *system_vtable);

/* Connects through the options' proxy (or the environment's); returns as tazu_http_client_connect does. */
int tazu_http_client_connect_via_proxy(const struct tazu_http_client_connection_options *options);

/* The request's path becomes "http://host:port" + path and query (OPTIONS "*" gives no path at all); then the
 * negotiator's forwarding transform runs. */
int tazu_http_rewrite_uri_for_proxy_request(
    struct tazu_http_message *request, struct tazu_http_proxy_user_data *proxy_user_data);

/* proxy_config.c: an owned copy of |from| (NULL for NULL), and its destruction (NULL is harmless). */
struct tazu_tls_connection_options *
tazu_http_proxy_copy_tls_options(struct tazu_allocator *allocator, const struct tazu_tls_connection_options *from);
void tazu_http_proxy_destroy_tls_options(struct tazu_allocator *allocator, struct tazu_tls_connection_options *options);

/* LEGACY resolved against TLS to the host. */
enum tazu_http_proxy_connection_type
tazu_http_proxy_resolve_connection_type(enum tazu_http_proxy_connection_type type, bool is_tls_connection);

#ifdef __cplusplus
}
#endif

#endif
