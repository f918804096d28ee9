/* HTTP/2 names and error pairs, the outgoing frames and the frame encoder. */

#include "private/h2_frames.h"

#include <tazu/http/http.h>

#include <tazu/common/assert.h>
#include <tazu/common/math.h>
#include <tazu/io/stream.h>

#include <string.h>

/* Builds outgoing HTTP/2 frames and writes them into output buffers that may be too small for a
   whole frame. A constructor returns a frame with a vtable, and tazu_h2_encode_frame calls its
   encode method repeatedly until the frame reports completion. Small control frames are serialised
   at creation and copied out, while HEADERS and PUSH_PROMISE are compressed at their first write
   with the HPACK state held in the encoder. DATA has no frame object: tazu_h2_encode_data_frame
   reads the body straight into the output and charges both flow-control windows. Running out of
   room is reported as success with the completion flag left false, so the caller retries with
   another buffer. */
const char *tazu_h2_frame_type_to_str(enum tazu_h2_frame_type type) {
    switch (type) {
        case TAZU_H2_FRAME_T_DATA:
            return "DATA";
        case TAZU_H2_FRAME_T_HEADERS:
            return "HEADERS";
        case TAZU_H2_FRAME_T_PRIORITY:
            return "PRIORITY";
        case TAZU_H2_FRAME_T_RST_STREAM:
            return "RST_STREAM";
        case TAZU_H2_FRAME_T_SETTINGS:
            return "SETTINGS";
        case TAZU_H2_FRAME_T_PUSH_PROMISE:
            return "PUSH_PROMISE";
        case TAZU_H2_FRAME_T_PING:
            return "PING";
        case TAZU_H2_FRAME_T_GOAWAY:
            return "GOAWAY";
        case TAZU_H2_FRAME_T_WINDOW_UPDATE:
            return "WINDOW_UPDATE";
        case TAZU_H2_FRAME_T_CONTINUATION:
            return "CONTINUATION";
        default:
            return "**UNKNOWN**";
    }
}

/* Codes outside the list give a fixed string rather than NULL, so the result can go straight into
   a %s format even when the number came from the peer. */
const char *tazu_http2_error_code_to_str(enum tazu_http2_error_code h2_error_code) {
    switch (h2_error_code) {
        case TAZU_HTTP2_ERR_NO_ERROR:
            return "NO_ERROR";
        case TAZU_HTTP2_ERR_PROTOCOL_ERROR:
            return "PROTOCOL_ERROR";
        case TAZU_HTTP2_ERR_INTERNAL_ERROR:
            return "INTERNAL_ERROR";
        case TAZU_HTTP2_ERR_FLOW_CONTROL_ERROR:
            return "FLOW_CONTROL_ERROR";
        case TAZU_HTTP2_ERR_SETTINGS_TIMEOUT:
            return "SETTINGS_TIMEOUT";
        case TAZU_HTTP2_ERR_STREAM_CLOSED:
            return "STREAM_CLOSED";
        case TAZU_HTTP2_ERR_FRAME_SIZE_ERROR:
            return "FRAME_SIZE_ERROR";
        case TAZU_HTTP2_ERR_REFUSED_STREAM:
            return "REFUSED_STREAM";
        case TAZU_HTTP2_ERR_CANCEL:
            return "CANCEL";
        case TAZU_HTTP2_ERR_COMPRESSION_ERROR:
            return "COMPRESSION_ERROR";
        case TAZU_HTTP2_ERR_CONNECT_ERROR:
            return "CONNECT_ERROR";
        case TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM:
            return "ENHANCE_YOUR_CALM";
        case TAZU_HTTP2_ERR_INADEQUATE_SECURITY:
            return "INADEQUATE_SECURITY";
        case TAZU_HTTP2_ERR_HTTP_1_1_REQUIRED:
            return "HTTP_1_1_REQUIRED";
        default:
            return "UNKNOWN_ERROR";
    }
}

/* Pairs the HTTP/2 code with one general library error, so the exact code survives in h2_code
   alone. */
struct tazu_h2err tazu_h2err_from_h2_code(enum tazu_http2_error_code h2_error_code) {
    struct tazu_h2err err = {.h2_code = (uint32_t)h2_error_code, .tazu_code = TAZU_ERROR_HTTP_PROTOCOL_ERROR};
    return err;
}

/* The opposite direction: the library error is kept for the local side, while the HTTP/2 half is
   INTERNAL_ERROR whatever the cause was. */
struct tazu_h2err tazu_h2err_from_tazu_code(int tazu_error_code) {
    struct tazu_h2err err = {.h2_code = TAZU_HTTP2_ERR_INTERNAL_ERROR, .tazu_code = tazu_error_code};
    return err;
}

/* Call it right after the failure, before another call raises an error of its own and replaces the
   last one. */
struct tazu_h2err tazu_h2err_from_last_error(void) {
    return tazu_h2err_from_tazu_code(tazu_last_error());
}

