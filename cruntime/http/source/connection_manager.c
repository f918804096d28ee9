/*
 * Pools HTTP connections to one host and hands them to callers that queue for them, opening new
 * ones up to a limit. An event such as an acquire, a finished connect or a cull changes the counts
 * and lists under the lock and records what must follow in a transaction on the stack. The
 * transaction is carried out after unlocking, so user callbacks and calls that open or release
 * connections run without the lock. The order is begin, change, build, unlock, execute. One
 * internal reference count, covering the owners and whatever is in flight, decides when the
 * manager is destroyed.
 */
#include <tazu/http/connection_manager.h>

#include "private/connection_impl.h"
#include "private/connection_manager_impl.h"
#include "private/http_impl.h"

#include <tazu/common/array_list.h>
#include <tazu/common/atomics.h>
#include <tazu/common/clock.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/common/string.h>
#include <tazu/http/connection_monitor.h>
#include <tazu/http/proxy.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/socket.h>
#include <tazu/io/tls_channel_handler.h>

#include <string.h>

/* The state moves one way. The zeroed allocation leaves it uninitialized,
   tazu_http_connection_manager_new sets it to ready near its end, and dropping the last external
   reference sets it to shutting down. Nothing sets it back, so a transaction that sees shutting
   down can drain the pool for good. */
enum tazu_http_connection_manager_state_type {
    TAZU_HCMST_UNINITIALIZED = 0,
    TAZU_HCMST_READY = 1,
    TAZU_HCMST_SHUTTING_DOWN = 2,
};

/* Indexes internal_ref. A connection is pending from its reservation in s_build_transaction until
   its setup callback or a failed create call, open from a successful setup until its shutdown
   callback, and vended while a caller holds it. One connection can be open and vended at once and
   then holds two references. TAZU_HCMCT_COUNT must stay last, since it sizes the arrays and bounds
   the check in s_manager_destroy. */
enum tazu_http_connection_manager_count_type {
    TAZU_HCMCT_VENDED_CONNECTION,
    TAZU_HCMCT_PENDING_CONNECTIONS,
    TAZU_HCMCT_OPEN_CONNECTION,
    TAZU_HCMCT_COUNT,
};

static const struct tazu_http_connection_manager_system_vtable s_default_system_vtable = {
    .create_connection = tazu_http_client_connect,
    .close_connection = tazu_http_connection_close,
    .release_connection = tazu_http_connection_release,
    .is_connection_available = tazu_http_connection_new_requests_allowed,
    .get_monotonic_time = tazu_high_res_clock_get_ticks,
    .is_callers_thread = tazu_channel_thread_is_callers_thread,
    .connection_get_channel = tazu_http_connection_get_channel,
    .connection_get_version = tazu_http_connection_get_version,
};

/* Read when a manager is created, so a change here affects managers made later and leaves existing
   ones on the table they have. */
static const struct tazu_http_connection_manager_system_vtable *s_system_vtable_ptr = &s_default_system_vtable;

/* The pointer is stored, not a copy of the table, so the table has to outlive the managers that
   use it. NULL brings back the built-in one. */
void tazu_http_connection_manager_set_default_system_vtable(
    const struct tazu_http_connection_manager_system_vtable *system_vtable) {
    TAZU_FATAL_ASSERT(system_vtable == NULL || tazu_http_connection_manager_system_vtable_is_valid(system_vtable));
    s_system_vtable_ptr = system_vtable != NULL ? system_vtable : &s_default_system_vtable;
}

/* Pool record for a connection that no caller holds. The same record moves from idle_connections
   to a transaction's connections_to_release when the connection is dropped, so that step needs no
   allocation. It is freed when the connection is handed out or has been released. */
struct s_idle_connection {
    struct tazu_linked_list_node node;
    /* Monotonic nanoseconds from which the connection may be culled: the time it became idle plus
       the idle limit, capped at UINT64_MAX. */
    uint64_t cull_timestamp;
    struct tazu_http_connection *connection;
};

/* One caller's request. It goes from pending_acquisitions to a transaction's completions, where
   connection and error_code are filled in, and is freed after its callback. A non-zero error_code
   means that there is no connection. */
struct s_acquisition {
    struct tazu_linked_list_node node;
    struct tazu_http_connection_manager *manager;
    tazu_http_connection_manager_on_connection_setup_fn *callback;
    void *user_data;
    struct tazu_http_connection *connection;
    int error_code;
    /* Embedded, so handing the request to the channel's thread needs no further allocation. The
       request must stay allocated until this task has run. */
    struct tazu_channel_task acquisition_task;
    /* Kept apart from the timestamp because a request has no deadline when the time-out is 0 or
       the clock could not be read. Its timeout_timestamp is then 0, which would otherwise look
       long expired. */
    bool has_deadline;
    uint64_t timeout_timestamp;
};

/* Counts copied under the lock so that s_execute_transaction can log them after unlocking, when
   the manager's own fields may have changed. is_valid stays false on a path that skips
   s_take_snapshot, such as the underflow path of tazu_http_connection_manager_release_connection. */
struct s_snapshot {
    bool is_valid;
    enum tazu_http_connection_manager_state_type state;
    size_t idle_connection_count;
    size_t pending_acquire_count;
    size_t pending_settings_count;
    size_t internal_ref[TAZU_HCMCT_COUNT];
    size_t external_ref_count;
};

/* Built under the lock, carried out after it. */
struct s_transaction {
    struct tazu_http_connection_manager *manager;
    struct tazu_linked_list connections_to_release; /* s_idle_connection records */
    /* A connection without an idle record that is not going into the pool: one just returned or
       one just set up. NULL means there is none. */
    struct tazu_http_connection *connection_to_release;
    /* Creating connections can fail and add records here while the transaction is already running,
       which is why the callbacks are its last work. */
    struct tazu_linked_list completions; /* s_acquisition records */
    /* Already counted as pending in the manager when the lock is dropped, so another thread that
       builds a transaction sees these connections as on their way and does not start them again. */
    size_t new_connections;
    struct s_snapshot snapshot;
};

/* While the manager is in use, the fields from state to internal_ref_count are read and changed
   with the lock held. The copied options are not changed between creation and destruction, so they
   are read without it. */
struct tazu_http_connection_manager {
    struct tazu_allocator *allocator;
    const struct tazu_http_connection_manager_system_vtable *system_vtable;
    tazu_http_connection_manager_shutdown_complete_fn *shutdown_complete_callback;
    void *shutdown_complete_user_data;

    struct tazu_mutex lock;
    enum tazu_http_connection_manager_state_type state;
    size_t idle_connection_count;
    /* Connections are added at the back and also handed out from the back. The most recently used
       one is reused first, and surplus ones drift to the front, where the cull looks. */
    struct tazu_linked_list idle_connections; /* oldest first */
    /* Oldest first as well, but served from the front, so callers get connections in the order in
       which they asked. */
    struct tazu_linked_list pending_acquisitions;
    size_t pending_acquisition_count;
    size_t internal_ref[TAZU_HCMCT_COUNT];
    /* HTTP/2 connections that are set up but still wait for their initial settings. Callers cannot
       have them yet, but they count toward max_connections. */
    size_t pending_settings_count;
    /* Changed by tazu_http_connection_manager_acquire and tazu_http_connection_manager_release.
       However many owners there are, together they hold a single internal reference. */
    size_t external_ref_count;
    /* Owners, transactions, vended, connecting, open and settings-waiting connections and the cull task: the manager
     * goes when it reaches 0. */
    size_t internal_ref_count;

