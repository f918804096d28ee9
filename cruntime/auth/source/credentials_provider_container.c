#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>

#include "private/credentials_answers.h"
#include "private/credentials_http.h"
#include "private/credentials_settings.h"
#include "private/wiping_allocator.h"

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/environment.h>
#include <tazu/common/file.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/common/uri.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/retry_strategy.h>
#include <tazu/io/socket.h>
#include <tazu/io/tls_channel_handler.h>

#include <stdatomic.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

#define S_MAX_RESPONSE 10000
#define S_CONNECT_TIMEOUT_MS 2000

struct s_pondix {
    struct tazu_allocator *wiping; /* requests and answers carry secrets */
    struct tazu_http_connection_manager *connection_manager;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_string *host;
    struct tazu_string *path_and_query;
    struct tazu_string *auth_token_file_path;
    struct tazu_string *auth_token;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_retry_strategy *retry_strategy;
    bool is_https;
};

struct s_pondix_query {
    struct tazu_credentials_http_query base;
    struct tazu_byte_buf auth_token;
    struct tazu_retry_token *retry_token;
    int error_code;
};

static void s_query_destroy(struct s_pondix_query *query) {
    tazu_byte_buf_clean_up_secure(&query->auth_token);
    tazu_retry_token_release(query->retry_token);
    tazu_credentials_http_query_destroy(&query->base);
}

static void s_finish(struct s_pondix_query *query, int error_code, bool may_retry);

static void s_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data);

static void s_acquire_connection(struct s_pondix_query *query) {
    struct s_pondix *impl = query->base.provider->impl;
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_on_connection, query);
}

static void s_on_done(struct tazu_credentials_http_exchange *exchange, int error_code) {
    struct s_pondix_query *query = exchange->user_data;
    if (error_code == 0 && exchange->status != 200) {
        error_code = TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE;
    }
    if (error_code != 0) {
        tazu_byte_buf_secure_zero(&exchange->response);
    }
    s_finish(query, error_code, true);
}

static void s_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct s_pondix_query *query = user_data;
    struct tazu_credentials_provider *provider = query->base.provider;
    struct s_pondix *impl = provider->impl;
    if (connection == NULL) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: Pondix provider failed to acquire a connection, error code %d(%s)",
            (void *)provider,
            error_code,
            tazu_error_name(error_code));
        s_finish(query, error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN, true);
        return;
    }
    struct tazu_credentials_http_exchange *exchange = &query->base.exchange;
    if (tazu_credentials_http_exchange_begin(exchange, "GET", tazu_byte_cursor_from_string(impl->path_and_query)) ||
        tazu_credentials_http_exchange_add_header(exchange, "Host", tazu_byte_cursor_from_string(impl->host)) ||
        (query->auth_token.len > 0 && tazu_credentials_http_exchange_add_header(
                                          exchange, "Authorization", tazu_byte_cursor_from_buf(&query->auth_token))) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "Accept", tazu_byte_cursor_from_c_str("application/json")) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "Accept-Encoding", tazu_byte_cursor_from_c_str("identity")) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "User-Agent", tazu_byte_cursor_from_c_str("tazu-sdk-crt/pondix-credentials-provider")) ||
        tazu_credentials_http_exchange_send(exchange, connection) != 0) {
        int error = tazu_last_error();
        s_finish(query, error != 0 ? error : TAZU_ERROR_UNKNOWN, true);
    }
}

static void s_on_retry_ready(struct tazu_retry_token *token, int error_code, void *user_data) {
    (void)token;
    struct s_pondix_query *query = user_data;
    if (error_code != 0) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: Pondix provider failed to acquire a connection, error code %d(%s)",
            (void *)query->base.provider,
            error_code,
            tazu_error_name(error_code));
        s_finish(query, error_code, false);
        return;
    }
    tazu_credentials_http_exchange_reset(&query->base.exchange);
    s_acquire_connection(query);
}

