/* Proxy configurations: the owned copies of the caller's proxy options that connections and managers keep, and the
 * checks of a connection's proxy options. */

#include "private/proxy_impl.h"

#include <tazu/http/connection_manager.h>

#include <tazu/common/error.h>
#include <tazu/io/tls_channel_handler.h>

#include <string.h>

/* Turns the caller's proxy options into a configuration that owns its host, its TLS options and a
   reference to a strategy, so the caller's options may go away once a constructor returns. The
   constructors differ in how they settle the connection type and then meet in s_config_new.
   Cloning first turns a configuration back into options and then takes the same path. Connections
   are checked separately by tazu_http_options_validate_proxy_configuration, which resolves the
   type by the same rule as the constructors, so both come to the same answer for the same options. */
enum tazu_http_proxy_connection_type
tazu_http_proxy_resolve_connection_type(enum tazu_http_proxy_connection_type type, bool is_tls_connection) {
    /* A legacy type is settled by the target: with TLS to it the proxy cannot read the request and
       has to tunnel, without TLS it can forward. Other types pass through unchanged. */
    if (type == TAZU_HPCT_HTTP_LEGACY) {
        return is_tls_connection ? TAZU_HPCT_HTTP_TUNNEL : TAZU_HPCT_HTTP_FORWARD;
    }
    return type;
}

struct tazu_tls_connection_options *
tazu_http_proxy_copy_tls_options(struct tazu_allocator *allocator, const struct tazu_tls_connection_options *from) {
    if (from == NULL) {
        return NULL;
    }
    struct tazu_tls_connection_options *copy = tazu_mem_calloc(allocator, 1, sizeof(*copy));
    /* When the copy fails, only the block is released and the caller sees NULL. As NULL also
       stands for absent options, callers test the source first and treat NULL after that as a
       failure. */
    if (tazu_tls_connection_options_copy(copy, from)) {
        tazu_mem_release(allocator, copy);
        return NULL;
    }
    return copy;
}

void tazu_http_proxy_destroy_tls_options(
    struct tazu_allocator *allocator, struct tazu_tls_connection_options *options) {
    if (options != NULL) {
        tazu_tls_connection_options_clean_up(options);
        tazu_mem_release(allocator, options);
    }
}

/* The type is passed in and options->connection_type is not read here, so callers must have
   settled LEGACY before. The strategy is chosen in this order: the caller's own, basic
   authentication from the name and password, then the identity strategy that fits the type. */
