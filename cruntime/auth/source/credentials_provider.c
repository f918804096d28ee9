#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>

#include <tazu/common/allocator.h>
#include <tazu/common/environment.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>

#include <stdatomic.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

int tazu_credentials_provider_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    return provider->vtable->get_credentials(provider, callback, user_data);
}

struct tazu_credentials_provider *tazu_credentials_provider_acquire(struct tazu_credentials_provider *provider) {
    if (provider != NULL) {
        atomic_fetch_add(&provider->ref_count, 1);
    }
    return provider;
}

struct tazu_credentials_provider *tazu_credentials_provider_release(struct tazu_credentials_provider *provider) {
    if (provider != NULL && atomic_fetch_sub(&provider->ref_count, 1) == 1) {
        provider->vtable->destroy(provider);
    }
    return NULL;
}

void tazu_credentials_provider_destroy(struct tazu_credentials_provider *provider) {
    if (provider != NULL) {
        provider->vtable->destroy(provider);
    }
}

void tazu_credentials_provider_init_base(
    struct tazu_credentials_provider *provider,
    struct tazu_allocator *allocator,
    struct tazu_credentials_provider_vtable *vtable,
    void *impl) {
    provider->vtable = vtable;
    provider->allocator = allocator;
    provider->impl = impl;
    atomic_init(&provider->ref_count, 1);
}

void tazu_credentials_provider_invoke_shutdown_callback(struct tazu_credentials_provider *provider) {
    if (provider != NULL && provider->shutdown_options.shutdown_callback != NULL) {
        provider->shutdown_options.shutdown_callback(provider->shutdown_options.shutdown_user_data);
    }
}

void tazu_credentials_query_init(
    struct tazu_credentials_query *query,
    struct tazu_credentials_provider *provider,
    tazu_on_get_credentials_callback_fn *callback,
    void *user_data) {
    tazu_linked_list_node_reset(&query->node);
    query->provider = tazu_credentials_provider_acquire(provider);
    query->callback = callback;
    query->user_data = user_data;
}

void tazu_credentials_query_clean_up(struct tazu_credentials_query *query) {
    if (query != NULL) {
        tazu_credentials_provider_release(query->provider);
        query->provider = NULL;
    }
}

/* ---- anonymous and static: one held credentials object ---- */

struct s_held_credentials {
    struct tazu_credentials *credentials;
    const char *name;
};

static int s_held_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_held_credentials *impl = provider->impl;
    TAZU_LOGF_INFO(
        S_LS, "(id=%p) %s credentials provider successfully sourced credentials", (void *)provider, impl->name);
    callback(impl->credentials, 0, user_data);
    return 0;
}

static void s_held_destroy(struct tazu_credentials_provider *provider) {
    struct s_held_credentials *impl = provider->impl;
    tazu_credentials_release(impl->credentials);
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static struct tazu_credentials_provider_vtable s_held_vtable = {
    .get_credentials = s_held_get_credentials,
    .destroy = s_held_destroy,
};

static struct tazu_credentials_provider *s_new_held(
    struct tazu_allocator *allocator,
    struct tazu_credentials *credentials,
    const char *name,
    const struct tazu_credentials_provider_shutdown_options *shutdown_options) {
    if (credentials == NULL) {
        return NULL;
    }
    struct tazu_credentials_provider *provider = NULL;
    struct s_held_credentials *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_held_credentials));
    *provider = (struct tazu_credentials_provider){0};
    impl->credentials = credentials;
    impl->name = name;
    tazu_credentials_provider_init_base(provider, allocator, &s_held_vtable, impl);
    if (shutdown_options != NULL) {
        provider->shutdown_options = *shutdown_options;
    }
    return provider;
}

struct tazu_credentials_provider *tazu_credentials_provider_new_anonymous(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_shutdown_options *shutdown_options) {
    return s_new_held(allocator, tazu_credentials_new_anonymous(allocator), "Anonymous", shutdown_options);
}