/* For frames that must belong to a stream. Id 0 stands for the connection itself in HTTP/2, so it
   is refused here; WINDOW_UPDATE, which may carry 0, does its own check instead. */
int tazu_h2_validate_stream_id(uint32_t stream_id) {
    if (stream_id == 0 || stream_id > TAZU_H2_STREAM_ID_MAX) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    return TAZU_OP_SUCCESS;
}

/* ---- writing frame prefixes ---- */

/* The nine bytes stored at once: every frame has them, and callers have made the room. */
static void s_write_prefix(
    struct tazu_byte_buf *output, uint32_t payload_length, enum tazu_h2_frame_type type, uint8_t flags, uint32_t id) {
    /* The stores below go through a raw pointer with no bounds check, so a caller must have
       established the nine free bytes first, by sizing the buffer or through
       s_get_max_contiguous_payload_length. */
    TAZU_ASSERT(output->capacity - output->len >= TAZU_H2_FRAME_PREFIX_SIZE);
    uint8_t *prefix = output->buffer + output->len;
    /* Network byte order, with 24 bits for the length and 32 for the stream id. A payload of 300
       bytes (0x00012C) on stream 3 gives 00 01 2C, then type and flags, then 00 00 00 03. Length
       bits above the 24th would be lost. */
    prefix[0] = (uint8_t)(payload_length >> 16);
    prefix[1] = (uint8_t)(payload_length >> 8);
    prefix[2] = (uint8_t)payload_length;
    prefix[3] = (uint8_t)type;
    prefix[4] = flags;
    prefix[5] = (uint8_t)(id >> 24);
    prefix[6] = (uint8_t)(id >> 16);
    prefix[7] = (uint8_t)(id >> 8);
    prefix[8] = (uint8_t)id;
    output->len += TAZU_H2_FRAME_PREFIX_SIZE;
}

/* Payload room for one frame in what is left of |output|: fewer than 9 bytes free is TAZU_ERROR_SHORT_BUFFER. */
static int s_get_max_contiguous_payload_length(
    const struct tazu_h2_frame_encoder *encoder, const struct tazu_byte_buf *output, size_t *max_payload_length) {
    /* With 100 bytes free the payload may take 91, or max_frame_size if that is smaller. Exactly 9
       free bytes succeed with a room of 0, so callers must still compare the result with what they
       need. On failure the out value is not set. */
    size_t space_available = output->capacity - output->len;
    if (space_available < TAZU_H2_FRAME_PREFIX_SIZE) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    *max_payload_length = tazu_min_size(space_available - TAZU_H2_FRAME_PREFIX_SIZE, encoder->max_frame_size);
    return TAZU_OP_SUCCESS;
}

/* ---- prebuilt frames: the whole frame written at creation, copied out as room allows ---- */

struct tazu_h2_frame_prebuilt {
    struct tazu_h2_frame base;
    /* Covers the storage that follows the struct in the same allocation, so it has no clean-up of
       its own, and the cursor below stays valid as long as the frame does. */
    struct tazu_byte_buf encoded_buf;
    struct tazu_byte_cursor cursor; /* what is not written yet */
};

/* Releasing the struct also releases the encoded bytes, because both came from one
   tazu_mem_acquire_many call. */
static void s_frame_prebuilt_destroy(struct tazu_h2_frame *frame_base) {
    tazu_mem_release(frame_base->alloc, frame_base);
}

static int s_frame_prebuilt_encode(
    struct tazu_h2_frame *frame_base,
    struct tazu_h2_frame_encoder *encoder,
    struct tazu_byte_buf *output,
    bool *complete) {
    struct tazu_h2_frame_prebuilt *frame = (struct tazu_h2_frame_prebuilt *)frame_base;
    /* An untouched cursor still spans the whole buffer, which tells a first attempt from a resumed
       one. It affects the log line alone. */
    if (frame->cursor.len == frame->encoded_buf.len) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_ENCODER,
            "id=%p Encoding frame type=%s stream_id=%u",
            encoder->logging_id,
            tazu_h2_frame_type_to_str(frame_base->type),
            frame_base->stream_id);
    } else {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_ENCODER,
            "id=%p Resume encoding frame type=%s stream_id=%u",
            encoder->logging_id,
            tazu_h2_frame_type_to_str(frame_base->type),
            frame_base->stream_id);
    }
    /* Copies what fits and moves the cursor past it, so the next call continues at the following
       byte. A 17-byte frame offered 10 free bytes leaves 7 for later; the split may even fall
       inside the prefix. A full output is not an error and just leaves the frame incomplete. */
    tazu_byte_buf_write_to_capacity(output, &frame->cursor);
    *complete = frame->cursor.len == 0;
    if (!*complete) {
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_ENCODER,
            "id=%p Incomplete encoding of frame type=%s stream_id=%u, will resume later...",
            encoder->logging_id,
            tazu_h2_frame_type_to_str(frame_base->type),
            frame_base->stream_id);
    }
    return TAZU_OP_SUCCESS;
}

