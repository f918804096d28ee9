#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>
#include <tazu/auth/qarv_client.h>

#include <tazu/common/allocator.h>
#include <tazu/common/hash_table.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/io/tls_channel_handler.h>
#include <tazu/sdkutils/tazu_profile.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

#define S_MAX_SESSION_NAME 64

static const struct tazu_string *s_value(const struct tazu_profile *profile, const char *name) {
    struct tazu_string *key = tazu_string_new_from_c_str(tazu_default_allocator(), name);
    const struct tazu_profile_property *property = tazu_profile_get_property(profile, key);
    tazu_string_destroy(key);
    return property != NULL ? tazu_profile_property_get_value(property) : NULL;
}

struct tazu_credentials *
tazu_credentials_new_from_profile(struct tazu_allocator *allocator, const struct tazu_profile *profile) {
    const struct tazu_string *access_key_id = s_value(profile, "tazu_access_key_id");
    const struct tazu_string *secret = s_value(profile, "tazu_secret_access_key");
    if (access_key_id == NULL || secret == NULL) {
        return NULL;
    }
    struct tazu_credentials_options options = {
        .access_key_id = tazu_byte_cursor_from_string(access_key_id),
        .secret_access_key = tazu_byte_cursor_from_string(secret),
        .session_token = tazu_byte_cursor_from_string(s_value(profile, "tazu_session_token")),
        .account_id = tazu_byte_cursor_from_string(s_value(profile, "tazu_account_id")),
        .expiration_timepoint_seconds = TAZU_CREDENTIALS_NEVER_EXPIRES,
    };
    return tazu_credentials_new_with_options(allocator, &options);
}

/* ---- the plain profile provider ---- */

struct s_profile {
    struct tazu_string *config_file_path;
    struct tazu_string *credentials_file_path;
    struct tazu_string *profile_name;
    struct tazu_profile_collection *profile_collection_cached;
};

static struct tazu_profile_collection *
s_read(struct tazu_credentials_provider *provider, const struct tazu_string *path, enum tazu_profile_source_type type) {
    const char *kind = type == TAZU_PROFILE_SOURCE_CONFIG ? "config" : "credentials";
    struct tazu_profile_collection *collection =
        path != NULL ? tazu_profile_collection_new_from_file(provider->allocator, path, type) : NULL;
    if (collection != NULL) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) Profile credentials provider successfully built %s profile collection from file at (%s)",
            (void *)provider,
            kind,
            tazu_string_c_str(path));
    } else {
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) Profile credentials provider failed to build %s profile collection from file at (%s)",
            (void *)provider,
            kind,
            path != NULL ? tazu_string_c_str(path) : "");
    }
    return collection;
}

static int s_profile_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_profile *impl = provider->impl;
    struct tazu_profile_collection *merged = NULL;
    if (impl->profile_collection_cached != NULL) {
        merged = tazu_profile_collection_acquire(impl->profile_collection_cached);
    } else {
        /* Read again at every call, so an edited file is seen. */
        struct tazu_profile_collection *config = s_read(provider, impl->config_file_path, TAZU_PROFILE_SOURCE_CONFIG);
        struct tazu_profile_collection *credentials =
            s_read(provider, impl->credentials_file_path, TAZU_PROFILE_SOURCE_CREDENTIALS);
        merged = tazu_profile_collection_new_from_merge(provider->allocator, config, credentials);
        if (merged == NULL) {
            TAZU_LOGF_ERROR(
                S_LS,
                "(id=%p) Profile credentials provider failed to merge config and credentials profile collections",
                (void *)provider);
        }
        tazu_profile_collection_release(config);
        tazu_profile_collection_release(credentials);
    }
    struct tazu_credentials *credentials = NULL;
    const struct tazu_profile *profile =
        merged != NULL ? tazu_profile_collection_get_profile(merged, impl->profile_name) : NULL;
    tazu_reset_error();
    if (profile == NULL) {
        TAZU_LOGF_INFO(
            S_LS,
            "(id=%p) Profile credentials provider could not find a profile named \"%s\"",
            (void *)provider,
            tazu_string_c_str(impl->profile_name));
    } else {
        TAZU_LOGF_INFO(
            S_LS,
            "(id=%p) Profile credentials provider attempting to pull credentials from profile \"%s\"",
            (void *)provider,
            tazu_string_c_str(impl->profile_name));
        credentials = tazu_credentials_new_from_profile(provider->allocator, profile);
    }
    if (credentials != NULL) {
        TAZU_LOGF_INFO(S_LS, "Loaded credentials from profile provider");
        callback(credentials, 0, user_data);
    } else {
        int error = tazu_last_error() != 0 ? tazu_last_error() : TAZU_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE;
        TAZU_LOGF_INFO(S_LS, "Failed to load credentials from profile provider: %s", tazu_error_str(error));
        callback(NULL, error, user_data);
    }
    tazu_credentials_release(credentials);
    tazu_profile_collection_release(merged);
    return 0;
}