    /* Copies of the connection options. */
    struct tazu_client_bootstrap *bootstrap;
    size_t initial_window_size;
    struct tazu_socket_options socket_options;
    uint64_t response_first_byte_timeout_ms;
    struct tazu_tls_connection_options *tls_connection_options;
    bool http2_prior_knowledge;
    struct tazu_http_connection_monitoring_options monitoring_options;
    struct tazu_string *host;
    uint32_t port;
    struct tazu_http2_setting *initial_settings;
    size_t num_initial_settings;
    size_t max_closed_streams;
    bool http2_conn_manual_window_management;
    struct tazu_http_proxy_options *proxy_options; /* its cursors point into proxy_strings */
    struct tazu_byte_buf proxy_strings;
    struct tazu_tls_connection_options *proxy_tls_options;
    struct tazu_http_proxy_ev_settings *proxy_ev_settings;
    struct tazu_tls_connection_options *proxy_ev_tls_options;
    struct tazu_string **network_interface_names;
    size_t num_network_interface_names;
    /* Atomic because connections are created outside the lock, possibly by several threads at
       once. */
    struct tazu_atomic_var next_interface_index;

    size_t max_connections;
    /* Number of requests that may wait beyond max_connections; 0 turns this limit off. */
    size_t max_pending_connection_acquisitions;
    bool enable_read_back_pressure;
    uint64_t max_connection_idle_in_milliseconds;
    uint64_t connection_acquisition_timeout_ms;

    /* Stays NULL if no cull was ever scheduled. Otherwise it is allocated once and reused for each
       run, always on cull_event_loop. */
    struct tazu_task *cull_task;
    struct tazu_event_loop *cull_event_loop;
    struct tazu_task final_destruction_task;
};

static void s_lock(struct tazu_http_connection_manager *manager) {
    int err = tazu_mutex_lock(&manager->lock);
    TAZU_FATAL_ASSERT(!err);
}

static void s_unlock(struct tazu_http_connection_manager *manager) {
    int err = tazu_mutex_unlock(&manager->lock);
    TAZU_FATAL_ASSERT(!err);
}

/* Under the lock. Each counted thing holds an internal reference. */
static void
s_count_add(struct tazu_http_connection_manager *manager, enum tazu_http_connection_manager_count_type type, size_t n) {
    manager->internal_ref[type] += n;
    manager->internal_ref_count += n;
}

/* The asserts stop a callback for something that was not counted before the size_t values wrap
   around. This can take away the last reference but destroys nothing, so callers hold a
   transaction, whose own reference is dropped and checked in s_execute_transaction. */
static void
s_count_sub(struct tazu_http_connection_manager *manager, enum tazu_http_connection_manager_count_type type, size_t n) {
    TAZU_FATAL_ASSERT(manager->internal_ref[type] >= n);
    TAZU_FATAL_ASSERT(manager->internal_ref_count >= n);
    manager->internal_ref[type] -= n;
    manager->internal_ref_count -= n;
}

/* This reference comes on top of the one for the open connection, so the manager lasts until the
   settings callback even if the shutdown callback comes first. */
static void s_pending_settings_add(struct tazu_http_connection_manager *manager) {
    manager->pending_settings_count++;
    manager->internal_ref_count++;
}

static void s_pending_settings_sub(struct tazu_http_connection_manager *manager) {
    TAZU_FATAL_ASSERT(manager->pending_settings_count > 0);
    manager->pending_settings_count--;
    manager->internal_ref_count--;
}

/* get_monotonic_time and connection_get_version may be NULL, because s_now and s_version_of then
   use the library's own functions. */
bool tazu_http_connection_manager_system_vtable_is_valid(
    const struct tazu_http_connection_manager_system_vtable *table) {
    return table != NULL && table->create_connection != NULL && table->close_connection != NULL &&
           table->release_connection != NULL && table->is_connection_available != NULL;
}

/* Takes no lock, so it has to be called before other threads use the manager. */
void tazu_http_connection_manager_set_system_vtable(
    struct tazu_http_connection_manager *manager,
    const struct tazu_http_connection_manager_system_vtable *system_vtable) {
    TAZU_FATAL_ASSERT(tazu_http_connection_manager_system_vtable_is_valid(system_vtable));
    manager->system_vtable = system_vtable;
}

/* Returns the clock's result, non-zero on failure, and leaves the fallback to the caller: a
   request then goes without a deadline, and a connection is released instead of pooled. */
static int s_now(struct tazu_http_connection_manager *manager, uint64_t *now) {
    tazu_io_clock_fn *clock = manager->system_vtable->get_monotonic_time != NULL
                                  ? manager->system_vtable->get_monotonic_time
                                  : tazu_high_res_clock_get_ticks;
    return clock(now);
}

/* Saturates, so a huge limit becomes UINT64_MAX instead of wrapping to a short one. 1500 ms gives
   1500000000 ns, and 0 stays 0, which s_schedule_culling reads as switched off. */
static uint64_t s_ms_to_ns(uint64_t ms) {
    return tazu_mul_u64_saturating(ms, 1000000ULL);
}

/* ---- transactions ---- */

static void s_transaction_init(struct s_transaction *txn, struct tazu_http_connection_manager *manager) {
    memset(txn, 0, sizeof(*txn));
    txn->manager = manager;
    tazu_linked_list_init(&txn->connections_to_release);
    tazu_linked_list_init(&txn->completions);
}

static void s_take_snapshot(struct s_transaction *txn) {
    struct tazu_http_connection_manager *manager = txn->manager;
    txn->snapshot.is_valid = true;
    txn->snapshot.state = manager->state;
    txn->snapshot.idle_connection_count = manager->idle_connection_count;
    txn->snapshot.pending_acquire_count = manager->pending_acquisition_count;
    txn->snapshot.pending_settings_count = manager->pending_settings_count;
    memcpy(txn->snapshot.internal_ref, manager->internal_ref, sizeof(manager->internal_ref));
    txn->snapshot.external_ref_count = manager->external_ref_count;
}

/* Under the lock, with at least one request queued. It just moves the request: the callback runs
   later in s_execute_transaction, because it may call the manager again and take the lock. A
   caller that passes a connection counts it as vended in the same locked section. */
static void s_complete_oldest_acquisition(
    struct tazu_http_connection_manager *manager,
    struct s_transaction *txn,
    struct tazu_http_connection *connection,
    int error_code) {
    struct s_acquisition *request =
        TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&manager->pending_acquisitions), struct s_acquisition, node);
    manager->pending_acquisition_count--;
    /* With error_code 0 the request would be treated as a success and its NULL connection used to
       look up a channel, so it is turned into a failure. */
    if (connection == NULL && error_code == 0) {
        TAZU_LOGF_FATAL(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Connection acquisition completed with NULL connection and no error code. Investigate.",
            (void *)manager);
        error_code = TAZU_ERROR_UNKNOWN;
    }
    request->connection = connection;
    request->error_code = error_code;
    tazu_linked_list_push_back(&txn->completions, &request->node);
}

/* Under the lock, with at least one idle connection. The record now belongs to the caller, who
   frees it or moves it to connections_to_release. */
static struct s_idle_connection *s_idle_take_back(struct tazu_http_connection_manager *manager) {
    struct s_idle_connection *idle =
        TAZU_CONTAINER_OF(tazu_linked_list_pop_back(&manager->idle_connections), struct s_idle_connection, node);
    manager->idle_connection_count--;
    return idle;
}

