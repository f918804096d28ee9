/*
 * Turns HTTP/1.1 requests and responses into wire bytes, stopping when the caller's output buffer
 * fills and resuming on the next call. A message is validated first and its whole head rendered
 * into one exactly sized buffer; it is then attached to an encoder, and repeated process calls run
 * a table of state functions over head, body and trailer. The body comes from a stream of declared
 * length, from a stream cut into chunks while it is read, or from a borrowed list of prepared
 * chunks. The states share progress_bytes, which counts within the current piece. The encoder
 * borrows the message, so its owner cleans it up.
 */
#include "private/h1_encoder.h"

#include "private/http_impl.h"
#include "private/strutil.h"

#include <tazu/common/allocator.h>
#include <tazu/common/logging.h>
#include <tazu/common/math.h>
#include <tazu/common/zero.h>
#include <tazu/io/stream.h>

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

/* The level is pasted onto the macro name, so it has to be a bare word such as ERROR or TRACE. The
   text is passed as an argument and not as the format, so a percent sign in it is harmless. */
#define S_ENCODER_LOG(level, encoder, text)                                                                            \
    TAZU_LOGF_##level(TAZU_LS_HTTP_STREAM, "id=%p: %s", (void *)(encoder)->current_stream, (text))

/* A chunked body stream needs room for the size field, some data and the CR LF. */
#define S_MIN_CHUNKED_STREAM_SPACE 128
/* Eight hexadecimal digits and CR LF in front, CR LF behind. */
#define S_CHUNK_PREFIX_SIZE 10
#define S_CHUNK_SUFFIX_SIZE 2
/* Sixteen hexadecimal digits, CR LF and one spare byte for the formatter's terminator. */
#define S_CHUNK_LINE_BASE_SIZE 19

static const struct tazu_byte_cursor s_crlf = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("\r\n");
/* This is just the size line of the closing chunk. The blank line that ends the body comes from
   the trailer state, because trailer fields may stand between the two. */
static const struct tazu_byte_cursor s_last_chunk = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("0\r\n");

/* ---- checking and rendering the head ---- */

static int s_scan_outgoing_headers(
    struct tazu_h1_encoder_message *encoder_message,
    const struct tazu_http_message *message,
    size_t *out_header_lines_len,
    bool body_headers_ignored,
    bool body_headers_forbidden) {

    /* One pass both validates the headers and counts the bytes that s_write_header_lines will
       later produce. The raw value length is counted, not the trimmed one, because the raw value
       is what gets written. The line "Host: abc" takes 4 + 3 + 4 = 11 bytes, the last 4 being
       colon, space, CR and LF. */
    size_t total = 0;
    bool has_content_length_header = false;
    bool has_transfer_encoding_header = false;
    const struct tazu_http_headers *headers = tazu_http_message_get_const_headers(message);
    size_t count = tazu_http_headers_count(headers);

    for (size_t i = 0; i < count; ++i) {
        struct tazu_http_header header;
        tazu_http_headers_get_index(headers, i, &header);
        if (!tazu_strutil_is_http_token(header.name)) {
            TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Header name is invalid");
            return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_NAME);
        }
        struct tazu_byte_cursor value = tazu_strutil_trim_http_whitespace(header.value);
        if (!tazu_strutil_is_http_field_value(value)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=static: Header '" TAZU_PRI_BYTES "' has invalid value",
                TAZU_BYTE_CURSOR_PRI(header.name));
            return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
        }

        switch (tazu_http_str_to_header_name(header.name)) {
            case TAZU_HTTP_HEADER_CONNECTION:
                if (tazu_byte_cursor_eq_c_str(&value, "close")) {
                    /* The flag is only recorded here; the states encode the message the same way
                       with or without it. */
                    encoder_message->has_connection_close_header = true;
                }
                break;
            case TAZU_HTTP_HEADER_CONTENT_LENGTH:
                /* Presence is tracked apart from the parsed value, since a content_length of 0
                   could mean either "Content-Length: 0" or no such header. */
                has_content_length_header = true;
                if (tazu_byte_cursor_utf8_parse_u64(value, &encoder_message->content_length)) {
                    TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Invalid Content-Length");
                    return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
                }
                break;
            case TAZU_HTTP_HEADER_TRANSFER_ENCODING: {
                has_transfer_encoding_header = true;
                if (value.len == 0) {
                    TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Transfer-Encoding must include a valid value");
                    return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
                }
                struct tazu_byte_cursor split = {0};
                /* For "gzip, chunked" the first item passes and the second sets the flag. For
                   "chunked, gzip" the flag is already set when gzip comes up, so the header is
                   refused: chunked has to be the last coding. */
                while (tazu_byte_cursor_next_split(&value, ',', &split)) {
                    struct tazu_byte_cursor coding = tazu_strutil_trim_http_whitespace(split);
                    if (coding.len == 0) {
                        TAZU_LOGF_ERROR(
                            TAZU_LS_HTTP_STREAM,
                            "id=static: Transfer-Encoding header whitespace only comma delimited header value");
                        return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
                    }
                    /* The flag lives in the message and not in this loop, so the rule also spans
                       several Transfer-Encoding headers: once one of them has named chunked, no
                       later one may add a coding. */
                    if (encoder_message->has_chunked_encoding_header) {
                        TAZU_LOGF_ERROR(
                            TAZU_LS_HTTP_STREAM, "id=static: Transfer-Encoding header must end with \"chunked\"");
                        return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
                    }
                    if (tazu_byte_cursor_eq_c_str(&coding, "chunked")) {
                        encoder_message->has_chunked_encoding_header = true;
                    }
                }
                break;
            }
            default:
                break;
        }

        /* The leading 4 is the number of addends and must change with them. The literal is cast
           because a variadic argument is not converted to size_t by itself. */
        if (tazu_add_size_checked_varargs(4, &total, total, header.name.len, header.value.len, (size_t)4)) {
            return -1;
        }
    }

    /* This has to wait until the loop is over, because the codings may be spread over several
       headers and chunked may come in the last one. */
    if (has_transfer_encoding_header && !encoder_message->has_chunked_encoding_header) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Transfer-Encoding header must include \"chunked\"");
        return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
    }
    /* Two framings would leave the receiver to guess where the body ends. The pair is refused even
       when the length is 0. */
    if (encoder_message->has_chunked_encoding_header && has_content_length_header) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=static: Both Content-Length and Transfer-Encoding are set. Only one may be used");
        return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_FIELD);
    }
    /* This test has to come before the branch for ignored headers, which clears content_length and
       would hide a positive value when both flags are set. */
    if (body_headers_forbidden && (encoder_message->content_length > 0 || has_transfer_encoding_header)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=static: Transfer-Encoding or Content-Length headers may not be present in such a message");
        return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_FIELD);
    }
    /* With both fields cleared, s_state_head goes straight to DONE, even when a body stream is
       set. */
    if (body_headers_ignored) {
        /* The fields still go out; the body does not. */
        encoder_message->content_length = 0;
        encoder_message->has_chunked_encoding_header = false;
    }

    struct tazu_input_stream *body = tazu_http_message_get_body_stream(message);
    /* A chunked message may lack a body stream, because its chunks can come from the pending list.
       A positive length has no such second source. */
    if (encoder_message->content_length > 0 && body == NULL) {
        return tazu_raise_error(TAZU_ERROR_HTTP_MISSING_BODY_STREAM);
    }
    if (body != NULL && !body_headers_ignored && !encoder_message->has_chunked_encoding_header &&
        encoder_message->content_length == 0) {
        /* Neither a length nor chunked coding would carry this body: it would silently stay unsent. */
        int64_t length = 0;
        int error = tazu_last_error();
        /* An empty stream is let through, as nothing of it would be lost. A stream that cannot
           tell its length is refused like one with data. */
        if (tazu_input_stream_get_length(body, &length) || length != 0) {
            tazu_restore_error(error);
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=static: Body stream given without Content-Length or chunked Transfer-Encoding");
            return tazu_raise_error(TAZU_ERROR_HTTP_INVALID_BODY_STREAM);
        }
    }

    *out_header_lines_len = total;
    return 0;
}