static const struct tazu_h2_frame_vtable s_frame_prebuilt_vtable = {
    .destroy = s_frame_prebuilt_destroy,
    .encode = s_frame_prebuilt_encode,
};

/* One allocation for the frame and its 9 + |payload_length| bytes; the prefix is written, the payload is the
 * caller's. */
static struct tazu_h2_frame_prebuilt *s_h2_frame_new_prebuilt(
    struct tazu_allocator *allocator,
    enum tazu_h2_frame_type type,
    uint32_t stream_id,
    size_t payload_length,
    uint8_t flags) {
    /* The buffer is sized exactly, with no slack: the constructor must then write precisely
       |payload_length| bytes, which s_prebuilt_ready asserts. */
    const size_t encoded_length = TAZU_H2_FRAME_PREFIX_SIZE + payload_length;
    struct tazu_h2_frame_prebuilt *frame = NULL;
    void *storage = NULL;
    tazu_mem_acquire_many(allocator, 2, &frame, sizeof(struct tazu_h2_frame_prebuilt), &storage, encoded_length);
    /* Clears the struct alone, so is_ack, high_priority and the cursor start as zero. The payload
       bytes behind it stay unset until the constructor writes them. */
    memset(frame, 0, sizeof(*frame));
    frame->base.vtable = &s_frame_prebuilt_vtable;
    frame->base.alloc = allocator;
    frame->base.type = type;
    frame->base.stream_id = stream_id;
    frame->encoded_buf = tazu_byte_buf_from_empty_array(storage, encoded_length);
    s_write_prefix(&frame->encoded_buf, (uint32_t)payload_length, type, flags, stream_id);
    return frame;
}

/* Once the payload is written: the whole frame is still to go. */
static struct tazu_h2_frame *s_prebuilt_ready(struct tazu_h2_frame_prebuilt *frame) {
    /* A mismatch means the length given to s_h2_frame_new_prebuilt disagrees with the fields
       written, and the length already stored in the prefix would make the peer misread the frames
       that follow. */
    TAZU_ASSERT(frame->encoded_buf.len == frame->encoded_buf.capacity);
    /* The cursor can be taken only now, since it spans the bytes written so far; taken before the
       payload it would end after the prefix. */
    frame->cursor = tazu_byte_cursor_from_buf(&frame->encoded_buf);
    return &frame->base;
}

static void s_write_priority(struct tazu_byte_buf *output, const struct tazu_h2_frame_priority_settings *priority) {
    /* The exclusive flag shares the 32-bit field with the dependency and takes its top bit: stream
       5, exclusive, becomes 0x80000005. The dependency must therefore fit in 31 bits. */
    uint32_t dependency = priority->stream_dependency | (priority->stream_dependency_exclusive ? 0x80000000u : 0u);
    bool written = tazu_byte_buf_write_be32(output, dependency);
    written &= tazu_byte_buf_write_u8(output, priority->weight);
    TAZU_ASSERT(written);
    (void)written;
}

struct tazu_h2_frame *tazu_h2_frame_new_priority(
    struct tazu_allocator *allocator, uint32_t stream_id, const struct tazu_h2_frame_priority_settings *priority) {
    /* Ids are checked before anything is allocated, so a failure returns NULL with the error
       already raised and nothing to release. */
    if (tazu_h2_validate_stream_id(stream_id) || tazu_h2_validate_stream_id(priority->stream_dependency)) {
        return NULL;
    }
    struct tazu_h2_frame_prebuilt *frame =
        s_h2_frame_new_prebuilt(allocator, TAZU_H2_FRAME_T_PRIORITY, stream_id, 5, 0);
    s_write_priority(&frame->encoded_buf, priority);
    return s_prebuilt_ready(frame);
}

/* The payload is just the 4-byte error code. It is a plain uint32_t and goes out unchecked, so
   codes missing from the enum can be sent too. */
struct tazu_h2_frame *
tazu_h2_frame_new_rst_stream(struct tazu_allocator *allocator, uint32_t stream_id, uint32_t error_code) {
    if (tazu_h2_validate_stream_id(stream_id)) {
        return NULL;
    }
    struct tazu_h2_frame_prebuilt *frame =
        s_h2_frame_new_prebuilt(allocator, TAZU_H2_FRAME_T_RST_STREAM, stream_id, 4, 0);
    tazu_byte_buf_write_be32(&frame->encoded_buf, error_code);
    return s_prebuilt_ready(frame);
}

