/* The server bootstrap: a listener whose accepted connections each get a channel of their own. */

#include <tazu/io/channel_bootstrap.h>

#include "channel_bootstrap_private.h"

#include <tazu/common/atomics.h>
#include <tazu/common/logging.h>

#include <string.h>

#define S_LISTEN_BACKLOG 1024

/* Runs when the last bootstrap reference goes. Listeners hold one through their args, so it cannot
   run while a listener or one of its connections remains. */
static void s_server_bootstrap_on_zero(void *object) {
    struct tazu_server_bootstrap *bootstrap = object;
    tazu_event_loop_group_release(bootstrap->event_loop_group);
    tazu_mem_release(bootstrap->allocator, bootstrap);
}

/* The caller owns the first reference, and the bootstrap takes its own on the event loop group. */
struct tazu_server_bootstrap *
tazu_server_bootstrap_new(struct tazu_allocator *allocator, struct tazu_event_loop_group *el_group) {
    struct tazu_server_bootstrap *bootstrap = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_server_bootstrap));
    TAZU_LOGF_INFO(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: Initializing server bootstrap with event-loop group %p",
        (void *)bootstrap,
        (void *)el_group);
    bootstrap->allocator = allocator;
    bootstrap->event_loop_group = tazu_event_loop_group_acquire(el_group);
    tazu_ref_count_init(&bootstrap->ref_count, bootstrap, s_server_bootstrap_on_zero);
    return bootstrap;
}

/* Returns its argument, null included, so it can be used directly in an assignment. */
struct tazu_server_bootstrap *tazu_server_bootstrap_acquire(struct tazu_server_bootstrap *bootstrap) {
    if (bootstrap != NULL) {
        tazu_ref_count_acquire(&bootstrap->ref_count);
    }
    return bootstrap;
}

void tazu_server_bootstrap_release(struct tazu_server_bootstrap *bootstrap) {
    if (bootstrap != NULL) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: releasing server bootstrap reference", (void *)bootstrap);
        tazu_ref_count_release(&bootstrap->ref_count);
    }
}

/* Affects only listeners created afterwards, because each listener copies the callback when it is
   made. */
int tazu_server_bootstrap_set_alpn_callback(
    struct tazu_server_bootstrap *bootstrap, tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated) {
    TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: Setting ALPN callback", (void *)bootstrap);
    bootstrap->on_protocol_negotiated = on_protocol_negotiated;
    return 0;
}

/* One record per listener, shared by all of its connections. It outlives the listening socket for
   as long as any accepted connection still holds a reference. */
struct server_connection_args {
    struct tazu_server_bootstrap *bootstrap;
    struct tazu_socket listener; /* first, so the caller's handle leads back to the record */
    tazu_server_bootstrap_on_accept_channel_setup_fn *incoming_callback;
    tazu_server_bootstrap_on_accept_channel_shutdown_fn *shutdown_callback;
    tazu_server_bootstrap_on_server_listener_destroy_fn *destroy_callback;
    /* As on the client; each connection's handler gets the route in its own record as user data. */
    struct tazu_bootstrap_tls_forwarding tls;
    tazu_channel_on_protocol_negotiated_fn *on_protocol_negotiated;
    /* Embedded so that destroying the listener needs no allocation. It uses up the listener's own
       reference, so it may be scheduled only once. */
    struct tazu_task listener_destroy_task;
    void *user_data;
    bool use_tls;
    bool enable_read_back_pressure;
    /* One reference for the listener, plus one for each connection from its accept callback until
       its failure or shutdown has been reported. */
    struct tazu_atomic_var ref_count;
};

/* One record per accepted connection, passed as user data to both channel callbacks. It is freed
   on whichever path ends the connection. */
struct server_channel_data {
    struct tazu_socket *socket;
    struct server_connection_args *server_connection_args;
    struct tazu_bootstrap_tls_route tls_route;
    /* Records whether the user has been told about this connection, which decides whether shutdown
       goes to shutdown_callback or to incoming_callback. */
    bool incoming_called;
};

static void s_server_connection_args_acquire(struct server_connection_args *args) {
    tazu_atomic_fetch_add(&args->ref_count, 1);
}

/* The last release reports the listener as destroyed, then frees the record. The destroy callback
   therefore comes only after every connection of the listener has finished. */
