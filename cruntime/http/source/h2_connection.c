/*
 * Runs one HTTP/2 connection as a handler in an I/O channel, from creation through to shutdown.
 * Creation builds the object with protocol defaults and keeps the first settings aside; installing
 * the handler in a channel then queues the SETTINGS frame and, with automatic windows, a
 * WINDOW_UPDATE. State is split in two: thread_data is used without a lock by the channel
 * callbacks, while synced_data is guarded by a mutex and carries requests and status between
 * threads. Shutdown goes through the read direction first, which sends any final GOAWAY, and ends
 * in the write direction, which completes what is left with an error.
 */
#include "private/h2_connection.h"

#include "private/h2_stream.h"

#include <tazu/common/clock.h>
#include <tazu/common/math.h>
#include <tazu/io/event_loop.h>

#include <inttypes.h>
#include <string.h>

/* The automatic connection window is opened to the protocol's largest right after the first SETTINGS frame. */
#define S_INITIAL_CONNECTION_WINDOW_INCREMENT (TAZU_H2_WINDOW_UPDATE_MAX - 65535u)
/* Stands in when the options leave max_closed_streams at 0, which includes the case where no
   options are passed. */
#define S_DEFAULT_MAX_CLOSED_STREAMS 32
/* One past the largest stream id, so no GOAWAY can carry it and s_get_goaway can tell "none so
   far" from a real value. Only the synced_data copies start from it; the thread_data copies start
   at TAZU_H2_STREAM_ID_MAX so that they can be compared directly with real ids. */
#define S_NO_GOAWAY_YET (TAZU_H2_STREAM_ID_MAX + 1u)
/* How long a shutdown waits for its GOAWAY to be written. */
#define S_GOAWAY_TIMEOUT_NS 1000000000ULL

/* Indexed by the protocol's setting id. Ids begin at 1, so slot 0 is just a filler that keeps the
   index equal to the id. s_connection_new copies the table for both sides of the connection, so
   the order of the entries must not change. */
static const uint32_t s_initial_settings[TAZU_H2_SETTINGS_TABLE_SIZE] = {
    0,
    4096,       /* HEADER_TABLE_SIZE */
    1,          /* ENABLE_PUSH */
    UINT32_MAX, /* MAX_CONCURRENT_STREAMS: no limit */
    65535,      /* INITIAL_WINDOW_SIZE */
    16384,      /* MAX_FRAME_SIZE */
    UINT32_MAX, /* MAX_HEADER_LIST_SIZE: no limit */
};

static const struct tazu_http_connection_vtable s_h2_connection_vtable;

/* The stream-id tables' hash: ids are small integers, not addresses, so a multiply folding the product's high half
 * into the low bits (which pick the slot) spreads them as well as hashing their bytes does, at a fraction of the
 * cost: the tables are consulted several times for every frame. */
static uint64_t s_hash_stream_id(const void *key) {
    /* The product wraps modulo 2^64, which is well defined for unsigned arithmetic. Because the
       multiplier is odd, two different keys never give the same product. */
    uint64_t h = (uint64_t)(uintptr_t)key * 0x9E3779B97F4A7C15ULL;
    /* Without this step the slot would depend on the low bits of the product alone. For id 1 the
       low half 0x7F4A7C15 is mixed with the high half 0x9E3779B9 and becomes 0xE17D05AC. The step
       can be undone, so distinct ids still have distinct full hashes. */
    return h ^ (h >> 32);
}

/* Guards synced_data. Callers hold it only for short reads, writes and list moves, and release it
   before running user callbacks or asking the channel to shut down. A failing lock is fatal
   because no caller could go on without it. */
