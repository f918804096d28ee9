/*
 * Starts HTTP client connections, picks the HTTP version for a new channel, and forwards calls on
 * a connection to the vtable of its implementation. A connect call checks the options, copies what
 * must outlive the call into one heap block and asks for a socket channel. The channel's set-up
 * callback installs the connection at the end of the channel and hands it to the user; the
 * shutdown callback reports the end and frees the block. Once an attempt has started, its outcome
 * arrives through on_setup, and on_shutdown follows only a successful set-up. Connections are
 * reference counted, and the last release shuts the channel down.
 */
#include <tazu/http/connection.h>

#include "private/connection_impl.h"
#include "private/h1_connection.h"
#include "private/h2_connection.h"
#include "private/http_impl.h"
#include "private/proxy_impl.h"

#include <tazu/common/hash_table.h>
#include <tazu/common/math.h>
#include <tazu/common/string.h>
#include <tazu/common/zero.h>
#include <tazu/http/connection_monitor.h>
#include <tazu/http/proxy.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/socket_channel_handler.h>
#include <tazu/io/tls_channel_handler.h>

#include <string.h>

#define S_ALPN_MAP_INITIAL_BUCKETS 5

static const struct tazu_http_connection_system_vtable s_default_system_vtable = {
    .new_socket_channel = tazu_client_bootstrap_new_socket_channel,
};

/* Read each time a connection is started. It is a plain pointer with no lock or atomic, so change
   it only while no other thread is connecting. */
static const struct tazu_http_connection_system_vtable *s_system_vtable = &s_default_system_vtable;

/* Keeps the pointer rather than a copy, so the table must stay valid until it is replaced. NULL
   puts the default table back. */
void tazu_http_connection_set_system_vtable(const struct tazu_http_connection_system_vtable *system_vtable) {
    s_system_vtable = system_vtable != NULL ? system_vtable : &s_default_system_vtable;
}

/* ---- the connection interface ---- */

void tazu_http_connection_close(struct tazu_http_connection *connection) {
    /* Forwarders like this one dereference connection without a check, so NULL is not accepted
       here, unlike in tazu_http_connection_release. */
    connection->vtable->close(connection);
}

void tazu_http_connection_stop_new_requests(struct tazu_http_connection *connection) {
    connection->vtable->stop_new_requests(connection);
}

bool tazu_http_connection_is_open(const struct tazu_http_connection *connection) {
    return connection->vtable->is_open(connection);
}

bool tazu_http_connection_new_requests_allowed(const struct tazu_http_connection *connection) {
    return connection->vtable->new_requests_allowed(connection);
}

/* The role is stored as which of the two data pointers is set, so there is no separate flag to
   keep in step with them. */
bool tazu_http_connection_is_client(const struct tazu_http_connection *connection) {
    return connection->client_data != NULL;
}

bool tazu_http_connection_is_server(const struct tazu_http_connection *connection) {
    return connection->server_data != NULL;
}

enum tazu_http_version tazu_http_connection_get_version(const struct tazu_http_connection *connection) {
    return connection->http_version;
}

/* Needs channel_slot to be set, so the connection must already be installed in a channel. */
struct tazu_channel *tazu_http_connection_get_channel(struct tazu_http_connection *connection) {
    return connection->channel_slot->channel;
}

const struct tazu_socket_endpoint *
tazu_http_connection_get_remote_endpoint(const struct tazu_http_connection *connection) {
    /* Relies on the leftmost slot of the channel holding the socket handler. The result points
       into the socket itself, so it must not be used after the socket is gone. */
    struct tazu_channel_slot *first = tazu_channel_get_first_slot(connection->channel_slot->channel);
    struct tazu_socket *socket = tazu_socket_handler_get_socket(first->handler);
    return &socket->remote_endpoint;
}

/* The caller must already hold a reference, or be lent one for the call. Once the count has
   reached zero the shutdown has begun, and raising the count again does not stop it. The same
   pointer is returned so the call can be used in an assignment. */
struct tazu_http_connection *tazu_http_connection_acquire(struct tazu_http_connection *connection) {
    tazu_atomic_fetch_add(&connection->refcount, 1);
    return connection;
}

/* NULL is ignored. The fetch_sub yields the count before the subtraction: with two holders, the
   first release sees 2 and only logs, the second sees 1 and shuts the channel down. */
