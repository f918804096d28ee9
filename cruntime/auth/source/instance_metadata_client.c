#include <tazu/auth/auth.h>
#include <tazu/auth/qarv_client.h>

#include "private/credentials_answers.h"
#include "private/credentials_http.h"
#include "private/credentials_settings.h"
#include "private/wiping_allocator.h"

#include <tazu/common/allocator.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/common/string.h>
#include <tazu/http/request_response.h>
#include <tazu/io/channel_bootstrap.h>

#include <string.h>
#include <tazu/io/retry_strategy.h>
#include <tazu/io/socket.h>

#include <stdatomic.h>

#define S_LS TAZU_LS_AUTH_QARV_CLIENT

#define S_MAX_RESPONSE 65535
#define S_TOKEN_TTL "21600"
/* Renewed 5 seconds before the lifetime asked for. */
#define S_TOKEN_LIFETIME_NS (21595ULL * 1000000000ULL)
#define S_FIRST_BYTE_TIMEOUT_MS 1000
#define S_TOKEN_HEADER "x-tazu-hostra-metadata-token"
#define S_TOKEN_TTL_HEADER "x-tazu-hostra-metadata-token-ttl-seconds"

enum s_token_state {
    S_TOKEN_INVALID = 0,
    S_TOKEN_VALID = 1,
    S_TOKEN_UPDATING = 2,
};

struct tazu_qarv_client {
    struct tazu_allocator *allocator;
    struct tazu_allocator *wiping; /* requests carry the session token */
    struct tazu_http_connection_manager *connection_manager;
    struct tazu_retry_strategy *retry_strategy;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_qarv_client_shutdown_options shutdown_options;
    bool token_required;
    struct tazu_byte_buf cached_token;
    uint64_t cached_token_expiration;
    enum s_token_state token_state;
    struct tazu_linked_list pending_queries;
    struct tazu_mutex token_lock;
    bool hostra_metadata_v1_disabled;
    atomic_size_t ref_count;
};

struct s_request {
    struct tazu_linked_list_node node;
    struct tazu_allocator *allocator;
    struct tazu_qarv_client *client;
    tazu_qarv_client_on_get_resource_callback_fn *callback;
    void *user_data;
    struct tazu_credentials_http_exchange exchange;
    struct tazu_byte_buf qarv_token;
    struct tazu_string *resource_path;
    struct tazu_retry_token *retry_token;
    bool qarv_token_required;
    bool is_fallback_request;
    bool is_qarv_token_request;
    int status_code;
    int error_code;
};

static void s_start_token_logic(struct s_request *request, int *out_result);
static int s_acquire_retry_token(struct s_request *request);

/* ---- client lifetime ---- */

static void s_client_teardown(void *user_data) {
    struct tazu_qarv_client *client = user_data;
    if (client->shutdown_options.shutdown_callback != NULL) {
        client->shutdown_options.shutdown_callback(client->shutdown_options.shutdown_user_data);
    }
    tazu_mutex_clean_up(&client->token_lock);
    tazu_mem_release(client->allocator, client);
}

void tazu_qarv_client_acquire(struct tazu_qarv_client *client) {
    atomic_fetch_add(&client->ref_count, 1);
}

void tazu_qarv_client_release(struct tazu_qarv_client *client) {
    if (client == NULL || atomic_fetch_sub(&client->ref_count, 1) != 1) {
        return;
    }
    tazu_retry_strategy_release(client->retry_strategy);
    tazu_byte_buf_clean_up_secure(&client->cached_token);
    tazu_credentials_http_manager_release_or_teardown(
        client->function_table, client->connection_manager, s_client_teardown, client);
}

