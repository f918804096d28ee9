/* The HTTP/2 connection's cross-thread queue: work that other threads hand over, taken in on the channel's thread. */

#include "private/h2_connection.h"

#include "private/h2_stream.h"

#include <tazu/common/math.h>

#include <inttypes.h>

/* ---- work handed over by other threads ---- */

/* Takes in what other threads (or this one, through the public calls) handed over: frames, new streams, settings,
 * pings, GOAWAYs, window updates. |from_task| when run by the cross-thread task, which may then be scheduled again;
 * else the task is still queued and finds whatever comes after. */
void tazu_h2_connection_take_cross_thread_work(struct tazu_h2_connection *connection, bool from_task) {
    /* These local lists let the lock be held only while nodes are relinked. Everything after the
       unlock works on them and on thread_data without the lock, so this must run on the channel's
       thread. */
    struct tazu_linked_list frames, streams, settings, pings, goaways;
    tazu_linked_list_init(&frames);
    tazu_linked_list_init(&streams);
    tazu_linked_list_init(&settings);
    tazu_linked_list_init(&pings);
    tazu_linked_list_init(&goaways);
    tazu_h2_connection_lock(connection);
    /* Clearing the flag in the same locked section that empties the lists means no work is
       stranded: whatever was added before is taken now, and whatever is added later sees false and
       schedules the task again. When not run by the task, the flag stays as it is, because a task
       that is still queued will run anyway. */
    if (from_task) {
        connection->synced_data.is_cross_thread_work_task_scheduled = false;
    }
    tazu_linked_list_move_all_back(&frames, &connection->synced_data.pending_frame_list);
    tazu_linked_list_move_all_back(&streams, &connection->synced_data.pending_stream_list);
    tazu_linked_list_move_all_back(&settings, &connection->synced_data.pending_settings_list);
    tazu_linked_list_move_all_back(&pings, &connection->synced_data.pending_ping_list);
    tazu_linked_list_move_all_back(&goaways, &connection->synced_data.pending_goaway_list);
    /* The size is read and zeroed under one lock, so an increment is announced to the peer once,
       and increments added after the unlock wait for the next run. */
    uint64_t window_update = connection->synced_data.window_update_size;
    connection->synced_data.window_update_size = 0;
    /* This copy decides the fate of all the streams taken in this pass, even if the synced value
       changes while they are being handled. */
    int new_stream_error_code = connection->synced_data.new_stream_error_code;
    tazu_h2_connection_unlock(connection);

    /* Popping from the front keeps the frames in the order in which they were handed over. */
    while (!tazu_linked_list_empty(&frames)) {
        tazu_h2_connection_enqueue_outgoing_frame(
            connection, TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&frames), struct tazu_h2_frame, node));
    }

    /* With 65535 already open, an update of 2147418112 gives exactly 2147483647 and passes, while
       one byte more stops the connection. Zero means nothing was asked for, and no frame is made. */
    if (window_update > 0) {
        /* The window the user opens must stay within what the peer may be told, counting what is already open. */
        if (connection->thread_data.window_size_self + window_update > TAZU_H2_WINDOW_UPDATE_MAX) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: The connection's flow-control window would grow to %" PRIu64
                ", beyond 2**31 -1, the max for HTTP/2. The connection will close.",
                (void *)connection,
                (uint64_t)connection->thread_data.window_size_self + window_update);
            tazu_h2_connection_stop(connection, false, false, true, TAZU_ERROR_OVERFLOW_DETECTED);
        } else {
            /* Stream id 0 addresses the window of the whole connection. The cast to 32 bits loses
               nothing, since the check above has bounded the sum and therefore the update. */
            struct tazu_h2_frame *frame =
                tazu_h2_frame_new_window_update(connection->base.alloc, 0, (uint32_t)window_update);
            if (frame == NULL) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_CONNECTION,
                    "id=%p: Failed to create WINDOW_UPDATE frame on connection, error %s",
                    (void *)connection,
                    tazu_error_name(tazu_last_error()));
                tazu_h2_connection_stop(connection, false, false, true, TAZU_ERROR_OVERFLOW_DETECTED);
            } else {
                tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
                /* The local count grows only once the frame exists and is queued, so it does not
                   include an increment for which no frame could be made. */
                connection->thread_data.window_size_self =
                    tazu_add_size_saturating(connection->thread_data.window_size_self, (size_t)window_update);
            }
        }
    }

    while (!tazu_linked_list_empty(&streams)) {
        struct tazu_h2_stream *stream = tazu_h2_connection_stream_from_node(tazu_linked_list_pop_front(&streams));
        /* tazu_h2_stream_activate checks the same code, but it may have been set after the stream
           was queued. By then the caller has already been told of success, so the failure is
           reported by completing the stream. */
        if (new_stream_error_code) {
            tazu_raise_error(new_stream_error_code);
            TAZU_H2_CONNECTION_STREAM_LOGF(
                TAZU_LL_ERROR,
                stream,
                "Failed activating stream, error %d (%s)",
                new_stream_error_code,
                tazu_error_name(new_stream_error_code));
            tazu_h2_connection_stream_complete(connection, stream, new_stream_error_code);
            continue;
        }
        /* The count is taken before this stream is inserted, so with a peer limit of 100 a stream
           is admitted at 99 active and refused at 100. Streams admitted earlier in this loop
           already count. */
        size_t active = tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map);
        if (active >= connection->thread_data.settings_peer[TAZU_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS]) {
            TAZU_H2_CONNECTION_STREAM_LOGF(
                TAZU_LL_ERROR, stream, "%s", "Failed activating stream, max concurrent streams are reached");
            tazu_raise_error(TAZU_ERROR_HTTP_MAX_CONCURRENT_STREAMS_EXCEEDED);
            tazu_h2_connection_stream_complete(connection, stream, TAZU_ERROR_HTTP_MAX_CONCURRENT_STREAMS_EXCEEDED);
            continue;
        }
        /* The id itself is stored in the key pointer, so no separate storage for the key has to
           outlive the entry. */
        if (tazu_hash_table_put(
                &connection->thread_data.active_streams_map, (void *)(uintptr_t)stream->base.id, stream, NULL)) {
            TAZU_H2_CONNECTION_STREAM_LOGF(TAZU_LL_ERROR, stream, "%s", "Failed inserting stream into map");
            tazu_h2_connection_stream_complete(connection, stream, tazu_last_error());
            continue;
        }
        enum tazu_h2_stream_body_state body_state = TAZU_H2_STREAM_BODY_STATE_NONE;
        if (tazu_h2_stream_on_activated(stream, &body_state)) {
            tazu_h2_connection_stream_complete(connection, stream, tazu_last_error());
            continue;
        }
        /* A count of 1 just after the insertion means no other stream is active, so the incoming
           timestamp starts afresh here and does not span the time without streams. */
        if (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) == 1) {
            connection->thread_data.incoming_timestamp_ns = tazu_h2_connection_now(connection);
        }
        /* The node was popped from the pending list, so it is free to join one of these lists. The
           emptiness test must come before the push, as it restarts the outgoing timestamp only
           when no stream was sending. With state NONE the stream joins neither list and is
           reachable through the map. */
        if (body_state == TAZU_H2_STREAM_BODY_STATE_ONGOING) {
            if (tazu_linked_list_empty(&connection->thread_data.outgoing_streams_list)) {
                connection->thread_data.outgoing_timestamp_ns = tazu_h2_connection_now(connection);
            }
            tazu_linked_list_push_back(&connection->thread_data.outgoing_streams_list, &stream->node);
        } else if (body_state == TAZU_H2_STREAM_BODY_STATE_WAITING_WRITES) {
            tazu_linked_list_push_back(&connection->thread_data.waiting_streams_list, &stream->node);
        }
    }

    /* The records go to the back of their queues in hand-over order, which matches the order of
       their frames, since both are pushed under one lock. */
    tazu_linked_list_move_all_back(&connection->thread_data.pending_settings_queue, &settings);
    tazu_linked_list_move_all_back(&connection->thread_data.pending_ping_queue, &pings);

    /* GOAWAYs come last, after the streams taken in the same pass have been activated or
       completed. */
    while (!tazu_linked_list_empty(&goaways)) {
        struct tazu_h2_pending_goaway *goaway =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&goaways), struct tazu_h2_pending_goaway, node);
        tazu_h2_connection_send_goaway(
            connection, goaway->http2_error, goaway->allow_more_streams, &goaway->debug_data);
        /* The release must follow the send, which is given a pointer to debug_data inside this
           struct. */
        tazu_mem_release(connection->base.alloc, goaway);
    }
}