void tazu_http_connection_release(struct tazu_http_connection *connection) {
    if (connection == NULL) {
        return;
    }
    size_t prev_refcount = tazu_atomic_fetch_sub(&connection->refcount, 1);
    /* A previous count of 0 means one release too many. The unsigned count has then wrapped round
       to a huge value, so stop here instead of going on with it. */
    TAZU_FATAL_ASSERT(prev_refcount != 0);
    if (prev_refcount == 1) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Final connection refcount released, shut down if necessary.",
            (void *)connection);
        /* The handler's destroy frees the connection when the channel goes. */
        struct tazu_channel *channel = connection->channel_slot->channel;
        /* The hold is dropped only after the shutdown call, because it is what keeps the channel
           alive during that call. The channel is read into a local first, since the connection
           must not be touched once its channel may be going away. */
        tazu_channel_shutdown(channel, 0);
        tazu_channel_release_hold(channel);
    } else {
        /* Another thread may drop the last reference right after the decrement above, so this
           branch prints the pointer's value but does not dereference it. */
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Connection refcount released, %zu remaining.",
            (void *)connection,
            prev_refcount - 1);
    }
}

/* Ids advance by 2, so a connection that starts at 1 hands out 1, 3, 5 and keeps the parity it
   began with, which is how HTTP/2 keeps the ids of the two peers apart. A return of 0 means
   failure, with the error raised. The counter is not atomic, so callers must not run this
   concurrently on one connection. */
uint32_t tazu_http_connection_get_next_stream_id(struct tazu_http_connection *connection) {
    uint32_t next_id = connection->next_stream_id;
    /* HTTP/2 stream ids have 31 bits. The id 2147483647 is still handed out; the counter then
       becomes 2147483649, which fits in uint32_t, and later calls stop here without moving it
       further. */
    if (next_id > INT32_MAX) {
        TAZU_LOGF_INFO(TAZU_LS_HTTP_CONNECTION, "id=%p: All available stream ids are gone", (void *)connection);
        tazu_raise_error(TAZU_ERROR_HTTP_STREAM_IDS_EXHAUSTED);
        return 0;
    }
    connection->next_stream_id += 2;
    return next_id;
}

/* Guards the HTTP/2-only functions below. Calling one on an HTTP/1.1 connection is a programming
   error, so it aborts before the vtable entry is reached instead of returning an error code. */
static void s_assert_http2(const struct tazu_http_connection *http2_connection) {
    TAZU_FATAL_ASSERT(http2_connection->http_version == TAZU_HTTP_VERSION_2);
}

int tazu_http2_connection_change_settings(
    struct tazu_http_connection *http2_connection,
    const struct tazu_http2_setting *settings_array,
    size_t num_settings,
    tazu_http2_on_change_settings_complete_fn *on_completed,
    void *user_data) {
    s_assert_http2(http2_connection);
    return http2_connection->vtable->change_settings(
        http2_connection, settings_array, num_settings, on_completed, user_data);
}

int tazu_http2_connection_ping(
    struct tazu_http_connection *http2_connection,
    const struct tazu_byte_cursor *optional_opaque_data,
    tazu_http2_on_ping_complete_fn *on_completed,
    void *user_data) {
    s_assert_http2(http2_connection);
    return http2_connection->vtable->send_ping(http2_connection, optional_opaque_data, on_completed, user_data);
}

void tazu_http2_connection_send_goaway(
    struct tazu_http_connection *http2_connection,
    uint32_t http2_error,
    bool allow_more_streams,
    const struct tazu_byte_cursor *optional_debug_data) {
    s_assert_http2(http2_connection);
    http2_connection->vtable->send_goaway(http2_connection, http2_error, allow_more_streams, optional_debug_data);
}

int tazu_http2_connection_get_sent_goaway(
    struct tazu_http_connection *http2_connection, uint32_t *out_http2_error, uint32_t *out_last_stream_id) {
    s_assert_http2(http2_connection);
    return http2_connection->vtable->get_sent_goaway(http2_connection, out_http2_error, out_last_stream_id);
}

int tazu_http2_connection_get_received_goaway(
    struct tazu_http_connection *http2_connection, uint32_t *out_http2_error, uint32_t *out_last_stream_id) {
    s_assert_http2(http2_connection);
    return http2_connection->vtable->get_received_goaway(http2_connection, out_http2_error, out_last_stream_id);
}

/* The caller provides room for one element per setting id, END_RANGE minus BEGIN_RANGE in all. C
   treats the parameter as a bare pointer, so a shorter array is not noticed. */