struct tazu_h2_frame *tazu_h2_frame_new_settings(
    struct tazu_allocator *allocator, const struct tazu_http2_setting *settings_array, size_t num_settings, bool ack) {
    /* HTTP/2 requires an acknowledging SETTINGS frame to have an empty payload. Without ack, zero
       settings are accepted and give a frame of the prefix alone. */
    if (ack && num_settings > 0) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    if (num_settings > TAZU_H2_MAX_SETTINGS_PER_FRAME) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_ENCODER,
            "Cannot create SETTINGS frame with %zu settings, the limit is %zu.",
            num_settings,
            (size_t)TAZU_H2_MAX_SETTINGS_PER_FRAME);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    /* Each setting takes 6 bytes, a 16-bit id and a 32-bit value, so 3 settings make an 18-byte
       payload and a 27-byte buffer. The stream id is 0 because settings apply to the connection.
       Entries are written in array order, duplicates included. */
    struct tazu_h2_frame_prebuilt *frame = s_h2_frame_new_prebuilt(
        allocator, TAZU_H2_FRAME_T_SETTINGS, 0, num_settings * 6, ack ? TAZU_H2_FRAME_F_ACK : 0);
    for (size_t i = 0; i < num_settings; ++i) {
        tazu_byte_buf_write_be16(&frame->encoded_buf, (uint16_t)settings_array[i].id);
        tazu_byte_buf_write_be32(&frame->encoded_buf, settings_array[i].value);
    }
    frame->base.is_ack = ack;
    return s_prebuilt_ready(frame);
}

/* |opaque_data| must point to TAZU_H2_PING_DATA_SIZE readable bytes, which are copied. An answer
   has to carry the same bytes as the PING it answers, so the caller passes those back with |ack|
   set. */
struct tazu_h2_frame *
tazu_h2_frame_new_ping(struct tazu_allocator *allocator, bool ack, const uint8_t opaque_data[TAZU_H2_PING_DATA_SIZE]) {
    struct tazu_h2_frame_prebuilt *frame = s_h2_frame_new_prebuilt(
        allocator, TAZU_H2_FRAME_T_PING, 0, TAZU_H2_PING_DATA_SIZE, ack ? TAZU_H2_FRAME_F_ACK : 0);
    tazu_byte_buf_write(&frame->encoded_buf, opaque_data, TAZU_H2_PING_DATA_SIZE);
    /* Answers to the peer's PINGs go ahead of the queue: they measure the round trip. */
    frame->base.high_priority = ack;
    frame->base.is_ack = ack;
    return s_prebuilt_ready(frame);
}

struct tazu_h2_frame *tazu_h2_frame_new_goaway(
    struct tazu_allocator *allocator,
    uint32_t last_stream_id,
    uint32_t error_code,
    struct tazu_byte_cursor debug_data) {
    /* A bad id here aborts instead of returning an error, unlike in the other constructors. Zero
       is allowed: it tells the peer that no stream of its own was processed. */
    TAZU_FATAL_ASSERT(last_stream_id <= TAZU_H2_STREAM_ID_MAX);
    if (debug_data.len > TAZU_H2_MAX_GOAWAY_DEBUG_DATA) {
        TAZU_LOGF_WARN(
            TAZU_LS_HTTP_ENCODER,
            "Sending GOAWAY without debug-data. Debug-data size %zu exceeds internal limit of %zu",
            debug_data.len,
            (size_t)TAZU_H2_MAX_GOAWAY_DEBUG_DATA);
        /* Oversized debug data is dropped whole, not cut short, and the frame is still built,
           since the shutdown notice matters more than its text. The cursor was passed by value, so
           the caller's copy keeps its length. */
        debug_data.len = 0;
    }
    /* The fixed part is two 32-bit fields, the last stream id and the error code. With 20 bytes of
       debug data the payload is 28 bytes; with none it is 8. */
    struct tazu_h2_frame_prebuilt *frame =
        s_h2_frame_new_prebuilt(allocator, TAZU_H2_FRAME_T_GOAWAY, 0, 8 + debug_data.len, 0);
    tazu_byte_buf_write_be32(&frame->encoded_buf, last_stream_id);
    tazu_byte_buf_write_be32(&frame->encoded_buf, error_code);
    tazu_byte_buf_write_from_whole_cursor(&frame->encoded_buf, debug_data);
    return s_prebuilt_ready(frame);
}

struct tazu_h2_frame *
tazu_h2_frame_new_window_update(struct tazu_allocator *allocator, uint32_t stream_id, uint32_t window_size_increment) {
    /* Only the upper bound is checked because stream 0 is meaningful here: it widens the window of
       the whole connection. */
    if (stream_id > TAZU_H2_STREAM_ID_MAX) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    if (window_size_increment > TAZU_H2_WINDOW_UPDATE_MAX) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_ENCODER,
            "Window increment size %u exceeds HTTP/2 max %u",
            window_size_increment,
            TAZU_H2_WINDOW_UPDATE_MAX);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }
    struct tazu_h2_frame_prebuilt *frame =
        s_h2_frame_new_prebuilt(allocator, TAZU_H2_FRAME_T_WINDOW_UPDATE, stream_id, 4, 0);
    tazu_byte_buf_write_be32(&frame->encoded_buf, window_size_increment);
    return s_prebuilt_ready(frame);
}

