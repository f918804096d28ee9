/*
 * Implements non-blocking stream and datagram sockets for IPv4, IPv6 and Unix domain addresses on
 * Linux, reached by the generic socket type through a table of functions. A client goes from init
 * to connect, where a writable event, an immediate task or a time-out settles the attempt; a
 * server goes through bind, listen and start_accept, whose handler wraps accepted descriptors in
 * new sockets. Once a loop is assigned, one event handler drives the reader callback and the write
 * queue. Outgoing requests move from write_queue to written_queue and are reported by a task. The
 * state field and the event_loop pointer decide which calls are allowed.
 */
#define _GNU_SOURCE /* accept4, SO_BINDTODEVICE, strnlen */

#include <tazu/io/socket.h>

#include <tazu/common/condition_variable.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/common/ref_count.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

/* Sockets over non-blocking descriptors, driven by the edge-triggered epoll loop.
 *
 * Threads: init, set_options, bind and listen run on any thread while the socket has no loop; from connect or
 * start_accept on, everything runs on the loop's thread. Only a listener may be stopped or closed from another thread,
 * and that call blocks until the loop has done it.
 * Ownership: the caller owns struct tazu_socket and may free it once tazu_socket_clean_up returns, even from inside
 * one of the socket's callbacks; the posix_socket record behind it is reference counted so that it outlives such a
 * clean-up until the callback has returned to us.
 * Edge-triggered: the loop reports a descriptor turning readable or writable once, not while it stays so. Whoever
 * handles an event therefore works until EAGAIN, or leaves something behind that resumes the work (a task, a window
 * update); stopping early with nothing left behind stalls the connection for good. */

#define S_LOG_ID(socket) (void *)(socket), (socket)->io_handle.data.fd

/* The private half of a socket, reached through socket->impl. It is allocated zeroed, so the flags
   start false, the pointers NULL and unread_events empty; only the two lists and the reference
   count need setting up by s_socket_init. */
struct posix_socket {
    /* Requests not yet fully handed to the kernel, oldest first; only the front one is partly sent. */
    struct tazu_linked_list write_queue;
    /* Requests that are finished (sent, or failed with |error_code|) and wait for written_task to report them, so
     * that no completion runs inside the tazu_socket_write that queued it. */
    struct tazu_linked_list written_queue;
    /* Embedded rather than allocated, so it must not be initialised again while it is still queued
       in the loop; written_task_scheduled guards that. */
    struct tazu_task written_task;
    struct posix_socket_connect_args *connect_args; /* while a connect is pending */
    /* Raised when written_task is queued and lowered as the first thing the task does, so that a
       write made by a completion callback can queue the task again. */
    bool written_task_scheduled;
    /* The descriptor is registered with socket->event_loop. Event handlers test it after every callback they make:
     * a callback may have closed the socket, and then nothing more may be done with it. */
    bool currently_subscribed;
    /* True between start_accept and stop_accept. The accept loop tests it before every accept, so
       a callback that stops accepting ends the loop without the listener being closed. */
    bool continue_accept;
    /* One reference for the socket itself (released by clean-up), one for each event handler while it runs. */
    struct tazu_ref_count internal_refcount;
    /* Kept here as well as in the socket, because the record can be freed after its owner has
       cleared or freed the socket. */
    struct tazu_allocator *allocator;
    /* Set while the accept loop is inside the accept callback: points at a flag of that loop which close raises, so
     * that the loop stops touching a listener its callback has closed. */
    bool *close_happened;
    /* Read-side events that came before anyone subscribed to readable events. The registration with the loop comes
     * first (assignment) and the reader later (a channel set up by a task, perhaps queued behind the registration on
     * another thread); edge-triggered, such an event would never come again, so the reader hears of it from
     * unread_events_task once it subscribes. */
    int unread_events;
    /* Embedded like written_task and guarded in the same way by the flag below; close cancels it
       while it is queued. */
    struct tazu_task unread_events_task;
    bool unread_events_task_scheduled;
};

/* One call of tazu_socket_write. The node links it first into write_queue and then into
   written_queue, never both at once, and whoever takes it off for the last time frees it. */
struct socket_write_request {
    struct tazu_byte_cursor cursor_cpy; /* what is still to send; the caller's memory */
    tazu_socket_on_write_completed_fn *written_fn;
    void *write_user_data;
    struct tazu_linked_list_node node;
    /* Needed because cursor_cpy shrinks as bytes are sent. The difference is the count reported to
       written_fn: 1000 original bytes with 400 left in the cursor means 600 were written, also
       when the request ends in an error. */
    size_t original_buffer_len;
    int error_code; /* the result given to written_fn */
};

/* Shared by a pending connect's event handler and its time-out task. Whichever settles the connection first clears
 * |socket| (close does too); the task that was scheduled for it (time-out or immediate success) always runs and frees
 * the record, so a late event or a late task finds |socket| NULL and leaves. */
struct posix_socket_connect_args {
    /* Serves as either the time-out task or the immediate-connect task, never both:
       s_socket_connect picks one according to how connect() answered. */
    struct tazu_task task;
    /* A copy of the socket's allocator, because the result callback may have freed the socket by
       the time the task releases this record. */
    struct tazu_allocator *allocator;
    /* NULL means that the attempt is over or that the socket was closed, and that the socket must
       no longer be touched through this record. */
    struct tazu_socket *socket;
};

/* Translates errno values to library error codes. Several values share one code, so the original
   errno can't be recovered from the result; the callers that care about it log it first. */
static int s_determine_socket_error(int error) {
    switch (error) {
        case ENOENT:
        case EINVAL:
            return TAZU_ERROR_FILE_INVALID_PATH;
        case EACCES:
            return TAZU_ERROR_NO_PERMISSION;
        case ENOMEM:
        case ENOBUFS:
            return TAZU_ERROR_OOM;
        case ENFILE:
        case EMFILE:
            return TAZU_ERROR_MAX_FDS_EXCEEDED;
        /* s_connection_activity relies on this mapping: it treats the would-block code as an
           attempt that is still under way, not as a failure. */
        case EAGAIN:
            return TAZU_IO_READ_WOULD_BLOCK;
        case EAFNOSUPPORT:
            return TAZU_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY;
        case EADDRINUSE:
            return TAZU_IO_SOCKET_ADDRESS_IN_USE;
        case EADDRNOTAVAIL:
            return TAZU_IO_SOCKET_INVALID_ADDRESS;
        case ENETDOWN:
            return TAZU_IO_SOCKET_NETWORK_DOWN;
        case ENETUNREACH:
        case EHOSTUNREACH:
            return TAZU_IO_SOCKET_NO_ROUTE_TO_HOST;
        case ECONNABORTED:
            return TAZU_IO_SOCKET_CONNECT_ABORTED;
        case ECONNRESET:
            return TAZU_IO_SOCKET_CLOSED;
        case ETIMEDOUT:
            return TAZU_IO_SOCKET_TIMEOUT;
        case ECONNREFUSED:
            return TAZU_IO_SOCKET_CONNECTION_REFUSED;
        /* Everything not listed ends here, EPIPE included. The read and write paths therefore test
           for EPIPE themselves and report a closed socket instead of an unconnected one. */
        default:
            return TAZU_IO_SOCKET_NOT_CONNECTED;
    }
}

/* Raises the translated code and passes on the failing return value, so that callers can return it
   directly. Some callers ignore the result and pick the code up again through tazu_last_error. */
static int s_raise_errno(int error) {
    return tazu_raise_error(s_determine_socket_error(error));
}

static void s_socket_clean_up(struct tazu_socket *socket);
static int s_socket_connect(
    struct tazu_socket *socket,
    const struct tazu_socket_endpoint *remote_endpoint,
    struct tazu_event_loop *event_loop,
    tazu_socket_on_connection_result_fn *on_connection_result,
    void *user_data);
static int s_socket_bind(struct tazu_socket *socket, const struct tazu_socket_endpoint *local_endpoint);
static int s_socket_listen(struct tazu_socket *socket, int backlog_size);
static int s_socket_start_accept(
    struct tazu_socket *socket,
    struct tazu_event_loop *accept_loop,
    tazu_socket_on_accept_result_fn *on_accept_result,
    void *user_data);
static int s_socket_stop_accept(struct tazu_socket *socket);
static int s_socket_close(struct tazu_socket *socket);
static int s_socket_shutdown_dir(struct tazu_socket *socket, enum tazu_channel_direction dir);
static int s_socket_set_options(struct tazu_socket *socket, const struct tazu_socket_options *options);
static int s_socket_assign_to_event_loop(struct tazu_socket *socket, struct tazu_event_loop *event_loop);
static int s_socket_subscribe_to_readable_events(
    struct tazu_socket *socket, tazu_socket_on_readable_fn *on_readable, void *user_data);
static int s_socket_read(struct tazu_socket *socket, struct tazu_byte_buf *buffer, size_t *amount_read);
static int s_socket_write(
    struct tazu_socket *socket,
    const struct tazu_byte_cursor *cursor,
    tazu_socket_on_write_completed_fn *written_fn,
    void *user_data);
static int s_socket_get_error(struct tazu_socket *socket);
static bool s_socket_is_open(struct tazu_socket *socket);

/* The one table shared by all sockets made here. s_socket_init stores its address in the socket,
   and the generic socket functions find this implementation through it. */
static const struct tazu_socket_vtable s_posix_vtable = {
    .socket_cleanup_fn = s_socket_clean_up,
    .socket_connect_fn = s_socket_connect,
    .socket_bind_fn = s_socket_bind,
    .socket_listen_fn = s_socket_listen,
    .socket_start_accept_fn = s_socket_start_accept,
    .socket_stop_accept_fn = s_socket_stop_accept,
    .socket_close_fn = s_socket_close,
    .socket_shutdown_dir_fn = s_socket_shutdown_dir,
    .socket_set_options_fn = s_socket_set_options,
    .socket_assign_to_event_loop_fn = s_socket_assign_to_event_loop,
    .socket_subscribe_to_readable_events_fn = s_socket_subscribe_to_readable_events,
    .socket_read_fn = s_socket_read,
    .socket_write_fn = s_socket_write,
    .socket_get_error_fn = s_socket_get_error,
    .socket_is_open_fn = s_socket_is_open,
};

