/*
 * Decodes HTTP/1.1 messages one at a time from bytes that may arrive in pieces of any size,
 * handing each part to the owner's callbacks. tazu_h1_decode runs the current state function until
 * the input is used up or a message ends. s_state_getline gathers whole lines for the current line
 * handler, while the body states pass raw bytes on. Handlers choose the next state, and the
 * headers they record settle how the body is framed. The per-message state is reset between
 * messages, but a failure is permanent for the decoder.
 */
#include "private/h1_decoder.h"

#include "private/strutil.h"

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>

#include <string.h>

/* The longest line the scratch buffer may have to hold: the line, its CR and its LF. */
#define S_SCRATCH_LIMIT (TAZU_H1_DECODER_MAX_LINE_SIZE + 2)

struct tazu_h1_decoder;

/* Consumes bytes of |input|; 0 or -1 with the error raised. */
typedef int(s_state_fn)(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor *input);
/* Handles one complete line, without its CR LF. */
typedef int(s_linestate_fn)(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor line);

/* The fields from transfer_encoding to header_block describe the current message and go back to
   their defaults in s_reset_state. The failure code, logging id, vtable and user data outlive a
   message. */
struct tazu_h1_decoder {
    struct tazu_allocator *alloc;
    struct tazu_byte_buf scratch_space; /* a line that arrived in pieces */
    /* Called only with non-empty input. It must consume some of it or fail, or the loop in
       tazu_h1_decode would not end. */
    s_state_fn *run_state;
    /* Used only while run_state is s_state_getline; s_set_line_state sets the two together. */
    s_linestate_fn *process_line;
    /* Coding flags ORed together over all transfer-encoding headers of the message. */
    int transfer_encoding;
    /* Does not exceed content_length; the body is complete when the two are equal. */
    uint64_t content_processed;
    uint64_t content_length;
    /* Starts from 0 for each chunk and reaches chunk_size when the chunk's data is complete. */
    uint64_t chunk_processed;
    uint64_t chunk_size;
    size_t header_block_bytes; /* head and trailer bytes of this message so far */
    bool has_content_length;
    bool has_transfer_encoding;
    /* Tells s_linestate_header whether an empty line ends the whole message or only the head. */
    bool doing_trailers;
    /* Set by s_mark_done and acted on by tazu_h1_decode, which then resets the state. */
    bool is_done;
    bool body_headers_ignored;   /* the owner's: the response answers HEAD or CONNECT */
    bool status_ignores_body;    /* 304 */
    bool body_headers_forbidden; /* 1xx, 204 */
    /* The body has no length of its own, so only tazu_h1_decode_end_of_input can finish the
       message. */
    bool reading_to_end_of_input;
    enum tazu_http_header_block header_block;
    int failure_error_code; /* non-zero once a call failed: every later call repeats it */
    const void *logging_id;
    struct tazu_h1_decoder_vtable vtable;
    bool is_decoding_requests;
    void *user_data;
};

static s_state_fn s_state_getline;
static s_state_fn s_state_unchunked_body;
static s_state_fn s_state_chunk;
static s_state_fn s_state_body_to_end_of_input;
static s_linestate_fn s_linestate_request;
static s_linestate_fn s_linestate_response;
static s_linestate_fn s_linestate_header;
static s_linestate_fn s_linestate_chunk_size;
static s_linestate_fn s_linestate_chunk_terminator;

static int s_reject(void) {
    return tazu_raise_error(TAZU_ERROR_HTTP_PROTOCOL_ERROR);
}

/* Switches to reading lines. The body states replace run_state alone, so process_line then holds a
   stale handler until this is called again. */
static void s_set_line_state(struct tazu_h1_decoder *decoder, s_linestate_fn *line_state) {
    decoder->run_state = s_state_getline;
    decoder->process_line = line_state;
}

/* Prepares for the next message. Owner settings and failure_error_code are left alone, so a failed
   decoder is not revived by a reset. */
static void s_reset_state(struct tazu_h1_decoder *decoder) {
    /* Only the length is dropped; the buffer keeps its capacity for later lines. */
    decoder->scratch_space.len = 0;
    s_set_line_state(decoder, decoder->is_decoding_requests ? s_linestate_request : s_linestate_response);
    decoder->transfer_encoding = 0;
    decoder->content_processed = 0;
    decoder->content_length = 0;
    decoder->chunk_processed = 0;
    decoder->chunk_size = 0;
    decoder->header_block_bytes = 0;
    decoder->has_content_length = false;
    decoder->has_transfer_encoding = false;
    decoder->doing_trailers = false;
    decoder->is_done = false;
    decoder->body_headers_ignored = false;
    decoder->status_ignores_body = false;
    decoder->body_headers_forbidden = false;
    decoder->reading_to_end_of_input = false;
    decoder->header_block = TAZU_HTTP_HEADER_BLOCK_MAIN;
}

