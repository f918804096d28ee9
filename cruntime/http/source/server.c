/*
 * Runs an HTTP server on top of a socket listener, wrapping each accepted channel in a connection
 * object and handing it to the user. Creation starts the listener, whose callbacks then drive the
 * rest: channel setup builds and records a connection, channel shutdown removes it and tells the
 * user, and listener destruction frees the server. A map from channel to connection and a shutdown
 * flag share one lock, which lets release close the recorded channels while late arrivals are
 * refused. Within the incoming-connection callback the user has to configure the connection, or it
 * is closed.
 */
#include <tazu/http/server.h>

#include "private/connection_impl.h"
#include "private/http_impl.h"

#include <tazu/common/hash_table.h>
#include <tazu/common/mutex.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/socket.h>

#define S_CONNECTION_MAP_INITIAL_BUCKETS 16

/* Fields outside synced_data are filled in by tazu_http_server_new() and not changed afterwards,
   so callbacks read them without the lock. The memory lives until the listener's destroy callback
   runs, not just until release is called. */
struct tazu_http_server {
    struct tazu_allocator *alloc;
    struct tazu_server_bootstrap *bootstrap;
    bool is_using_tls;
    bool manual_window_management;
    size_t initial_window_size;
    void *user_data;
    tazu_http_server_on_incoming_connection_fn *on_incoming_connection;
    tazu_http_server_on_destroy_fn *on_destroy_complete;
    struct tazu_socket *socket;

    /* Touch the flag and the map only while holding lock once the listener exists. They belong
       together: a channel may enter the map only while is_shutting_down is false. */
    struct {
        struct tazu_mutex lock;
        bool is_shutting_down;
        struct tazu_hash_table channel_to_connection_map;
    } synced_data;
};

/* A failed lock is treated as fatal, so callers have no error to check. User callbacks are invoked
   after unlocking, which lets them call tazu_http_server_release(), a function that takes this
   same lock. */
