#ifndef TAZU_HTTP_PRIVATE_H1_ENCODER_H
#define TAZU_HTTP_PRIVATE_H1_ENCODER_H

/* The HTTP/1.1 encoder: one outgoing message (a request on a client, a response on a server) into bytes, as much as
 * fits into each output buffer, without I/O.
 *
 * A message is checked and its head rendered when it is built, so nothing is written for an invalid one. The body
 * comes from an input stream of declared length, from an input stream sent as chunks, or from chunks the stream's
 * user supplies one by one, optionally followed by trailer fields. */

#include <tazu/http/request_response.h>

#include <tazu/common/byte_buf.h>
#include <tazu/common/linked_list.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_h1_chunk {
    struct tazu_allocator *allocator;
    struct tazu_input_stream *data;
    uint64_t data_size;
    tazu_http1_stream_write_chunk_complete_fn *on_complete;
    void *user_data;
    struct tazu_linked_list_node node;
    /* Size in hexadecimal, the extensions, CR LF. */
    struct tazu_byte_buf chunk_line;
};

struct tazu_h1_trailer {
    struct tazu_allocator *allocator;
    struct tazu_byte_buf trailer_data; /* "name: value\r\n" per field, then "\r\n" */
};

struct tazu_h1_encoder_message {
    struct tazu_byte_buf outgoing_head_buf;
    struct tazu_input_stream *body; /* a reference */
    /* The stream's list of tazu_h1_chunk ready to send; the encoder takes from its front. */
    struct tazu_linked_list *pending_chunk_list;
    struct tazu_h1_trailer *trailer;
    uint64_t content_length;
    bool has_connection_close_header;
    bool has_chunked_encoding_header;
};

enum tazu_h1_encoder_state {
    TAZU_H1_ENCODER_STATE_INIT,
    TAZU_H1_ENCODER_STATE_HEAD,
    TAZU_H1_ENCODER_STATE_UNCHUNKED_BODY,
    TAZU_H1_ENCODER_STATE_CHUNKED_BODY_STREAM,
    TAZU_H1_ENCODER_STATE_CHUNKED_BODY_STREAM_LAST_CHUNK,
    TAZU_H1_ENCODER_STATE_CHUNK_NEXT,
    TAZU_H1_ENCODER_STATE_CHUNK_LINE,
    TAZU_H1_ENCODER_STATE_CHUNK_BODY,
    TAZU_H1_ENCODER_STATE_CHUNK_END,
    TAZU_H1_ENCODER_STATE_CHUNK_TRAILER,
    TAZU_H1_ENCODER_STATE_DONE,
};

struct tazu_h1_encoder {
    struct tazu_allocator *allocator;
    enum tazu_h1_encoder_state state;
    struct tazu_h1_encoder_message *message; /* NULL when idle */
    uint64_t progress_bytes;                 /* of the current piece */
    uint64_t chunk_count;                    /* of this message, for logs */
    struct tazu_h1_chunk *current_chunk;
    struct tazu_http_stream *current_stream; /* named in log lines; its chunks complete with it */
};

/* Check |request| and render its head. A failure leaves the message cleaned up:
 * TAZU_ERROR_HTTP_INVALID_METHOD / _INVALID_PATH / _INVALID_HEADER_NAME / _INVALID_HEADER_VALUE /
 * _INVALID_HEADER_FIELD for what the message holds, TAZU_ERROR_HTTP_MISSING_BODY_STREAM for a declared length without
 * a body, TAZU_ERROR_HTTP_INVALID_BODY_STREAM for a body stream that neither a length nor chunked coding would carry
 * (unless its length is known to be 0). */
int tazu_h1_encoder_message_init_from_request(
    struct tazu_h1_encoder_message *message,
    struct tazu_allocator *allocator,
    const struct tazu_http_message *request,
    struct tazu_linked_list *pending_chunk_list);
/* The same for a response; |body_headers_ignored| when it answers HEAD. A 304 ignores the body, a 1xx or 204 forbids
 * one; an ignored body stream is never sent. */
int tazu_h1_encoder_message_init_from_response(
    struct tazu_h1_encoder_message *message,
    struct tazu_allocator *allocator,
    const struct tazu_http_message *response,
    bool body_headers_ignored,
    struct tazu_linked_list *pending_chunk_list);
/* Releases the body stream and the head and trailer buffers; zeroes the message. Harmless twice. */
void tazu_h1_encoder_message_clean_up(struct tazu_h1_encoder_message *message);

void tazu_h1_encoder_init(struct tazu_h1_encoder *encoder, struct tazu_allocator *allocator);
void tazu_h1_encoder_clean_up(struct tazu_h1_encoder *encoder);

/* A message already in progress: TAZU_ERROR_INVALID_STATE. |stream| names log lines and completes the chunks. */
int tazu_h1_encoder_start_message(
    struct tazu_h1_encoder *encoder, struct tazu_h1_encoder_message *message, struct tazu_http_stream *stream);
/* Writes into the free space of |out_buf| until it is full, the message is done or chunks are awaited. */
int tazu_h1_encoder_process(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *out_buf);
bool tazu_h1_encoder_is_message_in_progress(const struct tazu_h1_encoder *encoder);
/* Waiting for the user's next chunk. */
bool tazu_h1_encoder_is_waiting_for_chunks(const struct tazu_h1_encoder *encoder);

/* NULL with the error raised: an extension key that is not a token or a value with control characters:
 * TAZU_ERROR_INVALID_ARGUMENT. */
struct tazu_h1_chunk *
tazu_h1_chunk_new(struct tazu_allocator *allocator, const struct tazu_http1_chunk_options *options);
/* Frees without calling back. */
void tazu_h1_chunk_destroy(struct tazu_h1_chunk *chunk);
/* Frees, then calls on_complete(stream, error_code). */
void tazu_h1_chunk_complete_and_destroy(
    struct tazu_h1_chunk *chunk, struct tazu_http_stream *http_stream, int error_code);

/* Checks and renders trailer fields; NULL with the error raised. */
struct tazu_h1_trailer *
tazu_h1_trailer_new(struct tazu_allocator *allocator, const struct tazu_http_headers *trailing_headers);
void tazu_h1_trailer_destroy(struct tazu_h1_trailer *trailer);

#ifdef __cplusplus
}
#endif

#endif
