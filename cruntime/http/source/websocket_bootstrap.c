/* Opening a client websocket: the upgrade request over a new HTTP/1.1 connection, the checks of the 101 response
 * (RFC 6455 section 4), the websocket handler put on the connection's channel, and one set-up report. */

#include "private/http_impl.h"
#include "private/strutil.h"
#include "private/websocket_impl.h"

#include <tazu/cal/hash.h>
#include <tazu/common/device_random.h>
#include <tazu/common/encoding.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/string.h>
#include <tazu/http/http.h>
#include <tazu/io/channel.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/event_loop.h>

#include <string.h>

static const struct tazu_websocket_client_bootstrap_system_vtable s_default_system_vtable = {
    .tazu_http_client_connect = tazu_http_client_connect,
    .tazu_http_connection_release = tazu_http_connection_release,
    .tazu_http_connection_close = tazu_http_connection_close,
    .tazu_http_connection_get_channel = tazu_http_connection_get_channel,
    .tazu_http_connection_make_request = tazu_http_connection_make_request,
    .tazu_http_stream_activate = tazu_http_stream_activate,
    .tazu_http_stream_release = tazu_http_stream_release,
    .tazu_http_stream_get_connection = tazu_http_stream_get_connection,
    .tazu_http_stream_update_window = tazu_http_stream_update_window,
    .tazu_http_stream_get_incoming_response_status = tazu_http_stream_get_incoming_response_status,
    .tazu_websocket_handler_new = tazu_websocket_handler_new,
};

static const struct tazu_websocket_client_bootstrap_system_vtable *s_system_vtable = &s_default_system_vtable;

void tazu_websocket_client_bootstrap_set_system_vtable(
    const struct tazu_websocket_client_bootstrap_system_vtable *table) {
    s_system_vtable = table != NULL ? table : &s_default_system_vtable;
}

#define S_KEY_RANDOM_BYTES 16
#define S_KEY_LENGTH 24
#define S_MANUAL_WINDOW_HANDSHAKE_SIZE 1024

static const char s_guid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

struct tazu_websocket_client_bootstrap {
    struct tazu_allocator *alloc;
    size_t initial_window_size;
    bool manual_window_update;
    void *user_data;
    tazu_websocket_on_connection_setup_fn *on_connection_setup;
    tazu_websocket_on_connection_shutdown_fn *on_connection_shutdown;
    tazu_websocket_on_incoming_frame_begin_fn *on_incoming_frame_begin;
    tazu_websocket_on_incoming_frame_payload_fn *on_incoming_frame_payload;
    tazu_websocket_on_incoming_frame_complete_fn *on_incoming_frame_complete;

    struct tazu_http_message *handshake_request;
    struct tazu_byte_buf expected_sec_websocket_accept;
    struct tazu_string *expected_sec_websocket_protocols;

    int response_status;
    struct tazu_http_headers *response_headers;
    bool got_full_response_headers;
    struct tazu_byte_buf response_body;
    bool got_full_response_body;

    int setup_error_code;
    struct tazu_websocket *websocket;

    uint32_t handshake_timeout_ms;
    struct tazu_http_connection *connection;
    struct tazu_channel_task handshake_timeout_task;
    bool is_handshake_timeout_scheduled;
};

int tazu_websocket_random_handshake_key(struct tazu_byte_buf *output) {
    uint8_t random_storage[S_KEY_RANDOM_BYTES];
    struct tazu_byte_buf random_buf = tazu_byte_buf_from_empty_array(random_storage, sizeof(random_storage));
    if (tazu_device_random_buffer(&random_buf)) {
        return -1;
    }
    struct tazu_byte_cursor random_cursor = tazu_byte_cursor_from_buf(&random_buf);
    return tazu_base64_encode(&random_cursor, output);
}