/* Runs when the last reference goes, which is either in clean-up or, if clean-up happened inside a
   callback, when the surrounding handler releases its own reference. */
static void s_impl_on_zero(void *object) {
    struct posix_socket *impl = object;
    tazu_mem_release(impl->allocator, impl);
}

/* Any domain other than IPv6 and local is treated as IPv4. */
static int s_family_for(enum tazu_socket_domain domain) {
    switch (domain) {
        case TAZU_SOCKET_IPV6:
            return AF_INET6;
        case TAZU_SOCKET_LOCAL:
            return AF_UNIX;
        default:
            return AF_INET;
    }
}

/* Sets up a socket either around a new descriptor (|existing_fd| negative) or around one that
   accept4 returned. On failure the socket is zeroed with descriptor -1 and no record, which
   s_socket_clean_up accepts as nothing to do. */
static int s_socket_init(
    struct tazu_socket *sock,
    struct tazu_allocator *alloc,
    const struct tazu_socket_options *options,
    int existing_fd) {
    memset(sock, 0, sizeof(*sock));
    struct posix_socket *impl = tazu_mem_calloc(alloc, 1, sizeof(struct posix_socket));
    sock->allocator = alloc;
    sock->io_handle.data.fd = -1;
    sock->state = TAZU_SOCKET_STATE_INIT;
    /* Stored before s_socket_set_options is called, because that function refuses options whose
       domain or type differ from the stored ones. */
    sock->options = *options;
    sock->vtable = &s_posix_vtable;
    sock->impl = impl;

    if (existing_fd < 0) {
        int type = options->type == TAZU_SOCKET_DGRAM ? SOCK_DGRAM : SOCK_STREAM;
        /* Non-blocking is required by the handlers, which call accept, read and send until EAGAIN
           and would otherwise hang the loop's thread. Close-on-exec keeps the descriptor out of
           programs started by this process. */
        int fd = socket(s_family_for(options->domain), type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        /* Saved before logging, since the logging call may change errno. */
        int errno_value = errno;
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: initializing with domain %d and type %d",
            (void *)sock,
            fd,
            (int)options->domain,
            (int)options->type);
        if (fd < 0) {
            tazu_mem_release(alloc, impl);
            memset(sock, 0, sizeof(*sock));
            /* A zeroed descriptor field would read as 0, which is a valid descriptor, and
               s_socket_is_open would take the socket for an open one. */
            sock->io_handle.data.fd = -1;
            return s_raise_errno(errno_value);
        }
        sock->io_handle.data.fd = fd;
        if (s_socket_set_options(sock, options)) {
            /* The reference count is not set up yet at this point, so the descriptor and the
               record are released by hand instead of through clean-up. */
            close(fd);
            tazu_mem_release(alloc, impl);
            memset(sock, 0, sizeof(*sock));
            sock->io_handle.data.fd = -1;
            return -1;
        }
    } else {
        /* An accepted descriptor: the options are the listener's, which took them already; a connection is not
         * refused over one that no longer applies. */
        sock->io_handle.data.fd = existing_fd;
        (void)s_socket_set_options(sock, options);
    }
    tazu_linked_list_init(&impl->write_queue);
    tazu_linked_list_init(&impl->written_queue);
    impl->allocator = alloc;
    /* The count starts with the socket's own reference, the one that s_socket_clean_up gives back. */
    tazu_ref_count_init(&impl->internal_refcount, impl, s_impl_on_zero);
    return 0;
}

/* The way in for new sockets. The -1 asks for a fresh descriptor; accepted ones come in through
   s_accept_event instead. */
int tazu_socket_init_posix(
    struct tazu_socket *socket, struct tazu_allocator *alloc, const struct tazu_socket_options *options) {
    return s_socket_init(socket, alloc, options, -1);
}

/* Applies the options to the descriptor. Failing to set the reuse, no-delay or keep-alive options
   is only logged, since the socket works without them; a bad interface name or a failed interface
   binding is an error, because traffic would then take a route the caller did not ask for. */
static int s_socket_set_options(struct tazu_socket *socket, const struct tazu_socket_options *options) {
    /* Domain and type are fixed when the descriptor is created, so a change can't be applied to it
       any more and is refused before anything is touched. */
    if (socket->options.domain != options->domain || socket->options.type != options->type) {
        return tazu_raise_error(TAZU_IO_SOCKET_INVALID_OPTIONS);
    }
    int fd = socket->io_handle.data.fd;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_SOCKET,
        "id=%p fd=%d: setting socket options to: keep-alive %d, keep-alive timeout %d, keep-alive interval %d, "
        "keep-alive probe count %d.",
        S_LOG_ID(socket),
        (int)options->keepalive,
        (int)options->keep_alive_timeout_sec,
        (int)options->keep_alive_interval_sec,
        (int)options->keep_alive_max_failed_probes);
    socket->options = *options;
    /* No SO_NOSIGPIPE here: every send passes MSG_NOSIGNAL instead. SO_REUSEADDR lets a restarted listener bind a
     * port whose old connections are still in TIME_WAIT; a failure only costs that. */
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one))) {
        TAZU_LOGF_WARN(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: setsockopt() for SO_REUSEADDR failed with errno %d.",
            S_LOG_ID(socket),
            errno);
    }
    /* A result equal to the maximum means that no terminator was found within the array. Such a
       name must be refused here, since the log call further down prints it as a string. */
    size_t name_len = strnlen(options->network_interface_name, TAZU_NETWORK_INTERFACE_NAME_MAX);
    if (name_len == TAZU_NETWORK_INTERFACE_NAME_MAX) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: network_interface_name max length must be %d length and NULL terminated",
            S_LOG_ID(socket),
            TAZU_NETWORK_INTERFACE_NAME_MAX);
        return tazu_raise_error(TAZU_IO_SOCKET_INVALID_OPTIONS);
    }
    /* An empty name leaves the socket free to use any interface. The length is passed without the
       terminator, which SO_BINDTODEVICE accepts. */
    if (name_len > 0 &&
        setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, options->network_interface_name, (socklen_t)name_len)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: setsockopt() with SO_BINDTODEVICE for \"%s\" failed with errno %d.",
            S_LOG_ID(socket),
            options->network_interface_name,
            errno);
        return tazu_raise_error(TAZU_IO_SOCKET_INVALID_OPTIONS);
    }
    /* The options below belong to TCP connections; datagram and Unix domain sockets skip them. */
    if (options->type == TAZU_SOCKET_STREAM && options->domain != TAZU_SOCKET_LOCAL) {
        /* A false flag makes no system call here or for keep-alive below, so the descriptor simply
           keeps the setting it has. */
        if (options->no_delay && setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one))) {
            TAZU_LOGF_WARN(
                TAZU_LS_IO_SOCKET,
                "id=%p fd=%d: setsockopt() for enabling TCP_NODELAY failed with errno %d.",
                S_LOG_ID(socket),
                errno);
        }
        if (options->keepalive && setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one))) {
            TAZU_LOGF_WARN(
                TAZU_LS_IO_SOCKET,
                "id=%p fd=%d: setsockopt() for enabling SO_KEEPALIVE failed with errno %d.",
                S_LOG_ID(socket),
                errno);
        }
        if (options->keep_alive_interval_sec != 0 && options->keep_alive_timeout_sec != 0) {
            int idle = options->keep_alive_interval_sec;
            int interval = options->keep_alive_timeout_sec;
            if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle))) {
                TAZU_LOGF_WARN(
                    TAZU_LS_IO_SOCKET,
                    "id=%p fd=%d: setsockopt() for enabling TCP_KEEPIDLE for TCP failed with errno %d.",
                    S_LOG_ID(socket),
                    errno);
            }
            if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval))) {
                TAZU_LOGF_WARN(
                    TAZU_LS_IO_SOCKET,
                    "id=%p fd=%d: setsockopt() for enabling TCP_KEEPINTVL for TCP failed with errno %d.",
                    S_LOG_ID(socket),
                    errno);
            }
        }
        /* The number of unanswered probes after which the kernel drops the connection; zero leaves
           the system's own limit in force. */
        if (options->keep_alive_max_failed_probes != 0) {
            int count = options->keep_alive_max_failed_probes;
            if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count))) {
                TAZU_LOGF_WARN(
                    TAZU_LS_IO_SOCKET,
                    "id=%p fd=%d: setsockopt() for enabling TCP_KEEPCNT for TCP failed with errno %d.",
                    S_LOG_ID(socket),
                    errno);
            }
        }
    }
    return 0;
}

/* Address building. */

union s_sockaddr {
    /* The view passed to the socket calls and used to read the family. The other members overlay
       the same bytes, so the family decides which of them may be read. */
    struct sockaddr sa;
    struct sockaddr_in in4;
    struct sockaddr_in6 in6;
    struct sockaddr_un un;
    /* Makes the union large enough, and suitably aligned, for any address the kernel may write
       into it. */
    struct sockaddr_storage storage;
};

/* Fills |address| and |address_len| from the textual endpoint, by the socket's domain.
   |for_connect| only chooses the log level: an address that can't be parsed is a debug message for
   connect and an error for bind. */
