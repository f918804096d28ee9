#ifndef TAZU_HTTP_PRIVATE_CONNECTION_IMPL_H
#define TAZU_HTTP_PRIVATE_CONNECTION_IMPL_H

/* The base every HTTP connection begins with, its operation table, and the hooks of client set-up. */

#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>
#include <tazu/http/server.h>

#include <tazu/common/atomics.h>
#include <tazu/io/channel.h>
#include <tazu/io/channel_bootstrap.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_http_message;

/* Applied to every outgoing request before it is encoded (the proxy layer's rewriting). */
typedef int(tazu_http_message_transform_fn)(struct tazu_http_message *request, void *user_data);

/* Begins with the ten channel-handler slots, so that the same table serves the channel. */
struct tazu_http_connection_vtable {
    struct tazu_channel_handler_vtable channel_handler_vtable;

    void (*on_channel_handler_installed)(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot);
    struct tazu_http_stream *(*make_request)(
        struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options);
    struct tazu_http_stream *(*new_server_request_handler_stream)(
        const struct tazu_http_request_handler_options *options);
    int (*stream_send_response)(struct tazu_http_stream *stream, struct tazu_http_message *response);
    void (*close)(struct tazu_http_connection *connection);
    void (*stop_new_requests)(struct tazu_http_connection *connection);
    bool (*is_open)(const struct tazu_http_connection *connection);
    bool (*new_requests_allowed)(const struct tazu_http_connection *connection);

    /* HTTP/2 only; NULL on HTTP/1.1. */
    void (*update_window)(struct tazu_http_connection *connection, uint32_t increment_size);
    int (*change_settings)(
        struct tazu_http_connection *http2_connection,
        const struct tazu_http2_setting *settings_array,
        size_t num_settings,
        tazu_http2_on_change_settings_complete_fn *on_completed,
        void *user_data);
    int (*send_ping)(
        struct tazu_http_connection *http2_connection,
        const struct tazu_byte_cursor *optional_opaque_data,
        tazu_http2_on_ping_complete_fn *on_completed,
        void *user_data);
    void (*send_goaway)(
        struct tazu_http_connection *http2_connection,
        uint32_t http2_error,
        bool allow_more_streams,
        const struct tazu_byte_cursor *optional_debug_data);
    int (*get_sent_goaway)(
        struct tazu_http_connection *http2_connection, uint32_t *out_http2_error, uint32_t *out_last_stream_id);
    int (*get_received_goaway)(
        struct tazu_http_connection *http2_connection, uint32_t *out_http2_error, uint32_t *out_last_stream_id);
    void (*get_local_settings)(
        const struct tazu_http_connection *http2_connection,
        struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]);
    void (*get_remote_settings)(
        const struct tazu_http_connection *http2_connection,
        struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]);
};

struct tazu_http_connection_client_data {
    uint64_t response_first_byte_timeout_ms;
};

struct tazu_http_connection_server_data {
    tazu_http_on_incoming_request_fn *on_incoming_request;
    tazu_http_on_server_connection_shutdown_fn *on_shutdown;
};

struct tazu_http_connection {
    const struct tazu_http_connection_vtable *vtable;
    /* Its table is vtable->channel_handler_vtable and its impl the connection itself. */
    struct tazu_channel_handler channel_handler;
    struct tazu_channel_slot *channel_slot; /* set when installed */
    struct tazu_allocator *alloc;
    enum tazu_http_version http_version;
    tazu_http_message_transform_fn *proxy_request_transform;
    void *user_data;
    struct tazu_atomic_var refcount; /* starts at 1 */
    uint32_t next_stream_id;
    union {
        struct tazu_http_connection_client_data client;
        struct tazu_http_connection_server_data server;
    } client_or_server_data;
    /* Exactly one points into the union. */
    struct tazu_http_connection_client_data *client_data;
    struct tazu_http_connection_server_data *server_data;
    bool stream_manual_window_management;
};

/* The one place where client set-up meets the bootstrap; tests replace it. */
struct tazu_http_connection_system_vtable {
    int (*new_socket_channel)(struct tazu_socket_channel_bootstrap_options *channel_options);
};

/* Replaces the process-wide table, without locking (NULL restores the default). */
void tazu_http_connection_set_system_vtable(const struct tazu_http_connection_system_vtable *system_vtable);

/* The next id (1, 3, 5, ... on a client); beyond 2^31 - 1: 0 with TAZU_ERROR_HTTP_STREAM_IDS_EXHAUSTED. */
uint32_t tazu_http_connection_get_next_stream_id(struct tazu_http_connection *connection);

/* The version a channel speaks: with TLS from |negotiated_protocol| (through |alpn_string_map| when given), without
 * TLS HTTP/2 for prior knowledge, else HTTP/1.1. A protocol the map lacks, or a mapped version that is neither
 * HTTP/1.1 nor HTTP/2: -1 with TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL. */
int tazu_http_connection_choose_version(
    bool is_using_tls,
    struct tazu_byte_cursor negotiated_protocol,
    bool prior_knowledge_http2,
    const struct tazu_hash_table *alpn_string_map,
    enum tazu_http_version *out_version);

/* Creates the connection for |channel| (on its thread) and installs it in a new last slot; NULL with the error
 * raised, the slot removed again. */
struct tazu_http_connection *tazu_http_connection_new_channel_handler(
    struct tazu_allocator *alloc,
    struct tazu_channel *channel,
    bool is_server,
    bool is_using_tls,
    bool manual_window_management,
    bool prior_knowledge_http2,
    size_t initial_window_size,
    const struct tazu_hash_table *alpn_string_map,
    const struct tazu_http1_connection_options *http1_options,
    const struct tazu_http2_connection_options *http2_options,
    void *connection_user_data);

/* tazu_http_client_connect without the proxy decision; |proxy_request_transform| goes onto the connection. */
int tazu_http_client_connect_internal(
    const struct tazu_http_client_connection_options *options, tazu_http_message_transform_fn *proxy_request_transform);

#ifdef __cplusplus
}
#endif

#endif