/* ---- HEADERS and PUSH_PROMISE: the block is HPACK-encoded at first write and split into CONTINUATIONs as the
 * room of each buffer requires ---- */

enum s_headers_state {
    /* Must stay the first enumerator: frames come zeroed from tazu_mem_calloc and nothing sets the
       state explicitly. States only move forward, and FIRST_FRAME may go directly to COMPLETE when
       the block fits in one frame. */
    S_HEADERS_STATE_INIT,
    S_HEADERS_STATE_FIRST_FRAME,
    S_HEADERS_STATE_CONTINUATION,
    S_HEADERS_STATE_COMPLETE,
};

struct tazu_h2_frame_headers {
    struct tazu_h2_frame base;
    struct tazu_http_headers *headers;
    uint8_t pad_length; /* 0: no padding */
    bool end_stream;
    bool has_priority;
    struct tazu_h2_frame_priority_settings priority;
    uint32_t promised_stream_id; /* PUSH_PROMISE */
    enum s_headers_state state;
    /* Holds the compressed block across encode calls. It must not change after the INIT step,
       because header_block_cursor points into it. */
    struct tazu_byte_buf whole_encoded_header_block;
    struct tazu_byte_cursor header_block_cursor; /* what is not written yet */
};

static void s_frame_headers_destroy(struct tazu_h2_frame *frame_base) {
    struct tazu_h2_frame_headers *frame = (struct tazu_h2_frame_headers *)frame_base;
    /* Gives back the reference the constructor took; the header set lives on if others hold it.
       The block buffer is a separate allocation here, unlike in prebuilt frames, and needs its own
       clean-up. */
    tazu_http_headers_release(frame->headers);
    tazu_byte_buf_clean_up(&frame->whole_encoded_header_block);
    tazu_mem_release(frame_base->alloc, frame);
}

static void s_trace_insufficient_space(const struct tazu_h2_frame_encoder *encoder, const struct tazu_h2_frame *frame) {
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_ENCODER,
        "id=%p Insufficient space to encode %s for stream %u right now",
        encoder->logging_id,
        tazu_h2_frame_type_to_str(frame->type),
        frame->stream_id);
}