/* Shared by heads and trailers; the blank line after the last header is left to the caller. The
   write results are not looked at, so dst must have been sized from the same headers, with 4 extra
   bytes for each line. */
static void s_write_header_lines(struct tazu_byte_buf *dst, const struct tazu_http_headers *headers) {
    size_t count = tazu_http_headers_count(headers);
    for (size_t i = 0; i < count; ++i) {
        struct tazu_http_header header;
        tazu_http_headers_get_index(headers, i, &header);
        tazu_byte_buf_write_from_whole_cursor(dst, header.name);
        tazu_byte_buf_write(dst, (const uint8_t *)": ", 2);
        tazu_byte_buf_write_from_whole_cursor(dst, header.value);
        tazu_byte_buf_write_from_whole_cursor(dst, s_crlf);
    }
}

/* Takes a reference of its own, so the body stream stays usable after the source message is gone;
   tazu_h1_encoder_message_clean_up gives it back. Both init functions call this last, so a failed
   init holds no reference. */
static void s_take_body(struct tazu_h1_encoder_message *message, const struct tazu_http_message *source) {
    struct tazu_input_stream *body = tazu_http_message_get_body_stream(source);
    message->body = body != NULL ? tazu_input_stream_acquire(body) : NULL;
}

/* Checks the request line and headers, renders the complete head and then takes the body stream.
   The chunk list is only borrowed and has to outlive the message's use; it is read when the
   message is chunked but has no body stream. On failure the message is left zeroed, so the caller
   has nothing to release. */