/* Under the lock. */
static void s_build_transaction(struct s_transaction *txn) {
    struct tazu_http_connection_manager *manager = txn->manager;
    if (manager->state == TAZU_HCMST_READY) {
        /* After this loop at least one of the two lists is empty. If requests are left, no
           connection is idle, so the arithmetic below can leave the idle count out. */
        while (manager->idle_connection_count > 0 && manager->pending_acquisition_count > 0) {
            struct s_idle_connection *idle = s_idle_take_back(manager);
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION_MANAGER,
                "id=%p: Grabbing pooled connection (%p)",
                (void *)manager,
                (void *)idle->connection);
            /* This reference keeps the manager until the connection is given back, even if the
               owners let go of the manager first. */
            s_count_add(manager, TAZU_HCMCT_VENDED_CONNECTION, 1);
            s_complete_oldest_acquisition(manager, txn, idle->connection, 0);
            tazu_mem_release(manager->allocator, idle);
        }
        /* Each connection that is still connecting or waiting for settings is expected to serve
           one queued request, so just the requests beyond that number call for new connections. */
        size_t on_their_way = manager->internal_ref[TAZU_HCMCT_PENDING_CONNECTIONS] + manager->pending_settings_count;
        if (manager->pending_acquisition_count > on_their_way) {
            size_t in_use = manager->internal_ref[TAZU_HCMCT_VENDED_CONNECTION] + on_their_way;
            /* A connection enters this total through the reservation below or by leaving the idle
               list. As the reservation is made when nothing is idle and stays within the free
               room, the total cannot pass the limit. */
            TAZU_FATAL_ASSERT(in_use <= manager->max_connections);
            size_t wanted = manager->pending_acquisition_count - on_their_way;
            size_t room = manager->max_connections - in_use;
            /* With a limit of 10, 6 vended, 2 on their way and 5 requests queued, in_use is 8,
               wanted is 3 and room is 2, so 2 connections are opened. The remaining request waits
               until a connection is returned or a slot becomes free. */
            txn->new_connections = wanted < room ? wanted : room;
            s_count_add(manager, TAZU_HCMCT_PENDING_CONNECTIONS, txn->new_connections);
        }
    } else {
        /* This branch runs for each transaction built after shutdown has begun, not just the
           first. tazu_http_connection_manager_release_connection pools a usable connection without
           looking at the state, and draining here keeps it from staying in the pool. */
        while (manager->idle_connection_count > 0) {
            struct s_idle_connection *idle = s_idle_take_back(manager);
            tazu_linked_list_push_back(&txn->connections_to_release, &idle->node);
        }
        size_t failed = 0;
        while (manager->pending_acquisition_count > 0) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION_MANAGER,
                "id=%p: Failing pending connection acquisition due to manager shut down",
                (void *)manager);
            s_complete_oldest_acquisition(manager, txn, NULL, TAZU_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN);
            ++failed;
        }
        if (failed > 0) {
            TAZU_LOGF_INFO(
                TAZU_LS_HTTP_CONNECTION_MANAGER,
                "id=%p: manager release, failing %zu pending acquisitions",
                (void *)manager,
                failed);
        }
    }
    s_take_snapshot(txn);
}

static void s_manager_destroy(struct tazu_http_connection_manager *manager);
static void s_on_connection_setup(struct tazu_http_connection *connection, int error_code, void *user_data);
static void s_on_connection_shutdown(struct tazu_http_connection *connection, int error_code, void *user_data);
static void s_on_initial_settings_completed(struct tazu_http_connection *connection, int error_code, void *user_data);
static void s_on_goaway_received(
    struct tazu_http_connection *connection,
    uint32_t last_stream_id,
    uint32_t http2_error_code,
    struct tazu_byte_cursor debug_data,
    void *user_data);

/* Gives one connection to the user on the thread of its channel, either as a scheduled task or
   called directly by s_execute_transaction. Any status but run-ready means the task was cancelled,
   and the user is told that the connection is closed. */
static void s_acquisition_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_acquisition *request = arg;
    struct tazu_http_connection_manager *manager = request->manager;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Failed to complete connection acquisition because the connection was closed",
            (void *)manager);
        request->callback(NULL, TAZU_ERROR_HTTP_CONNECTION_CLOSED, request->user_data);
        /* The connection was counted as vended when it was matched with the request, but the user
           got NULL and will not return it. Giving it back here drops that count and its reference. */
        tazu_http_connection_manager_release_connection(manager, request->connection);
    } else {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Successfully completed connection acquisition with connection id=%p",
            (void *)manager,
            (void *)request->connection);
        request->callback(request->connection, 0, request->user_data);
    }
    tazu_mem_release(manager->allocator, request);
}

static int s_create_one_connection(struct tazu_http_connection_manager *manager) {
    /* A local copy, because the interface name differs from one connection to the next and several
       threads may be creating connections from the same manager. */
    struct tazu_socket_options socket_options = manager->socket_options;
    if (manager->num_network_interface_names > 0) {
        /* Takes the names in turn: with 3 names, counter values 0, 1, 2 and 3 pick names 0, 1, 2
           and 0. The atomic add gives each concurrent caller its own value. */
        size_t index = tazu_atomic_fetch_add(&manager->next_interface_index, 1) % manager->num_network_interface_names;
        const struct tazu_string *name = manager->network_interface_names[index];
        memset(socket_options.network_interface_name, 0, sizeof(socket_options.network_interface_name));
        /* Stops one byte short of TAZU_NETWORK_INTERFACE_NAME_MAX, so a zero from the memset still
           ends the name. A longer name is cut. */
        size_t len = name->len < TAZU_NETWORK_INTERFACE_NAME_MAX - 1 ? name->len : TAZU_NETWORK_INTERFACE_NAME_MAX - 1;
        memcpy(socket_options.network_interface_name, tazu_string_bytes(name), len);
    }
    struct tazu_http2_connection_options http2_options = {
        .initial_settings_array = manager->initial_settings,
        .num_initial_settings = manager->num_initial_settings,
        .on_initial_settings_completed = s_on_initial_settings_completed,
        .max_closed_streams = manager->max_closed_streams,
        .on_goaway_received = s_on_goaway_received,
        .conn_manual_window_management = manager->http2_conn_manual_window_management,
    };
    /* The manager is passed as user_data without a reference of its own. The pending count
       reserved before this call, and the open count after setup, keep it alive for the callbacks. */
    struct tazu_http_client_connection_options options = {
        .self_size = sizeof(struct tazu_http_client_connection_options),
        .allocator = manager->allocator,
        .bootstrap = manager->bootstrap,
        .host_name = tazu_byte_cursor_from_string(manager->host),
        .port = manager->port,
        .socket_options = &socket_options,
        .tls_options = manager->tls_connection_options,
        .proxy_options = manager->proxy_options,
        .proxy_ev_settings = manager->proxy_ev_settings,
        .monitoring_options = tazu_http_connection_monitoring_options_is_valid(&manager->monitoring_options)
                                  ? &manager->monitoring_options
                                  : NULL,
        .response_first_byte_timeout_ms = manager->response_first_byte_timeout_ms,
        .manual_window_management = manager->enable_read_back_pressure,
        .initial_window_size = manager->initial_window_size,
        .user_data = manager,
        .on_setup = s_on_connection_setup,
        .on_shutdown = s_on_connection_shutdown,
        .prior_knowledge_http2 = manager->http2_prior_knowledge,
        .http2_options = &http2_options,
    };
    return manager->system_vtable->create_connection(&options);
}

/* Runs without the lock and gives up the transaction's reference at the end, so callers must not
   touch the manager afterwards unless another reference protects it, as in s_cull_task. The order
   matters: connections are released, new ones are opened, failures from that join the completions,
   and then the callbacks run. */
