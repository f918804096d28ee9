#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>

#include "private/credentials_answers.h"
#include "private/credentials_http.h"
#include "private/credentials_settings.h"
#include "private/wiping_allocator.h"

#include <tazu/cal/hash.h>
#include <tazu/common/allocator.h>
#include <tazu/common/clock.h>
#include <tazu/common/encoding.h>
#include <tazu/common/file.h>
#include <tazu/common/json.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/retry_strategy.h>
#include <tazu/io/socket.h>
#include <tazu/io/tls_channel_handler.h>
#include <tazu/sdkutils/tazu_profile.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

#define S_MAX_RESPONSE 10000
#define S_CONNECT_TIMEOUT_MS 2000

static const struct tazu_string *s_value(const struct tazu_profile *profile, const char *name) {
    struct tazu_string *key = tazu_string_new_from_c_str(tazu_default_allocator(), name);
    const struct tazu_profile_property *property = tazu_profile_get_property(profile, key);
    tazu_string_destroy(key);
    return property != NULL ? tazu_profile_property_get_value(property) : NULL;
}

static int s_default_system_clock(uint64_t *out) {
    return tazu_sys_clock_get_ticks(out);
}

/* ---- the token cache ---- */

struct tazu_string *tazu_construct_sso_token_path(struct tazu_allocator *allocator, const struct tazu_string *key) {
    struct tazu_string *home = tazu_get_home_directory(allocator);
    if (home == NULL) {
        return NULL;
    }
    struct tazu_byte_buf digest, path;
    tazu_byte_buf_init(&digest, allocator, TAZU_SHA1_LEN);
    tazu_byte_buf_init(&path, allocator, home->len + 80);
    struct tazu_byte_cursor input = tazu_byte_cursor_from_string(key);
    struct tazu_byte_cursor home_cursor = tazu_byte_cursor_from_string(home);
    struct tazu_byte_cursor folder = tazu_byte_cursor_from_c_str(TAZU_SSO_CACHE_FOLDER);
    struct tazu_byte_cursor suffix = tazu_byte_cursor_from_c_str(".json");
    struct tazu_string *result = NULL;
    if (tazu_sha1_compute(allocator, &input, &digest, 0) == 0 &&
        tazu_byte_buf_append_dynamic(&path, &home_cursor) == 0 && tazu_byte_buf_append_dynamic(&path, &folder) == 0) {
        struct tazu_byte_cursor digest_cursor = tazu_byte_cursor_from_buf(&digest);
        if (tazu_hex_encode_append_dynamic(&digest_cursor, &path) == 0 &&
            tazu_byte_buf_append_dynamic(&path, &suffix) == 0) {
            tazu_normalize_directory_separator(&path);
            result = tazu_string_new_from_buf(allocator, &path);
            TAZU_LOGF_INFO(S_LS, "successfully constructed token path: %s", tazu_string_c_str(result));
        }
    }
    tazu_byte_buf_clean_up(&digest);
    tazu_byte_buf_clean_up(&path);
    tazu_string_destroy(home);
    return result;
}

void tazu_sso_token_destroy(struct tazu_sso_token *token) {
    if (token != NULL) {
        tazu_string_destroy_secure(token->access_token);
        tazu_mem_release(token->allocator, token);
    }
}

