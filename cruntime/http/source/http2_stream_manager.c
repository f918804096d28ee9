/*
 * Spreads HTTP/2 requests over a bounded number of connections taken from a connection manager. A
 * caller's request becomes an acquisition, which waits in a queue until a connection with room is
 * chosen and is then made on that connection's thread. Work follows one pattern: take the lock,
 * update counts and sets, note the outcome in a transaction, unlock, execute the transaction. A
 * finished stream gives back its slot, which starts the next round of assignment. Internal
 * references cover acquisitions, connection attempts and running transactions, so teardown begins
 * when the users' share and the last of these are gone.
 */
#include <tazu/http/http2_stream_manager.h>

#include "private/connection_impl.h"
#include "private/random_access_set.h"
#include "private/request_response_impl.h"

#include <tazu/common/atomics.h>
#include <tazu/common/clock.h>
#include <tazu/common/linked_list.h>
#include <tazu/common/math.h>
#include <tazu/common/mutex.h>
#include <tazu/io/channel.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/event_loop.h>

#include <inttypes.h>
#include <string.h>

/* Used when pings are enabled but the options leave the ping timeout at 0. */
#define S_DEFAULT_PING_TIMEOUT_MS 3000

/* READY is 0, so a zeroed manager starts in it. The last external release sets DESTROYING, and
   nothing sets it back. */
enum s_sm_state {
    S_SM_STATE_READY,
    S_SM_STATE_DESTROYING,
};

/* Mirrors set membership: IDEAL is in ideal_available_set, NONIDEAL in nonideal_available_set,
   FULL in neither. FULL therefore also covers connections that refuse new requests or are being
   given back. With an ideal of 10 and a maximum of 100, a connection filling up is IDEAL at 9
   streams, NONIDEAL from 10 and FULL at 100. */
enum s_sm_connection_state {
    S_SM_CONNECTION_IDEAL,
    S_SM_CONNECTION_NONIDEAL,
    S_SM_CONNECTION_FULL,
};

/* Apart from the two counts and the task, the fields outside synced_data are set by the
   constructor and afterwards read without the lock. The memory goes in s_sm_finish_destroy, not
   when the external count reaches 0. */
struct tazu_http2_stream_manager {
    struct tazu_allocator *allocator;
    void *shutdown_complete_user_data;
    tazu_http_connection_manager_shutdown_complete_fn *shutdown_complete_callback;
    struct tazu_http_connection_manager *connection_manager;
    /* Held by users and changed under synced_data.lock, although it sits outside that struct.
       Reaching 0 stops new work; work already begun keeps the manager alive through the internal
       count. */
    size_t external_ref_count;
    /* Taken under the lock where the state decides, given back without it (streams end several times a request). */
    struct tazu_atomic_var internal_ref_count;
    struct tazu_client_bootstrap *bootstrap;
    size_t max_connections;
    bool close_connection_on_server_error;
    /* 0 turns pings off. */
    uint64_t connection_ping_period_ns;
    uint64_t connection_ping_timeout_ns;
    /* Soft limit: beyond it a connection is used again only when no more connections may be
       opened. */
    size_t ideal_concurrent_streams_per_connection;
    /* Hard limit from the options; the peer's own setting can lower it per connection. */
    size_t max_concurrent_streams_per_connection;
    /* Queued acquisitions are failed on this loop at shutdown, so their callbacks do not run
       inside the user's release call. */
    struct tazu_event_loop *finish_pending_stream_acquisitions_task_event_loop;
    struct tazu_task finish_pending_stream_acquisitions_task;

    struct {
        /* Also guards external_ref_count and, in each connection, num_streams_assigned, state and
           stopped_new_requests. */
        struct tazu_mutex lock;
        enum s_sm_state state;
        /* Both sets hold plain pointers and own nothing. A connection must leave its set before it
           is given back, or a later pick would return a stale pointer. */
        struct tazu_random_access_set ideal_available_set;
        struct tazu_random_access_set nonideal_available_set;
        /* First in, first out. Its length equals pending_acquisitions whenever the lock is free,
           so the two must change together. */
        struct tazu_linked_list pending_stream_acquisitions;
        /* Connections in use here, counted from their arrival until their last assigned stream
           ends. */
        size_t holding_connections_count;
        /* Attempts whose callback has not come yet; each carries one internal reference. */
        size_t connections_acquiring;
        /* An assigned acquisition is counted either here or in pending_make_requests, and moves
           from the latter to here when its request task runs. */
        size_t open_streams;
        size_t pending_make_requests;
        size_t pending_acquisitions;
        /* Keeps the single embedded task from being scheduled a second time while it is still
           waiting to run. */
        bool finish_pending_stream_acquisitions_task_scheduled;
    } synced_data;
};

/* Reference counted because pings can outlast the use of the connection: one reference for the
   manager's hold, one passed between the two ping tasks, and one for a ping awaiting its answer. */
struct s_sm_connection {
    struct tazu_allocator *allocator;
    struct tazu_http2_stream_manager *manager;
    struct tazu_http_connection *connection;
    /* Counts from assignment, before the request is made, so 0 means that no queued request task
       still needs the connection. */
    uint32_t num_streams_assigned;
    uint32_t max_concurrent_streams;
    struct tazu_atomic_var ref_count;
    struct tazu_channel_task ping_task;
    struct tazu_channel_task ping_timeout_task;
    /* Set when a ping is sent and read by the timeout task, so the period runs from ping to ping
       and not from the check of the answer. */
    uint64_t next_ping_time;
    struct tazu_atomic_var ping_acked;
    struct tazu_atomic_var released; /* given back to the connection manager: pings stop */
    /* Set on certain server errors and not cleared, so the connection stays out of both sets while
       its remaining streams finish. */
    bool stopped_new_requests;
    enum s_sm_connection_state state;
};

/* Lives from the acquire call until its stream is destroyed, or until it fails if no stream was
   made. It is the user data of the stream, which is how the callbacks below find both the caller's
   options and the connection. */
struct s_sm_acquisition {
    struct tazu_allocator *allocator;
    struct tazu_http2_stream_manager *manager;
    /* Links it into one list at a time: the pending queue, a transaction's make_requests, or a
       local list of failures. */
    struct tazu_linked_list_node node;
    /* A copy of the caller's options. The callbacks in it are reached through the wrappers below,
       and the request is held by its own reference. */
    struct tazu_http_make_request_options options;
    struct s_sm_connection *sm_connection;
    /* Embedded in the acquisition, which must therefore stay allocated until the task has run. */
    struct tazu_channel_task make_request_task;
    tazu_http2_stream_manager_on_stream_acquired_fn *callback;
    void *user_data;
    bool stream_failed; /* the caller never saw the stream: its destroy is not forwarded */
    /* Assigned to the connection whose stream was completing, on its thread: its request is made at once, and it was
     * counted as an open stream under the assigning lock. */
    bool made_at_once;
};

/* What was decided under the lock and must be done without it. It lives on the caller's stack and
   is executed once after unlocking, so that user callbacks and calls to the connection manager can
   come back into this code without deadlock. */