struct tazu_http_message *tazu_http_message_new_websocket_handshake_request(
    struct tazu_allocator *allocator, struct tazu_byte_cursor path, struct tazu_byte_cursor host) {
    struct tazu_http_message *request = tazu_http_message_new_request(allocator);
    uint8_t key_storage[S_KEY_LENGTH];
    struct tazu_byte_buf key = tazu_byte_buf_from_empty_array(key_storage, sizeof(key_storage));
    if (tazu_http_message_set_request_method(request, tazu_byte_cursor_from_c_str("GET")) ||
        tazu_http_message_set_request_path(request, path) || tazu_websocket_random_handshake_key(&key)) {
        goto on_error;
    }
    struct tazu_http_header headers[] = {
        {.name = tazu_byte_cursor_from_c_str("Host"), .value = host},
        {.name = tazu_byte_cursor_from_c_str("Upgrade"), .value = tazu_byte_cursor_from_c_str("websocket")},
        {.name = tazu_byte_cursor_from_c_str("Connection"), .value = tazu_byte_cursor_from_c_str("Upgrade")},
        {.name = tazu_byte_cursor_from_c_str("Sec-WebSocket-Key"), .value = tazu_byte_cursor_from_buf(&key)},
        {.name = tazu_byte_cursor_from_c_str("Sec-WebSocket-Version"), .value = tazu_byte_cursor_from_c_str("13")},
    };
    for (size_t i = 0; i < sizeof(headers) / sizeof(headers[0]); ++i) {
        if (tazu_http_message_add_header(request, headers[i])) {
            goto on_error;
        }
    }
    return request;

on_error:
    tazu_http_message_release(request);
    return NULL;
}