static int s_frame_headers_encode(
    struct tazu_h2_frame *frame_base,
    struct tazu_h2_frame_encoder *encoder,
    struct tazu_byte_buf *output,
    bool *complete) {
    struct tazu_h2_frame_headers *frame = (struct tazu_h2_frame_headers *)frame_base;

    if (frame->state == S_HEADERS_STATE_INIT) {
        /* Compression waits until the first write because HPACK blocks build on a table shared by
           the connection: the peer decodes them in the order sent, so they must be encoded in that
           order, not in the order of creation. Leaving INIT afterwards keeps a resumed frame from
           being compressed twice. */
        if (tazu_hpack_encode_header_block(&encoder->hpack, frame->headers, &frame->whole_encoded_header_block)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_ENCODER,
                "id=%p Error doing HPACK encoding on %s of stream %u: %s",
                encoder->logging_id,
                tazu_h2_frame_type_to_str(frame_base->type),
                frame_base->stream_id,
                tazu_error_name(tazu_last_error()));
            return TAZU_OP_ERR;
        }
        frame->header_block_cursor = tazu_byte_cursor_from_buf(&frame->whole_encoded_header_block);
        frame->state = S_HEADERS_STATE_FIRST_FRAME;
    }

    /* Each pass writes one whole frame or none. Take a 100-byte block with 10 bytes of padding and
       priority, and 80 bytes free: fixed_length is 11 + 5 = 16, room is 71, and 55 block bytes go
       out in HEADERS. The output is then full, so the loop stops, and a later buffer gets the
       other 45 in a CONTINUATION with END_HEADERS. */
    while (frame->state != S_HEADERS_STATE_COMPLETE) {
        /* Padding, priority, the promised id and END_STREAM belong to the first frame alone; a
           CONTINUATION carries nothing but block bytes, so its fixed_length is 0. */
        const bool first = frame->state == S_HEADERS_STATE_FIRST_FRAME;
        enum tazu_h2_frame_type type = first ? frame_base->type : TAZU_H2_FRAME_T_CONTINUATION;
        uint8_t flags = 0;
        size_t fixed_length = 0;
        const bool padded = first && frame->pad_length > 0;
        const bool with_priority = first && frame->has_priority;
        if (padded) {
            flags |= TAZU_H2_FRAME_F_PADDED;
            /* One byte for the pad-length field plus the padding itself, which is written after
               the fragment. */
            fixed_length += 1 + (size_t)frame->pad_length;
        }
        if (with_priority) {
            flags |= TAZU_H2_FRAME_F_PRIORITY;
            fixed_length += 5;
        }
        if (first && frame_base->type == TAZU_H2_FRAME_T_PUSH_PROMISE) {
            fixed_length += 4;
        }
        if (first && frame->end_stream) {
            flags |= TAZU_H2_FRAME_F_END_STREAM;
        }

        size_t room = 0;
        /* The order of the two tests matters: room is set only when the call succeeds. A short
           buffer is not passed on as a failure; leaving the loop keeps the state, and the next
           call retries the same frame. */
        if (s_get_max_contiguous_payload_length(encoder, output, &room) || room < fixed_length) {
            s_trace_insufficient_space(encoder, frame_base);
            break;
        }
        size_t fragment_length = room - fixed_length;
        /* Tested before the minimum size below, so a last fragment goes out however short it is.
           An empty block passes too and still yields a frame with END_HEADERS, which the peer
           needs to finish the header section. */
        if (frame->header_block_cursor.len <= fragment_length) {
            fragment_length = frame->header_block_cursor.len;
            flags |= TAZU_H2_FRAME_F_END_HEADERS;
        } else if (fragment_length < fixed_length + TAZU_H2_FRAME_PREFIX_SIZE) {
            /* Not worth a frame of its own: wait for a buffer with more room. */
            s_trace_insufficient_space(encoder, frame_base);
            break;
        }

        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_ENCODER,
            "id=%p Encoding frame type=%s stream_id=%u%s%s",
            encoder->logging_id,
            tazu_h2_frame_type_to_str(type),
            frame_base->stream_id,
            (flags & TAZU_H2_FRAME_F_END_HEADERS) ? " END_HEADERS" : "",
            (flags & TAZU_H2_FRAME_F_END_STREAM) ? " END_STREAM" : "");

        /* From here the pass cannot run short, as fixed_length plus the fragment was measured
           against the room; the writes below therefore go without checks. Their order is the wire
           order: pad length, priority or promised id, fragment, padding. */
        s_write_prefix(output, (uint32_t)(fragment_length + fixed_length), type, flags, frame_base->stream_id);
        if (padded) {
            tazu_byte_buf_write_u8(output, frame->pad_length);
        }
        if (with_priority) {
            s_write_priority(output, &frame->priority);
        }
        if (first && frame_base->type == TAZU_H2_FRAME_T_PUSH_PROMISE) {
            tazu_byte_buf_write_be32(output, frame->promised_stream_id);
        }
        /* Takes the fragment off the front of the cursor, leaving what the next CONTINUATION has
           to send. */
        struct tazu_byte_cursor fragment = tazu_byte_cursor_advance(&frame->header_block_cursor, fragment_length);
        tazu_byte_buf_write_from_whole_cursor(output, fragment);
        if (padded) {
            tazu_byte_buf_write_u8_n(output, 0, frame->pad_length);
        }
        /* Saved in the frame, not in a local, so that a later call with a fresh buffer goes on
           with a CONTINUATION and does not repeat the first frame. */
        frame->state = (flags & TAZU_H2_FRAME_F_END_HEADERS) ? S_HEADERS_STATE_COMPLETE : S_HEADERS_STATE_CONTINUATION;
    }

    *complete = frame->state == S_HEADERS_STATE_COMPLETE;
    return TAZU_OP_SUCCESS;
}

static const struct tazu_h2_frame_vtable s_frame_headers_vtable = {
    .destroy = s_frame_headers_destroy,
    .encode = s_frame_headers_encode,
};

static struct tazu_h2_frame *s_frame_new_headers_or_push_promise(
    struct tazu_allocator *allocator,
    enum tazu_h2_frame_type type,
    uint32_t stream_id,
    struct tazu_http_headers *headers,
    uint8_t pad_length,
    bool end_stream,
    const struct tazu_h2_frame_priority_settings *optional_priority,
    uint32_t promised_stream_id) {
    /* All ids are checked before the allocation and before the headers are acquired, so the NULL
       returns leave no reference behind. The promised id matters for PUSH_PROMISE alone; HEADERS
       passes 0. */
    if (tazu_h2_validate_stream_id(stream_id)) {
        return NULL;
    }
    if (type == TAZU_H2_FRAME_T_PUSH_PROMISE && tazu_h2_validate_stream_id(promised_stream_id)) {
        return NULL;
    }
    if (optional_priority != NULL && tazu_h2_validate_stream_id(optional_priority->stream_dependency)) {
        return NULL;
    }
    struct tazu_h2_frame_headers *frame = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_h2_frame_headers));
    frame->base.vtable = &s_frame_headers_vtable;
    frame->base.alloc = allocator;
    frame->base.type = type;
    frame->base.stream_id = stream_id;
    /* The frame holds its own reference until it is destroyed, so the caller may release its own
       right away. Since the block is encoded later, changes made to the headers before the first
       write would be sent. */
    tazu_http_headers_acquire(headers);
    frame->headers = headers;
    frame->pad_length = pad_length;
    frame->end_stream = end_stream;
    if (optional_priority != NULL) {
        frame->has_priority = true;
        /* Copied by value, so the caller's struct need not outlive this call. */
        frame->priority = *optional_priority;
    }
    frame->promised_stream_id = promised_stream_id;
    tazu_byte_buf_init(&frame->whole_encoded_header_block, allocator, 128);
    return &frame->base;
}