static void s_server_connection_args_release(struct server_connection_args *args) {
    if (tazu_atomic_fetch_sub(&args->ref_count, 1) != 1) {
        return;
    }
    /* Kept in a local because the record is freed through the bootstrap's allocator, and the
       bootstrap reference can go only after that. */
    struct tazu_server_bootstrap *bootstrap = args->bootstrap;
    if (args->destroy_callback != NULL) {
        args->destroy_callback(bootstrap, args->user_data);
    }
    /* Set only once the TLS options were initialised, so a listener that failed earlier does not
       clean up options it never had. */
    if (args->use_tls) {
        tazu_tls_connection_options_clean_up(&args->tls.options);
    }
    tazu_mem_release(bootstrap->allocator, args);
    tazu_server_bootstrap_release(bootstrap);
}

/* Ends a connection whose channel was set up, and is also where failures after setup get reported.
   The user callback runs before the channel is destroyed, since it may be handed the channel
   pointer. */
static void s_on_server_channel_on_shutdown(struct tazu_channel *channel, int error_code, void *user_data) {
    struct server_channel_data *data = user_data;
    struct server_connection_args *args = data->server_connection_args;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: channel %p shutdown with error %d.",
        (void *)args->bootstrap,
        (void *)channel,
        error_code);
    if (data->incoming_called) {
        args->shutdown_callback(args->bootstrap, error_code, channel, args->user_data);
    } else {
        /* The connection was never announced, so the user gets one failed incoming call instead of
           a shutdown. A shutdown with error 0 is reported as TAZU_ERROR_UNKNOWN, so a null channel
           never comes with a success code. */
        args->incoming_callback(args->bootstrap, error_code ? error_code : TAZU_ERROR_UNKNOWN, NULL, args->user_data);
        data->incoming_called = true;
    }
    /* Read now because the last release below may free both the args and the bootstrap. */
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    tazu_bootstrap_destroy_channel_and_socket(allocator, channel, data->socket);
    tazu_mem_release(allocator, data);
    s_server_connection_args_release(args);
}

/* Registered with the TLS forwarding when the listener is created. It makes the successful
   incoming call that s_on_server_channel_on_setup_completed leaves open for TLS connections. */
static void s_server_on_negotiated(void *connection, struct tazu_channel *channel) {
    struct server_channel_data *data = connection;
    struct server_connection_args *args = data->server_connection_args;
    args->incoming_callback(args->bootstrap, 0, channel, args->user_data);
    data->incoming_called = true;
}

/* Fills a new channel with its handlers. Without TLS the connection is announced here; with TLS
   that waits for negotiation. Once setup has succeeded, failures only start a channel shutdown and
   leave reporting and freeing to the shutdown callback. */
static void s_on_server_channel_on_setup_completed(struct tazu_channel *channel, int error_code, void *user_data) {
    struct server_channel_data *data = user_data;
    struct server_connection_args *args = data->server_connection_args;
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    if (error_code) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_CHANNEL_BOOTSTRAP,
            "id=%p: channel %p setup failed with error %d.",
            (void *)args->bootstrap,
            (void *)channel,
            error_code);
        /* Everything is released here, as this path does not count on a shutdown callback for a
           channel whose setup failed. */
        tazu_bootstrap_destroy_channel_and_socket(allocator, channel, data->socket);
        args->incoming_callback(args->bootstrap, error_code, NULL, args->user_data);
        tazu_mem_release(allocator, data);
        s_server_connection_args_release(args);
        return;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: channel %p setup succeeded: bootstrapping.",
        (void *)args->bootstrap,
        (void *)channel);
    if (tazu_bootstrap_install_socket_handler(args->bootstrap, allocator, channel, data->socket)) {
        /* Calling incoming_callback here as well would report the failure twice, because
           s_on_server_channel_on_shutdown does so while incoming_called is false. */
        tazu_channel_shutdown(channel, tazu_last_error());
        return;
    }
    if (!args->use_tls) {
        args->incoming_callback(args->bootstrap, 0, channel, args->user_data);
        data->incoming_called = true;
        return;
    }
    /* The handler keeps nothing of the options but their values: a shallow copy carries this connection's record. */
    struct tazu_tls_connection_options tls_options = args->tls.options;
    /* The route lives in the connection's record rather than on the stack, because negotiation
       finishes after this function has returned. */
    data->tls_route = (struct tazu_bootstrap_tls_route){.forwarding = &args->tls, .connection = data};
    tls_options.user_data = &data->tls_route;
    /* The server side waits for the peer to speak first, so a read is triggered once the handlers
       are in place. If either step fails, the channel is shut down with the last error. */
    if (tazu_bootstrap_install_tls_stack(
            args->bootstrap, allocator, channel, &tls_options, args->on_protocol_negotiated, args->user_data, true) ==
            NULL ||
        tazu_channel_trigger_read(channel)) {
        tazu_channel_shutdown(channel, tazu_last_error());
    }
    /* The incoming callback waits for the negotiation result. */
}

