#ifndef TAZU_AUTH_CREDENTIALS_HTTP_H
#define TAZU_AUTH_CREDENTIALS_HTTP_H

/* One HTTP exchange of a network credentials provider: a request sent on a leased connection through the provider's
 * operation table, the response status and a body kept within a bound, and the completion. Request payloads and
 * response bodies carry secrets: both are wiped when the exchange is reset. An exchange with a first-byte time-out
 * must also be whole within twice that time of its sending, else it completes with TAZU_ERROR_HTTP_RESPONSE_TIMEOUT:
 * the HTTP/1.1 connection watches the first byte alone, and a peer that dribbles its answer holds no query. */

#include <tazu/auth/credentials_providers.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stdint.h>

struct tazu_http_connection;
struct tazu_http_connection_manager;
struct tazu_http_message;
struct tazu_http_proxy_options;
struct tazu_http_stream;
struct tazu_input_stream;
struct tazu_tls_connection_options;
struct tazu_tls_ctx;

struct tazu_credentials_http_exchange;
struct tazu_credentials_http_exchange_timer;

/* On the connection's loop once the stream has completed; the connection is still leased. */
typedef void(tazu_credentials_http_done_fn)(struct tazu_credentials_http_exchange *exchange, int error_code);

struct tazu_credentials_http_exchange {
    struct tazu_allocator *allocator;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_http_connection_manager *manager;
    struct tazu_http_connection *connection;
    struct tazu_http_message *request;
    struct tazu_http_stream *stream;
    struct tazu_input_stream *body_stream;
    struct tazu_byte_buf payload;
    struct tazu_byte_buf response;
    size_t max_response;            /* 0: no bound */
    uint64_t first_byte_timeout_ms; /* 0: none */
    int status;
    bool exceeded;
    bool timed_out;
    struct tazu_credentials_http_exchange_timer *timer; /* while the stream runs */
    const void *log_id;
    const char *log_name;
    tazu_credentials_http_done_fn *on_done;
    void *user_data;
};

void tazu_credentials_http_exchange_init(
    struct tazu_credentials_http_exchange *exchange,
    struct tazu_allocator *allocator,
    const struct tazu_auth_http_system_vtable *function_table,
    struct tazu_http_connection_manager *manager,
    size_t max_response);

/* What a query's exchange reports to and how it names itself in the log. */
struct tazu_credentials_http_exchange_owner {
    tazu_credentials_http_done_fn *on_done;
    void *user_data;
    const void *log_id;
    const char *log_name;
    uint64_t first_byte_timeout_ms;
};

/* An initialised exchange bound to its query: the set-up every provider's query begins with. */
void tazu_credentials_http_exchange_init_for(
    struct tazu_credentials_http_exchange *exchange,
    struct tazu_allocator *allocator,
    const struct tazu_auth_http_system_vtable *function_table,
    struct tazu_http_connection_manager *manager,
    size_t max_response,
    const struct tazu_credentials_http_exchange_owner *owner);

/* What every network provider's query begins with, as the first member of its own query struct: the caller's
 * callback, the provider held for as long as the query lives, and the query's one exchange. */
struct tazu_credentials_http_query {
    struct tazu_allocator *allocator; /* the provider's: the query's own memory and the credentials it builds */
    struct tazu_credentials_provider *provider;
    tazu_on_get_credentials_callback_fn *callback;
    void *user_data;
    struct tazu_credentials_http_exchange exchange; /* its user data is the query */
};

struct tazu_credentials_http_query_options {
    size_t size; /* of the provider's query struct, whose first member is a struct tazu_credentials_http_query */
    struct tazu_allocator *exchange_allocator;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_http_connection_manager *manager;
    size_t max_response;
    tazu_credentials_http_done_fn *on_done;
    const char *log_name;
    uint64_t first_byte_timeout_ms;
};

/* A zeroed query of |options->size| bytes from the provider's allocator, holding |provider|, with its exchange bound
 * to it and named after |provider| in the log. Never NULL. */
void *tazu_credentials_http_query_new(
    struct tazu_credentials_provider *provider,
    tazu_on_get_credentials_callback_fn *callback,
    void *user_data,
    const struct tazu_credentials_http_query_options *options);