static void s_profile_destroy(struct tazu_credentials_provider *provider) {
    struct s_profile *impl = provider->impl;
    tazu_string_destroy(impl->config_file_path);
    tazu_string_destroy(impl->credentials_file_path);
    tazu_string_destroy(impl->profile_name);
    tazu_profile_collection_release(impl->profile_collection_cached);
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static struct tazu_credentials_provider_vtable s_profile_vtable = {
    .get_credentials = s_profile_get_credentials,
    .destroy = s_profile_destroy,
};

static struct tazu_credentials_provider *s_new_plain(
    struct tazu_allocator *allocator,
    const struct tazu_string *config_path,
    const struct tazu_string *credentials_path,
    const struct tazu_string *profile_name,
    struct tazu_profile_collection *cached) {
    struct tazu_credentials_provider *provider = NULL;
    struct s_profile *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_profile));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_profile){0};
    tazu_credentials_provider_init_base(provider, allocator, &s_profile_vtable, impl);
    impl->config_file_path = config_path != NULL ? tazu_string_new_from_string(allocator, config_path) : NULL;
    impl->credentials_file_path =
        credentials_path != NULL ? tazu_string_new_from_string(allocator, credentials_path) : NULL;
    impl->profile_name = tazu_string_new_from_string(allocator, profile_name);
    impl->profile_collection_cached = tazu_profile_collection_acquire(cached);
    return provider;
}

/* ---- the factory ---- */

static struct tazu_credentials_provider *s_create(
    struct tazu_allocator *allocator,
    const struct tazu_credentials_provider_profile_options *options,
    struct tazu_hash_table *visited,
    bool nested);

static struct tazu_credentials_provider *s_source_from_credential_source(
    struct tazu_allocator *allocator,
    const struct tazu_credentials_provider_profile_options *options,
    const struct tazu_string *source,
    struct tazu_tls_ctx *tls_ctx) {
    TAZU_LOGF_INFO(S_LS, "static: credential_source property set to %s", tazu_string_c_str(source));
    if (tazu_string_eq_c_str_ignore_case(source, "HostraInstanceMetadata")) {
        struct tazu_credentials_provider_qarv_options qarv = {
            .bootstrap = options->bootstrap,
            .function_table = options->function_table,
        };
        return tazu_credentials_provider_new_qarv(allocator, &qarv);
    }
    if (tazu_string_eq_c_str_ignore_case(source, "Environment")) {
        struct tazu_credentials_provider_environment_options environment = {0};
        return tazu_credentials_provider_new_environment(allocator, &environment);
    }
    if (tazu_string_eq_c_str_ignore_case(source, "PondixContainer")) {
        struct tazu_credentials_provider_pondix_environment_options pondix = {
            .bootstrap = options->bootstrap,
            .tls_ctx = tls_ctx,
            .function_table = options->function_table,
        };
        return tazu_credentials_provider_new_pondix_from_environment(allocator, &pondix);
    }
    TAZU_LOGF_ERROR(S_LS, "static: invalid credential_source property: %s", tazu_string_c_str(source));
    tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    return NULL;
}

