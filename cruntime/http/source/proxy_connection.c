/* Connections through HTTP proxies: the environment's proxy, forwarding with absolute URIs, CONNECT tunnels with TLS
 * to the host inside them, and raw channels through a tunnel. */

#include "private/connection_impl.h"
#include "private/proxy_impl.h"

#include <tazu/http/connection_manager.h>
#include <tazu/http/request_response.h>

#include <tazu/common/environment.h>
#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/common/string.h>
#include <tazu/common/uri.h>
#include <tazu/io/channel.h>
#include <tazu/io/tls_channel_handler.h>

#include <stdio.h>
#include <string.h>

/* Opens client connections through an HTTP proxy, with one context per attempt that copies what it
   needs from the caller's options and is the user data of the callbacks. Forwarding gives the
   proxy connection itself to the user and rewrites request targets. Tunnelling sends CONNECT
   first, may then negotiate TLS to the target on the same channel, and ends with a second HTTP
   connection on it or with the bare channel. The context's state tells late callbacks whether they
   still matter. Whoever starts an attempt destroys the context if the start fails; otherwise a
   failed set-up or the shutdown callback does. */
static const struct tazu_http_proxy_system_vtable s_default_system_vtable = {
    .setup_client_tls = tazu_channel_setup_client_tls,
};

static const struct tazu_http_proxy_system_vtable *s_system_vtable = &s_default_system_vtable;

/* Keeps the pointer, not a copy, so the table must stay valid while it is installed. NULL puts the
   default back. */
void tazu_http_proxy_system_set_vtable(const struct tazu_http_proxy_system_vtable *system_vtable) {
    s_system_vtable = system_vtable != NULL ? system_vtable : &s_default_system_vtable;
}

/* ---- the attempt's context ---- */

static void s_user_data_destroy(struct tazu_http_proxy_user_data *user_data) {
    /* Also runs on a context that s_user_data_new gave up on half way, so fields may still be zero
       from calloc. No user callback is called here; reports have to be made before. */
    if (user_data == NULL) {
        return;
    }
    struct tazu_allocator *allocator = user_data->allocator;
    tazu_http_stream_release(user_data->connect_stream);
    tazu_http_message_release(user_data->connect_request);
    /* A tunnel's proxy connection is ours; a forwarding one belongs to the user. */
    if (user_data->final_connection != user_data->proxy_connection) {
        tazu_http_connection_release(user_data->proxy_connection);
    }
    tazu_http_proxy_negotiator_release(user_data->proxy_negotiator);
    tazu_string_destroy(user_data->original_host);
    tazu_http_proxy_destroy_tls_options(allocator, user_data->original_tls_options);
    if (user_data->original_bootstrap != NULL) {
        tazu_client_bootstrap_release(user_data->original_bootstrap);
    }
    /* The table is embedded, so there is no pointer to tell whether it was initialised; the flag
       does. */
    if (user_data->has_alpn_map) {
        tazu_hash_table_clean_up(&user_data->original_alpn_map);
    }
    if (user_data->original_http2_settings != NULL) {
        tazu_mem_release(allocator, user_data->original_http2_settings);
    }
    tazu_http_proxy_config_destroy(user_data->proxy_config);
    tazu_mem_release(allocator, user_data);
}

/* Everything of |options| the attempt needs later, copied; |config| and |negotiator| are taken over (the negotiator
 * may be NULL: one is made from the configuration's strategy). */
static struct tazu_http_proxy_user_data *s_user_data_new(
    struct tazu_allocator *allocator,
    const struct tazu_http_client_connection_options *options,
    struct tazu_http_proxy_config *config,
    struct tazu_http_proxy_negotiator *negotiator) {
    /* Zeroed memory lets on_error hand a half-built context to s_user_data_destroy, which also
       frees config and negotiator, so callers must not free them after a NULL return. */
    struct tazu_http_proxy_user_data *user_data = tazu_mem_calloc(allocator, 1, sizeof(*user_data));
    user_data->allocator = allocator;
    user_data->state = TAZU_PBS_SOCKET_CONNECT;
    user_data->connect_status_code = -1;
    user_data->proxy_config = config;
    user_data->proxy_negotiator = negotiator;
    /* A negotiator is passed in only for a retry on a new connection, so that the one that saw the
       refused attempt goes on with the next. */
    if (user_data->proxy_negotiator == NULL) {
        user_data->proxy_negotiator = tazu_http_proxy_strategy_create_negotiator(config->proxy_strategy, allocator);
        if (user_data->proxy_negotiator == NULL) {
            goto on_error;
        }
    }
    user_data->original_host = tazu_string_new_from_cursor(allocator, &options->host_name);
    user_data->original_port = options->port;
    if (options->tls_options != NULL) {
        user_data->original_tls_options = tazu_http_proxy_copy_tls_options(allocator, options->tls_options);
        if (user_data->original_tls_options == NULL) {
            goto on_error;
        }
    }
    if (options->bootstrap != NULL) {
        user_data->original_bootstrap = tazu_client_bootstrap_acquire(options->bootstrap);
    }
    if (options->socket_options != NULL) {
        user_data->original_socket_options = *options->socket_options;
    }
    user_data->original_manual_window_management = options->manual_window_management;
    user_data->original_initial_window_size = options->initial_window_size;
    user_data->prior_knowledge_http2 = options->prior_knowledge_http2;
    user_data->response_first_byte_timeout_ms = options->response_first_byte_timeout_ms;
    if (options->http1_options != NULL) {
        user_data->original_http1_options = *options->http1_options;
    }
    if (options->http2_options != NULL) {
        user_data->original_http2_options = *options->http2_options;
        size_t count = options->http2_options->num_initial_settings;
        if (count > 0 && options->http2_options->initial_settings_array != NULL) {
            user_data->original_http2_settings = tazu_mem_calloc(allocator, count, sizeof(struct tazu_http2_setting));
            memcpy(
                user_data->original_http2_settings,
                options->http2_options->initial_settings_array,
                count * sizeof(struct tazu_http2_setting));
        }
        /* The struct copy above brought along the caller's array pointer; the field now points to
           our copy, or is NULL when none was made. */
        user_data->original_http2_options.initial_settings_array = user_data->original_http2_settings;
    }
    if (options->alpn_string_map != NULL) {
        if (tazu_http_alpn_map_init_copy(allocator, &user_data->original_alpn_map, options->alpn_string_map)) {
            goto on_error;
        }
        /* Set only after the copy succeeded, or the error path would clean up a table that was
           never built. */
        user_data->has_alpn_map = true;
    }
    /* Only the pointer is kept here, so the event loop has to outlive the attempt. */
    user_data->requested_event_loop = options->requested_event_loop;
    if (options->host_resolution_config != NULL) {
        user_data->host_resolution_config = *options->host_resolution_config;
        user_data->has_host_resolution_config = true;
    }
    user_data->original_http_on_setup = options->on_setup;
    user_data->original_http_on_shutdown = options->on_shutdown;
    user_data->original_user_data = options->user_data;
    return user_data;

on_error:
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_CONNECTION,
        "(STATIC) Proxy connection failed to create user data with error %d(%s)",
        tazu_last_error(),
        tazu_error_name(tazu_last_error()));
    s_user_data_destroy(user_data);
    return NULL;
}