/* on_done runs before the state is reset, so the getters still describe the finished message
   inside that callback. */
static int s_mark_done(struct tazu_h1_decoder *decoder) {
    decoder->is_done = true;
    return decoder->vtable.on_done(decoder->user_data);
}

/* Chunk-size lines and chunk terminators are left out, so a long chunked body does not use up the
   limit meant for the head and trailers. */
static bool s_line_counts_toward_header_block(const struct tazu_h1_decoder *decoder) {
    return decoder->process_line == s_linestate_request || decoder->process_line == s_linestate_response ||
           decoder->process_line == s_linestate_header;
}

/* Grows the scratch buffer as lines need, never beyond the longest line allowed. */
static int s_scratch_append(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor bytes) {
    struct tazu_byte_buf *scratch = &decoder->scratch_space;
    size_t needed = scratch->len + bytes.len;
    /* Holds because s_state_getline checks the length first: a complete line is at most the
       maximum plus CR LF, an incomplete one at most the maximum plus a CR. */
    TAZU_ASSERT(needed <= S_SCRATCH_LIMIT);
    if (needed > scratch->capacity) {
        /* Doubling keeps the number of reallocations low for a line arriving in many small pieces.
           With a capacity of 128, a need of 150 gives 256, while a need of 400 gives 400 exactly. */
        size_t capacity = scratch->capacity * 2 > needed ? scratch->capacity * 2 : needed;
        if (capacity > S_SCRATCH_LIMIT) {
            capacity = S_SCRATCH_LIMIT;
        }
        if (tazu_byte_buf_reserve(scratch, capacity)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Internal buffer write failed with error code %d (%s)",
                decoder->logging_id,
                tazu_last_error(),
                tazu_error_name(tazu_last_error()));
            return -1;
        }
    }
    return tazu_byte_buf_append(scratch, &bytes);
}

/* The end of the first line in |input|: the offset just past a LF preceded by CR, or 0 when there is none yet. */
static size_t s_find_line_end(const struct tazu_h1_decoder *decoder, struct tazu_byte_cursor input) {
    size_t offset = 0;
    while (offset < input.len) {
        const uint8_t *lf = memchr(input.ptr + offset, '\n', input.len - offset);
        if (lf == NULL) {
            return 0;
        }
        size_t index = (size_t)(lf - input.ptr);
        uint8_t previous = 0;
        /* A LF in the first byte may belong to a CR that ended the previous input. After "Host:
           a\r" is stored, an input starting with "\n" yields a line end of 1. */
        if (index > 0) {
            previous = input.ptr[index - 1];
        } else if (decoder->scratch_space.len > 0) {
            previous = decoder->scratch_space.buffer[decoder->scratch_space.len - 1];
        }
        if (previous == '\r') {
            return index + 1;
        }
        /* A bare LF is part of the line; the line's checks refuse it. */
        offset = index + 1;
    }
    return 0;
}

/* Takes input up to the end of the current line, or all of it if the line is incomplete. Both
   limits are checked before anything is stored, so the scratch buffer cannot grow past its bound. */
