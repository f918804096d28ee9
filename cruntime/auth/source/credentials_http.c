#include "private/credentials_http.h"
#include "private/wiping_allocator.h"

#include <tazu/auth/auth.h>

#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/atomics.h>
#include <tazu/common/encoding.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/ref_count.h>
#include <tazu/http/connection.h>
#include <tazu/http/connection_manager.h>
#include <tazu/http/request_response.h>
#include <tazu/io/channel.h>
#include <tazu/io/socket.h>
#include <tazu/io/stream.h>
#include <tazu/io/tls_channel_handler.h>

#include <stdint.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

void tazu_credentials_http_exchange_init(
    struct tazu_credentials_http_exchange *exchange,
    struct tazu_allocator *allocator,
    const struct tazu_auth_http_system_vtable *function_table,
    struct tazu_http_connection_manager *manager,
    size_t max_response) {
    *exchange = (struct tazu_credentials_http_exchange){0};
    exchange->allocator = allocator;
    exchange->function_table = function_table;
    exchange->manager = manager;
    exchange->max_response = max_response;
    tazu_byte_buf_init(&exchange->response, allocator, 2048);
    tazu_byte_buf_init(&exchange->payload, allocator, 256);
}

void tazu_credentials_http_exchange_init_for(
    struct tazu_credentials_http_exchange *exchange,
    struct tazu_allocator *allocator,
    const struct tazu_auth_http_system_vtable *function_table,
    struct tazu_http_connection_manager *manager,
    size_t max_response,
    const struct tazu_credentials_http_exchange_owner *owner) {
    tazu_credentials_http_exchange_init(exchange, allocator, function_table, manager, max_response);
    exchange->on_done = owner->on_done;
    exchange->user_data = owner->user_data;
    exchange->log_id = owner->log_id;
    exchange->log_name = owner->log_name;
    exchange->first_byte_timeout_ms = owner->first_byte_timeout_ms;
}

void *tazu_credentials_http_query_new(
    struct tazu_credentials_provider *provider,
    tazu_on_get_credentials_callback_fn *callback,
    void *user_data,
    const struct tazu_credentials_http_query_options *options) {
    TAZU_ASSERT(options->size >= sizeof(struct tazu_credentials_http_query));
    struct tazu_credentials_http_query *query = tazu_mem_calloc(provider->allocator, 1, options->size);
    query->allocator = provider->allocator;
    query->provider = tazu_credentials_provider_acquire(provider);
    query->callback = callback;
    query->user_data = user_data;
    tazu_credentials_http_exchange_init_for(
        &query->exchange,
        options->exchange_allocator,
        options->function_table,
        options->manager,
        options->max_response,
        &(struct tazu_credentials_http_exchange_owner){
            .on_done = options->on_done,
            .user_data = query,
            .log_id = provider,
            .log_name = options->log_name,
            .first_byte_timeout_ms = options->first_byte_timeout_ms,
        });
    return query;
}

void tazu_credentials_http_query_destroy(struct tazu_credentials_http_query *query) {
    tazu_credentials_http_exchange_clean_up(&query->exchange);
    tazu_credentials_provider_release(query->provider);
    tazu_mem_release(query->allocator, query);
}

void tazu_credentials_http_exchange_give_back(
    struct tazu_credentials_http_exchange *exchange, struct tazu_http_connection *connection) {
    if (exchange->connection == NULL) {
        exchange->function_table->tazu_http_connection_manager_release_connection(exchange->manager, connection);
    }
}

int tazu_credentials_http_exchange_begin(
    struct tazu_credentials_http_exchange *exchange, const char *method, struct tazu_byte_cursor path) {
    tazu_http_message_release(exchange->request);
    exchange->request = tazu_http_message_new_request(exchange->allocator);
    if (exchange->request == NULL ||
        tazu_http_message_set_request_method(exchange->request, tazu_byte_cursor_from_c_str(method)) != 0 ||
        tazu_http_message_set_request_path(exchange->request, path) != 0) {
        return -1;
    }
    return 0;
}