/* Client options that say again what |user_data| copied (views into its memory). */
static void s_options_from_user_data(
    const struct tazu_http_proxy_user_data *user_data, struct tazu_http_client_connection_options *options) {
    memset(options, 0, sizeof(*options));
    options->self_size = sizeof(*options);
    options->allocator = user_data->allocator;
    options->bootstrap = user_data->original_bootstrap;
    options->host_name = tazu_byte_cursor_from_string(user_data->original_host);
    options->port = user_data->original_port;
    options->socket_options = &user_data->original_socket_options;
    options->tls_options = user_data->original_tls_options;
    options->response_first_byte_timeout_ms = user_data->response_first_byte_timeout_ms;
    options->manual_window_management = user_data->original_manual_window_management;
    options->initial_window_size = user_data->original_initial_window_size;
    options->user_data = user_data->original_user_data;
    options->on_setup = user_data->original_http_on_setup;
    options->on_shutdown = user_data->original_http_on_shutdown;
    options->prior_knowledge_http2 = user_data->prior_knowledge_http2;
    options->alpn_string_map = user_data->has_alpn_map ? (struct tazu_hash_table *)&user_data->original_alpn_map : NULL;
    options->http1_options = &user_data->original_http1_options;
    options->http2_options = &user_data->original_http2_options;
    options->requested_event_loop = user_data->requested_event_loop;
    options->host_resolution_config = user_data->has_host_resolution_config ? &user_data->host_resolution_config : NULL;
}

/* The user's set-up report, at most once. */
static void s_report_setup(struct tazu_http_proxy_user_data *user_data, int error_code) {
    /* HTTP callbacks and raw channel callbacks are not both set in one attempt, so the first
       non-null one tells which kind of user is waiting. The field is cleared before the call, so
       nothing that happens inside the callback can lead to a second report. */
    if (user_data->original_http_on_setup != NULL) {
        tazu_http_on_client_connection_setup_fn *on_setup = user_data->original_http_on_setup;
        user_data->original_http_on_setup = NULL;
        on_setup(error_code == 0 ? user_data->final_connection : NULL, error_code, user_data->original_user_data);
    } else if (user_data->original_channel_on_setup != NULL) {
        tazu_client_bootstrap_on_channel_event_fn *on_setup = user_data->original_channel_on_setup;
        user_data->original_channel_on_setup = NULL;
        struct tazu_channel *channel =
            error_code == 0 ? tazu_http_connection_get_channel(user_data->proxy_connection) : NULL;
        on_setup(user_data->original_bootstrap, error_code, channel, user_data->original_user_data);
    }
}

/* The user hears of a shutdown only after a successful set-up; a failed tunnel is reported through
   the set-up callback alone. */
static void s_report_shutdown(struct tazu_http_proxy_user_data *user_data, int error_code) {
    if (user_data->original_http_on_shutdown != NULL) {
        tazu_http_on_client_connection_shutdown_fn *on_shutdown = user_data->original_http_on_shutdown;
        user_data->original_http_on_shutdown = NULL;
        on_shutdown(user_data->final_connection, error_code, user_data->original_user_data);
    } else if (user_data->original_channel_on_shutdown != NULL) {
        tazu_client_bootstrap_on_channel_event_fn *on_shutdown = user_data->original_channel_on_shutdown;
        user_data->original_channel_on_shutdown = NULL;
        on_shutdown(
            user_data->original_bootstrap,
            error_code,
            tazu_http_connection_get_channel(user_data->proxy_connection),
            user_data->original_user_data);
    }
}

/* Used around a retry, when two contexts hold the same callbacks: one of them gives them up, so
   that the user hears from the other alone. */
static void s_forget_user_callbacks(struct tazu_http_proxy_user_data *user_data) {
    user_data->original_http_on_setup = NULL;
    user_data->original_http_on_shutdown = NULL;
    user_data->original_channel_on_setup = NULL;
    user_data->original_channel_on_shutdown = NULL;
}

/* Ends the attempt: at once without a proxy connection, else through the proxy connection's shutdown. */
static void s_fail(struct tazu_http_proxy_user_data *user_data, int error_code) {
    user_data->state = TAZU_PBS_FAILURE;
    /* The first recorded error wins, and zero is turned into TAZU_ERROR_UNKNOWN so that a failure
       is not reported as success. After a refused CONNECT, for example, the error recorded for it
       stays, whatever is passed in here. */
    if (user_data->error_code == 0) {
        user_data->error_code = error_code != 0 ? error_code : TAZU_ERROR_UNKNOWN;
    }
    /* Without a connection no shutdown callback will follow, so this is the last chance to report
       and free. The caller must not touch user_data after this returns. */
    if (user_data->proxy_connection == NULL) {
        s_report_setup(user_data, user_data->error_code);
        s_user_data_destroy(user_data);
        return;
    }
    tazu_http_stream_release(user_data->connect_stream);
    user_data->connect_stream = NULL;
    tazu_http_message_release(user_data->connect_request);
    user_data->connect_request = NULL;
    /* Here the context stays alive: s_tunnel_on_shutdown reports the error to the user and
       destroys it once the channel is down. The state is already TAZU_PBS_FAILURE, so a late
       completion of the CONNECT stream or of TLS is ignored. */
    tazu_channel_shutdown(tazu_http_connection_get_channel(user_data->proxy_connection), user_data->error_code);
}

/* ---- forwarding ---- */