static int s_state_getline(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor *input) {
    size_t line_end = s_find_line_end(decoder, *input);
    bool found = line_end > 0;
    size_t consumed = found ? line_end : input->len;
    /* Covers the stored part as well as the new bytes. For "Host: a\r" followed by "\n" it is 8 +
       1 = 9, which leaves a line of 7. */
    size_t total = decoder->scratch_space.len + consumed;

    /* Whatever is held may still end in the CR of the line's CR LF. */
    size_t line_length = total;
    if (found) {
        line_length = total - 2;
    } else if (consumed > 0 && input->ptr[consumed - 1] == '\r') {
        line_length = total - 1;
    }
    if (line_length > TAZU_H1_DECODER_MAX_LINE_SIZE) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming line exceeds the limit of %d bytes.",
            decoder->logging_id,
            TAZU_H1_DECODER_MAX_LINE_SIZE);
        return s_reject();
    }
    /* Worked out before the line handler runs, because the handler may replace process_line. */
    bool counts = s_line_counts_toward_header_block(decoder);
    /* The total is added to header_block_bytes only when a line is complete, so the stored start
       of a line is not counted twice when the rest arrives. */
    if (counts && decoder->header_block_bytes + total > TAZU_H1_DECODER_MAX_HEADER_BLOCK_SIZE) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming header block exceeds the limit of %d bytes.",
            decoder->logging_id,
            TAZU_H1_DECODER_MAX_HEADER_BLOCK_SIZE);
        return s_reject();
    }

    struct tazu_byte_cursor piece = tazu_byte_cursor_advance(input, consumed);
    /* The piece is copied because the caller's input need not outlast this call. */
    if (!found) {
        return s_scratch_append(decoder, piece);
    }

    struct tazu_byte_cursor line = piece;
    /* A line that arrived whole is used in place, without copying. Only one begun earlier has to
       be joined in the scratch buffer. */
    if (decoder->scratch_space.len > 0) {
        if (s_scratch_append(decoder, piece)) {
            return -1;
        }
        line = tazu_byte_cursor_from_buf(&decoder->scratch_space);
    }
    /* Drops the CR and LF, which s_find_line_end has already confirmed. */
    line.len -= 2;
    if (counts) {
        decoder->header_block_bytes += total;
    }
    int result = decoder->process_line(decoder, line);
    /* Emptied only after the handler returns, since the line may point into this buffer. Callbacks
       must therefore copy whatever text they want to keep. */
    decoder->scratch_space.len = 0;
    return result;
}

/* Splits |line| at spaces into at most |max| parts; the last part takes the rest when |rest_in_last|. Returns the
 * number of parts, max + 1 when there were more. */
static size_t
s_split_on_space(struct tazu_byte_cursor line, struct tazu_byte_cursor *parts, size_t max, bool rest_in_last) {
    size_t count = 0;
    struct tazu_byte_cursor rest = line;
    while (true) {
        /* With a maximum of 3, "HTTP/1.1 404 Not Found" gives "HTTP/1.1", "404" and "Not Found",
           keeping the space in the phrase. */
        if (count == max - 1 && rest_in_last) {
            parts[count++] = rest;
            return count;
        }
        const uint8_t *space = rest.len > 0 ? memchr(rest.ptr, ' ', rest.len) : NULL;
        if (space == NULL) {
            /* All parts are filled and something is left over, even if it is empty: a request line
               ending in an extra space gives 4 and is refused. */
            if (count == max) {
                return max + 1;
            }
            parts[count++] = rest;
            return count;
        }
        if (count == max) {
            return max + 1;
        }
        size_t length = (size_t)(space - rest.ptr);
        parts[count++] = tazu_byte_cursor_advance(&rest, length);
        /* Skips just one space, so two in a row produce an empty part instead of being merged. */
        tazu_byte_cursor_advance(&rest, 1);
    }
}

/* Expects method, target and version separated by single spaces, and reports them through
   on_request before any header is read. */
static int s_linestate_request(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor line) {
    struct tazu_byte_cursor parts[3];
    size_t count = s_split_on_space(line, parts, 3, false);
    if (count != 3) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Incoming request line has wrong number of spaces.", decoder->logging_id);
        goto on_bad_line;
    }
    struct tazu_byte_cursor method = parts[0];
    struct tazu_byte_cursor uri = parts[1];
    struct tazu_byte_cursor version = parts[2];
    /* Catches a doubled space that still yields three parts, as in "GET  HTTP/1.1", where the
       target comes out empty. */
    if (method.len == 0 || uri.len == 0 || version.len == 0) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Incoming request line has empty values.", decoder->logging_id);
        goto on_bad_line;
    }
    if (!tazu_strutil_is_http_token(method)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Incoming request has invalid method.", decoder->logging_id);
        goto on_bad_line;
    }
    if (!tazu_strutil_is_http_request_target(uri)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Incoming request has invalid path.", decoder->logging_id);
        goto on_bad_line;
    }
    if (!tazu_byte_cursor_eq_c_str(&version, "HTTP/1.1")) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Incoming request uses unsupported HTTP version.", decoder->logging_id);
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Unsupported version is: '" TAZU_PRI_BYTES "'",
            decoder->logging_id,
            TAZU_BYTE_CURSOR_PRI(version));
        /* Skips the bad-line log below, as the line is well formed and only its version is
           refused. */
        return s_reject();
    }
    /* The method and target point into the current line, so they are valid only during the
       callback. */
    if (decoder->vtable.on_request(tazu_http_str_to_method(method), &method, &uri, decoder->user_data)) {
        return -1;
    }
    s_set_line_state(decoder, s_linestate_header);
    return 0;

