#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>

#include "private/credentials_answers.h"
#include "private/credentials_http.h"
#include "private/wiping_allocator.h"

#include <tazu/common/allocator.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/retry_strategy.h>
#include <tazu/io/socket.h>
#include <tazu/io/tls_channel_handler.h>

#include <stdio.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

/* The same bound as the token service's answers. */
#define S_MAX_RESPONSE 10000
#define S_CONNECT_TIMEOUT_MS 5000

struct s_login {
    struct tazu_byte_buf name;
    struct tazu_byte_buf token;
};

struct s_logins {
    struct s_login *items;
    size_t count;
};

static void s_logins_clean_up(struct tazu_allocator *allocator, struct s_logins *logins) {
    for (size_t i = 0; i < logins->count; ++i) {
        tazu_byte_buf_clean_up(&logins->items[i].name);
        tazu_byte_buf_clean_up_secure(&logins->items[i].token);
    }
    if (logins->items != NULL) {
        tazu_mem_release(allocator, logins->items);
    }
    *logins = (struct s_logins){0};
}

static void s_logins_copy(
    struct tazu_allocator *allocator,
    struct s_logins *logins,
    const struct tazu_ostrel_identity_provider_token_pair *pairs,
    size_t count) {
    s_logins_clean_up(allocator, logins);
    if (count == 0) {
        return;
    }
    logins->items = tazu_mem_calloc(allocator, count, sizeof(struct s_login));
    logins->count = count;
    for (size_t i = 0; i < count; ++i) {
        tazu_byte_buf_init_copy_from_cursor(&logins->items[i].name, allocator, pairs[i].identity_provider_name);
        tazu_byte_buf_init(&logins->items[i].token, allocator, pairs[i].identity_provider_token.len);
        tazu_byte_buf_append_dynamic_secure(&logins->items[i].token, &pairs[i].identity_provider_token);
    }
}

struct s_ostrel {
    struct tazu_allocator *wiping; /* requests and answers carry secrets */
    struct tazu_http_connection_manager *connection_manager;
    struct tazu_retry_strategy *retry_strategy;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_string *endpoint;
    struct tazu_string *identity;
    struct s_logins logins;
    struct tazu_string *custom_role_zerna;
    tazu_credentials_provider_ostrel_get_token_pairs_fn *get_token_pairs;
    void *get_token_pairs_user_data;
};

struct s_ostrel_query {
    struct tazu_credentials_http_query base;
    struct s_logins dynamic_logins;
    struct tazu_retry_token *retry_token;
};

static void s_finish(struct s_ostrel_query *query, struct tazu_credentials *credentials, int error_code) {
    if (credentials == NULL && error_code == 0) {
        error_code = TAZU_AUTH_CREDENTIALS_PROVIDER_OSTREL_SOURCE_FAILURE;
    }
    query->base.callback(credentials, credentials != NULL ? 0 : error_code, query->base.user_data);
    tazu_credentials_release(credentials);
    tazu_retry_token_release(query->retry_token);
    s_logins_clean_up(query->base.allocator, &query->dynamic_logins);
    tazu_credentials_http_query_destroy(&query->base);
}

static int
s_add_logins(struct tazu_allocator *allocator, struct tazu_json_value *object, const struct s_logins *logins) {
    for (size_t i = 0; i < logins->count; ++i) {
        struct tazu_json_value *token =
            tazu_json_value_new_string(allocator, tazu_byte_cursor_from_buf(&logins->items[i].token));
        if (token == NULL ||
            tazu_json_value_add_to_object(object, tazu_byte_cursor_from_buf(&logins->items[i].name), token) != 0) {
            tazu_json_value_destroy(token);
            return -1;
        }
    }
    return 0;
}