struct tazu_qarv_client *
tazu_qarv_client_new(struct tazu_allocator *allocator, const struct tazu_qarv_client_options *options) {
    if (options->bootstrap == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_AUTH_CREDENTIALS_PROVIDER, "Client bootstrap is required for querying QARV");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_qarv_client *client = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_qarv_client));
    client->allocator = allocator;
    client->wiping = tazu_wiping_allocator_for(allocator);
    client->function_table =
        options->function_table != NULL ? options->function_table : g_tazu_credentials_provider_http_function_table;
    client->shutdown_options = options->shutdown_options;
    client->hostra_metadata_v1_disabled = options->hostra_metadata_v1_disabled;
    client->token_required = options->qarv_version != TAZU_QARV_PROTOCOL_V1;
    tazu_byte_buf_init(&client->cached_token, allocator, 64);
    tazu_linked_list_init(&client->pending_queries);
    atomic_init(&client->ref_count, 1);
    if (tazu_mutex_init(&client->token_lock) != 0) {
        tazu_byte_buf_clean_up(&client->cached_token);
        tazu_mem_release(allocator, client);
        return NULL;
    }
    client->connection_manager = tazu_credentials_http_manager_new(
        allocator,
        client->function_table,
        options->bootstrap,
        NULL,
        tazu_byte_cursor_from_c_str(TAZU_QARV_HOST),
        TAZU_QARV_PORT,
        2000,
        65535,
        TAZU_SOCKET_IPV4,
        NULL,
        s_client_teardown,
        client);
    if (client->connection_manager == NULL) {
        tazu_qarv_client_release(client);
        return NULL;
    }
    if (options->retry_strategy != NULL) {
        client->retry_strategy = options->retry_strategy;
        tazu_retry_strategy_acquire(client->retry_strategy);
    } else {
        struct tazu_exponential_backoff_retry_options retry = {
            .el_group = options->bootstrap->event_loop_group,
            .max_retries = 1,
        };
        client->retry_strategy = tazu_retry_strategy_new_exponential_backoff(allocator, &retry);
        if (client->retry_strategy == NULL) {
            tazu_qarv_client_release(client);
            return NULL;
        }
    }
    return client;
}

/* ---- requests ---- */

static void s_request_destroy(struct s_request *request) {
    tazu_credentials_http_exchange_clean_up(&request->exchange);
    tazu_byte_buf_clean_up_secure(&request->qarv_token);
    tazu_string_destroy(request->resource_path);
    tazu_retry_token_release(request->retry_token);
    struct tazu_qarv_client *client = request->client;
    tazu_mem_release(request->allocator, request);
    tazu_qarv_client_release(client);
}

static void s_on_token_request_done(struct s_request *request);
static void s_on_resource_request_done(struct s_request *request);

/* The request's outcome: token requests feed the token logic, resource requests answer their caller. */
static void s_request_finish(struct s_request *request) {
    if (request->is_qarv_token_request) {
        s_on_token_request_done(request);
    } else {
        s_on_resource_request_done(request);
    }
}

static void s_fail(struct s_request *request, int error_code) {
    request->error_code = error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN;
    s_request_finish(request);
}

static void s_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data);

static void s_on_retry_ready(struct tazu_retry_token *token, int error_code, void *user_data) {
    (void)token;
    struct s_request *request = user_data;
    if (error_code != 0) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: QARV Client failed to retry the request with error code %d(%s)",
            (void *)request->client,
            error_code,
            tazu_error_name(error_code));
        s_fail(request, error_code);
        return;
    }
    request->client->function_table->tazu_http_connection_manager_acquire_connection(
        request->client->connection_manager, s_on_connection, request);
}

static void s_on_done(struct tazu_credentials_http_exchange *exchange, int error_code) {
    struct s_request *request = exchange->user_data;
    struct tazu_qarv_client *client = request->client;
    request->status_code = exchange->status;
    if (exchange->exceeded) {
        error_code = TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE;
    }
    /* The body is kept for the outcome; the request, the stream and the connection go now. */
    if (exchange->stream != NULL) {
        client->function_table->tazu_http_stream_release(exchange->stream);
        exchange->stream = NULL;
    }
    if (exchange->connection != NULL) {
        client->function_table->tazu_http_connection_manager_release_connection(
            client->connection_manager, exchange->connection);
        exchange->connection = NULL;
    }
    exchange->request = tazu_http_message_release(exchange->request);
    if (error_code != 0) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: Stream completed with error code %d(%s)",
            (void *)client,
            error_code,
            tazu_error_name(error_code));
        if (error_code != TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE &&
            tazu_retry_strategy_schedule_retry(
                request->retry_token, TAZU_RETRY_ERROR_TYPE_TRANSIENT, s_on_retry_ready, request) == 0) {
            TAZU_LOGF_DEBUG(
                S_LS, "id=%p: Stream completed, retrying the last request on a new connection.", (void *)client);
            return;
        }
        TAZU_LOGF_ERROR(S_LS, "id=%p: Stream completed, retries have been exhausted.", (void *)client);
        s_fail(request, error_code);
        return;
    }
    if (tazu_retry_token_record_success(request->retry_token) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: Error while recording successful retry: %s",
            (void *)client,
            tazu_error_str(tazu_last_error()));
    }
    request->error_code = 0;
    s_request_finish(request);
}