void tazu_http2_connection_get_local_settings(
    const struct tazu_http_connection *http2_connection,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]) {
    s_assert_http2(http2_connection);
    http2_connection->vtable->get_local_settings(http2_connection, out_settings);
}

void tazu_http2_connection_get_remote_settings(
    const struct tazu_http_connection *http2_connection,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]) {
    s_assert_http2(http2_connection);
    http2_connection->vtable->get_remote_settings(http2_connection, out_settings);
}

void tazu_http2_connection_update_window(struct tazu_http_connection *http2_connection, uint32_t increment_size) {
    s_assert_http2(http2_connection);
    http2_connection->vtable->update_window(http2_connection, increment_size);
}

/* ---- ALPN maps ---- */

int tazu_http_alpn_map_init(struct tazu_allocator *allocator, struct tazu_hash_table *map) {
    /* The map owns its keys, which the string destructor frees on removal and clean-up. Values get
       no destructor because they are version numbers stored in the value pointer itself, not
       allocations. */
    if (tazu_hash_table_init(
            map,
            allocator,
            S_ALPN_MAP_INITIAL_BUCKETS,
            tazu_hash_string,
            tazu_hash_callback_string_eq,
            tazu_hash_callback_string_destroy,
            NULL)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "Failed to initialize ALPN map with error code %d (%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    return 0;
}

/* Duplicates the keys, so the copy does not depend on the source's lifetime; values are plain
   numbers and are copied as they are. A NULL or uninitialised source counts as success and leaves
   dest zeroed, which tazu_http_connection_choose_version treats as having no map. */
int tazu_http_alpn_map_init_copy(
    struct tazu_allocator *allocator, struct tazu_hash_table *dest, const struct tazu_hash_table *src) {
    /* Done before anything can fail, so that the clean-up at on_error finds a zeroed table rather
       than garbage when the initialisation itself fails. */
    TAZU_ZERO_STRUCT(*dest);
    if (src == NULL || src->p_impl == NULL) {
        return 0;
    }
    if (tazu_http_alpn_map_init(allocator, dest)) {
        goto on_error;
    }
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(src); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        struct tazu_string *key_copy = tazu_string_new_from_string(allocator, iter.element.key);
        struct tazu_hash_element *element = NULL;
        int was_created = 0;
        /* The table takes over key_copy only when it creates a new element. On failure, or when an
           equal key is already there, the copy still belongs to this function and has to be freed
           here. */
        if (tazu_hash_table_create(dest, key_copy, &element, &was_created)) {
            tazu_string_destroy(key_copy);
            goto on_error;
        }
        if (!was_created) {
            tazu_string_destroy(key_copy);
            continue;
        }
        element->value = iter.element.value;
    }
    return 0;

on_error:
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_CONNECTION,
        "Failed to copy ALPN map with error code %d (%s)",
        tazu_last_error(),
        tazu_error_name(tazu_last_error()));
    /* Also frees the entries copied so far together with their keys, so the caller has nothing to
       clean up after -1. */
    tazu_hash_table_clean_up(dest);
    return -1;
}

/* The map's keys are strings and protocols are cursors: the map is small, so a scan does. */
static bool s_alpn_map_find(
    const struct tazu_hash_table *map, struct tazu_byte_cursor protocol, enum tazu_http_version *out_version) {
    for (struct tazu_hash_iter iter = tazu_hash_iter_begin(map); !tazu_hash_iter_done(&iter);
         tazu_hash_iter_next(&iter)) {
        /* The version is unpacked from the value pointer, going through size_t so that the
           conversion has an integer wide enough for a pointer. When no key matches, out_version is
           left as it was. */
        if (tazu_string_eq_byte_cursor(iter.element.key, &protocol)) {
            *out_version = (enum tazu_http_version)(size_t)iter.element.value;
            return true;
        }
    }
    return false;
}

/* ---- choosing the version and installing the connection ---- */