int tazu_h1_encoder_message_init_from_request(
    struct tazu_h1_encoder_message *message,
    struct tazu_allocator *allocator,
    const struct tazu_http_message *request,
    struct tazu_linked_list *pending_chunk_list) {

    /* Zeroing comes before the first check, because each goto to on_error runs the clean-up over
       whatever has been filled in so far. */
    TAZU_ZERO_STRUCT(*message);
    message->pending_chunk_list = pending_chunk_list;

    struct tazu_byte_cursor method;
    if (tazu_http_message_get_request_method(request, &method)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Request method not set");
        tazu_raise_error(TAZU_ERROR_HTTP_INVALID_METHOD);
        goto on_error;
    }
    /* Method and path are pasted between single spaces in the request line, so a stray separator
       in either would change how the receiver splits that line. */
    if (!tazu_strutil_is_http_token(method)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Request method is invalid");
        tazu_raise_error(TAZU_ERROR_HTTP_INVALID_METHOD);
        goto on_error;
    }
    struct tazu_byte_cursor path;
    if (tazu_http_message_get_request_path(request, &path)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Request path not set");
        tazu_raise_error(TAZU_ERROR_HTTP_INVALID_PATH);
        goto on_error;
    }
    if (!tazu_strutil_is_http_request_target(path)) {
        TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Request path is invalid");
        tazu_raise_error(TAZU_ERROR_HTTP_INVALID_PATH);
        goto on_error;
    }

    size_t header_lines_len = 0;
    if (s_scan_outgoing_headers(message, request, &header_lines_len, false, false)) {
        goto on_error;
    }

    static const struct tazu_byte_cursor version = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("HTTP/1.1");
    /* method SP path SP version CRLF headers CRLF */
    size_t head_size = 0;
    /* The final 4 covers the CR LF of the request line and that of the blank line. "GET /
       HTTP/1.1" without headers needs 3 + 1 + 1 + 1 + 8 + 0 + 4 = 18 bytes. */
    if (tazu_add_size_checked_varargs(
            7, &head_size, method.len, (size_t)1, path.len, (size_t)1, version.len, header_lines_len, (size_t)4)) {
        goto on_error;
    }
    tazu_byte_buf_init(&message->outgoing_head_buf, allocator, head_size);
    struct tazu_byte_buf *head = &message->outgoing_head_buf;
    tazu_byte_buf_write_from_whole_cursor(head, method);
    tazu_byte_buf_write_u8(head, ' ');
    tazu_byte_buf_write_from_whole_cursor(head, path);
    tazu_byte_buf_write_u8(head, ' ');
    tazu_byte_buf_write_from_whole_cursor(head, version);
    tazu_byte_buf_write_from_whole_cursor(head, s_crlf);
    s_write_header_lines(head, tazu_http_message_get_const_headers(request));
    tazu_byte_buf_write_from_whole_cursor(head, s_crlf);
    /* Ties the size sum above to the writes: anything added to the head has to be added in both
       places, or this fires in builds that keep assertions. */
    TAZU_ASSERT(head->len == head->capacity);

    s_take_body(message, request);
    return 0;

on_error:
    tazu_h1_encoder_message_clean_up(message);
    return -1;
}

/* Works like the request variant, with a status line in front. The caller sets
   body_headers_ignored when the headers describe a body that is not to be sent, as in the answer
   to a HEAD request. */
int tazu_h1_encoder_message_init_from_response(
    struct tazu_h1_encoder_message *message,
    struct tazu_allocator *allocator,
    const struct tazu_http_message *response,
    bool body_headers_ignored,
    struct tazu_linked_list *pending_chunk_list) {

    TAZU_ZERO_STRUCT(*message);
    message->pending_chunk_list = pending_chunk_list;

    int status = 0;
    if (tazu_http_message_get_response_status(response, &status)) {
        tazu_raise_error(TAZU_ERROR_HTTP_INVALID_STATUS_CODE);
        goto on_error;
    }
    /* A 304 may carry the Content-Length of the content it leaves out. With "Content-Length: 500"
       the header goes out unchanged, content_length becomes 0 and encoding ends after the head. */
    body_headers_ignored |= status == 304;
    /* Responses with 1xx or 204 have no body in HTTP, so headers that announce one are an error
       here and are not merely ignored. */
    bool body_headers_forbidden = status == 204 || (status >= 100 && status < 200);

    size_t header_lines_len = 0;
    if (s_scan_outgoing_headers(message, response, &header_lines_len, body_headers_ignored, body_headers_forbidden)) {
        goto on_error;
    }

    static const struct tazu_byte_cursor version = TAZU_BYTE_CURSOR_INIT_FROM_LITERAL("HTTP/1.1");
    char status_digits[4];
    /* The format pads to at least three characters and the buffer has room for three plus the
       terminator, so there are exactly three to copy, matching the fixed 3 in the size sum. */
    snprintf(status_digits, sizeof(status_digits), "%03d", status);
    struct tazu_byte_cursor status_text = tazu_byte_cursor_from_c_str(tazu_http_status_text(status));
    /* version SP status SP text CRLF headers CRLF */
    size_t head_size = 0;
    /* The space after the status counts even when the text is empty, because it is part of the
       status line. With the text "OK" and no headers the sum is 8 + 1 + 3 + 1 + 2 + 0 + 4 = 19. */
    if (tazu_add_size_checked_varargs(
            7,
            &head_size,
            version.len,
            (size_t)1,
            (size_t)3,
            (size_t)1,
            status_text.len,
            header_lines_len,
            (size_t)4)) {
        goto on_error;
    }
    tazu_byte_buf_init(&message->outgoing_head_buf, allocator, head_size);
    struct tazu_byte_buf *head = &message->outgoing_head_buf;
    tazu_byte_buf_write_from_whole_cursor(head, version);
    tazu_byte_buf_write_u8(head, ' ');
    tazu_byte_buf_write(head, (const uint8_t *)status_digits, 3);
    tazu_byte_buf_write_u8(head, ' ');
    tazu_byte_buf_write_from_whole_cursor(head, status_text);
    tazu_byte_buf_write_from_whole_cursor(head, s_crlf);
    s_write_header_lines(head, tazu_http_message_get_const_headers(response));
    tazu_byte_buf_write_from_whole_cursor(head, s_crlf);
    TAZU_ASSERT(head->len == head->capacity);

    s_take_body(message, response);
    return 0;

on_error:
    tazu_h1_encoder_message_clean_up(message);
    return -1;
}

/* Also runs on half-built messages, where body and trailer are still NULL, and after s_state_head
   has already cleaned the head buffer. Chunks on the pending list are not touched, since the list
   belongs to whoever passed it in. */
void tazu_h1_encoder_message_clean_up(struct tazu_h1_encoder_message *message) {
    tazu_input_stream_release(message->body);
    tazu_byte_buf_clean_up(&message->outgoing_head_buf);
    tazu_h1_trailer_destroy(message->trailer);
    TAZU_ZERO_STRUCT(*message);
}

/* ---- chunks and trailers ---- */

