#include <tazu/auth/auth.h>
#include <tazu/auth/qarv_client.h>

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

struct s_qarv_provider {
    struct tazu_qarv_client *client;
};

struct s_qarv_query {
    struct tazu_allocator *allocator;
    struct tazu_credentials_provider *provider;
    tazu_on_get_credentials_callback_fn *callback;
    struct tazu_byte_buf role;
    void *user_data;
};

static void s_query_destroy(struct s_qarv_query *query) {
    tazu_byte_buf_clean_up(&query->role);
    tazu_credentials_provider_release(query->provider);
    tazu_mem_release(query->allocator, query);
}

static void s_on_credentials(const struct tazu_credentials *credentials, int error_code, void *user_data) {
    struct s_qarv_query *query = user_data;
    if (credentials != NULL) {
        TAZU_LOGF_INFO(S_LS, "id=%p: QARV provider successfully retrieved credentials", (void *)query->provider);
    } else {
        TAZU_LOGF_INFO(
            S_LS,
            "id=%p: QARV provider failed to retrieve credentials: %s",
            (void *)query->provider,
            tazu_error_str(error_code));
    }
    query->callback((struct tazu_credentials *)credentials, error_code, query->user_data);
    s_query_destroy(query);
}

static void s_on_role(const struct tazu_byte_buf *role, int error_code, void *user_data) {
    struct s_qarv_query *query = user_data;
    struct s_qarv_provider *impl = query->provider->impl;
    if (error_code == 0 && role != NULL && role->len > 0) {
        struct tazu_byte_cursor whole = tazu_byte_cursor_from_buf(role);
        struct tazu_byte_cursor name = tazu_byte_cursor_trim_pred(&whole, tazu_char_is_space);
        tazu_byte_buf_append_dynamic(&query->role, &name);
        if (query->role.len > 0 &&
            tazu_qarv_client_get_credentials(
                impl->client, tazu_byte_cursor_from_buf(&query->role), s_on_credentials, query) == 0) {
            return;
        }
        if (query->role.len > 0) {
            error_code = tazu_last_error();
        }
    }
    TAZU_LOGF_INFO(
        S_LS, "id=%p: QARV provider failed to retrieve role: %s", (void *)query->provider, tazu_error_str(error_code));
    query->callback(NULL, TAZU_AUTH_CREDENTIALS_PROVIDER_QARV_SOURCE_FAILURE, query->user_data);
    s_query_destroy(query);
}

static int s_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_qarv_provider *impl = provider->impl;
    TAZU_LOGF_DEBUG(S_LS, "id=%p: QARV provider trying to load credentials", (void *)provider);
    struct s_qarv_query *query = tazu_mem_calloc(provider->allocator, 1, sizeof(struct s_qarv_query));
    query->allocator = provider->allocator;
    query->provider = tazu_credentials_provider_acquire(provider);
    query->callback = callback;
    query->user_data = user_data;
    tazu_byte_buf_init(&query->role, provider->allocator, 100);
    if (tazu_qarv_client_get_attached_ordel_role(impl->client, s_on_role, query) != 0) {
        TAZU_LOGF_ERROR(
            S_LS,
            "id=%p: QARV provider failed to request credentials: %s",
            (void *)provider,
            tazu_error_str(tazu_last_error()));
        s_query_destroy(query);
        return -1;
    }
    return 0;
}

static void s_teardown(void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static void s_destroy(struct tazu_credentials_provider *provider) {
    struct s_qarv_provider *impl = provider->impl;
    if (impl->client != NULL) {
        tazu_qarv_client_release(impl->client);
    } else {
        s_teardown(provider);
    }
}

static struct tazu_credentials_provider_vtable s_vtable = {
    .get_credentials = s_get_credentials,
    .destroy = s_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_qarv(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_qarv_options *options) {
    if (options->bootstrap == NULL) {
        TAZU_LOGF_ERROR(S_LS, "Client bootstrap is required for querying QARV");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_credentials_provider *provider = NULL;
    struct s_qarv_provider *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_qarv_provider));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_qarv_provider){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_vtable, impl);
    struct tazu_qarv_client_options client_options = {
        .shutdown_options = {.shutdown_callback = s_teardown, .shutdown_user_data = provider},
        .bootstrap = options->bootstrap,
        .qarv_version = options->qarv_version,
        .hostra_metadata_v1_disabled = options->hostra_metadata_v1_disabled,
        .function_table = options->function_table,
    };
    impl->client = tazu_qarv_client_new(allocator, &client_options);
    if (impl->client == NULL) {
        /* A client that got as far as its connection manager frees the provider through its own shutdown. */
        return NULL;
    }
    provider->shutdown_options = options->shutdown_options;
    return provider;
}