int tazu_http_connection_choose_version(
    bool is_using_tls,
    struct tazu_byte_cursor negotiated_protocol,
    bool prior_knowledge_http2,
    const struct tazu_hash_table *alpn_string_map,
    enum tazu_http_version *out_version) {
    /* Stays in force for cleartext without prior knowledge. With TLS, prior_knowledge_http2 is not
       looked at and only the negotiated protocol counts: "h2" without a map gives HTTP/2, while an
       empty protocol gives HTTP/1.1. */
    enum tazu_http_version version = TAZU_HTTP_VERSION_1_1;
    if (is_using_tls) {
        bool have_map = alpn_string_map != NULL && alpn_string_map->p_impl != NULL;
        /* An empty protocol means ALPN settled on nothing. It is tested before the map, so
           supplying a map does not make such a peer fail. */
        if (negotiated_protocol.len == 0) {
            version = TAZU_HTTP_VERSION_1_1;
        } else if (have_map) {
            /* A map replaces the built-in names instead of adding to them. With a map that holds
               only "custom", a negotiated "h2" is not found and the connection is refused, so a
               caller who wants "h2" must list it too. */
            if (s_alpn_map_find(alpn_string_map, negotiated_protocol, &version)) {
                struct tazu_byte_cursor name = tazu_http_version_to_str(version);
                TAZU_LOGF_DEBUG(
                    TAZU_LS_HTTP_CONNECTION,
                    "static: Customized ALPN protocol %.*s used. %.*s client connection established.",
                    TAZU_BYTE_CURSOR_PRI(negotiated_protocol),
                    TAZU_BYTE_CURSOR_PRI(name));
            } else {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "static: Customized ALPN protocol %.*s used. However the it's not found in the ALPN map provided.",
                    TAZU_BYTE_CURSOR_PRI(negotiated_protocol));
                /* Makes the check at the end raise the error. Without a map an unrecognised name
                   falls back to HTTP/1.1 instead. */
                version = TAZU_HTTP_VERSION_UNKNOWN;
            }
        } else if (tazu_byte_cursor_eq_c_str(&negotiated_protocol, "http/1.1")) {
            version = TAZU_HTTP_VERSION_1_1;
        } else if (tazu_byte_cursor_eq_c_str(&negotiated_protocol, "h2")) {
            version = TAZU_HTTP_VERSION_2;
        } else {
            TAZU_LOGF_WARN(TAZU_LS_HTTP_CONNECTION, "static: Unrecognized ALPN protocol. Assuming HTTP/1.1");
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION,
                "static: Unrecognized ALPN protocol %.*s",
                TAZU_BYTE_CURSOR_PRI(negotiated_protocol));
            version = TAZU_HTTP_VERSION_1_1;
        }
    } else if (prior_knowledge_http2) {
        TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "Using prior knowledge to start HTTP/2 connection");
        version = TAZU_HTTP_VERSION_2;
    }

    /* Also catches a map entry whose value is some other version, for which there is no connection
       type to create. On failure out_version is not written. */
    if (version != TAZU_HTTP_VERSION_1_1 && version != TAZU_HTTP_VERSION_2) {
        struct tazu_byte_cursor name = tazu_http_version_to_str(version);
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "static: Unsupported version %.*s", TAZU_BYTE_CURSOR_PRI(name));
        return tazu_raise_error(TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL);
    }
    *out_version = version;
    return 0;
}

/* Returns the connection installed as the channel's last handler, or NULL with its slot taken out
   again. On NULL the channel itself is still running, and shutting it down is left to the caller.
   On success the caller holds a reference that it must release. The ALPN map is read only while
   choosing the version. */
