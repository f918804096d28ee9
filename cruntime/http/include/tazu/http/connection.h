#ifndef TAZU_HTTP_CONNECTION_H
#define TAZU_HTTP_CONNECTION_H

/* HTTP connections (HTTP/1.1 or HTTP/2, client or server) and the set-up of client connections.
 *
 * A connection is the last handler of a channel. Its public calls may come from any thread; its callbacks run on the
 * channel's event-loop thread. The creator's reference arrives with on_setup and is given back with
 * tazu_http_connection_release, which also starts the channel's shutdown. */

#include <tazu/http/http.h>

#include <tazu/common/byte_buf.h>
#include <tazu/common/hash_table.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_client_bootstrap;
struct tazu_channel;
struct tazu_event_loop;
struct tazu_host_resolution_config;
struct tazu_http_connection;
struct tazu_http_connection_monitoring_options;
struct tazu_http_proxy_ev_settings;
struct tazu_http_proxy_options;
struct tazu_socket_endpoint;
struct tazu_socket_options;
struct tazu_tls_connection_options;

/* Exactly one per connect attempt: a connection and 0, or NULL and an error. */
typedef void(tazu_http_on_client_connection_setup_fn)(
    struct tazu_http_connection *connection, int error_code, void *user_data);
/* Only after a successful set-up, once the channel has shut down. */
typedef void(tazu_http_on_client_connection_shutdown_fn)(
    struct tazu_http_connection *connection, int error_code, void *user_data);

enum tazu_http2_settings_id {
    TAZU_HTTP2_SETTINGS_BEGIN_RANGE = 0x1,
    TAZU_HTTP2_SETTINGS_HEADER_TABLE_SIZE = 0x1,
    TAZU_HTTP2_SETTINGS_ENABLE_PUSH = 0x2,
    TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS = 0x3,
    TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE = 0x4,
    TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE = 0x5,
    TAZU_HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE = 0x6,
    TAZU_HTTP2_SETTINGS_END_RANGE,
};

struct tazu_http2_setting {
    enum tazu_http2_settings_id id;
    uint32_t value;
};

enum tazu_http2_error_code {
    TAZU_HTTP2_ERR_NO_ERROR = 0x0,
    TAZU_HTTP2_ERR_PROTOCOL_ERROR = 0x1,
    TAZU_HTTP2_ERR_INTERNAL_ERROR = 0x2,
    TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR = 0x3,
    TAZU_HTTP2_ERR_SETTINGS_TIMEOUT = 0x4,
    TAZU_HTTP2_ERR_STREAM_CLOSED = 0x5,
    TAZU_HTTP2_ERR_FRAME_SIZE_ERROR = 0x6,
    TAZU_HTTP2_ERR_REFUSED_STREAM = 0x7,
    TAZU_HTTP2_ERR_CANCEL = 0x8,
    TAZU_HTTP2_ERR_COMPRESSION_ERROR = 0x9,
    TAZU_HTTP2_ERR_CONNECT_ERROR = 0xA,
    TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM = 0xB,
    TAZU_HTTP2_ERR_INADEQUATE_SECURITY = 0xC,
    TAZU_HTTP2_ERR_HTTP_1_1_REQUIRED = 0xD,
    TAZU_HTTP2_ERR_COUNT,
};

typedef void(tazu_http2_on_change_settings_complete_fn)(
    struct tazu_http_connection *http2_connection, int error_code, void *user_data);
typedef void(tazu_http2_on_ping_complete_fn)(
    struct tazu_http_connection *http2_connection, uint64_t round_trip_time_ns, int error_code, void *user_data);
typedef void(tazu_http2_on_goaway_received_fn)(
    struct tazu_http_connection *http2_connection,
    uint32_t last_stream_id,
    uint32_t http2_error_code,
    struct tazu_byte_cursor debug_data,
    void *user_data);
typedef void(tazu_http2_on_remote_settings_change_fn)(
    struct tazu_http_connection *http2_connection,
    const struct tazu_http2_setting *settings_array,
    size_t num_settings,
    void *user_data);

struct tazu_http1_connection_options {
    size_t read_buffer_capacity; /* 0: automatic */
};

/* Read when the connection is created only. */
struct tazu_http2_connection_options {
    const struct tazu_http2_setting *initial_settings_array; /* may be NULL when the count is 0 */
    size_t num_initial_settings;
    tazu_http2_on_change_settings_complete_fn *on_initial_settings_completed;
    size_t max_closed_streams; /* 0: 32 */
    tazu_http2_on_goaway_received_fn *on_goaway_received;
    tazu_http2_on_remote_settings_change_fn *on_remote_settings_change;
    bool conn_manual_window_management;
};