struct tazu_h1_chunk *
tazu_h1_chunk_new(struct tazu_allocator *allocator, const struct tazu_http1_chunk_options *options) {
    /* Unlike the head, this is an upper bound, as sixteen digits are reserved whatever the size. A
       chunk of 26 bytes with the extension a=b reserves 19 + 1 + 1 + 2 = 23 bytes, while "1A;a=b"
       and CR LF fill 8. The 2 for each extension pays for the semicolon and the equals sign. */
    size_t line_size = S_CHUNK_LINE_BASE_SIZE;
    for (size_t i = 0; i < options->num_extensions; ++i) {
        const struct tazu_http1_chunk_extension *extension = &options->extensions[i];
        /* They go onto the wire as they are: a CR or LF in them would start a line of the caller's choosing. */
        if (!tazu_strutil_is_http_token(extension->key) || !tazu_strutil_is_http_reason_phrase(extension->value)) {
            TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Chunk extension is invalid");
            tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
            return NULL;
        }
        if (tazu_add_size_checked_varargs(
                4, &line_size, line_size, extension->key.len, extension->value.len, (size_t)2)) {
            return NULL;
        }
    }

    /* Nothing is allocated until all extensions have passed, so the failing returns above have
       nothing to free. */
    struct tazu_h1_chunk *chunk = tazu_mem_calloc(allocator, 1, sizeof(*chunk));
    chunk->allocator = allocator;
    /* A NULL stream is accepted here. It suits a chunk of size 0, whose body is skipped; with a
       positive size s_state_chunk_body reports the error when the chunk's turn comes. */
    chunk->data = options->chunk_data != NULL ? tazu_input_stream_acquire(options->chunk_data) : NULL;
    chunk->data_size = options->chunk_data_size;
    chunk->on_complete = options->on_complete;
    chunk->user_data = options->user_data;
    tazu_byte_buf_init(&chunk->chunk_line, allocator, line_size);

    char size_digits[S_CHUNK_LINE_BASE_SIZE];
    /* The digits are not padded here, unlike in the streamed chunks, because the size is known
       before anything is written. The largest 64-bit value takes sixteen digits, so the result
       fits and is not cut. */
    int digits = snprintf(size_digits, sizeof(size_digits), "%" PRIX64, options->chunk_data_size);
    tazu_byte_buf_write(&chunk->chunk_line, (const uint8_t *)size_digits, (size_t)digits);
    for (size_t i = 0; i < options->num_extensions; ++i) {
        tazu_byte_buf_write_u8(&chunk->chunk_line, ';');
        tazu_byte_buf_write_from_whole_cursor(&chunk->chunk_line, options->extensions[i].key);
        tazu_byte_buf_write_u8(&chunk->chunk_line, '=');
        tazu_byte_buf_write_from_whole_cursor(&chunk->chunk_line, options->extensions[i].value);
    }
    tazu_byte_buf_write_from_whole_cursor(&chunk->chunk_line, s_crlf);
    return chunk;
}

/* Frees the chunk without calling on_complete. Where the user is owed a completion,
   tazu_h1_chunk_complete_and_destroy has to be used instead. */
void tazu_h1_chunk_destroy(struct tazu_h1_chunk *chunk) {
    if (chunk == NULL) {
        return;
    }
    tazu_input_stream_release(chunk->data);
    tazu_byte_buf_clean_up(&chunk->chunk_line);
    tazu_mem_release(chunk->allocator, chunk);
}

/* Callback and user data are copied out first, because the chunk is freed before the callback
   runs. User code therefore runs when the chunk and its stream reference are already gone. An
   error_code of 0 reports success. */
void tazu_h1_chunk_complete_and_destroy(
    struct tazu_h1_chunk *chunk, struct tazu_http_stream *http_stream, int error_code) {
    tazu_http1_stream_write_chunk_complete_fn *on_complete = chunk->on_complete;
    void *user_data = chunk->user_data;
    tazu_h1_chunk_destroy(chunk);
    if (on_complete != NULL) {
        on_complete(http_stream, error_code, user_data);
    }
}

/* Names the headers that are refused in a trailer, among them those that frame the message, direct
   it, authenticate it or tell how to read its content: a receiver needs these before the body. A
   name that is not listed is allowed. */
static bool s_is_forbidden_trailer(enum tazu_http_header_name name) {
    switch (name) {
        case TAZU_HTTP_HEADER_CONTENT_LENGTH:
        case TAZU_HTTP_HEADER_EXPECT:
        case TAZU_HTTP_HEADER_TRANSFER_ENCODING:
        case TAZU_HTTP_HEADER_COOKIE:
        case TAZU_HTTP_HEADER_SET_COOKIE:
        case TAZU_HTTP_HEADER_HOST:
        case TAZU_HTTP_HEADER_CACHE_CONTROL:
        case TAZU_HTTP_HEADER_MAX_FORWARDS:
        case TAZU_HTTP_HEADER_PRAGMA:
        case TAZU_HTTP_HEADER_RANGE:
        case TAZU_HTTP_HEADER_TE:
        case TAZU_HTTP_HEADER_CONTENT_ENCODING:
        case TAZU_HTTP_HEADER_CONTENT_TYPE:
        case TAZU_HTTP_HEADER_CONTENT_RANGE:
        case TAZU_HTTP_HEADER_TRAILER:
        case TAZU_HTTP_HEADER_WWW_AUTHENTICATE:
        case TAZU_HTTP_HEADER_AUTHORIZATION:
        case TAZU_HTTP_HEADER_PROXY_AUTHENTICATE:
        case TAZU_HTTP_HEADER_PROXY_AUTHORIZATION:
        case TAZU_HTTP_HEADER_AGE:
        case TAZU_HTTP_HEADER_EXPIRES:
        case TAZU_HTTP_HEADER_DATE:
        case TAZU_HTTP_HEADER_LOCATION:
        case TAZU_HTTP_HEADER_RETRY_AFTER:
        case TAZU_HTTP_HEADER_VARY:
        case TAZU_HTTP_HEADER_WARNING:
            return true;
        default:
            return false;
    }
}