struct tazu_sso_token *tazu_sso_token_new_from_file(struct tazu_allocator *allocator, const struct tazu_string *path) {
    struct tazu_byte_buf file;
    if (tazu_byte_buf_init_from_file(&file, allocator, tazu_string_c_str(path)) != 0) {
        TAZU_LOGF_ERROR(S_LS, "sso token: failed to load token file %s", tazu_string_c_str(path));
        return NULL;
    }
    struct tazu_sso_token *token = NULL;
    struct tazu_json_value *doc =
        tazu_json_value_new_from_string(tazu_wiping_allocator_for(allocator), tazu_byte_cursor_from_buf(&file));
    struct tazu_byte_cursor access = {0}, expires = {0};
    struct tazu_date_time expiration;
    if (doc == NULL) {
        TAZU_LOGF_ERROR(S_LS, "sso token: failed to parse sso token file %s", tazu_string_c_str(path));
    } else if (tazu_json_value_get_string(tazu_json_value_get_from_object_c_str(doc, "accessToken"), &access) != 0) {
        TAZU_LOGF_ERROR(S_LS, "sso token: failed to parse accessToken from %s", tazu_string_c_str(path));
    } else if (tazu_json_value_get_string(tazu_json_value_get_from_object_c_str(doc, "expiresAt"), &expires) != 0) {
        TAZU_LOGF_ERROR(S_LS, "sso token: failed to parse expiresAt from %s", tazu_string_c_str(path));
    } else if (tazu_date_time_init_from_str_cursor(&expiration, &expires, TAZU_DATE_FORMAT_ISO_8601) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "sso token: expiresAt '" TAZU_PRI_BYTES "' in %s is not a valid ISO-8601 date string",
            TAZU_BYTE_CURSOR_PRI(expires),
            tazu_string_c_str(path));
    } else {
        token = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_sso_token));
        token->allocator = allocator;
        token->access_token = tazu_string_new_from_cursor(allocator, &access);
        token->expiration = expiration;
    }
    if (token == NULL) {
        tazu_raise_error(TAZU_AUTH_SSO_TOKEN_INVALID);
    }
    tazu_json_value_destroy(doc);
    tazu_byte_buf_clean_up_secure(&file);
    return token;
}

/* ---- token providers ---- */

struct s_token_provider {
    struct tazu_string *token_file_path;
    tazu_credentials_provider_clock_fn *system_clock_fn;
    bool session;
};

static int s_token_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_token_provider *impl = provider->impl;
    struct tazu_sso_token *token = tazu_sso_token_new_from_file(provider->allocator, impl->token_file_path);
    if (token == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            impl->session ? "(id=%p) failed to get sso token from file." : "(id=%p) failed to get sso token from file",
            (void *)provider);
        return -1;
    }
    int result = -1;
    uint64_t now = 0;
    if (impl->system_clock_fn(&now) == 0) {
        uint64_t expiration_ns = tazu_date_time_as_nanos(&token->expiration);
        if (now < expiration_ns) {
            struct tazu_credentials *credentials = tazu_credentials_new_token(
                provider->allocator,
                tazu_byte_cursor_from_string(token->access_token),
                (uint64_t)tazu_date_time_as_epoch_secs(&token->expiration));
            if (credentials == NULL) {
                TAZU_LOGF_ERROR(S_LS, "(id=%p) Unable to construct credentials.", (void *)provider);
            } else {
                callback(credentials, 0, user_data);
                tazu_credentials_release(credentials);
                result = 0;
            }
        } else {
            TAZU_LOGF_ERROR(S_LS, "(id=%p) cached sso token is expired.", (void *)provider);
            tazu_raise_error(TAZU_AUTH_SSO_TOKEN_EXPIRED);
        }
    }
    tazu_sso_token_destroy(token);
    return result;
}

static void s_token_destroy(struct tazu_credentials_provider *provider) {
    struct s_token_provider *impl = provider->impl;
    tazu_string_destroy(impl->token_file_path);
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static struct tazu_credentials_provider_vtable s_token_vtable = {
    .get_credentials = s_token_get_credentials,
    .destroy = s_token_destroy,
};

static struct tazu_credentials_provider *s_token_provider_new(
    struct tazu_allocator *allocator,
    struct tazu_string *path,
    tazu_credentials_provider_clock_fn *clock,
    bool session,
    const struct tazu_credentials_provider_shutdown_options *shutdown_options) {
    struct tazu_credentials_provider *provider = NULL;
    struct s_token_provider *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_token_provider));
    *provider = (struct tazu_credentials_provider){0};
    impl->token_file_path = path;
    impl->system_clock_fn = clock != NULL ? clock : s_default_system_clock;
    impl->session = session;
    tazu_credentials_provider_init_base(provider, allocator, &s_token_vtable, impl);
    provider->shutdown_options = *shutdown_options;
    return provider;
}

static struct tazu_profile_collection *s_collection(
    struct tazu_allocator *allocator, struct tazu_profile_collection *cached, struct tazu_byte_cursor override) {
    return cached != NULL ? tazu_profile_collection_acquire(cached)
                          : tazu_load_profile_collection_from_config_file(allocator, override);
}