void tazu_h2_connection_lock(struct tazu_h2_connection *connection) {
    int err = tazu_mutex_lock(&connection->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

void tazu_h2_connection_unlock(struct tazu_h2_connection *connection) {
    int err = tazu_mutex_unlock(&connection->synced_data.lock);
    TAZU_FATAL_ASSERT(!err);
}

struct tazu_channel *tazu_h2_connection_channel(struct tazu_h2_connection *connection) {
    return connection->base.channel_slot->channel;
}

/* Gives the channel's clock in nanoseconds. A failed reading is not reported: the caller gets
   whatever the call left over the initial 0. s_handler_gather_statistics needs to know about
   failure, so it reads the clock itself. */
uint64_t tazu_h2_connection_now(struct tazu_h2_connection *connection) {
    uint64_t now = 0;
    tazu_channel_current_clock_time(tazu_h2_connection_channel(connection), &now);
    return now;
}

/* Adds the whole milliseconds between two readings; a later reading that is not later resets the counter. */
void tazu_h2_connection_add_elapsed_ms(uint64_t *counter, uint64_t earlier_ns, uint64_t later_ns) {
    /* From 1,000,000 ns to 3,500,000 ns the counter grows by 2, as integer division drops the last
       half millisecond. */
    if (later_ns > earlier_ns) {
        *counter += (later_ns - earlier_ns) / 1000000ULL;
    } else {
        *counter = 0;
    }
}

/* The role is fixed at creation: s_connection_new sets server_data for a server and client_data
   for a client, each pointing into the connection itself, and the other stays NULL. */
bool tazu_h2_connection_is_server(const struct tazu_h2_connection *connection) {
    return connection->base.server_data != NULL;
}

struct tazu_h2_stream *tazu_h2_connection_stream_from_node(struct tazu_linked_list_node *node) {
    return TAZU_CONTAINER_OF(node, struct tazu_h2_stream, node);
}

/* A stream has a single list node, so it can be in at most one list at a time and unlinking that
   node is enough, whichever list holds it. The test makes the call valid for a stream that is in
   none. */
void tazu_h2_connection_remove_from_lists(struct tazu_h2_stream *stream) {
    if (tazu_linked_list_node_is_in_list(&stream->node)) {
        tazu_linked_list_remove(&stream->node);
    }
}

/* ---- stopping ---- */

void tazu_h2_connection_stop(
    struct tazu_h2_connection *connection,
    bool stop_reading,
    bool stop_writing,
    bool schedule_shutdown,
    int error_code) {
    /* The two flags are only ever raised here, never cleared, so stopping one direction leaves an
       earlier stop of the other in place. They belong to thread_data and are written without the
       lock; s_close passes false for both and so touches nothing but the locked state. */
    if (stop_reading) {
        connection->thread_data.is_reading_stopped = true;
    }
    if (stop_writing) {
        connection->thread_data.is_writing_stopped = true;
    }
    /* Whatever is being stopped, the connection counts as closed from here on and new requests
       fail. Any earlier error code is overwritten, unlike in s_stop_new_requests. The lock is
       released before the channel is asked to shut down. */
    tazu_h2_connection_lock(connection);
    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    connection->synced_data.is_open = false;
    tazu_h2_connection_unlock(connection);
    if (schedule_shutdown) {
        TAZU_LOGF_INFO(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Shutting down connection with error code %d (%s).",
            (void *)connection,
            error_code,
            tazu_error_name(error_code));
        tazu_channel_shutdown(tazu_h2_connection_channel(connection), error_code);
    }
}

void tazu_h2_connection_shutdown_due_to_write_err(struct tazu_h2_connection *connection, int error_code) {
    /* While a shutdown is waiting for its GOAWAY to be written, a write error means that wait has
       nothing left to wait for, so the shutdown is finished at once. Otherwise only writing stops
       here, and the channel is asked to shut down with the error. */
    if (connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
        tazu_h2_connection_finish_shutdown(connection);
    } else {
        tazu_h2_connection_stop(connection, false, true, true, error_code);
    }
}

/* ---- streams closing ---- */

void tazu_h2_connection_stream_complete(
    struct tazu_h2_connection *connection, struct tazu_h2_stream *stream, int error_code) {
    /* The end of a stream's life on the connection: it leaves the id map, the lookup shortcut and
       its list before tazu_h2_stream_complete runs, so the connection no longer refers to it by
       then. The final release may free the stream, so callers must not use it afterwards. */
    if (error_code) {
        TAZU_H2_CONNECTION_STREAM_LOGF(
            TAZU_LL_ERROR, stream, "Stream completed with error %d (%s).", error_code, tazu_error_name(error_code));
    } else if (stream->base.client_data != NULL) {
        int status = stream->base.client_data->response_status;
        TAZU_H2_CONNECTION_STREAM_LOGF(
            TAZU_LL_DEBUG,
            stream,
            "Client stream complete, response status %d (%s)",
            status,
            tazu_http_status_text(status));
    } else {
        TAZU_H2_CONNECTION_STREAM_LOGF(TAZU_LL_DEBUG, stream, "%s", "Server stream complete");
    }
    tazu_hash_table_remove(&connection->thread_data.active_streams_map, (void *)(uintptr_t)stream->base.id, NULL, NULL);
    /* last_found_stream holds a bare pointer without a reference of its own. If it stayed set, it
       could point at freed memory once the stream is released. */
    if (connection->thread_data.last_found_stream == stream) {
        connection->thread_data.last_found_stream = NULL;
    }
    tazu_h2_connection_remove_from_lists(stream);
    /* When the last active stream goes, the time since the previous reading is added to the
       statistics and the timestamp is zeroed. The zero marks the time as already counted:
       completing a further stream while the map is empty, as finish_shutdown does with pending
       ones, adds nothing twice. */
    if (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) == 0 &&
        connection->thread_data.incoming_timestamp_ns != 0) {
        tazu_h2_connection_add_elapsed_ms(
            &connection->thread_data.stats.pending_incoming_stream_ms,
            connection->thread_data.incoming_timestamp_ns,
            tazu_h2_connection_now(connection));
        connection->thread_data.stats.was_inactive = true;
        connection->thread_data.incoming_timestamp_ns = 0;
    }
    tazu_h2_stream_complete(stream, error_code);
    /* The reference taken at activation. */
    tazu_http_stream_release(&stream->base);
}

/* Remembers how a recently closed stream ended. Id and reason are both stored directly as
   pointer-sized integers, so the cache owns no memory behind them. The cache is first-in
   first-out: once it is full, a new entry pushes out the oldest, and that id is then no longer
   known. */
static int s_record_closed_stream(struct tazu_h2_connection *connection, uint32_t stream_id, int closed_when) {
    if (tazu_cache_put(
            connection->thread_data.closed_streams, (void *)(uintptr_t)stream_id, (void *)(uintptr_t)closed_when)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed inserting ID into cache of recently closed streams",
            (void *)connection);
        return -1;
    }
    return 0;
}

int tazu_h2_connection_on_stream_closed(
    struct tazu_h2_connection *connection, struct tazu_h2_stream *stream, int closed_when, int error_code) {
    /* The id is copied first because completing the stream drops a reference that may be the last,
       after which stream must not be read. */
    uint32_t stream_id = stream->base.id;
    tazu_h2_connection_stream_complete(connection, stream, error_code);
    return s_record_closed_stream(connection, stream_id, closed_when);
}