struct s_sm_transaction {
    struct tazu_http2_stream_manager *manager;
    struct tazu_linked_list make_requests;
    struct s_sm_connection *connection_to_release;
    /* Connection attempts to start; they are already counted in connections_acquiring and in the
       internal references. */
    size_t new_connections;
    /* Made as a stream of this connection completed, on its thread: requests for it are made at once. */
    struct s_sm_connection *completing_connection;
};

/* The cast drops const so that fetching metrics, which takes a const manager, can lock too. */
static void s_lock(const struct tazu_http2_stream_manager *manager) {
    int err = tazu_mutex_lock((struct tazu_mutex *)&manager->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

static void s_unlock(const struct tazu_http2_stream_manager *manager) {
    int err = tazu_mutex_unlock((struct tazu_mutex *)&manager->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

static void s_sm_connection_release(struct s_sm_connection *sm_connection) {
    /* The subtraction returns the earlier value, so 1 means that this was the last reference. */
    if (tazu_atomic_fetch_sub(&sm_connection->ref_count, 1) == 1) {
        tazu_mem_release(sm_connection->allocator, sm_connection);
    }
}

/* Runs as the connection manager's shutdown callback. By then the internal count is 0, so no
   acquisition, attempt or transaction can still reach the manager. */
static void s_sm_finish_destroy(void *user_data) {
    struct tazu_http2_stream_manager *manager = user_data;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM_MANAGER,
        "id=%p: Underlying connection manager (ip=%p) finished shutdown, stream manager can finish destroying now",
        (void *)manager,
        (void *)manager->connection_manager);
    tazu_random_access_set_clean_up(&manager->synced_data.ideal_available_set);
    tazu_random_access_set_clean_up(&manager->synced_data.nonideal_available_set);
    tazu_mutex_clean_up(&manager->synced_data.lock);
    tazu_client_bootstrap_release(manager->bootstrap);
    /* Copied out first because the manager is freed before the user is told, and the callback may
       tear down things the manager relied on. */
    tazu_http_connection_manager_shutdown_complete_fn *callback = manager->shutdown_complete_callback;
    void *callback_data = manager->shutdown_complete_user_data;
    TAZU_LOGF_DEBUG(TAZU_LS_HTTP_STREAM_MANAGER, "id=%p: Stream Manager finishes destroying self", (void *)manager);
    tazu_mem_release(manager->allocator, manager);
    if (callback != NULL) {
        callback(callback_data);
    }
}

/* Drops |count| internal references; the last lets the connection manager go, whose shutdown finishes ours. */
static void s_sm_internal_release(struct tazu_http2_stream_manager *manager, size_t count) {
    /* Lets callers pass a computed count, such as the number of acquisitions that just failed,
       without checking it for 0. */
    if (count == 0) {
        return;
    }
    size_t before = tazu_atomic_fetch_sub(&manager->internal_ref_count, count);
    TAZU_FATAL_ASSERT(before >= count);
    /* Of several threads dropping references, just one can see its own count equal the earlier
       value, so the connection manager is released once. With 3 held, dropping 1 and then 2 gives
       3 and then 2 as earlier values, and the second call starts teardown. */
    if (before == count) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: Stream Manager reaches the condition to destroy, start to destroy",
            (void *)manager);
        tazu_http_connection_manager_release(manager->connection_manager);
    }
}

/* Ends an acquisition for which no stream exists: reports the error, drops the request and frees
   the memory. The acquisition must already be off its list and the lock must not be held, since
   the callback is user code. The caller still has to give back the acquisition's internal
   reference. */
static void s_acquisition_fail(struct s_sm_acquisition *acquisition, int error_code) {
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_STREAM_MANAGER,
        "id=%p: acquisition:%p failed with error: %d(%s)",
        (void *)acquisition->manager,
        (void *)acquisition,
        error_code,
        tazu_error_name(error_code));
    if (acquisition->callback != NULL) {
        acquisition->callback(NULL, error_code, acquisition->user_data);
    }
    tazu_http_message_release(acquisition->options.request);
    tazu_mem_release(acquisition->allocator, acquisition);
}

/* ---- choosing connections, under the lock ---- */

static struct s_sm_connection *s_pick_from_set(struct tazu_random_access_set *set) {
    void *first = NULL;
    void *second = NULL;
    /* Two random draws, of which the less loaded wins, spread the load without a scan of the set.
       With draws at 7 and 3 streams the second is returned; on a tie, or if both draws hit the
       same connection, the first is. An empty set makes the draw fail and gives NULL. */
    if (tazu_random_access_set_random_get_ptr(set, &first) || tazu_random_access_set_random_get_ptr(set, &second)) {
        return NULL;
    }
    struct s_sm_connection *a = first;
    struct s_sm_connection *b = second;
    return b->num_streams_assigned < a->num_streams_assigned ? b : a;
}

/* The one place where sets and state change, which keeps them in agreement. Moving to FULL just
   removes the connection from its set; asking for the present state does nothing. */
static void s_move_to_set_locked(struct s_sm_connection *sm_connection, enum s_sm_connection_state to) {
    struct tazu_http2_stream_manager *manager = sm_connection->manager;
    if (sm_connection->state == to) {
        return;
    }
    /* A connection in FULL is in neither set, so there is nothing to remove. */
    if (sm_connection->state == S_SM_CONNECTION_IDEAL) {
        tazu_random_access_set_remove(&manager->synced_data.ideal_available_set, sm_connection);
    } else if (sm_connection->state == S_SM_CONNECTION_NONIDEAL) {
        tazu_random_access_set_remove(&manager->synced_data.nonideal_available_set, sm_connection);
    }
    bool added = false;
    if (to == S_SM_CONNECTION_IDEAL) {
        tazu_random_access_set_add(&manager->synced_data.ideal_available_set, sm_connection, &added);
    } else if (to == S_SM_CONNECTION_NONIDEAL) {
        tazu_random_access_set_add(&manager->synced_data.nonideal_available_set, sm_connection, &added);
    }
    sm_connection->state = to;
}

/* Hands queued acquisitions to connections while any is suitable, then works out how many new
   connections the rest need. It changes counts and fills the transaction but makes no request
   itself, as the lock is held. During shutdown it assigns nothing and arranges for the queue to be
   failed instead. */