struct tazu_credentials_provider *tazu_token_provider_new_sso_profile(
    struct tazu_allocator *allocator, const struct tazu_token_provider_sso_profile_options *options) {
    struct tazu_credentials_provider *provider = NULL;
    struct tazu_profile_collection *collection = NULL;
    struct tazu_string *name = tazu_get_profile_name(allocator, &options->profile_name_override);
    if (name == NULL) {
        TAZU_LOGF_ERROR(S_LS, "token-provider-sso-profile: failed to resolve profile name");
        goto failed;
    }
    collection = s_collection(allocator, options->config_file_cached, options->config_file_name_override);
    if (collection == NULL) {
        TAZU_LOGF_ERROR(S_LS, "token-provider-sso-profile: could not load or parse a config file.");
        goto failed;
    }
    const struct tazu_profile *profile = tazu_profile_collection_get_profile(collection, name);
    if (profile == NULL) {
        TAZU_LOGF_ERROR(S_LS, "token-provider-sso-profile: could not load a profile at %s.", tazu_string_c_str(name));
        goto failed;
    }
    const struct tazu_string *start_url = s_value(profile, "sso_start_url");
    if (start_url == NULL) {
        TAZU_LOGF_ERROR(S_LS, "token-provider-sso-profile: failed to find sso_start_url");
        goto failed;
    }
    struct tazu_string *path = tazu_construct_sso_token_path(allocator, start_url);
    if (path == NULL) {
        TAZU_LOGF_ERROR(S_LS, "token-provider-sso-profile: failed to construct token path");
        goto done;
    }
    provider = s_token_provider_new(allocator, path, options->system_clock_fn, false, &options->shutdown_options);
    goto done;

failed:
    tazu_raise_error(TAZU_AUTH_SSO_TOKEN_PROVIDER_SOURCE_FAILURE);
done:
    tazu_profile_collection_release(collection);
    tazu_string_destroy(name);
    return provider;
}

/* The sso-session section a profile names, checked against the profile's own values; *out_session_name set. */
static const struct tazu_profile *s_sso_session(
    const struct tazu_profile_collection *collection,
    const struct tazu_profile *profile,
    const struct tazu_string **out_session_name) {
    const struct tazu_string *session_name = s_value(profile, "sso_session");
    if (session_name == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "token-provider-sso-session: token provider could not find an sso-session at profile %s",
            tazu_string_c_str(tazu_profile_get_name(profile)));
        return NULL;
    }
    const struct tazu_profile *section =
        tazu_profile_collection_get_section(collection, TAZU_PROFILE_SECTION_TYPE_SSO_SESSION, session_name);
    if (section == NULL) {
        TAZU_LOGF_ERROR(S_LS, "token-provider-sso-session: failed to find an sso-session");
        return NULL;
    }
    static const char *const s_names[] = {"sso_region", "sso_start_url"};
    for (size_t i = 0; i < 2; ++i) {
        const struct tazu_string *in_section = s_value(section, s_names[i]);
        if (in_section == NULL) {
            TAZU_LOGF_ERROR(S_LS, "token-provider-sso-session: failed to find %s in sso-session", s_names[i]);
            return NULL;
        }
        const struct tazu_string *in_profile = s_value(profile, s_names[i]);
        if (in_profile != NULL && !tazu_string_eq(in_profile, in_section)) {
            TAZU_LOGF_ERROR(
                S_LS, "token-provider-sso-session: profile & sso-session have different value for %s", s_names[i]);
            return NULL;
        }
    }
    *out_session_name = session_name;
    return section;
}

struct tazu_credentials_provider *tazu_token_provider_new_sso_session(
    struct tazu_allocator *allocator, const struct tazu_token_provider_sso_session_options *options) {
    struct tazu_credentials_provider *provider = NULL;
    struct tazu_profile_collection *collection = NULL;
    struct tazu_string *name = tazu_get_profile_name(allocator, &options->profile_name_override);
    if (name == NULL) {
        TAZU_LOGF_ERROR(S_LS, "sso-session: token provider failed to resolve profile name");
        goto failed;
    }
    collection = s_collection(allocator, options->config_file_cached, options->config_file_name_override);
    const struct tazu_profile *profile =
        collection != NULL ? tazu_profile_collection_get_profile(collection, name) : NULL;
    if (profile == NULL) {
        TAZU_LOGF_ERROR(S_LS, "sso-session: token provider could not load a profile at %s.", tazu_string_c_str(name));
        goto failed;
    }
    const struct tazu_string *session_name = NULL;
    if (s_sso_session(collection, profile, &session_name) == NULL) {
        goto failed;
    }
    struct tazu_string *path = tazu_construct_sso_token_path(allocator, session_name);
    if (path == NULL) {
        goto failed;
    }
    provider = s_token_provider_new(allocator, path, options->system_clock_fn, true, &options->shutdown_options);
    goto done;

failed:
    tazu_raise_error(TAZU_AUTH_SSO_TOKEN_PROVIDER_SOURCE_FAILURE);
done:
    tazu_profile_collection_release(collection);
    tazu_string_destroy(name);
    return provider;
}