struct tazu_h1_trailer *
tazu_h1_trailer_new(struct tazu_allocator *allocator, const struct tazu_http_headers *trailing_headers) {
    /* A trailer without headers comes out as a bare CR LF, the same bytes s_state_chunk_trailer
       writes when there is no trailer. With "Etag: 42" the sum is 2 + 4 + 2 + 4 = 12, which the
       writes below fill exactly. */
    size_t total = 2; /* the final CR LF */
    size_t count = tazu_http_headers_count(trailing_headers);
    for (size_t i = 0; i < count; ++i) {
        struct tazu_http_header header;
        tazu_http_headers_get_index(trailing_headers, i, &header);
        if (!tazu_strutil_is_http_token(header.name)) {
            TAZU_LOGF_ERROR(TAZU_LS_HTTP_STREAM, "id=static: Header name is invalid");
            tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_NAME);
            return NULL;
        }
        if (!tazu_strutil_is_http_field_value(tazu_strutil_trim_http_whitespace(header.value))) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=static: Header '" TAZU_PRI_BYTES "' has invalid value",
                TAZU_BYTE_CURSOR_PRI(header.name));
            tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
            return NULL;
        }
        if (s_is_forbidden_trailer(tazu_http_str_to_header_name(header.name))) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=static: Trailing Header '" TAZU_PRI_BYTES "' has invalid value",
                TAZU_BYTE_CURSOR_PRI(header.name));
            tazu_raise_error(TAZU_ERROR_HTTP_INVALID_HEADER_FIELD);
            return NULL;
        }
        if (tazu_add_size_checked_varargs(4, &total, total, header.name.len, header.value.len, (size_t)4)) {
            return NULL;
        }
    }
    struct tazu_h1_trailer *trailer = tazu_mem_calloc(allocator, 1, sizeof(*trailer));
    trailer->allocator = allocator;
    tazu_byte_buf_init(&trailer->trailer_data, allocator, total);
    s_write_header_lines(&trailer->trailer_data, trailing_headers);
    tazu_byte_buf_write_from_whole_cursor(&trailer->trailer_data, s_crlf);
    return trailer;
}

/* NULL has to be accepted, because the message clean-up passes its trailer field whether or not a
   trailer was ever set. */
void tazu_h1_trailer_destroy(struct tazu_h1_trailer *trailer) {
    if (trailer == NULL) {
        return;
    }
    tazu_byte_buf_clean_up(&trailer->trailer_data);
    tazu_mem_release(trailer->allocator, trailer);
}

/* ---- the encoder ---- */

void tazu_h1_encoder_init(struct tazu_h1_encoder *encoder, struct tazu_allocator *allocator) {
    /* A NULL message is what marks the encoder as idle. */
    TAZU_ZERO_STRUCT(*encoder);
    encoder->allocator = allocator;
}

/* Merely forgets what was attached. A message still in progress remains for its owner to clean up,
   and its pending chunks get no completion from here. */
void tazu_h1_encoder_clean_up(struct tazu_h1_encoder *encoder) {
    TAZU_ZERO_STRUCT(*encoder);
}

/* Attaches the message without copying it, so it has to stay at its address until encoding is
   done. No byte is written before the first call to tazu_h1_encoder_process. */
