/* The client bootstrap: resolving the host, trying its addresses, and setting up the channel of the connection that
 * succeeds. */

#include <tazu/io/channel_bootstrap.h>

#include "channel_bootstrap_private.h"

#include <tazu/common/atomics.h>
#include <tazu/common/logging.h>

#include <stdio.h>
#include <string.h>

static void s_client_bootstrap_on_zero(void *object) {
    struct tazu_client_bootstrap *bootstrap = object;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: bootstrap destroying", (void *)bootstrap);
    tazu_client_bootstrap_shutdown_complete_fn *on_shutdown_complete = bootstrap->on_shutdown_complete;
    void *user_data = bootstrap->user_data;
    tazu_event_loop_group_release(bootstrap->event_loop_group);
    tazu_host_resolver_release(bootstrap->host_resolver);
    tazu_mem_release(bootstrap->allocator, bootstrap);
    if (on_shutdown_complete != NULL) {
        on_shutdown_complete(user_data);
    }
}

struct tazu_client_bootstrap *
tazu_client_bootstrap_new(struct tazu_allocator *allocator, const struct tazu_client_bootstrap_options *options) {
    TAZU_FATAL_ASSERT(options->event_loop_group);
    TAZU_FATAL_ASSERT(options->host_resolver);
    struct tazu_client_bootstrap *bootstrap = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_client_bootstrap));
    TAZU_LOGF_INFO(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: Initializing client bootstrap with event-loop group %p",
        (void *)bootstrap,
        (void *)options->event_loop_group);
    bootstrap->allocator = allocator;
    bootstrap->event_loop_group = tazu_event_loop_group_acquire(options->event_loop_group);
    bootstrap->host_resolver = tazu_host_resolver_acquire(options->host_resolver);
    bootstrap->host_resolver_config = options->host_resolution_config
                                          ? *options->host_resolution_config
                                          : tazu_host_resolver_init_default_resolution_config();
    bootstrap->on_shutdown_complete = options->on_shutdown_complete;
    bootstrap->user_data = options->user_data;
    tazu_ref_count_init(&bootstrap->ref_count, bootstrap, s_client_bootstrap_on_zero);
    return bootstrap;
}

struct tazu_client_bootstrap *tazu_client_bootstrap_acquire(struct tazu_client_bootstrap *bootstrap) {
    if (bootstrap != NULL) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: acquiring bootstrap reference", (void *)bootstrap);
        tazu_ref_count_acquire(&bootstrap->ref_count);
    }
    return bootstrap;
}

void tazu_client_bootstrap_release(struct tazu_client_bootstrap *bootstrap) {
    if (bootstrap != NULL) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: releasing bootstrap reference", (void *)bootstrap);
        tazu_ref_count_release(&bootstrap->ref_count);
    }
}

int tazu_client_bootstrap_set_alpn_callback(
    struct tazu_client_bootstrap *bootstrap, tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated) {
    TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Setting ALPN callback", (void *)bootstrap);
    bootstrap->on_protocol_negotiated = on_protocol_negotiated;
    return 0;
}

/* One connection request. References: one for the request (released by the set-up report), one per running attempt
 * or connect (the winner's passes to its channel), one per cross-loop report. */
struct client_connection_args {
    struct tazu_client_bootstrap *bootstrap;
    tazu_client_bootstrap_on_channel_event_fn *creation_callback;
    tazu_client_bootstrap_on_channel_event_fn *setup_callback;
    tazu_client_bootstrap_on_channel_event_fn *shutdown_callback;
    struct tazu_channel *channel;
    struct tazu_socket *socket;
    /* With TLS: the options the handler gets, whose user data is |tls_route|, which leads back to this record. */
    struct tazu_bootstrap_tls_forwarding tls;
    struct tazu_bootstrap_tls_route tls_route;
    tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated;
    bool use_tls;
    struct tazu_socket_options outgoing_options;
    uint32_t outgoing_port;
    struct tazu_string *host_name;
    void *user_data;
    uint8_t addresses_count;
    uint8_t failed_count;
    bool connection_chosen;
    bool setup_called;
    bool enable_read_back_pressure;
    struct tazu_event_loop *requested_event_loop;
    struct tazu_event_loop *connect_loop; /* all attempts of one request run on it */
    struct tazu_atomic_var ref_count;
};

static void s_client_connection_args_acquire(struct client_connection_args *args) {
    tazu_atomic_fetch_add(&args->ref_count, 1);
}