on_bad_line:
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Bad request line is: '" TAZU_PRI_BYTES "'",
        decoder->logging_id,
        TAZU_BYTE_CURSOR_PRI(line));
    return s_reject();
}

/* Checks the status line and records what the status means for the body before calling
   on_response, so the getters already reflect it there. */
static int s_linestate_response(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor line) {
    struct tazu_byte_cursor parts[3];
    size_t count = s_split_on_space(line, parts, 3, true);
    /* The space after the code is required: "HTTP/1.1 200 " gives three parts with an empty
       phrase, whereas "HTTP/1.1 200" gives only two and is refused. */
    if (count != 3) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Incoming response status line is invalid.", decoder->logging_id);
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Bad status line is: '" TAZU_PRI_BYTES "'",
            decoder->logging_id,
            TAZU_BYTE_CURSOR_PRI(line));
        return s_reject();
    }
    struct tazu_byte_cursor version = parts[0];
    struct tazu_byte_cursor code = parts[1];
    struct tazu_byte_cursor phrase = parts[2];
    if (!tazu_byte_cursor_eq_c_str(&version, "HTTP/1.1") && !tazu_byte_cursor_eq_c_str(&version, "HTTP/1.0")) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Incoming response uses unsupported HTTP version.", decoder->logging_id);
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Unsupported version is: '" TAZU_PRI_BYTES "'",
            decoder->logging_id,
            TAZU_BYTE_CURSOR_PRI(version));
        return s_reject();
    }
    if (!tazu_strutil_is_http_reason_phrase(phrase)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Incoming response has invalid reason phrase.", decoder->logging_id);
        return s_reject();
    }
    uint64_t status = 0;
    /* The length check refuses codes such as "20" or "0200" whatever their numeric value. */
    if (code.len != 3 || tazu_byte_cursor_utf8_parse_u64(code, &status) || status > 999) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Incoming response has invalid status code.", decoder->logging_id);
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Bad status code is: '" TAZU_PRI_BYTES "'",
            decoder->logging_id,
            TAZU_BYTE_CURSOR_PRI(code));
        return s_reject();
    }
    /* A 304 may carry the content-length of the body it leaves out, so that header is accepted but
       no body is read. */
    if (status == 304) {
        decoder->status_ignores_body = true;
    }
    /* Stricter than for 304: these responses fail on a transfer-encoding header or a
       content-length above 0. */
    if (status == 204 || (status >= 100 && status < 200)) {
        decoder->body_headers_forbidden = true;
    }
    /* An informational response is decoded as a message of its own, with its own on_done. The
       response that follows starts again from a reset state. */
    if (status >= 100 && status < 200) {
        decoder->header_block = TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL;
    }
    if (decoder->vtable.on_response((int)status, decoder->user_data)) {
        return -1;
    }
    s_set_line_state(decoder, s_linestate_header);
    return 0;
}

/* The empty line after the head: what follows decides the body's framing. */
static int s_end_of_head(struct tazu_h1_decoder *decoder) {
    /* Has to come before the framing checks. A response to HEAD may announce a length or chunks
       that are not sent, and waiting for them would swallow the next response. */
    if (decoder->body_headers_ignored || decoder->status_ignores_body || decoder->body_headers_forbidden) {
        return s_mark_done(decoder);
    }
    bool chunked = (decoder->transfer_encoding & TAZU_HTTP_TRANSFER_ENCODING_CHUNKED) != 0;
    if (chunked) {
        s_set_line_state(decoder, s_linestate_chunk_size);
        return 0;
    }
    /* A request cannot use the end of the connection to mark the end of its body, since the sender
       still expects an answer on it. */
    if (decoder->is_decoding_requests) {
        if (decoder->has_transfer_encoding) {
            /* Without a length a request body cannot be framed. */
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Incoming request transfer-encoding does not end with 'chunked'.",
                decoder->logging_id);
            return s_reject();
        }
    } else if (decoder->has_transfer_encoding || !decoder->has_content_length) {
        /* Such a response's body runs until the connection closes. */
        decoder->reading_to_end_of_input = true;
        decoder->run_state = s_state_body_to_end_of_input;
        return 0;
    }
    /* The body state is entered only when bytes are owed, so a length of 0 goes straight to done
       without a call to on_body. */
    if (decoder->content_length > 0) {
        decoder->run_state = s_state_unchunked_body;
        return 0;
    }
    /* Also reached by a request with neither framing header, which therefore has no body. */
    return s_mark_done(decoder);
}

