#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>
#include <tazu/auth/qarv_client.h>

#include <tazu/common/allocator.h>
#include <tazu/common/environment.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/io/tls_channel_handler.h>

#include <stdatomic.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

#define S_MAX_MEMBERS 4
#define S_REFRESH_MS 900000

struct s_default_chain {
    atomic_size_t shutdown_ref_count;
    struct tazu_credentials_provider *cached_provider;
};

struct s_default_query {
    struct tazu_allocator *allocator;
    struct tazu_credentials_provider *provider;
    tazu_on_get_credentials_callback_fn *callback;
    void *user_data;
};

/* The chain reports its shutdown once it is destroyed and every member given this callback has shut down. */
static void s_member_shutdown(void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    struct s_default_chain *impl = provider->impl;
    if (atomic_fetch_sub(&impl->shutdown_ref_count, 1) == 1) {
        tazu_credentials_provider_invoke_shutdown_callback(provider);
        tazu_mem_release(provider->allocator, provider);
    }
}

static void s_on_credentials(struct tazu_credentials *credentials, int error_code, void *user_data) {
    struct s_default_query *query = user_data;
    if (credentials != NULL) {
        TAZU_LOGF_INFO(
            S_LS,
            "(id=%p) Default chain credentials provider successfully sourced credentials",
            (void *)query->provider);
    } else {
        TAZU_LOGF_ERROR(
            S_LS,
            "(id=%p) Default chain credentials provider failed to source credentials with error %d(%s)",
            (void *)query->provider,
            error_code,
            tazu_error_name(error_code));
    }
    query->callback(credentials, error_code, query->user_data);
    tazu_credentials_provider_release(query->provider);
    tazu_mem_release(query->allocator, query);
}

static int s_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_default_chain *impl = provider->impl;
    TAZU_LOGF_DEBUG(S_LS, "(id=%p) Credentials provider chain get credentials dispatch", (void *)provider);
    struct s_default_query *query = tazu_mem_calloc(provider->allocator, 1, sizeof(struct s_default_query));
    query->allocator = provider->allocator;
    query->provider = tazu_credentials_provider_acquire(provider);
    query->callback = callback;
    query->user_data = user_data;
    if (tazu_credentials_provider_get_credentials(impl->cached_provider, s_on_credentials, query) != 0) {
        tazu_credentials_provider_release(provider);
        tazu_mem_release(provider->allocator, query);
        return -1;
    }
    return 0;
}

static void s_destroy(struct tazu_credentials_provider *provider) {
    struct s_default_chain *impl = provider->impl;
    tazu_credentials_provider_release(impl->cached_provider);
    s_member_shutdown(provider);
}