static int s_build_address(
    struct tazu_socket *socket,
    const struct tazu_socket_endpoint *endpoint,
    union s_sockaddr *address,
    socklen_t *address_len,
    bool for_connect) {
    /* The fields not set below, such as the IPv6 scope and flow label, must be zero, and the zero
       bytes also terminate the Unix domain path. */
    memset(address, 0, sizeof(*address));
    /* Checked before inet_pton, strncpy or a log call walks through the string. A result equal to
       the maximum means that there is no terminator in the array. */
    if (strnlen(endpoint->address, TAZU_ADDRESS_MAX_LEN) == TAZU_ADDRESS_MAX_LEN) {
        return tazu_raise_error(TAZU_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED);
    }
    /* Starts as success, since the Unix domain case does no parsing and leaves it alone. */
    int pton_result = 1;
    switch (socket->options.domain) {
        case TAZU_SOCKET_IPV4:
            address->in4.sin_family = AF_INET;
            /* The kernel expects the port in network byte order: 8080 is 0x1F90 and is stored as
               the bytes 1F 90 whatever the processor's own order. */
            address->in4.sin_port = htons((uint16_t)endpoint->port);
            pton_result = inet_pton(AF_INET, endpoint->address, &address->in4.sin_addr);
            *address_len = sizeof(struct sockaddr_in);
            break;
        case TAZU_SOCKET_IPV6:
            address->in6.sin6_family = AF_INET6;
            address->in6.sin6_port = htons((uint16_t)endpoint->port);
            pton_result = inet_pton(AF_INET6, endpoint->address, &address->in6.sin6_addr);
            *address_len = sizeof(struct sockaddr_in6);
            break;
        case TAZU_SOCKET_LOCAL:
            address->un.sun_family = AF_UNIX;
            /* Copies at most one byte less than the array holds; together with the zeroing above
               this guarantees a terminator. */
            strncpy(address->un.sun_path, endpoint->address, sizeof(address->un.sun_path) - 1);
            *address_len = sizeof(struct sockaddr_un);
            break;
        default:
            return tazu_raise_error(TAZU_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY);
    }
    if (pton_result != 1) {
        int errno_value = errno;
        if (for_connect) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_IO_SOCKET,
                "id=%p fd=%d: failed to parse address %s:%u.",
                S_LOG_ID(socket),
                endpoint->address,
                endpoint->port);
        } else {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_SOCKET,
                "id=%p fd=%d: failed to parse address %s:%u.",
                S_LOG_ID(socket),
                endpoint->address,
                endpoint->port);
        }
        /* inet_pton returns 0 for text that is not an address of the family and sets no errno for
           it; only -1 comes with an errno worth translating. */
        return pton_result == 0 ? tazu_raise_error(TAZU_IO_SOCKET_INVALID_ADDRESS) : s_raise_errno(errno_value);
    }
    return 0;
}

/* Asks the kernel for the address the descriptor really has and stores it as text. It matters when
   the kernel did the choosing: after a bind to port 0, for instance, getsockname returns the port
   that was picked. */
static int s_update_local_endpoint(struct tazu_socket *socket) {
    union s_sockaddr address;
    /* An unnamed Unix domain socket gets back only its family. With the rest zeroed, the path
       below reads as an empty string instead of stack contents. */
    memset(&address, 0, sizeof(address));
    socklen_t address_len = sizeof(address);
    if (getsockname(socket->io_handle.data.fd, &address.sa, &address_len)) {
        int errno_value = errno;
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET, "id=%p fd=%d: getsockname() failed with error %d", S_LOG_ID(socket), errno_value);
        return s_raise_errno(errno_value);
    }
    /* Works on a copy, so that local_endpoint keeps its old value if any step below fails. */
    struct tazu_socket_endpoint endpoint = socket->local_endpoint;
    if (address.sa.sa_family == AF_UNIX) {
        /* The path need not be terminated when it fills the whole array, hence the bounded length
           and the terminator written by hand after the copy. */
        size_t len = strnlen(address.un.sun_path, sizeof(address.un.sun_path));
        if (len >= TAZU_ADDRESS_MAX_LEN) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_SOCKET, "id=%p fd=%d: UNIX domain socket name is too long", S_LOG_ID(socket));
            return tazu_raise_error(TAZU_IO_SOCKET_INVALID_ADDRESS);
        }
        memcpy(endpoint.address, address.un.sun_path, len);
        endpoint.address[len] = 0;
    } else if (address.sa.sa_family == AF_INET || address.sa.sa_family == AF_INET6) {
        const void *raw = address.sa.sa_family == AF_INET ? (const void *)&address.in4.sin_addr
                                                          : (const void *)&address.in6.sin6_addr;
        endpoint.port = ntohs(address.sa.sa_family == AF_INET ? address.in4.sin_port : address.in6.sin6_port);
        if (inet_ntop(address.sa.sa_family, raw, endpoint.address, sizeof(endpoint.address)) == NULL) {
            int errno_value = errno;
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_SOCKET, "id=%p fd=%d: inet_ntop() failed with error %d", S_LOG_ID(socket), errno_value);
            return s_raise_errno(errno_value);
        }
    } else {
        return tazu_raise_error(TAZU_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY);
    }
    socket->local_endpoint = endpoint;
    return 0;
}

/* Connect. */

static void s_on_connection_error(struct tazu_socket *socket, int error) {
    /* Set before the callback, so that the callback sees the failed state. The descriptor is not
       closed here; unless a caller has closed it already, that is left to the owner. */
    socket->state = TAZU_SOCKET_STATE_ERROR;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: connection failure", S_LOG_ID(socket));
    /* A connecting socket has a connection_result_fn and a listener an accept_result_fn, so one
       function can report for both. A listener's callback gets NULL in place of a new socket. The
       callback may free the socket, so nothing here touches it afterwards. */
    if (socket->connection_result_fn != NULL) {
        socket->connection_result_fn(socket, error, socket->connect_accept_user_data);
    } else if (socket->accept_result_fn != NULL) {
        socket->accept_result_fn(socket, error, NULL, socket->connect_accept_user_data);
    }
}

static void s_socket_io_event(struct tazu_event_loop *loop, struct tazu_io_handle *handle, int events, void *user_data);

/* The connect has settled: the writable event (or the immediate connect) only says so; SO_ERROR says how. The
 * connect-phase registration goes, and the socket is registered again for reading and writing with the same loop. */
static int s_on_connection_success(struct tazu_socket *socket) {
    struct posix_socket *impl = socket->impl;
    /* Kept in a local variable because socket->event_loop is cleared below, while the loop is
       still needed for the second registration. */
    struct tazu_event_loop *event_loop = socket->event_loop;
    /* False after an immediate connect, which never registered for the writable event. */
    if (impl->currently_subscribed) {
        tazu_event_loop_unsubscribe_from_io_events(event_loop, &socket->io_handle);
        impl->currently_subscribed = false;
    }
    /* s_socket_assign_to_event_loop refuses a socket that already has a loop, so the pointer must
       be cleared before that call. */
    socket->event_loop = NULL;
    int connect_result = 0;
    socklen_t result_len = sizeof(connect_result);
    /* Two different failures meet here: the query itself can fail, with its reason in errno, or it
       can succeed and deliver the reason why the connect failed in connect_result. */
    if (getsockopt(socket->io_handle.data.fd, SOL_SOCKET, SO_ERROR, &connect_result, &result_len) < 0) {
        int errno_value = errno;
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_SOCKET, "id=%p fd=%d: failed to determine connection error %d", S_LOG_ID(socket), errno_value);
        s_raise_errno(errno_value);
        goto on_error;
    }
    if (connect_result) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: connection error %d", S_LOG_ID(socket), connect_result);
        s_raise_errno(connect_result);
        goto on_error;
    }
    TAZU_LOGF_INFO(TAZU_LS_IO_SOCKET, "id=%p fd=%d: connection success", S_LOG_ID(socket));
    /* The kernel chose the local address and port at connect. */
    if (s_update_local_endpoint(socket)) {
        goto on_error;
    }
    /* Set before the assignment and the callback, since subscribing to readable events, reading
       and writing all test these bits, and the callback may start with any of them. */
    socket->state = TAZU_SOCKET_STATE_CONNECTED_READ | TAZU_SOCKET_STATE_CONNECTED_WRITE;
    if (s_socket_assign_to_event_loop(socket, event_loop)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: assignment to event loop %p failed with error %d",
            S_LOG_ID(socket),
            (void *)event_loop,
            tazu_last_error());
        goto on_error;
    }
    /* Last, because the callback may close, clean up and free the socket. */
    socket->connection_result_fn(socket, 0, socket->connect_accept_user_data);
    return 0;

on_error:;
    /* Each jump here comes after an error was raised, so the last error is the one to report. It
       is read before the callback runs. */
    int error = tazu_last_error();
    s_on_connection_error(socket, error);
    return -1;
}

/* Fires at the connect deadline, or as canceled when the loop shuts down. It runs even if the
   connection was settled long before; then the socket is NULL and it only frees the record. Until
   then an early success keeps the record allocated. */
static void s_connect_timeout_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    struct posix_socket_connect_args *args = arg;
    TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "task_id=%p: timeout task triggered, evaluating timeouts.", (void *)task);
    struct tazu_socket *socket = args->socket;
    if (socket != NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_SOCKET, "id=%p fd=%d: timed out, shutting down.", S_LOG_ID(socket));
        struct posix_socket *impl = socket->impl;
        socket->state = TAZU_SOCKET_STATE_TIMEDOUT;
        int error = TAZU_IO_SOCKET_TIMEOUT;
        if (status == TAZU_TASK_STATUS_RUN_READY) {
            tazu_event_loop_unsubscribe_from_io_events(socket->event_loop, &socket->io_handle);
        } else {
            /* Canceled: the loop is shutting down and will run no unsubscription, so its record goes here. */
            error = TAZU_IO_EVENT_LOOP_SHUTDOWN;
            tazu_event_loop_free_io_event_resources(socket->event_loop, &socket->io_handle);
            socket->io_handle.additional_data = NULL;
        }
        /* With no loop and no connect record left on the socket, the s_socket_close below skips
           its thread check, its unsubscription and its change to |args|, and just closes the
           descriptor. */
        socket->event_loop = NULL;
        impl->currently_subscribed = false;
        impl->connect_args = NULL;
        tazu_raise_error(error);
        /* Closed before the callback runs, so the owner is told of the time-out when the
           descriptor is already gone. */
        s_socket_close(socket);
        s_on_connection_error(socket, error);
    }
    /* Only |args| is used after the callback, since the socket may no longer exist. */
    tazu_mem_release(args->allocator, args);
}