/* Called by the listening socket for each accepted connection or accept error. On success the new
   socket and one args reference pass to the connection's record; on failure they are released
   here, after the user has been told. */
static void s_on_server_connection_result(
    struct tazu_socket *socket, int error_code, struct tazu_socket *new_socket, void *user_data) {
    (void)socket;
    struct server_connection_args *args = user_data;
    struct tazu_allocator *allocator = args->bootstrap->allocator;
    /* Taken before any callback runs, so the args stay valid even if the user destroys the
       listener from within it. */
    s_server_connection_args_acquire(args);
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: server connection on socket %p completed with error %d.",
        (void *)args->bootstrap,
        (void *)new_socket,
        error_code);
    /* No connection record exists yet, so the reference just taken is all there is to undo. */
    if (error_code) {
        args->incoming_callback(args->bootstrap, error_code, NULL, args->user_data);
        s_server_connection_args_release(args);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: creating a new channel for incoming connection using socket %p.",
        (void *)args->bootstrap,
        (void *)new_socket);
    struct server_channel_data *data = tazu_mem_calloc(allocator, 1, sizeof(struct server_channel_data));
    /* Each connection asks the group for a loop of its own, so connections need not share the
       listener's loop. */
    struct tazu_event_loop *loop = tazu_event_loop_group_get_next_loop(args->bootstrap->event_loop_group);
    if (tazu_socket_assign_to_event_loop(new_socket, loop)) {
        goto on_error;
    }
    /* Both fields must be set before the channel is created, because its callbacks read them. */
    data->socket = new_socket;
    data->server_connection_args = args;
    struct tazu_channel_options channel_options = {
        .event_loop = loop,
        .on_setup_completed = s_on_server_channel_on_setup_completed,
        .on_shutdown_completed = s_on_server_channel_on_shutdown,
        .setup_user_data = data,
        .shutdown_user_data = data,
        .enable_read_back_pressure = args->enable_read_back_pressure,
    };
    /* The channel's loop may set it up, and even shut it down and free |data|, before tazu_channel_new returns. */
    if (tazu_channel_new(allocator, &channel_options) == NULL) {
        goto on_error;
    }
    return;

on_error:;
    /* Saved first, since the user callback and the clean-up below may overwrite the last error. */
    int error = tazu_last_error();
    args->incoming_callback(args->bootstrap, error, NULL, args->user_data);
    tazu_socket_clean_up(new_socket);
    tazu_mem_release(allocator, new_socket);
    tazu_mem_release(allocator, data);
    s_server_connection_args_release(args);
}

/* Runs on the listener's event loop. Accepting stops before the socket is cleaned up, and the
   listener's reference goes last because the socket is embedded in the record it may free. */
static void s_listener_destroy_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct server_connection_args *args = arg;
    tazu_socket_stop_accept(&args->listener);
    tazu_socket_clean_up(&args->listener);
    s_server_connection_args_release(args);
}

/* Returns the socket embedded in the listener's record, or null with an error raised. The caller
   must not free it, but hand it to tazu_server_bootstrap_destroy_socket_listener. The incoming and
   shutdown callbacks are required; the destroy callback is optional. */