int tazu_http_rewrite_uri_for_proxy_request(
    struct tazu_http_message *request, struct tazu_http_proxy_user_data *proxy_user_data) {
    /* A request without a path asks for the root. */
    struct tazu_byte_cursor path = {0};
    (void)tazu_http_message_get_request_path(request, &path);
    struct tazu_byte_cursor method = {0};
    (void)tazu_http_message_get_request_method(request, &method);
    /* OPTIONS with the target * asks about the server as a whole; in absolute form that is a URI
       without a path, so nothing is appended after the port. */
    bool is_asterisk = path.len == 1 && path.ptr[0] == '*' && tazu_byte_cursor_eq(&method, &tazu_http_method_options);

    struct tazu_byte_cursor host = tazu_byte_cursor_from_string(proxy_user_data->original_host);
    /* A colon in the host name means an IPv6 literal, which needs brackets to set its own colons
       apart from the port's. Host ::1, port 8080 and path /a give [::1]:8080/a after the scheme. */
    bool needs_brackets = memchr(host.ptr, ':', host.len) != NULL;
    /* Enough for the colon, the ten digits of the largest 32-bit unsigned value and the
       terminating zero, 12 bytes together. */
    char port[16];
    snprintf(port, sizeof(port), ":%u", (unsigned)proxy_user_data->original_port);
    struct tazu_byte_cursor parts[] = {
        tazu_byte_cursor_from_c_str("http://"),
        tazu_byte_cursor_from_c_str(needs_brackets ? "[" : ""),
        host,
        tazu_byte_cursor_from_c_str(needs_brackets ? "]" : ""),
        tazu_byte_cursor_from_c_str(port),
        is_asterisk     ? (struct tazu_byte_cursor){0}
        : path.len == 0 ? tazu_byte_cursor_from_c_str("/")
                        : path,
    };
    struct tazu_byte_buf uri;
    /* The fixed parts need at most 21 bytes besides host and path: 7 for the scheme, 2 for
       brackets, 11 for the port and 1 for a lone slash. With 64 the buffer does not have to grow. */
    tazu_byte_buf_init(&uri, proxy_user_data->allocator, 64 + host.len + path.len);
    for (size_t i = 0; i < sizeof(parts) / sizeof(parts[0]); ++i) {
        tazu_byte_buf_append_dynamic(&uri, &parts[i]);
    }
    int result = tazu_http_message_set_request_path(request, tazu_byte_cursor_from_buf(&uri));
    tazu_byte_buf_clean_up(&uri);
    if (result) {
        return -1;
    }
    struct tazu_http_proxy_negotiator *negotiator = proxy_user_data->proxy_negotiator;
    /* The negotiator sees the request last, with the final URI in place, and its result becomes
       ours. A negotiator without this hook leaves the request as it is. */
    if (negotiator->strategy_vtable.forwarding_vtable != NULL &&
        negotiator->strategy_vtable.forwarding_vtable->forward_request_transform != NULL) {
        return negotiator->strategy_vtable.forwarding_vtable->forward_request_transform(negotiator, request);
    }
    return 0;
}

static int s_forward_request_transform(struct tazu_http_message *request, void *user_data) {
    return tazu_http_rewrite_uri_for_proxy_request(request, user_data);
}

/* The context has to survive a successful set-up, since the request transform uses it for as long
   as the connection lives; s_forward_on_shutdown destroys it. After a failed set-up it is
   destroyed here. */
static void s_forward_on_setup(struct tazu_http_connection *connection, int error_code, void *data) {
    struct tazu_http_proxy_user_data *user_data = data;
    if (error_code != 0) {
        user_data->state = TAZU_PBS_FAILURE;
        s_report_setup(user_data, error_code);
        s_user_data_destroy(user_data);
        return;
    }
    user_data->proxy_connection = connection;
    /* The same connection in both fields marks forwarding: s_user_data_destroy then leaves the
       reference to the user. */
    user_data->final_connection = connection;
    user_data->state = TAZU_PBS_SUCCESS;
    s_report_setup(user_data, 0);
}

static void s_forward_on_shutdown(struct tazu_http_connection *connection, int error_code, void *data) {
    (void)connection;
    struct tazu_http_proxy_user_data *user_data = data;
    s_report_shutdown(user_data, error_code);
    s_user_data_destroy(user_data);
}

/* Options for the connection to the proxy itself. */
static void s_proxy_connection_options(
    const struct tazu_http_client_connection_options *user_options,
    const struct tazu_http_proxy_config *config,
    struct tazu_http_client_connection_options *out) {
    *out = *user_options;
    /* The user's settings apply to the hop to the proxy too, except for what names the peer: host,
       port and TLS come from the configuration. With the proxy fields cleared, the options
       describe a direct connection. */
    out->host_name = tazu_byte_cursor_from_buf(&config->host);
    out->port = config->port;
    out->tls_options = config->tls_options;
    out->proxy_options = NULL;
    out->proxy_ev_settings = NULL;
    /* Prior-knowledge HTTP/2 is a statement about the target, not about the proxy, and the CONNECT
       code needs an HTTP/1.1 connection. */
    out->prior_knowledge_http2 = false;
}

static int
s_connect_forwarding(const struct tazu_http_client_connection_options *options, struct tazu_http_proxy_config *config) {
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION,
        "(STATIC) Connecting to \"%.*s\" via proxy \"%.*s\"",
        TAZU_BYTE_CURSOR_PRI(options->host_name),
        TAZU_BYTE_BUF_PRI(config->host));
    /* The context owns config from here on, also when NULL comes back. Below, config is still
       valid because the context that holds it is alive. */
    struct tazu_http_proxy_user_data *user_data = s_user_data_new(options->allocator, options, config, NULL);
    if (user_data == NULL) {
        return -1;
    }
    struct tazu_http_client_connection_options proxy_options;
    s_proxy_connection_options(options, config, &proxy_options);
    proxy_options.user_data = user_data;
    proxy_options.on_setup = s_forward_on_setup;
    proxy_options.on_shutdown = s_forward_on_shutdown;
    /* If the connect call fails at once, the result goes back by return value and the context is
       freed here; once it succeeds, the callbacks own the context. */
    if (tazu_http_client_connect_internal(&proxy_options, s_forward_request_transform)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "(STATIC) Proxy http connection failed client connect with error %d(%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        s_user_data_destroy(user_data);
        return -1;
    }
    return 0;
}

/* ---- tunnelling ---- */