/* Reports a connect() that succeeded at once. If the socket was closed between the call and this
   task, the socket is NULL and no result is reported. */
static void s_immediate_connect_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct posix_socket_connect_args *args = arg;
    struct tazu_socket *socket = args->socket;
    if (socket != NULL) {
        struct posix_socket *impl = socket->impl;
        /* Both links are cut before the callback: it may close the socket, and close must not
           write to the record that is about to be freed here. */
        impl->connect_args = NULL;
        args->socket = NULL;
        if (status == TAZU_TASK_STATUS_CANCELED) {
            tazu_raise_error(TAZU_IO_SOCKET_CONNECT_ABORTED);
            /* The loop is going away, so the socket is detached from it. The descriptor remains
               open until the owner closes it or cleans up. */
            socket->event_loop = NULL;
            s_on_connection_error(socket, TAZU_IO_SOCKET_CONNECT_ABORTED);
        } else {
            s_on_connection_success(socket);
        }
    }
    tazu_mem_release(args->allocator, args);
}

static void
s_connection_activity(struct tazu_event_loop *loop, struct tazu_io_handle *handle, int events, void *user_data) {
    (void)loop;
    /* The handler was registered with the connect record, not the socket, so that an event
       arriving after the attempt was settled can be recognised by the NULL socket below. */
    struct posix_socket_connect_args *args = user_data;
    TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "fd=%d: connection activity handler triggered ", handle->data.fd);
    struct tazu_socket *socket = args->socket;
    if (socket == NULL) {
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET, "id=%p fd=%d: has not timed out yet proceeding with connection.", S_LOG_ID(socket));
    struct posix_socket *impl = socket->impl;
    /* A refused or unreachable connect also turns the descriptor writable, but together with an error or hang-up. */
    if ((events & (TAZU_IO_EVENT_TYPE_READABLE | TAZU_IO_EVENT_TYPE_WRITABLE)) &&
        !(events & (TAZU_IO_EVENT_TYPE_CLOSED | TAZU_IO_EVENT_TYPE_ERROR))) {
        /* Taking the socket out of the record turns the still pending time-out task into one that
           only frees memory. */
        args->socket = NULL;
        impl->connect_args = NULL;
        s_on_connection_success(socket);
        return;
    }
    /* Reading SO_ERROR also clears it in the kernel, so the value is fetched once and kept. */
    int error = s_socket_get_error(socket);
    /* A hang-up or error event is a failure even when the kernel has no pending error to explain
       it. */
    if (error == 0 && (events & (TAZU_IO_EVENT_TYPE_CLOSED | TAZU_IO_EVENT_TYPE_ERROR))) {
        error = TAZU_IO_SOCKET_NOT_CONNECTED;
    }
    if (error != TAZU_IO_READ_WOULD_BLOCK && error != 0) {
        args->socket = NULL;
        impl->connect_args = NULL;
        /* The pending time-out task frees |args|: no further event may reach it. */
        tazu_event_loop_unsubscribe_from_io_events(socket->event_loop, &socket->io_handle);
        impl->currently_subscribed = false;
        /* Detached from the loop but with the descriptor still open; unlike the time-out path,
           closing is left to the owner or to clean-up. */
        socket->event_loop = NULL;
        tazu_raise_error(error);
        s_on_connection_error(socket, error);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET, "id=%p fd=%d: spurious event, waiting for another notification.", S_LOG_ID(socket));
}

/* Starts a connect. A return of -1 means that |on_connection_result| will not be called. After 0
   the result arrives later on the loop's thread, from the writable event, the time-out task or the
   immediate task, whichever settles the attempt; if the socket is closed first, it is not called
   at all. */
static int s_socket_connect(
    struct tazu_socket *socket,
    const struct tazu_socket_endpoint *remote_endpoint,
    struct tazu_event_loop *event_loop,
    tazu_socket_on_connection_result_fn *on_connection_result,
    void *user_data) {
    struct posix_socket *impl = socket->impl;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: beginning connect.", S_LOG_ID(socket));
    if (socket->event_loop != NULL) {
        return tazu_raise_error(TAZU_IO_EVENT_LOOP_ALREADY_ASSIGNED);
    }
    /* A stream socket can connect only when fresh. A datagram socket may also have been bound
       before, which leaves it in the CONNECTED_READ state. */
    if (socket->options.type != TAZU_SOCKET_DGRAM) {
        if (socket->state != TAZU_SOCKET_STATE_INIT) {
            return tazu_raise_error(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
        }
    } else if (socket->state != TAZU_SOCKET_STATE_INIT && socket->state != TAZU_SOCKET_STATE_CONNECTED_READ) {
        return tazu_raise_error(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    }
    if (tazu_socket_validate_port_for_connect(remote_endpoint->port, socket->options.domain)) {
        return -1;
    }
    union s_sockaddr address;
    socklen_t address_len = 0;
    if (s_build_address(socket, remote_endpoint, &address, &address_len, true)) {
        return -1;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_SOCKET,
        "id=%p fd=%d: connecting to endpoint %s:%u.",
        S_LOG_ID(socket),
        remote_endpoint->address,
        remote_endpoint->port);
    socket->state = TAZU_SOCKET_STATE_CONNECTING;
    socket->remote_endpoint = *remote_endpoint;
    socket->connect_accept_user_data = user_data;
    socket->connection_result_fn = on_connection_result;
    /* One record for the event handler and the task, because neither can know which of them will
       be the last to run. */
    struct posix_socket_connect_args *args = tazu_mem_calloc(socket->allocator, 1, sizeof(*args));
    args->allocator = socket->allocator;
    args->socket = socket;
    impl->connect_args = args;
    int result;
    /* When a connect() is interrupted, the kernel goes on with it in the background, and the
       repeated call can then answer EALREADY. That is why EALREADY counts as pending below. */
    do {
        result = connect(socket->io_handle.data.fd, &address.sa, address_len);
    } while (result != 0 && errno == EINTR);
    int errno_value = errno;
    /* Set before anything is registered or scheduled, since the handlers and tasks read it from
       the socket. */
    socket->event_loop = event_loop;
    /* Even a connect that succeeded at once (a local peer) reports from the loop, never inside this call. */
    if (result == 0) {
        TAZU_LOGF_INFO(
            TAZU_LS_IO_SOCKET, "id=%p fd=%d: connected immediately, not scheduling timeout.", S_LOG_ID(socket));
        tazu_task_init(&args->task, s_immediate_connect_task, args, "socket_connect_immediate");
        tazu_event_loop_schedule_task_now(event_loop, &args->task);
        return 0;
    }
    /* Pending: the writable event settles it, unless the time-out task comes first. */
    if (errno_value == EINPROGRESS || errno_value == EALREADY) {
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: connection pending waiting on event-loop notification or timeout.",
            S_LOG_ID(socket));
        /* Tells close, should it come during the attempt, that there is a registration to remove.
           s_on_connection_success uses the same flag to drop this registration before making the
           next one. */
        impl->currently_subscribed = true;
        if (tazu_event_loop_subscribe_to_io_events(
                event_loop, &socket->io_handle, TAZU_IO_EVENT_TYPE_WRITABLE, s_connection_activity, args)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_SOCKET,
                "id=%p fd=%d: failed to register with event-loop %p.",
                S_LOG_ID(socket),
                (void *)event_loop);
            impl->currently_subscribed = false;
            socket->event_loop = NULL;
            impl->connect_args = NULL;
            /* No task has been scheduled yet, so nothing else will free the record. */
            tazu_mem_release(args->allocator, args);
            return -1;
        }
        /* An absolute deadline on the loop's clock. The option is in milliseconds and the factor
           turns it into nanoseconds: 3000 ms adds 3,000,000,000 to the current time. */
        uint64_t timeout = 0;
        tazu_event_loop_current_clock_time(event_loop, &timeout);
        timeout =
            tazu_add_u64_saturating(timeout, tazu_mul_u64_saturating(socket->options.connect_timeout_ms, 1000000ULL));
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: scheduling timeout task for %llu.",
            S_LOG_ID(socket),
            (unsigned long long)timeout);
        /* Scheduled only once the registration has succeeded; from here on this task is the one
           that frees |args|. */
        tazu_task_init(&args->task, s_connect_timeout_task, args, "socket_connect_timeout");
        tazu_event_loop_schedule_task_future(event_loop, &args->task, timeout);
        return 0;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_SOCKET, "id=%p fd=%d: connect failed with error code %d.", S_LOG_ID(socket), errno_value);
    /* Refused on the spot, for example by a Unix domain path that does not exist. Neither an event
       nor a task is outstanding, so the record is freed here and the return value is the only
       report. */
    s_raise_errno(errno_value);
    socket->event_loop = NULL;
    impl->currently_subscribed = false;
    impl->connect_args = NULL;
    tazu_mem_release(args->allocator, args);
    return -1;
}

/* Bind, listen, accept. */

