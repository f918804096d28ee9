#ifndef TAZU_HTTP_PRIVATE_H2_DECODER_H
#define TAZU_HTTP_PRIVATE_H2_DECODER_H

/* The HTTP/2 frame decoder: a push parser, without I/O, that turns the bytes a connection receives into calls of a
 * callback table, frame by frame and header by header. Input may be cut anywhere.
 *
 * It checks what needs no connection state: frame sizes, flags, stream id 0 rules, padding, SETTINGS values,
 * CONTINUATION order, the header-block rules and pseudo-headers. A block that breaks a field rule is reported as
 * malformed at its end (the stream decides). A header block may decode to at most our MAX_HEADER_LIST_SIZE (else
 * TAZU_H2_DECODER_DEFAULT_MAX_HEADER_LIST_SIZE), counted as RFC 9113 does (name, value and 32 per field), and be split
 * into at most max(TAZU_H2_DECODER_MIN_CONTINUATIONS, that size / 1024) CONTINUATION frames: beyond either the
 * connection ends with ENHANCE_YOUR_CALM. */

#include "h2_frames.h"
#include "hpack.h"
#include "http_impl.h"

#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAZU_H2_DECODER_DEFAULT_MAX_HEADER_LIST_SIZE (64 * 1024)
#define TAZU_H2_DECODER_MIN_CONTINUATIONS 64

/* Every slot may be NULL. A failing callback's error is returned by tazu_h2_decode as it is. Cursors and headers are
 * valid during the call only. */
struct tazu_h2_decoder_vtable {
    struct tazu_h2err (*on_headers_begin)(uint32_t stream_id, void *userdata);
    struct tazu_h2err (*on_headers_i)(
        uint32_t stream_id,
        const struct tazu_http_header *header,
        enum tazu_http_header_name name_enum,
        enum tazu_http_header_block block_type,
        void *userdata);
    struct tazu_h2err (*on_headers_end)(
        uint32_t stream_id, bool malformed, enum tazu_http_header_block block_type, void *userdata);

    struct tazu_h2err (*on_push_promise_begin)(uint32_t stream_id, uint32_t promised_stream_id, void *userdata);
    struct tazu_h2err (*on_push_promise_i)(
        uint32_t stream_id,
        const struct tazu_http_header *header,
        enum tazu_http_header_name name_enum,
        void *userdata);
    struct tazu_h2err (*on_push_promise_end)(uint32_t stream_id, bool malformed, void *userdata);

    /* |payload_len| counts the padding and its length byte. */
    struct tazu_h2err (*on_data_begin)(
        uint32_t stream_id, uint32_t payload_len, uint32_t total_padding_bytes, bool end_stream, void *userdata);
    struct tazu_h2err (*on_data_i)(uint32_t stream_id, struct tazu_byte_cursor data, void *userdata);
    struct tazu_h2err (*on_data_end)(uint32_t stream_id, void *userdata);

    /* After the last DATA or header block of a stream that carried END_STREAM. */
    struct tazu_h2err (*on_end_stream)(uint32_t stream_id, void *userdata);

    struct tazu_h2err (*on_rst_stream)(uint32_t stream_id, uint32_t error_code, void *userdata);
    struct tazu_h2err (*on_ping_ack)(uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE], void *userdata);
    struct tazu_h2err (*on_ping)(uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE], void *userdata);
    struct tazu_h2err (*on_settings_ack)(void *userdata);
    /* Only settings 1 to 6, each within its range; others are skipped. */
    struct tazu_h2err (*on_settings)(
        const struct tazu_http2_setting *settings_array, size_t num_settings, void *userdata);
    struct tazu_h2err (*on_goaway)(
        uint32_t last_stream, uint32_t error_code, struct tazu_byte_cursor debug_data, void *userdata);
    /* An increment of 0 is passed on. */
    struct tazu_h2err (*on_window_update)(uint32_t stream_id, uint32_t window_size_increment, void *userdata);
};

struct tazu_h2_decoder_params {
    struct tazu_allocator *alloc;
    const struct tazu_h2_decoder_vtable *vtable;
    void *userdata;
    const void *logging_id;
    bool is_server;
    /* Without it a server first expects the client's 24-byte preface; either side expects SETTINGS first. */
    bool skip_connection_preface;
};

struct tazu_h2_decoder;

struct tazu_h2_decoder *tazu_h2_decoder_new(const struct tazu_h2_decoder_params *params);
/* NULL is ignored. */
void tazu_h2_decoder_destroy(struct tazu_h2_decoder *decoder);

/* Consumes all of |data| (advancing it) unless a step fails. After a failure the decoder may not be used again (a
 * fatal assertion). */
struct tazu_h2err tazu_h2_decode(struct tazu_h2_decoder *decoder, struct tazu_byte_cursor *data);

/* Our settings, in force once the peer acknowledged them. */
void tazu_h2_decoder_set_setting_header_table_size(struct tazu_h2_decoder *decoder, uint32_t data);
void tazu_h2_decoder_set_setting_enable_push(struct tazu_h2_decoder *decoder, uint32_t data);
void tazu_h2_decoder_set_setting_max_frame_size(struct tazu_h2_decoder *decoder, uint32_t data);
void tazu_h2_decoder_set_setting_max_header_list_size(struct tazu_h2_decoder *decoder, uint32_t data);

#ifdef __cplusplus
}
#endif

#endif
