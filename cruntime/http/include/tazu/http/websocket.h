#ifndef TAZU_HTTP_WEBSOCKET_H
#define TAZU_HTTP_WEBSOCKET_H

/* The websocket client (RFC 6455): the opening handshake over an HTTP/1.1 connection, then a channel handler that
 * reports incoming frames through callbacks and writes outgoing frames whose payloads it pulls from callbacks.
 *
 * Callbacks run on the channel's event-loop thread. tazu_websocket_send_frame, tazu_websocket_close,
 * tazu_websocket_increment_read_window, acquire and release may be called from any thread. No extension is ever
 * negotiated; text is checked to be UTF-8, control frames carry at most 125 bytes and a close frame's payload must
 * be empty or a valid code with a UTF-8 reason: anything else from the peer ends the connection with
 * TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR. */

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_websocket_opcode {
    TAZU_WEBSOCKET_OPCODE_CONTINUATION = 0x0,
    TAZU_WEBSOCKET_OPCODE_TEXT = 0x1,
    TAZU_WEBSOCKET_OPCODE_BINARY = 0x2,
    TAZU_WEBSOCKET_OPCODE_CLOSE = 0x8,
    TAZU_WEBSOCKET_OPCODE_PING = 0x9,
    TAZU_WEBSOCKET_OPCODE_PONG = 0xA,
};

/* "continuation", "text", "binary", "close", "ping", "pong", or "" for any other value. Static. */
const char *tazu_websocket_opcode_str(uint8_t opcode);
/* Opcodes 0-7 carry data, 8-15 are control frames. */
bool tazu_websocket_is_data_frame(uint8_t opcode);

struct tazu_channel;
struct tazu_client_bootstrap;
struct tazu_event_loop;
struct tazu_host_resolution_config;
struct tazu_http_header;
struct tazu_http_message;
struct tazu_http_proxy_options;
struct tazu_socket_options;
struct tazu_tls_connection_options;
struct tazu_websocket;

struct tazu_websocket_incoming_frame {
    uint64_t payload_length;
    uint8_t opcode;
    bool fin;
};

/* A false result fails the connection with TAZU_ERROR_HTTP_CALLBACK_FAILURE. |data| is valid during the call only. */
typedef bool(tazu_websocket_on_incoming_frame_begin_fn)(
    struct tazu_websocket *websocket, const struct tazu_websocket_incoming_frame *frame, void *user_data);
typedef bool(tazu_websocket_on_incoming_frame_payload_fn)(
    struct tazu_websocket *websocket,
    const struct tazu_websocket_incoming_frame *frame,
    struct tazu_byte_cursor data,
    void *user_data);
/* Once for every frame begun; a non-zero |error_code| when it ended with the connection. */
typedef bool(tazu_websocket_on_incoming_frame_complete_fn)(
    struct tazu_websocket *websocket,
    const struct tazu_websocket_incoming_frame *frame,
    int error_code,
    void *user_data);

/* Appends payload bytes to |out| (only appends); false fails the frame and the connection. Appending nothing means
 * "nothing yet": the websocket asks again later. */
typedef bool(tazu_websocket_stream_outgoing_payload_fn)(
    struct tazu_websocket *websocket, struct tazu_byte_buf *out, void *user_data);
/* Exactly once per frame accepted by tazu_websocket_send_frame: 0 once its bytes were written. */
typedef void(tazu_websocket_outgoing_frame_complete_fn)(
    struct tazu_websocket *websocket, int error_code, void *user_data);

struct tazu_websocket_send_frame_options {
    uint64_t payload_length;
    void *user_data;
    tazu_websocket_stream_outgoing_payload_fn *stream_outgoing_payload; /* unless |payload| holds it */
    tazu_websocket_outgoing_frame_complete_fn *on_complete;             /* may be NULL */
    uint8_t opcode;
    bool fin;
    /* The whole payload, |payload_length| bytes that the caller keeps until on_complete, or NULL. Given, it is masked
     * while it is copied into the channel's messages, and stream_outgoing_payload is not called. */
    const uint8_t *payload;
};

/* Queues a frame (the options are copied); frames go out in the order queued. -1 with TAZU_ERROR_INVALID_ARGUMENT
 * for a payload given neither whole nor by a streaming function, TAZU_ERROR_HTTP_WEBSOCKET_IS_MIDCHANNEL_HANDLER after
 * conversion, or the stored error once sending has stopped (TAZU_ERROR_HTTP_WEBSOCKET_CLOSE_FRAME_SENT after a close
 * frame); no callback then. */