static int s_process_content_length(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor value) {
    /* Together with the matching check in s_process_transfer_encoding, this refuses the pair in
       whichever order the headers arrive. It also refuses a content-length in the trailers of a
       chunked message. */
    if (decoder->has_transfer_encoding) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming headers for both content-length and transfer-encoding received. This is illegal.",
            decoder->logging_id);
        return s_reject();
    }
    uint64_t length = 0;
    if (tazu_byte_cursor_utf8_parse_u64(value, &length)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Incoming content-length header has invalid value.", decoder->logging_id);
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Bad content-length value is: '" TAZU_PRI_BYTES "'",
            decoder->logging_id,
            TAZU_BYTE_CURSOR_PRI(value));
        return s_reject();
    }
    /* Repeating the same value is allowed: 5 and 5 pass, 5 and 6 do not. */
    if (decoder->has_content_length && length != decoder->content_length) {
        /* Two lengths leave two readings of where the message ends. */
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming headers for content-length received with differing values.",
            decoder->logging_id);
        return s_reject();
    }
    /* A length of 0 is let through for 1xx and 204, as it announces no body. */
    if (length > 0 && decoder->body_headers_forbidden) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming headers for content-length received, but it is illegal for this message to have a body",
            decoder->logging_id);
        return s_reject();
    }
    decoder->has_content_length = true;
    decoder->content_length = length;
    return 0;
}

/* May run several times for one message; codings on separate header lines add up as if they were
   in one list. */
static int s_process_transfer_encoding(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor value) {
    if (decoder->has_content_length) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming headers for both content-length and transfer-encoding received. This is illegal.",
            decoder->logging_id);
        return s_reject();
    }
    if (decoder->body_headers_forbidden) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Incoming headers for transfer-encoding received, but it is illegal for this message to have a body",
            decoder->logging_id);
        return s_reject();
    }
    /* Set even if the list turns out to be empty. s_end_of_head then still refuses such a request,
       and reads such a response until the input ends. */
    decoder->has_transfer_encoding = true;

    struct tazu_byte_cursor split = {0};
    while (tazu_byte_cursor_next_split(&value, ',', &split)) {
        struct tazu_byte_cursor coding = tazu_strutil_trim_http_whitespace(split);
        /* Empty list items, as in "gzip,,chunked", are skipped. */
        if (coding.len == 0) {
            continue;
        }
        int flag = 0;
        if (tazu_byte_cursor_eq_c_str_ignore_case(&coding, "chunked")) {
            flag = TAZU_HTTP_TRANSFER_ENCODING_CHUNKED;
        } else if (
            tazu_byte_cursor_eq_c_str_ignore_case(&coding, "gzip") ||
            tazu_byte_cursor_eq_c_str_ignore_case(&coding, "x-gzip")) {
            flag = TAZU_HTTP_TRANSFER_ENCODING_GZIP;
        } else if (tazu_byte_cursor_eq_c_str_ignore_case(&coding, "deflate")) {
            flag = TAZU_HTTP_TRANSFER_ENCODING_DEFLATE;
        } else if (
            tazu_byte_cursor_eq_c_str_ignore_case(&coding, "compress") ||
            tazu_byte_cursor_eq_c_str_ignore_case(&coding, "x-compress")) {
            flag = TAZU_HTTP_TRANSFER_ENCODING_DEPRECATED_COMPRESS;
        } else {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Incoming transfer-encoding header lists unrecognized coding.",
                decoder->logging_id);
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Unrecognized coding is: '" TAZU_PRI_BYTES "'",
                decoder->logging_id,
                TAZU_BYTE_CURSOR_PRI(coding));
            return s_reject();
        }
        /* Chunked must be the last coding; any other after it, even one seen before, hides the framing. */
        if ((decoder->transfer_encoding & TAZU_HTTP_TRANSFER_ENCODING_CHUNKED) &&
            flag != TAZU_HTTP_TRANSFER_ENCODING_CHUNKED) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Incoming transfer-encoding header lists a coding after 'chunked', this is illegal.",
                decoder->logging_id);
            TAZU_LOGF_DEBUG(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Misplaced coding is '" TAZU_PRI_BYTES "'",
                decoder->logging_id,
                TAZU_BYTE_CURSOR_PRI(coding));
            return s_reject();
        }
        /* "gzip, chunked" ends with both flags set, while "chunked, gzip" fails in the check above
           on its second item. */
        decoder->transfer_encoding |= flag;
    }
    return 0;
}

