/* Proxy strategies and the negotiators they make: basic, identity, Kerberos and NTLM token placement, sequences. */

#include <tazu/http/proxy.h>

#include <tazu/http/http.h>
#include <tazu/http/request_response.h>

#include <tazu/common/encoding.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>

#include <string.h>

static const struct tazu_byte_cursor s_proxy_authorization = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("Proxy-Authorization");
static const struct tazu_byte_cursor s_proxy_authenticate = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("Proxy-Authenticate");

/* ---- counting ---- */

struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_acquire(struct tazu_http_proxy_strategy *proxy_strategy) {
    if (proxy_strategy != NULL) {
        tazu_ref_count_acquire(&proxy_strategy->ref_count);
    }
    return proxy_strategy;
}

void tazu_http_proxy_strategy_release(struct tazu_http_proxy_strategy *proxy_strategy) {
    if (proxy_strategy != NULL) {
        tazu_ref_count_release(&proxy_strategy->ref_count);
    }
}

struct tazu_http_proxy_negotiator *tazu_http_proxy_negotiator_acquire(struct tazu_http_proxy_negotiator *negotiator) {
    if (negotiator != NULL) {
        tazu_ref_count_acquire(&negotiator->ref_count);
    }
    return negotiator;
}

void tazu_http_proxy_negotiator_release(struct tazu_http_proxy_negotiator *negotiator) {
    if (negotiator != NULL) {
        tazu_ref_count_release(&negotiator->ref_count);
    }
}