static void s_execute_transaction(struct s_transaction *txn) {
    struct tazu_http_connection_manager *manager = txn->manager;
    if (txn->snapshot.is_valid) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: snapshot - state=%d, idle_connection_count=%zu, pending_acquire_count=%zu, "
            "pending_settings_count=%zu, pending_connect_count=%zu, vended_connection_count=%zu, "
            "open_connection_count=%zu, ref_count=%zu",
            (void *)manager,
            (int)txn->snapshot.state,
            txn->snapshot.idle_connection_count,
            txn->snapshot.pending_acquire_count,
            txn->snapshot.pending_settings_count,
            txn->snapshot.internal_ref[TAZU_HCMCT_PENDING_CONNECTIONS],
            txn->snapshot.internal_ref[TAZU_HCMCT_VENDED_CONNECTION],
            txn->snapshot.internal_ref[TAZU_HCMCT_OPEN_CONNECTION],
            txn->snapshot.external_ref_count);
    } else {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION_MANAGER, "id=%p: snapshot not initialized by control flow", (void *)manager);
    }

    while (!tazu_linked_list_empty(&txn->connections_to_release)) {
        struct s_idle_connection *idle =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&txn->connections_to_release), struct s_idle_connection, node);
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Releasing connection (id=%p)",
            (void *)manager,
            (void *)idle->connection);
        manager->system_vtable->release_connection(idle->connection);
        tazu_mem_release(manager->allocator, idle);
    }
    if (txn->connection_to_release != NULL) {
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Releasing connection (id=%p)",
            (void *)manager,
            (void *)txn->connection_to_release);
        manager->system_vtable->release_connection(txn->connection_to_release);
    }

    if (txn->new_connections > 0) {
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Requesting %zu new connections from http",
            (void *)manager,
            txn->new_connections);
        struct tazu_array_list errors;
        tazu_array_list_init_dynamic(&errors, manager->allocator, 0, sizeof(int));
        /* The lock must not be held here: s_on_connection_setup takes it, and would deadlock if it
           ran inside the create call. */
        for (size_t i = 0; i < txn->new_connections; ++i) {
            if (s_create_one_connection(manager)) {
                /* 0 marks a successful request, so a failure without a last error still needs a
                   non-zero code. */
                int error = tazu_last_error() != 0 ? tazu_last_error() : TAZU_ERROR_UNKNOWN;
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION_MANAGER,
                    "id=%p: http connection creation failed with error code %d(%s)",
                    (void *)manager,
                    error,
                    tazu_error_name(error));
                tazu_array_list_push_back(&errors, &error);
            }
        }
        size_t failed = tazu_array_list_length(&errors);
        if (failed > 0) {
            s_lock(manager);
            /* A create call that failed is taken off the pending count here; attempts that did
               start are taken off in s_on_connection_setup. */
            s_count_sub(manager, TAZU_HCMCT_PENDING_CONNECTIONS, failed);
            size_t position = 0;
            /* Fails all requests beyond what is still on its way, not one per failed attempt,
               since no connect in progress would serve them. If 2 of 3 attempts fail while 4
               requests wait, 1 connect remains and 3 requests fail: the first two with the two
               errors in order, the third with the last error again. */
            while (manager->pending_acquisition_count >
                   manager->internal_ref[TAZU_HCMCT_PENDING_CONNECTIONS] + manager->pending_settings_count) {
                int error = 0;
                tazu_array_list_get_at(&errors, &error, position < failed ? position : failed - 1);
                ++position;
                TAZU_LOGF_DEBUG(
                    TAZU_LS_HTTP_CONNECTION_MANAGER,
                    "id=%p: Failing excess connection acquisition with error code %d",
                    (void *)manager,
                    error);
                s_complete_oldest_acquisition(manager, txn, NULL, error);
            }
            s_unlock(manager);
        }
        tazu_array_list_clean_up(&errors);
    }

    while (!tazu_linked_list_empty(&txn->completions)) {
        struct s_acquisition *request =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&txn->completions), struct s_acquisition, node);
        if (request->error_code != 0) {
            TAZU_LOGF_WARN(
                TAZU_LS_HTTP_CONNECTION_MANAGER,
                "id=%p: Failed to complete connection acquisition with error_code %d(%s)",
                (void *)manager,
                request->error_code,
                tazu_error_name(request->error_code));
            request->callback(NULL, request->error_code, request->user_data);
            tazu_mem_release(manager->allocator, request);
            continue;
        }
        struct tazu_channel *channel = manager->system_vtable->connection_get_channel(request->connection);
        /* The callback is meant to run on the channel's thread, where the connection can be used
           without a further switch. If this is that thread already, no task is needed. */
        if (manager->system_vtable->is_callers_thread(channel)) {
            s_acquisition_task(&request->acquisition_task, request, TAZU_TASK_STATUS_RUN_READY);
        } else {
            tazu_channel_task_init(
                &request->acquisition_task, s_acquisition_task, request, "s_connection_acquisition_task");
            /* This transaction's reference may be gone when the task runs; the vended count keeps
               the manager until then. */
            tazu_channel_schedule_task_now(channel, &request->acquisition_task);
        }
    }

    s_lock(manager);
    TAZU_FATAL_ASSERT(manager->internal_ref_count > 0);
    /* Decided under the lock, so one thread alone sees the count reach 0. The destruction waits
       until after the unlock because it cleans up the mutex. */
    bool destroy = --manager->internal_ref_count == 0;
    s_unlock(manager);
    if (destroy) {
        s_manager_destroy(manager);
    }
}

/* Under the lock; every transaction holds an internal reference until it has run. */
static void s_begin_transaction(struct s_transaction *txn, struct tazu_http_connection_manager *manager) {
    s_transaction_init(txn, manager);
    /* Has to come before the caller lowers a count. A shutdown callback, for example, may drop the
       last other reference, and this one then carries the manager through to the end of
       s_execute_transaction. */
    manager->internal_ref_count++;
}

/* ---- culling ---- */

static void s_schedule_culling(struct tazu_http_connection_manager *manager);

/* Drops connections that were idle too long, fails requests that waited too long, and schedules
   itself again. A cancelled run returns at once and schedules nothing; its reference is dropped by
   s_final_destruction_task. */
static void s_cull_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    struct tazu_http_connection_manager *manager = arg;
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION_MANAGER, "id=%p: culling idle connections and pending acquisitions", (void *)manager);
    uint64_t now = 0;
    if (s_now(manager, &now)) {
        s_schedule_culling(manager);
        return;
    }
    struct s_transaction txn;
    s_lock(manager);
    s_begin_transaction(&txn, manager);
    if (manager->state == TAZU_HCMST_READY) {
        /* With an idle limit of 0, a record's cull_timestamp is simply the time it was pooled,
           which is already past. Without this test, a cull that runs for the acquisition time-out
           would empty the pool. */
        while (manager->max_connection_idle_in_milliseconds > 0 &&
               !tazu_linked_list_empty(&manager->idle_connections)) {
            struct s_idle_connection *idle =
                TAZU_CONTAINER_OF(tazu_linked_list_front(&manager->idle_connections), struct s_idle_connection, node);
            /* One idle limit applies to the whole list and records are added at the back, so the
               first record that is not yet due ends the scan. A timestamp equal to now is due. */
            if (idle->cull_timestamp > now) {
                break;
            }
            tazu_linked_list_remove(&idle->node);
            manager->idle_connection_count--;
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION_MANAGER,
                "id=%p: culling idle connection (%p)",
                (void *)manager,
                (void *)idle->connection);
            tazu_linked_list_push_back(&txn.connections_to_release, &idle->node);
        }
        while (!tazu_linked_list_empty(&manager->pending_acquisitions)) {
            struct s_acquisition *request =
                TAZU_CONTAINER_OF(tazu_linked_list_front(&manager->pending_acquisitions), struct s_acquisition, node);
            /* Requests share one time-out and queue in order of arrival, so the scan works from
               the front and ends at the first request that is not due or has no deadline. */
            if (!request->has_deadline || request->timeout_timestamp > now) {
                break;
            }
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION_MANAGER, "id=%p: Failing pending acquisition due to timeout", (void *)manager);
            s_complete_oldest_acquisition(manager, &txn, NULL, TAZU_ERROR_HTTP_CONNECTION_MANAGER_ACQUISITION_TIMEOUT);
        }
    }
    /* There is no s_build_transaction here, since removing idle connections and expired requests
       cannot call for a new connection. The culled connections stay counted as open until their
       shutdown callbacks. */
    s_take_snapshot(&txn);
    s_unlock(manager);
    s_execute_transaction(&txn);
    /* The task's own reference keeps the manager. */
    s_schedule_culling(manager);
}