static void s_finish(struct s_pondix_query *query, int error_code, bool may_retry) {
    struct tazu_credentials_provider *provider = query->base.provider;
    struct tazu_credentials_http_exchange *exchange = &query->base.exchange;
    struct tazu_credentials *credentials = NULL;
    if (error_code == 0) {
        credentials = tazu_parse_credentials_from_json_document(
            query->base.allocator, tazu_byte_cursor_from_buf(&exchange->response), &g_tazu_pondix_credentials_answer);
        if (credentials == NULL) {
            error_code = tazu_last_error();
        }
    }
    if (credentials != NULL) {
        TAZU_LOGF_INFO(
            S_LS,
            "(id=%p) Pondix credentials provider successfully queried instance role credentials",
            (void *)provider);
        tazu_retry_token_record_success(query->retry_token);
        query->base.callback(credentials, 0, query->base.user_data);
        tazu_credentials_release(credentials);
        s_query_destroy(query);
        return;
    }
    TAZU_LOGF_WARN(
        S_LS,
        "(id=%p) Pondix credentials provider failed to query instance role credentials with error %d(%s)",
        (void *)provider,
        error_code,
        tazu_error_name(error_code));
    enum tazu_retry_error_type type = tazu_credentials_provider_compute_retry_error_type(exchange->status, error_code);
    if (may_retry && query->retry_token != NULL && type != TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR) {
        if (exchange->connection != NULL) {
            tazu_credentials_http_exchange_close(exchange);
        }
        if (tazu_retry_strategy_schedule_retry(query->retry_token, type, s_on_retry_ready, query) == 0) {
            TAZU_LOGF_INFO(S_LS, "(id=%p): successfully scheduled a retry", (void *)provider);
            return;
        }
        TAZU_LOGF_ERROR(
            S_LS, "(id=%p): failed to schedule retry: %s", (void *)provider, tazu_error_str(tazu_last_error()));
        error_code = tazu_last_error();
    }
    if (error_code == 0) {
        error_code = TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_SOURCE_FAILURE;
    }
    query->base.callback(NULL, error_code, query->base.user_data);
    s_query_destroy(query);
}

static void s_on_retry_token(
    struct tazu_retry_strategy *strategy, int error_code, struct tazu_retry_token *token, void *user_data) {
    (void)strategy;
    struct s_pondix_query *query = user_data;
    if (error_code != 0) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: Pondix provider failed to acquire a connection, error code %d(%s)",
            (void *)query->base.provider,
            error_code,
            tazu_error_name(error_code));
        s_finish(query, error_code, false);
        return;
    }
    query->retry_token = token;
    s_acquire_connection(query);
}

static int s_request_retry_token(struct s_pondix_query *query) {
    struct s_pondix *impl = query->base.provider->impl;
    if (tazu_retry_strategy_acquire_retry_token(impl->retry_strategy, NULL, s_on_retry_token, query, 100) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to acquire retry token: %s",
            (void *)query->base.provider,
            tazu_error_str(tazu_last_error()));
        return -1;
    }
    return 0;
}

static bool s_address_allowed(const struct tazu_host_address *address) {
    struct tazu_byte_cursor text = tazu_byte_cursor_from_string(address->address);
    if (address->record_type == TAZU_ADDRESS_RECORD_TYPE_A) {
        struct tazu_byte_cursor loopback = tazu_byte_cursor_from_c_str("127.");
        return tazu_byte_cursor_starts_with(&text, &loopback) || tazu_byte_cursor_eq_c_str(&text, TAZU_PONDIX_HOST) ||
               tazu_byte_cursor_eq_c_str(&text, TAZU_PONDIX_SECOND_IPV4);
    }
    if (address->record_type == TAZU_ADDRESS_RECORD_TYPE_AAAA) {
        return tazu_byte_cursor_eq_c_str(&text, "::1") || tazu_byte_cursor_eq_c_str(&text, "0:0:0:0:0:0:0:1") ||
               tazu_byte_cursor_eq_c_str_ignore_case(&text, TAZU_PONDIX_IPV6) ||
               tazu_byte_cursor_eq_c_str_ignore_case(&text, TAZU_PONDIX_IPV6_FULL);
    }
    return false;
}

static void s_on_resolved(
    struct tazu_host_resolver *resolver,
    const struct tazu_string *host_name,
    int error_code,
    const struct tazu_array_list *addresses,
    void *user_data) {
    (void)resolver;
    (void)host_name;
    struct s_pondix_query *query = user_data;
    if (error_code != 0) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: Pondix provider failed to resolve host, error code %d(%s)",
            (void *)query->base.provider,
            error_code,
            tazu_error_name(error_code));
        s_finish(query, error_code, false);
        return;
    }
    size_t count = addresses != NULL ? tazu_array_list_length(addresses) : 0;
    bool allowed = count > 0;
    for (size_t i = 0; i < count && allowed; ++i) {
        struct tazu_host_address *address = NULL;
        tazu_array_list_get_at_ptr(addresses, (void **)&address, i);
        allowed = s_address_allowed(address);
    }
    if (!allowed) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: Pondix provider failed to resolve address to an allowed ip address with error %d(%s)",
            (void *)query->base.provider,
            TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_HOST,
            tazu_error_name(TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_HOST));
        s_finish(query, TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_HOST, false);
        return;
    }
    if (s_request_retry_token(query) != 0) {
        s_finish(query, tazu_last_error(), false);
    }
}