int tazu_credentials_http_exchange_add_header(
    struct tazu_credentials_http_exchange *exchange, const char *name, struct tazu_byte_cursor value) {
    struct tazu_http_header header = {
        .name = tazu_byte_cursor_from_c_str(name),
        .value = value,
    };
    return tazu_http_message_add_header(exchange->request, header);
}

int tazu_credentials_http_exchange_set_body(struct tazu_credentials_http_exchange *exchange) {
    if (exchange->body_stream != NULL) {
        tazu_input_stream_release(exchange->body_stream);
    }
    struct tazu_byte_cursor body = tazu_byte_cursor_from_buf(&exchange->payload);
    exchange->body_stream = tazu_input_stream_new_from_cursor(exchange->allocator, &body);
    if (exchange->body_stream == NULL) {
        return -1;
    }
    tazu_http_message_set_body_stream(exchange->request, exchange->body_stream);
    return 0;
}

/* Held by the scheduled task and by the running stream: the task may be cancelled on another thread when the
 * channel has already shut down, while the stream completes on the channel's. */
struct tazu_credentials_http_exchange_timer {
    struct tazu_allocator *allocator;
    struct tazu_ref_count ref_count;
    struct tazu_channel_task task;
    /* The exchange while its stream runs; none once it has completed or could not start. */
    struct tazu_atomic_var exchange;
};

static void s_timer_destroy(void *object) {
    struct tazu_credentials_http_exchange_timer *timer = object;
    tazu_mem_release(timer->allocator, timer);
}

static void s_timer_fired(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_credentials_http_exchange_timer *timer = arg;
    struct tazu_credentials_http_exchange *exchange = tazu_atomic_load_ptr(&timer->exchange);
    if (status == TAZU_TASK_STATUS_RUN_READY && exchange != NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) %s credentials provider query did not complete within %llu ms",
            exchange->log_id,
            exchange->log_name,
            (unsigned long long)tazu_mul_u64_saturating(exchange->first_byte_timeout_ms, 2));
        exchange->timed_out = true;
        exchange->function_table->tazu_http_connection_close(exchange->connection);
    }
    tazu_ref_count_release(&timer->ref_count);
}

/* Before the stream is activated: its completion disarms the timer. */
static void s_start_timer(struct tazu_credentials_http_exchange *exchange) {
    if (exchange->first_byte_timeout_ms == 0 || exchange->function_table->tazu_http_connection_get_channel == NULL) {
        return;
    }
    struct tazu_channel *channel = exchange->function_table->tazu_http_connection_get_channel(exchange->connection);
    uint64_t now = 0;
    if (channel == NULL || tazu_channel_current_clock_time(channel, &now) != 0) {
        return;
    }
    struct tazu_credentials_http_exchange_timer *timer =
        tazu_mem_calloc(exchange->allocator, 1, sizeof(struct tazu_credentials_http_exchange_timer));
    timer->allocator = exchange->allocator;
    tazu_ref_count_init(&timer->ref_count, timer, s_timer_destroy);
    tazu_ref_count_acquire(&timer->ref_count);
    tazu_atomic_init_ptr(&timer->exchange, exchange);
    exchange->timer = timer;
    tazu_channel_task_init(&timer->task, s_timer_fired, timer, "credentials_http_exchange_timeout");
    uint64_t bound_ns = tazu_mul_u64_saturating(tazu_mul_u64_saturating(exchange->first_byte_timeout_ms, 2), 1000000);
    tazu_channel_schedule_task_future(channel, &timer->task, tazu_add_u64_saturating(now, bound_ns));
}

/* Once the stream has completed, or could not be activated. */
static void s_stop_timer(struct tazu_credentials_http_exchange *exchange) {
    struct tazu_credentials_http_exchange_timer *timer = exchange->timer;
    if (timer == NULL) {
        return;
    }
    exchange->timer = NULL;
    tazu_atomic_store_ptr(&timer->exchange, NULL);
    tazu_ref_count_release(&timer->ref_count);
}