struct tazu_credentials_provider *tazu_credentials_provider_new_static(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_static_options *options) {
    struct tazu_credentials_options credentials_options = {
        .access_key_id = options->access_key_id,
        .secret_access_key = options->secret_access_key,
        .session_token = options->session_token,
        .account_id = options->account_id,
        .expiration_timepoint_seconds = TAZU_CREDENTIALS_NEVER_EXPIRES,
    };
    return s_new_held(
        allocator,
        tazu_credentials_new_with_options(allocator, &credentials_options),
        "Static",
        &options->shutdown_options);
}

/* ---- environment ---- */

static int s_environment_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct tazu_allocator *allocator = provider->allocator;
    struct tazu_string *access_key_id = tazu_get_env(allocator, "TAZU_ACCESS_KEY_ID");
    struct tazu_string *secret_access_key = tazu_get_env(allocator, "TAZU_SECRET_ACCESS_KEY");
    struct tazu_string *session_token = tazu_get_env(allocator, "TAZU_SESSION_TOKEN");
    struct tazu_string *account_id = tazu_get_env(allocator, "TAZU_ACCOUNT_ID");

    int error = TAZU_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT;
    struct tazu_credentials *credentials = NULL;
    if (access_key_id != NULL && access_key_id->len > 0 && secret_access_key != NULL && secret_access_key->len > 0) {
        struct tazu_credentials_options options = {
            .access_key_id = tazu_byte_cursor_from_string(access_key_id),
            .secret_access_key = tazu_byte_cursor_from_string(secret_access_key),
            .session_token = tazu_byte_cursor_from_string(session_token),
            .account_id = tazu_byte_cursor_from_string(account_id),
            .expiration_timepoint_seconds = TAZU_CREDENTIALS_NEVER_EXPIRES,
        };
        credentials = tazu_credentials_new_with_options(allocator, &options);
        if (credentials == NULL && tazu_last_error() != 0) {
            error = tazu_last_error();
        }
    }
    if (credentials != NULL) {
        TAZU_LOGF_INFO(S_LS, "id=%p: Loaded credentials from environment variables", (void *)provider);
        callback(credentials, 0, user_data);
        tazu_credentials_release(credentials);
    } else {
        TAZU_LOGF_INFO(
            S_LS,
            "id=%p: Failed to load credentials from environment variables: %s",
            (void *)provider,
            tazu_error_str(error));
        callback(NULL, error, user_data);
    }
    tazu_string_destroy(access_key_id);
    tazu_string_destroy_secure(secret_access_key);
    tazu_string_destroy_secure(session_token);
    tazu_string_destroy_secure(account_id);
    return 0;
}

static void s_plain_destroy(struct tazu_credentials_provider *provider) {
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static struct tazu_credentials_provider_vtable s_environment_vtable = {
    .get_credentials = s_environment_get_credentials,
    .destroy = s_plain_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_environment(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_environment_options *options) {
    struct tazu_credentials_provider *provider =
        tazu_mem_calloc(allocator, 1, sizeof(struct tazu_credentials_provider));
    tazu_credentials_provider_init_base(provider, allocator, &s_environment_vtable, NULL);
    if (options != NULL) {
        provider->shutdown_options = options->shutdown_options;
    }
    return provider;
}

/* ---- delegate ---- */

struct s_delegate {
    tazu_credentials_provider_delegate_get_credentials_fn *get_credentials;
    void *delegate_user_data;
};

static int s_delegate_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_delegate *impl = provider->impl;
    return impl->get_credentials(impl->delegate_user_data, callback, user_data);
}

static struct tazu_credentials_provider_vtable s_delegate_vtable = {
    .get_credentials = s_delegate_get_credentials,
    .destroy = s_plain_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_delegate(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_delegate_options *options) {
    if (options == NULL || options->get_credentials == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_credentials_provider *provider = NULL;
    struct s_delegate *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_delegate));
    *provider = (struct tazu_credentials_provider){0};
    impl->get_credentials = options->get_credentials;
    impl->delegate_user_data = options->delegate_user_data;
    tazu_credentials_provider_init_base(provider, allocator, &s_delegate_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    return provider;
}