static void s_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct s_request *request = user_data;
    struct tazu_qarv_client *client = request->client;
    if (connection == NULL) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: QARV Client failed to acquire a connection, error code %d(%s)",
            (void *)client,
            error_code,
            tazu_error_name(error_code));
        s_fail(request, error_code);
        return;
    }
    struct tazu_credentials_http_exchange *exchange = &request->exchange;
    tazu_byte_buf_secure_zero(&exchange->response);
    int failed = 0;
    if (request->is_qarv_token_request) {
        failed =
            tazu_credentials_http_exchange_begin(exchange, "PUT", tazu_byte_cursor_from_c_str("/latest/api/token")) ||
            tazu_credentials_http_exchange_add_header(
                exchange, S_TOKEN_TTL_HEADER, tazu_byte_cursor_from_c_str(S_TOKEN_TTL));
    } else {
        failed = tazu_credentials_http_exchange_begin(
                     exchange, "GET", tazu_byte_cursor_from_string(request->resource_path)) ||
                 (request->qarv_token_required &&
                  tazu_credentials_http_exchange_add_header(
                      exchange, S_TOKEN_HEADER, tazu_byte_cursor_from_buf(&request->qarv_token)));
    }
    failed =
        failed ||
        tazu_credentials_http_exchange_add_header(exchange, "Host", tazu_byte_cursor_from_c_str(TAZU_QARV_HOST)) ||
        tazu_credentials_http_exchange_add_header(exchange, "Accept", tazu_byte_cursor_from_c_str("*/*")) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "User-Agent", tazu_byte_cursor_from_c_str("tazu-sdk-crt/tazu-qarv-client")) ||
        tazu_credentials_http_exchange_add_header(exchange, "Connection", tazu_byte_cursor_from_c_str("keep-alive"));
    if (failed || tazu_credentials_http_exchange_send(exchange, connection) != 0) {
        int error = tazu_last_error();
        tazu_credentials_http_exchange_reset(exchange);
        s_fail(request, error);
    }
}

static void s_on_retry_token(
    struct tazu_retry_strategy *strategy, int error_code, struct tazu_retry_token *token, void *user_data) {
    (void)strategy;
    struct s_request *request = user_data;
    if (error_code != 0) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: QARV Client failed to acquire retry token, error code %d(%s)",
            (void *)request->client,
            error_code,
            tazu_error_name(error_code));
        s_fail(request, error_code);
        return;
    }
    TAZU_LOGF_DEBUG(S_LS, "id=%p: QARV Client successfully acquired retry token.", (void *)request->client);
    tazu_retry_token_release(request->retry_token);
    request->retry_token = token;
    request->client->function_table->tazu_http_connection_manager_acquire_connection(
        request->client->connection_manager, s_on_connection, request);
}

static int s_acquire_retry_token(struct s_request *request) {
    return tazu_retry_strategy_acquire_retry_token(
        request->client->retry_strategy, NULL, s_on_retry_token, request, 100);
}

static struct s_request *s_request_new(
    struct tazu_qarv_client *client,
    struct tazu_byte_cursor path,
    tazu_qarv_client_on_get_resource_callback_fn *callback,
    void *user_data) {
    struct s_request *request = tazu_mem_calloc(client->allocator, 1, sizeof(struct s_request));
    request->allocator = client->allocator;
    request->client = client;
    tazu_qarv_client_acquire(client);
    request->callback = callback;
    request->user_data = user_data;
    tazu_credentials_http_exchange_init_for(
        &request->exchange,
        client->wiping,
        client->function_table,
        client->connection_manager,
        S_MAX_RESPONSE,
        &(struct tazu_credentials_http_exchange_owner){
            .on_done = s_on_done,
            .user_data = request,
            .log_id = client,
            .log_name = "QARV",
            .first_byte_timeout_ms = S_FIRST_BYTE_TIMEOUT_MS,
        });
    tazu_byte_buf_init(&request->qarv_token, client->allocator, 64);
    request->resource_path = tazu_string_new_from_cursor(client->allocator, &path);
    return request;
}

/* ---- the token ---- */

/* Completes a pending request after a token update, outside the lock. */
static void s_continue_after_update(struct s_request *request, const struct tazu_byte_buf *token, bool token_required) {
    struct tazu_qarv_client *client = request->client;
    if (request->qarv_token_required && !token_required) {
        if (request->is_fallback_request) {
            TAZU_LOGF_ERROR(
                S_LS,
                "(id=%p) QARV client failed to fetch resource without token, and also failed to fetch token. "
                "requester %p.",
                (void *)client,
                (void *)request);
            s_fail(request, TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
            return;
        }
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) QARV client failed to fetch token, fallback to v1. requester %p.",
            (void *)client,
            (void *)request);
        request->is_fallback_request = true;
    }
    request->qarv_token_required = token_required;
    if (token != NULL) {
        tazu_byte_buf_secure_zero(&request->qarv_token);
        struct tazu_byte_cursor value = tazu_byte_cursor_from_buf(token);
        if (tazu_byte_buf_append_dynamic_secure(&request->qarv_token, &value) != 0) {
            TAZU_LOGF_ERROR(
                S_LS,
                "(id=%p) QARV client failed to copy QARV token for requester %p.",
                (void *)client,
                (void *)request);
            s_fail(request, tazu_last_error());
            return;
        }
    } else if (token_required) {
        s_fail(request, TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
        return;
    }
    if (s_acquire_retry_token(request) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) QARV client failed to allocate retry token for requester %p to send resource request.",
            (void *)client,
            (void *)request);
        s_fail(request, tazu_last_error());
    }
}