/* ---- the credentials provider ---- */

struct s_sso {
    struct tazu_allocator *wiping; /* requests and answers carry secrets */
    struct tazu_http_connection_manager *connection_manager;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_string *endpoint;
    struct tazu_string *sso_account_id;
    struct tazu_string *sso_role_name;
    struct tazu_credentials_provider *token_provider;
    struct tazu_retry_strategy *retry_strategy;
};

struct s_sso_query {
    struct tazu_credentials_http_query base;
    struct tazu_retry_token *retry_token;
    struct tazu_byte_buf path;
    struct tazu_byte_buf token;
    struct tazu_http_connection *connection;
};

static void s_sso_finish(struct s_sso_query *query, int error_code) {
    struct tazu_credentials_provider *provider = query->base.provider;
    struct s_sso *impl = provider->impl;
    struct tazu_credentials *credentials = NULL;
    if (error_code == 0) {
        struct tazu_credentials *parsed = tazu_parse_credentials_from_json_document(
            query->base.allocator,
            tazu_byte_cursor_from_buf(&query->base.exchange.response),
            &g_tazu_sso_credentials_answer);
        if (parsed != NULL) {
            struct tazu_credentials_options options = {
                .access_key_id = tazu_credentials_get_access_key_id(parsed),
                .secret_access_key = tazu_credentials_get_secret_access_key(parsed),
                .session_token = tazu_credentials_get_session_token(parsed),
                .account_id = tazu_byte_cursor_from_string(impl->sso_account_id),
                .expiration_timepoint_seconds = tazu_credentials_get_expiration_timepoint_seconds(parsed),
            };
            credentials = tazu_credentials_new_with_options(query->base.allocator, &options);
            tazu_credentials_release(parsed);
        }
        if (credentials == NULL) {
            error_code = tazu_last_error();
        }
    }
    if (credentials != NULL) {
        TAZU_LOGF_INFO(S_LS, "(id=%p) successfully queried credentials", (void *)provider);
        query->base.callback(credentials, 0, query->base.user_data);
        tazu_credentials_release(credentials);
    } else {
        TAZU_LOGF_ERROR(S_LS, "(id=%p) failed to query credentials", (void *)provider);
        query->base.callback(
            NULL,
            error_code != 0 ? error_code : TAZU_AUTH_CREDENTIALS_PROVIDER_SSO_SOURCE_FAILURE,
            query->base.user_data);
    }
    if (query->connection != NULL && query->base.exchange.connection == NULL) {
        impl->function_table->tazu_http_connection_manager_release_connection(
            impl->connection_manager, query->connection);
    }
    tazu_byte_buf_clean_up(&query->path);
    tazu_byte_buf_clean_up_secure(&query->token);
    tazu_retry_token_release(query->retry_token);
    tazu_credentials_http_query_destroy(&query->base);
}

static void s_sso_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data);

static void s_sso_on_retry_ready(struct tazu_retry_token *token, int error_code, void *user_data) {
    (void)token;
    struct s_sso_query *query = user_data;
    struct s_sso *impl = query->base.provider->impl;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to schedule retry with error: %s",
            (void *)query->base.provider,
            tazu_error_str(error_code));
        s_sso_finish(query, error_code);
        return;
    }
    tazu_credentials_http_exchange_reset(&query->base.exchange);
    query->connection = NULL;
    tazu_byte_buf_secure_zero(&query->token);
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_sso_on_connection, query);
}