static int s_socket_bind(struct tazu_socket *socket, const struct tazu_socket_endpoint *local_endpoint) {
    /* Bind comes first in a socket's life: a socket that was bound or connected before, or that
       failed, is refused. */
    if (socket->state != TAZU_SOCKET_STATE_INIT) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_SOCKET, "id=%p fd=%d: invalid state for bind operation.", S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    }
    if (tazu_socket_validate_port_for_bind(local_endpoint->port, socket->options.domain)) {
        return -1;
    }
    TAZU_LOGF_INFO(
        TAZU_LS_IO_SOCKET,
        "id=%p fd=%d: binding to %s:%u.",
        S_LOG_ID(socket),
        local_endpoint->address,
        local_endpoint->port);
    union s_sockaddr address;
    socklen_t address_len = 0;
    if (s_build_address(socket, local_endpoint, &address, &address_len, false)) {
        return -1;
    }
    if (bind(socket->io_handle.data.fd, &address.sa, address_len)) {
        int errno_value = errno;
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET, "id=%p fd=%d: bind failed with error code %d", S_LOG_ID(socket), errno_value);
        socket->state = TAZU_SOCKET_STATE_ERROR;
        return s_raise_errno(errno_value);
    }
    /* Replaces the requested address with the one the kernel assigned, so that callers can read
       the real port from local_endpoint. */
    if (s_update_local_endpoint(socket)) {
        socket->state = TAZU_SOCKET_STATE_ERROR;
        return -1;
    }
    /* A bound stream socket still has to listen. A bound datagram socket can already receive, so
       it goes straight to the readable state, which reading requires and which s_socket_connect
       accepts as well. */
    socket->state =
        socket->options.type == TAZU_SOCKET_STREAM ? TAZU_SOCKET_STATE_BOUND : TAZU_SOCKET_STATE_CONNECTED_READ;
    TAZU_LOGF_DEBUG(
        TAZU_LS_IO_SOCKET,
        "id=%p fd=%d: successfully bound to %s:%u",
        S_LOG_ID(socket),
        socket->local_endpoint.address,
        socket->local_endpoint.port);
    return 0;
}

/* Turns a bound stream socket into a listener. A bound datagram socket never has the BOUND state
   and is refused here. Connections can queue in the kernel from now on, but none is taken before
   start_accept. */
static int s_socket_listen(struct tazu_socket *socket, int backlog_size) {
    if (socket->state != TAZU_SOCKET_STATE_BOUND) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: invalid state for listen operation. You must call bind first.",
            S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    }
    if (listen(socket->io_handle.data.fd, backlog_size)) {
        int errno_value = errno;
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET, "id=%p fd=%d: listen failed with error code %d", S_LOG_ID(socket), errno_value);
        socket->state = TAZU_SOCKET_STATE_ERROR;
        return s_raise_errno(errno_value);
    }
    TAZU_LOGF_INFO(TAZU_LS_IO_SOCKET, "id=%p fd=%d: successfully listening", S_LOG_ID(socket));
    socket->state = TAZU_SOCKET_STATE_LISTENING;
    return 0;
}

/* Takes waiting connections off the listener, wraps each descriptor in a new socket and gives it
   to the accept callback. The new sockets belong to no loop yet: their owner has to assign one
   before they can read or write, and it need not be the listener's loop. */
static void s_accept_event(struct tazu_event_loop *loop, struct tazu_io_handle *handle, int events, void *user_data) {
    (void)loop;
    (void)handle;
    struct tazu_socket *socket = user_data;
    struct posix_socket *impl = socket->impl;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: listening event received", S_LOG_ID(socket));
    if (!(events & TAZU_IO_EVENT_TYPE_READABLE)) {
        return;
    }
    /* Edge-triggered: one event may stand for many queued connections, so accept until EAGAIN. The callback may stop
     * accepting (continue_accept) or close the listener (close_happened); either ends the loop. */
    while (impl->continue_accept) {
        union s_sockaddr peer;
        memset(&peer, 0, sizeof(peer));
        /* Input as well as output: accept4 overwrites it with the length of the peer's address, so
           it is set again for every connection. */
        socklen_t peer_len = sizeof(peer);
        int fd;
        do {
            fd = accept4(socket->io_handle.data.fd, &peer.sa, &peer_len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            /* EAGAIN means that the queue is empty, which is the normal end of the loop and not
               worth a report. */
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                int error = s_socket_get_error(socket);
                if (error == 0) {
                    error = s_determine_socket_error(errno);
                }
                tazu_raise_error(error);
                s_on_connection_error(socket, error);
            }
            break;
        }
        TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: incoming connection", S_LOG_ID(socket));
        /* The accept callback owns |new_sock| (the memory and the descriptor) from here on. */
        struct tazu_socket *new_sock = tazu_mem_acquire(socket->allocator, sizeof(struct tazu_socket));
        /* The listener's options are handed on, so the domain, the type and the keep-alive
           settings of the new socket match those of the listener. */
        if (s_socket_init(new_sock, socket->allocator, &socket->options, fd)) {
            close(fd);
            tazu_mem_release(socket->allocator, new_sock);
            s_on_connection_error(socket, tazu_last_error());
            continue;
        }
        /* The address the listener is bound to. With a wildcard listener this is the wildcard and
           not the particular address the peer connected to. */
        new_sock->local_endpoint = socket->local_endpoint;
        new_sock->state = TAZU_SOCKET_STATE_CONNECTED_READ | TAZU_SOCKET_STATE_CONNECTED_WRITE;
        if (peer.sa.sa_family == AF_UNIX) {
            /* A Unix domain client is usually unnamed, so the path both sides share is recorded as
               the remote address. */
            new_sock->remote_endpoint = socket->local_endpoint;
            new_sock->remote_endpoint.port = 0;
            new_sock->options.domain = TAZU_SOCKET_LOCAL;
        } else if (peer.sa.sa_family == AF_INET || peer.sa.sa_family == AF_INET6) {
            const void *raw =
                peer.sa.sa_family == AF_INET ? (const void *)&peer.in4.sin_addr : (const void *)&peer.in6.sin6_addr;
            new_sock->remote_endpoint.port =
                ntohs(peer.sa.sa_family == AF_INET ? peer.in4.sin_port : peer.in6.sin6_port);
            /* A failure costs only the textual address; the connection is still handed over. */
            if (inet_ntop(peer.sa.sa_family, raw, new_sock->remote_endpoint.address, TAZU_ADDRESS_MAX_LEN) == NULL) {
                TAZU_LOGF_WARN(
                    TAZU_LS_IO_SOCKET, "id=%p fd=%d:. Failed to determine remote address.", S_LOG_ID(socket));
            }
            new_sock->options.domain = peer.sa.sa_family == AF_INET ? TAZU_SOCKET_IPV4 : TAZU_SOCKET_IPV6;
        } else {
            new_sock->remote_endpoint.port = 0;
        }
        TAZU_LOGF_INFO(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: connected to %s:%d, incoming fd %d",
            S_LOG_ID(socket),
            new_sock->remote_endpoint.address,
            (int)new_sock->remote_endpoint.port,
            fd);
        /* Lives on this stack frame, and the record points to it only around the callback. If
           s_socket_close runs inside the callback, it raises the flag through that pointer. */
        bool close_occurred = false;
        impl->close_happened = &close_occurred;
        socket->accept_result_fn(socket, 0, new_sock, socket->connect_accept_user_data);
        if (close_occurred) {
            /* This handler holds no reference, so the socket and its record may both be gone.
               Returning at once avoids even the loop condition, which reads the record. */
            return;
        }
        impl->close_happened = NULL;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_IO_SOCKET,
        "id=%p fd=%d: finished processing incoming connections, waiting on event-loop notification",
        S_LOG_ID(socket));
}

/* Registers a listening socket for readable events and stores the callback. It can be called again
   after stop_accept, which leaves the socket in the listening state and without a loop. */
static int s_socket_start_accept(
    struct tazu_socket *socket,
    struct tazu_event_loop *accept_loop,
    tazu_socket_on_accept_result_fn *on_accept_result,
    void *user_data) {
    struct posix_socket *impl = socket->impl;
    if (socket->event_loop != NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: is already assigned to event-loop %p.",
            S_LOG_ID(socket),
            (void *)socket->event_loop);
        return tazu_raise_error(TAZU_IO_EVENT_LOOP_ALREADY_ASSIGNED);
    }
    if (socket->state != TAZU_SOCKET_STATE_LISTENING) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: invalid state for start_accept operation. You must call listen first.",
            S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    }
    socket->accept_result_fn = on_accept_result;
    socket->connect_accept_user_data = user_data;
    socket->event_loop = accept_loop;
    /* All fields that s_accept_event uses are set before the subscription, because an event may
       run on the loop's thread before this function returns. */
    impl->continue_accept = true;
    impl->currently_subscribed = true;
    if (tazu_event_loop_subscribe_to_io_events(
            accept_loop, &socket->io_handle, TAZU_IO_EVENT_TYPE_READABLE, s_accept_event, socket)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: failed to subscribe to event-loop %p.",
            S_LOG_ID(socket),
            (void *)accept_loop);
        impl->continue_accept = false;
        impl->currently_subscribed = false;
        /* Undone so that the socket is a plain listener again and start_accept can be tried with
           another loop. */
        socket->event_loop = NULL;
        return -1;
    }
    return 0;
}

/* Work handed to the loop by stop_accept and close from other threads; the caller waits on |condition|. The record
 * lives on the caller's stack, which is safe because the caller cannot return before the task has signalled. */
struct cross_thread_call {
    struct tazu_socket *socket;
    int (*fn)(struct tazu_socket *socket);
    struct tazu_mutex mutex;
    struct tazu_condition_variable condition;
    /* The condition the caller waits for. It is written and tested under the mutex, so a wake-up
       without a finished call just leads back to waiting. */
    bool invoked;
    int result;
    int error;
    struct tazu_task task;
};

/* Runs the function on the loop's thread and passes the outcome back. The status is ignored on
   purpose: even a canceled task must run the function and signal, or the caller would wait
   forever. */
