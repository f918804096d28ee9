#ifndef TAZU_HTTP_PROXY_H
#define TAZU_HTTP_PROXY_H

/* How a connection reaches its host through an HTTP proxy. */

#include <tazu/common/byte_buf.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_http_proxy_strategy;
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

/* Proxy settings taken from the environment ("http_proxy", "https_proxy", ...) when enabled. */
struct tazu_http_proxy_ev_settings {
    enum tazu_http_proxy_env_var_type env_var_type;
    enum tazu_http_proxy_connection_type connection_type;
    const struct tazu_tls_connection_options *tls_options;
};

#ifdef __cplusplus
}
#endif

#endif