/* Works out when the next cull is needed and schedules the one task for it. It is called at
   creation and then by the task itself, so the task is not scheduled twice at once. Each limit
   proposes a time and the earlier wins: with an idle limit of 60 s, a time-out of 5 s and both
   lists empty, the cull runs 5 s from now. */
static void s_schedule_culling(struct tazu_http_connection_manager *manager) {
    uint64_t idle_ns = s_ms_to_ns(manager->max_connection_idle_in_milliseconds);
    uint64_t timeout_ns = s_ms_to_ns(manager->connection_acquisition_timeout_ms);
    /* With both limits off there is no task and no reference for it. cull_task stays NULL, which
       tells the final release that there is nothing to cancel. */
    if (idle_ns == 0 && timeout_ns == 0) {
        return;
    }
    uint64_t now = 0;
    if (s_now(manager, &now)) {
        return;
    }
    s_lock(manager);
    /* Done on the first call. The loop is remembered because the task must later be cancelled on
       the same loop. The added reference belongs to the task and lasts until
       s_final_destruction_task. */
    if (manager->cull_task == NULL) {
        manager->cull_task = tazu_mem_calloc(manager->allocator, 1, sizeof(struct tazu_task));
        tazu_task_init(manager->cull_task, s_cull_task, manager, "cull_idle_connections");
        manager->internal_ref_count++;
        manager->cull_event_loop = tazu_event_loop_group_get_next_loop(manager->bootstrap->event_loop_group);
    }
    uint64_t run_at = UINT64_MAX;
    if (idle_ns > 0) {
        /* Nothing that is pooled from now on can be due before a full idle limit has passed. An
           older record, if there is one, sets an earlier time below. */
        run_at = tazu_add_u64_saturating(now, idle_ns);
        if (!tazu_linked_list_empty(&manager->idle_connections)) {
            struct s_idle_connection *oldest =
                TAZU_CONTAINER_OF(tazu_linked_list_front(&manager->idle_connections), struct s_idle_connection, node);
            run_at = oldest->cull_timestamp;
        }
    }
    if (timeout_ns > 0) {
        uint64_t acquisition_at = tazu_add_u64_saturating(now, timeout_ns);
        if (!tazu_linked_list_empty(&manager->pending_acquisitions)) {
            struct s_acquisition *oldest =
                TAZU_CONTAINER_OF(tazu_linked_list_front(&manager->pending_acquisitions), struct s_acquisition, node);
            /* One without a deadline never expires; look again a time-out from now. */
            if (oldest->has_deadline) {
                acquisition_at = oldest->timeout_timestamp;
            }
        }
        run_at = acquisition_at < run_at ? acquisition_at : run_at;
    }
    struct tazu_event_loop *loop = manager->cull_event_loop;
    struct tazu_task *task = manager->cull_task;
    s_unlock(manager);
    tazu_event_loop_schedule_task_future(loop, task, run_at);
}

/* Runs on the cull task's own loop, so no cull can be in progress at the same time. It cancels the
   scheduled one and drops its reference. If open or vended connections still hold references, a
   later transaction destroys the manager instead. */
static void s_final_destruction_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    struct tazu_http_connection_manager *manager = arg;
    tazu_event_loop_cancel_task(manager->cull_event_loop, manager->cull_task);
    s_lock(manager);
    TAZU_FATAL_ASSERT(manager->internal_ref_count > 0);
    bool destroy = --manager->internal_ref_count == 0;
    s_unlock(manager);
    if (destroy) {
        s_manager_destroy(manager);
    }
}

/* ---- connections from the HTTP layer ---- */

/* Under the lock. */
static void s_on_connection_ready_or_failed(
    struct tazu_http_connection_manager *manager,
    struct s_transaction *txn,
    struct tazu_http_connection *connection,
    int error_code) {
    /* Callers have already taken the failed connection off its count, so the sum in the loop
       covers just the connections that can still arrive. Otherwise one request too many would be
       left waiting for it. */
    if (error_code != 0) {
        while (manager->pending_acquisition_count >
               manager->internal_ref[TAZU_HCMCT_PENDING_CONNECTIONS] + manager->pending_settings_count) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION_MANAGER,
                "id=%p: Failing excess connection acquisition with error code %d",
                (void *)manager,
                error_code);
            s_complete_oldest_acquisition(manager, txn, NULL, error_code);
        }
        /* NULL after a failed connect. After failed HTTP/2 settings it is a real connection, which
           has to be released. */
        txn->connection_to_release = connection;
        return;
    }
    uint64_t now = 0;
    /* A connection that arrives during shutdown is not pooled, nor is one for which no cull time
       can be worked out because the clock failed. */
    if (manager->state == TAZU_HCMST_READY && s_now(manager, &now) == 0) {
        /* Pooled even if requests are waiting: the s_build_transaction call that follows in the
           same locked section hands it straight to the oldest one. */
        struct s_idle_connection *idle = tazu_mem_calloc(manager->allocator, 1, sizeof(struct s_idle_connection));
        idle->connection = connection;
        idle->cull_timestamp = tazu_add_u64_saturating(now, s_ms_to_ns(manager->max_connection_idle_in_milliseconds));
        tazu_linked_list_push_back(&manager->idle_connections, &idle->node);
        manager->idle_connection_count++;
        return;
    }
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_CONNECTION_MANAGER,
        "id=%p: New connection (id=%p) releasing immediately",
        (void *)manager,
        (void *)connection);
    txn->connection_to_release = connection;
}

static enum tazu_http_version
s_version_of(struct tazu_http_connection_manager *manager, const struct tazu_http_connection *connection) {
    return manager->system_vtable->connection_get_version != NULL
               ? manager->system_vtable->connection_get_version(connection)
               : tazu_http_connection_get_version(connection);
}

/* Outcome of one connection attempt. On success the pending count becomes an open count. An HTTP/2
   connection then waits for s_on_initial_settings_completed, while any other goes on to the pool
   at once. */
static void s_on_connection_setup(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct tazu_http_connection_manager *manager = user_data;
    if (connection != NULL) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Received new connection (id=%p) from http layer",
            (void *)manager,
            (void *)connection);
    } else {
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Failed to obtain new connection from http layer, error %d(%s)",
            (void *)manager,
            error_code,
            tazu_error_name(error_code));
    }
    bool is_http2 = connection != NULL && error_code == 0 && s_version_of(manager, connection) == TAZU_HTTP_VERSION_2;

    struct s_transaction txn;
    s_lock(manager);
    s_begin_transaction(&txn, manager);
    s_count_sub(manager, TAZU_HCMCT_PENDING_CONNECTIONS, 1);
    if (error_code == 0) {
        s_count_add(manager, TAZU_HCMCT_OPEN_CONNECTION, 1);
    }
    if (is_http2) {
        /* The connection moves from the pending connects to the pending settings within one locked
           section. The sum that s_build_transaction uses stays the same, so no extra connection is
           started in its place. */
        s_pending_settings_add(manager);
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: New HTTP/2 connection (id=%p) set up, waiting for initial settings to complete",
            (void *)manager,
            (void *)connection);
    } else {
        s_on_connection_ready_or_failed(manager, &txn, connection, error_code);
    }
    s_build_transaction(&txn);
    s_unlock(manager);
    s_execute_transaction(&txn);
}