int tazu_websocket_compute_accept(
    struct tazu_allocator *allocator, struct tazu_byte_cursor key, struct tazu_byte_buf *output) {
    int result = -1;
    struct tazu_byte_buf digest_storage;
    uint8_t digest_bytes[TAZU_SHA1_LEN];
    struct tazu_byte_buf digest = tazu_byte_buf_from_empty_array(digest_bytes, sizeof(digest_bytes));
    struct tazu_hash *sha1 = tazu_sha1_new(allocator);
    (void)digest_storage;
    if (sha1 == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=static: Failed to initiate SHA1, error %d (%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    struct tazu_byte_cursor guid = tazu_byte_cursor_from_c_str(s_guid);
    if (tazu_hash_update(sha1, &key) || tazu_hash_update(sha1, &guid)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=static: Failed to update SHA1, error %d (%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto done;
    }
    if (tazu_hash_finalize(sha1, &digest, 0)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=static: Failed to finalize SHA1, error %d (%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto done;
    }
    size_t encoded_len = 0;
    if (tazu_base64_compute_encoded_len(digest.len, &encoded_len) ||
        tazu_byte_buf_reserve_relative(output, encoded_len)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=static: Failed to determine Base64-encoded length, error %d (%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto done;
    }
    struct tazu_byte_cursor digest_cursor = tazu_byte_cursor_from_buf(&digest);
    if (tazu_base64_encode(&digest_cursor, output)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=static: Failed to Base64-encode, error %d (%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto done;
    }
    result = 0;
done:
    tazu_hash_destroy(sha1);
    return result;
}

static void s_bootstrap_destroy(struct tazu_websocket_client_bootstrap *ws_bootstrap) {
    tazu_http_message_release(ws_bootstrap->handshake_request);
    tazu_http_headers_release(ws_bootstrap->response_headers);
    tazu_byte_buf_clean_up(&ws_bootstrap->expected_sec_websocket_accept);
    tazu_string_destroy(ws_bootstrap->expected_sec_websocket_protocols);
    tazu_byte_buf_clean_up(&ws_bootstrap->response_body);
    tazu_mem_release(ws_bootstrap->alloc, ws_bootstrap);
}

/* At most once: afterwards the callback is forgotten. */
static void s_invoke_setup_callback(struct tazu_websocket_client_bootstrap *ws_bootstrap, int error_code) {
    TAZU_FATAL_ASSERT((error_code != 0) == (ws_bootstrap->websocket == NULL));
    if (ws_bootstrap->on_connection_setup == NULL) {
        return;
    }
    size_t num_headers = tazu_http_headers_count(ws_bootstrap->response_headers);
    struct tazu_http_header *headers = NULL;
    if (num_headers > 0) {
        headers = tazu_mem_calloc(ws_bootstrap->alloc, num_headers, sizeof(struct tazu_http_header));
        for (size_t i = 0; i < num_headers; ++i) {
            tazu_http_headers_get_index(ws_bootstrap->response_headers, i, &headers[i]);
        }
    }
    struct tazu_byte_cursor body = tazu_byte_cursor_from_buf(&ws_bootstrap->response_body);
    struct tazu_websocket_on_connection_setup_data setup = {
        .error_code = error_code,
        .websocket = ws_bootstrap->websocket,
        .handshake_response_status = ws_bootstrap->got_full_response_headers ? &ws_bootstrap->response_status : NULL,
        .handshake_response_header_array = headers,
        .num_handshake_response_headers = num_headers,
        .handshake_response_body = ws_bootstrap->got_full_response_body ? &body : NULL,
    };
    tazu_websocket_on_connection_setup_fn *callback = ws_bootstrap->on_connection_setup;
    ws_bootstrap->on_connection_setup = NULL;
    callback(&setup, ws_bootstrap->user_data);
    if (headers != NULL) {
        tazu_mem_release(ws_bootstrap->alloc, headers);
    }
}

static void s_cancel_setup(
    struct tazu_websocket_client_bootstrap *ws_bootstrap, struct tazu_http_connection *connection, int error_code) {
    if (ws_bootstrap->setup_error_code != 0) {
        return;
    }
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_WEBSOCKET_SETUP,
        "id=%p: Canceling websocket setup due to error %d (%s).",
        (void *)ws_bootstrap,
        error_code,
        tazu_error_name(error_code));
    ws_bootstrap->setup_error_code = error_code;
    s_system_vtable->tazu_http_connection_close(connection);
}

static void s_handshake_timeout_task(struct tazu_channel_task *task, void *arg, enum tazu_task_status status) {
    (void)task;
    struct tazu_websocket_client_bootstrap *ws_bootstrap = arg;
    ws_bootstrap->is_handshake_timeout_scheduled = false;
    if (status != TAZU_TASK_STATUS_RUN_READY || ws_bootstrap->websocket != NULL) {
        return;
    }
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_WEBSOCKET_SETUP,
        "id=%p: The answer to the upgrade did not come within %u ms.",
        (void *)ws_bootstrap,
        ws_bootstrap->handshake_timeout_ms);
    s_cancel_setup(ws_bootstrap, ws_bootstrap->connection, TAZU_ERROR_HTTP_RESPONSE_TIMEOUT);
}

/* On the connection's thread. */
static void s_schedule_handshake_timeout(struct tazu_websocket_client_bootstrap *ws_bootstrap) {
    if (ws_bootstrap->handshake_timeout_ms == 0) {
        return;
    }
    struct tazu_channel *channel = s_system_vtable->tazu_http_connection_get_channel(ws_bootstrap->connection);
    uint64_t now = 0;
    tazu_channel_current_clock_time(channel, &now);
    tazu_channel_task_init(
        &ws_bootstrap->handshake_timeout_task, s_handshake_timeout_task, ws_bootstrap, "websocket_handshake_timeout");
    ws_bootstrap->is_handshake_timeout_scheduled = true;
    tazu_channel_schedule_task_future(
        channel,
        &ws_bootstrap->handshake_timeout_task,
        tazu_add_u64_saturating(now, tazu_mul_u64_saturating(ws_bootstrap->handshake_timeout_ms, 1000000ULL)));
}

static void s_cancel_handshake_timeout(struct tazu_websocket_client_bootstrap *ws_bootstrap) {
    if (ws_bootstrap->is_handshake_timeout_scheduled) {
        struct tazu_channel *channel = s_system_vtable->tazu_http_connection_get_channel(ws_bootstrap->connection);
        tazu_event_loop_cancel_task(
            tazu_channel_get_event_loop(channel), &ws_bootstrap->handshake_timeout_task.wrapper_task);
    }
}

static int s_on_response_headers(
    struct tazu_http_stream *stream,
    enum tazu_http_header_block header_block,
    const struct tazu_http_header *header_array,
    size_t num_headers,
    void *user_data) {
    (void)stream;
    (void)header_block;
    struct tazu_websocket_client_bootstrap *ws_bootstrap = user_data;
    ws_bootstrap->got_full_response_headers = false;
    return tazu_http_headers_add_array(ws_bootstrap->response_headers, header_array, num_headers);
}

/* The first header of |name| must match |expected|, exactly or ignoring case. */
static int s_check_header(
    struct tazu_websocket_client_bootstrap *ws_bootstrap,
    const char *name,
    struct tazu_byte_cursor expected,
    bool ignore_case) {
    struct tazu_byte_cursor value;
    if (tazu_http_headers_get(ws_bootstrap->response_headers, tazu_byte_cursor_from_c_str(name), &value)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP, "id=%p: Response lacks required '%s' header", (void *)ws_bootstrap, name);
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
    }
    bool same =
        ignore_case ? tazu_byte_cursor_eq_ignore_case(&value, &expected) : tazu_byte_cursor_eq(&value, &expected);
    if (!same) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Response '%s' header has wrong value. Expected '%.*s'. Received '%.*s'",
            (void *)ws_bootstrap,
            name,
            TAZU_BYTE_CURSOR_PRI(expected),
            TAZU_BYTE_CURSOR_PRI(value));
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
    }
    return 0;
}

static int s_check_protocol(struct tazu_websocket_client_bootstrap *ws_bootstrap) {
    struct tazu_byte_cursor name = tazu_byte_cursor_from_c_str("Sec-WebSocket-Protocol");
    struct tazu_byte_cursor chosen;
    bool has = tazu_http_headers_get(ws_bootstrap->response_headers, name, &chosen) == 0;
    if (ws_bootstrap->expected_sec_websocket_protocols == NULL) {
        if (has) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_WEBSOCKET_SETUP,
                "id=%p: Response has 'Sec-WebSocket-Protocol' header, no protocol was requested",
                (void *)ws_bootstrap);
            return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
        }
        return 0;
    }
    if (!has) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Response lacks required 'Sec-WebSocket-Protocol' header",
            (void *)ws_bootstrap);
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
    }
    struct tazu_byte_cursor offered = tazu_byte_cursor_from_string(ws_bootstrap->expected_sec_websocket_protocols);
    struct tazu_byte_cursor piece;
    memset(&piece, 0, sizeof(piece));
    while (tazu_byte_cursor_next_split(&offered, ',', &piece)) {
        struct tazu_byte_cursor trimmed = tazu_strutil_trim_http_whitespace(piece);
        if (tazu_byte_cursor_eq(&trimmed, &chosen)) {
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_WEBSOCKET_SETUP,
                "id=%p: Server selected Sec-WebSocket-Protocol: %.*s",
                (void *)ws_bootstrap,
                TAZU_BYTE_CURSOR_PRI(chosen));
            return 0;
        }
    }
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_WEBSOCKET_SETUP,
        "id=%p: Response 'Sec-WebSocket-Protocol' header has wrong value. Received '%.*s"
        "'. Expected one of '%.*s'",
        (void *)ws_bootstrap,
        TAZU_BYTE_CURSOR_PRI(chosen),
        TAZU_BYTE_CURSOR_PRI(offered));
    return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
}

