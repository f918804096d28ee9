/* The HTTP/2 connection's settings: those the peer sends, those we change and their acknowledgements. */

#include "private/h2_connection.h"

#include "private/h2_stream.h"

#include <string.h>

/* Applies HTTP/2 settings in both directions and publishes the results for readers. A SETTINGS
   frame from the peer is acknowledged, then applied to the encoder and the streams' windows. Our
   own changes are queued with a pending record and reach the decoder when the peer's ACK arrives.
   Working values sit in thread_data, which the handlers use without the lock; this first helper
   copies both tables to synced_data under the lock, where the getters read them. ACKs carry no
   identifier, so pending records must stay in the order of their frames. */
static void s_refresh_synced_settings(struct tazu_h2_connection *connection) {
    tazu_h2_connection_lock(connection);
    memcpy(
        connection->synced_data.settings_peer,
        connection->thread_data.settings_peer,
        sizeof(connection->synced_data.settings_peer));
    memcpy(
        connection->synced_data.settings_self,
        connection->thread_data.settings_self,
        sizeof(connection->synced_data.settings_self));
    tazu_h2_connection_unlock(connection);
}

/* Receives all settings of one frame, in the order they came. The table entry is updated as each
   setting is applied, so when an id is repeated with different values the last one wins. */
struct tazu_h2err tazu_h2_connection_decoder_on_settings(
    const struct tazu_http2_setting *settings_array, size_t num_settings, void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    TAZU_LOGF_TRACE(TAZU_LS_HTTP_CONNECTION, "id=%p: Setting frame processing ends", (void *)connection);
    struct tazu_h2_frame *ack = tazu_h2_frame_new_settings(connection->base.alloc, NULL, 0, true);
    if (ack == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Settings ACK frame failed to be sent, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        return tazu_h2err_from_last_error();
    }
    /* The frame belongs to the callee from here, which destroys it when it refuses it, so a
       failure needs no clean-up. At that point none of the peer's settings has been applied. */
    struct tazu_h2err err = tazu_h2_connection_enqueue_ack(connection, ack);
    if (tazu_h2err_failed(err)) {
        return err;
    }

    /* A frame may repeat ids, so num_settings is not bounded by the number of known ids; beyond
       this array the list goes to the heap. An entry is added at most once per input setting, so
       neither buffer can overrun. */
    struct tazu_http2_setting changes[TAZU_H2_SETTINGS_TABLE_SIZE * 8];
    struct tazu_http2_setting *changed = changes;
    if (num_settings > sizeof(changes) / sizeof(changes[0])) {
        changed = tazu_mem_calloc(connection->base.alloc, num_settings, sizeof(struct tazu_http2_setting));
    }
    size_t num_changed = 0;
    uint32_t *peer = connection->thread_data.settings_peer;
    for (size_t i = 0; i < num_settings; ++i) {
        const struct tazu_http2_setting *setting = &settings_array[i];
        /* The range test has to come first, because the id is used as an index into the table.
           Unknown ids and unchanged values are left out of the list given to the callback. */
        if (setting->id < TAZU_HTTP2_SETTINGS_BEGIN_RANGE || setting->id >= TAZU_HTTP2_SETTINGS_END_RANGE ||
            peer[setting->id] == setting->value) {
            continue;
        }
        switch (setting->id) {
            case TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE:
                tazu_h2_frame_encoder_set_setting_max_frame_size(&connection->encoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE: {
                /* Unsigned subtraction followed by the cast gives a signed difference: from 65535
                   to 16384 it wraps to 4294918145, which becomes -49151. A window can therefore
                   shrink as well as grow. */
                int32_t change = (int32_t)(setting->value - peer[setting->id]);
                err = tazu_h2_connection_change_stream_windows(connection, change, false);
                if (tazu_h2err_failed(err)) {
                    TAZU_LOGF_ERROR(
                        TAZU_LS_HTTP_CONNECTION,
                        "id=%p: Connection error, change to SETTINGS_INITIAL_WINDOW_SIZE caused a stream's "
                        "flow-control window to exceed the maximum size",
                        (void *)connection);
                    /* Leaves before the synced copy and the callback, so a change that breaks the
                       connection is not announced; only the list is released. */
                    goto done;
                }
                break;
            }
            case TAZU_HTTP2_SETTINGS_HEADER_TABLE_SIZE:
                tazu_h2_frame_encoder_set_setting_header_table_size(&connection->encoder, setting->value);
                break;
            default:
                break;
        }
        peer[setting->id] = setting->value;
        changed[num_changed++] = *setting;
    }
    /* Done once after the loop, so that streams waiting for window are looked at with the final
       values of the frame. */
    tazu_h2_connection_resume_window_stalled_streams(connection);
    /* Comes before the callback, so a callback that asks for the remote settings sees the new
       ones. The lock is free again by then, and the getter can take it. */
    s_refresh_synced_settings(connection);
    if (connection->on_remote_settings_change != NULL) {
        connection->on_remote_settings_change(&connection->base, changed, num_changed, connection->base.user_data);
    }
done:
    if (changed != changes) {
        tazu_mem_release(connection->base.alloc, changed);
    }
    return err;
}

/* Our settings take effect here and not when they are sent, because the peer may go on using the
   old ones until it has seen the change. When MAX_FRAME_SIZE drops from 32768 to 16384, a
   20000-byte frame sent before the ACK is still accepted. */
struct tazu_h2err tazu_h2_connection_decoder_on_settings_ack(void *userdata) {
    struct tazu_h2_connection *connection = userdata;
    if (tazu_linked_list_empty(&connection->thread_data.pending_settings_queue)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Received a malicious extra SETTINGS acknowledgment", (void *)connection);
        return tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_PROTOCOL_ERROR);
    }
    /* The oldest record matches this ACK. Once popped it is owned by this function, and both ways
       out below must release it. */
    struct tazu_h2_pending_settings *pending = TAZU_CONTAINER_OF(
        tazu_linked_list_pop_front(&connection->thread_data.pending_settings_queue),
        struct tazu_h2_pending_settings,
        node);
    uint32_t *self = connection->thread_data.settings_self;
    for (size_t i = 0; i < pending->num_settings; ++i) {
        const struct tazu_http2_setting *setting = &pending->settings_array[i];
        if (setting->id < TAZU_HTTP2_SETTINGS_BEGIN_RANGE || setting->id >= TAZU_HTTP2_SETTINGS_END_RANGE ||
            self[setting->id] == setting->value) {
            continue;
        }
        switch (setting->id) {
            case TAZU_HTTP2_SETTINGS_HEADER_TABLE_SIZE:
                tazu_h2_decoder_set_setting_header_table_size(connection->decoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_ENABLE_PUSH:
                tazu_h2_decoder_set_setting_enable_push(connection->decoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_MAX_FRAME_SIZE:
                tazu_h2_decoder_set_setting_max_frame_size(connection->decoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE:
                tazu_h2_decoder_set_setting_max_header_list_size(connection->decoder, setting->value);
                break;
            case TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE: {
                int32_t change = (int32_t)(setting->value - self[setting->id]);
                struct tazu_h2err err = tazu_h2_connection_change_stream_windows(connection, change, true);
                if (tazu_h2err_failed(err)) {
                    TAZU_LOGF_ERROR(
                        TAZU_LS_HTTP_CONNECTION,
                        "id=%p: Connection error, change to SETTINGS_INITIAL_WINDOW_SIZE from internal caused a "
                        "stream's flow-control window to exceed the maximum size",
                        (void *)connection);
                    /* The caller hears of the failure through the same callback that reports
                       success with 0, so a change popped here is reported once. */
                    if (pending->on_completed != NULL) {
                        pending->on_completed(&connection->base, err.tazu_code, pending->user_data);
                    }
                    tazu_mem_release(connection->base.alloc, pending);
                    return err;
                }
                break;
            }
            default:
                break;
        }
        self[setting->id] = setting->value;
    }
    /* Published before the callback, so that it can read the new local settings back. */
    s_refresh_synced_settings(connection);
    if (pending->on_completed != NULL) {
        pending->on_completed(&connection->base, 0, pending->user_data);
    }
    tazu_mem_release(connection->base.alloc, pending);
    return TAZU_H2ERR_SUCCESS;
}

/* Queues a change and returns; nothing is applied until the ACK. The caller's array is not needed
   after the call, because the record has its own copy. */
int tazu_h2_connection_change_settings(
    struct tazu_http_connection *connection_base,
    const struct tazu_http2_setting *settings_array,
    size_t num_settings,
    tazu_http2_on_change_settings_complete_fn *on_completed,
    void *user_data) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    if (settings_array == NULL && num_settings != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION, "id=%p: Settings_array is NULL and num_settings is not zero.", (void *)connection);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* Record and settings share one block, with the array directly after the record, so a single
       release frees both. */
    struct tazu_h2_pending_settings *pending = tazu_mem_calloc(
        connection->base.alloc,
        1,
        sizeof(struct tazu_h2_pending_settings) + num_settings * sizeof(struct tazu_http2_setting));
    pending->settings_array = (struct tazu_http2_setting *)(pending + 1);
    /* A NULL array with a count of zero is accepted, and memcpy must not be given a NULL pointer
       even for zero bytes. */
    if (num_settings > 0) {
        memcpy(pending->settings_array, settings_array, num_settings * sizeof(struct tazu_http2_setting));
    }
    pending->num_settings = num_settings;
    pending->on_completed = on_completed;
    pending->user_data = user_data;
    struct tazu_h2_frame *frame =
        tazu_h2_frame_new_settings(connection->base.alloc, settings_array, num_settings, false);
    if (frame == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_CONNECTION,
            "id=%p: Failed to create settings frame, error %s",
            (void *)connection,
            tazu_error_name(tazu_last_error()));
        /* The record is on no list yet, so it is released here. The caller learns of this failure
           from the return value, not from on_completed. */
        tazu_mem_release(connection->base.alloc, pending);
        return -1;
    }
    return tazu_h2_connection_queue_frame_with_record(
        connection, frame, &connection->synced_data.pending_settings_list, &pending->node, pending, "change settings");
}

/* Copies one whole table under the lock, so the values belong together and are not a mix from
   before and after an update. */
static void s_connection_get_settings(
    const struct tazu_http_connection *connection_base,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE],
    bool local) {
    struct tazu_h2_connection *connection = (struct tazu_h2_connection *)connection_base;
    tazu_h2_connection_lock(connection);
    const uint32_t *table = local ? connection->synced_data.settings_self : connection->synced_data.settings_peer;
    for (int id = TAZU_HTTP2_SETTINGS_BEGIN_RANGE; id < TAZU_HTTP2_SETTINGS_END_RANGE; ++id) {
        /* The tables are indexed by the id itself, the output from zero, hence the shift by the
           first id. */
        out_settings[id - TAZU_HTTP2_SETTINGS_BEGIN_RANGE].id = (enum tazu_http2_settings_id)id;
        out_settings[id - TAZU_HTTP2_SETTINGS_BEGIN_RANGE].value = table[id];
    }
    tazu_h2_connection_unlock(connection);
}

/* A change of ours that still waits for its ACK does not show here. */
void tazu_h2_connection_get_local_settings(
    const struct tazu_http_connection *connection_base,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]) {
    s_connection_get_settings(connection_base, out_settings, true);
}

void tazu_h2_connection_get_remote_settings(
    const struct tazu_http_connection *connection_base,
    struct tazu_http2_setting out_settings[TAZU_HTTP2_SETTINGS_END_RANGE - TAZU_HTTP2_SETTINGS_BEGIN_RANGE]) {
    s_connection_get_settings(connection_base, out_settings, false);
}