struct tazu_http_connection *tazu_http_connection_new_channel_handler(
    struct tazu_allocator *alloc,
    struct tazu_channel *channel,
    bool is_server,
    bool is_using_tls,
    bool manual_window_management,
    bool prior_knowledge_http2,
    size_t initial_window_size,
    const struct tazu_hash_table *alpn_string_map,
    const struct tazu_http1_connection_options *http1_options,
    const struct tazu_http2_connection_options *http2_options,
    void *connection_user_data) {

    struct tazu_http_connection *connection = NULL;
    struct tazu_channel_slot *connection_slot = tazu_channel_slot_new(channel);
    if (connection_slot == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Failed to create slot in channel %p, error %d (%s).",
            (void *)channel,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return NULL;
    }
    /* The order in the channel matters: with TLS in use, the slot directly to the left must be the
       one that holds the TLS handler, since the protocol is read from there below. */
    if (tazu_channel_slot_insert_end(channel, connection_slot)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Failed to insert slot into channel %p, error %d (%s).",
            (void *)channel,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto on_error;
    }

    struct tazu_byte_cursor protocol = {0};
    if (is_using_tls) {
        if (connection_slot->adj_left == NULL || connection_slot->adj_left->handler == NULL) {
            tazu_raise_error(TAZU_ERROR_INVALID_STATE);
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION, "static: Failed to find TLS handler in channel %p.", (void *)channel);
            goto on_error;
        }
        /* The answer decides which implementation is created and is not looked at again, so the
           TLS negotiation must be finished before this function is called. */
        struct tazu_byte_buf negotiated = tazu_tls_handler_protocol(connection_slot->adj_left->handler);
        protocol = tazu_byte_cursor_from_buf(&negotiated);
    }

    enum tazu_http_version version = TAZU_HTTP_VERSION_UNKNOWN;
    if (tazu_http_connection_choose_version(is_using_tls, protocol, prior_knowledge_http2, alpn_string_map, &version)) {
        goto on_error;
    }

    /* Only two versions get past tazu_http_connection_choose_version, so the other branch is
       HTTP/1.1. The HTTP/2 constructors are not given initial_window_size, so that argument has no
       effect on them. */
    if (version == TAZU_HTTP_VERSION_2) {
        connection = is_server ? tazu_http_connection_new_http2_server(alloc, manual_window_management, http2_options)
                               : tazu_http_connection_new_http2_client(alloc, manual_window_management, http2_options);
    } else {
        connection = is_server ? tazu_http_connection_new_http1_1_server(
                                     alloc, manual_window_management, initial_window_size, http1_options)
                               : tazu_http_connection_new_http1_1_client(
                                     alloc, manual_window_management, initial_window_size, http1_options);
    }
    if (connection == NULL) {
        struct tazu_byte_cursor name = tazu_http_version_to_str(version);
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Failed to create %.*s %s connection object, error %d (%s).",
            TAZU_BYTE_CURSOR_PRI(name),
            is_server ? "server" : "client",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto on_error;
    }
    /* Set before the installation, so that on_channel_handler_installed already sees it. */
    connection->user_data = connection_user_data;

    if (tazu_channel_slot_set_handler(connection_slot, &connection->channel_handler)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Failed to set HTTP handler into slot on channel %p, error %d (%s).",
            (void *)channel,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        /* Removing the slot destroys a handler it already holds. */
        if (connection_slot->handler != &connection->channel_handler) {
            connection->channel_handler.vtable->destroy(&connection->channel_handler);
        }
        connection = NULL;
        goto on_error;
    }

    /* Comes after every step that can fail, so the error path never has to undo an installed
       connection. */
    connection->vtable->on_channel_handler_installed(&connection->channel_handler, connection_slot);
    return connection;

on_error:
    tazu_channel_slot_remove(connection_slot);
    return NULL;
}

/* ---- client set-up ---- */

/* One per attempt, allocated in one block with the copied HTTP/2 settings and the ALPN map copy. */
struct tazu_http_client_bootstrap {
    /* Kept because the block is freed from a channel callback, where the connect options are no
       longer at hand. */
    struct tazu_allocator *alloc;
    bool is_using_tls;
    bool stream_manual_window_management;
    bool prior_knowledge_http2;
    size_t initial_window_size;
    struct tazu_http_connection_monitoring_options monitoring_options;
    void *user_data;
    /* Doubles as state: it is cleared after a successful set-up, so finding it set in the shutdown
       callback means the set-up did not succeed. */
    tazu_http_on_client_connection_setup_fn *on_setup;
    /* Optional, may be NULL. */
    tazu_http_on_client_connection_shutdown_fn *on_shutdown;
    /* NULL for a direct connection. */
    tazu_http_message_transform_fn *proxy_request_transform;
    uint64_t response_first_byte_timeout_ms;
    struct tazu_http1_connection_options http1_options;
    struct tazu_http2_connection_options http2_options; /* its settings point into this block */
    struct tazu_hash_table *alpn_string_map;            /* NULL when none was given */
    /* Set once the connection has been created, and passed to on_shutdown. No reference is taken
       for it. */
    struct tazu_http_connection *connection;
};

/* The table's entries are allocated apart from this block, but the table struct lies inside it, so
   the entries must be cleaned up before the block is released. */
static void s_client_bootstrap_destroy(struct tazu_http_client_bootstrap *http_bootstrap) {
    if (http_bootstrap->alpn_string_map != NULL) {
        tazu_hash_table_clean_up(http_bootstrap->alpn_string_map);
    }
    tazu_mem_release(http_bootstrap->alloc, http_bootstrap);
}

/* A non-zero error_code is the one case that is reported and freed right here. Each later failure
   only starts a channel shutdown and leaves both the report and the freeing to the shutdown
   callback; doing either here as well would call the user twice or free the block twice. */