static void
s_assign_pending_acquisitions_locked(struct tazu_http2_stream_manager *manager, struct s_sm_transaction *transaction) {
    struct tazu_linked_list *pending = &manager->synced_data.pending_stream_acquisitions;
    while (manager->synced_data.state == S_SM_STATE_READY && !tazu_linked_list_empty(pending)) {
        struct s_sm_acquisition *acquisition =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(pending), struct s_sm_acquisition, node);
        struct s_sm_connection *chosen = NULL;
        if (tazu_random_access_set_get_size(&manager->synced_data.ideal_available_set) > 0) {
            chosen = s_pick_from_set(&manager->synced_data.ideal_available_set);
        } else if (manager->synced_data.holding_connections_count >= manager->max_connections) {
            chosen = s_pick_from_set(&manager->synced_data.nonideal_available_set);
        }
        if (chosen == NULL) {
            /* Back to the front, so the oldest acquisition is still first in the next round. The
               counts have not been touched yet and need no undoing. */
            tazu_linked_list_push_front(pending, &acquisition->node);
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM_MANAGER,
                "id=%p: acquisition:%p cannot find any connection to use.",
                (void *)manager,
                (void *)acquisition);
            break;
        }
        /* Counted at once, so that the next pick in this loop already sees the new load. */
        chosen->num_streams_assigned++;
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: Picking connection:%p for acquisition:%p. Streams assigned to the connection=%" PRIu32,
            (void *)manager,
            (void *)chosen->connection,
            (void *)acquisition,
            chosen->num_streams_assigned);
        /* The hard limit is tested first: where it is not above the ideal, the connection goes
           straight from IDEAL to FULL. With a limit of 5 and an ideal of 10, the fifth stream
           takes it out of the sets. */
        if (chosen->num_streams_assigned >= chosen->max_concurrent_streams) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM_MANAGER,
                "id=%p: connection:%p reaches max concurrent streams limits. Connection max limits=%" PRIu32
                ". Moving it out of available connections.",
                (void *)manager,
                (void *)chosen->connection,
                chosen->max_concurrent_streams);
            s_move_to_set_locked(chosen, S_SM_CONNECTION_FULL);
        } else if (
            chosen->state == S_SM_CONNECTION_IDEAL &&
            chosen->num_streams_assigned >= manager->ideal_concurrent_streams_per_connection) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM_MANAGER,
                "id=%p: connection:%p reaches ideal concurrent streams limits. Ideal limits=%zu. Moving it to "
                "nonlimited set.",
                (void *)manager,
                (void *)chosen->connection,
                manager->ideal_concurrent_streams_per_connection);
            s_move_to_set_locked(chosen, S_SM_CONNECTION_NONIDEAL);
        }
        acquisition->sm_connection = chosen;
        manager->synced_data.pending_acquisitions--;
        /* The transaction runs on this connection's own thread, so no task is needed. The stream
           is counted as open here, and s_make_request_task skips its own counting for it. */
        if (chosen == transaction->completing_connection) {
            acquisition->made_at_once = true;
            manager->synced_data.open_streams++;
        } else {
            manager->synced_data.pending_make_requests++;
        }
        tazu_linked_list_push_back(&transaction->make_requests, &acquisition->node);
    }

    size_t pending_count = manager->synced_data.pending_acquisitions;
    if (manager->synced_data.state == S_SM_STATE_READY && pending_count > 0) {
        size_t ideal = manager->ideal_concurrent_streams_per_connection;
        /* Rounds up without the overflow that adding ideal - 1 first could cause. The constructor
           replaces an ideal of 0, so the division is defined. 25 waiting at an ideal of 10 want 3
           connections. */
        size_t wanted = pending_count / ideal + (pending_count % ideal != 0);
        size_t acquiring = manager->synced_data.connections_acquiring;
        /* Attempts under way will serve part of the queue. With 3 wanted and 1 on its way, 2 more
           are needed. */
        size_t new_connections = wanted > acquiring ? wanted - acquiring : 0;
        size_t in_use = manager->synced_data.holding_connections_count + acquiring;
        /* Compared before subtracting because the counts are unsigned. With a maximum of 5, 3 held
           and 1 on its way, room is 1, and the 2 needed are cut to 1. */
        size_t room = manager->max_connections > in_use ? manager->max_connections - in_use : 0;
        if (new_connections > room) {
            new_connections = room;
        }
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: number of acquisition that waiting for connections to use=%zu. connection acquiring=%zu, "
            "connection held=%zu, max connection=%zu",
            (void *)manager,
            pending_count,
            acquiring,
            manager->synced_data.holding_connections_count,
            manager->max_connections);
        manager->synced_data.connections_acquiring += new_connections;
        /* Taken here, before the attempts start, because s_on_connection_acquired gives one back
           for each and the manager must last until then. */
        tazu_atomic_fetch_add(&manager->internal_ref_count, new_connections);
        transaction->new_connections += new_connections;
    }
    /* Reached from the last external release with a queue left over. The task gets its own
       internal reference, since the releasing thread drops the users' share soon after. */
    if (manager->synced_data.state == S_SM_STATE_DESTROYING && pending_count > 0 &&
        !manager->synced_data.finish_pending_stream_acquisitions_task_scheduled) {
        manager->synced_data.finish_pending_stream_acquisitions_task_scheduled = true;
        tazu_atomic_fetch_add(&manager->internal_ref_count, 1);
        tazu_event_loop_schedule_task_now(
            manager->finish_pending_stream_acquisitions_task_event_loop,
            &manager->finish_pending_stream_acquisitions_task);
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM_MANAGER,
        "id=%p: Stream manager internal counts status: connection acquiring=%zu, streams opening=%zu, pending make "
        "request count=%zu, pending acquisition count=%zu, holding connections count=%zu",
        (void *)manager,
        manager->synced_data.connections_acquiring,
        manager->synced_data.open_streams,
        manager->synced_data.pending_make_requests,
        manager->synced_data.pending_acquisitions,
        manager->synced_data.holding_connections_count);
}

/* A transaction holds an internal reference from its start (under the lock) to the end of its execution. */
static void s_transaction_init_locked(struct tazu_http2_stream_manager *manager, struct s_sm_transaction *transaction) {
    memset(transaction, 0, sizeof(*transaction));
    /* memset has left the other members at "nothing to do", so a transaction that gets no work
       still executes correctly and just drops its reference. */
    transaction->manager = manager;
    tazu_linked_list_init(&transaction->make_requests);
    tazu_atomic_fetch_add(&manager->internal_ref_count, 1);
}

static void s_make_request_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);
static void s_on_connection_acquired(struct tazu_http_connection *connection, int error_code, void *user_data);

/* Carries out the transaction without the lock. The connection is given back before new ones are
   asked for, because the connection manager has the same max_connections and needs the free slot. */
static void s_transaction_execute(struct s_sm_transaction *transaction) {
    struct tazu_http2_stream_manager *manager = transaction->manager;
    if (transaction->connection_to_release != NULL) {
        struct s_sm_connection *sm_connection = transaction->connection_to_release;
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: Release connection:%p back to connection manager as no outstanding streams",
            (void *)manager,
            (void *)sm_connection->connection);
        /* Set before the connection is given back. The ping tasks test it first and then drop
           their reference instead of using a connection that is no longer ours. */
        tazu_atomic_store_int(&sm_connection->released, 1);
        tazu_http_connection_manager_release_connection(manager->connection_manager, sm_connection->connection);
        /* Drops the reference from creation; the structure stays while a ping task or an
           unanswered ping still holds one. */
        s_sm_connection_release(sm_connection);
    }
    while (!tazu_linked_list_empty(&transaction->make_requests)) {
        struct s_sm_acquisition *acquisition =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&transaction->make_requests), struct s_sm_acquisition, node);
        /* The connection is still held here: this acquisition counts in its num_streams_assigned,
           which must be 0 before it can be given back. */
        struct tazu_http_connection *connection = acquisition->sm_connection->connection;
        tazu_channel_task_init(
            &acquisition->make_request_task, s_make_request_task, acquisition, "Stream manager make request task");
        if (acquisition->made_at_once) {
            /* Now, inside the read that completed the other stream: the connection writes the new stream's HEADERS
             * with what that read answers, in one write. */
            s_make_request_task(&acquisition->make_request_task, acquisition, TAZU_TASK_STATUS_RUN_READY);
            continue;
        }
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: acquisition:%p is scheduled to be made request from connection:%p thread",
            (void *)manager,
            (void *)acquisition,
            (void *)connection);
        tazu_channel_schedule_task_now(tazu_http_connection_get_channel(connection), &acquisition->make_request_task);
    }
    if (transaction->new_connections > 0) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: acquiring %zu new connections",
            (void *)manager,
            transaction->new_connections);
        /* Every attempt reports to s_on_connection_acquired, whether it succeeds or fails, and the
           count was raised for it beforehand. */
        for (size_t i = 0; i < transaction->new_connections; ++i) {
            tazu_http_connection_manager_acquire_connection(
                manager->connection_manager, s_on_connection_acquired, manager);
        }
    }
    /* Last, because the manager may begin teardown here and must not be used afterwards. */
    s_sm_internal_release(manager, 1);
}

