#include <tazu/auth/auth.h>
#include <tazu/auth/credentials_providers.h>

#include <tazu/common/allocator.h>
#include <tazu/common/clock.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>

#include <inttypes.h>

#define S_LS TAZU_LS_AUTH_CREDENTIALS_PROVIDER

/* Credentials are refreshed this long before they expire. */
#define S_EXPIRATION_MARGIN_SECONDS 300

/* ---- cached ---- */

struct s_cached {
    struct tazu_credentials_provider *source;
    struct tazu_credentials *cached_credentials;
    struct tazu_mutex lock;
    uint64_t refresh_interval_in_ns;
    uint64_t next_refresh_time;
    tazu_credentials_provider_clock_fn *high_res_clock_fn;
    tazu_credentials_provider_clock_fn *system_clock_fn;
    struct tazu_linked_list pending_queries;
};

static void s_cached_on_refresh(struct tazu_credentials *credentials, int error_code, void *user_data) {
    struct tazu_credentials_provider *provider = user_data;
    struct s_cached *impl = provider->impl;

    struct tazu_linked_list parked;
    tazu_linked_list_init(&parked);

    tazu_mutex_lock(&impl->lock);
    tazu_linked_list_swap_contents(&parked, &impl->pending_queries);

    uint64_t now = 0;
    uint64_t next = UINT64_MAX;
    if (impl->high_res_clock_fn(&now) == 0) {
        next =
            impl->refresh_interval_in_ns == 0 ? UINT64_MAX : tazu_add_u64_saturating(now, impl->refresh_interval_in_ns);
        uint64_t system_now = 0;
        if (credentials != NULL &&
            tazu_credentials_get_expiration_timepoint_seconds(credentials) != TAZU_CREDENTIALS_NEVER_EXPIRES &&
            impl->system_clock_fn(&system_now) == 0) {
            uint64_t now_seconds = system_now / 1000000000ULL;
            uint64_t expiration = tazu_credentials_get_expiration_timepoint_seconds(credentials);
            if (expiration >= tazu_add_u64_saturating(now_seconds, S_EXPIRATION_MARGIN_SECONDS)) {
                uint64_t left = expiration - now_seconds - S_EXPIRATION_MARGIN_SECONDS;
                next = tazu_add_u64_saturating(now, tazu_mul_u64_saturating(left, 1000000000ULL));
            } else {
                next = now;
            }
        }
    }
    impl->next_refresh_time = next;
    TAZU_LOGF_DEBUG(
        S_LS, "(id=%p) Cached credentials provider next refresh time set to %" PRIu64, (void *)provider, next);

    tazu_credentials_release(impl->cached_credentials);
    impl->cached_credentials = credentials;
    if (credentials != NULL) {
        tazu_credentials_acquire(credentials);
        TAZU_LOGF_DEBUG(
            S_LS, "(id=%p) Cached credentials provider successfully sourced credentials on refresh", (void *)provider);
    } else {
        TAZU_LOGF_DEBUG(
            S_LS, "(id=%p) Cached credentials provider was unable to source credentials on refresh", (void *)provider);
    }
    tazu_mutex_unlock(&impl->lock);

    TAZU_LOGF_DEBUG(
        S_LS, "(id=%p) Cached credentials provider notifying pending queries of new credentials", (void *)provider);
    while (!tazu_linked_list_empty(&parked)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&parked);
        struct tazu_credentials_query *query = TAZU_CONTAINER_OF(node, struct tazu_credentials_query, node);
        query->callback(credentials, error_code, query->user_data);
        struct tazu_allocator *allocator = query->provider->allocator;
        tazu_credentials_query_clean_up(query);
        tazu_mem_release(allocator, query);
    }
}