static int s_connect_tunnelling_with(struct tazu_http_proxy_user_data *user_data);
static int s_make_connect_request(struct tazu_http_proxy_user_data *user_data);

static void s_finish_tunnel(struct tazu_http_proxy_user_data *user_data) {
    struct tazu_channel *channel = tazu_http_connection_get_channel(user_data->proxy_connection);
    /* A set HTTP callback means that the user wants an HTTP connection on top of the tunnel; a raw
       channel user gets the proxy connection's channel instead. */
    if (user_data->original_http_on_setup != NULL) {
        struct tazu_http_connection *connection = tazu_http_connection_new_channel_handler(
            user_data->allocator,
            channel,
            false,
            user_data->original_tls_options != NULL,
            user_data->original_manual_window_management,
            user_data->prior_knowledge_http2,
            user_data->original_initial_window_size,
            user_data->has_alpn_map ? &user_data->original_alpn_map : NULL,
            &user_data->original_http1_options,
            &user_data->original_http2_options,
            user_data->original_user_data);
        if (connection == NULL) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "static: Failed to create the client connection object, error %d (%s).",
                tazu_last_error(),
                tazu_error_name(tazu_last_error()));
            s_fail(user_data, tazu_last_error());
            return;
        }
        /* The constructor does not take this timeout, so it is set separately, before the user can
           see the connection and make requests. */
        connection->client_data->response_first_byte_timeout_ms = user_data->response_first_byte_timeout_ms;
        struct tazu_byte_cursor version_name = tazu_http_version_to_str(connection->http_version);
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: %.*s client connection established.",
            (void *)connection,
            TAZU_BYTE_CURSOR_PRI(version_name));
        /* Now different from proxy_connection, so s_user_data_destroy releases the proxy
           connection while the user owns this one. */
        user_data->final_connection = connection;
    }
    /* Success has to be recorded before the report: s_tunnel_on_shutdown uses the state to choose
       between the user's set-up and shutdown callbacks, and the user may close the connection from
       within the callback. */
    user_data->state = TAZU_PBS_SUCCESS;
    s_report_setup(user_data, 0);
}

static void s_on_origin_tls_negotiated(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, int error_code, void *data) {
    (void)handler;
    (void)slot;
    struct tazu_http_proxy_user_data *user_data = data;
    /* A result that comes after the attempt has failed, when s_fail has already begun the
       shutdown, must not finish the tunnel or fail it again. */
    if (user_data->state != TAZU_PBS_TLS_NEGOTIATION) {
        return;
    }
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "(%p) Proxy connection failed origin server TLS negotiation with error %d(%s)",
            (void *)user_data->proxy_connection,
            error_code,
            tazu_error_name(error_code));
        s_fail(user_data, error_code);
        return;
    }
    s_finish_tunnel(user_data);
}

static void s_on_connect_succeeded(struct tazu_http_proxy_user_data *user_data) {
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION,
        "(%p) Proxy connection made successful CONNECT request to \"%s\" via proxy",
        (void *)user_data->proxy_connection,
        tazu_string_c_str(user_data->original_host));
    tazu_http_stream_release(user_data->connect_stream);
    user_data->connect_stream = NULL;
    tazu_http_message_release(user_data->connect_request);
    user_data->connect_request = NULL;
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION, "(%p) Beginning TLS negotiation through proxy", (void *)user_data->proxy_connection);
    if (user_data->original_tls_options == NULL) {
        s_finish_tunnel(user_data);
        return;
    }
    /* Set before TLS starts, as s_on_origin_tls_negotiated ignores results in any other state. */
    user_data->state = TAZU_PBS_TLS_NEGOTIATION;
    /* These options are the context's own copy, so redirecting the callback does not alter the
       user's struct; a callback the user had put there is replaced for this attempt. */
    user_data->original_tls_options->on_negotiation_result = s_on_origin_tls_negotiated;
    user_data->original_tls_options->user_data = user_data;
    struct tazu_channel *channel = tazu_http_connection_get_channel(user_data->proxy_connection);
    struct tazu_channel_slot *last = tazu_channel_get_first_slot(channel);
    /* TLS to the target has to go after the handlers already in the channel, including any TLS to
       the proxy, since its bytes travel inside the tunnel they carry. */
    while (last->adj_right != NULL) {
        last = last->adj_right;
    }
    if (s_system_vtable->setup_client_tls(last, user_data->original_tls_options)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "(%p) Proxy connection failed to start TLS negotiation with error %d(%s)",
            (void *)user_data->proxy_connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        s_fail(user_data, tazu_last_error());
    }
}

static int s_connect_on_headers(
    struct tazu_http_stream *stream,
    enum tazu_http_header_block header_block,
    const struct tazu_http_header *header_array,
    size_t num_headers,
    void *data) {
    (void)stream;
    struct tazu_http_proxy_user_data *user_data = data;
    struct tazu_http_proxy_negotiator *negotiator = user_data->proxy_negotiator;
    if (negotiator->strategy_vtable.tunnelling_vtable->on_incoming_headers_callback != NULL) {
        return negotiator->strategy_vtable.tunnelling_vtable->on_incoming_headers_callback(
            negotiator, header_block, header_array, num_headers);
    }
    return 0;
}

static int
s_connect_on_header_block_done(struct tazu_http_stream *stream, enum tazu_http_header_block header_block, void *data) {
    struct tazu_http_proxy_user_data *user_data = data;
    /* Informational responses may precede the final one and must not be taken for the answer to
       CONNECT. */
    if (header_block != TAZU_HTTP_HEADER_BLOCK_MAIN) {
        return 0;
    }
    int status = -1;
    if (tazu_http_stream_get_incoming_response_status(stream, &status)) {
        return -1;
    }
    user_data->connect_status_code = status;
    /* Only 200 opens the tunnel. The error is recorded rather than returned, so that the response
       can still be read to its end and s_connect_on_complete can decide about a retry; a 407
       therefore arrives there with error_code 0 but user_data->error_code set. */
    if (status != 200) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "(%p) Proxy CONNECT request failed with status code %d",
            (void *)user_data->proxy_connection,
            status);
        user_data->error_code = TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED;
    }
    struct tazu_http_proxy_negotiator *negotiator = user_data->proxy_negotiator;
    if (negotiator->strategy_vtable.tunnelling_vtable->on_status_callback != NULL) {
        negotiator->strategy_vtable.tunnelling_vtable->on_status_callback(negotiator, status);
    }
    return 0;
}