struct tazu_socket *
tazu_server_bootstrap_new_socket_listener(const struct tazu_server_socket_channel_bootstrap_options *options) {
    TAZU_FATAL_ASSERT(options->incoming_callback);
    TAZU_FATAL_ASSERT(options->shutdown_callback);
    struct tazu_server_bootstrap *bootstrap = options->bootstrap;
    struct server_connection_args *args =
        tazu_mem_calloc(bootstrap->allocator, 1, sizeof(struct server_connection_args));
    TAZU_LOGF_INFO(
        TAZU_LS_IO_CHANNEL_BOOTSTRAP,
        "id=%p: attempting to initialize a new server socket listener for %s:%u",
        (void *)bootstrap,
        options->host_name,
        options->port);
    args->bootstrap = tazu_server_bootstrap_acquire(bootstrap);
    args->incoming_callback = options->incoming_callback;
    args->shutdown_callback = options->shutdown_callback;
    args->destroy_callback = options->destroy_callback;
    args->user_data = options->user_data;
    args->enable_read_back_pressure = options->enable_read_back_pressure;
    /* A snapshot, so changing the bootstrap's ALPN callback later leaves this listener as it is. */
    args->on_protocol_negotiated = bootstrap->on_protocol_negotiated;
    /* This first reference stands for the listener itself and is dropped by the destroy task or by
       the error path below. */
    tazu_atomic_init_int(&args->ref_count, 1);
    tazu_task_init(&args->listener_destroy_task, s_listener_destroy_task, args, "listener socket destroy");
    if (options->tls_options != NULL) {
        TAZU_LOGF_INFO(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: using tls on listener", (void *)bootstrap);
        if (tazu_bootstrap_tls_forwarding_init(
                &args->tls,
                options->tls_options,
                bootstrap,
                args->on_protocol_negotiated != NULL,
                s_server_on_negotiated)) {
            goto on_args_error;
        }
        args->use_tls = true;
    }

    struct tazu_event_loop *loop = tazu_event_loop_group_get_next_loop(bootstrap->event_loop_group);
    size_t host_len = strlen(options->host_name);
    /* A name that exactly fills the limit is refused too, leaving room for the terminator. Only
       the length case raises an error here; a null loop keeps whatever error is already set. */
    if (loop == NULL || host_len >= TAZU_ADDRESS_MAX_LEN) {
        if (host_len >= TAZU_ADDRESS_MAX_LEN) {
            tazu_raise_error(TAZU_IO_SOCKET_INVALID_ADDRESS);
        }
        goto on_args_error;
    }
    if (tazu_socket_init(&args->listener, bootstrap->allocator, options->socket_options)) {
        goto on_args_error;
    }
    struct tazu_socket_endpoint endpoint;
    /* The copy below leaves out the terminator, so the zeroed buffer supplies it. */
    memset(&endpoint, 0, sizeof(endpoint));
    memcpy(endpoint.address, options->host_name, host_len);
    endpoint.port = options->port;
    /* The steps run in this order and stop at the first failure. Accepting comes last because the
       accept callback may run on the loop before this function returns, and it needs the args
       complete. */
    if (tazu_socket_bind(&args->listener, &endpoint) || tazu_socket_listen(&args->listener, S_LISTEN_BACKLOG) ||
        tazu_socket_start_accept(&args->listener, loop, s_on_server_connection_result, args)) {
        goto on_socket_error;
    }
    return &args->listener;

on_socket_error:;
    int error = tazu_last_error();
    tazu_socket_clean_up(&args->listener);
    /* Cleaning up the socket may change the last error, so the saved one is raised again for the
       shared path below to read. */
    tazu_raise_error(error);
on_args_error:
    error = tazu_last_error();
    args->destroy_callback = NULL; /* never reported: the caller got NULL */
    s_server_connection_args_release(args);
    tazu_raise_error(error);
    return NULL;
}

/* Returns before the listener is gone. Existing connections carry on, and the destroy callback
   signals when the last of them has finished. */
void tazu_server_bootstrap_destroy_socket_listener(
    struct tazu_server_bootstrap *bootstrap, struct tazu_socket *listener) {
    /* Steps back from the embedded socket to its record, so the pointer must be one returned by
       tazu_server_bootstrap_new_socket_listener. */
    struct server_connection_args *args = TAZU_CONTAINER_OF(listener, struct server_connection_args, listener);
    TAZU_LOGF_DEBUG(TAZU_LS_IO_CHANNEL_BOOTSTRAP, "id=%p: releasing bootstrap reference", (void *)bootstrap);
    /* The work is moved to the listener's own loop, which lets this be called from another thread. */
    tazu_event_loop_schedule_task_now(tazu_socket_get_event_loop(listener), &args->listener_destroy_task);
}
