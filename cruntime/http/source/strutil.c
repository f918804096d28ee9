#include "private/strutil.h"

static bool s_is_http_whitespace(uint8_t c) {
    return c == ' ' || c == '\t';
}

/* RFC 9110 tchar: "!#$%&'*+-.^_`|~", digits and letters. */
static bool s_is_token_char(uint8_t c, bool allow_upper) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        return allow_upper;
    }
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

static bool s_is_field_value_char(uint8_t c) {
    return c == '\t' || (c >= 0x20 && c <= 0x7E) || c >= 0x80;
}

struct tazu_byte_cursor tazu_strutil_trim_http_whitespace(struct tazu_byte_cursor cursor) {
    return tazu_byte_cursor_trim_pred(&cursor, s_is_http_whitespace);
}

static bool s_is_token(struct tazu_byte_cursor token, bool allow_upper) {
    if (token.len == 0) {
        return false;
    }
    for (size_t i = 0; i < token.len; ++i) {
        if (!s_is_token_char(token.ptr[i], allow_upper)) {
            return false;
        }
    }
    return true;
}

bool tazu_strutil_is_http_token(struct tazu_byte_cursor token) {
    return s_is_token(token, true);
}

bool tazu_strutil_is_lowercase_http_token(struct tazu_byte_cursor token) {
    return s_is_token(token, false);
}

bool tazu_strutil_is_http_field_value(struct tazu_byte_cursor cursor) {
    if (cursor.len == 0) {
        return true;
    }
    if (s_is_http_whitespace(cursor.ptr[0]) || s_is_http_whitespace(cursor.ptr[cursor.len - 1])) {
        return false;
    }
    return tazu_strutil_is_http_reason_phrase(cursor);
}

bool tazu_strutil_is_http_reason_phrase(struct tazu_byte_cursor cursor) {
    for (size_t i = 0; i < cursor.len; ++i) {
        if (!s_is_field_value_char(cursor.ptr[i])) {
            return false;
        }
    }
    return true;
}

bool tazu_strutil_is_http_request_target(struct tazu_byte_cursor cursor) {
    if (cursor.len == 0) {
        return false;
    }
    for (size_t i = 0; i < cursor.len; ++i) {
        if (cursor.ptr[i] <= 0x20) {
            return false;
        }
    }
    return true;
}

bool tazu_strutil_is_http_pseudo_header_name(struct tazu_byte_cursor cursor) {
    return cursor.len > 0 && cursor.ptr[0] == ':';
}