int tazu_h1_encoder_start_message(
    struct tazu_h1_encoder *encoder, struct tazu_h1_encoder_message *message, struct tazu_http_stream *stream) {
    /* State, progress and current chunk describe a single message, so a second one has to wait
       until s_state_done clears the pointer. */
    if (encoder->message != NULL) {
        S_ENCODER_LOG(ERROR, encoder, "Attempting to start new request while previous request is in progress.");
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    encoder->current_stream = stream;
    encoder->message = message;
    encoder->state = TAZU_H1_ENCODER_STATE_INIT;
    encoder->progress_bytes = 0;
    encoder->chunk_count = 0;
    encoder->current_chunk = NULL;
    return 0;
}

bool tazu_h1_encoder_is_message_in_progress(const struct tazu_h1_encoder *encoder) {
    return encoder->message != NULL;
}

/* True when a further process call would achieve nothing until a chunk is added to the list. The
   state has to be tested first: a finished encoder has a NULL message, and s_state_done leaves it
   in INIT, so the list is not looked at. */
bool tazu_h1_encoder_is_waiting_for_chunks(const struct tazu_h1_encoder *encoder) {
    return encoder->state == TAZU_H1_ENCODER_STATE_CHUNK_NEXT &&
           tazu_linked_list_empty(encoder->message->pending_chunk_list);
}

/* The reset belongs to the switch: with a stale count, s_write_piece would skip that many bytes at
   the start of the next piece. */
static void s_switch_state(struct tazu_h1_encoder *encoder, enum tazu_h1_encoder_state state) {
    encoder->state = state;
    encoder->progress_bytes = 0;
}

/* Copies what is left of |piece| from progress_bytes on; true once nothing is left. */
static bool
s_write_piece(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst, const struct tazu_byte_buf *piece) {
    struct tazu_byte_cursor rest = tazu_byte_cursor_from_buf(piece);
    /* With a piece of 50 bytes and room for 20, the first call writes 20 and returns false; the
       next one skips those 20, writes the other 30 if there is room, and returns true. */
    tazu_byte_cursor_advance(&rest, (size_t)encoder->progress_bytes);
    struct tazu_byte_cursor written = tazu_byte_buf_write_to_capacity(dst, &rest);
    encoder->progress_bytes += written.len;
    return rest.len == 0;
}

/* Streams up to |total_length| bytes of |stream|; *out_done once they all went. */
static int s_encode_stream(
    struct tazu_h1_encoder *encoder,
    struct tazu_byte_buf *dst,
    struct tazu_input_stream *stream,
    uint64_t total_length,
    bool *out_done) {
    *out_done = false;
    size_t space = dst->capacity - dst->len;
    /* Returning without done keeps the state as it is, which makes the process loop stop until the
       caller comes back with room. */
    if (space == 0) {
        return 0;
    }
    /* One byte more than is owed is enough to notice a stream that runs long. */
    uint64_t owed = total_length - encoder->progress_bytes;
    /* The first test keeps owed + 1 from wrapping to 0. With 10 bytes owed and room for 100, the
       read is limited to 11. */
    if (owed < UINT64_MAX && space > owed + 1) {
        space = (size_t)(owed + 1);
    }
    S_ENCODER_LOG(TRACE, encoder, "Reading from body stream.");
    /* The view covers the free tail of dst, so the stream writes straight into the output.
       dst->len moves only after the amount has been accepted. */
    struct tazu_byte_buf view = tazu_byte_buf_from_empty_array(dst->buffer + dst->len, space);
    if (tazu_input_stream_read(stream, &view)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Failed to read body stream, error %d (%s)",
            (void *)encoder->current_stream,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    size_t amount_read = view.len;
    encoder->progress_bytes += amount_read;
    /* With a declared length of 10 and a stream of 12 bytes, the view of 11 fills up and 11 > 10
       ends in the error before dst->len has grown. */
    if (encoder->progress_bytes > total_length) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Body stream has exceeded expected length: %" PRIu64,
            (void *)encoder->current_stream,
            total_length);
        return tazu_raise_error(TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);
    }
    dst->len += amount_read;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Sending %zu bytes of body, progress: %" PRIu64 "/%" PRIu64,
        (void *)encoder->current_stream,
        amount_read,
        encoder->progress_bytes,
        total_length);
    if (encoder->progress_bytes == total_length) {
        /* However the reads fell, a stream longer than declared is an error: look one byte past the end, into a byte
         * of our own. */
        struct tazu_stream_status status;
        /* This matters when the room ended exactly at the declared length and left no place for
           the extra byte. A failing status query or probe read does not count as an error here,
           because all declared bytes have been read. */
        if (tazu_input_stream_get_status(stream, &status) == 0 && !status.is_end_of_stream) {
            uint8_t extra = 0;
            struct tazu_byte_buf probe = tazu_byte_buf_from_empty_array(&extra, 1);
            if (tazu_input_stream_read(stream, &probe) == 0 && probe.len > 0) {
                TAZU_LOGF_ERROR(
                    TAZU_LS_HTTP_STREAM,
                    "id=%p: Body stream has exceeded expected length: %" PRIu64,
                    (void *)encoder->current_stream,
                    total_length);
                /* Takes back what this call added, so a failure leaves dst at the length it had on
                   entry. */
                dst->len -= amount_read;
                return tazu_raise_error(TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);
            }
        }
        *out_done = true;
        return 0;
    }
    /* Reading nothing is not an error in itself, as the stream may just have no data yet; then the
       state stays and a later call tries again. Only the end of the stream turns it into a
       shortfall. A short read that got some bytes is not examined, so an early end shows up at a
       later, empty read. */
    if (amount_read == 0) {
        struct tazu_stream_status status;
        if (tazu_input_stream_get_status(stream, &status)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Failed to query body stream status, error %d (%s)",
                (void *)encoder->current_stream,
                tazu_last_error(),
                tazu_error_name(tazu_last_error()));
            return -1;
        }
        if (status.is_end_of_stream) {
            TAZU_LOGF_ERROR(
                TAZU_LS_HTTP_STREAM,
                "id=%p: Reached end of body stream but sent less than declared length %" PRIu64 "/%" PRIu64,
                (void *)encoder->current_stream,
                encoder->progress_bytes,
                total_length);
            return tazu_raise_error(TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);
        }
    }
    return 0;
}

static int s_state_init(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    (void)dst;
    S_ENCODER_LOG(TRACE, encoder, "Starting to send data.");
    s_switch_state(encoder, TAZU_H1_ENCODER_STATE_HEAD);
    return 0;
}

static int s_state_head(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    struct tazu_h1_encoder_message *message = encoder->message;
    if (!s_write_piece(encoder, dst, &message->outgoing_head_buf)) {
        return 0;
    }
    /* The head is released as soon as it has been copied, so it does not take up memory while a
       long body is being sent. */
    tazu_byte_buf_clean_up(&message->outgoing_head_buf);
    bool chunked = message->has_chunked_encoding_header;
    /* Chunked without a stream takes prepared chunks from the list; chunked with a stream cuts the
       stream up here; a positive length copies the stream as it is. Chunked and a positive length
       cannot meet, as the header scan refuses that pair. A stream with neither is empty or meant
       to be ignored, so the message ends with its head. */
    if (message->body == NULL) {
        s_switch_state(encoder, chunked ? TAZU_H1_ENCODER_STATE_CHUNK_NEXT : TAZU_H1_ENCODER_STATE_DONE);
    } else if (message->content_length == 0) {
        s_switch_state(encoder, chunked ? TAZU_H1_ENCODER_STATE_CHUNKED_BODY_STREAM : TAZU_H1_ENCODER_STATE_DONE);
    } else {
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_UNCHUNKED_BODY);
    }
    return 0;
}