static struct tazu_http_proxy_config *s_config_new(
    struct tazu_allocator *allocator,
    const struct tazu_http_proxy_options *options,
    enum tazu_http_proxy_connection_type type) {
    if (allocator == NULL || options == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_http_proxy_config *config = tazu_mem_calloc(allocator, 1, sizeof(*config));
    config->allocator = allocator;
    config->connection_type = type;
    config->port = options->port;
    tazu_byte_buf_init_copy_from_cursor(&config->host, allocator, options->host);
    if (options->tls_options != NULL) {
        config->tls_options = tazu_http_proxy_copy_tls_options(allocator, options->tls_options);
        if (config->tls_options == NULL) {
            goto on_error;
        }
    }
    if (options->proxy_strategy != NULL) {
        /* Shared by reference, not copied: the configuration holds its own reference, which its
           destroy function gives back. */
        config->proxy_strategy = tazu_http_proxy_strategy_acquire(options->proxy_strategy);
    } else if (options->auth_type == TAZU_HPAT_BASIC) {
        struct tazu_http_proxy_strategy_basic_auth_options basic = {
            .proxy_connection_type = type,
            .user_name = options->auth_username,
            .password = options->auth_password,
        };
        config->proxy_strategy = tazu_http_proxy_strategy_new_basic_auth(allocator, &basic);
    } else if (type == TAZU_HPCT_HTTP_TUNNEL) {
        config->proxy_strategy = tazu_http_proxy_strategy_new_tunneling_one_time_identity(allocator);
    } else {
        config->proxy_strategy = tazu_http_proxy_strategy_new_forwarding_identity(allocator);
    }
    if (config->proxy_strategy == NULL) {
        goto on_error;
    }
    return config;

on_error:
    tazu_http_proxy_config_destroy(config);
    return NULL;
}

struct tazu_http_proxy_config *tazu_http_proxy_config_new_from_proxy_options_with_tls_info(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_options *options, bool is_tls_connection) {
    if (options == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return s_config_new(
        allocator, options, tazu_http_proxy_resolve_connection_type(options->connection_type, is_tls_connection));
}

struct tazu_http_proxy_config *tazu_http_proxy_config_new_from_connection_options(
    struct tazu_allocator *allocator, const struct tazu_http_client_connection_options *options) {
    if (options == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return tazu_http_proxy_config_new_from_proxy_options_with_tls_info(
        allocator, options->proxy_options, options->tls_options != NULL);
}

struct tazu_http_proxy_config *tazu_http_proxy_config_new_from_manager_options(
    struct tazu_allocator *allocator, const struct tazu_http_connection_manager_options *options) {
    if (options == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    return tazu_http_proxy_config_new_from_proxy_options_with_tls_info(
        allocator, options->proxy_options, options->tls_connection_options != NULL);
}

struct tazu_http_proxy_config *tazu_http_proxy_config_new_tunneling_from_proxy_options(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_options *options) {
    return s_config_new(allocator, options, TAZU_HPCT_HTTP_TUNNEL);
}

struct tazu_http_proxy_config *tazu_http_proxy_config_new_from_proxy_options(
    struct tazu_allocator *allocator, const struct tazu_http_proxy_options *options) {
    /* No target is known here, so a legacy type could not be resolved to tunnel or forward. */
    if (options != NULL && options->connection_type == TAZU_HPCT_HTTP_LEGACY) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_PROXY_NEGOTIATION, "LEGACY type is not supported to create proxy config");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* The tunnel type for NULL options only avoids reading through the null pointer; s_config_new
       then raises the error. */
    return s_config_new(allocator, options, options != NULL ? options->connection_type : TAZU_HPCT_HTTP_TUNNEL);
}

struct tazu_http_proxy_config *
tazu_http_proxy_config_new_clone(struct tazu_allocator *allocator, const struct tazu_http_proxy_config *proxy_config) {
    if (allocator == NULL || proxy_config == NULL) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_http_proxy_options options;
    /* The options only view the source, and s_config_new copies or acquires what they point to. A
       finished configuration has a strategy, so the clone shares that strategy and auth_type plays
       no part. */
    tazu_http_proxy_options_init_from_config(&options, proxy_config);
    return s_config_new(allocator, &options, proxy_config->connection_type);
}

void tazu_http_proxy_config_destroy(struct tazu_http_proxy_config *config) {
    if (config == NULL) {
        return;
    }
    tazu_byte_buf_clean_up(&config->host);
    tazu_http_proxy_destroy_tls_options(config->allocator, config->tls_options);
    tazu_http_proxy_strategy_release(config->proxy_strategy);
    tazu_mem_release(config->allocator, config);
}

/* Fills in borrowed views: host, TLS options and strategy still belong to the configuration, which
   must outlive the options. */
void tazu_http_proxy_options_init_from_config(
    struct tazu_http_proxy_options *options, const struct tazu_http_proxy_config *config) {
    memset(options, 0, sizeof(*options));
    options->connection_type = config->connection_type;
    options->host = tazu_byte_cursor_from_buf(&config->host);
    options->port = config->port;
    options->tls_options = config->tls_options;
    options->proxy_strategy = config->proxy_strategy;
}

int tazu_http_options_validate_proxy_configuration(const struct tazu_http_client_connection_options *options) {
    if (options == NULL || options->proxy_options == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    enum tazu_http_proxy_connection_type type =
        tazu_http_proxy_resolve_connection_type(options->proxy_options->connection_type, options->tls_options != NULL);
    /* A forwarding proxy must read the request, which TLS to the target would prevent. Only an
       explicit FORWARD type gets here with TLS, as LEGACY has become TUNNEL. */
    if (type == TAZU_HPCT_HTTP_FORWARD && options->tls_options != NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    const struct tazu_http_proxy_strategy *strategy = options->proxy_options->proxy_strategy;
    /* A strategy is made for one connection type, and it has to be the resolved one: the tunnel
       code calls through the negotiator's tunnelling table and expects it to be there. */
    if (strategy != NULL && strategy->proxy_connection_type != type) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    return 0;
}
