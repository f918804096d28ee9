#ifndef TAZU_HTTP_PRIVATE_H1_DECODER_H
#define TAZU_HTTP_PRIVATE_H1_DECODER_H

/* The HTTP/1.1 decoder: a push parser, without I/O, of requests (server side) or responses (client side).
 *
 * It reports a start line, header and trailer fields, body data and the end of each message through callbacks, and
 * keeps a partial line across calls. A call never decodes past the end of one message. A line may hold at most
 * TAZU_H1_DECODER_MAX_LINE_SIZE bytes before its CR LF; a message's head (start line, header lines and the empty line,
 * each with its CR LF) together with its trailer lines at most TAZU_H1_DECODER_MAX_HEADER_BLOCK_SIZE. Every rejection
 * of the input raises TAZU_ERROR_HTTP_PROTOCOL_ERROR; after any failure the decoder only repeats it. */

#include "http_impl.h"

#include <tazu/http/request_response.h>

#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAZU_H1_DECODER_MAX_LINE_SIZE (64 * 1024)
#define TAZU_H1_DECODER_MAX_HEADER_BLOCK_SIZE (256 * 1024)

enum tazu_h1_transfer_coding {
    TAZU_HTTP_TRANSFER_ENCODING_CHUNKED = 1 << 0,
    TAZU_HTTP_TRANSFER_ENCODING_GZIP = 1 << 1,
    TAZU_HTTP_TRANSFER_ENCODING_DEFLATE = 1 << 2,
    TAZU_HTTP_TRANSFER_ENCODING_DEPRECATED_COMPRESS = 1 << 3,
};

struct tazu_h1_decoded_header {
    enum tazu_http_header_name name; /* unknown for names outside the known table */
    struct tazu_byte_cursor name_data;
    struct tazu_byte_cursor value_data; /* trimmed of spaces and tabs */
};

/* Each returns 0, or -1 to fail the decoding call (the callback's error is kept). The cursors are valid during the
 * call only. */
struct tazu_h1_decoder_vtable {
    int (*on_header)(const struct tazu_h1_decoded_header *header, void *user_data);
    int (*on_body)(const struct tazu_byte_cursor *data, bool finished, void *user_data);
    int (*on_request)(
        enum tazu_http_method method_enum,
        const struct tazu_byte_cursor *method_str,
        const struct tazu_byte_cursor *uri,
        void *user_data);
    int (*on_response)(int status_code, void *user_data);
    int (*on_done)(void *user_data);
};

struct tazu_h1_decoder_params {
    struct tazu_allocator *alloc;
    size_t scratch_space_initial_size;
    bool is_decoding_requests;
    void *user_data;
    struct tazu_h1_decoder_vtable vtable;
};

struct tazu_h1_decoder;

struct tazu_h1_decoder *tazu_h1_decoder_new(const struct tazu_h1_decoder_params *params);
/* NULL is ignored. */
void tazu_h1_decoder_destroy(struct tazu_h1_decoder *decoder);

/* Consumes bytes of |data| up to the end of the current message at most. -1 puts |data| back where it was. */
int tazu_h1_decode(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor *data);

/* The input has ended. A response body that runs to the end of input (no length, not chunked) completes here. Between
 * messages this does nothing; inside any other message it fails with TAZU_ERROR_HTTP_CONNECTION_CLOSED. */
int tazu_h1_decode_end_of_input(struct tazu_h1_decoder *decoder);

/* Of the message being decoded. */
int tazu_h1_decoder_get_encoding_flags(const struct tazu_h1_decoder *decoder);
uint64_t tazu_h1_decoder_get_content_length(const struct tazu_h1_decoder *decoder);
bool tazu_h1_decoder_get_body_headers_ignored(const struct tazu_h1_decoder *decoder);
enum tazu_http_header_block tazu_h1_decoder_get_header_block(const struct tazu_h1_decoder *decoder);
/* True while a response body runs to the end of input. */
bool tazu_h1_decoder_is_reading_to_end_of_input(const struct tazu_h1_decoder *decoder);

/* Printed as "id=%p" in log lines. */
void tazu_h1_decoder_set_logging_id(struct tazu_h1_decoder *decoder, const void *id);
/* The response has no body whatever its headers say (it answers HEAD, or a CONNECT with 2xx). Set before each call;
 * cleared when a message ends. */
void tazu_h1_decoder_set_body_headers_ignored(struct tazu_h1_decoder *decoder, bool body_headers_ignored);

#ifdef __cplusplus
}
#endif

#endif