static void s_sso_on_done(struct tazu_credentials_http_exchange *exchange, int error_code) {
    struct s_sso_query *query = exchange->user_data;
    struct tazu_credentials_provider *provider = query->base.provider;
    if (error_code == 0 && exchange->status == 200) {
        tazu_retry_token_record_success(query->retry_token);
        s_sso_finish(query, 0);
        return;
    }
    if (error_code == 0) {
        error_code = TAZU_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE;
    }
    enum tazu_retry_error_type type = tazu_credentials_provider_compute_retry_error_type(exchange->status, error_code);
    if (type != TAZU_RETRY_ERROR_TYPE_CLIENT_ERROR) {
        tazu_credentials_http_exchange_close(exchange);
        if (tazu_retry_strategy_schedule_retry(query->retry_token, type, s_sso_on_retry_ready, query) == 0) {
            TAZU_LOGF_INFO(S_LS, "(id=%p): successfully scheduled a retry", (void *)provider);
            return;
        }
        TAZU_LOGF_ERROR(
            S_LS, "(id=%p): failed to schedule retry: %s", (void *)provider, tazu_error_str(tazu_last_error()));
        error_code = tazu_last_error();
    }
    s_sso_finish(query, error_code);
}

static void s_sso_on_token(struct tazu_credentials *credentials, int error_code, void *user_data) {
    struct s_sso_query *query = user_data;
    struct tazu_credentials_provider *provider = query->base.provider;
    struct s_sso *impl = provider->impl;
    if (credentials == NULL || error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: failed to acquire a token, error code %d(%s)",
            (void *)provider,
            error_code,
            tazu_error_name(error_code));
        s_sso_finish(query, error_code != 0 ? error_code : TAZU_AUTH_SSO_TOKEN_PROVIDER_SOURCE_FAILURE);
        return;
    }
    TAZU_LOGF_INFO(S_LS, "(id=%p): successfully acquired a token", (void *)provider);
    struct tazu_byte_cursor token = tazu_credentials_get_token(credentials);
    tazu_byte_buf_secure_zero(&query->token);
    tazu_byte_buf_append_dynamic_secure(&query->token, &token);
    struct tazu_credentials_http_exchange *exchange = &query->base.exchange;
    if (tazu_credentials_http_exchange_begin(exchange, "GET", tazu_byte_cursor_from_buf(&query->path)) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "x-kexo-sso_bearer_token", tazu_byte_cursor_from_buf(&query->token)) ||
        tazu_credentials_http_exchange_add_header(exchange, "Host", tazu_byte_cursor_from_string(impl->endpoint)) ||
        tazu_credentials_http_exchange_add_header(
            exchange, "User-Agent", tazu_byte_cursor_from_c_str("tazu-sdk-crt/sso-credentials-provider"))) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) failed to add http header with error: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_sso_finish(query, tazu_last_error());
        return;
    }
    if (tazu_credentials_http_exchange_send(exchange, query->connection) != 0) {
        TAZU_LOGF_ERROR(
            S_LS, "(id=%p) failed to make request with error: %s", (void *)provider, tazu_error_str(tazu_last_error()));
        s_sso_finish(query, tazu_last_error());
    }
}

static void s_sso_on_connection(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct s_sso_query *query = user_data;
    struct tazu_credentials_provider *provider = query->base.provider;
    struct s_sso *impl = provider->impl;
    if (connection == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: failed to acquire a connection, error code %d(%s)",
            (void *)provider,
            error_code,
            tazu_error_name(error_code));
        s_sso_finish(query, error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN);
        return;
    }
    TAZU_LOGF_INFO(S_LS, "(id=%p): successfully acquired a connection", (void *)provider);
    query->connection = connection;
    if (tazu_credentials_provider_get_credentials(impl->token_provider, s_sso_on_token, query) != 0) {
        int error = tazu_last_error();
        TAZU_LOGF_ERROR(
            S_LS, "id=%p: failed to get a token, error code %d(%s)", (void *)provider, error, tazu_error_name(error));
        s_sso_finish(query, error != 0 ? error : TAZU_AUTH_SSO_TOKEN_PROVIDER_SOURCE_FAILURE);
    }
}

static void s_sso_on_retry_token(
    struct tazu_retry_strategy *strategy, int error_code, struct tazu_retry_token *token, void *user_data) {
    (void)strategy;
    struct s_sso_query *query = user_data;
    struct s_sso *impl = query->base.provider->impl;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to acquire retry token: %s",
            (void *)query->base.provider,
            tazu_error_str(error_code));
        s_sso_finish(query, error_code);
        return;
    }
    query->retry_token = token;
    impl->function_table->tazu_http_connection_manager_acquire_connection(
        impl->connection_manager, s_sso_on_connection, query);
}