static void s_on_initial_settings_completed(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct tazu_http_connection_manager *manager = user_data;
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_CONNECTION_MANAGER,
        "id=%p: HTTP/2 connection (id=%p) completed initial settings",
        (void *)manager,
        (void *)connection);
    struct s_transaction txn;
    s_lock(manager);
    s_begin_transaction(&txn, manager);
    /* Must come before s_on_connection_ready_or_failed, which compares the queue with what is
       still on its way. The open count is left alone, because even a connection whose settings
       failed is open until its shutdown callback. */
    s_pending_settings_sub(manager);
    s_on_connection_ready_or_failed(manager, &txn, connection, error_code);
    s_build_transaction(&txn);
    s_unlock(manager);
    s_execute_transaction(&txn);
}

/* Under the lock: an idle |connection| leaves the pool and is released by the transaction. */
static void s_release_if_idle(
    struct tazu_http_connection_manager *manager, struct s_transaction *txn, struct tazu_http_connection *connection) {
    /* A connection has at most one idle record, so the search ends at the first match. Returning
       there also avoids stepping on from a node that now belongs to another list. */
    for (struct tazu_linked_list_node *node = tazu_linked_list_begin(&manager->idle_connections);
         node != tazu_linked_list_end(&manager->idle_connections);
         node = tazu_linked_list_next(node)) {
        struct s_idle_connection *idle = TAZU_CONTAINER_OF(node, struct s_idle_connection, node);
        if (idle->connection == connection) {
            tazu_linked_list_remove(node);
            manager->idle_connection_count--;
            tazu_linked_list_push_back(&txn->connections_to_release, &idle->node);
            return;
        }
    }
}

static void s_on_connection_shutdown(struct tazu_http_connection *connection, int error_code, void *user_data) {
    (void)error_code;
    struct tazu_http_connection_manager *manager = user_data;
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_CONNECTION_MANAGER,
        "id=%p: shutdown received for connection (id=%p)",
        (void *)manager,
        (void *)connection);
    struct s_transaction txn;
    s_lock(manager);
    s_begin_transaction(&txn, manager);
    /* Gives up the reference taken at setup. If a caller still holds the connection, it is not in
       the pool and keeps its vended count until that caller releases it. */
    s_count_sub(manager, TAZU_HCMCT_OPEN_CONNECTION, 1);
    s_release_if_idle(manager, &txn, connection);
    s_build_transaction(&txn);
    s_unlock(manager);
    s_execute_transaction(&txn);
}

/* After GOAWAY the peer accepts no new streams on the connection, so an idle one is taken out
   before it can be handed to a caller. A vended one stays with its holder, and
   tazu_http_connection_manager_release_connection asks whether it is still usable before pooling
   it. */
static void s_on_goaway_received(
    struct tazu_http_connection *connection,
    uint32_t last_stream_id,
    uint32_t http2_error_code,
    struct tazu_byte_cursor debug_data,
    void *user_data) {
    struct tazu_http_connection_manager *manager = user_data;
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_CONNECTION_MANAGER,
        "id=%p: HTTP/2 connection (id=%p) received GOAWAY with: last stream id - %u, error code - %u, debug data - "
        "\"%.*s\"",
        (void *)manager,
        (void *)connection,
        last_stream_id,
        http2_error_code,
        TAZU_BYTE_CURSOR_PRI(debug_data));
    struct s_transaction txn;
    s_lock(manager);
    s_begin_transaction(&txn, manager);
    s_release_if_idle(manager, &txn, connection);
    s_build_transaction(&txn);
    s_unlock(manager);
    s_execute_transaction(&txn);
}

/* ---- the public calls ---- */

void tazu_http_connection_manager_acquire_connection(
    struct tazu_http_connection_manager *manager,
    tazu_http_connection_manager_on_connection_setup_fn *callback,
    void *user_data) {
    /* The result comes through the callback, which can run before this function returns: when the
       request is refused, when shutdown of a connect attempt fails it, or when an idle
       connection's channel runs on this same thread. */
    TAZU_LOGF_DEBUG(TAZU_LS_HTTP_CONNECTION_MANAGER, "id=%p: Acquire connection", (void *)manager);
    struct s_acquisition *request = tazu_mem_calloc(manager->allocator, 1, sizeof(struct s_acquisition));
    request->manager = manager;
    request->callback = callback;
    request->user_data = user_data;
    if (manager->connection_acquisition_timeout_ms > 0) {
        uint64_t now = 0;
        if (s_now(manager, &now)) {
            TAZU_LOGF_WARN(
                TAZU_LS_HTTP_CONNECTION_MANAGER,
                "id=%p: Failed to get current timestamp using tazu_high_res_clock_get_ticks function. Ignoring the "
                "connection_acquisition_timeout_ms value.",
                (void *)manager);
        } else {
            request->has_deadline = true;
            request->timeout_timestamp =
                tazu_add_u64_saturating(now, s_ms_to_ns(manager->connection_acquisition_timeout_ms));
        }
    }

    struct s_transaction txn;
    s_lock(manager);
    /* The caller must hold an external reference, and the state stays ready as long as one exists. */
    TAZU_FATAL_ASSERT(manager->state == TAZU_HCMST_READY);
    s_begin_transaction(&txn, manager);
    /* The limit covers vended connections and waiting requests together. With max_connections 10
       and 5 allowed to wait, 10 vended and 5 queued make 15, and the next request is refused. */
    if (manager->max_pending_connection_acquisitions > 0 &&
        manager->internal_ref[TAZU_HCMCT_VENDED_CONNECTION] + manager->pending_acquisition_count >=
            tazu_add_size_saturating(manager->max_connections, manager->max_pending_connection_acquisitions)) {
        request->error_code = TAZU_ERROR_HTTP_CONNECTION_MANAGER_MAX_PENDING_ACQUISITIONS_EXCEEDED;
        /* Goes straight to the completions without having been queued, so
           pending_acquisition_count is not changed. */
        tazu_linked_list_push_back(&txn.completions, &request->node);
    } else {
        tazu_linked_list_push_back(&manager->pending_acquisitions, &request->node);
        manager->pending_acquisition_count++;
    }
    s_build_transaction(&txn);
    s_unlock(manager);
    s_execute_transaction(&txn);
}

/* Takes a connection back from a caller, who must not use it afterwards, since it may go to a
   waiting request at once. It fails when nothing is counted as vended, and then leaves the
   connection as it is. */
int tazu_http_connection_manager_release_connection(
    struct tazu_http_connection_manager *manager, struct tazu_http_connection *connection) {
    bool available = manager->system_vtable->is_connection_available(connection);
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_CONNECTION_MANAGER,
        "id=%p: User releasing connection (id=%p)",
        (void *)manager,
        (void *)connection);
    uint64_t now = 0;
    bool have_time = s_now(manager, &now) == 0;

    struct s_transaction txn;
    s_lock(manager);
    s_begin_transaction(&txn, manager);
    if (manager->internal_ref[TAZU_HCMCT_VENDED_CONNECTION] == 0) {
        TAZU_LOGF_FATAL(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Connection released when vended connection count is zero",
            (void *)manager);
        s_unlock(manager);
        /* Apart from its reference this transaction is empty, but it has to be executed all the
           same to give that reference back. */
        s_execute_transaction(&txn);
        return tazu_raise_error(TAZU_ERROR_HTTP_CONNECTION_MANAGER_VENDED_CONNECTION_UNDERFLOW);
    }
    /* Frees the slot before the transaction is built, so a waiting request can get this connection
       or, if it is no longer usable, a new one within the limit. */
    s_count_sub(manager, TAZU_HCMCT_VENDED_CONNECTION, 1);
    if (available && have_time) {
        struct s_idle_connection *idle = tazu_mem_calloc(manager->allocator, 1, sizeof(struct s_idle_connection));
        idle->connection = connection;
        idle->cull_timestamp = tazu_add_u64_saturating(now, s_ms_to_ns(manager->max_connection_idle_in_milliseconds));
        tazu_linked_list_push_back(&manager->idle_connections, &idle->node);
        manager->idle_connection_count++;
    } else {
        txn.connection_to_release = connection;
    }
    s_build_transaction(&txn);
    s_unlock(manager);
    s_execute_transaction(&txn);
    return 0;
}