static void s_cross_thread_call_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct cross_thread_call *call = arg;
    int result = call->fn(call->socket);
    /* Read right after the call and on the same thread, then raised again by the waiting caller on
       its own thread. */
    int error = result ? tazu_last_error() : 0;
    tazu_mutex_lock(&call->mutex);
    call->result = result;
    call->error = error;
    call->invoked = true;
    /* Signalled while the mutex is held. Once it is released with |invoked| set, the caller may
       return and its stack frame, including this record, may be gone, so the unlock is the last
       use. */
    tazu_condition_variable_notify_one(&call->condition);
    tazu_mutex_unlock(&call->mutex);
}

/* The predicate for the wait; it is called with the mutex held. */
static bool s_call_invoked(void *ctx) {
    return ((struct cross_thread_call *)ctx)->invoked;
}

/* Runs |fn| for the socket on the loop's thread and blocks until it is done. It must not be called
   on that thread itself: the task would then wait for a thread that is waiting for the task. */
static int s_run_on_loop_and_wait(
    struct tazu_socket *socket, struct tazu_event_loop *loop, int (*fn)(struct tazu_socket *socket)) {
    struct cross_thread_call call = {
        .socket = socket,
        .fn = fn,
        .mutex = TAZU_MUTEX_INIT,
        .condition = TAZU_CONDITION_VARIABLE_INIT,
    };
    tazu_task_init(&call.task, s_cross_thread_call_task, &call, "socket_cross_thread_call");
    /* Locked before the task is scheduled, so that the task can't publish its result until the
       wait has released the mutex. */
    tazu_mutex_lock(&call.mutex);
    tazu_event_loop_schedule_task_now(loop, &call.task);
    tazu_condition_variable_wait_pred(&call.condition, &call.mutex, s_call_invoked, &call);
    tazu_mutex_unlock(&call.mutex);
    if (call.result) {
        return tazu_raise_error(call.error);
    }
    return 0;
}

/* Removes the listener from its loop but keeps it open and listening: connections go on queuing in
   the kernel, and start_accept may be called again. Called from another thread, it runs itself
   once more on the loop's thread. */
static int s_socket_stop_accept(struct tazu_socket *socket) {
    struct posix_socket *impl = socket->impl;
    if (socket->state != TAZU_SOCKET_STATE_LISTENING) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET, "id=%p fd=%d: is not in a listening state, can't stop_accept.", S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    }
    TAZU_LOGF_INFO(TAZU_LS_IO_SOCKET, "id=%p fd=%d: stopping accepting new connections", S_LOG_ID(socket));
    /* Accepting was never started, or was stopped before; that counts as success. */
    if (socket->event_loop == NULL) {
        return 0;
    }
    if (!tazu_event_loop_thread_is_callers_thread(socket->event_loop)) {
        TAZU_LOGF_INFO(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: stopping accepting new connections from a different thread than the socket is running "
            "from. Blocking until it shuts down.",
            S_LOG_ID(socket));
        int result = s_run_on_loop_and_wait(socket, socket->event_loop, s_socket_stop_accept);
        TAZU_LOGF_INFO(TAZU_LS_IO_SOCKET, "id=%p fd=%d: stop accept task finished running.", S_LOG_ID(socket));
        return result;
    }
    int result = 0;
    /* Clearing continue_accept ends an accept loop that may be running further up this stack.
       Clearing the loop pointer lets start_accept or assign take the socket again. */
    if (impl->currently_subscribed) {
        result = tazu_event_loop_unsubscribe_from_io_events(socket->event_loop, &socket->io_handle);
        impl->currently_subscribed = false;
        impl->continue_accept = false;
        socket->event_loop = NULL;
    }
    return result;
}

/* Close and shutdown. */

static void s_written_task(struct tazu_task *task, void *arg, enum tazu_task_status status);

/* Closes the descriptor after removing everything the loop still holds for the socket, then
   reports the unfinished writes. The order matters: the registration goes while the descriptor is
   still valid, and the state changes before the callbacks, so that they can't queue new writes. A
   closed socket still needs clean-up to release its record. */
static int s_socket_close(struct tazu_socket *socket) {
    struct posix_socket *impl = socket->impl;
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: closing", S_LOG_ID(socket));
    /* Kept in a local variable because unsubscribing clears socket->event_loop, while the tasks
       further down still have to be canceled with that loop. */
    struct tazu_event_loop *event_loop = socket->event_loop;
    if (event_loop != NULL) {
        if (!tazu_event_loop_thread_is_callers_thread(event_loop)) {
            TAZU_LOGF_INFO(
                TAZU_LS_IO_SOCKET,
                "id=%p fd=%d: closing from a different thread than the socket is running from. Blocking until it "
                "closes down.",
                S_LOG_ID(socket));
            /* A connected or connecting socket is refused before anything is changed; its owner
               has to move to the loop's thread to close it. */
            if (socket->state != TAZU_SOCKET_STATE_LISTENING) {
                return tazu_raise_error(TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
            }
            int result = s_run_on_loop_and_wait(socket, event_loop, s_socket_close);
            TAZU_LOGF_INFO(TAZU_LS_IO_SOCKET, "id=%p fd=%d: close task completed.", S_LOG_ID(socket));
            return result;
        }
        if (impl->currently_subscribed) {
            if (socket->state & TAZU_SOCKET_STATE_LISTENING) {
                /* Does the unsubscription and also ends the accept loop, in case this close was
                   called from an accept callback. */
                s_socket_stop_accept(socket);
            } else if (tazu_event_loop_unsubscribe_from_io_events(event_loop, &socket->io_handle)) {
                /* Nothing has been closed at this point: the descriptor and the registration are
                   as they were. */
                return -1;
            }
            impl->currently_subscribed = false;
            socket->event_loop = NULL;
        }
    }
    if (impl->close_happened != NULL) {
        *impl->close_happened = true;
    }
    if (impl->unread_events_task_scheduled && event_loop != NULL) {
        /* The task holds a bare pointer to the socket, so it must not remain queued after the
           socket is gone. Canceled, it only lowers its flag and returns. */
        tazu_event_loop_cancel_task(event_loop, &impl->unread_events_task);
    }
    impl->unread_events = 0;
    if (impl->connect_args != NULL) {
        /* The pending connect task keeps the record and frees it later; finding no socket there,
           it reports nothing. */
        impl->connect_args->socket = NULL;
        impl->connect_args = NULL;
    }
    /* False on a second close, which makes closing twice harmless for the descriptor and the
       queues. */
    if (socket->io_handle.data.fd >= 0) {
        close(socket->io_handle.data.fd);
        /* Marked as gone before any completion runs, so a callback sees a closed socket:
           s_socket_is_open is false and s_socket_write refuses. */
        socket->io_handle.data.fd = -1;
        socket->state = TAZU_SOCKET_STATE_CLOSED;
        /* Every request is reported before close returns, so that its owner can release what it lent: the finished
         * ones, in order, by written_task (cancelling runs it here), then the rest with TAZU_IO_SOCKET_CLOSED. */
        if (impl->written_task_scheduled && event_loop != NULL) {
            tazu_event_loop_cancel_task(event_loop, &impl->written_task);
        }
        /* Still holds requests when close was called from a completion that s_written_task is
           reporting: the flag is already down then, so no cancel happens and the rest of that
           batch is reported here. */
        while (!tazu_linked_list_empty(&impl->written_queue)) {
            struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&impl->written_queue);
            struct socket_write_request *request = TAZU_CONTAINER_OF(node, struct socket_write_request, node);
            size_t written = request->original_buffer_len - request->cursor_cpy.len;
            request->written_fn(socket, request->error_code, written, request->write_user_data);
            tazu_mem_release(impl->allocator, request);
        }
        /* Only the front request can have been sent in part. With 600 of its 1000 bytes gone it
           reports 600, and those queued behind it report 0. */
        while (!tazu_linked_list_empty(&impl->write_queue)) {
            struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&impl->write_queue);
            struct socket_write_request *request = TAZU_CONTAINER_OF(node, struct socket_write_request, node);
            size_t written = request->original_buffer_len - request->cursor_cpy.len;
            request->written_fn(socket, TAZU_IO_SOCKET_CLOSED, written, request->write_user_data);
            tazu_mem_release(impl->allocator, request);
        }
    }
    return 0;
}

/* Ends one direction and leaves the other usable. Any value other than the read direction is taken
   as write. */
static int s_socket_shutdown_dir(struct tazu_socket *socket, enum tazu_channel_direction dir) {
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: shutting down in direction %d", S_LOG_ID(socket), (int)dir);
    int how = dir == TAZU_CHANNEL_DIR_READ ? SHUT_RD : SHUT_WR;
    if (shutdown(socket->io_handle.data.fd, how)) {
        return s_raise_errno(errno);
    }
    /* Reads or writes in this direction are refused from now on by the state tests in the read,
       subscribe and write functions. The state stays as it was if shutdown() failed. */
    socket->state &=
        ~(dir == TAZU_CHANNEL_DIR_READ ? TAZU_SOCKET_STATE_CONNECTED_READ : TAZU_SOCKET_STATE_CONNECTED_WRITE);
    return 0;
}

/* Reading and writing. */

static int s_process_write_requests(struct tazu_socket *socket, struct socket_write_request *parent_request);

/* Tells the reader of the read-side |events|: readable first, so that data that came with a hang-up is read before
 * the hang-up is reported. With no reader yet the events wait for one. The caller holds a reference on the record. */