static int s_connect_on_body(struct tazu_http_stream *stream, const struct tazu_byte_cursor *data, void *ud) {
    struct tazu_http_proxy_user_data *user_data = ud;
    struct tazu_http_proxy_negotiator *negotiator = user_data->proxy_negotiator;
    if (negotiator->strategy_vtable.tunnelling_vtable->on_incoming_body_callback != NULL) {
        negotiator->strategy_vtable.tunnelling_vtable->on_incoming_body_callback(negotiator, data);
    }
    /* The user does not see this body, so its bytes are given back to the window here; otherwise a
       long error page could stall the response before it completes. */
    if (user_data->original_manual_window_management) {
        tazu_http_stream_update_window(stream, data->len);
    }
    return 0;
}

static void s_connect_on_complete(struct tazu_http_stream *stream, int error_code, void *data) {
    (void)stream;
    struct tazu_http_proxy_user_data *user_data = data;
    /* s_fail releases the stream and shuts the channel down, which can complete the stream with an
       error. The state is no longer TAZU_PBS_HTTP_CONNECT then, and the failure must not be
       handled twice. */
    if (user_data->state != TAZU_PBS_HTTP_CONNECT) {
        return;
    }
    /* Both tests are needed: error_code covers the stream, user_data->error_code a complete
       response with a status other than 200. */
    if (error_code == 0 && user_data->error_code == 0) {
        s_on_connect_succeeded(user_data);
        return;
    }

    user_data->error_code = TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED;
    if (user_data->connect_status_code == 407) {
        enum tazu_http_proxy_negotiation_retry_directive directive =
            tazu_http_proxy_negotiator_get_retry_directive(user_data->proxy_negotiator);
        /* If the proxy has closed the connection meanwhile, this directive cannot be followed and
           the attempt fails. */
        if (directive == TAZU_HPNRD_CURRENT_CONNECTION && tazu_http_connection_is_open(user_data->proxy_connection)) {
            /* Clears what the refused exchange left, or a later 200 would be taken for a failure:
               s_connect_on_complete tests this error too. */
            user_data->error_code = 0;
            user_data->connect_status_code = -1;
            tazu_http_stream_release(user_data->connect_stream);
            user_data->connect_stream = NULL;
            tazu_http_message_release(user_data->connect_request);
            user_data->connect_request = NULL;
            /* Zero means that the callbacks have the outcome in hand, including a failure already
               handled through s_fail. Non-zero means that nothing was sent, and the attempt is
               failed below. */
            if (s_make_connect_request(user_data) == 0) {
                return;
            }
            user_data->error_code = TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED;
        } else if (directive == TAZU_HPNRD_NEW_CONNECTION) {
            struct tazu_http_client_connection_options options;
            /* The new attempt starts from the original target and user callbacks, and gets a
               cloned configuration because each context frees its own. */
            s_options_from_user_data(user_data, &options);
            struct tazu_http_proxy_config *config =
                tazu_http_proxy_config_new_clone(user_data->allocator, user_data->proxy_config);
            struct tazu_http_proxy_user_data *retry =
                config == NULL ? NULL
                               : s_user_data_new(
                                     user_data->allocator,
                                     &options,
                                     config,
                                     tazu_http_proxy_negotiator_acquire(user_data->proxy_negotiator));
            if (retry != NULL) {
                /* The client options have no field for raw channel callbacks, so these are carried
                   over by hand; the HTTP callbacks came with the options. */
                retry->original_channel_on_setup = user_data->original_channel_on_setup;
                retry->original_channel_on_shutdown = user_data->original_channel_on_shutdown;
                if (s_connect_tunnelling_with(retry) == 0) {
                    /* The retry now answers to the user. This attempt still shuts its own
                       connection down below, without a report. */
                    s_forget_user_callbacks(user_data);
                    user_data->error_code = TAZU_ERROR_HTTP_PROXY_CONNECT_FAILED_RETRYABLE;
                } else {
                    /* The retry never started: this attempt reports its own failure. */
                    s_forget_user_callbacks(retry);
                    s_user_data_destroy(retry);
                }
            }
        }
    }
    s_fail(user_data, user_data->error_code);
}

/* Reached straight from s_make_connect_request or when the negotiator has finished with the
   request. Failures go through s_fail, as the caller has no result to look at. */
static void s_on_negotiation_forward(struct tazu_http_message *message, void *data) {
    struct tazu_http_proxy_user_data *user_data = data;
    struct tazu_http_make_request_options request_options = {
        .self_size = sizeof(request_options),
        .request = message,
        .user_data = user_data,
        .on_response_headers = s_connect_on_headers,
        .on_response_header_block_done = s_connect_on_header_block_done,
        .on_response_body = s_connect_on_body,
        .on_complete = s_connect_on_complete,
    };
    user_data->connect_stream = tazu_http_connection_make_request(user_data->proxy_connection, &request_options);
    if (user_data->connect_stream == NULL || tazu_http_stream_activate(user_data->connect_stream)) {
        int error = tazu_last_error();
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "(%p) Tunneling proxy connection failed to create request stream for CONNECT request with error %d(%s)",
            (void *)user_data->proxy_connection,
            error,
            tazu_error_name(error));
        s_fail(user_data, error);
    }
}

/* The negotiator's way to give up on the request. It takes the place of s_on_negotiation_forward,
   so the attempt is ended here instead of waiting for a stream that was not made. */
static void s_on_negotiation_error(struct tazu_http_message *message, int error_code, void *data) {
    (void)message;
    struct tazu_http_proxy_user_data *user_data = data;
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_CONNECTION,
        "(%p) Tunneling proxy connection failed to create request stream for CONNECT request with error %d(%s)",
        (void *)user_data->proxy_connection,
        error_code,
        tazu_error_name(error_code));
    s_fail(user_data, error_code);
}

/* Uses the target's host and port both as request target and as Host header: host origin and port
   443 give origin:443 in both places. */
