#ifndef TAZU_IO_SOCKET_H
#define TAZU_IO_SOCKET_H

/* Non-blocking sockets bound to one event loop. Every callback runs on that loop's thread, never inside the call that
 * started the work. Operations return 0, or -1 with the thread's error set. */

#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/io.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_socket_type {
    TAZU_SOCKET_STREAM = 0,
    TAZU_SOCKET_DGRAM = 1,
};

enum tazu_socket_domain {
    TAZU_SOCKET_IPV4 = 0,
    TAZU_SOCKET_IPV6 = 1,
    TAZU_SOCKET_LOCAL = 2,
    TAZU_SOCKET_VSOCK = 3,
};

enum tazu_socket_impl_type {
    TAZU_SOCKET_IMPL_PLATFORM_DEFAULT = 0,
    TAZU_SOCKET_IMPL_POSIX = 1,
    TAZU_SOCKET_IMPL_WINSOCK = 2,
    TAZU_SOCKET_IMPL_APPLE_NETWORK_FRAMEWORK = 3,
};

#define TAZU_NETWORK_INTERFACE_NAME_MAX 16
#define TAZU_ADDRESS_MAX_LEN 104

struct tazu_socket_options {
    enum tazu_socket_type type;
    enum tazu_socket_domain domain;
    enum tazu_socket_impl_type impl_type;
    uint32_t connect_timeout_ms;
    uint16_t keep_alive_interval_sec; /* idle time before the first probe (TCP_KEEPIDLE) */
    uint16_t keep_alive_timeout_sec;  /* time between probes (TCP_KEEPINTVL) */
    uint16_t keep_alive_max_failed_probes;
    bool keepalive;
    char network_interface_name[TAZU_NETWORK_INTERFACE_NAME_MAX];
    /* TCP_NODELAY: a small write goes out at once instead of waiting for the peer's ACK of the one before, which a
     * peer with nothing to answer delays by up to some 40 ms. */
    bool no_delay;
};

struct tazu_socket_endpoint {
    char address[TAZU_ADDRESS_MAX_LEN];
    uint32_t port;
};

enum tazu_socket_state {
    TAZU_SOCKET_STATE_INIT = 0x01,
    TAZU_SOCKET_STATE_CONNECTING = 0x02,
    TAZU_SOCKET_STATE_CONNECTED_READ = 0x04,
    TAZU_SOCKET_STATE_CONNECTED_WRITE = 0x08,
    TAZU_SOCKET_STATE_BOUND = 0x10,
    TAZU_SOCKET_STATE_LISTENING = 0x20,
    TAZU_SOCKET_STATE_TIMEDOUT = 0x40,
    TAZU_SOCKET_STATE_ERROR = 0x80,
    TAZU_SOCKET_STATE_CLOSED = 0x81,
};

struct tazu_socket;

typedef void(tazu_socket_on_connection_result_fn)(struct tazu_socket *socket, int error_code, void *user_data);
/* |new_socket| (NULL on failure) belongs to the callee. */
typedef void(tazu_socket_on_accept_result_fn)(
    struct tazu_socket *socket, int error_code, struct tazu_socket *new_socket, void *user_data);
typedef void(tazu_socket_on_write_completed_fn)(
    struct tazu_socket *socket, int error_code, size_t bytes_written, void *user_data);
typedef void(tazu_socket_on_readable_fn)(struct tazu_socket *socket, int error_code, void *user_data);

struct tazu_socket_vtable {
    void (*socket_cleanup_fn)(struct tazu_socket *socket);
    int (*socket_connect_fn)(
        struct tazu_socket *socket,
        const struct tazu_socket_endpoint *remote_endpoint,
        struct tazu_event_loop *event_loop,
        tazu_socket_on_connection_result_fn *on_connection_result,
        void *user_data);
    int (*socket_bind_fn)(struct tazu_socket *socket, const struct tazu_socket_endpoint *local_endpoint);
    int (*socket_listen_fn)(struct tazu_socket *socket, int backlog_size);
    int (*socket_start_accept_fn)(
        struct tazu_socket *socket,
        struct tazu_event_loop *accept_loop,
        tazu_socket_on_accept_result_fn *on_accept_result,
        void *user_data);
    int (*socket_stop_accept_fn)(struct tazu_socket *socket);
    int (*socket_close_fn)(struct tazu_socket *socket);
    int (*socket_shutdown_dir_fn)(struct tazu_socket *socket, enum tazu_channel_direction dir);
    int (*socket_set_options_fn)(struct tazu_socket *socket, const struct tazu_socket_options *options);
    int (*socket_assign_to_event_loop_fn)(struct tazu_socket *socket, struct tazu_event_loop *event_loop);
    int (*socket_subscribe_to_readable_events_fn)(
        struct tazu_socket *socket, tazu_socket_on_readable_fn *on_readable, void *user_data);
    int (*socket_read_fn)(struct tazu_socket *socket, struct tazu_byte_buf *buffer, size_t *amount_read);
    int (*socket_write_fn)(
        struct tazu_socket *socket,
        const struct tazu_byte_cursor *cursor,
        tazu_socket_on_write_completed_fn *written_fn,
        void *user_data);
    int (*socket_get_error_fn)(struct tazu_socket *socket);
    bool (*socket_is_open_fn)(struct tazu_socket *socket);
};