void tazu_http_connection_manager_fetch_metrics(
    const struct tazu_http_connection_manager *manager, struct tazu_http_manager_metrics *out_metrics) {
    /* Reading the counts means taking the lock, which changes the mutex, so const is cast away. A
       single locked section makes the three numbers belong together. */
    struct tazu_http_connection_manager *mutable_manager = (struct tazu_http_connection_manager *)manager;
    s_lock(mutable_manager);
    out_metrics->available_concurrency = manager->idle_connection_count;
    out_metrics->pending_concurrency_acquires = manager->pending_acquisition_count;
    out_metrics->leased_concurrency = manager->internal_ref[TAZU_HCMCT_VENDED_CONNECTION];
    s_unlock(mutable_manager);
}

void tazu_http_connection_manager_acquire(struct tazu_http_connection_manager *manager) {
    s_lock(manager);
    /* An owner can share its reference but cannot revive a manager whose count has reached 0,
       because shutdown has begun by then. */
    TAZU_FATAL_ASSERT(manager->external_ref_count > 0);
    manager->external_ref_count++;
    s_unlock(manager);
}

/* Dropping the last external reference starts the shutdown. The destruction follows when the
   internal count reaches 0, within this call or later, for instance after the vended connections
   have been returned and closed. */
void tazu_http_connection_manager_release(struct tazu_http_connection_manager *manager) {
    TAZU_LOGF_INFO(TAZU_LS_HTTP_CONNECTION_MANAGER, "id=%p: release", (void *)manager);
    struct s_transaction txn;
    s_lock(manager);
    if (manager->external_ref_count == 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "id=%p: Connection manager release called with a zero reference count",
            (void *)manager);
        s_unlock(manager);
        return;
    }
    if (--manager->external_ref_count > 0) {
        s_unlock(manager);
        return;
    }
    TAZU_LOGF_INFO(
        TAZU_LS_HTTP_CONNECTION_MANAGER, "id=%p: ref count now zero, starting shut down process", (void *)manager);
    /* Set before s_build_transaction, which chooses by state and so empties the pool and fails the
       queued requests. */
    manager->state = TAZU_HCMST_SHUTTING_DOWN;
    s_begin_transaction(&txn, manager);
    s_build_transaction(&txn);
    /* The cancel is done from the loop that runs the cull task, hence a second task on it. The
       cull task's reference keeps the manager until that one has run. */
    if (manager->cull_task != NULL) {
        tazu_task_init(
            &manager->final_destruction_task, s_final_destruction_task, manager, "final_scheduled_destruction");
        tazu_event_loop_schedule_task_now(manager->cull_event_loop, &manager->final_destruction_task);
    }
    /* The owners' reference. */
    manager->internal_ref_count--;
    s_unlock(manager);
    s_execute_transaction(&txn);
}

/* ---- creation and destruction ---- */

static void s_manager_destroy(struct tazu_http_connection_manager *manager) {
    TAZU_LOGF_INFO(TAZU_LS_HTTP_CONNECTION_MANAGER, "id=%p: Destroying self", (void *)manager);
    /* A failed creation also comes through here, and its zeroed fields pass these checks. After a
       normal shutdown the pool and the queue have been drained, and the counts are 0 because each
       counted item held a reference. */
    TAZU_FATAL_ASSERT(manager->pending_acquisition_count == 0);
    TAZU_FATAL_ASSERT(manager->idle_connection_count == 0);
    TAZU_FATAL_ASSERT(manager->pending_settings_count == 0);
    for (size_t i = 0; i < TAZU_HCMCT_COUNT; ++i) {
        TAZU_FATAL_ASSERT(manager->internal_ref[i] == 0);
    }
    TAZU_FATAL_ASSERT(tazu_linked_list_empty(&manager->pending_acquisitions));
    TAZU_FATAL_ASSERT(tazu_linked_list_empty(&manager->idle_connections));

    struct tazu_allocator *allocator = manager->allocator;
    tazu_string_destroy(manager->host);
    if (manager->tls_connection_options != NULL) {
        tazu_tls_connection_options_clean_up(manager->tls_connection_options);
        tazu_mem_release(allocator, manager->tls_connection_options);
    }
    if (manager->proxy_tls_options != NULL) {
        tazu_tls_connection_options_clean_up(manager->proxy_tls_options);
        tazu_mem_release(allocator, manager->proxy_tls_options);
    }
    if (manager->proxy_ev_tls_options != NULL) {
        tazu_tls_connection_options_clean_up(manager->proxy_ev_tls_options);
        tazu_mem_release(allocator, manager->proxy_ev_tls_options);
    }
    tazu_mem_release(allocator, manager->proxy_options);
    /* The buffer holds the proxy user name and password, hence the secure clean-up. */
    tazu_byte_buf_clean_up_secure(&manager->proxy_strings);
    tazu_mem_release(allocator, manager->proxy_ev_settings);
    tazu_mem_release(allocator, manager->initial_settings);
    for (size_t i = 0; i < manager->num_network_interface_names; ++i) {
        tazu_string_destroy(manager->network_interface_names[i]);
    }
    tazu_mem_release(allocator, manager->network_interface_names);
    tazu_mem_release(allocator, manager->cull_task);
    if (manager->bootstrap != NULL) {
        tazu_client_bootstrap_release(manager->bootstrap);
    }
    tazu_mutex_clean_up(&manager->lock);
    /* Copied out because the manager is freed before the callback runs. The user is told when
       nothing of the manager is left, and may then take down what the manager depended on. */
    tazu_http_connection_manager_shutdown_complete_fn *callback = manager->shutdown_complete_callback;
    void *callback_user_data = manager->shutdown_complete_user_data;
    tazu_mem_release(allocator, manager);
    if (callback != NULL) {
        callback(callback_user_data);
    }
}

static struct tazu_tls_connection_options *
s_copy_tls(struct tazu_allocator *allocator, const struct tazu_tls_connection_options *from) {
    /* NULL comes back both for no input and for a failed copy, so callers test the input first to
       tell the two apart. */
    if (from == NULL) {
        return NULL;
    }
    struct tazu_tls_connection_options *copy =
        tazu_mem_calloc(allocator, 1, sizeof(struct tazu_tls_connection_options));
    if (tazu_tls_connection_options_copy(copy, from)) {
        tazu_mem_release(allocator, copy);
        return NULL;
    }
    return copy;
}