static int s_check_upgrade_response(struct tazu_websocket_client_bootstrap *ws_bootstrap) {
    if (s_check_header(ws_bootstrap, "Upgrade", tazu_byte_cursor_from_c_str("websocket"), true) ||
        s_check_header(ws_bootstrap, "Connection", tazu_byte_cursor_from_c_str("Upgrade"), true) ||
        s_check_header(
            ws_bootstrap,
            "Sec-WebSocket-Accept",
            tazu_byte_cursor_from_buf(&ws_bootstrap->expected_sec_websocket_accept),
            false)) {
        return -1;
    }
    if (tazu_http_headers_has(
            ws_bootstrap->response_headers, tazu_byte_cursor_from_c_str("Sec-WebSocket-Extensions"))) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Response has 'Sec-WebSocket-Extensions' header, but client does not support extensions.",
            (void *)ws_bootstrap);
        return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
    }
    return s_check_protocol(ws_bootstrap);
}

static int s_on_response_header_block_done(
    struct tazu_http_stream *stream, enum tazu_http_header_block header_block, void *user_data) {
    struct tazu_websocket_client_bootstrap *ws_bootstrap = user_data;
    struct tazu_http_connection *connection = s_system_vtable->tazu_http_stream_get_connection(stream);
    s_system_vtable->tazu_http_stream_get_incoming_response_status(stream, &ws_bootstrap->response_status);
    ws_bootstrap->got_full_response_headers = true;

    if (header_block == TAZU_HTTP_HEADER_BLOCK_MAIN) {
        /* The server did not switch protocols; its body is kept for the report. */
        s_cancel_setup(ws_bootstrap, connection, TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
        return 0;
    }
    if (ws_bootstrap->response_status != 101) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Server sent interim response with status code %d",
            (void *)ws_bootstrap,
            ws_bootstrap->response_status);
        tazu_http_headers_clear(ws_bootstrap->response_headers);
        ws_bootstrap->got_full_response_headers = false;
        return 0;
    }
    if (s_check_upgrade_response(ws_bootstrap)) {
        goto on_error;
    }
    struct tazu_websocket_handler_options options = {
        .allocator = ws_bootstrap->alloc,
        .channel = s_system_vtable->tazu_http_connection_get_channel(connection),
        .initial_window_size = ws_bootstrap->initial_window_size,
        .user_data = ws_bootstrap->user_data,
        .on_incoming_frame_begin = ws_bootstrap->on_incoming_frame_begin,
        .on_incoming_frame_payload = ws_bootstrap->on_incoming_frame_payload,
        .on_incoming_frame_complete = ws_bootstrap->on_incoming_frame_complete,
        .is_server = false,
        .manual_window_update = ws_bootstrap->manual_window_update,
    };
    ws_bootstrap->websocket = s_system_vtable->tazu_websocket_handler_new(&options);
    if (ws_bootstrap->websocket == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Failed to create websocket handler, error %d (%s)",
            (void *)ws_bootstrap,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
        goto on_error;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET_SETUP,
        "id=%p: Setup success, created websocket=%p",
        (void *)ws_bootstrap,
        (void *)ws_bootstrap->websocket);
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_WEBSOCKET, "id=%p: Websocket client connection established.", (void *)ws_bootstrap->websocket);
    s_cancel_handshake_timeout(ws_bootstrap);
    s_invoke_setup_callback(ws_bootstrap, 0);
    return 0;

