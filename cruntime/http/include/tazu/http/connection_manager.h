#ifndef TAZU_HTTP_CONNECTION_MANAGER_H
#define TAZU_HTTP_CONNECTION_MANAGER_H

/* A pool of client connections to one host and port, all made with the same options.
 *
 * Callers acquire a connection through a callback, which fires exactly once (a connection and 0, or NULL and an
 * error), and give it back with tazu_http_connection_manager_release_connection. Released connections that still take
 * requests are kept idle for the next acquirer; idle ones can be culled after a time, acquisitions can time out, the
 * number of connections is capped. Every public call may come from any thread; callbacks with a connection run on
 * that connection's event-loop thread. */

#include <tazu/http/connection.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_client_bootstrap;
struct tazu_http_connection_manager;
struct tazu_http_connection_monitoring_options;
struct tazu_http_proxy_ev_settings;
struct tazu_http_proxy_options;
struct tazu_socket_options;
struct tazu_tls_connection_options;

typedef void(tazu_http_connection_manager_on_connection_setup_fn)(
    struct tazu_http_connection *connection, int error_code, void *user_data);
typedef void(tazu_http_connection_manager_shutdown_complete_fn)(void *user_data);

struct tazu_http_connection_manager_options {
    struct tazu_client_bootstrap *bootstrap; /* a reference is taken */
    size_t initial_window_size;
    const struct tazu_socket_options *socket_options; /* required; copied */
    uint64_t response_first_byte_timeout_ms;
    const struct tazu_tls_connection_options *tls_connection_options;         /* NULL: cleartext; copied */
    bool http2_prior_knowledge;                                               /* not together with TLS */
    const struct tazu_http_connection_monitoring_options *monitoring_options; /* copied */
    struct tazu_byte_cursor host;                                             /* copied */
    uint32_t port;
    const struct tazu_http2_setting *initial_settings_array; /* copied */
    size_t num_initial_settings;
    size_t max_closed_streams;
    bool http2_conn_manual_window_management;
    const struct tazu_http_proxy_options *proxy_options;
    const struct tazu_http_proxy_ev_settings *proxy_ev_settings;
    size_t max_connections; /* must not be 0 */
    void *shutdown_complete_user_data;
    tazu_http_connection_manager_shutdown_complete_fn *shutdown_complete_callback; /* once the manager is gone */
    bool enable_read_back_pressure;                               /* each connection's manual window management */
    uint64_t max_connection_idle_in_milliseconds;                 /* 0: idle connections are never culled */
    uint64_t connection_acquisition_timeout_ms;                   /* 0: acquisitions never time out */
    size_t max_pending_connection_acquisitions;                   /* 0: unlimited */
    const struct tazu_byte_cursor *network_interface_names_array; /* connections are spread over these; copied */
    size_t num_network_interface_names;
};

struct tazu_http_manager_metrics {
    size_t available_concurrency;        /* idle connections */
    size_t pending_concurrency_acquires; /* acquisitions waiting */
    size_t leased_concurrency;           /* connections handed out and not yet released */
};

/* NULL with the error raised: invalid options give TAZU_ERROR_INVALID_ARGUMENT. The caller holds one reference. */
struct tazu_http_connection_manager *tazu_http_connection_manager_new(
    struct tazu_allocator *allocator, const struct tazu_http_connection_manager_options *options);
/* Adds a reference; the count must not have reached 0. */
void tazu_http_connection_manager_acquire(struct tazu_http_connection_manager *manager);
/* The last release starts the shutdown: idle connections close, waiting acquisitions fail with
 * TAZU_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN; the manager goes once every vended connection is back. */
void tazu_http_connection_manager_release(struct tazu_http_connection_manager *manager);

/* Never after the last release. */
void tazu_http_connection_manager_acquire_connection(
    struct tazu_http_connection_manager *manager,
    tazu_http_connection_manager_on_connection_setup_fn *callback,
    void *user_data);
/* A connection not handed out: -1 with TAZU_ERROR_HTTP_CONNECTION_MANAGER_VENDED_CONNECTION_UNDERFLOW. */
int tazu_http_connection_manager_release_connection(
    struct tazu_http_connection_manager *manager, struct tazu_http_connection *connection);

void tazu_http_connection_manager_fetch_metrics(
    const struct tazu_http_connection_manager *manager, struct tazu_http_manager_metrics *out_metrics);

#ifdef __cplusplus
}
#endif

#endif