static void s_client_connection_args_release(struct client_connection_args *args) {
    if (tazu_atomic_fetch_sub(&args->ref_count, 1) != 1) {
        return;
    }
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    tazu_client_bootstrap_release(args->bootstrap);
    tazu_string_destroy(args->host_name);
    if (args->use_tls) {
        tazu_tls_connection_options_clean_up(&args->tls.options);
    }
    tazu_mem_release(allocator, args);
}

static void s_connection_args_setup_callback_direct(
    struct client_connection_args *args, int error_code, struct tazu_channel *channel) {
    TAZU_FATAL_ASSERT(
        (args->requested_event_loop == NULL) || tazu_event_loop_thread_is_callers_thread(args->requested_event_loop));
    TAZU_FATAL_ASSERT(!args->setup_called);
    args->setup_callback(args->bootstrap, error_code, error_code == 0 ? channel : NULL, args->user_data);
    args->setup_called = true;
    if (error_code) {
        args->shutdown_callback = NULL;
    }
    s_client_connection_args_release(args);
}

struct setup_callback_task {
    struct tazu_allocator *allocator;
    struct client_connection_args *args;
    int error_code;
    struct tazu_channel *channel;
    struct tazu_task task;
};

static void s_setup_callback_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct setup_callback_task *report = arg;
    if (status == TAZU_TASK_STATUS_RUN_READY) {
        s_connection_args_setup_callback_direct(report->args, report->error_code, report->channel);
    }
    s_client_connection_args_release(report->args);
    if (report->channel != NULL) {
        tazu_channel_release_hold(report->channel);
    }
    tazu_mem_release(report->allocator, report);
}

static void
s_connection_args_setup_callback(struct client_connection_args *args, int error_code, struct tazu_channel *channel) {
    if (args->requested_event_loop == NULL || tazu_event_loop_thread_is_callers_thread(args->requested_event_loop)) {
        s_connection_args_setup_callback_direct(args, error_code, channel);
        return;
    }
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    struct setup_callback_task *report = tazu_mem_calloc(allocator, 1, sizeof(struct setup_callback_task));
    report->allocator = allocator;
    report->args = args;
    report->error_code = error_code;
    report->channel = channel;
    s_client_connection_args_acquire(args);
    if (channel != NULL) {
        tazu_channel_acquire_hold(channel);
    }
    tazu_task_init(&report->task, s_setup_callback_task, report, "safe connection args setup callback");
    tazu_event_loop_schedule_task_now(args->requested_event_loop, &report->task);
}

static void s_on_client_channel_on_shutdown(struct tazu_channel *channel, int error_code, void *user_data) {
    struct client_connection_args *args = user_data;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: channel %p shutdown with error %d.",
        (void *)args->bootstrap,
        (void *)channel,
        error_code);
    if (args->setup_called) {
        if (args->shutdown_callback != NULL) {
            args->shutdown_callback(args->bootstrap, error_code, channel, args->user_data);
        }
    } else {
        s_connection_args_setup_callback(args, error_code ? error_code : TAZU_ERROR_UNKNOWN, NULL);
    }
    tazu_bootstrap_destroy_channel_and_socket(args->bootstrap->allocator, channel, args->socket);
    args->socket = NULL;
    s_client_connection_args_release(args);
}

static void s_client_on_negotiated(void *connection, struct tazu_channel *channel) {
    s_connection_args_setup_callback(connection, 0, channel);
}

static void s_on_client_channel_on_setup_completed(struct tazu_channel *channel, int error_code, void *user_data) {
    struct client_connection_args *args = user_data;
    if (error_code) {
        goto on_error;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: channel %p setup succeeded: bootstrapping.",
        (void *)args->bootstrap,
        (void *)channel);
    if (tazu_bootstrap_install_socket_handler(args->bootstrap, args->bootstrap->allocator, channel, args->socket)) {
        error_code = tazu_last_error();
        goto on_error;
    }
    if (!args->use_tls) {
        s_connection_args_setup_callback(args, 0, channel);
        return;
    }
    /* With TLS, set-up is reported by the negotiation result, not here. */
    struct tazu_channel_handler *tls_handler = tazu_bootstrap_install_tls_stack(
        args->bootstrap,
        args->bootstrap->allocator,
        channel,
        &args->tls.options,
        args->on_protocol_negotiated,
        args->user_data,
        false);
    if (tls_handler == NULL || tazu_tls_client_handler_start_negotiation(tls_handler)) {
        error_code = tazu_last_error();
        goto on_error;
    }
    return;

on_error:
    TAZU_LOGF_ERROR(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: channel %p setup failed with error %d.",
        (void *)args->bootstrap,
        (void *)channel,
        error_code);
    tazu_channel_shutdown(channel, error_code);
}