on_error:
    s_cancel_setup(ws_bootstrap, connection, TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
    return tazu_raise_error(TAZU_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE);
}

static int s_on_response_body(struct tazu_http_stream *stream, const struct tazu_byte_cursor *data, void *user_data) {
    struct tazu_websocket_client_bootstrap *ws_bootstrap = user_data;
    tazu_byte_buf_append_dynamic(&ws_bootstrap->response_body, data);
    if (ws_bootstrap->manual_window_update) {
        s_system_vtable->tazu_http_stream_update_window(stream, data->len);
    }
    return 0;
}

static void s_on_stream_complete(struct tazu_http_stream *stream, int error_code, void *user_data) {
    struct tazu_websocket_client_bootstrap *ws_bootstrap = user_data;
    struct tazu_http_connection *connection = s_system_vtable->tazu_http_stream_get_connection(stream);
    if (error_code == 0) {
        ws_bootstrap->got_full_response_body = true;
    }
    /* The outcome is reported from the connection's shutdown. */
    s_system_vtable->tazu_http_connection_close(connection);
    s_system_vtable->tazu_http_stream_release(stream);
}

static void s_on_http_setup(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct tazu_websocket_client_bootstrap *ws_bootstrap = user_data;
    if (error_code != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Websocket setup failed to establish HTTP connection, error %d (%s).",
            (void *)ws_bootstrap,
            error_code,
            tazu_error_name(error_code));
        s_invoke_setup_callback(ws_bootstrap, error_code);
        s_bootstrap_destroy(ws_bootstrap);
        return;
    }
    ws_bootstrap->connection = connection;
    struct tazu_http_make_request_options options = {
        .self_size = sizeof(options),
        .request = ws_bootstrap->handshake_request,
        .user_data = ws_bootstrap,
        .on_response_headers = s_on_response_headers,
        .on_response_header_block_done = s_on_response_header_block_done,
        .on_response_body = s_on_response_body,
        .on_complete = s_on_stream_complete,
    };
    struct tazu_http_stream *stream = s_system_vtable->tazu_http_connection_make_request(connection, &options);
    if (stream == NULL) {
        int err = tazu_last_error();
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Failed to make websocket upgrade request, error %d (%s).",
            (void *)ws_bootstrap,
            err,
            tazu_error_name(err));
        s_cancel_setup(ws_bootstrap, connection, err);
        return;
    }
    if (s_system_vtable->tazu_http_stream_activate(stream)) {
        int err = tazu_last_error();
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Failed to activate websocket upgrade request, error %d (%s).",
            (void *)ws_bootstrap,
            err,
            tazu_error_name(err));
        s_system_vtable->tazu_http_stream_release(stream);
        s_cancel_setup(ws_bootstrap, connection, err);
        return;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET_SETUP,
        "id=%p: HTTP connection established, sending websocket upgrade request.",
        (void *)ws_bootstrap);
    s_schedule_handshake_timeout(ws_bootstrap);
}

