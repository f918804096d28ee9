#ifndef TAZU_HTTP_PRIVATE_H2_FRAMES_H
#define TAZU_HTTP_PRIVATE_H2_FRAMES_H

/* The HTTP/2 vocabulary the connection, the frame decoder and the streams share (frame types, error codes, the error
 * pair of HTTP/2 callbacks, stream-id rules), the outgoing frames, and the frame encoder that writes them into
 * caller-owned buffers. An engine without I/O: frames are built when queued and written later, possibly across
 * several buffers; DATA is written straight from a stream's body. */

#include "hpack.h"

#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>

#include <tazu/common/byte_buf.h>
#include <tazu/common/linked_list.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_input_stream;

enum tazu_h2_frame_type {
    TAZU_H2_FRAME_T_DATA = 0x00,
    TAZU_H2_FRAME_T_HEADERS = 0x01,
    TAZU_H2_FRAME_T_PRIORITY = 0x02,
    TAZU_H2_FRAME_T_RST_STREAM = 0x03,
    TAZU_H2_FRAME_T_SETTINGS = 0x04,
    TAZU_H2_FRAME_T_PUSH_PROMISE = 0x05,
    TAZU_H2_FRAME_T_PING = 0x06,
    TAZU_H2_FRAME_T_GOAWAY = 0x07,
    TAZU_H2_FRAME_T_WINDOW_UPDATE = 0x08,
    TAZU_H2_FRAME_T_CONTINUATION = 0x09,
    TAZU_H2_FRAME_T_UNKNOWN, /* every type the decoder does not know */
    TAZU_H2_FRAME_TYPE_COUNT,
};

#define TAZU_H2_FRAME_F_ACK 0x01
#define TAZU_H2_FRAME_F_END_STREAM 0x01
#define TAZU_H2_FRAME_F_END_HEADERS 0x04
#define TAZU_H2_FRAME_F_PADDED 0x08
#define TAZU_H2_FRAME_F_PRIORITY 0x20

#define TAZU_H2_FRAME_PREFIX_SIZE 9
#define TAZU_H2_PING_DATA_SIZE 8
#define TAZU_H2_STREAM_ID_MAX 2147483647u
#define TAZU_H2_WINDOW_UPDATE_MAX 2147483647u
/* The protocol's MAX_FRAME_SIZE, initially and at its smallest, and the largest it may be set to. */
#define TAZU_H2_PAYLOAD_MIN 16384u
#define TAZU_H2_PAYLOAD_MAX 16777215u
/* 2730 settings of 6 bytes fill the smallest frame (16380 bytes). */
#define TAZU_H2_MAX_SETTINGS_PER_FRAME 2730
/* GOAWAY debug data that fits the smallest frame beside the 8 fixed bytes. */
#define TAZU_H2_MAX_GOAWAY_DEBUG_DATA 16376

/* What an HTTP/2 step failed with: the code for the peer and the code for our caller. {0, 0} is success. */
struct tazu_h2err {
    uint32_t h2_code;
    int tazu_code;
};

#define TAZU_H2ERR_SUCCESS ((struct tazu_h2err){.h2_code = 0, .tazu_code = 0})

/* "DATA" ... "CONTINUATION"; "**UNKNOWN**" for anything else. */
const char *tazu_h2_frame_type_to_str(enum tazu_h2_frame_type type);
/* "NO_ERROR" ... "HTTP_1_1_REQUIRED"; "UNKNOWN_ERROR" for anything else. */
const char *tazu_http2_error_code_to_str(enum tazu_http2_error_code h2_error_code);

/* {code, TAZU_ERROR_HTTP_PROTOCOL_ERROR}: the peer broke the protocol. */
struct tazu_h2err tazu_h2err_from_h2_code(enum tazu_http2_error_code h2_error_code);
/* {INTERNAL_ERROR, code}: we failed. */
struct tazu_h2err tazu_h2err_from_tazu_code(int tazu_error_code);
struct tazu_h2err tazu_h2err_from_last_error(void);
/* Inline: the decoder and the connection test a result after every callback. */
static inline bool tazu_h2err_success(struct tazu_h2err err) {
    return err.h2_code == 0 && err.tazu_code == 0;
}
static inline bool tazu_h2err_failed(struct tazu_h2err err) {
    return err.h2_code != 0 || err.tazu_code != 0;
}

/* 1 to TAZU_H2_STREAM_ID_MAX; else -1 with TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_h2_validate_stream_id(uint32_t stream_id);

struct tazu_h2_frame_priority_settings {
    uint32_t stream_dependency;
    bool stream_dependency_exclusive;
    uint8_t weight;
};

struct tazu_h2_frame;
struct tazu_h2_frame_encoder;

struct tazu_h2_frame_vtable {
    void (*destroy)(struct tazu_h2_frame *frame);
    int (*encode)(
        struct tazu_h2_frame *frame,
        struct tazu_h2_frame_encoder *encoder,
        struct tazu_byte_buf *output,
        bool *complete);
};

/* The base of every queued frame. */
struct tazu_h2_frame {
    const struct tazu_h2_frame_vtable *vtable;
    struct tazu_allocator *alloc;
    struct tazu_linked_list_node node; /* for the connection's queues */
    enum tazu_h2_frame_type type;
    uint32_t stream_id;
    bool high_priority; /* PING ACK only: goes ahead of the queue */
    bool is_ack;        /* a SETTINGS or PING acknowledgement */
};