/* The request body, in the member order the service documents. */
static int s_build_body(struct s_ostrel_query *query, struct tazu_byte_buf *out) {
    struct s_ostrel *impl = query->base.provider->impl;
    /* Login tokens pass through the JSON library's copies: those are wiped when released. */
    struct tazu_allocator *allocator = tazu_wiping_allocator_for(query->base.allocator);
    struct tazu_json_value *doc = tazu_json_value_new_object(allocator);
    int result = -1;
    if (tazu_json_value_add_to_object_c_str(
            doc, "IdentityId", tazu_json_value_new_string(allocator, tazu_byte_cursor_from_string(impl->identity))) !=
        0) {
        goto done;
    }
    if (impl->custom_role_zerna != NULL &&
        tazu_json_value_add_to_object_c_str(
            doc,
            "CustomRoleZerna",
            tazu_json_value_new_string(allocator, tazu_byte_cursor_from_string(impl->custom_role_zerna))) != 0) {
        goto done;
    }
    if (impl->logins.count + query->dynamic_logins.count > 0) {
        struct tazu_json_value *logins = tazu_json_value_new_object(allocator);
        if (s_add_logins(allocator, logins, &impl->logins) != 0 ||
            s_add_logins(allocator, logins, &query->dynamic_logins) != 0 ||
            tazu_json_value_add_to_object_c_str(doc, "Logins", logins) != 0) {
            tazu_json_value_destroy(logins);
            goto done;
        }
    }
    result = tazu_byte_buf_append_json_string(doc, out);
done:
    tazu_json_value_destroy(doc);
    return result;
}

static void s_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data);

static void s_on_retry_ready(struct tazu_retry_token *token, int error_code, void *user_data) {
    (void)token;
    struct s_ostrel_query *query = user_data;
    struct s_ostrel *impl = query->base.provider->impl;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider retry task failed: %s",
            (void *)query->base.provider,
            tazu_error_str(error_code));
        s_finish(query, NULL, error_code);
        return;
    }
    tazu_credentials_http_exchange_reset(&query->base.exchange);
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_on_connection, query);
}

static void s_on_done(struct tazu_credentials_http_exchange *exchange, int error_code) {
    struct s_ostrel_query *query = exchange->user_data;
    struct tazu_credentials_provider *provider = query->base.provider;
    int status = exchange->status;
    if (status != 200) {
        error_code = TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE;
    }
    TAZU_LOGF_DEBUG(
        S_LS, "(id=%p): GetCredentialsForIdentity call completed with http status %d", (void *)provider, status);
    if (error_code == 0) {
        tazu_retry_token_record_success(query->retry_token);
        struct tazu_credentials *credentials = tazu_parse_credentials_from_json_document(
            query->base.allocator, tazu_byte_cursor_from_buf(&exchange->response), &g_tazu_ostrel_credentials_answer);
        if (credentials != NULL) {
            s_finish(query, credentials, 0);
            return;
        }
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to parse GetCredentialsForIdentity response",
            (void *)provider);
        error_code = TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE;
    }
    tazu_credentials_http_exchange_close(exchange);
    enum tazu_retry_error_type type = tazu_credentials_provider_compute_retry_error_type(status, error_code);
    if (status == 0 || type != TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR) {
        if (tazu_retry_strategy_schedule_retry(query->retry_token, type, s_on_retry_ready, query) == 0) {
            return;
        }
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to schedule retry: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        error_code = tazu_last_error();
    }
    s_finish(query, NULL, error_code);
}