struct tazu_http_client_connection_options {
    size_t self_size; /* sizeof(struct tazu_http_client_connection_options); 0 is refused */
    struct tazu_allocator *allocator;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_byte_cursor host_name;
    uint32_t port;
    const struct tazu_socket_options *socket_options;
    const struct tazu_tls_connection_options *tls_options; /* NULL: cleartext */
    const struct tazu_http_proxy_options *proxy_options;
    const struct tazu_http_proxy_ev_settings *proxy_ev_settings;
    const struct tazu_http_connection_monitoring_options *monitoring_options;
    uint64_t response_first_byte_timeout_ms; /* 0: none */
    bool manual_window_management;
    size_t initial_window_size; /* each stream's read window when windows are managed manually */
    void *user_data;
    tazu_http_on_client_connection_setup_fn *on_setup;
    tazu_http_on_client_connection_shutdown_fn *on_shutdown;
    bool prior_knowledge_http2; /* HTTP/2 over cleartext TCP without negotiation */
    /* The caller's own mapping of negotiated ALPN protocols (owned strings) to tazu_http_version values. */
    struct tazu_hash_table *alpn_string_map;
    const struct tazu_http1_connection_options *http1_options; /* NULL: defaults */
    const struct tazu_http2_connection_options *http2_options; /* NULL: defaults */
    struct tazu_event_loop *requested_event_loop;
    const struct tazu_host_resolution_config *host_resolution_config;
};

/* Starts a connection attempt; every option is copied. Returns 0 and then reports through on_setup, or -1 with the
 * error raised (TAZU_ERROR_INVALID_ARGUMENT for invalid options) and no callback. */
int tazu_http_client_connect(const struct tazu_http_client_connection_options *options);

/* An empty ALPN map (owned string keys, tazu_http_version values). */
int tazu_http_alpn_map_init(struct tazu_allocator *allocator, struct tazu_hash_table *map);
/* A deep copy; a NULL or never initialised |src| leaves |dest| empty (no table) and succeeds. */
int tazu_http_alpn_map_init_copy(
    struct tazu_allocator *allocator, struct tazu_hash_table *dest, const struct tazu_hash_table *src);

struct tazu_http_connection *tazu_http_connection_acquire(struct tazu_http_connection *connection);
/* NULL is ignored. The last release shuts the channel down; the memory goes with the channel. */
void tazu_http_connection_release(struct tazu_http_connection *connection);

/* Begins closing: new requests fail, the channel shuts down. */
void tazu_http_connection_close(struct tazu_http_connection *connection);
/* No new requests; those in flight continue. */
void tazu_http_connection_stop_new_requests(struct tazu_http_connection *connection);
bool tazu_http_connection_is_open(const struct tazu_http_connection *connection);
bool tazu_http_connection_new_requests_allowed(const struct tazu_http_connection *connection);
bool tazu_http_connection_is_client(const struct tazu_http_connection *connection);
bool tazu_http_connection_is_server(const struct tazu_http_connection *connection);
enum tazu_http_version tazu_http_connection_get_version(const struct tazu_http_connection *connection);
struct tazu_channel *tazu_http_connection_get_channel(struct tazu_http_connection *connection);
/* The peer's address, from the socket under the channel. */
const struct tazu_socket_endpoint *
tazu_http_connection_get_remote_endpoint(const struct tazu_http_connection *connection);

/* HTTP/2 connections only: any other version stops the process. */
int tazu_http2_connection_change_settings(
    struct tazu_http_connection *http2_connection,
    const struct tazu_http2_setting *settings_array,
    size_t num_settings,
    tazu_http2_on_change_settings_complete_fn *on_completed,
    void *user_data);
int tazu_http2_connection_ping(
    struct tazu_http_connection *http2_connection,
    const struct tazu_byte_cursor *optional_opaque_data,
    tazu_http2_on_ping_complete_fn *on_completed,
    void *user_data);
void tazu_http2_connection_send_goaway(
    struct tazu_http_connection *http2_connection,
    uint32_t http2_error,
    bool allow_more_streams,
    const struct tazu_byte_cursor *optional_debug_data);
int tazu_http2_connection_get_sent_goaway(
    struct tazu_http_connection *http2_connection, uint32_t *out_http2_error, uint32_t *out_last_stream_id);
int tazu_http2_connection_get_received_goaway(
    struct tazu_http_connection *http2_connection, uint32_t *out_http2_error, uint32_t *out_last_stream_id);
void tazu_http2_connection_get_local_settings(
    const struct tazu_http_connection *http2_connection,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]);
void tazu_http2_connection_get_remote_settings(
    const struct tazu_http_connection *http2_connection,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]);
void tazu_http2_connection_update_window(struct tazu_http_connection *http2_connection, uint32_t increment_size);

#ifdef __cplusplus
}
#endif

#endif