int tazu_websocket_send_frame(
    struct tazu_websocket *websocket, const struct tazu_websocket_send_frame_options *options);

/* Shuts the channel down (once): a close frame is sent first unless |free_scarce_resources_immediately|. Ignored
 * after conversion. */
void tazu_websocket_close(struct tazu_websocket *websocket, bool free_scarce_resources_immediately);

/* With manual window management, gives back |size| bytes of data-frame payload to the read window. */
void tazu_websocket_increment_read_window(struct tazu_websocket *websocket, size_t size);

/* Loop thread only, between frames: from now on binary payload travels to the next handler on the channel, and
 * whatever that handler writes goes out as binary frames. */
int tazu_websocket_convert_to_midchannel_handler(struct tazu_websocket *websocket);

struct tazu_websocket *tazu_websocket_acquire(struct tazu_websocket *websocket);
/* NULL is ignored. The last release shuts the channel down; the memory goes with the channel. */
void tazu_websocket_release(struct tazu_websocket *websocket);
struct tazu_channel *tazu_websocket_get_channel(const struct tazu_websocket *websocket);

/* ---- opening a client websocket ---- */

struct tazu_websocket_on_connection_setup_data {
    int error_code;
    struct tazu_websocket *websocket;     /* NULL on failure; the creator's reference otherwise */
    const int *handshake_response_status; /* NULL unless a whole response head arrived */
    const struct tazu_http_header *handshake_response_header_array; /* valid during the call */
    size_t num_handshake_response_headers;
    const struct tazu_byte_cursor *handshake_response_body; /* NULL unless the whole body arrived */
};

/* Exactly once per accepted connect: an error exactly when there is no websocket. */
typedef void(tazu_websocket_on_connection_setup_fn)(
    const struct tazu_websocket_on_connection_setup_data *setup, void *user_data);
/* Only after a successful set-up, once the connection has shut down. */
typedef void(tazu_websocket_on_connection_shutdown_fn)(
    struct tazu_websocket *websocket, int error_code, void *user_data);

struct tazu_websocket_client_connection_options {
    struct tazu_allocator *allocator;
    struct tazu_client_bootstrap *bootstrap;
    const struct tazu_socket_options *socket_options;
    const struct tazu_tls_connection_options *tls_options; /* NULL: cleartext */
    const struct tazu_http_proxy_options *proxy_options;   /* NULL: none */
    struct tazu_byte_cursor host;
    uint32_t port; /* 0: 443 with TLS, 80 without */
    /* A GET with "Sec-WebSocket-Key" (tazu_http_message_new_websocket_handshake_request); a reference is held. */
    struct tazu_http_message *handshake_request;
    size_t initial_window_size;
    void *user_data;
    tazu_websocket_on_connection_setup_fn *on_connection_setup;
    tazu_websocket_on_connection_shutdown_fn *on_connection_shutdown;         /* may be NULL */
    tazu_websocket_on_incoming_frame_begin_fn *on_incoming_frame_begin;       /* may be NULL */
    tazu_websocket_on_incoming_frame_payload_fn *on_incoming_frame_payload;   /* may be NULL */
    tazu_websocket_on_incoming_frame_complete_fn *on_incoming_frame_complete; /* may be NULL */
    bool manual_window_management;
    struct tazu_event_loop *requested_event_loop;                     /* may be NULL */
    const struct tazu_host_resolution_config *host_resolution_config; /* may be NULL */
    /* The whole answer to the upgrade must have come within this time of the connection's set-up, else the attempt
     * fails with TAZU_ERROR_HTTP_RESPONSE_TIMEOUT; 0: no limit. The socket's and TLS's own time-outs bound what
     * comes before. */
    uint32_t handshake_timeout_ms;
};

/* Starts an attempt: 0 and then exactly one on_connection_setup, or -1 (TAZU_ERROR_INVALID_ARGUMENT for missing or
 * invalid options) and no callback. */
int tazu_websocket_client_connect(const struct tazu_websocket_client_connection_options *options);

/* Appends a new random "Sec-WebSocket-Key" (16 random bytes in base64, 24 characters). */
int tazu_websocket_random_handshake_key(struct tazu_byte_buf *output);

/* GET |path| with "Host", "Upgrade: websocket", "Connection: Upgrade", a new "Sec-WebSocket-Key" and
 * "Sec-WebSocket-Version: 13". The caller releases it. NULL on failure. */
struct tazu_http_message *tazu_http_message_new_websocket_handshake_request(
    struct tazu_allocator *allocator, struct tazu_byte_cursor path, struct tazu_byte_cursor host);

#ifdef __cplusplus
}
#endif

#endif