static int
s_copy_proxy_options(struct tazu_http_connection_manager *manager, const struct tazu_http_proxy_options *from) {
    size_t size = 0;
    /* The sum sizes the shared buffer below, so a wrapped value would make it too small for the
       three strings. */
    if (tazu_add_size_checked(from->host.len, from->auth_username.len, &size) ||
        tazu_add_size_checked(size, from->auth_password.len, &size)) {
        return -1;
    }
    /* The struct copy brings along the caller's string cursors and TLS pointer. They are
       redirected below to memory that the manager owns, since the caller's may not last as long. */
    manager->proxy_options = tazu_mem_calloc(manager->allocator, 1, sizeof(struct tazu_http_proxy_options));
    *manager->proxy_options = *from;
    /* Sized for all three strings from the start, so the appends do not have to move the buffer
       and cursors set earlier stay valid. */
    tazu_byte_buf_init(&manager->proxy_strings, manager->allocator, size);
    struct tazu_byte_cursor *parts[] = {
        &manager->proxy_options->host, &manager->proxy_options->auth_username, &manager->proxy_options->auth_password};
    for (size_t i = 0; i < 3; ++i) {
        /* Start of the part about to be appended. With lengths of 5, 4 and 6 the buffer has 15
           bytes and the parts begin at offsets 0, 5 and 9. */
        uint8_t *at = manager->proxy_strings.buffer + manager->proxy_strings.len;
        tazu_byte_buf_append(&manager->proxy_strings, parts[i]);
        *parts[i] = tazu_byte_cursor_from_array(at, parts[i]->len);
    }
    if (from->tls_options != NULL) {
        manager->proxy_tls_options = s_copy_tls(manager->allocator, from->tls_options);
        if (manager->proxy_tls_options == NULL) {
            /* What has been set so far stays in the manager, and the caller's error path frees it
               through s_manager_destroy. */
            return -1;
        }
        manager->proxy_options->tls_options = manager->proxy_tls_options;
    }
    return 0;
}

struct tazu_http_connection_manager *tazu_http_connection_manager_new(
    struct tazu_allocator *allocator, const struct tazu_http_connection_manager_options *options) {
    tazu_http_fatal_assert_library_initialized();
    const char *problem = NULL;
    /* Has to be the first test, as the others read through options. The first problem found is the
       one reported. */
    if (options == NULL) {
        problem = "Invalid options - options is null";
    } else if (options->socket_options == NULL) {
        problem = "Invalid options - socket_options is null";
    } else if (options->max_connections == 0) {
        problem = "Invalid options - max_connections cannot be 0";
    } else if (options->tls_connection_options != NULL && options->http2_prior_knowledge) {
        /* Prior knowledge means speaking HTTP/2 on a cleartext connection without negotiation,
           while over TLS the protocol is agreed through ALPN. */
        problem = "Invalid options - HTTP/2 prior knowledge cannot be set when TLS is used";
    } else if (options->socket_options->network_interface_name[0] != '\0' && options->num_network_interface_names > 0) {
        /* s_create_one_connection overwrites the single name whenever a list is given, so the two
           settings would contradict each other. */
        problem = "Invalid options - socket_options.network_interface_name and network_interface_names_array cannot "
                  "be both set.";
    }
    if (problem != NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_CONNECTION_MANAGER, "%s", problem);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }

    struct tazu_http_connection_manager *manager =
        tazu_mem_calloc(allocator, 1, sizeof(struct tazu_http_connection_manager));
    manager->allocator = allocator;
    if (tazu_mutex_init(&manager->lock)) {
        /* s_manager_destroy cleans up the mutex, so it cannot be used while there is none. */
        tazu_mem_release(allocator, manager);
        return NULL;
    }
    manager->system_vtable = s_system_vtable_ptr;
    /* The reference shared by the owners, dropped in the last
       tazu_http_connection_manager_release. */
    manager->internal_ref_count = 1;
    tazu_linked_list_init(&manager->idle_connections);
    tazu_linked_list_init(&manager->pending_acquisitions);
    tazu_atomic_init_int(&manager->next_interface_index, 0);

    manager->host = tazu_string_new_from_cursor(allocator, &options->host);
    if (options->tls_connection_options != NULL) {
        manager->tls_connection_options = s_copy_tls(allocator, options->tls_connection_options);
        if (manager->tls_connection_options == NULL) {
            goto on_error;
        }
    }
    if (options->proxy_options != NULL && s_copy_proxy_options(manager, options->proxy_options)) {
        goto on_error;
    }
    if (options->monitoring_options != NULL) {
        manager->monitoring_options = *options->monitoring_options;
    }
    manager->socket_options = *options->socket_options;
    if (options->num_initial_settings > 0) {
        size_t size = 0;
        /* If the product wrapped, the array would hold fewer settings than num_initial_settings
           claims. */
        if (tazu_mul_size_checked(options->num_initial_settings, sizeof(struct tazu_http2_setting), &size)) {
            goto on_error;
        }
        manager->initial_settings = tazu_mem_acquire(allocator, size);
        memcpy(manager->initial_settings, options->initial_settings_array, size);
        manager->num_initial_settings = options->num_initial_settings;
    }
    if (options->proxy_ev_settings != NULL) {
        manager->proxy_ev_settings = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_http_proxy_ev_settings));
        *manager->proxy_ev_settings = *options->proxy_ev_settings;
        if (options->proxy_ev_settings->tls_options != NULL) {
            manager->proxy_ev_tls_options = s_copy_tls(allocator, options->proxy_ev_settings->tls_options);
            if (manager->proxy_ev_tls_options == NULL) {
                goto on_error;
            }
            manager->proxy_ev_settings->tls_options = manager->proxy_ev_tls_options;
        }
    }
    if (options->num_network_interface_names > 0) {
        manager->network_interface_names =
            tazu_mem_calloc(allocator, options->num_network_interface_names, sizeof(struct tazu_string *));
        for (size_t i = 0; i < options->num_network_interface_names; ++i) {
            manager->network_interface_names[i] =
                tazu_string_new_from_cursor(allocator, &options->network_interface_names_array[i]);
            /* Raised with each copied name, so the count matches what s_manager_destroy has to
               free. */
            manager->num_network_interface_names = i + 1;
        }
    }

    /* Acquired after the last jump to on_error, so a failed creation has no bootstrap to release
       and s_manager_destroy tests for NULL. */
    manager->bootstrap = tazu_client_bootstrap_acquire(options->bootstrap);
    manager->initial_window_size = options->initial_window_size;
    manager->response_first_byte_timeout_ms = options->response_first_byte_timeout_ms;
    manager->http2_prior_knowledge = options->http2_prior_knowledge;
    manager->port = options->port;
    manager->max_closed_streams = options->max_closed_streams;
    manager->http2_conn_manual_window_management = options->http2_conn_manual_window_management;
    manager->max_connections = options->max_connections;
    manager->max_pending_connection_acquisitions = options->max_pending_connection_acquisitions;
    manager->enable_read_back_pressure = options->enable_read_back_pressure;
    manager->max_connection_idle_in_milliseconds = options->max_connection_idle_in_milliseconds;
    manager->connection_acquisition_timeout_ms = options->connection_acquisition_timeout_ms;
    manager->shutdown_complete_callback = options->shutdown_complete_callback;
    manager->shutdown_complete_user_data = options->shutdown_complete_user_data;
    manager->state = TAZU_HCMST_READY;
    manager->external_ref_count = 1;

    /* Comes last because it uses the bootstrap's event loops and the time limits, and because the
       cull may start on another thread as soon as it is scheduled and needs a finished manager. */
    s_schedule_culling(manager);
    TAZU_LOGF_INFO(TAZU_LS_HTTP_CONNECTION_MANAGER, "id=%p: Successfully created", (void *)manager);
    return manager;

on_error:
    manager->internal_ref_count = 0;
    /* The NULL result alone reports a failed creation, and the shutdown callback must not run for
       a manager that the caller never got. */
    manager->shutdown_complete_callback = NULL;
    s_manager_destroy(manager);
    return NULL;
}