static struct tazu_http_message *s_build_connect_request(struct tazu_http_proxy_user_data *user_data) {
    char authority[512];
    int written = snprintf(
        authority,
        sizeof(authority),
        "%s:%u",
        tazu_string_c_str(user_data->original_host),
        (unsigned)user_data->original_port);
    /* snprintf returns the length it wanted to write, so 512 or more means the text was cut, and a
       shortened authority would name the wrong target. */
    if (written < 0 || (size_t)written >= sizeof(authority)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_byte_cursor target = tazu_byte_cursor_from_array(authority, (size_t)written);
    struct tazu_http_message *request = tazu_http_message_new_request(user_data->allocator);
    struct tazu_http_header host = {.name = tazu_byte_cursor_from_c_str("Host"), .value = target};
    struct tazu_http_header keep_alive = {
        .name = tazu_byte_cursor_from_c_str("Proxy-Connection"),
        .value = tazu_byte_cursor_from_c_str("Keep-Alive"),
    };
    if (tazu_http_message_set_request_method(request, tazu_http_method_connect) ||
        tazu_http_message_set_request_path(request, target) || tazu_http_message_add_header(request, host) ||
        tazu_http_message_add_header(request, keep_alive)) {
        tazu_http_message_release(request);
        return NULL;
    }
    return request;
}

/* Also used for a second try on the same connection. Returns -1 without calling s_fail, leaving
   that to the caller; later failures go through s_fail in the negotiation callbacks and still
   return 0. */
static int s_make_connect_request(struct tazu_http_proxy_user_data *user_data) {
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION, "(%p) Making CONNECT request to proxy", (void *)user_data->proxy_connection);
    /* Set before the request goes out, because s_connect_on_complete ignores completions in any
       other state. */
    user_data->state = TAZU_PBS_HTTP_CONNECT;
    /* The CONNECT request built here is an HTTP/1.1 message, so a proxy connection of another
       version is refused. */
    if (tazu_http_connection_get_version(user_data->proxy_connection) != TAZU_HTTP_VERSION_1_1) {
        tazu_raise_error(TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL);
        goto on_error;
    }
    user_data->connect_request = s_build_connect_request(user_data);
    if (user_data->connect_request == NULL) {
        goto on_error;
    }
    struct tazu_http_proxy_negotiator *negotiator = user_data->proxy_negotiator;
    if (negotiator->strategy_vtable.tunnelling_vtable->connect_request_transform != NULL) {
        /* The negotiator gets the request before it is sent, to add credentials for instance, and
           answers through one of the two callbacks. */
        negotiator->strategy_vtable.tunnelling_vtable->connect_request_transform(
            negotiator, user_data->connect_request, s_on_negotiation_error, s_on_negotiation_forward, user_data);
    } else {
        s_on_negotiation_forward(user_data->connect_request, user_data);
    }
    return 0;

on_error:
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_CONNECTION,
        "(%p) TLS proxy connection failed to build CONNECT request with error %d(%s)",
        (void *)user_data->proxy_connection,
        tazu_last_error(),
        tazu_error_name(tazu_last_error()));
    return -1;
}

static void s_tunnel_on_setup(struct tazu_http_connection *connection, int error_code, void *data) {
    struct tazu_http_proxy_user_data *user_data = data;
    if (error_code != 0) {
        /* proxy_connection is still NULL here, so s_fail reports and destroys the context at once. */
        s_fail(user_data, error_code);
        return;
    }
    /* Has to be set first: from now on s_fail ends the attempt by shutting this connection's
       channel down, and the context is destroyed in s_tunnel_on_shutdown. */
    user_data->proxy_connection = connection;
    if (s_make_connect_request(user_data)) {
        s_fail(user_data, tazu_last_error());
    }
}

/* The last callback of an attempt whose proxy connection came up, and the place where its context
   is destroyed. A shutdown before TAZU_PBS_SUCCESS means the user is still waiting for set-up, so
   the set-up callback gets the error. */
static void s_tunnel_on_shutdown(struct tazu_http_connection *connection, int error_code, void *data) {
    (void)connection;
    struct tazu_http_proxy_user_data *user_data = data;
    if (user_data->state != TAZU_PBS_SUCCESS) {
        /* The recorded cause tells more than the channel's shutdown code. The last case keeps the
           error from being zero, which s_report_setup would take for success: recorded 0 and
           channel 0 give TAZU_ERROR_UNKNOWN. */
        int error = user_data->error_code != 0 ? user_data->error_code
                    : error_code != 0          ? error_code
                                               : TAZU_ERROR_UNKNOWN;
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_CONNECTION,
            "(%p) Error %d while connecting to \"%s\" via proxy.",
            (void *)user_data->proxy_connection,
            error,
            tazu_string_c_str(user_data->original_host));
        user_data->state = TAZU_PBS_FAILURE;
        s_report_setup(user_data, error);
    } else {
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION,
            "(%p) Proxy connection (channel %p) shutting down.",
            (void *)user_data->proxy_connection,
            (void *)tazu_http_connection_get_channel(user_data->proxy_connection));
        s_report_shutdown(user_data, error_code);
    }
    s_user_data_destroy(user_data);
}

/* Opens the connection to the proxy for a context that is already complete, for first attempts and
   retries alike. On failure the context is left to the caller, which still has to destroy it. */
static int s_connect_tunnelling_with(struct tazu_http_proxy_user_data *user_data) {
    struct tazu_http_client_connection_options user_options;
    s_options_from_user_data(user_data, &user_options);
    struct tazu_http_client_connection_options proxy_options;
    s_proxy_connection_options(&user_options, user_data->proxy_config, &proxy_options);
    proxy_options.user_data = user_data;
    proxy_options.on_setup = s_tunnel_on_setup;
    proxy_options.on_shutdown = s_tunnel_on_shutdown;
    proxy_options.monitoring_options = NULL;
    /* No request transform is given: this connection is used for CONNECT, whose target must not be
       rewritten to an absolute URI. */
    if (tazu_http_client_connect_internal(&proxy_options, NULL)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "(STATIC) Proxy tunnel connection failed client connect with error %d(%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    return 0;
}

static int
s_connect_tunnelling(const struct tazu_http_client_connection_options *options, struct tazu_http_proxy_config *config) {
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION,
        "(STATIC) Connecting to \"%.*s\" through a tunnel via proxy \"%.*s\"",
        TAZU_BYTE_CURSOR_PRI(options->host_name),
        TAZU_BYTE_BUF_PRI(config->host));
    struct tazu_http_proxy_user_data *user_data = s_user_data_new(options->allocator, options, config, NULL);
    if (user_data == NULL) {
        return -1;
    }
    if (s_connect_tunnelling_with(user_data)) {
        s_user_data_destroy(user_data);
        return -1;
    }
    return 0;
}