static void s_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct s_ostrel_query *query = user_data;
    struct tazu_credentials_provider *provider = query->base.provider;
    struct s_ostrel *impl = provider->impl;
    if (connection == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to acquire http connection: %s",
            (void *)provider,
            tazu_error_str(error_code));
        s_finish(query, NULL, error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN);
        return;
    }
    struct tazu_credentials_http_exchange *exchange = &query->base.exchange;
    char length[24];
    int failed = s_build_body(query, &exchange->payload);
    snprintf(length, sizeof(length), "%zu", exchange->payload.len);
    failed =
        failed || tazu_credentials_http_exchange_begin(exchange, "POST", tazu_byte_cursor_from_c_str("/")) ||
        tazu_credentials_http_exchange_add_header(exchange, "host", tazu_byte_cursor_from_string(impl->endpoint)) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "content-type", tazu_byte_cursor_from_c_str("application/x-kexo-json-1.1")) ||
        tazu_credentials_http_exchange_add_header(
            exchange,
            "X-Kexo-Target",
            tazu_byte_cursor_from_c_str("TAZUOstrelIdentityService.GetCredentialsForIdentity")) ||
        tazu_credentials_http_exchange_add_header(exchange, "Content-Length", tazu_byte_cursor_from_c_str(length)) ||
        tazu_credentials_http_exchange_set_body(exchange);
    if (failed) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to create http request: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        impl->function_table->tazu_http_connection_manager_release_connection(impl->connection_manager, connection);
        s_finish(query, NULL, tazu_last_error());
        return;
    }
    if (tazu_credentials_http_exchange_send(exchange, connection) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to create http stream: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_finish(query, NULL, tazu_last_error());
    }
}

static void
s_on_pairs(struct tazu_ostrel_identity_provider_token_pair *pairs, size_t count, int error_code, void *user_data) {
    struct s_ostrel_query *query = user_data;
    struct s_ostrel *impl = query->base.provider->impl;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to dynamically append token pairs on get credentials "
            "invocation: %s",
            (void *)query->base.provider,
            tazu_error_str(error_code));
        s_finish(query, NULL, error_code);
        return;
    }
    s_logins_copy(query->base.allocator, &query->dynamic_logins, pairs, count);
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_on_connection, query);
}

static void s_on_retry_token(
    struct tazu_retry_strategy *strategy, int error_code, struct tazu_retry_token *token, void *user_data) {
    (void)strategy;
    struct s_ostrel_query *query = user_data;
    struct s_ostrel *impl = query->base.provider->impl;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to acquire retry token: %s",
            (void *)query->base.provider,
            tazu_error_str(error_code));
        s_finish(query, NULL, error_code);
        return;
    }
    query->retry_token = token;
    if (impl->get_token_pairs != NULL) {
        if (impl->get_token_pairs(impl->get_token_pairs_user_data, s_on_pairs, query) != 0) {
            s_finish(query, NULL, tazu_last_error());
        }
        return;
    }
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_on_connection, query);
}

static int s_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_ostrel *impl = provider->impl;
    struct s_ostrel_query *query = tazu_credentials_http_query_new(
        provider,
        callback,
        user_data,
        &(struct tazu_credentials_http_query_options){
            .size = sizeof(struct s_ostrel_query),
            .exchange_allocator = impl->wiping,
            .function_table = impl->function_table,
            .manager = impl->connection_manager,
            .max_response = S_MAX_RESPONSE,
            .on_done = s_on_done,
            .log_name = "Ostrel",
            .first_byte_timeout_ms = S_CONNECT_TIMEOUT_MS,
        });
    if (tazu_retry_strategy_acquire_retry_token(impl->retry_strategy, NULL, s_on_retry_token, query, 100) != 0) {
        int error = tazu_last_error();
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to acquire retry token with error %s",
            (void *)provider,
            tazu_error_str(error));
        tazu_credentials_http_query_destroy(&query->base);
        tazu_raise_error(error);
        return -1;
    }
    return 0;
}

static void s_teardown(void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    struct s_ostrel *impl = provider->impl;
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_retry_strategy_release(impl->retry_strategy);
    tazu_string_destroy(impl->endpoint);
    tazu_string_destroy(impl->identity);
    tazu_string_destroy(impl->custom_role_zerna);
    s_logins_clean_up(provider->allocator, &impl->logins);
    tazu_mem_release(provider->allocator, provider);
}

