/* The websocket client's checks of the server's answer to the upgrade (RFC 6455 section 4), driven through the
 * bootstrap's system table: the answer's header blocks and body come from the input as the HTTP/1.1 connection
 * would hand them over.
 *
 * Input, in lines ("\n", a "\r" before it dropped): the first names the subprotocols offered (empty: none); then
 * header blocks, each a status line of digits, "Name: Value" lines and an empty line; what follows the first final
 * block is its body. The request's key is RFC 6455's example, so an answer can carry the right accept value.
 * Beyond the sanitizers' findings, the run stops unless the set-up is reported exactly once, with a websocket
 * exactly when there is no error, and only after a 101. */
#include "private/websocket_impl.h"

#include "answer_lines.h"

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/http/http.h>
#include <tazu/http/request_response.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* Stand-ins for the connection, the stream and the websocket: only their addresses travel. */
static char s_connection;
static char s_stream;
static char s_websocket;

static struct {
    tazu_http_on_client_connection_setup_fn *on_setup;
    tazu_http_on_client_connection_shutdown_fn *on_shutdown;
    void *connection_user_data;
    struct tazu_http_make_request_options request;
    int status;
    int setup_calls;
    int setup_error;
    bool setup_websocket;
    bool closed;
} s_state;

static int s_connect(const struct tazu_http_client_connection_options *options) {
    s_state.on_setup = options->on_setup;
    s_state.on_shutdown = options->on_shutdown;
    s_state.connection_user_data = options->user_data;
    return 0;
}

static void s_release(struct tazu_http_connection *connection) {
    (void)connection;
}

static void s_close(struct tazu_http_connection *connection) {
    (void)connection;
    s_state.closed = true;
}

static struct tazu_channel *s_get_channel(struct tazu_http_connection *connection) {
    (void)connection;
    return NULL;
}

static struct tazu_http_stream *
s_make_request(struct tazu_http_connection *connection, const struct tazu_http_make_request_options *options) {
    (void)connection;
    s_state.request = *options;
    return (struct tazu_http_stream *)&s_stream;
}

static int s_activate(struct tazu_http_stream *stream) {
    (void)stream;
    return 0;
}

static void s_stream_release(struct tazu_http_stream *stream) {
    (void)stream;
}

static struct tazu_http_connection *s_stream_connection(const struct tazu_http_stream *stream) {
    (void)stream;
    return (struct tazu_http_connection *)&s_connection;
}

static void s_update_window(struct tazu_http_stream *stream, size_t increment) {
    (void)stream;
    (void)increment;
}

static int s_status(const struct tazu_http_stream *stream, int *out_status) {
    (void)stream;
    *out_status = s_state.status;
    return 0;
}

static struct tazu_websocket *s_handler_new(const struct tazu_websocket_handler_options *options) {
    (void)options;
    return (struct tazu_websocket *)&s_websocket;
}

static const struct tazu_websocket_client_bootstrap_system_vtable s_table = {
    .tazu_http_client_connect = s_connect,
    .tazu_http_connection_release = s_release,
    .tazu_http_connection_close = s_close,
    .tazu_http_connection_get_channel = s_get_channel,
    .tazu_http_connection_make_request = s_make_request,
    .tazu_http_stream_activate = s_activate,
    .tazu_http_stream_release = s_stream_release,
    .tazu_http_stream_get_connection = s_stream_connection,
    .tazu_http_stream_update_window = s_update_window,
    .tazu_http_stream_get_incoming_response_status = s_status,
    .tazu_websocket_handler_new = s_handler_new,
};

static void s_on_setup(const struct tazu_websocket_on_connection_setup_data *setup, void *user_data) {
    (void)user_data;
    s_state.setup_calls++;
    s_state.setup_error = setup->error_code;
    s_state.setup_websocket = setup->websocket != NULL;
    if ((setup->error_code == 0) != (setup->websocket != NULL)) {
        abort();
    }
    if (setup->websocket != NULL &&
        (setup->handshake_response_status == NULL || *setup->handshake_response_status != 101)) {
        abort();
    }
}