/* ---- streams ending ---- */

/* After a stream made through |sm_connection| ended (or never started): the connection may take another. |completed|
 * when a stream completed on the connection's thread, where requests for it can be made at once. */
static void
s_on_stream_finished(struct tazu_http2_stream_manager *manager, struct s_sm_connection *sm_connection, bool completed) {
    /* Takes one stream off the counts, puts the connection in the set that fits its new load, and
       assigns waiting acquisitions. It runs once per assigned acquisition, also for those whose
       request failed, and drops the acquisition's internal reference at the end. */
    struct s_sm_transaction transaction;
    s_lock(manager);
    s_transaction_init_locked(manager, &transaction);
    /* After a failed request this stays NULL, so follow-up requests go through tasks. Otherwise a
       connection that refuses request after request would make this function and
       s_make_request_task call each other ever deeper. */
    if (completed) {
        transaction.completing_connection = sm_connection;
    }
    /* s_make_request_task or the assigning code has raised this count beforehand, even for
       requests that were cancelled, so it cannot go below 0. */
    manager->synced_data.open_streams--;
    sm_connection->num_streams_assigned--;
    /* Combines our own decision after a server error with what the connection itself reports;
       either one keeps it from taking more streams. */
    bool allows_new =
        !sm_connection->stopped_new_requests && tazu_http_connection_new_requests_allowed(sm_connection->connection);
    if (allows_new) {
        /* At an ideal of 10, the drop from 10 to 9 streams makes the connection a first choice
           again. */
        if (sm_connection->state == S_SM_CONNECTION_NONIDEAL &&
            sm_connection->num_streams_assigned < manager->ideal_concurrent_streams_per_connection) {
            s_move_to_set_locked(sm_connection, S_SM_CONNECTION_IDEAL);
        } else if (
            sm_connection->state == S_SM_CONNECTION_FULL &&
            sm_connection->num_streams_assigned < sm_connection->max_concurrent_streams) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM_MANAGER,
                "id=%p: connection:%p back to available, assigned stream=%" PRIu32 ", max concurrent streams=%" PRIu32,
                (void *)manager,
                (void *)sm_connection->connection,
                sm_connection->num_streams_assigned,
                sm_connection->max_concurrent_streams);
            /* The limit may lie on either side of the ideal. Going from 100 to 99 with an ideal of
               10 leads to NONIDEAL, while going from 5 to 4 with a limit of 5 leads straight to
               IDEAL. */
            if (sm_connection->num_streams_assigned < manager->ideal_concurrent_streams_per_connection) {
                TAZU_LOGF_TRACE(
                    TAZU_LS_HTTP_STREAM_MANAGER,
                    "id=%p: connection:%p added to ideal set",
                    (void *)manager,
                    (void *)sm_connection->connection);
                s_move_to_set_locked(sm_connection, S_SM_CONNECTION_IDEAL);
            } else {
                TAZU_LOGF_TRACE(
                    TAZU_LS_HTTP_STREAM_MANAGER,
                    "id=%p: connection:%p added to soft limited set",
                    (void *)manager,
                    (void *)sm_connection->connection);
                s_move_to_set_locked(sm_connection, S_SM_CONNECTION_NONIDEAL);
            }
        }
    } else {
        s_move_to_set_locked(sm_connection, S_SM_CONNECTION_FULL);
    }
    if (sm_connection->num_streams_assigned == 0) {
        /* Idle connections go back to the connection manager, which keeps them for reuse. */
        s_move_to_set_locked(sm_connection, S_SM_CONNECTION_FULL);
        /* Out of the sets and off the count before the assignment below, so the connection cannot
           be picked again and its place counts as room for a new one. If acquisitions still wait,
           that may lead to a fresh attempt in the same transaction. */
        transaction.connection_to_release = sm_connection;
        manager->synced_data.holding_connections_count--;
    }
    s_assign_pending_acquisitions_locked(manager, &transaction);
    s_unlock(manager);
    s_transaction_execute(&transaction);
    /* The acquisition's reference. */
    s_sm_internal_release(manager, 1);
}

static int s_on_incoming_headers(
    struct tazu_http_stream *stream,
    enum tazu_http_header_block header_block,
    const struct tazu_http_header *header_array,
    size_t num_headers,
    void *user_data) {
    struct s_sm_acquisition *acquisition = user_data;
    struct s_sm_connection *sm_connection = acquisition->sm_connection;
    struct tazu_http2_stream_manager *manager = acquisition->manager;
    /* Informational and trailing header blocks are passed over, because the status that counts
       comes with the main block. */
    if (manager->close_connection_on_server_error && header_block == TAZU_HTTP_HEADER_BLOCK_MAIN) {
        /* -1 matches none of the codes below, so a stream without client data leaves the
           connection in use. */
        int status = stream->client_data != NULL ? stream->client_data->response_status : -1;
        if (status == 500 || status == 502 || status == 503 || status == 504) {
            s_lock(manager);
            /* Several streams of one connection can receive such errors. Just the first one moves
               it out of the sets and stops it; streams already running on it carry on. */
            bool first = !sm_connection->stopped_new_requests;
            sm_connection->stopped_new_requests = true;
            if (first) {
                s_move_to_set_locked(sm_connection, S_SM_CONNECTION_FULL);
            }
            s_unlock(manager);
            if (first) {
                TAZU_LOGF_DEBUG(
                    TAZU_LS_HTTP_STREAM_MANAGER,
                    "id=%p: no longer using connection: %p due to receiving %d server error status code for stream: "
                    "%p",
                    (void *)manager,
                    (void *)sm_connection->connection,
                    status,
                    (void *)stream);
                /* Called after unlocking, since it goes into the connection's own code. */
                tazu_http_connection_stop_new_requests(sm_connection->connection);
            }
        }
    }
    if (acquisition->options.on_response_headers != NULL) {
        /* The stream's user data is the acquisition, so the caller's own pointer is put back here.
           The caller's result is returned unchanged, so the caller can still fail the stream. */
        return acquisition->options.on_response_headers(
            stream, header_block, header_array, num_headers, acquisition->options.user_data);
    }
    return 0;
}

static int s_on_incoming_header_block_done(
    struct tazu_http_stream *stream, enum tazu_http_header_block header_block, void *user_data) {
    struct s_sm_acquisition *acquisition = user_data;
    if (acquisition->options.on_response_header_block_done != NULL) {
        return acquisition->options.on_response_header_block_done(stream, header_block, acquisition->options.user_data);
    }
    return 0;
}