int tazu_h2_connection_send_rst_and_close_reserved_stream(
    struct tazu_h2_connection *connection, uint32_t stream_id, uint32_t h2_error_code) {
    /* Works from the id alone: there is no stream object to complete or release, so resetting the
       stream means queueing the RST_STREAM and recording the id as closed. If the frame can't be
       created, nothing is recorded. */
    struct tazu_h2_frame *frame = tazu_h2_frame_new_rst_stream(connection->base.alloc, stream_id, h2_error_code);
    if (frame == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Error creating RST_STREAM frame, %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
    return s_record_closed_stream(connection, stream_id, TAZU_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT);
}

/* ---- GOAWAY ---- */

void tazu_h2_connection_send_goaway(
    struct tazu_h2_connection *connection,
    uint32_t h2_error_code,
    bool allow_more_streams,
    const struct tazu_byte_cursor *debug_data) {
    /* A graceful warning announces the largest possible id, which rules out no stream. A final
       GOAWAY instead names the last peer stream seen. The two cases differ in this id, and the
       value sent is remembered so that later calls can never announce a higher one. */
    uint32_t last_stream_id = TAZU_H2_STREAM_ID_MAX;
    if (allow_more_streams) {
        /* HTTP/2 does not let the last stream id grow from one GOAWAY to the next. After a GOAWAY
           with a real id, a warning with the maximum would do just that, so it is dropped. */
        if (connection->thread_data.goaway_sent_last_stream_id < TAZU_H2_STREAM_ID_MAX) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: GOAWAY frame with lower last stream id has been sent, ignoring sending graceful shutdown "
                "warning.",
                (void *)connection);
            return;
        }
    } else {
        /* Takes the smaller of the latest peer stream and the id already announced. If 5 was
           announced and the peer has since opened stream 9, the new frame says 5 again. On the
           first GOAWAY the stored value is the maximum, so the latest peer stream is used, or 0 if
           there was none. */
        last_stream_id = connection->thread_data.latest_peer_initiated_stream_id;
        if (connection->thread_data.goaway_sent_last_stream_id < last_stream_id) {
            last_stream_id = connection->thread_data.goaway_sent_last_stream_id;
        }
    }
    struct tazu_byte_cursor debug = debug_data != NULL ? *debug_data : (struct tazu_byte_cursor){0};
    struct tazu_h2_frame *frame =
        tazu_h2_frame_new_goaway(connection->base.alloc, last_stream_id, h2_error_code, debug);
    if (frame == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Error creating GOAWAY frame, %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        tazu_h2_connection_shutdown_due_to_write_err(connection, tazu_last_error());
        return;
    }
    /* Recorded when the frame is queued, not when it is written. The thread_data copy serves the
       comparisons above without locking; the synced_data pair serves s_get_sent_goaway on other
       threads. Id and error code are set under one lock so that a reader can't see them mixed. */
    connection->thread_data.goaway_sent_last_stream_id = last_stream_id;
    tazu_h2_connection_lock(connection);
    connection->synced_data.goaway_sent_last_stream_id = last_stream_id;
    connection->synced_data.goaway_sent_http2_error_code = h2_error_code;
    tazu_h2_connection_unlock(connection);
    tazu_h2_connection_enqueue_outgoing_frame(connection, frame);
}

/* ---- connection slots ---- */

static struct tazu_http_stream *
s_make_request(struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options) {
    /* Builds the stream first and then checks whether the connection still takes requests. The
       lock covers only the reading of the code, so the connection may close right after the check.
       The stream is returned to the caller without being put on any list here. */
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)client_connection;
    struct tazu_h2_stream *stream = tazu_h2_stream_new_request(client_connection, options);
    if (stream == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create stream, error %d (%s)",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return NULL;
    }
    tazu_h2_connection_lock(connection);
    int error = connection->synced_data.new_stream_error_code;
    tazu_h2_connection_unlock(connection);
    if (error) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Cannot create request stream, error %d (%s)",
            (void *)connection,
            error,
            tazu_error_name(error));
        /* The stream has not been handed to anyone, so it is destroyed directly instead of being
           released. The error is raised afterwards so that nothing done during the destruction can
           replace it as the last error. */
        stream->base.vtable->destroy(&stream->base);
        tazu_raise_error(error);
        return NULL;
    }
    TAZU_H2_CONNECTION_STREAM_LOGF(TAZU_LL_DEBUG, stream, "%s", "Created HTTP/2 request stream");
    return &stream->base;
}

static void s_close(struct tazu_http_connection *connection_base) {
    tazu_h2_connection_stop((struct tazu_h2_connection *)connection_base, false, false, true, 0);
}

/* Refuses new requests but leaves is_open true, so existing streams carry on. An error code that
   is already set is kept, which preserves the first reason for refusing. */
static void s_stop_new_requests(struct tazu_http_connection *connection_base) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    tazu_h2_connection_lock(connection);
    if (connection->synced_data.new_stream_error_code == 0) {
        connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    }
    tazu_h2_connection_unlock(connection);
}

/* The cast drops const because taking the mutex changes it. The answer is a snapshot and may be
   out of date as soon as the lock is released. */
static bool s_is_open(const struct tazu_http_connection *connection_base) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    tazu_h2_connection_lock(connection);
    bool is_open = connection->synced_data.is_open;
    tazu_h2_connection_unlock(connection);
    return is_open;
}

static bool s_new_requests_allowed(const struct tazu_http_connection *connection_base) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    tazu_h2_connection_lock(connection);
    bool allowed = connection->synced_data.new_stream_error_code == 0;
    tazu_h2_connection_unlock(connection);
    return allowed;
}

/* Checks the payload, stamps the start time, builds the frame and then queues it along with a
   record holding the callback. The payload is either absent or exactly TAZU_H2_PING_DATA_SIZE
   bytes. When it is absent, the zeroed allocation supplies eight zero bytes. */