static void s_lock(struct tazu_http_server *server) {
    int err = tazu_mutex_lock(&server->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

static void s_unlock(struct tazu_http_server *server) {
    int err = tazu_mutex_unlock(&server->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

/* Meant to be called by the user from inside on_incoming_connection, because
   s_on_accept_channel_setup() checks the result as soon as that callback returns. The needed
   values are copied out of options, and on_shutdown may be NULL. */
int tazu_http_connection_configure_server(
    struct tazu_http_connection *connection, const struct tazu_http_server_connection_options *options) {
    if (connection == NULL || options == NULL || options->on_incoming_request == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "id=%p: Invalid server configuration options.", (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* server_data is what tells a server connection from a client one here. */
    if (connection->server_data == NULL) {
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Server-only function invoked on client, ignoring call.",
            (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    /* A non-NULL on_incoming_request doubles as the "already configured" mark, which is why a NULL
       handler is rejected above. A second call changes nothing and raises an invalid state error. */
    if (connection->server_data->on_incoming_request != NULL) {
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Connection is already configured, ignoring call.", (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    connection->user_data = options->connection_user_data;
    connection->server_data->on_incoming_request = options->on_incoming_request;
    connection->server_data->on_shutdown = options->on_shutdown;
    return 0;
}

/* Listener callback for each accepted channel, or for a failed accept. Failures before the
   hand-over reach the user as a NULL connection with an error code; a failure after it only closes
   the channel, since the user already holds the connection. */
static void s_on_accept_channel_setup(
    struct tazu_server_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data) {
    (void)bootstrap;
    struct tazu_http_server *server = user_data;
    struct tazu_http_connection *connection = NULL;
    bool user_has_connection = false;

    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_SERVER,
            "%p: Incoming connection failed with error code %d (%s)",
            (void *)server,
            error_code,
            tazu_error_name(error_code));
        goto on_error;
    }

    connection = tazu_http_connection_new_channel_handler(
        server->alloc,
        channel,
        true,
        server->is_using_tls,
        server->manual_window_management,
        false,
        server->initial_window_size,
        NULL,
        NULL,
        NULL,
        NULL);
    if (connection == NULL) {
        /* The fallback keeps the code non-zero: if the last error reads 0, the user gets
           TAZU_ERROR_UNKNOWN rather than a NULL connection paired with success. */
        error_code = tazu_last_error() != 0 ? tazu_last_error() : TAZU_ERROR_UNKNOWN;
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_SERVER,
            "%p: Failed to create connection object, error %d (%s).",
            (void *)server,
            error_code,
            tazu_error_name(error_code));
        goto on_error;
    }

    s_lock(server);
    /* Reading the flag and inserting into the map form one step under the lock. Release sets the
       flag and walks the map under the same lock, so a channel is either recorded in time to be
       shut down there or refused here. Splitting the two would let a channel slip in after the
       walk. */
    bool is_shutting_down = server->synced_data.is_shutting_down;
    int put_result = 0;
    if (!is_shutting_down) {
        put_result = tazu_hash_table_put(&server->synced_data.channel_to_connection_map, channel, connection, NULL);
    }
    s_unlock(server);
    if (is_shutting_down) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_SERVER, "id=%p: Incoming connection failed. The server is shutting down.", (void *)server);
        error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
        goto on_error;
    }
    if (put_result != 0) {
        error_code = tazu_last_error() != 0 ? tazu_last_error() : TAZU_ERROR_UNKNOWN;
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_SERVER,
            "%p: %s:%u: Failed to store connection object, error %d (%s).",
            (void *)server,
            server->socket->local_endpoint.address,
            server->socket->local_endpoint.port,
            error_code,
            tazu_error_name(error_code));
        goto on_error;
    }

    struct tazu_byte_cursor version = tazu_http_version_to_str(connection->http_version);
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: %.*s server connection established at %p %s:%u.",
        (void *)connection,
        TAZU_BYTE_CURSOR_PRI(version),
        (void *)server,
        server->socket->local_endpoint.address,
        server->socket->local_endpoint.port);
    user_has_connection = true;
    server->on_incoming_connection(server, connection, 0, server->user_data);
    /* The handler is still NULL if the user never configured the connection, or if configuring
       failed. Without it, incoming requests would have nowhere to go. */
    if (connection->server_data->on_incoming_request == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Caller failed to invoke tazu_http_connection_configure_server() during on_incoming_connection "
            "callback, closing connection.",
            (void *)connection);
        error_code = TAZU_ERROR_HTTP_REACTION_REQUIRED;
        /* Skips on_error, so the user does not get a second on_incoming_connection call for the
           same channel. */
        goto on_shutdown;
    }
    return;

on_error:
    if (!user_has_connection) {
        server->on_incoming_connection(server, NULL, error_code, server->user_data);
    }
on_shutdown:
    /* The channel can be absent when the accept itself failed. */
    if (channel != NULL) {
        tazu_channel_shutdown(channel, error_code);
    }
    /* The release shuts the channel down too; the error above is the one that counts. */
    tazu_http_connection_release(connection);
}

/* Listener callback for a channel that has finished. Removal happens under the lock, while the
   user's on_shutdown runs after it is dropped. */
static void s_on_accept_channel_shutdown(
    struct tazu_server_bootstrap *bootstrap, int error_code, struct tazu_channel *channel, void *user_data) {
    (void)bootstrap;
    struct tazu_http_server *server = user_data;
    struct tazu_hash_element removed = {0};
    int was_present = 0;
    s_lock(server);
    tazu_hash_table_remove(&server->synced_data.channel_to_connection_map, channel, &removed, &was_present);
    s_unlock(server);
    /* Channels that were refused or failed before being stored have no entry. Their failure was
       already reported through on_incoming_connection, so on_shutdown is not called for them. */
    if (!was_present) {
        return;
    }
    struct tazu_http_connection *connection = removed.value;
    TAZU_LOGF_INFO(TAZU_LS_HTTP_CONNECTION, "id=%p: Server connection shut down.", (void *)connection);
    /* NULL when the user gave no callback, and also when the connection was closed for never being
       configured. */
    if (connection->server_data->on_shutdown != NULL) {
        connection->server_data->on_shutdown(connection, error_code, connection->user_data);
    }
}

/* Frees the server itself last, so the pointer is dead on return. Releasing the bootstrap
   reference is left to the callers. */
static void s_server_clean_up(struct tazu_http_server *server) {
    tazu_hash_table_clean_up(&server->synced_data.channel_to_connection_map);
    tazu_mutex_clean_up(&server->synced_data.lock);
    tazu_mem_release(server->alloc, server);
}

/* Final step of teardown, run when the listener is gone. */
static void s_on_server_listener_destroy(struct tazu_server_bootstrap *bootstrap, void *user_data) {
    (void)bootstrap;
    struct tazu_http_server *server = user_data;
    tazu_server_bootstrap_release(server->bootstrap);
    /* Copied to locals because the clean-up frees the server, yet the user is to be told only once
       that is done. */
    tazu_http_server_on_destroy_fn *on_destroy_complete = server->on_destroy_complete;
    void *server_user_data = server->user_data;
    s_server_clean_up(server);
    if (on_destroy_complete != NULL) {
        on_destroy_complete(server_user_data);
    }
}

struct tazu_http_server *tazu_http_server_new(const struct tazu_http_server_options *options) {
    tazu_http_fatal_assert_library_initialized();
    /* tls_options is not checked because NULL is a valid choice: it makes a server without TLS. */
    if (options == NULL || options->self_size == 0 || options->allocator == NULL || options->bootstrap == NULL ||
        options->socket_options == NULL || options->on_incoming_connection == NULL || options->endpoint == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_SERVER, "static: Invalid options, cannot create server.");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }

    /* Zeroed memory gives is_shutting_down its starting value of false; nothing below sets it. */
    struct tazu_http_server *server = tazu_mem_calloc(options->allocator, 1, sizeof(struct tazu_http_server));
    server->alloc = options->allocator;
    server->is_using_tls = options->tls_options != NULL;
    server->manual_window_management = options->manual_window_management;
    server->initial_window_size = options->initial_window_size;
    server->user_data = options->server_user_data;
    server->on_incoming_connection = options->on_incoming_connection;
    server->on_destroy_complete = options->on_destroy_complete;

    if (tazu_mutex_init(&server->synced_data.lock)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_SERVER,
            "static: Failed to initialize mutex, error %d (%s).",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        tazu_mem_release(server->alloc, server);
        return NULL;
    }
    /* Keys are channel pointers, hashed and compared by address. */
    if (tazu_hash_table_init(
            &server->synced_data.channel_to_connection_map,
            server->alloc,
            S_CONNECTION_MAP_INITIAL_BUCKETS,
            tazu_hash_ptr,
            tazu_ptr_eq,
            NULL,
            NULL)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_SERVER,
            "static: Cannot create server, error %d (%s).",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        tazu_mutex_clean_up(&server->synced_data.lock);
        tazu_mem_release(server->alloc, server);
        return NULL;
    }

    /* The server keeps its own reference, given back in the destroy callback or in the failure
       path below. */
    server->bootstrap = tazu_server_bootstrap_acquire(options->bootstrap);
    struct tazu_server_socket_channel_bootstrap_options listener_options = {
        .bootstrap = options->bootstrap,
        .host_name = options->endpoint->address,
        .port = options->endpoint->port,
        .socket_options = options->socket_options,
        .tls_options = options->tls_options,
        .incoming_callback = s_on_accept_channel_setup,
        .shutdown_callback = s_on_accept_channel_shutdown,
        .destroy_callback = s_on_server_listener_destroy,
        .enable_read_back_pressure = options->manual_window_management,
        .user_data = server,
    };
    /* Held while the listener is made, so that no callback sees a server without its socket. */
    s_lock(server);
    server->socket = tazu_server_bootstrap_new_socket_listener(&listener_options);
    s_unlock(server);
    if (server->socket == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_SERVER,
            "static: Failed creating new socket listener, error %d (%s). Cannot create server.",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        /* No listener exists to trigger the destroy callback, so the same teardown is done by
           hand. on_destroy_complete is not called; the NULL return is the only signal. */
        tazu_server_bootstrap_release(server->bootstrap);
        s_server_clean_up(server);
        return NULL;
    }
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_SERVER,
        "%p %s:%u: Server setup complete, listening for incoming connections.",
        (void *)server,
        server->socket->local_endpoint.address,
        server->socket->local_endpoint.port);
    return server;
}