static int s_state_unchunked_body(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    bool done = false;
    if (s_encode_stream(encoder, dst, encoder->message->body, encoder->message->content_length, &done)) {
        return -1;
    }
    if (done) {
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_DONE);
    }
    return 0;
}

static int s_state_chunked_body_stream(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    size_t space = dst->capacity - dst->len;
    /* If dst already holds data, stopping here lets the caller return with a fresh buffer. If dst
       is empty, another one of the same size would be no better, so waiting would never end and
       the call fails. */
    if (space < S_MIN_CHUNKED_STREAM_SPACE) {
        if (dst->len > 0) {
            return 0;
        }
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM, "id=%p Channel max fragment size is too small.", (void *)encoder->current_stream);
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    /* The framing is set aside before the read. With 128 bytes of room, 116 are left for data, and
       10 + 116 + 2 fills the room exactly. */
    size_t data_space = space - S_CHUNK_PREFIX_SIZE - S_CHUNK_SUFFIX_SIZE;
    /* Eight hexadecimal digits cannot express more than FFFFFFFF. */
    if (data_space > UINT32_MAX) {
        data_space = UINT32_MAX;
    }
    S_ENCODER_LOG(TRACE, encoder, "Reading from body stream.");
    uint8_t *prefix = dst->buffer + dst->len;
    struct tazu_byte_buf view = tazu_byte_buf_from_empty_array(prefix + S_CHUNK_PREFIX_SIZE, data_space);
    if (tazu_input_stream_read(encoder->message->body, &view)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Failed to read body stream, error %d (%s)",
            (void *)encoder->current_stream,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    /* An empty read must not produce a chunk, because a chunk of size 0 would end the body. The
       reserved prefix is then simply not used, as dst->len has not moved. */
    if (view.len > 0) {
        ++encoder->chunk_count;
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Sending chunk #%" PRIu64 " with size %zu",
            (void *)encoder->current_stream,
            encoder->chunk_count,
            view.len);
        /* The fixed-width size lets the data be read in place. */
        char size_field[S_CHUNK_PREFIX_SIZE + 1];
        /* 116 bytes of data give "00000074". The chunk format permits leading zeros. */
        snprintf(size_field, sizeof(size_field), "%08zX\r\n", view.len);
        /* The copy leaves out the formatter's terminator. Formatting straight into dst would put
           that byte over the first byte of data. */
        memcpy(prefix, size_field, S_CHUNK_PREFIX_SIZE);
        dst->len += S_CHUNK_PREFIX_SIZE + view.len;
        tazu_byte_buf_write_from_whole_cursor(dst, s_crlf);
    }
    /* A full view suggests that more is to come, so the end is not looked for yet. If the stream
       did end exactly here, the next read returns nothing and the status below reports the end. */
    if (view.len == data_space) {
        return 0;
    }
    struct tazu_stream_status status;
    if (tazu_input_stream_get_status(encoder->message->body, &status)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Failed to query body stream status, error %d (%s)",
            (void *)encoder->current_stream,
            tazu_last_error(),
            tazu_error_name(tazu_last_error()));
        return -1;
    }
    /* A partly filled view may also mean that the stream has nothing more for now. In that case
       the state stays and a later call reads on. */
    if (status.is_end_of_stream) {
        ++encoder->chunk_count;
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_STREAM,
            "id=%p: Sending last chunk #%" PRIu64,
            (void *)encoder->current_stream,
            encoder->chunk_count);
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_CHUNKED_BODY_STREAM_LAST_CHUNK);
    }
    return 0;
}

/* The three bytes go out together or not at all, so no progress has to be kept; without room the
   same state runs again on the next call. */
static int s_state_last_chunk(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    if (tazu_byte_buf_write_from_whole_cursor(dst, s_last_chunk)) {
        S_ENCODER_LOG(TRACE, encoder, "Last chunk complete");
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_CHUNK_TRAILER);
    }
    return 0;
}

static int s_state_chunk_next(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    (void)dst;
    struct tazu_linked_list *chunks = encoder->message->pending_chunk_list;
    if (tazu_linked_list_empty(chunks)) {
        S_ENCODER_LOG(TRACE, encoder, "No chunks ready to send, waiting for more...");
        return 0;
    }
    /* The chunk is only looked at and stays on the list while it is being sent;
       s_complete_current_chunk unlinks it. */
    encoder->current_chunk = TAZU_CONTAINER_OF(tazu_linked_list_front(chunks), struct tazu_h1_chunk, node);
    ++encoder->chunk_count;
    TAZU_LOGF_TRACE(
        TAZU_LS_HTTP_STREAM,
        "id=%p: Begin sending chunk #%" PRIu64 " with size %" PRIu64,
        (void *)encoder->current_stream,
        encoder->chunk_count,
        encoder->current_chunk->data_size);
    s_switch_state(encoder, TAZU_H1_ENCODER_STATE_CHUNK_LINE);
    return 0;
}

/* The chunk is detached from the encoder and from the list before the user's callback runs, so the
   callback finds neither of them pointing at a freed chunk. */