static int s_send_ping(
    struct tazu_http_connection *connection_base,
    const struct tazu_byte_cursor *optional_opaque_data,
    tazu_http2_on_ping_complete_fn *on_completed,
    void *user_data) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    if (optional_opaque_data != NULL && optional_opaque_data->len != TAZU_H2_PING_DATA_SIZE) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Only 8 bytes opaque data supported for PING in HTTP/2",
            (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    uint64_t now = 0;
    if (tazu_high_res_clock_get_ticks(&now)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed getting the time stamp to start PING, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    struct tazu_h2_pending_ping *ping = tazu_mem_calloc(connection->base.alloc, 1, sizeof(struct tazu_h2_pending_ping));
    if (optional_opaque_data != NULL) {
        memcpy(ping->opaque_data, optional_opaque_data->ptr, TAZU_H2_PING_DATA_SIZE);
    }
    ping->started_time = now;
    ping->on_completed = on_completed;
    ping->user_data = user_data;
    struct tazu_h2_frame *frame = tazu_h2_frame_new_ping(connection->base.alloc, false, ping->opaque_data);
    if (frame == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create PING frame, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        /* The record is on no list yet, so it is still owned here and freed here. The callback is
           not called; the caller learns of the failure from the return value. */
        tazu_mem_release(connection->base.alloc, ping);
        return -1;
    }
    /* The record joins pending_ping_list. If the connection shuts down before the ping is
       answered, finish_shutdown calls the callback with an error and frees the record. */
    return tazu_h2_connection_queue_frame_with_record(
        connection, frame, &connection->synced_data.pending_ping_list, &ping->node, ping, "send ping");
}

static void s_send_goaway_request(
    struct tazu_http_connection *connection_base,
    uint32_t http2_error,
    bool allow_more_streams,
    const struct tazu_byte_cursor *optional_debug_data) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    /* Record and debug bytes share one allocation, so a single release frees both. With 5 bytes of
       debug data the block is the struct plus 5, and the copy starts right behind the struct at
       goaway + 1. Copying lets the caller reuse its buffer as soon as the call returns. */
    size_t debug_len = optional_debug_data != NULL ? optional_debug_data->len : 0;
    struct tazu_h2_pending_goaway *goaway =
        tazu_mem_calloc(connection->base.alloc, 1, sizeof(struct tazu_h2_pending_goaway) + debug_len);
    goaway->allow_more_streams = allow_more_streams;
    goaway->http2_error = http2_error;
    if (debug_len > 0) {
        memcpy(goaway + 1, optional_debug_data->ptr, debug_len);
        goaway->debug_data = tazu_byte_cursor_from_array(goaway + 1, debug_len);
    }
    bool schedule = false;
    /* The is_open test and the push must happen under one lock. The read shutdown clears is_open
       and empties this list in one locked section too, so a record is either picked up there or
       refused here, and can't be stranded on the list between the two. */
    tazu_h2_connection_lock(connection);
    bool is_open = connection->synced_data.is_open;
    if (is_open) {
        tazu_linked_list_push_back(&connection->synced_data.pending_goaway_list, &goaway->node);
        tazu_h2_connection_schedule_cross_thread_work_locked(connection, &schedule);
    }
    tazu_h2_connection_unlock(connection);
    if (!is_open) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Goaway not sent, connection is closed or closing.", (void *)connection);
        tazu_mem_release(connection->base.alloc, goaway);
        return;
    }
    /* The combination is only logged; the request has already been queued. The log uses the
       parameters and not the record, because another thread may have processed and freed the
       record once the lock was released. */
    if (http2_error != 0 && allow_more_streams) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Send goaway with allow more streams on and non-zero error code %s(0x%x)",
            (void *)connection,
            tazu_http2_error_code_to_str(http2_error),
            http2_error);
    }
    /* Whether work has to be scheduled is decided under the lock, but the scheduling itself waits
       until the lock is released. */
    if (schedule) {
        tazu_h2_connection_schedule_cross_thread_work(connection);
    }
}

static int s_get_goaway(
    struct tazu_h2_connection *connection, bool sent, uint32_t *out_http2_error, uint32_t *out_last_stream_id) {
    /* Both values are read under one lock, so the error code belongs to the same GOAWAY as the id.
       If there has been none, the call fails with TAZU_ERROR_INVALID_STATE and leaves the output
       parameters untouched. */
    tazu_h2_connection_lock(connection);
    uint32_t last = sent ? connection->synced_data.goaway_sent_last_stream_id
                         : connection->synced_data.goaway_received_last_stream_id;
    uint32_t code = sent ? connection->synced_data.goaway_sent_http2_error_code
                         : connection->synced_data.goaway_received_http2_error_code;
    tazu_h2_connection_unlock(connection);
    if (last == S_NO_GOAWAY_YET) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: %s",
            (void *)connection,
            sent ? "No GOAWAY has been sent so far." : "No GOAWAY has been received so far.");
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    *out_http2_error = code;
    *out_last_stream_id = last;
    return 0;
}

static int s_get_sent_goaway(
    struct tazu_http_connection *connection_base, uint32_t *out_http2_error, uint32_t *out_last_stream_id) {
    return s_get_goaway((struct tazu_h2_connection *)connection_base, true, out_http2_error, out_last_stream_id);
}

static int s_get_received_goaway(
    struct tazu_http_connection *connection_base, uint32_t *out_http2_error, uint32_t *out_last_stream_id) {
    return s_get_goaway((struct tazu_h2_connection *)connection_base, false, out_http2_error, out_last_stream_id);
}

/* ---- channel handler ---- */