static void s_update_token(
    struct tazu_qarv_client *client, const struct tazu_byte_cursor *token, bool token_required, uint64_t expiration) {
    struct tazu_linked_list pending;
    tazu_linked_list_init(&pending);
    struct tazu_byte_buf copy;
    tazu_byte_buf_init(&copy, client->allocator, 64);
    bool have_token = false;

    tazu_mutex_lock(&client->token_lock);
    client->token_required = token_required;
    tazu_byte_buf_secure_zero(&client->cached_token);
    if (token != NULL && token->len > 0 && tazu_byte_buf_append_dynamic_secure(&client->cached_token, token) == 0 &&
        tazu_byte_buf_append_dynamic_secure(&copy, token) == 0) {
        client->token_state = S_TOKEN_VALID;
        client->cached_token_expiration = expiration;
        have_token = true;
        TAZU_LOGF_DEBUG(S_LS, "(id=%p) QARV client updated the cached token successfully.", (void *)client);
    } else {
        client->token_state = S_TOKEN_INVALID;
        TAZU_LOGF_ERROR(S_LS, "(id=%p) QARV client failed to update the token from QARV.", (void *)client);
    }
    tazu_linked_list_swap_contents(&pending, &client->pending_queries);
    tazu_mutex_unlock(&client->token_lock);

    while (!tazu_linked_list_empty(&pending)) {
        struct s_request *request = TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&pending), struct s_request, node);
        s_continue_after_update(request, have_token ? &copy : NULL, token_required);
    }
    tazu_byte_buf_clean_up_secure(&copy);
}

static void s_on_token_request_done(struct s_request *request) {
    struct tazu_qarv_client *client = request->client;
    struct tazu_byte_buf *body = &request->exchange.response;
    if (request->error_code == 0 && request->status_code == 200 && body->len > 0) {
        TAZU_LOGF_DEBUG(S_LS, "(id=%p) QARV client has fetched the token", (void *)client);
        struct tazu_byte_cursor whole = tazu_byte_cursor_from_buf(body);
        struct tazu_byte_cursor token = tazu_byte_cursor_trim_pred(&whole, tazu_char_is_space);
        uint64_t now = 0;
        client->function_table->tazu_high_res_clock_get_ticks(&now);
        s_update_token(client, &token, true, tazu_add_u64_saturating(now, S_TOKEN_LIFETIME_NS));
    } else if (request->error_code == 0 && request->status_code == 400) {
        s_update_token(client, NULL, true, 0);
    } else if (client->hostra_metadata_v1_disabled) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) QARV client failed to fetch token for requester %p, and fall back to v1 is disabled.Received "
            "response status code: %d",
            (void *)client,
            (void *)request,
            request->status_code);
        s_update_token(client, NULL, true, 0);
    } else {
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) QARV client failed to fetch token for requester %p, fall back to v1 for the same requester. "
            "Received response status code: %d",
            (void *)client,
            (void *)request,
            request->status_code);
        s_update_token(client, NULL, false, 0);
    }
    s_request_destroy(request);
}