/* Hands the answer to the bootstrap's stream callbacks, as the connection would; false once one refuses. */
static bool s_answer(struct tazu_byte_cursor input) {
    struct tazu_http_stream *stream = (struct tazu_http_stream *)&s_stream;
    void *user_data = s_state.request.user_data;
    struct tazu_byte_cursor line;
    while (s_next_line(&input, &line)) {
        int status = s_status_of(line);
        if (status < 100) {
            return true;
        }
        s_state.status = status;
        const enum tazu_http_header_block block =
            status < 200 ? TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL : TAZU_HTTP_HEADER_BLOCK_MAIN;
        struct tazu_http_header header;
        while (s_next_line(&input, &line) && line.len > 0) {
            if (!s_header_of(line, &header)) {
                continue;
            }
            if (s_state.request.on_response_headers(stream, block, &header, 1, user_data) != 0) {
                return false;
            }
        }
        if (s_state.request.on_response_header_block_done(stream, block, user_data) != 0) {
            return false;
        }
        if (block == TAZU_HTTP_HEADER_BLOCK_MAIN || status == 101) {
            break;
        }
    }
    if (input.len > 0 && s_state.request.on_response_body != NULL &&
        s_state.request.on_response_body(stream, &input, user_data) != 0) {
        return false;
    }
    return true;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool initialized = false;
    if (!initialized) {
        tazu_http_library_init(tazu_default_allocator());
        initialized = true;
    }
    struct tazu_allocator *allocator = tazu_default_allocator();
    memset(&s_state, 0, sizeof(s_state));
    tazu_websocket_client_bootstrap_set_system_vtable(&s_table);

    struct tazu_byte_cursor input = tazu_byte_cursor_from_array(data, size);
    struct tazu_byte_cursor protocols = {0};
    (void)s_next_line(&input, &protocols);

    struct tazu_http_message *request = tazu_http_message_new_request(allocator);
    tazu_http_message_set_request_method(request, tazu_byte_cursor_from_c_str("GET"));
    tazu_http_message_set_request_path(request, tazu_byte_cursor_from_c_str("/"));
    struct tazu_http_header key = {
        .name = tazu_byte_cursor_from_c_str("Sec-WebSocket-Key"),
        .value = tazu_byte_cursor_from_c_str("dGhlIHNhbXBsZSBub25jZQ=="),
    };
    tazu_http_message_add_header(request, key);
    if (protocols.len > 0) {
        struct tazu_http_header offered = {
            .name = tazu_byte_cursor_from_c_str("Sec-WebSocket-Protocol"), .value = protocols};
        tazu_http_message_add_header(request, offered);
    }
    struct tazu_socket_options *socket_options = (struct tazu_socket_options *)&s_connection;
    struct tazu_websocket_client_connection_options options = {
        .allocator = allocator,
        .bootstrap = (struct tazu_client_bootstrap *)&s_connection,
        .socket_options = socket_options,
        .host = tazu_byte_cursor_from_c_str("example.test"),
        .handshake_request = request,
        .initial_window_size = SIZE_MAX,
        .on_connection_setup = s_on_setup,
    };
    if (tazu_websocket_client_connect(&options) != 0) {
        abort();
    }
    tazu_http_message_release(request);

    struct tazu_http_connection *connection = (struct tazu_http_connection *)&s_connection;
    s_state.on_setup(connection, 0, s_state.connection_user_data);
    const bool accepted = s_answer(input);
    s_state.request.on_complete(
        (struct tazu_http_stream *)&s_stream,
        accepted ? 0 : TAZU_ERROR_HTTP_CALLBACK_FAILURE,
        s_state.request.user_data);
    s_state.on_shutdown(connection, accepted ? 0 : TAZU_ERROR_HTTP_CALLBACK_FAILURE, s_state.connection_user_data);
    if (s_state.setup_calls != 1) {
        abort();
    }
    tazu_websocket_client_bootstrap_set_system_vtable(NULL);
    return 0;
}