static int s_cached_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_cached *impl = provider->impl;
    uint64_t now = 0;
    if (impl->high_res_clock_fn(&now) != 0) {
        now = 0;
    }

    tazu_mutex_lock(&impl->lock);
    if (impl->cached_credentials != NULL && now < impl->next_refresh_time) {
        struct tazu_credentials *credentials = impl->cached_credentials;
        tazu_credentials_acquire(credentials);
        tazu_mutex_unlock(&impl->lock);
        TAZU_LOGF_DEBUG(S_LS, "(id=%p) Cached credentials provider successfully sourced from cache", (void *)provider);
        callback(credentials, 0, user_data);
        tazu_credentials_release(credentials);
        return 0;
    }
    struct tazu_credentials_query *query =
        tazu_mem_calloc(provider->allocator, 1, sizeof(struct tazu_credentials_query));
    if (query == NULL) {
        tazu_mutex_unlock(&impl->lock);
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) Cached credentials provider failed to source credentials while skipping requery",
            (void *)provider);
        callback(NULL, tazu_last_error(), user_data);
        return 0;
    }
    tazu_credentials_query_init(query, provider, callback, user_data);
    bool first = tazu_linked_list_empty(&impl->pending_queries);
    tazu_linked_list_push_back(&impl->pending_queries, &query->node);
    tazu_mutex_unlock(&impl->lock);

    if (first) {
        TAZU_LOGF_INFO(
            S_LS, "(id=%p) Cached credentials provider has expired credentials.  Requerying.", (void *)provider);
        if (tazu_credentials_provider_get_credentials(impl->source, s_cached_on_refresh, provider) != 0) {
            /* The source answered at once with its error: that is this refresh's outcome, so the parked callers
             * (this one included) hear it and the next call queries again. */
            int error = tazu_last_error();
            s_cached_on_refresh(NULL, error != 0 ? error : TAZU_ERROR_UNKNOWN, provider);
        }
    } else {
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) Cached credentials provider has expired credentials.  Waiting on existing query.",
            (void *)provider);
    }
    return 0;
}

static void s_cached_destroy(struct tazu_credentials_provider *provider) {
    struct s_cached *impl = provider->impl;
    tazu_credentials_provider_release(impl->source);
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_credentials_release(impl->cached_credentials);
    tazu_mutex_clean_up(&impl->lock);
    tazu_mem_release(provider->allocator, provider);
}

static struct tazu_credentials_provider_vtable s_cached_vtable = {
    .get_credentials = s_cached_get_credentials,
    .destroy = s_cached_destroy,
};

static int s_default_high_res_clock(uint64_t *out) {
    return tazu_high_res_clock_get_ticks(out);
}

static int s_default_system_clock(uint64_t *out) {
    return tazu_sys_clock_get_ticks(out);
}

struct tazu_credentials_provider *tazu_credentials_provider_new_cached(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_cached_options *options) {
    if (options == NULL || options->source == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_credentials_provider *provider = NULL;
    struct s_cached *impl = NULL;
    tazu_mem_acquire_many(
        allocator, 2, &provider, sizeof(struct tazu_credentials_provider), &impl, sizeof(struct s_cached));
    *provider = (struct tazu_credentials_provider){0};
    *impl = (struct s_cached){0};
    if (tazu_mutex_init(&impl->lock) != 0) {
        tazu_mem_release(allocator, provider);
        return NULL;
    }
    tazu_credentials_provider_init_base(provider, allocator, &s_cached_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    tazu_linked_list_init(&impl->pending_queries);
    impl->source = tazu_credentials_provider_acquire(options->source);
    impl->refresh_interval_in_ns = tazu_mul_u64_saturating(options->refresh_time_in_milliseconds, 1000000ULL);
    impl->high_res_clock_fn =
        options->high_res_clock_fn != NULL ? options->high_res_clock_fn : s_default_high_res_clock;
    impl->system_clock_fn = options->system_clock_fn != NULL ? options->system_clock_fn : s_default_system_clock;
    return provider;
}

/* ---- chain ---- */

struct s_chain {
    struct tazu_credentials_provider **members;
    size_t count;
};

struct s_chain_query {
    struct tazu_allocator *allocator;
    struct tazu_credentials_provider *provider;
    size_t current_provider_index;
    tazu_on_get_credentials_callback_fn *callback;
    void *user_data;
};

static void s_chain_ask_member(struct s_chain_query *query);

static void s_chain_member_callback(struct tazu_credentials *credentials, int error_code, void *user_data) {
    struct s_chain_query *query = user_data;
    struct tazu_credentials_provider *provider = query->provider;
    struct s_chain *impl = provider->impl;
    if (credentials == NULL && query->current_provider_index + 1 < impl->count) {
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) Credentials provider chain callback %zu invoked with %s credentials and error code %d",
            (void *)provider,
            query->current_provider_index + 1,
            "invalid",
            error_code);
        query->current_provider_index++;
        TAZU_LOGF_DEBUG(
            S_LS,
            "(id=%p) Credentials provider chain invoking chain member #%zu",
            (void *)provider,
            query->current_provider_index);
        s_chain_ask_member(query);
        return;
    }
    TAZU_LOGF_INFO(
        S_LS,
        "(id=%p) Credentials provider chain callback terminating on index %zu, with %s credentials and error code %d",
        (void *)provider,
        query->current_provider_index + 1,
        credentials != NULL ? "valid" : "invalid",
        error_code);
    query->callback(credentials, error_code, query->user_data);
    tazu_credentials_provider_release(provider);
    tazu_mem_release(query->allocator, query);
}