static void s_record_bad_address(struct client_connection_args *args, struct tazu_socket *socket) {
    if (socket->options.domain != TAZU_SOCKET_IPV4 && socket->options.domain != TAZU_SOCKET_IPV6) {
        return;
    }
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    struct tazu_host_address address = {
        .allocator = allocator,
        .host = args->host_name,
        .address = tazu_string_new_from_c_str(allocator, socket->remote_endpoint.address),
        .record_type =
            socket->options.domain == TAZU_SOCKET_IPV6 ? TAZU_ADDRESS_RECORD_TYPE_AAAA : TAZU_ADDRESS_RECORD_TYPE_A,
    };
    if (address.address == NULL) {
        return;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: recording bad address %s.",
        (void *)args->bootstrap,
        socket->remote_endpoint.address);
    tazu_host_resolver_record_connection_failure(args->bootstrap->host_resolver, &address);
    tazu_string_destroy((struct tazu_string *)address.address);
}

static void s_on_client_connection_established(struct tazu_socket *socket, int error_code, void *user_data) {
    struct client_connection_args *args = user_data;
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: client connection on socket %p completed with error %d.",
        (void *)args->bootstrap,
        (void *)socket,
        error_code);
    if (error_code) {
        args->failed_count++;
        s_record_bad_address(args, socket);
    } else if (!args->connection_chosen) {
        args->connection_chosen = true;
        args->socket = socket;
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_CHANNEL_BOOTSTRAP,
            "id=%p: Successful connection, creating a new channel using socket %p.",
            (void *)args->bootstrap,
            (void *)socket);
        struct tazu_channel_options channel_options = {
            .event_loop = tazu_socket_get_event_loop(socket),
            .on_setup_completed = s_on_client_channel_on_setup_completed,
            .on_shutdown_completed = s_on_client_channel_on_shutdown,
            .setup_user_data = args,
            .shutdown_user_data = args,
            .enable_read_back_pressure = args->enable_read_back_pressure,
        };
        args->channel = tazu_channel_new(allocator, &channel_options);
        if (args->channel == NULL) {
            int error = tazu_last_error();
            tazu_socket_clean_up(socket);
            tazu_mem_release(allocator, socket);
            args->socket = NULL;
            args->failed_count++;
            if (args->failed_count == args->addresses_count) {
                s_connection_args_setup_callback(args, error, NULL);
            }
            s_client_connection_args_release(args);
            return;
        }
        if (args->creation_callback != NULL) {
            args->creation_callback(args->bootstrap, 0, args->channel, args->user_data);
        }
        /* This connect's reference now belongs to the channel; its shutdown releases it. */
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: releasing socket %p either because we already have a successful connection or because it errored "
        "out.",
        (void *)args->bootstrap,
        (void *)socket);
    tazu_socket_close(socket);
    tazu_socket_clean_up(socket);
    tazu_mem_release(allocator, socket);
    if (error_code && args->failed_count == args->addresses_count) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_CHANNEL_BOOTSTRAP,
            "id=%p: Connection failed with error_code %d.",
            (void *)args->bootstrap,
            error_code);
        s_connection_args_setup_callback(args, error_code, NULL);
    }
    s_client_connection_args_release(args);
}

struct connection_attempt {
    struct tazu_allocator *allocator;
    struct tazu_task task;
    struct tazu_socket_endpoint endpoint;
    struct tazu_socket_options options;
    struct tazu_host_address host_address;
    struct client_connection_args *args;
    struct tazu_event_loop *loop;
};

static void s_attempt_connection(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct connection_attempt *attempt = arg;
    struct client_connection_args *args = attempt->args;
    int error = TAZU_IO_EVENT_LOOP_SHUTDOWN;
    if (status == TAZU_TASK_STATUS_RUN_READY) {
        struct tazu_socket *socket = tazu_mem_calloc(attempt->allocator, 1, sizeof(struct tazu_socket));
        if (tazu_socket_init(socket, attempt->allocator, &attempt->options)) {
            error = tazu_last_error();
            tazu_mem_release(attempt->allocator, socket);
        } else if (tazu_socket_connect(
                       socket, &attempt->endpoint, attempt->loop, s_on_client_connection_established, args)) {
            error = tazu_last_error();
            tazu_host_resolver_record_connection_failure(args->bootstrap->host_resolver, &attempt->host_address);
            tazu_socket_clean_up(socket);
            tazu_mem_release(attempt->allocator, socket);
        } else {
            /* The attempt's reference now belongs to the connect. */
            tazu_host_address_clean_up(&attempt->host_address);
            tazu_mem_release(attempt->allocator, attempt);
            return;
        }
    }
    args->failed_count++;
    if (args->failed_count == args->addresses_count) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_CHANNEL_BOOTSTRAP,
            "id=%p: Last attempt failed to create socket with error %d",
            (void *)args->bootstrap,
            error);
        s_connection_args_setup_callback(args, error, NULL);
    } else {
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_CHANNEL_BOOTSTRAP,
            "id=%p: Socket connect attempt %d/%d failed with error %d. More attempts ongoing...",
            (void *)args->bootstrap,
            (int)args->failed_count,
            (int)args->addresses_count,
            error);
    }
    s_client_connection_args_release(args);
    tazu_host_address_clean_up(&attempt->host_address);
    tazu_mem_release(attempt->allocator, attempt);
}