struct tazu_http_proxy_negotiator *tazu_http_proxy_strategy_create_negotiator(
    struct tazu_http_proxy_strategy *strategy, struct tazu_allocator *allocator) {
    if (strategy == NULL || allocator == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return strategy->vtable->create_negotiator(strategy, allocator);
}

enum tazu_http_proxy_negotiation_retry_directive
tazu_http_proxy_negotiator_get_retry_directive(struct tazu_http_proxy_negotiator *proxy_negotiator) {
    if (proxy_negotiator == NULL || proxy_negotiator->strategy_vtable.tunnelling_vtable == NULL ||
        proxy_negotiator->strategy_vtable.tunnelling_vtable->get_retry_directive == NULL) {
        return TAZU_HPNRD_STOP;
    }
    return proxy_negotiator->strategy_vtable.tunnelling_vtable->get_retry_directive(proxy_negotiator);
}

/* A Proxy-Authorization header of |prefix| and |token|, built in a buffer that is wiped afterwards. */
static int s_add_authorization(
    struct tazu_allocator *allocator,
    struct tazu_http_message *message,
    const char *prefix,
    struct tazu_byte_cursor token) {
    struct tazu_byte_buf value;
    tazu_byte_buf_init(&value, allocator, strlen(prefix) + token.len);
    struct tazu_byte_cursor prefix_cursor = tazu_byte_cursor_from_c_str(prefix);
    tazu_byte_buf_append(&value, &prefix_cursor);
    tazu_byte_buf_append(&value, &token);
    struct tazu_http_header header = {
        .name = s_proxy_authorization,
        .value = tazu_byte_cursor_from_buf(&value),
    };
    int result = tazu_http_message_add_header(message, header);
    tazu_byte_buf_clean_up_secure(&value);
    return result;
}

/* ---- strategy base ---- */

/* Strategies keep their settings in |impl| beside the strategy; |on_destroy| frees what it owns. */
struct s_strategy {
    struct tazu_http_proxy_strategy base;
    struct tazu_allocator *allocator;
    void (*on_destroy)(struct s_strategy *strategy);
};

static void s_strategy_on_zero(void *object) {
    struct s_strategy *strategy = object;
    if (strategy->on_destroy != NULL) {
        strategy->on_destroy(strategy);
    }
    tazu_mem_release(strategy->allocator, strategy);
}

static struct s_strategy *s_strategy_new(
    struct tazu_allocator *allocator,
    size_t impl_size,
    const struct tazu_http_proxy_strategy_vtable *vtable,
    enum tazu_http_proxy_connection_type type) {
    struct s_strategy *strategy = tazu_mem_calloc(allocator, 1, sizeof(struct s_strategy) + impl_size);
    strategy->allocator = allocator;
    strategy->base.vtable = vtable;
    strategy->base.impl = impl_size > 0 ? (void *)(strategy + 1) : NULL;
    strategy->base.proxy_connection_type = type;
    tazu_ref_count_init(&strategy->base.ref_count, strategy, s_strategy_on_zero);
    return strategy;
}

/* Negotiators likewise; each holds its strategy. */
struct s_negotiator {
    struct tazu_http_proxy_negotiator base;
    struct tazu_allocator *allocator;
    struct tazu_http_proxy_strategy *strategy;
    void (*on_destroy)(struct s_negotiator *negotiator);
};

static void s_negotiator_on_zero(void *object) {
    struct s_negotiator *negotiator = object;
    if (negotiator->on_destroy != NULL) {
        negotiator->on_destroy(negotiator);
    }
    tazu_http_proxy_strategy_release(negotiator->strategy);
    tazu_mem_release(negotiator->allocator, negotiator);
}

static struct s_negotiator *
s_negotiator_new(struct tazu_allocator *allocator, struct tazu_http_proxy_strategy *strategy, size_t impl_size) {
    struct s_negotiator *negotiator = tazu_mem_calloc(allocator, 1, sizeof(struct s_negotiator) + impl_size);
    negotiator->allocator = allocator;
    negotiator->strategy = tazu_http_proxy_strategy_acquire(strategy);
    negotiator->base.impl = impl_size > 0 ? (void *)(negotiator + 1) : NULL;
    tazu_ref_count_init(&negotiator->base.ref_count, negotiator, s_negotiator_on_zero);
    return negotiator;
}

static struct s_negotiator *s_negotiator_of(struct tazu_http_proxy_negotiator *negotiator) {
    return (struct s_negotiator *)negotiator;
}

/* How far a single-attempt negotiator got. */
enum s_attempt_state {
    S_ATTEMPT_READY,
    S_ATTEMPT_IN_PROGRESS,
    S_ATTEMPT_SUCCESS,
    S_ATTEMPT_FAILURE,
};

static int s_on_status_track(enum s_attempt_state *state, int status_code) {
    if (*state == S_ATTEMPT_IN_PROGRESS) {
        *state = status_code == 200 ? S_ATTEMPT_SUCCESS : S_ATTEMPT_FAILURE;
    }
    return 0;
}

/* ---- basic ---- */

struct s_basic_strategy {
    struct tazu_byte_buf credentials; /* base64(user ":" password), wiped on destroy */
};

struct s_basic_negotiator {
    enum s_attempt_state state;
};

static void s_basic_strategy_destroy(struct s_strategy *strategy) {
    struct s_basic_strategy *basic = strategy->base.impl;
    tazu_byte_buf_clean_up_secure(&basic->credentials);
}

static int s_basic_add(struct tazu_http_proxy_negotiator *negotiator, struct tazu_http_message *message) {
    struct s_negotiator *n = s_negotiator_of(negotiator);
    struct s_basic_strategy *basic = n->strategy->impl;
    return s_add_authorization(n->allocator, message, "Basic ", tazu_byte_cursor_from_buf(&basic->credentials));
}

static void s_basic_connect_transform(
    struct tazu_http_proxy_negotiator *negotiator,
    struct tazu_http_message *message,
    tazu_http_proxy_negotiation_terminate_fn *on_negotiation_error,
    tazu_http_proxy_negotiation_http_request_forward_fn *on_negotiation_forward,
    void *internal_proxy_user_data) {
    struct s_basic_negotiator *impl = negotiator->impl;
    if (impl->state != S_ATTEMPT_READY) {
        on_negotiation_error(message, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED, internal_proxy_user_data);
        return;
    }
    impl->state = S_ATTEMPT_IN_PROGRESS;
    if (s_basic_add(negotiator, message)) {
        on_negotiation_error(message, tazu_last_error(), internal_proxy_user_data);
        return;
    }
    on_negotiation_forward(message, internal_proxy_user_data);
}

static int s_basic_on_status(struct tazu_http_proxy_negotiator *negotiator, int status_code) {
    struct s_basic_negotiator *impl = negotiator->impl;
    return s_on_status_track(&impl->state, status_code);
}

static const struct tazu_http_proxy_negotiator_forwarding_vtable s_basic_forwarding_vtable = {
    .forward_request_transform = s_basic_add,
};

static const struct tazu_http_proxy_negotiator_tunnelling_vtable s_basic_tunnelling_vtable = {
    .connect_request_transform = s_basic_connect_transform,
    .on_status_callback = s_basic_on_status,
};

static struct tazu_http_proxy_negotiator *
s_basic_create_negotiator(struct tazu_http_proxy_strategy *strategy, struct tazu_allocator *allocator) {
    struct s_negotiator *n = s_negotiator_new(allocator, strategy, sizeof(struct s_basic_negotiator));
    if (strategy->proxy_connection_type == TAZU_HPCT_HTTP_FORWARD) {
        n->base.strategy_vtable.forwarding_vtable = &s_basic_forwarding_vtable;
    } else {
        n->base.strategy_vtable.tunnelling_vtable = &s_basic_tunnelling_vtable;
    }
    return &n->base;
}

static const struct tazu_http_proxy_strategy_vtable s_basic_strategy_vtable = {
    .create_negotiator = s_basic_create_negotiator,
};

struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_basic_auth(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_basic_auth_options *config) {
    if (allocator == NULL || config == NULL ||
        (config->proxy_connection_type != TAZU_HPCT_HTTP_FORWARD &&
         config->proxy_connection_type != TAZU_HPCT_HTTP_TUNNEL)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_byte_buf plain;
    tazu_byte_buf_init(&plain, allocator, config->user_name.len + 1 + config->password.len);
    struct tazu_byte_cursor colon = tazu_byte_cursor_from_c_str(":");
    tazu_byte_buf_append(&plain, &config->user_name);
    tazu_byte_buf_append(&plain, &colon);
    tazu_byte_buf_append(&plain, &config->password);
    size_t encoded_len = 0;
    if (tazu_base64_compute_encoded_len(plain.len, &encoded_len)) {
        tazu_byte_buf_clean_up_secure(&plain);
        return NULL;
    }

    struct s_strategy *strategy = s_strategy_new(
        allocator, sizeof(struct s_basic_strategy), &s_basic_strategy_vtable, config->proxy_connection_type);
    strategy->on_destroy = s_basic_strategy_destroy;
    struct s_basic_strategy *basic = strategy->base.impl;
    tazu_byte_buf_init(&basic->credentials, allocator, encoded_len);
    struct tazu_byte_cursor plain_cursor = tazu_byte_cursor_from_buf(&plain);
    int encoded = tazu_base64_encode(&plain_cursor, &basic->credentials);
    tazu_byte_buf_clean_up_secure(&plain);
    if (encoded) {
        tazu_http_proxy_strategy_release(&strategy->base);
        return NULL;
    }
    return &strategy->base;
}

/* ---- identities ---- */

struct s_one_time_negotiator {
    enum s_attempt_state state;
};

static void s_one_time_connect_transform(
    struct tazu_http_proxy_negotiator *negotiator,
    struct tazu_http_message *message,
    tazu_http_proxy_negotiation_terminate_fn *on_negotiation_error,
    tazu_http_proxy_negotiation_http_request_forward_fn *on_negotiation_forward,
    void *internal_proxy_user_data) {
    struct s_one_time_negotiator *impl = negotiator->impl;
    if (impl->state != S_ATTEMPT_READY) {
        on_negotiation_error(message, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED, internal_proxy_user_data);
        return;
    }
    impl->state = S_ATTEMPT_IN_PROGRESS;
    on_negotiation_forward(message, internal_proxy_user_data);
}

static int s_one_time_on_status(struct tazu_http_proxy_negotiator *negotiator, int status_code) {
    struct s_one_time_negotiator *impl = negotiator->impl;
    return s_on_status_track(&impl->state, status_code);
}

static const struct tazu_http_proxy_negotiator_tunnelling_vtable s_one_time_vtable = {
    .connect_request_transform = s_one_time_connect_transform,
    .on_status_callback = s_one_time_on_status,
};

static struct tazu_http_proxy_negotiator *
s_one_time_create_negotiator(struct tazu_http_proxy_strategy *strategy, struct tazu_allocator *allocator) {
    struct s_negotiator *n = s_negotiator_new(allocator, strategy, sizeof(struct s_one_time_negotiator));
    n->base.strategy_vtable.tunnelling_vtable = &s_one_time_vtable;
    return &n->base;
}

static const struct tazu_http_proxy_strategy_vtable s_one_time_strategy_vtable = {
    .create_negotiator = s_one_time_create_negotiator,
};

struct tazu_http_proxy_strategy *
tazu_http_proxy_strategy_new_tunneling_one_time_identity(struct tazu_allocator *allocator) {
    if (allocator == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return &s_strategy_new(allocator, 0, &s_one_time_strategy_vtable, TAZU_HPCT_HTTP_TUNNEL)->base;
}

static const struct tazu_http_proxy_negotiator_forwarding_vtable s_forwarding_identity_vtable = {
    .forward_request_transform = NULL,
};

static struct tazu_http_proxy_negotiator *
s_forwarding_identity_create_negotiator(struct tazu_http_proxy_strategy *strategy, struct tazu_allocator *allocator) {
    struct s_negotiator *n = s_negotiator_new(allocator, strategy, 0);
    n->base.strategy_vtable.forwarding_vtable = &s_forwarding_identity_vtable;
    return &n->base;
}

static const struct tazu_http_proxy_strategy_vtable s_forwarding_identity_strategy_vtable = {
    .create_negotiator = s_forwarding_identity_create_negotiator,
};

struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_forwarding_identity(struct tazu_allocator *allocator) {
    if (allocator == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return &s_strategy_new(allocator, 0, &s_forwarding_identity_strategy_vtable, TAZU_HPCT_HTTP_FORWARD)->base;
}

/* ---- token strategies: Kerberos, NTLM credential, NTLM challenge ---- */

enum s_token_kind {
    S_TOKEN_KERBEROS,
    S_TOKEN_NTLM_CREDENTIAL,
    S_TOKEN_NTLM_CHALLENGE,
};

struct s_token_strategy {
    enum s_token_kind kind;
    tazu_http_proxy_negotiation_get_token_sync_fn *get_token;
    tazu_http_proxy_negotiation_get_challenge_token_sync_fn *get_challenge_token;
    void *user_data;
};

struct s_token_negotiator {
    enum s_attempt_state state;
    struct tazu_string *challenge; /* NTLM: the latest Proxy-Authenticate value seen between attempts */
};

static void s_token_negotiator_destroy(struct s_negotiator *negotiator) {
    struct s_token_negotiator *impl = negotiator->base.impl;
    tazu_string_destroy(impl->challenge);
}

static void s_token_connect_transform(
    struct tazu_http_proxy_negotiator *negotiator,
    struct tazu_http_message *message,
    tazu_http_proxy_negotiation_terminate_fn *on_negotiation_error,
    tazu_http_proxy_negotiation_http_request_forward_fn *on_negotiation_forward,
    void *internal_proxy_user_data) {
    struct s_negotiator *n = s_negotiator_of(negotiator);
    struct s_token_strategy *strategy = n->strategy->impl;
    struct s_token_negotiator *impl = negotiator->impl;

    if (impl->state != S_ATTEMPT_READY) {
        int error = impl->state == S_ATTEMPT_FAILURE ? TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED : TAZU_ERROR_INVALID_STATE;
        on_negotiation_error(message, error, internal_proxy_user_data);
        return;
    }

    int error = 0;
    struct tazu_string *token = NULL;
    if (strategy->kind == S_TOKEN_NTLM_CHALLENGE) {
        if (impl->challenge == NULL) {
            on_negotiation_error(
                message, TAZU_ERROR_HTTP_PROXY_STRATEGY_NTLM_CHALLENGE_TOKEN_MISSING, internal_proxy_user_data);
            return;
        }
        struct tazu_byte_cursor challenge = tazu_byte_cursor_from_string(impl->challenge);
        token = strategy->get_challenge_token(strategy->user_data, &challenge, &error);
    } else {
        token = strategy->get_token(strategy->user_data, &error);
    }
    impl->state = S_ATTEMPT_IN_PROGRESS;
    if (token == NULL || error != 0) {
        tazu_string_destroy(token);
        impl->state = S_ATTEMPT_FAILURE;
        on_negotiation_error(message, error != 0 ? error : TAZU_ERROR_UNKNOWN, internal_proxy_user_data);
        return;
    }
    const char *prefix = strategy->kind == S_TOKEN_KERBEROS ? "Negotiate " : "NTLM ";
    int added = s_add_authorization(n->allocator, message, prefix, tazu_byte_cursor_from_string(token));
    tazu_string_destroy(token);
    if (added) {
        impl->state = S_ATTEMPT_FAILURE;
        on_negotiation_error(message, tazu_last_error(), internal_proxy_user_data);
        return;
    }
    on_negotiation_forward(message, internal_proxy_user_data);
}

static int s_token_on_headers(
    struct tazu_http_proxy_negotiator *negotiator,
    int header_block,
    const struct tazu_http_header *header_array,
    size_t num_headers) {
    struct s_negotiator *n = s_negotiator_of(negotiator);
    struct s_token_strategy *strategy = n->strategy->impl;
    struct s_token_negotiator *impl = negotiator->impl;
    if (strategy->kind != S_TOKEN_NTLM_CHALLENGE || header_block != TAZU_HTTP_HEADER_BLOCK_MAIN ||
        impl->state != S_ATTEMPT_READY) {
        return 0;
    }
    for (size_t i = 0; i < num_headers; ++i) {
        if (tazu_byte_cursor_eq_ignore_case(&header_array[i].name, &s_proxy_authenticate)) {
            tazu_string_destroy(impl->challenge);
            impl->challenge = tazu_string_new_from_cursor(n->allocator, &header_array[i].value);
            break;
        }
    }
    return 0;
}

static int s_token_on_status(struct tazu_http_proxy_negotiator *negotiator, int status_code) {
    struct s_token_negotiator *impl = negotiator->impl;
    return s_on_status_track(&impl->state, status_code);
}

static enum tazu_http_proxy_negotiation_retry_directive
s_ntlm_retry_directive(struct tazu_http_proxy_negotiator *negotiator) {
    (void)negotiator;
    return TAZU_HPNRD_CURRENT_CONNECTION;
}

static const struct tazu_http_proxy_negotiator_tunnelling_vtable s_token_vtable = {
    .connect_request_transform = s_token_connect_transform,
    .on_incoming_headers_callback = s_token_on_headers,
    .on_status_callback = s_token_on_status,
};

static const struct tazu_http_proxy_negotiator_tunnelling_vtable s_ntlm_challenge_vtable = {
    .connect_request_transform = s_token_connect_transform,
    .on_incoming_headers_callback = s_token_on_headers,
    .on_status_callback = s_token_on_status,
    .get_retry_directive = s_ntlm_retry_directive,
};

static struct tazu_http_proxy_negotiator *
s_token_create_negotiator(struct tazu_http_proxy_strategy *strategy, struct tazu_allocator *allocator) {
    struct s_token_strategy *impl = strategy->impl;
    struct s_negotiator *n = s_negotiator_new(allocator, strategy, sizeof(struct s_token_negotiator));
    n->on_destroy = s_token_negotiator_destroy;
    n->base.strategy_vtable.tunnelling_vtable =
        impl->kind == S_TOKEN_NTLM_CHALLENGE ? &s_ntlm_challenge_vtable : &s_token_vtable;
    return &n->base;
}

static const struct tazu_http_proxy_strategy_vtable s_token_strategy_vtable = {
    .create_negotiator = s_token_create_negotiator,
};

static struct tazu_http_proxy_strategy *s_token_strategy_new(
    struct tazu_allocator *allocator,
    enum s_token_kind kind,
    tazu_http_proxy_negotiation_get_token_sync_fn *get_token,
    tazu_http_proxy_negotiation_get_challenge_token_sync_fn *get_challenge_token,
    void *user_data) {
    struct s_strategy *strategy =
        s_strategy_new(allocator, sizeof(struct s_token_strategy), &s_token_strategy_vtable, TAZU_HPCT_HTTP_TUNNEL);
    struct s_token_strategy *impl = strategy->base.impl;
    impl->kind = kind;
    impl->get_token = get_token;
    impl->get_challenge_token = get_challenge_token;
    impl->user_data = user_data;
    return &strategy->base;
}

struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_kerberos(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_kerberos_options *config) {
    if (allocator == NULL || config == NULL || config->get_token == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return s_token_strategy_new(allocator, S_TOKEN_KERBEROS, config->get_token, NULL, config->get_token_user_data);
}

struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_ntlm(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_ntlm_options *config) {
    if (allocator == NULL || config == NULL || config->get_challenge_token == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return s_token_strategy_new(
        allocator,
        S_TOKEN_NTLM_CHALLENGE,
        config->get_token,
        config->get_challenge_token,
        config->get_challenge_token_user_data);
}

struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_ntlm_credential(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_ntlm_options *config) {
    if (allocator == NULL || config == NULL || config->get_token == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return s_token_strategy_new(
        allocator, S_TOKEN_NTLM_CREDENTIAL, config->get_token, NULL, config->get_challenge_token_user_data);
}

/* ---- sequences ---- */

struct s_sequence_strategy {
    struct tazu_http_proxy_strategy **strategies;
    uint32_t count;
};

struct s_sequence_negotiator {
    struct tazu_http_proxy_negotiator **negotiators;
    uint32_t count;
    uint32_t next; /* the member the next CONNECT goes to */
    /* The proxy layer's callbacks of the CONNECT being decorated. */
    tazu_http_proxy_negotiation_terminate_fn *on_error;
    tazu_http_proxy_negotiation_http_request_forward_fn *on_forward;
    void *proxy_user_data;
};

static void s_sequence_strategy_destroy(struct s_strategy *strategy) {
    struct s_sequence_strategy *impl = strategy->base.impl;
    for (uint32_t i = 0; i < impl->count; ++i) {
        tazu_http_proxy_strategy_release(impl->strategies[i]);
    }
}

static void s_sequence_negotiator_destroy(struct s_negotiator *negotiator) {
    struct s_sequence_negotiator *impl = negotiator->base.impl;
    for (uint32_t i = 0; i < impl->count; ++i) {
        tazu_http_proxy_negotiator_release(impl->negotiators[i]);
    }
}

static void s_sequence_member_error(struct tazu_http_message *message, int error_code, void *user_data) {
    struct tazu_http_proxy_negotiator *negotiator = user_data;
    struct s_sequence_negotiator *impl = negotiator->impl;
    TAZU_LOGF_WARN(
        TAZU_LS_HTTP_PROXY_NEGOTIATION,
        "(id=%p) Proxy negotiation step failed with error %d",
        (void *)negotiator,
        error_code);
    int reported = impl->next < impl->count ? TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED_RETRYABLE : error_code;
    impl->on_error(message, reported, impl->proxy_user_data);
}

static void s_sequence_member_forward(struct tazu_http_message *message, void *user_data) {
    struct tazu_http_proxy_negotiator *negotiator = user_data;
    struct s_sequence_negotiator *impl = negotiator->impl;
    impl->on_forward(message, impl->proxy_user_data);
}

static void s_sequence_connect_transform(
    struct tazu_http_proxy_negotiator *negotiator,
    struct tazu_http_message *message,
    tazu_http_proxy_negotiation_terminate_fn *on_negotiation_error,
    tazu_http_proxy_negotiation_http_request_forward_fn *on_negotiation_forward,
    void *internal_proxy_user_data) {
    struct s_sequence_negotiator *impl = negotiator->impl;
    if (impl->next >= impl->count) {
        on_negotiation_error(message, TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED, internal_proxy_user_data);
        return;
    }
    impl->on_error = on_negotiation_error;
    impl->on_forward = on_negotiation_forward;
    impl->proxy_user_data = internal_proxy_user_data;
    struct tazu_http_proxy_negotiator *member = impl->negotiators[impl->next++];
    member->strategy_vtable.tunnelling_vtable->connect_request_transform(
        member, message, s_sequence_member_error, s_sequence_member_forward, negotiator);
}

static int s_sequence_on_headers(
    struct tazu_http_proxy_negotiator *negotiator,
    int header_block,
    const struct tazu_http_header *header_array,
    size_t num_headers) {
    struct s_sequence_negotiator *impl = negotiator->impl;
    for (uint32_t i = 0; i < impl->count; ++i) {
        const struct tazu_http_proxy_negotiator_tunnelling_vtable *vtable =
            impl->negotiators[i]->strategy_vtable.tunnelling_vtable;
        if (vtable->on_incoming_headers_callback != NULL) {
            vtable->on_incoming_headers_callback(impl->negotiators[i], header_block, header_array, num_headers);
        }
    }
    return 0;
}

static int s_sequence_on_status(struct tazu_http_proxy_negotiator *negotiator, int status_code) {
    struct s_sequence_negotiator *impl = negotiator->impl;
    for (uint32_t i = 0; i < impl->count; ++i) {
        const struct tazu_http_proxy_negotiator_tunnelling_vtable *vtable =
            impl->negotiators[i]->strategy_vtable.tunnelling_vtable;
        if (vtable->on_status_callback != NULL) {
            vtable->on_status_callback(impl->negotiators[i], status_code);
        }
    }
    return 0;
}

static int s_sequence_on_body(struct tazu_http_proxy_negotiator *negotiator, const struct tazu_byte_cursor *data) {
    struct s_sequence_negotiator *impl = negotiator->impl;
    for (uint32_t i = 0; i < impl->count; ++i) {
        const struct tazu_http_proxy_negotiator_tunnelling_vtable *vtable =
            impl->negotiators[i]->strategy_vtable.tunnelling_vtable;
        if (vtable->on_incoming_body_callback != NULL) {
            vtable->on_incoming_body_callback(impl->negotiators[i], data);
        }
    }
    return 0;
}

static enum tazu_http_proxy_negotiation_retry_directive
s_sequence_retry_directive(struct tazu_http_proxy_negotiator *negotiator) {
    struct s_sequence_negotiator *impl = negotiator->impl;
    if (impl->next >= impl->count) {
        return TAZU_HPNRD_STOP;
    }
    if (tazu_http_proxy_negotiator_get_retry_directive(impl->negotiators[impl->next]) ==
        TAZU_HPNRD_CURRENT_CONNECTION) {
        return TAZU_HPNRD_CURRENT_CONNECTION;
    }
    return TAZU_HPNRD_NEW_CONNECTION;
}

static const struct tazu_http_proxy_negotiator_tunnelling_vtable s_sequence_vtable = {
    .connect_request_transform = s_sequence_connect_transform,
    .on_incoming_headers_callback = s_sequence_on_headers,
    .on_status_callback = s_sequence_on_status,
    .on_incoming_body_callback = s_sequence_on_body,
    .get_retry_directive = s_sequence_retry_directive,
};

static struct tazu_http_proxy_negotiator *
s_sequence_create_negotiator(struct tazu_http_proxy_strategy *strategy, struct tazu_allocator *allocator) {
    struct s_sequence_strategy *strategy_impl = strategy->impl;
    size_t members_size = sizeof(struct tazu_http_proxy_negotiator *) * strategy_impl->count;
    struct s_negotiator *n = s_negotiator_new(allocator, strategy, sizeof(struct s_sequence_negotiator) + members_size);
    n->on_destroy = s_sequence_negotiator_destroy;
    n->base.strategy_vtable.tunnelling_vtable = &s_sequence_vtable;
    struct s_sequence_negotiator *impl = n->base.impl;
    impl->negotiators = (struct tazu_http_proxy_negotiator **)(impl + 1);
    for (uint32_t i = 0; i < strategy_impl->count; ++i) {
        impl->negotiators[i] = tazu_http_proxy_strategy_create_negotiator(strategy_impl->strategies[i], allocator);
        if (impl->negotiators[i] == NULL) {
            tazu_http_proxy_negotiator_release(&n->base);
            return NULL;
        }
        impl->count = i + 1;
    }
    return &n->base;
}

static const struct tazu_http_proxy_strategy_vtable s_sequence_strategy_vtable = {
    .create_negotiator = s_sequence_create_negotiator,
};

struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_sequence(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_sequence_options *config) {
    if (allocator == NULL || config == NULL || (config->strategy_count > 0 && config->strategies == NULL)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    for (uint32_t i = 0; i < config->strategy_count; ++i) {
        if (config->strategies[i] == NULL || config->strategies[i]->proxy_connection_type != TAZU_HPCT_HTTP_TUNNEL) {
            tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
            return NULL;
        }
    }
    size_t members_size = sizeof(struct tazu_http_proxy_strategy *) * config->strategy_count;
    struct s_strategy *strategy = s_strategy_new(
        allocator,
        sizeof(struct s_sequence_strategy) + members_size,
        &s_sequence_strategy_vtable,
        TAZU_HPCT_HTTP_TUNNEL);
    strategy->on_destroy = s_sequence_strategy_destroy;
    struct s_sequence_strategy *impl = strategy->base.impl;
    impl->strategies = (struct tazu_http_proxy_strategy **)(impl + 1);
    impl->count = config->strategy_count;
    for (uint32_t i = 0; i < config->strategy_count; ++i) {
        impl->strategies[i] = tazu_http_proxy_strategy_acquire(config->strategies[i]);
    }
    return &strategy->base;
}

struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_adaptive(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_adaptive_options *config) {
    if (allocator == NULL || config == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_http_proxy_strategy *members[4] = {NULL};
    uint32_t count = 0;
    struct tazu_http_proxy_strategy *result = NULL;

    members[count++] = tazu_http_proxy_strategy_new_tunneling_one_time_identity(allocator);
    if (config->kerberos_options != NULL) {
        members[count] = tazu_http_proxy_strategy_new_tunneling_kerberos(allocator, config->kerberos_options);
        if (members[count++] == NULL) {
            goto done;
        }
    }
    if (config->ntlm_options != NULL) {
        members[count] = tazu_http_proxy_strategy_new_tunneling_ntlm_credential(allocator, config->ntlm_options);
        if (members[count++] == NULL) {
            goto done;
        }
        members[count] = tazu_http_proxy_strategy_new_tunneling_ntlm(allocator, config->ntlm_options);
        if (members[count++] == NULL) {
            goto done;
        }
    }
    struct tazu_http_proxy_strategy_tunneling_sequence_options sequence = {
        .strategies = members,
        .strategy_count = count,
    };
    result = tazu_http_proxy_strategy_new_tunneling_sequence(allocator, &sequence);

done:
    /* The sequence holds its own references. */
    for (uint32_t i = 0; i < count; ++i) {
        tazu_http_proxy_strategy_release(members[i]);
    }
    return result;
}