static int s_on_incoming_body(struct tazu_http_stream *stream, const struct tazu_byte_cursor *data, void *user_data) {
    struct s_sm_acquisition *acquisition = user_data;
    if (acquisition->options.on_response_body != NULL) {
        return acquisition->options.on_response_body(stream, data, acquisition->options.user_data);
    }
    return 0;
}

static void s_on_stream_complete(struct tazu_http_stream *stream, int error_code, void *user_data) {
    struct s_sm_acquisition *acquisition = user_data;
    /* The caller hears of the end first. The next step may make another request at once on this
       thread, and its callbacks then come after this one. */
    if (acquisition->options.on_complete != NULL) {
        acquisition->options.on_complete(stream, error_code, acquisition->options.user_data);
    }
    s_on_stream_finished(acquisition->manager, acquisition->sm_connection, true);
}

/* Last callback of a stream, and the place where an acquisition that got a stream is freed.
   Acquisitions without a stream are freed by s_acquisition_fail instead. */
static void s_on_stream_destroy(void *user_data) {
    struct s_sm_acquisition *acquisition = user_data;
    if (!acquisition->stream_failed && acquisition->options.on_destroy != NULL) {
        acquisition->options.on_destroy(acquisition->options.user_data);
    }
    tazu_mem_release(acquisition->allocator, acquisition);
}

/* Turns an assigned acquisition into a stream on the connection's thread, either as a channel task
   or called directly by s_transaction_execute. Each way out leads to s_on_stream_finished exactly
   once: directly on failure, or through s_on_stream_complete when the stream ends. */
static void s_make_request_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_sm_acquisition *acquisition = arg;
    /* Copied to locals because the acquisition may be freed below before these are last used. */
    struct tazu_http2_stream_manager *manager = acquisition->manager;
    struct s_sm_connection *sm_connection = acquisition->sm_connection;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM_MANAGER,
        "id=%p: Make request task running for acquisition:%p from connection:%p thread",
        (void *)manager,
        (void *)acquisition,
        (void *)sm_connection->connection);
    /* One made at once was assigned, under the lock, while the manager was ready. */
    bool destroying = false;
    if (!acquisition->made_at_once) {
        s_lock(manager);
        /* The move between the counts happens even when the request is about to fail, because
           s_on_stream_finished takes one off open_streams in either case. */
        manager->synced_data.pending_make_requests--;
        manager->synced_data.open_streams++;
        destroying = manager->synced_data.state == S_SM_STATE_DESTROYING;
        s_unlock(manager);
    }

    int error_code = 0;
    /* A cancelled task is reported as a closed connection, also when the manager is shutting down
       at the same time. */
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: acquisition:%p failed as the task is cancelled.",
            (void *)manager,
            (void *)acquisition);
        error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    } else if (destroying) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: acquisition:%p failed as stream manager is shutting down before task runs.",
            (void *)manager,
            (void *)acquisition);
        error_code = TAZU_ERROR_HTTP_STREAM_MANAGER_SHUTTING_DOWN;
    } else {
        /* The stream reports to the wrappers in this file, with the acquisition as user data; they
           pass the events on to the caller's callbacks. */
        struct tazu_http_make_request_options options = {
            .self_size = sizeof(options),
            .request = acquisition->options.request,
            .user_data = acquisition,
            .on_response_headers = s_on_incoming_headers,
            .on_response_header_block_done = s_on_incoming_header_block_done,
            .on_response_body = s_on_incoming_body,
            .on_complete = s_on_stream_complete,
            .on_destroy = s_on_stream_destroy,
            .http2_use_manual_data_writes = acquisition->options.http2_use_manual_data_writes,
        };
        struct tazu_http_stream *stream = tazu_http_connection_make_request(sm_connection->connection, &options);
        /* No stream means no destroy callback, so this case falls through to s_acquisition_fail,
           which frees the acquisition. */
        if (stream == NULL) {
            error_code = tazu_last_error();
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM_MANAGER,
                "id=%p: acquisition:%p failed as HTTP level make request failed with error: %d(%s).",
                (void *)manager,
                (void *)acquisition,
                error_code,
                tazu_error_name(error_code));
        } else if (tazu_http_stream_activate(stream)) {
            error_code = tazu_last_error();
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM_MANAGER,
                "id=%p: acquisition:%p failed as stream activate failed with error: %d(%s).",
                (void *)manager,
                (void *)acquisition,
                error_code,
                tazu_error_name(error_code));
            /* The caller never sees this stream; its destroy frees the acquisition. */
            acquisition->stream_failed = true;
            if (acquisition->callback != NULL) {
                acquisition->callback(NULL, error_code, acquisition->user_data);
            }
            tazu_http_message_release(acquisition->options.request);
            acquisition->options.request = NULL;
            /* May run s_on_stream_destroy and free the acquisition, so stream_failed has to be set
               before and only the local copies are used after. */
            tazu_http_stream_release(stream);
            s_on_stream_finished(manager, sm_connection, false);
            return;
        } else {
            /* The caller gets the stream after activation has succeeded, and so does not have to
               activate it. */
            acquisition->callback(stream, 0, acquisition->user_data);
            tazu_http_message_release(acquisition->options.request);
            acquisition->options.request = NULL;
            return;
        }
    }
    /* Frees the acquisition; the next call works from the local copies. The slot is given back
       after the caller has been told. */
    s_acquisition_fail(acquisition, error_code);
    s_on_stream_finished(manager, sm_connection, false);
}

/* ---- connections ---- */

static void s_ping_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status);

/* Runs when a ping is answered or has failed. On an error ping_acked stays 0 and the timeout task
   deals with the connection. The reference taken for the ping is dropped either way. */
static void s_on_ping_complete(
    struct tazu_http_connection *connection, uint64_t round_trip_time_ns, int error_code, void *user_data) {
    (void)connection;
    struct s_sm_connection *sm_connection = user_data;
    if (error_code == 0) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: PING ACK received for connection: %p. Round trip time in ns is: %" PRIu64 ".",
            (void *)sm_connection->manager,
            (void *)sm_connection->connection,
            round_trip_time_ns);
        tazu_atomic_store_int(&sm_connection->ping_acked, 1);
    }
    s_sm_connection_release(sm_connection);
}

static void s_ping_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_sm_connection *sm_connection = arg;
    /* Ends the chain of ping tasks: on a cancelled task or a released connection nothing more is
       scheduled, and the chain's reference goes. */
    if (status != TAZU_TASK_STATUS_RUN_READY || tazu_atomic_load_int(&sm_connection->released)) {
        s_sm_connection_release(sm_connection);
        return;
    }
    struct tazu_channel *channel = tazu_http_connection_get_channel(sm_connection->connection);
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM_MANAGER,
        "id=%p: Sending PING for connection: %p.",
        (void *)sm_connection->manager,
        (void *)sm_connection->connection);
    /* Cleared before sending, so that the answer to the previous ping cannot count for this one. */
    tazu_atomic_store_int(&sm_connection->ping_acked, 0);
    /* For s_on_ping_complete, which may run after the connection was given back. If sending fails,
       the reference is dropped here, and with no answer marked the timeout task will close the
       connection. */
    tazu_atomic_fetch_add(&sm_connection->ref_count, 1);
    if (tazu_http2_connection_ping(sm_connection->connection, NULL, s_on_ping_complete, sm_connection)) {
        s_sm_connection_release(sm_connection);
    }
    uint64_t now = 0;
    tazu_channel_current_clock_time(channel, &now);
    /* Counted from the sending. With a period of 10 s and a timeout of 3 s, a ping at 0 s is
       checked at 3 s and the next goes out at 10 s. Saturating addition keeps a huge period from
       wrapping into the past. */
    sm_connection->next_ping_time = tazu_add_u64_saturating(now, sm_connection->manager->connection_ping_period_ns);
    /* This task's reference passes to the time-out task. */
    tazu_channel_schedule_task_future(
        channel,
        &sm_connection->ping_timeout_task,
        tazu_add_u64_saturating(now, sm_connection->manager->connection_ping_timeout_ns));
}

