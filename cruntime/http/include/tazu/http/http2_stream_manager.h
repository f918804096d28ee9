#ifndef TAZU_HTTP_HTTP2_STREAM_MANAGER_H
#define TAZU_HTTP_HTTP2_STREAM_MANAGER_H

/* Hands out HTTP/2 streams to one host instead of connections. It owns a connection manager configured for HTTP/2,
 * spreads stream requests over the connections it holds within each connection's concurrency limits (an ideal and a
 * maximum count per connection, and the peer's MAX_CONCURRENT_STREAMS), opens new connections when the held ones are
 * busy, keeps busy connections checked with PINGs, and can retire connections that answer with server errors.
 *
 * Every public call may come from any thread; the acquisition callback fires exactly once, on the stream's
 * connection thread when a stream is handed out. */

#include <tazu/http/connection.h>
#include <tazu/http/connection_manager.h>
#include <tazu/http/request_response.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_http2_stream_manager;

/* An activated stream and 0, or NULL and the error. The stream is the caller's: release it when done. */
typedef void(tazu_http2_stream_manager_on_stream_acquired_fn)(
    struct tazu_http_stream *stream, int error_code, void *user_data);

struct tazu_http2_stream_manager_options {
    struct tazu_client_bootstrap *bootstrap;
    const struct tazu_socket_options *socket_options;
    const struct tazu_tls_connection_options *tls_connection_options; /* NULL: cleartext, then prior knowledge */
    bool http2_prior_knowledge;
    struct tazu_byte_cursor host;
    uint32_t port;
    const struct tazu_http2_setting *initial_settings_array;
    size_t num_initial_settings;
    size_t max_closed_streams;
    bool conn_manual_window_management;
    bool enable_read_back_pressure;
    const struct tazu_http_connection_monitoring_options *monitoring_options;
    const struct tazu_http_proxy_options *proxy_options;
    const struct tazu_http_proxy_ev_settings *proxy_ev_settings;
    void *shutdown_complete_user_data;
    tazu_http_connection_manager_shutdown_complete_fn *shutdown_complete_callback;
    bool close_connection_on_server_error;          /* a 500, 502, 503 or 504 retires the connection */
    size_t connection_ping_period_ms;               /* 0: no pings */
    size_t connection_ping_timeout_ms;              /* 0: 3000 ms */
    size_t ideal_concurrent_streams_per_connection; /* 0: no limit */
    size_t max_concurrent_streams_per_connection;   /* 0: no limit */
    size_t max_connections;                         /* must not be 0 */
};

struct tazu_http2_stream_manager_acquire_stream_options {
    const struct tazu_http_make_request_options *options; /* copied; the request gets a reference */
    tazu_http2_stream_manager_on_stream_acquired_fn *callback;
    void *user_data;
};

/* NULL with the error raised. The caller holds one reference. */
struct tazu_http2_stream_manager *tazu_http2_stream_manager_new(
    struct tazu_allocator *allocator, const struct tazu_http2_stream_manager_options *options);
/* NULL is ignored. */
struct tazu_http2_stream_manager *tazu_http2_stream_manager_acquire(struct tazu_http2_stream_manager *manager);
/* NULL is ignored. The last release fails the waiting acquisitions with TAZU_ERROR_HTTP_STREAM_MANAGER_SHUTTING_DOWN;
 * the manager goes once every stream it handed out has completed. */
struct tazu_http2_stream_manager *tazu_http2_stream_manager_release(struct tazu_http2_stream_manager *manager);

/* Never after the last release. */
void tazu_http2_stream_manager_acquire_stream(
    struct tazu_http2_stream_manager *manager,
    const struct tazu_http2_stream_manager_acquire_stream_options *acquire_stream_option);
/* The |count| acquisitions in their order, as that many calls of tazu_http2_stream_manager_acquire_stream would make
 * them, under one taking of the manager's lock. Never after the last release. */
void tazu_http2_stream_manager_acquire_streams(
    struct tazu_http2_stream_manager *manager,
    const struct tazu_http2_stream_manager_acquire_stream_options *acquire_stream_options,
    size_t count);

/* Available concurrency: room left on held connections; pending: acquisitions waiting; leased: open streams. */
void tazu_http2_stream_manager_fetch_metrics(
    const struct tazu_http2_stream_manager *manager, struct tazu_http_manager_metrics *out_metrics);

#ifdef __cplusplus
}
#endif

#endif