/* Runs on the channel's thread. With any status but RUN_READY it leaves the connection untouched,
   the scheduled flag included. Otherwise it takes in the work first and then tries to write, so
   that frames just queued can go out in the same run. */
void tazu_h2_connection_cross_thread_work_task(
    struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_h2_connection *connection = arg;
    if (status != TAZU_TASK_STATUS_RUN_READY) {
        return;
    }
    tazu_h2_connection_take_cross_thread_work(connection, true);
    tazu_h2_try_write_outgoing_frames(connection);
}

/* Under the lock. */
void tazu_h2_connection_schedule_cross_thread_work_locked(struct tazu_h2_connection *connection, bool *schedule) {
    *schedule = !connection->synced_data.is_cross_thread_work_task_scheduled;
    /* Only the caller that turns the flag from false to true gets |schedule| set. If two streams
       are activated before the task runs, the first schedules it, the second does not, and one run
       takes both. */
    connection->synced_data.is_cross_thread_work_task_scheduled = true;
}

/* The connection has a single embedded task, which must not be queued twice, so call this only
   when the locked helper has set |schedule|. Callers here do so after unlocking. */
void tazu_h2_connection_schedule_cross_thread_work(struct tazu_h2_connection *connection) {
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Scheduling cross-thread work task", (void *)connection);
    tazu_channel_schedule_task_now(tazu_h2_connection_channel(connection), &connection->cross_thread_work_task);
}