/* Handles header and trailer lines alike. Framing headers are processed before on_header is
   called, so a bad one fails the message without being reported to the owner. */
static int s_linestate_header(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor line) {
    if (line.len == 0) {
        if (decoder->doing_trailers) {
            return s_mark_done(decoder);
        }
        return s_end_of_head(decoder);
    }

    /* Splits at the first colon, so a value such as "a:80" keeps its own. */
    const uint8_t *colon = memchr(line.ptr, ':', line.len);
    if (colon == NULL) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Invalid incoming header, missing colon.", decoder->logging_id);
        goto on_bad_header;
    }
    struct tazu_byte_cursor name = tazu_byte_cursor_from_array(line.ptr, (size_t)(colon - line.ptr));
    /* The 1 subtracted is the colon: for "Host: a" the length is 7 - 4 - 1 = 2, and trimming then
       leaves "a". */
    struct tazu_byte_cursor value = tazu_byte_cursor_from_array(colon + 1, line.len - name.len - 1);
    value = tazu_strutil_trim_http_whitespace(value);
    if (!tazu_strutil_is_http_token(name)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Invalid incoming header, bad name.", decoder->logging_id);
        goto on_bad_header;
    }
    if (!tazu_strutil_is_http_field_value(value)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Invalid incoming header, bad value.", decoder->logging_id);
        goto on_bad_header;
    }

    struct tazu_h1_decoded_header header = {
        .name = tazu_http_str_to_header_name(name),
        .name_data = name,
        .value_data = value,
    };
    if (header.name == TAZU_HTTP_HEADER_CONTENT_LENGTH) {
        if (s_process_content_length(decoder, value)) {
            return -1;
        }
    } else if (header.name == TAZU_HTTP_HEADER_TRANSFER_ENCODING) {
        if (s_process_transfer_encoding(decoder, value)) {
            return -1;
        }
    }
    /* The header's cursors point into the current line and must be copied if they are to be kept. */
    return decoder->vtable.on_header(&header, decoder->user_data);

on_bad_header:
    TAZU_LOGF_DEBUG(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Bad header is: '" TAZU_PRI_BYTES "'",
        decoder->logging_id,
        TAZU_BYTE_CURSOR_PRI(line));
    return s_reject();
}

/* Passes on body bytes as they come, without collecting them, so on_body may run many times for
   one message. */
static int s_state_unchunked_body(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor *input) {
    uint64_t owed = decoder->content_length - decoder->content_processed;
    /* With a length of 10, 4 bytes already processed and 9 available, 6 are taken and 3 stay for
       the next message. The cast cannot lose bits, since owed is then no larger than input->len. */
    size_t take = input->len < owed ? input->len : (size_t)owed;
    struct tazu_byte_cursor body = tazu_byte_cursor_advance(input, take);
    decoder->content_processed += take;
    bool finished = decoder->content_processed == decoder->content_length;
    /* The flag is true on the call that delivers the last byte, so no extra empty call follows. */
    if (decoder->vtable.on_body(&body, finished, decoder->user_data)) {
        return -1;
    }
    return finished ? s_mark_done(decoder) : 0;
}

/* Passes false because more bytes may still come; tazu_h1_decode_end_of_input makes the closing
   call. */
static int s_state_body_to_end_of_input(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor *input) {
    struct tazu_byte_cursor body = tazu_byte_cursor_advance(input, input->len);
    return decoder->vtable.on_body(&body, false, decoder->user_data);
}

/* Reads the hexadecimal size that opens a chunk, and chooses between chunk data and, for size 0,
   the trailers. */