void tazu_h2_connection_finish_shutdown(struct tazu_h2_connection *connection) {
    /* Last step of the write shutdown, reached directly from s_handler_shutdown or later, when the
       wait for the GOAWAY ends. The waiting flag is cleared first so that a write error raised
       from here on takes the ordinary stop path and does not enter this method again. */
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Finishing HTTP/2 handler shutdown", (void *)connection);
    connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written = false;
    connection->thread_data.is_writing_stopped = true;

    struct tazu_linked_list streams, frames, settings, pings;
    tazu_linked_list_init(&streams);
    tazu_linked_list_init(&frames);
    tazu_linked_list_init(&settings);
    tazu_linked_list_init(&pings);
    /* The shared lists are emptied into local ones in the same locked section that marks the
       connection closed. The callbacks below then run without the lock, so they may call
       connection methods that take it. The GOAWAY list is not among them, since the read direction
       of s_handler_shutdown empties it. */
    tazu_h2_connection_lock(connection);
    connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    connection->synced_data.is_open = false;
    tazu_linked_list_move_all_back(&streams, &connection->synced_data.pending_stream_list);
    tazu_linked_list_move_all_back(&frames, &connection->synced_data.pending_frame_list);
    tazu_linked_list_move_all_back(&settings, &connection->synced_data.pending_settings_list);
    tazu_linked_list_move_all_back(&pings, &connection->synced_data.pending_ping_list);
    tazu_h2_connection_unlock(connection);

    const int error = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
    /* Completing a stream removes it from the map, which would upset an iterator kept across the
       call. Each round therefore starts over from the beginning, and the loop ends because the map
       shrinks by one every time. */
    while (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) > 0) {
        struct tazu_hash_iter iter = tazu_hash_iter_begin(&connection->thread_data.active_streams_map);
        tazu_h2_connection_stream_complete(connection, iter.element.value, error);
    }
    while (!tazu_linked_list_empty(&streams)) {
        tazu_h2_connection_stream_complete(
            connection, tazu_h2_connection_stream_from_node(tazu_linked_list_pop_front(&streams)), error);
    }
    while (!tazu_linked_list_empty(&frames)) {
        tazu_h2_frame_destroy(TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&frames), struct tazu_h2_frame, node));
    }
    /* Records already taken over by the channel thread are appended to those still waiting in the
       shared lists, so one loop per kind answers both. This includes the initial settings if they
       are still unanswered. Each callback runs with the closed-connection error before its record
       is freed. */
    tazu_linked_list_move_all_back(&settings, &connection->thread_data.pending_settings_queue);
    tazu_linked_list_move_all_back(&pings, &connection->thread_data.pending_ping_queue);
    while (!tazu_linked_list_empty(&settings)) {
        struct tazu_h2_pending_settings *pending =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&settings), struct tazu_h2_pending_settings, node);
        if (pending->on_completed != NULL) {
            pending->on_completed(&connection->base, error, pending->user_data);
        }
        tazu_mem_release(connection->base.alloc, pending);
    }
    while (!tazu_linked_list_empty(&pings)) {
        struct tazu_h2_pending_ping *ping =
            TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&pings), struct tazu_h2_pending_ping, node);
        if (ping->on_completed != NULL) {
            ping->on_completed(&connection->base, 0, error, ping->user_data);
        }
        tazu_mem_release(connection->base.alloc, ping);
    }
    /* The error code and the immediate flag come from thread_data because this may run long after
       s_handler_shutdown returned. The connection is not touched after this call, and nothing
       should be added behind it that does. */
    tazu_channel_slot_on_handler_shutdown_complete(
        connection->base.channel_slot,
        TAZU_CHANNEL_DIR_WRITE,
        connection->thread_data.channel_shutdown_error_code,
        connection->thread_data.channel_shutdown_immediately);
}

/* Called once per direction. Reading ends at once: pending GOAWAY requests are sent, a final one
   is added if needed, and completion is reported straight away. Writing may have to wait for
   queued frames; in that case it returns 0 without reporting, and finish_shutdown reports later. */
static int s_handler_shutdown(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    enum tazu_channel_direction dir,
    int error_code,
    bool free_scarce_resources_immediately) {
    struct tazu_h2_connection *connection = handler->impl;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_CONNECTION,
        "id=%p: Channel shutting down in %s direction with error code %d (%s).",
        (void *)connection,
        dir == TAZU_CHANNEL_DIR_READ ? "read" : "write",
        error_code,
        tazu_error_name(error_code));

    if (dir == TAZU_CHANNEL_DIR_READ) {
        connection->thread_data.is_reading_stopped = true;
        struct tazu_linked_list goaways;
        tazu_linked_list_init(&goaways);
        tazu_h2_connection_lock(connection);
        connection->synced_data.new_stream_error_code = TAZU_ERROR_HTTP_CONNECTION_CLOSED;
        connection->synced_data.is_open = false;
        tazu_linked_list_move_all_back(&goaways, &connection->synced_data.pending_goaway_list);
        tazu_h2_connection_unlock(connection);
        bool sent = false;
        while (!tazu_linked_list_empty(&goaways)) {
            struct tazu_h2_pending_goaway *goaway =
                TAZU_CONTAINER_OF(tazu_linked_list_pop_front(&goaways), struct tazu_h2_pending_goaway, node);
            tazu_h2_connection_send_goaway(
                connection, goaway->http2_error, goaway->allow_more_streams, &goaway->debug_data);
            tazu_mem_release(connection->base.alloc, goaway);
            sent = true;
        }
        /* The maximum here means that either no GOAWAY was sent or only a graceful warning, which
           carries the same id. Both cases still need a final GOAWAY naming the real last stream.
           Its error code tells the peer whether the shutdown was clean or caused by an error. */
        if (connection->thread_data.goaway_sent_last_stream_id == TAZU_H2_STREAM_ID_MAX) {
            tazu_h2_connection_send_goaway(
                connection, error_code ? TAZU_HTTP2_ERR_INTERNAL_ERROR : TAZU_HTTP2_ERR_NO_ERROR, false, NULL);
            sent = true;
        }
        if (sent) {
            tazu_h2_try_write_outgoing_frames(connection);
        }
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
    }

    /* These must be stored before the decision below, since finish_shutdown reads the first two on
       both paths and a write error during the wait looks at the third. */
    connection->thread_data.channel_shutdown_error_code = error_code;
    connection->thread_data.channel_shutdown_immediately = free_scarce_resources_immediately;
    connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written = true;
    /* Waiting makes sense only if the frames can still get out: the shutdown isn't immediate,
       writing hasn't stopped and the task that writes frames is active. The timeout task limits
       the wait in case the write never finishes. The saturating sum keeps the deadline from
       wrapping round to a moment in the past. */
    if (!free_scarce_resources_immediately && !connection->thread_data.is_writing_stopped &&
        connection->thread_data.is_outgoing_frames_task_active) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: HTTP/2 handler will finish shutdown once GOAWAY frame is written",
            (void *)connection);
        tazu_channel_schedule_task_future(
            tazu_h2_connection_channel(connection),
            &connection->goaway_timeout_task,
            tazu_add_u64_saturating(tazu_h2_connection_now(connection), S_GOAWAY_TIMEOUT_NS));
        return 0;
    }
    tazu_h2_connection_finish_shutdown(connection);
    return 0;
}