static void s_client_bootstrap_on_channel_setup(
    struct tazu_client_bootstrap *channel_bootstrap, int error_code, struct tazu_channel *channel, void *user_data) {
    (void)channel_bootstrap;
    struct tazu_http_client_bootstrap *http_bootstrap = user_data;

    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Client connection failed with error %d (%s).",
            error_code,
            tazu_error_name(error_code));
        /* Must come before the destroy, because user_data is read from the block that the destroy
           frees. */
        http_bootstrap->on_setup(NULL, error_code, http_bootstrap->user_data);
        s_client_bootstrap_destroy(http_bootstrap);
        return;
    }

    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "static: Socket connected, creating client connection object.");
    struct tazu_http_connection *connection = tazu_http_connection_new_channel_handler(
        http_bootstrap->alloc,
        channel,
        false,
        http_bootstrap->is_using_tls,
        http_bootstrap->stream_manual_window_management,
        http_bootstrap->prior_knowledge_http2,
        http_bootstrap->initial_window_size,
        http_bootstrap->alpn_string_map,
        &http_bootstrap->http1_options,
        &http_bootstrap->http2_options,
        http_bootstrap->user_data);
    if (connection == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Failed to create the client connection object, error %d (%s).",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto on_error;
    }
    http_bootstrap->connection = connection;

    /* Also serves as the test for whether monitoring was requested: options that were given have
       already passed this check in s_validate_options, and otherwise the struct is still all zero
       from the memset. */
    if (tazu_http_connection_monitoring_options_is_valid(&http_bootstrap->monitoring_options)) {
        struct tazu_crt_statistics_handler *monitor = tazu_crt_statistics_handler_new_http_connection_monitor(
            http_bootstrap->alloc, &http_bootstrap->monitoring_options);
        if (monitor == NULL || tazu_channel_set_statistics_handler(channel, monitor)) {
            /* Read before the monitor is destroyed, as that could change the last error. Zero is
               replaced so that the shutdown is not started with a success code. */
            int error = tazu_last_error() != 0 ? tazu_last_error() : TAZU_ERROR_UNKNOWN;
            tazu_crt_statistics_handler_destroy(monitor);
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "static: Failed to set up the connection monitor, error %d (%s).",
                error,
                tazu_error_name(error));
            /* The first shutdown error is the one reported. The creator's reference never reaches anyone: give it
             * back here, or it holds the channel for ever. */
            tazu_channel_shutdown(channel, error);
            tazu_http_connection_release(connection);
            return;
        }
    }

    /* These fields are filled in before on_setup runs, because the user may start making requests
       from inside that callback. */
    connection->proxy_request_transform = http_bootstrap->proxy_request_transform;
    connection->client_data->response_first_byte_timeout_ms = http_bootstrap->response_first_byte_timeout_ms;
    struct tazu_byte_cursor version_name = tazu_http_version_to_str(connection->http_version);
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: %.*s client connection established.",
        (void *)connection,
        TAZU_BYTE_CURSOR_PRI(version_name));
    /* The creator's reference passes to the user here, who must release it in the end. */
    http_bootstrap->on_setup(connection, 0, http_bootstrap->user_data);
    /* Never a second time: a later shutdown reports through on_shutdown. */
    http_bootstrap->on_setup = NULL;
    return;

on_error:
    /* The shutdown callback then reports the failed set-up. */
    tazu_channel_shutdown(channel, tazu_last_error() != 0 ? tazu_last_error() : TAZU_ERROR_UNKNOWN);
}

static void s_client_bootstrap_on_channel_shutdown(
    struct tazu_client_bootstrap *channel_bootstrap, int error_code, struct tazu_channel *channel, void *user_data) {
    (void)channel_bootstrap;
    (void)channel;
    struct tazu_http_client_bootstrap *http_bootstrap = user_data;

    /* Tells a failed set-up from the end of a working connection. For example, when the ALPN map
       lacks the negotiated protocol, the set-up callback shuts the channel down with
       TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL, and on_setup is still set, so the user gets on_setup
       with a NULL connection and not on_shutdown. */
    if (http_bootstrap->on_setup != NULL) {
        /* A channel can close with code 0 before the set-up is complete. Passing that on would
           pair a NULL connection with a success code. */
        if (error_code == 0) {
            error_code = TAZU_ERROR_UNKNOWN;
        }
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Client setup failed with error %d (%s).",
            error_code,
            tazu_error_name(error_code));
        http_bootstrap->on_setup(NULL, error_code, http_bootstrap->user_data);
    } else if (http_bootstrap->on_shutdown != NULL) {
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION,
            "%p: Client shutdown completed with error %d (%s).",
            (void *)http_bootstrap->connection,
            error_code,
            tazu_error_name(error_code));
        http_bootstrap->on_shutdown(http_bootstrap->connection, error_code, http_bootstrap->user_data);
    }
    /* The callbacks above read from the block, so it is freed last. */
    s_client_bootstrap_destroy(http_bootstrap);
}

