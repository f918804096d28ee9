#ifndef TAZU_HTTP_PROXY_H
#define TAZU_HTTP_PROXY_H

/* How a connection reaches its host through an HTTP proxy: forwarding (every request to the proxy with an absolute
 * URI) or tunnelling (a CONNECT opens a byte tunnel, TLS to the host runs inside it), with pluggable authentication
 * through reference-counted strategies that make one negotiator per connection attempt. */

#include <tazu/common/byte_buf.h>
#include <tazu/common/ref_count.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_http_client_connection_options;
struct tazu_http_connection_manager_options;
struct tazu_http_header;
struct tazu_http_message;
struct tazu_http_proxy_negotiator;
struct tazu_http_proxy_strategy;
struct tazu_socket_channel_bootstrap_options;
struct tazu_string;
struct tazu_tls_connection_options;

enum tazu_http_proxy_connection_type {
    /* Tunnel when the connection to the host uses TLS, forward otherwise. */
    TAZU_HPCT_HTTP_LEGACY = 0,
    TAZU_HPCT_HTTP_FORWARD = 1,
    TAZU_HPCT_HTTP_TUNNEL = 2,
};

enum tazu_http_proxy_authentication_type {
    TAZU_HPAT_NONE = 0,
    TAZU_HPAT_BASIC = 1,
};

enum tazu_http_proxy_env_var_type {
    TAZU_HPEV_DISABLE = 0,
    TAZU_HPEV_ENABLE = 1,
};

struct tazu_http_proxy_options {
    enum tazu_http_proxy_connection_type connection_type;
    struct tazu_byte_cursor host;
    uint32_t port;
    const struct tazu_tls_connection_options *tls_options; /* TLS to the proxy itself; NULL for none */
    struct tazu_http_proxy_strategy *proxy_strategy;       /* NULL: chosen from the type and auth_type */
    enum tazu_http_proxy_authentication_type auth_type;
    struct tazu_byte_cursor auth_username;
    struct tazu_byte_cursor auth_password;
};

/* Proxy settings taken from the environment ("https_proxy", "HTTPS_PROXY" for a TLS host, "http_proxy", "HTTP_PROXY"
 * otherwise) when enabled. An "https" proxy is reached with |tls_options|, or, when NULL, a default client context
 * that always verifies the proxy's certificate and host name. */
struct tazu_http_proxy_ev_settings {
    enum tazu_http_proxy_env_var_type env_var_type;
    enum tazu_http_proxy_connection_type connection_type;
    const struct tazu_tls_connection_options *tls_options;
};

/* ---- strategies and negotiators ---- */

enum tazu_http_proxy_negotiation_retry_directive {
    TAZU_HPNRD_STOP = 0,
    TAZU_HPNRD_NEW_CONNECTION = 1,
    TAZU_HPNRD_CURRENT_CONNECTION = 2,
};

/* The negotiator's verdict on a CONNECT request it decorated: exactly one of the two is called. */
typedef void(tazu_http_proxy_negotiation_terminate_fn)(
    struct tazu_http_message *message, int error_code, void *internal_proxy_user_data);
typedef void(tazu_http_proxy_negotiation_http_request_forward_fn)(
    struct tazu_http_message *message, void *internal_proxy_user_data);

struct tazu_http_proxy_negotiator_forwarding_vtable {
    /* Decorates every request sent through a forwarding proxy; -1 fails the request. */
    int (*forward_request_transform)(struct tazu_http_proxy_negotiator *negotiator, struct tazu_http_message *message);
};

struct tazu_http_proxy_negotiator_tunnelling_vtable {
    void (*connect_request_transform)(
        struct tazu_http_proxy_negotiator *negotiator,
        struct tazu_http_message *message,
        tazu_http_proxy_negotiation_terminate_fn *on_negotiation_error,
        tazu_http_proxy_negotiation_http_request_forward_fn *on_negotiation_forward,
        void *internal_proxy_user_data);
    int (*on_incoming_headers_callback)(
        struct tazu_http_proxy_negotiator *negotiator,
        int header_block,
        const struct tazu_http_header *header_array,
        size_t num_headers);
    int (*on_status_callback)(struct tazu_http_proxy_negotiator *negotiator, int status_code);
    int (*on_incoming_body_callback)(
        struct tazu_http_proxy_negotiator *negotiator, const struct tazu_byte_cursor *data);
    enum tazu_http_proxy_negotiation_retry_directive (*get_retry_directive)(
        struct tazu_http_proxy_negotiator *negotiator);
};

/* One per connection attempt; empty slots are skipped. */
struct tazu_http_proxy_negotiator {
    struct tazu_ref_count ref_count;
    void *impl;
    union {
        const struct tazu_http_proxy_negotiator_forwarding_vtable *forwarding_vtable;
        const struct tazu_http_proxy_negotiator_tunnelling_vtable *tunnelling_vtable;
    } strategy_vtable;
};

struct tazu_http_proxy_strategy_vtable {
    struct tazu_http_proxy_negotiator *(*create_negotiator)(
        struct tazu_http_proxy_strategy *proxy_strategy, struct tazu_allocator *allocator);
};

struct tazu_http_proxy_strategy {
    struct tazu_ref_count ref_count;
    const struct tazu_http_proxy_strategy_vtable *vtable;
    void *impl;
    enum tazu_http_proxy_connection_type proxy_connection_type;
};

/* A token for a Proxy-Authorization header (owned by the caller of the callback), or NULL with |*out_error_code|. */
typedef struct tazu_string *(tazu_http_proxy_negotiation_get_token_sync_fn)(void *user_data, int *out_error_code);
typedef struct tazu_string *(
    tazu_http_proxy_negotiation_get_challenge_token_sync_fn)(void *user_data, const struct tazu_byte_cursor *challenge_context, int *out_error_code);