/* A resolution failure is reported from the connect loop, like every other set-up report. */
struct resolution_failure {
    struct tazu_allocator *allocator;
    struct client_connection_args *args;
    int error_code;
    struct tazu_task task;
};

static void s_resolution_failure_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct resolution_failure *failure = arg;
    s_connection_args_setup_callback(failure->args, failure->error_code, NULL);
    tazu_mem_release(failure->allocator, failure);
}

static void s_report_resolution_failure(struct client_connection_args *args, int error_code) {
    TAZU_LOGF_ERROR(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: dns resolution failed, or all socket connections to the endpoint failed.",
        (void *)args->bootstrap);
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    struct resolution_failure *failure = tazu_mem_calloc(allocator, 1, sizeof(struct resolution_failure));
    failure->allocator = allocator;
    failure->args = args;
    failure->error_code = error_code ? error_code : TAZU_IO_DNS_QUERY_FAILED;
    tazu_task_init(&failure->task, s_resolution_failure_task, failure, "bootstrap_resolution_failure");
    tazu_event_loop_schedule_task_now(args->connect_loop, &failure->task);
}

static void s_on_host_resolved(
    struct tazu_host_resolver *resolver,
    const struct tazu_string *host_name,
    int err_code,
    const struct tazu_array_list *host_addresses,
    void *user_data) {
    (void)resolver;
    (void)host_name;
    struct client_connection_args *args = user_data;
    if (err_code || host_addresses == NULL || tazu_array_list_length(host_addresses) == 0) {
        s_report_resolution_failure(args, err_code);
        return;
    }
    size_t count = tazu_array_list_length(host_addresses);
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: dns resolution completed. Kicking off connections on %llu addresses. First one back wins.",
        (void *)args->bootstrap,
        (unsigned long long)count);
    if (count > UINT8_MAX) {
        count = UINT8_MAX;
    }
    args->addresses_count = (uint8_t)count;
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    struct connection_attempt *attempts[UINT8_MAX];
    for (size_t i = 0; i < count; ++i) {
        struct tazu_host_address *address = NULL;
        tazu_array_list_get_at_ptr(host_addresses, (void **)&address, i);
        struct connection_attempt *attempt = tazu_mem_calloc(allocator, 1, sizeof(struct connection_attempt));
        if (tazu_host_address_copy(address, &attempt->host_address)) {
            int error = tazu_last_error();
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_CHANNEL_BOOTSTRAP,
                "id=%p: failed to allocate connection task data: err=%d",
                (void *)args->bootstrap,
                error);
            tazu_mem_release(allocator, attempt);
            for (size_t j = 0; j < i; ++j) {
                tazu_host_address_clean_up(&attempts[j]->host_address);
                tazu_mem_release(allocator, attempts[j]);
            }
            s_report_resolution_failure(args, error);
            return;
        }
        attempt->allocator = allocator;
        attempt->args = args;
        attempt->loop = args->connect_loop;
        attempt->options = args->outgoing_options;
        attempt->options.domain =
            address->record_type == TAZU_ADDRESS_RECORD_TYPE_AAAA ? TAZU_SOCKET_IPV6 : TAZU_SOCKET_IPV4;
        snprintf(
            attempt->endpoint.address, sizeof(attempt->endpoint.address), "%s", tazu_string_c_str(address->address));
        attempt->endpoint.port = args->outgoing_port;
        tazu_task_init(&attempt->task, s_attempt_connection, attempt, "attempt_connection");
        attempts[i] = attempt;
    }
    for (size_t i = 0; i < count; ++i) {
        s_client_connection_args_acquire(args);
    }
    for (size_t i = 0; i < count; ++i) {
        tazu_event_loop_schedule_task_now(args->connect_loop, &attempts[i]->task);
    }
}