/* Output is produced by the connection itself as frames, so a message to write coming from a
   neighbouring handler is refused with an error. */
static int s_handler_process_write_message(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, struct tazu_io_message *message) {
    (void)handler;
    (void)slot;
    (void)message;
    return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
}

static int
s_handler_increment_read_window(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, size_t size) {
    (void)handler;
    (void)slot;
    (void)size;
    return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
}

/* The largest size_t, so the channel's own window places no practical limit on reading. Flow
   control towards the peer is counted separately in window_size_self. */
static size_t s_handler_initial_window_size(struct tazu_channel_handler *handler) {
    (void)handler;
    return SIZE_MAX;
}

static size_t s_handler_message_overhead(struct tazu_channel_handler *handler) {
    (void)handler;
    return TAZU_H2_FRAME_PREFIX_SIZE;
}

/* Serves both the channel and the error path of s_connection_new, so it must cope with a
   half-built connection. That works because the memory starts zeroed, the lists are set up before
   anything can jump to the error path, and the optional members are tested for NULL. */
static void s_handler_destroy(struct tazu_channel_handler *handler) {
    struct tazu_h2_connection *connection = handler->impl;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Destroying connection", (void *)connection);
    /* Frames that were queued but never written are still owned by the connection. finish_shutdown
       frees only those in the shared list, so the rest are freed here. */
    while (!tazu_linked_list_empty(&connection->thread_data.outgoing_frames_queue)) {
        tazu_h2_frame_destroy(TAZU_CONTAINER_OF(
            tazu_linked_list_pop_front(&connection->thread_data.outgoing_frames_queue), struct tazu_h2_frame, node));
    }
    /* Non-NULL only if the handler was never installed. Installing moves the record to the
       settings queue and clears this pointer, which prevents a second release. */
    if (connection->thread_data.init_pending_settings != NULL) {
        tazu_mem_release(connection->base.alloc, connection->thread_data.init_pending_settings);
    }
    tazu_h2_decoder_destroy(connection->decoder);
    tazu_h2_frame_encoder_clean_up(&connection->encoder);
    tazu_hash_table_clean_up(&connection->thread_data.active_streams_map);
    if (connection->thread_data.closed_streams != NULL) {
        tazu_cache_destroy(connection->thread_data.closed_streams);
    }
    tazu_mutex_clean_up(&connection->synced_data.lock);
    tazu_mem_release(connection->base.alloc, connection);
}

static void s_handler_reset_statistics(struct tazu_channel_handler *handler) {
    struct tazu_h2_connection *connection = handler->impl;
    tazu_crt_statistics_http2_channel_reset(&connection->thread_data.stats);
    /* Has to come after the reset: a connection that starts the new interval without active
       streams is marked inactive for it from the outset. */
    if (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) == 0) {
        connection->thread_data.stats.was_inactive = true;
    }
}

static void s_handler_gather_statistics(struct tazu_channel_handler *handler, struct tazu_array_list *stats_list) {
    struct tazu_h2_connection *connection = handler->impl;
    uint64_t now = 0;
    if (tazu_channel_current_clock_time(tazu_h2_connection_channel(connection), &now)) {
        return;
    }
    /* Moving the timestamp to now makes each call add only the time since the one before. If
       streams are active from 0 s and statistics are gathered at 1 s and 1.5 s, the counter grows
       by 1000 and then by 500. The incoming counter below works the same way. */
    if (!tazu_linked_list_empty(&connection->thread_data.outgoing_streams_list)) {
        tazu_h2_connection_add_elapsed_ms(
            &connection->thread_data.stats.pending_outgoing_stream_ms,
            connection->thread_data.outgoing_timestamp_ns,
            now);
        connection->thread_data.outgoing_timestamp_ns = now;
    }
    if (tazu_hash_table_get_entry_count(&connection->thread_data.active_streams_map) > 0) {
        tazu_h2_connection_add_elapsed_ms(
            &connection->thread_data.stats.pending_incoming_stream_ms,
            connection->thread_data.incoming_timestamp_ns,
            now);
        connection->thread_data.incoming_timestamp_ns = now;
    } else {
        connection->thread_data.stats.was_inactive = true;
    }
    /* The list receives a pointer to the connection's own record, not a copy. It is valid only
       while the connection exists, and a later reset changes what it shows. */
    void *record = &connection->thread_data.stats;
    tazu_array_list_push_back(stats_list, &record);
}