/* Dereferences http2_options, so the caller must have put the defaults in place first. Only the
   first problem found is logged. */
static int s_validate_options(const struct tazu_http_client_connection_options *options) {
    const char *problem = NULL;
    if (options->self_size == 0) {
        problem = "static: Invalid connection options, self size not initialized";
    } else if (options->allocator == NULL) {
        problem = "static: Invalid connection options, no allocator supplied";
    } else if (options->host_name.len == 0) {
        problem = "static: Invalid connection options, empty host name.";
    } else if (options->socket_options == NULL) {
        problem = "static: Invalid connection options, socket options are null.";
    } else if (options->on_setup == NULL) {
        problem = "static: Invalid connection options, setup callback is null";
    } else if (
        options->http2_options->num_initial_settings > 0 && options->http2_options->initial_settings_array == NULL) {
        problem = "static: Invalid connection options, h2 settings count is non-zero but settings array is null";
    } else if (
        options->monitoring_options != NULL &&
        !tazu_http_connection_monitoring_options_is_valid(options->monitoring_options)) {
        problem = "static: Invalid connection options, invalid monitoring options";
    } else if (options->prior_knowledge_http2 && options->tls_options != NULL) {
        problem = "static: HTTP/2 prior knowledge only works with cleartext TCP.";
    }
    if (problem != NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "%s", problem);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    return 0;
}

/* Returns 0 once the attempt has started; the result then comes through on_setup. On -1 the
   attempt is over, the block has been freed and on_setup is not called. */