static bool s_loop_in_group(struct tazu_event_loop_group *group, struct tazu_event_loop *loop) {
    size_t count = tazu_event_loop_group_get_loop_count(group);
    for (size_t i = 0; i < count; ++i) {
        if (tazu_event_loop_group_get_loop_at(group, i) == loop) {
            return true;
        }
    }
    return false;
}

int tazu_client_bootstrap_new_socket_channel(struct tazu_socket_channel_bootstrap_options *options) {
    struct tazu_client_bootstrap *bootstrap = options->bootstrap;
    TAZU_FATAL_ASSERT(options->setup_callback);
    TAZU_FATAL_ASSERT(options->shutdown_callback);
    TAZU_FATAL_ASSERT(bootstrap);
    TAZU_FATAL_ASSERT(options->socket_options != NULL);
    TAZU_FATAL_ASSERT(options->tls_options == NULL || options->socket_options->type == TAZU_SOCKET_STREAM);
    tazu_io_fatal_assert_library_initialized();
    if (options->requested_event_loop != NULL &&
        !s_loop_in_group(bootstrap->event_loop_group, options->requested_event_loop)) {
        return tazu_raise_error(TAZU_ERROR_IO_PINNED_EVENT_LOOP_MISMATCH);
    }
    struct tazu_allocator *allocator = bootstrap->allocator;
    struct client_connection_args *args = tazu_mem_calloc(allocator, 1, sizeof(struct client_connection_args));
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: attempting to initialize a new client channel to %s:%u",
        (void *)bootstrap,
        options->host_name,
        options->port);
    tazu_atomic_init_int(&args->ref_count, 1);
    args->bootstrap = tazu_client_bootstrap_acquire(bootstrap);
    args->creation_callback = options->creation_callback;
    args->setup_callback = options->setup_callback;
    args->shutdown_callback = options->shutdown_callback;
    args->outgoing_options = *options->socket_options;
    args->outgoing_port = options->port;
    args->user_data = options->user_data;
    args->enable_read_back_pressure = options->enable_read_back_pressure;
    args->requested_event_loop = options->requested_event_loop;
    if (options->tls_options != NULL) {
        args->on_protocol_negotiated = bootstrap->on_protocol_negotiated;
        if (tazu_bootstrap_tls_forwarding_init(
                &args->tls,
                options->tls_options,
                bootstrap,
                args->on_protocol_negotiated != NULL,
                s_client_on_negotiated)) {
            goto on_error;
        }
        args->use_tls = true;
        args->tls_route = (struct tazu_bootstrap_tls_route){.forwarding = &args->tls, .connection = args};
        args->tls.options.user_data = &args->tls_route;
    }
    args->connect_loop = options->requested_event_loop
                             ? options->requested_event_loop
                             : tazu_event_loop_group_get_next_loop(bootstrap->event_loop_group);
    args->host_name = tazu_string_new_from_c_str(allocator, options->host_name);
    if (args->host_name == NULL || args->connect_loop == NULL) {
        goto on_error;
    }

    if (options->socket_options->domain == TAZU_SOCKET_IPV4 || options->socket_options->domain == TAZU_SOCKET_IPV6) {
        const struct tazu_host_resolution_config *config = options->host_resolution_override_config
                                                               ? options->host_resolution_override_config
                                                               : &bootstrap->host_resolver_config;
        if (tazu_host_resolver_resolve_host(
                bootstrap->host_resolver, args->host_name, s_on_host_resolved, config, args)) {
            goto on_error;
        }
        return 0;
    }

    size_t host_len = strlen(options->host_name);
    if (host_len >= TAZU_ADDRESS_MAX_LEN) {
        tazu_raise_error(TAZU_IO_SOCKET_INVALID_ADDRESS);
        goto on_error;
    }
    struct tazu_socket_endpoint endpoint;
    memset(&endpoint, 0, sizeof(endpoint));
    memcpy(endpoint.address, options->host_name, host_len);
    endpoint.port = options->socket_options->domain == TAZU_SOCKET_VSOCK ? options->port : 0;
    struct tazu_socket *socket = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_socket));
    if (tazu_socket_init(socket, allocator, options->socket_options)) {
        tazu_mem_release(allocator, socket);
        goto on_error;
    }
    args->addresses_count = 1;
    s_client_connection_args_acquire(args);
    if (tazu_socket_connect(socket, &endpoint, args->connect_loop, s_on_client_connection_established, args)) {
        int error = tazu_last_error();
        tazu_socket_clean_up(socket);
        tazu_mem_release(allocator, socket);
        s_client_connection_args_release(args);
        tazu_raise_error(error);
        goto on_error;
    }
    return 0;

on_error:;
    int error = tazu_last_error();
    s_client_connection_args_release(args);
    return tazu_raise_error(error);
}