static void s_notify_reader(struct tazu_socket *socket, int events) {
    struct posix_socket *impl = socket->impl;
    if (socket->readable_fn == NULL) {
        impl->unread_events |= events;
        return;
    }
    /* A peer that sends 5 bytes and closes may cause one event with both bits set. The reader is
       called first without an error, can read the 5 bytes, and is then called again with
       TAZU_IO_SOCKET_CLOSED. */
    if (events & TAZU_IO_EVENT_TYPE_READABLE) {
        TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: is readable", S_LOG_ID(socket));
        socket->readable_fn(socket, 0, socket->readable_user_data);
    }
    /* The flag is tested again because the call above may have closed the socket. It lives in the
       record, which the caller keeps alive, so the test is possible even if the socket has been
       freed. */
    if ((events & (TAZU_IO_EVENT_TYPE_REMOTE_HANG_UP | TAZU_IO_EVENT_TYPE_CLOSED)) && impl->currently_subscribed) {
        tazu_raise_error(TAZU_IO_SOCKET_CLOSED);
        TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: closed remotely", S_LOG_ID(socket));
        socket->readable_fn(socket, TAZU_IO_SOCKET_CLOSED, socket->readable_user_data);
    } else if ((events & TAZU_IO_EVENT_TYPE_ERROR) && impl->currently_subscribed) {
        /* Reached only when there was no hang-up, so the reader gets at most one error call per
           event. The query clears the pending error in the kernel. */
        int error = s_socket_get_error(socket);
        tazu_raise_error(error);
        TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: error event occurred", S_LOG_ID(socket));
        socket->readable_fn(socket, error, socket->readable_user_data);
    }
}

/* Handles every event of a connected socket, in a fixed order: data first, then room for queued
   writes, then hang-up and errors. Each step is skipped if an earlier callback closed the socket. */
static void
s_socket_io_event(struct tazu_event_loop *loop, struct tazu_io_handle *handle, int events, void *user_data) {
    (void)loop;
    (void)handle;
    struct tazu_socket *socket = user_data;
    struct posix_socket *impl = socket->impl;
    /* The callbacks may close and clean up the socket, and its owner may then free |socket|: keep the record alive
     * and look only at |impl| (currently_subscribed) before touching |socket| again. */
    tazu_ref_count_acquire(&impl->internal_refcount);
    if ((events & TAZU_IO_EVENT_TYPE_READABLE) && impl->currently_subscribed) {
        s_notify_reader(socket, TAZU_IO_EVENT_TYPE_READABLE);
    }
    /* The one signal that room has come back: queued requests stopped at EAGAIN resume only here. */
    if ((events & TAZU_IO_EVENT_TYPE_WRITABLE) && impl->currently_subscribed) {
        TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: is writable", S_LOG_ID(socket));
        /* NULL marks a call without a write behind it, so that a failure reaches all queued
           requests through their callbacks. */
        s_process_write_requests(socket, NULL);
    }
    /* Passed on apart from the readable bit, which has been dealt with above, so that the reader
       is not told twice. */
    int read_side = TAZU_IO_EVENT_TYPE_REMOTE_HANG_UP | TAZU_IO_EVENT_TYPE_CLOSED | TAZU_IO_EVENT_TYPE_ERROR;
    if ((events & read_side) && impl->currently_subscribed) {
        s_notify_reader(socket, events & read_side);
    }
    tazu_ref_count_release(&impl->internal_refcount);
}

/* Hands the events that came before the reader to the reader; close cancels it. */
static void s_unread_events_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_socket *socket = arg;
    struct posix_socket *impl = socket->impl;
    /* Lowered first, also when canceled, so that close does not try to cancel a task that has
       already run. */
    impl->unread_events_task_scheduled = false;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    int events = impl->unread_events;
    /* Taken and cleared before the reader is called, so that the same events are not delivered
       twice. */
    impl->unread_events = 0;
    tazu_ref_count_acquire(&impl->internal_refcount);
    if (impl->currently_subscribed) {
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: passing on events %d that came before the reader",
            S_LOG_ID(socket),
            events);
        s_notify_reader(socket, events);
    }
    tazu_ref_count_release(&impl->internal_refcount);
}

/* Registers the socket for events in both directions. It is used for accepted and bound sockets by
   their owner, and by s_on_connection_success for connected ones. Reading and writing are refused
   until it has been done. */
static int s_socket_assign_to_event_loop(struct tazu_socket *socket, struct tazu_event_loop *event_loop) {
    struct posix_socket *impl = socket->impl;
    if (socket->event_loop != NULL) {
        return tazu_raise_error(TAZU_IO_EVENT_LOOP_ALREADY_ASSIGNED);
    }
    TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: assigning to event loop %p", S_LOG_ID(socket), (void *)event_loop);
    /* Readable and writable from the start and for good: edge-triggered, the registration never changes with the
     * write queue. The flag goes up first because the subscription lands on the loop thread, possibly before we
     * return. */
    socket->event_loop = event_loop;
    impl->currently_subscribed = true;
    if (tazu_event_loop_subscribe_to_io_events(
            event_loop,
            &socket->io_handle,
            TAZU_IO_EVENT_TYPE_READABLE | TAZU_IO_EVENT_TYPE_WRITABLE,
            s_socket_io_event,
            socket)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: assigning to event loop %p failed with error %d",
            S_LOG_ID(socket),
            (void *)event_loop,
            tazu_last_error());
        /* Rolled back so that the socket can be assigned to another loop and close finds no
           registration to remove. */
        impl->currently_subscribed = false;
        socket->event_loop = NULL;
        return -1;
    }
    return 0;
}

/* Sets the reader callback, of which a socket has one for its lifetime. The callback gets error 0
   when there is something to read, and must then read until TAZU_IO_READ_WOULD_BLOCK, since no
   further event announces what it leaves behind. */
static int s_socket_subscribe_to_readable_events(
    struct tazu_socket *socket, tazu_socket_on_readable_fn *on_readable, void *user_data) {
    TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, " id=%p fd=%d: subscribing to readable events", S_LOG_ID(socket));
    if (!(socket->state & TAZU_SOCKET_STATE_CONNECTED_READ) || socket->state == TAZU_SOCKET_STATE_CLOSED) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: can't subscribe to readable events since the socket is not connected",
            S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_NOT_CONNECTED);
    }
    if (socket->readable_fn != NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: can't subscribe to readable events since it is already subscribed",
            S_LOG_ID(socket));
        return tazu_raise_error(TAZU_ERROR_IO_ALREADY_SUBSCRIBED);
    }
    /* From here on s_notify_reader calls the reader directly; only what was collected earlier in
       unread_events needs the task below. */
    socket->readable_fn = on_readable;
    socket->readable_user_data = user_data;
    /* From a task, not from here: the caller is usually still setting up what will read. */
    struct posix_socket *impl = socket->impl;
    if (impl->unread_events != 0 && !impl->unread_events_task_scheduled && socket->event_loop != NULL) {
        impl->unread_events_task_scheduled = true;
        tazu_task_init(&impl->unread_events_task, s_unread_events_task, socket, "socket_unread_events");
        tazu_event_loop_schedule_task_now(socket->event_loop, &impl->unread_events_task);
    }
    return 0;
}

/* Appends what one read() delivers to the buffer, never beyond its capacity. A success does not
   mean that the socket is drained, so the caller repeats the call until it would block.
   |amount_read| is set when bytes arrive and when the read returns zero, and is left alone by the
   other failures. */
static int s_socket_read(struct tazu_socket *socket, struct tazu_byte_buf *buffer, size_t *amount_read) {
    if (socket->event_loop == NULL || !tazu_event_loop_thread_is_callers_thread(socket->event_loop)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: cannot read from a different thread than event loop %p",
            S_LOG_ID(socket),
            (void *)socket->event_loop);
        return tazu_raise_error(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    }
    if (!(socket->state & TAZU_SOCKET_STATE_CONNECTED_READ) || socket->state == TAZU_SOCKET_STATE_CLOSED) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_SOCKET, "id=%p fd=%d: cannot read because it is not connected", S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_NOT_CONNECTED);
    }
    /* The free space behind the current content: a buffer of 4096 bytes holding 1000 is offered
       3096. The length must not exceed the capacity, or this unsigned difference wraps around. */
    size_t room = buffer->capacity - buffer->len;
    ssize_t read_val;
    do {
        read_val = read(socket->io_handle.data.fd, buffer->buffer + buffer->len, room);
    } while (read_val < 0 && errno == EINTR);
    /* Saved because the log call below may change errno. It is meaningful only when read_val is
       negative. */
    int errno_value = errno;
    TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: read of %d", S_LOG_ID(socket), (int)read_val);
    if (read_val > 0) {
        *amount_read = (size_t)read_val;
        buffer->len += (size_t)read_val;
        return 0;
    }
    if (read_val == 0) {
        TAZU_LOGF_INFO(TAZU_LS_IO_SOCKET, "id=%p fd=%d: zero read, socket is closed", S_LOG_ID(socket));
        *amount_read = 0;
        /* Zero bytes into a full buffer says nothing about the peer. */
        if (room > 0) {
            return tazu_raise_error(TAZU_IO_SOCKET_CLOSED);
        }
        return 0;
    }
    /* The normal end of a reading loop: the descriptor is drained and the next event will announce
       new data. */
    if (errno_value == EAGAIN || errno_value == EWOULDBLOCK) {
        TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: read would block", S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_READ_WOULD_BLOCK);
    }
    /* A reset by the peer is reported like an orderly close, so readers need to handle only one
       code for a connection that has gone away. */
    if (errno_value == EPIPE || errno_value == ECONNRESET) {
        TAZU_LOGF_INFO(TAZU_LS_IO_SOCKET, "id=%p fd=%d: socket is closed.", S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_CLOSED);
    }
    if (errno_value == ETIMEDOUT) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_SOCKET, "id=%p fd=%d: socket timed out.", S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_TIMEOUT);
    }
    TAZU_LOGF_ERROR(
        TAZU_LS_IO_SOCKET, "id=%p fd=%d: read failed with error: %s", S_LOG_ID(socket), strerror(errno_value));
    return s_raise_errno(errno_value);
}

/* Reports finished requests in the order in which they were finished and frees them. It runs from
   the loop, or inside close when that cancels it; the status makes no difference, since each
   request has to be reported either way. */