/* Takes |config| over whatever happens. */
static int s_connect_with_config(
    const struct tazu_http_client_connection_options *options, struct tazu_http_proxy_config *config) {
    switch (config->connection_type) {
        case TAZU_HPCT_HTTP_TUNNEL:
            return s_connect_tunnelling(options, config);
        case TAZU_HPCT_HTTP_FORWARD:
            return s_connect_forwarding(options, config);
        default:
            /* No attempt has taken the configuration over, so it is freed here. An unresolved
               legacy type would end up here. */
            tazu_http_proxy_config_destroy(config);
            return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    }
}

static int s_connect_with_proxy_options(const struct tazu_http_client_connection_options *options) {
    if (options->self_size == 0 || options->allocator == NULL || options->host_name.len == 0 ||
        options->socket_options == NULL || options->on_setup == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "static: Invalid connection options for a proxy connection.");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (tazu_http_options_validate_proxy_configuration(options)) {
        return -1;
    }
    struct tazu_http_proxy_config *config =
        tazu_http_proxy_config_new_from_connection_options(options->allocator, options);
    if (config == NULL) {
        return -1;
    }
    return s_connect_with_config(options, config);
}

/* ---- the environment's proxy ---- */

static const struct tazu_byte_cursor s_scheme_separator = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("://");

/* The proxy URI of the first set, non-empty variable of the two, or NULL. */
static struct tazu_string *s_proxy_from_environment(struct tazu_allocator *allocator, bool is_tls_connection) {
    /* The lower-case name is tried first; the pair depends on TLS to the target, not on the
       proxy's own scheme. */
    const char *names[2] = {"http_proxy", "HTTP_PROXY"};
    if (is_tls_connection) {
        names[0] = "https_proxy";
        names[1] = "HTTPS_PROXY";
    }
    for (size_t i = 0; i < 2; ++i) {
        struct tazu_string *value = tazu_get_env_nonempty(allocator, names[i]);
        if (value == NULL) {
            continue;
        }
        /* The value as logged: never its user information. */
        struct tazu_byte_cursor shown = tazu_byte_cursor_from_string(value);
        struct tazu_byte_cursor scheme_end = {0};
        size_t skip = 0;
        if (tazu_byte_cursor_find_exact(&shown, &s_scheme_separator, &scheme_end) == 0) {
            /* Length of the scheme with its separator, 7 for plain http; it stays 0 if there is no
               separator. */
            skip = (size_t)(scheme_end.ptr - shown.ptr) + 3;
        }
        struct tazu_byte_cursor after_scheme = shown;
        tazu_byte_cursor_advance(&after_scheme, skip);
        size_t authority_len = 0;
        /* User information can stand only in the authority, which ends at the first slash,
           question mark or hash; an @ after that belongs to a later part. */
        while (authority_len < after_scheme.len && after_scheme.ptr[authority_len] != '/' &&
               after_scheme.ptr[authority_len] != '?' && after_scheme.ptr[authority_len] != '#') {
            ++authority_len;
        }
        const uint8_t *at = NULL;
        /* The last @ counts. In me:a@b@proxy:3128 that is the one at index 6, so 7 bytes are
           skipped and proxy:3128 is logged. */
        for (size_t k = 0; k < authority_len; ++k) {
            if (after_scheme.ptr[k] == '@') {
                at = after_scheme.ptr + k;
            }
        }
        struct tazu_byte_cursor rest = after_scheme;
        if (at != NULL) {
            tazu_byte_cursor_advance(&rest, (size_t)(at - after_scheme.ptr) + 1);
        }
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION,
            "%s environment found, %.*s%.*s",
            names[i],
            (int)skip,
            (const char *)shown.ptr,
            TAZU_BYTE_CURSOR_PRI(rest));
        return value;
    }
    return NULL;
}

/* The default context for an "https" proxy: it always verifies the proxy's certificate and host name. */
static struct tazu_tls_connection_options *
s_default_proxy_tls_options(struct tazu_allocator *allocator, struct tazu_byte_cursor proxy_host) {
    struct tazu_string *no_verify = tazu_get_env(allocator, "TAZU_PROXY_NO_VERIFY_PEER");
    if (no_verify != NULL) {
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_CONNECTION,
            "static: TAZU_PROXY_NO_VERIFY_PEER is ignored: the proxy's certificate is always verified; pass "
            "tls_options in the environment settings for other trust.");
        tazu_string_destroy(no_verify);
    }
    struct tazu_tls_ctx_options ctx_options;
    tazu_tls_ctx_options_init_default_client(&ctx_options, allocator);
    struct tazu_tls_ctx *ctx = tazu_tls_client_ctx_new(allocator, &ctx_options);
    tazu_tls_ctx_options_clean_up(&ctx_options);
    if (ctx == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "Failed to create default TLS context.");
        return NULL;
    }
    struct tazu_tls_connection_options *options = tazu_mem_calloc(allocator, 1, sizeof(*options));
    tazu_tls_connection_options_init_from_ctx(options, ctx);
    tazu_tls_ctx_release(ctx);
    /* The name checked is the proxy's, as this TLS session ends at the proxy; the target has its
       own TLS options. */
    if (tazu_tls_connection_options_set_server_name(options, allocator, &proxy_host)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "Failed set server name for TLS connection options.");
        tazu_http_proxy_destroy_tls_options(allocator, options);
        return NULL;
    }
    return options;
}

/* Percent-decoded user information, wiped by the caller. */
static int s_decode_userinfo(struct tazu_byte_buf *out, struct tazu_allocator *allocator, struct tazu_byte_cursor in) {
    /* Decoding does not make text longer, so in.len is enough: %40 takes three bytes and gives
       one. An empty part still gets one byte of capacity. The buffer may hold memory even if
       decoding fails, so the caller cleans it up in either case. */
    tazu_byte_buf_init(out, allocator, in.len > 0 ? in.len : 1);
    return tazu_byte_buf_append_decoding_uri(out, &in);
}