/* Checks whether the last ping was answered. If so, the ping task is scheduled again and takes
   over the reference; if not, the connection is closed and the chain ends. */
static void s_ping_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct s_sm_connection *sm_connection = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY || tazu_atomic_load_int(&sm_connection->released)) {
        s_sm_connection_release(sm_connection);
        return;
    }
    if (tazu_atomic_load_int(&sm_connection->ping_acked)) {
        tazu_channel_schedule_task_future(
            tazu_http_connection_get_channel(sm_connection->connection),
            &sm_connection->ping_task,
            sm_connection->next_ping_time);
        return;
    }
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_STREAM_MANAGER,
        "id=%p: ping timeout detected for connection: %p, closing connection.",
        (void *)sm_connection->manager,
        (void *)sm_connection->connection);
    /* Closing does not give the connection back; that still happens in s_on_stream_finished once
       its last assigned stream is done. */
    tazu_http_connection_close(sm_connection->connection);
    s_sm_connection_release(sm_connection);
}

/* Acquisitions beyond what the connections still on their way can serve fail with |error_code|. */
static void s_fail_excess_acquisitions(struct tazu_http2_stream_manager *manager, int error_code) {
    /* Collected here first, so that the callbacks run after the lock is released. */
    struct tazu_linked_list failed;
    tazu_linked_list_init(&failed);
    s_lock(manager);
    /* The failed attempt is already off connections_acquiring. With an ideal of 10, one attempt
       left and 25 waiting, 10 stay and 15 fail; with no attempt left and no connection held, the
       whole queue fails. */
    size_t servable = manager->ideal_concurrent_streams_per_connection * manager->synced_data.connections_acquiring;
    if (manager->synced_data.holding_connections_count > 0) {
        servable = SIZE_MAX; /* held connections will take them in turn */
    }
    while (manager->synced_data.pending_acquisitions > servable) {
        /* Taken from the back, so the newest fail and the oldest keep their place. Adding them at
           the front of the local list restores their order, and callbacks come in the order of the
           requests. */
        struct tazu_linked_list_node *node =
            tazu_linked_list_pop_back(&manager->synced_data.pending_stream_acquisitions);
        tazu_linked_list_push_front(&failed, node);
        manager->synced_data.pending_acquisitions--;
    }
    s_unlock(manager);
    size_t count = 0;
    while (!tazu_linked_list_empty(&failed)) {
        s_acquisition_fail(
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&failed), struct s_sm_acquisition, node), error_code);
        count++;
    }
    /* One internal reference per failed acquisition. The caller holds another for its connection
       attempt, so the manager outlasts this call. */
    s_sm_internal_release(manager, count);
}

/* Ends one connection attempt. A usable connection joins the ideal set and receives waiting
   acquisitions; a failure may fail part of the queue. Each path drops the attempt's internal
   reference as its last step. */
static void s_on_connection_acquired(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct tazu_http2_stream_manager *manager = user_data;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM_MANAGER,
        "id=%p: connection=%p acquired from connection manager",
        (void *)manager,
        (void *)connection);
    s_lock(manager);
    /* Done before the failure paths, because s_fail_excess_acquisitions counts on the attempts
       still to come and must not include this one. */
    manager->synced_data.connections_acquiring--;
    s_unlock(manager);

    if (error_code != 0 || connection == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: connection acquired from connection manager failed, with error: %d(%s)",
            (void *)manager,
            error_code,
            tazu_error_name(error_code));
        s_fail_excess_acquisitions(manager, TAZU_ERROR_HTTP_STREAM_MANAGER_CONNECTION_ACQUIRE_FAILURE);
        s_sm_internal_release(manager, 1);
        return;
    }
    /* Assignment relies on many streams sharing one connection, so other HTTP versions are turned
       away and treated like a failed attempt. */
    if (tazu_http_connection_get_version(connection) != TAZU_HTTP_VERSION_2) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: Unexpected HTTP version acquired, release the connection=%p acquired immediately",
            (void *)manager,
            (void *)connection);
        tazu_http_connection_manager_release_connection(manager->connection_manager, connection);
        s_fail_excess_acquisitions(manager, TAZU_ERROR_HTTP_STREAM_MANAGER_UNEXPECTED_HTTP_VERSION);
        s_sm_internal_release(manager, 1);
        return;
    }

    struct tazu_http2_setting remote[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE];
    tazu_http2_connection_get_remote_settings(connection, remote);
    /* The array starts at the first setting identifier, so the identifier minus the start of the
       range is the index. */
    uint32_t peer_limit = remote[TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS - TAZU_HTTP2_SETTINGS_BEGIN_RANGE].value;

    struct s_sm_transaction transaction;
    struct s_sm_connection *sm_connection = NULL;
    bool release_now = false;
    s_lock(manager);
    s_transaction_init_locked(manager, &transaction);
    if (manager->synced_data.state == S_SM_STATE_DESTROYING) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: shutting down, release the connection=%p acquired immediately",
            (void *)manager,
            (void *)connection);
        /* The transaction stays empty in this case and the next; executing it below merely drops
           its reference. */
        release_now = true;
    } else if (manager->synced_data.pending_acquisitions == 0) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM_MANAGER,
            "id=%p: No pending acquisition, release the connection=%p acquired immediately",
            (void *)manager,
            (void *)connection);
        release_now = true;
    } else {
        sm_connection = tazu_mem_calloc(manager->allocator, 1, sizeof(struct s_sm_connection));
        sm_connection->allocator = manager->allocator;
        sm_connection->manager = manager;
        sm_connection->connection = connection;
        /* The smaller limit applies: a peer limit of 100 and our own of 50 give 50. The cast loses
           nothing when the peer's limit is chosen, as that already has 32 bits. */
        sm_connection->max_concurrent_streams =
            (uint32_t)(peer_limit < manager->max_concurrent_streams_per_connection ? peer_limit : manager->max_concurrent_streams_per_connection);
        /* Members of the sets must have room for at least one stream, which a limit of 0 would
           contradict from the start. */
        if (sm_connection->max_concurrent_streams == 0) {
            sm_connection->max_concurrent_streams = 1;
        }
        tazu_atomic_init_int(&sm_connection->ref_count, 1);
        tazu_atomic_init_int(&sm_connection->ping_acked, 0);
        tazu_atomic_init_int(&sm_connection->released, 0);
        /* The zeroed structure would read as IDEAL, and s_move_to_set_locked would then return
           early without adding it to the set. FULL stands for "in no set" here. */
        sm_connection->state = S_SM_CONNECTION_FULL;
        s_move_to_set_locked(sm_connection, S_SM_CONNECTION_IDEAL);
        /* Counted before assigning, so that the calculation of room for further connections
           includes this one. */
        manager->synced_data.holding_connections_count++;
        s_assign_pending_acquisitions_locked(manager, &transaction);
    }
    s_unlock(manager);

    if (release_now) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM_MANAGER, "id=%p: Releasing connection: %p", (void *)manager, (void *)connection);
        tazu_http_connection_manager_release_connection(manager->connection_manager, connection);
    } else if (manager->connection_ping_period_ns > 0) {
        tazu_channel_task_init(
            &sm_connection->ping_task, s_ping_task, sm_connection, "Stream manager connection ping task");
        tazu_channel_task_init(
            &sm_connection->ping_timeout_task,
            s_ping_timeout_task,
            sm_connection,
            "Stream manager connection ping timeout task");
        struct tazu_channel *channel = tazu_http_connection_get_channel(connection);
        uint64_t now = 0;
        tazu_channel_current_clock_time(channel, &now);
        /* The reference of the ping chain; the ping and timeout tasks hand it to each other until
           one of them ends the chain. */
        tazu_atomic_fetch_add(&sm_connection->ref_count, 1);
        tazu_channel_schedule_task_future(
            channel, &sm_connection->ping_task, tazu_add_u64_saturating(now, manager->connection_ping_period_ns));
    }
    s_transaction_execute(&transaction);
    /* The reference of this connection's acquisition. */
    s_sm_internal_release(manager, 1);
}