static int s_linestate_chunk_size(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor line) {
    struct tazu_byte_cursor size_text = line;
    struct tazu_byte_cursor extensions = {0};
    const uint8_t *semicolon = line.len > 0 ? memchr(line.ptr, ';', line.len) : NULL;
    if (semicolon != NULL) {
        /* "1a;name=v" gives a size text of "1a", which is 26 bytes, and "name=v" as the
           extensions. */
        size_text.len = (size_t)(semicolon - line.ptr);
        extensions = tazu_byte_cursor_from_array(semicolon + 1, line.len - size_text.len - 1);
    }
    if (tazu_byte_cursor_utf8_parse_u64_hex(size_text, &decoder->chunk_size)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Failed to parse size of incoming chunk.", decoder->logging_id);
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Bad chunk size is: '" TAZU_PRI_BYTES "'",
            decoder->logging_id,
            TAZU_BYTE_CURSOR_PRI(size_text));
        return s_reject();
    }
    /* Extensions are ignored, but a CR, LF or other control byte in them could end the line for another reader. */
    if (!tazu_strutil_is_http_reason_phrase(extensions)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Incoming chunk is invalid, bad chunk extension.", decoder->logging_id);
        TAZU_LOGF_DEBUG(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Bad chunk line is: '" TAZU_PRI_BYTES "'",
            decoder->logging_id,
            TAZU_BYTE_CURSOR_PRI(line));
        return s_reject();
    }
    decoder->chunk_processed = 0;
    /* The zero-size chunk has no data and no terminator line of its own; trailers or the final
       empty line follow directly. */
    if (decoder->chunk_size == 0) {
        struct tazu_byte_cursor empty = {0};
        /* Tells the owner that the body is complete before any trailer is reported, so on_header
           can still be called after this. */
        if (decoder->vtable.on_body(&empty, true, decoder->user_data)) {
            return -1;
        }
        decoder->doing_trailers = true;
        decoder->header_block = TAZU_HTTP_HEADER_BLOCK_TRAILING;
        /* Trailers go through the same handler as the head and still count toward the same header
           block limit. */
        s_set_line_state(decoder, s_linestate_header);
        return 0;
    }
    decoder->run_state = s_state_chunk;
    return 0;
}

/* Entered only for a chunk of at least one byte. It can run several times when the chunk arrives
   in pieces. */
static int s_state_chunk(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor *input) {
    uint64_t owed = decoder->chunk_size - decoder->chunk_processed;
    size_t take = input->len < owed ? input->len : (size_t)owed;
    struct tazu_byte_cursor body = tazu_byte_cursor_advance(input, take);
    decoder->chunk_processed += take;
    /* The flag stays false even for a chunk's last byte, because only the zero-size chunk shows
       that the body has ended. */
    if (decoder->vtable.on_body(&body, false, decoder->user_data)) {
        return -1;
    }
    if (decoder->chunk_processed == decoder->chunk_size) {
        s_set_line_state(decoder, s_linestate_chunk_terminator);
    }
    return 0;
}

/* Chunk data must be followed directly by CR LF, which shows up here as an empty line. Anything
   else means the data did not match the announced size. */
static int s_linestate_chunk_terminator(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor line) {
    if (line.len != 0) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p: Incoming chunk is invalid, does not end with CRLF.", decoder->logging_id);
        return s_reject();
    }
    s_set_line_state(decoder, s_linestate_chunk_size);
    return 0;
}

/* Returns NULL if the scratch buffer cannot be set up. The zeroed allocation leaves
   failure_error_code at 0, so the decoder starts out usable. */
struct tazu_h1_decoder *tazu_h1_decoder_new(const struct tazu_h1_decoder_params *params) {
    struct tazu_h1_decoder *decoder = tazu_mem_calloc(params->alloc, 1, sizeof(*decoder));
    decoder->alloc = params->alloc;
    decoder->user_data = params->user_data;
    decoder->vtable = params->vtable;
    decoder->is_decoding_requests = params->is_decoding_requests;
    size_t scratch = params->scratch_space_initial_size;
    /* An initial size above the longest line allowed would be wasted, so it is cut to that limit. */
    if (scratch > S_SCRATCH_LIMIT) {
        scratch = S_SCRATCH_LIMIT;
    }
    if (tazu_byte_buf_init(&decoder->scratch_space, params->alloc, scratch)) {
        tazu_mem_release(params->alloc, decoder);
        return NULL;
    }
    /* Has to come after is_decoding_requests is set, since that decides which start line is
       expected first. */
    s_reset_state(decoder);
    return decoder;
}

/* Accepts NULL. The buffer is cleaned up first because it is reached through the decoder. */
void tazu_h1_decoder_destroy(struct tazu_h1_decoder *decoder) {
    if (decoder == NULL) {
        return;
    }
    tazu_byte_buf_clean_up(&decoder->scratch_space);
    tazu_mem_release(decoder->alloc, decoder);
}

/* Records the error that stopped decoding. If a callback failed without raising one, a protocol
   error takes its place, since a code of 0 would leave the decoder looking healthy. */