/* Copies a valid cached token into |request| or parks it until one arrives. *out_result: 0 or -1. */
static void s_start_token_logic(struct s_request *request, int *out_result) {
    struct tazu_qarv_client *client = request->client;
    *out_result = 0;
    uint64_t now = 0;
    client->function_table->tazu_high_res_clock_get_ticks(&now);

    tazu_mutex_lock(&client->token_lock);
    if (client->token_state == S_TOKEN_VALID) {
        if (now <= client->cached_token_expiration) {
            tazu_byte_buf_secure_zero(&request->qarv_token);
            struct tazu_byte_cursor token = tazu_byte_cursor_from_buf(&client->cached_token);
            tazu_byte_buf_append_dynamic_secure(&request->qarv_token, &token);
            tazu_mutex_unlock(&client->token_lock);
            TAZU_LOGF_DEBUG(
                S_LS,
                "(id=%p) QARV client copied token to requester %p successfully.",
                (void *)client,
                (void *)request);
            if (s_acquire_retry_token(request) != 0) {
                *out_result = -1;
            }
            return;
        }
        client->token_state = S_TOKEN_INVALID;
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) QARV client's cached token expired. Fetching new token for requester %p.",
            (void *)client,
            (void *)request);
    }
    tazu_linked_list_push_back(&client->pending_queries, &request->node);
    if (client->token_state == S_TOKEN_INVALID) {
        struct s_request *token_request = s_request_new(client, tazu_byte_cursor_from_c_str(""), NULL, NULL);
        token_request->is_qarv_token_request = true;
        if (s_acquire_retry_token(token_request) != 0) {
            int error = tazu_last_error();
            TAZU_LOGF_ERROR(
                S_LS,
                "(id=%p) QARV client failed to query token with error: %s.",
                (void *)client,
                tazu_error_str(error));
            struct tazu_linked_list pending;
            tazu_linked_list_init(&pending);
            tazu_linked_list_swap_contents(&pending, &client->pending_queries);
            tazu_mutex_unlock(&client->token_lock);
            s_request_destroy(token_request);
            TAZU_LOGF_DEBUG(
                S_LS,
                "(id=%p) QARV client encountered unexpected error when processing token query for requester %p, "
                "error: %s.",
                (void *)client,
                (void *)request,
                tazu_error_str(error));
            /* The caller hears -1 for its own request; the others parked meanwhile are answered. */
            while (!tazu_linked_list_empty(&pending)) {
                struct s_request *parked =
                    TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&pending), struct s_request, node);
                if (parked == request) {
                    continue;
                }
                s_fail(parked, error);
            }
            tazu_raise_error(error);
            *out_result = -1;
            return;
        }
        client->token_state = S_TOKEN_UPDATING;
    }
    tazu_mutex_unlock(&client->token_lock);
    TAZU_LOGF_DEBUG(S_LS, "(id=%p) QARV client's token is invalid and is now updating.", (void *)client);
}

static void s_on_resource_request_done(struct s_request *request) {
    struct tazu_qarv_client *client = request->client;
    if (request->error_code == 0 && request->status_code == 401) {
        bool retry_with_token = false;
        tazu_mutex_lock(&client->token_lock);
        if (request->qarv_token_required && tazu_byte_buf_eq(&request->qarv_token, &client->cached_token)) {
            client->token_state = S_TOKEN_INVALID;
            TAZU_LOGF_DEBUG(
                S_LS,
                "(id=%p) QARV client's cached token is invalidated by requester %p.",
                (void *)client,
                (void *)request);
        }
        client->token_required = true;
        tazu_mutex_unlock(&client->token_lock);
        retry_with_token = !request->qarv_token_required && !request->is_fallback_request;
        if (retry_with_token) {
            TAZU_LOGF_DEBUG(
                S_LS,
                "(id=%p) QARV client failed to fetch resource via V1, try to use V2. requester %p.",
                (void *)client,
                (void *)request);
            tazu_byte_buf_secure_zero(&request->exchange.response);
            request->is_fallback_request = true;
            request->qarv_token_required = true;
            int result = 0;
            s_start_token_logic(request, &result);
            if (result == 0) {
                return;
            }
            request->error_code = tazu_last_error() != 0 ? tazu_last_error() : TAZU_ERROR_UNKNOWN;
        } else {
            TAZU_LOGF_ERROR(
                S_LS,
                "(id=%p) QARV client failed to fetch resource. Server response 401 UNAUTHORIZED. requester %p.",
                (void *)client,
                (void *)request);
            request->error_code = TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE;
        }
    }
    /* A page of any other status is the service's refusal, never the resource. */
    if (request->error_code == 0 && request->status_code != 200) {
        request->error_code = TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE;
    }
    if (request->callback != NULL) {
        request->callback(
            request->error_code == 0 ? &request->exchange.response : NULL, request->error_code, request->user_data);
    }
    s_request_destroy(request);
}

int tazu_qarv_client_get_resource_async(
    struct tazu_qarv_client *client,
    struct tazu_byte_cursor resource_path,
    tazu_qarv_client_on_get_resource_callback_fn callback,
    void *user_data) {
    struct s_request *request = s_request_new(client, resource_path, callback, user_data);
    tazu_mutex_lock(&client->token_lock);
    request->qarv_token_required = client->token_required;
    tazu_mutex_unlock(&client->token_lock);
    if (request->qarv_token_required) {
        int result = 0;
        s_start_token_logic(request, &result);
        if (result != 0) {
            s_request_destroy(request);
        }
        return result;
    }
    if (s_acquire_retry_token(request) != 0) {
        s_request_destroy(request);
        return -1;
    }
    return 0;
}

/* ---- typed getters ---- */