static void s_on_channel_handler_installed(struct tazu_channel_handler *handler, struct tazu_channel_slot *slot) {
    struct tazu_h2_connection *connection = handler->impl;
    connection->base.channel_slot = slot;
    /* The creator's reference holds the channel until its release. */
    tazu_channel_acquire_hold(slot->channel);

    /* The writer puts the preface ahead of the first frames, in one write with them. */
    connection->thread_data.preface_pending = !tazu_h2_connection_is_server(connection);

    /* The record changes owner here, from the init pointer to the settings queue. It is queued
       before its frame so that it is already in place when the peer's acknowledgement arrives.
       user_data is filled in only now because base.user_data was still zero when s_connection_new
       made the record. */
    struct tazu_h2_pending_settings *init = connection->thread_data.init_pending_settings;
    connection->thread_data.init_pending_settings = NULL;
    init->user_data = connection->base.user_data;
    tazu_linked_list_push_back(&connection->thread_data.pending_settings_queue, &init->node);
    struct tazu_h2_frame *settings =
        tazu_h2_frame_new_settings(connection->base.alloc, init->settings_array, init->num_settings, false);
    if (settings == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create the initial settings frame, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        /* The record must leave the queue before it is freed, or the shutdown that follows would
           find freed memory there. Its completion callback is not called in this case. */
        tazu_linked_list_remove(&init->node);
        tazu_mem_release(connection->base.alloc, init);
        tazu_h2_connection_shutdown_due_to_write_err(connection, tazu_last_error());
        return;
    }
    tazu_h2_connection_enqueue_outgoing_frame(connection, settings);
    if (!connection->conn_manual_window_management) {
        /* Stream id 0 addresses the connection as a whole. The window starts at 65535, and adding
           TAZU_H2_WINDOW_UPDATE_MAX - 65535 brings it exactly to the maximum; anything more would
           overflow the peer's window. The own count is raised only once the frame is queued, so
           that both sides agree. */
        struct tazu_h2_frame *window =
            tazu_h2_frame_new_window_update(connection->base.alloc, 0, S_INITIAL_CONNECTION_WINDOW_INCREMENT);
        if (window == NULL) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_CONNECTION,
                "id=%p: Failed to create the initial WINDOW_UPDATE frame, error %s",
                (void *)connection,
                tazu_error_name(tazu_last_error()));
            tazu_h2_connection_shutdown_due_to_write_err(connection, tazu_last_error());
            return;
        }
        tazu_h2_connection_enqueue_outgoing_frame(connection, window);
        connection->thread_data.window_size_self += S_INITIAL_CONNECTION_WINDOW_INCREMENT;
    }
    tazu_h2_try_write_outgoing_frames(connection);
}

/* One constant table serves all connections, clients and servers alike. The channel's part is
   embedded in it, and s_connection_new points the channel handler at that inner table while the
   connection uses the outer one. */
static const struct tazu_http_connection_vtable s_h2_connection_vtable = {
    .channel_handler_vtable =
        {
            .process_read_message = tazu_h2_connection_handler_process_read_message,
            .process_write_message = s_handler_process_write_message,
            .increment_read_window = s_handler_increment_read_window,
            .shutdown = s_handler_shutdown,
            .initial_window_size = s_handler_initial_window_size,
            .message_overhead = s_handler_message_overhead,
            .destroy = s_handler_destroy,
            .reset_statistics = s_handler_reset_statistics,
            .gather_statistics = s_handler_gather_statistics,
        },
    .on_channel_handler_installed = s_on_channel_handler_installed,
    .make_request = s_make_request,
    .close = s_close,
    .stop_new_requests = s_stop_new_requests,
    .is_open = s_is_open,
    .new_requests_allowed = s_new_requests_allowed,
    .update_window = tazu_h2_connection_update_window,
    .change_settings = tazu_h2_connection_change_settings,
    .send_ping = s_send_ping,
    .send_goaway = s_send_goaway_request,
    .get_sent_goaway = s_get_sent_goaway,
    .get_received_goaway = s_get_received_goaway,
    .get_local_settings = tazu_h2_connection_get_local_settings,
    .get_remote_settings = tazu_h2_connection_get_remote_settings,
};

/* ---- creation ---- */