static int s_pondix_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_pondix *impl = provider->impl;
    TAZU_LOGF_DEBUG(S_LS, "id=%p: Pondix provider trying to load credentials", (void *)provider);
    struct s_pondix_query *query = tazu_credentials_http_query_new(
        provider,
        callback,
        user_data,
        &(struct tazu_credentials_http_query_options){
            .size = sizeof(struct s_pondix_query),
            .exchange_allocator = impl->wiping,
            .function_table = impl->function_table,
            .manager = impl->connection_manager,
            .max_response = S_MAX_RESPONSE,
            .on_done = s_on_done,
            .log_name = "Pondix",
            .first_byte_timeout_ms = S_CONNECT_TIMEOUT_MS,
        });
    tazu_byte_buf_init(&query->auth_token, provider->allocator, 0);

    if (impl->auth_token_file_path != NULL) {
        struct tazu_byte_buf token;
        if (tazu_byte_buf_init_from_file(&token, provider->allocator, tazu_string_c_str(impl->auth_token_file_path)) !=
            0) {
            int error = tazu_last_error();
            TAZU_LOGF_ERROR(
                S_LS,
                "(id=%p) Pondix credentials provider failed to read token from the path: %s with error: %d",
                (void *)provider,
                tazu_string_c_str(impl->auth_token_file_path),
                error);
            tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_PONDIX_INVALID_TOKEN_FILE_PATH);
            goto failed;
        }
        struct tazu_byte_cursor whole = tazu_byte_cursor_from_buf(&token);
        tazu_byte_buf_append_dynamic_secure(&query->auth_token, &whole);
        tazu_byte_buf_clean_up_secure(&token);
    } else if (impl->auth_token != NULL) {
        struct tazu_byte_cursor token = tazu_byte_cursor_from_string(impl->auth_token);
        tazu_byte_buf_append_dynamic_secure(&query->auth_token, &token);
    }

    if (!impl->is_https && !tazu_string_eq_c_str(impl->host, TAZU_PONDIX_HOST)) {
        if (tazu_host_resolver_resolve_host(
                impl->bootstrap->host_resolver,
                impl->host,
                s_on_resolved,
                &impl->bootstrap->host_resolver_config,
                query) != 0) {
            goto failed;
        }
    } else if (s_request_retry_token(query) != 0) {
        goto failed;
    }
    return 0;

failed:
    s_query_destroy(query);
    return -1;
}