static int s_fail(struct tazu_h1_decoder *decoder) {
    int error = tazu_last_error();
    decoder->failure_error_code = error != 0 ? error : TAZU_ERROR_HTTP_PROTOCOL_ERROR;
    return tazu_raise_error(decoder->failure_error_code);
}

/* Decodes at most one message per call. On success, data is advanced past the bytes used, and
   bytes of a following message may remain, so the caller calls again while any are left. */
int tazu_h1_decode(struct tazu_h1_decoder *decoder, struct tazu_byte_cursor *data) {
    if (decoder->failure_error_code != 0) {
        return tazu_raise_error(decoder->failure_error_code);
    }
    struct tazu_byte_cursor backup = *data;
    while (true) {
        /* Tested before the empty-input check, so a message that ends exactly with the input is
           reset in this call and not left pending. */
        if (decoder->is_done) {
            s_reset_state(decoder);
            return 0;
        }
        if (data->len == 0) {
            return 0;
        }
        /* A failure puts the caller's cursor back to where it was at the start of the call,
           although callbacks may already have run for earlier parts of that input. */
        if (decoder->run_state(decoder, data)) {
            *data = backup;
            return s_fail(decoder);
        }
    }
}

/* Called when no more bytes will come. Depending on the state, this finishes a body that runs to
   the end, changes nothing of note between messages, or fails. */
int tazu_h1_decode_end_of_input(struct tazu_h1_decoder *decoder) {
    if (decoder->failure_error_code != 0) {
        return tazu_raise_error(decoder->failure_error_code);
    }
    if (decoder->reading_to_end_of_input) {
        struct tazu_byte_cursor empty = {0};
        /* The empty call carries the final flag that s_state_body_to_end_of_input could not give,
           and on_done runs only if it succeeds. */
        if (decoder->vtable.on_body(&empty, true, decoder->user_data) || s_mark_done(decoder)) {
            return s_fail(decoder);
        }
        s_reset_state(decoder);
        return 0;
    }
    /* True only when not a single byte of a new message has been seen; a stored piece of a start
       line already counts as being inside one. */
    bool at_start = decoder->run_state == s_state_getline &&
                    (decoder->process_line == s_linestate_request || decoder->process_line == s_linestate_response) &&
                    decoder->scratch_space.len == 0;
    if (decoder->is_done || at_start) {
        s_reset_state(decoder);
        return 0;
    }
    TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=%p: Input ended inside a message.", decoder->logging_id);
    /* Covers a cut in the head, in a body of known length, or in a chunked body before its final
       empty line. */
    tazu_raise_error(TAZU_ERROR_HTTP_CONNECTION_CLOSED);
    return s_fail(decoder);
}

/* Flags gathered so far: complete once the head has been read, and back to 0 after the message is
   reset. */
int tazu_h1_decoder_get_encoding_flags(const struct tazu_h1_decoder *decoder) {
    return decoder->transfer_encoding;
}

/* A result of 0 stands both for an absent header and for an explicit length of 0. */
uint64_t tazu_h1_decoder_get_content_length(const struct tazu_h1_decoder *decoder) {
    return decoder->content_length;
}

/* Covers the owner's setting and status 304. For 1xx and 204 the result stays false unless the
   owner has set the flag. */
bool tazu_h1_decoder_get_body_headers_ignored(const struct tazu_h1_decoder *decoder) {
    return decoder->body_headers_ignored || decoder->status_ignores_body;
}

/* Starts as the main block for each message, and changes on a 1xx status or after the zero-size
   chunk. */
enum tazu_http_header_block tazu_h1_decoder_get_header_block(const struct tazu_h1_decoder *decoder) {
    return decoder->header_block;
}

/* While this is true, tazu_h1_decode takes all input as body, so no further message can follow on
   the connection. */
bool tazu_h1_decoder_is_reading_to_end_of_input(const struct tazu_h1_decoder *decoder) {
    return decoder->reading_to_end_of_input;
}

/* Used only in log lines, and kept across messages until it is set again. */
void tazu_h1_decoder_set_logging_id(struct tazu_h1_decoder *decoder, const void *id) {
    decoder->logging_id = id;
}

/* Has to be set for each message it applies to, before the empty line that ends the head, because
   s_reset_state clears it and s_end_of_head reads it. */
void tazu_h1_decoder_set_body_headers_ignored(struct tazu_h1_decoder *decoder, bool body_headers_ignored) {
    decoder->body_headers_ignored = body_headers_ignored;
}