int tazu_h2_stream_activate(struct tazu_http_stream *stream_base) {
    struct tazu_h2_stream *stream = (struct tazu_h2_stream *)stream_base;
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)stream_base->owning_connection;
    /* The stream's lock is taken before the connection's and released after it. Code that needs
       both must keep this order, or two threads could deadlock. */
    int err = tazu_mutex_lock(&stream->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
    tazu_h2_connection_lock(connection);
    /* A nonzero id marks a stream that was already activated, so a repeated call succeeds without
       queuing it again. */
    if (stream_base->id != 0) {
        tazu_h2_connection_unlock(connection);
        tazu_mutex_unlock(&stream->synced_data.lock);
        return 0;
    }
    int new_stream_error_code = connection->synced_data.new_stream_error_code;
    if (new_stream_error_code) {
        tazu_h2_connection_unlock(connection);
        tazu_mutex_unlock(&stream->synced_data.lock);
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to activate the stream id=%p, new streams are not allowed now. error %d (%s)",
            (void *)connection,
            (void *)stream,
            new_stream_error_code,
            tazu_error_name(new_stream_error_code));
        return tazu_raise_error(new_stream_error_code);
    }
    /* The id is drawn and the stream queued under one lock, so the pending list is in id order, as
       HTTP/2 requires new streams to open with increasing ids. If 0 comes back, the stream keeps
       id 0, is not queued, and the call returns -1. */
    uint32_t stream_id = tazu_http_connection_get_next_stream_id(&connection->base);
    bool schedule = false;
    if (stream_id != 0) {
        stream_base->id = stream_id;
        tazu_h2_connection_schedule_cross_thread_work_locked(connection, &schedule);
        tazu_linked_list_push_back(&connection->synced_data.pending_stream_list, &stream->node);
        stream->synced_data.api_state = TAZU_H2_STREAM_API_STATE_ACTIVE;
    }
    tazu_h2_connection_unlock(connection);
    tazu_mutex_unlock(&stream->synced_data.lock);
    if (stream_id == 0) {
        return -1;
    }
    /* Held by the connection until the stream completes. */
    tazu_http_stream_acquire(stream_base);
    stream_base->metrics.stream_id = stream_id;
    if (schedule) {
        tazu_h2_connection_schedule_cross_thread_work(connection);
    }
    return 0;
}

/* Queues |frame| and its completion |record| (on |records|, a list of synced_data) for the connection's thread. A
 * connection closed or closing refuses both and frees them. */
int tazu_h2_connection_queue_frame_with_record(
    struct tazu_h2_connection *connection,
    struct tazu_h2_frame *frame,
    struct tazu_linked_list *records,
    struct tazu_linked_list_node *record_node,
    void *record,
    const char *what) {
    /* |record| is the allocation and |record_node| the link inside it, so the list gets the node
       and the release gets the record, which must come from the connection's allocator. The caller
       gives up both |frame| and |record| whatever the result. */
    bool schedule = false;
    tazu_h2_connection_lock(connection);
    bool is_open = connection->synced_data.is_open;
    /* Frame and record are added in the same locked section as the open check, so the channel's
       thread cannot find one without the other. */
    if (is_open) {
        tazu_linked_list_push_back(&connection->synced_data.pending_frame_list, &frame->node);
        tazu_linked_list_push_back(records, record_node);
        tazu_h2_connection_schedule_cross_thread_work_locked(connection, &schedule);
    }
    tazu_h2_connection_unlock(connection);
    if (!is_open) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Failed to %s, connection is closed or closing.", (void *)connection, what);
        tazu_h2_frame_destroy(frame);
        tazu_mem_release(connection->base.alloc, record);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    if (schedule) {
        tazu_h2_connection_schedule_cross_thread_work(connection);
    }
    return 0;
}