static void s_written_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct tazu_socket *socket = arg;
    struct posix_socket *impl = socket->impl;
    impl->written_task_scheduled = false;
    /* A completion may close and clean up the socket. The reference keeps the record, and with it
       the list and the allocator, valid until the loop below has ended. */
    tazu_ref_count_acquire(&impl->internal_refcount);
    /* Requests finished by the callbacks below wait for the next run. */
    struct tazu_linked_list_node *stop_after =
        tazu_linked_list_empty(&impl->written_queue) ? NULL : tazu_linked_list_back(&impl->written_queue);
    /* If a completion closes the socket, close drains the list itself, so the empty test ends the
       loop before the socket is used again. */
    while (stop_after != NULL && !tazu_linked_list_empty(&impl->written_queue)) {
        struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&impl->written_queue);
        struct socket_write_request *request = TAZU_CONTAINER_OF(node, struct socket_write_request, node);
        /* All of the bytes for a success. A request that failed may report a smaller number, down
           to 0, together with its error code. */
        size_t written = request->original_buffer_len - request->cursor_cpy.len;
        request->written_fn(socket, request->error_code, written, request->write_user_data);
        /* Freed after its completion. The memory the cursor pointed to was the caller's and is not
           touched. */
        tazu_mem_release(impl->allocator, request);
        if (node == stop_after) {
            break;
        }
    }
    tazu_ref_count_release(&impl->internal_refcount);
}

/* Sends queued requests until the queue is empty, the kernel says EAGAIN (the next writable event resumes) or a send
 * fails (every queued request then fails with that error). |parent_request| is the request of the tazu_socket_write
 * that called: if it fails here, the caller hears it from the return value instead of a completion. */
static int s_process_write_requests(struct tazu_socket *socket, struct socket_write_request *parent_request) {
    struct posix_socket *impl = socket->impl;
    if (parent_request != NULL) {
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: processing write requests, called from tazu_socket_write",
            S_LOG_ID(socket));
    } else {
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET, "id=%p fd=%d: processing write requests, invoked by the event-loop", S_LOG_ID(socket));
    }
    bool purge = false;
    int purge_error = 0;
    bool parent_failed = false;
    bool moved_any = false;
    /* Suppose requests of 1000 and 200 bytes are queued and the kernel takes 600. The front one
       stays with 400 left and is tried again at once; if that gives EAGAIN, the loop stops, and
       the next writable event resumes at byte 600. The second can't overtake it. */
    while (!tazu_linked_list_empty(&impl->write_queue)) {
        struct tazu_linked_list_node *node = tazu_linked_list_front(&impl->write_queue);
        struct socket_write_request *request = TAZU_CONTAINER_OF(node, struct socket_write_request, node);
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: dequeued write request of size %llu, remaining to write %llu",
            S_LOG_ID(socket),
            (unsigned long long)request->original_buffer_len,
            (unsigned long long)request->cursor_cpy.len);
        ssize_t written;
        do {
            /* MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE
               would end the process by default. */
            written = send(socket->io_handle.data.fd, request->cursor_cpy.ptr, request->cursor_cpy.len, MSG_NOSIGNAL);
        } while (written < 0 && errno == EINTR);
        int errno_value = errno;
        TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: send written size %d", S_LOG_ID(socket), (int)written);
        if (written < 0) {
            if (errno_value == EAGAIN || errno_value == EWOULDBLOCK) {
                TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: returned would block", S_LOG_ID(socket));
                break;
            }
            if (errno_value == EPIPE) {
                TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: already closed before write", S_LOG_ID(socket));
                purge_error = TAZU_IO_SOCKET_CLOSED;
            } else {
                TAZU_LOGF_DEBUG(
                    TAZU_LS_IO_SOCKET, "id=%p fd=%d: write error with error code %d", S_LOG_ID(socket), errno_value);
                purge_error = s_determine_socket_error(errno_value);
            }
            /* After a hard error nothing queued behind it can be sent either, so the whole queue
               is failed below. */
            purge = true;
            break;
        }
        /* A short write is normal on a non-blocking socket. The cursor always describes exactly
           the bytes still to send. */
        request->cursor_cpy.ptr += written;
        request->cursor_cpy.len -= (size_t)written;
        TAZU_LOGF_TRACE(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: remaining write request to write %llu",
            S_LOG_ID(socket),
            (unsigned long long)request->cursor_cpy.len);
        if (request->cursor_cpy.len == 0) {
            TAZU_LOGF_TRACE(TAZU_LS_IO_SOCKET, "id=%p fd=%d: write request completed", S_LOG_ID(socket));
            /* The node leaves one list before it joins the other, since it has only one pair of
               links. The record is not freed before its completion has run. */
            tazu_linked_list_remove(node);
            request->error_code = 0;
            tazu_linked_list_push_back(&impl->written_queue, node);
            moved_any = true;
        }
    }
    if (purge) {
        tazu_raise_error(purge_error);
        while (!tazu_linked_list_empty(&impl->write_queue)) {
            struct tazu_linked_list_node *node = tazu_linked_list_pop_front(&impl->write_queue);
            struct socket_write_request *request = TAZU_CONTAINER_OF(node, struct socket_write_request, node);
            /* The request of the current write sits at the back of the queue, so it is reached
               last. With two older requests queued before it, those two go to written_queue with
               the error, while this one is freed here and reported by the return value. */
            if (request == parent_request) {
                /* The caller learns of its own request through the return value, never through the callback. */
                parent_failed = true;
                tazu_mem_release(impl->allocator, request);
                continue;
            }
            request->error_code = purge_error;
            tazu_linked_list_push_back(&impl->written_queue, node);
            moved_any = true;
        }
    }
    /* One task covers everything moved so far. If it is already queued, the new entries are simply
       picked up when it runs; initialising it again would damage its place in the loop. */
    if (moved_any && !impl->written_task_scheduled && socket->event_loop != NULL) {
        impl->written_task_scheduled = true;
        tazu_task_init(&impl->written_task, s_written_task, socket, "socket_written_task");
        tazu_event_loop_schedule_task_now(socket->event_loop, &impl->written_task);
    }
    /* Raised again because the work since the first raise may have replaced the last error. */
    if (parent_failed) {
        return tazu_raise_error(purge_error);
    }
    return 0;
}

/* Queues the bytes and tries to send them at once. A return of 0 means accepted, not sent:
   |written_fn| follows later, and until then the memory behind |cursor| must stay valid, because
   only the pointer and length are copied. A return of -1 means that |written_fn| will not be
   called for this request. */
static int s_socket_write(
    struct tazu_socket *socket,
    const struct tazu_byte_cursor *cursor,
    tazu_socket_on_write_completed_fn *written_fn,
    void *user_data) {
    struct posix_socket *impl = socket->impl;
    /* The queues have no lock, so they may be used only on the loop's thread. A closed socket that
       has lost its loop is refused here too. */
    if (socket->event_loop == NULL || !tazu_event_loop_thread_is_callers_thread(socket->event_loop)) {
        return tazu_raise_error(TAZU_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
    }
    if (!(socket->state & TAZU_SOCKET_STATE_CONNECTED_WRITE) || socket->state == TAZU_SOCKET_STATE_CLOSED) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_SOCKET, "id=%p fd=%d: cannot write to because it is not connected", S_LOG_ID(socket));
        return tazu_raise_error(TAZU_IO_SOCKET_NOT_CONNECTED);
    }
    struct socket_write_request *request = tazu_mem_calloc(impl->allocator, 1, sizeof(*request));
    request->cursor_cpy = *cursor;
    request->written_fn = written_fn;
    request->write_user_data = user_data;
    request->original_buffer_len = cursor->len;
    /* Behind anything still queued, so that the bytes keep their order; sent at once when the queue was empty. */
    tazu_linked_list_push_back(&impl->write_queue, &request->node);
    /* The request may already be freed when this returns, so it is not used again. */
    return s_process_write_requests(socket, request);
}

/* Returns the pending error as a library code without raising it, or 0 if there is none. Reading
   SO_ERROR resets it, so a second call usually returns 0. A failure of the query itself is
   returned in the same way. */
static int s_socket_get_error(struct tazu_socket *socket) {
    int connect_result = 0;
    socklen_t result_len = sizeof(connect_result);
    if (getsockopt(socket->io_handle.data.fd, SOL_SOCKET, SO_ERROR, &connect_result, &result_len) < 0) {
        return s_determine_socket_error(errno);
    }
    if (connect_result) {
        return s_determine_socket_error(connect_result);
    }
    return 0;
}

/* Tells only whether there is a descriptor. A socket whose connection failed or was closed by the
   peer still counts as open until s_socket_close has run. */
static bool s_socket_is_open(struct tazu_socket *socket) {
    return socket->io_handle.data.fd >= 0;
}

/* Closes the socket if needed, gives back its reference on the record and clears the struct, which
   the caller may then free or initialise again. It can be called on a socket that was already
   cleaned up. */
static void s_socket_clean_up(struct tazu_socket *socket) {
    struct posix_socket *impl = socket->impl;
    /* The state left behind by a failed init or an earlier clean-up. */
    if (impl == NULL) {
        return;
    }
    /* Closing first also reports the outstanding writes while the socket is still intact for their
       callbacks. */
    if (s_socket_is_open(socket)) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_SOCKET, "id=%p fd=%d: is still open, closing...", S_LOG_ID(socket));
        s_socket_close(socket);
    }
    int fd_for_logging = socket->io_handle.data.fd;
    /* An event handler running further up this stack holds the other reference; the record goes when it returns. */
    if (tazu_ref_count_release(&impl->internal_refcount) != 0) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_IO_SOCKET,
            "id=%p fd=%d: is still pending io letting it dangle and cleaning up later.",
            (void *)socket,
            fd_for_logging);
    }
    /* The record may have been freed by the release above. Clearing the struct removes the pointer
       to it, and a handler further up the stack goes by the record alone. */
    memset(socket, 0, sizeof(*socket));
    /* Zero would look like an open descriptor to s_socket_is_open. */
    socket->io_handle.data.fd = -1;
}
