#ifndef TAZU_HTTP_FUZZ_ANSWER_LINES_H
#define TAZU_HTTP_FUZZ_ANSWER_LINES_H
/* The lines of an answer that a fuzz target hands to header callbacks as a connection would: "\n"-separated lines
 * (a "\r" before the "\n" dropped), a status line of three digits, "Name: Value" header lines. */
#include <tazu/common/byte_buf.h>
#include <tazu/http/request_response.h>

#include <stdbool.h>
#include <string.h>

/* The next line of |input|; false at its end. */
static inline bool s_next_line(struct tazu_byte_cursor *input, struct tazu_byte_cursor *line) {
    if (input->len == 0) {
        return false;
    }
    const uint8_t *end = memchr(input->ptr, '\n', input->len);
    size_t length = end != NULL ? (size_t)(end - input->ptr) : input->len;
    *line = tazu_byte_cursor_advance(input, length);
    if (input->len > 0) {
        tazu_byte_cursor_advance(input, 1);
    }
    if (line->len > 0 && line->ptr[line->len - 1] == '\r') {
        line->len--;
    }
    return true;
}

/* The status of a line of exactly three digits, else -1. */
static inline int s_status_of(struct tazu_byte_cursor line) {
    if (line.len != 3) {
        return -1;
    }
    int status = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (line.ptr[i] < '0' || line.ptr[i] > '9') {
            return -1;
        }
        status = status * 10 + (line.ptr[i] - '0');
    }
    return status;
}

/* A "Name: Value" line as a header, its value trimmed; false for a line without a colon. */
static inline bool s_header_of(struct tazu_byte_cursor line, struct tazu_http_header *header) {
    const uint8_t *colon = memchr(line.ptr, ':', line.len);
    if (colon == NULL) {
        return false;
    }
    memset(header, 0, sizeof(*header));
    header->name = tazu_byte_cursor_from_array(line.ptr, (size_t)(colon - line.ptr));
    header->value = tazu_byte_cursor_from_array(colon + 1, line.len - (size_t)(colon - line.ptr) - 1);
    header->value = tazu_byte_cursor_trim_pred(&header->value, tazu_char_is_space);
    return true;
}

#endif