struct tazu_socket {
    const struct tazu_socket_vtable *vtable;
    struct tazu_allocator *allocator;
    struct tazu_socket_endpoint local_endpoint;
    struct tazu_socket_endpoint remote_endpoint;
    struct tazu_socket_options options;
    struct tazu_io_handle io_handle;
    struct tazu_event_loop *event_loop;
    struct tazu_channel_handler *handler;
    int state;
    tazu_socket_on_readable_fn *readable_fn;
    void *readable_user_data;
    tazu_socket_on_connection_result_fn *connection_result_fn;
    tazu_socket_on_accept_result_fn *accept_result_fn;
    void *connect_accept_user_data;
    void *impl;
};

/* Creates a descriptor (SOCK_NONBLOCK | SOCK_CLOEXEC). Only the POSIX implementation exists; the others fail with
 * TAZU_ERROR_PLATFORM_NOT_SUPPORTED. */
int tazu_socket_init(
    struct tazu_socket *socket, struct tazu_allocator *alloc, const struct tazu_socket_options *options);
int tazu_socket_init_posix(
    struct tazu_socket *socket, struct tazu_allocator *alloc, const struct tazu_socket_options *options);
int tazu_socket_init_winsock(void);
int tazu_socket_init_apple_nw_socket(void);

/* Closes when still open; memory of an io event in progress is freed by it. Leaves a zeroed socket. */
void tazu_socket_clean_up(struct tazu_socket *socket);
/* The result arrives through |on_connection_result| on |event_loop|; a connect still pending after
 * connect_timeout_ms fails with TAZU_IO_SOCKET_TIMEOUT. */
int tazu_socket_connect(
    struct tazu_socket *socket,
    const struct tazu_socket_endpoint *remote_endpoint,
    struct tazu_event_loop *event_loop,
    tazu_socket_on_connection_result_fn *on_connection_result,
    void *user_data);
int tazu_socket_bind(struct tazu_socket *socket, const struct tazu_socket_endpoint *local_endpoint);
int tazu_socket_listen(struct tazu_socket *socket, int backlog_size);
int tazu_socket_start_accept(
    struct tazu_socket *socket,
    struct tazu_event_loop *accept_loop,
    tazu_socket_on_accept_result_fn *on_accept_result,
    void *user_data);
/* From another thread: blocks until the loop has stopped accepting. */
int tazu_socket_stop_accept(struct tazu_socket *socket);
/* Loop thread, or any thread for a listening socket (blocks until done). Pending writes complete with
 * TAZU_IO_SOCKET_CLOSED. */
int tazu_socket_close(struct tazu_socket *socket);
int tazu_socket_shutdown_dir(struct tazu_socket *socket, enum tazu_channel_direction dir);
/* -1 with TAZU_IO_SOCKET_INVALID_OPTIONS for another domain or type or an unterminated interface name. */
int tazu_socket_set_options(struct tazu_socket *socket, const struct tazu_socket_options *options);
/* Registers a connected socket with |event_loop|, from any thread; events may come before anyone reads. */
int tazu_socket_assign_to_event_loop(struct tazu_socket *socket, struct tazu_event_loop *event_loop);
struct tazu_event_loop *tazu_socket_get_event_loop(struct tazu_socket *socket);
/* Once assigned, on the loop's thread. Whatever the socket saw before (data, the peer's close) reaches |on_readable|
 * from a task of the loop, not inside this call. */
int tazu_socket_subscribe_to_readable_events(
    struct tazu_socket *socket, tazu_socket_on_readable_fn *on_readable, void *user_data);
/* Loop thread only. TAZU_IO_READ_WOULD_BLOCK when nothing is there; TAZU_IO_SOCKET_CLOSED when the peer closed and the
 * buffer had room. */
int tazu_socket_read(struct tazu_socket *socket, struct tazu_byte_buf *buffer, size_t *amount_read);
/* Loop thread only. |cursor|'s memory must stay valid until |written_fn| runs. */
int tazu_socket_write(
    struct tazu_socket *socket,
    const struct tazu_byte_cursor *cursor,
    tazu_socket_on_write_completed_fn *written_fn,
    void *user_data);
/* The pending socket error, mapped; raises nothing. */
int tazu_socket_get_error(struct tazu_socket *socket);
bool tazu_socket_is_open(struct tazu_socket *socket);
int tazu_socket_get_bound_address(const struct tazu_socket *socket, struct tazu_socket_endpoint *out_address);

int tazu_socket_validate_port_for_connect(uint32_t port, enum tazu_socket_domain domain);
int tazu_socket_validate_port_for_bind(uint32_t port, enum tazu_socket_domain domain);
void tazu_socket_endpoint_init_local_address_for_test(struct tazu_socket_endpoint *endpoint);
bool tazu_is_network_interface_name_valid(const char *interface_name);

#ifdef __cplusplus
}
#endif

#endif