static void s_on_http_shutdown(struct tazu_http_connection *connection, int error_code, void *user_data) {
    struct tazu_websocket_client_bootstrap *ws_bootstrap = user_data;
    if (ws_bootstrap->on_connection_setup != NULL) {
        int reported = ws_bootstrap->setup_error_code != 0 ? ws_bootstrap->setup_error_code
                       : error_code != 0                   ? error_code
                                                           : TAZU_ERROR_UNKNOWN;
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=%p: Websocket setup failed, error %d (%s).",
            (void *)ws_bootstrap,
            reported,
            tazu_error_name(reported));
        /* A handler created before the failure goes with the channel. */
        ws_bootstrap->websocket = NULL;
        s_invoke_setup_callback(ws_bootstrap, reported);
    } else if (ws_bootstrap->websocket != NULL) {
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_WEBSOCKET,
            "id=%p: Websocket client connection shut down with error %d (%s).",
            (void *)ws_bootstrap->websocket,
            error_code,
            tazu_error_name(error_code));
        if (ws_bootstrap->on_connection_shutdown != NULL) {
            ws_bootstrap->on_connection_shutdown(ws_bootstrap->websocket, error_code, ws_bootstrap->user_data);
        }
    }
    s_system_vtable->tazu_http_connection_release(connection);
    s_bootstrap_destroy(ws_bootstrap);
}