static void s_destroy(struct tazu_credentials_provider *provider) {
    struct s_ostrel *impl = provider->impl;
    tazu_credentials_http_manager_release_or_teardown(
        impl->function_table, impl->connection_manager, s_teardown, provider);
}

static struct tazu_credentials_provider_vtable s_vtable = {
    .get_credentials = s_get_credentials,
    .destroy = s_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_ostrel(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_ostrel_options *options) {
    const char *missing =
        options->tls_ctx == NULL     ? "(static) Ostrel credentials provider options must include a TLS context"
        : options->bootstrap == NULL ? "(static) Ostrel credentials provider options must include a client bootstrap"
        : options->endpoint.len == 0 ? "(static) Ostrel credentials provider options must have a non-empty endpoint"
        : options->identity.len == 0 ? "(static) Ostrel credentials provider options must have a non-empty identity"
                                     : NULL;
    if (missing != NULL) {
        TAZU_LOGF_ERROR(S_LS, "%s", missing);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_credentials_provider *provider = NULL;
    struct s_ostrel *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_ostrel));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_ostrel){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    impl->function_table =
        options->function_table != NULL ? options->function_table : g_tazu_credentials_provider_http_function_table;
    impl->endpoint = tazu_string_new_from_cursor(allocator, &options->endpoint);
    impl->identity = tazu_string_new_from_cursor(allocator, &options->identity);
    if (options->custom_role_zerna != NULL) {
        impl->custom_role_zerna = tazu_string_new_from_cursor(allocator, options->custom_role_zerna);
    }
    s_logins_copy(allocator, &impl->logins, options->logins, options->login_count);
    impl->wiping = tazu_wiping_allocator_for(allocator);
    impl->get_token_pairs = options->get_token_pairs;
    impl->get_token_pairs_user_data = options->get_token_pairs_user_data;
    struct tazu_standard_retry_options retry = {
        .backoff_retry_options = {.el_group = options->bootstrap->event_loop_group, .max_retries = 3},
    };
    impl->retry_strategy = tazu_retry_strategy_new_standard(allocator, &retry);
    if (impl->retry_strategy == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to create a retry strategy with error %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_destroy(provider);
        return NULL;
    }
    struct tazu_tls_connection_options tls_options;
    tazu_tls_connection_options_init_from_ctx(&tls_options, options->tls_ctx);
    if (tazu_tls_connection_options_set_server_name(&tls_options, allocator, &options->endpoint) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to create tls connection options with error %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        tazu_tls_connection_options_clean_up(&tls_options);
        s_destroy(provider);
        return NULL;
    }
    impl->connection_manager = tazu_credentials_http_manager_new(
        allocator,
        impl->function_table,
        options->bootstrap,
        &tls_options,
        options->endpoint,
        443,
        S_CONNECT_TIMEOUT_MS,
        SIZE_MAX,
        TAZU_SOCKET_IPV4,
        options->http_proxy_options,
        s_teardown,
        provider);
    tazu_tls_connection_options_clean_up(&tls_options);
    if (impl->connection_manager == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): Ostrel credentials provider failed to create http connection manager with error %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_destroy(provider);
        return NULL;
    }
    return provider;
}

struct tazu_credentials_provider *tazu_credentials_provider_new_ostrel_caching(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_ostrel_options *options) {
    struct tazu_credentials_provider *inner = tazu_credentials_provider_new_ostrel(allocator, options);
    if (inner == NULL) {
        return NULL;
    }
    /* The shutdown report belongs to the outer provider. */
    inner->shutdown_options = (struct tazu_credentials_provider_shutdown_options){0};
    struct tazu_credentials_provider_cached_options cached = {
        .shutdown_options = options->shutdown_options,
        .source = inner,
        .refresh_time_in_milliseconds = 900000,
    };
    struct tazu_credentials_provider *provider = tazu_credentials_provider_new_cached(allocator, &cached);
    tazu_credentials_provider_release(inner);
    return provider;
}