static int s_on_headers(
    struct tazu_http_stream *stream,
    enum tazu_http_header_block block,
    const struct tazu_http_header *headers,
    size_t count,
    void *user_data) {
    (void)headers;
    (void)count;
    struct tazu_credentials_http_exchange *exchange = user_data;
    if (block == TAZU_HTTP_HEADER_BLOCK_MAIN && exchange->status == 0) {
        if (exchange->function_table->tazu_http_stream_get_incoming_response_status(stream, &exchange->status) != 0) {
            TAZU_LOGF_ERROR(
                S_LS,
                "(id=%p) %s credentials provider failed to get http status code",
                exchange->log_id,
                exchange->log_name);
            return -1;
        }
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) %s credentials provider query received http status code %d",
            exchange->log_id,
            exchange->log_name,
            exchange->status);
    }
    return 0;
}

static int s_on_body(struct tazu_http_stream *stream, const struct tazu_byte_cursor *data, void *user_data) {
    (void)stream;
    struct tazu_credentials_http_exchange *exchange = user_data;
    TAZU_LOGF_TRACE(
        S_LS,
        "(id=%p) %s credentials provider received %zu response bytes",
        exchange->log_id,
        exchange->log_name,
        data->len);
    if (exchange->max_response != 0 && data->len + exchange->response.len > exchange->max_response) {
        exchange->exceeded = true;
        exchange->function_table->tazu_http_connection_close(exchange->connection);
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) %s credentials provider query response exceeded maximum allowed length",
            exchange->log_id,
            exchange->log_name);
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    if (tazu_byte_buf_append_dynamic_secure(&exchange->response, data) != 0) {
        exchange->function_table->tazu_http_connection_close(exchange->connection);
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) %s credentials provider query error appending response",
            exchange->log_id,
            exchange->log_name);
        return -1;
    }
    return 0;
}

static void s_on_complete(struct tazu_http_stream *stream, int error_code, void *user_data) {
    struct tazu_credentials_http_exchange *exchange = user_data;
    if (exchange->status == 0) {
        int status = 0;
        if (exchange->function_table->tazu_http_stream_get_incoming_response_status(stream, &status) == 0) {
            exchange->status = status;
        }
    }
    s_stop_timer(exchange);
    if (exchange->exceeded) {
        error_code = TAZU_ERROR_SHORT_BUFFER;
    } else if (exchange->timed_out) {
        error_code = TAZU_ERROR_HTTP_RESPONSE_TIMEOUT;
    }
    exchange->on_done(exchange, error_code);
}

int tazu_credentials_http_exchange_send(
    struct tazu_credentials_http_exchange *exchange, struct tazu_http_connection *connection) {
    exchange->connection = connection;
    exchange->status = 0;
    exchange->exceeded = false;
    exchange->timed_out = false;
    tazu_byte_buf_secure_zero(&exchange->response);
    struct tazu_http_make_request_options options = {
        .self_size = sizeof(struct tazu_http_make_request_options),
        .request = exchange->request,
        .user_data = exchange,
        .on_response_headers = s_on_headers,
        .on_response_body = s_on_body,
        .on_complete = s_on_complete,
        .response_first_byte_timeout_ms = exchange->first_byte_timeout_ms,
    };
    exchange->stream = exchange->function_table->tazu_http_connection_make_request(connection, &options);
    if (exchange->stream == NULL) {
        return -1;
    }
    s_start_timer(exchange);
    if (exchange->function_table->tazu_http_stream_activate(exchange->stream) != 0) {
        s_stop_timer(exchange);
        exchange->function_table->tazu_http_stream_release(exchange->stream);
        exchange->stream = NULL;
        return -1;
    }
    return 0;
}

void tazu_credentials_http_exchange_close(struct tazu_credentials_http_exchange *exchange) {
    if (exchange->connection != NULL) {
        exchange->function_table->tazu_http_connection_close(exchange->connection);
    }
}