static struct tazu_credentials_provider_vtable s_vtable = {
    .get_credentials = s_get_credentials,
    .destroy = s_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_chain_default(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_chain_default_options *options) {
    struct tazu_credentials_provider *provider = NULL;
    struct s_default_chain *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_default_chain));
    *provider = (struct tazu_credentials_provider){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_vtable, impl);
    atomic_init(&impl->shutdown_ref_count, 1);
    impl->cached_provider = NULL;
    provider->shutdown_options = options->shutdown_options;

    struct tazu_credentials_provider *members[S_MAX_MEMBERS] = {0};
    size_t count = 0;
    struct tazu_tls_ctx *tls_ctx = NULL;
    if (options->tls_ctx == NULL) {
        TAZU_LOGF_INFO(
            S_LS,
            "(id=%p): TLS context not provided, initializing a new one for credentials provider.",
            (void *)provider);
        struct tazu_tls_ctx_options tls_options;
        tazu_tls_ctx_options_init_default_client(&tls_options, allocator);
        tls_ctx = tazu_tls_client_ctx_new(allocator, &tls_options);
        tazu_tls_ctx_options_clean_up(&tls_options);
        if (tls_ctx == NULL) {
            TAZU_LOGF_ERROR(
                S_LS,
                "(id=%p): failed to create a TLS context with error %s",
                (void *)provider,
                tazu_error_str(tazu_last_error()));
            goto failed;
        }
    } else {
        tls_ctx = tazu_tls_ctx_acquire(options->tls_ctx);
    }
    struct tazu_credentials_provider_shutdown_options member_shutdown = {
        .shutdown_callback = s_member_shutdown,
        .shutdown_user_data = provider,
    };

    if (!options->skip_environment_credentials_provider) {
        struct tazu_credentials_provider_environment_options environment = {0};
        members[count] = tazu_credentials_provider_new_environment(allocator, &environment);
        if (members[count] == NULL) {
            goto failed;
        }
        ++count;
    }
    struct tazu_credentials_provider_profile_options profile = {
        .shutdown_options = member_shutdown,
        .profile_name_override = options->profile_name_override,
        .profile_collection_cached = options->profile_collection_cached,
        .bootstrap = options->bootstrap,
        .tls_ctx = tls_ctx,
    };
    members[count] = tazu_credentials_provider_new_profile(allocator, &profile);
    if (members[count] != NULL) {
        atomic_fetch_add(&impl->shutdown_ref_count, 1);
        ++count;
    }
    struct tazu_credentials_provider_tokra_web_identity_options web_identity = {
        .shutdown_options = member_shutdown,
        .bootstrap = options->bootstrap,
        .config_profile_collection_cached = options->profile_collection_cached,
        .tls_ctx = tls_ctx,
        .profile_name_override = options->profile_name_override,
    };
    members[count] = tazu_credentials_provider_new_tokra_web_identity(allocator, &web_identity);
    if (members[count] != NULL) {
        atomic_fetch_add(&impl->shutdown_ref_count, 1);
        ++count;
    }
    struct tazu_credentials_provider_pondix_environment_options pondix = {
        .shutdown_options = member_shutdown,
        .bootstrap = options->bootstrap,
        .tls_ctx = tls_ctx,
    };
    members[count] = tazu_credentials_provider_new_pondix_from_environment(allocator, &pondix);
    if (members[count] != NULL) {
        TAZU_LOGF_INFO(S_LS, "default chain: Pondix credentials provider will be used to retrieve credentials");
        atomic_fetch_add(&impl->shutdown_ref_count, 1);
        ++count;
    } else {
        struct tazu_string *disabled = tazu_get_env(allocator, "TAZU_HOSTRA_METADATA_DISABLED");
        if (disabled != NULL && !tazu_string_eq_c_str_ignore_case(disabled, "false")) {
            TAZU_LOGF_INFO(S_LS, "default chain: neither Pondix nor QARV will be used to retrieve credentials");
        } else {
            TAZU_LOGF_INFO(S_LS, "default chain: QARV credentials provider will be used to retrieve credentials");
            struct tazu_credentials_provider_qarv_options qarv = {
                .shutdown_options = member_shutdown,
                .bootstrap = options->bootstrap,
            };
            members[count] = tazu_credentials_provider_new_qarv(allocator, &qarv);
            if (members[count] != NULL) {
                atomic_fetch_add(&impl->shutdown_ref_count, 1);
                ++count;
            }
        }
        tazu_string_destroy(disabled);
    }

    struct tazu_credentials_provider_chain_options chain_options = {
        .providers = members,
        .provider_count = count,
    };
    struct tazu_credentials_provider *chain = tazu_credentials_provider_new_chain(allocator, &chain_options);
    if (chain == NULL) {
        goto failed;
    }
    for (size_t i = 0; i < count; ++i) {
        tazu_credentials_provider_release(members[i]);
        members[i] = NULL;
    }
    struct tazu_credentials_provider_cached_options cached = {
        .source = chain,
        .refresh_time_in_milliseconds = S_REFRESH_MS,
    };
    impl->cached_provider = tazu_credentials_provider_new_cached(allocator, &cached);
    tazu_credentials_provider_release(chain);
    tazu_tls_ctx_release(tls_ctx);
    if (impl->cached_provider == NULL) {
        /* The members still report to this provider as they go: it is freed by the last of them, silently. */
        provider->shutdown_options = (struct tazu_credentials_provider_shutdown_options){0};
        s_member_shutdown(provider);
        return NULL;
    }
    return provider;

failed:
    /* Members report their shutdown here; the chain's own callback must not run. */
    provider->shutdown_options = (struct tazu_credentials_provider_shutdown_options){0};
    for (size_t i = 0; i < count; ++i) {
        tazu_credentials_provider_release(members[i]);
    }
    tazu_tls_ctx_release(tls_ctx);
    s_member_shutdown(provider);
    return NULL;
}