static int s_connect_via_environment(const struct tazu_http_client_connection_options *options) {
    struct tazu_allocator *allocator = options->allocator != NULL ? options->allocator : tazu_default_allocator();
    bool is_tls_connection = options->tls_options != NULL;
    struct tazu_string *proxy_uri = s_proxy_from_environment(allocator, is_tls_connection);
    if (proxy_uri == NULL) {
        return tazu_http_client_connect_internal(options, NULL);
    }

    int result = -1;
    struct tazu_uri uri;
    struct tazu_byte_buf user = {0};
    struct tazu_byte_buf password = {0};
    struct tazu_tls_connection_options *default_tls = NULL;
    struct tazu_http_proxy_strategy *strategy = NULL;
    struct tazu_byte_cursor uri_text = tazu_byte_cursor_from_string(proxy_uri);
    if (tazu_uri_init_parse(&uri, allocator, &uri_text)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "Could not parse found proxy URI.");
        goto done;
    }
    bool is_https_proxy = tazu_byte_cursor_eq_c_str_ignore_case(&uri.scheme, "https");
    /* proxy_ev_settings must not be NULL once a variable is found. With a legacy type, a target
       with TLS gives a tunnel and a plain one forwarding. */
    enum tazu_http_proxy_connection_type type =
        tazu_http_proxy_resolve_connection_type(options->proxy_ev_settings->connection_type, is_tls_connection);

    /* A URI without a port gets the usual one of the proxy's scheme, 443 for https and 80
       otherwise. The host only views uri, which has to live until the connect call returns. */
    struct tazu_http_proxy_options proxy_options = {
        .connection_type = type,
        .host = uri.host_name,
        .port = uri.port != 0 ? uri.port : (is_https_proxy ? 443 : 80),
    };
    if (is_https_proxy) {
        /* The user's own TLS options for the proxy win; only the default ones made here are freed
           at done. */
        proxy_options.tls_options = options->proxy_ev_settings->tls_options;
        if (proxy_options.tls_options == NULL) {
            default_tls = s_default_proxy_tls_options(allocator, uri.host_name);
            if (default_tls == NULL) {
                goto done;
            }
            proxy_options.tls_options = default_tls;
        }
    }
    /* User information is used only if it has a password. It is decoded first, because reserved
       characters are percent-encoded in the URI but not in the credentials the strategy takes. */
    if (uri.password.len > 0) {
        if (s_decode_userinfo(&user, allocator, uri.user) || s_decode_userinfo(&password, allocator, uri.password)) {
            goto done;
        }
        struct tazu_http_proxy_strategy_basic_auth_options basic = {
            .proxy_connection_type = type,
            .user_name = tazu_byte_cursor_from_buf(&user),
            .password = tazu_byte_cursor_from_buf(&password),
        };
        strategy = tazu_http_proxy_strategy_new_basic_auth(allocator, &basic);
        if (strategy == NULL) {
            goto done;
        }
        proxy_options.proxy_strategy = strategy;
    }

    struct tazu_http_client_connection_options with_proxy = *options;
    with_proxy.proxy_options = &proxy_options;
    with_proxy.proxy_ev_settings = NULL;
    /* By the time this returns, the attempt has copied the host and TLS options and taken its own
       reference to the strategy, so the locals behind proxy_options can be released below even
       though the connection is still being made. */
    result = s_connect_with_proxy_options(&with_proxy);

done:
    tazu_http_proxy_strategy_release(strategy);
    tazu_http_proxy_destroy_tls_options(allocator, default_tls);
    tazu_byte_buf_clean_up_secure(&user);
    tazu_byte_buf_clean_up_secure(&password);
    tazu_uri_clean_up(&uri);
    /* The value may carry a password. */
    if (proxy_uri != NULL) {
        memset((void *)tazu_string_bytes(proxy_uri), 0, proxy_uri->len);
        tazu_string_destroy(proxy_uri);
    }
    return result;
}

/* Explicit proxy options win over the environment, which is then not read at all. options itself
   must not be NULL. */
int tazu_http_client_connect_via_proxy(const struct tazu_http_client_connection_options *options) {
    if (options->proxy_options == NULL) {
        return s_connect_via_environment(options);
    }
    return s_connect_with_proxy_options(options);
}

/* ---- raw channels through a tunnel ---- */

int tazu_http_proxy_new_socket_channel(
    struct tazu_socket_channel_bootstrap_options *channel_options,
    const struct tazu_http_proxy_options *proxy_options) {
    if (channel_options == NULL || proxy_options == NULL || channel_options->bootstrap == NULL ||
        channel_options->host_name == NULL || channel_options->setup_callback == NULL ||
        channel_options->shutdown_callback == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* A raw protocol has no HTTP requests that a forwarding proxy could pass on. LEGACY is refused
       as well, even though TLS to the target would resolve it to a tunnel. */
    if (proxy_options->connection_type != TAZU_HPCT_HTTP_TUNNEL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_PROXY_NEGOTIATION,
            "Creating a raw protocol channel through an http proxy requires a tunneling proxy configuration");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (channel_options->tls_options == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_PROXY_NEGOTIATION,
            "Creating a raw protocol channel through an http proxy requires tls to the endpoint");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct tazu_allocator *allocator = tazu_default_allocator();
    struct tazu_http_proxy_config *config =
        tazu_http_proxy_config_new_tunneling_from_proxy_options(allocator, proxy_options);
    if (config == NULL) {
        return -1;
    }
    /* The HTTP callbacks stay NULL, and that is how s_finish_tunnel knows not to put an HTTP
       connection on the channel. s_connect_with_proxy_options, which requires on_setup, is not
       used on this path. */
    struct tazu_http_client_connection_options options = {
        .self_size = sizeof(options),
        .allocator = allocator,
        .bootstrap = channel_options->bootstrap,
        .host_name = tazu_byte_cursor_from_c_str(channel_options->host_name),
        .port = channel_options->port,
        .socket_options = channel_options->socket_options,
        .tls_options = channel_options->tls_options,
        .manual_window_management = channel_options->enable_read_back_pressure,
        .user_data = channel_options->user_data,
        .requested_event_loop = channel_options->requested_event_loop,
        .host_resolution_config = channel_options->host_resolution_override_config,
    };
    struct tazu_http_proxy_user_data *user_data = s_user_data_new(allocator, &options, config, NULL);
    if (user_data == NULL) {
        return -1;
    }
    /* Has to be set before the connect call, whose callbacks report through these fields. */
    user_data->original_channel_on_setup = channel_options->setup_callback;
    user_data->original_channel_on_shutdown = channel_options->shutdown_callback;
    if (s_connect_tunnelling_with(user_data)) {
        /* The user learns of this failure from the return value, not from a callback. Destroying
           the context frees config too. */
        s_user_data_destroy(user_data);
        return -1;
    }
    return 0;
}