static struct tazu_http_connection *s_connection_new(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *options,
    bool is_server) {
    /* The server passes none. */
    const struct tazu_http2_connection_options defaults = {0};
    /* From here on options is never NULL. The zeroed defaults live on the stack, so the fields
       needed later are copied into the connection and the pointer itself is not kept. */
    if (options == NULL) {
        options = &defaults;
    }
    /* The code relies on this memory being zeroed: members not set below, such as the init
       pointer, the timestamps and new_stream_error_code, start as NULL or 0, and 0 in the last
       means that new requests are allowed. */
    struct tazu_h2_connection *connection = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_h2_connection));
    connection->base.vtable = &s_h2_connection_vtable;
    connection->base.channel_handler.vtable = &s_h2_connection_vtable.channel_handler_vtable;
    connection->base.channel_handler.alloc = allocator;
    connection->base.channel_handler.impl = connection;
    connection->base.alloc = allocator;
    connection->base.http_version = TAZU_HTTP_VERSION_2;
    tazu_atomic_init_int(&connection->base.refcount, 1);
    /* HTTP/2 gives odd stream ids to the client and even ones to the server, so the two sides can
       open streams without ever picking the same id. */
    connection->base.next_stream_id = is_server ? 2 : 1;
    if (is_server) {
        connection->base.server_data = &connection->base.client_or_server_data.server;
    } else {
        connection->base.client_data = &connection->base.client_or_server_data.client;
    }
    connection->base.stream_manual_window_management = manual_window_management;

    connection->on_goaway_received = options->on_goaway_received;
    connection->on_remote_settings_change = options->on_remote_settings_change;
    connection->conn_manual_window_management = options->conn_manual_window_management;
    tazu_channel_task_init(
        &connection->cross_thread_work_task,
        tazu_h2_connection_cross_thread_work_task,
        connection,
        "HTTP/2 cross-thread work");
    tazu_channel_task_init(
        &connection->outgoing_frames_task,
        tazu_h2_connection_outgoing_frames_task,
        connection,
        "HTTP/2 outgoing frames");
    tazu_channel_task_init(
        &connection->stalled_body_retry_task,
        tazu_h2_connection_stalled_body_retry_task,
        connection,
        "HTTP/2 stalled body retry");
    tazu_channel_task_init(
        &connection->goaway_timeout_task, tazu_h2_connection_goaway_timeout_task, connection, "HTTP/2 GOAWAY timeout");

    /* All lists are initialised before the first step that can jump to the error label, because
       s_handler_destroy walks the outgoing frame queue even then. */
    tazu_linked_list_init(&connection->thread_data.pending_settings_queue);
    tazu_linked_list_init(&connection->thread_data.pending_ping_queue);
    tazu_linked_list_init(&connection->thread_data.outgoing_streams_list);
    tazu_linked_list_init(&connection->thread_data.stalled_window_streams_list);
    tazu_linked_list_init(&connection->thread_data.waiting_streams_list);
    tazu_linked_list_init(&connection->thread_data.stalled_body_streams_list);
    tazu_linked_list_init(&connection->thread_data.outgoing_frames_queue);
    tazu_linked_list_init(&connection->synced_data.pending_stream_list);
    tazu_linked_list_init(&connection->synced_data.pending_frame_list);
    tazu_linked_list_init(&connection->synced_data.pending_settings_list);
    tazu_linked_list_init(&connection->synced_data.pending_ping_list);
    tazu_linked_list_init(&connection->synced_data.pending_goaway_list);

    if (tazu_mutex_init(&connection->synced_data.lock)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Mutex init error %d (%s).",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        /* Freed directly and not through the error label, since s_handler_destroy would clean up a
           mutex that was never initialised. */
        tazu_mem_release(allocator, connection);
        return NULL;
    }
    if (tazu_hash_table_init(
            &connection->thread_data.active_streams_map, allocator, 8, s_hash_stream_id, tazu_ptr_eq, NULL, NULL)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Hashtable init error %d (%s).",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto error;
    }
    size_t max_closed_streams =
        options->max_closed_streams ? options->max_closed_streams : S_DEFAULT_MAX_CLOSED_STREAMS;
    connection->thread_data.closed_streams =
        tazu_cache_new_fifo(allocator, s_hash_stream_id, tazu_ptr_eq, NULL, NULL, max_closed_streams);
    if (connection->thread_data.closed_streams == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: FIFO cache init error %d (%s).",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto error;
    }

    /* Both sides start from the protocol defaults until SETTINGS frames change them. Each table
       exists twice: the thread_data copy is read without the lock, and the synced_data copy is
       meant for access under it. */
    memcpy(connection->thread_data.settings_peer, s_initial_settings, sizeof(s_initial_settings));
    memcpy(connection->thread_data.settings_self, s_initial_settings, sizeof(s_initial_settings));
    memcpy(connection->synced_data.settings_peer, s_initial_settings, sizeof(s_initial_settings));
    memcpy(connection->synced_data.settings_self, s_initial_settings, sizeof(s_initial_settings));
    connection->thread_data.window_size_peer = 65535;
    connection->thread_data.window_size_self = 65535;
    /* Starting at the maximum makes the comparisons in tazu_h2_connection_send_goaway work for the
       very first GOAWAY, with no special case. The synced_data copies below start one higher,
       because their readers must be able to tell that there has been none. */
    connection->thread_data.goaway_received_last_stream_id = TAZU_H2_STREAM_ID_MAX;
    connection->thread_data.goaway_sent_last_stream_id = TAZU_H2_STREAM_ID_MAX;
    tazu_crt_statistics_http2_channel_init(&connection->thread_data.stats);
    connection->thread_data.stats.was_inactive = true;
    connection->synced_data.is_open = true;
    connection->synced_data.goaway_sent_last_stream_id = S_NO_GOAWAY_YET;
    connection->synced_data.goaway_received_last_stream_id = S_NO_GOAWAY_YET;

    /* The decoder is given the connection as its userdata, which is how its callbacks find their
       way back to the right object. The connection must therefore outlive the decoder, and
       s_handler_destroy frees them in that order. */
    struct tazu_h2_decoder_params params = {
        .alloc = allocator,
        .vtable = &tazu_h2_connection_decoder_vtable,
        .userdata = connection,
        .logging_id = connection,
        .is_server = is_server,
        .skip_connection_preface = false,
    };
    connection->decoder = tazu_h2_decoder_new(&params);
    if (connection->decoder == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Decoder init error %d (%s)",
            (void *)connection,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto error;
    }
    tazu_h2_frame_encoder_init(&connection->encoder, allocator, connection);

    size_t num_settings = options->num_initial_settings;
    /* Record and settings array share one allocation, with the array directly behind the struct;
       two settings need the struct plus two entries. Copying means the caller's array need not
       last until installation, which is when the frame is built. With no settings the copy is
       skipped, as the source pointer may then be NULL. */
    struct tazu_h2_pending_settings *init = tazu_mem_calloc(
        allocator, 1, sizeof(struct tazu_h2_pending_settings) + num_settings * sizeof(struct tazu_http2_setting));
    init->settings_array = (struct tazu_http2_setting *)(init + 1);
    if (num_settings > 0) {
        memcpy(init->settings_array, options->initial_settings_array, num_settings * sizeof(struct tazu_http2_setting));
    }
    init->num_settings = num_settings;
    init->on_completed = options->on_initial_settings_completed;
    connection->thread_data.init_pending_settings = init;
    return &connection->base;

error:
    s_handler_destroy(&connection->base.channel_handler);
    return NULL;
}

/* The client and server constructors differ only in the flag they pass, which picks the first
   stream id, the role data and the decoder's mode. Both return NULL on failure, with everything
   already cleaned up. */
struct tazu_http_connection *tazu_http_connection_new_http2_client(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options) {
    return s_connection_new(allocator, manual_window_management, http2_options, false);
}

struct tazu_http_connection *tazu_http_connection_new_http2_server(
    struct tazu_allocator *allocator,
    bool manual_window_management,
    const struct tazu_http2_connection_options *http2_options) {
    return s_connection_new(allocator, manual_window_management, http2_options, true);
}