/* A member that refuses at once (-1) has answered: its raised error moves the chain on. */
static void s_chain_ask_member(struct s_chain_query *query) {
    struct s_chain *impl = query->provider->impl;
    struct tazu_credentials_provider *member = impl->members[query->current_provider_index];
    if (tazu_credentials_provider_get_credentials(member, s_chain_member_callback, query) != 0) {
        int error = tazu_last_error();
        s_chain_member_callback(NULL, error != 0 ? error : TAZU_ERROR_UNKNOWN, query);
    }
}

static int s_chain_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data) {
    struct s_chain_query *query = tazu_mem_calloc(provider->allocator, 1, sizeof(struct s_chain_query));
    if (query == NULL) {
        return -1;
    }
    query->allocator = provider->allocator;
    query->provider = tazu_credentials_provider_acquire(provider);
    query->callback = callback;
    query->user_data = user_data;
    TAZU_LOGF_DEBUG(S_LS, "(id=%p) Credentials provider chain get credentials dispatch", (void *)provider);
    s_chain_ask_member(query);
    return 0;
}

static void s_chain_destroy(struct tazu_credentials_provider *provider) {
    struct s_chain *impl = provider->impl;
    for (size_t i = 0; i < impl->count; ++i) {
        tazu_credentials_provider_release(impl->members[i]);
    }
    tazu_credentials_provider_invoke_shutdown_callback(provider);
    tazu_mem_release(provider->allocator, provider);
}

static struct tazu_credentials_provider_vtable s_chain_vtable = {
    .get_credentials = s_chain_get_credentials,
    .destroy = s_chain_destroy,
};

struct tazu_credentials_provider *tazu_credentials_provider_new_chain(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_chain_options *options) {
    if (options == NULL || options->provider_count == 0) {
        return NULL;
    }
    struct tazu_credentials_provider *provider = NULL;
    struct s_chain *impl = NULL;
    struct tazu_credentials_provider **members = NULL;
    tazu_mem_acquire_many(
        allocator,
        3,
        &provider,
        sizeof(struct tazu_credentials_provider),
        &impl,
        sizeof(struct s_chain),
        &members,
        sizeof(struct tazu_credentials_provider *) * options->provider_count);
    *provider = (struct tazu_credentials_provider){0};
    impl->members = members;
    impl->count = options->provider_count;
    for (size_t i = 0; i < impl->count; ++i) {
        impl->members[i] = tazu_credentials_provider_acquire(options->providers[i]);
    }
    tazu_credentials_provider_init_base(provider, allocator, &s_chain_vtable, impl);
    provider->shutdown_options = options->shutdown_options;
    return provider;
}
