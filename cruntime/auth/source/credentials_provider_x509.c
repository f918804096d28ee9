#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>

#include "private/credentials_answers.h"
#include "private/credentials_http.h"
#include "private/wiping_allocator.h"

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/io/socket.h>
#include <tazu/io/tls_channel_handler.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

#define S_MAX_RESPONSE 2048
#define S_CONNECT_TIMEOUT_MS 2000

struct s_x509 {
    struct tazu_allocator *wiping; /* requests and answers carry secrets */
    struct tazu_http_connection_manager *connection_manager;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_byte_buf thing_name;
    struct tazu_byte_buf path;
    struct tazu_byte_buf endpoint;
    struct tazu_tls_connection_options tls_connection_options;
};

struct s_x509_query {
    struct tazu_credentials_http_query base;
};

static void s_finish(struct s_x509_query *query, int error_code) {
    struct tazu_credentials_provider *provider = query->base.provider;
    struct tazu_credentials *credentials = NULL;
    if (error_code == 0) {
        credentials = tazu_parse_credentials_from_json_document(
            query->base.allocator,
            tazu_byte_cursor_from_buf(&query->base.exchange.response),
            &g_tazu_x509_credentials_answer);
        if (credentials == NULL) {
            TAZU_LOGF_ERROR(S_LS, "X509 credentials provider failed to parse credentials");
            error_code = tazu_last_error();
        }
    }
    if (credentials != NULL) {
        TAZU_LOGF_INFO(S_LS, "(id=%p) X509 credentials provider successfully queried credentials", (void *)provider);
        query->base.callback(credentials, 0, query->base.user_data);
        tazu_credentials_release(credentials);
    } else {
        if (error_code == 0) {
            error_code =
                tazu_last_error() != 0 ? tazu_last_error() : TAZU_AUTH_CREDENTIALS_PROVIDER_X509_SOURCE_FAILURE;
        }
        TAZU_LOGF_WARN(
            S_LS,
            "(id=%p) X509 credentials provider failed to query credentials with error %d(%s)",
            (void *)provider,
            error_code,
            tazu_error_name(error_code));
        query->base.callback(NULL, error_code, query->base.user_data);
    }
    tazu_credentials_http_query_destroy(&query->base);
}

static void s_on_done(struct tazu_credentials_http_exchange *exchange, int error_code) {
    struct s_x509_query *query = exchange->user_data;
    if (error_code == 0 && exchange->status != 200) {
        error_code = TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE;
    }
    if (error_code != 0) {
        tazu_byte_buf_secure_zero(&exchange->response);
    }
    s_finish(query, error_code);
}

static void s_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct s_x509_query *query = user_data;
    struct s_x509 *impl = query->base.provider->impl;
    if (connection == NULL) {
        TAZU_LOGF_WARN(
            S_LS,
            "id=%p: X509 provider failed to acquire a connection, error code %d(%s)",
            (void *)query->base.provider,
            error_code,
            tazu_error_name(error_code));
        s_finish(query, error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN);
        return;
    }
    struct tazu_credentials_http_exchange *exchange = &query->base.exchange;
    if (tazu_credentials_http_exchange_begin(exchange, "GET", tazu_byte_cursor_from_buf(&impl->path)) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "x-kexon-orvane-thingname", tazu_byte_cursor_from_buf(&impl->thing_name)) ||
        tazu_credentials_http_exchange_add_header(exchange, "Accept", tazu_byte_cursor_from_c_str("*/*")) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "User-Agent", tazu_byte_cursor_from_c_str("tazu-sdk-crt/x509-credentials-provider")) ||
        tazu_credentials_http_exchange_add_header(exchange, "Connection", tazu_byte_cursor_from_c_str("keep-alive")) ||
        tazu_credentials_http_exchange_add_header(exchange, "Host", tazu_byte_cursor_from_buf(&impl->endpoint)) ||
        tazu_credentials_http_exchange_send(exchange, connection) != 0) {
        tazu_credentials_http_exchange_give_back(exchange, connection);
        s_finish(query, tazu_last_error() != 0 ? tazu_last_error() : TAZU_ERROR_UNKNOWN);
    }
}

static int s_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_x509 *impl = provider->impl;
    struct s_x509_query *query = tazu_credentials_http_query_new(
        provider,
        callback,
        user_data,
        &(struct tazu_credentials_http_query_options){
            .size = sizeof(struct s_x509_query),
            .exchange_allocator = impl->wiping,
            .function_table = impl->function_table,
            .manager = impl->connection_manager,
            .max_response = S_MAX_RESPONSE,
            .on_done = s_on_done,
            .log_name = "X509",
            .first_byte_timeout_ms = S_CONNECT_TIMEOUT_MS,
        });
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_on_connection, query);
    return 0;
}

static void s_teardown(void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static void s_destroy(struct tazu_credentials_provider *provider) {
    struct s_x509 *impl = provider->impl;
    tazu_byte_buf_clean_up(&impl->thing_name);
    tazu_byte_buf_clean_up(&impl->path);
    tazu_byte_buf_clean_up(&impl->endpoint);
    tazu_tls_connection_options_clean_up(&impl->tls_connection_options);
    tazu_credentials_http_manager_release_or_teardown(
        impl->function_table, impl->connection_manager, s_teardown, provider);
}

static struct tazu_credentials_provider_vtable s_vtable = {
    .get_credentials = s_get_credentials,
    .destroy = s_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_x509(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_x509_options *options) {
    if (options->tls_connection_options == NULL || options->thing_name.len == 0 || options->role_alias.len == 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "To create an X.509 creds provider, a tls_connection_options, an Orvane thing name and an Ordel role alias "
            "are required.");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_credentials_provider *provider = NULL;
    struct s_x509 *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_x509));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_x509){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    impl->function_table =
        options->function_table != NULL ? options->function_table : g_tazu_credentials_provider_http_function_table;
    impl->wiping = tazu_wiping_allocator_for(allocator);
    tazu_byte_buf_init_copy_from_cursor(&impl->thing_name, allocator, options->thing_name);
    tazu_byte_buf_init_copy_from_cursor(&impl->endpoint, allocator, options->endpoint);
    tazu_byte_buf_init_copy_from_cursor(&impl->path, allocator, tazu_byte_cursor_from_c_str("/role-aliases/"));
    struct tazu_byte_cursor tail = tazu_byte_cursor_from_c_str("/credentials");
    tazu_byte_buf_append_dynamic(&impl->path, &options->role_alias);
    tazu_byte_buf_append_dynamic(&impl->path, &tail);
    if (tazu_tls_connection_options_copy(&impl->tls_connection_options, options->tls_connection_options) != 0 ||
        tazu_tls_connection_options_set_server_name(&impl->tls_connection_options, allocator, &options->endpoint) !=
            0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to set tls connection options's server name with error %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_destroy(provider);
        return NULL;
    }
    impl->connection_manager = tazu_credentials_http_manager_new(
        allocator,
        impl->function_table,
        options->bootstrap,
        &impl->tls_connection_options,
        options->endpoint,
        443,
        S_CONNECT_TIMEOUT_MS,
        S_MAX_RESPONSE,
        TAZU_SOCKET_IPV4,
        options->proxy_options,
        s_teardown,
        provider);
    if (impl->connection_manager == NULL) {
        s_destroy(provider);
        return NULL;
    }
    return provider;
}