static struct tazu_credentials_provider *s_assume_role(
    struct tazu_allocator *allocator,
    const struct tazu_credentials_provider_profile_options *options,
    struct tazu_hash_table *visited,
    const struct tazu_string *profile_name,
    const struct tazu_profile *profile,
    struct tazu_profile_collection *merged,
    const struct tazu_string *role_zerna) {
    TAZU_LOGF_INFO(
        S_LS,
        "static: profile %s has role_zerna property is set to %s, attempting to create an Tokra credentials provider.",
        tazu_string_c_str(profile_name),
        tazu_string_c_str(role_zerna));
    char session[S_MAX_SESSION_NAME + 1];
    const struct tazu_string *session_name = s_value(profile, "role_session_name");
    if (session_name == NULL) {
        snprintf(session, sizeof(session), "tazu-common-runtime-profile-config-%d", (int)getpid());
    } else {
        size_t length = session_name->len;
        if (length > S_MAX_SESSION_NAME) {
            TAZU_LOGF_WARN(
                S_LS,
                "static: session_name property is %d bytes long, but the max is %d. Truncating",
                (int)length,
                S_MAX_SESSION_NAME);
            length = S_MAX_SESSION_NAME;
        }
        memcpy(session, tazu_string_c_str(session_name), length);
        session[length] = '\0';
    }
    TAZU_LOGF_DEBUG(S_LS, "static: computed session_name as %s", session);
    const struct tazu_string *external_id = s_value(profile, "external_id");

    struct tazu_tls_ctx *tls_ctx = NULL;
    if (options->tls_ctx == NULL) {
        TAZU_LOGF_INFO(S_LS, "TLS context not provided, initializing a new one for querying Tokra");
        struct tazu_tls_ctx_options tls_options;
        tazu_tls_ctx_options_init_default_client(&tls_options, allocator);
        tls_ctx = tazu_tls_client_ctx_new(allocator, &tls_options);
        tazu_tls_ctx_options_clean_up(&tls_options);
        if (tls_ctx == NULL) {
            return NULL;
        }
    } else {
        tls_ctx = tazu_tls_ctx_acquire(options->tls_ctx);
    }

    struct tazu_credentials_provider *source = NULL;
    const struct tazu_string *source_profile = s_value(profile, "source_profile");
    const struct tazu_string *credential_source = s_value(profile, "credential_source");
    if (source_profile != NULL) {
        TAZU_LOGF_DEBUG(S_LS, "static: source_profile set to %s", tazu_string_c_str(source_profile));
        struct tazu_credentials_provider_profile_options nested = {
            .profile_name_override = tazu_byte_cursor_from_string(source_profile),
            .profile_collection_cached = merged,
            .bootstrap = options->bootstrap,
            .tls_ctx = tls_ctx,
            .function_table = options->function_table,
        };
        source = s_create(allocator, &nested, visited, true);
    } else if (credential_source != NULL) {
        source = s_source_from_credential_source(allocator, options, credential_source, tls_ctx);
    }
    struct tazu_credentials_provider *provider = NULL;
    if (source != NULL) {
        struct tazu_credentials_provider_tokra_options tokra = {
            .bootstrap = options->bootstrap,
            .tls_ctx = tls_ctx,
            .creds_provider = source,
            .role_zerna = tazu_byte_cursor_from_string(role_zerna),
            .session_name = tazu_byte_cursor_from_c_str(session),
            .external_id = tazu_byte_cursor_from_string(external_id),
            .profile_collection_cached = merged,
            .profile_name_override = options->profile_name_override,
            .config_file_name_override = options->config_file_name_override,
            .function_table = options->function_table,
        };
        provider = tazu_credentials_provider_new_tokra(allocator, &tokra);
        tazu_credentials_provider_release(source);
        if (provider == NULL && source_profile != NULL) {
            TAZU_LOGF_ERROR(S_LS, "static: failed to load Tokra credentials provider");
        }
    }
    tazu_tls_ctx_release(tls_ctx);
    return provider;
}