#define S_META "/latest/meta-data"

static const char *s_path_tolm_id = S_META "/tolm-id";
static const char *s_path_tolm_launch_index = S_META "/tolm-launch-index";
static const char *s_path_tolm_manifest_path = S_META "/tolm-manifest-path";
static const char *s_path_instance_action = S_META "/instance-action";
static const char *s_path_instance_id = S_META "/instance-id";
static const char *s_path_instance_type = S_META "/instance-type";
static const char *s_path_mac_address = S_META "/mac";
static const char *s_path_private_ip_address = S_META "/local-ipv4";
static const char *s_path_availability_zone = S_META "/placement/availability-zone";
static const char *s_path_product_codes = S_META "/product-codes";
static const char *s_path_public_key = S_META "/public-keys/0/openssh-key";
static const char *s_path_ramdisk_id = S_META "/ramdisk-id";
static const char *s_path_reservation_id = S_META "/reservation-id";
static const char *s_path_attached_ordel_role = S_META "/ordel/security-credentials/";
static const char *s_path_user_data = "/latest/user-data/";
static const char *s_path_instance_signature = "/latest/dynamic/instance-identity/signature";

#define S_DEFINE_BODY_GETTER(name)                                                                                     \
    int tazu_qarv_client_get_##name(                                                                                   \
        struct tazu_qarv_client *client, tazu_qarv_client_on_get_resource_callback_fn callback, void *user_data) {     \
        return tazu_qarv_client_get_resource_async(                                                                    \
            client, tazu_byte_cursor_from_c_str(s_path_##name), callback, user_data);                                  \
    }
TAZU_QARV_BODY_GETTERS(S_DEFINE_BODY_GETTER)

/* A typed getter's caller and what to turn the body into. */
typedef void (*s_any_fn)(void);

struct s_typed {
    struct tazu_allocator *allocator;
    s_any_fn callback;
    void *user_data;
};

static struct s_typed *s_typed_new(struct tazu_qarv_client *client, s_any_fn callback, void *user_data) {
    struct s_typed *typed = tazu_mem_calloc(client->allocator, 1, sizeof(struct s_typed));
    typed->allocator = client->allocator;
    typed->callback = callback;
    typed->user_data = user_data;
    return typed;
}

static int s_typed_start(
    struct tazu_qarv_client *client,
    struct tazu_byte_cursor path,
    tazu_qarv_client_on_get_resource_callback_fn *on_body,
    struct s_typed *typed) {
    if (tazu_qarv_client_get_resource_async(client, path, on_body, typed) != 0) {
        tazu_mem_release(typed->allocator, typed);
        return -1;
    }
    return 0;
}

static void s_on_list(const struct tazu_byte_buf *body, int error_code, void *user_data) {
    struct s_typed *typed = user_data;
    struct tazu_array_list list;
    tazu_array_list_init_dynamic(&list, typed->allocator, 10, sizeof(struct tazu_byte_cursor));
    if (error_code == 0 && body != NULL) {
        struct tazu_byte_cursor whole = tazu_byte_cursor_from_buf(body);
        struct tazu_byte_cursor piece = {0};
        while (tazu_byte_cursor_next_split(&whole, '\n', &piece)) {
            tazu_array_list_push_back(&list, &piece);
        }
    }
    ((tazu_qarv_client_on_get_array_callback_fn *)typed->callback)(&list, error_code, typed->user_data);
    tazu_array_list_clean_up_secure(&list);
    tazu_mem_release(typed->allocator, typed);
}

#define S_DEFINE_LIST_GETTER(name, suffix)                                                                             \
    int tazu_qarv_client_get_##name(                                                                                   \
        struct tazu_qarv_client *client, tazu_qarv_client_on_get_array_callback_fn callback, void *user_data) {        \
        return s_typed_start(                                                                                          \
            client,                                                                                                    \
            tazu_byte_cursor_from_c_str(S_META suffix),                                                                \
            s_on_list,                                                                                                 \
            s_typed_new(client, (s_any_fn)callback, user_data));                                                       \
    }
S_DEFINE_LIST_GETTER(ancestor_tolm_ids, "/ancestor-tolm-ids")
S_DEFINE_LIST_GETTER(security_groups, "/security-groups")
S_DEFINE_LIST_GETTER(block_device_mapping, "/block-device-mapping")

/* A NUL-terminated copy of the body, wiped after use. */
static void s_copy_body(struct tazu_allocator *allocator, const struct tazu_byte_buf *body, struct tazu_byte_buf *out) {
    tazu_byte_buf_init(out, allocator, body != NULL ? body->len + 1 : 1);
    if (body != NULL) {
        struct tazu_byte_cursor whole = tazu_byte_cursor_from_buf(body);
        tazu_byte_buf_append_dynamic_secure(out, &whole);
    }
}

static void s_on_credentials(const struct tazu_byte_buf *body, int error_code, void *user_data) {
    struct s_typed *typed = user_data;
    struct tazu_credentials *credentials = NULL;
    if (error_code == 0) {
        struct tazu_byte_buf copy;
        s_copy_body(typed->allocator, body, &copy);
        credentials = tazu_parse_credentials_from_json_document(
            typed->allocator, tazu_byte_cursor_from_buf(&copy), &g_tazu_qarv_credentials_answer);
        if (credentials == NULL) {
            error_code = tazu_last_error();
        }
        tazu_byte_buf_clean_up_secure(&copy);
    }
    ((tazu_qarv_client_on_get_credentials_callback_fn *)typed->callback)(credentials, error_code, typed->user_data);
    tazu_credentials_release(credentials);
    tazu_mem_release(typed->allocator, typed);
}

int tazu_qarv_client_get_credentials(
    struct tazu_qarv_client *client,
    struct tazu_byte_cursor role_name,
    tazu_qarv_client_on_get_credentials_callback_fn callback,
    void *user_data) {
    struct tazu_byte_buf path;
    tazu_byte_buf_init_copy_from_cursor(
        &path, client->allocator, tazu_byte_cursor_from_c_str(s_path_attached_ordel_role));
    tazu_byte_buf_append_dynamic(&path, &role_name);
    int result = s_typed_start(
        client, tazu_byte_cursor_from_buf(&path), s_on_credentials, s_typed_new(client, (s_any_fn)callback, user_data));
    tazu_byte_buf_clean_up(&path);
    return result;
}

static bool s_string_member(const struct tazu_json_value *doc, const char *name, struct tazu_byte_cursor *out) {
    const struct tazu_json_value *value = tazu_json_value_get_from_object_c_str(doc, name);
    *out = (struct tazu_byte_cursor){0};
    return value != NULL && tazu_json_value_get_string(value, out) == 0 && out->len > 0;
}

static void s_on_profile(const struct tazu_byte_buf *body, int error_code, void *user_data) {
    struct s_typed *typed = user_data;
    struct tazu_qarv_ordel_profile profile = {0};
    struct tazu_json_value *doc = NULL;
    struct tazu_byte_buf copy;
    s_copy_body(typed->allocator, body, &copy);
    if (error_code == 0) {
        doc = tazu_json_value_new_from_string(typed->allocator, tazu_byte_cursor_from_buf(&copy));
        struct tazu_byte_cursor last_updated = {0};
        bool ok = false;
        if (doc == NULL) {
            TAZU_LOGF_ERROR(S_LS, "Failed to parse document as Json document for ordel profile.");
        } else if (!s_string_member(doc, "LastUpdated", &last_updated)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to parse LastUpdated from Json document for ordel profile.");
        } else if (!s_string_member(doc, "InstanceProfileZerna", &profile.instance_profile_zerna)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to parse InstanceProfileZerna from Json document for ordel profile.");
        } else if (!s_string_member(doc, "InstanceProfileId", &profile.instance_profile_id)) {
            TAZU_LOGF_ERROR(S_LS, "Failed to parse InstanceProfileId from Json document for ordel profile.");
        } else if (
            tazu_date_time_init_from_str_cursor(&profile.last_updated, &last_updated, TAZU_DATE_FORMAT_ISO_8601) != 0) {
            TAZU_LOGF_ERROR(S_LS, "LastUpdate in ordel profile Json document is not a valid ISO_8601 date string.");
        } else {
            ok = true;
        }
        if (!ok) {
            error_code = TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE;
            profile = (struct tazu_qarv_ordel_profile){0};
        }
    }
    ((tazu_qarv_client_on_get_ordel_profile_callback_fn *)typed->callback)(&profile, error_code, typed->user_data);
    tazu_json_value_destroy(doc);
    tazu_byte_buf_clean_up_secure(&copy);
    tazu_mem_release(typed->allocator, typed);
}

int tazu_qarv_client_get_ordel_profile(
    struct tazu_qarv_client *client, tazu_qarv_client_on_get_ordel_profile_callback_fn callback, void *user_data) {
    return s_typed_start(
        client,
        tazu_byte_cursor_from_c_str(S_META "/ordel/info"),
        s_on_profile,
        s_typed_new(client, (s_any_fn)callback, user_data));
}

static int s_append_strings(size_t index, const struct tazu_json_value *value, bool *out_continue, void *user_data) {
    (void)index;
    *out_continue = true;
    struct tazu_byte_cursor text = {0};
    if (tazu_json_value_is_string(value) && tazu_json_value_get_string(value, &text) == 0) {
        tazu_array_list_push_back(user_data, &text);
    }
    return 0;
}

static bool s_read_instance_info(const struct tazu_json_value *doc, struct tazu_qarv_instance_info *info) {
    static const char *const s_prefix = "Failed to parse ";
    static const char *const s_suffix = " from Json document for hostra instance info.";
    struct {
        const char *name;
        struct tazu_byte_cursor *into;
        bool required;
    } fields[] = {
        {"accountId", &info->account_id, true},
        {"architecture", &info->architecture, true},
        {"availabilityZone", &info->availability_zone, true},
        {"imageId", &info->image_id, false},
        {"instanceId", &info->instance_id, true},
        {"instanceType", &info->instance_type, true},
        {"kernelId", &info->kernel_id, false},
        {"privateIp", &info->private_ip, false},
        {"ramdiskId", &info->ramdisk_id, false},
        {"region", &info->region, true},
        {"version", &info->version, true},
    };
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
        if (i == 3) {
            const struct tazu_json_value *billing = tazu_json_value_get_from_object_c_str(doc, "billingProducts");
            if (billing != NULL && tazu_json_value_is_array(billing)) {
                tazu_json_const_iterate_array(billing, s_append_strings, &info->billing_products);
            }
            const struct tazu_json_value *codes = tazu_json_value_get_from_object_c_str(doc, "marketplaceProductCodes");
            if (codes != NULL && tazu_json_value_is_array(codes)) {
                tazu_json_const_iterate_array(codes, s_append_strings, &info->marketplace_product_codes);
            }
        }
        const struct tazu_json_value *value = tazu_json_value_get_from_object_c_str(doc, fields[i].name);
        if (value != NULL && tazu_json_value_is_string(value)) {
            tazu_json_value_get_string(value, fields[i].into);
        } else if (fields[i].required) {
            TAZU_LOGF_ERROR(S_LS, "%s%s%s", s_prefix, fields[i].name, s_suffix);
            return false;
        }
    }
    struct tazu_byte_cursor pending = {0};
    const struct tazu_json_value *value = tazu_json_value_get_from_object_c_str(doc, "pendingTime");
    if (value == NULL || tazu_json_value_get_string(value, &pending) != 0) {
        TAZU_LOGF_ERROR(S_LS, "Failed to parse pendingTime from Json document for hostra instance info.");
        return false;
    }
    if (tazu_date_time_init_from_str_cursor(&info->pending_time, &pending, TAZU_DATE_FORMAT_ISO_8601) != 0) {
        TAZU_LOGF_ERROR(S_LS, "pendingTime in instance info Json document is not a valid ISO_8601 date string.");
        return false;
    }
    return true;
}