/* ---- frames; each constructor returns the frame or NULL with the error raised ---- */

/* A reference to |headers| is held. A pad length of 0 sends no padding. Bad stream ids (the stream's, the promised
 * one, a given priority's dependency): TAZU_ERROR_INVALID_ARGUMENT. */
struct tazu_h2_frame *tazu_h2_frame_new_headers(
    struct tazu_allocator *allocator,
    uint32_t stream_id,
    struct tazu_http_headers *headers,
    bool end_stream,
    uint8_t pad_length,
    const struct tazu_h2_frame_priority_settings *optional_priority);
struct tazu_h2_frame *tazu_h2_frame_new_push_promise(
    struct tazu_allocator *allocator,
    uint32_t stream_id,
    uint32_t promised_stream_id,
    struct tazu_http_headers *headers,
    uint8_t pad_length);
struct tazu_h2_frame *tazu_h2_frame_new_priority(
    struct tazu_allocator *allocator, uint32_t stream_id, const struct tazu_h2_frame_priority_settings *priority);
struct tazu_h2_frame *
tazu_h2_frame_new_rst_stream(struct tazu_allocator *allocator, uint32_t stream_id, uint32_t error_code);
/* Ids and values as given. An ACK with settings, or more than TAZU_H2_MAX_SETTINGS_PER_FRAME:
 * TAZU_ERROR_INVALID_ARGUMENT. */
struct tazu_h2_frame *tazu_h2_frame_new_settings(
    struct tazu_allocator *allocator, const struct tazu_http2_setting *settings_array, size_t num_settings, bool ack);
/* A PING ACK is the one high-priority frame. */
struct tazu_h2_frame *
tazu_h2_frame_new_ping(struct tazu_allocator *allocator, bool ack, const uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE]);
/* Debug data beyond TAZU_H2_MAX_GOAWAY_DEBUG_DATA is dropped with a warning; a last stream id beyond
 * TAZU_H2_STREAM_ID_MAX is a fatal assertion. */
struct tazu_h2_frame *tazu_h2_frame_new_goaway(
    struct tazu_allocator *allocator, uint32_t last_stream_id, uint32_t error_code, struct tazu_byte_cursor debug_data);
/* Stream id 0 (the connection) to TAZU_H2_STREAM_ID_MAX; an increment beyond TAZU_H2_WINDOW_UPDATE_MAX:
 * TAZU_ERROR_INVALID_ARGUMENT. An increment of 0 is made. */
struct tazu_h2_frame *
tazu_h2_frame_new_window_update(struct tazu_allocator *allocator, uint32_t stream_id, uint32_t window_size_increment);

/* NULL is ignored. */
void tazu_h2_frame_destroy(struct tazu_h2_frame *frame);

/* ---- the frame encoder ---- */

struct tazu_h2_frame_encoder {
    struct tazu_allocator *allocator;
    const void *logging_id;
    struct tazu_hpack_encoder hpack;
    struct tazu_h2_frame *current_frame; /* the frame whose writing is incomplete */
    uint32_t max_frame_size;             /* the peer's MAX_FRAME_SIZE */
    bool has_errored;
};

/* Always succeeds. */
int tazu_h2_frame_encoder_init(
    struct tazu_h2_frame_encoder *encoder, struct tazu_allocator *allocator, const void *logging_id);
void tazu_h2_frame_encoder_clean_up(struct tazu_h2_frame_encoder *encoder);

/* The peer's HEADER_TABLE_SIZE and MAX_FRAME_SIZE. */
void tazu_h2_frame_encoder_set_setting_header_table_size(struct tazu_h2_frame_encoder *encoder, uint32_t data);
void tazu_h2_frame_encoder_set_setting_max_frame_size(struct tazu_h2_frame_encoder *encoder, uint32_t data);

/* Writes as much of |frame| as the free space of |output| takes (|output| does not grow); call again with the same
 * frame and more room until |*frame_complete|. Lack of room is no error. A failure poisons the encoder: every later
 * call fails with TAZU_ERROR_INVALID_STATE, and so does a new frame while another is incomplete. */
int tazu_h2_encode_frame(
    struct tazu_h2_frame_encoder *encoder,
    struct tazu_h2_frame *frame,
    struct tazu_byte_buf *output,
    bool *frame_complete);

/* One DATA frame read from |input_stream| straight into |output|, no larger than either window, which both shrink by
 * its payload. With too little room or window nothing is written (success). |*body_complete| at the body's end (the
 * frame then carries END_STREAM when |body_ends_stream|); |*body_stalled| when the body gave less than there was
 * room for. */
int tazu_h2_encode_data_frame(
    struct tazu_h2_frame_encoder *encoder,
    uint32_t stream_id,
    struct tazu_input_stream *input_stream,
    bool body_ends_stream,
    uint8_t pad_length,
    int32_t *stream_window_size_peer,
    size_t *connection_window_size_peer,
    struct tazu_byte_buf *output,
    bool *body_complete,
    bool *body_stalled);

#ifdef __cplusplus
}
#endif

#endif