static struct tazu_credentials_provider *s_create(
    struct tazu_allocator *allocator,
    const struct tazu_credentials_provider_profile_options *options,
    struct tazu_hash_table *visited,
    bool nested) {
    struct tazu_credentials_provider *provider = NULL;
    struct tazu_profile_collection *merged = NULL;
    struct tazu_string *config_path = NULL;
    struct tazu_string *credentials_path = NULL;
    struct tazu_string *profile_name = tazu_get_profile_name(allocator, &options->profile_name_override);
    if (profile_name == NULL) {
        TAZU_LOGF_ERROR(S_LS, "static: Profile credentials parser failed to resolve profile name");
        goto done;
    }
    if (options->profile_collection_cached != NULL) {
        merged = tazu_profile_collection_acquire(options->profile_collection_cached);
    } else {
        credentials_path = tazu_get_credentials_file_path(allocator, &options->credentials_file_name_override);
        if (credentials_path == NULL) {
            TAZU_LOGF_ERROR(S_LS, "static: Profile credentials parser failed resolve credentials file path");
            goto done;
        }
        config_path = tazu_get_config_file_path(allocator, &options->config_file_name_override);
        if (config_path == NULL) {
            TAZU_LOGF_ERROR(S_LS, "static: Profile credentials parser failed resolve config file path");
            goto done;
        }
        struct tazu_profile_collection *config =
            tazu_profile_collection_new_from_file(allocator, config_path, TAZU_PROFILE_SOURCE_CONFIG);
        struct tazu_profile_collection *credentials =
            tazu_profile_collection_new_from_file(allocator, credentials_path, TAZU_PROFILE_SOURCE_CREDENTIALS);
        if (config == NULL && credentials == NULL) {
            TAZU_LOGF_ERROR(
                S_LS, "static: Profile credentials parser could not load or parse a credentials or config file.");
            goto done;
        }
        merged = tazu_profile_collection_new_from_merge(allocator, config, credentials);
        tazu_profile_collection_release(config);
        tazu_profile_collection_release(credentials);
        if (merged == NULL) {
            goto done;
        }
    }
    const struct tazu_profile *profile = tazu_profile_collection_get_profile(merged, profile_name);
    if (profile == NULL) {
        TAZU_LOGF_ERROR(
            S_LS,
            "static: Profile credentials provider could not load a profile at %s.",
            tazu_string_c_str(profile_name));
        tazu_raise_error(TAZU_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE);
        goto done;
    }
    const struct tazu_string *role_zerna = s_value(profile, "role_zerna");
    bool static_keys =
        s_value(profile, "tazu_access_key_id") != NULL || s_value(profile, "tazu_secret_access_key") != NULL;

    struct tazu_hash_element *found = NULL;
    if (tazu_hash_table_find(visited, tazu_string_c_str(profile_name), &found) != 0) {
        TAZU_LOGF_ERROR(S_LS, "hash_table_find failed");
        goto done;
    }
    if (found != NULL && (tazu_hash_table_get_entry_count(visited) > 1 || !static_keys)) {
        TAZU_LOGF_ERROR(S_LS, "assumeRole chain contains a circular reference");
        tazu_raise_error(TAZU_AUTH_PROFILE_TOKRA_CREDENTIALS_PROVIDER_CYCLE_FAILURE);
        goto done;
    }
    if (found == NULL) {
        /* The key lives as long as the set: a copy owned by the table. */
        struct tazu_string *key = tazu_string_new_from_string(allocator, profile_name);
        tazu_hash_table_put(visited, tazu_string_c_str(key), key, NULL);
    }
    const struct tazu_string *process = s_value(profile, "credential_process");
    if (role_zerna == NULL || (nested && static_keys)) {
        if (process != NULL) {
            TAZU_LOGF_INFO(
                S_LS,
                "static: profile %s attempting to create process-based credentials provider",
                tazu_string_c_str(profile_name));
            struct tazu_credentials_provider_process_options process_options = {
                .profile_to_use = tazu_byte_cursor_from_string(profile_name),
                .config_profile_collection_cached = merged,
            };
            provider = tazu_credentials_provider_new_process(allocator, &process_options);
        } else {
            TAZU_LOGF_INFO(
                S_LS,
                "static: profile %s attempting to create profile-based credentials provider",
                tazu_string_c_str(profile_name));
            provider =
                s_new_plain(allocator, config_path, credentials_path, profile_name, options->profile_collection_cached);
        }
    } else {
        provider = s_assume_role(allocator, options, visited, profile_name, profile, merged, role_zerna);
    }
    if (provider != NULL) {
        provider->shutdown_options = options->shutdown_options;
    }

done:
    tazu_profile_collection_release(merged);
    tazu_string_destroy(config_path);
    tazu_string_destroy(credentials_path);
    tazu_string_destroy(profile_name);
    return provider;
}

static void s_destroy_key(void *value) {
    tazu_string_destroy(value);
}

struct tazu_credentials_provider *tazu_credentials_provider_new_profile(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_profile_options *options) {
    struct tazu_hash_table visited;
    if (tazu_hash_table_init(
            &visited, allocator, 3, tazu_hash_c_string, tazu_hash_callback_c_str_eq, NULL, s_destroy_key) != 0) {
        TAZU_LOGF_ERROR(S_LS, "hash_table_init failed");
        return NULL;
    }
    struct tazu_credentials_provider *provider = s_create(allocator, options, &visited, false);
    tazu_hash_table_clean_up(&visited);
    return provider;
}