int tazu_http_client_connect_internal(
    const struct tazu_http_client_connection_options *orig_options,
    tazu_http_message_transform_fn *proxy_request_transform) {
    if (orig_options == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "static: http connection options are null.");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }

    /* A shallow copy, so that missing option structs can be replaced without writing to the
       caller's. The defaults live on this stack frame, which is enough because their contents are
       copied by value into the block below. */
    struct tazu_http_client_connection_options options = *orig_options;
    const struct tazu_http1_connection_options default_http1_options = {0};
    const struct tazu_http2_connection_options default_http2_options = {0};
    if (options.http1_options == NULL) {
        options.http1_options = &default_http1_options;
    }
    if (options.http2_options == NULL) {
        options.http2_options = &default_http2_options;
    }
    if (s_validate_options(&options)) {
        return -1;
    }
    /* Proxy options must be dealt with before this point. Nothing below looks at them, so without
       the assert the connection would quietly bypass the proxy. */
    TAZU_FATAL_ASSERT(options.proxy_options == NULL);

    size_t settings_size = 0;
    /* The count comes from the caller. If the product wrapped round, the space reserved would be
       too small for the number of settings that the copied options still claim. */
    if (tazu_mul_size_checked(
            options.http2_options->num_initial_settings, sizeof(struct tazu_http2_setting), &settings_size)) {
        return -1;
    }

    struct tazu_string *host_name = tazu_string_new_from_cursor(options.allocator, &options.host_name);
    struct tazu_http_client_bootstrap *http_bootstrap = NULL;
    struct tazu_http2_setting *settings_copy = NULL;
    struct tazu_hash_table *alpn_map_copy = NULL;
    /* One allocation holds all three parts, so a single release frees them together. Without
       initial settings, settings_size is 0 and settings_copy is not used. */
    tazu_mem_acquire_many(
        options.allocator,
        3,
        &http_bootstrap,
        sizeof(struct tazu_http_client_bootstrap),
        &settings_copy,
        settings_size,
        &alpn_map_copy,
        sizeof(struct tazu_hash_table));
    /* Covers only the bootstrap struct, not the settings or the map behind it. It leaves
       alpn_string_map NULL, which the destroy at on_error depends on if copying the map fails. */
    memset(http_bootstrap, 0, sizeof(*http_bootstrap));

    http_bootstrap->alloc = options.allocator;
    http_bootstrap->is_using_tls = options.tls_options != NULL;
    http_bootstrap->stream_manual_window_management = options.manual_window_management;
    http_bootstrap->prior_knowledge_http2 = options.prior_knowledge_http2;
    http_bootstrap->initial_window_size = options.initial_window_size;
    if (options.monitoring_options != NULL) {
        http_bootstrap->monitoring_options = *options.monitoring_options;
    }
    http_bootstrap->user_data = options.user_data;
    http_bootstrap->on_setup = options.on_setup;
    http_bootstrap->on_shutdown = options.on_shutdown;
    http_bootstrap->proxy_request_transform = proxy_request_transform;
    http_bootstrap->response_first_byte_timeout_ms = options.response_first_byte_timeout_ms;
    http_bootstrap->http1_options = *options.http1_options;
    http_bootstrap->http2_options = *options.http2_options;
    /* The struct assignment above copied only the pointer to the caller's array, which may be gone
       by the time the channel is set up, so it is redirected to the copy in this block. */
    if (settings_size > 0) {
        memcpy(settings_copy, options.http2_options->initial_settings_array, settings_size);
        http_bootstrap->http2_options.initial_settings_array = settings_copy;
    }
    if (options.alpn_string_map != NULL) {
        if (tazu_http_alpn_map_init_copy(options.allocator, alpn_map_copy, options.alpn_string_map)) {
            goto on_error;
        }
        /* Assigned only after a successful copy. A failed copy has already cleaned up its own
           table, and the destroy must not do so a second time. */
        http_bootstrap->alpn_string_map = alpn_map_copy;
    }

    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "static: attempting to initialize a new client channel to %s:%u",
        tazu_string_c_str(host_name),
        options.port);

    /* Requests, acknowledgements and window updates are small writes that must not wait for the peer's delayed ACK
     * of the one before (Nagle's algorithm): HTTP/2 sends them interleaved on one connection. */
    struct tazu_socket_options socket_options = *options.socket_options;
    socket_options.no_delay = true;
    /* The host name and socket_options belong to this function and last only until it returns,
       whereas http_bootstrap has to live until one of the two callbacks frees it. */
    struct tazu_socket_channel_bootstrap_options channel_options = {
        .bootstrap = options.bootstrap,
        .host_name = tazu_string_c_str(host_name),
        .port = options.port,
        .socket_options = &socket_options,
        .tls_options = options.tls_options,
        .creation_callback = NULL,
        .setup_callback = s_client_bootstrap_on_channel_setup,
        .shutdown_callback = s_client_bootstrap_on_channel_shutdown,
        .enable_read_back_pressure = options.manual_window_management,
        .user_data = http_bootstrap,
        .requested_event_loop = options.requested_event_loop,
        .host_resolution_override_config = options.host_resolution_config,
    };
    /* On success the block belongs to the callbacks, which may run on another thread and free it
       before this function returns, so http_bootstrap must not be touched after this point. On
       failure it is still owned here and is freed at on_error. */
    if (s_system_vtable->new_socket_channel(&channel_options)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "static: Failed to initiate socket channel for new client connection, error %d (%s).",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto on_error;
    }
    tazu_string_destroy(host_name);
    return 0;

on_error:
    s_client_bootstrap_destroy(http_bootstrap);
    tazu_string_destroy(host_name);
    return -1;
}

int tazu_http_client_connect(const struct tazu_http_client_connection_options *options) {
    tazu_http_fatal_assert_library_initialized();
    if (options != NULL) {
        /* s_validate_options makes the same check, but only on the direct path. Here it also stops
           the combination before the proxy path is taken. */
        if (options->prior_knowledge_http2 && options->tls_options != NULL) {
            TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION, "static: HTTP/2 prior knowledge only works with cleartext TCP.");
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        /* Environment settings count only when set to TAZU_HPEV_ENABLE. Explicit proxy_options
           choose the proxy path whatever the environment settings say. */
        bool from_environment =
            options->proxy_ev_settings != NULL && options->proxy_ev_settings->env_var_type == TAZU_HPEV_ENABLE;
        if (options->proxy_options != NULL || from_environment) {
            return tazu_http_client_connect_via_proxy(options);
        }
    }
    /* NULL options also arrive here and are turned down by tazu_http_client_connect_internal,
       which logs and raises the invalid argument error. */
    return tazu_http_client_connect_internal(options, NULL);
}