void tazu_credentials_http_exchange_reset(struct tazu_credentials_http_exchange *exchange) {
    if (exchange->stream != NULL) {
        exchange->function_table->tazu_http_stream_release(exchange->stream);
        exchange->stream = NULL;
    }
    if (exchange->connection != NULL) {
        exchange->function_table->tazu_http_connection_manager_release_connection(
            exchange->manager, exchange->connection);
        exchange->connection = NULL;
    }
    exchange->request = tazu_http_message_release(exchange->request);
    if (exchange->body_stream != NULL) {
        tazu_input_stream_release(exchange->body_stream);
        exchange->body_stream = NULL;
    }
    tazu_byte_buf_secure_zero(&exchange->payload);
    tazu_byte_buf_secure_zero(&exchange->response);
    exchange->status = 0;
    exchange->exceeded = false;
    exchange->timed_out = false;
}

void tazu_credentials_http_exchange_clean_up(struct tazu_credentials_http_exchange *exchange) {
    tazu_credentials_http_exchange_reset(exchange);
    tazu_byte_buf_clean_up_secure(&exchange->payload);
    tazu_byte_buf_clean_up_secure(&exchange->response);
}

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
    void *shutdown_user_data) {
    struct tazu_socket_options socket_options = {
        .type = TAZU_SOCKET_STREAM,
        .domain = (enum tazu_socket_domain)socket_domain,
        .connect_timeout_ms = connect_timeout_ms,
    };
    struct tazu_http_connection_manager_options options = {
        .bootstrap = bootstrap,
        .initial_window_size = initial_window_size,
        .socket_options = &socket_options,
        .tls_connection_options = tls_options,
        .host = host,
        .port = port,
        .proxy_options = proxy_options,
        .max_connections = 2,
        .shutdown_complete_callback = shutdown_callback,
        .shutdown_complete_user_data = shutdown_user_data,
    };
    /* Connections buffer the requests and answers they carry: their memory is wiped when released. */
    return function_table->tazu_http_connection_manager_new(tazu_wiping_allocator_for(allocator), &options);
}

void tazu_credentials_http_manager_release_or_teardown(
    const struct tazu_auth_http_system_vtable *function_table,
    struct tazu_http_connection_manager *manager,
    void (*teardown)(void *user_data),
    void *user_data) {
    if (manager != NULL) {
        function_table->tazu_http_connection_manager_release(manager);
    } else {
        teardown(user_data);
    }
}

int tazu_credentials_http_tls_options_init(
    struct tazu_tls_connection_options *tls_options,
    struct tazu_allocator *allocator,
    struct tazu_tls_ctx *tls_ctx,
    const struct tazu_byte_cursor *host,
    const void *log_id) {
    tazu_tls_connection_options_init_from_ctx(tls_options, tls_ctx);
    if (tazu_tls_connection_options_set_server_name(tls_options, allocator, host) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to create a tls connection options with error %s",
            log_id,
            tazu_error_str(tazu_last_error()));
        return -1;
    }
    return 0;
}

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
    const void *log_id) {
    struct tazu_tls_connection_options tls_options = {0};
    struct tazu_http_connection_manager *manager = NULL;
    if (tls_ctx == NULL ||
        tazu_credentials_http_tls_options_init(&tls_options, allocator, tls_ctx, &host, log_id) == 0) {
        manager = tazu_credentials_http_manager_new(
            allocator,
            function_table,
            bootstrap,
            tls_ctx != NULL ? &tls_options : NULL,
            host,
            port,
            connect_timeout_ms,
            initial_window_size,
            socket_domain,
            proxy_options,
            shutdown_callback,
            shutdown_user_data);
    }
    tazu_tls_connection_options_clean_up(&tls_options);
    return manager;
}

int tazu_credentials_append_form_value(struct tazu_byte_buf *to, struct tazu_byte_cursor value) {
    for (size_t i = 0; i < value.len; ++i) {
        uint8_t c = value.ptr[i];
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved) {
            if (tazu_byte_buf_append_byte_dynamic_secure(to, c) != 0) {
                return -1;
            }
        } else {
            uint8_t escaped[3] = {'%', (uint8_t)tazu_hex_digit(c >> 4, true), (uint8_t)tazu_hex_digit(c, true)};
            struct tazu_byte_cursor piece = tazu_byte_cursor_from_array(escaped, 3);
            if (tazu_byte_buf_append_dynamic_secure(to, &piece) != 0) {
                return -1;
            }
        }
    }
    return 0;
}