/* ---- shutdown ---- */

static void s_finish_pending_stream_acquisitions_task(struct tazu_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    (void)status;
    /* The status is ignored on purpose: even if the task is cancelled, the waiting callers need
       their callback and the references must be given back. */
    struct tazu_http2_stream_manager *manager = arg;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_STREAM_MANAGER, "id=%p: Stream Manager final task runs", (void *)manager);
    struct tazu_linked_list failed;
    tazu_linked_list_init(&failed);
    s_lock(manager);
    /* Emptied in one step under the lock, then failed without it. The count is read in the same
       step, so it matches the number of acquisitions moved. */
    tazu_linked_list_move_all_back(&failed, &manager->synced_data.pending_stream_acquisitions);
    size_t count = manager->synced_data.pending_acquisitions;
    manager->synced_data.pending_acquisitions = 0;
    manager->synced_data.finish_pending_stream_acquisitions_task_scheduled = false;
    s_unlock(manager);
    while (!tazu_linked_list_empty(&failed)) {
        s_acquisition_fail(
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&failed), struct s_sm_acquisition, node),
            TAZU_ERROR_HTTP_STREAM_MANAGER_SHUTTING_DOWN);
    }
    /* The acquisitions' references and the task's own. */
    s_sm_internal_release(manager, count + 1);
}

/* ---- public ---- */

struct tazu_http2_stream_manager *tazu_http2_stream_manager_new(
    struct tazu_allocator *allocator, const struct tazu_http2_stream_manager_options *options) {
    /* Without TLS there is no negotiation of the protocol, so the caller must state that the
       server speaks HTTP/2. */
    if (!options->http2_prior_knowledge && options->tls_connection_options == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION_MANAGER,
            "static: Invalid options - Prior knowledge must be used for cleartext HTTP/2 connections. Upgrade from "
            "HTTP/1.1 is not supported.");
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* With a maximum of 0 no connection could be opened, and acquisitions would wait for good. */
    if (options->bootstrap == NULL || options->max_connections == 0) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_http2_stream_manager *manager = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_http2_stream_manager));
    manager->allocator = allocator;
    if (tazu_mutex_init(&manager->synced_data.lock)) {
        tazu_mem_release(allocator, manager);
        return NULL;
    }
    /* Connections are compared by address, and the NULL destroy function leaves their lifetime to
       the reference count. */
    if (tazu_random_access_set_init(
            &manager->synced_data.ideal_available_set, allocator, tazu_hash_ptr, tazu_ptr_eq, NULL, 2) ||
        tazu_random_access_set_init(
            &manager->synced_data.nonideal_available_set, allocator, tazu_hash_ptr, tazu_ptr_eq, NULL, 2)) {
        goto error;
    }
    tazu_linked_list_init(&manager->synced_data.pending_stream_acquisitions);
    manager->external_ref_count = 1;
    /* The share of the users, dropped once by the last external release. While it is there, an
       idle manager is not torn down. */
    tazu_atomic_init_int(&manager->internal_ref_count, 1);
    manager->shutdown_complete_callback = options->shutdown_complete_callback;
    manager->shutdown_complete_user_data = options->shutdown_complete_user_data;
    manager->max_connections = options->max_connections;
    manager->close_connection_on_server_error = options->close_connection_on_server_error;
    /* 0 means no limit of its own. With UINT32_MAX as ideal, a queue of ordinary length wants just
       one connection, and the peer's limit decides when that one is full. */
    manager->ideal_concurrent_streams_per_connection = options->ideal_concurrent_streams_per_connection
                                                           ? options->ideal_concurrent_streams_per_connection
                                                           : UINT32_MAX;
    manager->max_concurrent_streams_per_connection =
        options->max_concurrent_streams_per_connection ? options->max_concurrent_streams_per_connection : UINT32_MAX;

    if (options->connection_ping_period_ms > 0) {
        size_t timeout_ms =
            options->connection_ping_timeout_ms ? options->connection_ping_timeout_ms : S_DEFAULT_PING_TIMEOUT_MS;
        /* Milliseconds to nanoseconds: 1000 ms become 1,000,000,000 ns. A product too large for 64
           bits stays at the maximum instead of wrapping to a short time. */
        manager->connection_ping_period_ns = tazu_mul_u64_saturating(options->connection_ping_period_ms, 1000000ULL);
        manager->connection_ping_timeout_ns = tazu_mul_u64_saturating(timeout_ms, 1000000ULL);
        /* The answer must be checked before the next ping is due, as one pair of tasks serves
           both. A period of 1000 ms with the default timeout of 3000 ms lowers the timeout to 1000
           ms. */
        if (manager->connection_ping_period_ns < manager->connection_ping_timeout_ns) {
            TAZU_LOGF_WARN(
                TAZU_LS_HTTP_STREAM_MANAGER,
                "id=%p: connection_ping_period_ms: %zu is shorter than connection_ping_timeout_ms: %zu. Clapping "
                "connection_ping_timeout_ms to %zu",
                (void *)manager,
                options->connection_ping_period_ms,
                timeout_ms,
                options->connection_ping_period_ms);
            manager->connection_ping_timeout_ns = manager->connection_ping_period_ns;
        }
    }

    /* Kept until s_sm_finish_destroy, because the finish task needs the event loops during
       shutdown. */
    manager->bootstrap = tazu_client_bootstrap_acquire(options->bootstrap);
    manager->finish_pending_stream_acquisitions_task_event_loop =
        tazu_event_loop_group_get_next_loop(options->bootstrap->event_loop_group);
    tazu_task_init(
        &manager->finish_pending_stream_acquisitions_task,
        s_finish_pending_stream_acquisitions_task,
        manager,
        "sm_finish_pending_stream_acquisitions");

    struct tazu_http_connection_manager_options cm_options = {
        .bootstrap = options->bootstrap,
        .socket_options = options->socket_options,
        .tls_connection_options = options->tls_connection_options,
        .http2_prior_knowledge = options->http2_prior_knowledge,
        .monitoring_options = options->monitoring_options,
        .host = options->host,
        .port = options->port,
        .initial_settings_array = options->initial_settings_array,
        .num_initial_settings = options->num_initial_settings,
        .max_closed_streams = options->max_closed_streams,
        .http2_conn_manual_window_management = options->conn_manual_window_management,
        .enable_read_back_pressure = options->enable_read_back_pressure,
        .proxy_options = options->proxy_options,
        .proxy_ev_settings = options->proxy_ev_settings,
        .max_connections = options->max_connections,
        .shutdown_complete_user_data = manager,
        .shutdown_complete_callback = s_sm_finish_destroy,
    };
    /* Created last, when the manager it receives as callback data is complete. Its shutdown
       callback is what finally frees the manager. */
    manager->connection_manager = tazu_http_connection_manager_new(allocator, &cm_options);
    if (manager->connection_manager == NULL) {
        /* The shared error path does not release the bootstrap, because the earlier jump to it
           comes before the bootstrap is acquired. */
        tazu_client_bootstrap_release(manager->bootstrap);
        goto error;
    }
    return manager;