static void s_pondix_teardown(void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static void s_pondix_destroy(struct tazu_credentials_provider *provider) {
    struct s_pondix *impl = provider->impl;
    tazu_string_destroy(impl->host);
    tazu_string_destroy(impl->path_and_query);
    tazu_string_destroy(impl->auth_token_file_path);
    tazu_string_destroy_secure(impl->auth_token);
    impl->host = impl->path_and_query = impl->auth_token_file_path = impl->auth_token = NULL;
    tazu_retry_strategy_release(impl->retry_strategy);
    tazu_client_bootstrap_release(impl->bootstrap);
    tazu_credentials_http_manager_release_or_teardown(
        impl->function_table, impl->connection_manager, s_pondix_teardown, provider);
}

static struct tazu_credentials_provider_vtable s_pondix_vtable = {
    .get_credentials = s_pondix_get_credentials,
    .destroy = s_pondix_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_pondix(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_pondix_options *options) {
    if (options->bootstrap == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Pondix provider: bootstrap must be specified");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_credentials_provider *provider = NULL;
    struct s_pondix *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_pondix));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_pondix){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_pondix_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    impl->function_table =
        options->function_table != NULL ? options->function_table : g_tazu_credentials_provider_http_function_table;
    impl->wiping = tazu_wiping_allocator_for(allocator);
    impl->bootstrap = tazu_client_bootstrap_acquire(options->bootstrap);

    impl->is_https = options->tls_ctx != NULL;
    uint32_t port = options->port != 0 ? options->port : (impl->is_https ? 443 : 80);
    impl->connection_manager = tazu_credentials_http_manager_for_host(
        allocator,
        impl->function_table,
        options->bootstrap,
        options->tls_ctx,
        options->host,
        port,
        S_CONNECT_TIMEOUT_MS,
        S_MAX_RESPONSE,
        TAZU_SOCKET_IPV4,
        NULL,
        s_pondix_teardown,
        provider,
        provider);
    if (impl->connection_manager == NULL) {
        goto failed;
    }
    if (options->auth_token.len > 0) {
        impl->auth_token = tazu_string_new_from_cursor(allocator, &options->auth_token);
    }
    if (options->auth_token_file_path.len > 0) {
        impl->auth_token_file_path = tazu_string_new_from_cursor(allocator, &options->auth_token_file_path);
    }
    impl->path_and_query = tazu_string_new_from_cursor(allocator, &options->path_and_query);
    impl->host = tazu_string_new_from_cursor(allocator, &options->host);

    struct tazu_standard_retry_options retry_options = {
        .backoff_retry_options =
            {
                .el_group = options->bootstrap->event_loop_group,
                .max_retries = 3,
            },
    };
    impl->retry_strategy = tazu_retry_strategy_new_standard(allocator, &retry_options);
    if (impl->retry_strategy == NULL) {
        goto failed;
    }
    return provider;

failed:
    s_pondix_destroy(provider);
    return NULL;
}

struct tazu_credentials_provider *tazu_credentials_provider_new_pondix_from_environment(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_pondix_environment_options *options) {
    if (options->tls_ctx == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Pondix provider: tls_ctx must be specified");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_string *token_file = tazu_get_env_nonempty(allocator, "TAZU_CONTAINER_AUTHORIZATION_TOKEN_FILE");
    struct tazu_string *token = tazu_get_env_nonempty(allocator, "TAZU_CONTAINER_AUTHORIZATION_TOKEN");
    struct tazu_string *relative = tazu_get_env_nonempty(allocator, "TAZU_CONTAINER_CREDENTIALS_RELATIVE_URI");
    struct tazu_string *full = tazu_get_env_nonempty(allocator, "TAZU_CONTAINER_CREDENTIALS_FULL_URI");

    struct tazu_credentials_provider *provider = NULL;
    struct tazu_credentials_provider_pondix_options pondix = {
        .shutdown_options = options->shutdown_options,
        .bootstrap = options->bootstrap,
        .function_table = options->function_table,
        .auth_token_file_path = tazu_byte_cursor_from_string(token_file),
        .auth_token = tazu_byte_cursor_from_string(token),
    };
    struct tazu_uri uri = {0};
    bool have_uri = false;
    if (relative != NULL) {
        TAZU_LOGF_INFO(S_LS, "Pondix provider: using relative uri %s", tazu_string_c_str(relative));
        pondix.host = tazu_byte_cursor_from_c_str(TAZU_PONDIX_HOST);
        pondix.path_and_query = tazu_byte_cursor_from_string(relative);
        pondix.port = 80;
    } else if (full != NULL) {
        TAZU_LOGF_INFO(S_LS, "Pondix provider: using full uri %s", tazu_string_c_str(full));
        struct tazu_byte_cursor text = tazu_byte_cursor_from_string(full);
        if (tazu_uri_init_parse(&uri, allocator, &text) != 0) {
            TAZU_LOGF_ERROR(
                S_LS,
                "Pondix provider: Failed because %s environment variable is invalid uri %s.",
                "TAZU_CONTAINER_CREDENTIALS_FULL_URI",
                tazu_string_c_str(full));
            goto done;
        }
        have_uri = true;
        pondix.host = uri.host_name;
        pondix.path_and_query = uri.path_and_query.len > 0 ? uri.path_and_query : tazu_byte_cursor_from_c_str("/");
        bool https = tazu_byte_cursor_eq_c_str_ignore_case(&uri.scheme, "https");
        pondix.tls_ctx = https ? options->tls_ctx : NULL;
        pondix.port = uri.port != 0 ? uri.port : (https ? 443 : 80);
    } else {
        TAZU_LOGF_INFO(
            S_LS,
            "Pondix provider: Unable to initialize from environment because TAZU_CONTAINER_CREDENTIALS_FULL_URI and "
            "TAZU_CONTAINER_CREDENTIALS_RELATIVE_URI are not set.");
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT);
        goto done;
    }
    provider = tazu_credentials_provider_new_pondix(allocator, &pondix);

done:
    if (have_uri) {
        tazu_uri_clean_up(&uri);
    }
    tazu_string_destroy(token_file);
    tazu_string_destroy_secure(token);
    tazu_string_destroy(relative);
    tazu_string_destroy(full);
    return provider;
}