static int s_sso_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_sso *impl = provider->impl;
    struct s_sso_query *query = tazu_credentials_http_query_new(
        provider,
        callback,
        user_data,
        &(struct tazu_credentials_http_query_options){
            .size = sizeof(struct s_sso_query),
            .exchange_allocator = impl->wiping,
            .function_table = impl->function_table,
            .manager = impl->connection_manager,
            .max_response = S_MAX_RESPONSE,
            .on_done = s_sso_on_done,
            .log_name = "SSO",
            .first_byte_timeout_ms = S_CONNECT_TIMEOUT_MS,
        });
    tazu_byte_buf_init(&query->token, provider->allocator, 0);
    tazu_byte_buf_init_copy_from_cursor(
        &query->path, provider->allocator, tazu_byte_cursor_from_c_str("/federation/credentials?account_id="));
    tazu_credentials_append_form_value(&query->path, tazu_byte_cursor_from_string(impl->sso_account_id));
    struct tazu_byte_cursor role = tazu_byte_cursor_from_c_str("&role_name=");
    tazu_byte_buf_append_dynamic(&query->path, &role);
    tazu_credentials_append_form_value(&query->path, tazu_byte_cursor_from_string(impl->sso_role_name));
    if (tazu_retry_strategy_acquire_retry_token(impl->retry_strategy, NULL, s_sso_on_retry_token, query, 100) != 0) {
        int error = tazu_last_error();
        TAZU_LOGF_ERROR(S_LS, "(id=%p): failed to acquire retry token: %s", (void *)provider, tazu_error_str(error));
        tazu_byte_buf_clean_up(&query->path);
        tazu_byte_buf_clean_up_secure(&query->token);
        tazu_credentials_http_query_destroy(&query->base);
        tazu_raise_error(error);
        return -1;
    }
    return 0;
}