/* Cleans up the exchange, then releases the provider and frees the query; the provider's own parts of the query are
 * cleaned up before. */
void tazu_credentials_http_query_destroy(struct tazu_credentials_http_query *query);

/* Gives |connection| back to the exchange's manager unless a send has taken it over: for a failed send. */
void tazu_credentials_http_exchange_give_back(
    struct tazu_credentials_http_exchange *exchange, struct tazu_http_connection *connection);

/* A new request message (the old one is released) with the method and path. */
int tazu_credentials_http_exchange_begin(
    struct tazu_credentials_http_exchange *exchange, const char *method, struct tazu_byte_cursor path);
int tazu_credentials_http_exchange_add_header(
    struct tazu_credentials_http_exchange *exchange, const char *name, struct tazu_byte_cursor value);
/* The payload (already in |payload|) becomes the body. */
int tazu_credentials_http_exchange_set_body(struct tazu_credentials_http_exchange *exchange);

/* Sends on |connection| (taken over by the exchange). -1 when the stream cannot be made or activated; the
 * completion then does not run. */
int tazu_credentials_http_exchange_send(
    struct tazu_credentials_http_exchange *exchange, struct tazu_http_connection *connection);

/* Closes the leased connection (a broken or oversized exchange is not reused). */
void tazu_credentials_http_exchange_close(struct tazu_credentials_http_exchange *exchange);

/* Gives the connection back and frees the request, the stream and the payload; the response is wiped and emptied. */
void tazu_credentials_http_exchange_reset(struct tazu_credentials_http_exchange *exchange);
void tazu_credentials_http_exchange_clean_up(struct tazu_credentials_http_exchange *exchange);

/* A connection manager through the table: plain or over TLS, on the given socket domain. */
struct tazu_http_connection_manager *tazu_credentials_http_manager_new(
    struct tazu_allocator *allocator,
    const struct tazu_auth_http_system_vtable *function_table,
    struct tazu_client_bootstrap *bootstrap,
    const struct tazu_tls_connection_options *tls_options,
    struct tazu_byte_cursor host,
    uint32_t port,
    uint32_t connect_timeout_ms,
    size_t initial_window_size,
    int socket_domain,
    const struct tazu_http_proxy_options *proxy_options,
    void (*shutdown_callback)(void *user_data),
    void *shutdown_user_data);

/* A connection manager for |host|: over TLS naming |host| when |tls_ctx| is set, plain otherwise. NULL when either
 * fails; a TLS failure is logged against |log_id|. */
struct tazu_http_connection_manager *tazu_credentials_http_manager_for_host(
    struct tazu_allocator *allocator,
    const struct tazu_auth_http_system_vtable *function_table,
    struct tazu_client_bootstrap *bootstrap,
    struct tazu_tls_ctx *tls_ctx,
    struct tazu_byte_cursor host,
    uint32_t port,
    uint32_t connect_timeout_ms,
    size_t initial_window_size,
    int socket_domain,
    const struct tazu_http_proxy_options *proxy_options,
    void (*shutdown_callback)(void *user_data),
    void *shutdown_user_data,
    const void *log_id);

/* Releases |manager|, whose shutdown then runs |teardown|; without a manager |teardown| runs at once. */
void tazu_credentials_http_manager_release_or_teardown(
    const struct tazu_auth_http_system_vtable *function_table,
    struct tazu_http_connection_manager *manager,
    void (*teardown)(void *user_data),
    void *user_data);

/* TLS options from |tls_ctx| naming |host|; on failure logs it against |log_id| and returns -1 (the options still
 * need cleaning up). */
int tazu_credentials_http_tls_options_init(
    struct tazu_tls_connection_options *tls_options,
    struct tazu_allocator *allocator,
    struct tazu_tls_ctx *tls_ctx,
    const struct tazu_byte_cursor *host,
    const void *log_id);

/* An unreserved-characters URI encoding of |value| appended to |to|. */
int tazu_credentials_append_form_value(struct tazu_byte_buf *to, struct tazu_byte_cursor value);

#endif /* TAZU_AUTH_CREDENTIALS_HTTP_H */