struct tazu_http_proxy_strategy_basic_auth_options {
    enum tazu_http_proxy_connection_type proxy_connection_type; /* FORWARD or TUNNEL */
    struct tazu_byte_cursor user_name;
    struct tazu_byte_cursor password;
};

struct tazu_http_proxy_strategy_tunneling_kerberos_options {
    tazu_http_proxy_negotiation_get_token_sync_fn *get_token; /* required */
    void *get_token_user_data;
};

/* The challenge form needs get_challenge_token; the credential form needs get_token. */
struct tazu_http_proxy_strategy_tunneling_ntlm_options {
    tazu_http_proxy_negotiation_get_token_sync_fn *get_token;
    tazu_http_proxy_negotiation_get_challenge_token_sync_fn *get_challenge_token;
    void *get_challenge_token_user_data;
};

struct tazu_http_proxy_strategy_tunneling_sequence_options {
    struct tazu_http_proxy_strategy **strategies; /* a reference is taken on each */
    uint32_t strategy_count;
};

struct tazu_http_proxy_strategy_tunneling_adaptive_options {
    struct tazu_http_proxy_strategy_tunneling_kerberos_options *kerberos_options; /* NULL: no Kerberos step */
    struct tazu_http_proxy_strategy_tunneling_ntlm_options *ntlm_options;         /* NULL: no NTLM steps */
};

/* Each returns a strategy with one reference, or NULL with TAZU_ERROR_INVALID_ARGUMENT for a missing allocator,
 * options or required callback. */
struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_basic_auth(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_basic_auth_options *config);
struct tazu_http_proxy_strategy *
tazu_http_proxy_strategy_new_tunneling_one_time_identity(struct tazu_allocator *allocator);
struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_forwarding_identity(struct tazu_allocator *allocator);
struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_kerberos(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_kerberos_options *config);
struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_ntlm(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_ntlm_options *config);
struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_ntlm_credential(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_ntlm_options *config);
struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_sequence(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_sequence_options *config);
struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_new_tunneling_adaptive(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_strategy_tunneling_adaptive_options *config);

/* NULL-tolerant. */
struct tazu_http_proxy_strategy *tazu_http_proxy_strategy_acquire(struct tazu_http_proxy_strategy *proxy_strategy);
void tazu_http_proxy_strategy_release(struct tazu_http_proxy_strategy *proxy_strategy);
struct tazu_http_proxy_negotiator *tazu_http_proxy_negotiator_acquire(struct tazu_http_proxy_negotiator *negotiator);
void tazu_http_proxy_negotiator_release(struct tazu_http_proxy_negotiator *negotiator);

/* A negotiator with one reference; a missing strategy or allocator: NULL with TAZU_ERROR_INVALID_ARGUMENT. */
struct tazu_http_proxy_negotiator *
tazu_http_proxy_strategy_create_negotiator(struct tazu_http_proxy_strategy *strategy, struct tazu_allocator *allocator);
/* STOP when the negotiator or its slot is missing. */
enum tazu_http_proxy_negotiation_retry_directive
tazu_http_proxy_negotiator_get_retry_directive(struct tazu_http_proxy_negotiator *proxy_negotiator);

/* ---- configurations: owned copies of proxy options ---- */

struct tazu_http_proxy_config;

struct tazu_http_proxy_config *tazu_http_proxy_config_new_from_connection_options(
    struct tazu_allocator *allocator, const struct tazu_http_client_connection_options *options);
struct tazu_http_proxy_config *tazu_http_proxy_config_new_from_manager_options(
    struct tazu_allocator *allocator, const struct tazu_http_connection_manager_options *options);
/* LEGACY resolves to TUNNEL when |is_tls_connection|, else FORWARD. */
struct tazu_http_proxy_config *tazu_http_proxy_config_new_from_proxy_options_with_tls_info(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_options *options, bool is_tls_connection);
/* The type is forced to TUNNEL. */
struct tazu_http_proxy_config *tazu_http_proxy_config_new_tunneling_from_proxy_options(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_options *options);
/* LEGACY is refused: NULL with TAZU_ERROR_INVALID_ARGUMENT. */
struct tazu_http_proxy_config *tazu_http_proxy_config_new_from_proxy_options(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_options *options);
struct tazu_http_proxy_config *
tazu_http_proxy_config_new_clone(struct tazu_allocator *allocator, const struct tazu_http_proxy_config *proxy_config);
/* NULL is ignored. */
void tazu_http_proxy_config_destroy(struct tazu_http_proxy_config *config);
/* |options| views the configuration's memory and is valid while it lives; auth_type is NONE, the strategy set. */
void tazu_http_proxy_options_init_from_config(
    struct tazu_http_proxy_options *options, const struct tazu_http_proxy_config *config);

/* ---- connecting ---- */

/* Missing options or proxy options: TAZU_ERROR_INVALID_ARGUMENT; FORWARD with TLS to the host, or a strategy of
 * another connection type: TAZU_ERROR_INVALID_STATE. */
int tazu_http_options_validate_proxy_configuration(const struct tazu_http_client_connection_options *options);

/* A raw channel through a tunnelling proxy, TLS to the host required (else TAZU_ERROR_INVALID_ARGUMENT). The channel
 * callbacks report as the bootstrap's do; returns 0 when the attempt started. */
int tazu_http_proxy_new_socket_channel(
    struct tazu_socket_channel_bootstrap_options *channel_options, const struct tazu_http_proxy_options *proxy_options);

#ifdef __cplusplus
}
#endif

#endif
