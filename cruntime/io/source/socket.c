/*
 * Passes socket operations on to the implementation that tazu_socket_init chose, and adds address,
 * port and interface checks of its own. Init has to succeed first, because the forwarding calls
 * use the socket's table without testing it; only clean-up accepts a socket that has none. Errors
 * travel as a nonzero return value with the reason in the last error. The port checks look at
 * numbers only and touch no socket, so they can run before one exists.
 */
#include <tazu/io/socket.h>

#include <tazu/common/logging.h>
#include <tazu/common/uuid.h>

#include <errno.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>

/* The platform-neutral face of sockets: each call goes through the implementation's table (only the POSIX one exists
 * here), plus the checks that do not depend on it. */

int tazu_socket_init(
    struct tazu_socket *socket, struct tazu_allocator *alloc, const struct tazu_socket_options *options) {
    /* The default and the POSIX type end up in the same place. The other types only log and fall
       out of the switch to the common error, leaving the socket struct unwritten. */
    switch (options->impl_type) {
        case TAZU_SOCKET_IMPL_PLATFORM_DEFAULT:
        case TAZU_SOCKET_IMPL_POSIX:
            return tazu_socket_init_posix(socket, alloc, options);
        case TAZU_SOCKET_IMPL_WINSOCK:
            TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "WINSOCK is not supported on the platform.");
            break;
        case TAZU_SOCKET_IMPL_APPLE_NETWORK_FRAMEWORK:
            TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "Apple Network Framework is not supported on the platform.");
            break;
        default:
            TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "Invalid socket implementation type.");
            break;
    }
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "Invalid event loop type on the platform.");
    return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
}

/* Takes no arguments because it has nothing to set up: it fails on every call, as does the Apple
   variant below. */
int tazu_socket_init_winsock(void) {
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "WINSOCK is not supported on the platform.");
    return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
}

int tazu_socket_init_apple_nw_socket(void) {
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "Apple Network Framework is not supported on the platform.");
    return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
}

void tazu_socket_clean_up(struct tazu_socket *socket) {
    /* Both tests let a zeroed socket, which never got a table, go through clean-up without effect. */
    if (socket->vtable != NULL && socket->vtable->socket_cleanup_fn != NULL) {
        socket->vtable->socket_cleanup_fn(socket);
    }
}

int tazu_socket_connect(
    struct tazu_socket *socket,
    const struct tazu_socket_endpoint *remote_endpoint,
    struct tazu_event_loop *event_loop,
    tazu_socket_on_connection_result_fn *on_connection_result,
    void *user_data) {
    /* The outcome of the connection arrives through on_connection_result; the return value covers
       only the request itself. */
    return socket->vtable->socket_connect_fn(socket, remote_endpoint, event_loop, on_connection_result, user_data);
}

int tazu_socket_bind(struct tazu_socket *socket, const struct tazu_socket_endpoint *local_endpoint) {
    return socket->vtable->socket_bind_fn(socket, local_endpoint);
}

int tazu_socket_listen(struct tazu_socket *socket, int backlog_size) {
    return socket->vtable->socket_listen_fn(socket, backlog_size);
}

int tazu_socket_start_accept(
    struct tazu_socket *socket,
    struct tazu_event_loop *accept_loop,
    tazu_socket_on_accept_result_fn *on_accept_result,
    void *user_data) {
    return socket->vtable->socket_start_accept_fn(socket, accept_loop, on_accept_result, user_data);
}

int tazu_socket_stop_accept(struct tazu_socket *socket) {
    return socket->vtable->socket_stop_accept_fn(socket);
}

int tazu_socket_close(struct tazu_socket *socket) {
    return socket->vtable->socket_close_fn(socket);
}

int tazu_socket_shutdown_dir(struct tazu_socket *socket, enum tazu_channel_direction dir) {
    return socket->vtable->socket_shutdown_dir_fn(socket, dir);
}

int tazu_socket_set_options(struct tazu_socket *socket, const struct tazu_socket_options *options) {
    return socket->vtable->socket_set_options_fn(socket, options);
}

int tazu_socket_assign_to_event_loop(struct tazu_socket *socket, struct tazu_event_loop *event_loop) {
    return socket->vtable->socket_assign_to_event_loop_fn(socket, event_loop);
}

struct tazu_event_loop *tazu_socket_get_event_loop(struct tazu_socket *socket) {
    /* Read straight from the struct, so this works without a table. */
    return socket->event_loop;
}

int tazu_socket_subscribe_to_readable_events(
    struct tazu_socket *socket, tazu_socket_on_readable_fn *on_readable, void *user_data) {
    return socket->vtable->socket_subscribe_to_readable_events_fn(socket, on_readable, user_data);
}

int tazu_socket_read(struct tazu_socket *socket, struct tazu_byte_buf *buffer, size_t *amount_read) {
    /* A nonzero return need not mean a broken socket: the channel handler reads the last error and
       takes TAZU_IO_READ_WOULD_BLOCK as a sign to wait for the next readable event. */
    return socket->vtable->socket_read_fn(socket, buffer, amount_read);
}