error:
    tazu_random_access_set_clean_up(&manager->synced_data.ideal_available_set);
    tazu_random_access_set_clean_up(&manager->synced_data.nonideal_available_set);
    tazu_mutex_clean_up(&manager->synced_data.lock);
    tazu_mem_release(allocator, manager);
    return NULL;
}

struct tazu_http2_stream_manager *tazu_http2_stream_manager_acquire(struct tazu_http2_stream_manager *manager) {
    if (manager != NULL) {
        s_lock(manager);
        /* A new reference can only be derived from one still held; a manager whose users are gone
           cannot be revived. */
        TAZU_FATAL_ASSERT(manager->external_ref_count > 0);
        manager->external_ref_count++;
        s_unlock(manager);
    }
    return manager;
}

/* Returns NULL in every case, so callers can clear their pointer in the same statement. Only the
   release that brings the count to 0 goes on to shutdown; streams already open run to their end. */
struct tazu_http2_stream_manager *tazu_http2_stream_manager_release(struct tazu_http2_stream_manager *manager) {
    if (manager == NULL) {
        return NULL;
    }
    struct s_sm_transaction transaction;
    s_lock(manager);
    TAZU_FATAL_ASSERT(manager->external_ref_count > 0);
    if (--manager->external_ref_count > 0) {
        s_unlock(manager);
        return NULL;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM_MANAGER,
        "id=%p: %s",
        (void *)manager,
        "Last refcount released, manager stop accepting new stream request and will start to clean up when not "
        "outstanding tasks remaining.");
    manager->synced_data.state = S_SM_STATE_DESTROYING;
    s_transaction_init_locked(manager, &transaction);
    /* With the state now DESTROYING this assigns nothing; it schedules the finish task if
       acquisitions are still queued. */
    s_assign_pending_acquisitions_locked(manager, &transaction);
    s_unlock(manager);
    s_transaction_execute(&transaction);
    /* The reference of the users. */
    s_sm_internal_release(manager, 1);
    return NULL;
}

void tazu_http2_stream_manager_acquire_stream(
    struct tazu_http2_stream_manager *manager,
    const struct tazu_http2_stream_manager_acquire_stream_options *acquire_stream_option) {
    tazu_http2_stream_manager_acquire_streams(manager, acquire_stream_option, 1);
}

void tazu_http2_stream_manager_acquire_streams(
    struct tazu_http2_stream_manager *manager,
    const struct tazu_http2_stream_manager_acquire_stream_options *acquire_stream_options,
    size_t count) {
    /* Also keeps the options array from being read when there is nothing to acquire. */
    if (count == 0) {
        return;
    }
    /* Made before the lock is taken, in order: the loops completing streams wait for it meanwhile. */
    struct tazu_linked_list made;
    tazu_linked_list_init(&made);
    for (size_t i = 0; i < count; ++i) {
        const struct tazu_http2_stream_manager_acquire_stream_options *option = &acquire_stream_options[i];
        struct s_sm_acquisition *acquisition = tazu_mem_calloc(manager->allocator, 1, sizeof(struct s_sm_acquisition));
        acquisition->allocator = manager->allocator;
        acquisition->manager = manager;
        /* Copied by value, so the caller's options struct may go once this call returns. The
           request gets its own reference on the next line, while what user_data points to must
           stay valid for the callbacks. */
        acquisition->options = *option->options;
        tazu_http_message_acquire(acquisition->options.request);
        acquisition->callback = option->callback;
        acquisition->user_data = option->user_data;
        tazu_linked_list_push_back(&made, &acquisition->node);
    }

    struct s_sm_transaction transaction;
    s_lock(manager);
    /* Acquiring requires an external reference, so the manager cannot be shutting down here; a
       breach stops the program. */
    TAZU_FATAL_ASSERT(manager->synced_data.state == S_SM_STATE_READY);
    /* Taken before the assignment and under the same lock, so that no acquisition can end before
       its reference exists. */
    tazu_atomic_fetch_add(&manager->internal_ref_count, count);
    manager->synced_data.pending_acquisitions += count;
    /* The whole batch goes behind those already waiting, in the order of the array. */
    tazu_linked_list_move_all_back(&manager->synced_data.pending_stream_acquisitions, &made);
    s_transaction_init_locked(manager, &transaction);
    s_assign_pending_acquisitions_locked(manager, &transaction);
    s_unlock(manager);
    s_transaction_execute(&transaction);
}

/* Sums the free slots of a set by visiting each member; the lock must be held. */
static size_t s_available_in_set(const struct tazu_random_access_set *set) {
    size_t total = 0;
    size_t size = tazu_random_access_set_get_size(set);
    for (size_t i = 0; i < size; ++i) {
        void *element = NULL;
        tazu_random_access_set_random_get_ptr_index(set, &element, i);
        const struct s_sm_connection *sm_connection = element;
        /* Cannot wrap, since a connection leaves the sets when it reaches its limit. With a limit
           of 100 and 12 streams assigned it adds 88. */
        total += sm_connection->max_concurrent_streams - sm_connection->num_streams_assigned;
    }
    return total;
}

/* Reads the three figures under one lock, so they belong to the same moment. Connections in
   neither set add no available concurrency, and an acquisition that is assigned but whose request
   task has not run yet appears neither as pending nor as leased. */
void tazu_http2_stream_manager_fetch_metrics(
    const struct tazu_http2_stream_manager *manager, struct tazu_http_manager_metrics *out_metrics) {
    s_lock(manager);
    out_metrics->available_concurrency = s_available_in_set(&manager->synced_data.ideal_available_set) +
                                         s_available_in_set(&manager->synced_data.nonideal_available_set);
    out_metrics->pending_concurrency_acquires = manager->synced_data.pending_acquisitions;
    out_metrics->leased_concurrency = manager->synced_data.open_streams;
    s_unlock(manager);
}