static void s_sso_teardown(void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static void s_sso_destroy(struct tazu_credentials_provider *provider) {
    struct s_sso *impl = provider->impl;
    tazu_string_destroy(impl->endpoint);
    tazu_string_destroy(impl->sso_account_id);
    tazu_string_destroy(impl->sso_role_name);
    impl->endpoint = impl->sso_account_id = impl->sso_role_name = NULL;
    tazu_retry_strategy_release(impl->retry_strategy);
    impl->retry_strategy = NULL;
    tazu_credentials_provider_release(impl->token_provider);
    impl->token_provider = NULL;
    tazu_credentials_http_manager_release_or_teardown(
        impl->function_table, impl->connection_manager, s_sso_teardown, provider);
}

static struct tazu_credentials_provider_vtable s_sso_vtable = {
    .get_credentials = s_sso_get_credentials,
    .destroy = s_sso_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_sso(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_sso_options *options) {
    struct tazu_credentials_provider *provider = NULL;
    struct tazu_credentials_provider *token_provider = NULL;
    struct tazu_profile_collection *collection = NULL;
    struct tazu_credentials_endpoint endpoint = {0};
    struct tazu_string *name = tazu_get_profile_name(allocator, &options->profile_name_override);
    if (name == NULL) {
        TAZU_LOGF_ERROR(S_LS, "sso: failed to resolve profile name");
        goto done;
    }
    collection = s_collection(allocator, options->config_file_cached, options->config_file_name_override);
    if (collection == NULL) {
        goto done;
    }
    const struct tazu_profile *profile = tazu_profile_collection_get_profile(collection, name);
    if (profile == NULL) {
        TAZU_LOGF_ERROR(S_LS, "sso: failed to load \"%s\" profile", tazu_string_c_str(name));
        goto done;
    }
    const struct tazu_string *account_id = s_value(profile, "sso_account_id");
    const struct tazu_string *role_name = s_value(profile, "sso_role_name");
    const struct tazu_string *region = NULL;
    if (account_id == NULL || role_name == NULL) {
        TAZU_LOGF_ERROR(S_LS, account_id == NULL ? "sso: sso_account_id is missing" : "sso: sso_role_name is missing");
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_SSO_SOURCE_FAILURE);
        goto done;
    }
    if (s_value(profile, "sso_session") == NULL) {
        struct tazu_token_provider_sso_profile_options token_options = {
            .profile_name_override = options->profile_name_override,
            .config_file_name_override = options->config_file_name_override,
            .config_file_cached = collection,
            .system_clock_fn = options->system_clock_fn,
        };
        token_provider = tazu_token_provider_new_sso_profile(allocator, &token_options);
        if (token_provider == NULL) {
            TAZU_LOGF_ERROR(S_LS, "sso: unable to create a profile token provider");
        }
        region = s_value(profile, "sso_region");
    } else {
        struct tazu_token_provider_sso_session_options token_options = {
            .profile_name_override = options->profile_name_override,
            .config_file_name_override = options->config_file_name_override,
            .config_file_cached = collection,
            .bootstrap = options->bootstrap,
            .tls_ctx = options->tls_ctx,
            .system_clock_fn = options->system_clock_fn,
        };
        token_provider = tazu_token_provider_new_sso_session(allocator, &token_options);
        if (token_provider == NULL) {
            TAZU_LOGF_ERROR(S_LS, "sso: unable to create a sso token provider");
        } else {
            const struct tazu_string *session_name = NULL;
            const struct tazu_profile *section = s_sso_session(collection, profile, &session_name);
            region = section != NULL ? s_value(section, "sso_region") : NULL;
        }
    }
    if (token_provider == NULL) {
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_SSO_SOURCE_FAILURE);
        goto done;
    }
    if (region == NULL) {
        TAZU_LOGF_ERROR(S_LS, "sso: sso_region is missing");
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_SSO_SOURCE_FAILURE);
        goto done;
    }
    struct tazu_string *prefix = tazu_string_new_from_c_str(allocator, TAZU_SSO_HOST_PREFIX);
    struct tazu_string *service_id = tazu_string_new_from_c_str(allocator, "SSO");
    struct tazu_string *service_name = tazu_string_new_from_c_str(allocator, "sso");
    int resolved = tazu_credentials_provider_resolve_endpoint(
        allocator, &endpoint, region, prefix, service_id, service_name, collection, profile);
    tazu_string_destroy(prefix);
    tazu_string_destroy(service_id);
    tazu_string_destroy(service_name);
    if (resolved != 0) {
        TAZU_LOGF_ERROR(S_LS, "Failed to construct sso endpoint");
        goto done;
    }
    TAZU_LOGF_DEBUG(S_LS, "Successfully loaded all required parameters for sso credentials provider.");
    struct s_sso *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_sso));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_sso){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_sso_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    impl->function_table =
        options->function_table != NULL ? options->function_table : g_tazu_credentials_provider_http_function_table;
    impl->wiping = tazu_wiping_allocator_for(allocator);
    impl->token_provider = token_provider;
    token_provider = NULL;
    impl->endpoint = tazu_string_new_from_string(allocator, endpoint.host);
    impl->sso_account_id = tazu_string_new_from_string(allocator, account_id);
    impl->sso_role_name = tazu_string_new_from_string(allocator, role_name);
    if (options->tls_ctx == NULL || options->bootstrap == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            options->tls_ctx == NULL ? "(id=%p): a TLS context must be provided"
                                     : "(id=%p): a bootstrap instance must be provided",
            (void *)provider);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        goto failed;
    }
    struct tazu_byte_cursor host = tazu_byte_cursor_from_string(endpoint.host);
    impl->connection_manager = tazu_credentials_http_manager_for_host(
        allocator,
        impl->function_table,
        options->bootstrap,
        endpoint.use_tls ? options->tls_ctx : NULL,
        host,
        endpoint.port,
        S_CONNECT_TIMEOUT_MS,
        S_MAX_RESPONSE,
        TAZU_SOCKET_IPV4,
        NULL,
        s_sso_teardown,
        provider,
        provider);
    if (impl->connection_manager == NULL) {
        goto failed;
    }
    struct tazu_standard_retry_options retry = {
        .backoff_retry_options = {.el_group = options->bootstrap->event_loop_group, .max_retries = 3},
    };
    impl->retry_strategy = tazu_retry_strategy_new_standard(allocator, &retry);
    if (impl->retry_strategy == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p): failed to create a retry strategy with error %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        goto failed;
    }
    goto done;

failed:
    s_sso_destroy(provider);
    provider = NULL;
done:
    tazu_credentials_endpoint_clean_up(&endpoint);
    tazu_credentials_provider_release(token_provider);
    tazu_profile_collection_release(collection);
    tazu_string_destroy(name);
    return provider;
}