int tazu_socket_write(
    struct tazu_socket *socket,
    const struct tazu_byte_cursor *cursor,
    tazu_socket_on_write_completed_fn *written_fn,
    void *user_data) {
    /* The channel handler passes its message as user_data and frees it in written_fn, so a write
       that was accepted must report back exactly once. */
    return socket->vtable->socket_write_fn(socket, cursor, written_fn, user_data);
}

int tazu_socket_get_error(struct tazu_socket *socket) {
    return socket->vtable->socket_get_error_fn(socket);
}

bool tazu_socket_is_open(struct tazu_socket *socket) {
    return socket->vtable->socket_is_open_fn(socket);
}

int tazu_socket_get_bound_address(const struct tazu_socket *socket, struct tazu_socket_endpoint *out_address) {
    /* An empty address string marks a socket that has no local endpoint yet. In that case
       out_address is left as it was. */
    if (socket->local_endpoint.address[0] == 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: Socket has no local address. Socket must be bound first.",
            (void *)socket,
            socket->io_handle.data.fd);
        return tazu_raise_error(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    }
    *out_address = socket->local_endpoint;
    return 0;
}

/* The port is 32 bits wide so that a number such as 65536 is caught here instead of wrapping to 0.
   Port 0 passes, since binding to it asks the system to pick a free port. */
int tazu_socket_validate_port_for_bind(uint32_t port, enum tazu_socket_domain domain) {
    switch (domain) {
        case TAZU_SOCKET_IPV4:
        case TAZU_SOCKET_IPV6:
            if (port > 65535) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_IO_SOCKET,
                    "Invalid port=%u for %s. Cannot exceed 65535",
                    port,
                    domain == TAZU_SOCKET_IPV4 ? "IPv4" : "IPv6");
                return tazu_raise_error(TAZU_IO_SOCKET_INVALID_ADDRESS);
            }
            return 0;
        /* Local sockets have no port, and VSOCK ports use the full 32 bits, so there is no upper
           limit to check. */
        case TAZU_SOCKET_LOCAL:
        case TAZU_SOCKET_VSOCK:
            return 0;
        default:
            TAZU_LOGF_ERROR(TAZU_LS_IO_SOCKET, "Cannot validate port for unknown domain=%d", (int)domain);
            return tazu_raise_error(TAZU_IO_SOCKET_INVALID_ADDRESS);
    }
}

/* Applies the bind rules first and then the stricter ones for a peer. For IPv4, 70000 fails in the
   bind check, 0 passes that check but is refused here, and 443 passes both. */
int tazu_socket_validate_port_for_connect(uint32_t port, enum tazu_socket_domain domain) {
    if (tazu_socket_validate_port_for_bind(port, domain)) {
        /* The bind check has already logged and raised the error. */
        return -1;
    }
    if ((domain == TAZU_SOCKET_IPV4 || domain == TAZU_SOCKET_IPV6) && port == 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "Invalid port=%u for %s connections. Must use 1-65535",
            port,
            domain == TAZU_SOCKET_IPV4 ? "IPv4" : "IPv6");
        return tazu_raise_error(TAZU_IO_SOCKET_INVALID_ADDRESS);
    }
    /* This value is a wildcard for binding and does not name a port that a peer could be reached
       on, which is why the bind check lets it through. */
    if (domain == TAZU_SOCKET_VSOCK && port == 0xFFFFFFFFu) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_SOCKET, "Invalid port for VSOCK connections. Cannot use VMADDR_PORT_ANY (-1U).");
        return tazu_raise_error(TAZU_IO_SOCKET_INVALID_ADDRESS);
    }
    return 0;
}

/* A fresh name on every call, so that tests running in parallel never meet on one socket path. */
void tazu_socket_endpoint_init_local_address_for_test(struct tazu_socket_endpoint *endpoint) {
    struct tazu_uuid uuid;
    TAZU_FATAL_ASSERT(tazu_uuid_init(&uuid) == 0);
    char uuid_str[TAZU_UUID_STR_LEN] = {0};
    /* Wraps the array as an empty buffer; its len then tells how many characters were written,
       which sets the precision in the format below. */
    struct tazu_byte_buf uuid_buf = tazu_byte_buf_from_empty_array(uuid_str, sizeof(uuid_str));
    TAZU_FATAL_ASSERT(tazu_uuid_to_str(&uuid, &uuid_buf) == 0);
    snprintf(endpoint->address, sizeof(endpoint->address), "testsock%.*s.sock", (int)uuid_buf.len, uuid_str);
}

bool tazu_is_network_interface_name_valid(const char *interface_name) {
    /* if_nametoindex returns 0 when no interface has that name, and sets errno. The answer holds
       only for the moment of the call, as interfaces can come and go. */
    if (if_nametoindex(interface_name) == 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET, "network_interface_name(%s) is invalid with errno: %d", interface_name, errno);
        return false;
    }
    return true;
}