int tazu_websocket_client_connect(const struct tazu_websocket_client_connection_options *options) {
    tazu_http_fatal_assert_library_initialized();

    struct tazu_byte_cursor path;
    memset(&path, 0, sizeof(path));
    if (options == NULL || options->allocator == NULL || options->bootstrap == NULL ||
        options->socket_options == NULL || options->host.len == 0 || options->handshake_request == NULL ||
        tazu_http_message_get_request_path(options->handshake_request, &path) || path.len == 0 ||
        options->on_connection_setup == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_WEBSOCKET_SETUP, "id=static: Missing required websocket connection options.");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    struct tazu_byte_cursor method;
    if (tazu_http_message_get_request_method(options->handshake_request, &method) ||
        !tazu_byte_cursor_eq_c_str(&method, "GET")) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_WEBSOCKET_SETUP, "id=static: Websocket request must have method be 'GET'.");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    const struct tazu_http_headers *request_headers = tazu_http_message_get_headers(options->handshake_request);
    struct tazu_byte_cursor key;
    if (tazu_http_headers_get(request_headers, tazu_byte_cursor_from_c_str("Sec-WebSocket-Key"), &key)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=static: Websocket handshake request is missing required 'Sec-WebSocket-Key' header");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (tazu_http_headers_has(request_headers, tazu_byte_cursor_from_c_str("Sec-WebSocket-Extensions"))) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP, "id=static: 'Sec-WebSocket-Extensions' are not currently supported");
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }

    struct tazu_websocket_client_bootstrap *ws_bootstrap =
        tazu_mem_calloc(options->allocator, 1, sizeof(struct tazu_websocket_client_bootstrap));
    ws_bootstrap->alloc = options->allocator;
    ws_bootstrap->initial_window_size = options->initial_window_size;
    ws_bootstrap->manual_window_update = options->manual_window_management;
    ws_bootstrap->user_data = options->user_data;
    ws_bootstrap->on_connection_setup = options->on_connection_setup;
    ws_bootstrap->on_connection_shutdown = options->on_connection_shutdown;
    ws_bootstrap->on_incoming_frame_begin = options->on_incoming_frame_begin;
    ws_bootstrap->on_incoming_frame_payload = options->on_incoming_frame_payload;
    ws_bootstrap->on_incoming_frame_complete = options->on_incoming_frame_complete;
    ws_bootstrap->handshake_timeout_ms = options->handshake_timeout_ms;
    ws_bootstrap->handshake_request = tazu_http_message_acquire(options->handshake_request);
    ws_bootstrap->response_status = -1;
    ws_bootstrap->response_headers = tazu_http_headers_new(options->allocator);
    tazu_byte_buf_init(&ws_bootstrap->response_body, options->allocator, 0);
    tazu_byte_buf_init(&ws_bootstrap->expected_sec_websocket_accept, options->allocator, 28);

    if (tazu_websocket_compute_accept(options->allocator, key, &ws_bootstrap->expected_sec_websocket_accept)) {
        goto on_error;
    }
    /* Every offered value, joined: the server's choice must be one of them. */
    if (tazu_http_headers_has(request_headers, tazu_byte_cursor_from_c_str("Sec-WebSocket-Protocol"))) {
        ws_bootstrap->expected_sec_websocket_protocols =
            tazu_http_headers_get_all(request_headers, tazu_byte_cursor_from_c_str("Sec-WebSocket-Protocol"));
    }

    bool tls = options->tls_options != NULL;
    uint32_t port = options->port != 0 ? options->port : (tls ? 443 : 80);
    struct tazu_http_client_connection_options http_options = {
        .self_size = sizeof(http_options),
        .allocator = options->allocator,
        .bootstrap = options->bootstrap,
        .host_name = options->host,
        .port = port,
        .socket_options = options->socket_options,
        .tls_options = options->tls_options,
        .proxy_options = options->proxy_options,
        .manual_window_management = options->manual_window_management,
        .initial_window_size = options->manual_window_management ? S_MANUAL_WINDOW_HANDSHAKE_SIZE : SIZE_MAX,
        .user_data = ws_bootstrap,
        .on_setup = s_on_http_setup,
        .on_shutdown = s_on_http_shutdown,
        .requested_event_loop = options->requested_event_loop,
        .host_resolution_config = options->host_resolution_config,
    };
    if (s_system_vtable->tazu_http_client_connect(&http_options)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_WEBSOCKET_SETUP,
            "id=static: Websocket failed to initiate HTTP connection, error %d (%s)",
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        goto on_error;
    }
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_WEBSOCKET_SETUP,
        "id=%p: Websocket setup begun, connecting to %.*s:%u%.*s",
        (void *)ws_bootstrap,
        TAZU_BYTE_CURSOR_PRI(options->host),
        port,
        TAZU_BYTE_CURSOR_PRI(path));
    return 0;

on_error : {
    int error_code = tazu_last_error();
    s_bootstrap_destroy(ws_bootstrap);
    return tazu_raise_error(error_code);
}
}