/* Starts the shutdown and returns; the server is freed later, from the listener's destroy
   callback. NULL is accepted, and a repeated call while teardown is in progress does nothing. */
void tazu_http_server_release(struct tazu_http_server *server) {
    if (server == NULL) {
        return;
    }
    s_lock(server);
    if (server->synced_data.is_shutting_down) {
        s_unlock(server);
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_SERVER, "id=%p: The server is already shutting down", (void *)server);
        return;
    }
    server->synced_data.is_shutting_down = true;
    /* Entries are left in place during the walk. Each one is removed by
       s_on_accept_channel_shutdown() when its channel finishes. */
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(&server->synced_data.channel_to_connection_map);
         !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        tazu_channel_shutdown((struct tazu_channel *)iter.element.key, TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    }
    s_unlock(server);
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_SERVER,
        "%p %s:%u: Shutting down the server.",
        (void *)server,
        server->socket->local_endpoint.address,
        server->socket->local_endpoint.port);
    /* Comes last because it leads to the destroy callback that frees the server, so nothing may
       read server after this call. */
    tazu_server_bootstrap_destroy_socket_listener(server->bootstrap, server->socket);
}

/* Returns a pointer into the server's socket, not a copy, so it must not be used once the listener
   is destroyed. */
const struct tazu_socket_endpoint *tazu_http_server_get_listener_endpoint(const struct tazu_http_server *server) {
    TAZU_FATAL_ASSERT(server);
    return &server->socket->local_endpoint;
}