struct tazu_h2_frame *tazu_h2_frame_new_headers(
    struct tazu_allocator *allocator,
    uint32_t stream_id,
    struct tazu_http_headers *headers,
    bool end_stream,
    uint8_t pad_length,
    const struct tazu_h2_frame_priority_settings *optional_priority) {
    return s_frame_new_headers_or_push_promise(
        allocator, TAZU_H2_FRAME_T_HEADERS, stream_id, headers, pad_length, end_stream, optional_priority, 0);
}

struct tazu_h2_frame *tazu_h2_frame_new_push_promise(
    struct tazu_allocator *allocator,
    uint32_t stream_id,
    uint32_t promised_stream_id,
    struct tazu_http_headers *headers,
    uint8_t pad_length) {
    return s_frame_new_headers_or_push_promise(
        allocator, TAZU_H2_FRAME_T_PUSH_PROMISE, stream_id, headers, pad_length, false, NULL, promised_stream_id);
}

void tazu_h2_frame_destroy(struct tazu_h2_frame *frame) {
    if (frame != NULL) {
        frame->vtable->destroy(frame);
    }
}

/* ---- the encoder ---- */

int tazu_h2_frame_encoder_init(
    struct tazu_h2_frame_encoder *encoder, struct tazu_allocator *allocator, const void *logging_id) {
    /* Zeroing also clears has_errored and current_frame, the two fields tazu_h2_encode_frame tests
       before it accepts a frame. */
    memset(encoder, 0, sizeof(*encoder));
    encoder->allocator = allocator;
    encoder->logging_id = logging_id;
    tazu_hpack_encoder_init(&encoder->hpack, allocator, logging_id);
    encoder->max_frame_size = TAZU_H2_PAYLOAD_MIN;
    return TAZU_OP_SUCCESS;
}

void tazu_h2_frame_encoder_clean_up(struct tazu_h2_frame_encoder *encoder) {
    tazu_hpack_encoder_clean_up(&encoder->hpack);
    /* A frame still being encoded is merely forgotten here; destroying it remains the caller's
       task. */
    memset(encoder, 0, sizeof(*encoder));
}

void tazu_h2_frame_encoder_set_setting_header_table_size(struct tazu_h2_frame_encoder *encoder, uint32_t data) {
    tazu_hpack_encoder_update_max_table_size(&encoder->hpack, data);
}

/* Takes effect at the next frame started, even between a HEADERS frame and its CONTINUATION, as
   the room is computed anew each time. Prebuilt frames do not consult it. */
void tazu_h2_frame_encoder_set_setting_max_frame_size(struct tazu_h2_frame_encoder *encoder, uint32_t data) {
    encoder->max_frame_size = data;
}