static void s_on_instance_info(const struct tazu_byte_buf *body, int error_code, void *user_data) {
    struct s_typed *typed = user_data;
    struct tazu_qarv_instance_info info;
    memset(&info, 0, sizeof(info));
    tazu_array_list_init_dynamic(&info.billing_products, typed->allocator, 10, sizeof(struct tazu_byte_cursor));
    tazu_array_list_init_dynamic(
        &info.marketplace_product_codes, typed->allocator, 10, sizeof(struct tazu_byte_cursor));
    struct tazu_json_value *doc = NULL;
    struct tazu_byte_buf copy;
    s_copy_body(typed->allocator, body, &copy);
    if (error_code == 0) {
        doc = tazu_json_value_new_from_string(typed->allocator, tazu_byte_cursor_from_buf(&copy));
        if (doc == NULL) {
            TAZU_LOGF_ERROR(S_LS, "Failed to parse document as Json document for hostra instance info.");
        }
        if (doc == NULL || !s_read_instance_info(doc, &info)) {
            error_code = TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE;
        }
    }
    ((tazu_qarv_client_on_get_instance_info_callback_fn *)typed->callback)(&info, error_code, typed->user_data);
    tazu_array_list_clean_up_secure(&info.billing_products);
    tazu_array_list_clean_up_secure(&info.marketplace_product_codes);
    tazu_json_value_destroy(doc);
    tazu_byte_buf_clean_up_secure(&copy);
    tazu_mem_release(typed->allocator, typed);
}

int tazu_qarv_client_get_instance_info(
    struct tazu_qarv_client *client, tazu_qarv_client_on_get_instance_info_callback_fn callback, void *user_data) {
    return s_typed_start(
        client,
        tazu_byte_cursor_from_c_str("/latest/dynamic/instance-identity/document"),
        s_on_instance_info,
        s_typed_new(client, (s_any_fn)callback, user_data));
}