static void s_complete_current_chunk(struct tazu_h1_encoder *encoder, int error_code) {
    struct tazu_h1_chunk *chunk = encoder->current_chunk;
    encoder->current_chunk = NULL;
    tazu_linked_list_remove(&chunk->node);
    tazu_h1_chunk_complete_and_destroy(chunk, encoder->current_stream, error_code);
}

static int s_state_chunk_line(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    if (!s_write_piece(encoder, dst, &encoder->current_chunk->chunk_line)) {
        return 0;
    }
    /* The line of a chunk of size 0 is itself the last chunk, so it has no data and no CR LF of
       its own, and the trailer follows at once. Chunks queued behind it stay on the list and are
       not sent with this message. */
    if (encoder->current_chunk->data_size == 0) {
        S_ENCODER_LOG(TRACE, encoder, "Final chunk complete");
        s_complete_current_chunk(encoder, 0);
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_CHUNK_TRAILER);
    } else {
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_CHUNK_BODY);
    }
    return 0;
}

static int s_state_chunk_body(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    bool done = false;
    struct tazu_h1_chunk *chunk = encoder->current_chunk;
    /* This state is entered only with a data_size above 0, so without a stream the announced bytes
       cannot be delivered. */
    if (chunk->data == NULL) {
        tazu_raise_error(TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);
        goto on_error;
    }
    if (s_encode_stream(encoder, dst, chunk->data, chunk->data_size, &done)) {
        goto on_error;
    }
    if (done) {
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_CHUNK_END);
    }
    return 0;

on_error : {
    /* The error is saved because completing the chunk runs user code, which may change the last
       error. The chunk is unlinked and freed on this path too, so nobody can complete it a second
       time. */
    int error = tazu_last_error();
    s_complete_current_chunk(encoder, error);
    return tazu_raise_error(error);
}
}

/* Completion with 0 means that the chunk's last byte is in the output buffer; it says nothing
   about the bytes having left the machine. */
static int s_state_chunk_end(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    if (tazu_byte_buf_write_from_whole_cursor(dst, s_crlf)) {
        S_ENCODER_LOG(TRACE, encoder, "Chunk complete");
        s_complete_current_chunk(encoder, 0);
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_CHUNK_NEXT);
    }
    return 0;
}

static int s_state_chunk_trailer(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    /* The trailer is not looked at before this state runs, so it can still be attached while the
       body is being encoded. It may be longer than the room left and is therefore copied
       piecewise, while the bare CR LF goes out whole. */
    struct tazu_h1_trailer *trailer = encoder->message->trailer;
    bool done = trailer != NULL ? s_write_piece(encoder, dst, &trailer->trailer_data)
                                : tazu_byte_buf_write_from_whole_cursor(dst, s_crlf);
    if (done) {
        s_switch_state(encoder, TAZU_H1_ENCODER_STATE_DONE);
    }
    return 0;
}

static int s_state_done(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst) {
    (void)dst;
    S_ENCODER_LOG(TRACE, encoder, "Done sending data.");
    /* Clearing the pointer ends the loop in tazu_h1_encoder_process and lets the next message
       start. The message itself is left as it is for its owner. */
    encoder->message = NULL;
    s_switch_state(encoder, TAZU_H1_ENCODER_STATE_INIT);
    return 0;
}

typedef int(s_encoder_state_fn)(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *dst);

/* Indexed by state; naming the index in each entry keeps the pairs right if the enum is reordered.
   The process loop calls through this table without a check, so a new state needs its entry here. */
static s_encoder_state_fn *const s_state_fns[] = {
    [TAZU_H1_ENCODER_STATE_INIT] = s_state_init,
    [TAZU_H1_ENCODER_STATE_HEAD] = s_state_head,
    [TAZU_H1_ENCODER_STATE_UNCHUNKED_BODY] = s_state_unchunked_body,
    [TAZU_H1_ENCODER_STATE_CHUNKED_BODY_STREAM] = s_state_chunked_body_stream,
    [TAZU_H1_ENCODER_STATE_CHUNKED_BODY_STREAM_LAST_CHUNK] = s_state_last_chunk,
    [TAZU_H1_ENCODER_STATE_CHUNK_NEXT] = s_state_chunk_next,
    [TAZU_H1_ENCODER_STATE_CHUNK_LINE] = s_state_chunk_line,
    [TAZU_H1_ENCODER_STATE_CHUNK_BODY] = s_state_chunk_body,
    [TAZU_H1_ENCODER_STATE_CHUNK_END] = s_state_chunk_end,
    [TAZU_H1_ENCODER_STATE_CHUNK_TRAILER] = s_state_chunk_trailer,
    [TAZU_H1_ENCODER_STATE_DONE] = s_state_done,
};

/* Writes as much as room and input allow. A result of 0 means either that the message is finished
   or that it has to wait, and tazu_h1_encoder_is_message_in_progress tells which. After a failure
   the message stays attached, so the encoder still counts as busy. */
int tazu_h1_encoder_process(struct tazu_h1_encoder *encoder, struct tazu_byte_buf *out_buf) {
    if (encoder->message == NULL) {
        S_ENCODER_LOG(ERROR, encoder, "No message is currently set for encoding.");
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    while (encoder->message != NULL) {
        enum tazu_h1_encoder_state previous = encoder->state;
        if (s_state_fns[encoder->state](encoder, out_buf)) {
            return -1;
        }
        /* A state function that returns without switching has run out of room or input, so going
           on would spin. This relies on no state switching to itself. A head of 18 bytes without a
           body, given 10 bytes of room, stops here in HEAD; the next call writes the other 8,
           passes through DONE and leaves by the loop condition. */
        if (encoder->state == previous) {
            break;
        }
    }
    return 0;
}