int tazu_h2_encode_frame(
    struct tazu_h2_frame_encoder *encoder,
    struct tazu_h2_frame *frame,
    struct tazu_byte_buf *output,
    bool *frame_complete) {
    /* The error state is permanent: a failed encode may leave the HPACK table out of step with the
       peer's, and later header blocks would then decode wrongly. */
    if (encoder->has_errored) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_ENCODER, "id=%p Encoder cannot be used again after an error", encoder->logging_id);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    /* An unfinished frame must be passed in again until it completes, because HTTP/2 lets nothing
       come between a header block and its CONTINUATIONs, and a prebuilt frame may have stopped
       halfway through its bytes. This refusal does not set has_errored, so the right frame can
       still follow. */
    if (encoder->current_frame != NULL && encoder->current_frame != frame) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_ENCODER, "id=%p Cannot encode new frame until previous frame completes", encoder->logging_id);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    *frame_complete = false;
    if (frame->vtable->encode(frame, encoder, output, frame_complete)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_ENCODER,
            "id=%p Failed to encode frame type=%s stream_id=%u, %s",
            encoder->logging_id,
            tazu_h2_frame_type_to_str(frame->type),
            frame->stream_id,
            tazu_error_name(tazu_last_error()));
        encoder->has_errored = true;
        return TAZU_OP_ERR;
    }
    /* Remembers the frame only for the check above. Ownership stays with the caller, who destroys
       the frame once it is complete. */
    encoder->current_frame = *frame_complete ? NULL : frame;
    return TAZU_OP_SUCCESS;
}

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
    bool *body_stalled) {
    if (tazu_h2_validate_stream_id(stream_id)) {
        return TAZU_OP_ERR;
    }
    *body_complete = false;
    *body_stalled = false;

    /* Padding is charged with its length byte: a pad_length of 10 costs 11 bytes of payload, and 0
       costs nothing since the PADDED flag is then left out. */
    const size_t padding_cost = pad_length > 0 ? 1 + (size_t)pad_length : 0;
    size_t room = 0;
    if (s_get_max_contiguous_payload_length(encoder, output, &room)) {
        goto insufficient_space;
    }
    /* A stream window can drop below zero when the peer lowers its initial window size. Cast
       directly to size_t, a negative value would turn into a huge room, so it counts as 0. */
    size_t stream_window = *stream_window_size_peer > 0 ? (size_t)*stream_window_size_peer : 0;
    room = tazu_min_size(room, tazu_min_size(stream_window, *connection_window_size_peer));
    /* Equality is refused as well, so at least one body byte can be read. With 100 bytes free, a
       stream window of 50, a larger connection window and padding of 10, room is 50 and data_room
       39. */
    if (room <= padding_cost) {
        goto insufficient_space;
    }
    const size_t data_room = room - padding_cost;

    /* The body is read straight into place, after the prefix and the pad-length byte. */
    const size_t data_offset = output->len + TAZU_H2_FRAME_PREFIX_SIZE + (pad_length > 0 ? 1 : 0);
    /* A separate view over the free part of |output|, capped at data_room so the trailing padding
       still fits. output->len does not move until the frame is certain, so the early returns below
       leave the output as it was. */
    struct tazu_byte_buf body_view = tazu_byte_buf_from_empty_array(output->buffer + data_offset, data_room);
    if (tazu_input_stream_read(input_stream, &body_view)) {
        return TAZU_OP_ERR;
    }
    struct tazu_stream_status status;
    if (tazu_input_stream_get_status(input_stream, &status)) {
        return TAZU_OP_ERR;
    }
    /* Bytes that left room may have been the body's last: asking once more tells its end with them, so that they
     * carry END_STREAM instead of an empty DATA frame after them. */
    if (!status.is_end_of_stream && body_view.len > 0 && body_view.len < body_view.capacity) {
        if (tazu_input_stream_read(input_stream, &body_view)) {
            return TAZU_OP_ERR;
        }
        if (tazu_input_stream_get_status(input_stream, &status)) {
            return TAZU_OP_ERR;
        }
    }
    /* Read after the second attempt, which appends to the same view, so it covers both. */
    const size_t data_length = body_view.len;

    uint8_t flags = 0;
    if (status.is_end_of_stream) {
        *body_complete = true;
        if (body_ends_stream) {
            flags |= TAZU_H2_FRAME_F_END_STREAM;
        } else if (data_length == 0) {
            /* A write that ended without bytes and without ending the stream puts nothing on the wire: an empty
             * DATA frame after every piece of a body written piece by piece would only double the frames. */
            return TAZU_OP_SUCCESS;
        }
    } else {
        /* Stalled means the source gave less than it was offered. A completely filled frame is not
           stalled, as more may be ready at once. Since data_room is at least 1, reading zero bytes
           counts as stalled. */
        if (data_length < data_room) {
            *body_stalled = true;
        }
        if (data_length == 0) {
            /* The connection reports a stalled body once per stall; a line per attempt would flood the log. */
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_ENCODER, "id=%p Stream %u produced 0 bytes of body data", encoder->logging_id, stream_id);
            return TAZU_OP_SUCCESS;
        }
    }
    if (pad_length > 0) {
        flags |= TAZU_H2_FRAME_F_PADDED;
    }

    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_ENCODER,
        "id=%p Encoding frame type=DATA stream_id=%u data_len=%zu stalled=%d%s",
        encoder->logging_id,
        stream_id,
        data_length,
        *body_stalled,
        (flags & TAZU_H2_FRAME_F_END_STREAM) ? " END_STREAM" : "");

    /* Flow control covers the whole payload, padding included, so this sum is what both windows
       lose at the end. It never exceeds room, which was capped by the two windows, so neither
       subtraction goes below zero. */
    const size_t payload_length = data_length + padding_cost;
    /* Written after the body because the length and the END_STREAM flag are known only now. The
       prefix and the pad-length byte fill exactly the gap left by data_offset. */
    s_write_prefix(output, (uint32_t)payload_length, TAZU_H2_FRAME_T_DATA, flags, stream_id);
    if (pad_length > 0) {
        tazu_byte_buf_write_u8(output, pad_length);
    }
    /* The bytes are already in place, so only the length moves. It must happen after the
       pad-length byte and before the padding: either write placed on the wrong side would
       overwrite body bytes. */
    output->len += data_length;
    if (pad_length > 0) {
        tazu_byte_buf_write_u8_n(output, 0, pad_length);
    }
    *stream_window_size_peer -= (int32_t)payload_length;
    *connection_window_size_peer -= payload_length;
    return TAZU_OP_SUCCESS;

/* Nothing was read from the body and no window was charged, so the call can be repeated once there
   is a larger buffer or a WINDOW_UPDATE. Both out flags stay false, which keeps this case apart
   from a stalled body. */
insufficient_space:
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_ENCODER,
        "id=%p Insufficient space to encode DATA for stream %u right now",
        encoder->logging_id,
        stream_id);
    return TAZU_OP_SUCCESS;
}
